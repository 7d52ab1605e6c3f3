// requester.class over a modal GtkMessageDialog, transient for the
// program's window when one is shown.
// Its body wraps and scrolls, so that the dialog fits the screen; the
// string form has a GtkEntry below the body.
#include "../requester.h"

#include <cstring>
#include <string>
#include <vector>

#include <glib-unix.h>

#include "../exec.h"
#include "../sys/exec_sys.h"
#include "../sys/intuition_sys.h"

namespace {

GtkWidget *openDialog = nullptr; // the one being run now (test access)

// While a requester waits for its button, the break signal (Ctrl-C in the
// shell, the end of the desktop session) closes it as if it had been
// closed by hand.  The signal stays set, so the caller's own Wait() sees
// it next and ends as it would have without the requester.
gboolean BreakWhileOpen(gint, GIOCondition, gpointer dialog)
{
    ExecSysDrainWake(); // the bits themselves stay; Wait() looks at them first
    if (SetSignal(0, 0) & SIGBREAKF_CTRL_C)
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_DELETE_EVENT);
    return G_SOURCE_CONTINUE;
}

// The body may be of any length: it wraps at word boundaries, inside a
// word longer than a line too, at most kBodyChars characters wide, and a
// body taller than three quarters of the screen's work area scrolls.
const int kBodyChars = 70;

void FitBody(GtkWidget *dlg)
{
    GtkWidget *area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dlg));
    GList *kids = gtk_container_get_children(GTK_CONTAINER(area));
    GtkWidget *label = kids && GTK_IS_LABEL(kids->data) ? GTK_WIDGET(kids->data) : nullptr;
    g_list_free(kids);
    if (!label)
        return;
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
    gtk_label_set_max_width_chars(GTK_LABEL(label), kBodyChars);

    GdkDisplay *display = gtk_widget_get_display(dlg);
    GdkMonitor *monitor = gdk_display_get_primary_monitor(display);
    if (!monitor)
        monitor = gdk_display_get_monitor(display, 0);
    if (!monitor)
        return;
    GdkRectangle work;
    gdk_monitor_get_workarea(monitor, &work);
    GtkWidget *scroll = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_NEVER,
                                   GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_propagate_natural_width(GTK_SCROLLED_WINDOW(scroll), TRUE);
    gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scroll), TRUE);
    gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scroll), work.height * 3 / 4);
    gtk_scrolled_window_set_max_content_width(GTK_SCROLLED_WINDOW(scroll), work.width * 3 / 4);
    // The body is read, not worked: Tab passes it by (its text can still
    // be selected with the mouse).
    gtk_widget_set_can_focus(scroll, FALSE);
    gtk_widget_set_can_focus(label, FALSE);
    // The label moves into the scrolling view; the dialog keeps setting
    // its text.
    g_object_ref(label);
    gtk_container_remove(GTK_CONTAINER(area), label);
    gtk_container_add(GTK_CONTAINER(scroll), label);
    g_object_unref(label);
    gtk_box_pack_start(GTK_BOX(area), scroll, TRUE, TRUE, 0);
    gtk_box_reorder_child(GTK_BOX(area), scroll, 0);
    gtk_widget_show_all(scroll);
}

void OnReveal(GtkToggleButton *check, gpointer entry)
{
    gtk_entry_set_visibility(GTK_ENTRY(entry), gtk_toggle_button_get_active(check));
}

// The entry of REQTYPE_STRING below the text: masked when asked, with the
// check button that shows it, and Return in it pressing the leftmost
// button (the dialog's default).
GtkWidget *AddEntry(GtkWidget *dlg, const char *start, bool invisible, const std::string &reveal,
                    const std::string &caption)
{
    GtkWidget *area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dlg));
    GtkWidget *entry = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(entry), start ? start : "");
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    gtk_entry_set_width_chars(GTK_ENTRY(entry), 42);
    if (invisible) {
        gtk_entry_set_visibility(GTK_ENTRY(entry), FALSE);
        gtk_entry_set_input_purpose(GTK_ENTRY(entry), GTK_INPUT_PURPOSE_PASSWORD);
    }
    if (caption.empty()) {
        gtk_box_pack_start(GTK_BOX(area), entry, FALSE, FALSE, 0);
    } else {
        GtkWidget *row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
        GtkWidget *label = gtk_label_new_with_mnemonic(caption.c_str());
        gtk_label_set_mnemonic_widget(GTK_LABEL(label), entry);
        gtk_box_pack_start(GTK_BOX(row), label, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(row), entry, TRUE, TRUE, 0);
        gtk_box_pack_start(GTK_BOX(area), row, FALSE, FALSE, 0);
        IntuitionSysTieCaption(entry, label);
    }
    if (invisible && !reveal.empty()) {
        GtkWidget *check = gtk_check_button_new_with_mnemonic(reveal.c_str());
        g_signal_connect(check, "toggled", G_CALLBACK(OnReveal), entry);
        gtk_box_pack_start(GTK_BOX(area), check, FALSE, FALSE, 0);
    }
    gtk_widget_show_all(area);
    gtk_widget_grab_focus(entry);
    return entry;
}

