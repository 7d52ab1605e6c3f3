// The same-tree floor of the window figures: a plain GTK 3 program that
// builds by hand the widget tree Tolkara's window has (the menu bar with
// its one menu, the two framed groups with their caption rows, two text
// views in scrolled windows with their scroll bars, a list-mode combo box
// with as many rows as the program's chooser, and the button), with
// nothing of the program around it.  Started with GDK_GL=disable by the
// benchmark, like the one-label floor.
//
//   bench_tree_window [ROWS]     ROWS entries in the combo box (default 106)
//
// It ends by itself once its window is mapped and has been drawn once, so
// that its peak resident set covers a complete start; the benchmark sees
// the map from outside (MapNotify on the root window).
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

static gboolean on_draw(GtkWidget *, cairo_t *, gpointer)
{
    // First frame drawn: leave the main loop from an idle, after the frame.
    g_idle_add([](gpointer) -> gboolean { gtk_main_quit(); return G_SOURCE_REMOVE; },
               nullptr);
    return FALSE;
}

// A label left of its widget, in a row of its own.
static GtkWidget *row(const char *caption, GtkWidget *w, GtkWidget *more = nullptr)
{
    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    gtk_box_pack_start(GTK_BOX(box), gtk_label_new(caption), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), w, TRUE, TRUE, 0);
    if (more)
        gtk_box_pack_start(GTK_BOX(box), more, FALSE, FALSE, 0);
    return box;
}

// A text view in a scrolled window with a scroll bar beside it.
static GtkWidget *editor(bool editable)
{
    GtkWidget *sw = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(sw), GTK_POLICY_NEVER, GTK_POLICY_EXTERNAL);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(sw), GTK_SHADOW_IN);
    gtk_scrolled_window_set_min_content_width(GTK_SCROLLED_WINDOW(sw), 280);
    gtk_scrolled_window_set_min_content_height(GTK_SCROLLED_WINDOW(sw), 120);
    GtkWidget *tv = gtk_text_view_new();
    gtk_text_view_set_editable(GTK_TEXT_VIEW(tv), editable);
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(tv), GTK_WRAP_WORD_CHAR);
    gtk_container_add(GTK_CONTAINER(sw), tv);
    GtkWidget *bar = gtk_scrollbar_new(GTK_ORIENTATION_VERTICAL,
                                       gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(tv)));
    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    gtk_box_pack_start(GTK_BOX(box), sw, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
    return box;
}

static GtkWidget *group(const char *title, GtkWidget *top, GtkWidget *below)
{
    GtkWidget *frame = gtk_frame_new(title);
    gtk_frame_set_label_align(GTK_FRAME(frame), 0.5, 0.5);
    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    gtk_container_set_border_width(GTK_CONTAINER(box), 4);
    gtk_box_pack_start(GTK_BOX(box), top, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), below, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(frame), box);
    return frame;
}

int main(int argc, char **argv)
{
    if (!gtk_init_check(&argc, &argv))
        return 2;
    int rows = argc > 1 ? atoi(argv[1]) : 106;

    GtkWidget *win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(win), "bench tree floor");
    gtk_window_set_position(GTK_WINDOW(win), GTK_WIN_POS_CENTER);
    GtkWidget *vbox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(win), vbox);

    GtkWidget *bar = gtk_menu_bar_new();
    GtkWidget *title = gtk_menu_item_new_with_mnemonic("_Projekt");
    GtkWidget *menu = gtk_menu_new();
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_menu_item_new_with_mnemonic("_Über ..."));
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_menu_item_new_with_mnemonic("_Beenden"));
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(title), menu);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), title);
    gtk_box_pack_start(GTK_BOX(vbox), bar, FALSE, FALSE, 0);

    GtkWidget *detected = gtk_frame_new(nullptr);
    gtk_frame_set_shadow_type(GTK_FRAME(detected), GTK_SHADOW_IN);
    gtk_container_add(GTK_CONTAINER(detected), gtk_label_new(" "));

    // The combo box in list mode, as Tolkara's chooser: for the whole
    // program, it has no other.
    GtkCssProvider *css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, "combobox { -GtkComboBox-appears-as-list: true; }", -1,
                                    nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    GtkWidget *combo = gtk_combo_box_text_new();
    for (int i = 0; i < rows; i++) {
        char label[64];
        snprintf(label, sizeof label, "Language %d (Sprache %d)", i, i);
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), label);
    }
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 0);

    GtkWidget *root = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_box_set_homogeneous(GTK_BOX(root), TRUE);
    gtk_container_set_border_width(GTK_CONTAINER(root), 8);
    gtk_box_pack_start(GTK_BOX(root),
                       group("Zu übersetzender Text:", row("Quellsprache (erkannt):", detected),
                             editor(true)),
                       TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(root),
                       group("Übersetzter Text:",
                             row("Zielsprache:", combo, gtk_button_new_with_label("> Übersetzen <")),
                             editor(false)),
                       TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(vbox), root, TRUE, TRUE, 0);

    g_signal_connect_after(win, "draw", G_CALLBACK(on_draw), nullptr);
    g_signal_connect(win, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(win);
    gtk_main();
    return 0;
}
