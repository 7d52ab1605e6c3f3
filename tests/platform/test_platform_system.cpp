// dos.library SystemTags: words split by the platform's rules, no shell,
// handles, exit codes, process group, the window's waiter.
#include "platform/dos.h"
#include "platform/exec.h"
#include "platform/sys/exec_sys.h"
#include "support/cases.h"
#include "support/run_program.h"
#include "support/tempenv.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sys/stat.h>
#include <poll.h>
#include <thread>
#include <string>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

// Runs line with "NIL:" as input and output and error both into T:<name>,
// as the client does, waiting for its end or (asynch) not; returns what
// SystemTags returns.  The handles are closed right after the call.
LONG RunInto(const std::string &line, const std::string &name, bool asynch)
{
    BPTR in = Open("NIL:", MODE_OLDFILE);
    BPTR o = Open(("T:" + name).c_str(), MODE_NEWFILE);
    BPTR e = DupFileHandle(o);
    LONG rc = SystemTags(line.c_str(), SYS_Input, in, SYS_Output, o, SYS_Error, e,
                         NP_CloseInput, FALSE, NP_CloseOutput, FALSE, NP_CloseError, FALSE,
                         SYS_Asynch, asynch ? TRUE : FALSE, TAG_DONE);
    Close(e);
    Close(o);
    Close(in);
    return rc;
}

class System : public ::testing::Test {
protected:
    TempEnv env;
    ScopedCwd cwd{env.Root()};

    void TearDown() override { ExecSysSetWaiter(nullptr); }

    // Runs line with output and error into one file, as the client does;
    // returns the exit code and the file's text in out.
    LONG Run(const std::string &line, std::string &out)
    {
        LONG rc = RunInto(line, "out", false);
        out = TempEnv::ReadFile(env.TDir() + "/out");
        return rc;
    }
};

struct WordsCase {
    const char *name;
    const char *args; // after: printf "<%s>*N"
    const char *printed;
};
PRINTS_AS_CASE_NAME(WordsCase)

const WordsCase kWordsCases[] = {
    {"plain_words", "a b\tc", "<a>\n<b>\n<c>\n"},
    {"quoted_blanks", "\"a b\"  \"\"", "<a b>\n<>\n"},
    {"escapes", "\"say *\"hi*\" ** *Nnext\"", "<say \"hi\" * \nnext>\n"},
    {"command_substitution", "$(touch X) `touch Y`", "<$(touch>\n<X)>\n<`touch>\n<Y`>\n"},
    {"separators", "a;touch Z | b && c", "<a;touch>\n<Z>\n<|>\n<b>\n<&&>\n<c>\n"},
    {"backslash_and_quotes", "a\\ b 'c d' $HOME", "<a\\>\n<b>\n<'c>\n<d'>\n<$HOME>\n"},
    {"key_quoted_value", "text=\"a b\"", "<text=a b>\n"},
};

class SystemWords : public System, public ::testing::WithParamInterface<WordsCase> {};

TEST_P(SystemWords, ReachTheProgramLiterallyWithoutAShell)
{
    const WordsCase &c = GetParam();
    std::string out;
    EXPECT_EQ(Run(std::string("printf \"<%s>*N\" ") + c.args, out), 0) << c.name;
    EXPECT_EQ(out, c.printed) << c.name;
    for (const char *f : {"X", "Y", "Z"})
        EXPECT_FALSE(TempEnv::Exists(env.Root() + "/" + f)) << c.name << ": a shell ran " << f;
}

INSTANTIATE_TEST_SUITE_P(Lines, SystemWords, ::testing::ValuesIn(kWordsCases), CaseName());

// The program gets the name it is run by as argv[0], as from a shell: no
// volume in front ("APPDIR:curl" showed in ps and in curl's messages).
TEST_F(System, TheProgramIsNamedAsItIsRun)
{
    const char *const kFirstArg = " -c \"tr '\\000' '\\n' </proc/$$/cmdline | head -n 1\"";
    const std::pair<const char *, const char *> kNames[] = {
        {"APPDIR:sh", "sh\n"}, {"sh", "sh\n"}, {"/bin/sh", "/bin/sh\n"}};
    for (const auto &n : kNames) {
        std::string out;
        EXPECT_EQ(Run(std::string(n.first) + kFirstArg, out), 0) << n.first;
        EXPECT_EQ(out, n.second) << n.first;
    }
}

