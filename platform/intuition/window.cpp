// window.class over a GtkWindow holding a menu bar and the root layout.
#include "../window.h"


#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtk/gtk-a11y.h>

#include "../exec.h"
#include "../wb.h"
#include "../sys/exec_sys.h"
#include "../sys/gdk_backends.h"
#include "../sys/intuition_sys.h"


namespace {

gboolean OnDelete(GtkWidget *, GdkEvent *, gpointer data)
{
    static_cast<WindowObject *>(data)->Queue(WMHI_CLOSEWINDOW);
    return TRUE; // the object closes the window itself (WM_CLOSE)
}

// Escape that no widget of the window took (connected after GTK's own
// handling), for a window that asked for plain keys.
gboolean OnKeyAfter(GtkWidget *, GdkEventKey *ev, gpointer data)
{
    auto *w = static_cast<WindowObject *>(data);
    if (ev->keyval != GDK_KEY_Escape || !(w->idcmp & IDCMP_VANILLAKEY))
        return FALSE;
    w->Queue(WMHI_VANILLAKEY | 27);
    return TRUE;
}

// Files dropped on an AppWindow: one AppMessage for the drop, its names
// (whole Linux paths) in the same block of memory.
void OnDrop(GtkWidget *, GdkDragContext *ctx, gint, gint, GtkSelectionData *data, guint, guint time,
            gpointer user)
{
    auto *w = static_cast<WindowObject *>(user);
    gchar **uris = gtk_selection_data_get_uris(data);
    std::vector<std::string> paths;
    for (gchar **u = uris; u && *u; u++) {
        if (gchar *path = g_filename_from_uri(*u, nullptr, nullptr)) {
            paths.emplace_back(path);
            g_free(path);
        }
    }
    g_strfreev(uris);
    gtk_drag_finish(ctx, !paths.empty(), FALSE, time);
    if (paths.empty())
        return;
    size_t size = sizeof(AppMessage) + paths.size() * sizeof(WBArg);
    for (const std::string &p : paths)
        size += p.size() + 1;
    auto *m = static_cast<AppMessage *>(std::calloc(1, size));
    if (!m)
        return; // memory is short: the drop is dropped
    m->am_Message.mn_Length = static_cast<UWORD>(size > 0xFFFF ? 0xFFFF : size);
    m->am_Type = AMTYPE_APPWINDOW;
    m->am_NumArgs = static_cast<LONG>(paths.size());
    m->am_ArgList = reinterpret_cast<WBArg *>(m + 1);
    char *names = reinterpret_cast<char *>(m->am_ArgList + paths.size());
    for (size_t i = 0; i < paths.size(); i++) {
        std::memcpy(names, paths[i].c_str(), paths[i].size() + 1);
        m->am_ArgList[i].wa_Name = names;
        names += paths[i].size() + 1;
    }
    ExecSysPutMsg(&w->appPort, &m->am_Message);
}

struct MenuPick {
    WindowObject *win;
    ULONG number;
};

void OnMenuItem(GtkMenuItem *, gpointer data)
{
    auto *p = static_cast<MenuPick *>(data);
    p->win->Queue(WMHI_MENUPICK | p->number);
}

void FreePick(gpointer data, GClosure *) { delete static_cast<MenuPick *>(data); }

// A menu text as a GTK mnemonic label with the text unchanged: the first
// letter or digit that no earlier sibling took (case does not matter)
// gets the mark, so Alt+that key opens a title and that key chooses an
// item in an open menu.  A text without a free letter gets none; a '_' of
// the text itself stays a '_'.
std::string MnemonicLabel(const char *text, std::vector<gunichar> &taken)
{
    std::string out;
    bool marked = false;
    for (const char *p = text ? text : ""; *p; p = g_utf8_next_char(p)) {
        gunichar c = g_utf8_get_char(p);
        gunichar key = g_unichar_tolower(c);
        if (!marked && g_unichar_isalnum(c) &&
            std::find(taken.begin(), taken.end(), key) == taken.end()) {
            taken.push_back(key);
            out += '_';
            marked = true;
        }
        if (c == '_')
            out += '_';
        out.append(p, static_cast<size_t>(g_utf8_next_char(p) - p));
    }
    return out;
}

// A menu item as a screen reader chooses it.  GTK's own action for a menu
// item (select it, then activate the current item) assumes its menu is
// open; chosen with the menu closed, as a screen reader does (without a
// pointer or keyboard that is the only way), GTK grabs input for a menu
// that has no window and walks up to the application's object, each with
// a GTK critical, before the item works.  With the menu closed the item is
// activated as a click does; with it open GTK's action is kept.
struct PickItem {
    GtkMenuItem parent;
};
struct PickItemClass {
    GtkMenuItemClass parent_class;
};
struct PickItemAccessible {
    GtkMenuItemAccessible parent;
};
struct PickItemAccessibleClass {
    GtkMenuItemAccessibleClass parent_class;
};

AtkActionIface *gtkItemAction = nullptr; // GTK's action, for an open menu

gboolean PickItemDoAction(AtkAction *action, gint i)
{
    GtkWidget *item = gtk_accessible_get_widget(GTK_ACCESSIBLE(action));
    if (!item || i != 0 || gtk_widget_get_mapped(item))
        return gtkItemAction->do_action(action, i);
    if (!gtk_widget_is_sensitive(item) || !gtk_widget_get_visible(item))
        return FALSE;
    gtk_menu_item_activate(GTK_MENU_ITEM(item)); // queues the pick, as a click does
    return TRUE;
}

void PickItemActionInit(AtkActionIface *iface)
{
    gtkItemAction = static_cast<AtkActionIface *>(g_type_interface_peek_parent(iface));
    iface->do_action = PickItemDoAction;
}

G_DEFINE_TYPE_WITH_CODE(PickItemAccessible, pick_item_accessible, GTK_TYPE_MENU_ITEM_ACCESSIBLE,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, PickItemActionInit))
void pick_item_accessible_class_init(PickItemAccessibleClass *) {}
void pick_item_accessible_init(PickItemAccessible *) {}

