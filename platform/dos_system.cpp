// dos.library: SystemTags without a shell.
//
// The command line is split into words by the platform shell's rules
// (DosSysSplit) and the program is started directly (clone and execve),
// so nothing in the line -- $(...), backquotes, ';', '|', '\' -- is ever
// read by a shell.
#include "dos.h"
#include "exec.h"
#include "sys/dos_sys.h"
#include "sys/exec_sys.h"
#include "utility.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/stat.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/timerfd.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

// The program file for the first word of a command line.
bool ResolveProgram(const std::string &word, std::string &path)
{
    size_t colon = word.find(':');
    size_t slash = word.find('/');
    // A program looked up on PATH ("APPDIR:curl", "curl") was found as an
    // executable file there already: PATH is searched once.
    bool searched = false;
    if (colon != std::string::npos && (slash == std::string::npos || colon < slash)) {
        if (!DosSysPath(word.c_str(), path))
            return false;
        searched = Strnicmp(word.c_str(), "APPDIR:", 7) == 0;
    } else if (slash != std::string::npos) {
        path = word;
    } else if (!DosSysFindOnPath(word, path)) {
        DosSysSetIoErr(ERROR_OBJECT_NOT_FOUND);
        return false;
    } else {
        searched = true;
    }
    struct stat st;
    if (!searched &&
        (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(path.c_str(), X_OK) != 0)) {
        DosSysSetIoErr(ERROR_OBJECT_NOT_FOUND);
        return false;
    }
    return true;
}

// The descriptor of a handle for one of the child's standard streams, or
// -1 for /dev/null.  It stays the caller's.
int StreamSource(uintptr_t handle)
{
    BPTR h = static_cast<BPTR>(handle);
    return h <= 0 ? -1 : static_cast<int>(h - 1);
}

// What the child does between its start and the exec, prepared by the
// parent: it runs in the parent's memory (CLONE_VM) while the parent
// waits (CLONE_VFORK), so it allocates nothing and calls only what is
// safe after a fork.
struct SpawnPlan {
    const char *path;
    char *const *argv;
    char *const *envp;
    int sources[4]; // at 4 or above; -1: /dev/null (descriptor 3: none)
    pid_t parent;
    int failure; // the child's errno when a step failed, 0 when it ran
};

int SpawnChild(void *arg)
{
    SpawnPlan *p = static_cast<SpawnPlan *>(arg);
    // Ended with the program, however it ends (a kill -9 too): a curl whose
    // program is gone must not run on to its time limit.  A parent that
    // died before this line is told by getppid(): the child is someone
    // else's then, and starts nothing.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != p->parent) {
        p->failure = ESRCH;
        _exit(127);
    }
    // Its own process group: a break ends the command's whole group.
    if (setpgid(0, 0) != 0) {
        p->failure = errno;
        _exit(127);
    }
    for (int i = 0; i < 3; i++) {
        int fd = p->sources[i];
        if (fd < 0 && (fd = open("/dev/null", i == 0 ? O_RDONLY : O_WRONLY)) < 0) {
            p->failure = errno;
            _exit(127);
        }
        if (dup2(fd, i) != i) {
            p->failure = errno;
            _exit(127);
        }
    }
    int last = 2;
    if (p->sources[3] >= 0) {
        if (dup2(p->sources[3], 3) != 3) {
            p->failure = errno;
            _exit(127);
        }
        last = 3;
    }
    // Nothing but the streams reaches the program, not even a descriptor
    // this process inherited without close-on-exec.
    close_range(static_cast<unsigned>(last + 1), ~0U, 0);
    // Default handling of every signal, nothing blocked: the program
    // inherits neither our break handlers nor what we ignore or block.
    struct sigaction dfl;
    memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < 32; sig++)
        if (sig != SIGKILL && sig != SIGSTOP)
            sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(p->path, p->argv, p->envp);
    p->failure = errno;
    _exit(127);
}

