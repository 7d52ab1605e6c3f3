// AskForKey on a display: the requester with the key's entry is worked
// from a timer inside its own wait (the entry filled in, a button
// pressed), then the key of the run and the key file are looked at.
// Needs a display (ctest starts a private Xvfb); without one the suite is
// skipped.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <deque>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "base/globals.h"
#include "gui/keyentry.h"
#include "platform/utility.h"
#include "support/cases.h"
#include "support/display.h"
#include "support/tempenv.h"
#include "support/texts.h"

namespace {

// What one requester showed, and what was done in it.
struct KeyDialog {
    std::vector<std::string> labels, buttons;
    bool hasEntry = false;
    std::string entryAtOpen;
    bool maskedAtOpen = false, shownByCheck = false;
    std::string check; // the check button's text, mnemonic mark included
};
struct KeyStep {
    const char *type; // the entry's text to put in, or null: left as it is
    int press;        // the button in the order given, -1: closed
};

// Answers the requesters as they open, one step each, and records them.
struct KeyScript {
    std::deque<KeyStep> steps;
    std::vector<KeyDialog> seen;
    int ticks = 0;
};

// The parts of a requester: its texts, its entry, its check button and its
// push buttons as shown, from the left.
struct Parts {
    std::vector<std::string> labels;
    GtkWidget *entry = nullptr, *check = nullptr;
    std::vector<GtkWidget *> buttons;
};

void Walk(GtkWidget *w, gpointer data)
{
    auto *parts = static_cast<Parts *>(data);
    if (!gtk_widget_get_visible(w))
        return;
    if (GTK_IS_ENTRY(w))
        parts->entry = w;
    else if (GTK_IS_CHECK_BUTTON(w))
        parts->check = w;
    else if (GTK_IS_BUTTON(w))
        parts->buttons.push_back(w);
    else if (GTK_IS_LABEL(w))
        parts->labels.push_back(gtk_label_get_text(GTK_LABEL(w)));
    else if (GTK_IS_CONTAINER(w))
        gtk_container_forall(GTK_CONTAINER(w), Walk, data);
}

gboolean AnswerKeyDialog(gpointer data)
{
    auto *script = static_cast<KeyScript *>(data);
    GtkWidget *dialog = nullptr;
    GList *tops = gtk_window_list_toplevels();
    for (GList *l = tops; l; l = l->next)
        if (GTK_IS_MESSAGE_DIALOG(l->data) && gtk_widget_get_mapped(GTK_WIDGET(l->data)) &&
            !g_object_get_data(G_OBJECT(l->data), "answered"))
            dialog = GTK_WIDGET(l->data);
    g_list_free(tops);
    if (!dialog)
        return ++script->ticks > 300 ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
    g_object_set_data(G_OBJECT(dialog), "answered", dialog);
    Parts parts;
    gtk_container_forall(GTK_CONTAINER(dialog), Walk, &parts);
    // The buttons in the order the program gives them: the desktop shows
    // the last one (the one that backs out) first.
    if (parts.buttons.size() > 1)
        std::rotate(parts.buttons.begin(), parts.buttons.begin() + 1, parts.buttons.end());
    KeyDialog d;
    d.labels = parts.labels;
    for (GtkWidget *b : parts.buttons)
        d.buttons.push_back(gtk_button_get_label(GTK_BUTTON(b)));
    KeyStep step = script->steps.empty() ? KeyStep{nullptr, -1} : script->steps.front();
    if (!script->steps.empty())
        script->steps.pop_front();
    if (GtkWidget *entry = parts.entry) {
        d.hasEntry = true;
        d.entryAtOpen = gtk_entry_get_text(GTK_ENTRY(entry));
        d.maskedAtOpen = !gtk_entry_get_visibility(GTK_ENTRY(entry));
        if (parts.check) {
            d.check = gtk_button_get_label(GTK_BUTTON(parts.check));
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(parts.check), TRUE);
            d.shownByCheck = gtk_entry_get_visibility(GTK_ENTRY(entry));
        }
        if (step.type)
            gtk_entry_set_text(GTK_ENTRY(entry), step.type);
    }
    script->seen.push_back(d);
    if (step.press >= 0 && step.press < static_cast<int>(parts.buttons.size()))
        gtk_button_clicked(GTK_BUTTON(parts.buttons[step.press]));
    else
        gtk_window_close(GTK_WINDOW(dialog));
    return G_SOURCE_CONTINUE;
}

