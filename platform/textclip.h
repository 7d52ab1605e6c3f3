// textclip.library: the desktop's texts to paste, read as one block.
//
// On Linux the calls live in the window module (tolkara-gtk.so) and read
// GTK's clipboards on the display, opening the display when no window has
// yet.  Texts come as UTF-8.
#pragma once

#include "types.h"

// Reads the text of the clipboard (what was copied last).  *text receives
// a copy, zero-terminated, that the caller gives back with
// DisposeClipVector, and *size its length in bytes.  Returns TRUE when the
// clipboard holds a text, FALSE (and null, 0) when it holds none, no
// display can be opened, or the owner did not answer within a second.
BOOL ReadClipVector(STRPTR *text, ULONG *size);

// Linux addition: the same for the primary selection, the text that is
// selected now anywhere on the desktop (the platform has no selection
// shared between programs).  Under Wayland only the program whose window
// has the keyboard focus is given the selection, so when none of its
// windows has it yet the call first waits up to two seconds for one to be
// given it (a window just opened or brought to the front).
BOOL ReadPrimaryClipVector(STRPTR *text, ULONG *size);

// Puts size bytes of text (UTF-8) on the clipboard, for any program to
// paste; the window module keeps it there while the program runs.
// Returns FALSE when text is null or no display is open.
BOOL WriteClipVector(CONST_STRPTR text, ULONG size);

// Releases a text of the calls above; null is ignored.
void DisposeClipVector(STRPTR text);