// Starts the plan's program: its pid, or -1 with the reason in errno.
pid_t Spawn(SpawnPlan &plan)
{
    // The child's stack; the parent waits on it until the exec.
    const size_t kStack = 64 * 1024;
    char *stack = static_cast<char *>(malloc(kStack));
    if (!stack)
        return -1;
    plan.parent = getpid();
    plan.failure = 0;
    // No handler of ours may run in the child before its exec: every
    // signal is held back around the start (the child clears its mask).
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    pid_t pid = clone(SpawnChild, stack + kStack, CLONE_VM | CLONE_VFORK | SIGCHLD, &plan);
    int err = errno;
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    free(stack);
    if (pid > 0 && plan.failure) {
        // The exec failed: the child has ended; reaped here.
        err = plan.failure;
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        pid = -1;
    }
    errno = err;
    return pid;
}

// Our environment for the child, less the variable named drop (null or
// "": all of it).  The strings stay ours; only the list is new.
std::vector<char *> ChildEnvironment(const char *drop)
{
    std::vector<char *> envp;
    size_t n = drop ? strlen(drop) : 0;
    for (char **e = environ; e && *e; e++) {
        if (n > 0 && strncmp(*e, drop, n) == 0 && (*e)[n] == '=')
            continue;
        envp.push_back(*e);
    }
    envp.push_back(nullptr);
    return envp;
}

int ExitCode(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

// The break signal, or the stop of the command alone (SIGBREAKF_CTRL_D):
// either ends the command at once.
bool BreakPending()
{
    return (SetSignal(0, 0) & (SIGBREAKF_CTRL_C | SIGBREAKF_CTRL_D)) != 0;
}

// A descriptor that turns readable when the child has ended: its pidfd,
// or on a kernel without pidfds a 20 ms tick, so that the loop looks
// again.  -1 when neither can be made (the loop then sleeps 20 ms).
int ChildWatch(pid_t pid)
{
    int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0) {
        fcntl(fd, F_SETFD, FD_CLOEXEC);
        return fd;
    }
    fd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    struct itimerspec its = {{0, 20000000}, {0, 20000000}};
    if (fd >= 0)
        timerfd_settime(fd, 0, &its, nullptr);
    return fd;
}

// 1 when the child has ended, 0 while it runs, -1 when it cannot be
// waited for.  An ended child is not reaped yet (WNOWAIT), so its process
// group cannot be handed to another process meanwhile.
int ChildState(pid_t pid)
{
    siginfo_t si;
    si.si_pid = 0;
    if (waitid(P_PID, static_cast<id_t>(pid), &si, WEXITED | WNOHANG | WNOWAIT) != 0)
        return errno == EINTR ? 0 : -1;
    return si.si_pid == pid ? 1 : 0;
}

int Reap(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return ExitCode(status);
}

// The break signal while the command runs: its whole process group gets
// SIGTERM; whatever of it is still there after kGraceMs (or after the
// leader ended) gets SIGKILL.  The leader is reaped last, so the group id
// stays ours until then.
const int kGraceMs = 300;

void EndGroup(pid_t pid)
{
    kill(-pid, SIGTERM);
    for (int waited = 0; waited < kGraceMs && ChildState(pid) == 0; waited += 5)
        usleep(5000);
    kill(-pid, SIGKILL);
    Reap(pid);
}

// How long a command is waited for blocking before the window system
// runs, in milliseconds.  Most requests end sooner; running GTK's loop
// meanwhile (a turn of the loop, the busy cursor, a frame) costs each
// request about a millisecond, and a window that stands still for a tenth
// of a second is not seen as hanging.
const int kBlockingMs = 100;

// Blocks in poll() until the child has ended (true), or kBlockingMs have
// passed or the break signal is set (false: the caller's loop goes on and
// acts on the break).  fd and wakeFd as in WaitChild.
bool EndedWithinBlockingTime(pid_t pid, int fd, int wakeFd)
{
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        if (ChildState(pid) != 0)
            return true;
        if (BreakPending())
            return false;
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        long left = kBlockingMs - ((now.tv_sec - start.tv_sec) * 1000L +
                                   (now.tv_nsec - start.tv_nsec) / 1000000L);
        if (left <= 0)
            return false;
        struct pollfd p[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        if (fd < 0 && wakeFd < 0)
            usleep(20000);
        else
            poll(p, 2, fd < 0 ? std::min(20L, left) : left);
        uint64_t ticks;
        ssize_t n = fd >= 0 ? read(fd, &ticks, sizeof ticks) : 0; // empties a timerfd
        (void)n;
        ExecSysDrainWake();
    }
}

