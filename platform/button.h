// button.gadget over GtkButton; with GA_ReadOnly a framed, left-aligned
// text display (a GtkLabel in a GtkFrame) that cannot be pressed.
// A release of a push button is reported as WMHI_GADGETUP with its GA_ID.
// A push button keeps the width and height its text needs; a display
// fills its row's width and shortens a text too long for it.
// GA_Disabled makes it insensitive.
#pragma once

#include "intuition.h"
#include "layout.h" // BVS_...

Class *BUTTON_GetClass(void);

#define BUTTON_Dummy (TAG_USER + 0x4000)
#define BUTTON_Justification (BUTTON_Dummy + 9) // BCJ_...
#define BUTTON_Transparent (BUTTON_Dummy + 16)  // BOOL, no background
#define BUTTON_BevelStyle (BUTTON_Dummy + 17)   // BVS_...
// Linux addition (BOOL, at creation, push buttons only): the button
// belongs to the command it starts.  While a command runs (SystemTags,
// past its first 100 ms) it is insensitive with a spinner on it, both
// undone when the command ends; a click on it, its GA_ActivateKey, or
// Space or Return on it made meanwhile are dropped, not handed on after
// the command as other input is.  The spinner turns on the button in
// place of its text, so the button and its row never move.
#define BUTTON_BusyLock (BUTTON_Dummy + 200)

#define BCJ_LEFT 0
#define BCJ_CENTER 1
#define BCJ_RIGHT 2
#define BCJ_CENTRE BCJ_CENTER
