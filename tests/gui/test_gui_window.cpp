// The main window in-process under a display: its layout in both
// arrangements, its texts, chooser and menu; the event table; and the
// translate action against the fake service.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "base/globals.h"
#include "client/langtable.h"
#include "client/mytranslate.h"
#include "gui/mygui.h"
#include "platform/button.h"
#include "platform/chooser.h"
#include "platform/codesets.h"
#include "platform/exec.h"
#include "platform/sys/exec_sys.h"
#include "platform/texteditor.h"
#include "platform/utility.h"
#include "support/gui_helpers.h"
#include "support/cases.h"
#include "support/fake_service.h"
#include "support/langtable_state.h"
#include "support/tempenv.h"

namespace {

// The built-in rows as the program starts with them; each test starts
// from them, as the collection writes into the same table.
const SavedTable kBuiltIn;

void SetEditorAsUser(Object *ed, const char *text)
{
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(IntuitionSysWidget(ed))), text, -1);
}

std::string DisplayText(Object *button)
{
    return gtk_label_get_text(GTK_LABEL(IntuitionSysWidget(button)));
}

std::string Repeat(const char *unit, int n)
{
    std::string s;
    for (int i = 0; i < n; i++)
        s += unit;
    return s;
}

class GuiTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        svc = new FakeService;
        ASSERT_TRUE(svc->Start());
    }
    static void TearDownTestSuite()
    {
        delete svc;
        svc = nullptr;
    }

    void SetUp() override
    {
        ASSERT_NE(svc, nullptr);
        kBuiltIn.Restore();
        mObj = 0;
        gb_defnum = 0;
        gb_defaultlangtxt[0] = gb_hiddenlangtxt[0] = '\0';
        gb_Debug = 0;
        Strlcpy(gb_Server, svc->BaseUrl().c_str(), sizeof gb_Server);
        Strlcpy(gb_AuthKey, "0123-test-key:fx", sizeof gb_AuthKey);
        srcCodeset = CodesetsFindA(nullptr, nullptr);
        destCodeset = CodesetsFind("UTF-8", TAG_DONE);
        ASSERT_TRUE(svc->Reset());
        std::memset(static_cast<void *>(&mGui), 0, sizeof mGui);
        mTrans.mTempTold = false;
        SetSignal(0, SIGBREAKF_CTRL_C); // no break left over from another test
    }
    void TearDown() override
    {
        mGui.CloseWin();
        mGui.DestroyAllObjects();
        gb_Server[0] = '\0';
    }

    // Builds and opens the window as run() does; awaitList: and takes the
    // language list as the event loop does once it has come.
    void Build(ULONG orientation, bool awaitList = true)
    {
        mGui.mOrientation = orientation;
        ASSERT_TRUE(mGui.CreateAllObjects());
        ASSERT_TRUE(mGui.OpenWin());
        ASSERT_TRUE(PumpUntilDrawn(IntuitionSysWidget(mGui.mWinObj)));
        if (awaitList) {
            AwaitList();
            // What the new rows set off is done.
            ASSERT_TRUE(PumpUntil([] { return !gtk_events_pending(); }));
        }
    }
    // Keeps the fixture's list as the last one the service sent: the next
    // Build starts with its rows, as the window sizes of two builds then
    // compare (a list that comes after the map leaves the open window at
    // its size).
    void KeepList(const char *fixture)
    {
        mkdir((env.Root() + "/cache").c_str(), 0700);
        mkdir(env.CacheDir().c_str(), 0700);
        env.WriteFile(env.CacheDir() + "/languages.json",
                      TempEnv::ReadFile(std::string(TOLKARA_FIXTURES) + "/" + fixture + "/body"));
    }
    // The event loop's part in the list: LanguagesArrived when its signal
    // comes (at once when none was started).
    void AwaitList(int ms = 20000)
    {
        if (mGui.LanguageSignal() == 0) {
            mGui.LanguagesArrived();
            return;
        }
        ASSERT_TRUE(PumpUntil([] { return (SetSignal(0, 0) & mGui.LanguageSignal()) != 0; }, ms))
            << "the list request did not end";
        SetSignal(0, mGui.LanguageSignal());
        mGui.LanguagesArrived();
    }
    // The translate requests the fake has seen.
    std::vector<RecordedRequest> Translations() { return svc->RequestsTo("/v2/translate"); }
    void Press(Object *button) { gtk_button_clicked(GTK_BUTTON(IntuitionSysWidget(button))); }
    void CloseGadget() { SendCloseRequest(mGui.mWinObj); }

    TempEnv env;
    static FakeService *svc;
};
FakeService *GuiTest::svc = nullptr;

// ---- layout ----------------------------------------------------------------

struct ArrangementCase {
    const char *name;
    ULONG orientation;
};
PRINTS_AS_CASE_NAME(ArrangementCase)
class Arrangement : public GuiTest, public ::testing::WithParamInterface<ArrangementCase> {};

TEST_P(Arrangement, GroupsStandApartWithEqualSizesAndTheTopRowsKeepTheirHeight)
{
    const ArrangementCase &c = GetParam();
    Build(c.orientation);
    GList *groups = gtk_container_get_children(GTK_CONTAINER(IntuitionSysWidget(mGui.mLayoutObj)));
    ASSERT_EQ(g_list_length(groups), 2u) << c.name;
    GtkWidget *src = GTK_WIDGET(g_list_nth_data(groups, 0));
    GtkWidget *dst = GTK_WIDGET(g_list_nth_data(groups, 1));
    g_list_free(groups);
    EXPECT_STREQ(gtk_frame_get_label(GTK_FRAME(src)), "Zu übersetzender Text:") << c.name;
    EXPECT_STREQ(gtk_frame_get_label(GTK_FRAME(dst)), "Übersetzter Text:") << c.name;
    gfloat xalign = 0;
    gtk_frame_get_label_align(GTK_FRAME(src), &xalign, nullptr);
    EXPECT_FLOAT_EQ(xalign, 0.5f) << c.name;

    GtkAllocation a, b;
    gtk_widget_get_allocation(src, &a);
    gtk_widget_get_allocation(dst, &b);
    if (c.orientation == 1) {
        EXPECT_LE(a.y + a.height, b.y) << c.name << ": source above target";
        EXPECT_EQ(a.height, b.height) << c.name;
        EXPECT_EQ(b.y - (a.y + a.height), 12) << c.name << ": 12 pixels between the groups";
    } else {
        EXPECT_LE(a.x + a.width, b.x) << c.name << ": source left of target";
        EXPECT_EQ(a.width, b.width) << c.name;
        EXPECT_EQ(b.x - (a.x + a.width), 12) << c.name;
    }

    // Made larger, only the editors grow: the rows above them keep their height.
    GtkWidget *display = IntuitionSysOuter(mGui.mDetectedLangGad);
    GtkWidget *win = IntuitionSysWidget(mGui.mWinObj);
    gtk_window_resize(GTK_WINDOW(win), 1100, 900);
    EXPECT_TRUE(PumpUntil([&] {
        return gtk_widget_get_allocated_width(win) == 1100 && gtk_widget_get_allocated_height(win) == 900;
    })) << c.name << ": the window did not take the new size";
    int minH = 0, natH = 0;
    gtk_widget_get_preferred_height(display, &minH, &natH);
    EXPECT_EQ(gtk_widget_get_allocated_height(display), natH) << c.name;
    EXPECT_GT(gtk_widget_get_allocated_height(IntuitionSysOuter(mGui.mSourceEditGad)), 3 * natH) << c.name;

    // Each scroller stands right of its editor and moves the editor's view.
    GtkAllocation ed, sc;
    gtk_widget_get_allocation(IntuitionSysOuter(mGui.mSourceEditGad), &ed);
    gtk_widget_get_allocation(IntuitionSysOuter(mGui.mSourceScrollGad), &sc);
    EXPECT_GE(sc.x, ed.x + ed.width) << c.name;
    EXPECT_EQ(gtk_range_get_adjustment(GTK_RANGE(IntuitionSysWidget(mGui.mTargetScrollGad))),
              gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(IntuitionSysOuter(mGui.mTargetEditGad))))
        << c.name;
}

// Where a widget lies in the window, in the window's pixels.
GdkRectangle InWindow(GtkWidget *w)
{
    GdkRectangle r{0, 0, gtk_widget_get_allocated_width(w), gtk_widget_get_allocated_height(w)};
    gtk_widget_translate_coordinates(w, gtk_widget_get_toplevel(w), 0, 0, &r.x, &r.y);
    return r;
}

// The caption label standing left of a gadget.
GtkWidget *CaptionOf(Object *gadget)
{
    GtkWidget *cell = gtk_widget_get_parent(IntuitionSysOuter(gadget));
    GList *kids = gtk_container_get_children(GTK_CONTAINER(cell));
    GtkWidget *label = GTK_IS_LABEL(kids->data) ? GTK_WIDGET(kids->data) : nullptr;
    g_list_free(kids);
    return label;
}

// The desktop's spacing, measured in the window: 12 pixels around its
// contents and between the groups (above), 6 between a caption and its
// control, between the chooser and the button, between the rows of a group
// and between a group's frame and what it holds; the button as wide as its
// text needs however wide the window; side by side, both editors start at
// the same height.
TEST_P(Arrangement, SpacingFollowsTheDesktopAndTheButtonKeepsItsWidth)
{
    const ArrangementCase &c = GetParam();
    Build(c.orientation);
    GtkWidget *win = IntuitionSysWidget(mGui.mWinObj);
    gtk_window_resize(GTK_WINDOW(win), 1200, 800);
    GtkWidget *button = IntuitionSysOuter(mGui.mTranslateGad);
    ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_allocated_width(IntuitionSysWidget(mGui.mLayoutObj)) > 1000; }))
        << c.name;
    PumpFor(100);

    // The window's contents: the layout below the menu bar.
    GdkRectangle menu = InWindow(IntuitionSysMenuBar(mGui.mWinObj));
    GdkRectangle root = InWindow(gtk_widget_get_parent(IntuitionSysWidget(mGui.mLayoutObj)));
    root.y = menu.y + menu.height;
    GtkWidget *srcGroup = gtk_widget_get_parent(gtk_widget_get_parent(gtk_widget_get_parent(
        IntuitionSysOuter(mGui.mSourceEditGad)))); // editor, its row, the group's box, the frame
    ASSERT_TRUE(GTK_IS_FRAME(srcGroup)) << c.name;
    GdkRectangle frame = InWindow(srcGroup);
    EXPECT_EQ(frame.x - root.x, 12) << c.name << ": left of the contents";
    EXPECT_EQ(frame.y - root.y, 12) << c.name << ": above the contents";

    GdkRectangle caption = InWindow(CaptionOf(mGui.mDetectedLangGad));
    GdkRectangle display = InWindow(IntuitionSysOuter(mGui.mDetectedLangGad));
    EXPECT_EQ(display.x - (caption.x + caption.width), 6) << c.name << ": caption to display";
    GdkRectangle langCaption = InWindow(CaptionOf(mGui.mTargetLangGad));
    GdkRectangle chooser = InWindow(IntuitionSysOuter(mGui.mTargetLangGad));
    GdkRectangle press = InWindow(button);
    EXPECT_EQ(chooser.x - (langCaption.x + langCaption.width), 6) << c.name << ": caption to chooser";
    EXPECT_EQ(press.x - (chooser.x + chooser.width), 6) << c.name << ": chooser to button";

    GdkRectangle editor = InWindow(IntuitionSysOuter(mGui.mSourceEditGad));
    GdkRectangle bar = InWindow(IntuitionSysOuter(mGui.mSourceScrollGad));
    GdkRectangle displayRow = InWindow(gtk_widget_get_parent(gtk_widget_get_parent(IntuitionSysOuter(mGui.mDetectedLangGad))));
    EXPECT_EQ(editor.y - (displayRow.y + displayRow.height), 6) << c.name << ": display row to editor";
    EXPECT_EQ(bar.x, editor.x + editor.width) << c.name << ": the bar stands against its editor";
    // The frame's line is 1 or 2 pixels wide; 6 more lie before the contents.
    EXPECT_GE(caption.x - frame.x, 7) << c.name << ": frame line to the caption";
    EXPECT_LE(caption.x - frame.x, 8) << c.name;
    EXPECT_GE(frame.y + frame.height - (editor.y + editor.height), 7) << c.name << ": editor to frame line";
    EXPECT_GE(frame.x + frame.width - (bar.x + bar.width), 7) << c.name << ": bar to frame line";

    int least = 0, natural = 0;
    gtk_widget_get_preferred_width(button, &least, &natural);
    EXPECT_EQ(press.width, natural) << c.name << ": the button stretched";
    EXPECT_GT(chooser.width, 2 * natural) << c.name << ": the chooser takes the room";

    if (c.orientation == 0) {
        GdkRectangle target = InWindow(IntuitionSysOuter(mGui.mTargetEditGad));
        EXPECT_EQ(editor.y, target.y) << c.name << ": the editors' tops";
        EXPECT_EQ(editor.height, target.height) << c.name;
    }
}

