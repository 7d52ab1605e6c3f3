// The result files (see resultfiles.h).
#include "resultfiles.h"

#include "../platform/dos.h"

namespace {

// Indexed by ResultKind, so the order must follow the enum.
const char *const kResultNames[RESULT_KINDS] = {"t:languages", "t:usage",       "t:transout",
                                                "t:document",  "t:sourcelangs", "t:glossaries"};
BPTR sResults[RESULT_KINDS]; // each kind's last result, 0 when none

} // namespace

BPTR NewResultFile(ResultKind kind)
{
    // Dropped first, so a failed open leaves the kind with no result, not its previous one.
    DropResultFile(kind);
    sResults[kind] = OpenUnnamed("T:", RESULT_RESERVE);
    return sResults[kind];
}

BPTR OpenResultFile(ResultKind kind)
{
    // A duplicate, so the caller's Close leaves the kind's own handle open.
    BPTR f = sResults[kind] ? DupFileHandle(sResults[kind]) : 0;
    if (!f)
        return 0;
    // The handles share one position: curl's writes left it at the end.
    ChangeFilePosition(f, 0, OFFSET_BEGINNING);
    return f;
}

LONG ReadResult(ResultKind kind, char *buf, ULONG most)
{
    buf[0] = '\0';
    BPTR f = OpenResultFile(kind);
    if (!f)
        return -1;
    ULONG len = 0;
    LONG n = 0;
    // One Read may return less than asked; the loop ends at end of file, on an error or after most
    // bytes.
    while (len < most && (n = Read(f, buf + len, static_cast<LONG>(most - len))) > 0)
        len += static_cast<ULONG>(n);
    Close(f);
    // An error after some bytes discards those too.
    if (n < 0)
        len = 0;
    buf[len] = '\0';
    return n < 0 ? -1 : static_cast<LONG>(len);
}

void DropResultFile(ResultKind kind)
{
    Close(sResults[kind]);
    // Cleared so that a second drop cannot close the same handle again.
    sResults[kind] = 0;
}

const char *ResultName(ResultKind kind)
{
    return kResultNames[kind];
}

void ReleaseResultFiles()
{
    for (int k = 0; k < RESULT_KINDS; k++)
        DropResultFile(static_cast<ResultKind>(k));
}
