// The window system's event loop: opening GTK once, the waiter that keeps
// GTK running while exec and dos block, the input held back while a
// command runs, and the busy cursor over the windows meanwhile.
#include <glib-unix.h>
#include <malloc.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <algorithm>

#include "../exec.h"
#include "../sys/application_sys.h"
#include "../sys/exec_sys.h"
#include "../sys/intuition_sys.h"

namespace {

enum class GtkState { untried, open, failed };
GtkState gtkState = GtkState::untried;

int busyDepth = 0;
std::deque<GdkEvent *> heldEvents;

bool IsInput(const GdkEvent *ev)
{
    switch (ev->type) {
    case GDK_KEY_PRESS:
    case GDK_KEY_RELEASE:
    case GDK_BUTTON_PRESS:
    case GDK_2BUTTON_PRESS:
    case GDK_3BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
    case GDK_SCROLL:
    case GDK_TOUCH_BEGIN:
    case GDK_TOUCH_UPDATE:
    case GDK_TOUCH_END:
        return true;
    case GDK_MOTION_NOTIFY:
        return (ev->motion.state & (GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK |
                                    GDK_BUTTON4_MASK | GDK_BUTTON5_MASK)) != 0;
    default:
        return false;
    }
}

// The objects that show a running command and drop their presses
// meanwhile (IntuitionSysWatchBusy), in the order they asked.
std::vector<Object *> watched;

bool Within(GtkWidget *w, GtkWidget *of)
{
    return w && of && (w == of || gtk_widget_is_ancestor(w, of));
}

// Whether ev presses a watched object: a click on its widget, its
// activate key (Ctrl+key; for Return also the keypad's Enter), or Space
// or Return while it has the focus (how GTK presses a focused button).
bool PressesWatched(const GdkEvent *ev)
{
    GtkWidget *w = gtk_get_event_widget(const_cast<GdkEvent *>(ev));
    if (!w)
        return false;
    for (Object *o : watched) {
        if (!o->main)
            continue;
        switch (ev->type) {
        case GDK_BUTTON_PRESS:
        case GDK_2BUTTON_PRESS:
        case GDK_3BUTTON_PRESS:
        case GDK_BUTTON_RELEASE:
        case GDK_TOUCH_BEGIN:
        case GDK_TOUCH_END:
            if (Within(w, o->main))
                return true;
            break;
        case GDK_KEY_PRESS: {
            GtkWidget *top = gtk_widget_get_toplevel(w);
            if (top != gtk_widget_get_toplevel(o->main) || !GTK_IS_WINDOW(top))
                break;
            guint key = gdk_keyval_to_lower(ev->key.keyval);
            bool enter = key == GDK_KEY_Return || key == GDK_KEY_KP_Enter || key == GDK_KEY_ISO_Enter;
            if ((ev->key.state & GDK_CONTROL_MASK) && o->activateKeyval &&
                (key == o->activateKeyval || (o->activateKeyval == GDK_KEY_Return && enter)))
                return true;
            if (Within(gtk_window_get_focus(GTK_WINDOW(top)), o->main) &&
                (enter || key == GDK_KEY_space || key == GDK_KEY_KP_Space))
                return true;
            break;
        }
        default:
            break;
        }
    }
    return false;
}

void ShowBusyCursor();

// Every GDK event passes here.  While a command runs, input is copied into
// a queue instead of being handled, so that a click or key made meanwhile
// is acted on after the command, in order; painting goes on as usual.
//
// The menus stay usable, so that a quit can be chosen while a command runs
// (see WINDOW_QuitMenu); what they choose is queued, not acted on.  Escape
// in a window that asks for it (WINDOW_EscapeStops) stops the command,
// and presses of a watched object (IntuitionSysWatchBusy) are dropped:
// neither is handed on afterwards.
void EventHandler(GdkEvent *ev, gpointer)
{
    if (busyDepth > 0 && IsInput(ev) && !IntuitionSysMenuInput(ev)) {
        if (IntuitionSysStopKey(ev)) {
            ExecSysRaise(SIGBREAKF_CTRL_D);
            return;
        }
        if (!PressesWatched(ev))
            heldEvents.push_back(gdk_event_copy(ev));
        return;
    }
    gtk_main_do_event(ev);
    // The pointer moving over an editor lets it show its own cursor again
    // (after typing hid it): cover that one too.
    if (busyDepth > 0 && (ev->type == GDK_MOTION_NOTIFY || ev->type == GDK_ENTER_NOTIFY))
        ShowBusyCursor();
}

gboolean FdReady(gint, GIOCondition, gpointer data)
{
    *static_cast<bool *>(data) = true;
    return G_SOURCE_CONTINUE; // removed by WaitFd
}

bool Readable(int fd)
{
    struct pollfd p = {fd, POLLIN, 0};
    return fd >= 0 && poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR));
}

