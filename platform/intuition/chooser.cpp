// chooser.gadget over a GtkComboBoxText in list mode: its pop-up is a
// scrolling list that never grows past the screen, however many entries
// the table holds.
#include "../chooser.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../sys/intuition_sys.h"
#include "../utility.h"

namespace {

// The pop-up list's widget name, for its style rule.
const char kListName[] = "tolkara-chooser-list";

// A selected index that names no entry (the chooser has none).
const ULONG kNoEntry = ~0UL & 0xFFFFFFFFUL;

// The most a label takes in the chooser: 40 average characters wide (the
// longest real language name, "Chinese (traditional)", takes about 21), 3
// lines high.
const int kMaxLabelChars = 40;
const int kMaxLabelLines = 3;
// The chooser's face takes as little as this many average characters when
// the window is made narrow (its label is shortened then); the pop-up list
// always shows the labels as wide as they are (up to kMaxLabelChars).
const int kLeastFaceChars = 2;

// The combo box, asking for room for its widest label as its natural
// width while taking as little as its cell's least width.
struct ChooserCombo {
    GtkComboBoxText parent;
    int extraWidth; // pixels the natural width adds to the least
};
struct ChooserComboClass {
    GtkComboBoxTextClass parent_class;
};
G_DEFINE_TYPE(ChooserCombo, chooser_combo, GTK_TYPE_COMBO_BOX_TEXT)

void ChooserComboWidth(GtkWidget *w, gint *least, gint *natural)
{
    GTK_WIDGET_CLASS(chooser_combo_parent_class)->get_preferred_width(w, least, natural);
    *natural = MAX(*natural, *least + reinterpret_cast<ChooserCombo *>(w)->extraWidth);
}

void chooser_combo_class_init(ChooserComboClass *k)
{
    GTK_WIDGET_CLASS(k)->get_preferred_width = ChooserComboWidth;
}

GtkCssProvider *ListModeCss()
{
    static GtkCssProvider *css = nullptr;
    if (!css) {
        css = gtk_css_provider_new();
        gtk_css_provider_load_from_data(css, "combobox { -GtkComboBox-appears-as-list: true; }", -1,
                                        nullptr);
        // The pop-up list's column header is never shown, but its label is
        // styled (bold in the theme) and measured all the same, which loads
        // a second font file only for it.  The list is no child of the
        // chooser in the style tree, so this rule is the screen's, for the
        // one list by its name.
        GtkCssProvider *header = gtk_css_provider_new();
        std::string rule = std::string("#") + kListName + " header button { font-weight: normal; }";
        gtk_css_provider_load_from_data(header, rule.c_str(), -1, nullptr);
        gtk_style_context_add_provider_for_screen(gdk_screen_get_default(),
                                                  GTK_STYLE_PROVIDER(header),
                                                  GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        g_object_unref(header);
    }
    return css;
}

// The list mode comes with the chooser's own style rule, which is in place
// before GtkComboBox finishes its construction: that is where it decides
// between a pop-up menu and a pop-up list.  Added later, the chooser would
// first be made with a menu, which builds one menu item a row when the
// rows come and destroys them all again when the style turns it into a
// list, before the window is mapped.
void chooser_combo_init(ChooserCombo *c)
{
    c->extraWidth = 0;
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(c)),
                                   GTK_STYLE_PROVIDER(ListModeCss()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

struct ChooserObject : Object {
    using Object::Object;
    CONST_STRPTR *labels = nullptr;
    int count = 0;
    // The order the entries are shown in: shown[r] is the entry of the
    // list's row r, rowOf[i] the row of entry i.  Everything the program
    // sees (CHOOSER_Selected, a pick) is an entry's index; only the model
    // GTK shows, and so the rows screen readers read, is in this order.
    std::vector<int> shown, rowOf;
    bool sorted = false;        // CHOOSER_SortLabels
    std::vector<LONG> leading;  // CHOOSER_FirstLabels, as given
    ULONG wanted = 0;     // CHOOSER_Selected as given while being made
    int quiet = 0;        // > 0 while the program itself changes the choice
    GtkWidget *list = nullptr; // the pop-up list (GtkTreeView), once GTK made it
    bool pickArmed = false;       // a pick in the list waits for GTK to settle
    bool changedSincePick = false;
    guint pickIdle = 0;
    guint showIdle = 0;
    int listWidth = -1; // the pop-up list's text column, pixels (-1: its own)
    guint realizeIdle = 0; // the pop-up list is realized after the map

    ~ChooserObject() override
    {
        if (pickIdle)
            g_source_remove(pickIdle);
        if (showIdle)
            g_source_remove(showIdle);
        if (realizeIdle)
            g_source_remove(realizeIdle);
        if (main)
            g_signal_handlers_disconnect_by_data(main, this);
        WatchList(nullptr);
    }
    // Follows the pop-up list: its events come to this object; a weak
    // pointer clears `list` when GTK drops that list.
    void WatchList(GtkWidget *l);

    // GTK measures every row of a chooser up to three times (width, height,
    // height for the width), in the chooser and again in its list, each
    // with a text layout of its own; with a hundred entries that is a good
    // part of the start-up.  Instead the labels are measured here in one
    // layout, one line each, in the chooser's font, and the text cell gets
    // the widest line and the tallest line as its fixed size (pixels, its
    // padding added), so that neither asks the rows again.  A label that
    // would itself break into lines is measured on its own.  No labels:
    // the cell measures itself again.
    //
    // Laying out every label still grows with the table, so only the
    // labels that can be the widest are laid out: a label of plain text
    // (no code point from U+0300 on, where combining marks and the scripts
    // that shape their letters begin) is about as wide as the sum of its
    // letters' advances, each measured once; kerning changes that by less
    // than the 3% allowed for, so the labels within 3% of the widest sum
    // are laid out and the widest of those is exact.  Of many such labels
    // (a table of look-alike names) only the kMaxLaidOut widest sums are
    // laid out, and the widest sum itself is taken as a lower bound of the
    // width (kerning mostly narrows), so no label is cut.  Every label
    // that is not plain text is laid out.  Plain labels all have the
    // font's line height, which the laid-out ones give.
    // A label with a line break is no plain text either: it is taller
    // than one line, and its break would end two lines of the letters'
    // layout.
    static const gunichar kPlainEnd = 0x300;
    static bool PlainText(const char *s)
    {
        for (const char *p = s; *p; p = g_utf8_next_char(p)) {
            gunichar c = g_utf8_get_char(p);
            if (c >= kPlainEnd || c == '\n' || c == '\r')
                return false;
        }
        return g_utf8_validate(s, -1, nullptr);
    }
    // Which labels are laid out: those that are not plain text, and the
    // plain ones whose advance sum is near the widest.  least gets the
    // widest sum (Pango units) when some near ones were left out, else 0.
    static const int kMaxLaidOut = 16;
    std::vector<bool> Candidates(PangoLayout *layout, long &least)
    {
        least = 0;
        std::vector<bool> take(static_cast<size_t>(count), true);
        // A plain label's letters are all below U+0300: a table by code
        // point says which occur and, once measured, each one's advance.
        std::vector<bool> plain(static_cast<size_t>(count), false);
        std::vector<bool> seen(kPlainEnd, false);
        for (int i = 0; i < count; i++) {
            plain[i] = PlainText(labels[i]);
            if (!plain[i])
                continue;
            for (const char *p = labels[i]; *p; p = g_utf8_next_char(p))
                seen[g_utf8_get_char(p)] = true;
        }
        std::vector<gunichar> letters;
        for (gunichar c = 0; c < kPlainEnd; c++)
            if (seen[c])
                letters.push_back(c);
        if (letters.empty())
            return take;
        // One letter a line, one layout: each line's width is the advance.
        std::string lines;
        for (gunichar c : letters) {
            char u[8];
            lines.append(u, static_cast<size_t>(g_unichar_to_utf8(c, u)));
            lines += '\n';
        }
        pango_layout_set_text(layout, lines.c_str(), -1);
        std::vector<int> advance(kPlainEnd, 0);
        size_t n = 0;
        for (GSList *l = pango_layout_get_lines_readonly(layout); l && n < letters.size();
             l = l->next, n++) {
            PangoRectangle logical;
            pango_layout_line_get_extents(static_cast<PangoLayoutLine *>(l->data), nullptr,
                                          &logical);
            advance[letters[n]] = logical.width;
        }
        std::vector<long> sum(static_cast<size_t>(count), 0);
        long widest = 0;
        for (int i = 0; i < count; i++) {
            if (!plain[i])
                continue;
            for (const char *p = labels[i]; *p; p = g_utf8_next_char(p))
                sum[i] += advance[g_utf8_get_char(p)];
            widest = std::max(widest, sum[i]);
        }
        std::vector<int> near;
        for (int i = 0; i < count; i++) {
            take[i] = !plain[i];
            if (plain[i] && sum[i] * 100 >= widest * 97)
                near.push_back(i);
        }
        if (near.size() > kMaxLaidOut) {
            std::partial_sort(near.begin(), near.begin() + kMaxLaidOut, near.end(),
                              [&](int a, int b) { return sum[a] > sum[b]; });
            near.resize(kMaxLaidOut);
            least = widest;
        }
        for (int i : near) // never empty: the widest is near itself
            take[i] = true;
        return take;
    }

    void FixCellSize()
    {
        PangoLayout *layout = gtk_widget_create_pango_layout(main, nullptr);
        long least = 0;
        std::vector<bool> take = Candidates(layout, least);
        std::string joined;
        std::vector<int> alone; // labels that hold a line break
        for (int i = 0; i < count; i++) {
            if (!take[i])
                continue;
            if (std::strpbrk(labels[i], "\r\n") || std::strstr(labels[i], "\xE2\x80\xA8") ||
                std::strstr(labels[i], "\xE2\x80\xA9")) {
                alone.push_back(i);
                continue;
            }
            if (!joined.empty())
                joined += '\n';
            joined += labels[i];
        }
        pango_layout_set_text(layout, joined.c_str(), -1);
        int width = 0, height = 0;
        for (GSList *l = pango_layout_get_lines_readonly(layout); l; l = l->next) {
            PangoRectangle logical;
            pango_layout_line_get_pixel_extents(static_cast<PangoLayoutLine *>(l->data), nullptr,
                                                &logical);
            width = MAX(width, logical.width);
            height = MAX(height, logical.height);
        }
        for (int i : alone) {
            PangoRectangle logical;
            pango_layout_set_text(layout, labels[i], -1);
            pango_layout_get_pixel_extents(layout, nullptr, &logical);
            width = MAX(width, logical.width);
            height = MAX(height, logical.height);
        }
        // A label from outside may be of any length: wider than
        // kMaxLabelChars average characters, or taller than kMaxLabelLines
        // lines, it is shown shortened (an ellipsis at its end); the entry
        // itself keeps the whole text.
        PangoFontMetrics *metrics = pango_context_get_metrics(
            pango_layout_get_context(layout), pango_context_get_font_description(pango_layout_get_context(layout)),
            nullptr);
        int charWidth = PANGO_PIXELS(pango_font_metrics_get_approximate_char_width(metrics));
        int lineHeight = PANGO_PIXELS(pango_font_metrics_get_ascent(metrics) +
                                      pango_font_metrics_get_descent(metrics));
        pango_font_metrics_unref(metrics);
        width = MAX(width, PANGO_PIXELS_CEIL(least));
        width = MIN(width, kMaxLabelChars * MAX(charWidth, 1));
        height = MIN(height, kMaxLabelLines * MAX(lineHeight, 1));
        int faceWidth = MIN(width, kLeastFaceChars * MAX(charWidth, 1));
        g_object_unref(layout);

        GList *cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(main));
        for (GList *l = cells; l; l = l->next) {
            auto *cell = GTK_CELL_RENDERER(l->data);
            if (!GTK_IS_CELL_RENDERER_TEXT(cell))
                continue;
            int xpad = 0, ypad = 0;
            gtk_cell_renderer_get_padding(cell, &xpad, &ypad);
            g_object_set(cell, "ellipsize", PANGO_ELLIPSIZE_END, nullptr);
            // The cell asks for the face's least width; where the face
            // or the list is wider, the label takes the room it has.
            if (count > 0)
                gtk_cell_renderer_set_fixed_size(cell, faceWidth + 2 * xpad, height + 2 * ypad);
            else
                gtk_cell_renderer_set_fixed_size(cell, -1, -1);
            listWidth = count > 0 ? width + 2 * xpad : -1;
        }
        g_list_free(cells);
        reinterpret_cast<ChooserCombo *>(main)->extraWidth = count > 0 ? width - faceWidth : 0;
        gtk_widget_queue_resize(main);
        WidenList();
    }
    // The pop-up list's column as wide as the widest label.
    void WidenList()
    {
        if (GtkTreeViewColumn *col = list ? gtk_tree_view_get_column(GTK_TREE_VIEW(list), 0) : nullptr)
            gtk_tree_view_column_set_min_width(col, listWidth);
    }

    // Whether the model's rows hold exactly the texts of labels, in the
    // order they are shown.  The new labels' order is made first (their
    // count, then Order), as Fill makes it when they are not.
    bool ShowsLabels()
    {
        count = 0;
        while (labels && labels[count])
            count++;
        Order();
        GtkTreeModel *model = gtk_combo_box_get_model(GTK_COMBO_BOX(main));
        GtkTreeIter it;
        int i = 0;
        bool same = model != nullptr;
        for (bool more = same && gtk_tree_model_get_iter_first(model, &it); more && same;
             more = gtk_tree_model_iter_next(model, &it), i++) {
            gchar *text = nullptr;
            gtk_tree_model_get(model, &it, 0, &text, -1);
            same = labels && labels[i] && text && i < static_cast<int>(shown.size()) &&
                   std::strcmp(labels[shown[i]], text) == 0;
            g_free(text);
        }
        return same && labels && !labels[i] && i == count;
    }
    // The shown order: the entries named by CHOOSER_FirstLabels first, in
    // their order (an index past the end, or named twice, is left out),
    // then the others, sorted by their texts in the locale's order
    // (LC_COLLATE, as the program set it up) when CHOOSER_SortLabels
    // asks, else in their own order.  Equal texts keep their own order.
    void Order()
    {
        shown.clear();
        rowOf.assign(static_cast<size_t>(count), -1);
        for (LONG i : leading)
            if (i >= 0 && i < count && rowOf[i] < 0) {
                rowOf[i] = static_cast<int>(shown.size());
                shown.push_back(static_cast<int>(i));
            }
        std::vector<int> rest;
        for (int i = 0; i < count; i++)
            if (rowOf[i] < 0)
                rest.push_back(i);
        if (sorted) {
            // One key an entry, made once: a comparison of two keys is a
            // strcmp, where g_utf8_collate would convert both texts each time.
            std::vector<std::string> key(static_cast<size_t>(count));
            for (int i : rest) {
                gchar *k = g_utf8_collate_key(labels[i], -1);
                key[i] = k ? k : "";
                g_free(k);
            }
            std::stable_sort(rest.begin(), rest.end(),
                             [&](int a, int b) { return key[a] < key[b]; });
        }
        for (int i : rest) {
            rowOf[i] = static_cast<int>(shown.size());
            shown.push_back(i);
        }
    }
    // The entry of the list's row, or -1.
    int EntryAt(gint row) const
    {
        return row >= 0 && row < static_cast<gint>(shown.size()) ? shown[row] : -1;
    }
    // The model in the shown order, the chosen entry kept chosen (without
    // a report: the user picked nothing).  The labels are the same, so
    // nothing is measured again.
    void Reorder()
    {
        std::vector<int> before = shown;
        const int chosen = EntryAt(gtk_combo_box_get_active(GTK_COMBO_BOX(main)));
        Order();
        if (shown == before)
            return;
        quiet++;
        ShowRows(chosen);
        quiet--;
    }
    // A new model of the chooser's own layout (text, id), the rows in the
    // shown order (filled before the
    // chooser sees it: each row added to a list the chooser shows would
    // make it and its list react to the new row), `chosen` (an entry, or
    // -1 for none) chosen.
    void ShowRows(int chosen)
    {
        GtkListStore *store = gtk_list_store_new(2, G_TYPE_STRING, G_TYPE_STRING);
        for (int r = 0; r < count; r++)
            gtk_list_store_insert_with_values(store, nullptr, -1, 0, labels[shown[r]], -1);
        gtk_combo_box_set_model(GTK_COMBO_BOX(main), GTK_TREE_MODEL(store));
        g_object_unref(store);
        if (chosen >= 0 && chosen < count)
            gtk_combo_box_set_active(GTK_COMBO_BOX(main), rowOf[chosen]);
    }
    void Fill()
    {
        quiet++;
        count = 0;
        while (labels && labels[count])
            count++;
        Order();
        FixCellSize();
        // The face shows one entry: with labels it measures that one, at
        // the fixed size of the text cell, not every row of the model
        // (GTK's fit-model); with none, fitting the empty model measures
        // nothing, as a chooser without entries does.
        if (GtkWidget *face = gtk_bin_get_child(GTK_BIN(main)))
            if (GTK_IS_CELL_VIEW(face))
                gtk_cell_view_set_fit_model(GTK_CELL_VIEW(face), count == 0);
        ShowRows(0);
        quiet--;
    }
    // An index past the end is ignored.
    void Select(ULONG index)
    {
        if (index >= static_cast<ULONG>(count))
            return;
        quiet++;
        gtk_combo_box_set_active(GTK_COMBO_BOX(main), rowOf[index]);
        quiet--;
    }

    bool Set(Tag tag, uintptr_t data, bool init) override
    {
        switch (tag) {
        case CHOOSER_SortLabels:
            sorted = data != 0;
            if (!init)
                Reorder();
            return true;
        case CHOOSER_FirstLabels: {
            // Copied: the caller's array may go after the call.  At most
            // as many as the chooser holds entries.
            leading.clear();
            for (const LONG *p = reinterpret_cast<const LONG *>(data);
                 p && *p >= 0 && leading.size() < CHOOSER_MAXFIRST; p++)
                leading.push_back(*p);
            if (!init)
                Reorder();
            return true;
        }
        case CHOOSER_LabelArray:
            labels = reinterpret_cast<CONST_STRPTR *>(data);
            // The rows it shows already (a list that came as it was kept)
            // change nothing: a new model would make the pop-up list
            // measure every row again and the face be laid out anew.
            if (!init && ShowsLabels())
                return false;
            Fill();
            return true;
        case CHOOSER_Selected:
            wanted = static_cast<ULONG>(data);
            if (!init)
                Select(wanted);
            return true;
        case GA_Disabled: gtk_widget_set_sensitive(main, data == 0); return true;
        default: return false; // CHOOSER_PopUp, _DropDown, _MaxLabels: the list mode covers them
        }
    }
    // GA_ActivateKey: the focus, then the list opens.
    void Activate() override
    {
        gtk_widget_grab_focus(main);
        gtk_combo_box_popup(GTK_COMBO_BOX(main));
    }
    // With no entries the index is ~0, which names no entry.
    bool Get(ULONG attr, uintptr_t *out) override
    {
        if (attr == CHOOSER_Selected) {
            int e = EntryAt(gtk_combo_box_get_active(GTK_COMBO_BOX(main)));
            *out = e < 0 ? kNoEntry : static_cast<ULONG>(e);
            return true;
        }
        return Object::Get(attr, out);
    }
};

void Report(ChooserObject *c)
{
    if (!c->relVerify)
        return;
    if (WindowObject *w = IntuitionSysWindowOf(c))
        w->Queue(WMHI_GADGETUP | c->gadgetId);
}

void OnChanged(GtkComboBox *, gpointer data)
{
    auto *c = static_cast<ChooserObject *>(data);
    c->changedSincePick = true;
    if (!c->quiet)
        Report(c);
}

// The wheel does not change the choice: a user scrolling past the chooser
// would pick languages unawares.  The event goes on to the parents.
gboolean OnScroll(GtkWidget *w, GdkEvent *, gpointer)
{
    g_signal_stop_emission_by_name(w, "scroll-event");
    return FALSE;
}

// A pick of the entry that is already chosen changes nothing in GTK and
// so sends no "changed"; it is reported all the same, as every pick is.
// A pick is a button release over a row of the pop-up list, or Return or
// space in it; once GTK has handled it (the list is down), PickSettled
// reports it unless "changed" already did.
gboolean PickSettled(gpointer data)
{
    auto *c = static_cast<ChooserObject *>(data);
    c->pickIdle = 0;
    gboolean shown = FALSE;
    g_object_get(c->main, "popup-shown", &shown, nullptr);
    if (c->pickArmed && !c->changedSincePick && !shown)
        Report(c);
    c->pickArmed = false;
    return G_SOURCE_REMOVE;
}

gboolean OnListEvent(GtkWidget *tree, GdkEvent *ev, gpointer data)
{
    auto *c = static_cast<ChooserObject *>(data);
    bool pick = false;
    if (ev->type == GDK_BUTTON_RELEASE &&
        ev->button.window == gtk_tree_view_get_bin_window(GTK_TREE_VIEW(tree))) {
        pick = gtk_tree_view_get_path_at_pos(GTK_TREE_VIEW(tree), static_cast<gint>(ev->button.x),
                                             static_cast<gint>(ev->button.y), nullptr, nullptr,
                                             nullptr, nullptr);
    } else if (ev->type == GDK_KEY_PRESS) {
        switch (ev->key.keyval) {
        case GDK_KEY_Return: case GDK_KEY_ISO_Enter: case GDK_KEY_KP_Enter:
        case GDK_KEY_space: case GDK_KEY_KP_Space:
            pick = true;
            break;
        default: break;
        }
    }
    if (pick) {
        c->pickArmed = true;
        c->changedSincePick = false;
        // Before the display's next event: a pick is reported ahead of the
        // input that follows it (a key pressed in an editor right after).
        if (!c->pickIdle)
            c->pickIdle = g_idle_add_full(G_PRIORITY_HIGH, PickSettled, c, nullptr);
    }
    return FALSE;
}

// In list mode GTK makes the pop-up list (a GtkTreeView in a pop-up
// window) when the chooser gets its style, and hands that list to the
// accessibility bus as the chooser's child.  A screen reader reads the
// list's rows (their names, states and places) while the pop-up is
// closed; a list that was never realized answers those questions with
// GTK criticals and made-up places, so the list is realized (not shown)
// once the chooser's window is on the screen: in an idle after the
// chooser's map, where it no longer delays the window.  Opening the list
// realizes it too.  The list's events are watched for picks.
gboolean RealizeList(gpointer data)
{
    auto *c = static_cast<ChooserObject *>(data);
    c->realizeIdle = 0;
    if (c->list && gtk_widget_get_realized(c->main) && !gtk_widget_get_realized(c->list))
        gtk_widget_realize(c->list);
    return G_SOURCE_REMOVE;
}

void AttachList(ChooserObject *c)
{
    AtkObject *acc = gtk_combo_box_get_popup_accessible(GTK_COMBO_BOX(c->main));
    GtkWidget *list = acc && GTK_IS_ACCESSIBLE(acc) ? gtk_accessible_get_widget(GTK_ACCESSIBLE(acc))
                                                    : nullptr;
    if (!list || !GTK_IS_TREE_VIEW(list))
        return;
    gtk_widget_set_name(list, kListName);
    c->WatchList(list);
    c->WidenList();
}

// On the map, and on a new style while mapped (GTK may then make a new
// list).
void OnMap(GtkWidget *, gpointer data)
{
    auto *c = static_cast<ChooserObject *>(data);
    AttachList(c);
    if (!c->realizeIdle)
        c->realizeIdle = g_idle_add(RealizeList, c);
}

void ChooserObject::WatchList(GtkWidget *l)
{
    if (l == list)
        return;
    if (list) {
        g_signal_handlers_disconnect_by_data(list, this);
        g_object_remove_weak_pointer(G_OBJECT(list), reinterpret_cast<gpointer *>(&list));
    }
    list = l;
    if (list) {
        g_object_add_weak_pointer(G_OBJECT(list), reinterpret_cast<gpointer *>(&list));
        g_signal_connect(list, "event", G_CALLBACK(OnListEvent), this);
    }
}

void OnStyle(GtkWidget *w, gpointer data)
{
    if (gtk_widget_get_mapped(w))
        OnMap(w, data);
    else
        AttachList(static_cast<ChooserObject *>(data));
}

// The list shows the chosen row, highlighted, whenever it opens: GTK puts
// its cursor there as it opens, but does not scroll to it when the list
// opens for the first time (the list has never been laid out then).  Keys
// that came before this idle (typed at once, or on a loaded machine) have
// moved the cursor already: the row they chose is shown, and the cursor is
// never put back over it.
gboolean ShowChosenRow(gpointer data)
{
    auto *c = static_cast<ChooserObject *>(data);
    c->showIdle = 0;
    if (!c->list)
        return G_SOURCE_REMOVE;
    GtkTreePath *path = nullptr;
    gtk_tree_view_get_cursor(GTK_TREE_VIEW(c->list), &path, nullptr);
    if (!path) {
        gint active = gtk_combo_box_get_active(GTK_COMBO_BOX(c->main));
        if (active < 0)
            return G_SOURCE_REMOVE;
        path = gtk_tree_path_new_from_indices(active, -1);
        gtk_tree_view_set_cursor(GTK_TREE_VIEW(c->list), path, nullptr, FALSE);
    }
    gtk_tree_view_scroll_to_cell(GTK_TREE_VIEW(c->list), path, nullptr, TRUE, 0.5f, 0.0f);
    gtk_tree_path_free(path);
    return G_SOURCE_REMOVE;
}

void OnPopupShown(GObject *combo, GParamSpec *, gpointer data)
{
    auto *c = static_cast<ChooserObject *>(data);
    gboolean shown = FALSE;
    g_object_get(combo, "popup-shown", &shown, nullptr);
    if (shown && !c->showIdle)
        c->showIdle = g_idle_add(ShowChosenRow, c);
}

Object *MakeChooser(IClass *cl, const TagItem *tags)
{
    auto *c = new ChooserObject(cl);
    c->main = GTK_WIDGET(g_object_new(chooser_combo_get_type(), nullptr));
    gtk_combo_box_set_wrap_width(GTK_COMBO_BOX(c->main), 0);
    c->SetOuter(c->main);
    g_signal_connect(c->main, "changed", G_CALLBACK(OnChanged), c);
    g_signal_connect(c->main, "scroll-event", G_CALLBACK(OnScroll), nullptr);
    g_signal_connect_after(c->main, "style-updated", G_CALLBACK(OnStyle), c);
    g_signal_connect_after(c->main, "map", G_CALLBACK(OnMap), c);
    g_signal_connect(c->main, "notify::popup-shown", G_CALLBACK(OnPopupShown), c);
    // The pop-up list as wide as its column (the labels, up to
    // kMaxLabelChars), not as narrow as the face: at the face's width GTK
    // would cut its rows off at the list's edge, where the column's
    // ellipsis is out of sight.
    gtk_combo_box_set_popup_fixed_width(GTK_COMBO_BOX(c->main), FALSE);
    IntuitionSysChooserTypeAhead(c->main);
    c->SetAll(tags, true);
    // CHOOSER_SortLabels and _FirstLabels may follow CHOOSER_LabelArray
    // among the tags.
    c->Reorder();
    c->Select(c->wanted);
    return c;
}

IClass chooserClass = {"chooser.gadget", MakeChooser};

} // namespace

Class *CHOOSER_GetClass(void) { return &chooserClass; }
