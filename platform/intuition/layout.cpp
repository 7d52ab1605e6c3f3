// layout.gadget over a GtkBox; a group with a title is a GtkFrame around
// the box, its title centred above.
//
// Spacing follows the desktop's (GNOME's) rules, in pixels: 12 around the
// window's contents (LAYOUT_SpaceOuter), 12 between groups (children with
// a title), 6 between related controls, between a caption and its control
// and between a group's frame and what it holds; a scroller stands against
// the editor it moves.  LAYOUT_InnerSpacing only ever widens the gaps.
#include "../layout.h"

#include <algorithm>
#include <string>
#include <vector>

#include "../sys/intuition_sys.h"

namespace {

const int kOuterSpacing = 12;   // around the window's contents
const int kGroupSpacing = 12;   // between two groups
const int kRelatedSpacing = 6;  // between related controls, caption and control
const int kFramePadding = 6;    // between a group's frame and its contents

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
    bool spaceOuter = false;
    int innerSpacing = 0; // LAYOUT_InnerSpacing, the least gap
    std::vector<Child> children;
    // Side by side groups: their rows of fixed height, one size group a
    // row index, so that what follows (the editors) starts level.
    std::vector<GtkSizeGroup *> rowGroups;

    ~LayoutObject() override
    {
        for (Child &c : children) {
            delete c.label;
            delete c.obj;
        }
        for (GtkSizeGroup *g : rowGroups)
            g_object_unref(g);
    }

    bool Expands(bool) const override { return true; }

    // A group is a layout with a title (a frame).
    static LayoutObject *AsLayout(Object *o) { return dynamic_cast<LayoutObject *>(o); }
    static bool IsGroup(Object *o)
    {
        LayoutObject *l = AsLayout(o);
        return l && l->frame;
    }

    void AddChild(Object *o)
    {
        if (!o) {
            failed = true;
            return;
        }
        children.push_back(Child{o, nullptr, o->outer});
        Pack(children.back());
    }

    // The gap before child i (pixels).
    int GapBefore(size_t i) const
    {
        Object *prev = children[i - 1].obj, *obj = children[i].obj;
        int gap = obj->ClingsToPrevious() ? 0
                  : IsGroup(prev) && IsGroup(obj) ? kGroupSpacing
                                                  : kRelatedSpacing;
        return std::max(gap, obj->ClingsToPrevious() ? 0 : innerSpacing);
    }

    // The gaps between the children: the box's spacing when they are all
    // alike (so that LAYOUT_EvenSize gives the children themselves equal
    // sizes), else a margin before each child.  The border: 12 around the
    // window's contents, 6 inside a group's frame.
    void Space()
    {
        std::vector<int> gaps;
        for (size_t i = 1; i < children.size(); i++)
            gaps.push_back(GapBefore(i));
        bool alike = std::all_of(gaps.begin(), gaps.end(), [&](int g) { return g == gaps[0]; });
        gtk_box_set_spacing(GTK_BOX(box), alike && !gaps.empty() ? gaps[0] : 0);
        for (size_t i = 0; i < children.size(); i++) {
            GtkWidget *cell = children[i].cell;
            int before = i == 0 || alike ? 0 : gaps[i - 1];
            gtk_widget_set_margin_top(cell, vertical ? before : 0);
            gtk_widget_set_margin_start(cell, vertical ? 0 : before);
        }
        int border = spaceOuter ? kOuterSpacing : frame ? kFramePadding : 0;
        gtk_container_set_border_width(GTK_CONTAINER(box), border);
    }

