// asl.library's file requester over GtkFileChooserNative.
#include "../asl.h"

#include <glib-unix.h>

#include <cstring>
#include <string>

#include "../exec.h"
#include "../sys/exec_sys.h"
#include "../sys/intuition_sys.h"
#include "../sys/utility_sys.h"

namespace {

// One requester between AllocAslRequest and FreeAslRequest. The program holds the address of fr,
// which is also the address of the whole struct, so the casts back work only while fr stays the
// first member. file and drawer own the texts that fr_File and fr_Drawer point at.
struct AslFileRequest {
    FileRequester fr{};   // first: the program's view of it
    std::string file, drawer;
    std::string title, positive, pattern, patternName, initialDrawer;
    bool doPatterns = false;
    Window *window = nullptr;
};

// Runs at allocation and again at each AslRequest: a tag given later replaces the earlier value,
// and one left out keeps it. Texts are copied, but the window is kept as a bare pointer and must
// still be valid when the requester opens.
void Take(AslFileRequest *r, const TagItem *tags)
{
    const TagItem *rest = tags;
    while (const TagItem *t = UtilitySysNextTag(rest)) {
        const char *s = reinterpret_cast<const char *>(t->ti_Data);
        switch (t->ti_Tag) {
        case ASLFR_TitleText: r->title = s ? s : ""; break;
        case ASLFR_PositiveText: r->positive = s ? s : ""; break;
        case ASLFR_InitialPattern: r->pattern = s ? s : ""; break;
        case ASLFR_PatternName: r->patternName = s ? s : ""; break;
        case ASLFR_InitialDrawer: r->initialDrawer = s ? s : ""; break;
        case ASLFR_DoPatterns: r->doPatterns = t->ti_Data != 0; break;
        case ASLFR_Window: r->window = reinterpret_cast<Window *>(t->ti_Data); break;
        default: break;
        }
    }
}

// "#?.(a|b)" as GTK's patterns, each ending in lower and upper case
// ("*.a", "*.A", ...); "#?" or anything else: every file.
GtkFileFilter *Filter(const std::string &pattern, const std::string &name)
{
    GtkFileFilter *f = gtk_file_filter_new();
    gtk_file_filter_set_name(f, name.empty() ? pattern.c_str() : name.c_str());
    const std::string head = "#?.(";
    // An empty pattern already fails the compare, so back() is not reached on it.
    if (pattern.compare(0, head.size(), head) != 0 || pattern.back() != ')') {
        gtk_file_filter_add_pattern(f, "*");
        return f;
    }
    // Cuts the four characters of the head and the closing parenthesis: "#?.(a|b)" has 8, so 8 - 4
    // - 1 = 3 remain, "a|b".
    std::string list = pattern.substr(head.size(), pattern.size() - head.size() - 1);
    size_t start = 0;
    for (;;) {
        size_t bar = list.find('|', start);
        std::string ending = list.substr(start, bar == std::string::npos ? bar : bar - start);
        // An empty ending, as in "a||b", is skipped, or it would add the pattern "*.".
        if (!ending.empty()) {
            gchar *lower = g_ascii_strdown(ending.c_str(), -1);
            gchar *upper = g_ascii_strup(ending.c_str(), -1);
            gtk_file_filter_add_pattern(f, (std::string("*.") + lower).c_str());
            gtk_file_filter_add_pattern(f, (std::string("*.") + upper).c_str());
            g_free(lower);
            g_free(upper);
        }
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    return f;
}

// Runs inside the chooser's loop when the wake descriptor turns readable. Without the drain it
// would stay readable and fire again at once. The source is kept, since AslRequest removes it by
// its id.
gboolean BreakWhileOpen(gint, GIOCondition, gpointer chooser)
{
    ExecSysDrainWake(); // the bits stay; Wait() looks at them first
    if (SetSignal(0, 0) & SIGBREAKF_CTRL_C)
        gtk_native_dialog_hide(GTK_NATIVE_DIALOG(chooser));
    return G_SOURCE_CONTINUE;
}

} // namespace

APTR AllocAslRequest(ULONG type, const TagItem *tags)
{
    if (type != ASL_FileRequest)
        return nullptr;
    auto *r = new AslFileRequest;
    Take(r, tags);
    return &r->fr;
}

BOOL AslRequest(APTR requester, const TagItem *tags)
{
    auto *r = reinterpret_cast<AslFileRequest *>(requester);
    // SetSignal(0, 0) only reads the bits, so a pending Ctrl+C refuses the request and is still
    // there for the caller.
    if (!r || !IntuitionSysOpenGtk() || (SetSignal(0, 0) & SIGBREAKF_CTRL_C))
        return FALSE;
    Take(r, tags);
    GtkWindow *parent = nullptr;
    if (r->window && r->window->obj && r->window->obj->main)
        parent = GTK_WINDOW(r->window->obj->main);
    GtkFileChooserNative *chooser = gtk_file_chooser_native_new(
        r->title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_OPEN,
        r->positive.empty() ? nullptr : r->positive.c_str(), nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(chooser), TRUE);
    // The chooser takes over the new filter's floating reference, so it is not released here.
    if (r->doPatterns && !r->pattern.empty())
        gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), Filter(r->pattern, r->patternName));
    // Without a folder the desktop's chooser would open on its recent
    // files; a file pick here starts in the home folder.
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), r->initialDrawer.empty()
                                                                       ? g_get_home_dir()
                                                                       : r->initialDrawer.c_str());
    guint watch = ExecSysWakeFd() >= 0
                      ? g_unix_fd_add(ExecSysWakeFd(), G_IO_IN, BreakWhileOpen, chooser)
                      : 0;
    gint answer = gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser));
    // The source holds a plain pointer to the chooser and has to go before the chooser is
    // released.
    if (watch)
        g_source_remove(watch);
    BOOL picked = FALSE;
    // A Ctrl+C that arrives together with the choice counts as a cancel.
    if (answer == GTK_RESPONSE_ACCEPT && !(SetSignal(0, 0) & SIGBREAKF_CTRL_C)) {
        if (gchar *path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser))) {
            gchar *dir = g_path_get_dirname(path);
            gchar *base = g_path_get_basename(path);
            r->drawer = dir;
            r->file = base;
            g_free(dir);
            g_free(base);
            g_free(path);
            picked = TRUE;
        }
    }
    g_object_unref(chooser);
    // After a cancel the program sees empty texts, not the previous pick.
    if (!picked) {
        r->drawer.clear();
        r->file.clear();
    }
    // Set anew after each run, because assigning to the strings may have moved their buffers. The
    // pointers hold until the next AslRequest or FreeAslRequest on this requester.
    r->fr.fr_Drawer = const_cast<STRPTR>(r->drawer.c_str());
    r->fr.fr_File = const_cast<STRPTR>(r->file.c_str());
    return picked;
}

void FreeAslRequest(APTR requester)
{
    delete reinterpret_cast<AslFileRequest *>(requester);
}
