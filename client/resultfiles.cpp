// The result files of this running copy (see resultfiles.h).
#include "resultfiles.h"

#include <unistd.h>

#include "../platform/dos.h"
#include "../platform/utility.h"

namespace {

const char *const kResultNames[] = {"t:languages", "t:usage", "t:transout"};
// "t:transout.p" and a process id, or ".<n>" and a copy number.
#define RESULT_NAME_SIZE 40

LONG sCopy = 0;      // this copy's number; 0 while none is claimed
BPTR sCopyLock = 0;  // the lock on "T:tolkara.<sCopy>" that claims it
BPTR sTempLock = 0;  // the folder T: was when the number was claimed
bool sClaimed = false;
char sResultNames[3][RESULT_NAME_SIZE];

void CopyLockName(LONG copy, char *buf, ULONG size)
{
    SNPrintf(buf, size, "T:tolkara.%ld", static_cast<long>(copy));
}

void CopyResultName(int kind, LONG copy, char *buf, ULONG size)
{
    if (copy == 1)
        SNPrintf(buf, size, "%s", kResultNames[kind]);
    else if (copy > 1)
        SNPrintf(buf, size, "%s.%ld", kResultNames[kind], static_cast<long>(copy));
    else
        SNPrintf(buf, size, "%s.p%ld", kResultNames[kind], static_cast<long>(getpid()));
}

// The lock on copy number n, or 0 when another copy holds it (or its
// lock file cannot be made).
BPTR TryCopy(LONG n)
{
    char name[RESULT_NAME_SIZE];
    CopyLockName(n, name, sizeof name);
    // MODE_READWRITE makes the file when it is missing and never empties it.
    BPTR f = Open(name, MODE_READWRITE);
    if (!f)
        return 0;
    Close(f);
    return Lock(name, EXCLUSIVE_LOCK);
}

void Claim()
{
    sClaimed = true;
    sTempLock = Lock("T:", SHARED_LOCK);
    for (LONG n = 1; n <= MAX_COPIES && !sCopy; n++) {
        if ((sCopyLock = TryCopy(n)) != 0)
            sCopy = n;
    }
    for (int k = 0; k < 3; k++)
        CopyResultName(k, sCopy, sResultNames[k], RESULT_NAME_SIZE);
    // The files of numbers no copy holds: left by a copy that did not end
    // in order.  Held only for the moment of removing them.  Numbers are
    // taken lowest first, so the lock files run from 1 without a gap: the
    // first one missing ends the search.
    for (LONG n = 1; n <= MAX_COPIES; n++) {
        if (n == sCopy)
            continue;
        char lockName[RESULT_NAME_SIZE];
        CopyLockName(n, lockName, sizeof lockName);
        BPTR l = Lock(lockName, EXCLUSIVE_LOCK);
        if (!l && IoErr() == ERROR_OBJECT_NOT_FOUND)
            break; // no copy ever had this number
        if (!l)
            continue; // held by a running copy
        for (int k = 0; k < 3; k++) {
            char name[RESULT_NAME_SIZE];
            CopyResultName(k, n, name, sizeof name);
            DeleteFile(name);
        }
        UnLock(l);
    }
}

} // namespace

LONG ThisCopy()
{
    if (!sClaimed)
        Claim();
    return sCopy;
}

const char *ResultFile(ResultKind kind)
{
    ThisCopy();
    return sResultNames[kind];
}

void ReleaseResultFiles()
{
    if (!sClaimed)
        return;
    // Removed in the folder they were made in, even should T: name another
    // folder by now: the names relative to the lock taken at the claim
    // (the part behind "t:").
    if (sTempLock) {
        BPTR old = CurrentDir(sTempLock);
        for (int k = 0; k < 3; k++)
            DeleteFile(sResultNames[k] + 2);
        CurrentDir(old);
        UnLock(sTempLock);
        sTempLock = 0;
    }
    UnLock(sCopyLock);
    sCopyLock = 0;
    sCopy = 0;
    sClaimed = false;
}
