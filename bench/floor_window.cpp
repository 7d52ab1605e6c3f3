// The floor of the window figures: the smallest GTK 3 program with a
// window, one label in it, and nothing else.  Started with GDK_GL=disable
// by the benchmark (GTK would otherwise set up OpenGL at every start).
//
// It ends by itself once its window is mapped and has been drawn once, so
// that its peak resident set covers a complete start; the benchmark sees
// the map from outside (MapNotify on the root window).
#include <gtk/gtk.h>

static gboolean on_draw(GtkWidget *, cairo_t *, gpointer)
{
    // First frame drawn: leave the main loop from an idle, after the frame.
    g_idle_add([](gpointer) -> gboolean { gtk_main_quit(); return G_SOURCE_REMOVE; },
               nullptr);
    return FALSE;
}

int main(int argc, char **argv)
{
    if (!gtk_init_check(&argc, &argv))
        return 2;
    GtkWidget *win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(win), "bench floor");
    GtkWidget *label = gtk_label_new("Tolkara");
    gtk_container_add(GTK_CONTAINER(win), label);
    g_signal_connect_after(win, "draw", G_CALLBACK(on_draw), nullptr);
    g_signal_connect(win, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(win);
    gtk_main();
    return 0;
}
