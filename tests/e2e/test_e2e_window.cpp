// End to end as a person uses it: the real program under the display,
// the fake service behind it, real key presses, mouse clicks and wheel
// turns (xdotool), the translation read back through the clipboard
// (xclip), and the window read as a screen reader reads it (AT-SPI, on a
// private session bus).  A screenshot of each arrangement and of the dark
// theme goes to $TOLKARA_SCREENSHOT_DIR (default <build dir>/screenshots).
#include <gtest/gtest.h>

#include <atspi/atspi.h>
#include <gio/gio.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <fstream>
#include <sstream>
#include <string>
#include <time.h>
#include <vector>

#include "support/a11y.h"
#include "support/cases.h"
#include "support/fake_service.h"
#include "support/run_program.h"
#include "support/tempenv.h"
#include "support/xsession.h"

namespace {

// The program lies at the top of the build folder.
std::string BuildDir()
{
    std::string bin = TOLKARA_BIN;
    return bin.substr(0, bin.rfind('/'));
}

std::string ScreenshotDir()
{
    const char *d = getenv("TOLKARA_SCREENSHOT_DIR");
    std::string dir = d && *d ? d : BuildDir() + "/screenshots";
    mkdir(dir.c_str(), 0755);
    return dir;
}

struct E2ECase {
    const char *name;
    const char *layout; // LAYOUT argument, or "" for none
    const char *theme;  // GTK_THEME, or "" for the default
    // Where to click, as fractions of the window: the source editor, the
    // translate button, the target editor.
    double srcX, srcY, btnX, btnY, dstX, dstY;
};
PRINTS_AS_CASE_NAME(E2ECase)

// The program run on a private display against the fake service (the
// suite's one, reset for each run), its window found by its title.
class ProgramRun {
public:
    // On a private display of 1280 x 1024, or of the screen given.
    explicit ProgramRun(const char *screen = "1280x1024x24") : display(screen) {}
    // Starts the program with args (SERVER is added) and waits for its
    // window; extraEnv is added to its environment.  Its error output goes
    // to a file, read by Stderr() (a pipe could fill while nobody reads).
    // replies: fixtures by path, set before the program starts.
    void Start(std::vector<std::string> args, std::map<std::string, std::string> extraEnv = {},
               std::map<std::string, std::string> replies = {})
    {
        ASSERT_TRUE(display.Ok()) << "Xvfb could not be started";
        ASSERT_TRUE(svcReady) << "the fake service did not start";
        for (const auto &r : replies)
            ASSERT_TRUE(svc.SetReply(r.first, r.second)) << r.first << " " << r.second;
        env.WriteFile(env.ConfigDir() + "/AUTH_KEY", "0123-e2e-key:fx");
        errFile = env.Root() + "/stderr";
        RunOptions o;
        o.program = "sh";
        o.args = {"-c", "exec \"$0\" \"$@\" 2>\"$ERRFILE\"", TOLKARA_BIN, "SERVER=" + svc.BaseUrl()};
        o.args.insert(o.args.end(), args.begin(), args.end());
        o.setEnv = std::move(extraEnv);
        o.setEnv["ERRFILE"] = errFile;
        o.timeoutMs = 90000;
        ASSERT_TRUE(StartWithWindow(prog, o, &id, errFile));
    }
    std::vector<RecordedRequest> Translations() { return svc.RequestsTo("/v2/translate"); }
    // Waits until the fake has seen n translate requests.  Input sent
    // after that reaches the program once it has shown the reply.
    bool WaitForTranslations(size_t n) { return svc.WaitForRequests("/v2/translate", n); }
    // What an editor holds, as the user gets it (see CopyOut in
    // support/xsession.h).
    std::string CopyOut(double fx, double fy) { return ::CopyOut(id, fx, fy); }
    RunResult Quit()
    {
        Tool({"xdotool", "key", "--window", id, "ctrl+q"});
        return prog.Wait();
    }
    std::string Stderr() const { return TempEnv::ReadFile(errFile); }
    // Presses the requester's button (Return), waits until it is gone and
    // gives the main window the focus again.
    void CloseRequester(const std::string &req)
    {
        Tool({"xdotool", "windowactivate", "--sync", req});
        Tool({"xdotool", "key", "Return"});
        EXPECT_TRUE(WaitUntil([] { return FindWindow("^Tolkara$", 0).empty(); }))
            << "Return did not close the requester";
        Tool({"xdotool", "windowactivate", "--sync", id});
    }

    PrivateDisplay display;
    TempEnv env;
    FakeService &svc = SharedFakeService();
    bool svcReady = svc.Start() && svc.Reset();
    Subprocess prog;
    std::string id, errFile;
};

// Every test here drives the window with these tools.
class NeedsDesktopTools : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char *tool : {"Xvfb", "xdotool", "xclip"})
            if (!OnPath(tool))
                GTEST_SKIP() << tool << " is not installed";
    }
};

class EndToEnd : public NeedsDesktopTools, public ::testing::WithParamInterface<E2ECase> {
protected:
    ProgramRun run;
};
class EndToEndChooser : public NeedsDesktopTools {};
class EndToEndPaste : public NeedsDesktopTools {};
class EndToEndAccessibility : public NeedsDesktopTools {};
class EndToEndStartup : public NeedsDesktopTools {
protected:
    ProgramRun run;
};

TEST_P(EndToEnd, TypePressReadBack)
{
    const E2ECase &c = GetParam();
    std::vector<std::string> args;
    if (*c.layout)
        args.push_back(std::string("LAYOUT=") + c.layout);
    std::map<std::string, std::string> env;
    if (*c.theme)
        env["GTK_THEME"] = c.theme;
    ASSERT_NO_FATAL_FAILURE(run.Start(args, env));

    Click(run.id, c.srcX, c.srcY);
    Tool({"xdotool", "type", "--delay", "20", "Hallo Welt"});
    Click(run.id, c.btnX, c.btnY);
    ASSERT_TRUE(run.WaitForTranslations(1)) << c.name << ": no translate request";
    EXPECT_EQ(run.CopyOut(c.dstX, c.dstY), "Hello world") << c.name;

    // The picture without the selection the copy made: a click beside it
    // in the editor ends it, and with it the program's hold on the
    // selection (PRIMARY).
    Click(run.id, c.dstX, c.dstY + 0.05);
    EXPECT_TRUE(WaitUntil([] { return SelectionText("primary").empty(); })) << c.name;
    Tool({"import", "-window", run.id, ScreenshotDir() + "/window-" + c.name + ".png"});
    for (auto &r : run.Translations())
        EXPECT_EQ(r.form["text"], std::vector<std::string>{"Hallo Welt"}) << c.name;

    RunResult end = run.Quit();
    EXPECT_EQ(end.exitCode, 0) << end.Describe();
}

// FROM, TO, FORMALITY and GLOSSARY of a shell start preset the window's
// choices for the run: the press sends them (the formality as
// prefer_more, the glossary by its id), and the picture shows them.
TEST_F(EndToEndChooser, TheStartsChoicesArePresetSentAndShown)
{
    ProgramRun run;
    ASSERT_NO_FATAL_FAILURE(
        run.Start({"FROM=DE", "TO=FR", "FORMALITY=more", "GLOSSARY=Recht"}));
    // The lists have come once the glossary list was asked and answered.
    ASSERT_TRUE(run.svc.WaitForRequests("/v3/glossaries", 1));
    Click(run.id, 0.5, 0.35);
    Tool({"xdotool", "type", "--delay", "20", "Hallo Welt"});
    Tool({"xdotool", "key", "--window", run.id, "ctrl+Return"});
    ASSERT_TRUE(run.WaitForTranslations(1));
    auto t = run.Translations();
    EXPECT_EQ(t[0].form["source_lang"], std::vector<std::string>{"DE"});
    EXPECT_EQ(t[0].form["target_lang"], std::vector<std::string>{"FR"});
    EXPECT_EQ(t[0].form["formality"], std::vector<std::string>{"prefer_more"});
    EXPECT_EQ(t[0].form["glossary_id"],
              std::vector<std::string>{"a1b2c3d4-0000-4000-8000-000000000002"});
    Click(run.id, 0.5, 0.83);
    Tool({"import", "-window", run.id, ScreenshotDir() + "/window-choices.png"});
    RunResult end = run.Quit();
    EXPECT_EQ(end.exitCode, 0) << end.Describe();
}

const E2ECase kCases[] = {
    // Vertical: source group above, target group below.
    {"vertical", "", "", 0.5, 0.35, 0.83, 0.63, 0.5, 0.78},
    // Horizontal: source group left, target group right.
    {"horizontal", "HORIZ", "", 0.25, 0.60, 0.91, 0.23, 0.74, 0.70},
    // The desktop's dark theme.
    {"vertical_dark", "", "Adwaita:dark", 0.5, 0.35, 0.83, 0.63, 0.5, 0.78},
};
INSTANTIATE_TEST_SUITE_P(Arrangements, EndToEnd, ::testing::ValuesIn(kCases), CaseName());

// On a screen of 640 x 480 the window opens within the screen in either
// arrangement, at least as large as its contents need (no scrolling view:
// the least size the window asks of the window manager is its contents'),
// and works: typed into, Ctrl+Return translates.
class SmallScreen : public NeedsDesktopTools, public ::testing::WithParamInterface<E2ECase> {};

