// The window classes over GTK: requester answers, the editor's length cap
// and notifications, the chooser, the window's events and menu, the busy
// hold-back of input, and the rule for a missing display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/button.h"
#include "platform/chooser.h"
#include "platform/exec.h"
#include "platform/label.h"
#include "platform/layout.h"
#include "platform/requester.h"
#include "platform/scroller.h"
#include "platform/sys/exec_sys.h"
#include "platform/texteditor.h"
#include "platform/utility.h"
#include "platform/window.h"
#include "support/gui_helpers.h"
#include "support/cases.h"

namespace {


// ---- requester.class ---------------------------------------------------

struct RequesterCase {
    const char *name;
    const char *buttons;
    int press; // as shown, from the left; -1 closes the dialog
    // What RM_OPENREQ must return: buttons count from 1 at the left, but the rightmost one is 0.
    // In "_Ja|_Nein" index 0 gives 1 and index 1 gives 0, the same 0 that a closed dialog gives.
    ULONG answer;
    size_t count;
};
PRINTS_AS_CASE_NAME(RequesterCase)

class RequesterAnswers : public ::testing::TestWithParam<RequesterCase> {};

// The buttons are numbered as given, the last one 0; the desktop shows
// that last one first, at the left, the others after it in their order.
TEST_P(RequesterAnswers, NumbersButtonsAsGivenTheLastIsZeroAndShownFirst)
{
    const RequesterCase &c = GetParam();
    Object *req = NewObject(REQUESTER_GetClass(), nullptr, REQ_Type, REQTYPE_INFO,
                            REQ_TitleText, "Tolkara", REQ_BodyText, "Zeile 1\n\nÄöü",
                            REQ_GadgetText, c.buttons, TAG_DONE);
    ASSERT_NE(req, nullptr) << c.name;
    RequesterAnswerer answer(c.press);
    ULONG r = static_cast<ULONG>(IDoMethod(req, RM_OPENREQ, nullptr, nullptr, nullptr));
    DisposeObject(req);
    EXPECT_EQ(r, c.answer) << c.name;
    ASSERT_EQ(answer.seen.size(), 1u) << c.name;
    EXPECT_EQ(answer.seen[0].title, "Tolkara") << c.name;
    EXPECT_EQ(answer.seen[0].body, "Zeile 1\n\nÄöü") << c.name;
    EXPECT_EQ(answer.seen[0].buttons.size(), c.count) << c.name;
    EXPECT_EQ(answer.seen[0].buttons[0], std::string(c.buttons).substr(std::string(c.buttons).rfind('|') + 1))
        << c.name;

    // The same requester through intuition's own call answers alike.
    const struct EasyStruct es = {sizeof es, 0, "Tolkara", "Zeile 1\n\nÄöü", c.buttons};
    EXPECT_EQ(EasyRequestArgs(nullptr, &es, nullptr, nullptr), static_cast<LONG>(c.answer)) << c.name;
    ASSERT_EQ(answer.seen.size(), 2u) << c.name;
    EXPECT_EQ(answer.seen[1].title, "Tolkara") << c.name;
    EXPECT_EQ(answer.seen[1].body, "Zeile 1\n\nÄöü") << c.name;
    EXPECT_EQ(answer.seen[1].buttons.size(), c.count) << c.name;
}

const RequesterCase kRequesterCases[] = {
    {"one_button", "_Ok", 0, 0, 1},
    {"one_button_closed", "_Ok", -1, 0, 1},
    {"two_left", "_Ja|_Nein", 0, 0, 2},
    {"two_right", "_Ja|_Nein", 1, 1, 2},
    {"three_middle", "A|B|C", 1, 1, 3},
    {"three_right", "A|B|C", 2, 2, 3},
    {"three_closed", "A|B|C", -1, 0, 3},
};
INSTANTIATE_TEST_SUITE_P(Buttons, RequesterAnswers, ::testing::ValuesIn(kRequesterCases), CaseName());

// A text's width in the screen's font: none for no text, more for more.
TEST(IntuiText, WidthGrowsWithTheText)
{
    struct IntuiText none = {0, 0, 0, 0, 0, nullptr, nullptr, nullptr};
    struct IntuiText one = {0, 0, 0, 0, 0, nullptr, "Üb", nullptr};
    struct IntuiText two = {0, 0, 0, 0, 0, nullptr, "ÜbÜb", nullptr};
    EXPECT_EQ(IntuiTextLength(&none), 0);
    const LONG w1 = IntuiTextLength(&one), w2 = IntuiTextLength(&two);
    EXPECT_GT(w1, 0);
    EXPECT_GT(w2, w1);
}

TEST(Requester, UnderscoreMarksTheShortcut)
{
    Object *req = NewObject(REQUESTER_GetClass(), nullptr, REQ_BodyText, "x", REQ_GadgetText, "_Ok",
                            TAG_DONE);
    ASSERT_NE(req, nullptr);
    bool underline = false;
    // RM_OPENREQ blocks, so the dialog can only be looked at from a timer that GTK runs meanwhile.
    // The timer is started first and polls every 20 ms, as the dialog does not exist yet at its
    // first calls.
    guint source = g_timeout_add(20, [](gpointer d) -> gboolean {
        GtkWidget *dlg = IntuitionSysOpenRequester();
        if (!dlg)
            return G_SOURCE_CONTINUE;
        // The only button is also the rightmost, so it is found under response 0.
        GtkWidget *b = gtk_dialog_get_widget_for_response(GTK_DIALOG(dlg), 0);
        *static_cast<bool *>(d) = b && gtk_button_get_use_underline(GTK_BUTTON(b));
        gtk_dialog_response(GTK_DIALOG(dlg), 0);
        // The source stays alive even after the answer, because g_source_remove below needs an id
        // that is still valid. It must be removed before the test returns, as it holds the address
        // of a local variable.
        return G_SOURCE_CONTINUE;
    }, &underline);
    IDoMethod(req, RM_OPENREQ, nullptr, nullptr, nullptr);
    g_source_remove(source);
    DisposeObject(req);
    EXPECT_TRUE(underline);
}

// ---- texteditor.gadget ---------------------------------------------------

struct InsertCase {
    const char *name;
    const char *before; // set by the program
    const char *typed;  // inserted as the user would (typing or pasting)
    const char *after;
};
PRINTS_AS_CASE_NAME(InsertCase)

class EditorInsert : public ::testing::TestWithParam<InsertCase> {};

// GA_TEXTEDITOR_MaxLength does not cut what the user puts in: a text cut
// there would be lost without the user seeing it.
TEST_P(EditorInsert, UserInsertIsKeptWholePastMaxLength)
{
    const InsertCase &c = GetParam();
    Object *ed = NewObject(TEXTEDITOR_GetClass(), nullptr, GA_TEXTEDITOR_MaxLength, 5,
                           GA_TEXTEDITOR_Contents, c.before, TAG_DONE);
    ASSERT_NE(ed, nullptr);
    // The limit is read back first: a text kept whole would prove little if the attribute had
    // simply not been taken.
    uintptr_t max = 0;
    GetAttr(GA_TEXTEDITOR_MaxLength, ed, &max);
    EXPECT_EQ(max, 5u) << c.name;
    GtkTextBuffer *buf = gtk_text_view_get_buffer(GTK_TEXT_VIEW(IntuitionSysWidget(ed)));
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(buf, &end);
    // The interactive insert is the path that typing and pasting take; it honours editable marks
    // in the text, and TRUE stands for an editable view.
    gtk_text_buffer_insert_interactive(buf, &end, c.typed, -1, TRUE);
    EXPECT_EQ(EditorText(ed), c.after) << c.name;
    DisposeObject(ed);
}

// The limit is 5 in each row: "ab" and "cde" fill it exactly, "ab" and "cdef" make 6. The umlauts
// are six characters in twelve bytes of UTF-8, so they are past it whether characters or bytes are
// counted.
const InsertCase kInserts[] = {
    {"fits", "", "abc", "abc"},
    {"exactly_full", "ab", "cde", "abcde"},
    {"one_over", "ab", "cdef", "abcdef"},
    {"already_full", "abcde", "x", "abcdex"},
    {"umlauts_past_the_limit", "", "äöüßÄÖ", "äöüßÄÖ"},
};
INSTANTIATE_TEST_SUITE_P(Lengths, EditorInsert, ::testing::ValuesIn(kInserts), CaseName());

TEST(Editor, ContentsExportAndChangedFlag)
{
    Object *ed = NewObject(TEXTEDITOR_GetClass(), nullptr, GA_TEXTEDITOR_Contents, "Grüße",
                           TAG_DONE);
    ASSERT_NE(ed, nullptr);
    // Neither 0 nor 1, so a GetAttr that leaves the variable alone cannot pass for an answer.
    uintptr_t changed = 7;
    ASSERT_EQ(GetAttr(GA_TEXTEDITOR_HasChanged, ed, &changed), 1u);
    EXPECT_EQ(changed, 0u) << "a text set by the program is not a change";
    EXPECT_EQ(EditorText(ed), "Grüße");

    GtkTextBuffer *buf = gtk_text_view_get_buffer(GTK_TEXT_VIEW(IntuitionSysWidget(ed)));
    // A direct insert into the buffer, not through GA_TEXTEDITOR_Contents, counts as a change; the
    // program then clears the flag itself by setting the attribute to FALSE.
    gtk_text_buffer_insert_at_cursor(buf, "!", -1);
    GetAttr(GA_TEXTEDITOR_HasChanged, ed, &changed);
    EXPECT_EQ(changed, 1u);
    SetGadgetAttrs(ed, nullptr, nullptr, GA_TEXTEDITOR_HasChanged, FALSE, TAG_DONE);
    GetAttr(GA_TEXTEDITOR_HasChanged, ed, &changed);
    EXPECT_EQ(changed, 0u);

    SetGadgetAttrs(ed, nullptr, nullptr, GA_TEXTEDITOR_Contents, "", TAG_DONE);
    EXPECT_EQ(EditorText(ed), "");
    DisposeObject(ed);
}

// A text with a word of more than 1024 bytes is wrapped at any character
// (between words GTK wraps such a word in time that grows with the square
// of its length: a reply of one 128 KiB word froze the window for 44 s);
// every other text between words.  The mode follows each text set.
struct WrapCase {
    const char *name;
    std::string text;
    GtkWrapMode mode;
};
PRINTS_AS_CASE_NAME(WrapCase)
class EditorWrap : public ::testing::TestWithParam<WrapCase> {};

TEST_P(EditorWrap, FollowsTheLongestWord)
{
    const WrapCase &c = GetParam();
    // The editor starts with a word of 2000 bytes and so with wrapping at characters. A row that
    // expects wrapping between words then proves that the mode is set back, not merely that it was
    // never touched.
    Object *ed = NewObject(TEXTEDITOR_GetClass(), nullptr, GA_TEXTEDITOR_Contents,
                           std::string(2000, 'x').c_str(), TAG_DONE);
    ASSERT_NE(ed, nullptr);
    GtkTextView *view = GTK_TEXT_VIEW(IntuitionSysWidget(ed));
    SetGadgetAttrs(ed, nullptr, nullptr, GA_TEXTEDITOR_Contents, c.text.c_str(), TAG_DONE);
    EXPECT_EQ(gtk_text_view_get_wrap_mode(view), c.mode) << c.name;
    EXPECT_EQ(EditorText(ed), c.text) << c.name;
    // The same text pasted by the user in front of a short one (a paste of
    // 5200 letters kept the window busy for seconds).
    SetGadgetAttrs(ed, nullptr, nullptr, GA_TEXTEDITOR_Contents, "x", TAG_DONE);
    GtkTextBuffer *buf = gtk_text_view_get_buffer(view);
    // The text joins the "x" without a blank. The rows at the limit begin with "a " and end with "
    // c", so the x only lengthens a word of one letter and the 1024 bytes stay 1024.
    gtk_text_buffer_insert_at_cursor(buf, c.text.c_str(), -1);
    EXPECT_EQ(gtk_text_view_get_wrap_mode(view), c.mode)
        << c.name << ": pasted";
    DisposeObject(ed);
}

// The limit is tried from both sides: 1024 bytes still wrap between words, 1025 do not. The long
// word is never the first one in its text, so looking at the first word alone would not do.
const WrapCase kWraps[] = {
    {"words", "Hallo Welt, wie geht es?\nGut.", GTK_WRAP_WORD_CHAR},
    {"word_of_1024_bytes", "a " + std::string(1024, 'b') + " c", GTK_WRAP_WORD_CHAR},
    {"word_of_1025_bytes", "a " + std::string(1025, 'b') + " c", GTK_WRAP_CHAR},
    {"long_word_behind_a_line_break", "a\n" + std::string(4000, 'b'), GTK_WRAP_CHAR},
    {"empty", "", GTK_WRAP_WORD_CHAR},
};
INSTANTIATE_TEST_SUITE_P(Texts, EditorWrap, ::testing::ValuesIn(kWraps), CaseName());

TEST(Editor, ReadOnlyRefusesTyping)
{
    Object *ed = NewObject(TEXTEDITOR_GetClass(), nullptr, GA_TEXTEDITOR_ReadOnly, TRUE,
                           GA_TEXTEDITOR_Contents, "fest", TAG_DONE);
    GtkTextBuffer *buf = gtk_text_view_get_buffer(GTK_TEXT_VIEW(IntuitionSysWidget(ed)));
    // The buffer itself knows nothing of read-only; the view's editable flag decides, and it is
    // passed on here just as the view does for typed keys. With a plain TRUE the "x" would go in.
    // The program's own "fest" is not held off by the flag.
    gtk_text_buffer_insert_interactive_at_cursor(buf, "x", -1,
                                                 gtk_text_view_get_editable(GTK_TEXT_VIEW(IntuitionSysWidget(ed))));
    EXPECT_EQ(EditorText(ed), "fest");
    DisposeObject(ed);
}

// ---- a small window: events, hook, menu ----------------------------------

struct HookLog {
    // Must stay the first member: LogHook is handed the address of this field and casts it back to
    // the whole HookLog.
    Hook hook;
    // Grows in step with classes, one entry in each for every call of the hook.
    std::vector<ULONG> ids;
    std::vector<ULONG> classes;
};

void LogHook(Hook *h, Object *, IntuiMessage *msg)
{
    auto *log = reinterpret_cast<HookLog *>(h);
    log->classes.push_back(msg->Class);
    // IAddress is read as a tag list, which fits because the window asks its hook for
    // IDCMP_IDCMPUPDATE only. The default of all ones marks a message without GA_ID, which 0 could
    // not do, being a possible id.
    log->ids.push_back(static_cast<ULONG>(GetTagData(GA_ID, ~0UL, static_cast<TagItem *>(msg->IAddress))));
}

// The bar takes a place of its own in the count: "Über ..." is item 0, the bar item 1 and
// "Beenden" item 2. The expected menu codes depend on this order.
const NewMenu kMenu[] = {
    {NM_TITLE, "Projekt", nullptr, 0, 0, nullptr},
    {NM_ITEM, "Über ...", "?", 0, 0, nullptr},
    {NM_ITEM, NM_BARLABEL, nullptr, 0, 0, nullptr},
    {NM_ITEM, "Beenden", "Q", 0, 0, nullptr},
    {NM_END, nullptr, nullptr, 0, 0, nullptr},
};

// An open window with one gadget of each kind that the tests need. Editor changes go to the model
// and from there to the window's hook; the button and the chooser report through WM_HANDLEINPUT.
// The log is a member, so the hook's address stays good until the window is gone.
class SmallWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        log.hook.h_Entry = reinterpret_cast<HOOKFUNC>(reinterpret_cast<void *>(LogHook));
        // Made before the editor, which takes its pointer as ICA_TARGET. It is no part of the
        // layout and therefore does not go with the window; TearDown disposes of it separately,
        // after the editor that points to it.
        model = NewObject(nullptr, MODELCLASS, ICA_TARGET, ICTARGET_IDCMP, TAG_DONE);
        editor = NewObject(TEXTEDITOR_GetClass(), nullptr, GA_ID, 2, ICA_TARGET, model, TAG_DONE);
        button = NewObject(BUTTON_GetClass(), nullptr, GA_ID, 6, GA_RelVerify, TRUE, GA_Text, "Los",
                           TAG_DONE);
        // Without GA_RelVerify, as the counterpart to the button above: its clicks must not be
        // reported.
        silent = NewObject(BUTTON_GetClass(), nullptr, GA_ID, 7, GA_Text, "Still", TAG_DONE);
        static const char *labels[] = {"Eins", "Zwei", "Drei", nullptr};
        chooser = NewObject(CHOOSER_GetClass(), nullptr, GA_ID, 5, GA_RelVerify, TRUE,
                            CHOOSER_LabelArray, labels, CHOOSER_Selected, 1, TAG_DONE);
        Object *layout = NewObject(LAYOUT_GetClass(), nullptr, LAYOUT_Orientation, LAYOUT_ORIENT_VERT,
                                   LAYOUT_AddChild, editor, LAYOUT_AddChild, button,
                                   LAYOUT_AddChild, silent, LAYOUT_AddChild, chooser, TAG_DONE);
        // A child that could not be made reaches the layout as null, and the layout then answers
        // null as well, so this one check covers all four gadgets. After a failure here gtest
        // skips the test body but still runs TearDown.
        ASSERT_NE(layout, nullptr);
        win = NewObject(WINDOW_GetClass(), nullptr, WA_Title, "Probe", WINDOW_NewMenu, kMenu,
                        WINDOW_Layout, layout, WINDOW_IDCMPHook, &log.hook,
                        WINDOW_IDCMPHookBits, IDCMP_IDCMPUPDATE, TAG_DONE);
        ASSERT_NE(win, nullptr);
        window = reinterpret_cast<Window *>(IDoMethod(win, WM_OPEN, nullptr));
        ASSERT_NE(window, nullptr);
        uintptr_t m = 0;
        GetAttr(WINDOW_SigMask, win, &m);
        sig = static_cast<ULONG>(m);
        // Opening and first drawing may leave events behind. The window is drawn first and then
        // drained, so that each test sees only the events it causes itself.
        ASSERT_TRUE(PumpUntilDrawn(IntuitionSysWidget(win)));
        Drain();
    }
    void TearDown() override
    {
        DisposeObject(win);
        DisposeObject(model);
    }
    // Takes events until WMHI_LASTMSG and returns them in order. The hook runs inside these calls,
    // so the log is complete only afterwards.
    std::vector<ULONG> Drain()
    {
        std::vector<ULONG> got;
        for (ULONG r; (r = static_cast<ULONG>(IDoMethod(win, WM_HANDLEINPUT, nullptr))) != WMHI_LASTMSG;)
            got.push_back(r);
        // Clears the window's signal, which may still be raised although the queue is empty; a
        // later Wait on it would otherwise return at once without a new event.
        SetSignal(0, sig);
        return got;
    }

    HookLog log{};
    Object *model = nullptr, *editor = nullptr, *button = nullptr, *silent = nullptr,
           *chooser = nullptr, *win = nullptr;
    Window *window = nullptr;
    ULONG sig = 0;
};