struct AskCase {
    const char *name;
    std::vector<KeyStep> steps;
    bool answer;
    bool saved;        // whether the key file exists afterwards
    std::string file;  // and what it holds
    std::string key;   // this run's key afterwards
    size_t dialogs;    // requesters shown
    const char *said = nullptr; // part of the second requester's text, when one says why
};
PRINTS_AS_CASE_NAME(AskCase)
class AskForKeyCase : public ::testing::TestWithParam<AskCase> {
protected:
    void SetUp() override
    {
        if (const char *why = NoDisplayReason())
            GTEST_SKIP() << why;
        gb_AuthKey[0] = '\0';
    }
    void TearDown() override { gb_AuthKey[0] = '\0'; }
    TempEnv env;
};

// The entry starts empty and masked, the check button shows it; "Ok" with
// a key saves it (the settings folder made 0700, the file 0600) and makes
// it this run's key; everything else leaves both alone.
TEST_P(AskForKeyCase, SavesOnlyAKeyGivenWithOk)
{
    const AskCase &c = GetParam();
    ASSERT_EQ(rmdir(env.ConfigDir().c_str()), 0) << "the settings folder is made when needed";
    KeyScript script;
    script.steps.assign(c.steps.begin(), c.steps.end());
    guint timer = g_timeout_add(50, AnswerKeyDialog, &script);
    bool answer = AskForKey(kMissingKeyText);
    g_source_remove(timer);

    EXPECT_EQ(answer, c.answer) << c.name;
    EXPECT_EQ(std::string(gb_AuthKey), c.key) << c.name;
    ASSERT_EQ(script.seen.size(), c.dialogs) << c.name;
    const KeyDialog &first = script.seen[0];
    bool bodyShown = false;
    for (const auto &l : first.labels)
        bodyShown = bodyShown || l == kMissingKeyText;
    EXPECT_TRUE(bodyShown) << c.name << ": the text word for word";
    EXPECT_EQ(first.buttons, (std::vector<std::string>{"_Ok", "_Abbrechen"})) << c.name;
    EXPECT_EQ(first.check, "_Schlüssel anzeigen") << c.name;
    EXPECT_TRUE(first.hasEntry) << c.name;
    EXPECT_EQ(first.entryAtOpen, "") << c.name;
    EXPECT_TRUE(first.maskedAtOpen) << c.name;
    EXPECT_TRUE(first.shownByCheck) << c.name;
    if (c.said) {
        bool said = false;
        for (const auto &l : script.seen[1].labels)
            said = said || l.find(c.said) != std::string::npos;
        EXPECT_TRUE(said) << c.name << ": the second requester did not say \"" << c.said << "\"";
    }

    std::string file = env.ConfigDir() + "/AUTH_KEY";
    if (!c.saved) {
        EXPECT_FALSE(TempEnv::Exists(file)) << c.name;
        return;
    }
    EXPECT_EQ(TempEnv::ReadFile(file), c.file) << c.name;
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << c.name;
    ASSERT_EQ(stat(env.ConfigDir().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << c.name;
}

const char kLongKey[] = "0123456789abcdef0123456789abcdef0123456789:fx"; // 45
const std::string kMebibyte(1 << 20, 'k');
const AskCase kAskCases[] = {
    {"ok_with_a_key", {{"0123-abcd:fx", 0}}, true, true, "0123-abcd:fx\n", "0123-abcd:fx", 1},
    {"ok_takes_blanks_off_the_ends", {{"  0123-abcd:fx \n", 0}}, true, true, "0123-abcd:fx\n",
     "0123-abcd:fx", 1},
    // Longer than the 39 characters a key may have: refused with a word,
    // never saved whole and used cut; a paste of 1 MiB as well (the
    // entry takes its first 255 characters).
    {"ok_refuses_a_key_longer_than_39", {{kLongKey, 0}, {nullptr, 0}, {"0123-abcd:fx", 0}}, true,
     true, "0123-abcd:fx\n", "0123-abcd:fx", 3, "zu lang (höchstens 39 Zeichen)"},
    {"ok_refuses_a_pasted_mebibyte", {{kMebibyte.c_str(), 0}, {nullptr, 0}, {"0123-abcd:fx", 0}},
     true, true, "0123-abcd:fx\n", "0123-abcd:fx", 3, "zu lang (höchstens 39 Zeichen)"},
    {"ok_with_nothing", {{"", 0}}, false, false, "", "", 1},
    {"ok_with_blanks_only", {{"   ", 0}}, false, false, "", "", 1},
    {"abbrechen", {{"0123-abcd:fx", 1}}, false, false, "", "", 1},
    {"closed", {{"0123-abcd:fx", -1}}, false, false, "", "", 1},
    // Refused, said why, asked again: then given without the tab.
    {"control_character_refused", {{"0123\tabcd", 0}, {nullptr, 0}, {"0123-abcd", 0}}, true, true,
     "0123-abcd\n", "0123-abcd", 3, "Steuerzeichen"},
};
INSTANTIATE_TEST_SUITE_P(Answers, AskForKeyCase, ::testing::ValuesIn(kAskCases), CaseName());

// The key cannot be saved: the requester names what stands in the way
// (a folder where the key's file goes, a file where its folder goes),
// and the key holds for this run.
struct BlockedCase {
    const char *name;
    bool folderAtKey; // else a file where the settings folder goes
    const char *said;
};
PRINTS_AS_CASE_NAME(BlockedCase)

const BlockedCase kBlocked[] = {
    {"folder_where_the_key_goes", true, "an Stelle der Datei steht ein Ordner"},
    {"file_where_the_folder_goes", false, "an Stelle des Ordners steht eine Datei"},
};

class KeyNotSaved : public ::testing::TestWithParam<BlockedCase> {};

TEST_P(KeyNotSaved, SaysWhatStandsThere)
{
    const BlockedCase &c = GetParam();
    if (const char *why = NoDisplayReason())
        GTEST_SKIP() << why;
    TempEnv env;
    gb_AuthKey[0] = '\0';
    if (c.folderAtKey) {
        ASSERT_EQ(mkdir((env.ConfigDir() + "/AUTH_KEY").c_str(), 0700), 0);
    } else {
        ASSERT_EQ(rmdir(env.ConfigDir().c_str()), 0);
        env.WriteFile(env.ConfigDir(), "not a folder");
    }
    KeyScript script;
    script.steps = {{"0123-abcd:fx", 0}, {nullptr, 0}};
    guint timer = g_timeout_add(50, AnswerKeyDialog, &script);
    EXPECT_TRUE(AskForKey(kMissingKeyText)) << c.name;
    g_source_remove(timer);
    EXPECT_STREQ(gb_AuthKey, "0123-abcd:fx") << c.name << ": the key holds for this run";
    ASSERT_EQ(script.seen.size(), 2u) << c.name;
    std::string text;
    for (const auto &l : script.seen[1].labels)
        text += l + "\n";
    EXPECT_NE(text.find(c.said), std::string::npos) << c.name << ": " << text;
    gb_AuthKey[0] = '\0';
}

INSTANTIATE_TEST_SUITE_P(Blocked, KeyNotSaved, ::testing::ValuesIn(kBlocked), CaseName());

// From the menu: the entry starts with this run's key, masked.
TEST(KeyEntry, StartsWithTheKeyOfThisRun)
{
    if (const char *why = NoDisplayReason())
        GTEST_SKIP() << why;
    TempEnv env;
    Strlcpy(gb_AuthKey, "0123-old:fx", sizeof gb_AuthKey);
    KeyScript script;
    script.steps = {{"0123-new:fx", 0}};
    guint timer = g_timeout_add(50, AnswerKeyDialog, &script);
    EXPECT_TRUE(AskForKey("Schlüssel"));
    g_source_remove(timer);
    ASSERT_EQ(script.seen.size(), 1u);
    EXPECT_EQ(script.seen[0].entryAtOpen, "0123-old:fx");
    EXPECT_TRUE(script.seen[0].maskedAtOpen);
    EXPECT_STREQ(gb_AuthKey, "0123-new:fx");
    EXPECT_EQ(TempEnv::ReadFile(env.ConfigDir() + "/AUTH_KEY"), "0123-new:fx\n");
    gb_AuthKey[0] = '\0';
}

} // namespace