TEST_F(System, OutputAndErrorLandInOneFileInOrder)
{
    std::string out;
    EXPECT_EQ(Run("APPDIR:sh -c \"echo one; echo two >&2; echo three\"", out), 0);
    EXPECT_EQ(out, "one\ntwo\nthree\n");
}

TEST_F(System, ExitCodesAndSignals)
{
    std::string out;
    EXPECT_EQ(Run("sh -c \"exit 3\"", out), 3);
    EXPECT_EQ(Run("/bin/sh -c \"kill -TERM $$\"", out), 128 + SIGTERM);
    EXPECT_EQ(Run("false", out), 1);
}

TEST_F(System, MissingProgramRunsNothing)
{
    std::string out;
    EXPECT_EQ(Run("no-such-program-tolkara x", out), -1);
    EXPECT_EQ(Run("APPDIR:no-such-program-tolkara x", out), -1);
    EXPECT_EQ(Run("./missing", out), -1);
    EXPECT_EQ(Run("", out), -1);
    EXPECT_EQ(Run("\"unterminated", out), -1);
    env.WriteFile("notexec", "#!/bin/sh\ntouch RAN\n", 0600);
    EXPECT_EQ(Run("./notexec", out), -1);
    EXPECT_FALSE(TempEnv::Exists(env.Root() + "/RAN"));
}

TEST_F(System, MissingHandlesAreTheNullDevice)
{
    // cat would block on an inherited terminal or pipe; /dev/null ends it.
    EXPECT_EQ(SystemTags("cat", TAG_DONE), 0);
    EXPECT_EQ(SystemTags("sh -c \"echo lost; echo lost >&2\"", SYS_Output, 0, TAG_DONE), 0);

    env.WriteFile("input", "from the file\n");
    BPTR in = Open("input", MODE_OLDFILE);
    BPTR o = Open("T:cat", MODE_NEWFILE);
    EXPECT_EQ(SystemTags("cat", SYS_Input, in, SYS_Output, o, TAG_DONE), 0);
    Close(o);
    Close(in);
    EXPECT_EQ(TempEnv::ReadFile(env.TDir() + "/cat"), "from the file\n");
}

TEST_F(System, ChildHasItsOwnGroupDefaultSignalsAndNoStrayDescriptors)
{
    ExecSysInstallBreakHandlers();
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &block, &old);
    signal(SIGUSR2, SIG_IGN);

    std::string out, status, fds;
    // Field 5 of /proc/PID/stat is the process group.
    EXPECT_EQ(Run("sh -c \"read p c s pp g rest < /proc/$$/stat; echo $$ $g\"", out), 0);
    EXPECT_EQ(Run("grep -E \"^Sig(Blk|Ign)\" /proc/self/status", status), 0);
    EXPECT_EQ(Run("ls /proc/self/fd", fds), 0);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    signal(SIGUSR2, SIG_DFL);

    std::string pid = out.substr(0, out.find(' '));
    std::string group = out.substr(out.find(' ') + 1, out.find('\n') - out.find(' ') - 1);
    EXPECT_EQ(pid, group) << out;
    EXPECT_NE(group, std::to_string(getpgrp()));
    // Signals 1..31; glibc's spawn itself ignores its two internal
    // signals (32, 33) in the child, and cannot be told otherwise.
    ASSERT_EQ(status.compare(0, 7, "SigBlk:"), 0) << status;
    unsigned long long blk = std::stoull(status.substr(8, 16), nullptr, 16);
    unsigned long long ign = std::stoull(status.substr(status.find("SigIgn:") + 8, 16), nullptr, 16);
    EXPECT_EQ(blk, 0u) << status;
    EXPECT_EQ(ign & 0x7fffffffULL, 0u) << status;
    // 0, 1, 2 and the folder ls reads for the listing itself.
    EXPECT_EQ(fds, "0\n1\n2\n3\n") << "descriptors leaked into the child";
}

// The break signal while a command runs: the command's whole group ends
// (a grandchild that ignores SIGTERM too), the call returns -1 with
// ERROR_BREAK well within a second, and the signal stays set.  A break
// already set starts nothing.
void WaitBoth(int fd)
{
    struct pollfd p[2] = {{fd, POLLIN, 0}, {ExecSysWakeFd(), POLLIN, 0}};
    poll(p, 2, 5000);
}

