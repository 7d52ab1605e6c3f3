// The same-tree floor of the window figures: a plain GTK 3 program that
// builds by hand the widget tree Tolkara's window has on a default start,
// one above the other, with nothing of the program around it: the menu bar
// with its two menus and their keys, the two framed groups with their
// caption rows (the detected language, the source chooser and the swap
// button; the target chooser and the button with its hidden spinner over
// it), two text views in scrolled windows with their scroll bars, the
// counter under the source with the account's usage (hidden) beside it,
// the formality and glossary choosers and "Kopieren" under the
// translation, the hidden document row (progress bar, its buttons and
// result line) and the failure line's button, made but not placed until a
// failure shows.  Its four combo boxes are lists, as the program's
// choosers are, their cells of a fixed size.  Started with GDK_GL=disable
// by the benchmark, like the one-label floor.
//
//   bench_tree_window [ROWS [SOURCE_ROWS]]
//       ROWS entries in the target chooser (default 106), SOURCE_ROWS
//       languages in the source chooser below its "Automatisch erkennen"
//       (default 101, the service's source list the program keeps)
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

// A label left of its widget, the two in a box of their own (as a
// labelled child of the program's rows).
static GtkWidget *labelled(const char *caption, GtkWidget *w)
{
    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_box_pack_start(GTK_BOX(box), gtk_label_new(caption), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), w, TRUE, TRUE, 0);
    return box;
}

// A row of widgets side by side; the first takes the room left.
static GtkWidget *row(GtkWidget *first, GtkWidget *second, GtkWidget *third = nullptr)
{
    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_box_pack_start(GTK_BOX(box), first, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(box), second, FALSE, FALSE, 0);
    if (third)
        gtk_box_pack_start(GTK_BOX(box), third, FALSE, FALSE, 0);
    return box;
}

// A combo box of ROWS rows after the FIRST given one (when given), the
// first row chosen.  Its cell has the size of the widest label, measured
// once with one layout, as the program's choosers have: without it the
// list measures each of its rows again for each size request (some 130 M
// instructions before the map with the four boxes' 211 rows, where the
// program's whole start to the map takes 274 M).
static GtkWidget *chooser(const char *first, int rows, const char *const *labels = nullptr)
{
    GtkWidget *combo = gtk_combo_box_text_new();
    PangoLayout *layout = gtk_widget_create_pango_layout(combo, nullptr);
    int width = 0, height = 0;
    auto add = [&](const char *text) {
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), text);
        int w = 0, h = 0;
        pango_layout_set_text(layout, text, -1);
        pango_layout_get_pixel_size(layout, &w, &h);
        width = w > width ? w : width;
        height = h > height ? h : height;
    };
    if (first)
        add(first);
    for (int i = 0; labels ? labels[i] != nullptr : i < rows; i++) {
        char label[64];
        snprintf(label, sizeof label, "Language %d (Sprache %d)", i, i);
        add(labels ? labels[i] : label);
    }
    g_object_unref(layout);
    GList *cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(combo));
    for (GList *c = cells; c; c = c->next) {
        int xpad = 0, ypad = 0;
        gtk_cell_renderer_get_padding(GTK_CELL_RENDERER(c->data), &xpad, &ypad);
        g_object_set(c->data, "ellipsize", PANGO_ELLIPSIZE_END, nullptr);
        gtk_cell_renderer_set_fixed_size(GTK_CELL_RENDERER(c->data), width + 2 * xpad,
                                         height + 2 * ypad);
    }
    g_list_free(cells);
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 0);
    return combo;
}

static GtkWidget *button(const char *text, bool sensitive)
{
    GtkWidget *b = gtk_button_new_with_label(text);
    gtk_widget_set_sensitive(b, sensitive);
    return b;
}

// A menu item with its key in the window's key group.
static void item(GtkWidget *menu, GtkAccelGroup *keys, const char *text, guint key,
                 GdkModifierType mods)
{
    GtkWidget *i = gtk_menu_item_new_with_mnemonic(text);
    if (key)
        gtk_widget_add_accelerator(i, "activate", keys, key, mods, GTK_ACCEL_VISIBLE);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), i);
}

static GtkWidget *menu(GtkWidget *bar, GtkAccelGroup *keys, const char *title)
{
    GtkWidget *t = gtk_menu_item_new_with_mnemonic(title);
    GtkWidget *m = gtk_menu_new();
    gtk_menu_set_accel_group(GTK_MENU(m), keys);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(t), m);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), t);
    return m;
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
    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_box_pack_start(GTK_BOX(box), sw, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
    return box;
}