TEST_F(SmallWindow, GadgetReleasesAreQueuedWithTheSignalRaised)
{
    ASSERT_NE(sig, 0u);
    gtk_button_clicked(GTK_BUTTON(IntuitionSysWidget(silent))); // no GA_RelVerify: no event
    gtk_button_clicked(GTK_BUTTON(IntuitionSysWidget(button)));
    gtk_combo_box_set_active(GTK_COMBO_BOX(IntuitionSysWidget(chooser)), 2);
    // With an empty mask SetSignal changes nothing and just answers the signals now raised, so the
    // check does not use up the one it looks for.
    EXPECT_EQ(SetSignal(0, 0) & sig, sig);
    // An event carries its class and the gadget's GA_ID in one number, here 6 for the button and 5
    // for the chooser, in the order in which they were used.
    EXPECT_EQ(Drain(), (std::vector<ULONG>{WMHI_GADGETUP | 6, WMHI_GADGETUP | 5}));
    uintptr_t sel = 0;
    GetAttr(CHOOSER_Selected, chooser, &sel);
    EXPECT_EQ(sel, 2u);
    // A choice made by the program is not an event.
    SetGadgetAttrs(chooser, window, nullptr, CHOOSER_Selected, 0, TAG_DONE);
    EXPECT_TRUE(Drain().empty());
}

