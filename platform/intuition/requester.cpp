// requester.class over a modal GtkMessageDialog without a parent window.
#include "../requester.h"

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

struct RequesterObject : Object {
    using Object::Object;
    std::string title, body, buttons;

    bool Set(Tag tag, uintptr_t data, bool) override
    {
        const char *s = reinterpret_cast<const char *>(data);
        switch (tag) {
        case REQ_TitleText: title = s ? s : ""; break;
        case REQ_BodyText: body = s ? s : ""; break;
        case REQ_GadgetText: buttons = s ? s : ""; break;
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
        GtkWidget *dlg = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO,
                                                GTK_BUTTONS_NONE, "%s", body.c_str());
        gtk_window_set_title(GTK_WINDOW(dlg), title.c_str());
        gtk_window_set_position(GTK_WINDOW(dlg), GTK_WIN_POS_CENTER);
        for (size_t i = 0; i < labels.size(); i++) {
            int answer = i + 1 == labels.size() ? 0 : static_cast<int>(i + 1);
            gtk_dialog_add_button(GTK_DIALOG(dlg), labels[i].c_str(), answer);
        }
        if (!labels.empty())
            gtk_dialog_set_default_response(GTK_DIALOG(dlg), 0);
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
        gtk_widget_destroy(dlg);
        return r > 0 && r < static_cast<int>(labels.size()) ? static_cast<uintptr_t>(r) : 0;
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
