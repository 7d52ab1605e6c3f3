// textclip.library over GTK's clipboards: CLIPBOARD for ReadClipVector,
// PRIMARY for ReadPrimaryClipVector.
#include "../textclip.h"

#include <cstdlib>
#include <cstring>

#include "../sys/gdk_backends.h"
#include "../sys/intuition_sys.h"

namespace {

constexpr gint64 kOwnerWaitUs = 1000 * 1000; // an owner that does not answer
constexpr gint64 kFocusWaitUs = 2000 * 1000; // Wayland: for a window to get the focus

// One request; left to the callback when the caller gave up waiting.
struct Request {
    bool done = false;
    bool abandoned = false;
    gchar *text = nullptr;
};

void OnText(GtkClipboard *, const gchar *text, gpointer data)
{
    auto *r = static_cast<Request *>(data);
    if (r->abandoned) {
        delete r;
        return;
    }
    r->text = text ? g_strdup(text) : nullptr;
    r->done = true;
}

gboolean Tick(gpointer) { return G_SOURCE_CONTINUE; }

// Runs the window system until done() or the deadline (monotonic, µs).
template <typename F>
void RunUntil(F done, gint64 deadline)
{
    guint tick = g_timeout_add(20, Tick, nullptr); // wakes the loop to look at the clock
    while (!done() && g_get_monotonic_time() < deadline)
        g_main_context_iteration(nullptr, TRUE);
    g_source_remove(tick);
}

bool AnyWindowActive()
{
    GList *tops = gtk_window_list_toplevels();
    bool active = false;
    for (GList *l = tops; l && !active; l = l->next)
        active = gtk_window_is_active(GTK_WINDOW(l->data));
    g_list_free(tops);
    return active;
}

BOOL Read(GdkAtom which, STRPTR *text, ULONG *size)
{
    *text = nullptr;
    *size = 0;
    if (!IntuitionSysOpenGtk())
        return FALSE;
    auto *r = new Request;
    gtk_clipboard_request_text(gtk_clipboard_get(which), OnText, r);
    RunUntil([r] { return r->done; }, g_get_monotonic_time() + kOwnerWaitUs);
    if (!r->done) {
        r->abandoned = true; // the callback comes later and frees it
        return FALSE;
    }
    gchar *got = r->text;
    delete r;
    if (!got)
        return FALSE;
    size_t n = std::strlen(got);
    *text = static_cast<STRPTR>(std::malloc(n + 1));
    if (*text) {
        std::memcpy(*text, got, n + 1);
        *size = static_cast<ULONG>(n);
    }
    g_free(got);
    return *text != nullptr;
}

} // namespace

BOOL ReadClipVector(STRPTR *text, ULONG *size)
{
    if (!text || !size)
        return FALSE;
    return Read(GDK_SELECTION_CLIPBOARD, text, size);
}

BOOL ReadPrimaryClipVector(STRPTR *text, ULONG *size)
{
    if (!text || !size)
        return FALSE;
    // The compositor offers the selection only to the client with the
    // keyboard focus, right before it gets it.
    if (IntuitionSysOpenGtk() && GdkBackendsIsWayland(gdk_display_get_default()) &&
        !AnyWindowActive())
        RunUntil(AnyWindowActive, g_get_monotonic_time() + kFocusWaitUs);
    return Read(GDK_SELECTION_PRIMARY, text, size);
}

BOOL WriteClipVector(CONST_STRPTR text, ULONG size)
{
    if (!text || !IntuitionSysOpenGtk())
        return FALSE;
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text, static_cast<gint>(size));
    return TRUE;
}

void DisposeClipVector(STRPTR text)
{
    std::free(text);
}
