// dos.library: SystemTags without a shell.
//
// The command line is split into words by the platform shell's rules
// (DosSysSplit) and the program is started with posix_spawn, so nothing in
// the line -- $(...), backquotes, ';', '|', '\' -- is ever read by a shell.
#include "dos.h"
#include "sys/dos_sys.h"
#include "sys/exec_sys.h"
#include "utility.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/timerfd.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

// The program file for the first word of a command line.
bool ResolveProgram(const std::string &word, std::string &path)
{
    size_t colon = word.find(':');
    size_t slash = word.find('/');
    if (colon != std::string::npos && (slash == std::string::npos || colon < slash)) {
        if (!DosSysPath(word.c_str(), path))
            return false;
    } else if (slash != std::string::npos) {
        path = word;
    } else if (!DosSysFindOnPath(word, path)) {
        DosSysSetIoErr(ERROR_OBJECT_NOT_FOUND);
        return false;
    }
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(path.c_str(), X_OK) != 0) {
        DosSysSetIoErr(ERROR_OBJECT_NOT_FOUND);
        return false;
    }
    return true;
}

// A descriptor for one of the child's standard streams, at 10 or above so
// that the dup2 steps of the spawn cannot overwrite each other's source.
// -1 means /dev/null.
int StreamSource(uintptr_t handle)
{
    BPTR h = static_cast<BPTR>(handle);
    if (h <= 0)
        return -1;
    return fcntl(static_cast<int>(h - 1), F_DUPFD_CLOEXEC, 10);
}

int ExitCode(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

int WaitBlocking(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return ExitCode(status);
}

// With a window open: keep its event loop running until the child ends.
int WaitWithWindow(pid_t pid, const ExecSysWaiter *w)
{
    int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0)
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    else {
        // No pidfd on this kernel: a 20 ms tick instead.
        fd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
        struct itimerspec its = {{0, 20000000}, {0, 20000000}};
        if (fd >= 0)
            timerfd_settime(fd, 0, &its, nullptr);
    }
    if (w->busy_begin)
        w->busy_begin();
    int status = 0;
    int result = -1;
    for (;;) {
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            result = ExitCode(status);
            break;
        }
        if (r < 0 && errno != EINTR)
            break;
        if (fd < 0) {
            result = WaitBlocking(pid);
            break;
        }
        w->wait_fd(fd);
        uint64_t ticks;
        ssize_t n = read(fd, &ticks, sizeof ticks); // empties a timerfd; a pidfd refuses
        (void)n;
    }
    if (w->busy_end)
        w->busy_end();
    if (fd >= 0)
        close(fd);
    return result;
}

} // namespace

LONG SystemTagList(CONST_STRPTR command, const TagItem *tags)
{
    std::vector<std::string> words;
    if (!command || !DosSysSplit(command, words) || words.empty()) {
        DosSysSetIoErr(ERROR_REQUIRED_ARG_MISSING);
        return -1;
    }
    if (GetTagData(SYS_Asynch, FALSE, tags))
        return -1; // only synchronous runs exist here
    std::string program;
    if (!ResolveProgram(words[0], program))
        return -1;

    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(&w[0]);
    argv.push_back(nullptr);

    const Tag streamTags[3] = {SYS_Input, SYS_Output, SYS_Error};
    int sources[3];
    for (int i = 0; i < 3; i++)
        sources[i] = StreamSource(GetTagData(streamTags[i], 0, tags));

    posix_spawn_file_actions_t fa;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&fa);
    posix_spawnattr_init(&attr);
    for (int i = 0; i < 3; i++) {
        if (sources[i] >= 0)
            posix_spawn_file_actions_adddup2(&fa, sources[i], i);
        else
            posix_spawn_file_actions_addopen(&fa, i, "/dev/null", i == 0 ? O_RDONLY : O_WRONLY, 0);
    }
    // Nothing but the three streams reaches the child, not even a
    // descriptor this process inherited without close-on-exec.
    posix_spawn_file_actions_addclosefrom_np(&fa, 3);
    // Its own process group, default signal handling, nothing blocked: the
    // child inherits neither our break handlers nor our mask.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF |
                                        POSIX_SPAWN_SETSIGMASK);

    pid_t pid = -1;
    int err = posix_spawn(&pid, program.c_str(), &fa, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    for (int fd : sources)
        if (fd >= 0)
            close(fd);
    if (err != 0) {
        DosSysSetIoErr(DosSysErrnoCode(err));
        return -1;
    }
    const ExecSysWaiter *w = ExecSysGetWaiter();
    return w && w->wait_fd ? WaitWithWindow(pid, w) : WaitBlocking(pid);
}
