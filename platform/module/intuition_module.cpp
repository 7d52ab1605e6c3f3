// The entry of the loadable window module tolkara-gtk.so: the one symbol
// it exports, a table of the window classes' calls for the program's front
// (platform/front/intuition_front.cpp).  Everything else in the module is
// built with hidden visibility.
#include "../sys/intuition_module.h"

#include "../button.h"
#include "../chooser.h"
#include "../label.h"
#include "../layout.h"
#include "../requester.h"
#include "../scroller.h"
#include "../texteditor.h"
#include "../window.h"

namespace {

IntuitionModule MakeTable()
{
    IntuitionModule m = {};
    m.version = INTUITION_MODULE_VERSION;
    m.size = sizeof m;
    m.NewObjectA = NewObjectA;
    m.DisposeObject = DisposeObject;
    m.GetAttr = GetAttr;
    m.SetGadgetAttrsA = SetGadgetAttrsA;
    m.IDoMethodA = IDoMethodA;
    m.DoGadgetMethodA = DoGadgetMethodA;
    m.GetClass[IMC_WINDOW] = WINDOW_GetClass;
    m.GetClass[IMC_LAYOUT] = LAYOUT_GetClass;
    m.GetClass[IMC_BUTTON] = BUTTON_GetClass;
    m.GetClass[IMC_CHOOSER] = CHOOSER_GetClass;
    m.GetClass[IMC_SCROLLER] = SCROLLER_GetClass;
    m.GetClass[IMC_TEXTEDITOR] = TEXTEDITOR_GetClass;
    m.GetClass[IMC_LABEL] = LABEL_GetClass;
    m.GetClass[IMC_REQUESTER] = REQUESTER_GetClass;
    return m;
}

} // namespace

extern "C" __attribute__((visibility("default"))) const IntuitionModule *TolkaraIntuitionModule(void)
{
    static const IntuitionModule table = MakeTable();
    return &table;
}
