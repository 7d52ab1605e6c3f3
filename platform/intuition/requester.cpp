// requester.class over a modal GtkMessageDialog without a parent window.
#include "../requester.h"

#include <string>
#include <vector>

#include "../sys/intuition_sys.h"

namespace {

GtkWidget *openDialog = nullptr; // the one being run now (test access)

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
        int r = gtk_dialog_run(GTK_DIALOG(dlg));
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