// Made as small as it goes, the window fits a 640 x 480 screen and shows
// every control whole, the button and both editors included, without a
// scrolling view.
TEST_P(Arrangement, TheWindowShrinksToWhatItsContentsNeed)
{
    const ArrangementCase &c = GetParam();
    Build(c.orientation);
    GtkWidget *win = IntuitionSysWidget(mGui.mWinObj);
    int natW = 0, natH = 0;
    gtk_window_get_size(GTK_WINDOW(win), &natW, &natH);
    gtk_window_resize(GTK_WINDOW(win), 1, 1);
    ASSERT_TRUE(PumpUntil([&] {
        int w = 0, h = 0;
        gtk_window_get_size(GTK_WINDOW(win), &w, &h);
        return w < natW && h < natH;
    })) << c.name << ": the window did not shrink from " << natW << "x" << natH;
    PumpFor(200);
    GdkRectangle all = InWindow(win);
    EXPECT_LE(all.width, 640) << c.name;
    EXPECT_LE(all.height, 480) << c.name;
    for (Object *o : {mGui.mTranslateGad, mGui.mTargetLangGad, mGui.mDetectedLangGad,
                      mGui.mSourceEditGad, mGui.mTargetEditGad}) {
        GdkRectangle r = InWindow(IntuitionSysOuter(o));
        EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.width <= all.width && r.y + r.height <= all.height &&
                    r.width > 20 && r.height > 10)
            << c.name << ": " << G_OBJECT_TYPE_NAME(IntuitionSysWidget(o)) << " at " << r.x << "," << r.y
            << " " << r.width << "x" << r.height << " in " << all.width << "x" << all.height;
    }
    EXPECT_EQ(gtk_widget_get_ancestor(IntuitionSysOuter(mGui.mTranslateGad), GTK_TYPE_SCROLLED_WINDOW), nullptr)
        << c.name << ": in a scrolling view";
}

const ArrangementCase kArrangements[] = {{"vertical", 1}, {"horizontal", 0}};
INSTANTIATE_TEST_SUITE_P(Both, Arrangement, ::testing::ValuesIn(kArrangements), CaseName());

// The label that stands left of a gadget.
std::string LabelOf(Object *gadget)
{
    GtkWidget *cell = gtk_widget_get_parent(IntuitionSysOuter(gadget));
    GList *kids = gtk_container_get_children(GTK_CONTAINER(cell));
    std::string s = GTK_IS_LABEL(kids->data) ? gtk_label_get_text(GTK_LABEL(kids->data)) : "(none)";
    g_list_free(kids);
    return s;
}

TEST_F(GuiTest, TextsMenuAndEditorsAsBuilt)
{
    Build(1);
    GtkWidget *win = IntuitionSysWidget(mGui.mWinObj);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(win)), "Tolkara Übersetzungstool");
    EXPECT_STREQ(gtk_window_get_role(GTK_WINDOW(win)), "Tolkara 1.09 (22.02.2025)");
    EXPECT_EQ(DisplayText(mGui.mDetectedLangGad), " ");
    EXPECT_FALSE(GTK_IS_BUTTON(IntuitionSysWidget(mGui.mDetectedLangGad))) << "cannot be pressed";
    EXPECT_FLOAT_EQ(gtk_label_get_xalign(GTK_LABEL(IntuitionSysWidget(mGui.mDetectedLangGad))), 0.0f);
    EXPECT_EQ(LabelOf(mGui.mDetectedLangGad), "Quellsprache (erkannt):");
    EXPECT_EQ(LabelOf(mGui.mTargetLangGad), "Zielsprache:");
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(IntuitionSysWidget(mGui.mTranslateGad))), "> Übersetzen <");
    gchar *tip = gtk_widget_get_tooltip_text(IntuitionSysWidget(mGui.mTranslateGad));
    EXPECT_STREQ(tip, "Übersetzen (Strg+Eingabe)") << "the tooltip names the shortcut";
    g_free(tip);
    EXPECT_TRUE(gtk_text_view_get_editable(GTK_TEXT_VIEW(IntuitionSysWidget(mGui.mSourceEditGad))));
    EXPECT_FALSE(gtk_text_view_get_editable(GTK_TEXT_VIEW(IntuitionSysWidget(mGui.mTargetEditGad))));
    // Focused, the read-only editor shows its caret: where the focus is.
    GtkWidget *target = IntuitionSysWidget(mGui.mTargetEditGad);
    gtk_widget_grab_focus(target);
    // The widget has the focus once its window is active (the display's
    // focus-in, which a loaded machine delivers late).
    EXPECT_TRUE(PumpUntil([&] { return gtk_widget_has_focus(target); }));
    EXPECT_TRUE(gtk_text_view_get_cursor_visible(GTK_TEXT_VIEW(target))) << "the focus is not seen";

    // "Projekt", then "Verlauf" (this run's translations).
    GList *titles = gtk_container_get_children(GTK_CONTAINER(IntuitionSysMenuBar(mGui.mWinObj)));
    ASSERT_EQ(g_list_length(titles), 2u);
    GtkMenuItem *title = GTK_MENU_ITEM(titles->data);
    EXPECT_EQ(ShownText(GTK_MENU_ITEM(titles->next->data)), "Verlauf");
    g_list_free(titles);
    EXPECT_EQ(ShownText(title), "Projekt");
    EXPECT_EQ(MnemonicKey(title), guint(GDK_KEY_p)) << "Alt+P opens it";
    GList *items = gtk_container_get_children(GTK_CONTAINER(gtk_menu_item_get_submenu(title)));
    ASSERT_EQ(g_list_length(items), 5u);
    struct { int index; const char *label; guint key; } want[] = {
        {0, "Über ...", GDK_KEY_question},
        {2, "Dokument übersetzen ...", GDK_KEY_o},
        {4, "Beenden", GDK_KEY_q}};
    for (auto &w : want) {
        GtkWidget *item = GTK_WIDGET(g_list_nth_data(items, w.index));
        EXPECT_EQ(ShownText(GTK_MENU_ITEM(item)), w.label);
        GList *closures = gtk_widget_list_accel_closures(item);
        ASSERT_EQ(g_list_length(closures), 1u) << w.label;
        GClosure *closure = static_cast<GClosure *>(closures->data);
        g_list_free(closures);
        GtkAccelKey *k = gtk_accel_group_find(
            gtk_accel_group_from_accel_closure(closure),
            [](GtkAccelKey *, GClosure *c, gpointer d) -> gboolean { return c == d; }, closure);
        ASSERT_NE(k, nullptr) << w.label;
        EXPECT_EQ(k->accel_key, w.key) << w.label;
        EXPECT_EQ(k->accel_mods, GDK_CONTROL_MASK) << w.label;
    }
    // "Schlüssel ..." after "Über ...", chosen by its own letter; no command key.
    GtkMenuItem *key = GTK_MENU_ITEM(g_list_nth_data(items, 1));
    EXPECT_EQ(ShownText(key), "Schlüssel ...");
    GList *keyClosures = gtk_widget_list_accel_closures(GTK_WIDGET(key));
    EXPECT_EQ(g_list_length(keyClosures), 0u);
    g_list_free(keyClosures);
    std::vector<guint> letters;
    for (int i : {0, 1, 2, 4})
        letters.push_back(MnemonicKey(GTK_MENU_ITEM(g_list_nth_data(items, i))));
    EXPECT_EQ(letters,
              (std::vector<guint>{gdk_unicode_to_keyval(0xFC), GDK_KEY_s, GDK_KEY_d, GDK_KEY_b}))
        << "Ü, S, D, B";
    EXPECT_TRUE(GTK_IS_SEPARATOR_MENU_ITEM(g_list_nth_data(items, 3)));
    // The menu as it opens: every item shown, the bar above "Beenden".
    GtkWidget *menu = gtk_menu_item_get_submenu(title);
    GdkEvent *click = gdk_event_new(GDK_BUTTON_PRESS);
    click->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(title))));
    click->button.button = 1;
    click->button.time = GDK_CURRENT_TIME;
    gdk_event_set_device(click, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_menu_popup_at_widget(GTK_MENU(menu), GTK_WIDGET(title), GDK_GRAVITY_SOUTH_WEST, GDK_GRAVITY_NORTH_WEST, click);
    gdk_event_free(click);
    EXPECT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(menu); })) << "the menu did not open";
    for (GList *l = items; l; l = l->next)
        EXPECT_TRUE(gtk_widget_get_mapped(GTK_WIDGET(l->data))) << G_OBJECT_TYPE_NAME(l->data) << " not shown";
    // The bar stands apart from the items: the theme's line alone, 1 pixel
    // with no room around it, is not seen.
    GtkWidget *bar = GTK_WIDGET(g_list_nth_data(items, 3));
    GtkAllocation above, line, below;
    gtk_widget_get_allocation(GTK_WIDGET(g_list_nth_data(items, 2)), &above);
    gtk_widget_get_allocation(bar, &line);
    gtk_widget_get_allocation(GTK_WIDGET(g_list_nth_data(items, 4)), &below);
    EXPECT_GE(line.y - (above.y + above.height), 6) << "room above the bar";
    EXPECT_GE(below.y - (line.y + line.height), 6) << "room below the bar";
    gtk_menu_popdown(GTK_MENU(menu));
    // Closed, its grab given back, before anything else opens a pop-up.
    EXPECT_TRUE(PumpUntil([&] { return !gtk_widget_get_mapped(menu); })) << "the menu did not close";
    g_list_free(items);

    // No tooltip anywhere but the button's, which names its key, and the
    // one of a tone chooser that is insensitive, which says why: one that
    // pops up where the pointer rests would cover the group titles and the
    // translation.
    std::vector<GtkWidget *> todo{win};
    GtkWidget *button = IntuitionSysWidget(mGui.mTranslateGad);
    auto explainsWhy = [](GtkWidget *w) {
        for (Object *o : {mGui.mFormalityGad, mGui.mGlossaryGad})
            if (w == IntuitionSysWidget(o))
                return !gtk_widget_get_sensitive(w);
        return false;
    };
    while (!todo.empty()) {
        GtkWidget *w = todo.back();
        todo.pop_back();
        EXPECT_EQ(gtk_widget_get_has_tooltip(w), w == button || explainsWhy(w))
            << G_OBJECT_TYPE_NAME(w) << " has a tooltip";
        if (GTK_IS_CONTAINER(w)) {
            GList *kids = gtk_container_get_children(GTK_CONTAINER(w));
            for (GList *l = kids; l; l = l->next)
                todo.push_back(GTK_WIDGET(l->data));
            g_list_free(kids);
        }
    }
}

// ---- chooser entries ----------------------------------------------------------

struct ChooserCase {
    const char *name;
    const char *languagesFixture;
    const char *defaultLang;
    int entries;
    const char *first, *selected;
};
PRINTS_AS_CASE_NAME(ChooserCase)
class ChooserTable : public GuiTest, public ::testing::WithParamInterface<ChooserCase> {};

TEST_P(ChooserTable, EntriesAndPreselection)
{
    const ChooserCase &c = GetParam();
    ASSERT_TRUE(svc->SetReply("/v2/languages", c.languagesFixture)) << c.name;
    Strlcpy(gb_defaultlangtxt, c.defaultLang, sizeof gb_defaultlangtxt);
    Build(1);
    GtkComboBox *combo = GTK_COMBO_BOX(IntuitionSysWidget(mGui.mTargetLangGad));
    GtkTreeModel *model = gtk_combo_box_get_model(combo);
    EXPECT_EQ(gtk_tree_model_iter_n_children(model, nullptr), c.entries) << c.name;
    gchar *active = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(combo));
    EXPECT_STREQ(active, c.selected) << c.name;
    g_free(active);
    if (c.first) {
        GtkTreeIter it;
        ASSERT_TRUE(gtk_tree_model_get_iter_first(model, &it)) << c.name;
        gchar *first = nullptr;
        gtk_tree_model_get(model, &it, 0, &first, -1);
        EXPECT_STREQ(first, c.first) << c.name;
        g_free(first);
    }
}

const ChooserCase kChooserCases[] = {
    // The first row shown is the first by name; the preselection is the
    // table's row 0 all the same.
    {"built_in_rows", "http_500_empty", "", 12, "Czech (Tschechisch)", "English (Englisch)"},
    {"service_106_with_default", "languages_106", "German", 106, "Afrikaans", "German"},
    {"service_empty_list", "languages_empty_list", "", 0, nullptr, nullptr},
};
INSTANTIATE_TEST_SUITE_P(Tables, ChooserTable, ::testing::ValuesIn(kChooserCases), CaseName());

// The pop-up list of the chooser, which GTK keeps to itself.
GtkTreeView *ChooserList(Object *chooser)
{
    AtkObject *acc = gtk_combo_box_get_popup_accessible(GTK_COMBO_BOX(IntuitionSysWidget(chooser)));
    GtkWidget *list = acc ? gtk_accessible_get_widget(GTK_ACCESSIBLE(acc)) : nullptr;
    return list && GTK_IS_TREE_VIEW(list) ? GTK_TREE_VIEW(list) : nullptr;
}

std::vector<std::string> Entries();
std::string ActiveEntry();

// The target chooser shows the rows in another order than the table's:
// a pick of table row `row` as the user makes it, by the row the list
// shows its label in.
void PickTableRow(ULONG row)
{
    GtkComboBox *combo = GTK_COMBO_BOX(IntuitionSysWidget(mGui.mTargetLangGad));
    GtkTreeModel *model = gtk_combo_box_get_model(combo);
    GtkTreeIter it;
    gint shown = 0;
    for (gboolean ok = gtk_tree_model_get_iter_first(model, &it); ok;
         ok = gtk_tree_model_iter_next(model, &it), shown++) {
        gchar *t = nullptr;
        gtk_tree_model_get(model, &it, 0, &t, -1);
        bool same = t && mLangLabels[row] && std::strcmp(t, mLangLabels[row]) == 0;
        g_free(t);
        if (same) {
            gtk_combo_box_set_active(combo, shown);
            return;
        }
    }
    ADD_FAILURE() << "no shown row for table row " << row;
}

