// Child processes for tests (see run_program.h).
#include "run_program.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tempenv.h"
#include "wait.h"

extern char **environ;

// Uses the monotonic clock, so setting the system time cannot stretch or cut a time-out; 12 s and
// 345678901 ns give 12345.
static long long NowMs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

std::string RunResult::Describe() const
{
    std::string d = "exit code " + std::to_string(exitCode);
    if (!started)
        d += " (not started)";
    if (termSignal)
        d += ", signal " + std::to_string(termSignal);
    if (timedOut)
        d += ", timed out";
    d += "\n--- stdout ---\n" + out + "\n--- stderr ---\n" + err;
    return d;
}

// Takes the descriptor by reference and leaves -1 in it, so closing twice does no harm and Wait's
// loop can tell an ended stream by its negative value.
static void CloseFd(int &fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

Subprocess::~Subprocess()
{
    // Wait sets pid_ to -1, so this runs only for a child nobody waited for. The negative pid
    // signals its whole group, and waitpid keeps it from staying a zombie.
    if (pid_ > 0) {
        kill(-pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    CloseFd(inFd_);
    CloseFd(outFd_);
    CloseFd(errFd_);
}

bool Subprocess::Start(const RunOptions &o)
{
    // The environment is built before fork: the child only execs.
    std::map<std::string, std::string> env;
    for (char **e = environ; *e; e++) {
        // Splits at the first '=' only: "A=b=c" gives the name A and the value b=c.
        const char *eq = strchr(*e, '=');
        if (eq)
            env[std::string(*e, eq - *e)] = eq + 1;
    }
    for (const auto &name : o.unsetEnv)
        env.erase(name);
    for (const auto &kv : o.setEnv)
        env[kv.first] = kv.second;
    std::vector<std::string> envStrings;
    for (const auto &kv : env)
        envStrings.push_back(kv.first + "=" + kv.second);
    // envp and argv point into the strings' own buffers, so each string vector must be complete
    // before its pointers are taken: a later push_back could move them.
    std::vector<char *> envp;
    for (auto &s : envStrings)
        envp.push_back(&s[0]);
    envp.push_back(nullptr);

    std::vector<std::string> argStrings;
    argStrings.push_back(o.program);
    argStrings.insert(argStrings.end(), o.args.begin(), o.args.end());
    std::vector<char *> argv;
    for (auto &s : argStrings)
        argv.push_back(&s[0]);
    argv.push_back(nullptr);

    // Close-on-exec shuts the child's spare pipe ends at exec, while dup2 clears the flag on its
    // copies 0, 1 and 2.
    int in[2], out[2], err[2], status[2];
    if (pipe2(in, O_CLOEXEC) != 0)
        return false;
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0 ||
        pipe2(status, O_CLOEXEC) != 0) {
        // Only the pipes made so far are open; the test ends soon anyway.
        close(in[0]);
        close(in[1]);
        return false;
    }

    stdin_ = o.stdinText;
    timeoutMs_ = o.timeoutMs;
    startMs_ = NowMs();
    pid_ = fork();
    if (pid_ < 0) {
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1], status[0], status[1]})
            close(fd);
        return false;
    }
    if (pid_ == 0) {
        setpgid(0, 0);
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        if (!o.workDir.empty() && chdir(o.workDir.c_str()) != 0)
            _exit(127);
        // execvpe looks the program up on PATH of the new environment.
        execvpe(argv[0], argv.data(), envp.data());
        int e = errno;
        ssize_t ignored = write(status[1], &e, sizeof e);
        (void)ignored;
        // _exit skips the exit handlers and stdio buffers copied from the test process, which exit
        // would run and flush a second time.
        _exit(127);
    }
    setpgid(pid_, pid_); // both sides, so the group exists before we kill it
    // The parent must drop its copies of the child's ends: with out[1] or err[1] open Wait would
    // never see end of file, and with status[1] open the read below would block for good.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    close(status[1]);
    // The status pipe closes on a successful exec and carries errno when
    // the exec failed.
    int e = 0;
    execFailed_ = read(status[0], &e, sizeof e) == sizeof e;
    close(status[0]);
    inFd_ = in[1];
    outFd_ = out[0];
    errFd_ = err[0];
    // A blocking write of a long stdinText could hang against a child that is itself stuck on a
    // full output pipe, which Wait would then never drain.
    fcntl(inFd_, F_SETFL, O_NONBLOCK);
    if (stdin_.empty())
        CloseFd(inFd_);
    return !execFailed_;
}

bool Subprocess::Running() const
{
    if (pid_ <= 0)
        return false;
    // WNOHANG makes waitid return 0 with si_pid 0 while the child runs; WNOWAIT leaves an ended
    // child for Wait to reap.
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
}

