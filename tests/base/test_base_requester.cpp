// DisplayRequester on a display: the GtkMessageDialog it shows is looked at
// from a timer that runs inside the requester's own wait, then its button
// is pressed.  Needs a display (ctest starts a private Xvfb); without one the
// suite is skipped (the console fallback has its own suite).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/requester.h"
#include "support/cases.h"
#include "support/display.h"
#include "support/texts.h"

namespace {

struct SeenDialog {
    bool found = false;
    bool modal = false;
    std::string title;
    std::vector<std::string> labels;  // texts of every label inside it
    std::vector<std::string> buttons; // button labels as given (with '_')
    std::vector<bool> underline;      // whether '_' marks the shortcut
    int width = 0, height = 0;        // the dialog's size when shown
    GdkRectangle screen = {};         // the work area of its monitor
    int ticks = 0;
};

void Collect(GtkWidget *w, gpointer data)
{
    SeenDialog *seen = static_cast<SeenDialog *>(data);
    if (GTK_IS_BUTTON(w) && gtk_widget_get_visible(w)) {
        const char *l = gtk_button_get_label(GTK_BUTTON(w));
        seen->buttons.push_back(l ? l : "");
        seen->underline.push_back(gtk_button_get_use_underline(GTK_BUTTON(w)));
        return; // its label is the button's
    }
    if (GTK_IS_LABEL(w) && gtk_widget_get_visible(w))
        seen->labels.push_back(gtk_label_get_text(GTK_LABEL(w)));
    if (GTK_IS_CONTAINER(w))
        gtk_container_forall(GTK_CONTAINER(w), Collect, data);
}

void FindButtons(GtkWidget *w, gpointer data)
{
    auto *out = static_cast<std::vector<GtkWidget *> *>(data);
    if (GTK_IS_BUTTON(w) && gtk_widget_get_visible(w))
        out->push_back(w);
    else if (GTK_IS_CONTAINER(w))
        gtk_container_forall(GTK_CONTAINER(w), FindButtons, data);
}

// Runs inside the requester's wait: records the first shown message dialog
// and presses its (last) button.  Gives up after 15 s by closing whatever
// window is open, so a fault cannot hang the suite.
gboolean Inspect(gpointer data)
{
    SeenDialog *seen = static_cast<SeenDialog *>(data);
    GList *tops = gtk_window_list_toplevels();
    GtkWidget *dialog = nullptr;
    for (GList *l = tops; l; l = l->next)
        if (GTK_IS_MESSAGE_DIALOG(l->data) && gtk_widget_get_mapped(GTK_WIDGET(l->data)))
            dialog = GTK_WIDGET(l->data);
    if (!dialog && ++seen->ticks > 300) {
        for (GList *l = tops; l; l = l->next)
            if (gtk_widget_get_mapped(GTK_WIDGET(l->data)))
                gtk_window_close(GTK_WINDOW(l->data));
        g_list_free(tops);
        return G_SOURCE_REMOVE;
    }
    g_list_free(tops);
    if (!dialog)
        return G_SOURCE_CONTINUE;

    seen->found = true;
    seen->modal = gtk_window_get_modal(GTK_WINDOW(dialog));
    gtk_window_get_size(GTK_WINDOW(dialog), &seen->width, &seen->height);
    gdk_monitor_get_workarea(gdk_display_get_monitor_at_window(gtk_widget_get_display(dialog),
                                                               gtk_widget_get_window(dialog)),
                             &seen->screen);
    const char *t = gtk_window_get_title(GTK_WINDOW(dialog));
    seen->title = t ? t : "";
    gtk_container_forall(GTK_CONTAINER(dialog), Collect, seen);

    std::vector<GtkWidget *> buttons;
    gtk_container_forall(GTK_CONTAINER(dialog), FindButtons, &buttons);
    if (!buttons.empty())
        gtk_button_clicked(GTK_BUTTON(buttons.back()));
    else
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_DELETE_EVENT);
    return G_SOURCE_REMOVE;
}

