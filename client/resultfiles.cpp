// The result files (see resultfiles.h).
#include "resultfiles.h"

#include "../platform/dos.h"

namespace {

const char *const kResultNames[RESULT_KINDS] = {"t:languages", "t:usage",       "t:transout",
                                                "t:document",  "t:sourcelangs", "t:glossaries"};
BPTR sResults[RESULT_KINDS]; // each kind's last result, 0 when none

} // namespace

BPTR NewResultFile(ResultKind kind)
{
    DropResultFile(kind);
    sResults[kind] = OpenUnnamed("T:", RESULT_RESERVE);
    return sResults[kind];
}

BPTR OpenResultFile(ResultKind kind)
{
    BPTR f = sResults[kind] ? DupFileHandle(sResults[kind]) : 0;
    if (!f)
        return 0;
    // The handles share one position: curl's writes left it at the end.
    ChangeFilePosition(f, 0, OFFSET_BEGINNING);
    return f;
}

void DropResultFile(ResultKind kind)
{
    Close(sResults[kind]);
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
