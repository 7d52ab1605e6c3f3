// layout.gadget over a GtkBox; a group with a title is a GtkFrame around
// the box, its title centred above.
#include "../layout.h"

#include <string>
#include <vector>

#include "../sys/intuition_sys.h"

namespace {

const int kDefaultSpacing = 4; // pixels between children, and at the border

struct LayoutObject : Object {
    using Object::Object;

    struct Child {
        Object *obj;
        Object *label; // label.image standing left of it, or null
        GtkWidget *cell; // what was packed into the box
        int weightW = 100, weightH = 100;
    };

    GtkWidget *box = nullptr;
    GtkWidget *frame = nullptr;
    bool vertical = false;
    bool failed = false;
    std::vector<Child> children;

    ~LayoutObject() override
    {
        for (Child &c : children) {
            delete c.label;
            delete c.obj;
        }
    }

    bool Expands(bool) const override { return true; }

    void AddChild(Object *o)
    {
        if (!o) {
            failed = true;
            return;
        }
        children.push_back(Child{o, nullptr, o->outer});
        Pack(children.back());
    }

    // Packs a child after its weights or its label changed.  The box packs
    // its children in order; a re-pack keeps the child's position.
    void Pack(Child &c)
    {
        int pos = static_cast<int>(&c - children.data());
        if (gtk_widget_get_parent(c.cell) == box)
            gtk_container_remove(GTK_CONTAINER(box), c.cell);
        if (c.label && c.cell == c.obj->outer) {
            c.cell = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, kDefaultSpacing);
            gtk_box_pack_start(GTK_BOX(c.cell), c.label->outer, FALSE, FALSE, 0);
            gtk_box_pack_start(GTK_BOX(c.cell), c.obj->outer, TRUE, TRUE, 0);
        }
        int weight = vertical ? c.weightH : c.weightW;
        bool expand = weight > 0 && c.obj->Expands(vertical);
        gtk_box_pack_start(GTK_BOX(box), c.cell, expand, TRUE, 0);
        gtk_box_reorder_child(GTK_BOX(box), c.cell, pos);
    }

    bool Set(Tag tag, uintptr_t data, bool /*init*/) override
    {
        switch (tag) {
        case LAYOUT_Orientation:
            vertical = data == LAYOUT_ORIENT_VERT;
            gtk_orientable_set_orientation(GTK_ORIENTABLE(box), vertical ? GTK_ORIENTATION_VERTICAL
                                                                         : GTK_ORIENTATION_HORIZONTAL);
            return true;
        case LAYOUT_EvenSize: gtk_box_set_homogeneous(GTK_BOX(box), data != 0); return true;
        case LAYOUT_SpaceOuter:
            gtk_container_set_border_width(GTK_CONTAINER(box), data ? kDefaultSpacing : 0);
            return true;
        case LAYOUT_InnerSpacing: gtk_box_set_spacing(GTK_BOX(box), static_cast<int>(data)); return true;
        case LAYOUT_Label: {
            const char *s = reinterpret_cast<const char *>(data);
            if (frame) {
                gtk_frame_set_label(GTK_FRAME(frame), s);
            } else {
                frame = gtk_frame_new(s);
                gtk_frame_set_label_align(GTK_FRAME(frame), 0.5, 0.5);
                gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_ETCHED_IN);
                gtk_container_add(GTK_CONTAINER(frame), box);
                g_object_unref(outer); // the frame holds the box now
                outer = nullptr;
                SetOuter(frame);
            }
            return true;
        }
        case LAYOUT_LabelPlace:
            if (frame)
                gtk_frame_set_label_align(GTK_FRAME(frame), data == BVJ_TOP_LEFT ? 0.0 : 0.5, 0.5);
            return true;
        case LAYOUT_AddChild:
        case LAYOUT_AddImage: AddChild(reinterpret_cast<Object *>(data)); return true;
        case CHILD_WeightedWidth:
        case CHILD_WeightedHeight:
            if (!children.empty()) {
                Child &c = children.back();
                (tag == CHILD_WeightedWidth ? c.weightW : c.weightH) = static_cast<int>(data);
                Pack(c);
            }
            return true;
        case CHILD_Label:
            if (!children.empty() && data && !children.back().label) {
                children.back().label = reinterpret_cast<Object *>(data);
                Pack(children.back());
            }
            return true;
        default: return false;
        }
    }

    bool Get(ULONG attr, uintptr_t *out) override
    {
        if (attr == LAYOUT_Orientation) {
            *out = vertical ? LAYOUT_ORIENT_VERT : LAYOUT_ORIENT_HORIZ;
            return true;
        }
        return Object::Get(attr, out);
    }
};

Object *MakeLayout(IClass *cl, const TagItem *tags)
{
    auto *o = new LayoutObject(cl);
    o->box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, kDefaultSpacing);
    o->main = o->box;
    o->SetOuter(o->box);
    o->SetAll(tags, true);
    if (o->failed) {
        delete o; // disposes of the children it already took
        return nullptr;
    }
    return o;
}

IClass layoutClass = {"layout.gadget", MakeLayout};

} // namespace

Class *LAYOUT_GetClass(void) { return &layoutClass; }