bool HasLabel(const SeenDialog &s, const std::string &text)
{
    for (const auto &l : s.labels)
        if (l == text)
            return true;
    return false;
}

std::string Labels(const SeenDialog &s)
{
    std::string all;
    for (const auto &l : s.labels)
        all += "[" + l + "] ";
    return all;
}

class RequesterOnDisplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char *why = NoDisplayReason())
            GTEST_SKIP() << why;
        g_timeout_add(50, Inspect, &seen_);
    }
    SeenDialog seen_;
};

TEST_F(RequesterOnDisplay, MissingKeyMessageShowsUnchangedWithTitleAndOkButton)
{
    const char *body = kMissingKeyText;
    ULONG answer = DisplayRequester(0, body, "_Ok");
    ASSERT_TRUE(seen_.found) << "no message dialog was shown";
    EXPECT_EQ(seen_.title, "Tolkara");
    EXPECT_TRUE(seen_.modal);
    EXPECT_TRUE(HasLabel(seen_, body)) << Labels(seen_);
    ASSERT_EQ(seen_.buttons.size(), 1u);
    EXPECT_EQ(seen_.buttons[0], "_Ok");
    EXPECT_TRUE(seen_.underline[0]) << "the O must be the button's shortcut";
    EXPECT_EQ(answer, 0u) << "a one-button requester answers 0";
}

TEST_F(RequesterOnDisplay, ErrorFormatShowsBothTextsBelowTheFirstLine)
{
    DisplayRequester(0, "FEHLER:\n%s\n\n%s", "_Ok", "HTTP 403", "Wrong endpoint");
    ASSERT_TRUE(seen_.found);
    EXPECT_EQ(seen_.title, "Tolkara");
    EXPECT_TRUE(HasLabel(seen_, "FEHLER:\nHTTP 403\n\nWrong endpoint")) << Labels(seen_);
}

TEST_F(RequesterOnDisplay, LongBodyIsCutOnAWholeCharacter)
{
    // 1022 bytes and a two-byte character: the character does not fit.
    std::string text = std::string(1022, 'a') + "ä tail";
    DisplayRequester(0, "%s", "_Ok", text.c_str());
    ASSERT_TRUE(seen_.found);
    EXPECT_TRUE(HasLabel(seen_, std::string(1022, 'a'))) << "body cut wrongly";
}

// A message of any length (a service's message reaches the requester
// whole up to the body's 1023 bytes): the text wraps, also inside a word
// that is longer than a line, and the requester fits the screen.
struct WrapCase {
    const char *name;
    std::string body;
};
PRINTS_AS_CASE_NAME(WrapCase)
class RequesterWrap : public RequesterOnDisplay, public ::testing::WithParamInterface<WrapCase> {};

TEST_P(RequesterWrap, FitsTheScreen)
{
    const WrapCase &c = GetParam();
    DisplayRequester(0, "FEHLER:\n%s", "_Ok", c.body.c_str());
    ASSERT_TRUE(seen_.found) << c.name;
    EXPECT_GT(seen_.screen.width, 0) << c.name;
    EXPECT_LE(seen_.width, seen_.screen.width) << c.name;
    EXPECT_LE(seen_.height, seen_.screen.height) << c.name;
}

std::string Words(int chars)
{
    std::string s;
    while (static_cast<int>(s.size()) < chars)
        s += "Wort ";
    return s.substr(0, chars);
}

const WrapCase kWrapCases[] = {
    {"one_word_of_5000", std::string(5000, 'x')},
    {"words_of_5000", Words(5000)},
    {"lines_of_5000", [] {
         std::string s;
         for (int i = 0; i < 500; i++)
             s += "Zeile\n";
         return s;
     }()},
};
INSTANTIATE_TEST_SUITE_P(Bodies, RequesterWrap, ::testing::ValuesIn(kWrapCases), CaseName());

} // namespace