    // Packs a child after its weights or its label changed.  The box packs
    // its children in order; a re-pack keeps the child's position.
    void Pack(Child &c)
    {
        int pos = static_cast<int>(&c - children.data());
        // Held while it is out of the box: a label's cell has no other
        // owner than the box.
        GtkWidget *held = GTK_WIDGET(g_object_ref(c.cell));
        if (gtk_widget_get_parent(c.cell) == box)
            gtk_container_remove(GTK_CONTAINER(box), c.cell);
        if (c.label && c.cell == c.obj->outer) {
            c.cell = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, kRelatedSpacing);
            gtk_box_pack_start(GTK_BOX(c.cell), c.label->outer, FALSE, FALSE, 0);
            gtk_box_pack_start(GTK_BOX(c.cell), c.obj->outer, TRUE, TRUE, 0);
        }
        int weight = vertical ? c.weightH : c.weightW;
        bool expand = weight > 0 && c.obj->Expands(vertical);
        gtk_box_pack_start(GTK_BOX(box), c.cell, expand, TRUE, 0);
        gtk_box_reorder_child(GTK_BOX(box), c.cell, pos);
        g_object_unref(held);
        Space();
    }

    // Once made: groups standing side by side give their fixed rows of the
    // same index the same height; a group's title becomes the caption of
    // the gadgets inside it that hold a text and have no label.
    void Finish()
    {
        if (!vertical) {
            std::vector<LayoutObject *> columns;
            for (Child &c : children)
                if (LayoutObject *l = AsLayout(c.obj); l && l->vertical)
                    columns.push_back(l);
            for (size_t row = 0; columns.size() > 1; row++) {
                std::vector<GtkWidget *> cells;
                size_t have = 0;
                for (LayoutObject *l : columns) {
                    have += row < l->children.size();
                    if (row < l->children.size() && l->children[row].weightH == 0)
                        cells.push_back(l->children[row].cell);
                }
                if (have < columns.size())
                    break; // the rows below stand in some columns only
                if (cells.size() < columns.size())
                    continue; // a row that grows in one of them
                GtkSizeGroup *g = gtk_size_group_new(GTK_SIZE_GROUP_VERTICAL);
                for (GtkWidget *w : cells)
                    gtk_size_group_add_widget(g, w);
                rowGroups.push_back(g);
            }
        }
        if (frame)
            CaptionInside(this, gtk_frame_get_label_widget(GTK_FRAME(frame)));
    }

    static void CaptionInside(LayoutObject *l, GtkWidget *title)
    {
        for (Child &c : l->children) {
            if (LayoutObject *inner = AsLayout(c.obj)) {
                if (!inner->frame) // a group of its own names its own
                    CaptionInside(inner, title);
            } else if (!c.label && c.obj->CaptionedByGroup()) {
                c.obj->TakeCaption(title, true);
            }
        }
    }

    bool Set(Tag tag, uintptr_t data, bool /*init*/) override
    {
        switch (tag) {
        case LAYOUT_Orientation:
            vertical = data == LAYOUT_ORIENT_VERT;
            gtk_orientable_set_orientation(GTK_ORIENTABLE(box), vertical ? GTK_ORIENTATION_VERTICAL
                                                                         : GTK_ORIENTATION_HORIZONTAL);
            Space();
            return true;
        case LAYOUT_EvenSize: gtk_box_set_homogeneous(GTK_BOX(box), data != 0); return true;
        case LAYOUT_SpaceOuter:
            spaceOuter = data != 0;
            Space();
            return true;
        case LAYOUT_InnerSpacing:
            innerSpacing = static_cast<int>(data);
            Space();
            return true;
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
                Space();
            }
            return true;
        }
        case LAYOUT_LabelPlace:
            if (frame)
                gtk_frame_set_label_align(GTK_FRAME(frame), data == BVJ_TOP_LEFT ? 0.0 : 0.5, 0.5);
            return true;
        case LAYOUT_AddChild:
        case LAYOUT_AddImage: AddChild(reinterpret_cast<Object *>(data)); return true;
        case LAYOUT_HorizAlignment:
            // The box itself takes only the width its children ask for and
            // stands where it is told in the room it is given.
            gtk_widget_set_halign(box, data == LALIGN_RIGHT    ? GTK_ALIGN_END
                                       : data == LALIGN_CENTER ? GTK_ALIGN_CENTER
                                                               : GTK_ALIGN_FILL);
            return true;
        case CHILD_WeightedWidth:
        case CHILD_WeightedHeight:
            if (!children.empty()) {
                Child &c = children.back();
                (tag == CHILD_WeightedWidth ? c.weightW : c.weightH) = static_cast<int>(data);
                Pack(c);
            }
            return true;
        case CHILD_MinWidth:
            if (!children.empty())
                gtk_widget_set_size_request(children.back().obj->outer, static_cast<int>(data), -1);
            return true;
        case CHILD_Label:
            if (!children.empty() && data && !children.back().label) {
                Child &c = children.back();
                c.label = reinterpret_cast<Object *>(data);
                Pack(c);
                c.obj->TakeCaption(c.label->main, false);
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
    o->box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    o->main = o->box;
    o->SetOuter(o->box);
    o->SetAll(tags, true);
    if (o->failed) {
        delete o; // disposes of the children it already took
        return nullptr;
    }
    o->Finish();
    return o;
}

IClass layoutClass = {"layout.gadget", MakeLayout};

} // namespace

Class *LAYOUT_GetClass(void) { return &layoutClass; }
