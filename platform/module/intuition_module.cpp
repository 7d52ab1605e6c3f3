// The entry of the loadable window module tolkara-gtk.so: the one symbol
// it exports, a table of the window classes' calls for the program's front
// (platform/front/intuition_front.cpp).  Everything else in the module is
// built with hidden visibility.
#include "../sys/intuition_module.h"

#include "../application.h"
#include "../asl.h"
#include "../button.h"
#include "../chooser.h"
#include "../fuelgauge.h"
#include "../label.h"
#include "../layout.h"
#include "../requester.h"
#include "../scroller.h"
#include "../texteditor.h"
#include "../textclip.h"
#include "../wb.h"
#include "../window.h"

namespace {

// Fills the table from the list: each call with the module's function
// of the same name, each class with its getter.
IntuitionModule MakeTable()
{
    IntuitionModule m = {};
    m.version = INTUITION_MODULE_VERSION;
    m.size = sizeof m;
#define INTUITION_MODULE_MAKER(ret, name, params, args) m.name = name;
#define INTUITION_MODULE_CALL(ret, name, params, args, valid) m.name = name;
#define INTUITION_MODULE_CLASS(NAME) m.GetClass[IMC_##NAME] = NAME##_GetClass;
#include "../sys/intuition_module_calls.h"
    return m;
}

} // namespace

extern "C" __attribute__((visibility("default"))) const IntuitionModule *TolkaraIntuitionModule(void)
{
    static const IntuitionModule table = MakeTable();
    return &table;
}
