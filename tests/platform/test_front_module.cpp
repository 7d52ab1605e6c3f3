// The program's front with the real window module beside it (this suite
// stands in a folder of its own with a copy of tolkara-gtk.so): the module
// is loaded as the program loads it, GTK lands in the process's namespace,
// and a window with the program's gadgets registers only the GTK types it
// uses.  GTK's builder looks up a type named in a widget's template by its
// get_type call in that namespace; without GTK there it registers every
// type GTK has instead (its whole type table read in at each start).
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "platform/button.h"
#include "platform/chooser.h"
#include "platform/layout.h"
#include "platform/texteditor.h"
#include "platform/window.h"

namespace {

// GLib's type lookup, from the copy of GObject that the module brought in
// (this test links no GLib of its own).
using TypeFromName = unsigned long (*)(const char *);

TypeFromName GTypeFromName()
{
    void *gobject = dlopen("libgobject-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (!gobject)
        return nullptr;
    return reinterpret_cast<TypeFromName>(dlsym(gobject, "g_type_from_name"));
}

TEST(FrontModuleTest, WindowRegistersOnlyTheTypesItUses)
{
    static CONST_STRPTR labels[] = {"Deutsch", "Englisch", "Französisch", nullptr};
    Object *chooser = NewObject(CHOOSER_GetClass(), nullptr, CHOOSER_LabelArray, labels,
                                CHOOSER_Selected, 1, TAG_DONE);
    ASSERT_NE(chooser, nullptr) << "the module did not load or open the display";
    Object *editor = NewObject(TEXTEDITOR_GetClass(), nullptr, TAG_DONE);
    Object *button = NewObject(BUTTON_GetClass(), nullptr, GA_Text, "> Übersetzen <", TAG_DONE);
    Object *layout = NewObject(LAYOUT_GetClass(), nullptr, LAYOUT_Orientation, LAYOUT_ORIENT_VERT,
                               LAYOUT_AddChild, editor, LAYOUT_AddChild, chooser,
                               LAYOUT_AddChild, button, TAG_DONE);
    Object *win = NewObject(WINDOW_GetClass(), nullptr, WA_Title, "Typen",
                            WINDOW_Layout, layout, TAG_DONE);
    ASSERT_NE(win, nullptr);
    ASSERT_NE(IDoMethod(win, WM_OPEN, nullptr), 0u);

    // GTK is in the process's namespace, as in a program linked with it.
    EXPECT_NE(dlsym(RTLD_DEFAULT, "gtk_widget_get_type"), nullptr)
        << "the module's GTK is not in the process's namespace";
    TypeFromName typeFromName = GTypeFromName();
    ASSERT_NE(typeFromName, nullptr);
    // The window's own classes are registered; classes it never makes are
    // not (each of these stands for the rest of GTK's type table).
    EXPECT_NE(typeFromName("GtkComboBox"), 0u);
    for (const char *unused : {"GtkFileChooserWidget", "GtkPrintOperation", "GtkFontChooserDialog",
                               "GtkPlacesSidebar", "GtkFlowBox"})
        EXPECT_EQ(typeFromName(unused), 0u) << unused << " was registered by the window";
    DisposeObject(win);
}

} // namespace
