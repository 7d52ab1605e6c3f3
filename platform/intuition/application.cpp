// application.library over GLib's GApplication on the session bus.
//
// One registration a process.  The copy that holds the bus name exports
// the action "hand-over" (GApplication's own org.gtk.Actions interface);
// a second copy finds the name taken (GApplication then counts it as
// remote) and calls that action on the holder, waiting for its answer.
// The holder turns each call into an ApplicationCustomMsg at its port.
// Calls arrive while the window system's loop runs (exec's Wait, a
// running command), on the program's own thread.
#include "../application.h"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "../sys/exec_sys.h"
#include "../sys/intuition_sys.h"
#include "../utility.h" // GetTagData, the one utility call the module takes

namespace {

constexpr ULONG kOwnID = 1;   // this copy, holding the name
constexpr ULONG kOtherID = 2; // the copy that holds it instead
constexpr int kSendTimeoutMs = 10000;
const char kAction[] = "hand-over";

struct Registration {
    GApplication *app = nullptr;
    std::string identifier; // "name.urlidentifier"
    bool primary = false;
    ULONG sigMask = 0;
    MsgPort port{};
};
Registration reg;

// A session bus to use: named by the environment, or the standard socket.
bool HaveSessionBus()
{
    const char *address = getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address)
        return true;
    const char *runtime = getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime)
        return false;
    struct stat st;
    std::string socket = std::string(runtime) + "/bus";
    return stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// "example.org" and "Tolkara" give "org.example.tolkara"; "" when the
// result is no valid application ID.
std::string BusName(const char *name, const char *url)
{
    std::string id;
    std::string rest = url ? url : "";
    while (!rest.empty()) {
        size_t dot = rest.rfind('.');
        std::string part = dot == std::string::npos ? rest : rest.substr(dot + 1);
        rest = dot == std::string::npos ? "" : rest.substr(0, dot);
        if (!part.empty())
            id += part + ".";
    }
    for (const char *p = name; *p; p++)
        id += static_cast<char>(g_ascii_tolower(*p));
    return g_application_id_is_valid(id.c_str()) ? id : "";
}

// A text the bus can carry: valid UTF-8, other bytes replaced by U+FFFD.
GVariant *BusString(const char *s)
{
    gchar *valid = g_utf8_make_valid(s ? s : "", -1);
    GVariant *v = g_variant_new_string(valid);
    g_free(valid);
    return v;
}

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
    if (reg.app || !name || !HaveSessionBus())
        return 0;
    const char *url = reinterpret_cast<const char *>(GetTagData(REGAPP_URLIdentifier, 0, tags));
    std::string id = BusName(name, url);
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
    reg.identifier = std::string(name) + "." + (url ? url : "");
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

ULONG FindApplicationA(const TagItem *tags)
{
    const char *ident = reinterpret_cast<const char *>(GetTagData(FINDAPP_AppIdentifier, 0, tags));
    if (!reg.app || reg.primary || !ident || g_ascii_strcasecmp(ident, reg.identifier.c_str()) != 0)
        return 0;
    return kOtherID;
}

BOOL SendApplicationMsg(ULONG, ULONG receiverAppID, struct ApplicationMsg *msg, ULONG type)
{
    if (!reg.app || reg.primary || receiverAppID != kOtherID || !msg || type != APPLIBMT_CustomMsg)
        return FALSE;
    GDBusConnection *bus = g_application_get_dbus_connection(reg.app);
    const char *path = g_application_get_dbus_object_path(reg.app);
    if (!bus || !path)
        return FALSE;
    const char *text = reinterpret_cast<ApplicationCustomMsg *>(msg)->customMsg;
    GVariant *param = g_variant_new("(@s@s@s)", BusString(text),
                                    BusString(getenv("DESKTOP_STARTUP_ID")),
                                    BusString(getenv("XDG_ACTIVATION_TOKEN")));
    GVariantBuilder params, platform;
    g_variant_builder_init(&params, G_VARIANT_TYPE("av"));
    g_variant_builder_add(&params, "v", param);
    g_variant_builder_init(&platform, G_VARIANT_TYPE("a{sv}"));
    GError *err = nullptr;
    GVariant *reply = g_dbus_connection_call_sync(
        bus, g_application_get_application_id(reg.app), path, "org.gtk.Actions", "Activate",
        g_variant_new("(sava{sv})", kAction, &params, &platform), nullptr,
        G_DBUS_CALL_FLAGS_NONE, kSendTimeoutMs, nullptr, &err);
    if (!reply) {
        g_error_free(err);
        return FALSE;
    }
    g_variant_unref(reply);
    return TRUE;
}
