// The usage query: "tolkara COUNT" prints how much of the account's
// character quota is used.
#include "mytranslate.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "../platform/dos.h"
#include "../platform/exec.h"
#include "../base/i18n.h"
#include "../base/requester.h"
#include "../platform/utility.h"

// The number whose digits begin 17 characters behind the name at pos
// (the name's 15 characters, its closing quote and the colon); 0 when
// fewer characters follow or no digit stands there.  False when the
// number does not fit 64 bits: it cannot be read.
static bool UsageValue(const char *reply, size_t len, const char *pos, long long &value)
{
    value = 0;
    size_t at = static_cast<size_t>(pos - reply) + 17;
    if (at > len)
        return true;
    errno = 0;
    value = strtoll(reply + at, nullptr, 10);
    return errno != ERANGE;
}

// The whole result file of a failed query, up to TRANS_REPLY_MAX bytes
// (the first REPLY_SIZE bytes may not hold the service's message or
// curl's status line behind a long body): a new buffer (FreeVec) with
// its length in len, or null.
static char *ReadWholeReply(ResultKind kind, ULONG &len)
{
    len = 0;
    char *buf = static_cast<char *>(AllocVecTags(TRANS_REPLY_MAX + 1, AVT_Type, MEMF_PRIVATE, TAG_DONE));
    LONG got = buf ? ReadResult(kind, buf, TRANS_REPLY_MAX) : -1;
    if (got < 0) {
        FreeVec(buf);
        return nullptr;
    }
    len = static_cast<ULONG>(got);
    return buf;
}

void myTranslate::ErmittleZeichen()
{
    if (!mComBuf)
        return;
    // A start without a window: what it says goes to the console, or,
    // where no one sees that (its output on /dev/null or the journal's
    // socket, as a launcher starts it), into the requester.
    const bool seen = IsSeenConsole(Output()) != DOSFALSE;
    mConsole = seen;
    ErmittleZeichenSagen(seen);
    mConsole = false;
}

// The two figures of a usage reply of len bytes: false when either name
// is missing.  readable is false when a figure does not fit 64 bits (used
// names which one: false for the count).
static bool UsageFigures(const char *reply, size_t len, long long &used, long long &most,
                         bool &usedRead, bool &mostRead)
{
    used = most = 0;
    usedRead = mostRead = true;
    const char *count = len ? strstr(reply, "character_count") : nullptr;
    const char *limit = len ? strstr(reply, "character_limit") : nullptr;
    if (!count || !limit)
        return false;
    usedRead = UsageValue(reply, len, count, used);
    mostRead = UsageValue(reply, len, limit, most);
    return true;
}

void myTranslate::ErmittleZeichenStart(LONG notifyBit)
{
    if (!mComBuf || mUsageCommand > 0)
        return;
    mUsageOutcome = RunTargetTypeRequest("/v2/usage", RESULT_USAGE, 0, &mUsageCommand, notifyBit);
}

bool myTranslate::ErmittleZeichenEnde(long long &used, long long &most)
{
    used = most = -1;
    if (!mComBuf)
        return false;
    RunOutcome done = mUsageOutcome;
    if (mUsageCommand > 0)
        done = FinishServiceCommand(RESULT_USAGE, mUsageCommand);
    mUsageCommand = 0;
    mUsageOutcome = RUN_DONE;
    // A refusal, curl's failure or the service's: nothing to show.
    if (done != RUN_DONE || mExitCode > 0)
        return false;
    char reply[REPLY_SIZE + 1];
    LONG got = ReadReply(RESULT_USAGE, reply);
    long long u = 0, m = 0;
    bool usedRead = false, mostRead = false;
    if (got <= 0 || !UsageFigures(reply, strlen(reply), u, m, usedRead, mostRead) ||
        !usedRead || !mostRead || u < 0 || m <= 0)
        return false;
    used = u;
    most = m;
    return true;
}

void myTranslate::ErmittleZeichenAbbrechen()
{
    if (mUsageCommand > 0) {
        BreakCommand(mUsageCommand);
        DropResultFile(RESULT_USAGE);
    }
    mUsageCommand = 0;
    mUsageOutcome = RUN_DONE;
}

void myTranslate::ErmittleZeichenSagen(bool seen)
{
    RunOutcome done = RunTargetTypeRequest("/v2/usage", RESULT_USAGE);
    if (done != RUN_DONE)
        return;

    char reply[REPLY_SIZE + 1];
    LONG got = ReadReply(RESULT_USAGE, reply);
    if (got <= 0)
        return;
    long long used = 0, most = 0;
    bool usedRead = true, mostRead = true;
    if (!UsageFigures(reply, strlen(reply), used, most, usedRead, mostRead)) {
        char why[1024];
        ULONG wholeLen = 0;
        char *whole = got == REPLY_SIZE ? ReadWholeReply(RESULT_USAGE, wholeLen) : nullptr;
        if (whole)
            FailureDetails(whole, wholeLen, why, sizeof why, mExitCode);
        else
            FailureDetails(reply, static_cast<ULONG>(got), why, sizeof why, mExitCode);
        FreeVec(whole);
        ShowFailure(why);
        return;
    }
    char line[300];
    if (!usedRead || !mostRead) {
        SNPrintf(line, sizeof line,
                 _("FEHLER: die Zahl hinter \"%s\" in der Antwort des Dienstes kann nicht gelesen "
                   "werden (zu viele Stellen).\n"),
                 usedRead ? "character_limit" : "character_count");
    } else {
        // TRANSLATORS: the figures may be grouped as the locale groups them
        // ("%'ld"); the German stays without groups, as it always was.
        SNPrintf(line, sizeof line, _("Anzahl übersetzter Zeichen: %ld von %ld möglichen\n"),
                 static_cast<long>(used), static_cast<long>(most));
    }
    if (seen) {
        Printf("%s", line);
        return;
    }
    size_t n = strlen(line);
    if (n > 0 && line[n - 1] == '\n')
        line[n - 1] = '\0';
    DisplayRequester(0, "%s", _("_Ok"), line);
}