G_DEFINE_TYPE(PickItem, pick_item, GTK_TYPE_MENU_ITEM)
void pick_item_class_init(PickItemClass *k)
{
    gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(k), pick_item_accessible_get_type());
}
void pick_item_init(PickItem *) {}

// A separator bar with room above and below it: the theme draws a menu's
// bar as a faint line of one pixel right between the items, which is not
// seen as a bar.  Pixels.
const int kBarRoom = 6;

void BarRoom(GtkWidget *bar)
{
    gtk_widget_set_margin_top(bar, kBarRoom);
    gtk_widget_set_margin_bottom(bar, kBarRoom);
}

void BuildMenu(WindowObject *w, const NewMenu *nm)
{
    std::vector<gunichar> titleKeys, itemKeys;
    w->menubar = gtk_menu_bar_new();
    w->accel = gtk_accel_group_new();
    GtkWidget *menu = nullptr;
    int menuNum = -1, itemNum = 0;
    for (; nm->nm_Type != NM_END; nm++) {
        if (nm->nm_Type == NM_TITLE) {
            menuNum++;
            itemNum = 0;
            itemKeys.clear();
            GtkWidget *title =
                gtk_menu_item_new_with_mnemonic(MnemonicLabel(nm->nm_Label, titleKeys).c_str());
            menu = gtk_menu_new();
            gtk_menu_set_accel_group(GTK_MENU(menu), w->accel);
            gtk_menu_item_set_submenu(GTK_MENU_ITEM(title), menu);
            gtk_menu_shell_append(GTK_MENU_SHELL(w->menubar), title);
            continue;
        }
        if (nm->nm_Type != NM_ITEM || !menu)
            continue;
        GtkWidget *item;
        if (nm->nm_Label == NM_BARLABEL) {
            item = gtk_separator_menu_item_new();
            BarRoom(item);
        } else {
            item = GTK_WIDGET(g_object_new(pick_item_get_type(), "use-underline", TRUE, "label",
                                           MnemonicLabel(nm->nm_Label, itemKeys).c_str(), nullptr));
            auto *pick = new MenuPick{w, static_cast<ULONG>(FULLMENUNUM(menuNum, itemNum, 31))};
            g_signal_connect_data(item, "activate", G_CALLBACK(OnMenuItem), pick, FreePick,
                                  GConnectFlags(0));
            guint named = 0;
            GdkModifierType namedMods = GdkModifierType(0);
            if (nm->nm_CommKey && g_utf8_strlen(nm->nm_CommKey, -1) > 1)
                gtk_accelerator_parse(nm->nm_CommKey, &named, &namedMods);
            if (named) {
                gtk_widget_add_accelerator(item, "activate", w->accel, named, namedMods,
                                           GTK_ACCEL_VISIBLE);
            } else if (nm->nm_CommKey && nm->nm_CommKey[0]) {
                guint key = IntuitionSysCommandKeyval(nm->nm_CommKey);
                gtk_widget_add_accelerator(item, "activate", w->accel, key, GDK_CONTROL_MASK,
                                           GTK_ACCEL_VISIBLE);
                w->commandKeys.push_back(key);
            }
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
        itemNum++;
    }
    gtk_window_add_accel_group(GTK_WINDOW(w->main), w->accel);
    gtk_box_pack_start(GTK_BOX(w->vbox), w->menubar, FALSE, FALSE, 0);
}

struct WindowImpl : WindowObject {
    using WindowObject::WindowObject;
    ~WindowImpl() override { delete infoGadget; } // its widget leaves the bar

    bool Set(Tag tag, uintptr_t data, bool init) override
    {
        const char *s = reinterpret_cast<const char *>(data);
        switch (tag) {
        case WA_Title:
            title = s ? s : "";
            gtk_window_set_title(GTK_WINDOW(main), title.c_str());
            return true;
        case WA_ScreenTitle:
            // No screen title on this desktop: the text becomes the window's
            // role (what the window manager and session tools see).  No
            // tooltip: one that pops up wherever the pointer rests would
            // cover the window's own texts.
            screenTitle = s ? s : "";
            gtk_window_set_role(GTK_WINDOW(main), screenTitle.c_str());
            return false;
        case WINDOW_Position:
            if (data == WPOS_CENTERSCREEN)
                gtk_window_set_position(GTK_WINDOW(main), GTK_WIN_POS_CENTER);
            return false;
        case WA_SizeGadget:
            gtk_window_set_resizable(GTK_WINDOW(main), data != 0);
            return false;
        case WINDOW_NewMenu:
            if (init && data && !menubar)
                BuildMenu(this, reinterpret_cast<const NewMenu *>(data));
            return false;
        case WINDOW_Layout:
            if (!init || !data || layout)
                return false;
            layout = reinterpret_cast<Object *>(data);
            gtk_box_pack_start(GTK_BOX(vbox), layout->outer, TRUE, TRUE, 0);
            return true;
        case WINDOW_IDCMPHook: hook = reinterpret_cast<Hook *>(data); return false;
        case WINDOW_IDCMPHookBits: hookBits = static_cast<ULONG>(data); return false;
        case WINDOW_QuitMenu: quitMenu = static_cast<ULONG>(data) & 0xFFFF; return false;
        case WA_AutoAdjust: autoAdjust = data != 0; return false;
        case WA_InnerWidth: innerWidth = static_cast<int>(data); return false;
        case WA_InnerHeight: innerHeight = static_cast<int>(data); return false;
        case WINDOW_EscapeStops: escapeStops = data != 0; return false;
        case WA_IDCMP: idcmp = static_cast<ULONG>(data); return false;
        case WINDOW_AppWindow:
            if (data && !appSig) {
                appSig = ExecSysAllocSignal();
                appPort.mp_SigBit = static_cast<UBYTE>(appSig ? __builtin_ctz(appSig) : 0);
                static const GtkTargetEntry uriList = {const_cast<gchar *>("text/uri-list"), 0, 0};
                gtk_drag_dest_set(main, GTK_DEST_DEFAULT_ALL, &uriList, 1, GDK_ACTION_COPY);
                g_signal_connect(main, "drag-data-received", G_CALLBACK(OnDrop),
                                 static_cast<WindowObject *>(this));
            }
            return false;
        case WINDOW_InitialFocus: initialFocus = reinterpret_cast<Object *>(data); return false;
        case WINDOW_InfoText: return SetInfoText(s);
        case WINDOW_InfoGadget:
            if (!infoGadget && data)
                infoGadget = reinterpret_cast<Object *>(data);
            return false;
        case WINDOW_IconPNG: iconPng = reinterpret_cast<const UBYTE *>(data); return false;
        case WINDOW_IconPNGSize: iconPngSize = static_cast<size_t>(data); return false;
        default: return false;
        }
    }

    bool Get(ULONG attr, uintptr_t *out) override
    {
        switch (attr) {
        case WINDOW_SigMask: *out = sigBit; return true;
        case WINDOW_Window: *out = reinterpret_cast<uintptr_t>(open ? &win : nullptr); return true;
        case WINDOW_Layout: *out = reinterpret_cast<uintptr_t>(layout); return true;
        case WINDOW_AppPort: *out = appSig ? reinterpret_cast<uintptr_t>(&appPort) : 0; return true;
        case WA_InnerWidth:
        case WA_InnerHeight:
            if (open)
                gtk_window_get_size(GTK_WINDOW(main), &innerWidth, &innerHeight);
            *out = static_cast<uintptr_t>(attr == WA_InnerWidth ? innerWidth : innerHeight);
            return true;
        default: return Object::Get(attr, out);
        }
    }

    uintptr_t Method(Msg msg) override
    {
        switch (msg[0]) {
        case WM_OPEN:
            if (autoAdjust && !open)
                g_signal_connect(main, "size-allocate", G_CALLBACK(OnAllocate), this);
            if (innerWidth > 0 && innerHeight > 0 && (!autoAdjust || FitsScreen(innerWidth, innerHeight)))
                gtk_window_set_default_size(GTK_WINDOW(main), innerWidth, innerHeight);
            IntuitionSysProgramIcon(iconPng, iconPngSize);
            gtk_widget_show_all(main);
            if (!open && initialFocus && initialFocus->main)
                gtk_widget_grab_focus(initialFocus->main);
            gtk_window_present(GTK_WINDOW(main));
            IntuitionSysAfterFirstFrame(main);
            // The map goes to the display now, not with the next turn of
            // the event loop: the program may have work waiting (a reply
            // that has come) before it waits for events again.
            gdk_display_flush(gtk_widget_get_display(main));
            open = true;
            return reinterpret_cast<uintptr_t>(&win);
        case WM_CLOSE:
            if (open)
                gtk_window_get_size(GTK_WINDOW(main), &innerWidth, &innerHeight);
            gtk_widget_hide(main);
            open = false;
            return 1;
        case WM_HANDLEINPUT: return HandleInput(reinterpret_cast<UWORD *>(msg[1]));
        default: return 0;
        }
    }

    // The work area of the monitor the window opens on (the primary one),
    // or false when there is none.
    bool WorkArea(GdkRectangle *area)
    {
        GdkDisplay *display = gtk_widget_get_display(main);
        GdkMonitor *monitor = gdk_display_get_primary_monitor(display);
        if (!monitor)
            monitor = gdk_display_get_monitor(display, 0);
        if (!monitor)
            return false;
        gdk_monitor_get_workarea(monitor, area);
        return true;
    }
    bool FitsScreen(int w, int h)
    {
        GdkRectangle area;
        return WorkArea(&area) && w <= area.width && h <= area.height;
    }

    // WA_AutoAdjust: the window is never larger than the work area of the
    // monitor it opens on (the primary one; it opens centred), whatever its
    // contents ask for: X cannot make a window wider than 32767 pixels at
    // all, and one larger than the screen hides its edges.  Contents that
    // would like more than the screen but can do with it open at the
    // screen's size; only contents whose least size is larger still are
    // put into a scrolling view of the screen's size.  The check is made
    // when GTK has just worked out the window's size as it is shown (its
    // first allocation, before the map), so the sizes come from GTK's own
    // measure of it, not from a second one; only a window that is too
    // large is laid out again.
    static void OnAllocate(GtkWidget *w, GdkRectangle *, gpointer data)
    {
        g_signal_handlers_disconnect_by_func(w, reinterpret_cast<gpointer>(OnAllocate), data);
        static_cast<WindowImpl *>(data)->FitScreen();
    }
    void FitScreen()
    {
        GdkRectangle area;
        if (!layout || !layout->outer || !WorkArea(&area))
            return;
        GtkRequisition least, nat;
        gtk_widget_get_preferred_size(main, &least, &nat);
        if (nat.width <= area.width && nat.height <= area.height)
            return;
        if (!scroller && (least.width > area.width || least.height > area.height)) {
            scroller = gtk_scrolled_window_new(nullptr, nullptr);
            gtk_container_remove(GTK_CONTAINER(vbox), layout->outer); // outer keeps its reference
            gtk_container_add(GTK_CONTAINER(scroller), layout->outer);
            gtk_box_pack_start(GTK_BOX(vbox), scroller, TRUE, TRUE, 0);
            gtk_widget_show(scroller);
        }
        int w = MIN(nat.width, area.width), h = MIN(nat.height, area.height);
        gtk_window_set_default_size(GTK_WINDOW(main), w, h);
        gtk_window_resize(GTK_WINDOW(main), w, h);
    }
    GtkWidget *scroller = nullptr; // owned by vbox

    // WINDOW_InfoText: the bar is made on first use, so a window without a
    // note costs nothing for it.
    bool SetInfoText(const char *text)
    {
        bool show = text && *text;
        if (!infoBar) {
            if (!show)
                return false;
            infoBar = gtk_info_bar_new();
            // Shown only while it has a text, not by the window's show_all.
            gtk_widget_set_no_show_all(infoBar, TRUE);
            gtk_info_bar_set_message_type(GTK_INFO_BAR(infoBar), GTK_MESSAGE_WARNING);
            infoLabel = gtk_label_new(nullptr);
            // Wrapped, whole: the window's width decides where, the text
            // never widens the window (it asks for 20 characters).
            gtk_label_set_line_wrap(GTK_LABEL(infoLabel), TRUE);
            gtk_label_set_line_wrap_mode(GTK_LABEL(infoLabel), PANGO_WRAP_WORD_CHAR);
            gtk_label_set_width_chars(GTK_LABEL(infoLabel), 20);
            gtk_label_set_max_width_chars(GTK_LABEL(infoLabel), 20);
            gtk_label_set_xalign(GTK_LABEL(infoLabel), 0.0f);
            gtk_widget_set_hexpand(infoLabel, TRUE);
            gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(infoBar))),
                              infoLabel);
            if (infoGadget && infoGadget->outer) {
                GtkWidget *actions = gtk_info_bar_get_action_area(GTK_INFO_BAR(infoBar));
                gtk_container_add(GTK_CONTAINER(actions), infoGadget->outer);
                gtk_widget_show_all(infoGadget->outer);
            }
            gtk_box_pack_start(GTK_BOX(vbox), infoBar, FALSE, FALSE, 0);
            gtk_box_reorder_child(GTK_BOX(vbox), infoBar, menubar ? 1 : 0);
            gtk_widget_show(infoLabel);
        }
        gtk_label_set_text(GTK_LABEL(infoLabel), show ? text : "");
        // GTK names the bar by its kind ("Warning", in English); it is
        // read by what it says.
        if (show)
            if (AtkObject *a = gtk_widget_get_accessible(infoBar))
                atk_object_set_name(a, text);
        gtk_widget_set_visible(infoBar, show);
        return true;
    }
    GtkWidget *infoBar = nullptr;   // owned by vbox
    GtkWidget *infoLabel = nullptr; // owned by infoBar
    Object *infoGadget = nullptr;   // WINDOW_InfoGadget, owned here

    // The next event; an update notification is handed to the hook here
    // and answers WMHI_IGNORE, as the window consumed it itself.
    uintptr_t HandleInput(UWORD *code)
    {
        // The rest of the batch: events the display has delivered that
        // GTK has not handled yet (a press that came with a close request).
        // Not while a command runs: its input is held back until it ends.
        if (events.empty() && !IntuitionSysBusy())
            IntuitionSysTakeBatch();
        if (events.empty())
            return WMHI_LASTMSG;
        WindowEvent ev = std::move(events.front());
        events.pop_front();
        if (code)
            *code = static_cast<UWORD>(ev.wmhi & 0xFFFF);
        if (ev.idcmp == IDCMP_IDCMPUPDATE) {
            if (hook && hook->h_Entry && (hookBits & IDCMP_IDCMPUPDATE)) {
                IntuiMessage im = {};
                im.Class = IDCMP_IDCMPUPDATE;
                im.IAddress = ev.attrs.data();
                im.IDCMPWindow = &win;
                reinterpret_cast<void (*)(Hook *, Object *, IntuiMessage *)>(
                    reinterpret_cast<void *>(hook->h_Entry))(
                    hook, this, &im);
            }
            return WMHI_IGNORE;
        }
        return ev.wmhi;
    }
};