TEST_P(SmallScreen, TheWindowFitsWithoutScrolling)
{
    const E2ECase &c = GetParam();
    ProgramRun small("640x480x24");
    std::vector<std::string> args;
    if (*c.layout)
        args.push_back(std::string("LAYOUT=") + c.layout);
    ASSERT_NO_FATAL_FAILURE(small.Start(args));
    Geometry g = WindowGeometry(small.id);
    EXPECT_LE(g.w, 640) << c.name;
    EXPECT_LE(g.h, 480) << c.name;
    std::string hints = Tool({"xprop", "-id", small.id, "WM_NORMAL_HINTS"}).out;
    size_t at = hints.find("minimum size: ");
    ASSERT_NE(at, std::string::npos) << hints;
    int minW = std::stoi(hints.substr(at + 14));
    EXPECT_GE(minW, 300) << c.name << ": the contents sit in a scrolling view\n" << hints;
    EXPECT_LE(minW, g.w) << c.name;

    Click(small.id, c.srcX, c.srcY);
    Tool({"xdotool", "type", "--delay", "20", "Hallo Welt"});
    Tool({"xdotool", "key", "ctrl+Return"});
    EXPECT_TRUE(small.WaitForTranslations(1)) << c.name << ": no translate request";
    Tool({"import", "-window", small.id, ScreenshotDir() + "/window-" + c.name + "-640x480.png"});
    RunResult end = small.Quit();
    EXPECT_EQ(end.exitCode, 0) << end.Describe();
}

// The two arrangements (the dark theme changes no size).
INSTANTIATE_TEST_SUITE_P(Arrangements, SmallScreen, ::testing::ValuesIn(kCases, kCases + 2), CaseName());

// Where things are in the vertical window, as fractions of it.
const E2ECase &kVertical = kCases[0];
const double kChooserX = 0.45, kChooserY = 0.63;

// While a translation waits for a service that does not answer: the end
// of the session (SIGTERM) or Ctrl+Q pressed on the window ends curl and
// the program within a second, with exit code 0 and no requester for the
// abandoned request.  Measured from the signal or key to the program's end.
struct EndCase {
    const char *name;
    bool key; // Ctrl+Q on the window, else SIGTERM
};
PRINTS_AS_CASE_NAME(EndCase)

class EndDuringTranslation : public NeedsDesktopTools, public ::testing::WithParamInterface<EndCase> {
protected:
    ProgramRun run;
};

// Ends the run by the case's way and expects the program gone within a
// second, exit code 0, nothing said about the abandoned request (silent:
// a text its output must not hold).
void ExpectEndWithinASecond(ProgramRun &run, const EndCase &c, const char *silent)
{
    struct timespec t0, t1;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    if (c.key)
        Tool({"xdotool", "key", "--window", run.id, "ctrl+q"});
    else
        kill(run.prog.Pid(), SIGTERM);
    RunResult end = run.prog.Wait();
    clock_gettime(CLOCK_MONOTONIC, &t1);
    long ms = (t1.tv_sec - t0.tv_sec) * 1000 + (t1.tv_nsec - t0.tv_nsec) / 1000000;
    EXPECT_FALSE(end.timedOut) << c.name << ": " << end.Describe();
    EXPECT_LT(ms, 1000) << c.name << ": the program ended " << ms << " ms after the quit";
    EXPECT_EQ(end.termSignal, 0) << c.name << ": " << end.Describe();
    EXPECT_EQ(end.exitCode, 0) << c.name << ": " << end.Describe();
    EXPECT_EQ(end.out.find(silent), std::string::npos) << c.name << ": " << end.Describe();
}

TEST_P(EndDuringTranslation, EndsWithinASecond)
{
    const EndCase &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(run.Start({}));
    ASSERT_TRUE(run.svc.SetReply("/v2/translate", "no_answer"));
    Click(run.id, kVertical.srcX, kVertical.srcY);
    Tool({"xdotool", "type", "--delay", "20", "Hallo Welt"});
    Click(run.id, kVertical.btnX, kVertical.btnY);
    ASSERT_TRUE(run.WaitForTranslations(1)) << c.name << ": no translate request";
    ExpectEndWithinASecond(run, c, "FEHLER");
}

const EndCase kEndCases[] = {{"sigterm", false}, {"ctrl_q", true}};
INSTANTIATE_TEST_SUITE_P(Ways, EndDuringTranslation, ::testing::ValuesIn(kEndCases), CaseName());

// While the language list waits for a service that does not answer, the
// window is there; the end of the session or Ctrl+Q ends curl and the
// program within a second, exit code 0.
class EndDuringTheList : public NeedsDesktopTools, public ::testing::WithParamInterface<EndCase> {
protected:
    ProgramRun run;
};

TEST_P(EndDuringTheList, EndsWithinASecond)
{
    const EndCase &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(run.Start({}, {}, {{"/v2/languages", "no_answer"}}));
    ASSERT_TRUE(run.svc.WaitForRequests("/v2/languages", 1)) << c.name << ": no list request";
    ExpectEndWithinASecond(run, c, "Sprachliste");
}

INSTANTIATE_TEST_SUITE_P(Ways, EndDuringTheList, ::testing::ValuesIn(kEndCases), CaseName());

// Started by the desktop with a start-up notification (DESKTOP_STARTUP_ID,
// as StartupNotify=true in the desktop entry asks for), the mapped window
// carries its ID (on the window or on its client leader, where GTK puts
// it for all windows of the program), which completes the notification.
TEST_F(EndToEndStartup, TheWindowCompletesTheStartupNotification)
{
    if (!OnPath("xprop"))
        GTEST_SKIP() << "xprop is not installed";
    const std::string id = "tolkara-e2e-4711_TIME0";
    ASSERT_NO_FATAL_FAILURE(run.Start({}, {{"DESKTOP_STARTUP_ID", id}}));
    std::string seen = Tool({"xprop", "-id", run.id, "_NET_STARTUP_ID"}).out;
    std::string leader = Tool({"xprop", "-id", run.id, "WM_CLIENT_LEADER"}).out;
    size_t at = leader.find("window id # ");
    if (at != std::string::npos) {
        std::string lid = leader.substr(at + 12);
        lid = lid.substr(0, lid.find_first_of(" \n"));
        seen += Tool({"xprop", "-id", lid, "_NET_STARTUP_ID"}).out;
    }
    EXPECT_NE(seen.find("\"" + id + "\""), std::string::npos) << seen << leader;
    run.Quit();
}

// Presses "> Übersetzen <" in the vertical window and returns the target
// language of the request it sent, or "" when none came.
std::string PressTranslate(ProgramRun &run)
{
    size_t before = run.Translations().size();
    Click(run.id, kVertical.btnX, kVertical.btnY);
    if (!run.WaitForTranslations(before + 1))
        return "";
    auto t = run.Translations();
    auto lang = t.back().form["target_lang"];
    return lang.empty() ? "" : lang[0];
}

// The wheel over the chooser changes nothing; picking the entry that is
// already chosen (opening its list, Return) empties the translation.
TEST_F(EndToEndChooser, WheelKeepsTheChoiceAndARePickEmptiesTheTarget)
{
    ProgramRun run;
    ASSERT_NO_FATAL_FAILURE(run.Start({}));
    Click(run.id, kVertical.srcX, kVertical.srcY);
    Tool({"xdotool", "type", "--delay", "20", "Hallo Welt"});
    const std::string first = PressTranslate(run);
    ASSERT_FALSE(first.empty()) << "no translate request";

    // The wheel's turns reach the program before the copy's keys: the
    // copy shows what they left.
    Geometry g = WindowGeometry(run.id);
    Tool({"xdotool", "mousemove", "--window", run.id, std::to_string(int(g.w * kChooserX)),
          std::to_string(int(g.h * kChooserY))});
    for (const char *wheel : {"5", "5", "5", "4"}) // three down, one up
        Tool({"xdotool", "click", wheel});
    EXPECT_EQ(run.CopyOut(kVertical.dstX, kVertical.dstY), "Hello world")
        << "the wheel emptied the translation";
    EXPECT_EQ(PressTranslate(run), first) << "the wheel changed the language";

    // Open the list on the chosen entry and take it again.  An empty
    // editor copies nothing: the press after the copy is the sign that
    // the program has handled the copy's keys, then the clipboard tells.
    Click(run.id, kChooserX, kChooserY);
    ASSERT_TRUE(WaitForPopup(kChooserList, true)) << "the list did not open";
    Tool({"xdotool", "key", "Return"});
    ASSERT_TRUE(WaitForPopup(kChooserList, false)) << "Return did not close the list";
    StartCopy(run.id, kVertical.dstX, kVertical.dstY);
    ASSERT_EQ(PressTranslate(run), first);
    EXPECT_EQ(SelectionText(), kNothingCopied) << "picking the chosen entry again left the translation";

    // The same with the mouse.  With the window at the top of the screen
    // the list opens below the chooser, the chosen (first) entry on top;
    // a click on it takes it again.
    ASSERT_EQ(run.CopyOut(kVertical.dstX, kVertical.dstY), "Hello world");
    Tool({"xdotool", "windowmove", "--sync", run.id, "0", "0"});
    Click(run.id, kChooserX, kChooserY);
    ASSERT_TRUE(WaitForPopup(kChooserList, true)) << "the list did not open";
    Tool({"xdotool", "mousemove_relative", "0", "28"});
    Tool({"xdotool", "click", "1"});
    ASSERT_TRUE(WaitForPopup(kChooserList, false)) << "the click did not close the list";
    StartCopy(run.id, kVertical.dstX, kVertical.dstY);
    EXPECT_EQ(PressTranslate(run), first) << "the click picked another entry";
    EXPECT_EQ(SelectionText(), kNothingCopied) << "clicking the chosen entry again left the translation";

    RunResult end = run.Quit();
    EXPECT_EQ(end.exitCode, 0) << end.Describe();
}

