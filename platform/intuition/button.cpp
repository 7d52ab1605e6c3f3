// button.gadget over a GtkButton; with GA_ReadOnly a GtkLabel in a GtkFrame,
// a text display that cannot be pressed.
#include "../button.h"

#include <algorithm>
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
GtkCssProvider *StyleRule(const char *rule)
{
    GtkCssProvider *css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, rule, -1, nullptr);
    return css;
}
GtkCssProvider *InstantCss()
{
    static GtkCssProvider *css = StyleRule("button { transition: none; }");
    return css;
}

// The spinner of such a button turns in steps of its own, twelve a
// second (a whole turn a second, as the theme's spinner turns), drawn from
// the theme's spinner icon by a timer, and this rule turns the theme's
// animation off.  That animation asks GTK for a frame every 17 ms, and GTK
// paints a window at most once a frame: a result that came while it ran
// waited up to a frame for its paint (through a 50 ms link 7 to 19 ms
// after curl's end).  A step every 83 ms leaves the frame clock idle most
// of the time, so the result is painted as soon as it is set.
GtkCssProvider *StillSpinnerCss()
{
    static GtkCssProvider *css = StyleRule("spinner { animation: none; transition: none; }");
    return css;
}
constexpr int kSpinnerSteps = 12;

struct ButtonObject : Object {
    using Object::Object;
    ~ButtonObject() override { StopTurning(); }
    bool readOnly = false;
    bool disabled = false, busy = false;
    GtkWidget *frame = nullptr;   // read-only display only
    GtkWidget *spinner = nullptr; // BUTTON_BusyLock only; owned by outer
    guint turnTimer = 0;          // the spinner's steps while it shows
    int turnStep = 0;             // 0 .. kSpinnerSteps-1
    GdkPixbuf *turnIcon = nullptr; // the theme's spinner icon, for its size

    static gboolean Turn(gpointer data)
    {
        auto *b = static_cast<ButtonObject *>(data);
        b->turnStep = (b->turnStep + 1) % kSpinnerSteps;
        gtk_widget_queue_draw(b->spinner);
        return G_SOURCE_CONTINUE;
    }
    void StopTurning()
    {
        if (turnTimer)
            g_source_remove(turnTimer);
        turnTimer = 0;
        if (turnIcon)
            g_object_unref(turnIcon);
        turnIcon = nullptr;
    }
    // Draws the spinner at its step, in place of GTK's own drawing.
    static gboolean DrawStep(GtkWidget *w, cairo_t *cr, gpointer data)
    {
        auto *b = static_cast<ButtonObject *>(data);
        const int width = gtk_widget_get_allocated_width(w), height = gtk_widget_get_allocated_height(w);
        const int size = std::max(1, std::min(width, height));
        if (!b->turnIcon || gdk_pixbuf_get_width(b->turnIcon) != size) {
            if (b->turnIcon)
                g_object_unref(b->turnIcon);
            b->turnIcon = nullptr;
            GtkIconInfo *info = gtk_icon_theme_lookup_icon(gtk_icon_theme_get_default(),
                                                           "process-working-symbolic", std::min(size, 16),
                                                           GTK_ICON_LOOKUP_FORCE_SIZE);
            if (info) {
                b->turnIcon = gtk_icon_info_load_symbolic_for_context(info, gtk_widget_get_style_context(w),
                                                                      nullptr, nullptr);
                g_object_unref(info);
            }
        }
        if (b->turnIcon) {
            const int iw = gdk_pixbuf_get_width(b->turnIcon), ih = gdk_pixbuf_get_height(b->turnIcon);
            cairo_save(cr);
            cairo_translate(cr, width / 2.0, height / 2.0);
            cairo_rotate(cr, 2 * G_PI * b->turnStep / kSpinnerSteps);
            gdk_cairo_set_source_pixbuf(cr, b->turnIcon, -iw / 2.0, -ih / 2.0);
            cairo_paint(cr);
            cairo_restore(cr);
        }
        return TRUE; // GTK's own drawing would use the theme's animation
    }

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
            turnStep = 0;
            if (!turnTimer)
                turnTimer = g_timeout_add(1000 / kSpinnerSteps, Turn, this);
        } else {
            StopTurning();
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
            gtk_style_context_add_provider(gtk_widget_get_style_context(b->spinner),
                                           GTK_STYLE_PROVIDER(StillSpinnerCss()),
                                           GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
            g_signal_connect(b->spinner, "draw", G_CALLBACK(ButtonObject::DrawStep), b);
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