// Runs GTK until fd, the wake-up pipe (raised signal bits, the break
// signal among them) or the end of a watched command (exec's end
// watches, whose bits the caller's next look raises) is readable.
void WaitFd(int fd)
{
    int fds[10];
    int n = 0;
    if (fd >= 0)
        fds[n++] = fd;
    if (ExecSysWakeFd() >= 0 && ExecSysWakeFd() != fd)
        fds[n++] = ExecSysWakeFd();
    n += ExecSysEndFds(fds + n, static_cast<int>(sizeof fds / sizeof fds[0]) - n);
    if (n == 0)
        return;
    for (int i = 0; i < n; i++)
        if (Readable(fds[i]))
            return;
    bool ready = false;
    const GIOCondition cond = static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR);
    // Above the display's events: once a signal is raised (a gadget's
    // message queued, say), the wait ends before GTK handles input that came
    // after it, so the program sees its messages in the order of the input.
    guint sources[10];
    for (int i = 0; i < n; i++)
        sources[i] = g_unix_fd_add_full(G_PRIORITY_HIGH, fds[i], cond, FdReady, &ready, nullptr);
    while (!ready)
        g_main_context_iteration(nullptr, TRUE);
    for (int i = 0; i < n; i++)
        g_source_remove(sources[i]);
}

GdkCursor *busyCursor = nullptr;

// While a command runs, the busy cursor shows over the whole window: on
// its toplevel GDK window and on every window inside it that has a cursor
// of its own (the editors' text areas have the I-beam, which would
// otherwise win over the toplevel's).  Each cursor replaced is kept here,
// with a reference to its window, and put back at the end.
struct SavedCursor {
    GdkWindow *window;
    GdkCursor *cursor; // null: the window had none of its own
};
std::vector<SavedCursor> savedCursors;

void CoverWithBusy(GdkWindow *w, bool toplevel)
{
    GdkCursor *own = gdk_window_get_cursor(w);
    if (own != busyCursor && (own || toplevel)) {
        savedCursors.push_back({GDK_WINDOW(g_object_ref(w)),
                                own ? GDK_CURSOR(g_object_ref(own)) : nullptr});
        gdk_window_set_cursor(w, busyCursor);
    }
    GList *kids = gdk_window_get_children(w);
    for (GList *l = kids; l; l = l->next)
        CoverWithBusy(GDK_WINDOW(l->data), false);
    g_list_free(kids);
}

void ShowBusyCursor()
{
    GList *tops = gtk_window_list_toplevels();
    for (GList *l = tops; l; l = l->next) {
        GtkWidget *w = GTK_WIDGET(l->data);
        if (g_object_get_data(G_OBJECT(w), "tolkara-window") && gtk_widget_get_window(w))
            CoverWithBusy(gtk_widget_get_window(w), true);
    }
    g_list_free(tops);
    gdk_display_flush(gdk_display_get_default());
}

// A cursor that a widget set again meanwhile is left as the widget set it.
void RestoreCursors()
{
    for (const SavedCursor &c : savedCursors) {
        if (!gdk_window_is_destroyed(c.window) && gdk_window_get_cursor(c.window) == busyCursor)
            gdk_window_set_cursor(c.window, c.cursor);
        if (c.cursor)
            g_object_unref(c.cursor);
        g_object_unref(c.window);
    }
    savedCursors.clear();
    gdk_display_flush(gdk_display_get_default());
}

void BusyBegin()
{
    if (busyDepth++ > 0)
        return;
    if (!busyCursor)
        busyCursor = gdk_cursor_new_from_name(gdk_display_get_default(), "wait");
    ShowBusyCursor();
    for (Object *o : watched)
        o->ShowBusy(true);
}

void BusyEnd()
{
    if (busyDepth == 0 || --busyDepth > 0)
        return;
    RestoreCursors();
    for (Object *o : watched)
        o->ShowBusy(false);
    // Hand the held input on in the order it came.  An event handled here
    // may start another command, which holds back what follows again.
    while (!heldEvents.empty() && busyDepth == 0) {
        GdkEvent *ev = heldEvents.front();
        heldEvents.pop_front();
        gtk_main_do_event(ev);
        gdk_event_free(ev);
    }
}

