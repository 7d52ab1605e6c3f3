// The window without the mouse, as a person uses it: the real program on a
// display of its own, the fake service behind it, real key presses
// (xdotool).  Ctrl+Return translates, Ctrl+T opens the language list,
// letters find a language in it, the pick is kept for the next start, and
// Alt+P opens "Projekt".
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/fake_service.h"
#include "support/run_program.h"
#include "support/tempenv.h"
#include "support/xsession.h"

namespace {

class Keyboard : public ProgramOnDisplay {
protected:
    void SetUp() override
    {
        ProgramOnDisplay::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        env.WriteFile(env.ConfigDir() + "/AUTH_KEY", "0123-e2e-key:fx");
    }

    // Starts the program and waits for its window, which then has the
    // keyboard.
    void Start(Subprocess &prog, std::vector<std::string> extra = {})
    {
        RunOptions o;
        o.args = {"SERVER=" + svc.BaseUrl()};
        o.args.insert(o.args.end(), extra.begin(), extra.end());
        o.timeoutMs = 60000;
        ASSERT_TRUE(StartWithWindow(prog, o, &id));
    }
    // Keys and text are sent without waiting: the program takes them in
    // order; a test waits for what they do.
    void Keys(std::vector<std::string> keys)
    {
        std::vector<std::string> args = {"xdotool", "key", "--delay", "60"};
        args.insert(args.end(), keys.begin(), keys.end());
        Tool(args);
    }
    void Type(const std::string &text) { Tool({"xdotool", "type", "--delay", "40", text}); }
    // The target languages of the translate requests so far, waited for
    // until there are want of them.
    std::vector<std::string> Targets(size_t want)
    {
        std::vector<std::string> out;
        WaitUntil([&] {
            out.clear();
            for (auto &r : svc.RequestsTo("/v2/translate"))
                out.push_back(r.form["target_lang"].empty() ? "" : r.form["target_lang"][0]);
            return out.size() >= want;
        });
        return out;
    }
    std::string Kept() { return TempEnv::ReadFile(env.ConfigDir() + "/LAST_LANGUAGE"); }
    // The kept language, waited for until it is want.
    std::string KeptOnceItIs(const std::string &want)
    {
        WaitUntil([&] { return Kept() == want; });
        return Kept();
    }

    std::string id;
};

TEST_F(Keyboard, TranslatePickRememberAndQuitWithoutTheMouse)
{
    {
        Subprocess prog;
        ASSERT_NO_FATAL_FAILURE(Start(prog));
        // The source editor has the focus when the window opens.
        Type("Hallo Welt");
        Keys({"ctrl+Return"});
        EXPECT_EQ(Targets(1), std::vector<std::string>{"AF"}) << "Ctrl+Return in the editor";
        EXPECT_EQ(Kept(), "") << "nothing picked yet";

        // Ctrl+T opens the list; "geo" passes German (first "g", then "ge")
        // and stops at Georgian.  In the open list that is only the cursor:
        // Escape closes it without a pick (on a closed chooser the letters
        // would have picked), Return picks.  The letters and the keys after
        // them go to the list only once it is open, and to the chooser only
        // once it has closed.
        Keys({"ctrl+t"});
        ASSERT_TRUE(WaitForPopup(kChooserList, true)) << "Ctrl+T did not open the list";
        Type("geo");
        Keys({"Escape"});
        ASSERT_TRUE(WaitForPopup(kChooserList, false)) << "Escape did not close the list";
        EXPECT_EQ(Kept(), "") << "the list was not open";
        Keys({"ctrl+t"});
        ASSERT_TRUE(WaitForPopup(kChooserList, true)) << "Ctrl+T did not open the list";
        Type("geo");
        Keys({"Return"});
        EXPECT_EQ(KeptOnceItIs("KA\n"), "KA\n");
        ASSERT_TRUE(WaitForPopup(kChooserList, false)) << "Return did not close the list";
        struct stat st;
        ASSERT_EQ(stat((env.ConfigDir() + "/LAST_LANGUAGE").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);

        // The chooser keeps the focus: letters pick at once there, a blank
        // inside the letters counts; Ctrl+Return on it translates too.
        Type("English (A");
        EXPECT_EQ(KeptOnceItIs("EN-US\n"), "EN-US\n") << "type-ahead on the closed chooser";
        Keys({"ctrl+Return"});
        EXPECT_EQ(Targets(2), (std::vector<std::string>{"AF", "EN-US"})) << "Ctrl+Return on the chooser";

        // Alt+P opens "Projekt", B chooses "Beenden".
        Keys({"alt+p"});
        ASSERT_TRUE(WaitForPopup(kMenu, true)) << "Alt+P did not open the menu";
        Keys({"b"});
        RunResult end = prog.Wait();
        EXPECT_FALSE(end.timedOut) << "Alt+P, B did not quit: " << end.Describe();
        EXPECT_EQ(end.exitCode, 0) << end.Describe();
    }

    // The next start preselects the kept language.
    svc.Clear();
    {
        Subprocess prog;
        ASSERT_NO_FATAL_FAILURE(Start(prog));
        Type("Hallo");
        Keys({"ctrl+KP_Enter"});
        EXPECT_EQ(Targets(1), std::vector<std::string>{"EN-US"}) << "kept from the last run";
        Keys({"ctrl+q"});
        RunResult end = prog.Wait();
        EXPECT_EQ(end.exitCode, 0) << end.Describe();
    }
}

// Ctrl+Return on the button itself; a plain Return in the editor stays a
// line break.
TEST_F(Keyboard, CtrlReturnOnTheButtonAndPlainReturnInTheEditor)
{
    Subprocess prog;
    ASSERT_NO_FATAL_FAILURE(Start(prog));
    Type("Hallo");
    Keys({"Return"});
    EXPECT_TRUE(Targets(0).empty()) << "a plain Return translates nothing";
    // To the chooser (its list opened and closed again), then Tab to the
    // button beside it.
    Keys({"ctrl+t"});
    ASSERT_TRUE(WaitForPopup(kChooserList, true)) << "Ctrl+T did not open the list";
    Keys({"Escape"});
    ASSERT_TRUE(WaitForPopup(kChooserList, false)) << "Escape did not close the list";
    Keys({"Tab", "ctrl+Return"});
    ASSERT_EQ(Targets(1).size(), 1u) << "Ctrl+Return on the button";
    for (auto &r : svc.RequestsTo("/v2/translate"))
        EXPECT_EQ(r.form["text"], std::vector<std::string>{"Hallo\n"});
    Keys({"ctrl+q"});
    EXPECT_EQ(prog.Wait().exitCode, 0);
}

} // namespace
