// texteditor.gadget over a GtkTextView in a GtkScrolledWindow whose own
// scroll bars are hidden; a linked scroller.gadget drives its vertical
// view.  Texts are UTF-8, 6 pixels from the editor's edge.  It asks for
// about 280 x 120 pixels but takes down to 150 x 60 when the window is
// made smaller.  Read-only, it keeps
// its caret, so that the focus is seen; screen readers name it by the
// title of the group it stands in (layout.h).
//
// Each editor has its own undo: Ctrl+Z takes back the last change (a typed
// word, a paste, a deletion, a text set by GA_TEXTEDITOR_Contents),
// Ctrl+Shift+Z and Ctrl+Y redo it; kept in memory only, up to 2 MiB of
// text an editor.
//
// Notifications: with ICA_TARGET set, every change of the text is sent to
// the target as an attribute list holding GA_ID and
// GA_TEXTEDITOR_HasChanged.
#pragma once

#include "intuition.h"

Class *TEXTEDITOR_GetClass(void);

#define TEXTEDITOR_Dummy (0x45000)
// CONST_STRPTR, copied; bytes that are not UTF-8 become U+FFFD.
#define GA_TEXTEDITOR_Contents (TEXTEDITOR_Dummy + 0x02)
#define GA_TEXTEDITOR_HasChanged (TEXTEDITOR_Dummy + 0x0C) // BOOL; get and set
#define GA_TEXTEDITOR_ReadOnly (TEXTEDITOR_Dummy + 0x19)   // BOOL
// The most characters the program means to use (ULONG; get and set).  The
// editor does not cut typed or pasted text at it, so nothing is lost
// unseen; the program checks the length of the text it takes.
#define GA_TEXTEDITOR_MaxLength (TEXTEDITOR_Dummy + 0x3A)
// The scroller.gadget that shows and moves the vertical view.
#define GA_TEXTEDITOR_VertScroller (TEXTEDITOR_Dummy + 0x41)
// Linux addition (ULONG, pixels): the height the editor asks for when its
// window takes its first size (120 unless given); it still takes down to
// 60 when the window is made smaller.
#define GA_TEXTEDITOR_OpenHeight (TEXTEDITOR_Dummy + 0x200)

// Methods.
// (flags): a copy of the whole text, zero-terminated, released with
// FreeVec; null when memory is short.
#define GM_TEXTEDITOR_ExportText (0x450000 + 0x12)