const ExecSysWaiter kWaiter = {WaitFd, BusyBegin, BusyEnd};

// What every window needs and GTK loads only when a widget is first
// measured or drawn: the theme's style sheet (with the settings), loaded
// right after GTK opens, before any widget exists, so the memory this work
// takes and gives back is taken again by the widgets.  The fonts follow in
// the same way when the program measures its texts (IntuiTextLength)
// before its first gadget.  The icon theme's indexes are left to the first
// frame (the chooser's arrow), as in any GTK program: read ahead they
// delayed the map by some 30 million instructions, and what their reading
// leaves free is returned after that frame (IntuitionSysAfterFirstFrame).
void LoadTheme()
{
    gtk_settings_get_default();
}

} // namespace

namespace {

// Every window of the program (the main window and the requesters) bears
// the program's own icon.  A picture the program gives (WINDOW_IconPNG)
// is set at once, and the theme is asked for the icon of the program's name
// only after the first frame (AfterFirstFrameIdle).  Without one, before
// the first window or requester shows, it is taken as the platform takes
// it from the program's icon file: the icon of the program's name (the running binary's file
// name, "tolkara") in the icon theme, where it is installed and can be
// loaded; otherwise the picture <name>.png (48 x 48) or <name>.svg beside
// the binary (the build tree) or in ../share/icons/hicolor/ (an
// installation the theme does not search).  The PNG comes first: GTK
// gives a window icon 48 x 48, and an SVG would load the SVG renderer's
// libraries into every start.  A theme that holds the icon only as an SVG
// on a machine without GDK's SVG loader (librsvg2-common) has the icon
// but cannot load it: GTK would then give the windows none, so the icon
// is loaded once at 48 x 48 here to know.  Places come from /proc/self/exe
// only, never from outside input; no icon is found, the desktop shows its
// generic one.
std::string ProgramPath()
{
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return "";
    exe[n] = '\0';
    return exe;
}

// The theme's icon of the program's name, when it has one that loads.
bool ThemedProgramIcon(const std::string &name)
{
    if (GdkPixbuf *themed = gtk_icon_theme_load_icon(gtk_icon_theme_get_default(), name.c_str(), 48,
                                                     GtkIconLookupFlags(0), nullptr)) {
        g_object_unref(themed);
        gtk_window_set_default_icon_name(name.c_str());
        return true;
    }
    return false;
}

void SetProgramIcon()
{
    const std::string path = ProgramPath();
    if (path.empty())
        return;
    std::string folder = path.substr(0, path.rfind('/'));
    std::string name = path.substr(path.rfind('/') + 1);
    if (ThemedProgramIcon(name))
        return;
    const std::string share = folder + "/../share/icons/hicolor/";
    for (const std::string &file : {folder + "/" + name + ".png", share + "48x48/apps/" + name + ".png",
                                    folder + "/" + name + ".svg", share + "scalable/apps/" + name + ".svg"}) {
        if (access(file.c_str(), R_OK) == 0 && gtk_window_set_default_icon_from_file(file.c_str(), nullptr))
            return;
    }
}

} // namespace

bool IntuitionSysOpenGtk()
{
    if (gtkState == GtkState::untried) {
        // GTK's accessibility bridge greets the session bus before GTK
        // opens, with no deadline (a bus that never answers would keep the
        // window from ever showing).  The bus is asked first, with one:
        // one that did not answer is no way to a screen reader either.
        if (AppSysBusSilent())
            setenv("NO_AT_BRIDGE", "1", 1);
        if (gtk_init_check(nullptr, nullptr)) {
            gtkState = GtkState::open;
            gdk_event_handler_set(EventHandler, nullptr, nullptr);
            ExecSysSetWaiter(&kWaiter);
            LoadTheme();
        } else {
            gtkState = GtkState::failed;
        }
    }
    return gtkState == GtkState::open;
}

