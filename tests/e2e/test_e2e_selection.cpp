// The text a start brings along, end to end: the real program on a private
// display against the fake service.  `tolkara SELECTION` takes the primary
// selection that another client owns (xclip), or the clipboard when
// nothing is selected; `tolkara TEXT=...` the given text; the desktop
// entry's action "Auswahl übersetzen" is such a start with the icon's
// tooltypes; and a second start hands its text to the window that runs
// already, over a private session bus (dbus-daemon).
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/cases.h"
#include "support/fake_service.h"
#include "support/run_program.h"
#include "support/a11y.h"
#include "support/tempenv.h"
#include "support/wayland.h"
#include "support/xsession.h"

namespace {

const char kMainTitle[] = "^Tolkara Übersetzungstool$";

// The display, the settings, the fake service, and the copies of the
// program started on them.
class Desk {
public:
    // keyFile: the key in ENVARC:AUTH_KEY (a desktop start may bring its
    // own as a tooltype instead).
    bool Ready(bool keyFile = true)
    {
        if (!display.Ok() || !svc.Start())
            return false;
        if (keyFile)
            env.WriteFile(env.ConfigDir() + "/AUTH_KEY", "0123-e2e-key:fx");
        return true;
    }
    // Runs the program with args; the session bus is the one named, or
    // none (a socket where nothing listens).
    Subprocess &Start(std::vector<std::string> args, const std::string &bus = "")
    {
        RunOptions o;
        o.args = std::move(args);
        o.setEnv["DBUS_SESSION_BUS_ADDRESS"] =
            bus.empty() ? "unix:path=" + env.Root() + "/no-bus" : bus;
        o.timeoutMs = 90000;
        progs.emplace_back(new Subprocess);
        EXPECT_TRUE(progs.back()->Start(o));
        return *progs.back();
    }
    std::vector<std::string> Server() { return {"SERVER=" + svc.BaseUrl()}; }

    std::vector<RecordedRequest> Translations() { return svc.RequestsTo("/v2/translate"); }
    bool WaitForTranslations(size_t n) { return svc.WaitForRequests("/v2/translate", n); }
    // The one field of the latest translate request.
    std::string Last(const char *field)
    {
        auto t = Translations();
        if (t.empty() || t.back().form[field].empty())
            return "(none)";
        return t.back().form[field][0];
    }
    // Ends every copy still running with Ctrl+Q on its window, pressed
    // again while a window is still there (a window that has only just
    // been mapped may miss the first press).  Each window is given the
    // focus first: a key reaches only the focused window (one sent to
    // another is a synthetic event, which GTK does not take).
    void QuitAll()
    {
        EXPECT_TRUE(WaitUntil(
            [] {
                std::vector<std::string> ids = VisibleWindows(kMainTitle);
                for (const std::string &id : ids) {
                    Tool({"xdotool", "windowfocus", "--sync", id});
                    Tool({"xdotool", "key", "--window", id, "ctrl+q"});
                }
                return ids.empty();
            },
            kWaitMs))
            << "a window did not close";
        for (auto &p : progs) {
            RunResult r = p->Wait();
            EXPECT_EQ(r.exitCode, 0) << r.Describe();
        }
        progs.clear();
    }

    PrivateDisplay display;
    TempEnv env;
    FakeService svc;
    std::vector<std::unique_ptr<Subprocess>> progs;
};

class NeedsDesktopTools : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char *tool : {"Xvfb", "xdotool", "xclip", "xwininfo"})
            if (!OnPath(tool))
                GTEST_SKIP() << tool << " is not installed";
    }
};

// ---- SELECTION and TEXT ----------------------------------------------------

struct StartCase {
    const char *name;
    std::vector<std::string> args;
    const char *primary;   // the primary selection's owner holds this, or null: none
    const char *clipboard; // the clipboard's, or null
    const char *kept;      // ENVARC:LAST_LANGUAGE, or null
    const char *text;      // what must be sent
    const char *lang;      // to which target language
};
PRINTS_AS_CASE_NAME(StartCase)