// Opened for the first time, the list shows the chosen row, highlighted,
// wherever it lies in the list; so it does when opened again after
// another pick.
TEST_F(GuiTest, TheOpenListShowsTheChosenRow)
{
    ASSERT_TRUE(svc->SetReply("/v2/languages", "languages_106"));
    Strlcpy(gb_defaultlangtxt, "Ukrainian", sizeof gb_defaultlangtxt);
    Build(1);
    GtkComboBox *combo = GTK_COMBO_BOX(IntuitionSysWidget(mGui.mTargetLangGad));
    GtkTreeView *list = ChooserList(mGui.mTargetLangGad);
    ASSERT_NE(list, nullptr);
    for (int pick : {-1, 60}) { // the preselected row, then one picked
        if (pick >= 0)
            gtk_combo_box_set_active(combo, pick);
        const int row = gtk_combo_box_get_active(combo);
        ASSERT_GT(row, 40) << "the chosen row lies far down the list";
        // Under heavy load GTK's pop-up can fail to take the pointer grab
        // and closes again at once: like a user, open it once more (at most
        // once a second) until it stays open and shows the rows.
        GtkTreePath *first = nullptr, *last = nullptr, *cursor = nullptr;
        gint64 nextOpen = 0;
        bool shown = PumpUntil([&] {
            gtk_tree_path_free(first);
            gtk_tree_path_free(last);
            first = last = nullptr;
            if (!gtk_widget_get_mapped(GTK_WIDGET(list))) {
                if (g_get_monotonic_time() >= nextOpen) {
                    gtk_combo_box_popup(combo);
                    nextOpen = g_get_monotonic_time() + G_USEC_PER_SEC;
                }
                return false;
            }
            return gtk_tree_view_get_visible_range(list, &first, &last) &&
                   gtk_tree_path_get_indices(first)[0] <= row && row <= gtk_tree_path_get_indices(last)[0];
        });
        std::string range = first && last ? std::to_string(gtk_tree_path_get_indices(first)[0]) + "-" +
                                                std::to_string(gtk_tree_path_get_indices(last)[0])
                                          : "none";
        EXPECT_TRUE(shown) << "row " << row << " chosen, rows " << range << " shown";
        gtk_tree_view_get_cursor(list, &cursor, nullptr);
        EXPECT_TRUE(cursor && gtk_tree_path_get_indices(cursor)[0] == row) << "row " << row << " not highlighted";
        GtkTreeIter it;
        EXPECT_TRUE(gtk_tree_model_iter_nth_child(gtk_tree_view_get_model(list), &it, nullptr, row) &&
                    gtk_tree_selection_iter_is_selected(gtk_tree_view_get_selection(list), &it))
            << "row " << row << " not selected";
        gtk_tree_path_free(first);
        gtk_tree_path_free(last);
        gtk_tree_path_free(cursor);
        gtk_combo_box_popdown(combo);
        PumpUntil([&] { return !gtk_widget_get_mapped(GTK_WIDGET(list)); });
    }
}

// Names of any length from the service: the chooser shows them shortened
// with an ellipsis, its entries keep the table's label whole, and the
// window stays within the screen (a name of 4000 characters once made it
// wider than X allows).
TEST_F(GuiTest, LongLanguageNamesAreShortenedAndTheWindowFitsTheScreen)
{
    ASSERT_TRUE(svc->SetReply("/v2/languages", "languages_long_names"));
    Build(1);
    GtkWidget *win = IntuitionSysWidget(mGui.mWinObj);
    GdkRectangle screen;
    gdk_monitor_get_workarea(
        gdk_display_get_monitor_at_window(gdk_display_get_default(), gtk_widget_get_window(win)), &screen);
    int w = 0, h = 0;
    gtk_window_get_size(GTK_WINDOW(win), &w, &h);
    EXPECT_LE(w, screen.width);
    EXPECT_LE(h, screen.height);
    GtkWidget *combo = IntuitionSysWidget(mGui.mTargetLangGad);
    EXPECT_LT(gtk_widget_get_allocated_width(combo), screen.width / 2);
    // The button beside the chooser is on the screen.
    GtkAllocation button;
    gtk_widget_get_allocation(IntuitionSysOuter(mGui.mTranslateGad), &button);
    EXPECT_LE(button.x + button.width, w);

    // The name of 4000 characters was cut where it was collected.
    ASSERT_EQ(std::strlen(mLangLabels[2]), static_cast<size_t>(LANG_LABEL_MAX_CHARS));
    GtkTreeModel *model = gtk_combo_box_get_model(GTK_COMBO_BOX(combo));
    GtkTreeIter it;
    bool whole = false; // the rows are shown sorted: any row may hold it
    for (gboolean ok = gtk_tree_model_get_iter_first(model, &it); ok;
         ok = gtk_tree_model_iter_next(model, &it)) {
        gchar *entry = nullptr;
        gtk_tree_model_get(model, &it, 0, &entry, -1);
        whole = whole || (entry && std::strcmp(entry, mLangLabels[2]) == 0);
        g_free(entry);
    }
    EXPECT_TRUE(whole) << "the entry keeps the whole label";
    GList *cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(combo));
    ASSERT_NE(cells, nullptr);
    PangoEllipsizeMode mode = PANGO_ELLIPSIZE_NONE;
    g_object_get(cells->data, "ellipsize", &mode, nullptr);
    g_list_free(cells);
    EXPECT_EQ(mode, PANGO_ELLIPSIZE_END);

    // Chosen, the long name is sent by its code.
    SetEditorAsUser(mGui.mSourceEditGad, "Hallo");
    PickTableRow(2);
    mGui.HandleMsg(true);
    Press(mGui.mTranslateGad);
    mGui.HandleMsg(true);
    auto t = Translations();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].form["target_lang"], std::vector<std::string>{"XB"});
}

// The chooser shows its rows by name in the locale's order, whatever order
// the table has them in (the service's: by code, "Czech, Welsh, Danish");
// a pick is still the table's row, so its code is sent.
struct SortCase {
    const char *name;
    const char *fixture;              // the service's list
    std::vector<std::string> first;   // the rows the chooser shows first
    const char *pick;                 // a label picked as the user does
    const char *code;                 // the target_lang that press sends
};
PRINTS_AS_CASE_NAME(SortCase)
class ChooserOrder : public GuiTest, public ::testing::WithParamInterface<SortCase> {};

TEST_P(ChooserOrder, ShowsTheRowsByNameAndAPickSendsItsCode)
{
    const SortCase &c = GetParam();
    ASSERT_TRUE(svc->SetReply("/v2/languages", c.fixture));
    Build(1);
    std::vector<std::string> shown = Entries(), table;
    for (ULONG i = 0; i < LANG_MAXROWS && mLangLabels[i]; i++)
        table.push_back(mLangLabels[i]);
    ASSERT_FALSE(shown.empty()) << c.name;
    EXPECT_NE(shown, table) << c.name << ": the table's order was sorted already";
    ASSERT_GE(shown.size(), c.first.size()) << c.name;
    EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + c.first.size()), c.first)
        << c.name;
    for (size_t i = 1; i < shown.size(); i++)
        EXPECT_LE(g_utf8_collate(shown[i - 1].c_str(), shown[i].c_str()), 0)
            << c.name << ": \"" << shown[i - 1] << "\" before \"" << shown[i] << "\"";
    std::vector<std::string> a = shown, b = table;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b) << c.name << ": the chooser does not show the table's rows";

    auto at = std::find(shown.begin(), shown.end(), c.pick);
    ASSERT_NE(at, shown.end()) << c.name;
    gtk_combo_box_set_active(GTK_COMBO_BOX(IntuitionSysWidget(mGui.mTargetLangGad)),
                             static_cast<gint>(at - shown.begin()));
    mGui.HandleMsg(true);
    EXPECT_EQ(ActiveEntry(), c.pick) << c.name;
    SetEditorAsUser(mGui.mSourceEditGad, "Hallo");
    Press(mGui.mTranslateGad);
    mGui.HandleMsg(true);
    auto t = Translations();
    ASSERT_EQ(t.size(), 1u) << c.name;
    EXPECT_EQ(t[0].form["target_lang"], std::vector<std::string>{c.code}) << c.name;
    EXPECT_EQ(TempEnv::ReadFile(env.ConfigDir() + "/LAST_LANGUAGE"), std::string(c.code) + "\n")
        << c.name;
}

const SortCase kSortCases[] = {
    {"built_in_rows", "http_500_empty",
     {"Czech (Tschechisch)", "Danish (Dänisch)", "Dutch (Niederländisch)", "English (Englisch)"},
     "French (Französisch)", "FR"},
    {"service_list_by_code", "languages_106", {"Afrikaans", "Albanian", "Arabic"}, "Welsh", "CY"},
};
INSTANTIATE_TEST_SUITE_P(Tables, ChooserOrder, ::testing::ValuesIn(kSortCases), CaseName());

// The languages of the last presses (three at most, the latest first)
// are shown before the others, kept in RECENT_LANGUAGES for the next start;
// a pick alone moves nothing.
TEST_F(GuiTest, TheLanguagesUsedLastComeFirstAlsoAfterARestart)
{
    const std::string file = env.ConfigDir() + "/RECENT_LANGUAGES";
    ASSERT_TRUE(svc->SetReply("/v2/languages", "http_500_empty")); // the built-in rows
    Build(1);
    SetEditorAsUser(mGui.mSourceEditGad, "Hallo");
    for (ULONG row : {3u, 1u, 2u, 3u}) { // French, German, Italian, French
        PickTableRow(row);
        mGui.HandleMsg(true);
        if (Translations().empty()) {
            EXPECT_EQ(Entries().front(), "Czech (Tschechisch)") << "a pick alone moved the rows";
        }
        Press(mGui.mTranslateGad);
        mGui.HandleMsg(true);
        EXPECT_EQ(ActiveEntry(), mLangLabels[row]) << "the choice stays after the reorder";
    }
    auto t = Translations();
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[3].form["target_lang"], std::vector<std::string>{"FR"});
    const std::vector<std::string> first = {"French (Französisch)", "Italian (Italienisch)",
                                            "German (Deutsch)", "Czech (Tschechisch)",
                                            "Danish (Dänisch)"};
    std::vector<std::string> shown = Entries();
    ASSERT_EQ(shown.size(), 12u);
    EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + 5), first);
    EXPECT_EQ(TempEnv::ReadFile(file), "FR IT DE\n");
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The first shown row, picked, is the language used last.
    gtk_combo_box_set_active(GTK_COMBO_BOX(IntuitionSysWidget(mGui.mTargetLangGad)), 1);
    mGui.HandleMsg(true);
    Press(mGui.mTranslateGad);
    mGui.HandleMsg(true);
    t = Translations();
    ASSERT_EQ(t.size(), 5u);
    EXPECT_EQ(t[4].form["target_lang"], std::vector<std::string>{"IT"});

    mGui.CloseWin();
    mGui.DestroyAllObjects();
    mObj = 0;
    Build(1);
    shown = Entries();
    ASSERT_EQ(shown.size(), 12u);
    EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + 4),
              (std::vector<std::string>{"Italian (Italienisch)", "French (Französisch)",
                                        "German (Deutsch)", "Czech (Tschechisch)"}))
        << "after a restart";
}

// What RECENT_LANGUAGES holds at the start, and the rows shown first.
struct RecentCase {
    const char *name;
    std::string kept;
    std::vector<std::string> first; // before the sorted rest ("Czech ...")
};
PRINTS_AS_CASE_NAME(RecentCase)
class KeptRecent : public GuiTest, public ::testing::WithParamInterface<RecentCase> {};

TEST_P(KeptRecent, NamesTheRowsShownFirstOrIsIgnored)
{
    const RecentCase &c = GetParam();
    env.WriteFile(env.ConfigDir() + "/RECENT_LANGUAGES", c.kept);
    ASSERT_TRUE(svc->SetReply("/v2/languages", "http_500_empty")) << c.name; // built-in rows
    Build(1);
    std::vector<std::string> want = c.first;
    want.push_back("Czech (Tschechisch)");
    std::vector<std::string> shown = Entries();
    ASSERT_GE(shown.size(), want.size()) << c.name;
    EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + want.size()), want) << c.name;
    EXPECT_EQ(ActiveEntry(), "English (Englisch)") << c.name << ": the preselection moved";
}

const RecentCase kRecentCases[] = {
    {"three_codes", "PL de SV\n", {"Polish (Polnisch)", "German (Deutsch)", "Swedish (Schwedisch)"}},
    {"without_line_break", "NL", {"Dutch (Niederländisch)"}},
    {"a_code_not_listed_is_left_out", "JA DE\n", {"German (Deutsch)"}},
    {"the_same_code_twice_counts_once", "DE de\n", {"German (Deutsch)"}},
    {"four_codes", "PL DE SV NL\n", {}},
    {"two_blanks", "PL  DE\n", {}},
    {"not_a_code", "PL ../DE\n", {}},
    {"over_long", "PL DE " + std::string(200, 'A') + "\n", {}},
    {"empty", "", {}},
    {"a_nul_inside", std::string("PL\0DE\n", 6), {}},
};
INSTANTIATE_TEST_SUITE_P(Values, KeptRecent, ::testing::ValuesIn(kRecentCases), CaseName());