TEST_F(SmallWindow, TheTextAGadgetShowsAlreadyChangesNothing)
{
    // SetGadgetAttrs answers whether the gadget must be drawn again.
    Object *display = NewObject(BUTTON_GetClass(), nullptr, GA_ReadOnly, TRUE, GA_Text, "DE",
                                TAG_DONE);
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(SetGadgetAttrs(button, window, nullptr, GA_Text, "Los", TAG_DONE), 0u);
    EXPECT_EQ(SetGadgetAttrs(display, window, nullptr, GA_Text, "DE", TAG_DONE), 0u);
    EXPECT_EQ(SetGadgetAttrs(button, window, nullptr, GA_Text, "Neu", TAG_DONE), 1u);
    // An empty text is a text like any other: it differs from "DE", so it is set and the answer is
    // 1.
    EXPECT_EQ(SetGadgetAttrs(display, window, nullptr, GA_Text, "", TAG_DONE), 1u);
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(IntuitionSysWidget(button))), "Neu");
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(IntuitionSysWidget(display))), "");
    DisposeObject(display);
}

TEST_F(SmallWindow, CloseRequestQueuesAnEventAndKeepsTheWindow)
{
    // The request alone hides nothing: the program reads WMHI_CLOSEWINDOW and decides, and only
    // its WM_CLOSE takes the window off the screen.
    SendCloseRequest(win);
    EXPECT_EQ(Drain(), std::vector<ULONG>{WMHI_CLOSEWINDOW});
    EXPECT_TRUE(gtk_widget_get_visible(IntuitionSysWidget(win)));
    IDoMethod(win, WM_CLOSE, nullptr);
    EXPECT_FALSE(gtk_widget_get_visible(IntuitionSysWidget(win)));
}