const StartCase kStarts[] = {
    {"SelectionIsSent", {"SELECTION"}, "Guten Morgen", "Kopierter Text", nullptr, "Guten Morgen",
     "AF"},
    {"ClipboardWhenNothingIsSelected", {"selection"}, nullptr, "Kopierter Text", nullptr,
     "Kopierter Text", "AF"},
    {"IntoTheKeptLanguage", {"SELECTION"}, "Guten Morgen", nullptr, "DE\n", "Guten Morgen", "DE"},
    {"GivenText", {"TEXT=Hallo Welt"}, "Guten Morgen", nullptr, nullptr, "Hallo Welt", "AF"},
    {"GivenTextOverLines", {"TEXT", "Erste Zeile\nzweite \"Zeile\""}, nullptr, nullptr, nullptr,
     "Erste Zeile\nzweite \"Zeile\"", "AF"},
    // Bytes that are not UTF-8 are shown and sent as U+FFFD.
    {"GivenTextNotUtf8", {"TEXT=Gr\xfc\xdf"}, nullptr, nullptr, nullptr,
     "Gr\xef\xbf\xbd\xef\xbf\xbd", "AF"},
    // The text wins over the selection when both are asked for.
    {"TextWinsOverSelection", {"SELECTION", "TEXT=Gegeben"}, "Guten Morgen", nullptr, nullptr,
     "Gegeben", "AF"},
};

class StartText : public NeedsDesktopTools, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartText, IsTranslatedAtOnce)
{
    const StartCase &c = GetParam();
    Desk desk;
    ASSERT_TRUE(desk.Ready()) << c.name;
    if (c.primary) {
        ASSERT_TRUE(SetSelection("primary", c.primary)) << c.name;
    }
    if (c.clipboard) {
        ASSERT_TRUE(SetSelection("clipboard", c.clipboard)) << c.name;
    }
    if (c.kept)
        desk.env.WriteFile(desk.env.ConfigDir() + "/LAST_LANGUAGE", c.kept);
    std::vector<std::string> args = desk.Server();
    args.insert(args.end(), c.args.begin(), c.args.end());
    desk.Start(args);

    ASSERT_TRUE(desk.WaitForTranslations(1)) << c.name << ": nothing was sent";
    EXPECT_EQ(desk.Last("text"), c.text) << c.name;
    EXPECT_EQ(desk.Last("target_lang"), c.lang) << c.name;
    ASSERT_FALSE(FindWindow(kMainTitle).empty()) << c.name;
    desk.QuitAll();
    EXPECT_EQ(desk.Translations().size(), 1u) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Starts, StartText, ::testing::ValuesIn(kStarts), CaseName());

// ---- under Wayland -------------------------------------------------------------

struct WaylandCase {
    const char *name;
    const char *primary;   // wl-copy --primary, or null
    const char *clipboard; // wl-copy, or null
    const char *text;      // what must be sent
};
PRINTS_AS_CASE_NAME(WaylandCase)

class UnderWayland : public ::testing::TestWithParam<WaylandCase> {
protected:
    void SetUp() override
    {
        for (const char *tool : {"wl-copy", "wtype"})
            if (!OnPath(tool))
                GTEST_SKIP() << tool << " is not installed";
    }
};

