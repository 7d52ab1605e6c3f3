// A whole document from the window, as a person does it: the real program
// on a display of its own with the fake service behind it, "Dokument
// übersetzen ..." chosen with real key presses (Alt+P, D), the file typed
// into the desktop's file chooser, and the progress, the cancel, the
// result line and its buttons read and pressed over the accessibility
// bus as a screen reader does.
#include <gtest/gtest.h>

#include <dirent.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "support/a11y.h"
#include "support/cases.h"
#include "support/fake_service.h"
#include "support/gui_helpers.h"
#include "support/run_program.h"
#include "support/tempenv.h"
#include "support/xsession.h"

namespace {

std::string ScreenshotDir()
{
    const char *d = getenv("TOLKARA_SCREENSHOT_DIR");
    std::string bin = TOLKARA_BIN;
    std::string dir = d && *d ? d : bin.substr(0, bin.rfind('/')) + "/screenshots";
    mkdir(dir.c_str(), 0755);
    return dir;
}

class DocumentWindow : public ProgramOnDisplay {
protected:
    void SetUp() override
    {
        ProgramOnDisplay::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (!OnPath("xclip"))
            GTEST_SKIP() << "xclip is not installed";
        env.WriteFile(env.ConfigDir() + "/AUTH_KEY", "0123-e2e-key:fx");
        docs = env.Root() + "/Dokumente";
        ASSERT_EQ(mkdir(docs.c_str(), 0700), 0);
    }

    // The program against the fake, its window waited for; the file
    // chooser's settings stay in the run (no dconf on a private display).
    void Start(std::map<std::string, std::string> extraEnv = {},
               std::vector<std::string> extraArgs = {})
    {
        RunOptions o;
        o.args = {"SERVER=" + svc.BaseUrl()};
        o.args.insert(o.args.end(), extraArgs.begin(), extraArgs.end());
        o.setEnv = std::move(extraEnv);
        o.setEnv["GSETTINGS_BACKEND"] = "memory";
        o.timeoutMs = 120000;
        ASSERT_TRUE(StartWithWindow(prog, o, &id));
    }
    void Keys(std::vector<std::string> keys)
    {
        std::vector<std::string> args = {"xdotool", "key", "--delay", "60"};
        args.insert(args.end(), keys.begin(), keys.end());
        Tool(args);
    }
    void Type(const std::string &text) { Tool({"xdotool", "type", "--delay", "20", text}); }

    // "Dokument übersetzen ..." from the menu by its keys, the file's path
    // pasted into the chooser's location (Ctrl+L) and taken with Return.
    void PickDocument(const std::string &path)
    {
        ASSERT_FALSE(FocusMainWindow(&prog).empty()) << "the main window lost the focus";
        Keys({"alt+p"});
        ASSERT_TRUE(WaitForPopup(kMenu, true)) << "Alt+P did not open the menu";
        Keys({"d"});
        std::string chooser = FindWindow("^Dokument übersetzen$");
        ASSERT_FALSE(chooser.empty()) << "the file chooser did not open";
        Tool({"xdotool", "windowfocus", "--sync", chooser});
        Keys({"ctrl+l"});
        // Pasted, not typed: on a loaded machine the location's completion,
        // which reads the folders as the letters come, put its own text in
        // place of letters typed meanwhile ("/tmp/tolkara-" was left).
        // Ctrl+A until the location holds the whole path.
        ASSERT_TRUE(SetClipboard(path));
        Keys({"ctrl+v"});
        ASSERT_TRUE(WaitForSelection(path)) << "the location did not take the path";
        // The location's completion may take the first Return: Return
        // until the chooser has gone.
        ASSERT_TRUE(WaitUntil(
            [&] {
                if (VisibleWindows("^Dokument übersetzen$").empty())
                    return true;
                Keys({"Return"});
                return false;
            },
            kWaitMs, 300))
            << "the chooser did not take the file";
    }

    // The program's objects of that role, read until one is named want.
    bool SeeNamed(const std::string &role, const std::string &want, std::string *tree = nullptr)
    {
        std::vector<A11yNode> nodes;
        bool seen = WaitUntil(
            [&] {
                nodes.clear();
                if (AtspiAccessible *app = FindA11yApp("tolkara")) {
                    WalkA11y(app, 0, nodes);
                    g_object_unref(app);
                }
                return Has(NamesOfRole(nodes, role), want);
            },
            kWaitMs, 100);
        if (tree)
            *tree = A11yTree(nodes);
        return seen;
    }