static GtkWidget *group(const char *title, GtkWidget *top, GtkWidget *below)
{
    GtkWidget *frame = gtk_frame_new(title);
    gtk_frame_set_label_align(GTK_FRAME(frame), 0.5, 0.5);
    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_container_set_border_width(GTK_CONTAINER(box), 6);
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
    int sourceRows = argc > 2 ? atoi(argv[2]) : 101;

    GtkWidget *win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(win), "bench tree floor");
    gtk_window_set_position(GTK_WINDOW(win), GTK_WIN_POS_CENTER);
    GtkWidget *vbox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(win), vbox);

    GtkAccelGroup *keys = gtk_accel_group_new();
    GtkWidget *bar = gtk_menu_bar_new();
    GtkWidget *project = menu(bar, keys, "_Projekt");
    item(project, keys, "_Über ...", GDK_KEY_question, GDK_CONTROL_MASK);
    item(project, keys, "_Schlüssel ...", 0, GdkModifierType(0));
    item(project, keys, "_Dokument übersetzen ...", GDK_KEY_o, GDK_CONTROL_MASK);
    gtk_menu_shell_append(GTK_MENU_SHELL(project), gtk_separator_menu_item_new());
    item(project, keys, "_Beenden", GDK_KEY_q, GDK_CONTROL_MASK);
    GtkWidget *history = menu(bar, keys, "_Verlauf");
    item(history, keys, "_Vorige Übersetzung", GDK_KEY_Left, GDK_MOD1_MASK);
    item(history, keys, "_Nächste Übersetzung", GDK_KEY_Right, GDK_MOD1_MASK);
    gtk_window_add_accel_group(GTK_WINDOW(win), keys);
    gtk_box_pack_start(GTK_BOX(vbox), bar, FALSE, FALSE, 0);

    GtkWidget *detected = gtk_frame_new(nullptr);
    gtk_frame_set_shadow_type(GTK_FRAME(detected), GTK_SHADOW_IN);
    gtk_container_add(GTK_CONTAINER(detected), gtk_label_new(" "));

    // The combo boxes in list mode, as Tolkara's choosers: for the whole
    // program, it has no other.
    GtkCssProvider *css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, "combobox { -GtkComboBox-appears-as-list: true; }", -1,
                                    nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    GtkWidget *source = chooser("Automatisch erkennen", sourceRows);
    GtkWidget *target = chooser(nullptr, rows);
    static const char *const formalities[] = {"Standard", "förmlich", "informell", nullptr};
    GtkWidget *formality = chooser(nullptr, 0, formalities);
    GtkWidget *glossary = chooser("Kein Glossar", 0);
    // Greyed on a default start: the first target takes no formality, and
    // a glossary needs a fixed source language.
    gtk_widget_set_sensitive(formality, FALSE);
    gtk_widget_set_sensitive(glossary, FALSE);

    // The button with the spinner over it, left out of show_all.
    GtkWidget *press = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(press), gtk_button_new_with_label("> Übersetzen <"));
    GtkWidget *spinner = gtk_spinner_new();
    gtk_widget_set_no_show_all(spinner, TRUE);
    gtk_widget_set_halign(spinner, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(spinner, GTK_ALIGN_CENTER);
    gtk_overlay_add_overlay(GTK_OVERLAY(press), spinner);
    gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(press), spinner, TRUE);

    // The counter right, left of it the account's usage: hidden, and left
    // out of show_all, until the service's figures come.
    GtkWidget *counter = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_set_halign(counter, GTK_ALIGN_END);
    gtk_box_pack_start(GTK_BOX(counter), gtk_label_new("0 / 5000"), FALSE, FALSE, 0);
    GtkWidget *usage = gtk_label_new("");
    gtk_label_set_line_wrap(GTK_LABEL(usage), TRUE);
    gtk_label_set_xalign(GTK_LABEL(usage), 0.0f);
    gtk_widget_set_no_show_all(usage, TRUE);
    GtkWidget *countRow = row(usage, counter);
    GtkWidget *copy = row(labelled("Förmlichkeit:", formality), labelled("Glossar:", glossary),
                          button("Kopieren", false));
    gtk_widget_set_halign(copy, GTK_ALIGN_END);

    GtkWidget *sourceGroup = group("Zu übersetzender Text:",
                                   row(labelled("Quellsprache (erkannt):", detected),
                                       labelled("Ausgangssprache:", source), button("⇅", false)),
                                   editor(true));
    gtk_box_pack_start(GTK_BOX(gtk_bin_get_child(GTK_BIN(sourceGroup))), countRow, FALSE, FALSE,
                       0);
    GtkWidget *targetGroup = group("Übersetzter Text:",
                                   row(labelled("Zielsprache:", target), press), editor(false));
    gtk_box_pack_start(GTK_BOX(gtk_bin_get_child(GTK_BIN(targetGroup))), copy, FALSE, FALSE, 0);

    GtkWidget *groups = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_box_set_homogeneous(GTK_BOX(groups), TRUE);
    gtk_container_set_border_width(GTK_CONTAINER(groups), 12);
    gtk_box_pack_start(GTK_BOX(groups), sourceGroup, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(groups), targetGroup, TRUE, TRUE, 0);

    // The document row under both groups: a running document's progress
    // and its cancel button, a done one's line with its two buttons;
    // hidden, and left out of show_all, until a document is sent.
    GtkWidget *result = gtk_frame_new(nullptr);
    gtk_frame_set_shadow_type(GTK_FRAME(result), GTK_SHADOW_IN);
    gtk_container_add(GTK_CONTAINER(result), gtk_label_new(""));
    GtkWidget *document = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_box_pack_start(GTK_BOX(document),
                       row(gtk_progress_bar_new(), button("Abbrechen", true)), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(document),
                       row(result, button("Öffnen", true), button("Ordner öffnen", true)), FALSE,
                       FALSE, 0);
    gtk_container_set_border_width(GTK_CONTAINER(document), 12);
    gtk_widget_set_no_show_all(document, TRUE);

    GtkWidget *root = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_box_pack_start(GTK_BOX(root), groups, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(root), document, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(vbox), root, TRUE, TRUE, 0);

    // The failure line's button is made with the window and placed in the
    // line only when a failure shows it.
    GtkWidget *retry = g_object_ref_sink(gtk_button_new_with_label("Erneut versuchen"));

    g_signal_connect_after(win, "draw", G_CALLBACK(on_draw), nullptr);
    g_signal_connect(win, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(win);
    gtk_main();
    g_object_unref(retry);
    return 0;
}