// The window opens on the compositor, gets the focus, and is then given
// the primary selection that another client (wl-copy) owns, or the
// clipboard when nothing is selected.
TEST_P(UnderWayland, SelectionStartTakesTheSelection)
{
    const WaylandCase &c = GetParam();
    HeadlessSway wl;
    if (!wl.Why().empty())
        GTEST_SKIP() << wl.Why();
    TempEnv env;
    FakeService svc;
    ASSERT_TRUE(svc.Start());
    env.WriteFile(env.ConfigDir() + "/AUTH_KEY", "0123-e2e-key:fx");
    // A keyboard in the seat, as every desktop has one: without it no
    // window gets the focus, and only the focused one is given the
    // selection.  wtype holds a virtual one while it waits.
    Subprocess keyboard;
    RunOptions kb;
    kb.program = "wtype";
    kb.args = {"-s", "600000", ""};
    kb.setEnv = {{"WAYLAND_DISPLAY", wl.Socket()}};
    kb.timeoutMs = 600000;
    ASSERT_TRUE(keyboard.Start(kb));
    for (auto [which, text] : {std::pair<const char *, const char *>{"--primary", c.primary},
                               {"--trim-newline", c.clipboard}}) {
        if (!text)
            continue;
        // The clipboard when not --primary (--trim-newline changes nothing
        // here).  wl-copy leaves a server behind that serves the text; its outputs
        // go elsewhere, so that the run does not wait for it.
        RunOptions copy;
        copy.program = "sh";
        copy.args = {"-c", "wl-copy \"$0\" \"$1\" >/dev/null 2>&1", which, text};
        copy.setEnv = {{"WAYLAND_DISPLAY", wl.Socket()}};
        RunResult r = RunProgram(copy);
        ASSERT_EQ(r.exitCode, 0) << c.name << ": " << r.Describe();
    }
    RunOptions o;
    o.args = {"SERVER=" + svc.BaseUrl(), "SELECTION"};
    o.setEnv = {{"WAYLAND_DISPLAY", wl.Socket()}, {"GDK_BACKEND", "wayland"},
                {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + env.Root() + "/no-bus"}};
    o.unsetEnv = {"DISPLAY"};
    o.timeoutMs = 90000;
    Subprocess prog;
    ASSERT_TRUE(prog.Start(o));
    bool sent = svc.WaitForRequests("/v2/translate", 1);
    kill(prog.Pid(), SIGTERM); // the end of the session: the window run ends with 0
    RunResult end = prog.Wait();
    kill(-keyboard.Pid(), SIGTERM);
    keyboard.Wait();
    ASSERT_TRUE(sent) << c.name << ": nothing was sent\n" << end.Describe();
    std::vector<std::string> texts;
    for (auto &r : svc.RequestsTo("/v2/translate"))
        texts.push_back(r.form["text"].empty() ? "" : r.form["text"][0]);
    EXPECT_EQ(texts, std::vector<std::string>{c.text}) << c.name;
    EXPECT_EQ(end.exitCode, 0) << c.name << ": " << end.Describe();
}

const WaylandCase kWaylandCases[] = {
    {"PrimarySelection", "Auswahl unter Wayland", "Kopiert", "Auswahl unter Wayland"},
    {"ClipboardWhenNothingIsSelected", nullptr, "Kopiert unter Wayland", "Kopiert unter Wayland"},
};
INSTANTIATE_TEST_SUITE_P(Selections, UnderWayland, ::testing::ValuesIn(kWaylandCases), CaseName());

// ---- the desktop entry's action ----------------------------------------------

// The lines of one group ("[Desktop Entry]", "[Desktop Action x]") of a
// desktop file, key to value.
std::map<std::string, std::string> DesktopGroup(const std::string &file, const std::string &group)
{
    std::map<std::string, std::string> out;
    std::istringstream in(file);
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] == '[') {
            inside = line == "[" + group + "]";
            continue;
        }
        size_t eq = line.find('=');
        if (inside && eq != std::string::npos)
            out[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return out;
}

std::vector<std::string> Words(const std::string &s)
{
    std::vector<std::string> w;
    std::istringstream in(s);
    for (std::string x; in >> x;)
        w.push_back(x);
    return w;
}

class DesktopAction : public NeedsDesktopTools {};

// The entry lists the action; its command, run as the desktop runs it,
// is a desktop start: the icon's tooltypes give the key, the service and
// the default language, and the selection is translated into it.
TEST_F(DesktopAction, TranslatesTheSelectionWithTheToolTypes)
{
    std::string entry = TempEnv::ReadFile(std::string(TOLKARA_SOURCE_DIR) + "/packaging/tolkara.desktop");
    auto main = DesktopGroup(entry, "Desktop Entry");
    ASSERT_EQ(main["Actions"], "translate-selection;") << entry;
    auto action = DesktopGroup(entry, "Desktop Action translate-selection");
    EXPECT_EQ(action["Name"], "Auswahl übersetzen");
    std::vector<std::string> exec = Words(action["Exec"]);
    ASSERT_EQ(exec, (std::vector<std::string>{"tolkara", "--desktop-start", "SELECTION"}));
    if (OnPath("desktop-file-validate")) {
        RunResult v = Tool({"desktop-file-validate",
                            std::string(TOLKARA_SOURCE_DIR) + "/packaging/tolkara.desktop"});
        EXPECT_EQ(v.exitCode, 0) << v.Describe();
        EXPECT_EQ(v.out, "") << v.Describe();
    }

    Desk desk;
    ASSERT_TRUE(desk.Ready(false));
    desk.env.WriteFile(desk.env.ConfigDir() + "/tolkara.info",
                       "AUTH_KEY=tooltype-key:fx\nSERVER=" + desk.svc.BaseUrl() +
                           "\nDEFAULT_LANGUAGE=German\n");
    ASSERT_TRUE(SetSelection("primary", "Vom Desktop gewählt"));
    exec.erase(exec.begin());
    desk.Start(exec);

    ASSERT_TRUE(desk.WaitForTranslations(1)) << "nothing was sent";
    EXPECT_EQ(desk.Last("text"), "Vom Desktop gewählt");
    EXPECT_EQ(desk.Last("target_lang"), "DE");
    auto t = desk.Translations();
    EXPECT_EQ(t.back().headers["authorization"], "DeepL-Auth-Key tooltype-key:fx");
    desk.QuitAll();
}