struct BreakWaitCase {
    const char *name;
    bool window; // through the window's waiter
};
PRINTS_AS_CASE_NAME(BreakWaitCase)
class SystemBreak : public System, public ::testing::WithParamInterface<BreakWaitCase> {};

TEST_P(SystemBreak, EndsTheCommandsGroupAtOnce)
{
    const BreakWaitCase &c = GetParam();
    static const ExecSysWaiter waiter = {WaitBoth, nullptr, nullptr};
    ExecSysInstallBreakHandlers();
    SetSignal(0, SIGBREAKF_CTRL_C);
    if (c.window)
        ExecSysSetWaiter(&waiter);
    // The break once the command runs (its grandchild is noted), timed
    // from there.
    const std::string noted = env.Root() + "/grandchild";
    std::chrono::steady_clock::time_point sent;
    std::thread t([&] {
        WaitUntil([&] { return !TempEnv::ReadFile(noted).empty(); });
        sent = std::chrono::steady_clock::now();
        kill(getpid(), SIGINT);
    });
    std::string out;
    LONG rc = Run("sh -c \"trap '' TERM; sleep 30 & echo $! > grandchild; exec sleep 30\"", out);
    auto ended = std::chrono::steady_clock::now();
    t.join();
    long ms = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(ended - sent).count());
    EXPECT_EQ(rc, -1) << c.name;
    EXPECT_EQ(IoErr(), ERROR_BREAK) << c.name;
    EXPECT_LT(ms, 1000) << c.name << ": the call returned " << ms << " ms after the break";
    EXPECT_TRUE(SetSignal(0, 0) & SIGBREAKF_CTRL_C) << c.name << ": the break stays set";
    pid_t grandchild = static_cast<pid_t>(std::atoi(TempEnv::ReadFile(env.Root() + "/grandchild").c_str()));
    ASSERT_GT(grandchild, 0) << c.name;
    // Ended (SIGKILL takes effect a moment later): gone, or a zombie that
    // waits for whoever reaps orphans here.
    char state = 'R';
    WaitUntil([&] {
        state = ProcessState(grandchild);
        return state == 'Z' || state == 'X';
    });
    EXPECT_TRUE(state == 'Z' || state == 'X')
        << c.name << ": the command's group lives on: "
        << TempEnv::ReadFile("/proc/" + std::to_string(grandchild) + "/stat");

    // The break is still set: nothing new starts.
    EXPECT_EQ(Run("sh -c \"touch RAN\"", out), -1) << c.name;
    EXPECT_EQ(IoErr(), ERROR_BREAK) << c.name;
    EXPECT_FALSE(TempEnv::Exists(env.Root() + "/RAN")) << c.name;
    SetSignal(0, SIGBREAKF_CTRL_C);
}

const BreakWaitCase kBreakWaits[] = {{"blocking", false}, {"window", true}};
INSTANTIATE_TEST_SUITE_P(Waits, SystemBreak, ::testing::ValuesIn(kBreakWaits), CaseName());

int g_begin = 0, g_end = 0, g_waits = 0;
void WaitFd(int fd)
{
    g_waits++;
    EXPECT_GE(fd, 0);
    EXPECT_EQ(g_begin, 1) << "input is held back before the wait";
    struct pollfd p = {fd, POLLIN, 0};
    poll(&p, 1, 5000);
}
void Begin() { g_begin++; }
void End() { g_end++; }

// SYS_InputText3 is the command's descriptor 3, read beside a standard
// input kept open (SYS_InputPipe) and written later: curl's configuration
// and a body it streams.  Nothing else comes with it.
TEST_F(System, TheThirdTextIsDescriptorThreeBesideAKeptInputPipe)
{
    BPTR o = Open("T:out", MODE_NEWFILE);
    BPTR e = DupFileHandle(o);
    BPTR in = 0;
    LONG cmd = SystemTags("sh -c \"cat /dev/fd/3; ls /proc/self/fd; cat\"",
                          SYS_InputPipe, &in, SYS_InputText3, "conf line\n",
                          SYS_Output, o, SYS_Error, e,
                          NP_CloseInput, FALSE, NP_CloseOutput, FALSE, NP_CloseError, FALSE,
                          SYS_Asynch, TRUE, TAG_DONE);
    Close(e);
    Close(o);
    ASSERT_GT(cmd, 0);
    ASSERT_NE(in, 0);
    EXPECT_EQ(Write(in, "body\n", 5), 5);
    Close(in);
    EXPECT_EQ(WaitCommand(cmd), 0);
    // ls's own folder handle comes after descriptor 3.
    EXPECT_EQ(TempEnv::ReadFile(env.TDir() + "/out"), "conf line\n0\n1\n2\n3\n4\nbody\n");
}