// Copies text into buf of size bytes, cut before a UTF-8 character that
// would not fit whole.
void CopyCut(const char *text, char *buf, size_t size)
{
    if (!buf || size == 0)
        return;
    size_t n = std::strlen(text);
    if (n > size - 1) {
        n = size - 1;
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            n--; // text[n] continues a character: that one goes whole
    }
    std::memcpy(buf, text, n);
    buf[n] = '\0';
}

// REQS_NeedsText: the answers but 0 follow whether the entry holds text.
void OnEntryChanged(GtkEditable *entry, gpointer dlg)
{
    bool any = gtk_entry_get_text_length(GTK_ENTRY(entry)) > 0;
    auto *answers = static_cast<std::vector<int> *>(g_object_get_data(G_OBJECT(dlg), "answers"));
    for (int a : *answers)
        if (a != 0)
            gtk_dialog_set_response_sensitive(GTK_DIALOG(dlg), a, any);
}

// The program's window that is shown now (the one with the focus first),
// or null: a requester opened without a window belongs to it.
GtkWindow *ShownProgramWindow()
{
    GList *tops = gtk_window_list_toplevels();
    GtkWindow *found = nullptr;
    for (GList *l = tops; l; l = l->next) {
        GtkWindow *w = GTK_WINDOW(l->data);
        if (!g_object_get_data(G_OBJECT(w), "tolkara-window") || !gtk_widget_get_mapped(GTK_WIDGET(w)))
            continue;
        if (!found || gtk_window_is_active(w))
            found = w;
    }
    g_list_free(tops);
    return found;
}

struct RequesterObject : Object {
    using Object::Object;
    std::string title, body, buttons, reveal, caption;
    ULONG type = REQTYPE_INFO;
    char *buffer = nullptr; // REQS_Buffer, the caller's
    ULONG maxChars = 0;
    bool invisible = false, needsText = false;

    bool Set(Tag tag, uintptr_t data, bool) override
    {
        const char *s = reinterpret_cast<const char *>(data);
        switch (tag) {
        case REQ_Type: type = static_cast<ULONG>(data); break;
        case REQ_TitleText: title = s ? s : ""; break;
        case REQ_BodyText: body = s ? s : ""; break;
        case REQ_GadgetText: buttons = s ? s : ""; break;
        case REQS_Buffer: buffer = reinterpret_cast<char *>(data); break;
        case REQS_MaxChars: maxChars = static_cast<ULONG>(data); break;
        case REQS_Invisible: invisible = data != 0; break;
        case REQS_RevealText: reveal = s ? s : ""; break;
        case REQS_Label: caption = s ? s : ""; break;
        case REQS_NeedsText: needsText = data != 0; break;
        default: return false;
        }
        return false;
    }

