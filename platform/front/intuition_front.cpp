// intuition.library's calls in the program binary, which does not link
// GTK (and application.library's and textclip.library's, which live in the
// same module): a thin front that checks the arguments and, when the first object
// is made, loads the window classes from the module tolkara-gtk.so and
// forwards every call to its table (see sys/intuition_module.h).  So a run
// that shows no window (COUNT, the shell's messages) never maps GTK and
// the seventy-odd libraries behind it.
//
// The module is looked for only beside the program, never where outside
// input points: first <folder of the program>/tolkara-gtk.so (the build
// tree), then <folder of the program>/../lib/tolkara/tolkara-gtk.so (the
// installed layout).  The folder comes from /proc/self/exe, the kernel's
// own record of the running binary.
//
// When neither loads, the loader's reasons go to the error stream and the
// classes behave as when the display cannot be opened: a window class ends
// the process with "ERROR: Failed to open 'intuition.library'." and 20,
// requester.class answers null and its caller falls back to the console.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../application.h"
#include "../asl.h"
#include "../button.h"
#include "../chooser.h"
#include "../fuelgauge.h"
#include "../label.h"
#include "../layout.h"
#include "../requester.h"
#include "../scroller.h"
#include "../sys/application_sys.h"
#include "../sys/intuition_module.h"
#include "../texteditor.h"
#include "../textclip.h"
#include "../wb.h"
#include "../window.h"

// In the program binary a class is only a name for one of the module's
// classes: the getters answer without loading anything, and NewObjectA
// turns it into the module's class.
struct IClass {
    IntuitionModuleClass index;
};

namespace {

IClass frontClasses[IMC_COUNT] = {
#define INTUITION_MODULE_CLASS(NAME) {IMC_##NAME},
#include "../sys/intuition_module_calls.h"
};

enum class LoadState { untried, loaded, failed };
LoadState loadState = LoadState::untried;
const IntuitionModule *module = nullptr;

// The folder of the running binary, or "" when the kernel cannot say.
std::string ProgramFolder()
{
    // readlink does not say whether it cut the path: grow until it fits.
    std::string buf(256, '\0');
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", &buf[0], buf.size());
        if (n < 0)
            return "";
        if (static_cast<size_t>(n) < buf.size()) {
            buf.resize(static_cast<size_t>(n));
            break;
        }
        buf.resize(buf.size() * 2);
    }
    size_t slash = buf.rfind('/');
    return slash == std::string::npos ? "" : buf.substr(0, slash);
}

// Tries the module's places in order.  Each failure's reason is added to
// why, one line a place.
const IntuitionModule *TryLoad(std::string &why)
{
    std::string folder = ProgramFolder();
    if (folder.empty()) {
        why += "/proc/self/exe: the program's folder is not known\n";
        return nullptr;
    }
    const std::string places[] = {folder + "/tolkara-gtk.so",
                                  folder + "/../lib/tolkara/tolkara-gtk.so"};
    for (const std::string &path : places) {
        // RTLD_NOW: a symbol the program does not provide fails here, not
        // in the middle of a window run.  The module stays loaded for the
        // rest of the process (GTK cannot be unloaded).  RTLD_GLOBAL puts
        // GTK in the process's namespace, as in a program linked with it:
        // GTK's builder finds a type its widget templates name by looking
        // up the type's get_type call there (dlsym of the program), and
        // when it cannot, registers every type GTK has to find it
        // (gtk_test_register_all_types: some 0.4 MiB of GTK's code and its
        // type data read in at each start).  The module itself exports
        // nothing but its entry.
        void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
        if (!handle) {
            const char *e = dlerror();
            why += std::string(e ? e : path + ": cannot be loaded") + "\n";
            continue;
        }
        auto entry = reinterpret_cast<IntuitionModuleEntry>(dlsym(handle, INTUITION_MODULE_ENTRY));
        if (!entry) {
            const char *e = dlerror();
            why += std::string(e ? e : path + ": no " INTUITION_MODULE_ENTRY) + "\n";
            continue;
        }
        const IntuitionModule *m = entry();
        if (!m || m->version != INTUITION_MODULE_VERSION || m->size < sizeof(IntuitionModule)) {
            why += path + ": a window module of another version\n";
            continue;
        }
        return m;
    }
    return nullptr;
}