// A paste of more than 5000 characters is kept whole, and the translate
// button refuses it with the length message instead of sending a part.
TEST_F(EndToEndPaste, TextBeyondTheLimitIsKeptAndRefused)
{
    ProgramRun run;
    ASSERT_NO_FATAL_FAILURE(run.Start({}));
    const std::string text(5200, 'a');
    ASSERT_TRUE(SetClipboard(text));
    Click(run.id, kVertical.srcX, kVertical.srcY);
    Tool({"xdotool", "key", "ctrl+v"});
    ASSERT_TRUE(WaitForSelection(text)) << "the paste did not land whole";
    Click(run.id, kVertical.btnX, kVertical.btnY);

    std::string req = FindWindow("^Tolkara$");
    EXPECT_FALSE(req.empty()) << "no requester said why nothing was sent";
    if (!req.empty())
        run.CloseRequester(req);
    EXPECT_TRUE(run.Translations().empty()) << "a cut text was sent";
    std::string kept = run.CopyOut(kVertical.srcX, kVertical.srcY);
    EXPECT_EQ(kept.size(), text.size()) << "the paste was cut";
    EXPECT_EQ(kept, text);

    RunResult end = run.Quit();
    EXPECT_EQ(end.exitCode, 0) << end.Describe();
}

// ---- the window's icon -------------------------------------------------------

// The window's _NET_WM_ICON as xprop reads it from the display: width,
// height and the ARGB pixels of each size in turn; empty when unset.
std::vector<unsigned long> WmIcon(const std::string &id)
{
    std::string out = Tool({"xprop", "-id", id, "-notype", "32c", "_NET_WM_ICON"}).out;
    std::vector<unsigned long> v;
    size_t eq = out.find(" = ");
    if (eq == std::string::npos)
        return v;
    std::istringstream in(out.substr(eq + 3));
    for (std::string item; std::getline(in, item, ',');)
        v.push_back(std::stoul(item));
    return v;
}

// The data folders of a start whose icons are the test's own, whatever
// the machine has installed (the Debian package's icon in
// /usr/share/icons/hicolor, an install from the source in /usr/local):
// <root>/share stands for /usr/share, each of its entries a link to the
// real one (GTK's themes, the other icon themes, GLib's schemas), but its
// hicolor theme holds only an index and the icon the case puts there.
// Returns the environment that names it.
std::map<std::string, std::string> OwnIconTheme(TempEnv &env, const char *svg)
{
    const std::string share = env.Root() + "/share", icons = share + "/icons";
    mkdir(share.c_str(), 0700);
    mkdir(icons.c_str(), 0700);
    auto linkEntries = [](const std::string &from, const std::string &to, const char *except) {
        if (DIR *d = opendir(from.c_str())) {
            while (dirent *e = readdir(d)) {
                std::string n = e->d_name;
                if (n != "." && n != ".." && n != except) {
                    EXPECT_EQ(symlink((from + "/" + n).c_str(), (to + "/" + n).c_str()), 0) << n;
                }
            }
            closedir(d);
        }
    };
    linkEntries("/usr/share", share, "icons");
    linkEntries("/usr/share/icons", icons, "hicolor");
    const std::string hicolor = icons + "/hicolor";
    mkdir(hicolor.c_str(), 0700);
    mkdir((hicolor + "/scalable").c_str(), 0700);
    mkdir((hicolor + "/scalable/apps").c_str(), 0700);
    env.WriteFile(hicolor + "/index.theme",
                  "[Icon Theme]\nName=Hicolor\nComment=Fallback\nDirectories=scalable/apps\n\n"
                  "[scalable/apps]\nMinSize=1\nSize=128\nMaxSize=256\nContext=Applications\n"
                  "Type=Scalable\n");
    if (svg)
        env.WriteFile(hicolor + "/scalable/apps/tolkara.svg", svg);
    return {{"XDG_DATA_DIRS", share}, {"XDG_DATA_HOME", env.Root() + "/data"}};
}

// Where the icon comes from: the icon theme, when the program's icon is
// installed in it (here a plain red one, to tell it apart), else the file
// beside the program in the build tree; also when the theme holds the
// icon only as an SVG and GDK has no SVG loader (its loaders' list
// empty: PNG is built in), which GTK cannot load.
struct IconCase {
    const char *name;
    bool inTheme;  // the theme holds the red SVG
    bool svgLoads; // GDK has its SVG loader
};
PRINTS_AS_CASE_NAME(IconCase)
class WindowIcon : public NeedsDesktopTools, public ::testing::WithParamInterface<IconCase> {};

TEST_P(WindowIcon, TheWindowAndItsRequestersBearTheProgramsIcon)
{
    const IconCase &c = GetParam();
    if (!OnPath("xprop"))
        GTEST_SKIP() << "xprop is not installed";
    ProgramRun run;
    std::map<std::string, std::string> env = OwnIconTheme(
        run.env, c.inTheme ? "<svg xmlns='http://www.w3.org/2000/svg' width='48' height='48'>"
                             "<rect width='48' height='48' fill='#ff0000'/></svg>\n"
                           : nullptr);
    if (!c.svgLoads) {
        run.env.WriteFile(run.env.Root() + "/no-loaders.cache", "");
        env["GDK_PIXBUF_MODULE_FILE"] = run.env.Root() + "/no-loaders.cache";
    }
    const bool red = c.inTheme && c.svgLoads;
    ASSERT_NO_FATAL_FAILURE(run.Start({}, env));
    // The window bears the program's own picture from its map on; the
    // theme's icon replaces it after the first frame.
    std::vector<unsigned long> icon;
    WaitUntil([&] {
        icon = WmIcon(run.id);
        return !red || (icon.size() >= 3 && icon.size() >= 2 + icon[0] * icon[1] &&
                        icon[2 + icon[0] * (icon[1] / 2) + icon[0] / 2] == 0xFFFF0000UL);
    });
    ASSERT_GE(icon.size(), 3u) << c.name << ": the window has no _NET_WM_ICON";
    ASSERT_GE(icon.size(), 2 + icon[0] * icon[1]) << c.name << ": " << icon[0] << "x" << icon[1];
    const unsigned long middle = icon[2 + icon[0] * (icon[1] / 2) + icon[0] / 2];
    EXPECT_EQ(middle == 0xFFFF0000UL, red) << c.name << ": middle pixel " << std::hex << middle;
    if (!red) {
        // The build tree's PNG, not its SVG: a start that maps no SVG
        // renderer (librsvg and the libraries it brings, some 8 MiB).
        std::string maps = TempEnv::ReadFile("/proc/" + std::to_string(run.prog.Pid()) + "/maps");
        EXPECT_FALSE(maps.empty());
        EXPECT_EQ(maps.find("librsvg"), std::string::npos) << c.name << ": the icon loaded librsvg";
    }

    Tool({"xdotool", "key", "--window", run.id, "ctrl+question"});
    std::string req = FindWindow("^Tolkara$");
    ASSERT_FALSE(req.empty()) << c.name << ": the About requester did not open";
    EXPECT_EQ(WmIcon(req), icon) << c.name << ": the requester bears another icon";
    run.CloseRequester(req);
    RunResult end = run.Quit();
    EXPECT_EQ(end.exitCode, 0) << end.Describe();
}

const IconCase kIconCases[] = {
    {"build_tree", false, true},
    {"icon_theme", true, true},
    {"theme_svg_without_loader", true, false},
};
INSTANTIATE_TEST_SUITE_P(Sources, WindowIcon, ::testing::ValuesIn(kIconCases), CaseName());

// ---- the window as a screen reader reads it --------------------------------

// One session bus, and with it one accessibility bus, for the whole
// process: AT-SPI in this process connects to an accessibility bus once
// and cannot be moved to another, so every case here reads the same one.
// The programs are given its address; the suite's own environment keeps
// its session bus (the other cases' programs run without this one).
SessionBus &SuiteBus()
{
    // The variables the bus and the services it starts take from the
    // process: without a display the accessibility bus outlives each
    // case's display (the programs find it through the session bus), and
    // its socket lies in a runtime folder of its own, not in the first
    // case's, which goes with that case.
    struct Suite {
        std::string runtime;
        SessionBus *bus = nullptr;
        Suite()
        {
            char tmpl[] = "/tmp/tolkara-a11y-XXXXXX";
            runtime = mkdtemp(tmpl) ? tmpl : "/tmp";
            std::map<std::string, const char *> set = {{"DISPLAY", nullptr},
                                                       {"XDG_RUNTIME_DIR", runtime.c_str()}};
            std::map<std::string, std::string> saved;
            std::vector<std::string> unset;
            for (const char *name : {"DISPLAY", "XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS"}) {
                if (const char *v = getenv(name))
                    saved[name] = v;
                else
                    unset.push_back(name);
            }
            for (const auto &kv : set) {
                if (kv.second)
                    setenv(kv.first.c_str(), kv.second, 1);
                else
                    unsetenv(kv.first.c_str());
            }
            bus = new SessionBus;
            for (const auto &kv : saved)
                setenv(kv.first.c_str(), kv.second.c_str(), 1);
            for (const auto &name : unset)
                unsetenv(name.c_str());
        }
        ~Suite()
        {
            delete bus;
            if (runtime != "/tmp")
                Tool({"rm", "-rf", runtime});
        }
    };
    static Suite suite;
    return *suite.bus;
}

