// label.image over a GtkLabel.
#include "../label.h"

#include "../sys/intuition_sys.h"

namespace {

// Shows a fixed text: MakeLabel starts with an empty GtkLabel, and SetAll hands LABEL_Text to Set,
// which fills it.
struct LabelObject : Object {
    using Object::Object;
    bool Set(Tag tag, uintptr_t data, bool) override
    {
        if (tag != LABEL_Text)
            return false;
        const char *s = reinterpret_cast<const char *>(data);
        gtk_label_set_text(GTK_LABEL(main), s ? s : "");
        return true;
    }
    bool Expands(bool) const override { return false; }
};

Object *MakeLabel(IClass *cl, const TagItem *tags)
{
    auto *o = new LabelObject(cl);
    o->main = gtk_label_new("");
    // Must precede SetAll, which ignores GA_ActivateKey while outer is null; the reference taken
    // here is dropped in ~Object.
    o->SetOuter(o->main);
    o->SetAll(tags, true);
    return o;
}

IClass labelClass = {"label.image", MakeLabel};

} // namespace

Class *LABEL_GetClass(void) { return &labelClass; }