TEST_F(SmallWindow, EditorChangesReachTheHookThroughTheModel)
{
    GtkTextBuffer *buf = gtk_text_view_get_buffer(GTK_TEXT_VIEW(IntuitionSysWidget(editor)));
    gtk_text_buffer_insert_at_cursor(buf, "a", -1);
    EXPECT_TRUE(log.ids.empty()) << "the hook runs only inside WM_HANDLEINPUT";
    std::vector<ULONG> got = Drain();
    // The event went to the hook, but WM_HANDLEINPUT must still return something for it.
    // WMHI_IGNORE is not WMHI_LASTMSG, so a loop like Drain goes on to the events behind it.
    EXPECT_EQ(got, std::vector<ULONG>{WMHI_IGNORE});
    EXPECT_EQ(log.ids, std::vector<ULONG>{2});
    EXPECT_EQ(log.classes, std::vector<ULONG>{IDCMP_IDCMPUPDATE});
}

TEST_F(SmallWindow, MenuItemsAndCommandKeys)
{
    GtkWidget *bar = IntuitionSysMenuBar(win);
    ASSERT_NE(bar, nullptr);
    GList *titles = gtk_container_get_children(GTK_CONTAINER(bar));
    ASSERT_EQ(g_list_length(titles), 1u);
    GtkMenuItem *title = GTK_MENU_ITEM(titles->data);
    // GTK hands over a new list whose entries still belong to the menu bar: only the list is
    // freed, and the title stays usable.
    g_list_free(titles);
    EXPECT_EQ(ShownText(title), "Projekt");
    GList *items = gtk_container_get_children(GTK_CONTAINER(gtk_menu_item_get_submenu(title)));
    ASSERT_EQ(g_list_length(items), 3u);
    EXPECT_EQ(ShownText(GTK_MENU_ITEM(g_list_nth_data(items, 0))), "Über ...");
    EXPECT_TRUE(GTK_IS_SEPARATOR_MENU_ITEM(g_list_nth_data(items, 1)));
    EXPECT_EQ(ShownText(GTK_MENU_ITEM(g_list_nth_data(items, 2))), "Beenden");
    gtk_menu_item_activate(GTK_MENU_ITEM(g_list_nth_data(items, 0)));
    gtk_menu_item_activate(GTK_MENU_ITEM(g_list_nth_data(items, 2)));
    g_list_free(items);
    // The low word packs menu, item and sub-item as Intuition does: menu 0 in the low five bits,
    // the item from bit 5 on, and 0xF800 for no sub-item. Item 2 adds 2 << 5 = 0x40, hence 0xF840.
    EXPECT_EQ(Drain(), (std::vector<ULONG>{WMHI_MENUPICK | 0xF800, WMHI_MENUPICK | 0xF840}));

    // Ctrl+? and Ctrl+Q choose the same items.
    GObject *w = G_OBJECT(IntuitionSysWidget(win));
    // The keys are sent to the window's accelerator groups directly, without a key event. "Q" in
    // the menu table means Ctrl with the plain q, no Shift.
    EXPECT_TRUE(gtk_accel_groups_activate(w, GDK_KEY_question, GDK_CONTROL_MASK));
    EXPECT_TRUE(gtk_accel_groups_activate(w, GDK_KEY_q, GDK_CONTROL_MASK));
    EXPECT_EQ(Drain(), (std::vector<ULONG>{WMHI_MENUPICK | 0xF800, WMHI_MENUPICK | 0xF840}));
}

// Each title and item gets the first letter no earlier sibling took; the
// texts stay as given, a '_' of their own included.
TEST(Menu, MnemonicsTakeTheFirstFreeLetterAndLeaveTheTextsAlone)
{
    static const NewMenu menu[] = {
        {NM_TITLE, "Projekt", nullptr, 0, 0, nullptr},
        {NM_ITEM, "Über ...", nullptr, 0, 0, nullptr},
        {NM_ITEM, "übel", nullptr, 0, 0, nullptr},
        {NM_ITEM, "a_b", nullptr, 0, 0, nullptr},
        {NM_ITEM, "...", nullptr, 0, 0, nullptr},
        {NM_TITLE, "Programm", nullptr, 0, 0, nullptr},
        {NM_ITEM, "Über", nullptr, 0, 0, nullptr}, // another menu: Ü is free again
        {NM_END, nullptr, nullptr, 0, 0, nullptr},
    };
    struct Want {
        const char *text;
        // 0 where the text has no letter to offer.
        guint key;
    };
    // Each row begins with the title, followed by its items. "übel" finds its ü taken by "Über
    // ...", as case does not count, and moves on to b. "Programm" loses p to "Projekt", because
    // titles are siblings of each other, and takes r. Items compete only within their own menu.
    const std::vector<std::vector<Want>> want = {
        {{"Projekt", GDK_KEY_p}, {"Über ...", GDK_KEY_udiaeresis}, {"übel", GDK_KEY_b},
         {"a_b", GDK_KEY_a}, {"...", 0}},
        {{"Programm", GDK_KEY_r}, {"Über", GDK_KEY_udiaeresis}},
    };
    Object *win = NewObject(WINDOW_GetClass(), nullptr, WA_Title, "Menü", WINDOW_NewMenu, menu,
                            TAG_DONE);
    ASSERT_NE(win, nullptr);
    GList *titles = gtk_container_get_children(GTK_CONTAINER(IntuitionSysMenuBar(win)));
    ASSERT_EQ(g_list_length(titles), want.size());
    for (size_t m = 0; m < want.size(); m++) {
        GtkMenuItem *title = GTK_MENU_ITEM(g_list_nth_data(titles, m));
        GList *items = gtk_container_get_children(GTK_CONTAINER(gtk_menu_item_get_submenu(title)));
        // One more than the items, for the title at index 0; entry i of the row is therefore item
        // i - 1 of the menu.
        ASSERT_EQ(g_list_length(items) + 1, want[m].size());
        for (size_t i = 0; i < want[m].size(); i++) {
            GtkMenuItem *it = i == 0 ? title : GTK_MENU_ITEM(g_list_nth_data(items, i - 1));
            EXPECT_EQ(ShownText(it), want[m][i].text) << "menu " << m << " entry " << i;
            EXPECT_EQ(MnemonicKey(it), want[m][i].key) << want[m][i].text;
        }
        g_list_free(items);
    }
    g_list_free(titles);
    DisposeObject(win);
}