// ---- one window ----------------------------------------------------------------

class OneWindow : public NeedsDesktopTools {
protected:
    void SetUp() override
    {
        NeedsDesktopTools::SetUp();
        if (IsSkipped())
            return;
        if (!OnPath("dbus-daemon"))
            GTEST_SKIP() << "dbus-daemon is not installed";
    }
};

// A start with TEXT or SELECTION while a window runs: that window comes
// to the front and translates, the start ends at once with 0 and opens no
// window.  A plain start still opens a second window.
TEST_F(OneWindow, LaterStartsHandTheirTextToTheRunningWindow)
{
    Desk desk;
    ASSERT_TRUE(desk.Ready());
    SessionBus bus;
    if (bus.Address().empty())
        GTEST_SKIP() << "no D-Bus session bus could be started";
    desk.Start(desk.Server(), bus.Address());
    std::string first = FindWindow(kMainTitle);
    ASSERT_FALSE(first.empty()) << "the first window did not appear";

    struct Later {
        const char *name;
        std::vector<std::string> args;
        const char *primary;
        const char *text;
    };
    const Later later[] = {
        {"text", {"TEXT=Zweiter Start"}, nullptr, "Zweiter Start"},
        {"selection", {"SELECTION"}, "Auswahl am Desktop", "Auswahl am Desktop"},
    };
    size_t sent = 0;
    for (const Later &l : later) {
        if (l.primary) {
            ASSERT_TRUE(SetSelection("primary", l.primary)) << l.name;
        }
        // The focus elsewhere, as after working in another program.
        Tool({"xdotool", "windowfocus", "--sync", RootWindowId()});
        ASSERT_NE(FocusedWindow(), first) << l.name;

        std::vector<std::string> args = desk.Server();
        args.insert(args.end(), l.args.begin(), l.args.end());
        RunOptions o;
        o.args = args;
        o.setEnv["DBUS_SESSION_BUS_ADDRESS"] = bus.Address();
        o.timeoutMs = kWaitMs;
        RunResult second = RunProgram(o);
        EXPECT_EQ(second.exitCode, 0) << l.name << ": " << second.Describe();

        ASSERT_TRUE(desk.WaitForTranslations(++sent)) << l.name << ": the first window sent nothing";
        EXPECT_EQ(desk.Last("text"), l.text) << l.name;
        EXPECT_EQ(VisibleWindows(kMainTitle), std::vector<std::string>{first}) << l.name;
        EXPECT_TRUE(WaitUntil([&] { return FocusedWindow() == first; }, kWaitMs))
            << l.name << ": the window did not come to the front";
    }

    desk.Start(desk.Server(), bus.Address());
    EXPECT_TRUE(WaitUntil([] { return VisibleWindows(kMainTitle).size() == 2; }, kWaitMs))
        << "a plain start opened no window of its own";
    desk.QuitAll();
    EXPECT_EQ(desk.Translations().size(), sent);
}

// ---- a selection of 10 MiB ---------------------------------------------------

// The peak resident set of process pid so far, in KiB (VmHWM), 0 when unknown.
long PeakKiB(pid_t pid)
{
    std::string status = TempEnv::ReadFile("/proc/" + std::to_string(pid) + "/status");
    size_t at = status.find("VmHWM:");
    return at == std::string::npos ? 0 : std::atol(status.c_str() + at + 6);
}