TEST_F(System, WithAWindowTheLoopRunsAndInputIsHeldBack)
{
    static const ExecSysWaiter waiter = {WaitFd, Begin, End};
    g_begin = g_end = g_waits = 0;
    ExecSysSetWaiter(&waiter);
    std::string out;
    EXPECT_EQ(Run("sh -c \"sleep 0.2; exit 4\"", out), 4);
    EXPECT_EQ(g_begin, 1);
    EXPECT_EQ(g_end, 1);
    EXPECT_GE(g_waits, 1);
}

TEST_F(System, ACommandEndingWithinATenthOfASecondIsWaitedForBlocking)
{
    // The window system is not run for a command that ends at once: no
    // busy cursor, no turn of its loop.
    static const ExecSysWaiter waiter = {WaitFd, Begin, End};
    g_begin = g_end = g_waits = 0;
    ExecSysSetWaiter(&waiter);
    std::string out;
    struct timespec a, b;
    clock_gettime(CLOCK_MONOTONIC, &a);
    EXPECT_EQ(Run("sh -c \"echo quick; exit 5\"", out), 5);
    clock_gettime(CLOCK_MONOTONIC, &b);
    EXPECT_EQ(out, "quick\n");
    if ((b.tv_sec - a.tv_sec) * 1000 + (b.tv_nsec - a.tv_nsec) / 1000000 > 80)
        GTEST_SKIP() << "the machine is too slow to tell: the command took most of the blocking time";
    EXPECT_EQ(g_begin, 0);
    EXPECT_EQ(g_waits, 0);
    EXPECT_EQ(g_end, 0);
}

TEST_F(System, ABreakEndsTheBlockingPartOfTheWait)
{
    // A break in the first 100 ms: the command's group is ended as in the
    // window's wait, long before the command would have ended by itself.
    static const ExecSysWaiter waiter = {WaitBoth, Begin, End};
    g_begin = g_end = g_waits = 0;
    ExecSysSetWaiter(&waiter);
    SetSignal(0, SIGBREAKF_CTRL_C);
    // The break as soon as the command runs.
    const std::string started = env.Root() + "/started";
    std::thread t([&] {
        WaitUntil([&] { return TempEnv::Exists(started); }, kWaitMs, 1);
        ExecSysRaise(SIGBREAKF_CTRL_C);
    });
    std::string out;
    EXPECT_EQ(Run("sh -c \": > started; exec sleep 30\"", out), -1);
    EXPECT_EQ(IoErr(), ERROR_BREAK);
    t.join();
    SetSignal(0, SIGBREAKF_CTRL_C);
    EXPECT_EQ(g_begin, g_end);
}

// Starts line asynchronously with its output into T:<name>; the handles
// are closed at once, as the command has its own copies.
LONG StartAsynch(const std::string &line, const std::string &name)
{
    return RunInto(line, name, true);
}

TEST_F(System, AnAsynchronousStartReturnsBeforeTheCommandEnds)
{
    // Each command waits for a file that only appears after both have
    // been started: a start that waited for its command would never
    // return (the loop gives up after about ten seconds).
    const std::string line =
        "sh -c \"i=0; while [ ! -e go ] && [ $i -lt 1000 ]; do sleep 0.01; i=$((i+1)); done; "
        "[ -e go ] && echo ran $0 >&2; exit 7\" ";
    LONG first = StartAsynch(line + "one", "one");
    LONG second = StartAsynch(line + "two", "two");
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    EXPECT_NE(first, second);
    env.WriteFile("go", "");
    EXPECT_EQ(WaitCommand(second), 7);
    EXPECT_EQ(WaitCommand(first), 7);
    EXPECT_EQ(TempEnv::ReadFile(env.TDir() + "/one"), "ran one\n");
    EXPECT_EQ(TempEnv::ReadFile(env.TDir() + "/two"), "ran two\n");
}