// Builds a key press for a toplevel that already has its GdkWindow. The caller owns the event and
// frees it with gdk_event_free.
GdkEvent *KeyPress(GtkWidget *toplevel, guint keyval)
{
    GdkEvent *ev = gdk_event_new(GDK_KEY_PRESS);
    // The event owns a reference to its window and gives it up when it is freed; without
    // g_object_ref the widget would lose its own.
    ev->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(toplevel)));
    ev->key.send_event = TRUE;
    ev->key.time = GDK_CURRENT_TIME;
    ev->key.keyval = keyval;
    GdkKeymapKey *keys = nullptr;
    gint n = 0;
    // The keycode comes from the first place the keymap has for this symbol; if there is none, it
    // stays 0 and the event carries the symbol alone.
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), keyval,
                                          &keys, &n) && n > 0)
        ev->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
    g_free(keys);
    // GTK looks up grabs by the device of an event, so one built by hand needs the seat's keyboard
    // set as well.
    gdk_event_set_device(ev, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
    return ev;
}

// Keys typed while a command runs wait, in order, until it has ended.
TEST_F(SmallWindow, InputDuringABusyCommandIsHeldBackThenReplayed)
{
    GtkWidget *top = IntuitionSysWidget(win);
    gtk_widget_grab_focus(IntuitionSysWidget(editor));
    const ExecSysWaiter *w = ExecSysGetWaiter();
    ASSERT_NE(w, nullptr);
    // No command runs here; the test plays its beginning and end by calling the waiter's
    // busy_begin and busy_end itself.
    w->busy_begin();
    EXPECT_TRUE(IntuitionSysBusy());
    EXPECT_NE(gdk_window_get_cursor(gtk_widget_get_window(top)), nullptr) << "busy cursor";
    for (guint k : {GDK_KEY_a, GDK_KEY_b}) {
        GdkEvent *ev = KeyPress(top, k);
        // GDK queues a copy, so the test's own event is freed straight away.
        gdk_event_put(ev);
        gdk_event_free(ev);
    }
    // Once GDK has handed both keys on, they are held back.
    ASSERT_TRUE(PumpUntil([] { return !gdk_events_pending(); }));
    EXPECT_EQ(EditorText(editor), "") << "typed while busy";
    w->busy_end();
    EXPECT_FALSE(IntuitionSysBusy());
    EXPECT_EQ(gdk_window_get_cursor(gtk_widget_get_window(top)), nullptr);
    // Checked without running the main loop again: busy_end itself has to deliver the held keys
    // before it returns.
    EXPECT_EQ(EditorText(editor), "ab");
}

// While a command runs the busy cursor shows over the whole window, also
// over the editor, whose text area has its own I-beam cursor; afterwards
// the editor has its I-beam again.
TEST_F(SmallWindow, BusyCursorCoversTheEditorsToo)
{
    GtkWidget *top = IntuitionSysWidget(win);
    GdkWindow *text = gtk_text_view_get_window(GTK_TEXT_VIEW(IntuitionSysWidget(editor)),
                                               GTK_TEXT_WINDOW_TEXT);
    ASSERT_NE(text, nullptr);
    // Kept for the comparison at the end: busy_end must bring back this very cursor, not just take
    // the busy one away.
    GdkCursor *ibeam = gdk_window_get_cursor(text);
    ASSERT_NE(ibeam, nullptr) << "the text area has a cursor of its own";
    const ExecSysWaiter *w = ExecSysGetWaiter();
    ASSERT_NE(w, nullptr);
    w->busy_begin();
    GdkCursor *busy = gdk_window_get_cursor(gtk_widget_get_window(top));
    // Fatal, because the next comparison would also hold if neither window had a cursor.
    ASSERT_NE(busy, nullptr);
    EXPECT_EQ(gdk_window_get_cursor(text), busy) << "the I-beam stayed over the editor";
    w->busy_end();
    EXPECT_EQ(gdk_window_get_cursor(gtk_widget_get_window(top)), nullptr);
    EXPECT_EQ(gdk_window_get_cursor(text), ibeam);
}

// wait_fd(-1) runs GTK until a signal is raised, so Wait() wakes on events.
TEST_F(SmallWindow, WaitWakesOnAWindowEvent)
{
    // The click is delayed so that it falls into the running Wait. SetUp has cleared the signal
    // before, so only this click can raise it. The source removes itself after one call.
    guint src = g_timeout_add(30, [](gpointer b) -> gboolean {
        gtk_button_clicked(GTK_BUTTON(b));
        return G_SOURCE_REMOVE;
    }, IntuitionSysWidget(button));
    // The break signal is in the mask so that a break can end the wait too; the check for sig
    // alone would then fail.
    ULONG got = Wait(sig | SIGBREAKF_CTRL_C);
    (void)src;
    EXPECT_EQ(got, sig);
    // Waking does not take the event: it is still queued behind the signal and is read here.
    EXPECT_EQ(Drain(), std::vector<ULONG>{WMHI_GADGETUP | 6});
}

// ---- GA_ActivateKey, GA_HintInfo and the chooser's type-ahead ---------------

// A window with a button (Ctrl+Return) and a chooser (Ctrl+T).
class KeyWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Unsorted on purpose of the searches, which name rows by position: German 0, Greek 1,
        // English (British) 2, English (American) 3, Georgian 4, French 5. Several share their
        // first letters.
        static const char *labels[] = {"German", "Greek", "English (British)",
                                       "English (American)", "Georgian", "French", nullptr};
        button = NewObject(BUTTON_GetClass(), nullptr, GA_ID, 6, GA_RelVerify, TRUE, GA_Text, "Los",
                           GA_ActivateKey, "\r", GA_HintInfo, "Los (Strg+Eingabe)", TAG_DONE);
        chooser = NewObject(CHOOSER_GetClass(), nullptr, GA_ID, 5, GA_RelVerify, TRUE,
                            CHOOSER_LabelArray, labels, GA_ActivateKey, "T", TAG_DONE);
        Object *layout = NewObject(LAYOUT_GetClass(), nullptr, LAYOUT_Orientation, LAYOUT_ORIENT_VERT,
                                   LAYOUT_AddChild, button, LAYOUT_AddChild, chooser, TAG_DONE);
        win = NewObject(WINDOW_GetClass(), nullptr, WA_Title, "Tasten", WINDOW_Layout, layout, TAG_DONE);
        ASSERT_NE(win, nullptr);
        ASSERT_NE(IDoMethod(win, WM_OPEN, nullptr), 0u);
        top = IntuitionSysWidget(win);
        ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(IntuitionSysWidget(chooser)); }));
        Drain();
    }
    void TearDown() override { DisposeObject(win); }
    // Unlike the fixture above it leaves the window's signal alone, as no test on this window
    // looks at signals.
    std::vector<ULONG> Drain()
    {
        std::vector<ULONG> got;
        for (ULONG r; (r = static_cast<ULONG>(IDoMethod(win, WM_HANDLEINPUT, nullptr))) != WMHI_LASTMSG;)
            got.push_back(r);
        return got;
    }
    // Answers whether an accelerator took the key; false means that the key would go on to the
    // rest of the window.
    bool Ctrl(guint key) { return gtk_accel_groups_activate(G_OBJECT(top), key, GDK_CONTROL_MASK); }
    int Active() { return gtk_combo_box_get_active(GTK_COMBO_BOX(IntuitionSysWidget(chooser))); }

    Object *button = nullptr, *chooser = nullptr, *win = nullptr;
    GtkWidget *top = nullptr;
};