// However narrow the window, the open list is as wide as its column: a
// long name ends in an ellipsis inside it, not cut off at its edge.
TEST_P(Arrangement, TheOpenListEllipsizesLongNamesInsideItself)
{
    const ArrangementCase &c = GetParam();
    ASSERT_TRUE(svc->SetReply("/v2/languages", "languages_long_names"));
    Build(c.orientation);
    GtkWidget *win = IntuitionSysWidget(mGui.mWinObj);
    int natW = 0, natH = 0;
    gtk_window_get_size(GTK_WINDOW(win), &natW, &natH);
    gtk_window_resize(GTK_WINDOW(win), 1, 1); // as narrow as it goes
    ASSERT_TRUE(PumpUntil([&] {
        int w = 0, h = 0;
        gtk_window_get_size(GTK_WINDOW(win), &w, &h);
        return w < natW;
    })) << c.name;
    ASSERT_TRUE(PumpUntilDrawn(win));
    GtkComboBox *combo = GTK_COMBO_BOX(IntuitionSysWidget(mGui.mTargetLangGad));
    GtkTreeView *list = ChooserList(mGui.mTargetLangGad);
    ASSERT_NE(list, nullptr);
    gtk_combo_box_popup(combo);
    ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(list)); })) << c.name;
    ASSERT_TRUE(PumpUntilDrawn(gtk_widget_get_toplevel(GTK_WIDGET(list)))) << c.name;
    GtkTreeViewColumn *col = gtk_tree_view_get_column(list, 0);
    const int column = gtk_tree_view_column_get_width(col);
    GtkAllocation box;
    gtk_widget_get_allocation(GTK_WIDGET(list), &box);
    EXPECT_GE(box.width, column) << c.name << ": the list cuts its column off";
    GdkRectangle screen;
    gdk_monitor_get_workarea(
        gdk_display_get_monitor_at_window(gdk_display_get_default(), gtk_widget_get_window(win)),
        &screen);
    EXPECT_LE(box.width, screen.width) << c.name;
    // The long row is laid out at the column's width, ending in "…".
    GtkTreeIter it;
    GtkTreeModel *model = gtk_combo_box_get_model(combo);
    ASSERT_TRUE(gtk_tree_model_get_iter_first(model, &it));
    bool longRow = false;
    do {
        gchar *t = nullptr;
        gtk_tree_model_get(model, &it, 0, &t, -1);
        longRow = t && std::strlen(t) > 100;
        g_free(t);
    } while (!longRow && gtk_tree_model_iter_next(model, &it));
    ASSERT_TRUE(longRow) << c.name;
    gtk_tree_view_column_cell_set_cell_data(col, model, &it, FALSE, FALSE);
    GList *cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(col));
    ASSERT_NE(cells, nullptr);
    GtkCellRenderer *cell = GTK_CELL_RENDERER(cells->data);
    g_list_free(cells);
    gchar *text = nullptr;
    PangoEllipsizeMode mode = PANGO_ELLIPSIZE_NONE;
    g_object_get(cell, "text", &text, "ellipsize", &mode, nullptr);
    EXPECT_EQ(mode, PANGO_ELLIPSIZE_END) << c.name;
    PangoLayout *layout = gtk_widget_create_pango_layout(GTK_WIDGET(list), text);
    g_free(text);
    int xpad = 0;
    gtk_cell_renderer_get_padding(cell, &xpad, nullptr);
    pango_layout_set_width(layout, (column - 2 * xpad) * PANGO_SCALE);
    pango_layout_set_ellipsize(layout, mode);
    EXPECT_TRUE(pango_layout_is_ellipsized(layout)) << c.name;
    int w = 0;
    pango_layout_get_pixel_size(layout, &w, nullptr);
    EXPECT_LE(w, box.width) << c.name << ": the shortened name is wider than the list";
    g_object_unref(layout);
    gtk_combo_box_popdown(combo);
    PumpUntil([&] { return !gtk_widget_get_mapped(GTK_WIDGET(list)); });
}

// ---- the list that comes late, the kept list, the failure line -------------------

// The chooser's entries, in order.
std::vector<std::string> Entries() { return ChooserRows(mGui.mTargetLangGad); }

std::string ActiveEntry()
{
    gchar *t = gtk_combo_box_text_get_active_text(
        GTK_COMBO_BOX_TEXT(IntuitionSysWidget(mGui.mTargetLangGad)));
    std::string s = t ? t : "(none)";
    g_free(t);
    return s;
}

// The built-in rows as the chooser shows them: by name (the same order in
// every locale, as each begins with a plain English word).
const std::vector<std::string> kBuiltInLabels = {
    "Czech (Tschechisch)",  "Danish (Dänisch)",      "Dutch (Niederländisch)",
    "English (Englisch)",   "French (Französisch)",  "German (Deutsch)",
    "Hungarian (Ungarisch)", "Italian (Italienisch)", "Polish (Polnisch)",
    "Slovenian (Slovenisch)", "Spanish (Spanisch)",   "Swedish (Schwedisch)",
};

const char kKeptTwo[] =
    "[{\"language\":\"EN-GB\",\"name\":\"English (British)\"},"
    "{\"language\":\"DE\",\"name\":\"German\"}]";

// The service holds the list back: the window is on the screen with the
// built-in rows meanwhile; when the list comes the rows are replaced and
// the list is kept (mode 0600 in a folder of 0700) for the next start.
TEST_F(GuiTest, TheWindowShowsBeforeTheListAndTheListReplacesTheRows)
{
    ASSERT_TRUE(svc->SetReply("/v2/languages", "languages_two"));
    ASSERT_TRUE(svc->HoldAnswers());
    Build(1, false);
    EXPECT_TRUE(mTrans.ErmittleSprachenLaeuft()) << "the list came before the window was mapped";
    EXPECT_EQ(SetSignal(0, 0) & mGui.LanguageSignal(), 0u);
    EXPECT_EQ(Entries(), kBuiltInLabels);
    EXPECT_EQ(ActiveEntry(), "English (Englisch)");
    EXPECT_EQ(InfoLine(mGui.mWinObj), "");

    ASSERT_TRUE(svc->SetDelay(0)); // the list comes now
    AwaitList();
    EXPECT_EQ(Entries(), (std::vector<std::string>{"Bulgarian", "German"}));
    EXPECT_EQ(ActiveEntry(), "Bulgarian");
    EXPECT_EQ(InfoLine(mGui.mWinObj), "");

    const std::string kept = env.CacheDir() + "/languages.json";
    EXPECT_EQ(TempEnv::ReadFile(kept), TempEnv::ReadFile(std::string(TOLKARA_FIXTURES) +
                                                          "/languages_two/body"));
    struct stat st;
    ASSERT_EQ(stat(kept.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(env.CacheDir().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// The next start shows the kept list; when the list fails then, the rows
// stay and one line says why.
TEST_F(GuiTest, TheKeptListFillsTheNextStartAndStaysWhenTheListFails)
{
    ASSERT_TRUE(svc->SetReply("/v2/languages", "languages_two"));
    Build(1);
    ASSERT_EQ(Entries(), (std::vector<std::string>{"Bulgarian", "German"}));
    mGui.CloseWin();
    mGui.DestroyAllObjects();

    kBuiltIn.Restore();
    ASSERT_TRUE(svc->SetReply("/v2/languages", "http_503_empty"));
    testing::internal::CaptureStdout();
    Build(1, false);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"Bulgarian", "German"}))
        << "the kept list is not shown before the list";
    AwaitList();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Entries(), (std::vector<std::string>{"Bulgarian", "German"}));
    EXPECT_EQ(InfoLine(mGui.mWinObj), "Sprachliste nicht erhalten: HTTP-Status 503: Dienst nicht verfügbar, "
                          "bitte später erneut versuchen; es gelten die zuletzt erhaltenen "
                          "Sprachen.");
    EXPECT_NE(out.find("Sprachliste nicht erhalten: HTTP-Status 503"), std::string::npos) << out;

    // Chosen before the failure, a kept row is sent by its code.
    SetEditorAsUser(mGui.mSourceEditGad, "Hallo");
    PickTableRow(1);
    mGui.HandleMsg(true);
    Press(mGui.mTranslateGad);
    mGui.HandleMsg(true);
    auto t = Translations();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].form["target_lang"], std::vector<std::string>{"DE"});
}

// DEBUG=LANG lists the service's table when it comes, not the kept one.
TEST_F(GuiTest, TheLangListingComesWithTheList)
{
    mkdir((env.Root() + "/cache").c_str(), 0700);
    mkdir(env.CacheDir().c_str(), 0700);
    env.WriteFile(env.CacheDir() + "/languages.json", kKeptTwo);
    gb_Debug = DEBUG_LANG;
    ASSERT_TRUE(svc->SetReply("/v2/languages", "languages_two"));
    ASSERT_TRUE(svc->HoldAnswers());
    testing::internal::CaptureStdout();
    Build(1, false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_TRUE(svc->SetDelay(0)); // the list comes now
    testing::internal::CaptureStdout();
    AwaitList();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Eintrag 0 = <BG> = <Bulgarian>\nEintrag 1 = <DE> = <German>\n");
}

// A port on this machine where nothing listens.
int ClosedPort()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) != 0)
        return 9;
    int port = ntohs(a.sin_port);
    close(fd); // never listened on
    return port;
}

// Why the list did not come, in the window's line: the true cause, not
// the parse error the reply gives on the console.
struct FailLineCase {
    const char *name;
    const char *fixture; // null: the service's port is closed
    const char *cause;
    const char *server = nullptr; // a SERVER the program refuses itself
};
PRINTS_AS_CASE_NAME(FailLineCase)
class FailLine : public GuiTest, public ::testing::WithParamInterface<FailLineCase> {};

TEST_P(FailLine, NamesTheCauseAndKeepsTheRows)
{
    const FailLineCase &c = GetParam();
    if (c.server)
        Strlcpy(gb_Server, c.server, sizeof gb_Server);
    else if (c.fixture)
        ASSERT_TRUE(svc->SetReply("/v2/languages", c.fixture)) << c.name;
    else
        Strlcpy(gb_Server, ("http://127.0.0.1:" + std::to_string(ClosedPort())).c_str(),
                sizeof gb_Server);
    testing::internal::CaptureStdout();
    Build(1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Entries(), kBuiltInLabels) << c.name;
    EXPECT_EQ(InfoLine(mGui.mWinObj), std::string("Sprachliste nicht erhalten: ") + c.cause +
                              "; es gelten die zuletzt erhaltenen Sprachen.")
        << c.name;
    if (c.fixture && std::strcmp(c.fixture, "empty_body") == 0)
        EXPECT_EQ(out, "") << c.name << ": an empty reply is not reported on the console";
    else
        EXPECT_NE(out.find(std::string("Sprachliste nicht erhalten: ") + c.cause), std::string::npos)
            << c.name << ": " << out;
}

const FailLineCase kFailLines[] = {
    {"refused_connection", nullptr, "keine Verbindung zum Dienst (Verbindung abgelehnt)"},
    {"http_status_with_message", "http_403_body",
     "Wrong endpoint. Use https://api.deepl.com (HTTP-Status 403: Schlüssel abgelehnt oder "
     "falscher Server)"},
    {"not_a_list", "non_json_body", "keine gültige Sprachliste erhalten"},
    {"empty_reply", "empty_body", "keine Antwort erhalten"},
    // The program's own refusal: whole, the line's own words after it.
    {"refused_server", nullptr,
     "Tolkara: SERVER muss die Form http(s)://Rechner[:Port][/Pfad] haben (Rechner: ein Name in "
     "Kleinbuchstaben, eine IPv4-Adresse wie 127.0.0.1 oder [::1]; Port: 1 bis 65535; Pfad: "
     "Buchstaben, Ziffern und / - _ ~ . ohne //, . oder ..); es wird nichts gesendet.",
     "http://127.0.0.1:"},
};
INSTANTIATE_TEST_SUITE_P(Causes, FailLine, ::testing::ValuesIn(kFailLines), CaseName());

// A pick made while the list is held back: the same language stays chosen
// when the new rows have it, else the rows are preselected afresh.
struct PickCase {
    const char *name;
    int pickedRow; // in the kept list (English (British), German); -1: none
    const char *defaultLang;
    const char *afterwards;
};
PRINTS_AS_CASE_NAME(PickCase)
class PickBeforeTheList : public GuiTest, public ::testing::WithParamInterface<PickCase> {};

TEST_P(PickBeforeTheList, StaysWhenStillListed)
{
    const PickCase &c = GetParam();
    mkdir((env.Root() + "/cache").c_str(), 0700);
    mkdir(env.CacheDir().c_str(), 0700);
    env.WriteFile(env.CacheDir() + "/languages.json", kKeptTwo);
    Strlcpy(gb_defaultlangtxt, c.defaultLang, sizeof gb_defaultlangtxt);
    ASSERT_TRUE(svc->SetReply("/v2/languages", "languages_two"));
    ASSERT_TRUE(svc->HoldAnswers());
    Build(1, false);
    ASSERT_EQ(Entries(), (std::vector<std::string>{"English (British)", "German"})) << c.name;
    if (c.pickedRow >= 0) {
        gtk_combo_box_set_active(GTK_COMBO_BOX(IntuitionSysWidget(mGui.mTargetLangGad)),
                                 c.pickedRow);
        EXPECT_TRUE(mGui.HandleMsg(true));
    }
    ASSERT_TRUE(mTrans.ErmittleSprachenLaeuft()) << c.name << ": the list came too soon";
    ASSERT_TRUE(svc->SetDelay(0)) << c.name; // the list comes now
    AwaitList();
    EXPECT_EQ(Entries(), (std::vector<std::string>{"Bulgarian", "German"})) << c.name;
    EXPECT_EQ(ActiveEntry(), c.afterwards) << c.name;
}

const PickCase kPicks[] = {
    {"picked_and_still_listed", 1, "", "German"},
    {"picked_but_no_longer_listed", 0, "", "Bulgarian"},
    {"picked_over_the_default", 1, "bulgarian", "German"},
    {"not_picked_the_default_applies", -1, "bulgarian", "Bulgarian"},
};
INSTANTIATE_TEST_SUITE_P(Picks, PickBeforeTheList, ::testing::ValuesIn(kPicks), CaseName());

// ---- the remembered target language ------------------------------------------------

// What LAST_LANGUAGE in the settings folder is at the start, and which
// entry the chooser then preselects.
enum class Kept { File, None, Link, Fifo, Folder };
struct KeptCase {
    const char *name;
    Kept kind;
    std::string content;
    const char *defaultLang;
    const char *languagesFixture;
    const char *selected;
};
PRINTS_AS_CASE_NAME(KeptCase)
class KeptLanguage : public GuiTest, public ::testing::WithParamInterface<KeptCase> {};