// Starts the program in run with args on the suite's accessibility bus;
// "" when it runs there, else why not (the test skips with it).
std::string StartReadable(ProgramRun &run, std::vector<std::string> args,
                          std::map<std::string, std::string> extraEnv = {})
{
    if (!run.display.Ok())
        return "Xvfb could not be started";
    SessionBus &bus = SuiteBus();
    std::string why = A11yUnavailable(bus);
    if (!why.empty())
        return why;
    std::string a11y = bus.StartA11yBus(&why);
    if (a11y.empty())
        return "the accessibility bus could not be started: " + why;
    setenv("AT_SPI_BUS_ADDRESS", a11y.c_str(), 1);
    // The program must not be told to leave the bridge out.
    unsetenv("NO_AT_BRIDGE");
    extraEnv["DBUS_SESSION_BUS_ADDRESS"] = bus.Address();
    run.Start(std::move(args), extraEnv);
    if (atspi_init() < 0 || !atspi_get_a11y_bus())
        return "the accessibility bus runs, but cannot be reached";
    return "";
}

// Starts the case's program on the accessibility bus, or skips the case
// with the reason (a failure to start fails it).
#define START_READABLE(run, ...)                                                   \
    do {                                                                           \
        std::string why_ = StartReadable(run, __VA_ARGS__);                        \
        if (!why_.empty())                                                         \
            GTEST_SKIP() << why_;                                                  \
        ASSERT_FALSE(HasFailure());                                                \
    } while (0)

// The object of that role and name in the program's window, waited for;
// a reference the caller releases, or null.
AtspiAccessible *AwaitA11y(const char *role, const char *name)
{
    AtspiAccessible *found = nullptr;
    WaitUntil(
        [&] {
            // AT-SPI learns of programs that came and went from the bus's
            // signals, which its main context takes in.
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
            if (AtspiAccessible *app = FindA11yApp("tolkara")) {
                found = FindA11y(app, role, name);
                g_object_unref(app);
            }
            return found != nullptr;
        },
        kWaitMs, 50);
    return found;
}

// Clicks the middle of an object on the accessibility bus, as the user
// does with the mouse.
void ClickA11y(AtspiAccessible *a)
{
    AtspiComponent *comp = atspi_accessible_get_component_iface(a);
    AtspiRect *r = atspi_component_get_extents(comp, ATSPI_COORD_TYPE_SCREEN, nullptr);
    Tool({"xdotool", "mousemove", std::to_string(r->x + r->width / 2),
          std::to_string(r->y + r->height / 2), "click", "1"});
    g_free(r);
    g_object_unref(comp);
}

// The program's whole tree, as WalkA11y reads it; empty while the program
// is not on the accessibility bus.
std::vector<A11yNode> WalkA11yApp(const char *name)
{
    std::vector<A11yNode> nodes;
    if (AtspiAccessible *app = FindA11yApp(name)) {
        WalkA11y(app, 0, nodes);
        g_object_unref(app);
    }
    return nodes;
}

// What the text objects (the editors) hold.
std::vector<std::string> TextsOf(const std::vector<A11yNode> &nodes)
{
    std::vector<std::string> out;
    for (const auto &n : nodes)
        if (n.role == "text")
            out.push_back(n.text);
    return out;
}

// Types "Hello world", presses "> Übersetzen <" and reads the window once
// it shows the reply: the translation in the target editor and the
// detected language beside the source (the service detects EN).
void TranslateAndRead(ProgramRun &run, std::vector<A11yNode> &nodes)
{
    Click(run.id, kVertical.srcX, kVertical.srcY);
    Tool({"xdotool", "type", "--delay", "20", "Hello world"});
    Click(run.id, kVertical.btnX, kVertical.btnY);
    ASSERT_TRUE(run.WaitForTranslations(1));
    WaitUntil(
        [&] {
            nodes = WalkA11yApp("tolkara");
            return Has(TextsOf(nodes), "Hallo Welt") && Has(NamesOfRole(nodes, "label"), "English");
        },
        kWaitMs, 100);
}

// The rows of the chooser whose face shows shown (each chooser's rows
// stand below its own face).
std::vector<std::string> CellsOf(const std::vector<A11yNode> &nodes, const std::string &shown)
{
    std::vector<std::string> cells;
    for (size_t i = 0; i < nodes.size(); i++) {
        if (nodes[i].role != "combo box" || nodes[i].name != shown)
            continue;
        for (size_t k = i + 1; k < nodes.size() && nodes[k].depth > nodes[i].depth; k++)
            if (nodes[k].role == "table cell")
                cells.push_back(nodes[k].name);
        break;
    }
    return cells;
}

// What is shown lies on the screen (1280x1024).  G_MININT is the
// toolkit's answer for "not on the screen now" (a row scrolled out of the
// open list, a menu that is closed), which a screen reader knows.
void ExpectShownOnScreen(const std::vector<A11yNode> &nodes, const char *when)
{
    for (const auto &n : nodes) {
        if (!n.showing || !n.hasBox || n.box.x == G_MININT)
            continue;
        EXPECT_TRUE(n.box.x >= 0 && n.box.y >= 0 && n.box.width >= 0 && n.box.height >= 0 &&
                    n.box.x + n.box.width <= 1280 && n.box.y + n.box.height <= 1024)
            << when << ": " << n.role << " \"" << n.name << "\" at " << n.box.x << "," << n.box.y
            << " " << n.box.width << "x" << n.box.height;
    }
}

// Every widget, the chooser's rows included, is read with its visible text
// as its name and a sane place, and the program prints no GTK warning
// meanwhile.  The service detects "EN", which its list has only as EN-GB
// and EN-US: the display reads "English".
TEST_F(EndToEndAccessibility, AScreenReaderReadsEveryWidgetByItsText)
{
    // The display first: the bus and the accessibility bus it starts take
    // it from the environment (the launcher announces the accessibility
    // bus on that display's root window).
    ProgramRun run;
    ASSERT_TRUE(run.svc.SetReply("/v2/translate", "translate_detected_en"));
    START_READABLE(run, {});

    std::vector<A11yNode> nodes;
    ASSERT_NO_FATAL_FAILURE(TranslateAndRead(run, nodes));
    ASSERT_FALSE(nodes.empty()) << "the program did not show on the accessibility bus";

    const std::string tree = A11yTree(nodes);

    std::vector<std::string> labels = NamesOfRole(nodes, "label");
    for (const char *want : {"Quellsprache (erkannt):", "Zielsprache:", "English"})
        EXPECT_TRUE(Has(labels, want)) << want << "\n" << tree;
    // The button shows "> Übersetzen <" but is read without its brackets.
    EXPECT_TRUE(Has(NamesOfRole(nodes, "push button"), "Übersetzen")) << tree;
    EXPECT_FALSE(Has(NamesOfRole(nodes, "push button"), "> Übersetzen <")) << tree;
    for (const char *want : {"Zu übersetzender Text:", "Übersetzter Text:"})
        EXPECT_TRUE(Has(NamesOfRole(nodes, "panel"), want) || Has(NamesOfRole(nodes, "frame"), want))
            << want << "\n" << tree;
    EXPECT_TRUE(Has(NamesOfRole(nodes, "menu"), "Projekt")) << tree;
    for (const char *want : {"Über ...", "Beenden"})
        EXPECT_TRUE(Has(NamesOfRole(nodes, "menu item"), want)) << want << "\n" << tree;
    EXPECT_TRUE(Has(NamesOfRole(nodes, "combo box"), "Afrikaans")) << tree;

    // The target chooser's rows: one cell each, named by its label, in
    // order.
    std::vector<std::string> cells = CellsOf(nodes, "Afrikaans");
    ASSERT_EQ(cells.size(), 106u) << tree;
    EXPECT_EQ(cells.front(), "Afrikaans");
    EXPECT_TRUE(Has(cells, "English (British)"));
    EXPECT_TRUE(Has(cells, "German"));
    for (const auto &c : cells)
        EXPECT_FALSE(c.empty()) << "a row without a name\n" << tree;

    // Both editors read their texts.
    std::vector<std::string> texts = TextsOf(nodes);
    EXPECT_TRUE(Has(texts, "Hello world")) << tree;
    EXPECT_TRUE(Has(texts, "Hallo Welt")) << tree;

    // Every control is read by the caption that belongs to it: the editors
    // by what they hold (their group's title), the chooser's face by its
    // caption (its face is the combo box, read by the entry it shows), the
    // detected language as the value of its caption.
    struct Tie {
        const char *role, *name, *label;
    };
    for (const Tie &t : {Tie{"text", "Zu übersetzender Text", "Zu übersetzender Text:"},
                         Tie{"text", "Übersetzter Text", "Übersetzter Text:"},
                         Tie{"combo box", "Afrikaans", "Zielsprache:"},
                         Tie{"label", "English", "Quellsprache (erkannt):"}}) {
        const A11yNode *n = NodeOf(nodes, t.role, t.name);
        EXPECT_TRUE(n && Has(n->labelledBy, t.label))
            << t.role << " \"" << t.name << "\" not labelled by \"" << t.label << "\"\n" << tree;
    }
    const A11yNode *source = NodeOf(nodes, "text", "Zu übersetzender Text");
    EXPECT_TRUE(source && source->text == "Hello world") << tree;
    for (const auto &n : nodes) {
        bool control = n.role == "text" || n.role == "push button" || n.role == "toggle button" ||
                       n.role == "combo box";
        EXPECT_FALSE(control && n.name.empty() && n.labelledBy.empty())
            << "a " << n.role << " without a name\n" << tree;
    }

    ExpectShownOnScreen(nodes, "list closed");

    // A requester is an alert named by its title, its text its description.
    Tool({"xdotool", "key", "--window", run.id, "ctrl+question"});
    AtspiAccessible *alert = nullptr;
    WaitUntil(
        [&] {
            if (AtspiAccessible *app = FindA11yApp("tolkara")) {
                alert = FindA11y(app, "alert", "Tolkara");
                g_object_unref(app);
            }
            return alert != nullptr;
        },
        kWaitMs, 100);
    std::vector<A11yNode> about;
    WalkA11y(alert, 0, about);
    ASSERT_NE(alert, nullptr) << "no alert named \"Tolkara\"\n" << A11yTree(about);
    g_object_unref(alert);
    EXPECT_EQ(about[0].description.rfind("Tolkara 1.09", 0), 0u) << about[0].description;
    std::string req = FindWindow("^Tolkara$");
    ASSERT_FALSE(req.empty());
    run.CloseRequester(req);

    // With the list open, its rows are shown, where they stand on the screen.
    Click(run.id, kChooserX, kChooserY);
    ASSERT_TRUE(WaitForPopup(kChooserList, true)) << "the list did not open";
    std::vector<A11yNode> open;
    int placedRows = 0;
    WaitUntil(
        [&] {
            open = WalkA11yApp("tolkara");
            placedRows = 0;
            for (const auto &n : open)
                placedRows += n.role == "table cell" && n.showing && n.box.x != G_MININT;
            return placedRows > 3;
        },
        kWaitMs, 100);
    Tool({"xdotool", "key", "Escape"});
    EXPECT_TRUE(WaitForPopup(kChooserList, false)) << "Escape did not close the list";
    EXPECT_GT(placedRows, 3) << "the open list has no rows on the screen";
    ExpectShownOnScreen(open, "list open");

    RunResult end = run.Quit();
    EXPECT_EQ(end.exitCode, 0) << end.Describe();
    std::string err = run.Stderr();
    EXPECT_EQ(err.find("CRITICAL"), std::string::npos) << err;
    EXPECT_EQ(err.find("WARNING"), std::string::npos) << err;
}


