// The usage query: "tolkara COUNT" prints how much of the account's
// character quota is used.
#include "mytranslate.h"

#include <cstdlib>
#include <cstring>

#include "../platform/dos.h"

// The number whose digits begin 17 characters behind the name at pos
// (the name's 15 characters, its closing quote and the colon); 0 when
// fewer characters follow or no digit stands there.
static long long UsageValue(const char *reply, size_t len, const char *pos)
{
    size_t at = static_cast<size_t>(pos - reply) + 17;
    if (at > len)
        return 0;
    return strtoll(reply + at, nullptr, 10);
}

void myTranslate::ErmittleZeichen()
{
    if (!mComBuf)
        return;
    // A start without a window: its failures go to the console.
    mConsole = true;
    RunOutcome done = RunTargetTypeRequest("/v2/usage", ResultFile(RESULT_USAGE));
    mConsole = false;
    if (done != RUN_DONE)
        return;

    char reply[REPLY_SIZE + 1];
    LONG got = ReadReply(ResultFile(RESULT_USAGE), reply);
    if (got <= 0)
        return;
    size_t len = strlen(reply);
    const char *count = len ? strstr(reply, "character_count") : nullptr;
    const char *limit = len ? strstr(reply, "character_limit") : nullptr;
    if (!count || !limit) {
        char why[512];
        FailureDetails(reply, static_cast<ULONG>(got), why, sizeof why, mExitCode);
        Printf("FEHLER: %s\n", why);
        return;
    }
    Printf("Anzahl übersetzter Zeichen: %ld von %ld möglichen\n",
           static_cast<long>(UsageValue(reply, len, count)),
           static_cast<long>(UsageValue(reply, len, limit)));
}