TEST_P(KeptLanguage, PreselectsTheKeptCodeUnlessTheDefaultApplies)
{
    const KeptCase &c = GetParam();
    const std::string file = env.ConfigDir() + "/LAST_LANGUAGE";
    switch (c.kind) {
    case Kept::File: env.WriteFile(file, c.content); break;
    case Kept::None: break;
    case Kept::Link:
        env.WriteFile("elsewhere", c.content);
        ASSERT_EQ(symlink((env.Root() + "/elsewhere").c_str(), file.c_str()), 0);
        break;
    case Kept::Fifo: ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); break;
    case Kept::Folder: ASSERT_EQ(mkdir(file.c_str(), 0700), 0); break;
    }
    ASSERT_TRUE(svc->SetReply("/v2/languages", c.languagesFixture)) << c.name;
    Strlcpy(gb_defaultlangtxt, c.defaultLang, sizeof gb_defaultlangtxt);
    Build(1);
    gchar *active = gtk_combo_box_text_get_active_text(
        GTK_COMBO_BOX_TEXT(IntuitionSysWidget(mGui.mTargetLangGad)));
    EXPECT_STREQ(active, c.selected) << c.name;
    g_free(active);
    EXPECT_TRUE(mGui.HandleMsg(true));
    if (c.kind == Kept::File) {
        EXPECT_EQ(TempEnv::ReadFile(file), c.content) << c.name << ": the start itself keeps nothing";
    }
}

const KeptCase kKept[] = {
    {"nothing_kept", Kept::None, "", "", "languages_106", "Afrikaans"},
    {"kept_code", Kept::File, "DE\n", "", "languages_106", "German"},
    {"kept_code_any_case_no_newline", Kept::File, "en-us", "", "languages_106", "English (American)"},
    {"default_wins", Kept::File, "DE\n", "greek", "languages_106", "Greek"},
    {"default_not_in_the_list", Kept::File, "DE\n", "Klingon", "languages_106", "German"},
    {"default_for_a_built_in_label", Kept::File, "FR\n", "German (Deutsch)", "http_500_empty",
     "French (Französisch)"},
    {"built_in_rows", Kept::File, "DE\n", "", "http_500_empty", "German (Deutsch)"},
    {"code_no_longer_listed", Kept::File, "XX\n", "", "languages_106", "Afrikaans"},
    {"empty_file", Kept::File, "", "", "languages_106", "Afrikaans"},
    {"too_long", Kept::File, "DE" + std::string(40, 'X'), "", "languages_106", "Afrikaans"},
    {"sixteen_letters", Kept::File, "DEDEDEDEDEDEDEDE\n", "", "languages_106", "Afrikaans"},
    {"control_character", Kept::File, "D\x01E\n", "", "languages_106", "Afrikaans"},
    {"crlf", Kept::File, "DE\r\n", "", "languages_106", "Afrikaans"},
    {"two_lines", Kept::File, "DE\nFR\n", "", "languages_106", "Afrikaans"},
    {"nul_inside", Kept::File, std::string("DE\0FR", 5), "", "languages_106", "Afrikaans"},
    {"symlink", Kept::Link, "DE\n", "", "languages_106", "Afrikaans"},
    {"fifo_never_waited_on", Kept::Fifo, "", "", "languages_106", "Afrikaans"},
    {"folder", Kept::Folder, "", "", "languages_106", "Afrikaans"},
};
INSTANTIATE_TEST_SUITE_P(Files, KeptLanguage, ::testing::ValuesIn(kKept), CaseName());

// A pick keeps its code in LAST_LANGUAGE (mode 0600, through a rename: a
// link there is replaced, its target untouched); the next build of the
// window preselects it.
TEST_F(GuiTest, APickIsKeptForTheNextStart)
{
    const std::string file = env.ConfigDir() + "/LAST_LANGUAGE";
    env.WriteFile("victim", "keep");
    ASSERT_EQ(symlink((env.Root() + "/victim").c_str(), file.c_str()), 0);
    Build(1);
    PickTableRow(3);
    EXPECT_TRUE(mGui.HandleMsg(true));
    const std::string code = mLangIntern[3];
    EXPECT_EQ(TempEnv::ReadFile(file), code + "\n");
    EXPECT_EQ(TempEnv::ReadFile(env.Root() + "/victim"), "keep");
    struct stat st;
    ASSERT_EQ(lstat(file.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    mGui.CloseWin();
    mGui.DestroyAllObjects();
    mObj = 0;
    Build(1);
    uintptr_t row = 0;
    GetAttr(CHOOSER_Selected, mGui.mTargetLangGad, &row);
    EXPECT_EQ(row, 3u);
}

// A settings folder that cannot take the file: the pick works, nothing is
// said, nothing is kept.
TEST_F(GuiTest, AKeepThatCannotBeWrittenIsSilent)
{
    Build(1);
    std::string dir = env.ConfigDir();
    ASSERT_EQ(rmdir(dir.c_str()), 0);
    env.WriteFile(dir, "not a folder");
    RequesterAnswerer answer;
    PickTableRow(2);
    EXPECT_TRUE(mGui.HandleMsg(true));
    EXPECT_TRUE(answer.seen.empty());
    EXPECT_EQ(TempEnv::ReadFile(dir), "not a folder");
}

// ---- the kept window size ------------------------------------------------------------

// The window's size now, in pixels of its inside.
std::pair<int, int> WindowSize()
{
    int w = 0, h = 0;
    gtk_window_get_size(GTK_WINDOW(IntuitionSysWidget(mGui.mWinObj)), &w, &h);
    return {w, h};
}

// The size a run leaves behind opens the next run's window, in both
// arrangements; the kept file says it in pixels.
TEST_P(Arrangement, TheWindowOpensAtTheSizeItWasLeftAt)
{
    const ArrangementCase &c = GetParam();
    const std::string file = env.ConfigDir() + "/WINDOW_SIZE";
    Build(c.orientation);
    const auto natural = WindowSize();
    const int w = natural.first + 57, h = natural.second + 31;
    gtk_window_resize(GTK_WINDOW(IntuitionSysWidget(mGui.mWinObj)), w, h);
    ASSERT_TRUE(PumpUntil([&] { return WindowSize() == std::make_pair(w, h); })) << c.name;
    mGui.CloseWin();
    EXPECT_EQ(TempEnv::ReadFile(file), std::to_string(w) + " " + std::to_string(h) + "\n") << c.name;
    mGui.DestroyAllObjects();
    mObj = 0;
    Build(c.orientation);
    EXPECT_EQ(WindowSize(), std::make_pair(w, h)) << c.name;
}

// What WINDOW_SIZE holds at the start, and whether the window opens at
// that size (else at the size its contents ask for).
struct KeptSizeCase {
    const char *name;
    std::string content;
    bool taken;
};
PRINTS_AS_CASE_NAME(KeptSizeCase)
class KeptSize : public GuiTest, public ::testing::WithParamInterface<KeptSizeCase> {};

TEST_P(KeptSize, OpensAtAKeptSizeThatFitsTheScreen)
{
    const KeptSizeCase &c = GetParam();
    KeepList("languages_106");
    Build(1);
    const auto natural = WindowSize();
    mGui.CloseWin();
    mGui.DestroyAllObjects();
    mObj = 0;
    env.WriteFile(env.ConfigDir() + "/WINDOW_SIZE", c.content);
    Build(1);
    if (c.taken)
        EXPECT_EQ(WindowSize(), std::make_pair(700, 600)) << c.name;
    else
        EXPECT_EQ(WindowSize(), natural) << c.name;
}

const KeptSizeCase kKeptSizes[] = {
    {"kept", "700 600\n", true},
    {"no_line_break", "700 600", true},
    {"zero", "0 600\n", false},
    {"past_what_x_takes", "32768 600\n", false},
    {"sign", "+700 600\n", false},
    {"two_blanks", "700  600\n", false},
    {"crlf", "700 600\r\n", false},
    {"one_number", "700\n", false},
    {"three_numbers", "700 600 5\n", false},
    {"too_long", "700 600" + std::string(20, ' '), false},
    {"empty", "", false},
};
INSTANTIATE_TEST_SUITE_P(Files, KeptSize, ::testing::ValuesIn(kKeptSizes), CaseName());

// The screen is smaller now than the kept size, in width or in height:
// the window opens at the size its contents ask for.
TEST_F(GuiTest, AKeptSizeLargerThanTheScreenIsNotTaken)
{
    KeepList("languages_106");
    Build(1);
    const auto natural = WindowSize();
    GtkWidget *win = IntuitionSysWidget(mGui.mWinObj);
    GdkRectangle area;
    gdk_monitor_get_workarea(gdk_display_get_monitor_at_window(gdk_display_get_default(), gtk_widget_get_window(win)),
                             &area);
    mGui.CloseWin();
    mGui.DestroyAllObjects();
    for (auto size : {std::make_pair(area.width + 1, 600), std::make_pair(700, area.height + 1)}) {
        const std::string kept = std::to_string(size.first) + " " + std::to_string(size.second);
        env.WriteFile(env.ConfigDir() + "/WINDOW_SIZE", kept + "\n");
        mObj = 0;
        Build(1);
        EXPECT_EQ(WindowSize(), natural) << kept << " on a work area of " << area.width << "x" << area.height;
        mGui.CloseWin();
        mGui.DestroyAllObjects();
    }
}

// A kept size smaller than the contents need opens the window as small as
// they allow, never smaller.
TEST_F(GuiTest, AKeptSizeBelowTheContentsIsWidenedToThem)
{
    env.WriteFile(env.ConfigDir() + "/WINDOW_SIZE", "10 10\n");
    Build(1);
    GtkRequisition least;
    gtk_widget_get_preferred_size(IntuitionSysWidget(mGui.mWinObj), &least, nullptr);
    EXPECT_EQ(WindowSize(), std::make_pair(least.width, least.height));
}

// ---- the event table ------------------------------------------------------------

TEST_F(GuiTest, CloseGadgetAndBeendenEndTheRun)
{
    Build(1);
    CloseGadget();
    EXPECT_FALSE(mGui.HandleMsg(true)) << "close gadget";
    EXPECT_TRUE(mGui.HandleMsg(true)) << "nothing pending";

    GtkWidget *bar = IntuitionSysMenuBar(mGui.mWinObj);
    GList *titles = gtk_container_get_children(GTK_CONTAINER(bar));
    GList *items = gtk_container_get_children(
        GTK_CONTAINER(gtk_menu_item_get_submenu(GTK_MENU_ITEM(titles->data))));
    gtk_menu_item_activate(GTK_MENU_ITEM(g_list_nth_data(items, 4)));
    g_list_free(items);
    g_list_free(titles);
    EXPECT_FALSE(mGui.HandleMsg(true)) << "Beenden";
    // The command key does the same.
    gtk_accel_groups_activate(G_OBJECT(IntuitionSysWidget(mGui.mWinObj)), GDK_KEY_q, GDK_CONTROL_MASK);
    EXPECT_FALSE(mGui.HandleMsg(true)) << "Ctrl+Q";
}

TEST_F(GuiTest, AboutShowsTheRequesterAndTheRunGoesOn)
{
    Build(1);
    RequesterAnswerer answer;
    gtk_accel_groups_activate(G_OBJECT(IntuitionSysWidget(mGui.mWinObj)), GDK_KEY_question,
                              GDK_CONTROL_MASK);
    EXPECT_TRUE(mGui.HandleMsg(true));
    ASSERT_EQ(answer.seen.size(), 1u);
    EXPECT_EQ(answer.seen[0].title, "Tolkara");
    EXPECT_EQ(answer.seen[0].body,
              "Tolkara 1.09 (22.02.2025)\n\n© Februar 2026 Tolkara-Team\n\n"
              "Reports: tolkara@example.org\nDownload: https://example.org/tolkara");
    EXPECT_EQ(answer.seen[0].buttons, std::vector<std::string>{"_Ok"});
}

// What GTK and GDK complain about while it lives.
class GtkComplaints {
public:
    GtkComplaints()
    {
        for (const char *domain : {"Gtk", "Gdk", "GLib-GObject"})
            ids_.push_back({domain, g_log_set_handler(domain, GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL),
                                                      Collect, &text_)});
    }
    ~GtkComplaints()
    {
        for (auto &id : ids_)
            g_log_remove_handler(id.first, id.second);
    }
    const std::string &Text() const { return text_; }

private:
    static void Collect(const gchar *domain, GLogLevelFlags, const gchar *message, gpointer text)
    {
        *static_cast<std::string *>(text) += std::string(domain) + ": " + message + "\n";
    }
    std::vector<std::pair<const char *, guint>> ids_;
    std::string text_;
};

// A screen reader chooses the menu's items with their menu closed (there
// may be no pointer or keyboard at all): each does what it does when
// clicked, and GTK has nothing to complain about.
TEST_F(GuiTest, AScreenReaderChoosesMenuItemsWithTheMenuClosed)
{
    Build(1);
    GList *titles = gtk_container_get_children(GTK_CONTAINER(IntuitionSysMenuBar(mGui.mWinObj)));
    GtkWidget *menu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(titles->data));
    g_list_free(titles);
    GList *items = gtk_container_get_children(GTK_CONTAINER(menu));
    GtkWidget *about = GTK_WIDGET(g_list_nth_data(items, 0)), *quit = GTK_WIDGET(g_list_nth_data(items, 4));
    g_list_free(items);
    ASSERT_FALSE(gtk_widget_get_mapped(menu));

    RequesterAnswerer answer;
    GtkComplaints complaints;
    EXPECT_TRUE(atk_action_do_action(ATK_ACTION(gtk_widget_get_accessible(about)), 0));
    PumpFor(100);
    EXPECT_TRUE(mGui.HandleMsg(true));
    ASSERT_EQ(answer.seen.size(), 1u) << "\"Über ...\" did not open the requester";
    EXPECT_EQ(answer.seen[0].title, "Tolkara");
    EXPECT_TRUE(atk_action_do_action(ATK_ACTION(gtk_widget_get_accessible(quit)), 0));
    PumpFor(100);
    EXPECT_FALSE(mGui.HandleMsg(true)) << "\"Beenden\" did not end the run";
    EXPECT_EQ(complaints.Text(), "");
    EXPECT_FALSE(gtk_widget_get_mapped(menu)) << "the menu opened";
}

