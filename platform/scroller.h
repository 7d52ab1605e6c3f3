// scroller.gadget over GtkScrollbar.  Linked to a texteditor.gadget it
// shows and moves that editor's view (see texteditor.h).
#pragma once

#include "intuition.h"

Class *SCROLLER_GetClass(void);

#define SCROLLER_Dummy (TAG_USER + 0x5005000)
#define SCROLLER_Orientation (SCROLLER_Dummy + 7) // SORIENT_...

#define SORIENT_HORIZ 1
#define SORIENT_VERT 2
