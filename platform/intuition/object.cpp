// The object system: making, disposing of and talking to objects, the
// class dispatch of the calls, and intuition's modelclass.  The window
// system's event loop (opening GTK, the waiter, held-back input, the busy
// cursor) is in eventloop.cpp.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../sys/intuition_sys.h"
#include "../sys/utility_sys.h"
#include "../utility.h"

// ---- Object ------------------------------------------------------------

namespace {

// Whether the accelerator group is attached to the window.
bool HasGroup(GtkWidget *window, GtkAccelGroup *group)
{
    return g_slist_find(gtk_accel_groups_from_object(G_OBJECT(window)), group) != nullptr;
}

} // namespace

Object::~Object()
{
    if (busyWatched)
        IntuitionSysWatchBusy(this, false);
    if (activateKeys) {
        // A key pressed after this must not reach the object any more.
        gtk_accel_group_disconnect(activateKeys, nullptr);
        if (outer) {
            g_signal_handlers_disconnect_by_data(outer, this);
            GtkWidget *top = gtk_widget_get_toplevel(outer);
            if (GTK_IS_WINDOW(top) && HasGroup(top, activateKeys))
                gtk_window_remove_accel_group(GTK_WINDOW(top), activateKeys);
        }
        g_object_unref(activateKeys);
        activateKeys = nullptr;
    }
    if (outer) {
        gtk_widget_destroy(outer);
        g_object_unref(outer);
        outer = nullptr;
    }
}

bool Object::Get(ULONG attr, uintptr_t *out)
{
    if (attr == GA_ID) {
        *out = gadgetId;
        return true;
    }
    return false;
}

void Object::Activate()
{
    if (main)
        gtk_widget_grab_focus(main);
}

void IntuitionSysTieCaption(GtkWidget *widget, GtkWidget *caption)
{
    if (!widget || !caption)
        return;
    AtkObject *w = gtk_widget_get_accessible(widget);
    AtkObject *c = gtk_widget_get_accessible(caption);
    if (!w || !c)
        return;
    atk_object_add_relationship(w, ATK_RELATION_LABELLED_BY, c);
    atk_object_add_relationship(c, ATK_RELATION_LABEL_FOR, w);
}

std::string IntuitionSysCaptionName(GtkWidget *caption)
{
    const char *text = GTK_IS_LABEL(caption) ? gtk_label_get_text(GTK_LABEL(caption)) : nullptr;
    std::string name = text ? text : "";
    while (!name.empty() && (name.back() == ':' || name.back() == ' '))
        name.pop_back();
    return name;
}

void Object::TakeCaption(GtkWidget *caption, bool) { IntuitionSysTieCaption(main, caption); }

