// DisplayRequester: the program's one message box (see requester.h).
#include "requester.h"

#include <cstdarg>
#include <cstdio>

#include "utf8text.h"
#include "../platform/dos.h"
#include "../platform/intuition.h"
#include "i18n.h"

// The body of the current message.  Every call overwrites it; it keeps its
// contents until the next call.  Calls never overlap: the program has one
// task, and it waits inside the call while the requester is open.
static char textbuffer[REQBODY_SIZE];

// Formats the body into textbuffer with one bounded copy.  Cut rule: a
// body longer than REQBODY_SIZE-1 bytes keeps its first 1023 bytes, less
// the start of a UTF-8 character that would not fit whole
// (Utf8FitLength), so the requester never shows half a character.
static void FormatBody(const char *format, va_list args)
{
    int len = vsnprintf(textbuffer, sizeof textbuffer, format, args);
    if (len < 0) {
        textbuffer[0] = '\0';
        return;
    }
    textbuffer[Utf8FitLength(textbuffer, static_cast<size_t>(len), sizeof textbuffer - 1)] = '\0';
}

ULONG DisplayRequester(unsigned long /*unused*/, const char *format,
                       const char *buttons, ...)
{
    va_list args;
    va_start(args, buttons);
    FormatBody(format, args);
    va_end(args);

    // The requester belongs to none of the program's windows.
    const struct EasyStruct es = {sizeof(struct EasyStruct), 0, "Tolkara", textbuffer, buttons};
    LONG answer = EasyRequestArgs(nullptr, &es, nullptr, nullptr);
    if (answer < 0) {
        // No requester (no display): the message must not be lost.
        Printf(_("FEHLER: Requester kann nicht erzeugt werden !\n%s\n"), textbuffer);
        return 0;
    }
    return static_cast<ULONG>(answer);
}