Object *MakeWindow(IClass *cl, const TagItem *tags)
{
    auto *w = new WindowImpl(cl);
    w->main = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    w->SetOuter(w->main);
    g_object_set_data(G_OBJECT(w->main), "tolkara-window", static_cast<WindowObject *>(w));
    w->vbox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(w->main), w->vbox);
    g_signal_connect(w->main, "delete-event", G_CALLBACK(OnDelete), static_cast<WindowObject *>(w));
    g_signal_connect_after(w->main, "key-press-event", G_CALLBACK(OnKeyAfter),
                           static_cast<WindowObject *>(w));
    w->sigBit = ExecSysAllocSignal();
    w->SetAll(tags, true);
    return w;
}

IClass windowClass = {"window.class", MakeWindow};

} // namespace

WindowObject::~WindowObject()
{
    if (main)
        g_signal_handlers_disconnect_by_data(main, static_cast<WindowObject *>(this));
    delete layout; // the root layout and everything in it
    layout = nullptr;
    if (accel)
        g_object_unref(accel);
    if (sigBit)
        ExecSysFreeSignal(sigBit);
    // Drops nobody fetched; each is one block (OnDrop).
    for (Message *m = appPort.mp_MsgFirst; m;) {
        Message *next = m->mn_Next;
        std::free(m);
        m = next;
    }
    if (appSig)
        ExecSysFreeSignal(appSig);
}