RunResult Subprocess::Wait()
{
    RunResult r;
    // Without a child, also on a second call, the result keeps its defaults: started false,
    // exitCode -1.
    if (pid_ <= 0)
        return r;
    r.started = !execFailed_;
    size_t written = 0;
    signal(SIGPIPE, SIG_IGN); // a child that ignores its stdin may close it
    while (outFd_ >= 0 || errFd_ >= 0) {
        long long left = startMs_ + timeoutMs_ - NowMs();
        if (left <= 0) {
            r.timedOut = true;
            kill(-pid_, SIGKILL);
            break;
        }
        struct pollfd fds[3];
        int n = 0;
        if (outFd_ >= 0)
            fds[n++] = {outFd_, POLLIN, 0};
        if (errFd_ >= 0)
            fds[n++] = {errFd_, POLLIN, 0};
        if (inFd_ >= 0)
            fds[n++] = {inFd_, POLLOUT, 0};
        if (poll(fds, n, static_cast<int>(left)) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < n; i++) {
            if (!fds[i].revents)
                continue;
            if (fds[i].fd == inFd_) {
                ssize_t w = write(inFd_, stdin_.data() + written, stdin_.size() - written);
                if (w > 0)
                    written += w;
                // Any error but a full pipe, such as EPIPE from a child that closed its stdin,
                // counts as all written, so the pipe is closed and no longer polled.
                if (w < 0 && errno != EAGAIN)
                    written = stdin_.size();
                if (written >= stdin_.size())
                    CloseFd(inFd_);
                continue;
            }
            char buf[4096];
            ssize_t got = read(fds[i].fd, buf, sizeof buf);
            if (got > 0) {
                (fds[i].fd == outFd_ ? r.out : r.err).append(buf, got);
            } else if (got == 0 || errno != EINTR) {
                CloseFd(fds[i].fd == outFd_ ? outFd_ : errFd_);
            }
        }
    }
    CloseFd(inFd_);
    CloseFd(outFd_);
    CloseFd(errFd_);

    int status = 0;
    // The outputs are closed; the child may still run (it closed them, or
    // it gave them to a grandchild).  Wait for it within the time left.
    long long left = startMs_ + timeoutMs_ - NowMs();
    // A start at 1000 with a time-out of 30000 leaves 2000 at time 29000; with nothing left
    // WaitForExit still tries once.
    if (WaitForExit(pid_, &status, left > 0 ? static_cast<int>(left) : 0) == 0) {
        r.timedOut = true;
        kill(-pid_, SIGKILL);
        waitpid(pid_, &status, 0);
    }
    // The pid may be reused from here on, so the destructor must not signal it.
    pid_ = -1;
    if (WIFEXITED(status))
        r.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        r.termSignal = WTERMSIG(status);
    return r;
}

RunResult RunProgram(const RunOptions &options)
{
    // Start's result can be dropped because Wait reports it in started.
    Subprocess p;
    p.Start(options);
    return p.Wait();
}

pid_t WaitForExit(pid_t pid, int *status, int deadlineMs)
{
    pid_t got = 0;
    WaitUntil(
        [&] {
            got = waitpid(pid, status, WNOHANG);
            if (got < 0 && errno == EINTR)
                got = 0; // a signal came in between: not an answer
            return got != 0;
        },
        deadlineMs, 5);
    return got;
}

char ProcessState(pid_t pid)
{
    // "PID (comm) S ...": comm may hold spaces and parentheses, the state
    // follows the last ')'.
    std::string stat = TempEnv::ReadFile("/proc/" + std::to_string(pid) + "/stat");
    // In "42 (a b) S 1" the last ')' is at 7 and the state at 9; a missing file reads as "" and
    // gives 'X'.
    size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? 'X' : stat[close + 2];
}

bool OnPath(const std::string &name) { return !PathOf(name).empty(); }

std::string PathOf(const std::string &name)
{
    const char *path = getenv("PATH");
    std::string dirs = path ? path : "";
    size_t start = 0;
    for (;;) {
        size_t end = dirs.find(':', start);
        std::string dir = dirs.substr(start, end == std::string::npos ? end : end - start);
        // An empty entry means the current folder: "/bin::/usr/bin" tries /bin, then ".", then
        // /usr/bin. An unset PATH counts as one empty entry.
        if (dir.empty())
            dir = ".";
        if (access((dir + "/" + name).c_str(), X_OK) == 0)
            return dir + "/" + name;
        if (end == std::string::npos)
            return "";
        start = end + 1;
    }
}