TEST_F(KeyWindow, CtrlReturnPressesTheButtonAndADisabledGadgetLetsItsKeyPass)
{
    gchar *tip = gtk_widget_get_tooltip_text(IntuitionSysWidget(button));
    EXPECT_STREQ(tip, "Los (Strg+Eingabe)");
    g_free(tip);

    EXPECT_TRUE(Ctrl(GDK_KEY_Return));
    // The "\r" of GA_ActivateKey stands for both keys, Return and the keypad's Enter, and each
    // press gives an event of its own.
    EXPECT_TRUE(Ctrl(GDK_KEY_KP_Enter));
    EXPECT_EQ(Drain(), (std::vector<ULONG>{WMHI_GADGETUP | 6, WMHI_GADGETUP | 6}));
    EXPECT_FALSE(Ctrl(GDK_KEY_space)) << "no other key";

    // A disabled button lets its key pass.
    SetGadgetAttrs(button, nullptr, nullptr, GA_Disabled, TRUE, TAG_DONE);
    EXPECT_FALSE(Ctrl(GDK_KEY_Return));
    EXPECT_TRUE(Drain().empty());

    // Ctrl+T belongs to the chooser now; what it does there (the list
    // opens, with a grab of the keyboard) is tried on a display of its own
    // (test_e2e_keyboard), not on this shared one.
    SetGadgetAttrs(chooser, nullptr, nullptr, GA_Disabled, TRUE, TAG_DONE);
    EXPECT_FALSE(Ctrl(GDK_KEY_t)) << "a disabled chooser lets its key pass";
}

// Keys typed on the focused chooser; '|' waits longer than a prefix lasts,
// '\x1b' is Escape.  The list order is the given one.
struct TypeAheadCase {
    const char *name;
    const char *keys;
    int row;           // the entry selected afterwards
    const char *shown; // the letters shown beside the chooser ("": none shown)
};
PRINTS_AS_CASE_NAME(TypeAheadCase)
class TypeAhead : public KeyWindow, public ::testing::WithParamInterface<TypeAheadCase> {};

TEST_P(TypeAhead, SelectsTheFirstEntryThatBeginsWithTheLetters)
{
    const TypeAheadCase &c = GetParam();
    SetGadgetAttrs(chooser, nullptr, nullptr, CHOOSER_Selected, 5, TAG_DONE);
    gtk_widget_grab_focus(IntuitionSysWidget(chooser));
    for (const char *p = c.keys; *p; p = g_utf8_next_char(p)) {
        gunichar ch = g_utf8_get_char(p);
        if (ch == '|') {
            PumpFor(1200);
            continue;
        }
        GdkEvent *ev = KeyPress(top, ch == 0x1b ? GDK_KEY_Escape : gdk_unicode_to_keyval(ch));
        gtk_main_do_event(ev);
        gdk_event_free(ev);
    }
    EXPECT_EQ(Active(), c.row) << c.name;
    // What counts of the letters is shown (the user sees what was typed);
    // the bubble is the window's, not a window of its own.
    auto *label = static_cast<GtkWidget *>(
        g_object_get_data(G_OBJECT(IntuitionSysWidget(chooser)), "tolkara-typeahead-shown"));
    const bool visible = label && gtk_widget_is_visible(gtk_widget_get_parent(label));
    EXPECT_EQ(visible ? gtk_label_get_text(GTK_LABEL(label)) : "", std::string(c.shown)) << c.name;
    if (visible) {
        EXPECT_EQ(gtk_widget_get_toplevel(label), top) << c.name;
        EXPECT_FALSE(gtk_popover_get_modal(GTK_POPOVER(gtk_widget_get_parent(label)))) << c.name;
        GtkWidget *focus = gtk_window_get_focus(GTK_WINDOW(top));
        EXPECT_TRUE(focus && (focus == IntuitionSysWidget(chooser) ||
                              gtk_widget_is_ancestor(focus, IntuitionSysWidget(chooser))))
            << c.name << ": the bubble took the focus";
        // It goes by itself once the letters no longer count.
        EXPECT_TRUE(PumpUntil([&] { return !gtk_widget_is_visible(gtk_widget_get_parent(label)); }))
            << c.name;
    }
    std::vector<ULONG> got = Drain();
    if (c.row != 5) {
        EXPECT_FALSE(got.empty()) << c.name << ": a pick by letters is reported";
    }
    for (ULONG e : got)
        EXPECT_EQ(e, WMHI_GADGETUP | 5) << c.name;
}

const TypeAheadCase kTypeAhead[] = {
    {"one_letter_first_in_list_order", "g", 0, "g"},
    {"two_letters", "gr", 1, "gr"},
    {"prefix_grows_past_an_earlier_match", "geo", 4, "geo"},
    {"case_does_not_matter", "GEO", 4, "GEO"},
    {"blank_inside_the_letters", "english (a", 3, "english (a"},
    {"a_letter_that_matches_nothing_is_dropped", "gxr", 1, "gr"},
    {"no_match_at_all_keeps_the_choice", "x", 5, ""},
    {"a_pause_starts_anew", "ge|f", 5, "f"},
    {"a_pause_starts_anew_with_g", "fr|g", 0, "g"},
    {"escape_ends_the_letters", "f\x1bg", 0, "g"},
    {"escape_last_hides_the_letters", "fr\x1b", 5, ""},
};
INSTANTIATE_TEST_SUITE_P(Keys, TypeAhead, ::testing::ValuesIn(kTypeAhead), CaseName());

// Letters typed the moment the list opens, before GTK has run anything
// else (a fast typist, a loaded machine): they move the list's cursor and
// a later Return picks that row; the opening never puts the cursor back.
TEST_F(KeyWindow, LettersTypedAsTheListOpensAreNotUndoneByTheOpening)
{
    GtkComboBox *combo = GTK_COMBO_BOX(IntuitionSysWidget(chooser));
    ASSERT_EQ(Active(), 0);
    gtk_widget_grab_focus(IntuitionSysWidget(chooser));
    gtk_combo_box_popup(combo);
    AtkObject *acc = gtk_combo_box_get_popup_accessible(combo);
    GtkWidget *list = acc ? gtk_accessible_get_widget(GTK_ACCESSIBLE(acc)) : nullptr;
    ASSERT_TRUE(list && gtk_widget_get_mapped(list)) << "the list did not open";
    GtkWidget *popup = gtk_widget_get_toplevel(list);
    auto press = [&](guint key) {
        GdkEvent *ev = KeyPress(popup, key);
        gtk_main_do_event(ev);
        gdk_event_free(ev);
    };
    for (guint key : {GDK_KEY_g, GDK_KEY_e, GDK_KEY_o})
        press(key);
    // What the opening left to do runs now, before the Return comes.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    press(GDK_KEY_Return);
    PumpUntil([&] { return !gtk_widget_get_mapped(list); });
    EXPECT_FALSE(gtk_widget_get_mapped(list)) << "Return did not close the list";
    EXPECT_EQ(Active(), 4) << "Return picked another row than Georgian";
}

// ---- chooser.gadget ------------------------------------------------------