// The module, loaded on the first call; null when it cannot be (the
// reasons are then on the error stream, once).
const IntuitionModule *Module()
{
    if (loadState == LoadState::untried) {
        std::string why;
        module = TryLoad(why);
        loadState = module ? LoadState::loaded : LoadState::failed;
        if (!module)
            std::fputs(why.c_str(), stderr);
    }
    return module;
}

// The module when an object already exists: it was loaded to make it.
const IntuitionModule *Loaded() { return loadState == LoadState::loaded ? module : nullptr; }

// A forwarder's answer when there is nothing to forward to: 0, null, or
// nothing for a void call.
template <typename T> T NotForwarded() { return T(); }

bool IsFrontClass(const Class *cl)
{
    for (const IClass &c : frontClasses)
        if (cl == &c)
            return true;
    return false;
}

} // namespace

struct Object *NewObjectA(Class *cl, CONST_STRPTR classID, const TagItem *tags)
{
    // Only modelclass is public by name; anything else is refused before
    // the module is loaded for it.
    if (!cl ? !classID || std::strcmp(classID, MODELCLASS) != 0 : !IsFrontClass(cl))
        return nullptr;
    const IntuitionModule *m = Module();
    if (!m) {
        if (cl && cl->index == IMC_REQUESTER)
            return nullptr; // the caller shows its text on the console
        std::fputs("ERROR: Failed to open 'intuition.library'.\n", stderr);
        std::exit(20);
    }
    return m->NewObjectA(cl ? m->GetClass[cl->index]() : nullptr, classID, tags);
}

// The calls on an object that exists: the module was loaded to make it,
// and the arguments are checked here before the module sees them.
#define INTUITION_MODULE_CALL(ret, name, params, args, valid)                                      \
    ret name params                                                                                \
    {                                                                                              \
        const IntuitionModule *m = Loaded();                                                       \
        if (!m || !(valid))                                                                        \
            return NotForwarded<ret>();                                                            \
        return m->name args;                                                                       \
    }
// The getters answer the front's own class, without loading anything.
#define INTUITION_MODULE_CLASS(NAME)                                                               \
    Class *NAME##_GetClass(void) { return &frontClasses[IMC_##NAME]; }
#include "../sys/intuition_module_calls.h"

// A text's width and a requester may come first, as a first object does;
// without the module there is no display to measure or show on.
LONG IntuiTextLength(const struct IntuiText *iText)
{
    if (!iText || !iText->IText)
        return 0;
    const IntuitionModule *m = Module();
    return m ? m->IntuiTextLength(iText) : 0;
}

LONG WindowSystemState(STRPTR named, ULONG size)
{
    if (named && size > 0)
        named[0] = '\0';
    const IntuitionModule *m = Module();
    return m ? m->WindowSystemState(named, size) : -1;
}

LONG EasyRequestArgs(struct Window *window, const struct EasyStruct *easyStruct, ULONG *idcmpPtr,
                     CONST_APTR args)
{
    if (!easyStruct || !easyStruct->es_TextFormat)
        return -1;
    const IntuitionModule *m = Module();
    return m ? m->EasyRequestArgs(window, easyStruct, idcmpPtr, args) : -1;
}

// ---- application.library and textclip.library --------------------------
// The calls that may come first load the module, as the first object
// does; a module that cannot be loaded answers as without a session bus or
// a display.

ULONG RegisterApplicationA(CONST_STRPTR name, const TagItem *tags)
{
    // A silent bus (or none) loads nothing for it.
    if (!name || !AppSysBusAnswers())
        return 0;
    const IntuitionModule *m = Module();
    return m && name ? m->RegisterApplicationA(name, tags) : 0;
}

BOOL ReadClipVector(STRPTR *text, ULONG *size)
{
    if (!text || !size)
        return FALSE;
    *text = nullptr;
    *size = 0;
    const IntuitionModule *m = Module();
    return m ? m->ReadClipVector(text, size) : FALSE;
}

BOOL ReadPrimaryClipVector(STRPTR *text, ULONG *size)
{
    if (!text || !size)
        return FALSE;
    *text = nullptr;
    *size = 0;
    const IntuitionModule *m = Module();
    return m ? m->ReadPrimaryClipVector(text, size) : FALSE;
}

void DisposeClipVector(STRPTR text)
{
    std::free(text); // plain malloc memory, as the module hands it out
}
