// In-process half of the window figures: the program's own window,
// built and opened by the program's code (myGui), with the translate
// action run directly.
//
//   bench_translate --once   SERVER=<url>   one translation, then end
//                                           (peak resident set, figure 4)
//   bench_translate --loop N SERVER=<url>   N translations, one line
//                                           "T <microseconds>" each (figure 2)
//
// It prepares what main and the start-up prepare for a window run (GDK_GL,
// break handlers, the key from ENVARC:AUTH_KEY, the SERVER setting, the
// character sets) and then uses only the program's calls.  A translation
// is timed from the call of myGui::DoTranslate, which the translate
// button's event calls, to the end of the first frame that the target
// editor draws after the call has returned (its GtkTextView's "draw"
// signal), i.e. until the translation is on the screen.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <time.h>

#include <gtk/gtk.h>

#include "app/globals.h"
#include "client/mytranslate.h"
#include "gui/mygui.h"
#include "platform/codesets.h"
#include "platform/dos.h"
#include "platform/exec.h"
#include "platform/sys/exec_sys.h"
#include "platform/texteditor.h"
#include "platform/utility.h"

static double Now()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

static bool g_armed = false;
static bool g_drawn = false;
static double g_drawnAt = 0;

// Only a frame drawn after DoTranslate has returned counts: while curl
// runs the window keeps painting, and the target editor is drawn emptied.
static gboolean OnDraw(GtkWidget *, cairo_t *, gpointer)
{
    if (g_armed && !g_drawn) {
        g_drawn = true;
        g_drawnAt = Now();
    }
    return FALSE;
}

// The read-only text view of the window: the target editor.
static void FindTarget(GtkWidget *w, gpointer out)
{
    if (GTK_IS_TEXT_VIEW(w) && !gtk_text_view_get_editable(GTK_TEXT_VIEW(w))) {
        *static_cast<GtkWidget **>(out) = w;
        return;
    }
    if (GTK_IS_CONTAINER(w))
        gtk_container_forall(GTK_CONTAINER(w), FindTarget, out);
}

static void Pump(double seconds)
{
    double end = Now() + seconds;
    while (Now() < end) {
        while (gtk_events_pending())
            gtk_main_iteration_do(FALSE);
        g_usleep(1000);
    }
}

static bool WaitDrawn(double timeout)
{
    double end = Now() + timeout;
    while (!g_drawn && Now() < end)
        gtk_main_iteration_do(TRUE);
    return g_drawn;
}

int main(int argc, char **argv)
{
    int loops = 1;
    const char *server = nullptr;
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "--once"))
            loops = 1;
        else if (!strcmp(argv[i], "--loop") && i + 1 < argc)
            loops = atoi(argv[++i]);
        else if (!strncmp(argv[i], "SERVER=", 7))
            server = argv[i] + 7;
    }
    if (!server || loops < 1) {
        fprintf(stderr, "usage: bench_translate --once|--loop N SERVER=<url>\n");
        return 2;
    }

    // As the start-up and main do before a window run.
    ExecSysInstallBreakHandlers();
    if (!getenv("GDK_GL"))
        setenv("GDK_GL", "disable", 0);
    GetVar("ENVARC:AUTH_KEY", gb_AuthKey, AUTHKEY_SIZE, GVF_GLOBAL_ONLY);
    Strlcpy(gb_Server, server, SERVER_SIZE);
    CodesetsBase = OpenLibrary("codesets.library", 6);
    ICodesets = GetInterface(CodesetsBase, "main", 1, nullptr);
    srcCodeset = CodesetsFindA(nullptr, nullptr);
    destCodeset = CodesetsFind("UTF-8", CSA_FallbackToDefault, FALSE, TAG_DONE);

    mGui.mOrientation = 1;
    if (!mGui.CreateAllObjects() || !mGui.OpenWin()) {
        fprintf(stderr, "bench_translate: the window did not open\n");
        return 1;
    }
    Pump(0.2); // mapped and first frame drawn

    GtkWidget *target = nullptr;
    GList *tops = gtk_window_list_toplevels();
    for (GList *l = tops; l && !target; l = l->next)
        FindTarget(GTK_WIDGET(l->data), &target);
    g_list_free(tops);
    if (!target) {
        fprintf(stderr, "bench_translate: no target editor found\n");
        return 1;
    }
    g_signal_connect_after(target, "draw", G_CALLBACK(OnDraw), nullptr);

    SetGadgetAttrs(mGui.mSourceEditGad, mGui.mWindow, nullptr, GA_TEXTEDITOR_Contents,
                   "Hallo Welt", TAG_DONE);
    Pump(0.05);

    int rc = 0;
    for (int i = 0; i < loops; i++) {
        g_drawn = false;
        g_armed = false;
        double t0 = Now();
        mGui.DoTranslate();
        double returned = Now();
        g_armed = true;
        if (!WaitDrawn(5)) {
            fprintf(stderr, "bench_translate: the target editor was not drawn\n");
            rc = 1;
            break;
        }
        // T: the whole figure; R: of it, until DoTranslate had returned.
        printf("T %.1f R %.1f\n", (g_drawnAt - t0) * 1e6, (returned - t0) * 1e6);
        fflush(stdout);
        Pump(0.01); // let the window settle between presses
    }

    char *shown = reinterpret_cast<char *>(
        DoGadgetMethod(mGui.mTargetEditGad, mGui.mWindow, nullptr, GM_TEXTEDITOR_ExportText, 0));
    printf("SHOWN %s\n", shown ? shown : "(null)");
    if (!shown || !*shown)
        rc = 1;
    FreeVec(shown);

    mGui.CloseWin();
    mGui.DestroyAllObjects();
    DropInterface(ICodesets);
    CloseLibrary(CodesetsBase);
    return rc;
}
