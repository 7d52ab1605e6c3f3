// label.image over GtkLabel: a text that stands beside a gadget
// (CHILD_Label of layout.h).
#pragma once

#include "intuition.h"

Class *LABEL_GetClass(void);

#define LABEL_Dummy (TAG_USER + 0x6000)
#define LABEL_Text (LABEL_Dummy + 1) // CONST_STRPTR, copied
