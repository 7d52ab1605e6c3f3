// The program in the user's language.  Its German texts are the message
// ids: under C, POSIX and German locales they stand as written, under an
// English locale the English catalogue of the build tree (locale/ beside
// the program, never an installed copy's) gives them in English, and
// LANGUAGE chooses the catalogue as gettext defines it: before LC_ALL,
// LC_MESSAGES and LANG, but never under C or POSIX.  The locales are made
// with localedef into a folder of the suite's own (LOCPATH), so what the
// machine has installed does not matter.
#include <gtest/gtest.h>

#include <atspi/atspi.h>

#include <cstdlib>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "support/a11y.h"
#include "support/cases.h"
#include "support/fake_service.h"
#include "support/run_program.h"
#include "support/tempenv.h"
#include "support/texts.h"
#include "support/xsession.h"

namespace {

// One text as each language shows it.
struct Shown {
    std::string german, english;
    const std::string &In(bool english_) const { return english_ ? english : german; }
};

const Shown kMissingKey = {
    std::string(kMissingKeyText) + "\n",
    "Authentication key missing!\n\nYou get one free of charge by registering at "
    "www.deepl.com,\nand it must be stored in the tooltypes.\n"};
Shown MissingKeyNote(const std::string &configDir)
{
    return {MissingKeyHint(configDir),
            "Note: write the key into the file " + configDir + "/AUTH_KEY or give AUTH_KEY=….\n"};
}
// COUNT against usage_big: the English figures grouped as the locale's
// numbers (LC_NUMERIC) group them; the German ones as they always stood.
Shown Usage(const std::string &figures)
{
    return {"Anzahl übersetzter Zeichen: 1234567 von 1000000000000 möglichen\n",
            "Characters translated: " + figures + " possible\n"};
}
// COUNT against http_456_empty: a failure word and the status's meaning.
const Shown kQuotaUsedUp = {
    "FEHLER: HTTP-Status 456: Kontingent für diesen Abrechnungszeitraum aufgebraucht\n",
    "ERROR: HTTP status 456: quota for this billing period used up\n"};

// The window, read over the accessibility bus: role and name.
struct Widget {
    const char *role;
    Shown name;
};
const Widget kWidgets[] = {
    {"frame", {"Tolkara Übersetzungstool", "Tolkara translation tool"}},
    {"label", {"Quellsprache (erkannt):", "Source language (detected):"}},
    {"label", {"Zielsprache:", "Target language:"}},
    {"push button", {"Übersetzen", "Translate"}},
    {"text", {"Zu übersetzender Text", "Text to translate"}},
    {"text", {"Übersetzter Text", "Translated text"}},
    {"menu", {"Projekt", "Project"}},
    {"menu item", {"Über ...", "About ..."}},
    {"menu item", {"Schlüssel ...", "Key ..."}},
    {"menu item", {"Beenden", "Quit"}},
};
// The requester of a press with nothing to translate.
const Shown kNothingToTranslate = {"Kein Text vorhanden zum Übersetzen !", "No text to translate!"};
const Shown kOk = {"Ok", "OK"};
// GTK's own texts come from GTK's catalogue: the editor's context menu's
// "Select _All", by the language GTK speaks (GTK's German has two words for
// it).
const std::map<std::string, std::vector<std::string>> kSelectAll = {
    {"en", {"Select All"}},
    {"de", {"Alles auswählen", "Alles markieren"}},
    {"fr", {"Tout sélectionner"}}};

struct LocaleCase {
    const char *name;
    std::map<std::string, std::string> env; // the locale's variables, no others
    bool english;
    const char *figures; // the English usage line's figures
    const char *gtk;     // the language of GTK's own texts, where GTK has it
    const char *usage;   // the window's usage line for usage_big
};
PRINTS_AS_CASE_NAME(LocaleCase)

const LocaleCase kLocales[] = {
    {"C", {{"LC_ALL", "C"}}, false, "", "en",
     "1234567 von 1000000000000 Zeichen verbraucht"},
    {"German", {{"LANG", "de_DE.UTF-8"}}, false, "", "de",
     "1.234.567 von 1.000.000.000.000 Zeichen verbraucht"},
    {"English", {{"LANG", "en_US.UTF-8"}}, true, "1,234,567 of 1,000,000,000,000", "en",
     "1,234,567 of 1,000,000,000,000 characters used"},
    {"English_LC_ALL_over_German", {{"LANG", "de_DE.UTF-8"}, {"LC_ALL", "en_US.UTF-8"}}, true,
     "1,234,567 of 1,000,000,000,000", "en",
     "1,234,567 of 1,000,000,000,000 characters used"},
    // English words, German figures.
    {"English_LC_MESSAGES", {{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "en_US.UTF-8"}}, true,
     "1.234.567 of 1.000.000.000.000", "en",
     "1.234.567 of 1.000.000.000.000 characters used"},
    // LANGUAGE: a list, its first language with a catalogue wins (GTK has
    // French, the program English) ...
    {"LANGUAGE_fr_en_under_German", {{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "fr:en"}}, true,
     "1.234.567 of 1.000.000.000.000", "fr",
     "1.234.567 of 1.000.000.000.000 characters used"},
    {"LANGUAGE_de_under_English", {{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "de"}}, false, "", "de",
     "1,234,567 von 1,000,000,000,000 Zeichen verbraucht"},
    // ... but not under C or POSIX.
    {"LANGUAGE_en_under_POSIX", {{"LC_ALL", "POSIX"}, {"LANGUAGE", "en"}}, false, "", "en",
     "1234567 von 1000000000000 Zeichen verbraucht"},
};

// The locales the cases name, made once for the suite.
class Locales : public ::testing::TestWithParam<LocaleCase> {
public:
    static void SetUpTestSuite()
    {
        char tmpl[] = "/tmp/tolkara-locales-XXXXXX";
        if (!mkdtemp(tmpl)) {
            why_ = "no folder for the locales";
            return;
        }
        dir_ = tmpl;
        for (const char *l : {"en_US", "de_DE"}) {
            RunOptions o;
            o.program = "localedef";
            o.args = {"-c", "-i", l, "-f", "UTF-8", dir_ + "/" + l + ".UTF-8"};
            o.timeoutMs = 60000;
            RunResult r = RunProgram(o);
            // localedef may warn (exit code 1) yet write a usable locale.
            if (!TempEnv::Exists(dir_ + "/" + l + ".UTF-8/LC_MESSAGES")) {
                why_ = std::string("localedef cannot make ") + l +
                       ".UTF-8 (the locale definitions come with the package locales): " +
                       r.Describe();
                return;
            }
        }
        if (getenv("DISPLAY"))
            StartA11yBus();
    }
    static void TearDownTestSuite()
    {
        if (!dir_.empty())
        {
            RunOptions o;
            o.program = "rm";
            o.args = {"-rf", dir_};
            RunProgram(o);
        }
        delete bus_;
        bus_ = nullptr;
    }

protected:
    void SetUp() override
    {
        if (!why_.empty())
            GTEST_SKIP() << why_;
    }
    // o with the case's locale and nothing else of the test's own.
    RunOptions InLocale(RunOptions o) const
    {
        for (const char *v : {"LC_ALL", "LC_MESSAGES", "LC_CTYPE", "LC_NUMERIC", "LANG", "LANGUAGE"})
            o.unsetEnv.push_back(v);
        for (const auto &v : GetParam().env)
            o.setEnv[v.first] = v.second;
        o.setEnv["LOCPATH"] = dir_;
        return o;
    }

