// requester.class over a modal GtkMessageDialog.
//
// RM_OPENREQ shows the requester and runs the window system until a button
// is pressed or the dialog is closed.  As on the platform the buttons are
// numbered 1, 2, ... from the left and the rightmost one answers 0, so a
// one-button requester answers 0, as does closing it.  REQ_GadgetText
// holds the button texts separated by '|'; the letter after '_' is the
// button's keyboard shortcut.  A screen reader reads it as an alert named
// by REQ_TitleText, its body as the description.
//
// NewObject returns null when the window system cannot be opened (no
// display): the caller then shows its message on the console.
#pragma once

#include "intuition.h"

Class *REQUESTER_GetClass(void);

#define REQ_Dummy (TAG_USER + 0x5000)
#define REQ_Type (REQ_Dummy + 1)       // REQTYPE_...
#define REQ_TitleText (REQ_Dummy + 2)  // CONST_STRPTR, copied
#define REQ_BodyText (REQ_Dummy + 3)   // CONST_STRPTR, copied
#define REQ_GadgetText (REQ_Dummy + 4) // CONST_STRPTR, copied

#define REQTYPE_INFO 0

// (attrs, window, screen): opens it and waits for the answer.
#define RM_OPENREQ (0x650001)
