// See a11y.h.
#include "a11y.h"

#include <gio/gio.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "wait.h"
#include "xsession.h"

// Gives a test its own session bus, gets the accessibility bus started through it, and reads a
// program's object tree into plain nodes. The constructor publishes the bus address in the
// environment and the destructor puts the old value back, so the object must outlive the programs
// that use it. The walk copies what it needs into a vector, which the lookup and printing helpers
// then search without further bus calls. The two Find functions work on live objects instead and
// hand back references.
SessionBus::SessionBus()
{
    if (const char *old = getenv("DBUS_SESSION_BUS_ADDRESS"))
        saved_ = old;
    // Kept apart from saved_ because a variable set to an empty string must be restored as empty,
    // while an unset one must be unset again.
    hadSaved_ = getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr;
    char tmpl[] = "/tmp/tolkara-bus-XXXXXX";
    // mkdtemp replaces the X's in place. On failure address_ stays empty and the environment is
    // untouched, which A11yUnavailable later reports.
    if (!mkdtemp(tmpl))
        return;
    dir_ = tmpl;
    std::string path = dir_ + "/bus";
    RunOptions o;
    o.program = "dbus-daemon";
    o.args = {"--session", "--nofork", "--nosyslog", "--address=unix:path=" + path};
    o.timeoutMs = 600000;
    if (!daemon_.Start(o))
        return;
    // The daemon listens once its socket is there; one that ended without
    // making it never will.
    struct stat st;
    WaitUntil([&] { return stat(path.c_str(), &st) == 0 || !daemon_.Running(); });
    // The wait also ends when the daemon exits or time runs out, so the socket is checked again
    // before the address is published.
    if (stat(path.c_str(), &st) != 0)
        return;
    address_ = "unix:path=" + path;
    setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
}

SessionBus::~SessionBus()
{
    if (hadSaved_)
        setenv("DBUS_SESSION_BUS_ADDRESS", saved_.c_str(), 1);
    else
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
    // The daemon's process group holds the services it started.
    if (daemon_.Pid() > 0)
        kill(-daemon_.Pid(), SIGTERM);
    // Waits for the daemon to end before its socket directory is removed.
    daemon_.Wait();
    if (!dir_.empty())
        Tool({"rm", "-rf", dir_});
}

std::string SessionBus::StartA11yBus(std::string *why) const
{
    GError *err = nullptr;
    // Opens a separate connection to this bus's address, because GLib's shared session connection
    // could still belong to an earlier bus. The message bus flag performs the Hello handshake that
    // a bus requires before other calls.
    GDBusConnection *c = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &err);
    // Runs only when connecting succeeded, so err is still unset here and can be reused. The call
    // may take up to 20 seconds, as the launcher may have to start first.
    GVariant *reply = c ? g_dbus_connection_call_sync(c, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                                                      "GetAddress", nullptr, G_VARIANT_TYPE("(s)"),
                                                      G_DBUS_CALL_FLAGS_NONE, 20000, nullptr, &err)
                        : nullptr;
    std::string address;
    if (reply) {
        const gchar *a = nullptr;
        // The & in the format borrows the string from reply, so it is copied into address before
        // reply is released.
        g_variant_get(reply, "(&s)", &a);
        address = a ? a : "";
        g_variant_unref(reply);
    }
    // Covers a failed connection and a failed call alike. why must not be null, and it is left
    // unchanged on success.
    if (err) {
        *why = err->message;
        g_error_free(err);
    }
    if (c) {
        g_dbus_connection_close_sync(c, nullptr, nullptr);
        g_object_unref(c);
    }
    return address;
}

// Specific causes are tested first: a missing dbus-daemon also leaves the address empty, and would
// otherwise get the vaguer message. An empty result means the accessibility bus has actually been
// started, not just that it could be.
std::string A11yUnavailable(const SessionBus &bus)
{
    if (!OnPath("dbus-daemon"))
        return "dbus-daemon is not installed";
    if (access("/usr/libexec/at-spi-bus-launcher", X_OK) != 0)
        return "at-spi2-core (at-spi-bus-launcher) is not installed";
    if (bus.Address().empty())
        return "no D-Bus session bus could be started";
    std::string why;
    if (bus.StartA11yBus(&why).empty())
        return "the accessibility bus could not be started: " + why;
    return "";
}

namespace {

// Copies a GLib string and frees it. Null becomes "", so a property that could not be read looks
// the same as an empty one.
std::string Take(gchar *s)
{
    std::string out = s ? s : "";
    g_free(s);
    return out;
}

} // namespace