// ---- room to read ------------------------------------------------------------

struct RoomCase {
    const char *name;
    const char *layout; // LAYOUT argument, or ""
    double srcX, srcY;  // where the source editor is, as fractions
    int leastHeight;    // the editors' height at the first size, at least
};
PRINTS_AS_CASE_NAME(RoomCase)

class RoomToRead : public NeedsDesktopTools, public ::testing::WithParamInterface<RoomCase> {};

// The text stands 6 pixels or more from the editor's edges, and at the
// window's first size both editors are tall enough to read a paragraph.
TEST_P(RoomToRead, TextKeepsItsDistanceAndTheEditorsTheirHeight)
{
    const RoomCase &c = GetParam();
    ProgramRun run;
    std::vector<std::string> args;
    if (*c.layout)
        args.push_back(std::string("LAYOUT=") + c.layout);
    START_READABLE(run, args);
    Click(run.id, c.srcX, c.srcY);
    Tool({"xdotool", "type", "--delay", "20", "Hallo"});

    for (const char *editor : {"Zu übersetzender Text", "Übersetzter Text"}) {
        AtspiAccessible *text = AwaitA11y("text", editor);
        ASSERT_NE(text, nullptr) << c.name << ": no editor " << editor;
        AtspiComponent *comp = atspi_accessible_get_component_iface(text);
        AtspiRect *box = atspi_component_get_extents(comp, ATSPI_COORD_TYPE_SCREEN, nullptr);
        EXPECT_GE(box->height, c.leastHeight) << c.name << ": " << editor;
        if (std::string(editor) == "Zu übersetzender Text") {
            AtspiText *t = atspi_accessible_get_text_iface(text);
            EXPECT_TRUE(WaitUntil([&] { return atspi_text_get_character_count(t, nullptr) == 5; }))
                << c.name << ": the typed text did not arrive";
            AtspiRect *first = atspi_text_get_character_extents(t, 0, ATSPI_COORD_TYPE_SCREEN, nullptr);
            EXPECT_GE(first->x - box->x, 6) << c.name << ": left of the text";
            EXPECT_GE(first->y - box->y, 6) << c.name << ": above the text";
            g_free(first);
            g_object_unref(t);
        }
        g_free(box);
        g_object_unref(comp);
        g_object_unref(text);
    }
    RunResult end = run.Quit();
    EXPECT_EQ(end.exitCode, 0) << end.Describe();
}

const RoomCase kRoomCases[] = {
    {"vertical", "", 0.5, 0.35, 100},
    {"horizontal", "HORIZ", 0.25, 0.60, 200},
};
INSTANTIATE_TEST_SUITE_P(Arrangements, RoomToRead, ::testing::ValuesIn(kRoomCases), CaseName());


// ---- the counter ---------------------------------------------------------------

// The counter's name on the accessibility bus ("N / 5000"), and its text
// colour as a screen reader gets it (the fg-color attribute), "" when
// there is no counter.
struct Counter {
    std::string text, colour;
};
Counter ReadCounter()
{
    Counter c;
    if (AtspiAccessible *app = FindA11yApp("tolkara")) {
        std::vector<A11yNode> nodes;
        WalkA11y(app, 0, nodes);
        for (const auto &n : nodes)
            if (n.role == "label" && n.name.find(" / 5000") != std::string::npos)
                c.text = n.name;
        if (!c.text.empty())
            if (AtspiAccessible *label = FindA11y(app, "label", c.text)) {
                if (AtspiText *t = atspi_accessible_get_text_iface(label)) {
                    if (GHashTable *attrs = atspi_text_get_default_attributes(t, nullptr)) {
                        const char *fg = static_cast<const char *>(g_hash_table_lookup(attrs, "fg-color"));
                        c.colour = fg ? fg : "";
                        g_hash_table_unref(attrs);
                    }
                    g_object_unref(t);
                }
                g_object_unref(label);
            }
        g_object_unref(app);
    }
    return c;
}

struct CountCase {
    const char *name;
    bool paste;        // put in with Ctrl+V, else typed key by key
    std::string text;  // what goes in
    const char *shown; // the counter then
    bool warns;        // in the warning colour
};
PRINTS_AS_CASE_NAME(CountCase)

class SourceCounter : public NeedsDesktopTools, public ::testing::WithParamInterface<CountCase> {};

// The counter beside the source counts characters as the 5000-character
// rule does (an umlaut is one), follows each key and each paste at once,
// and past 5000 turns to the theme's warning colour.
TEST_P(SourceCounter, CountsAsTheLimitCountsAndWarnsPastIt)
{
    const CountCase &c = GetParam();
    ProgramRun run;
    START_READABLE(run, {});
    Counter before;
    EXPECT_TRUE(WaitUntil([&] { return (before = ReadCounter()).text == "0 / 5000"; }))
        << c.name << ": the empty source reads \"" << before.text << "\"";

    Click(run.id, kVertical.srcX, kVertical.srcY);
    if (c.paste) {
        ASSERT_TRUE(SetClipboard(c.text));
        Tool({"xdotool", "key", "ctrl+v"});
    } else {
        ASSERT_TRUE(KeysForLetters(c.text)) << c.name << ": no spare key for the letters";
        Tool({"xdotool", "type", "--delay", "20", c.text});
    }
    Counter after;
    EXPECT_TRUE(WaitUntil([&] { return (after = ReadCounter()).text == c.shown; }))
        << c.name << ": reads \"" << after.text << "\"";
    EXPECT_FALSE(after.colour.empty()) << c.name;
    EXPECT_EQ(after.colour != before.colour, c.warns)
        << c.name << ": " << before.colour << " then " << after.colour;

    // Emptied again, it counts nothing and warns no more.
    Tool({"xdotool", "key", "ctrl+a", "BackSpace"});
    Counter empty;
    EXPECT_TRUE(WaitUntil([&] { return (empty = ReadCounter()).text == "0 / 5000"; }))
        << c.name << ": emptied, reads \"" << empty.text << "\"";
    EXPECT_EQ(empty.colour, before.colour) << c.name;
    RunResult end = run.Quit();
    EXPECT_EQ(end.exitCode, 0) << end.Describe();
}

std::string Repeat(const std::string &s, int n)
{
    std::string out;
    for (int i = 0; i < n; i++)
        out += s;
    return out;
}

const CountCase kCountCases[] = {
    {"typed_umlauts", false, "Grüße", "5 / 5000", false},
    {"pasted_5000", true, Repeat("ä", 5000), "5000 / 5000", false},
    {"pasted_5001", true, Repeat("ä", 5001), "5001 / 5000", true},
};
INSTANTIATE_TEST_SUITE_P(Texts, SourceCounter, ::testing::ValuesIn(kCountCases), CaseName());


// ---- copying the translation ---------------------------------------------------

