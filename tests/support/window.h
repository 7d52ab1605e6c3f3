// Working a window object of the platform's window classes from a test:
// reading an editor's text and closing a window as its close gadget does.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "platform/exec.h"
#include "platform/intuition.h"
#include "platform/sys/intuition_sys.h"
#include "platform/texteditor.h"

// The editor's text as GM_TEXTEDITOR_ExportText gives it, "(null)" for
// none.
inline std::string EditorText(Object *editor)
{
    char *t = reinterpret_cast<char *>(IDoMethod(editor, GM_TEXTEDITOR_ExportText, 0));
    std::string s = t ? t : "(null)";
    FreeVec(t);
    return s;
}

// The window manager's close request for the window object's window, as a
// click on its close gadget sends it.
inline void SendCloseRequest(Object *window)
{
    GdkEvent *ev = gdk_event_new(GDK_DELETE);
    ev->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(IntuitionSysWidget(window))));
    gtk_main_do_event(ev);
    gdk_event_free(ev);
}
