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
    {"ok_with_nothing", "", {"Return"}},
};
INSTANTIATE_TEST_SUITE_P(Ways, Decline, ::testing::ValuesIn(kDeclines), CaseName());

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
    Keys({"ctrl+a"});
    Type("0123-new:fx");
    Keys({"Return"});
    ASSERT_TRUE(WaitUntil([&] { return TempEnv::ReadFile(KeyFile()) == "0123-new:fx\n"; }))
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
