// The result files of this running copy (see resultfiles.h).
#include "resultfiles.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "../platform/dos.h"
#include "../platform/utility.h"

namespace {

const char *const kResultNames[] = {"t:languages", "t:usage", "t:transout", "t:document"};
constexpr int kKinds = sizeof kResultNames / sizeof kResultNames[0];
// "t:transout.p" and a process id, or ".<n>" and a copy number.
#define RESULT_NAME_SIZE 40

LONG sCopy = 0;      // this copy's number; 0 while none is claimed
BPTR sCopyLock = 0;  // the lock on "T:tolkara.<sCopy>" that claims it
BPTR sTempLock = 0;  // the folder T: was when the number was claimed
bool sClaimed = false;
char sResultNames[kKinds][RESULT_NAME_SIZE];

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
// lock file cannot be made, or something other than a file stands there).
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

void DeleteResultFiles(LONG copy)
{
    for (int k = 0; k < kKinds; k++) {
        char name[RESULT_NAME_SIZE];
        CopyResultName(k, copy, name, sizeof name);
        DeleteFile(name);
    }
}

// The number behind prefix in name, when all of the rest is digits
// (at most 9 of them); 0 otherwise.
LONG NumberBehind(const char *name, const char *prefix)
{
    size_t n = strlen(prefix);
    if (strncmp(name, prefix, n) != 0)
        return 0;
    const char *digits = name + n;
    size_t len = strspn(digits, "0123456789");
    if (len == 0 || len > 9 || digits[len] != '\0')
        return 0;
    return static_cast<LONG>(strtol(digits, nullptr, 10));
}

// The copy number a name of T: belongs to (a lock file "tolkara.<n>" or
// a result file "<kind>" or "<kind>.<n>"), or 0.
LONG CopyOfName(const char *name)
{
    if (LONG n = NumberBehind(name, "tolkara."))
        return n <= MAX_COPIES ? n : 0;
    for (const char *kind : kResultNames) {
        const char *base = kind + 2; // behind "t:"
        if (strcmp(name, base) == 0)
            return 1;
        char prefix[RESULT_NAME_SIZE];
        SNPrintf(prefix, sizeof prefix, "%s.", base);
        if (LONG n = NumberBehind(name, prefix))
            return n <= MAX_COPIES ? n : 0;
    }
    return 0;
}

// The process id behind a name that carries one ("<kind>.p<pid>" of a
// copy past MAX_COPIES, "curlconf.<pid>" of the key's file), or 0.
LONG ProcessOfName(const char *name)
{
    if (LONG pid = NumberBehind(name, "curlconf."))
        return pid;
    for (const char *kind : kResultNames) {
        char prefix[RESULT_NAME_SIZE];
        SNPrintf(prefix, sizeof prefix, "%s.p", kind + 2);
        if (LONG pid = NumberBehind(name, prefix))
            return pid;
    }
    return 0;
}

// What copies that did not end in order (killed) left in T:, found by
// reading the folder once: the result files of every number whose lock
// is free (a number is looked at only while its lock is held, so a copy
// that takes it meanwhile keeps its files), and the files named after a
// process that no longer runs: the result files of a copy past
// MAX_COPIES and the key's file of one killed before it removed it.
// seen[n] gets whether anything of number n stands there.
void SweepLeftovers(bool seen[MAX_COPIES + 1])
{
    APTR dir = ObtainDirContextTags(EX_StringNameInput, "T:", TAG_DONE);
    if (!dir)
        return;
    LONG self = static_cast<LONG>(getpid());
    while (struct ExamineData *e = ExamineDir(dir)) {
        if (LONG n = CopyOfName(e->Name)) {
            seen[n] = true;
            continue;
        }
        LONG pid = ProcessOfName(e->Name);
        if (pid > 0 && pid != self && !ProcessRuns(pid)) {
            char name[RESULT_NAME_SIZE + 8];
            SNPrintf(name, sizeof name, "T:%s", e->Name);
            DeleteFile(name);
        }
    }
    ReleaseDirContext(dir);
}

void Claim()
{
    sClaimed = true;
    sTempLock = Lock("T:", SHARED_LOCK);
    bool seen[MAX_COPIES + 1] = {};
    SweepLeftovers(seen);
    // The lowest number no copy holds; its own old files go first, so that
    // nothing of the copy that had it before can be read as this one's.
    for (LONG n = 1; n <= MAX_COPIES && !sCopy; n++) {
        if ((sCopyLock = TryCopy(n)) != 0) {
            sCopy = n;
            DeleteResultFiles(n);
        }
    }
    for (int k = 0; k < kKinds; k++)
        CopyResultName(k, sCopy, sResultNames[k], RESULT_NAME_SIZE);
    // The files of the other numbers no copy holds, each removed while its
    // lock is held.  Lock files stay.
    for (LONG n = sCopy + 1; n <= MAX_COPIES; n++) {
        if (!seen[n])
            continue;
        BPTR l = TryCopy(n);
        if (!l)
            continue; // held by a running copy, or no file of ours
        DeleteResultFiles(n);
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
        for (int k = 0; k < kKinds; k++)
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
