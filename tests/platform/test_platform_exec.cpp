// exec.library: memory, the task's signal bits and the break signals,
// library handles.
#include "platform/exec.h"
#include "platform/sys/exec_sys.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "support/cases.h"
#include "support/run_program.h"
#include "support/tempenv.h"
#include "support/wait.h"

namespace {

// Whether this process's thread tid is asleep (state S in its stat line).
bool Asleep(pid_t tid)
{
    // The command name stands in parentheses and may itself hold blanks or parentheses, so the
    // search starts from the end. In "12 (a) b) S 1" the last ')' is followed by a blank and then
    // the state, two characters on. An empty text has no ')' and counts as not asleep.
    std::string stat = TempEnv::ReadFile("/proc/self/task/" + std::to_string(tid) + "/stat");
    size_t paren = stat.rfind(')');
    return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'S';
}

// Pending bits, the wake descriptor and the waiter outlast a single test. The first two are
// therefore reset before each test and the waiter is taken off after it, or a later Wait would
// still call the functions of an earlier test.
class Signals : public ::testing::Test {
protected:
    void SetUp() override
    {
        ExecSysInstallBreakHandlers();
        SetSignal(0, 0xFFFFFFFFu); // start with nothing pending
        ExecSysDrainWake();
    }
    void TearDown() override { ExecSysSetWaiter(nullptr); }
};

TEST_F(Signals, BreakSignalsRaiseCtrlC)
{
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        // raise() returns only after the handler has run on this thread, so the bit is already
        // pending and Wait need not block. Without the installed handlers the default action would
        // end the test program.
        raise(sig);
        EXPECT_EQ(Wait(SIGBREAKF_CTRL_C), SIGBREAKF_CTRL_C) << strsignal(sig);
        EXPECT_EQ(SetSignal(0, 0) & SIGBREAKF_CTRL_C, 0u) << "Wait must clear the bit";
    }
}

// A program that set a grace for the break: when it ends by itself in
// that time it ends as it chose; when it waits somewhere that never
// watches the break, the signal ends it all the same, within the grace.
struct GraceCase {
    const char *name;
    bool watchesBreak; // the child's wait is exec's Wait, else pause()
    int signal;
};
PRINTS_AS_CASE_NAME(GraceCase)

const GraceCase kGraceCases[] = {
    {"ends_by_itself", true, SIGTERM},
    {"stuck_term", false, SIGTERM},
    {"stuck_int", false, SIGINT},
    {"stuck_hup", false, SIGHUP},
};

class BreakGrace : public ::testing::TestWithParam<GraceCase> {};

TEST_P(BreakGrace, EndsTheProcessWithinTheGrace)
{
    const GraceCase &c = GetParam();
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ExecSysInstallBreakHandlers();
        ExecSysBreakEndsProcess(500);
        if (c.watchesBreak) {
            Wait(SIGBREAKF_CTRL_C);
            _exit(7);
        }
        for (;;)
            pause(); // a handler runs and the wait goes on, as in a library
    }
    ASSERT_TRUE(WaitUntil([&] { return ProcessState(pid) == 'S'; })) << c.name;
    ASSERT_EQ(kill(pid, c.signal), 0);
    int status = 0;
    // The grace is 500 ms: well within the deadline, which is what is checked.
    pid_t ended = WaitForExit(pid, &status, 2000);
    if (ended != pid) {
        kill(pid, SIGKILL);
        WaitForExit(pid, nullptr, kWaitMs);
    }
    ASSERT_EQ(ended, pid) << c.name << ": still running after the grace";
    if (c.watchesBreak) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << c.name << ": " << status;
    } else {
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << c.name << ": " << status;
    }
}

INSTANTIATE_TEST_SUITE_P(Breaks, BreakGrace, ::testing::ValuesIn(kGraceCases), CaseName());

TEST_F(Signals, WaitTakesOnlyBitsInMaskAndLeavesOthersPending)
{
    ULONG a = ExecSysAllocSignal();
    ULONG b = ExecSysAllocSignal();
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    ExecSysRaise(a | b);
    EXPECT_EQ(Wait(a | SIGBREAKF_CTRL_C), a);
    EXPECT_EQ(SetSignal(0, 0), b);
    EXPECT_EQ(Wait(b), b);
    // No signal can satisfy an empty mask, so Wait has to return 0 at once here instead of
    // sleeping forever.
    EXPECT_EQ(Wait(0), 0u);
    ExecSysFreeSignal(a);
    ExecSysFreeSignal(b);
}

