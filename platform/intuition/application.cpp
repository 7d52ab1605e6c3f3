// application.library's registration over GLib's GApplication on the
// session bus.
//
// One registration a process.  The copy that holds the bus name exports
// the action "hand-over" (GApplication's own org.gtk.Actions interface);
// a second copy calls that action on the holder through the program's
// own bus client (platform/application.cpp: FindApplication and
// SendApplicationMsg, which need neither GLib nor this module).  The
// holder turns each call into an ApplicationCustomMsg at its port.
// Calls arrive while the window system's loop runs (exec's Wait, a
// running command), on the program's own thread.
#include "../application.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "../sys/application_sys.h"
#include "../sys/exec_sys.h"
#include "../sys/intuition_sys.h"
#include "../utility.h" // GetTagData, the one utility call the module takes

namespace {

constexpr ULONG kOwnID = 1; // this copy, holding the name
const char kAction[] = APPSYS_ACTION;

struct Registration {
    GApplication *app = nullptr;
    bool primary = false;
    ULONG sigMask = 0;
    MsgPort port{};
};
Registration reg;

// The holder's side of a hand-over: (text, start-up ID, activation token).
void OnHandOver(GSimpleAction *, GVariant *param, gpointer)
{
    const char *text = "", *startupId = "", *token = "";
    g_variant_get(param, "(&s&s&s)", &text, &startupId, &token);
    IntuitionSysSetStartupId(startupId, token);
    size_t n = std::strlen(text);
    size_t size = sizeof(ApplicationCustomMsg) + n + 1;
    auto *m = static_cast<ApplicationCustomMsg *>(std::calloc(1, size));
    if (!m)
        return; // memory is short: the hand-over is dropped
    m->almsg.msg.mn_Length = static_cast<UWORD>(size > 0xFFFF ? 0xFFFF : size);
    m->almsg.type = APPLIBMT_CustomMsg;
    m->customMsg = reinterpret_cast<char *>(m + 1);
    std::memcpy(m->customMsg, text, n + 1);
    ExecSysPutMsg(&reg.port, &m->almsg.msg);
}

// The messages nobody fetched; each is one malloc block (OnHandOver).
void ReleaseQueued()
{
    Message *m = reg.port.mp_MsgFirst;
    while (m) {
        Message *next = m->mn_Next;
        std::free(m);
        m = next;
    }
    reg.port.mp_MsgFirst = reg.port.mp_MsgLast = nullptr;
}

} // namespace

ULONG RegisterApplicationA(CONST_STRPTR name, const TagItem *tags)
{
    // A bus that did not answer the program's own client in time is not
    // waited on again (GLib's connection has no deadline of its own).
    if (reg.app || !name || !AppSysBusAnswers())
        return 0;
    const char *url = reinterpret_cast<const char *>(GetTagData(REGAPP_URLIdentifier, 0, tags));
    std::string id = AppSysBusName(name, url);
    if (id.empty())
        return 0;

    GApplication *app = g_application_new(id.c_str(), G_APPLICATION_DEFAULT_FLAGS);
    GSimpleAction *act = g_simple_action_new(kAction, G_VARIANT_TYPE("(sss)"));
    g_signal_connect(act, "activate", G_CALLBACK(OnHandOver), nullptr);
    g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(act));
    g_object_unref(act);
    GError *err = nullptr;
    if (!g_application_register(app, nullptr, &err)) {
        // No bus after all (it refused us, or went away): as without one.
        g_error_free(err);
        g_object_unref(app);
        return 0;
    }
    reg.app = app;
    reg.primary = !g_application_get_is_remote(app);
    if (!reg.primary)
        return 0;
    reg.sigMask = ExecSysAllocSignal();
    reg.port = MsgPort{};
    reg.port.mp_SigBit = static_cast<UBYTE>(reg.sigMask ? __builtin_ctz(reg.sigMask) : 0);
    return kOwnID;
}

void UnregisterApplicationA(ULONG appID, const TagItem *)
{
    if (!reg.app || appID != kOwnID || !reg.primary)
        return;
    // Unreferencing the last reference gives the name back on the bus.
    g_object_unref(reg.app);
    ReleaseQueued();
    if (reg.sigMask)
        ExecSysFreeSignal(reg.sigMask);
    reg = Registration{};
}

ULONG GetApplicationAttrsA(ULONG appID, const TagItem *tags)
{
    if (!reg.app || !reg.primary || appID != kOwnID)
        return 0;
    ULONG n = 0;
    if (auto **port = reinterpret_cast<MsgPort **>(GetTagData(APPATTR_Port, 0, tags))) {
        *port = &reg.port;
        n++;
    }
    return n;
}
