// chooser.gadget over a GtkComboBoxText in list mode: its pop-up is a
// scrolling list that never grows past the screen, however many entries
// the table holds.
#include "../chooser.h"

#include "../sys/intuition_sys.h"
#include "../utility.h"

namespace {

// A selected index that names no entry (the chooser has none).
const ULONG kNoEntry = ~0UL & 0xFFFFFFFFUL;

struct ChooserObject : Object {
    using Object::Object;
    CONST_STRPTR *labels = nullptr;
    int count = 0;
    ULONG wanted = 0;     // CHOOSER_Selected as given while being made
    int quiet = 0;        // > 0 while the program itself changes the choice

    void Fill()
    {
        quiet++;
        gtk_combo_box_text_remove_all(GTK_COMBO_BOX_TEXT(main));
        count = 0;
        for (int i = 0; labels && labels[i]; i++, count++)
            gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(main), labels[i]);
        if (count > 0)
            gtk_combo_box_set_active(GTK_COMBO_BOX(main), 0);
        quiet--;
    }
    // An index past the end is ignored.
    void Select(ULONG index)
    {
        if (index >= static_cast<ULONG>(count))
            return;
        quiet++;
        gtk_combo_box_set_active(GTK_COMBO_BOX(main), static_cast<gint>(index));
        quiet--;
    }

    bool Set(Tag tag, uintptr_t data, bool init) override
    {
        switch (tag) {
        case CHOOSER_LabelArray:
            labels = reinterpret_cast<CONST_STRPTR *>(data);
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
    // With no entries the index is ~0, which names no entry.
    bool Get(ULONG attr, uintptr_t *out) override
    {
        if (attr == CHOOSER_Selected) {
            gint a = gtk_combo_box_get_active(GTK_COMBO_BOX(main));
            *out = a < 0 ? kNoEntry : static_cast<ULONG>(a);
            return true;
        }
        return Object::Get(attr, out);
    }
};

void OnChanged(GtkComboBox *, gpointer data)
{
    auto *c = static_cast<ChooserObject *>(data);
    if (c->quiet || !c->relVerify)
        return;
    if (WindowObject *w = IntuitionSysWindowOf(c))
        w->Queue(WMHI_GADGETUP | c->gadgetId);
}

GtkCssProvider *ListModeCss()
{
    static GtkCssProvider *css = nullptr;
    if (!css) {
        css = gtk_css_provider_new();
        gtk_css_provider_load_from_data(css, "combobox { -GtkComboBox-appears-as-list: true; }", -1,
                                        nullptr);
    }
    return css;
}

Object *MakeChooser(IClass *cl, const TagItem *tags)
{
    auto *c = new ChooserObject(cl);
    c->main = gtk_combo_box_text_new();
    gtk_style_context_add_provider(gtk_widget_get_style_context(c->main),
                                   GTK_STYLE_PROVIDER(ListModeCss()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    gtk_combo_box_set_wrap_width(GTK_COMBO_BOX(c->main), 0);
    c->SetOuter(c->main);
    g_signal_connect(c->main, "changed", G_CALLBACK(OnChanged), c);
    c->SetAll(tags, true);
    c->Select(c->wanted);
    return c;
}

IClass chooserClass = {"chooser.gadget", MakeChooser};

} // namespace

Class *CHOOSER_GetClass(void) { return &chooserClass; }