// Whether the object is usable (its SENSITIVE state).
bool Usable(AtspiAccessible *a)
{
    AtspiStateSet *st = atspi_accessible_get_state_set(a);
    bool on = st && atspi_state_set_contains(st, ATSPI_STATE_SENSITIVE);
    if (st)
        g_object_unref(st);
    return on;
}

struct CopyCase {
    const char *name;
    bool key; // Ctrl+Shift+C in the source editor, else a click on "Kopieren"
};
PRINTS_AS_CASE_NAME(CopyCase)

class CopyTranslation : public NeedsDesktopTools, public ::testing::WithParamInterface<CopyCase> {};

// "Kopieren" cannot be used while the target is empty; after a
// translation it, or Ctrl+Shift+C, puts the translation on the clipboard.
TEST_P(CopyTranslation, PutsTheTranslationOnTheClipboard)
{
    const CopyCase &c = GetParam();
    ProgramRun run;
    START_READABLE(run, {});
    AtspiAccessible *copy = AwaitA11y("push button", "Kopieren");
    ASSERT_NE(copy, nullptr) << c.name << ": no button \"Kopieren\"";
    EXPECT_FALSE(Usable(copy)) << c.name << ": usable with nothing translated";
    ASSERT_TRUE(SetClipboard("vorher"));

    Click(run.id, kVertical.srcX, kVertical.srcY);
    Tool({"xdotool", "type", "--delay", "20", "Hallo Welt"});
    Tool({"xdotool", "key", "ctrl+Return"});
    ASSERT_TRUE(run.WaitForTranslations(1)) << c.name;
    EXPECT_TRUE(WaitUntil([&] { return Usable(copy); })) << c.name << ": not usable after a translation";
    if (c.key) {
        Tool({"xdotool", "key", "ctrl+shift+c"});
    } else {
        ClickA11y(copy);
    }
    std::string got;
    EXPECT_TRUE(WaitUntil([&] { return (got = SelectionText("clipboard")) == "Hello world"; }))
        << c.name << ": the clipboard holds \"" << got << "\"";

    // Another language empties the target: nothing to copy.
    Tool({"xdotool", "key", "--window", run.id, "ctrl+t", "Down", "Return"});
    EXPECT_TRUE(WaitUntil([&] { return !Usable(copy); })) << c.name << ": usable with the target empty";
    g_object_unref(copy);
    RunResult end = run.Quit();
    EXPECT_EQ(end.exitCode, 0) << end.Describe();
}

const CopyCase kCopyCases[] = {{"ctrl_shift_c", true}, {"button", false}};
INSTANTIATE_TEST_SUITE_P(Ways, CopyTranslation, ::testing::ValuesIn(kCopyCases), CaseName());


// ---- failures in words -------------------------------------------------------

class FailureWords : public NeedsDesktopTools {};

// The list and then a translation both fail the same way (the service
// closes the connection without an answer): the requester names the
// cause in the same German words as the window's line, curl's own
// English line only after them, in parentheses, in the frame "FEHLER:"
// and "im curl Kommando".
TEST_F(FailureWords, TheRequesterNamesTheCauseAsTheLineDoes)
{
    ProgramRun run;
    ASSERT_TRUE(run.svc.SetReply("/v2/languages", "close_no_answer"));
    ASSERT_TRUE(run.svc.SetReply("/v2/translate", "close_no_answer"));
    START_READABLE(run, {});
    const std::string cause = "der Dienst hat die Verbindung ohne Antwort geschlossen";
    EXPECT_TRUE(WaitUntil([&] {
        std::vector<A11yNode> nodes = WalkA11yApp("tolkara");
        for (const auto &n : nodes)
            if (n.role == "label" && n.name.find("Sprachliste nicht erhalten: " + cause) == 0)
                return true;
        return false;
    })) << "the window's line does not name the cause\n" << A11yTree(WalkA11yApp("tolkara"));

    Click(run.id, kVertical.srcX, kVertical.srcY);
    Tool({"xdotool", "type", "--delay", "20", "Hallo Welt"});
    Tool({"xdotool", "key", "ctrl+Return"});
    AtspiAccessible *alert = AwaitA11y("alert", "Tolkara");
    ASSERT_NE(alert, nullptr) << "no requester for the failed translation";
    gchar *d = atspi_accessible_get_description(alert, nullptr);
    std::string body = d ? d : "";
    g_free(d);
    g_object_unref(alert);
    const std::string head = "FEHLER:\nim curl Kommando\n\n" + cause + "\n(curl: (52) ";
    EXPECT_EQ(body.rfind(head, 0), 0u) << body;
    EXPECT_EQ(body.back(), ')') << body;
    std::string req = FindWindow("^Tolkara$");
    ASSERT_FALSE(req.empty());
    run.CloseRequester(req);
    RunResult end = run.Quit();
    EXPECT_EQ(end.exitCode, 0) << end.Describe();
}


// ---- the failure line ----------------------------------------------------------

class FailureLine : public NeedsDesktopTools {};

// The list did not come: the line says why, whole (wrapped to the
// window's width, not cut), and a screen reader reads it by that German
// text, not by GTK's English kind.  "Erneut versuchen" asks for the list
// again without a restart: once it comes, the line goes and the chooser
// holds the service's languages.
TEST_F(FailureLine, WrapsIsReadInGermanAndTriesAgain)
{
    ProgramRun run;
    ASSERT_TRUE(run.svc.SetReply("/v2/languages", "close_no_answer"));
    START_READABLE(run, {});
    const std::string start = "Sprachliste nicht erhalten: ";
    const std::string end = "es gelten die zuletzt erhaltenen Sprachen.";
    std::vector<A11yNode> nodes;
    const A11yNode *text = nullptr;
    EXPECT_TRUE(WaitUntil([&] {
        nodes = WalkA11yApp("tolkara");
        text = nullptr;
        for (const auto &n : nodes)
            if (n.role == "label" && n.name.rfind(start, 0) == 0 && n.showing)
                text = &n;
        return text != nullptr;
    })) << A11yTree(nodes);
    ASSERT_NE(text, nullptr);
    const std::string line = text->name;
    EXPECT_EQ(line.substr(line.size() - end.size()), end) << line;
    // Whole: more than one line high, within the window.
    Geometry g = WindowGeometry(run.id);
    EXPECT_GE(text->box.height, 30) << "one line only: " << text->box.width << "x" << text->box.height;
    EXPECT_LE(text->box.x + text->box.width, g.x + g.w) << "wider than the window";
    // The line itself is named by what it says.
    bool named = false;
    for (const auto &n : nodes) {
        EXPECT_NE(n.name, "Warning") << n.role << "\n" << A11yTree(nodes);
        named = named || (n.role != "label" && n.name == line);
    }
    EXPECT_TRUE(named) << "the line is not named by its text\n" << A11yTree(nodes);

    ASSERT_TRUE(run.svc.SetReply("/v2/languages", "languages_106"));
    AtspiAccessible *retry = AwaitA11y("push button", "Erneut versuchen");
    ASSERT_NE(retry, nullptr) << A11yTree(nodes);
    ClickA11y(retry);
    g_object_unref(retry);
    EXPECT_TRUE(run.svc.WaitForRequests("/v2/languages", 2)) << "not asked again";
    EXPECT_TRUE(WaitUntil([&] {
        nodes = WalkA11yApp("tolkara");
        bool shown = false;
        for (const auto &n : nodes)
            shown = shown || (n.role == "label" && n.showing && n.name.rfind(start, 0) == 0);
        return !shown && CellsOf(nodes, "Afrikaans").size() == 106;
    })) << "the list did not come in\n" << A11yTree(nodes);
    RunResult ended = run.Quit();
    EXPECT_EQ(ended.exitCode, 0) << ended.Describe();
}

// Without curl each press gives one requester ("curl Kommando nicht
// vorhanden."), and two presses two requesters in turn, the second asked
// for as soon as the first has gone.  A screen reader follows the
// events and reads each object they name (name, role, states, what lies
// below), walks the whole program at each requester and looks again at
// the requesters it read before: none of it may make GTK warn
// (Atk-CRITICAL, GLib-GObject-CRITICAL) about an object of a requester
// that has gone.
int gEventsRead = 0;

void ReadEventSource(AtspiEvent *e, void *)
{
    gEventsRead++;
    if (!e || !e->source)
        return;
    gchar *n = atspi_accessible_get_name(e->source, nullptr);
    g_free(n);
    if (AtspiStateSet *st = atspi_accessible_get_state_set(e->source))
        g_object_unref(st);
    std::vector<A11yNode> nodes;
    WalkA11y(e->source, 0, nodes);
}