    Subprocess prog;
    std::string id, docs;
};

TEST_F(DocumentWindow, ATextAndAnHtmlFileFromTheMenuWithProgressCancelAndResult)
{
    SessionBus bus;
    std::string why = A11yUnavailable(bus);
    if (!why.empty())
        GTEST_SKIP() << why;
    unsetenv("NO_AT_BRIDGE");
    ASSERT_TRUE(svc.SetReply("/v2/document/{id}", "document_status_translating"));
    env.WriteFile(docs + "/Brief.txt", "Hallo Welt\n");
    env.WriteFile(docs + "/seite.html", "<p>Hallo</p>\n");
    // The desktop's default program for the result and for folders: a
    // stand-in that notes each path it is given.
    std::string apps = env.Root() + "/home/.local/share/applications";
    Tool({"mkdir", "-p", apps});
    env.WriteFile(env.Root() + "/opener",
                  "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + env.Root() + "/opened'\n", 0700);
    env.WriteFile(apps + "/tolkara-test-opener.desktop",
                  "[Desktop Entry]\nType=Application\nName=Opener\nExec=" + env.Root() +
                      "/opener %f\nMimeType=text/html;application/octet-stream;inode/directory;\n");
    env.WriteFile(env.Root() + "/config/mimeapps.list",
                  "[Default Applications]\ntext/html=tolkara-test-opener.desktop\n"
                  "application/octet-stream=tolkara-test-opener.desktop\n"
                  "inode/directory=tolkara-test-opener.desktop\n");

    ASSERT_NO_FATAL_FAILURE(Start({{"DBUS_SESSION_BUS_ADDRESS", bus.Address()}}));
    ASSERT_EQ(atspi_init(), 0);

    // The text file: the service keeps translating, so the bar shows its
    // estimate.  The editors and the button stay usable meanwhile.
    ASSERT_NO_FATAL_FAILURE(PickDocument(docs + "/Brief.txt"));
    std::string tree;
    ASSERT_TRUE(SeeNamed("progress bar", "Wird übersetzt … noch 12 s", &tree)) << tree;
    if (OnPath("import"))
        Tool({"import", "-window", id, ScreenshotDir() + "/document-progress.png"});
    ASSERT_FALSE(FocusMainWindow(&prog).empty());
    Keys({"ctrl+Home"});
    Type("Guten Tag");
    Keys({"ctrl+Return"});
    ASSERT_TRUE(svc.WaitForRequests("/v2/translate", 1)) << "the translate button was held back";
    auto up = svc.RequestsTo("/v2/document");
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].form["file"], std::vector<std::string>{"Hallo Welt\n"});
    EXPECT_EQ(up[0].form["target_lang"], std::vector<std::string>{"AF"}) << "the chooser's language";

    // Escape ends it at once and says that the service may count it.
    auto t0 = std::chrono::steady_clock::now();
    Keys({"Escape"});
    ASSERT_TRUE(SeeNamed("label", "Abgebrochen; der Dienst kann das Dokument trotzdem berechnen.",
                         &tree))
        << tree;
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - t0)
                  .count(),
              5000);
    EXPECT_EQ(TempEnv::Names(docs), (std::set<std::string>{"Brief.txt", "seite.html"}));

    // The HTML file goes through queued and translating to done; the line
    // says where the translation went, with the buttons to open it.
    ASSERT_TRUE(svc.SetReply("/v2/document/{id}", "document_status_progress"));
    ASSERT_NO_FATAL_FAILURE(PickDocument(docs + "/seite.html"));
    std::string result = docs + "/seite (AF).html";
    ASSERT_TRUE(SeeNamed("label", "Übersetzt: " + result, &tree)) << tree;
    EXPECT_EQ(TempEnv::ReadFile(result), "AF:<p>Hallo</p>\n");
    EXPECT_EQ(TempEnv::Names(docs), (std::set<std::string>{"Brief.txt", "seite.html", "seite (AF).html"}));
    // "Öffnen" and "Ordner öffnen" hand the file and its folder to the
    // desktop's default program: here a stand-in that notes what it got.
    for (const char *button : {"Öffnen", "Ordner öffnen"}) {
        ASSERT_TRUE(SeeNamed("push button", button, &tree)) << tree;
        AtspiAccessible *app = FindA11yApp("tolkara");
        ASSERT_NE(app, nullptr);
        AtspiAccessible *b = FindA11y(app, "push button", button);
        g_object_unref(app);
        ASSERT_NE(b, nullptr) << button;
        AtspiAction *act = atspi_accessible_get_action_iface(b);
        ASSERT_NE(act, nullptr) << button;
        EXPECT_TRUE(atspi_action_do_action(act, 0, nullptr)) << button;
        g_object_unref(act);
        g_object_unref(b);
    }
    std::string opened;
    WaitUntil([&] {
        opened = TempEnv::ReadFile(env.Root() + "/opened");
        return opened.find(docs + "\n") != std::string::npos;
    });
    EXPECT_EQ(opened, result + "\n" + docs + "\n");

    ASSERT_FALSE(FocusMainWindow(&prog).empty());
    Keys({"ctrl+q"});
    RunResult end = prog.Wait();
    EXPECT_EQ(end.exitCode, 0) << end.Describe();
}