// Adds a before its children, so a parent precedes its descendants and depth alone is enough to
// rebuild the tree. The caller keeps its reference to a.
void WalkA11y(AtspiAccessible *a, int depth, std::vector<A11yNode> &out)
{
    // Bounds the walk on deep or huge trees. Depth 40 is still read, and since the size is tested
    // before adding, out can reach 2001 nodes.
    if (!a || depth > 40 || out.size() > 2000)
        return;
    A11yNode n;
    n.depth = depth;
    n.role = Take(atspi_accessible_get_role_name(a, nullptr));
    n.name = Take(atspi_accessible_get_name(a, nullptr));
    n.description = Take(atspi_accessible_get_description(a, nullptr));
    if (AtspiStateSet *st = atspi_accessible_get_state_set(a)) {
        n.showing = atspi_state_set_contains(st, ATSPI_STATE_SHOWING);
        g_object_unref(st);
    }
    if (GArray *rels = atspi_accessible_get_relation_set(a, nullptr)) {
        for (guint i = 0; i < rels->len; i++) {
            AtspiRelation *r = g_array_index(rels, AtspiRelation *, i);
            if (atspi_relation_get_relation_type(r) == ATSPI_RELATION_LABELLED_BY)
                for (gint t = 0; t < atspi_relation_get_n_targets(r); t++)
                    if (AtspiAccessible *label = atspi_relation_get_target(r, t)) {
                        n.labelledBy.push_back(Take(atspi_accessible_get_name(label, nullptr)));
                        g_object_unref(label);
                    }
            // Freeing the array below releases only its storage, so each relation must be released
            // here.
            g_object_unref(r);
        }
        g_array_free(rels, TRUE);
    }
    if (AtspiComponent *c = atspi_accessible_get_component_iface(a)) {
        if (AtspiRect *r = atspi_component_get_extents(c, ATSPI_COORD_TYPE_SCREEN, nullptr)) {
            n.box = *r;
            // Tells a real rectangle at 0,0 from the zeroed default of an object without one.
            n.hasBox = true;
            g_free(r);
        }
        g_object_unref(c);
    }
    if (AtspiText *t = atspi_accessible_get_text_iface(a)) {
        gint count = atspi_text_get_character_count(t, nullptr);
        n.text = Take(atspi_text_get_text(t, 0, count, nullptr));
        g_object_unref(t);
    }
    out.push_back(n);
    gint kids = atspi_accessible_get_child_count(a, nullptr);
    for (gint i = 0; i < kids; i++) {
        AtspiAccessible *k = atspi_accessible_get_child_at_index(a, i, nullptr);
        // A child that could not be fetched is null and is ignored by the callee, hence the check
        // only around the release.
        WalkA11y(k, depth + 1, out);
        if (k)
            g_object_unref(k);
    }
}

std::string A11yTree(const std::vector<A11yNode> &nodes)
{
    std::ostringstream tree;
    for (const auto &n : nodes) {
        // Two spaces per level, so depth 2 is indented by four. A node without a box prints as 0,0
        // 0x0.
        tree << std::string(2 * n.depth, ' ') << n.role << " \"" << n.name << "\""
             << (n.showing ? " showing" : "") << " " << n.box.x << "," << n.box.y << " " << n.box.width
             << "x" << n.box.height;
        for (const auto &l : n.labelledBy)
            tree << " labelled-by \"" << l << "\"";
        tree << "\n";
    }
    return tree.str();
}

AtspiAccessible *FindA11yApp(const char *name)
{
    AtspiAccessible *desktop = atspi_get_desktop(0);
    if (!desktop)
        return nullptr;
    AtspiAccessible *found = nullptr;
    gint apps = atspi_accessible_get_child_count(desktop, nullptr);
    for (gint i = 0; i < apps && !found; i++) {
        AtspiAccessible *app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
        gchar *n = app ? atspi_accessible_get_name(app, nullptr) : nullptr;
        if (n && std::string(n) == name)
            found = app;
        else if (app)
            g_object_unref(app);
        g_free(n);
    }
    g_object_unref(desktop);
    return found;
}

AtspiAccessible *FindA11y(AtspiAccessible *a, const std::string &role, const std::string &name)
{
    if (!a)
        return nullptr;
    if (Take(atspi_accessible_get_role_name(a, nullptr)) == role &&
        Take(atspi_accessible_get_name(a, nullptr)) == name)
        return static_cast<AtspiAccessible *>(g_object_ref(a));
    gint kids = atspi_accessible_get_child_count(a, nullptr);
    for (gint i = 0; i < kids; i++) {
        AtspiAccessible *k = atspi_accessible_get_child_at_index(a, i, nullptr);
        AtspiAccessible *found = FindA11y(k, role, name);
        // Releasing the child before returning is fine even if it is the match, because found
        // holds its own reference.
        if (k)
            g_object_unref(k);
        if (found)
            return found;
    }
    return nullptr;
}

// Keeps walk order and duplicates, so tests can check both the sequence and the count.
std::vector<std::string> NamesOfRole(const std::vector<A11yNode> &nodes, const std::string &role)
{
    std::vector<std::string> out;
    for (const auto &n : nodes)
        if (n.role == role)
            out.push_back(n.name);
    return out;
}

const A11yNode *NodeOf(const std::vector<A11yNode> &nodes, const std::string &role, const std::string &name)
{
    for (const auto &n : nodes)
        if (n.role == role && n.name == name)
            return &n;
    return nullptr;
}

bool Has(const std::vector<std::string> &v, const std::string &s)
{
    return std::find(v.begin(), v.end(), s) != v.end();
}
