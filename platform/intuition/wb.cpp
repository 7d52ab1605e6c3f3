// workbench.library's OpenWorkbenchObject over GIO: the desktop's default
// program for the file (or its file manager for a folder), started with a
// launch context of the display, so that it comes to the front.
#include "../wb.h"

#include "../sys/intuition_sys.h"

BOOL OpenWorkbenchObjectA(CONST_STRPTR name, const TagItem *)
{
    if (!name || !*name || !IntuitionSysOpenGtk())
        return FALSE;
    GFile *file = g_file_new_for_path(name);
    if (!g_file_query_exists(file, nullptr)) {
        g_object_unref(file);
        return FALSE;
    }
    gchar *uri = g_file_get_uri(file);
    g_object_unref(file);
    GdkAppLaunchContext *ctx = gdk_display_get_app_launch_context(gdk_display_get_default());
    gboolean ok = g_app_info_launch_default_for_uri(uri, G_APP_LAUNCH_CONTEXT(ctx), nullptr);
    g_object_unref(ctx);
    g_free(uri);
    return ok ? TRUE : FALSE;
}