TEST(Chooser, PreselectionEdgesAndEmptyTable)
{
    static const char *labels[] = {"A", "B", nullptr};
    struct {
        const char *name;
        const char **array;
        ULONG selected;
        ULONG expect;
    } cases[] = {
        {"first", labels, 0, 0},
        {"last", labels, 1, 1},
        {"past_end_ignored", labels, 2, 0},
        {"no_entries", nullptr, 0, 0xFFFFFFFFu},
    };
    for (const auto &c : cases) {
        Object *ch = NewObject(CHOOSER_GetClass(), nullptr, CHOOSER_LabelArray, c.array,
                               CHOOSER_Selected, c.selected, TAG_DONE);
        uintptr_t sel = 12345;
        ASSERT_EQ(GetAttr(CHOOSER_Selected, ch, &sel), 1u) << c.name;
        EXPECT_EQ(sel, c.expect) << c.name;
        DisposeObject(ch);
    }
}

// Labels set again: the same texts (in another array) keep the rows as
// they are; any other table gives new rows with its texts.
struct RelabelCase {
    const char *name;
    std::vector<const char *> again; // without the terminator
    bool sameRows;
};
PRINTS_AS_CASE_NAME(RelabelCase)
class ChooserRelabel : public ::testing::TestWithParam<RelabelCase> {};

TEST_P(ChooserRelabel, TheSameTextsKeepTheRows)
{
    const RelabelCase &c = GetParam();
    static const char *first[] = {"Deutsch", "Englisch", "Französisch", nullptr};
    Object *ch = NewObject(CHOOSER_GetClass(), nullptr, CHOOSER_LabelArray, first, TAG_DONE);
    ASSERT_NE(ch, nullptr);
    GtkComboBox *combo = GTK_COMBO_BOX(IntuitionSysWidget(ch));
    GtkTreeModel *before = gtk_combo_box_get_model(combo);
    std::vector<std::string> copies(c.again.begin(), c.again.end());
    std::vector<const char *> again;
    for (auto &s : copies)
        again.push_back(s.c_str());
    again.push_back(nullptr);
    SetGadgetAttrs(ch, nullptr, nullptr, CHOOSER_LabelArray, again.data(), TAG_DONE);
    GtkTreeModel *after = gtk_combo_box_get_model(combo);
    EXPECT_EQ(after == before, c.sameRows) << c.name;
    std::vector<std::string> rows;
    GtkTreeIter it;
    for (bool more = gtk_tree_model_get_iter_first(after, &it); more; more = gtk_tree_model_iter_next(after, &it)) {
        gchar *text = nullptr;
        gtk_tree_model_get(after, &it, 0, &text, -1);
        rows.push_back(text ? text : "");
        g_free(text);
    }
    EXPECT_EQ(rows, copies) << c.name;
    DisposeObject(ch);
}

const RelabelCase kRelabels[] = {
    {"the_same_texts", {"Deutsch", "Englisch", "Französisch"}, true},
    {"one_text_changed", {"Deutsch", "Englisch", "Italienisch"}, false},
    {"one_row_more", {"Deutsch", "Englisch", "Französisch", "Polnisch"}, false},
    {"one_row_less", {"Deutsch", "Englisch"}, false},
    {"none", {}, false},
};
INSTANTIATE_TEST_SUITE_P(Tables, ChooserRelabel, ::testing::ValuesIn(kRelabels), CaseName());

// The shown order: CHOOSER_FirstLabels first (an index past the end or
// named twice left out), the rest sorted by CHOOSER_SortLabels; every index
// the program sets and gets stays the entry's own, also once the rows are
// reordered with one chosen, and a label array set again keeps the order.
struct OrderCase {
    const char *name;
    bool sorted;
    std::vector<LONG> first;          // without the closing -1
    std::vector<std::string> shown;   // the rows, top to bottom
};
PRINTS_AS_CASE_NAME(OrderCase)
class ChooserOrder : public ::testing::TestWithParam<OrderCase> {};


TEST_P(ChooserOrder, ShowsTheRowsInOrderAndKeepsTheIndexes)
{
    ASSERT_TRUE(IntuitionSysOpenGtk());
    const OrderCase &c = GetParam();
    // As the service lists them: by code.
    static const char *labels[] = {"Czech", "Welsh", "Danish", "German", "Greek", nullptr};
    std::vector<LONG> first = c.first;
    first.push_back(-1);
    for (bool later : {false, true}) {
        Object *ch = later ? NewObject(CHOOSER_GetClass(), nullptr, CHOOSER_LabelArray, labels,
                                       CHOOSER_Selected, 1, TAG_DONE)
                           : NewObject(CHOOSER_GetClass(), nullptr, CHOOSER_LabelArray, labels,
                                       CHOOSER_Selected, 1, CHOOSER_SortLabels, c.sorted,
                                       CHOOSER_FirstLabels, first.data(), TAG_DONE);
        ASSERT_NE(ch, nullptr);
        if (later) // an order set on a chooser with a choice keeps the choice
            SetGadgetAttrs(ch, nullptr, nullptr, CHOOSER_SortLabels, c.sorted,
                           CHOOSER_FirstLabels, first.data(), TAG_DONE);
        EXPECT_EQ(ChooserRows(ch), c.shown) << c.name << (later ? " (set later)" : "");
        uintptr_t sel = 0;
        GetAttr(CHOOSER_Selected, ch, &sel);
        EXPECT_EQ(sel, 1u) << c.name << ": Welsh stays chosen";
        GtkComboBox *combo = GTK_COMBO_BOX(IntuitionSysWidget(ch));
        gchar *face = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(combo));
        EXPECT_STREQ(face, "Welsh") << c.name;
        g_free(face);
        for (ULONG entry = 0; entry < 5; entry++) {
            SetGadgetAttrs(ch, nullptr, nullptr, CHOOSER_Selected, entry, TAG_DONE);
            face = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(combo));
            EXPECT_STREQ(face, labels[entry]) << c.name;
            g_free(face);
            GetAttr(CHOOSER_Selected, ch, &sel);
            EXPECT_EQ(sel, entry) << c.name;
        }
        // The same texts again: the rows and their order stay.
        std::vector<std::string> copies(labels, labels + 5);
        std::vector<const char *> again;
        for (auto &t : copies)
            again.push_back(t.c_str());
        again.push_back(nullptr);
        GtkTreeModel *before = gtk_combo_box_get_model(combo);
        SetGadgetAttrs(ch, nullptr, nullptr, CHOOSER_LabelArray, again.data(), TAG_DONE);
        EXPECT_EQ(gtk_combo_box_get_model(combo), before) << c.name;
        EXPECT_EQ(ChooserRows(ch), c.shown) << c.name;
        DisposeObject(ch);
    }
}

const OrderCase kOrders[] = {
    {"as_given", false, {}, {"Czech", "Welsh", "Danish", "German", "Greek"}},
    {"sorted", true, {}, {"Czech", "Danish", "German", "Greek", "Welsh"}},
    {"first_then_sorted", true, {4, 0}, {"Greek", "Czech", "Danish", "German", "Welsh"}},
    {"first_then_as_given", false, {3}, {"German", "Czech", "Welsh", "Danish", "Greek"}},
    {"past_the_end_and_twice_left_out", true, {7, 2, 2}, {"Danish", "Czech", "German", "Greek", "Welsh"}},
};
INSTANTIATE_TEST_SUITE_P(Orders, ChooserOrder, ::testing::ValuesIn(kOrders), CaseName());

