// fuelgauge.gadget over a GtkProgressBar.
#include "../fuelgauge.h"

#include "../sys/intuition_sys.h"

namespace {

// Shows a level within a range as a progress bar with optional text. MakeFuelGauge creates the
// widget before applying the tags, because Set writes straight to it. Range and level tags store
// their value and redraw through Show, so they may come in any order. Only the drawn fraction is
// clamped; Get returns the level as it was set.
struct FuelGaugeObject : Object {
    using Object::Object;
    long min = 0, max = 100, level = 0;

    void Show()
    {
        // An empty or reversed range divides by 1, not by zero or a negative number. With min 20,
        // max 70 and level 45 the fraction is 25 / 50 = 0.5.
        double span = max > min ? static_cast<double>(max - min) : 1.0;
        double f = (static_cast<double>(level) - min) / span;
        gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(main), f < 0 ? 0 : f > 1 ? 1 : f);
    }
    bool Set(Tag tag, uintptr_t data, bool) override
    {
        switch (tag) {
        case FUELGAUGE_Min: min = static_cast<long>(data); break;
        case FUELGAUGE_Max: max = static_cast<long>(data); break;
        case FUELGAUGE_Level: level = static_cast<long>(data); break;
        case GA_Text: {
            const char *s = reinterpret_cast<const char *>(data);
            gtk_progress_bar_set_text(GTK_PROGRESS_BAR(main), s && *s ? s : nullptr);
            gtk_progress_bar_set_show_text(GTK_PROGRESS_BAR(main), s && *s);
            if (AtkObject *a = gtk_widget_get_accessible(main))
                atk_object_set_name(a, s ? s : "");
            return true;
        }
        default: return false;
        }
        Show();
        return true;
    }
    bool Get(ULONG attr, uintptr_t *out) override
    {
        if (attr == FUELGAUGE_Level) {
            *out = static_cast<uintptr_t>(level);
            return true;
        }
        return Object::Get(attr, out);
    }
    // A layout may give it spare width in a row, but no spare height in a column.
    bool Expands(bool vertical) const override { return !vertical; }
};

Object *MakeFuelGauge(IClass *cl, const TagItem *tags)
{
    auto *o = new FuelGaugeObject(cl);
    o->main = gtk_progress_bar_new();
    gtk_progress_bar_set_ellipsize(GTK_PROGRESS_BAR(o->main), PANGO_ELLIPSIZE_END);
    gtk_widget_set_valign(o->main, GTK_ALIGN_CENTER);
    o->SetOuter(o->main);
    o->SetAll(tags, true);
    o->Show();
    return o;
}

IClass fuelGaugeClass = {"fuelgauge.gadget", MakeFuelGauge};

} // namespace

Class *FUELGAUGE_GetClass(void) { return &fuelGaugeClass; }
