// exec.library on POSIX: malloc, a process-wide signal mask, a self-pipe.
//
// The task's signal bits live in one atomic word.  Raising bits sets them
// and writes one byte into a non-blocking pipe, so that a sleeper (poll(),
// or the window system's loop watching the read end) wakes up.  Both steps
// are async-signal-safe, which lets the SIGINT/SIGTERM/SIGHUP handlers
// raise SIGBREAKF_CTRL_C directly.
#include "exec.h"
#include "sys/exec_sys.h"
#include "utility.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/time.h>
#include <sys/timerfd.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

std::atomic<ULONG> g_signals{0};
// Bits 16..31 are handed out by ExecSysAllocSignal.
std::atomic<ULONG> g_allocated{0};
std::atomic<int> g_wakeRead{-1};
std::atomic<int> g_wakeWrite{-1};
std::atomic<const ExecSysWaiter *> g_waiter{nullptr};
std::once_flag g_pipeOnce;

constexpr ULONG kFirstFreeBit = 16;

void MakeWakePipe()
{
    std::call_once(g_pipeOnce, [] {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
            g_wakeRead.store(fds[0]);
            g_wakeWrite.store(fds[1]);
        }
    });
}

// Async-signal-safe: no allocation, no locks.
void Wake()
{
    int fd = g_wakeWrite.load();
    if (fd >= 0) {
        int saved = errno;
        char b = 1;
        // A full pipe already wakes the reader; the byte may be dropped.
        ssize_t r = write(fd, &b, 1);
        (void)r;
        errno = saved;
    }
}

// The grace a break leaves the program to end by itself, in milliseconds
// (0: none is kept, the process goes on after a break; only the start-up
// of the program sets one).
std::atomic<int> g_breakGraceMs{0};
std::atomic<int> g_breakSignal{0};

// The grace has passed and the program still runs: it waits somewhere
// that does not watch the break (a library's own blocking wait).  The
// break signal ends it as without a handler.
void GraceOver(int)
{
    int sig = g_breakSignal.load();
    signal(sig, SIG_DFL);
    raise(sig);
    _exit(128 + sig); // not reached
}

void BreakHandler(int sig)
{
    ExecSysRaise(SIGBREAKF_CTRL_C);
    int grace = g_breakGraceMs.load();
    int none = 0;
    if (grace > 0 && g_breakSignal.compare_exchange_strong(none, sig)) {
        struct itimerval t = {};
        t.it_value.tv_sec = grace / 1000;
        t.it_value.tv_usec = (grace % 1000) * 1000;
        setitimer(ITIMER_REAL, &t, nullptr);
    }
}

// The children whose end raises bits (ExecSysWatchEnd), and the timers of
// SignalAfter (pid 0: fd is exec's own one-shot timerfd).  Only the task's
// own thread touches them.
struct EndWatch {
    int fd;
    pid_t pid;
    ULONG bits;
};
std::vector<EndWatch> g_ends;

// Raises the bits of each watched child that has ended, and drops its
// watch.  One poll() without waiting; nothing at all while none is watched.
void CheckEnds()
{
    if (g_ends.empty())
        return;
    std::vector<struct pollfd> p;
    for (const EndWatch &e : g_ends)
        p.push_back({e.fd, POLLIN, 0});
    if (poll(p.data(), p.size(), 0) <= 0)
        return;
    std::vector<EndWatch> keep;
    ULONG raise = 0;
    for (size_t i = 0; i < g_ends.size(); i++) {
        const EndWatch &e = g_ends[i];
        if (p[i].revents && e.pid == 0) {
            // A timer that has run out: raised once, and gone.
            close(e.fd);
            raise |= e.bits;
            continue;
        }
        if (p[i].revents) {
            // A pidfd is readable once its child ended; a timer ticks
            // all the same: the child is asked (and not reaped).
            siginfo_t si;
            si.si_pid = 0;
            if (waitid(P_PID, static_cast<id_t>(e.pid), &si, WEXITED | WNOHANG | WNOWAIT) != 0 ||
                si.si_pid == e.pid) {
                raise |= e.bits;
                continue;
            }
            uint64_t ticks;
            ssize_t n = read(e.fd, &ticks, sizeof ticks);
            (void)n;
        }
        keep.push_back(e);
    }
    g_ends.swap(keep);
    ExecSysRaise(raise);
}
} // namespace