TEST_F(Signals, WaitBlocksUntilAnotherThreadRaises)
{
    // The raise once this thread sleeps in Wait.
    const pid_t waiter = gettid();
    // Raising too early would leave the bit pending before Wait is called, and the test would pass
    // without any blocking. The result of WaitUntil is ignored, so the raise follows even if the
    // sleep was not seen.
    std::thread t([waiter] {
        WaitUntil([waiter] { return Asleep(waiter); }, kWaitMs, 1);
        ExecSysRaise(SIGBREAKF_CTRL_C);
    });
    EXPECT_EQ(Wait(SIGBREAKF_CTRL_C), SIGBREAKF_CTRL_C);
    t.join();
}

std::atomic<int> g_waitCalls{0};
// Stands in for a window loop. Wait has no descriptor of its own to watch and passes -1, so the
// function must poll the wake descriptor itself to notice a signal. The time limit keeps a lost
// wake from holding one poll forever.
void TestWaitFd(int fd)
{
    g_waitCalls++;
    EXPECT_EQ(fd, -1);
    struct pollfd p = {ExecSysWakeFd(), POLLIN, 0};
    poll(&p, 1, 5000);
}

TEST_F(Signals, WaitRunsTheWindowLoopWhileBlocked)
{
    static const ExecSysWaiter waiter = {TestWaitFd, nullptr, nullptr};
    ExecSysSetWaiter(&waiter);
    g_waitCalls = 0;
    // The signal once Wait runs the window loop.
    std::thread t([] {
        WaitUntil([] { return g_waitCalls >= 1; }, kWaitMs, 1);
        // The handler runs on this helper thread, so the poll in the main thread is not
        // interrupted and has to end through the wake descriptor.
        raise(SIGINT);
    });
    EXPECT_EQ(Wait(SIGBREAKF_CTRL_C), SIGBREAKF_CTRL_C);
    t.join();
    EXPECT_GE(g_waitCalls.load(), 1);
}

TEST_F(Signals, SetSignalReadsAndClears)
{
    ExecSysRaise(SIGBREAKF_CTRL_C);
    EXPECT_EQ(SetSignal(0, SIGBREAKF_CTRL_C) & SIGBREAKF_CTRL_C, SIGBREAKF_CTRL_C);
    EXPECT_EQ(SetSignal(0, 0) & SIGBREAKF_CTRL_C, 0u);
}

// A timer's bit comes once, after its time; a timer set again replaces
// the one before, one of 0 takes it back.  The far timer is the deadline:
// whichever bit Wait() returns tells which timer ran out first.
TEST_F(Signals, SignalAfterRaisesTheBitOnceAndIsReplacedOrTakenBack)
{
    LONG near = AllocSignal(-1), far = AllocSignal(-1);
    ASSERT_GE(near, 0);
    ASSERT_GE(far, 0);
    const ULONG both = (1UL << near) | (1UL << far);
    ASSERT_TRUE(SignalAfter(far, kWaitMs));
    ASSERT_TRUE(SignalAfter(near, 10));
    EXPECT_EQ(Wait(both), 1UL << near);

    ASSERT_TRUE(SignalAfter(near, kWaitMs)); // replaced by the next one
    ASSERT_TRUE(SignalAfter(near, 10));
    EXPECT_EQ(Wait(both), 1UL << near);

    ASSERT_TRUE(SignalAfter(near, 5));
    ASSERT_TRUE(SignalAfter(near, 0)); // taken back
    ASSERT_TRUE(SignalAfter(far, 50));
    EXPECT_EQ(Wait(both), 1UL << far);
    EXPECT_EQ(SetSignal(0, 0) & both, 0u);
    EXPECT_FALSE(SignalAfter(32, 10));
    FreeSignal(near);
    FreeSignal(far);
}

TEST(SignalBits, AllocHandsOutBits16To31ThenNone)
{
    ULONG all = 0;
    for (int i = 0; i < 16; i++) {
        ULONG bit = ExecSysAllocSignal();
        ASSERT_NE(bit, 0u) << "allocation " << i;
        // A single bit shares nothing with itself minus one: 0x10000 & 0xFFFF is 0, but 0x30000 &
        // 0x2FFFF leaves 0x20000.
        EXPECT_EQ(bit & (bit - 1), 0u) << "one bit at a time";
        EXPECT_GE(bit, 1UL << 16);
        EXPECT_EQ(all & bit, 0u) << "handed out twice";
        all |= bit;
    }
    EXPECT_EQ(ExecSysAllocSignal(), 0u);
    ExecSysFreeSignal(1UL << 20);
    EXPECT_EQ(ExecSysAllocSignal(), 1UL << 20);
    ExecSysFreeSignal(all);
}

