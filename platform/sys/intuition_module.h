// Internal: how the program meets the window classes when they live in the
// loadable module tolkara-gtk.so.  Not for the program.
//
// The program binary does not link GTK: platform/front/intuition_front.cpp
// defines the calls of intuition.h, application.h and textclip.h and the
// class getters, and on the first object (or application or clipboard
// call) it loads the module and forwards through the table below.  The
// module is built with hidden visibility, so its own calls stay inside it;
// it exports only the entry function.  The exec and utility calls the
// module makes (the signal bits, the waiter and the message queue of exec,
// utility's GetTagData) resolve to the program's single copy, which the
// program binary exports (platform/module/program-exports.list).  Memory
// the module hands out (an editor's exported text, a clipboard text, an
// application's message) is plain malloc memory, so the program's FreeVec,
// DisposeClipVector and ReplyMsg release it.
#pragma once

#include "../application.h"
#include "../intuition.h"

// Raised whenever the table's layout or meaning changes; the front refuses
// a module of another version.
#define INTUITION_MODULE_VERSION 4

// The exported entry function's name and type.
#define INTUITION_MODULE_ENTRY "TolkaraIntuitionModule"

// The window classes, as the module's table lists their getters.
enum IntuitionModuleClass {
#define INTUITION_MODULE_CLASS(NAME) IMC_##NAME,
#include "intuition_module_calls.h"
    IMC_COUNT
};

// The calls and the class getters, in the order of the list in
// intuition_module_calls.h.
struct IntuitionModule {
    ULONG version; // INTUITION_MODULE_VERSION
    ULONG size;    // sizeof(struct IntuitionModule) as the module knows it

#define INTUITION_MODULE_MAKER(ret, name, params, args) ret(*name) params;
#define INTUITION_MODULE_CALL(ret, name, params, args, valid) ret(*name) params;
#include "intuition_module_calls.h"

    // The class getters, indexed by IntuitionModuleClass.
    Class *(*GetClass[IMC_COUNT])(void);
};

typedef const struct IntuitionModule *(*IntuitionModuleEntry)(void);
extern "C" const struct IntuitionModule *TolkaraIntuitionModule(void);