TEST_F(GuiTest, ACloseThenATranslateInOneBatchStillTranslates)
{
    Build(1);
    SetEditorAsUser(mGui.mSourceEditGad, "Hallo Welt");
    CloseGadget();
    Press(mGui.mTranslateGad);
    EXPECT_FALSE(mGui.HandleMsg(true));
    EXPECT_EQ(Translations().size(), 1u);
    EXPECT_EQ(EditorText(mGui.mTargetEditGad), "Hello world");
}

TEST_F(GuiTest, AChooserChangeEmptiesOnlyTheTargetEditor)
{
    Build(1);
    SetEditorAsUser(mGui.mSourceEditGad, "Hallo");
    SetGadgetAttrs(mGui.mTargetEditGad, mGui.mWindow, nullptr, GA_TEXTEDITOR_Contents, "Hello", TAG_DONE);
    SetGadgetAttrs(mGui.mDetectedLangGad, mGui.mWindow, nullptr, GA_Text, "German", TAG_DONE);
    mGui.HandleMsg(true);
    PickTableRow(3);
    EXPECT_TRUE(mGui.HandleMsg(true));
    EXPECT_EQ(EditorText(mGui.mTargetEditGad), "");
    EXPECT_EQ(EditorText(mGui.mSourceEditGad), "Hallo");
    EXPECT_EQ(DisplayText(mGui.mDetectedLangGad), "German");
    EXPECT_TRUE(Translations().empty()) << "a new choice does not translate";
}

// What the user does warms the translate request (one curl at a time);
// the press then goes through it, and warms the next one.  A window left
// alone warms nothing.
TEST_F(GuiTest, TypingPressingAndPickingWarmThePressAndAWindowLeftAloneDoesNot)
{
    Build(1);
    EXPECT_FALSE(mTrans.WarmWaits()) << "a window just opened warms nothing";
    SetEditorAsUser(mGui.mSourceEditGad, "Hallo");
    mGui.HandleMsg(true);
    ASSERT_TRUE(mTrans.WarmWaits()) << "typing warms";
    const LONG typed = mTrans.mWarmCommand;
    SetEditorAsUser(mGui.mSourceEditGad, "Hallo Welt");
    mGui.HandleMsg(true);
    EXPECT_EQ(mTrans.mWarmCommand, typed) << "one at a time";

    Press(mGui.mTranslateGad);
    mGui.HandleMsg(true);
    EXPECT_EQ(EditorText(mGui.mTargetEditGad), "Hello world");
    auto t = Translations();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].headers["transfer-encoding"], "chunked") << "the press went through the warm curl";
    EXPECT_EQ(t[0].form["text"], std::vector<std::string>{"Hallo Welt"});
    // The next one once the result is on the screen: on its bit, as the
    // event loop takes it.
    EXPECT_FALSE(mTrans.WarmWaits()) << "warmed before the result was painted";
    const ULONG next = 1UL << mGui.mWarmNextSig;
    ASSERT_TRUE(PumpUntil([&] { return (SetSignal(0, 0) & next) != 0; }));
    SetSignal(0, next);
    mGui.WarmUp();
    ASSERT_TRUE(mTrans.WarmWaits()) << "a press warms the next one";
    EXPECT_NE(mTrans.mWarmCommand, typed);

    mTrans.WarmIdle(); // the idle time has passed
    EXPECT_FALSE(mTrans.WarmWaits());
    PickTableRow(3);
    mGui.HandleMsg(true);
    EXPECT_TRUE(mTrans.WarmWaits()) << "picking a language warms";
    EXPECT_EQ(Translations().size(), 1u) << "warming sends nothing";
}

TEST_F(GuiTest, EmptyingTheSourceClearsTheDetectedLanguage)
{
    Build(1);
    SetEditorAsUser(mGui.mSourceEditGad, "Hallo");
    SetGadgetAttrs(mGui.mDetectedLangGad, mGui.mWindow, nullptr, GA_Text, "German", TAG_DONE);
    mGui.HandleMsg(true);
    EXPECT_EQ(DisplayText(mGui.mDetectedLangGad), "German") << "a text that is not empty changes nothing";
    SetEditorAsUser(mGui.mSourceEditGad, "");
    mGui.HandleMsg(true);
    EXPECT_EQ(DisplayText(mGui.mDetectedLangGad), "");
    SetEditorAsUser(mGui.mSourceEditGad, "Neu");
    mGui.HandleMsg(true);
    EXPECT_EQ(DisplayText(mGui.mDetectedLangGad), "") << "typing leaves it empty";
}

// run(): actions made once the window is open, from inside the loop's Wait.
struct RunScript {
    bool translate = false, close = false, brk = false;
};

gboolean RunStep(gpointer data)
{
    auto *s = static_cast<RunScript *>(data);
    if (!mGui.mWindow || !gtk_widget_get_mapped(IntuitionSysWidget(mGui.mWinObj)))
        return G_SOURCE_CONTINUE;
    if (s->translate) {
        SetEditorAsUser(mGui.mSourceEditGad, "Hallo Welt");
        gtk_button_clicked(GTK_BUTTON(IntuitionSysWidget(mGui.mTranslateGad)));
    }
    if (s->close)
        SendCloseRequest(mGui.mWinObj);
    if (s->brk)
        ExecSysRaise(SIGBREAKF_CTRL_C);
    return G_SOURCE_REMOVE;
}

TEST_F(GuiTest, RunEndsOnTheBreakSignalAfterThePendingEvents)
{
    RunScript script{true, false, true};
    g_timeout_add(50, RunStep, &script);
    EXPECT_EQ(mGui.run(1), 0);
    EXPECT_EQ(Translations().size(), 1u) << "the translate press that came with the break";
    EXPECT_EQ(mGui.mWinObj, nullptr);
    EXPECT_EQ(mGui.mModelObj, nullptr);
}

TEST_F(GuiTest, RunEndsOnTheCloseGadget)
{
    RunScript script{false, true, false};
    g_timeout_add(50, RunStep, &script);
    EXPECT_EQ(mGui.run(0), 0);
    EXPECT_EQ(mGui.mWindow, nullptr);
    EXPECT_EQ(mGui.mSigMask, 0u);
}

// A T: that cannot be used is explained once, in a requester at the
// first request that needs it (the language list), and nothing is sent.
TEST_F(GuiTest, ARefusedTIsExplainedOnceInARequester)
{
    ASSERT_EQ(mkdir(env.TDir().c_str(), 0700), 0);
    chmod(env.TDir().c_str(), 0770);
    RequesterAnswerer answer;
    Build(1);
    SetEditorAsUser(mGui.mSourceEditGad, "Hallo");
    mGui.DoTranslate();
    mGui.DoTranslate();
    ASSERT_EQ(answer.seen.size(), 1u);
    EXPECT_EQ(answer.seen[0].body, "FEHLER:\nT: ist nicht nutzbar: der Ordner " + env.TDir() +
                                       " ist für Gruppe oder andere zugänglich (Rechte 770, erlaubt sind nur 700).");
    EXPECT_TRUE(svc->Requests().empty());
    EXPECT_EQ(EditorText(mGui.mTargetEditGad), "");
}

// ---- ending while a translation waits ----------------------------------------------

enum QuitWay { CLOSE_GADGET, MENU_BEENDEN, CTRL_Q, SIGNAL_TERM };
struct QuitCase {
    const char *name;
    QuitWay way;
    bool quitEvent; // the quit itself is an event that HandleMsg sees
};
PRINTS_AS_CASE_NAME(QuitCase)

struct QuitScript {
    FakeService *svc;
    QuitWay way;
    gint64 quitAt = 0; // monotonic µs
};

// A key press as the display would deliver it, through GDK's queue (and so
// through the platform's holding back of input).
void PutKey(GtkWidget *win, guint keyval, GdkModifierType state)
{
    GdkDisplay *display = gtk_widget_get_display(win);
    GdkEvent *ev = gdk_event_new(GDK_KEY_PRESS);
    ev->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(win)));
    ev->key.send_event = TRUE;
    ev->key.time = GDK_CURRENT_TIME;
    ev->key.keyval = keyval;
    ev->key.state = state;
    GdkKeymapKey *keys = nullptr;
    gint n = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &n) && n > 0)
        ev->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
    g_free(keys);
    gdk_event_set_device(ev, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
    gdk_display_put_event(display, ev);
    ev->type = GDK_KEY_RELEASE;
    gdk_display_put_event(display, ev);
    gdk_event_free(ev);
}

gboolean QuitStep(gpointer data)
{
    auto *s = static_cast<QuitScript *>(data);
    if (!IntuitionSysBusy() || s->svc->RequestsTo("/v2/translate").empty())
        return G_SOURCE_CONTINUE;
    GtkWidget *win = IntuitionSysWidget(mGui.mWinObj);
    // Typing meanwhile: held back, handled after the request.
    PutKey(win, GDK_KEY_x, GdkModifierType(0));
    s->quitAt = g_get_monotonic_time();
    switch (s->way) {
    case CLOSE_GADGET: {
        GdkEvent *ev = gdk_event_new(GDK_DELETE);
        ev->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(win)));
        gdk_display_put_event(gtk_widget_get_display(win), ev);
        gdk_event_free(ev);
        break;
    }
    case MENU_BEENDEN: {
        // What a click on "Beenden" in the opened menu does.
        GList *titles = gtk_container_get_children(GTK_CONTAINER(IntuitionSysMenuBar(mGui.mWinObj)));
        GList *items = gtk_container_get_children(
            GTK_CONTAINER(gtk_menu_item_get_submenu(GTK_MENU_ITEM(titles->data))));
        gtk_menu_item_activate(GTK_MENU_ITEM(g_list_nth_data(items, 4)));
        g_list_free(items);
        g_list_free(titles);
        break;
    }
    case CTRL_Q:
        PutKey(win, GDK_KEY_q, GDK_CONTROL_MASK);
        break;
    case SIGNAL_TERM:
        kill(getpid(), SIGTERM);
        break;
    }
    return G_SOURCE_REMOVE;
}

class QuitDuringRequest : public GuiTest, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(QuitDuringRequest, EndsTheRequestAtOnceAndTheRun)
{
    const QuitCase &c = GetParam();
    ExecSysInstallBreakHandlers();
    SetSignal(0, SIGBREAKF_CTRL_C);
    ASSERT_TRUE(svc->SetReply("/v2/translate", "no_answer"));
    Build(1);
    SetEditorAsUser(mGui.mSourceEditGad, "Hallo Welt");
    GtkTextBuffer *buf = gtk_text_view_get_buffer(GTK_TEXT_VIEW(IntuitionSysWidget(mGui.mSourceEditGad)));
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(buf, &end);
    gtk_text_buffer_place_cursor(buf, &end);
    gtk_widget_grab_focus(IntuitionSysWidget(mGui.mSourceEditGad));
    mGui.HandleMsg(true);

    RequesterAnswerer answer;
    QuitScript script{svc, c.way};
    guint step = g_timeout_add(20, QuitStep, &script);
    Press(mGui.mTranslateGad);
    bool running = mGui.HandleMsg(true);
    gint64 endedAt = g_get_monotonic_time();
    if (!script.quitAt)
        g_source_remove(step);
    ASSERT_NE(script.quitAt, 0) << c.name << ": the request ended before the quit";
    long ms = static_cast<long>((endedAt - script.quitAt) / 1000);
    EXPECT_LT(ms, 1000) << c.name << ": the request ended " << ms << " ms after the quit";
    EXPECT_EQ(running, !c.quitEvent) << c.name;
    EXPECT_TRUE(SetSignal(0, SIGBREAKF_CTRL_C) & SIGBREAKF_CTRL_C) << c.name << ": the run is to end";
    EXPECT_TRUE(answer.seen.empty()) << c.name << ": a requester for the abandoned request: "
                                     << answer.seen[0].body;
    EXPECT_EQ(EditorText(mGui.mTargetEditGad), "") << c.name;
    PumpUntil([&] { return EditorText(mGui.mSourceEditGad) == "Hallo Weltx"; });
    EXPECT_EQ(EditorText(mGui.mSourceEditGad), "Hallo Weltx") << c.name << ": the typing made meanwhile";
    EXPECT_EQ(Translations().size(), 1u) << c.name;
}

const QuitCase kQuitCases[] = {
    {"close_gadget", CLOSE_GADGET, true},
    {"menu_beenden", MENU_BEENDEN, true},
    {"ctrl_q", CTRL_Q, true},
    {"sigterm", SIGNAL_TERM, false},
};
INSTANTIATE_TEST_SUITE_P(Ways, QuitDuringRequest, ::testing::ValuesIn(kQuitCases), CaseName());

// ---- while a request runs: progress, dropped presses, Escape -------------------------

// A click of the mouse's first button on the push button, through GDK's
// queue as the display would deliver it.
void PutClick(GtkWidget *button)
{
    GdkDisplay *display = gtk_widget_get_display(button);
    GdkEvent *ev = gdk_event_new(GDK_BUTTON_PRESS);
    ev->button.window = GDK_WINDOW(g_object_ref(gtk_button_get_event_window(GTK_BUTTON(button))));
    ev->button.send_event = TRUE;
    ev->button.time = GDK_CURRENT_TIME;
    ev->button.x = ev->button.y = 4;
    ev->button.button = 1;
    gdk_event_set_device(ev, gdk_seat_get_pointer(gdk_display_get_default_seat(display)));
    gdk_display_put_event(display, ev);
    ev->type = GDK_BUTTON_RELEASE;
    ev->button.state = GDK_BUTTON1_MASK;
    gdk_display_put_event(display, ev);
    gdk_event_free(ev);
}