// 106 entries: the pop-up list must scroll inside the screen.
TEST(Chooser, LongListStaysOnTheScreen)
{
    // Made once: the chooser keeps the pointers, and a repeated run
    // (--gtest_repeat) must not move the texts of an earlier one.
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> t;
        for (int i = 0; i < 106; i++)
            t.push_back("Sprache " + std::to_string(i));
        return t;
    }();
    static std::vector<const char *> labels = [] {
        std::vector<const char *> l;
        for (auto &t : texts)
            l.push_back(t.c_str());
        l.push_back(nullptr);
        return l;
    }();
    Object *ch = NewObject(CHOOSER_GetClass(), nullptr, CHOOSER_LabelArray, labels.data(),
                           CHOOSER_Selected, 50, TAG_DONE);
    Object *win = NewObject(WINDOW_GetClass(), nullptr, WA_Title, "Liste", WINDOW_Layout,
                            NewObject(LAYOUT_GetClass(), nullptr, LAYOUT_AddChild, ch, TAG_DONE),
                            TAG_DONE);
    IDoMethod(win, WM_OPEN, nullptr);
    ASSERT_TRUE(PumpUntilDrawn(IntuitionSysWidget(win)));
    gtk_combo_box_popup(GTK_COMBO_BOX(IntuitionSysWidget(ch)));
    GtkWidget *popup = nullptr;
    PumpUntil([&] {
        GList *tops = gtk_window_list_toplevels();
        for (GList *l = tops; l; l = l->next)
            if (gtk_window_get_window_type(GTK_WINDOW(l->data)) == GTK_WINDOW_POPUP &&
                gtk_widget_get_mapped(GTK_WIDGET(l->data)))
                popup = GTK_WIDGET(l->data);
        g_list_free(tops);
        return popup != nullptr;
    });
    ASSERT_NE(popup, nullptr);
    // GTK maps the list's pop-up at the list's full height first and gives
    // it the height that fits the screen in its next layout pass, which
    // under a sanitizer comes a second or more later: wait for that pass.
    GdkRectangle area;
    gdk_monitor_get_geometry(gdk_display_get_primary_monitor(gdk_display_get_default()), &area);
    // (Right after the map it may not be allocated at all: 1 pixel.)
    PumpUntil([&] {
        int h = gtk_widget_get_allocated_height(popup);
        return h > 100 && h <= area.height;
    });
    EXPECT_LE(gtk_widget_get_allocated_height(popup), area.height);
    EXPECT_GT(gtk_widget_get_allocated_height(popup), 100);
    gtk_combo_box_popdown(GTK_COMBO_BOX(IntuitionSysWidget(ch)));
    DisposeObject(win);
}

// ---- layout.gadget and disposal ------------------------------------------

TEST(Layout, DisposingOfAWindowDisposesOfTheTreeAndANullChildFails)
{
    bool gone = false;
    Object *label = NewObject(LABEL_GetClass(), nullptr, LABEL_Text, "Name:", TAG_DONE);
    Object *button = NewObject(BUTTON_GetClass(), nullptr, GA_ReadOnly, TRUE, GA_Text, " ", TAG_DONE);
    // The widget is watched from outside: the callback sets the flag when the label's widget goes,
    // so the test need not touch the label afterwards.
    g_object_weak_ref(G_OBJECT(IntuitionSysWidget(label)), [](gpointer d, GObject *) { *static_cast<bool *>(d) = true; }, &gone);
    Object *row = NewObject(LAYOUT_GetClass(), nullptr, LAYOUT_AddChild, button, CHILD_Label, label, TAG_DONE);
    Object *win = NewObject(WINDOW_GetClass(), nullptr, WINDOW_Layout, row, TAG_DONE);
    DisposeObject(win);
    EXPECT_TRUE(gone) << "the child label went with the window";

    bool taken = false;
    Object *first = NewObject(BUTTON_GetClass(), nullptr, GA_Text, "x", TAG_DONE);
    g_object_weak_ref(G_OBJECT(IntuitionSysWidget(first)), [](gpointer d, GObject *) { *static_cast<bool *>(d) = true; }, &taken);
    // One null child makes the whole call fail. The layout had already taken the first child and
    // disposes of it on the way out, so the caller must not do that again.
    Object *bad = NewObject(LAYOUT_GetClass(), nullptr, LAYOUT_AddChild, first,
                            LAYOUT_AddChild, static_cast<Object *>(nullptr), TAG_DONE);
    EXPECT_EQ(bad, nullptr);
    EXPECT_TRUE(taken) << "the child it had already taken is disposed of";
}

// ---- no display ------------------------------------------------------------

TEST(NoDisplayDeathTest, RequesterIsNullAndAWindowClassEnds20)
{
    // This style starts the test binary anew for the child. A mere fork would inherit the display
    // that earlier tests in this process have opened, and removing the variables would come too
    // late.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The requester comes first, because the window class ends the process. The exit codes tell
    // the failures apart: 3 if a requester was made after all, 4 if the window class returned, and
    // 20 only if it ended the process itself.
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            if (NewObject(REQUESTER_GetClass(), nullptr, REQ_BodyText, "x", TAG_DONE))
                std::_Exit(3);
            NewObject(WINDOW_GetClass(), nullptr, TAG_DONE);
            std::_Exit(4);
        },
        ::testing::ExitedWithCode(20), "ERROR: Failed to open 'intuition.library'\\.");
}

// Without a display the program can ask first: 0 and the variables that
// named one, cut to the buffer at a character.
struct StateCase {
    const char *name;
    const char *display, *wayland; // null: not set
    ULONG size;
    const char *named;
};
PRINTS_AS_CASE_NAME(StateCase)
class WindowSystemStateDeathTest : public ::testing::TestWithParam<StateCase> {};

TEST_P(WindowSystemStateDeathTest, SaysWhatNamedTheDisplay)
{
    const StateCase &c = GetParam();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In a child of its own: GTK is tried once a process.
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            if (c.display)
                setenv("DISPLAY", c.display, 1);
            if (c.wayland)
                setenv("WAYLAND_DISPLAY", c.wayland, 1);
            char named[64];
            std::memset(named, 'x', sizeof named);
            LONG state = WindowSystemState(named, c.size);
            std::fprintf(stderr, "state %ld named <%s>\n", static_cast<long>(state), named);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), std::string("state 0 named <") + c.named + ">");
}

const StateCase kStates[] = {
    {"neither", nullptr, nullptr, 64, ""},
    {"x_only", ":9876", nullptr, 64, "DISPLAY=:9876"},
    {"both", ":9876", "tolkara-none", 64, "DISPLAY=:9876, WAYLAND_DISPLAY=tolkara-none"},
    {"unprintable_value_not_shown", ":1\x1b[2J", nullptr, 64, "DISPLAY"},
    {"cut_to_the_buffer", ":9876", nullptr, 8, "DISPLAY"},
    {"one_byte_holds_the_end_only", ":9876", nullptr, 1, ""},
};
INSTANTIATE_TEST_SUITE_P(Variables, WindowSystemStateDeathTest, ::testing::ValuesIn(kStates),
                         CaseName());

} // namespace