TEST_F(FailureWords, RequestersInTurnAreReadCleanly)
{
    ProgramRun run;
    // A PATH without curl: the language list and the press find none.
    START_READABLE(run, {}, {{"PATH", run.env.Root()}});
    AtspiEventListener *listener = atspi_event_listener_new(ReadEventSource, nullptr, nullptr);
    for (const char *type : {"object:state-changed", "object:children-changed", "window:", "focus:"})
        atspi_event_listener_register(listener, type, nullptr);
    Click(run.id, kVertical.srcX, kVertical.srcY);
    Tool({"xdotool", "type", "--delay", "20", "Hallo Welt"});
    Tool({"xdotool", "key", "ctrl+Return"});
    std::vector<std::string> bodies;
    std::vector<AtspiAccessible *> read;
    for (;;) {
        // The two are waited for as long as a machine under load needs;
        // a third would follow at once or not at all.
        AtspiAccessible *alert = nullptr;
        WaitUntil(
            [&] {
                while (g_main_context_iteration(nullptr, FALSE)) {
                }
                if (AtspiAccessible *app = FindA11yApp("tolkara")) {
                    alert = FindA11y(app, "alert", "Tolkara");
                    g_object_unref(app);
                }
                return alert != nullptr;
            },
            bodies.size() < 2 ? kWaitMs : 3000);
        if (!alert)
            break;
        std::vector<A11yNode> nodes = WalkA11yApp("tolkara");
        gchar *d = atspi_accessible_get_description(alert, nullptr);
        bodies.push_back(d ? d : "");
        g_free(d);
        for (AtspiAccessible *before : read) {
            std::vector<A11yNode> again;
            WalkA11y(before, 0, again);
        }
        read.push_back(alert);
        // Closed with Return; the next one may follow at once, under the
        // same name: this one's window is waited away.
        std::string req = FindWindow("^Tolkara$");
        ASSERT_FALSE(req.empty());
        Tool({"xdotool", "windowactivate", "--sync", req});
        Tool({"xdotool", "key", "Return"});
        EXPECT_TRUE(WaitUntil([&] { return Tool({"xwininfo", "-id", req}).exitCode != 0; }))
            << "Return did not close the requester";
        if (bodies.size() == 1) {
            Tool({"xdotool", "windowactivate", "--sync", run.id});
            Tool({"xdotool", "key", "ctrl+Return"});
        }
    }
    for (AtspiAccessible *a : read)
        g_object_unref(a);
    atspi_event_listener_deregister(listener, "object:state-changed", nullptr);
    g_object_unref(listener);
    ASSERT_EQ(bodies.size(), 2u);
    for (const std::string &body : bodies)
        EXPECT_EQ(body, "FEHLER:\ncurl Kommando nicht vorhanden.");
    EXPECT_GT(gEventsRead, 0) << "no event was read";
    RunResult end = run.Quit();
    EXPECT_EQ(end.exitCode, 0) << end.Describe();
    std::string err = run.Stderr();
    EXPECT_EQ(err.find("CRITICAL"), std::string::npos) << err;
}

// The choices beside the languages, as a screen reader finds them: each
// chooser read by the language or choice it shows and labelled by its
// caption, the glossary's tooltip saying why it cannot be chosen with
// detection, and "Sprachen tauschen" pressed over the bus: the detected
// English becomes the target (its first variant), the target the source,
// and the texts change places.
TEST_F(EndToEndAccessibility, TheLanguageChoicesAreReadByTheirCaptionsAndSwapOverTheBus)
{
    ProgramRun run;
    ASSERT_TRUE(run.svc.SetReply("/v2/translate", "translate_detected_en"));
    std::string why = StartReadable(run, {});
    if (!why.empty())
        GTEST_SKIP() << why;

    auto press = [](const char *role, const char *name) {
        AtspiAccessible *a = AwaitA11y(role, name);
        AtspiAction *act = a ? atspi_accessible_get_action_iface(a) : nullptr;
        bool done = act && atspi_action_do_action(act, 0, nullptr);
        for (GObject *o : {G_OBJECT(act), G_OBJECT(a)})
            if (o)
                g_object_unref(o);
        return done;
    };
    std::vector<A11yNode> nodes;
    ASSERT_NO_FATAL_FAILURE(TranslateAndRead(run, nodes));
    std::string tree = A11yTree(nodes);
    struct Tie {
        const char *name, *label;
    };
    for (const Tie &t : {Tie{"Automatisch erkennen", "Ausgangssprache:"},
                         Tie{"Afrikaans", "Zielsprache:"}, Tie{"Standard", "Förmlichkeit:"},
                         Tie{"Kein Glossar", "Glossar:"}}) {
        const A11yNode *n = NodeOf(nodes, "combo box", t.name);
        EXPECT_TRUE(n && Has(n->labelledBy, t.label))
            << "combo box \"" << t.name << "\" not labelled by \"" << t.label << "\"\n" << tree;
    }
    const A11yNode *glossary = NodeOf(nodes, "combo box", "Kein Glossar");
    EXPECT_TRUE(glossary &&
                glossary->description == "Ein Glossar braucht eine feste Ausgangssprache.")
        << tree;
    EXPECT_EQ(CellsOf(nodes, "Automatisch erkennen").front(), "Automatisch erkennen") << tree;

    ASSERT_TRUE(press("push button", "Sprachen tauschen")) << tree;
    WaitUntil(
        [&] {
            nodes = WalkA11yApp("tolkara");
            return NodeOf(nodes, "combo box", "English (British)") != nullptr;
        },
        kWaitMs, 100);
    tree = A11yTree(nodes);
    const A11yNode *source = NodeOf(nodes, "combo box", "Afrikaans");
    const A11yNode *target = NodeOf(nodes, "combo box", "English (British)");
    EXPECT_TRUE(source && Has(source->labelledBy, "Ausgangssprache:")) << tree;
    EXPECT_TRUE(target && Has(target->labelledBy, "Zielsprache:")) << tree;
    const A11yNode *srcText = NodeOf(nodes, "text", "Zu übersetzender Text");
    const A11yNode *dstText = NodeOf(nodes, "text", "Übersetzter Text");
    EXPECT_TRUE(srcText && srcText->text == "Hallo Welt") << tree;
    EXPECT_TRUE(dstText && dstText->text == "Hello world") << tree;

    RunResult end = run.Quit();
    EXPECT_EQ(end.exitCode, 0) << end.Describe();
    std::string err = run.Stderr();
    EXPECT_EQ(err.find("CRITICAL"), std::string::npos) << err;
}


// ---- requesters by the desktop's rules --------------------------------------

// The role of the object below a that has the keyboard focus, "" if none.
std::string FocusedRole(AtspiAccessible *a, int depth = 0)
{
    if (!a || depth > 30)
        return "";
    std::string found;
    if (AtspiStateSet *st = atspi_accessible_get_state_set(a)) {
        if (atspi_state_set_contains(st, ATSPI_STATE_FOCUSED)) {
            gchar *role = atspi_accessible_get_role_name(a, nullptr);
            found = role ? role : "";
            g_free(role);
        }
        g_object_unref(st);
    }
    gint kids = atspi_accessible_get_child_count(a, nullptr);
    for (gint i = 0; found.empty() && i < kids; i++) {
        AtspiAccessible *k = atspi_accessible_get_child_at_index(a, i, nullptr);
        found = FocusedRole(k, depth + 1);
        if (k)
            g_object_unref(k);
    }
    return found;
}

struct HigCase {
    const char *name;
    std::vector<std::string> open; // the keys that open it on the main window
    bool key;                      // the key's requester (else About)
};
PRINTS_AS_CASE_NAME(HigCase)

class RequesterHig : public NeedsDesktopTools, public ::testing::WithParamInterface<HigCase> {};

// Every requester belongs to the main window (transient for it, so the
// window manager gives it no minimise or maximise) and opens centred on
// it.  The key's: its entry is named "Schlüssel:", "Abbrechen" stands
// left of "Ok", "Ok" is greyed (and Return does nothing) while the entry
// is empty, and Tab stops on controls only.
TEST_P(RequesterHig, BelongsToTheWindowAndFollowsTheDesktop)
{
    const HigCase &c = GetParam();
    ProgramRun run;
    START_READABLE(run, {});
    std::vector<std::string> keys = {"xdotool", "key", "--window", run.id};
    keys.insert(keys.end(), c.open.begin(), c.open.end());
    Tool(keys);
    std::string req = FindWindow("^Tolkara$");
    ASSERT_FALSE(req.empty()) << c.name << ": no requester";
    std::string transient = Tool({"xprop", "-id", req, "WM_TRANSIENT_FOR"}).out;
    char hex[32];
    snprintf(hex, sizeof hex, "0x%lx", std::stoul(run.id));
    EXPECT_NE(transient.find(std::string("# ") + hex), std::string::npos)
        << c.name << ": " << transient << " (main window " << hex << ")";
    Geometry main = WindowGeometry(run.id);
    Geometry box;
    EXPECT_TRUE(WaitUntil([&] {
        box = WindowGeometry(req);
        return std::abs((box.x + box.w / 2) - (main.x + main.w / 2)) <= 2 &&
               std::abs((box.y + box.h / 2) - (main.y + main.h / 2)) <= 2;
    })) << c.name << ": requester at " << box.x << "," << box.y << " " << box.w << "x" << box.h
        << ", window at " << main.x << "," << main.y << " " << main.w << "x" << main.h;

    AtspiAccessible *alert = AwaitA11y("alert", "Tolkara");
    ASSERT_NE(alert, nullptr) << c.name;
    if (c.key) {
        std::vector<A11yNode> nodes;
        WalkA11y(alert, 0, nodes);
        const A11yNode *entry = NodeOf(nodes, "password text", "");
        for (const auto &n : nodes)
            if (n.role == "password text")
                entry = &n;
        ASSERT_NE(entry, nullptr) << A11yTree(nodes);
        EXPECT_TRUE(Has(entry->labelledBy, "Schlüssel:")) << A11yTree(nodes);
        const A11yNode *ok = NodeOf(nodes, "push button", "Ok");
        const A11yNode *cancel = NodeOf(nodes, "push button", "Abbrechen");
        ASSERT_TRUE(ok && cancel) << A11yTree(nodes);
        EXPECT_LT(cancel->box.x, ok->box.x) << "\"Abbrechen\" is not left of \"Ok\"";

        // The keyboard's focus on the requester, as a window manager gives it.
        Tool({"xdotool", "windowfocus", "--sync", req});
        AtspiAccessible *okButton = FindA11y(alert, "push button", "Ok");
        EXPECT_TRUE(Usable(okButton)) << "the entry holds this run's key";
        Tool({"xdotool", "key", "ctrl+a", "BackSpace"});
        EXPECT_TRUE(WaitUntil([&] { return !Usable(okButton); })) << "\"Ok\" usable with no key";
        Tool({"xdotool", "key", "Return"});
        for (int i = 0; i < 6; i++) {
            Tool({"xdotool", "key", "Tab"});
            std::string role;
            WaitUntil([&] {
                // The states as they are now, not as AT-SPI kept them.
                while (g_main_context_iteration(nullptr, FALSE)) {
                }
                atspi_accessible_clear_cache(alert);
                return !(role = FocusedRole(alert)).empty();
            });
            EXPECT_TRUE(role == "password text" || role == "check box" || role == "push button")
                << "Tab stopped on a " << role;
        }
        EXPECT_FALSE(FindWindow("^Tolkara$", 0).empty()) << "Return with no key closed the requester";
        g_object_unref(okButton);
        Tool({"xdotool", "key", "Escape"});
        EXPECT_TRUE(WaitUntil([] { return FindWindow("^Tolkara$", 0).empty(); }));
        Tool({"xdotool", "windowfocus", "--sync", run.id});
        EXPECT_EQ(TempEnv::ReadFile(run.env.ConfigDir() + "/AUTH_KEY"), "0123-e2e-key:fx");
    } else {
        run.CloseRequester(req);
    }
    g_object_unref(alert);
    RunResult end = run.Quit();
    EXPECT_EQ(end.exitCode, 0) << end.Describe();
}

