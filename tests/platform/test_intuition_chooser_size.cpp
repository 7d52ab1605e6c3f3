// The chooser measures its labels itself and fixes the size of its text
// cell: its size must stay what GTK's own measurement of every row gives,
// for each kind of label table, also after the table is replaced.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/chooser.h"
#include "platform/sys/intuition_sys.h"
#include "support/gui_helpers.h"
#include "support/cases.h"

namespace {

struct SizeCase {
    const char *name;
    std::vector<const char *> labels; // without the closing null
};
PRINTS_AS_CASE_NAME(SizeCase)

const SizeCase kSizeCases[] = {
    {"one_entry", {"Deutsch"}},
    {"widest_in_the_middle", {"DE", "Chinesisch (vereinfacht)", "FR"}},
    {"tall_script_and_umlauts", {"Ärger", "日本語", "Ελληνικά"}},
    {"label_with_a_line_break", {"eins", "zwei\nZeilen lang und breiter"}},
    // Neither the widest nor near it, the label with a break is still the
    // tallest; the narrow letters are many, the wide ones few.
    {"narrow_label_with_a_line_break", {"WWWW", "iiiiiiiiiiiii", "x\r\ny"}},
    {"empty_label", {"", "x"}},
};

// GTK's own size of a list-mode chooser with these labels, each row
// measured by the cell itself.
GtkRequisition Reference(const std::vector<const char *> &labels)
{
    GtkWidget *combo = gtk_combo_box_text_new();
    GtkCssProvider *css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, "combobox { -GtkComboBox-appears-as-list: true; }", -1,
                                    nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(combo), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
    gtk_combo_box_set_wrap_width(GTK_COMBO_BOX(combo), 0);
    for (const char *l : labels)
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), l);
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 0);
    g_object_ref_sink(combo);
    gtk_widget_show_all(combo); // a hidden widget measures 0 x 0
    GtkRequisition nat;
    gtk_widget_get_preferred_size(combo, nullptr, &nat);
    gtk_widget_destroy(combo);
    g_object_unref(combo);
    return nat;
}

GtkRequisition SizeOf(Object *ch)
{
    gtk_widget_show_all(IntuitionSysOuter(ch));
    GtkRequisition nat;
    gtk_widget_get_preferred_size(IntuitionSysOuter(ch), nullptr, &nat);
    return nat;
}

class ChooserSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ChooserSize, MatchesGtksOwnMeasureAlsoAfterARelabel)
{
    ASSERT_TRUE(IntuitionSysOpenGtk());
    const SizeCase &c = GetParam();
    std::vector<const char *> labels = c.labels;
    labels.push_back(nullptr);
    GtkRequisition want = Reference(c.labels);

    Object *ch = NewObject(CHOOSER_GetClass(), nullptr, CHOOSER_LabelArray, labels.data(),
                           TAG_DONE);
    ASSERT_NE(ch, nullptr);
    GtkRequisition got = SizeOf(ch);
    EXPECT_GT(want.width, 0) << c.name;
    EXPECT_EQ(got.width, want.width) << c.name;
    EXPECT_EQ(got.height, want.height) << c.name;

    // Made with a short table first, given this one later: the fixed size
    // follows the new labels, and the entries are these.
    static const char *shortTable[] = {"a", nullptr};
    Object *later = NewObject(CHOOSER_GetClass(), nullptr, CHOOSER_LabelArray, shortTable,
                              TAG_DONE);
    SetGadgetAttrs(later, nullptr, nullptr, CHOOSER_LabelArray, labels.data(), CHOOSER_Selected,
                   c.labels.size() - 1, TAG_DONE);
    got = SizeOf(later);
    EXPECT_EQ(got.width, want.width) << c.name << " (relabelled)";
    EXPECT_EQ(got.height, want.height) << c.name << " (relabelled)";
    uintptr_t sel = 0;
    GetAttr(CHOOSER_Selected, later, &sel);
    EXPECT_EQ(sel, c.labels.size() - 1) << c.name;
    gchar *shown = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(IntuitionSysWidget(later)));
    EXPECT_STREQ(shown, c.labels.back()) << c.name;
    g_free(shown);

    DisposeObject(later);
    DisposeObject(ch);
}