namespace {

gboolean OnActivateKey(GtkAccelGroup *, GObject *, guint, GdkModifierType, gpointer data)
{
    auto *o = static_cast<Object *>(data);
    if (!o->main || !gtk_widget_is_sensitive(o->main) || !gtk_widget_get_mapped(o->outer))
        return FALSE; // not usable now: the key goes on as if unbound
    o->Activate();
    return TRUE;
}

// The object's keys work in the window that shows it: its group moves with
// it when it is packed into (or taken out of) a window.
void OnHierarchyChanged(GtkWidget *w, GtkWidget *previous, gpointer data)
{
    GtkAccelGroup *group = static_cast<Object *>(data)->activateKeys;
    if (previous && GTK_IS_WINDOW(previous) && HasGroup(previous, group))
        gtk_window_remove_accel_group(GTK_WINDOW(previous), group);
    GtkWidget *top = gtk_widget_get_toplevel(w);
    if (gtk_widget_is_toplevel(top) && GTK_IS_WINDOW(top) && !HasGroup(top, group))
        gtk_window_add_accel_group(GTK_WINDOW(top), group);
}

// GA_ActivateKey: Ctrl+key, and for Return also the keypad's Enter;
// with shift (GA_ActivateShiftKey) Ctrl+Shift+key.  A second key replaces
// the first.
void SetActivateKey(Object *o, const char *key, bool shift)
{
    if (!o->outer)
        return;
    if (!o->activateKeys) {
        o->activateKeys = gtk_accel_group_new();
        g_signal_connect(o->outer, "hierarchy-changed", G_CALLBACK(OnHierarchyChanged), o);
        OnHierarchyChanged(o->outer, nullptr, o);
    }
    gtk_accel_group_disconnect(o->activateKeys, nullptr);
    guint keyval = IntuitionSysCommandKeyval(key ? key : "");
    o->activateKeyval = keyval;
    if (keyval == 0)
        return;
    GdkModifierType mods = shift ? GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK) : GDK_CONTROL_MASK;
    gtk_accel_group_connect(o->activateKeys, keyval, mods, GtkAccelFlags(0),
                            g_cclosure_new(G_CALLBACK(OnActivateKey), o, nullptr));
    if (keyval == GDK_KEY_Return)
        gtk_accel_group_connect(o->activateKeys, GDK_KEY_KP_Enter, GDK_CONTROL_MASK,
                                GtkAccelFlags(0),
                                g_cclosure_new(G_CALLBACK(OnActivateKey), o, nullptr));
}

} // namespace

guint IntuitionSysCommandKeyval(const char *key)
{
    if (!key || !key[0])
        return 0;
    gunichar c = g_utf8_get_char(key);
    if (c == '\r' || c == '\n')
        return GDK_KEY_Return;
    return gdk_keyval_to_lower(gdk_unicode_to_keyval(c));
}

bool Object::SetAll(const TagItem *tags, bool init)
{
    bool changed = false;
    const TagItem *rest = tags;
    while (const TagItem *t = UtilitySysNextTag(rest)) {
        switch (t->ti_Tag) {
        case GA_ID:
            gadgetId = static_cast<ULONG>(t->ti_Data) & 0xFFFF;
            break;
        case GA_RelVerify:
            relVerify = t->ti_Data != 0;
            break;
        case GA_Hidden:
            // Not shown by the window's show_all either, while hidden.
            if (outer) {
                gtk_widget_set_no_show_all(outer, t->ti_Data != 0);
                if (t->ti_Data)
                    gtk_widget_hide(outer);
                else
                    gtk_widget_show_all(outer);
            }
            changed = true;
            break;
        case GA_HintInfo: {
            const char *hint = reinterpret_cast<const char *>(t->ti_Data);
            if (GtkWidget *tipped = TipWidget())
                gtk_widget_set_tooltip_text(tipped, hint && hint[0] ? hint : nullptr);
            break;
        }
        case GA_ActivateKey:
        case GA_ActivateShiftKey:
            SetActivateKey(this, reinterpret_cast<const char *>(t->ti_Data),
                           t->ti_Tag == GA_ActivateShiftKey);
            break;
        case GA_ReadName:
            // ATK's own name wins over the one GTK makes from the widget's
            // text.
            if (const char *name = reinterpret_cast<const char *>(t->ti_Data);
                main && name && name[0]) {
                if (AtkObject *a = gtk_widget_get_accessible(main))
                    atk_object_set_name(a, name);
            }
            break;
        default:
            if (Set(t->ti_Tag, t->ti_Data, init))
                changed = true;
        }
    }
    return changed;
}

void Object::SetOuter(GtkWidget *w)
{
    outer = w;
    g_object_ref_sink(w);
}

WindowObject *IntuitionSysWindowOf(Object *obj)
{
    if (!obj || !obj->outer)
        return nullptr;
    GtkWidget *top = gtk_widget_get_toplevel(obj->outer);
    if (!top || !GTK_IS_WINDOW(top))
        return nullptr;
    return static_cast<WindowObject *>(g_object_get_data(G_OBJECT(top), "tolkara-window"));
}

// ---- modelclass ----------------------------------------------------------

