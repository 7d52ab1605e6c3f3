// Internal: the few calls that need GDK's X11 or Wayland headers, kept in
// a file of their own (platform/intuition/gdk_backends.cpp): the X11
// headers name types (Window, Screen) that the platform's own headers name
// too.  Not for the program.
#pragma once

#include <gtk/gtk.h>

// Hands the display the desktop's permission to activate a window: the
// X11 start-up ID on an X11 display, the activation token on a Wayland
// one.  True when the display took one of them.
bool GdkBackendsSetStartupId(GdkDisplay *display, const char *startupId, const char *token);

// The X server's present time for a window of an X11 display; 0 (no time)
// for any other window.
guint32 GdkBackendsServerTime(GdkWindow *window);

// Whether the display is a Wayland one.
bool GdkBackendsIsWayland(GdkDisplay *display);