INSTANTIATE_TEST_SUITE_P(Tables, ChooserSize, ::testing::ValuesIn(kSizeCases), CaseName());

// An emptied table gives the cell back its own measure: the chooser is as
// small as one made without entries.
TEST(ChooserSize, EmptiedTableMeasuresLikeAnEmptyChooser)
{
    ASSERT_TRUE(IntuitionSysOpenGtk());
    static const char *wide[] = {"Chinesisch (vereinfacht)", nullptr};
    static const char *none[] = {nullptr};
    Object *ch = NewObject(CHOOSER_GetClass(), nullptr, CHOOSER_LabelArray, wide, TAG_DONE);
    SetGadgetAttrs(ch, nullptr, nullptr, CHOOSER_LabelArray, none, TAG_DONE);
    GtkRequisition want = Reference({});
    GtkRequisition got = SizeOf(ch);
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
    uintptr_t sel = 0;
    GetAttr(CHOOSER_Selected, ch, &sel);
    EXPECT_EQ(sel, 0xFFFFFFFFu);
    DisposeObject(ch);
}

// A long table whose labels are nearly alike (only some of them are laid
// out): the widest label still fits whole, its width as GTK measures it
// or at most two pixels more; and a label of another script, wider than
// all, decides the width alone.
TEST(ChooserSize, ALongTableOfLookAlikesFitsItsWidestLabel)
{
    ASSERT_TRUE(IntuitionSysOpenGtk());
    std::vector<std::string> texts;
    for (int i = 0; i < 60; i++)
        texts.push_back("Language " + std::to_string(100 + i) + " (Sprache " +
                        std::to_string(100 + i) + ")");
    texts.push_back("Language 999 (Sprache 999) WW");
    for (bool wideScript : {false, true}) {
        if (wideScript)
            texts.push_back("Ελληνικά Ελληνικά Ελληνικά Ελληνικά");
        std::vector<const char *> labels;
        for (const auto &t : texts)
            labels.push_back(t.c_str());
        GtkRequisition want = Reference(labels);
        labels.push_back(nullptr);
        Object *ch = NewObject(CHOOSER_GetClass(), nullptr, CHOOSER_LabelArray, labels.data(),
                               TAG_DONE);
        ASSERT_NE(ch, nullptr);
        GtkRequisition got = SizeOf(ch);
        EXPECT_GE(got.width, want.width) << "wide script: " << wideScript;
        EXPECT_LE(got.width, want.width + 2) << "wide script: " << wideScript;
        EXPECT_EQ(got.height, want.height) << "wide script: " << wideScript;
        DisposeObject(ch);
    }
}

// The chooser is a list from the start: made with its rows, it has its
// pop-up list at once, and never a pop-up menu (one menu item a row, all
// made and destroyed again when the list mode comes with the style).
TEST(ChooserSize, IsMadeWithItsPopUpListNotAMenu)
{
    ASSERT_TRUE(IntuitionSysOpenGtk());
    std::vector<std::string> texts;
    for (int i = 0; i < 250; i++)
        texts.push_back("Language " + std::to_string(i));
    std::vector<const char *> labels;
    for (const auto &t : texts)
        labels.push_back(t.c_str());
    labels.push_back(nullptr);
    Object *ch = NewObject(CHOOSER_GetClass(), nullptr, CHOOSER_LabelArray, labels.data(),
                           TAG_DONE);
    ASSERT_NE(ch, nullptr);
    AtkObject *acc = gtk_combo_box_get_popup_accessible(GTK_COMBO_BOX(IntuitionSysWidget(ch)));
    GtkWidget *popup = acc && GTK_IS_ACCESSIBLE(acc) ? gtk_accessible_get_widget(GTK_ACCESSIBLE(acc))
                                                     : nullptr;
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(GTK_IS_TREE_VIEW(popup)) << "the pop-up is a " << G_OBJECT_TYPE_NAME(popup);
    DisposeObject(ch);
}

} // namespace