struct HugeCase {
    const char *name;
    bool handOver; // a second start hands SELECTION to the window that runs
};
PRINTS_AS_CASE_NAME(HugeCase)

const HugeCase kHugeCases[] = {{"OwnStart", false}, {"HandedOver", true}};

// The bound on the window's peak, in KiB.  An AddressSanitizer build's
// program carries the sanitizer's shadow memory and its quarantine of
// freed blocks (some 120 MiB more at this size); the selection read whole
// still lies far above the wider bound there (several GiB).
#if defined(__SANITIZE_ADDRESS__)
constexpr long kPeakBoundKiB = 400 * 1024;
#else
constexpr long kPeakBoundKiB = 100 * 1024;
#endif

class HugeSelection : public OneWindow, public ::testing::WithParamInterface<HugeCase> {};

// A selection far over the limit (10 MiB) is refused with the length
// message before it reaches the source editor, so nothing is sent and the
// window stays far below the memory of an editor laying out 10 MiB (over
// a gigabyte): under 100 MiB, whether the start reads the selection itself
// or the running window does.
TEST_P(HugeSelection, IsRefusedWithLittleMemory)
{
    const HugeCase &c = GetParam();
    Desk desk;
    ASSERT_TRUE(desk.Ready());
    SessionBus bus;
    if (c.handOver && bus.Address().empty())
        GTEST_SKIP() << "no D-Bus session bus could be started";
    Tool({"sh", "-c",
          "head -c 10485760 /dev/zero | tr '\\0' b | xclip -i -selection primary >/dev/null 2>&1"});
    ASSERT_TRUE(WaitUntil([] {
        return Tool({"xclip", "-o", "-selection", "primary", "-t", "TARGETS"}).exitCode == 0;
    })) << c.name << ": xclip did not take the selection";

    std::vector<std::string> args = desk.Server();
    Subprocess *window = nullptr;
    if (c.handOver) {
        window = &desk.Start(args, bus.Address());
        ASSERT_FALSE(FindWindow(kMainTitle).empty()) << c.name;
        args.push_back("SELECTION");
        RunOptions o;
        o.args = args;
        o.setEnv["DBUS_SESSION_BUS_ADDRESS"] = bus.Address();
        RunResult second = RunProgram(o);
        EXPECT_EQ(second.exitCode, 0) << c.name << ": " << second.Describe();
    } else {
        args.push_back("SELECTION");
        window = &desk.Start(args);
    }
    std::string req = FindWindow("^Tolkara$");
    ASSERT_FALSE(req.empty()) << c.name << ": no requester refused the text";
    long peak = PeakKiB(window->Pid());
    EXPECT_GT(peak, 0) << c.name;
    EXPECT_LT(peak, kPeakBoundKiB) << c.name << ": peak " << peak << " KiB";
    Tool({"xdotool", "windowactivate", "--sync", req});
    Tool({"xdotool", "key", "Return"});
    EXPECT_TRUE(WaitUntil([] { return FindWindow("^Tolkara$", 0).empty(); })) << c.name;
    desk.QuitAll();
    EXPECT_TRUE(desk.Translations().empty()) << c.name << ": a text was sent";
}

INSTANTIATE_TEST_SUITE_P(TenMiB, HugeSelection, ::testing::ValuesIn(kHugeCases), CaseName());

// Without a session bus nothing can be handed over: the second start opens
// its own window and translates there.
TEST_F(OneWindow, WithoutASessionBusEachStartOpensItsOwn)
{
    Desk desk;
    ASSERT_TRUE(desk.Ready());
    desk.Start(desk.Server());
    ASSERT_FALSE(FindWindow(kMainTitle).empty());
    std::vector<std::string> args = desk.Server();
    args.push_back("TEXT=Eigenes Fenster");
    desk.Start(args);
    ASSERT_TRUE(desk.WaitForTranslations(1));
    EXPECT_EQ(desk.Last("text"), "Eigenes Fenster");
    EXPECT_TRUE(WaitUntil([] { return VisibleWindows(kMainTitle).size() == 2; }, kWaitMs));
    desk.QuitAll();
}

} // namespace
