// scroller.gadget over a GtkScrollbar.  On its own it moves an adjustment
// of its own; a texteditor.gadget that links it gives it the adjustment of
// its vertical view.
#include "../scroller.h"

#include "../sys/intuition_sys.h"

namespace {

struct ScrollerObject : Object {
    using Object::Object;
    bool verticalBar = true;
    GtkAdjustment *own = nullptr; // its adjustment until an editor links it
    bool Set(Tag tag, uintptr_t data, bool) override
    {
        if (tag != SCROLLER_Orientation)
            return false;
        verticalBar = data != SORIENT_HORIZ;
        gtk_orientable_set_orientation(GTK_ORIENTABLE(main), verticalBar ? GTK_ORIENTATION_VERTICAL
                                                                         : GTK_ORIENTATION_HORIZONTAL);
        return true;
    }
    // A bar only grows along its own direction.
    bool Expands(bool vertical) const override { return vertical == verticalBar; }
    // Linked to an editor, it is that editor's bar and stands against it.
    bool ClingsToPrevious() const override
    {
        return gtk_range_get_adjustment(GTK_RANGE(main)) != own;
    }
};

Object *MakeScroller(IClass *cl, const TagItem *tags)
{
    auto *o = new ScrollerObject(cl);
    o->main = gtk_scrollbar_new(GTK_ORIENTATION_VERTICAL, nullptr);
    o->SetOuter(o->main);
    o->own = gtk_range_get_adjustment(GTK_RANGE(o->main));
    o->SetAll(tags, true);
    return o;
}

IClass scrollerClass = {"scroller.gadget", MakeScroller};

} // namespace

Class *SCROLLER_GetClass(void) { return &scrollerClass; }
