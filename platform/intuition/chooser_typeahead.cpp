// Type-ahead for chooser.gadget: letters typed while the chooser has the
// focus, or while its list is open, select the first entry whose text
// begins with them, as GTK's tree views find a row.  The order of the
// entries is never changed.
//
// The letters gather into one prefix until no key has come for kPauseUs
// or a key that is no letter (Return, Escape, an arrow) is pressed; then
// the next letter starts a new prefix.  Case and the
// composition of accented letters do not matter (both sides are
// case-folded and normalised).  A letter that makes the prefix match no
// entry rings the bell and is dropped, so the selection stays at the last
// match.  A blank counts as a letter only inside a prefix ("English (A");
// at its start it keeps its usual meaning (opening the list, or picking
// the entry the open list shows).  Keys held with Ctrl or Alt are left
// alone, so the window's command keys and mnemonics keep working.
//
// With the list closed the match becomes the chooser's entry at once (a
// pick, reported as the chooser's WMHI_GADGETUP); with the list open it
// becomes the list's cursor, and Return or a click picks it as usual.
//
// The letters gathered so far are shown, as GTK's own lists show what is
// typed to find a row: in a small bubble (a GtkPopover that takes neither
// the focus nor a grab) above the chooser, made at the first letter, gone
// when the prefix ends.
#include <string>

#include "../sys/intuition_sys.h"

namespace {

const gint64 kPauseUs = 1000000; // one second without a key ends a prefix

struct TypeAhead {
    std::string prefix; // UTF-8 as typed, not yet folded
    gint64 lastKey = 0; // microseconds: when the last letter was pressed
    GtkWidget *bubble = nullptr; // the popover, a reference of ours
    GtkWidget *shown = nullptr;  // its label
    guint hideTimer = 0;

    ~TypeAhead()
    {
        if (hideTimer)
            g_source_remove(hideTimer);
        if (bubble) {
            gtk_widget_destroy(bubble);
            g_object_unref(bubble);
        }
    }
};

TypeAhead *StateOf(GtkComboBox *combo)
{
    return static_cast<TypeAhead *>(g_object_get_data(G_OBJECT(combo), "tolkara-typeahead"));
}

gboolean HideBubble(gpointer data)
{
    auto *ta = static_cast<TypeAhead *>(data);
    ta->hideTimer = 0;
    if (ta->bubble)
        gtk_widget_hide(ta->bubble);
    return G_SOURCE_REMOVE;
}

// The bubble shows the prefix, or goes when it is empty.  It goes by
// itself once the prefix has lasted its pause.
void ShowPrefix(GtkComboBox *combo, TypeAhead *ta)
{
    if (ta->hideTimer) {
        g_source_remove(ta->hideTimer);
        ta->hideTimer = 0;
    }
    if (ta->prefix.empty()) {
        if (ta->bubble)
            gtk_widget_hide(ta->bubble);
        return;
    }
    if (!ta->bubble) {
        ta->bubble = gtk_popover_new(GTK_WIDGET(combo));
        g_object_ref_sink(ta->bubble);
        gtk_popover_set_modal(GTK_POPOVER(ta->bubble), FALSE);
        gtk_popover_set_position(GTK_POPOVER(ta->bubble), GTK_POS_TOP);
        ta->shown = gtk_label_new(nullptr);
        gtk_widget_show(ta->shown);
        gtk_container_add(GTK_CONTAINER(ta->bubble), ta->shown);
        g_object_set_data(G_OBJECT(combo), "tolkara-typeahead-shown", ta->shown);
    }
    gtk_label_set_text(GTK_LABEL(ta->shown), ta->prefix.c_str());
    gtk_widget_show(ta->bubble);
    ta->hideTimer = g_timeout_add(static_cast<guint>(kPauseUs / 1000), HideBubble, ta);
}

std::string Folded(const char *text, gssize len = -1)
{
    gchar *folded = g_utf8_casefold(text, len);
    gchar *norm = g_utf8_normalize(folded, -1, G_NORMALIZE_ALL);
    std::string out = norm ? norm : folded;
    g_free(norm);
    g_free(folded);
    return out;
}

// The first row whose text begins with prefix, or -1.
int FindRow(GtkComboBox *combo, const std::string &prefix)
{
    GtkTreeModel *model = gtk_combo_box_get_model(combo);
    if (!model)
        return -1;
    const std::string want = Folded(prefix.c_str());
    int column = gtk_combo_box_get_entry_text_column(combo);
    GtkTreeIter it;
    int row = 0;
    for (gboolean ok = gtk_tree_model_get_iter_first(model, &it); ok;
         ok = gtk_tree_model_iter_next(model, &it), row++) {
        gchar *text = nullptr;
        gtk_tree_model_get(model, &it, column < 0 ? 0 : column, &text, -1);
        bool match = text && Folded(text).compare(0, want.size(), want) == 0;
        g_free(text);
        if (match)
            return row;
    }
    return -1;
}

bool IsModifier(guint keyval)
{
    switch (keyval) {
    case GDK_KEY_Shift_L: case GDK_KEY_Shift_R: case GDK_KEY_Caps_Lock:
    case GDK_KEY_ISO_Level3_Shift: case GDK_KEY_ISO_Level5_Shift: case GDK_KEY_Mode_switch:
    case GDK_KEY_Control_L: case GDK_KEY_Control_R: case GDK_KEY_Alt_L: case GDK_KEY_Alt_R:
    case GDK_KEY_Meta_L: case GDK_KEY_Meta_R: case GDK_KEY_Super_L: case GDK_KEY_Super_R:
        return true;
    default:
        return false;
    }
}

// Takes one key for the prefix; the row it selects, or -1 when the key is
// not a type-ahead letter (then it is handled as usual) or -2 when it was
// taken but matched nothing.
int TakeKey(GtkComboBox *combo, const GdkEventKey *ev)
{
    TypeAhead *ta = StateOf(combo);
    if (IsModifier(ev->keyval))
        return -1; // Shift on its way to a capital keeps the prefix
    gunichar c = gdk_keyval_to_unicode(ev->keyval);
    // The pause is the user's, between the key presses as the display
    // stamped them (milliseconds), not between their handling here; a key
    // made by a program without a stamp is timed on arrival.  The display's
    // clock going backwards (it wraps after 49 days) counts as a pause.
    gint64 now = ev->time != GDK_CURRENT_TIME ? static_cast<gint64>(ev->time) * 1000
                                              : g_get_monotonic_time();
    if (now < ta->lastKey || now - ta->lastKey > kPauseUs)
        ta->prefix.clear();
    // Any other key (Return, Escape, an arrow, a command key) ends the
    // prefix and is handled as usual, as is a blank that would begin one.
    if ((ev->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK | GDK_META_MASK)) ||
        c == 0 || !g_unichar_isprint(c) || (ta->prefix.empty() && g_unichar_isspace(c))) {
        ta->prefix.clear();
        ShowPrefix(combo, ta);
        return -1;
    }
    ta->lastKey = now;
    char utf8[8];
    size_t n = static_cast<size_t>(g_unichar_to_utf8(c, utf8));
    ta->prefix.append(utf8, n);
    int row = FindRow(combo, ta->prefix);
    if (row < 0) {
        ta->prefix.resize(ta->prefix.size() - n);
        gtk_widget_error_bell(GTK_WIDGET(combo));
        ShowPrefix(combo, ta);
        return -2;
    }
    ShowPrefix(combo, ta);
    return row;
}