    // Buttons are numbered 1, 2, ... from the left; the rightmost answers 0,
    // and so does closing the dialog.
    uintptr_t Method(Msg msg) override
    {
        if (msg[0] != RM_OPENREQ)
            return 0;
        std::vector<std::string> labels;
        size_t start = 0;
        for (;;) {
            size_t bar = buttons.find('|', start);
            labels.push_back(buttons.substr(start, bar == std::string::npos ? bar : bar - start));
            if (bar == std::string::npos)
                break;
            start = bar + 1;
        }
        IntuitionSysProgramIcon(nullptr, 0);
        Window *given = reinterpret_cast<Window *>(msg[2]);
        GtkWindow *parent = given && given->obj && given->obj->main ? GTK_WINDOW(given->obj->main)
                                                                     : ShownProgramWindow();
        GtkWidget *dlg = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO,
                                                GTK_BUTTONS_NONE, "%s", body.c_str());
        gtk_window_set_title(GTK_WINDOW(dlg), title.c_str());
        // A screen reader names the alert by its title (GTK names it by
        // its kind, "Information") and reads the body as its description.
        if (AtkObject *acc = gtk_widget_get_accessible(dlg)) {
            atk_object_set_name(acc, title.c_str());
            atk_object_set_description(acc, body.c_str());
        }
        FitBody(dlg);
        gtk_window_set_position(GTK_WINDOW(dlg), parent ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
        // The desktop's order: the button that backs out (answer 0) first,
        // then the others as given; the first given is the suggested one.
        std::vector<int> answers;
        for (size_t i = 0; i < labels.size(); i++)
            answers.push_back(i + 1 == labels.size() ? 0 : static_cast<int>(i + 1));
        if (labels.size() > 1)
            gtk_dialog_add_button(GTK_DIALOG(dlg), labels.back().c_str(), 0);
        for (size_t i = 0; i + (labels.size() > 1 ? 1 : 0) < labels.size(); i++) {
            GtkWidget *b = gtk_dialog_add_button(GTK_DIALOG(dlg), labels[i].c_str(), answers[i]);
            if (i == 0 && labels.size() > 1)
                gtk_style_context_add_class(gtk_widget_get_style_context(b), "suggested-action");
        }
        g_object_set_data(G_OBJECT(dlg), "answers", &answers);
        GtkWidget *entry = nullptr;
        if (type == REQTYPE_STRING && buffer && maxChars > 0)
            entry = AddEntry(dlg, buffer, invisible, reveal, caption);
        if (!labels.empty())
            gtk_dialog_set_default_response(GTK_DIALOG(dlg), labels.size() > 1 ? 1 : 0);
        if (entry && needsText) {
            g_signal_connect(entry, "changed", G_CALLBACK(OnEntryChanged), dlg);
            OnEntryChanged(GTK_EDITABLE(entry), dlg);
        }
        GtkWidget *prev = openDialog;
        openDialog = dlg;
        guint breakWatch = 0;
        if (ExecSysWakeFd() >= 0)
            breakWatch = g_unix_fd_add(ExecSysWakeFd(), G_IO_IN, BreakWhileOpen, dlg);
        // A break that came before the requester opened: the program is
        // ending, so the requester is not shown at all.
        int r = (SetSignal(0, 0) & SIGBREAKF_CTRL_C) ? GTK_RESPONSE_DELETE_EVENT
                                                      : gtk_dialog_run(GTK_DIALOG(dlg));
        if (breakWatch)
            g_source_remove(breakWatch);
        openDialog = prev;
        uintptr_t answer = r > 0 && r < static_cast<int>(labels.size()) ? static_cast<uintptr_t>(r) : 0;
        if (entry && answer != 0)
            CopyCut(gtk_entry_get_text(GTK_ENTRY(entry)), buffer, maxChars);
        gtk_widget_destroy(dlg);
        return answer;
    }
};

Object *MakeRequester(IClass *cl, const TagItem *tags)
{
    if (!IntuitionSysOpenGtk())
        return nullptr; // no display: the caller shows its text on the console
    auto *o = new RequesterObject(cl);
    o->SetAll(tags, true);
    return o;
}

IClass requesterClass = {"requester.class", MakeRequester};

} // namespace

IClass *IntuitionSysRequesterClass() { return &requesterClass; }

Class *REQUESTER_GetClass(void) { return &requesterClass; }

GtkWidget *IntuitionSysOpenRequester() { return openDialog; }

LONG EasyRequestArgs(struct Window *window, const struct EasyStruct *easyStruct, ULONG *,
                     CONST_APTR)
{
    if (!easyStruct || !easyStruct->es_TextFormat)
        return -1;
    Object *req = NewObject(&requesterClass, nullptr, REQ_Type, REQTYPE_INFO, REQ_TitleText,
                            easyStruct->es_Title, REQ_BodyText, easyStruct->es_TextFormat,
                            REQ_GadgetText, easyStruct->es_GadgetFormat, TAG_DONE);
    if (!req)
        return -1;
    // (attrs, window, screen)
    LONG answer = static_cast<LONG>(IDoMethod(req, RM_OPENREQ, nullptr, window, nullptr));
    DisposeObject(req);
    return answer;
}
