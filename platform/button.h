// button.gadget over GtkButton; with GA_ReadOnly a framed, left-aligned
// text display (a GtkLabel in a GtkFrame) that cannot be pressed.
// A release of a push button is reported as WMHI_GADGETUP with its GA_ID.
// A push button keeps the width and height its text needs; a display
// fills its row's width and shortens a text too long for it.
#pragma once

#include "intuition.h"
#include "layout.h" // BVS_...

Class *BUTTON_GetClass(void);

#define BUTTON_Dummy (TAG_USER + 0x4000)
#define BUTTON_Justification (BUTTON_Dummy + 9) // BCJ_...
#define BUTTON_Transparent (BUTTON_Dummy + 16)  // BOOL, no background
#define BUTTON_BevelStyle (BUTTON_Dummy + 17)   // BVS_...

#define BCJ_LEFT 0
#define BCJ_CENTER 1
#define BCJ_RIGHT 2
#define BCJ_CENTRE BCJ_CENTER