void ExecSysWatchEnd(int fd, int pid, ULONG bits)
{
    if (fd >= 0 && pid > 0 && bits)
        g_ends.push_back({fd, static_cast<pid_t>(pid), bits});
}

void ExecSysUnwatchEnd(int fd)
{
    for (size_t i = 0; i < g_ends.size(); i++) {
        if (g_ends[i].fd == fd) {
            g_ends.erase(g_ends.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

BOOL SignalAfter(LONG signalNum, ULONG ms)
{
    if (signalNum < 0 || signalNum > 31)
        return FALSE;
    const ULONG bit = 1UL << signalNum;
    for (size_t i = 0; i < g_ends.size(); i++) {
        if (g_ends[i].pid == 0 && g_ends[i].bits == bit) {
            close(g_ends[i].fd);
            g_ends.erase(g_ends.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    if (ms == 0)
        return TRUE;
    int fd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    if (fd < 0)
        return FALSE;
    struct itimerspec its = {};
    its.it_value.tv_sec = static_cast<time_t>(ms / 1000);
    its.it_value.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    if (timerfd_settime(fd, 0, &its, nullptr) != 0) {
        close(fd);
        return FALSE;
    }
    g_ends.push_back({fd, 0, bit});
    return TRUE;
}

int ExecSysEndFds(int *fds, int max)
{
    int n = 0;
    for (const EndWatch &e : g_ends)
        if (n < max)
            fds[n++] = e.fd;
    return n;
}

// ---- memory ------------------------------------------------------------
// A block is plain malloc memory: it carries no header of its own, so
// FreeVec is free.
APTR AllocVecTagList(ULONG size, const TagItem *tags)
{
    if (size == 0)
        return nullptr;
    void *mem = malloc(size);
    if (!mem)
        return nullptr;
    if (FindTagItem(AVT_ClearWithValue, tags))
        memset(mem, static_cast<int>(GetTagData(AVT_ClearWithValue, 0, tags) & 0xff), size);
    return mem;
}

void FreeVec(APTR mem)
{
    free(mem);
}

// ---- signals -----------------------------------------------------------
void ExecSysRaise(ULONG bits)
{
    if (bits == 0)
        return;
    g_signals.fetch_or(bits);
    Wake();
}

ULONG ExecSysAllocSignal(void)
{
    ULONG cur = g_allocated.load();
    for (;;) {
        ULONG bit = 0;
        for (ULONG n = kFirstFreeBit; n < 32; n++) {
            if (!(cur & (1UL << n))) {
                bit = 1UL << n;
                break;
            }
        }
        if (bit == 0)
            return 0;
        if (g_allocated.compare_exchange_weak(cur, cur | bit)) {
            g_signals.fetch_and(~bit); // a fresh bit starts cleared
            return bit;
        }
    }
}

void ExecSysFreeSignal(ULONG bit)
{
    bit &= ~((1UL << kFirstFreeBit) - 1);
    g_allocated.fetch_and(~bit);
    g_signals.fetch_and(~bit);
}

int ExecSysWakeFd(void)
{
    MakeWakePipe();
    return g_wakeRead.load();
}

void ExecSysDrainWake(void)
{
    int fd = ExecSysWakeFd();
    if (fd < 0)
        return;
    char buf[64];
    while (read(fd, buf, sizeof buf) > 0) {
    }
}

void ExecSysSetWaiter(const ExecSysWaiter *waiter)
{
    g_waiter.store(waiter);
}

const ExecSysWaiter *ExecSysGetWaiter(void)
{
    return g_waiter.load();
}

void ExecSysInstallBreakHandlers(void)
{
    MakeWakePipe(); // before any handler can run
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = BreakHandler;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART keeps the window system's own reads and writes going;
    // every wait of this layer watches the wake-up pipe instead of relying
    // on an interrupted call (poll() is never restarted anyway).
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
}

void ExecSysBreakEndsProcess(int graceMs)
{
    if (graceMs > 0) {
        struct sigaction sa;
        memset(&sa, 0, sizeof sa);
        sa.sa_handler = GraceOver;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGALRM, &sa, nullptr);
    } else {
        struct itimerval off = {};
        setitimer(ITIMER_REAL, &off, nullptr);
    }
    g_breakGraceMs.store(graceMs > 0 ? graceMs : 0);
}

ULONG Wait(ULONG mask)
{
    if (mask == 0)
        return 0;
    int wakeFd = ExecSysWakeFd();
    for (;;) {
        CheckEnds();
        ULONG got = g_signals.fetch_and(~mask) & mask;
        if (got)
            return got;
        // Bits are set before the wake byte is written, so after the pipe
        // turned readable the next round of the loop sees them.
        if (const ExecSysWaiter *w = ExecSysGetWaiter()) {
            w->wait_fd(-1); // the watched ends among what it waits for
        } else if (wakeFd >= 0) {
            std::vector<struct pollfd> p = {{wakeFd, POLLIN, 0}};
            for (const EndWatch &e : g_ends)
                p.push_back({e.fd, POLLIN, 0});
            poll(p.data(), p.size(), -1); // EINTR just goes round again
        } else {
            usleep(10000); // no pipe could be made: poll the bits
        }
        ExecSysDrainWake();
    }
}

LONG AllocSignal(LONG signalNum)
{
    if (signalNum == -1) {
        ULONG bit = ExecSysAllocSignal();
        if (bit == 0)
            return -1;
        LONG n = 0;
        while (!(bit & (1UL << n)))
            n++;
        return n;
    }
    if (signalNum < static_cast<LONG>(kFirstFreeBit) || signalNum > 31)
        return -1;
    ULONG bit = 1UL << signalNum;
    ULONG cur = g_allocated.load();
    do {
        if (cur & bit)
            return -1;
    } while (!g_allocated.compare_exchange_weak(cur, cur | bit));
    g_signals.fetch_and(~bit);
    return signalNum;
}

void FreeSignal(LONG signalNum)
{
    if (signalNum >= static_cast<LONG>(kFirstFreeBit) && signalNum <= 31)
        ExecSysFreeSignal(1UL << signalNum);
}

ULONG SetSignal(ULONG newSignals, ULONG mask)
{
    CheckEnds();
    ULONG old = g_signals.load();
    ULONG next;
    do {
        next = (old & ~mask) | (newSignals & mask);
    } while (!g_signals.compare_exchange_weak(old, next));
    if (next & ~old)
        Wake();
    return old;
}

// ---- messages ----------------------------------------------------------
// One task: the ports are filled and emptied on the program's own thread
// (the window system's loop delivers what other programs send), so the
// queue needs no lock.
void ExecSysPutMsg(struct MsgPort *port, struct Message *msg)
{
    if (!port || !msg)
        return;
    msg->mn_Next = nullptr;
    if (port->mp_MsgLast)
        port->mp_MsgLast->mn_Next = msg;
    else
        port->mp_MsgFirst = msg;
    port->mp_MsgLast = msg;
    ExecSysRaise(1UL << port->mp_SigBit);
}

struct Message *GetMsg(struct MsgPort *port)
{
    if (!port || !port->mp_MsgFirst)
        return nullptr;
    struct Message *msg = port->mp_MsgFirst;
    port->mp_MsgFirst = msg->mn_Next;
    if (!port->mp_MsgFirst)
        port->mp_MsgLast = nullptr;
    msg->mn_Next = nullptr;
    return msg;
}

void ReplyMsg(struct Message *msg)
{
    if (!msg)
        return;
    if (msg->mn_ReplyPort)
        ExecSysPutMsg(msg->mn_ReplyPort, msg);
    else
        free(msg);
}

// ---- libraries ---------------------------------------------------------
namespace {

struct LibraryHandle {
    Library lib;
    Interface iface;
};

LibraryHandle g_codesets = {{"codesets.library", 6}, {&g_codesets.lib}};

} // namespace

struct Library *OpenLibrary(CONST_STRPTR name, ULONG version)
{
    if (name && Stricmp(name, g_codesets.lib.lib_Name) == 0 &&
        version <= g_codesets.lib.lib_Version)
        return &g_codesets.lib;
    return nullptr;
}

void CloseLibrary(struct Library *)
{
    // The handle is static; nothing to release.
}

struct Interface *GetInterface(struct Library *lib, CONST_STRPTR name,
                               ULONG version, const TagItem *)
{
    if (lib == &g_codesets.lib && name && strcmp(name, "main") == 0 && version == 1)
        return &g_codesets.iface;
    return nullptr;
}

void DropInterface(struct Interface *)
{
}
