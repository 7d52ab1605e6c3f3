// button.gadget over a GtkButton; with GA_ReadOnly a GtkLabel in a GtkFrame,
// a text display that cannot be pressed.
#include "../button.h"

#include <cstring>
#include <string>

#include "../sys/intuition_sys.h"
#include "../utility.h"

namespace {

// The theme fades a button between its states (Adwaita: 200 ms, a frame
// every 17 ms).  A button greyed while its command runs would, on the way
// back, go on painting itself and its row for 200 ms after the result is
// shown, at every press that took long enough to grey it.  So a button
// that shows its command's run changes state at once: this rule, for it
// alone, turns the theme's transitions off.
GtkCssProvider *InstantCss()
{
    static GtkCssProvider *css = nullptr;
    if (!css) {
        css = gtk_css_provider_new();
        gtk_css_provider_load_from_data(css, "button { transition: none; }", -1, nullptr);
    }
    return css;
}

struct ButtonObject : Object {
    using Object::Object;
    bool readOnly = false;
    bool disabled = false, busy = false;
    GtkWidget *frame = nullptr;   // read-only display only
    GtkWidget *spinner = nullptr; // BUTTON_BusyLock only; owned by outer

    // GA_Disabled greys the whole gadget; while busy only the button
    // itself, beside its spinner.
    void UpdateSensitive()
    {
        gtk_widget_set_sensitive(spinner ? main : outer, !disabled && !busy);
    }
    void ShowBusy(bool on) override
    {
        busy = on;
        UpdateSensitive();
        if (!spinner)
            return;
        // The spinner turns on the button in place of its text, which
        // keeps its room (and its name for a screen reader): the button and
        // its row stay put.
        GtkWidget *face = gtk_bin_get_child(GTK_BIN(main));
        if (face)
            gtk_widget_set_opacity(face, on ? 0.0 : 1.0);
        if (on) {
            gtk_widget_show(spinner);
            gtk_spinner_start(GTK_SPINNER(spinner));
        } else {
            gtk_spinner_stop(GTK_SPINNER(spinner));
            gtk_widget_hide(spinner);
        }
    }
    GtkWidget *TipWidget() override { return main; }

    bool Set(Tag tag, uintptr_t data, bool init) override
    {
        switch (tag) {
        case GA_Text: {
            // The text it already shows changes nothing: GTK would lay the
            // widget out and paint it again (and a button would even make
            // its label anew).
            const char *s = reinterpret_cast<const char *>(data);
            const char *now = readOnly ? gtk_label_get_text(GTK_LABEL(main))
                                       : gtk_button_get_label(GTK_BUTTON(main));
            if (!init && now && std::strcmp(now, s ? s : "") == 0)
                return false;
            if (readOnly)
                gtk_label_set_text(GTK_LABEL(main), s ? s : "");
            else
                gtk_button_set_label(GTK_BUTTON(main), s ? s : "");
            return true;
        }
        case BUTTON_Justification:
            if (readOnly)
                gtk_label_set_xalign(GTK_LABEL(main), data == BCJ_LEFT ? 0.0f : data == BCJ_RIGHT ? 1.0f : 0.5f);
            return true;
        case BUTTON_BevelStyle:
            if (frame)
                gtk_frame_set_shadow_type(GTK_FRAME(frame), data == BVS_NONE ? GTK_SHADOW_NONE : GTK_SHADOW_IN);
            return true;
        case GA_Disabled:
            disabled = data != 0;
            UpdateSensitive();
            return true;
        default: return false;
        }
    }
    // A push button keeps its natural width and height; the display
    // fills its row's width.
    bool Expands(bool vertical) const override { return readOnly && !vertical; }
    // GA_ActivateKey presses a push button as a click does.
    void Activate() override
    {
        if (!readOnly)
            gtk_button_clicked(GTK_BUTTON(main));
    }
    bool Get(ULONG attr, uintptr_t *out) override
    {
        if (attr == GA_ReadOnly) {
            *out = readOnly;
            return true;
        }
        return Object::Get(attr, out);
    }
};

void OnClicked(GtkButton *, gpointer data)
{
    auto *b = static_cast<ButtonObject *>(data);
    if (!b->relVerify)
        return;
    if (WindowObject *w = IntuitionSysWindowOf(b))
        w->Queue(WMHI_GADGETUP | b->gadgetId);
}

Object *MakeButton(IClass *cl, const TagItem *tags)
{
    auto *b = new ButtonObject(cl);
    // The kind of widget depends on GA_ReadOnly, wherever it stands.
    b->readOnly = GetTagData(GA_ReadOnly, FALSE, tags) != 0;
    if (b->readOnly) {
        b->main = gtk_label_new("");
        gtk_label_set_xalign(GTK_LABEL(b->main), 0.0f);
        gtk_widget_set_margin_start(b->main, 4);
        gtk_widget_set_margin_end(b->main, 4);
        gtk_widget_set_margin_top(b->main, 2);
        gtk_widget_set_margin_bottom(b->main, 2);
        // A long text is shortened, never widens the window.
        gtk_label_set_ellipsize(GTK_LABEL(b->main), PANGO_ELLIPSIZE_END);
        b->frame = gtk_frame_new(nullptr);
        // A row made taller (beside a taller row) keeps the box its height.
        gtk_widget_set_valign(b->frame, GTK_ALIGN_CENTER);
        gtk_frame_set_shadow_type(GTK_FRAME(b->frame), GTK_SHADOW_IN);
        gtk_container_add(GTK_CONTAINER(b->frame), b->main);
        b->SetOuter(b->frame);
    } else {
        b->main = gtk_button_new();
        g_signal_connect(b->main, "clicked", G_CALLBACK(OnClicked), b);
        if (GetTagData(BUTTON_BusyLock, FALSE, tags)) {
            // The spinner lies over the middle of the button, left out of
            // show_all and taking no room of its own: it shows only while
            // the command runs, when the button is greyed and its text
            // unseen.  Clicks pass through it to the button.
            GtkWidget *overlay = gtk_overlay_new();
            gtk_container_add(GTK_CONTAINER(overlay), b->main);
            gtk_style_context_add_provider(gtk_widget_get_style_context(b->main),
                                           GTK_STYLE_PROVIDER(InstantCss()),
                                           GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
            b->spinner = gtk_spinner_new();
            gtk_widget_set_no_show_all(b->spinner, TRUE);
            gtk_widget_set_halign(b->spinner, GTK_ALIGN_CENTER);
            gtk_widget_set_valign(b->spinner, GTK_ALIGN_CENTER);
            gtk_overlay_add_overlay(GTK_OVERLAY(overlay), b->spinner);
            gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(overlay), b->spinner, TRUE);
            b->SetOuter(overlay);
            IntuitionSysWatchBusy(b, true);
        } else {
            b->SetOuter(b->main);
        }
    }
    b->SetAll(tags, true);
    return b;
}

IClass buttonClass = {"button.gadget", MakeButton};

} // namespace

Class *BUTTON_GetClass(void) { return &buttonClass; }