void WindowObject::Queue(ULONG wmhi)
{
    events.push_back(WindowEvent{wmhi, 0, {}});
    if (sigBit)
        ExecSysRaise(sigBit);
    // A quit while a command runs must not wait for the command.
    bool quit = wmhi == WMHI_CLOSEWINDOW ||
                ((wmhi & WMHI_CLASSMASK) == WMHI_MENUPICK && quitMenu != MENUNULL &&
                 (wmhi & WMHI_MENUMASK) == quitMenu);
    if (quit && IntuitionSysBusy())
        ExecSysRaise(SIGBREAKF_CTRL_C);
}

bool IntuitionSysMenuInput(const GdkEvent *ev)
{
    GtkWidget *w = gtk_get_event_widget(const_cast<GdkEvent *>(ev));
    if (!w)
        return false;
    // The menu bar, an open menu, or the pop-up window that holds one.
    if (GTK_IS_MENU_SHELL(w) || gtk_widget_get_ancestor(w, GTK_TYPE_MENU_SHELL))
        return true;
    if (GTK_IS_WINDOW(w) && GTK_IS_MENU(gtk_bin_get_child(GTK_BIN(w))))
        return true;
    if (ev->type != GDK_KEY_PRESS && ev->type != GDK_KEY_RELEASE)
        return false;
    if (!(ev->key.state & GDK_CONTROL_MASK))
        return false;
    GtkWidget *top = gtk_widget_get_toplevel(w);
    auto *win = top ? static_cast<WindowObject *>(g_object_get_data(G_OBJECT(top), "tolkara-window"))
                    : nullptr;
    if (!win)
        return false;
    guint key = gdk_keyval_to_lower(ev->key.keyval);
    for (guint k : win->commandKeys)
        if (k == key)
            return true;
    return false;
}

