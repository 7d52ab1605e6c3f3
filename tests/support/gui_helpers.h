// Helpers for the window tests: answering requesters from inside their
// modal loop, and running GTK until something has happened.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "platform/sys/intuition_sys.h"
#include "support/wait.h"
#include "support/window.h" // EditorText, SendCloseRequest

struct SeenRequester {
    std::string title, body;
    std::vector<std::string> buttons; // labels as shown, mnemonic marks included
};

// While it lives, every requester that opens is recorded and answered by
// clicking its button number `press` from the left (-1: closing it).
class RequesterAnswerer {
public:
    explicit RequesterAnswerer(int press = 0) : mPress(press)
    {
        mSource = g_timeout_add(20, &RequesterAnswerer::Tick, this);
    }
    ~RequesterAnswerer() { g_source_remove(mSource); }
    RequesterAnswerer(const RequesterAnswerer &) = delete;
    RequesterAnswerer &operator=(const RequesterAnswerer &) = delete;

    std::vector<SeenRequester> seen;

private:
    static gboolean Tick(gpointer data)
    {
        auto *self = static_cast<RequesterAnswerer *>(data);
        GtkWidget *dlg = IntuitionSysOpenRequester();
        if (!dlg || g_object_get_data(G_OBJECT(dlg), "answered") || !gtk_widget_get_mapped(dlg))
            return G_SOURCE_CONTINUE;
        g_object_set_data(G_OBJECT(dlg), "answered", dlg);
        SeenRequester s;
        s.title = gtk_window_get_title(GTK_WINDOW(dlg)) ? gtk_window_get_title(GTK_WINDOW(dlg)) : "";
        gchar *text = nullptr;
        g_object_get(dlg, "text", &text, nullptr);
        s.body = text ? text : "";
        g_free(text);
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        GtkWidget *area = gtk_dialog_get_action_area(GTK_DIALOG(dlg));
        G_GNUC_END_IGNORE_DEPRECATIONS
        GList *kids = gtk_container_get_children(GTK_CONTAINER(area));
        std::vector<GtkWidget *> buttons;
        for (GList *l = kids; l; l = l->next) {
            if (!GTK_IS_BUTTON(l->data))
                continue;
            buttons.push_back(GTK_WIDGET(l->data));
            const char *label = gtk_button_get_label(GTK_BUTTON(l->data));
            s.buttons.push_back(label ? label : "");
        }
        g_list_free(kids);
        self->seen.push_back(s);
        if (self->mPress >= 0 && self->mPress < static_cast<int>(buttons.size()))
            gtk_button_clicked(GTK_BUTTON(buttons[self->mPress]));
        else
            gtk_window_close(GTK_WINDOW(dlg));
        return G_SOURCE_CONTINUE;
    }

    int mPress;
    guint mSource = 0;
};

// The text a menu title or item shows (its mnemonic mark not counted).
inline std::string ShownText(GtkMenuItem *item)
{
    GtkWidget *label = gtk_bin_get_child(GTK_BIN(item));
    return GTK_IS_LABEL(label) ? gtk_label_get_text(GTK_LABEL(label)) : "";
}

// The key of a menu title's or item's mnemonic (lower case), or 0 for none.
inline guint MnemonicKey(GtkMenuItem *item)
{
    GtkWidget *label = gtk_bin_get_child(GTK_BIN(item));
    guint key = GTK_IS_LABEL(label) ? gtk_label_get_mnemonic_keyval(GTK_LABEL(label))
                                    : GDK_KEY_VoidSymbol;
    return key == GDK_KEY_VoidSymbol ? 0 : gdk_keyval_to_lower(key);
}

// Runs GTK until pred() holds or ms milliseconds have passed (by default
// the generous deadline of support/wait.h: a sanitizer build under load
// takes seconds where a plain build takes milliseconds), with a turn of
// GTK's loop between two tries, a millisecond apart.
template <typename P>
bool PumpUntil(P pred, int ms = kWaitMs)
{
    return WaitUntil(
        [&] {
            if (pred())
                return true;
            g_main_context_iteration(nullptr, FALSE);
            return false;
        },
        ms, 1);
}

// Runs GTK for ms milliseconds: for a test about time itself (a pause
// longer than a time-out); to let something happen, PumpUntil it.
inline void PumpFor(int ms)
{
    PumpUntil([] { return false; }, ms);
}

// Runs GTK until the window is mapped and drawn: it is laid out then
// (every size allocated, the first frame painted).
inline bool PumpUntilDrawn(GtkWidget *window, int ms = 10000)
{
    bool drawn = false;
    auto onDraw = +[](GtkWidget *, cairo_t *, gpointer flag) -> gboolean {
        *static_cast<bool *>(flag) = true;
        return FALSE;
    };
    gulong id = g_signal_connect_after(window, "draw", G_CALLBACK(onDraw), &drawn);
    bool ok = PumpUntil([&] { return gtk_widget_get_mapped(window) && drawn; }, ms);
    g_signal_handler_disconnect(window, id);
    return ok;
}

// A chooser's rows as its list shows them, top to bottom (its model's
// text column).
inline std::vector<std::string> ChooserRows(Object *chooser)
{
    GtkTreeModel *model = gtk_combo_box_get_model(GTK_COMBO_BOX(IntuitionSysWidget(chooser)));
    std::vector<std::string> out;
    GtkTreeIter it;
    for (bool ok = model && gtk_tree_model_get_iter_first(model, &it); ok;
         ok = gtk_tree_model_iter_next(model, &it)) {
        gchar *t = nullptr;
        gtk_tree_model_get(model, &it, 0, &t, -1);
        out.push_back(t ? t : "");
        g_free(t);
    }
    return out;
}

// The information line of the window: its text while it is shown, else "".
inline std::string InfoLine(Object *window)
{
    std::vector<GtkWidget *> todo = {IntuitionSysWidget(window)};
    while (!todo.empty()) {
        GtkWidget *w = todo.back();
        todo.pop_back();
        if (GTK_IS_INFO_BAR(w)) {
            if (!gtk_widget_get_visible(w))
                return "";
            GList *kids = gtk_container_get_children(
                GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(w))));
            std::string text = kids && GTK_IS_LABEL(kids->data)
                                   ? gtk_label_get_text(GTK_LABEL(kids->data))
                                   : "(no label)";
            g_list_free(kids);
            return text;
        }
        if (GTK_IS_CONTAINER(w)) {
            GList *kids = gtk_container_get_children(GTK_CONTAINER(w));
            for (GList *l = kids; l; l = l->next)
                todo.push_back(GTK_WIDGET(l->data));
            g_list_free(kids);
        }
    }
    return "";
}