namespace {

// Relays every notification it receives: to the window that shows the
// sender as an update event (ICTARGET_IDCMP), or to another object.
struct ModelObject : Object {
    using Object::Object;
    uintptr_t target = 0;
    bool Set(Tag tag, uintptr_t data, bool) override
    {
        if (tag == ICA_TARGET)
            target = data;
        return false;
    }
    void Notify(const TagItem *attrs, WindowObject *win) override
    {
        if (target == ICTARGET_IDCMP) {
            if (win)
                win->QueueUpdate(attrs);
        } else if (target) {
            reinterpret_cast<Object *>(target)->Notify(attrs, win);
        }
    }
};

Object *MakeModel(IClass *cl, const TagItem *tags)
{
    auto *o = new ModelObject(cl);
    o->SetAll(tags, true);
    return o;
}

IClass modelClass = {MODELCLASS, MakeModel};

} // namespace

// ---- the calls -----------------------------------------------------------

namespace {

// One of the variables that name the display: "NAME=value" when the value
// is short and printable, else the name alone; "" when it is not set.
std::string DisplayVariable(const char *name)
{
    const char *value = std::getenv(name);
    if (!value)
        return "";
    bool printable = std::strlen(value) <= 64;
    for (const char *p = value; printable && *p; p++)
        printable = *p > 0x20 && *p < 0x7F;
    return printable ? std::string(name) + "=" + value : std::string(name);
}

} // namespace

// The classes that need the window system (all but modelclass and
// requester.class, which has its own rule).
extern IClass *IntuitionSysRequesterClass();

struct Object *NewObjectA(Class *cl, CONST_STRPTR classID, const TagItem *tags)
{
    if (!cl) {
        if (classID && std::strcmp(classID, MODELCLASS) == 0)
            cl = &modelClass;
        else
            return nullptr;
    }
    if (cl != &modelClass && cl != IntuitionSysRequesterClass() && !IntuitionSysOpenGtk()) {
        std::fputs("ERROR: Failed to open 'intuition.library'.\n", stderr);
        std::exit(20);
    }
    return cl->make(cl, tags);
}

LONG WindowSystemState(STRPTR named, ULONG size)
{
    if (named && size > 0)
        named[0] = '\0';
    if (IntuitionSysOpenGtk())
        return 1;
    // GTK found no display: an X server through DISPLAY, a Wayland
    // compositor through WAYLAND_DISPLAY.
    std::string x = DisplayVariable("DISPLAY"), wayland = DisplayVariable("WAYLAND_DISPLAY");
    std::string all = x.empty() ? wayland : wayland.empty() ? x : x + ", " + wayland;
    if (named && size > 0) {
        // Cut at a character: the names and values are printable ASCII.
        size_t n = std::min(all.size(), static_cast<size_t>(size) - 1);
        std::memcpy(named, all.data(), n);
        named[n] = '\0';
    }
    return 0;
}

void DisposeObject(struct Object *obj) { delete obj; }

ULONG GetAttr(ULONG attrID, struct Object *obj, uintptr_t *storage)
{
    if (!obj || !storage)
        return 0;
    return obj->Get(attrID, storage) ? 1 : 0;
}

ULONG SetGadgetAttrsA(struct Object *gadget, struct Window *, struct Requester *,
                      const TagItem *tags)
{
    if (!gadget)
        return 0;
    return gadget->SetAll(tags, false) ? 1 : 0;
}

ULONG SetAttrsA(struct Object *obj, const TagItem *tags)
{
    return SetGadgetAttrsA(obj, nullptr, nullptr, tags);
}

uintptr_t IDoMethodA(struct Object *obj, Msg msg)
{
    if (!obj || !msg)
        return 0;
    return obj->Method(msg);
}

uintptr_t DoGadgetMethodA(struct Object *gadget, struct Window *, struct Requester *, Msg msg)
{
    return IDoMethodA(gadget, msg);
}