bool IntuitionSysStopKey(const GdkEvent *ev)
{
    if (ev->type != GDK_KEY_PRESS || ev->key.keyval != GDK_KEY_Escape)
        return false;
    GtkWidget *w = gtk_get_event_widget(const_cast<GdkEvent *>(ev));
    GtkWidget *top = w ? gtk_widget_get_toplevel(w) : nullptr;
    auto *win = top ? static_cast<WindowObject *>(g_object_get_data(G_OBJECT(top), "tolkara-window"))
                    : nullptr;
    return win && win->escapeStops;
}

void WindowObject::QueueUpdate(const TagItem *attrs)
{
    WindowEvent ev{0, IDCMP_IDCMPUPDATE, {}};
    for (const TagItem *t = attrs; t && t->ti_Tag != TAG_DONE; t++)
        ev.attrs.push_back(*t);
    ev.attrs.push_back(TagItem{TAG_DONE, 0});
    events.push_back(std::move(ev));
    if (sigBit)
        ExecSysRaise(sigBit);
}

GtkWidget *IntuitionSysMenuBar(Object *window)
{
    return window ? static_cast<WindowObject *>(window)->menubar : nullptr;
}

Class *WINDOW_GetClass(void) { return &windowClass; }

// ---- to the front --------------------------------------------------------