const HigCase kHigCases[] = {
    {"about", {"ctrl+question"}, false},
    {"key", {"alt+p", "s"}, true},
};
INSTANTIATE_TEST_SUITE_P(Requesters, RequesterHig, ::testing::ValuesIn(kHigCases), CaseName());


// ---- undo and redo -------------------------------------------------------------

// What the editor named so holds, read over the accessibility bus.
std::string EditorText(const char *name)
{
    std::string text = "(no editor)";
    if (AtspiAccessible *app = FindA11yApp("tolkara")) {
        if (AtspiAccessible *e = FindA11y(app, "text", name)) {
            if (AtspiText *t = atspi_accessible_get_text_iface(e)) {
                gchar *s = atspi_text_get_text(t, 0, atspi_text_get_character_count(t, nullptr), nullptr);
                text = s ? s : "";
                g_free(s);
                g_object_unref(t);
            }
            g_object_unref(e);
        }
        g_object_unref(app);
    }
    return text;
}

struct UndoCase {
    const char *name;
    const char *redoKey; // Ctrl+Shift+Z or Ctrl+Y
    bool paste;          // the second word pasted, else typed
};
PRINTS_AS_CASE_NAME(UndoCase)

class UndoRedo : public NeedsDesktopTools, public ::testing::WithParamInterface<UndoCase> {};

// Ctrl+Z takes back a typed word, a paste, and the text the program put
// in (a translation); the redo key puts each back.
TEST_P(UndoRedo, TakesBackTypingPastingAndTheProgramsText)
{
    const UndoCase &c = GetParam();
    ProgramRun run;
    START_READABLE(run, {});
    const char *src = "Zu übersetzender Text", *dst = "Übersetzter Text";
    Click(run.id, kVertical.srcX, kVertical.srcY);
    Tool({"xdotool", "type", "--delay", "20", "Hallo "});
    if (c.paste) {
        ASSERT_TRUE(SetClipboard("Welt"));
        Tool({"xdotool", "key", "ctrl+v"});
    } else {
        Tool({"xdotool", "type", "--delay", "20", "Welt"});
    }
    EXPECT_TRUE(WaitUntil([&] { return EditorText(src) == "Hallo Welt"; })) << EditorText(src);
    Tool({"xdotool", "key", "ctrl+z"});
    EXPECT_TRUE(WaitUntil([&] { return EditorText(src) == "Hallo "; }))
        << c.name << ": after undo \"" << EditorText(src) << "\"";
    Tool({"xdotool", "key", c.redoKey});
    EXPECT_TRUE(WaitUntil([&] { return EditorText(src) == "Hallo Welt"; }))
        << c.name << ": after redo \"" << EditorText(src) << "\"";

    // The translation the program put in the target editor.
    Tool({"xdotool", "key", "ctrl+Return"});
    ASSERT_TRUE(run.WaitForTranslations(1));
    EXPECT_TRUE(WaitUntil([&] { return EditorText(dst) == "Hello world"; })) << EditorText(dst);
    Click(run.id, kVertical.dstX, kVertical.dstY);
    Tool({"xdotool", "key", "ctrl+z"});
    EXPECT_TRUE(WaitUntil([&] { return EditorText(dst).empty(); }))
        << c.name << ": the translation stayed: \"" << EditorText(dst) << "\"";
    Tool({"xdotool", "key", c.redoKey});
    EXPECT_TRUE(WaitUntil([&] { return EditorText(dst) == "Hello world"; }))
        << c.name << ": redone \"" << EditorText(dst) << "\"";
    RunResult end = run.Quit();
    EXPECT_EQ(end.exitCode, 0) << end.Describe();
}

const UndoCase kUndoCases[] = {
    {"typed_ctrl_shift_z", "ctrl+shift+z", false},
    {"pasted_ctrl_y", "ctrl+y", true},
};
INSTANTIATE_TEST_SUITE_P(Keys, UndoRedo, ::testing::ValuesIn(kUndoCases), CaseName());


// ---- this run's history --------------------------------------------------------

struct HistoryCase {
    const char *name;
    bool keys; // Alt+Left and Alt+Right, else the menu's items as a screen reader chooses them
};
PRINTS_AS_CASE_NAME(HistoryCase)

class History : public NeedsDesktopTools, public ::testing::WithParamInterface<HistoryCase> {};

// Two translations; a step back shows the first again (its text, its
// translation, its target language), a step forth the second; stepping
// past either end changes nothing.
TEST_P(History, StepsThroughThisRunsTranslations)
{
    const HistoryCase &c = GetParam();
    ProgramRun run;
    START_READABLE(run, {});
    const char *src = "Zu übersetzender Text", *dst = "Übersetzter Text";
    Click(run.id, kVertical.srcX, kVertical.srcY);
    Tool({"xdotool", "type", "--delay", "20", "Hallo Welt"});
    Tool({"xdotool", "key", "ctrl+Return"});
    ASSERT_TRUE(run.WaitForTranslations(1));
    EXPECT_TRUE(WaitUntil([&] { return EditorText(dst) == "Hello world"; })) << EditorText(dst);
    // Another language (the list's second row), another text.
    Tool({"xdotool", "key", "--window", run.id, "ctrl+t", "Down", "Return"});
    Click(run.id, kVertical.srcX, kVertical.srcY);
    Tool({"xdotool", "key", "ctrl+a", "BackSpace"});
    Tool({"xdotool", "type", "--delay", "20", "Guten Tag"});
    Tool({"xdotool", "key", "ctrl+Return"});
    ASSERT_TRUE(run.WaitForTranslations(2));
    auto t = run.Translations();
    const std::string first = t[0].form["target_lang"][0], second = t[1].form["target_lang"][0];
    ASSERT_NE(first, second);
    EXPECT_TRUE(WaitUntil([&] { return !EditorText(dst).empty(); }));
    const std::string secondOut = EditorText(dst);

    auto step = [&](bool back) {
        if (c.keys) {
            Tool({"xdotool", "key", "--window", run.id, back ? "alt+Left" : "alt+Right"});
        } else {
            AtspiAccessible *item =
                AwaitA11y("menu item", back ? "Vorige Übersetzung" : "Nächste Übersetzung");
            ASSERT_NE(item, nullptr);
            AtspiAction *a = atspi_accessible_get_action_iface(item);
            ASSERT_NE(a, nullptr);
            atspi_action_do_action(a, 0, nullptr);
            g_object_unref(a);
            g_object_unref(item);
        }
    };
    step(true);
    EXPECT_TRUE(WaitUntil([&] { return EditorText(src) == "Hallo Welt"; }))
        << c.name << ": back shows \"" << EditorText(src) << "\"";
    EXPECT_EQ(EditorText(dst), "Hello world") << c.name;
    step(true); // nothing before the first
    step(false);
    EXPECT_TRUE(WaitUntil([&] { return EditorText(src) == "Guten Tag"; }))
        << c.name << ": forth shows \"" << EditorText(src) << "\"";
    EXPECT_EQ(EditorText(dst), secondOut) << c.name;
    // The language shown is that translation's: pressing again sends it.
    Tool({"xdotool", "key", "--window", run.id, "ctrl+Return"});
    ASSERT_TRUE(run.WaitForTranslations(3));
    EXPECT_EQ(run.Translations()[2].form["target_lang"][0], second) << c.name;
    RunResult end = run.Quit();
    EXPECT_EQ(end.exitCode, 0) << end.Describe();
}

const HistoryCase kHistoryCases[] = {{"alt_arrows", true}, {"menu_items", false}};
INSTANTIATE_TEST_SUITE_P(Ways, History, ::testing::ValuesIn(kHistoryCases), CaseName());

} // namespace
