// Stand-in for the message requester in the fuzz build: the client's error
// messages are formatted (so a bad argument still shows up under the
// sanitizers) but shown nowhere, and nothing of the window system is
// linked.  Answers 0, as a closed one-button requester does.
#include <cstdarg>
#include <cstdio>

#include "base/requester.h"

ULONG DisplayRequester(unsigned long, const char *format, const char *buttons, ...)
{
    char body[REQBODY_SIZE];
    va_list ap;
    va_start(ap, buttons);
    vsnprintf(body, sizeof body, format, ap);
    va_end(ap);
    return 0;
}