// The spinner that turns on the button (beside it in its parent), or null.
GtkWidget *SpinnerBeside(GtkWidget *button)
{
    GtkWidget *box = gtk_widget_get_parent(button);
    GList *kids = GTK_IS_CONTAINER(box) ? gtk_container_get_children(GTK_CONTAINER(box)) : nullptr;
    GtkWidget *found = nullptr;
    for (GList *l = kids; l; l = l->next)
        if (GTK_IS_SPINNER(l->data))
            found = GTK_WIDGET(l->data);
    g_list_free(kids);
    return found;
}

bool Spinning(GtkWidget *spinner)
{
    gboolean active = FALSE;
    g_object_get(spinner, "active", &active, nullptr);
    return active && gtk_widget_get_visible(spinner);
}

// Counts the times a widget is laid out elsewhere or at another size
// than where it stood when this began.
struct Moves {
    explicit Moves(GtkWidget *w) : widget(w)
    {
        gtk_widget_get_allocation(w, &at);
        id = g_signal_connect(w, "size-allocate", G_CALLBACK(OnAllocate), this);
    }
    ~Moves() { g_signal_handler_disconnect(widget, id); }
    static void OnAllocate(GtkWidget *, GdkRectangle *a, gpointer data)
    {
        auto *m = static_cast<Moves *>(data);
        if (a->x != m->at.x || a->y != m->at.y || a->width != m->at.width || a->height != m->at.height)
            m->count++;
    }
    GtkWidget *widget;
    GtkAllocation at;
    gulong id;
    int count = 0;
};

// Runs act once from inside the wait of a translate request: when the
// fake has the request and the window holds input back.  The fake holds
// its answers from the start (HoldAnswers), so the request lasts as long
// as the case needs and no longer: once act ran and the input it put on
// the display's queue has been taken (held back or dropped), the answer
// is let go.
class WhileBusy {
public:
    WhileBusy(FakeService *svc, std::function<void()> act) : svc_(svc), act_(std::move(act))
    {
        held_ = svc_->HoldAnswers();
        EXPECT_TRUE(held_) << "the fake did not hold its answers";
        id_ = g_timeout_add(20, &WhileBusy::Tick, this);
    }
    ~WhileBusy()
    {
        if (id_)
            g_source_remove(id_);
        Release();
    }
    WhileBusy(const WhileBusy &) = delete;
    WhileBusy &operator=(const WhileBusy &) = delete;
    bool done = false;
    gint64 at = 0; // when act ran, monotonic µs

private:
    void Release()
    {
        if (held_) {
            EXPECT_TRUE(svc_->SetDelay(0)) << "the fake did not let its answers go";
        }
        held_ = false;
    }
    static gboolean Tick(gpointer data)
    {
        auto *self = static_cast<WhileBusy *>(data);
        if (!self->done) {
            if (!IntuitionSysBusy())
                return G_SOURCE_CONTINUE;
            if (self->svc_->RequestsTo("/v2/translate").empty())
                return G_SOURCE_CONTINUE;
            self->at = g_get_monotonic_time();
            self->act_();
            self->done = true;
            return G_SOURCE_CONTINUE;
        }
        if (GdkEvent *ev = gdk_display_peek_event(gdk_display_get_default())) {
            gdk_event_free(ev);
            return G_SOURCE_CONTINUE;
        }
        self->Release();
        self->id_ = 0;
        return G_SOURCE_REMOVE;
    }
    FakeService *svc_;
    std::function<void()> act_;
    guint id_ = 0;
    bool held_ = false;
};

TEST_F(GuiTest, ALongRequestShowsASpinnerAndLocksTheButtonAQuickOneShowsNothing)
{
    Build(1);
    GtkWidget *button = IntuitionSysWidget(mGui.mTranslateGad);
    GtkWidget *spinner = SpinnerBeside(button);
    ASSERT_NE(spinner, nullptr) << "no spinner beside the button";
    EXPECT_FALSE(Spinning(spinner)) << "before a request";
    // The spinner turns in its own room: the chooser and the button stay
    // where they are, as large as they are, before, during and after.
    Moves chooserMoves(IntuitionSysWidget(mGui.mTargetLangGad)), buttonMoves(button);

    // A request that ends at once (well within 100 ms): nothing to see.
    SetEditorAsUser(mGui.mSourceEditGad, "Hallo Welt");
    Press(mGui.mTranslateGad);
    mGui.HandleMsg(true);
    ASSERT_EQ(Translations().size(), 1u);
    EXPECT_FALSE(Spinning(spinner)) << "a quick request showed the spinner";

    bool sensitive = true, spinning = false;
    WhileBusy during(svc, [&] {
        sensitive = gtk_widget_is_sensitive(button);
        spinning = Spinning(spinner);
    });
    Press(mGui.mTranslateGad);
    mGui.HandleMsg(true);
    ASSERT_TRUE(during.done) << "the request ended before it was looked at";
    EXPECT_FALSE(sensitive) << "the button could be pressed while the request ran";
    EXPECT_TRUE(spinning) << "no spinner while the request ran";
    PumpUntilDrawn(IntuitionSysWidget(mGui.mWinObj));
    EXPECT_EQ(chooserMoves.count, 0) << "the chooser moved or changed its size";
    EXPECT_EQ(buttonMoves.count, 0) << "the button moved or changed its size";
    EXPECT_TRUE(gtk_widget_is_sensitive(button)) << "afterwards";
    EXPECT_FALSE(Spinning(spinner)) << "afterwards";
    EXPECT_EQ(EditorText(mGui.mTargetEditGad), "Hello world");
}

// The spinner turns by steps of its own while a request runs: the window
// is painted again for them, but nothing asks GTK for a frame at every
// refresh (an animation of the theme would, and a result coming meanwhile
// would wait for the next of those frames to be painted).
TEST_F(GuiTest, TheSpinnerTurnsWithoutAFrameAtEveryRefresh)
{
    Build(1);
    GtkWidget *button = IntuitionSysWidget(mGui.mTranslateGad);
    GtkWidget *spinner = SpinnerBeside(button);
    ASSERT_NE(spinner, nullptr) << "no spinner beside the button";
    GdkFrameClock *clock = gtk_widget_get_frame_clock(gtk_widget_get_toplevel(button));
    ASSERT_NE(clock, nullptr);
    int updates = 0, paints = 0;
    gulong u = g_signal_connect_swapped(clock, "update", G_CALLBACK(+[](int *n) { (*n)++; }), &updates);
    gulong p = g_signal_connect_swapped(clock, "paint", G_CALLBACK(+[](int *n) { (*n)++; }), &paints);

    bool turned = false;
    int updatesMeanwhile = -1;
    WhileBusy during(svc, [&] {
        // The spinner's first frames (shown, the row laid out) past, then
        // six more paints: its steps.
        PumpUntil([&] { return paints >= 4; });
        updates = 0;
        const int from = paints;
        turned = PumpUntil([&] { return paints >= from + 6; });
        updatesMeanwhile = updates;
    });
    SetEditorAsUser(mGui.mSourceEditGad, "Hallo Welt");
    Press(mGui.mTranslateGad);
    mGui.HandleMsg(true);
    g_signal_handler_disconnect(clock, u);
    g_signal_handler_disconnect(clock, p);
    ASSERT_TRUE(during.done) << "the request ended before it was looked at";
    EXPECT_TRUE(turned) << "the spinner was not painted again while it showed";
    EXPECT_EQ(updatesMeanwhile, 0) << "an animation asked for frames while the spinner turned";
    EXPECT_EQ(EditorText(mGui.mTargetEditGad), "Hello world");
}

// One press while a request runs, of any kind: it is dropped, and only
// the first request is sent.  Typing made meanwhile is kept.
enum PressKind { CTRL_RETURN, CTRL_KP_ENTER, CLICK, SPACE_ON_BUTTON, RETURN_ON_BUTTON };
struct DropCase {
    const char *name;
    PressKind kind;
};
PRINTS_AS_CASE_NAME(DropCase)
class DroppedPress : public GuiTest, public ::testing::WithParamInterface<DropCase> {};

TEST_P(DroppedPress, IsNotReplayedAfterTheRequest)
{
    const DropCase &c = GetParam();
    Build(1);
    GtkWidget *win = IntuitionSysWidget(mGui.mWinObj);
    GtkWidget *button = IntuitionSysWidget(mGui.mTranslateGad);
    SetEditorAsUser(mGui.mSourceEditGad, "Hallo Welt");
    GtkTextBuffer *buf = gtk_text_view_get_buffer(GTK_TEXT_VIEW(IntuitionSysWidget(mGui.mSourceEditGad)));
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(buf, &end);
    gtk_text_buffer_place_cursor(buf, &end);
    bool onButton = c.kind == SPACE_ON_BUTTON || c.kind == RETURN_ON_BUTTON;
    gtk_widget_grab_focus(onButton ? button : IntuitionSysWidget(mGui.mSourceEditGad));
    mGui.HandleMsg(true);

    // The same press with nothing running is a press.
    auto press = [&] {
        switch (c.kind) {
        case CTRL_RETURN: PutKey(win, GDK_KEY_Return, GDK_CONTROL_MASK); break;
        case CTRL_KP_ENTER: PutKey(win, GDK_KEY_KP_Enter, GDK_CONTROL_MASK); break;
        case CLICK: PutClick(button); break;
        case SPACE_ON_BUTTON: PutKey(win, GDK_KEY_space, GdkModifierType(0)); break;
        case RETURN_ON_BUTTON: PutKey(win, GDK_KEY_Return, GdkModifierType(0)); break;
        }
    };
    press();
    ASSERT_TRUE(PumpUntil([&] { return mGui.HandleMsg(true) && !Translations().empty(); }, 5000))
        << c.name << ": not a press";
    svc->Clear();
    // A click gave the button the focus; the typing goes to the editor.
    gtk_widget_grab_focus(onButton ? button : IntuitionSysWidget(mGui.mSourceEditGad));

    WhileBusy during(svc, [&] {
        press();
        if (!onButton)
            PutKey(win, GDK_KEY_x, GdkModifierType(0));
    });
    Press(mGui.mTranslateGad);
    // The input held back is handed on when the request ends, and what it
    // queues is handled in the same call.
    mGui.HandleMsg(true);
    ASSERT_TRUE(during.done) << c.name << ": the request ended before the press";
    EXPECT_EQ(Translations().size(), 1u) << c.name << ": the press made meanwhile sent again";
    if (!onButton) {
        EXPECT_EQ(EditorText(mGui.mSourceEditGad), "Hallo Weltx") << c.name << ": the typing made meanwhile";
    }
}

const DropCase kDropCases[] = {
    {"ctrl_return", CTRL_RETURN},
    {"ctrl_keypad_enter", CTRL_KP_ENTER},
    {"click", CLICK},
    {"space_on_the_button", SPACE_ON_BUTTON},
    {"return_on_the_button", RETURN_ON_BUTTON},
};
INSTANTIATE_TEST_SUITE_P(Presses, DroppedPress, ::testing::ValuesIn(kDropCases), CaseName());

// Escape during a request ends curl at once (the fake never answers),
// says nothing, puts back what the target editor and the display showed,
// and the window goes on: the next press translates.
TEST_F(GuiTest, EscapeStopsTheRequestAndLeavesTheWindowAsBeforeThePress)
{
    ExecSysInstallBreakHandlers();
    Build(1);
    SetEditorAsUser(mGui.mSourceEditGad, "Hallo Welt");
    Press(mGui.mTranslateGad);
    mGui.HandleMsg(true);
    ASSERT_EQ(EditorText(mGui.mTargetEditGad), "Hello world");
    ASSERT_EQ(DisplayText(mGui.mDetectedLangGad), "German");

    ASSERT_TRUE(svc->SetReply("/v2/translate", "no_answer"));
    RequesterAnswerer answer;
    GtkWidget *win = IntuitionSysWidget(mGui.mWinObj);
    WhileBusy during(svc, [&] { PutKey(win, GDK_KEY_Escape, GdkModifierType(0)); });
    Press(mGui.mTranslateGad);
    bool running = mGui.HandleMsg(true);
    gint64 endedAt = g_get_monotonic_time();
    ASSERT_TRUE(during.done) << "the request ended before Escape";
    long ms = static_cast<long>((endedAt - during.at) / 1000);
    EXPECT_LT(ms, 1000) << "the request ended " << ms << " ms after Escape";
    EXPECT_TRUE(running) << "Escape ended the run";
    EXPECT_EQ(SetSignal(0, 0) & (SIGBREAKF_CTRL_C | SIGBREAKF_CTRL_D), 0u) << "a signal left set";
    EXPECT_TRUE(answer.seen.empty()) << "a requester for the stopped request: " << answer.seen[0].body;
    EXPECT_EQ(EditorText(mGui.mTargetEditGad), "Hello world");
    EXPECT_EQ(DisplayText(mGui.mDetectedLangGad), "German");
    EXPECT_TRUE(gtk_widget_is_sensitive(IntuitionSysWidget(mGui.mTranslateGad)));

    svc->ResetReplies();
    SetEditorAsUser(mGui.mSourceEditGad, "Hallo");
    Press(mGui.mTranslateGad);
    mGui.HandleMsg(true);
    EXPECT_EQ(Translations().size(), 3u);
    EXPECT_EQ(EditorText(mGui.mTargetEditGad), "Hello world") << "the next press";
}

// The window's close request and a press of the translate button come in
// one batch from the display (as a click on the close gadget and Ctrl+Return
// made together): the translation is carried out, then the run ends.
gboolean CloseAndPressStep(gpointer)
{
    if (!mGui.mWindow || !gtk_widget_get_mapped(IntuitionSysWidget(mGui.mWinObj)))
        return G_SOURCE_CONTINUE;
    GtkWidget *win = IntuitionSysWidget(mGui.mWinObj);
    SetEditorAsUser(mGui.mSourceEditGad, "Hallo Welt");
    GdkEvent *ev = gdk_event_new(GDK_DELETE);
    ev->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(win)));
    gdk_display_put_event(gtk_widget_get_display(win), ev);
    gdk_event_free(ev);
    PutKey(win, GDK_KEY_Return, GDK_CONTROL_MASK);
    return G_SOURCE_REMOVE;
}

