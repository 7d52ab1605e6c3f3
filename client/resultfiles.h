// The result files of this running copy: where each request's reply
// is written.
//
// Each running copy of the program has result files of its own, so two
// copies (two windows, or a window and a COUNT) never read each other's
// replies.  The copies are numbered from 1: a copy takes the lowest
// number whose lock file "T:tolkara.<n>" no running copy holds (an
// exclusive Lock, held to the end of the run).  Copy 1 uses "t:languages",
// "t:usage", "t:transout" and "t:document"; copy n from 2 on the same names with ".<n>"
// behind ("t:usage.2").  Before the number is taken, T: is read once and
// what copies that did not end in order (killed) left is removed: the
// result files of every number no copy holds (each while its lock is
// held, so none of a running copy), this copy's own number included, and
// the files named after a process that no longer runs (".p<pid>" result
// files, the key's "T:curlconf.<pid>").  A copy removes its own files at
// its end (ReleaseResultFiles, from the destructor of myTranslate).  The
// lock files stay: they are empty, and there are never more of them than
// copies have run at once.  Should all MAX_COPIES numbers be taken, the
// names carry ".p<process id>" instead.  Each request writes its result
// file anew (MODE_NEWFILE in T:), so a reply another process still writes
// into an old file is never read as this copy's.
#pragma once

#include "../platform/types.h"

#define MAX_COPIES 64
// RESULT_DOCUMENT: the replies of the document requests and curl's
// messages of the download ("t:document").
enum ResultKind { RESULT_LANGUAGES, RESULT_USAGE, RESULT_TRANSOUT, RESULT_DOCUMENT };
const char *ResultFile(ResultKind kind);
// This copy's number (claimed on first use), 0 when it has none.
LONG ThisCopy();
void ReleaseResultFiles();