TEST_F(System, OnlyAStartedCommandIsWaitedForAndOnlyOnce)
{
    EXPECT_EQ(StartAsynch("no-such-program-tolkara", "none"), -1);
    LONG n = StartAsynch("sh -c \"exit 3\"", "three");
    ASSERT_GT(n, 0);
    EXPECT_EQ(WaitCommand(n), 3);
    EXPECT_EQ(WaitCommand(n), -1) << "a command waited for twice";
    EXPECT_EQ(IoErr(), ERROR_OBJECT_NOT_FOUND);
    EXPECT_EQ(WaitCommand(0), -1);
    EXPECT_EQ(WaitCommand(-1), -1);
    EXPECT_EQ(WaitCommand(getpid()), -1);
}

TEST_F(System, AnAsynchronousCommandIsWaitedForWithTheWindowsWaiter)
{
    static const ExecSysWaiter waiter = {WaitFd, Begin, End};
    g_begin = g_end = g_waits = 0;
    LONG n = StartAsynch("sh -c \"sleep 0.2; exit 4\"", "slow");
    ASSERT_GT(n, 0);
    ExecSysSetWaiter(&waiter);
    EXPECT_EQ(WaitCommand(n), 4);
    EXPECT_EQ(g_begin, 1);
    EXPECT_EQ(g_end, 1);
    EXPECT_GE(g_waits, 1);
}

// The end of a started command raises its NP_NotifyOnDeathSignalBit in
// the task's own Wait, blocking or through the window's waiter (which is
// handed the command's end to wait for), and no thread runs for it.  Its
// input came through SYS_InputText.
std::atomic<int> g_endWaits{0};
void WaitForEnds(int fd)
{
    g_endWaits++;
    std::vector<struct pollfd> p;
    int ends[8];
    int n = ExecSysEndFds(ends, 8);
    for (int i = 0; i < n; i++)
        p.push_back({ends[i], POLLIN, 0});
    p.push_back({ExecSysWakeFd(), POLLIN, 0});
    if (fd >= 0)
        p.push_back({fd, POLLIN, 0});
    poll(p.data(), p.size(), -1);
}

int Threads()
{
    int n = 0;
    if (DIR *d = opendir("/proc/self/task")) {
        while (struct dirent *e = readdir(d))
            n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

struct EndBitCase {
    const char *name;
    bool window;
};
PRINTS_AS_CASE_NAME(EndBitCase)
class SystemEndBit : public System, public ::testing::WithParamInterface<EndBitCase> {};

TEST_P(SystemEndBit, IsRaisedInTheTasksOwnWaitWithoutAThread)
{
    const EndBitCase &c = GetParam();
    static const ExecSysWaiter waiter = {WaitForEnds, Begin, End};
    g_endWaits = 0;
    LONG bit = AllocSignal(-1);
    ASSERT_GE(bit, 0);
    // The command ends only when the gate opens, once the wait has begun.
    const std::string gate = env.Root() + "/gate";
    ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
    const int before = Threads();
    LONG n = SystemTags("sh -c \"read line; read go < gate; [ *\"$line*\" = go ] && exit 5; "
                        "exit 1\"",
                        SYS_InputText, "go\n", SYS_Asynch, TRUE, NP_NotifyOnDeathSignalBit, bit,
                        TAG_DONE);
    ASSERT_GT(n, 0) << c.name;
    EXPECT_EQ(Threads(), before) << c.name << ": a thread runs for the command's end";
    if (c.window)
        ExecSysSetWaiter(&waiter);
    // Opens the gate (in the window's case once its waiter waits); should
    // the bit never come, the deadline stops the wait.
    std::atomic<bool> done{false};
    std::thread helper([&] {
        WaitUntil([&] { return !c.window || g_endWaits > 0; });
        std::ofstream(gate) << "go\n";
        if (!WaitUntil([&] { return done.load(); }))
            ExecSysRaise(SIGBREAKF_CTRL_D);
    });
    ULONG got = Wait((1UL << bit) | SIGBREAKF_CTRL_D);
    done = true;
    helper.join();
    EXPECT_EQ(got, 1UL << bit) << c.name;
    EXPECT_EQ(WaitCommand(n), 5) << c.name;
    if (c.window) {
        EXPECT_GE(g_endWaits, 1) << c.name;
    }
    SetSignal(0, SIGBREAKF_CTRL_D);
    FreeSignal(bit);
}

const EndBitCase kEndBits[] = {{"blocking", false}, {"window", true}};
INSTANTIATE_TEST_SUITE_P(Waits, SystemEndBit, ::testing::ValuesIn(kEndBits), CaseName());

} // namespace
