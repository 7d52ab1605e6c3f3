// The first start and the key, as a new user meets them: the real program
// on a display of its own, the fake service behind it, real key presses
// (xdotool).  A desktop start without a key asks for it and goes on to the
// window; declining ends it with 20; "Schlüssel ..." in "Projekt" replaces
// the key, and the next request sends the new one.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/cases.h"
#include "support/fake_service.h"
#include "support/run_program.h"
#include "support/tempenv.h"
#include "support/wait.h"
#include "support/xsession.h"

namespace {

class FirstRun : public ProgramOnDisplay {
protected:
    // A desktop start: its settings come from the icon, the service too.
    void StartFromDesktop(Subprocess &prog)
    {
        env.WriteFile(env.ConfigDir() + "/tolkara.info", "SERVER=" + svc.BaseUrl() + "\n");
        RunOptions o;
        o.args = {"--desktop-start"};
        o.timeoutMs = 60000;
        ASSERT_TRUE(prog.Start(o));
    }
    // The key's requester, waited for and given the keyboard.
    std::string FocusRequester()
    {
        std::string id = FindWindow("^Tolkara$");
        if (!id.empty())
            Tool({"xdotool", "windowfocus", "--sync", id});
        return id;
    }
    void Keys(std::vector<std::string> keys)
    {
        std::vector<std::string> args = {"xdotool", "key", "--delay", "60"};
        args.insert(args.end(), keys.begin(), keys.end());
        Tool(args);
    }
    void Type(const std::string &text) { Tool({"xdotool", "type", "--delay", "30", text}); }
    // The key the service was sent with the first translate request,
    // waited for.
    std::string KeySent()
    {
        std::string key;
        WaitUntil([&] {
            for (auto &r : svc.RequestsTo("/v2/translate"))
                key = r.headers["authorization"];
            return !key.empty();
        });
        return key;
    }
    std::string KeyFile() { return env.ConfigDir() + "/AUTH_KEY"; }
};

TEST_F(FirstRun, ADesktopStartWithoutAKeyAsksForItSavesItAndOpensTheWindow)
{
    Subprocess prog;
    StartFromDesktop(prog);
    ASSERT_FALSE(FocusRequester().empty()) << "no requester for the key";
    Type("0123-first:fx");
    Keys({"Return"});

    std::string win = FocusMainWindow(&prog);
    ASSERT_FALSE(win.empty()) << "the window did not follow the key: " << prog.Wait().Describe();
    EXPECT_EQ(TempEnv::ReadFile(KeyFile()), "0123-first:fx\n");
    struct stat st;
    ASSERT_EQ(stat(KeyFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    Type("Hallo");
    Keys({"ctrl+Return"});
    EXPECT_EQ(KeySent(), "DeepL-Auth-Key 0123-first:fx");
    Keys({"ctrl+q"});
    RunResult end = prog.Wait();
    EXPECT_EQ(end.exitCode, 0) << end.Describe();
}

// Declining the key ends the start as the message alone did: 20, no file.
struct DeclineCase {
    const char *name;
    const char *typed;
    std::vector<std::string> keys;
};
PRINTS_AS_CASE_NAME(DeclineCase)
class Decline : public FirstRun, public ::testing::WithParamInterface<DeclineCase> {};

TEST_P(Decline, EndsWith20AndSavesNothing)
{
    const DeclineCase &c = GetParam();
    Subprocess prog;
    StartFromDesktop(prog);
    ASSERT_FALSE(FocusRequester().empty()) << c.name << ": no requester for the key";
    if (c.typed[0])
        Type(c.typed);
    Keys(c.keys);
    RunResult end = prog.Wait();
    EXPECT_FALSE(end.timedOut) << c.name << ": " << end.Describe();
    EXPECT_EQ(end.exitCode, 20) << c.name << ": " << end.Describe();
    EXPECT_FALSE(TempEnv::Exists(KeyFile())) << c.name;
    EXPECT_TRUE(svc.Requests().empty()) << c.name << ": something was sent";
}

const DeclineCase kDeclines[] = {
    {"escape", "0123-first:fx", {"Escape"}},
    {"abbrechen", "0123-first:fx", {"alt+a"}},
    // Return in the empty entry presses nothing ("Ok" is greyed), Escape
    // then declines.
    {"return_with_nothing_then_escape", "", {"Return", "Escape"}},
};
INSTANTIATE_TEST_SUITE_P(Ways, Decline, ::testing::ValuesIn(kDeclines), CaseName());

// A start from a launcher's shortcut: no terminal, its output on
// /dev/null or the journal's socket.  Its missing-key message is a
// requester, as on a desktop start, and a key given there opens the
// window; output to a terminal, a pipe or a file gets the message there,
// as before, and no requester.
// COUNT started so says its figures (or its failure) in a requester too.
struct NoKeyCase {
    const char *name;
    char output; // 'n' /dev/null, 's' a socket, 'f' a file, 'p' a pipe
    bool asks;
    bool count = false; // COUNT with a key, else a window start without one
};
PRINTS_AS_CASE_NAME(NoKeyCase)

const NoKeyCase kNoKeyCases[] = {
    {"dev_null", 'n', true},
    {"socket", 's', true},
    {"file", 'f', false},
    {"pipe", 'p', false},
    {"count_dev_null", 'n', true, true},
    {"count_socket", 's', true, true},
    {"count_file", 'f', false, true},
    {"count_pipe", 'p', false, true},
};

class NoKeyShell : public FirstRun, public ::testing::WithParamInterface<NoKeyCase> {};

TEST_P(NoKeyShell, AsksInARequesterWhereNoConsoleIsSeen)
{
    const NoKeyCase &c = GetParam();
    const std::string outFile = env.Root() + "/out";
    RunOptions o;
    o.timeoutMs = 60000;
    const std::string server = "SERVER=" + svc.BaseUrl();
    std::vector<std::string> more;
    if (c.count)
        more = {"COUNT", "AUTH_KEY=0123-count:fx"};
    switch (c.output) {
    case 'n':
    case 'f':
        o.program = "sh";
        o.args = {"-c", c.output == 'n' ? "exec \"$0\" \"$@\" </dev/null >/dev/null"
                                        : "exec \"$0\" \"$@\" </dev/null >\"$OUTFILE\"",
                  TOLKARA_BIN, server};
        o.setEnv = {{"OUTFILE", outFile}};
        break;
    case 's':
        // One end of a socket pair as standard output, as a launcher hands
        // a program the journal's; the other end stays open, unread.
        if (!OnPath("python3"))
            GTEST_SKIP() << "python3 is not installed";
        o.program = "python3";
        o.args = {"-c",
                  "import os, socket, sys\n"
                  "a, b = socket.socketpair()\n"
                  "os.set_inheritable(b.fileno(), True)\n"
                  "os.dup2(a.fileno(), 1)\n"
                  "os.execv(sys.argv[1], sys.argv[1:])\n",
                  TOLKARA_BIN, server};
        break;
    default: // the test's own pipe
        o.args = {server};
        break;
    }
    o.args.insert(o.args.end(), more.begin(), more.end());
    Subprocess prog;
    ASSERT_TRUE(prog.Start(o));
    if (!c.asks) {
        RunResult end = prog.Wait();
        EXPECT_EQ(end.exitCode, 20) << c.name << ": " << end.Describe();
        std::string printed = c.output == 'f' ? TempEnv::ReadFile(outFile) : end.out;
        EXPECT_NE(printed.find(c.count ? "Anzahl übersetzter Zeichen: " : "AUTH_KEY"),
                  std::string::npos)
            << c.name << ": " << printed;
        EXPECT_TRUE(FindWindow("^Tolkara$", 0).empty()) << c.name << ": a requester opened";
        return;
    }
    ASSERT_FALSE(FocusRequester().empty()) << c.name << ": no requester";
    if (c.count) {
        // The figures' requester: Return closes it, COUNT ends with 20.
        Keys({"Return"});
        RunResult end = prog.Wait();
        EXPECT_EQ(end.exitCode, 20) << c.name << ": " << end.Describe();
        EXPECT_EQ(svc.RequestsTo("/v2/usage").size(), 1u) << c.name;
        return;
    }
    Type("0123-shortcut:fx");
    Keys({"Return"});
    ASSERT_FALSE(FocusMainWindow(&prog).empty()) << c.name << ": no window after the key";
    EXPECT_EQ(TempEnv::ReadFile(KeyFile()), "0123-shortcut:fx\n") << c.name;
    Keys({"ctrl+q"});
    RunResult end = prog.Wait();
    EXPECT_EQ(end.exitCode, 0) << c.name << ": " << end.Describe();
}

INSTANTIATE_TEST_SUITE_P(Outputs, NoKeyShell, ::testing::ValuesIn(kNoKeyCases), CaseName());

TEST_F(FirstRun, TheKeyMenuItemReplacesTheKeyForTheNextRequest)
{
    env.WriteFile(KeyFile(), "0123-old:fx\n");
    Subprocess prog;
    RunOptions o;
    o.args = {"SERVER=" + svc.BaseUrl()};
    o.timeoutMs = 60000;
    std::string id;
    ASSERT_TRUE(StartWithWindow(prog, o, &id));

    // Alt+P opens "Projekt", S chooses "Schlüssel ...".
    Keys({"alt+p", "s"});
    ASSERT_FALSE(FocusRequester().empty()) << "no requester for the key";
    // A loaded display can lose keys typed while the requester takes the
    // focus (the old key was kept, the requester left open): the key typed
    // again, as a user would, for as long as the requester stays open.
    auto kept = [&] { return TempEnv::ReadFile(KeyFile()) == "0123-new:fx\n"; };
    ASSERT_TRUE(WaitUntil(
        [&] {
            if (kept())
                return true;
            std::string req = FindWindow("^Tolkara$", 0);
            if (req.empty())
                return false;
            Tool({"xdotool", "windowfocus", "--sync", req});
            Keys({"ctrl+a"});
            Type("0123-new:fx");
            Keys({"Return"});
            return WaitUntil(kept, 3000);
        },
        kWaitMs, 100))
        << "kept: " << TempEnv::ReadFile(KeyFile());

    ASSERT_FALSE(FocusMainWindow(&prog).empty());
    Type("Hallo");
    Keys({"ctrl+Return"});
    EXPECT_EQ(KeySent(), "DeepL-Auth-Key 0123-new:fx");
    Keys({"ctrl+q"});
    RunResult end = prog.Wait();
    EXPECT_EQ(end.exitCode, 0) << end.Describe();
}

} // namespace