// A file dropped on the window from another program (a drag source of the
// test's own on the same display, the pointer moved by xdotool) is
// translated as one picked in the chooser.
struct DragSource {
    std::string uri;
    GdkDragContext *drag = nullptr;
    bool ended = false;
};

void OnDragGet(GtkWidget *, GdkDragContext *, GtkSelectionData *data, guint, guint, gpointer p)
{
    auto *src = static_cast<DragSource *>(p);
    gchar *uris[] = {const_cast<gchar *>(src->uri.c_str()), nullptr};
    gtk_selection_data_set_uris(data, uris);
}

// Runs xdotool with args while GTK of this process keeps answering (the
// drag's messages), until it has ended.
void PumpedTool(std::vector<std::string> args)
{
    Subprocess tool;
    RunOptions o;
    o.program = "xdotool";
    o.args = std::move(args);
    ASSERT_TRUE(tool.Start(o));
    PumpUntil([&] { return !tool.Running(); });
    tool.Wait();
}

TEST_F(DocumentWindow, AFileDroppedOnTheWindowIsTranslated)
{
    env.WriteFile(docs + "/Brief.txt", "Hallo\n");
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "GTK cannot open the test's display";

    DragSource src;
    gchar *uri = g_filename_to_uri((docs + "/Brief.txt").c_str(), nullptr, nullptr);
    src.uri = uri;
    g_free(uri);
    GtkWidget *win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget *box = gtk_event_box_new();
    gtk_widget_set_size_request(box, 120, 80);
    gtk_container_add(GTK_CONTAINER(win), box);
    gtk_window_move(GTK_WINDOW(win), 0, 0);
    static const GtkTargetEntry uriList = {const_cast<gchar *>("text/uri-list"), 0, 0};
    gtk_drag_source_set(box, GDK_BUTTON1_MASK, &uriList, 1, GDK_ACTION_COPY);
    g_signal_connect(box, "drag-data-get", G_CALLBACK(OnDragGet), &src);
    g_signal_connect(box, "drag-begin", G_CALLBACK(+[](GtkWidget *, GdkDragContext *c, gpointer p) {
        static_cast<DragSource *>(p)->drag = c;
    }), &src);
    g_signal_connect(box, "drag-end", G_CALLBACK(+[](GtkWidget *, GdkDragContext *, gpointer p) {
        static_cast<DragSource *>(p)->ended = true;
    }), &src);
    gtk_widget_show_all(win);
    ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(win); }));
    int x0 = 0, y0 = 0;
    gdk_window_get_origin(gtk_widget_get_window(box), &x0, &y0);

    // The program's window, where the file is let go.
    RunResult geo = Tool({"xdotool", "getwindowgeometry", "--shell", id});
    int wx = 0, wy = 0, ww = 0, wh = 0;
    for (const char *key : {"X=", "Y=", "WIDTH=", "HEIGHT="}) {
        size_t at = geo.out.find(std::string("\n") + key);
        if (at == std::string::npos && geo.out.rfind(key, 0) == 0)
            at = 0;
        else if (at != std::string::npos)
            at++;
        ASSERT_NE(at, std::string::npos) << geo.out;
        int v = std::stoi(geo.out.substr(at + strlen(key)));
        (key[0] == 'X' ? wx : key[0] == 'Y' ? wy : key[0] == 'W' ? ww : wh) = v;
    }

    ASSERT_NO_FATAL_FAILURE(PumpedTool({"mousemove", "--sync", std::to_string(x0 + 60),
                                        std::to_string(y0 + 40), "mousedown", "1"}));
    // Past the drag threshold, then over the window, until the window has
    // answered that it takes the file.
    for (int step = 1; step <= 4 && !src.drag; step++)
        ASSERT_NO_FATAL_FAILURE(PumpedTool({"mousemove", "--sync", std::to_string(x0 + 60 + 10 * step),
                                            std::to_string(y0 + 40 + 10 * step)}));
    ASSERT_TRUE(PumpUntil([&] { return src.drag != nullptr; })) << "the drag did not begin";
    int step = 0;
    ASSERT_TRUE(PumpUntil([&] {
        // Moved a pixel at a time over the window: each motion asks it again.
        PumpedTool({"mousemove", "--sync", std::to_string(wx + ww / 2 + (step % 2)),
                    std::to_string(wy + wh / 2)});
        step++;
        return gdk_drag_context_get_selected_action(src.drag) == GDK_ACTION_COPY;
    })) << "the window did not take the drag";
    ASSERT_NO_FATAL_FAILURE(PumpedTool({"mouseup", "1"}));
    ASSERT_TRUE(PumpUntil([&] { return src.ended; }));

    std::string result = docs + "/Brief (AF).txt";
    ASSERT_TRUE(WaitUntil([&] { return TempEnv::ReadFile(result) == "AF:Hallo\n"; }))
        << "the dropped file was not translated";
    auto up = svc.RequestsTo("/v2/document");
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].form["file"], std::vector<std::string>{"Hallo\n"});
    gtk_widget_destroy(win);
    ASSERT_FALSE(FocusMainWindow(&prog).empty());
    Keys({"ctrl+q"});
    EXPECT_EQ(prog.Wait().exitCode, 0);
}