// Waits for the child, with the window's event loop running when a
// waiter is given (input held back meanwhile), else in poll().  With a
// waiter the first kBlockingMs are waited in poll() all the same; a child
// that ends in that time never runs the window system (no busy cursor).
// Either way the wake-up pipe is watched too: the break signal
// (SIGBREAKF_CTRL_C) or the stop of the command (SIGBREAKF_CTRL_D) ends
// the command at once.  Returns its exit code, or -1 with IoErr()
// ERROR_BREAK when the break ended it.
int WaitChild(pid_t pid, int fd, const ExecSysWaiter *w)
{
    int wakeFd = ExecSysWakeFd();
    bool quick = w && EndedWithinBlockingTime(pid, fd, wakeFd);
    if (w && !quick && w->busy_begin)
        w->busy_begin();
    int result = -1;
    for (;;) {
        int state = ChildState(pid);
        if (state != 0) {
            result = state > 0 ? Reap(pid) : -1;
            break;
        }
        if (BreakPending()) {
            EndGroup(pid);
            DosSysSetIoErr(ERROR_BREAK);
            result = -1;
            break;
        }
        if (w) {
            w->wait_fd(fd);
        } else {
            struct pollfd p[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
            // EINTR just goes round again; without any descriptor a 20 ms nap.
            if (fd < 0 && wakeFd < 0)
                usleep(20000);
            else
                poll(p, 2, fd < 0 ? 20 : -1);
        }
        uint64_t ticks;
        ssize_t n = fd >= 0 ? read(fd, &ticks, sizeof ticks) : 0; // empties a timerfd; a pidfd refuses
        (void)n;
        // The bits stay set; Wait() and the check above look at them.
        ExecSysDrainWake();
    }
    if (w && !quick && w->busy_end)
        w->busy_end();
    return result;
}

// The children started with SYS_Asynch TRUE and not yet waited for, each
// with its ChildWatch: only these may be waited for, so a stray number
// never reaps another child.  An end that raises a signal bit is watched
// by exec (ExecSysWatchEnd) on the same descriptor.
struct Started {
    pid_t pid;
    int fd;
};
std::vector<Started> &StartedCommands()
{
    static std::vector<Started> started;
    return started;
}

// Takes a started command off the list: its watch (if any) is dropped;
// false when number names none.
bool TakeStarted(LONG number, Started &out)
{
    std::vector<Started> &started = StartedCommands();
    for (size_t i = 0; i < started.size(); i++) {
        if (number > 0 && started[i].pid == static_cast<pid_t>(number)) {
            out = started[i];
            started.erase(started.begin() + static_cast<std::ptrdiff_t>(i));
            if (out.fd >= 0)
                ExecSysUnwatchEnd(out.fd);
            return true;
        }
    }
    DosSysSetIoErr(ERROR_OBJECT_NOT_FOUND);
    return false;
}

int WaitForEnd(pid_t pid, int fd)
{
    const ExecSysWaiter *w = ExecSysGetWaiter();
    return WaitChild(pid, fd, w && w->wait_fd ? w : nullptr);
}

// The pipe that carries SYS_InputText: as much as the pipe holds is
// written before the start (a pipe grown to hold the whole text where the
// kernel allows), so that a short text never waits for the command.
// Returns the read end for the command, or -1; *writeEnd keeps the write
// end while bytes are left (*sent counts the bytes written), else -1.
int InputPipe(const char *text, size_t len, int *writeEnd, size_t *sent)
{
    *writeEnd = -1;
    *sent = 0;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    // A pipe holds at least one page, and whatever fits a page is written
    // whole at once; more is written without blocking.
    const size_t kPage = 4096;
    if (len > kPage) {
        fcntl(fds[1], F_SETPIPE_SZ, static_cast<int>(std::min<size_t>(len, 1 << 20)));
        fcntl(fds[1], F_SETFL, O_NONBLOCK);
    }
    while (*sent < len) {
        ssize_t n = write(fds[1], text + *sent, len - *sent);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        *sent += static_cast<size_t>(n);
    }
    if (*sent < len)
        *writeEnd = fds[1];
    else
        close(fds[1]);
    return fds[0];
}

// The rest of SYS_InputText, as the command reads it: stops when all is
// written, the command has ended (or closed its input) or the break is
// set.  SIGPIPE, which a write into a pipe nobody reads raises, is held
// back and taken away again.
void FeedRest(int fd, pid_t pid, int endFd, const char *text, size_t len, size_t sent)
{
    sigset_t pipeSig, old;
    sigemptyset(&pipeSig);
    sigaddset(&pipeSig, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSig, &old);
    bool broken = false;
    while (sent < len && !BreakPending() && ChildState(pid) == 0) {
        ssize_t n = write(fd, text + sent, len - sent);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EPIPE) {
            broken = true;
            break;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            break;
        struct pollfd p[3] = {{fd, POLLOUT, 0}, {endFd, POLLIN, 0}, {ExecSysWakeFd(), POLLIN, 0}};
        poll(p, 3, endFd < 0 ? 20 : -1);
    }
    close(fd);
    if (broken && !sigismember(&old, SIGPIPE)) {
        struct timespec now = {0, 0};
        sigtimedwait(&pipeSig, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

// Both ends of a pipe not handed on (-1 is skipped).
void DropPipe(int readEnd, int writeEnd)
{
    if (readEnd >= 0)
        close(readEnd);
    if (writeEnd >= 0)
        close(writeEnd);
}

} // namespace

LONG SystemTagList(CONST_STRPTR command, const TagItem *tags)
{
    std::vector<std::string> words;
    if (!command || !DosSysSplit(command, words) || words.empty()) {
        DosSysSetIoErr(ERROR_REQUIRED_ARG_MISSING);
        return -1;
    }
    std::string program;
    if (!ResolveProgram(words[0], program))
        return -1;
    if (BreakPending()) {
        // The program is ending: nothing new is started.
        DosSysSetIoErr(ERROR_BREAK);
        return -1;
    }

    // The program is given the name it is run by, as a shell gives it:
    // "APPDIR:curl" runs as "curl" (a volume is no part of a Linux
    // program's name, and curl uses its name in its messages); a plain
    // name or a path as it stands.
    size_t colon = words[0].find(':');
    size_t slash = words[0].find('/');
    if (colon != std::string::npos && (slash == std::string::npos || colon < slash)) {
        size_t last = words[0].find_last_of(":/");
        words[0] = words[0].substr(last + 1);
    }
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(&w[0]);
    argv.push_back(nullptr);

    const Tag streamTags[3] = {SYS_Input, SYS_Output, SYS_Error};
    SpawnPlan plan;
    for (int i = 0; i < 3; i++)
        plan.sources[i] = StreamSource(GetTagData(streamTags[i], 0, tags));
    plan.sources[3] = -1;
    // Descriptor 3's text, through a pipe of the same kind as the input's.
    const char *text3 = reinterpret_cast<const char *>(GetTagData(SYS_InputText3, 0, tags));
    size_t len3 = text3 ? strlen(text3) : 0, fed3 = 0;
    int feed3 = -1;
    if (text3 && (plan.sources[3] = InputPipe(text3, len3, &feed3, &fed3)) < 0) {
        DosSysSetIoErr(ERROR_NO_FREE_STORE);
        return -1;
    }
    const int pipe3 = plan.sources[3];
    const char *inputText = reinterpret_cast<const char *>(GetTagData(SYS_InputText, 0, tags));
    size_t inputLen = 0;
    int feed = -1, pipeIn = -1;
    size_t fed = 0;
    BPTR *pipeHandle = reinterpret_cast<BPTR *>(GetTagData(SYS_InputPipe, 0, tags));
    if (pipeHandle && GetTagData(SYS_Asynch, FALSE, tags)) {
        *pipeHandle = 0;
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            DropPipe(pipe3, feed3);
            DosSysSetIoErr(ERROR_NO_FREE_STORE);
            return -1;
        }
        pipeIn = plan.sources[0] = fds[0];
        feed = fds[1]; // the caller's, once the command runs
        inputText = nullptr;
    } else if (inputText) {
        LONG given = static_cast<LONG>(GetTagData(SYS_InputLength, ~0UL, tags));
        inputLen = given >= 0 ? static_cast<size_t>(given) : strlen(inputText);
        pipeIn = plan.sources[0] = InputPipe(inputText, inputLen, &feed, &fed);
        if (pipeIn < 0) {
            DropPipe(pipe3, feed3);
            DosSysSetIoErr(ERROR_NO_FREE_STORE);
            return -1;
        }
    }
    // A source among the standard descriptors could be overwritten by the
    // child's own steps: such a one is handed on as a copy above them.
    int copies[4] = {-1, -1, -1, -1};
    for (int i = 0; i < 4; i++)
        if (plan.sources[i] >= 0 && plan.sources[i] < 4)
            plan.sources[i] = copies[i] = fcntl(plan.sources[i], F_DUPFD_CLOEXEC, 4);

    std::vector<char *> envp = ChildEnvironment(
        reinterpret_cast<const char *>(GetTagData(SYS_DropVar, 0, tags)));
    plan.path = program.c_str();
    plan.argv = argv.data();
    plan.envp = envp.data();
    pid_t pid = Spawn(plan);
    int err = errno;
    for (int fd : copies)
        if (fd >= 0)
            close(fd);
    if (pipeIn >= 0)
        close(pipeIn);
    if (pid < 0) {
        DropPipe(pipe3, feed3);
        if (feed >= 0)
            close(feed);
        DosSysSetIoErr(DosSysErrnoCode(err));
        return -1;
    }
    if (pipe3 >= 0)
        close(pipe3);
    int endFd = ChildWatch(pid);
    // Descriptor 3's rest first: curl reads its configuration before its
    // standard input.
    if (feed3 >= 0)
        FeedRest(feed3, pid, endFd, text3, len3, fed3);
    if (pipeHandle && feed >= 0) {
        // Written without blocking: Write() waits for room with the break
        // in view.
        fcntl(feed, F_SETFL, O_NONBLOCK);
        DosSysMarkInputPipe(feed);
        *pipeHandle = static_cast<BPTR>(feed) + 1;
    } else if (feed >= 0) {
        FeedRest(feed, pid, endFd, inputText, inputLen, fed);
    }
    if (GetTagData(SYS_Asynch, FALSE, tags)) {
        StartedCommands().push_back({pid, endFd});
        LONG bit = static_cast<LONG>(GetTagData(NP_NotifyOnDeathSignalBit, ~0UL, tags));
        if (bit >= 0 && bit < 32)
            ExecSysWatchEnd(endFd, pid, 1UL << bit);
        return static_cast<LONG>(pid);
    }
    int result = WaitForEnd(pid, endFd);
    if (endFd >= 0)
        close(endFd);
    return result;
}

LONG WaitCommand(LONG number)
{
    Started c;
    if (!TakeStarted(number, c))
        return -1;
    int result = WaitForEnd(c.pid, c.fd);
    if (c.fd >= 0)
        close(c.fd);
    return result;
}

LONG BreakCommand(LONG number)
{
    Started c;
    if (!TakeStarted(number, c))
        return -1;
    if (ChildState(c.pid) != 0)
        Reap(c.pid);
    else
        EndGroup(c.pid);
    if (c.fd >= 0)
        close(c.fd);
    DosSysSetIoErr(ERROR_BREAK);
    return -1;
}
