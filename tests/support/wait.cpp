#include "wait.h"

#include <time.h>
#include <unistd.h>

namespace {

long long NowMs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

} // namespace

bool WaitUntil(const std::function<bool()> &condition, int deadlineMs, int pollMs)
{
    const long long end = NowMs() + deadlineMs;
    for (;;) {
        if (condition())
            return true;
        long long left = end - NowMs();
        if (left <= 0)
            return false;
        // The pause between two tries, not a wait for the outcome.
        usleep(static_cast<useconds_t>((left < pollMs ? left : pollMs) * 1000));
    }
}
