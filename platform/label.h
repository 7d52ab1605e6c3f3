// label.image over GtkLabel: a text that stands beside a gadget
// (CHILD_Label of layout.h), or one of its own in a layout
// (LAYOUT_AddImage), such as a counter the program keeps up to date.
#pragma once

#include "intuition.h"

Class *LABEL_GetClass(void);

#define LABEL_Dummy (TAG_USER + 0x6000)
#define LABEL_Text (LABEL_Dummy + 1) // CONST_STRPTR, copied
#define LABEL_Justification (LABEL_Dummy + 5) // LJ_..., at creation
// Linux addition (BOOL): the text is shown in the theme's warning colour
// (GTK's @warning_color), for a figure past its limit.
#define LABEL_Warning (LABEL_Dummy + 200)
// Linux addition (BOOL, at creation): the text wraps between its words to
// the width the layout gives it (its least width is its longest word), so
// that a long line never widens the window beyond a small screen.
#define LABEL_Wrap (LABEL_Dummy + 201)

#define LJ_LEFT 0
#define LJ_CENTER 1
#define LJ_RIGHT 2