    // The window cases' session bus, and the accessibility bus it starts:
    // one for the suite, as the accessibility library (atspi_init) keeps
    // its first connection for the process.  Made with the suite's own
    // XDG_RUNTIME_DIR, where the accessibility bus keeps its socket (a
    // case's TempEnv removes its own at the case's end).
    static void StartA11yBus()
    {
        std::string run = dir_ + "/run";
        mkdir(run.c_str(), 0700);
        const char *was = getenv("XDG_RUNTIME_DIR");
        std::string saved = was ? was : "";
        setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
        bus_ = new SessionBus;
        a11yWhy_ = A11yUnavailable(*bus_);
        if (a11yWhy_.empty() && atspi_init() > 1)
            a11yWhy_ = "the accessibility library cannot be started";
        if (was)
            setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }

    TempEnv env;
    static std::string dir_, why_, a11yWhy_;
    static SessionBus *bus_;
};
std::string Locales::dir_, Locales::why_, Locales::a11yWhy_;
SessionBus *Locales::bus_ = nullptr;

// The console: the missing key, COUNT's usage line and a failure.
TEST_P(Locales, TheConsoleSpeaksTheLocalesLanguage)
{
    const bool en = GetParam().english;
    RunOptions o;
    o.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY"};
    RunResult r = RunProgram(InLocale(o));
    EXPECT_EQ(r.exitCode, 20) << r.Describe();
    EXPECT_EQ(r.out, kMissingKey.In(en) + MissingKeyNote(env.ConfigDir()).In(en)) << r.Describe();

    FakeService &svc = SharedFakeService();
    ASSERT_TRUE(svc.Start() && svc.Reset());
    env.WriteFile(env.ConfigDir() + "/AUTH_KEY", "0123-locale-key:fx");
    o.args = {"COUNT", "SERVER=" + svc.BaseUrl()};
    ASSERT_TRUE(svc.SetReply("/v2/usage", "usage_big"));
    r = RunProgram(InLocale(o));
    EXPECT_EQ(r.out, Usage(GetParam().figures).In(en)) << r.Describe();
    ASSERT_TRUE(svc.SetReply("/v2/usage", "http_456_empty"));
    r = RunProgram(InLocale(o));
    EXPECT_EQ(r.out, kQuotaUsedUp.In(en)) << r.Describe();
}

// The window, its requesters and GTK's own texts, as a screen reader reads
// them.
TEST_P(Locales, TheWindowSpeaksTheLocalesLanguage)
{
    const bool en = GetParam().english;
    for (const char *tool : {"Xvfb", "xdotool"})
        if (!OnPath(tool))
            GTEST_SKIP() << tool << " is not installed";
    if (!bus_)
        GTEST_SKIP() << "no display";
    if (!a11yWhy_.empty())
        GTEST_SKIP() << a11yWhy_;
    FakeService &svc = SharedFakeService();
    ASSERT_TRUE(svc.Start() && svc.Reset());
    ASSERT_TRUE(svc.SetReply("/v2/usage", "usage_big"));
    env.WriteFile(env.ConfigDir() + "/AUTH_KEY", "0123-locale-key:fx");
    unsetenv("NO_AT_BRIDGE");
    RunOptions o;
    o.args = {"SERVER=" + svc.BaseUrl()};
    o.setEnv["DBUS_SESSION_BUS_ADDRESS"] = bus_->Address();
    o.timeoutMs = 90000;
    Subprocess prog;
    std::string id;
    ASSERT_TRUE(StartWithWindow(prog, InLocale(o), &id));

    auto walk = [] {
        std::vector<A11yNode> nodes;
        if (AtspiAccessible *app = FindA11yApp("tolkara")) {
            WalkA11y(app, 0, nodes);
            g_object_unref(app);
        }
        return nodes;
    };
    auto shows = [](const std::vector<A11yNode> &nodes, const char *role, const std::string &name) {
        return NodeOf(nodes, role, name) != nullptr;
    };
    std::vector<A11yNode> nodes;
    WaitUntil([&] { return shows(nodes = walk(), "menu item", kWidgets[9].name.In(en)); });
    for (const Widget &w : kWidgets)
        EXPECT_TRUE(shows(nodes, w.role, w.name.In(en)))
            << w.role << " \"" << w.name.In(en) << "\"\n" << A11yTree(nodes);
    // The usage line: its figures grouped as the locale's numbers group.
    EXPECT_TRUE(WaitUntil([&] { return shows(nodes = walk(), "label", GetParam().usage); }))
        << GetParam().usage << "\n" << A11yTree(nodes);

    // The English window for the README (docs/window-english.png), into
    // the folder of the window suite's screenshots.
    if (std::string(GetParam().name) == "English" && OnPath("import")) {
        const char *d = getenv("TOLKARA_SCREENSHOT_DIR");
        std::string bin = TOLKARA_BIN;
        std::string dir = d && *d ? d : bin.substr(0, bin.rfind('/')) + "/screenshots";
        mkdir(dir.c_str(), 0755);
        Tool({"import", "-window", id, dir + "/window-english.png"});
    }

    // Nothing to translate: the requester, in the same language.
    Tool({"xdotool", "key", "--window", id, "ctrl+Return"});
    std::vector<A11yNode> req;
    WaitUntil([&] {
        req.clear();
        for (const A11yNode &n : walk())
            if (n.role == "alert" || !req.empty())
                req.push_back(n);
        return !req.empty() && shows(req, "push button", kOk.In(en));
    });
    ASSERT_FALSE(req.empty()) << "no requester\n" << A11yTree(walk());
    EXPECT_EQ(req[0].description, kNothingToTranslate.In(en)) << A11yTree(req);
    EXPECT_TRUE(shows(req, "push button", kOk.In(en))) << A11yTree(req);
    std::string reqId = FindWindow("^Tolkara$");
    ASSERT_FALSE(reqId.empty());
    Tool({"xdotool", "windowactivate", "--sync", reqId});
    Tool({"xdotool", "key", "Return"});
    ASSERT_TRUE(WaitUntil([] { return FindWindow("^Tolkara$", 0).empty(); }));

    // GTK's own texts follow the locale, from GTK's own catalogue (in
    // English where the system has none for that language): the editor's
    // context menu.
    const A11yNode *source = NodeOf(nodes, "text", kWidgets[4].name.In(en));
    ASSERT_TRUE(source && source->hasBox) << A11yTree(nodes);
    Tool({"xdotool", "mousemove", std::to_string(source->box.x + source->box.width / 2),
          std::to_string(source->box.y + source->box.height / 2), "click", "3"});
    const std::string gtkLang = GetParam().gtk;
    const bool gtkTranslated =
        gtkLang != "en" && TempEnv::Exists("/usr/share/locale/" + gtkLang + "/LC_MESSAGES/gtk30.mo");
    const std::vector<std::string> &selectAll = kSelectAll.at(gtkTranslated ? gtkLang : "en");
    auto menuShown = [&] {
        for (const A11yNode &n : nodes = walk())
            if (n.role == "menu item" && n.showing && Has(selectAll, n.name))
                return true;
        return false;
    };
    EXPECT_TRUE(WaitUntil(menuShown)) << selectAll[0] << "\n" << A11yTree(nodes);
    // Closed again before the window is told to end.
    Tool({"xdotool", "key", "Escape"});
    EXPECT_TRUE(WaitUntil([&] { return !menuShown(); })) << A11yTree(nodes);
    Tool({"xdotool", "windowfocus", "--sync", id});
    Tool({"xdotool", "key", "ctrl+q"});
    RunResult end = prog.Wait();
    EXPECT_EQ(end.exitCode, 0) << end.Describe();
}

INSTANTIATE_TEST_SUITE_P(Locales, Locales, ::testing::ValuesIn(kLocales), CaseName());

} // namespace
