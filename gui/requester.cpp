// DisplayRequester: the program's one message box (see requester.h).
#include "requester.h"

#include <cstdarg>
#include <cstdio>

#include "../platform/dos.h"
#include "../platform/intuition.h"
#include "../platform/requester.h"

// The body of the current message.  Every call overwrites it; it keeps its
// contents until the next call.  Calls never overlap: the program has one
// task, and it waits inside the call while the requester is open.
static char textbuffer[REQBODY_SIZE];

// How many bytes a UTF-8 character takes, judged by its first byte; 1 for
// a byte that cannot begin one (it is kept as it stands).
static size_t Utf8Length(unsigned char lead)
{
    if (lead >= 0xF0 && lead <= 0xF7)
        return 4;
    if (lead >= 0xE0)
        return lead <= 0xEF ? 3 : 1;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

// Formats the body into textbuffer with one bounded copy.  Cut rule: a
// body longer than REQBODY_SIZE-1 bytes keeps its first 1023 bytes, less
// the start of a UTF-8 character that would not fit whole, so the
// requester never shows half a character.
static void FormatBody(const char *format, va_list args)
{
    int len = vsnprintf(textbuffer, sizeof textbuffer, format, args);
    if (len < 0) {
        textbuffer[0] = '\0';
        return;
    }
    size_t kept = sizeof textbuffer - 1;
    if (static_cast<size_t>(len) <= kept)
        return;
    // Find the first byte of the last character kept: at most three
    // continuation bytes (10xxxxxx) stand before it.
    size_t start = kept;
    for (int back = 0; back < 4 && start > 0; back++) {
        start--;
        if ((static_cast<unsigned char>(textbuffer[start]) & 0xC0) != 0x80)
            break;
    }
    unsigned char lead = static_cast<unsigned char>(textbuffer[start]);
    if ((lead & 0xC0) != 0x80 && start + Utf8Length(lead) > kept)
        textbuffer[start] = '\0';
}

ULONG DisplayRequester(unsigned long /*unused*/, const char *format,
                       const char *buttons, ...)
{
    va_list args;
    va_start(args, buttons);
    FormatBody(format, args);
    va_end(args);

    struct Object *req = NewObject(REQUESTER_GetClass(), nullptr,
                                   REQ_Type, REQTYPE_INFO,
                                   REQ_TitleText, "Tolkara",
                                   REQ_BodyText, textbuffer,
                                   REQ_GadgetText, buttons,
                                   TAG_DONE);
    if (!req) {
        // No requester (no display): the message must not be lost.
        Printf("FEHLER: Requester kann nicht erzeugt werden !\n%s\n", textbuffer);
        return 0;
    }

    // No attributes, no window, no screen: the requester belongs to none
    // of the program's windows.
    ULONG answer = static_cast<ULONG>(
        IDoMethod(req, RM_OPENREQ, nullptr, nullptr, nullptr));
    DisposeObject(req);
    return answer;
}
