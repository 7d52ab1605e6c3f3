// label.image over a GtkLabel.
#include "../label.h"

#include "../sys/intuition_sys.h"

namespace {

// LABEL_Warning: the theme's own warning colour; a theme that names none
// leaves the text as it is.
GtkCssProvider *WarningCss()
{
    // Created on the first warning, then shared by the labels and kept until the program ends.
    static GtkCssProvider *css = nullptr;
    if (!css) {
        css = gtk_css_provider_new();
        gtk_css_provider_load_from_data(css, "label.warning { color: @warning_color; }", -1, nullptr);
    }
    return css;
}

struct LabelObject : Object {
    using Object::Object;
    bool Set(Tag tag, uintptr_t data, bool) override
    {
        switch (tag) {
        case LABEL_Text: {
            const char *s = reinterpret_cast<const char *>(data);
            const char *now = gtk_label_get_text(GTK_LABEL(main));
            // Null counts as empty text, so clearing an already empty label also reports no change
            // to SetAll.
            if (now && g_strcmp0(now, s ? s : "") == 0)
                return false; // no new layout for the same text
            gtk_label_set_text(GTK_LABEL(main), s ? s : "");
            return true;
        }
        case LABEL_Justification:
            gtk_label_set_xalign(GTK_LABEL(main), data == LJ_RIGHT ? 1.0f : data == LJ_CENTER ? 0.5f : 0.0f);
            return true;
        case LABEL_Wrap:
            gtk_label_set_line_wrap(GTK_LABEL(main), data != 0);
            return true;
        case LABEL_Warning: {
            GtkStyleContext *style = gtk_widget_get_style_context(main);
            // Both sides are reduced to bool, so asking again for the present state stops here:
            // data 5 on a label that already warns compares true with true.
            if ((gtk_style_context_has_class(style, "warning") != FALSE) == (data != 0))
                return false;
            if (data) {
                gtk_style_context_add_provider(style, GTK_STYLE_PROVIDER(WarningCss()),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
                gtk_style_context_add_class(style, "warning");
            } else {
                // The provider stays attached; its rule matches only while the class is set, so
                // dropping the class is enough.
                gtk_style_context_remove_class(style, "warning");
            }
            return true;
        }
        default: return false;
        }
    }
    // LayoutObject::Pack therefore packs a label without expand, whatever its weight.
    bool Expands(bool) const override { return false; }
};

Object *MakeLabel(IClass *cl, const TagItem *tags)
{
    auto *o = new LabelObject(cl);
    o->main = gtk_label_new("");
    o->SetOuter(o->main);
    // Set works on main and GA_Hidden on outer, so both must be in place before the tags are
    // applied.
    o->SetAll(tags, true);
    return o;
}

IClass labelClass = {"label.image", MakeLabel};

} // namespace

Class *LABEL_GetClass(void) { return &labelClass; }
