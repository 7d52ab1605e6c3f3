// The size of the main window, kept from one run to the next in the
// variable ENVARC:WINDOW_SIZE (on Linux the file WINDOW_SIZE in the
// settings folder, beside LAST_LANGUAGE): the inner width and height in
// pixels, as decimal numbers with one blank between them and a line break
// after them, such as "520 460".
#pragma once

#include "../platform/intuition.h"
#include "../platform/types.h"

// The kept size, true when the variable holds one.  A variable that is
// missing, not a plain file, too long, or holds anything but the two
// numbers (each 1 to 32767) is ignored: the window then opens at the size
// its contents ask for.
bool KeptWindowSize(ULONG *width, ULONG *height);

// Keeps the size the window object has (or had when it was closed) for
// the next start.  A failure to write is not reported: the next start then
// opens the window at the size its contents ask for.
void KeepWindowSize(struct Object *window);