TEST_F(GuiTest, ACloseAndAPressInOneBatchOfTheDisplayTranslateThenEnd)
{
    g_timeout_add(50, CloseAndPressStep, nullptr);
    EXPECT_EQ(mGui.run(1), 0);
    EXPECT_EQ(Translations().size(), 1u) << "the press that came with the close request";
}

// ---- the translate action ---------------------------------------------------------

TEST_F(GuiTest, TranslationShownWithTheDetectedLanguage)
{
    Build(1);
    SetEditorAsUser(mGui.mSourceEditGad, "Hallo Welt");
    PickTableRow(2);
    mGui.HandleMsg(true);
    Press(mGui.mTranslateGad);
    mGui.HandleMsg(true);
    EXPECT_EQ(EditorText(mGui.mTargetEditGad), "Hello world");
    EXPECT_EQ(DisplayText(mGui.mDetectedLangGad), "German");
    uintptr_t changed = 1;
    GetAttr(GA_TEXTEDITOR_HasChanged, mGui.mSourceEditGad, &changed);
    EXPECT_EQ(changed, 0u);
    auto t = Translations();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].form["text"], std::vector<std::string>{"Hallo Welt"});
    EXPECT_EQ(t[0].form["target_lang"], std::vector<std::string>{mLangIntern[2]});
}

// ---- the usage line ----------------------------------------------------------

// The usage line at the window's foot: asked in the background after the
// list, shown with the service's figures, and after each press brought up
// to date from the reply's billed_characters without asking again.  A
// failing query shows no line and says nothing, before a press or after
// it.  (The suite runs in the C locale: the figures stand ungrouped; the
// locale suite reads them grouped.)
struct UsageCase {
    const char *name;
    const char *usage;   // the usage query's fixture
    const char *translate; // the press's fixture
    const char *atStart; // the line after the list, null: none
    const char *afterPress; // after pressing with "Hallo Welt", null: none
    PRINTS_AS_CASE_NAME(UsageCase)
};
class UsageLine : public GuiTest, public ::testing::WithParamInterface<UsageCase> {
protected:
    // The event loop's part in the usage query: its end taken when its
    // signal comes.
    void AwaitUsage()
    {
        ASSERT_GE(mGui.mUsageSig, 0);
        const ULONG bit = 1UL << mGui.mUsageSig;
        ASSERT_TRUE(PumpUntil([&] { return (SetSignal(0, 0) & bit) != 0; })) << "no usage query ended";
        SetSignal(0, bit);
        mGui.ListsArrived(bit);
    }
    // The line as shown; null when it takes no room.
    const char *Shown()
    {
        GtkWidget *label = IntuitionSysWidget(mGui.mUsageLabel);
        return gtk_widget_is_visible(label) ? gtk_label_get_text(GTK_LABEL(label)) : nullptr;
    }
};

TEST_P(UsageLine, ShowsTheFiguresAndAddsWhatAPressWasBilled)
{
    const UsageCase &c = GetParam();
    ASSERT_TRUE(svc->SetReply("/v2/usage", c.usage));
    ASSERT_TRUE(svc->SetReply("/v2/translate", c.translate));
    Build(1);
    ASSERT_NO_FATAL_FAILURE(AwaitUsage());
    ASSERT_TRUE(PumpUntil([] { return !gtk_events_pending(); }));
    auto shown = [&] { const char *t = Shown(); return std::string(t ? t : "(none)"); };
    EXPECT_EQ(shown(), c.atStart ? c.atStart : "(none)") << c.name;
    EXPECT_EQ(svc->RequestsTo("/v2/usage").size(), 1u) << c.name;

    SetEditorAsUser(mGui.mSourceEditGad, "Hallo Welt");
    mGui.HandleMsg(true);
    Press(mGui.mTranslateGad);
    mGui.HandleMsg(true);
    ASSERT_TRUE(PumpUntil([] { return !gtk_events_pending(); }));
    EXPECT_EQ(shown(), c.afterPress ? c.afterPress : "(none)") << c.name;
    auto t = Translations();
    ASSERT_EQ(t.size(), 1u) << c.name;
    EXPECT_EQ(t[0].form["show_billed_characters"], std::vector<std::string>{"1"}) << c.name;
    EXPECT_EQ(svc->RequestsTo("/v2/usage").size(), 1u) << c.name << ": asked again";
}

const UsageCase kUsageCases[] = {
    // The fake bills the text's 10 characters, as the service does.
    {"plain", "usage_plain", "translate_plain", "180118 von 500000 Zeichen verbraucht",
     "180128 von 500000 Zeichen verbraucht"},
    {"limit_first", "usage_limit_first", "translate_plain", "42 von 500000 Zeichen verbraucht",
     "52 von 500000 Zeichen verbraucht"},
    {"past_32_bits", "usage_big", "translate_plain",
     "1234567 von 1000000000000 Zeichen verbraucht", "1234577 von 1000000000000 Zeichen verbraucht"},
    // The reply's own figure counts, not the text's length.
    {"billed_as_the_reply_says", "usage_plain", "translate_billed",
     "180118 von 500000 Zeichen verbraucht", "180143 von 500000 Zeichen verbraucht"},
    // A failing query: no line, before and after the press.
    {"refused_key", "http_403_body", "translate_plain", nullptr, nullptr},
    {"unavailable", "http_503_empty", "translate_plain", nullptr, nullptr},
    {"not_usage", "non_json_body", "translate_plain", nullptr, nullptr},
    {"empty_reply", "empty_body", "translate_plain", nullptr, nullptr},
    {"figure_past_64_bits", "usage_count_past_64_bits", "translate_plain", nullptr, nullptr},
};
INSTANTIATE_TEST_SUITE_P(Replies, UsageLine, ::testing::ValuesIn(kUsageCases), CaseName());

// The service detects "EN" and lists only "EN-GB" and "EN-US" among its
// targets: the display shows "English".
TEST_F(GuiTest, ADetectedBaseCodeShowsItsLanguage)
{
    ASSERT_TRUE(svc->SetReply("/v2/translate", "translate_detected_en"));
    Build(1);
    SetEditorAsUser(mGui.mSourceEditGad, "Hello world");
    Press(mGui.mTranslateGad);
    mGui.HandleMsg(true);
    EXPECT_EQ(EditorText(mGui.mTargetEditGad), "Hallo Welt");
    EXPECT_EQ(DisplayText(mGui.mDetectedLangGad), "English");
}

struct RefusalCase {
    const char *name;
    std::string text;
    const char *message;
};
PRINTS_AS_CASE_NAME(RefusalCase)
class Refusal : public GuiTest, public ::testing::WithParamInterface<RefusalCase> {};

// A refused text sends nothing, says why, and empties the target editor.
TEST_P(Refusal, ShowsItsMessageSendsNothing)
{
    const RefusalCase &c = GetParam();
    Build(1);
    SetGadgetAttrs(mGui.mSourceEditGad, mGui.mWindow, nullptr, GA_TEXTEDITOR_Contents, c.text.c_str(), TAG_DONE);
    SetGadgetAttrs(mGui.mTargetEditGad, mGui.mWindow, nullptr, GA_TEXTEDITOR_Contents, "alt", TAG_DONE);
    SetGadgetAttrs(mGui.mDetectedLangGad, mGui.mWindow, nullptr, GA_Text, "German", TAG_DONE);
    RequesterAnswerer answer;
    mGui.DoTranslate();
    ASSERT_EQ(answer.seen.size(), 1u) << c.name;
    EXPECT_EQ(answer.seen[0].body, c.message) << c.name;
    EXPECT_TRUE(Translations().empty()) << c.name;
    EXPECT_EQ(EditorText(mGui.mTargetEditGad), "") << c.name;
    EXPECT_EQ(DisplayText(mGui.mDetectedLangGad), "German") << c.name;
    EXPECT_EQ(EditorText(mGui.mSourceEditGad), c.text) << c.name;
}

const RefusalCase kRefusals[] = {
    {"empty", "", "Kein Text vorhanden zum Übersetzen !"},
    {"5001_umlauts", Repeat("ä", 5001), "Der Text darf max. 5000 Zeichen lang sein !"},
    {"5001_ascii", Repeat("a", 5001), "Der Text darf max. 5000 Zeichen lang sein !"},
};
INSTANTIATE_TEST_SUITE_P(Texts, Refusal, ::testing::ValuesIn(kRefusals), CaseName());

TEST_F(GuiTest, Exactly5000UmlautsAreSent)
{
    Build(1);
    std::string text = Repeat("ö", 4999) + "a"; // 5000 characters, 9999 bytes
    SetGadgetAttrs(mGui.mSourceEditGad, mGui.mWindow, nullptr, GA_TEXTEDITOR_Contents, text.c_str(), TAG_DONE);
    RequesterAnswerer answer; // in case the client refuses
    mGui.DoTranslate();
    auto t = Translations();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].form["text"], std::vector<std::string>{text});
}

// The start's text goes into the source editor as typed text would, whole,
// and is held to the same rule: sent up to 5000 characters, refused with
// its message above.  A selection start with nothing selected and nothing
// copied says so and leaves the editor's own text alone.
struct StartTextCase {
    const char *name;
    bool selection;   // no text given: the desktop's (empty) selection
    std::string text; // the given text
    const char *message; // the requester's body, or null: none, it is sent
    std::string kept;    // what the source editor holds afterwards
};
PRINTS_AS_CASE_NAME(StartTextCase)
class StartText : public GuiTest, public ::testing::WithParamInterface<StartTextCase> {};

TEST_P(StartText, IsHeldToTheEditorsRule)
{
    const StartTextCase &c = GetParam();
    Build(1);
    SetEditorAsUser(mGui.mSourceEditGad, "mein Text");
    for (GdkAtom which : {GDK_SELECTION_PRIMARY, GDK_SELECTION_CLIPBOARD}) {
        // Owned, then given up: the display's selection has no owner.
        GtkClipboard *cb = gtk_clipboard_get(which);
        gtk_clipboard_set_text(cb, "x", -1);
        gtk_clipboard_clear(cb);
    }
    RequesterAnswerer answer;
    mGui.TranslateStart(c.selection ? nullptr : c.text.c_str(), c.selection);
    if (c.message) {
        ASSERT_EQ(answer.seen.size(), 1u) << c.name;
        EXPECT_EQ(answer.seen[0].body, c.message) << c.name;
        EXPECT_TRUE(Translations().empty()) << c.name;
    } else {
        EXPECT_TRUE(answer.seen.empty()) << c.name << ": " << answer.seen[0].body;
        auto t = Translations();
        ASSERT_EQ(t.size(), 1u) << c.name;
        EXPECT_EQ(t[0].form["text"], std::vector<std::string>{c.text}) << c.name;
        EXPECT_EQ(EditorText(mGui.mTargetEditGad), "Hello world") << c.name;
    }
    EXPECT_EQ(EditorText(mGui.mSourceEditGad), c.kept) << c.name;
}

const StartTextCase kStartTexts[] = {
    {"Text5000Sent", false, Repeat("ü", 5000), nullptr, Repeat("ü", 5000)},
    {"Text5001KeptAndRefused", false, Repeat("ü", 5001), "Der Text darf max. 5000 Zeichen lang sein !",
     Repeat("ü", 5001)},
    {"EmptyTextRefused", false, "", "Kein Text vorhanden zum Übersetzen !", ""},
    {"NothingSelectedKeepsTheEditor", true, "", "Kein Text vorhanden zum Übersetzen !", "mein Text"},
};
INSTANTIATE_TEST_SUITE_P(Starts, StartText, ::testing::ValuesIn(kStartTexts), CaseName());

TEST_F(GuiTest, AFailedRequestLeavesTheTargetEditorEmpty)
{
    ASSERT_TRUE(svc->SetReply("/v2/translate", "http_500_body"));
    Build(1);
    SetEditorAsUser(mGui.mSourceEditGad, "Hallo");
    SetGadgetAttrs(mGui.mTargetEditGad, mGui.mWindow, nullptr, GA_TEXTEDITOR_Contents, "alt", TAG_DONE);
    RequesterAnswerer answer;
    mGui.DoTranslate();
    EXPECT_EQ(Translations().size(), 1u);
    EXPECT_FALSE(answer.seen.empty()) << "the client says what went wrong";
    EXPECT_EQ(EditorText(mGui.mTargetEditGad), "");
}

TEST_F(GuiTest, TwoPressesSendTwiceAndShowTheSecondResult)
{
    Build(1);
    SetEditorAsUser(mGui.mSourceEditGad, "Hallo Welt");
    Press(mGui.mTranslateGad);
    mGui.HandleMsg(true);
    ASSERT_TRUE(svc->SetReply("/v2/translate", "translate_escapes"));
    Press(mGui.mTranslateGad);
    mGui.HandleMsg(true);
    auto t = Translations();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].form["text"], t[1].form["text"]);
    EXPECT_NE(EditorText(mGui.mTargetEditGad), "Hello world");
    EXPECT_NE(EditorText(mGui.mTargetEditGad), "");
}

TEST_F(GuiTest, AnEmptyLanguageTableSaysSoAndSendsNothing)
{
    ASSERT_TRUE(svc->SetReply("/v2/languages", "languages_empty_list"));
    Build(1);
    SetEditorAsUser(mGui.mSourceEditGad, "Hallo");
    RequesterAnswerer answer;
    mGui.DoTranslate();
    ASSERT_EQ(answer.seen.size(), 1u);
    EXPECT_EQ(answer.seen[0].body, "Keine Zielsprache vorhanden !");
    EXPECT_TRUE(Translations().empty());
}

} // namespace
