// The calls that need GDK's backend headers (see sys/gdk_backends.h).
#include "../sys/gdk_backends.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

// Answers display questions per backend at run time; a backend that GDK was built without drops
// out at compile time, leaving the fallback result of false or 0.
bool GdkBackendsSetStartupId(GdkDisplay *display, const char *startupId, const char *token)
{
    if (!display)
        return false;
#ifdef GDK_WINDOWING_X11
    if (GDK_IS_X11_DISPLAY(display) && startupId && *startupId) {
        gdk_x11_display_set_startup_notification_id(display, startupId);
        return true;
    }
#endif
#ifdef GDK_WINDOWING_WAYLAND
    // Each backend takes only its own string: an X11 display given just a token fails both tests
    // and returns false.
    if (GDK_IS_WAYLAND_DISPLAY(display) && token && *token) {
        gdk_wayland_display_set_startup_notification_id(display, token);
        return true;
    }
#endif
    (void)startupId;
    (void)token;
    return false;
}

guint32 GdkBackendsServerTime(GdkWindow *window)
{
#ifdef GDK_WINDOWING_X11
    // Waits for a round trip to the X server; the 0 returned otherwise equals GDK_CURRENT_TIME.
    if (window && GDK_IS_X11_WINDOW(window))
        return gdk_x11_get_server_time(window);
#endif
    (void)window;
    return 0;
}

bool GdkBackendsIsWayland(GdkDisplay *display)
{
#ifdef GDK_WINDOWING_WAYLAND
    return display && GDK_IS_WAYLAND_DISPLAY(display);
#else
    (void)display;
    return false;
#endif
}
