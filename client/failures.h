// The words a failed request has for the user.
#pragma once

#include "../platform/types.h"

// What a failed request tells the user.  curlCode is curl's exit code:
// curl's own lines are believed only when it failed (not 0), since a body
// may hold any text, "curl: (22) ..." too; CURL_CODE_UNKNOWN believes them
// whenever they stand at the reply's end.
//
// FailureClass: "im curl Kommando" when curl failed and the reply begins
// with "curl" (case ignored), otherwise "beim Befehlsaufruf".
// FailureDetails: the service's "message" when the body is JSON with one;
// the HTTP status and its meaning (from curl's line "curl: (22) The
// requested URL returned error: N") when there is one; curl's own message
// for its other errors; "keine Antwort erhalten" for an empty reply; a
// note with the size for a reply of binary data (NUL or control bytes);
// else the first 200 bytes of the reply.  With CURL_CODE_NOT_RUN nothing
// ran and the reply is the program's own refusal (what RunWithKey wrote):
// it is taken whole, without its line break at the end.  A service's
// message may be shortened (ending in "…") so that the status after it
// fits whole.  Cut rule: out gets at most size - 1 bytes, never half a
// UTF-8 character.
#define CURL_CODE_UNKNOWN (-2)
#define CURL_CODE_NOT_RUN (-1)
const char *FailureClass(const char *reply, LONG curlCode = CURL_CODE_UNKNOWN);
void FailureDetails(const char *reply, ULONG len, char *out, ULONG size,
                    LONG curlCode = CURL_CODE_UNKNOWN);

// Why a list (the languages, the glossaries) did not come, in one line
// of words for the window: from curl's exit code (a refused connection, a
// time-out of LANGLIST_MAX_TIME s, ...), else as FailureDetails says;
// into out (size bytes).  curlLine gets curl's own message when there is
// one, for the console.
void ListFailureCause(const char *reply, LONG len, LONG curlCode, char *out, ULONG size,
                      char *curlLine, ULONG lineSize);
