// requester.class over a modal GtkMessageDialog.  REQTYPE_INFO shows a
// text and buttons; REQTYPE_STRING adds an entry line (GtkEntry) below the
// text, to ask for one line of text.
//
// RM_OPENREQ shows the requester and runs the window system until a button
// is pressed or the dialog is closed.  As on the platform the buttons are
// numbered 1, 2, ... in the order REQ_GadgetText gives them and the last
// one answers 0, so a one-button requester answers 0, as does closing it.
// REQ_GadgetText holds the button texts separated by '|'; the letter after
// '_' is the button's keyboard shortcut.  A screen reader reads it as an
// alert named by REQ_TitleText, its body as the description.
//
// Where Linux departs: the desktop's order puts the button that answers 0
// (the one that backs out) first, at the left, and the others after it in
// their order; with more than one button the first of REQ_GadgetText is
// the suggested one (highlighted, and pressed by Return).  A requester
// opened while a window of the program is shown (none given in the call)
// belongs to that window: it stays above it, centred on it, and is not
// minimised or maximised by itself.  Tab stops only on its controls.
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
#define REQTYPE_STRING 2 // text, an entry line below it, and buttons

// The entry of REQTYPE_STRING.  REQS_Buffer (STRPTR) holds the text the
// entry starts with and receives what it holds when the requester answers
// anything but 0 (a button other than the rightmost; Return in the entry
// presses the leftmost); REQS_MaxChars is the buffer's size with its
// terminator (a longer entry is cut there, before a UTF-8 character that
// would not fit whole).  REQS_Invisible TRUE shows the text masked.
#define REQS_Dummy (REQ_Dummy + 0x100)
#define REQS_Buffer (REQS_Dummy + 2)    // STRPTR, in and out
#define REQS_MaxChars (REQS_Dummy + 4)  // ULONG, the buffer's size
#define REQS_Invisible (REQS_Dummy + 6) // BOOL, masked
// Linux addition: with REQS_Invisible, the text of a check button below
// the entry that shows the text while it is ticked (CONST_STRPTR,
// copied; none when not given).
#define REQS_RevealText (REQS_Dummy + 100)
// Linux addition: the caption left of the entry, which names it for a
// screen reader (CONST_STRPTR, copied; none when not given).
#define REQS_Label (REQS_Dummy + 101)
// Linux addition (BOOL): every button but the one that answers 0 is
// greyed while the entry is empty.
#define REQS_NeedsText (REQS_Dummy + 102)

// (attrs, window, screen): opens it and waits for the answer.
#define RM_OPENREQ (0x650001)
