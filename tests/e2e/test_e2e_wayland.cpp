// The program under a Wayland compositor (sway, headless: no screen, no
// input devices), with GTK's Wayland backend and no X display at all.  No
// xdotool there: the test works the window as a screen reader does, over
// the accessibility bus: it types into the source editor, presses the
// button, reads the translation, opens "Über ...", closes the requester
// and chooses "Beenden".  Skipped with the reason where sway or the
// accessibility bus cannot run.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "support/a11y.h"
#include "support/fake_service.h"
#include "support/run_program.h"
#include "support/tempenv.h"
#include "support/wayland.h"
#include "support/xsession.h"

namespace {

// The environment variable as it was, put back at the end.
class Unset {
public:
    explicit Unset(const char *name) : name_(name)
    {
        if (const char *v = getenv(name)) {
            had_ = true;
            value_ = v;
        }
        unsetenv(name);
    }
    ~Unset()
    {
        if (had_)
            setenv(name_, value_.c_str(), 1);
    }

private:
    const char *name_;
    bool had_ = false;
    std::string value_;
};

// The object of that role and name in the program's tree, waited for; a
// reference the caller releases, or null.
AtspiAccessible *WaitForA11y(const std::string &role, const std::string &name, int ms = 10000)
{
    AtspiAccessible *found = nullptr;
    WaitUntil(
        [&] {
            AtspiAccessible *app = FindA11yApp("tolkara");
            found = app ? FindA11y(app, role, name) : nullptr;
            if (app)
                g_object_unref(app);
            return found != nullptr;
        },
        ms);
    return found;
}

// Its first action (a click), as a screen reader's "press" does it.
bool Press(AtspiAccessible *a)
{
    AtspiAction *action = a ? atspi_accessible_get_action_iface(a) : nullptr;
    bool done = action && atspi_action_do_action(action, 0, nullptr);
    if (action)
        g_object_unref(action);
    return done;
}

std::string TextOf(AtspiAccessible *a)
{
    AtspiText *t = a ? atspi_accessible_get_text_iface(a) : nullptr;
    if (!t)
        return "(no text)";
    gchar *s = atspi_text_get_text(t, 0, atspi_text_get_character_count(t, nullptr), nullptr);
    std::string out = s ? s : "";
    g_free(s);
    g_object_unref(t);
    return out;
}

TEST(Wayland, MapTypeTranslateAboutQuit)
{
    // No X display anywhere: neither the program nor the accessibility bus
    // may find one (the bus launcher would announce itself on it).
    Unset display("DISPLAY"), wayland("WAYLAND_DISPLAY"), noBridge("NO_AT_BRIDGE");
    TempEnv env;
    HeadlessSway sway;
    if (!sway.Why().empty())
        GTEST_SKIP() << sway.Why();
    SessionBus bus;
    std::string why = A11yUnavailable(bus);
    if (!why.empty())
        GTEST_SKIP() << why;

    FakeService svc;
    ASSERT_TRUE(svc.Start());
    env.WriteFile(env.ConfigDir() + "/AUTH_KEY", "0123-e2e-key:fx");
    const std::string errFile = env.Root() + "/stderr";
    RunOptions o;
    o.program = "sh";
    o.args = {"-c", "exec \"$0\" \"$@\" 2>\"$ERRFILE\"", TOLKARA_BIN, "SERVER=" + svc.BaseUrl()};
    o.setEnv = {{"GDK_BACKEND", "wayland"},
                {"WAYLAND_DISPLAY", sway.Socket()},
                {"DBUS_SESSION_BUS_ADDRESS", bus.Address()},
                {"ERRFILE", errFile}};
    o.timeoutMs = 90000;
    Subprocess prog;
    ASSERT_TRUE(prog.Start(o));
    ASSERT_EQ(atspi_init(), 0);

    AtspiAccessible *source = WaitForA11y("text", "Zu übersetzender Text", 30000);
    ASSERT_NE(source, nullptr) << "the window did not show on the accessibility bus\n"
                               << TempEnv::ReadFile(errFile);
    AtspiEditableText *edit = atspi_accessible_get_editable_text_iface(source);
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(atspi_editable_text_set_text_contents(edit, "Hallo Welt", nullptr));
    g_object_unref(edit);
    g_object_unref(source);

    AtspiAccessible *button = WaitForA11y("push button", "Übersetzen");
    ASSERT_TRUE(Press(button));
    g_object_unref(button);
    AtspiAccessible *target = WaitForA11y("text", "Übersetzter Text");
    ASSERT_NE(target, nullptr);
    EXPECT_TRUE(WaitUntil([&] { return TextOf(target) == "Hello world"; })) << TextOf(target);
    bool sent = false;
    for (auto &r : svc.RequestsTo("/v2/translate"))
        sent = sent || r.form["text"] == std::vector<std::string>{"Hallo Welt"};
    EXPECT_TRUE(sent) << "the typed text was not sent";

    // A second start hands its text over on the session bus: the window
    // comes forward under Wayland's rules (a present the compositor may
    // grant or not, never a wait that blocks it), translates, and stays
    // usable; the second start ends with 0 and opens no window.
    RunOptions second;
    second.args = {"SERVER=" + svc.BaseUrl(), "TEXT=Zweiter Start"};
    second.setEnv = o.setEnv;
    second.setEnv.erase("ERRFILE");
    second.timeoutMs = kWaitMs;
    RunResult handed = RunProgram(second);
    EXPECT_EQ(handed.exitCode, 0) << handed.Describe();
    EXPECT_TRUE(svc.WaitForRequests("/v2/translate", 2)) << "the running window sent nothing";
    auto requests = svc.RequestsTo("/v2/translate");
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[1].form["text"], std::vector<std::string>{"Zweiter Start"});
    g_object_unref(target);

    AtspiAccessible *about = WaitForA11y("menu item", "Über ...");
    ASSERT_TRUE(Press(about));
    g_object_unref(about);
    AtspiAccessible *alert = WaitForA11y("alert", "Tolkara");
    ASSERT_NE(alert, nullptr) << "the About requester did not open";
    AtspiAccessible *ok = FindA11y(alert, "push button", "Ok");
    ASSERT_TRUE(Press(ok)) << "no button \"Ok\"";
    g_object_unref(ok);
    g_object_unref(alert);
    EXPECT_TRUE(WaitUntil([] {
        AtspiAccessible *a = WaitForA11y("alert", "Tolkara", 0);
        if (a)
            g_object_unref(a);
        return a == nullptr;
    })) << "the requester stayed open";

    AtspiAccessible *quit = WaitForA11y("menu item", "Beenden");
    ASSERT_TRUE(Press(quit));
    g_object_unref(quit);
    RunResult end = prog.Wait();
    EXPECT_EQ(end.exitCode, 0) << end.Describe();
    std::string err = TempEnv::ReadFile(errFile);
    EXPECT_EQ(err.find("CRITICAL"), std::string::npos) << err;
    EXPECT_EQ(err.find("WARNING"), std::string::npos) << err;
}

} // namespace