// The screen's font is the theme's (gtk-font-name): the text is laid out
// in it before any widget exists, which loads fontconfig's configuration
// and cache, the face and the text's glyphs.  The context is GDK's for the
// screen, with the screen's resolution and font options as every widget's
// has, so the fonts Pango finds here are the ones the widgets use (a plain
// context of the font map would find and keep a second set of its own).
LONG IntuiTextLength(const struct IntuiText *iText)
{
    if (!iText || !iText->IText || !IntuitionSysOpenGtk())
        return 0;
    GtkSettings *settings = gtk_settings_get_default();
    gchar *font = nullptr;
    if (settings)
        g_object_get(settings, "gtk-font-name", &font, nullptr);
    PangoContext *ctx = gdk_pango_context_get();
    PangoFontDescription *desc = pango_font_description_from_string(font ? font : "Sans 10");
    pango_context_set_font_description(ctx, desc);
    PangoLayout *layout = pango_layout_new(ctx);
    pango_layout_set_text(layout, iText->IText, -1);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    g_object_unref(layout);
    pango_font_description_free(desc);
    g_object_unref(ctx);
    g_free(font);
    return w;
}

namespace {
bool iconSettled = false, iconGiven = false, firstFrameSeen = false;

// A PNG file's bytes as a picture, by GDK's PNG loader named (no look at
// the file types' database), or null.
GdkPixbuf *FromPng(const UBYTE *png, size_t size)
{
    GdkPixbufLoader *loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (!loader)
        return nullptr;
    bool ok = gdk_pixbuf_loader_write(loader, png, size, nullptr);
    ok = gdk_pixbuf_loader_close(loader, nullptr) && ok;
    GdkPixbuf *pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    if (pixbuf)
        g_object_ref(pixbuf);
    g_object_unref(loader);
    return pixbuf;
}

gboolean AfterFirstFrameIdle(gpointer)
{
    const std::string path = ProgramPath();
    const std::string name = path.substr(path.rfind('/') + 1);
    if (iconGiven && !path.empty() && ThemedProgramIcon(name)) {
        // The default icon's name reaches the windows opened from now on;
        // those open bear the given picture until they are told.
        GList *open = gtk_window_list_toplevels();
        for (GList *l = open; l; l = l->next)
            if (gtk_widget_get_realized(GTK_WIDGET(l->data)))
                gtk_window_set_icon_name(GTK_WINDOW(l->data), name.c_str());
        g_list_free(open);
    }
    // The start's freed memory (the theme's and the fonts' reading, the
    // list's parse) back to the system, so a translation's own does not
    // lie above it.
    malloc_trim(0);
    return G_SOURCE_REMOVE;
}

gboolean FirstDraw(GtkWidget *win, cairo_t *, gpointer)
{
    g_signal_handlers_disconnect_by_func(win, reinterpret_cast<gpointer>(FirstDraw), nullptr);
    // Ahead of the idles the map queued (the chooser realizes its pop-up
    // list in one): measured, the peak after a translation is then about
    // 0.1 MiB lower than with the memory returned after them.
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE - 10, AfterFirstFrameIdle, nullptr, nullptr);
    return FALSE;
}
} // namespace

void IntuitionSysProgramIcon(const UBYTE *png, size_t size)
{
    if (iconSettled)
        return;
    iconSettled = true;
    if (png && size) {
        if (GdkPixbuf *pixbuf = FromPng(png, size)) {
            gtk_window_set_default_icon(pixbuf);
            g_object_unref(pixbuf);
            iconGiven = true;
            return;
        }
    }
    SetProgramIcon();
}

void IntuitionSysAfterFirstFrame(GtkWidget *win)
{
    if (firstFrameSeen)
        return;
    firstFrameSeen = true;
    g_signal_connect(win, "draw", G_CALLBACK(FirstDraw), nullptr);
}

bool IntuitionSysBusy() { return busyDepth > 0; }

void IntuitionSysWatchBusy(Object *o, bool on)
{
    auto at = std::find(watched.begin(), watched.end(), o);
    if (on && at == watched.end()) {
        watched.push_back(o);
        if (busyDepth > 0)
            o->ShowBusy(true);
    } else if (!on && at != watched.end()) {
        watched.erase(at);
    }
    o->busyWatched = on;
}

void IntuitionSysTakeBatch()
{
    GdkDisplay *display = gdk_display_get_default();
    if (!display)
        return;
    // What GDK's own event source does for one event, for each that is
    // there now: fetched from the display (the X queue read), handed to
    // the handler above.
    while (GdkEvent *ev = gdk_display_get_event(display)) {
        EventHandler(ev, nullptr);
        gdk_event_free(ev);
    }
}

void IntuitionSysPump()
{
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
}