TEST(Memory, AllocClearsOnlyWhenAsked)
{
    EXPECT_EQ(AllocVecTags(0, TAG_DONE), nullptr);
    auto *p = static_cast<unsigned char *>(
        AllocVecTags(64, AVT_Type, MEMF_SHARED, AVT_ClearWithValue, 0xAB, TAG_DONE));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 64; i++)
        ASSERT_EQ(p[i], 0xAB) << "byte " << i;
    FreeVec(p);
    FreeVec(nullptr);
}

TEST(Libraries, OnlyCodesetsUpToVersion6WithMainV1)
{
    struct {
        const char *name;
        ULONG version;
        bool opens;
    } cases[] = {
        {"codesets.library", 6, true},  {"codesets.library", 0, true},
        {"codesets.library", 7, false}, {"intuition.library", 0, false},
        {"", 0, false},
    };
    for (auto &c : cases) {
        Library *lib = OpenLibrary(c.name, c.version);
        EXPECT_EQ(lib != nullptr, c.opens) << c.name << " v" << c.version;
        CloseLibrary(lib);
    }
    Library *lib = OpenLibrary("codesets.library", 6);
    Interface *i = GetInterface(lib, "main", 1, nullptr);
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->Data, lib);
    EXPECT_EQ(GetInterface(lib, "main", 2, nullptr), nullptr);
    EXPECT_EQ(GetInterface(lib, "other", 1, nullptr), nullptr);
    EXPECT_EQ(GetInterface(nullptr, "main", 1, nullptr), nullptr);
    DropInterface(i);
    DropInterface(nullptr);
    CloseLibrary(lib);
    CloseLibrary(nullptr);
}

} // namespace

namespace {

// One block of malloc memory holding a message and its text, as the layer
// queues them for another program's sender.
Message *TextMessage(const char *text)
{
    size_t n = strlen(text) + 1;
    // With text and header in one allocation, one free releases both. calloc leaves the reply port
    // null, which is what makes ReplyMsg release the message.
    auto *m = static_cast<Message *>(calloc(1, sizeof(Message) + n));
    memcpy(reinterpret_cast<char *>(m + 1), text, n);
    return m;
}
const char *TextOf(Message *m) { return reinterpret_cast<const char *>(m + 1); }

// Messages come off the port oldest first, each arrival raises the port's
// signal, and one queued while the first is being handled is not lost.
TEST_F(Signals, PortQueuesMessagesInOrderAndSignalsEach)
{
    ULONG bit = ExecSysAllocSignal();
    ASSERT_NE(bit, 0u);
    MsgPort port{};
    // The port wants the number of the bit and not its mask, so 0x10000 becomes 16. The builtin is
    // undefined for 0, which the ASSERT above rules out.
    port.mp_SigBit = static_cast<UBYTE>(__builtin_ctz(bit));
    EXPECT_EQ(GetMsg(&port), nullptr);

    ExecSysPutMsg(&port, TextMessage("eins"));
    ExecSysPutMsg(&port, TextMessage("zwei"));
    // Two arrivals set the same bit, so one Wait answers for both. A reader must call GetMsg until
    // it returns null and not once per signal.
    EXPECT_EQ(Wait(bit), bit);
    Message *first = GetMsg(&port);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(TextOf(first), "eins");
    // Wait has cleared the bit and "zwei" is still queued, so this shows that an arrival at a port
    // that is not empty signals too.
    ExecSysPutMsg(&port, TextMessage("drei"));
    ReplyMsg(first); // no reply port: released
    EXPECT_EQ(SetSignal(0, 0) & bit, bit) << "the third arrival was not signalled";
    for (const char *want : {"zwei", "drei"}) {
        Message *m = GetMsg(&port);
        ASSERT_NE(m, nullptr) << want;
        EXPECT_STREQ(TextOf(m), want);
        ReplyMsg(m);
    }
    EXPECT_EQ(GetMsg(&port), nullptr);
    ExecSysPutMsg(&port, TextMessage("vier")); // the queue works again once emptied
    Message *m = GetMsg(&port);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(TextOf(m), "vier");
    ReplyMsg(m);
    ExecSysFreeSignal(bit);
}

} // namespace
