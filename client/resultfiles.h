// The result files: where each request's reply is written.
//
// A request's reply goes into a file of its own without a name, made in
// T: for that one run (OpenUnnamed: O_TMPFILE), which curl writes as its
// standard output and error output and the request then reads back.  No
// name of it ever stands in T:, so two running copies of the program (two
// windows, or a window and a COUNT) never see each other's replies,
// nothing planted under a name is ever read or written, and nothing is
// left behind, however a copy ends: there is nothing to lock, number or
// sweep.  Each kind of request holds its last result until the next run
// of that kind replaces it (or a break drops it), and all go at the end
// of the run (ReleaseResultFiles, from the destructor of myTranslate).
#pragma once

#include "../platform/types.h"

// RESULT_DOCUMENT: the replies of the document requests and curl's
// messages of the download.  The source-language list and the glossary
// list have results of their own: they run beside the target list.
enum ResultKind {
    RESULT_LANGUAGES,
    RESULT_USAGE,
    RESULT_TRANSOUT,
    RESULT_DOCUMENT,
    RESULT_SOURCELANGS,
    RESULT_GLOSSARIES,
    RESULT_KINDS
};
// The room a new result file takes at once (OpenUnnamed's reserve): a
// full T: is told before curl runs, not by a reply that is cut short.
#define RESULT_RESERVE 4096
// A new, empty result file for kind, in place of its last one, or 0 when
// it cannot be made (IoErr() says why).  The handle stays the kind's:
// hand it on, do not close it.
BPTR NewResultFile(ResultKind kind);
// A handle of the caller's own (Close it) on kind's last result, at its
// beginning; 0 when there is none.
BPTR OpenResultFile(ResultKind kind);
// kind's last result from its beginning into buf, which holds most + 1
// bytes: at most most bytes, ended by '\0'.  Returns the bytes read, or
// -1 (buf empty) when there is no result or a read fails.  A result of
// most bytes or more reads as most: a whole one reads shorter.
LONG ReadResult(ResultKind kind, char *buf, ULONG most);
// Forgets kind's last result (half a reply is no reply).
void DropResultFile(ResultKind kind);
// The name a result goes by in messages ("t:languages", "t:usage",
// "t:transout", "t:document", "t:sourcelangs", "t:glossaries").
const char *ResultName(ResultKind kind);
void ReleaseResultFiles();
