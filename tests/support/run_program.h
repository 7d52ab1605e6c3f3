// Running a program as a child process from a test: the real tolkara
// binary by default, or any other program (xdotool, the test binary
// itself, ...).
//
//   RunOptions o;
//   o.args = {"COUNT"};
//   o.unsetEnv = {"DISPLAY"};
//   o.setEnv = {{"XDG_CONFIG_HOME", env.Root() + "/config"}};
//   RunResult r = RunProgram(o);
//   EXPECT_EQ(r.exitCode, 20) << r.Describe();
//
// The child gets the test's environment with unsetEnv removed and setEnv
// added (setEnv wins), stdinText on its standard input (then end of file),
// and runs in a process group of its own; when it has not ended after
// timeoutMs the whole group is killed with SIGKILL and timedOut is set.
// No shell is involved: args are handed to execvp as they stand.
//
// For a program that must be worked on while it runs (a window to find
// and press), use Subprocess: Start it, do the work, then Wait.  Its
// output is collected only in Wait, so a child that writes more than a
// pipe holds (64 KiB) blocks until then.  Wait ignores SIGPIPE in the
// test process, so a child that never reads its stdin cannot end the test.
#pragma once

#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

struct RunOptions {
    std::string program = TOLKARA_BIN; // a path, or a name looked up on PATH
    std::vector<std::string> args;     // argv[1..]
    std::map<std::string, std::string> setEnv;
    std::vector<std::string> unsetEnv;
    std::string stdinText;
    std::string workDir; // empty: the test's current folder
    int timeoutMs = 30000;
};

struct RunResult {
    int exitCode = -1;   // the exit status; -1 when a signal ended it
    int termSignal = 0;  // the signal that ended it, or 0
    bool timedOut = false;
    bool started = false; // false when the program could not be run
    std::string out;     // all of its standard output
    std::string err;     // all of its error output
    // One text for a failure message: code, signal, time-out, both outputs.
    std::string Describe() const;
};

class Subprocess {
public:
    Subprocess() = default;
    ~Subprocess(); // kills a child that is still running
    Subprocess(const Subprocess &) = delete;
    Subprocess &operator=(const Subprocess &) = delete;

    // Starts the child; false when fork or the pipes fail or the program
    // cannot be executed (Wait then reports started == false).
    bool Start(const RunOptions &options);
    pid_t Pid() const { return pid_; }
    // Whether the child has not ended yet (it is not reaped: Wait still
    // reports how it ended).
    bool Running() const;
    // Feeds stdin, collects both outputs until the child has ended or the
    // time-out (counted from Start) has passed, and reaps it.
    RunResult Wait();

private:
    pid_t pid_ = -1;
    int inFd_ = -1, outFd_ = -1, errFd_ = -1;
    bool execFailed_ = false;
    std::string stdin_;
    int timeoutMs_ = 0;
    long long startMs_ = 0;
};

// Start and Wait in one.
RunResult RunProgram(const RunOptions &options);

// Waits up to deadlineMs (see support/wait.h) for the child pid to end and
// reaps it, its wait status in *status (status may be null).  Returns pid
// when it ended, 0 when it still runs at the deadline (left running and
// unreaped: the caller ends it), -1 when pid is no child of this process.
pid_t WaitForExit(pid_t pid, int *status, int deadlineMs);

// The state letter of process pid as /proc/PID/stat gives it ('R', 'S',
// 'Z', ...), or 'X' when there is no such process (any more).
char ProcessState(pid_t pid);

// Whether an executable of that name stands on PATH (a test skips with
// the reason when a tool it drives is not installed).
bool OnPath(const std::string &name);
// Its path as PATH finds it (dir/name), or "" when it is not there.
std::string PathOf(const std::string &name);
