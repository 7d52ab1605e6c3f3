// The real program as a process: the ends that need neither the service
// nor a window, the template prompt, the desktop start's requester under a
// display, and the version string in the binary.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "support/cases.h"
#include "support/display.h"
#include "support/run_program.h"
#include "support/tempenv.h"
#include "support/texts.h"

namespace {

const char *const kMissingKey = kMissingKeyText;
const char kTemplate[] = "AUTH_KEY/K,LAYOUT/K,COUNT/S,DEBUG/K,SERVER/K: ";
const char kFallback[] = "FEHLER: Requester kann nicht erzeugt werden !\n";

// TempEnv points HOME and the XDG folders of this process at a fresh tree;
// the child inherits them, so no real key or icon is ever read.
RunOptions NoDisplay(std::vector<std::string> args)
{
    RunOptions o;
    o.args = std::move(args);
    o.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY"};
    o.timeoutMs = 20000;
    return o;
}

TEST(ProcessTest, NoKeyAnywherePrintsMessageAndEndsWith20WithoutDisplay)
{
    TempEnv env;
    RunResult r = RunProgram(NoDisplay({}));
    EXPECT_EQ(r.exitCode, 20) << r.Describe();
    EXPECT_EQ(r.out, std::string(kMissingKey) + "\n") << r.Describe();
}

TEST(ProcessTest, QuestionMarkPrintsTemplateAndReadsTheNextLine)
{
    TempEnv env;
    {
        // An empty answer: no key, the message follows the prompt.
        RunOptions o = NoDisplay({"?"});
        o.stdinText = "\n";
        RunResult r = RunProgram(o);
        EXPECT_EQ(r.exitCode, 20) << r.Describe();
        EXPECT_EQ(r.out, std::string(kTemplate) + kMissingKey + "\n") << r.Describe();
    }
    {
        // The answer line is taken as the arguments: COUNT chooses the usage
        // query (against a closed port) instead of the missing-key message.
        RunOptions o = NoDisplay({"?"});
        o.stdinText = "COUNT SERVER=http://127.0.0.1:9\n";
        RunResult r = RunProgram(o);
        EXPECT_EQ(r.exitCode, 20) << r.Describe();
        EXPECT_EQ(r.out.rfind(kTemplate, 0), 0u) << r.Describe();
        EXPECT_EQ(r.out.find("AuthentifizierungsKey"), std::string::npos) << r.Describe();
    }
}

// A desktop start without a display cannot make its requester: the message
// goes to the console behind the fallback line.
TEST(ProcessTest, DesktopStartWithoutDisplayFallsBackToConsole)
{
    TempEnv env;
    RunResult r = RunProgram(NoDisplay({"--desktop-start"}));
    EXPECT_EQ(r.exitCode, 20) << r.Describe();
    EXPECT_EQ(r.out, std::string(kFallback) + kMissingKey + "\n") << r.Describe();
}

bool HaveXdotool()
{
    RunOptions o;
    o.program = "xdotool";
    o.args = {"version"};
    o.timeoutMs = 5000;
    return RunProgram(o).exitCode == 0;
}

RunResult Xdotool(std::vector<std::string> args)
{
    RunOptions o;
    o.program = "xdotool";
    o.args = std::move(args);
    o.timeoutMs = 20000;
    return RunProgram(o);
}

// The visible window of process pid whose name matches name.  xdotool's
// search walks every window of the display and fails with BadWindow when
// another test's window goes away meanwhile, so a failed walk is tried
// again (until the time-out), not taken as "no such window".
RunResult FindWindowOf(pid_t pid, const char *name)
{
    RunResult found;
    for (int tries = 0; tries < 20; tries++) {
        found = Xdotool({"search", "--sync", "--all", "--onlyvisible", "--pid",
                         std::to_string(pid), "--name", name});
        if (found.exitCode == 0 && !found.out.empty())
            break;
        usleep(100 * 1000);
    }
    return found;
}

// A desktop start without a key, its requester found on the screen.
class DesktopStartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char *why = NoDisplayReason())
            GTEST_SKIP() << why;
        if (!HaveXdotool())
            GTEST_SKIP() << "no xdotool";
        RunOptions o;
        o.args = {"--desktop-start"};
        o.timeoutMs = 30000;
        ASSERT_TRUE(prog.Start(o));
        // By its process too: other tests may show windows on the same display.
        RunResult found = FindWindowOf(prog.Pid(), "^Tolkara$");
        ASSERT_EQ(found.exitCode, 0) << found.Describe();
        window = found.out.substr(0, found.out.find('\n'));
        ASSERT_FALSE(window.empty()) << found.Describe();
    }
    TempEnv env; // before the program starts: it reads this settings folder
    Subprocess prog;
    std::string window;
};

// The message stands in a requester titled "Tolkara"; Return presses its
// one button and the program ends with 20.
TEST_F(DesktopStartTest, ShowsTheMissingKeyInARequester)
{
    RunResult key = Xdotool({"windowfocus", "--sync", window, "key", "Return"});
    EXPECT_EQ(key.exitCode, 0) << key.Describe();

    RunResult r = prog.Wait();
    EXPECT_FALSE(r.timedOut) << r.Describe();
    EXPECT_EQ(r.exitCode, 20) << r.Describe();
    // The message stood in the requester, not on the console.
    EXPECT_EQ(r.out.find("AuthentifizierungsKey"), std::string::npos) << r.Describe();
}

// The end of the desktop session (SIGTERM, SIGHUP) or Ctrl-C (SIGINT) while
// a requester waits for its button closes it, and the program ends as it
// would have after the button: with its own exit code, not killed.
struct SignalCase {
    const char *name;
    int sig;
};
PRINTS_AS_CASE_NAME(SignalCase)
const SignalCase kSignals[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}};

class RequesterBreakTest : public DesktopStartTest,
                           public ::testing::WithParamInterface<SignalCase> {};

TEST_P(RequesterBreakTest, BreakClosesTheRequesterAndTheProgramEnds)
{
    const int sig = GetParam().sig;
    ASSERT_EQ(kill(prog.Pid(), sig), 0);
    RunResult r = prog.Wait();
    EXPECT_FALSE(r.timedOut) << strsignal(sig) << ": " << r.Describe();
    EXPECT_EQ(r.termSignal, 0) << strsignal(sig) << ": " << r.Describe();
    EXPECT_EQ(r.exitCode, 20) << strsignal(sig) << ": " << r.Describe();
}

INSTANTIATE_TEST_SUITE_P(Signals, RequesterBreakTest, ::testing::ValuesIn(kSignals), CaseName());

// The platform's version command finds "$VER: " behind a NUL byte.
TEST(ProcessTest, BinaryHoldsVersionString)
{
    std::ifstream f(TOLKARA_BIN, std::ios::binary);
    ASSERT_TRUE(f) << TOLKARA_BIN;
    std::string bin((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    static const char text[] = "\0$VER: Tolkara 1.09 (22.02.2025)"; // and its NUL
    const std::string ver(text, sizeof text);
    EXPECT_NE(bin.find(ver), std::string::npos);
}

} // namespace
