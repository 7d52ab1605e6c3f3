// The program's one message box.
#pragma once

#include "../platform/types.h"

#define REQBODY_SIZE 1024 // 1023 bytes of body and the terminator

// Shows a modal requester titled "Tolkara" with the formatted body and the
// button text, and waits for the button.  A body longer than 1023 bytes is
// cut before the first UTF-8 character that does not fit whole.  Without a
// requester (no display) the message goes to the console.  Returns the
// requester's answer, or 0 when none could be made.
ULONG DisplayRequester(unsigned long unused, const char *format,
                       const char *buttons, ...)
    __attribute__((format(printf, 2, 4)));