namespace {

// Whether a hand-over gave the display a start-up ID since the last
// activation.
bool startupIdGiven = false;

GtkWindow *ShownWindow(struct Window *win)
{
    if (!win || !win->obj || !win->obj->open || !win->obj->main)
        return nullptr;
    return GTK_WINDOW(win->obj->main);
}

} // namespace

void IntuitionSysSetStartupId(const char *startupId, const char *token)
{
    if (GdkBackendsSetStartupId(gdk_display_get_default(), startupId, token))
        startupIdGiven = true;
}

void WindowToFront(struct Window *win)
{
    GtkWindow *w = ShownWindow(win);
    if (!w)
        return;
    gtk_window_deiconify(w);
    if (GdkWindow *gw = gtk_widget_get_window(GTK_WIDGET(w)))
        gdk_window_raise(gw);
}

namespace {

// Under Wayland a present without the desktop's token makes GDK ask the
// compositor for one and wait for it on a queue of its own.  Called when
// exec's Wait has just returned, a read of the display that GDK's event
// source prepared in that last round may still be open on this thread (a
// signal's source of higher priority ended the round before GDK's check),
// and GDK's wait for its token then waits for that read for good.  In an
// idle of the loop GDK's source has finished its round: the present is
// made there, and the program goes on meanwhile (the translation starts).
gboolean PresentWhenIdle(gpointer data)
{
    GtkWidget *w = GTK_WIDGET(data);
    if (gtk_widget_get_realized(w) && gtk_widget_get_visible(w))
        gtk_window_present_with_time(GTK_WINDOW(w), GDK_CURRENT_TIME);
    return G_SOURCE_REMOVE;
}

} // namespace

void ActivateWindow(struct Window *win)
{
    GtkWindow *w = ShownWindow(win);
    if (!w)
        return;
    if (GdkBackendsIsWayland(gtk_widget_get_display(GTK_WIDGET(w)))) {
        g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, PresentWhenIdle, g_object_ref(w), g_object_unref);
        startupIdGiven = false;
        return;
    }
    // With a start-up ID, GTK takes its time stamp (that of the desktop's
    // start).  Without one an X11 window manager judges a request of no
    // time as stale: the X server's present time stands for the request
    // of the start that handed over.
    guint32 when = GDK_CURRENT_TIME;
    if (!startupIdGiven)
        when = GdkBackendsServerTime(gtk_widget_get_window(GTK_WIDGET(w)));
    gtk_window_present_with_time(w, when);
    startupIdGiven = false;
}