// The list is closed: the match becomes the chooser's entry.
gboolean OnFaceKey(GtkWidget *, GdkEventKey *ev, gpointer data)
{
    auto *combo = GTK_COMBO_BOX(data);
    int row = TakeKey(combo, ev);
    if (row == -1)
        return FALSE;
    if (row >= 0 && row != gtk_combo_box_get_active(combo))
        gtk_combo_box_set_active(combo, row);
    return TRUE;
}

// The list is open: the match becomes the list's cursor.  Connected to the
// list's own window, which sees the key before the list does.
gboolean OnListKey(GtkWidget *popup, GdkEventKey *ev, gpointer data)
{
    auto *combo = GTK_COMBO_BOX(data);
    int row = TakeKey(combo, ev);
    if (row == -1)
        return FALSE;
    auto *list = static_cast<GtkWidget *>(g_object_get_data(G_OBJECT(popup), "tolkara-typeahead"));
    if (row >= 0 && list && GTK_IS_TREE_VIEW(list)) {
        GtkTreePath *path = gtk_tree_path_new_from_indices(row, -1);
        gtk_tree_view_set_cursor(GTK_TREE_VIEW(list), path, nullptr, FALSE);
        gtk_tree_view_scroll_to_cell(GTK_TREE_VIEW(list), path, nullptr, FALSE, 0, 0);
        gtk_tree_path_free(path);
    }
    return TRUE;
}

// GTK makes the list when it first needs it (and again when the look
// changes), so its window is looked up each time it opens.
void OnPopupShown(GObject *obj, GParamSpec *, gpointer)
{
    auto *combo = GTK_COMBO_BOX(obj);
    gboolean shown = FALSE;
    g_object_get(obj, "popup-shown", &shown, nullptr);
    if (!shown)
        return;
    // The list is the popup's widget; GTK hands it out through its
    // accessible only.
    AtkObject *acc = gtk_combo_box_get_popup_accessible(combo);
    GtkWidget *list = acc && GTK_IS_ACCESSIBLE(acc) ? gtk_accessible_get_widget(GTK_ACCESSIBLE(acc))
                                                   : nullptr;
    GtkWidget *popup = list ? gtk_widget_get_toplevel(list) : nullptr;
    if (!popup || !GTK_IS_WINDOW(popup) || g_object_get_data(G_OBJECT(popup), "tolkara-typeahead"))
        return;
    // The popup window lives as long as its list (both the combo's own).
    g_object_set_data(G_OBJECT(popup), "tolkara-typeahead", list);
    g_signal_connect_object(popup, "key-press-event", G_CALLBACK(OnListKey), combo,
                            GConnectFlags(0));
}

// The chooser's face takes keys through its inner button, which holds the
// focus; a key it does not use goes on to the chooser.
void ConnectFace(GtkWidget *w, gpointer combo)
{
    if (GTK_IS_TOGGLE_BUTTON(w))
        g_signal_connect_object(w, "key-press-event", G_CALLBACK(OnFaceKey), combo,
                                GConnectFlags(0));
    else if (GTK_IS_CONTAINER(w))
        gtk_container_forall(GTK_CONTAINER(w), ConnectFace, combo);
}

} // namespace

void IntuitionSysChooserTypeAhead(GtkWidget *combo)
{
    g_object_set_data_full(G_OBJECT(combo), "tolkara-typeahead", new TypeAhead,
                           [](gpointer p) { delete static_cast<TypeAhead *>(p); });
    g_signal_connect(combo, "key-press-event", G_CALLBACK(OnFaceKey), combo);
    gtk_container_forall(GTK_CONTAINER(combo), ConnectFace, combo);
    g_signal_connect(combo, "notify::popup-shown", G_CALLBACK(OnPopupShown), nullptr);
}