// Quitting while a document is on its way (SIGTERM, Ctrl+Q, "Beenden"
// from the menu by its keys) ends the program within a second, and
// nothing of the document is left.
struct QuitCase {
    const char *name;
    std::vector<std::string> keys; // empty: SIGTERM
};
PRINTS_AS_CASE_NAME(QuitCase)

const QuitCase kQuits[] = {
    {"sigterm", {}}, {"ctrl_q", {"ctrl+q"}}, {"menu_beenden", {"alt+p", "b"}}};

class DocumentQuit : public DocumentWindow, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(DocumentQuit, EndsTheFlowAndTheProgramWithinASecond)
{
    const QuitCase &c = GetParam();
    ASSERT_TRUE(svc.SetReply("/v2/document/{id}/result", "no_answer"));
    env.WriteFile(docs + "/Brief.txt", "Hallo\n");
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(PickDocument(docs + "/Brief.txt"));
    ASSERT_TRUE(svc.WaitForRequests("/v2/document/04DE5AD98A02647D83285A36021911C6/result", 1));
    if (!c.keys.empty())
        ASSERT_FALSE(FocusMainWindow(&prog).empty());
    auto t0 = std::chrono::steady_clock::now();
    if (c.keys.empty())
        kill(prog.Pid(), SIGTERM);
    else
        Keys(c.keys);
    RunResult end = prog.Wait();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - t0)
                  .count();
    EXPECT_LT(ms, c.keys.size() > 1 ? 2000 : 1000) << c.name << " (the menu's keys take their time)\n"
                                                  << end.Describe();
    EXPECT_EQ(TempEnv::Names(docs), std::set<std::string>{"Brief.txt"});
}

INSTANTIATE_TEST_SUITE_P(Ways, DocumentQuit, ::testing::ValuesIn(kQuits), CaseName());

// The window's source language, formality and glossary travel with the
// document as with a text (here preset for the run by FROM, TO and
// FORMALITY).
TEST_F(DocumentWindow, TheWindowsChoicesTravelWithTheDocument)
{
    env.WriteFile(docs + "/Brief.txt", "Hello\n");
    ASSERT_NO_FATAL_FAILURE(Start({}, {"FROM=EN", "TO=DE", "FORMALITY=prefer_more"}));
    // Both language lists (targets and sources) have come and been taken.
    ASSERT_TRUE(svc.WaitForRequests("/v2/languages", 2));
    ASSERT_NO_FATAL_FAILURE(PickDocument(docs + "/Brief.txt"));
    ASSERT_TRUE(WaitUntil([&] { return TempEnv::ReadFile(docs + "/Brief (DE).txt") == "DE:Hello\n"; }));
    auto up = svc.RequestsTo("/v2/document");
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].form["target_lang"], std::vector<std::string>{"DE"});
    EXPECT_EQ(up[0].form["source_lang"], std::vector<std::string>{"EN"});
    EXPECT_EQ(up[0].form["formality"], std::vector<std::string>{"prefer_more"});
    EXPECT_TRUE(up[0].form["glossary_id"].empty());
    ASSERT_FALSE(FocusMainWindow(&prog).empty());
    Keys({"ctrl+q"});
    EXPECT_EQ(prog.Wait().exitCode, 0);
}

// SIGTERM while the file chooser is open closes it and ends the program
// within a second too.
TEST_F(DocumentWindow, SigtermWhileTheChooserIsOpenEndsItWithinASecond)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    Keys({"ctrl+o"});
    ASSERT_FALSE(FindWindow("^Dokument übersetzen$").empty()) << "Ctrl+O did not open the chooser";
    auto t0 = std::chrono::steady_clock::now();
    kill(prog.Pid(), SIGTERM);
    RunResult end = prog.Wait();
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - t0)
                  .count(),
              1000)
        << end.Describe();
    EXPECT_TRUE(svc.RequestsTo("/v2/document").empty()) << "a document was sent";
}

} // namespace
