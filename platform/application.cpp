// application.library's finding and sending side, over the D-Bus wire
// protocol on the session bus's unix socket: POSIX alone, so that a start
// that hands its text to the running window loads neither GLib nor the
// window classes (the registration, which needs the window system's loop
// to take messages, is GApplication's, in the window module).
//
// One connection a process, made on the first call: the socket the
// address names, the EXTERNAL authentication (the kernel tells the bus
// who we are, the bus compares that with the user we name), and the bus's
// Hello.  Every wait on the socket has a deadline and ends at once on the
// break signal (SIGINT, SIGTERM, SIGHUP), so a bus that accepts and never
// answers costs a second and a half, once.
#include "application.h"
#include "exec.h"
#include "sys/application_sys.h"
#include "sys/exec_sys.h"
#include "utility.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kAnswerMs = 1500;       // connection, authentication and Hello
constexpr int kSendTimeoutMs = 10000; // the running copy's answer to a hand-over
constexpr size_t kMaxMessage = 1 << 20; // the largest message read from the bus
constexpr ULONG kOtherID = 2;         // the copy FindApplication found

// none: no socket to connect to; silent: connected, and no answer in time.
enum class Bus { untried, answers, silent, none };
Bus state = Bus::untried;
int sock = -1;
uint32_t lastSerial = 0;
std::string pending;   // bytes read from the bus and not yet taken
std::string foundName; // the bus name FindApplication found held

long long NowMs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

void Hangup()
{
    if (sock >= 0)
        close(sock);
    sock = -1;
    pending.clear();
    state = Bus::silent;
}

// Waits until the socket is ready for events, the deadline has passed or
// the break signal came (other signal bits only wake the wait: the bits
// stay set, and exec's Wait finds them before it sleeps, so emptying the
// wake-up pipe loses nothing).
bool Ready(short events, long long deadline)
{
    for (;;) {
        long long left = deadline - NowMs();
        if (left <= 0)
            return false;
        struct pollfd p[2] = {{sock, events, 0}, {ExecSysWakeFd(), POLLIN, 0}};
        int n = poll(p, p[1].fd >= 0 ? 2 : 1, static_cast<int>(left));
        if (n < 0 && errno != EINTR)
            return false;
        if (n > 0 && p[1].revents) {
            ExecSysDrainWake();
            if (SetSignal(0, 0) & SIGBREAKF_CTRL_C)
                return false;
        }
        if (n > 0 && p[0].revents)
            return true;
    }
}

bool WriteAll(const std::string &data, long long deadline)
{
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = send(sock, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        if (!Ready(POLLOUT, deadline))
            return false;
    }
    return true;
}

// At least want bytes in pending.
bool ReadUpTo(size_t want, long long deadline)
{
    char buf[4096];
    while (pending.size() < want) {
        ssize_t n = recv(sock, buf, sizeof buf, 0);
        if (n > 0) {
            pending.append(buf, static_cast<size_t>(n));
            continue;
        }
        if (n == 0)
            return false; // the bus hung up
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        if (!Ready(POLLIN, deadline))
            return false;
    }
    return true;
}

// ---- the wire format (little-endian out; either byte order in) ----------

class Writer {
public:
    void Align(size_t n)
    {
        while (buf.size() % n)
            buf += '\0';
    }
    void U8(uint8_t v) { buf += static_cast<char>(v); }
    // Returns where it stands (after its alignment), for PutU32At.
    size_t U32(uint32_t v)
    {
        Align(4);
        size_t at = buf.size();
        for (int i = 0; i < 4; i++)
            buf += static_cast<char>((v >> (8 * i)) & 0xff);
        return at;
    }
    void PutU32At(size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; i++)
            buf[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
    }
    void Str(const std::string &s)
    {
        U32(static_cast<uint32_t>(s.size()));
        buf += s;
        buf += '\0';
    }
    void Sig(const std::string &s)
    {
        U8(static_cast<uint8_t>(s.size()));
        buf += s;
        buf += '\0';
    }
    std::string buf;
};

// A text the bus carries: valid UTF-8 (a bus drops a peer that sends any
// other), each byte that begins no valid sequence replaced by U+FFFD.
std::string ValidUtf8(const char *s)
{
    std::string out;
    const auto *p = reinterpret_cast<const unsigned char *>(s ? s : "");
    while (*p) {
        unsigned c = *p;
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        uint32_t cp = len == 1 ? c : len == 2 ? c & 0x1f : len == 3 ? c & 0x0f : c & 0x07;
        bool ok = len > 0;
        for (size_t i = 1; ok && i < len; i++) {
            ok = (p[i] & 0xc0) == 0x80;
            cp = (cp << 6) | (p[i] & 0x3f);
        }
        if (ok && len > 1) {
            static const uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
            ok = cp >= kMin[len] && cp <= 0x10ffff && (cp < 0xd800 || cp > 0xdfff);
        }
        if (ok) {
            out.append(reinterpret_cast<const char *>(p), len);
            p += len;
        } else {
            out += "\xef\xbf\xbd";
            p++;
        }
    }
    return out;
}

// A method call: header fields path (1), interface (2), member (3),
// destination (6) and, with a body, its signature (8).  Auto-start is
// off: a name nobody holds is not started for us.
std::string MethodCall(const std::string &dest, const std::string &path, const std::string &iface,
                       const std::string &member, const std::string &sig, const std::string &body,
                       uint32_t *serial)
{
    *serial = ++lastSerial;
    Writer w;
    w.U8('l');
    w.U8(1);   // METHOD_CALL
    w.U8(0x2); // NO_AUTO_START
    w.U8(1);   // protocol version
    w.U32(static_cast<uint32_t>(body.size()));
    w.U32(*serial);
    size_t lenAt = w.U32(0);
    size_t fieldsStart = w.buf.size();
    struct Field {
        uint8_t code;
        char type;
        const std::string *value;
    };
    const Field fields[] = {{1, 'o', &path}, {2, 's', &iface}, {3, 's', &member},
                            {6, 's', &dest}, {8, 'g', &sig}};
    for (const Field &f : fields) {
        if (f.code == 8 && sig.empty())
            continue;
        w.Align(8);
        w.U8(f.code);
        w.Sig(std::string(1, f.type));
        if (f.type == 'g')
            w.Sig(*f.value);
        else
            w.Str(*f.value);
    }
    w.PutU32At(lenAt, static_cast<uint32_t>(w.buf.size() - fieldsStart));
    w.Align(8);
    return w.buf + body;
}

struct Reply {
    uint8_t type = 0; // 2: a method's return, 3: an error
    uint32_t replySerial = 0;
    std::string signature, body;
    bool big = false; // the sender's byte order
};

uint32_t U32At(const std::string &b, size_t at, bool big)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; i++) {
        uint32_t byte = static_cast<unsigned char>(b[at + (big ? i : 3 - i)]);
        v = (v << 8) | byte;
    }
    return v;
}

// The next whole message from the bus.  Its header fields are read for
// the reply serial (5) and the body's signature (8); the others are
// passed over.
bool ReadMessage(Reply &r, long long deadline)
{
    if (!ReadUpTo(16, deadline))
        return false;
    if (pending[0] != 'l' && pending[0] != 'B')
        return false;
    r = Reply{};
    r.big = pending[0] == 'B';
    r.type = static_cast<uint8_t>(pending[1]);
    uint32_t bodyLen = U32At(pending, 4, r.big), fieldsLen = U32At(pending, 12, r.big);
    if (bodyLen > kMaxMessage || fieldsLen > kMaxMessage)
        return false;
    size_t fieldsEnd = 16 + fieldsLen;
    size_t bodyStart = (fieldsEnd + 7) & ~static_cast<size_t>(7);
    if (bodyStart + bodyLen > kMaxMessage || !ReadUpTo(bodyStart + bodyLen, deadline))
        return false;
    const std::string &m = pending;
    size_t p = 16;
    while (p < fieldsEnd) {
        p = (p + 7) & ~static_cast<size_t>(7);
        if (p + 3 > fieldsEnd)
            return false;
        uint8_t code = static_cast<uint8_t>(m[p]);
        size_t sigLen = static_cast<unsigned char>(m[p + 1]);
        if (sigLen != 1 || p + 4 > fieldsEnd)
            return false; // a header field's value is one basic type
        char type = m[p + 2];
        p += 4;
        if (type == 'u') {
            p = (p + 3) & ~static_cast<size_t>(3);
            if (p + 4 > fieldsEnd)
                return false;
            if (code == 5)
                r.replySerial = U32At(m, p, r.big);
            p += 4;
        } else if (type == 's' || type == 'o') {
            p = (p + 3) & ~static_cast<size_t>(3);
            if (p + 4 > fieldsEnd)
                return false;
            size_t len = U32At(m, p, r.big);
            if (len > fieldsEnd || p + 4 + len + 1 > fieldsEnd)
                return false;
            p += 4 + len + 1;
        } else if (type == 'g') {
            size_t len = static_cast<unsigned char>(m[p]);
            if (p + 1 + len + 1 > fieldsEnd)
                return false;
            if (code == 8)
                r.signature = m.substr(p + 1, len);
            p += 1 + len + 1;
        } else {
            return false;
        }
    }
    r.body = m.substr(bodyStart, bodyLen);
    pending.erase(0, bodyStart + bodyLen);
    return true;
}

// Sends a call and reads until its answer (what else the bus sends, its
// NameAcquired say, is passed over).  False when no answer came in time.
bool Call(const std::string &msg, uint32_t serial, long long deadline, Reply &r)
{
    if (!WriteAll(msg, deadline))
        return false;
    for (;;) {
        if (!ReadMessage(r, deadline))
            return false;
        if ((r.type == 2 || r.type == 3) && r.replySerial == serial)
            return true;
    }
}

const char kDBus[] = "org.freedesktop.DBus";
const char kDBusPath[] = "/org/freedesktop/DBus";

// The value of key in one address entry ("unix:path=/run/user/1000/bus"),
// its %XX escapes undone; false when it has none.
bool AddressValue(const std::string &entry, const std::string &key, std::string &value)
{
    size_t p = entry.find(':');
    while (p != std::string::npos && p < entry.size()) {
        size_t start = p + 1, end = entry.find(',', start);
        std::string pair = entry.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (pair.compare(0, key.size() + 1, key + "=") == 0) {
            value.clear();
            for (size_t i = key.size() + 1; i < pair.size(); i++) {
                if (pair[i] == '%' && i + 2 < pair.size() && isxdigit(static_cast<unsigned char>(pair[i + 1])) &&
                    isxdigit(static_cast<unsigned char>(pair[i + 2]))) {
                    value += static_cast<char>(std::strtol(pair.substr(i + 1, 2).c_str(), nullptr, 16));
                    i += 2;
                } else {
                    value += pair[i];
                }
            }
            return true;
        }
        p = end;
    }
    return false;
}

// The socket addresses to try, in order: the unix entries of
// DBUS_SESSION_BUS_ADDRESS ("path=" and "abstract="; a bus reached
// otherwise, over TCP say, is not used), or the standard socket.
std::vector<std::pair<std::string, bool>> BusSockets()
{
    std::vector<std::pair<std::string, bool>> out; // (name, abstract)
    const char *address = getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address) {
        std::string all = address, value;
        size_t start = 0;
        while (start <= all.size()) {
            size_t end = all.find(';', start);
            std::string entry = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (entry.compare(0, 5, "unix:") == 0) {
                if (AddressValue(entry, "path", value))
                    out.emplace_back(value, false);
                else if (AddressValue(entry, "abstract", value))
                    out.emplace_back(value, true);
            }
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        return out;
    }
    const char *runtime = getenv("XDG_RUNTIME_DIR");
    struct stat st;
    if (runtime && *runtime) {
        std::string path = std::string(runtime) + "/bus";
        if (stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
            out.emplace_back(path, false);
    }
    return out;
}

bool ConnectTo(const std::pair<std::string, bool> &where, long long deadline)
{
    struct sockaddr_un sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sun_family = AF_UNIX;
    size_t off = where.second ? 1 : 0;
    if (where.first.empty() || where.first.size() + off >= sizeof sa.sun_path)
        return false;
    std::memcpy(sa.sun_path + off, where.first.data(), where.first.size());
    socklen_t len = static_cast<socklen_t>(offsetof(struct sockaddr_un, sun_path) + off +
                                           where.first.size() + (where.second ? 0 : 1));
    sock = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (sock < 0)
        return false;
    if (connect(sock, reinterpret_cast<struct sockaddr *>(&sa), len) != 0) {
        int err = 0;
        socklen_t el = sizeof err;
        if (errno != EINPROGRESS || !Ready(POLLOUT, deadline) ||
            getsockopt(sock, SOL_SOCKET, SO_ERROR, &err, &el) != 0 || err != 0) {
            close(sock); // nothing listens there
            sock = -1;
            return false;
        }
    }
    return true;
}

// Authenticates as this process's user and greets the bus.
bool Greet(long long deadline)
{
    std::string uid = std::to_string(geteuid()), hex;
    static const char kHex[] = "0123456789abcdef";
    for (unsigned char c : uid) {
        hex += kHex[c >> 4];
        hex += kHex[c & 15];
    }
    if (!WriteAll(std::string(1, '\0') + "AUTH EXTERNAL " + hex + "\r\n", deadline))
        return false;
    size_t eol;
    while ((eol = pending.find("\r\n")) == std::string::npos) {
        if (pending.size() > 512 || !ReadUpTo(pending.size() + 1, deadline))
            return false;
    }
    bool ok = pending.compare(0, 3, "OK ") == 0;
    pending.erase(0, eol + 2);
    if (!ok)
        return false;
    uint32_t serial = 0;
    std::string hello = MethodCall(kDBus, kDBusPath, kDBus, "Hello", "", "", &serial);
    Reply r;
    return Call("BEGIN\r\n" + hello, serial, deadline, r) && r.type == 2;
}

bool Connected()
{
    if (state == Bus::untried) {
        state = Bus::none;
        long long deadline = NowMs() + kAnswerMs;
        for (const auto &where : BusSockets()) {
            if (!ConnectTo(where, deadline))
                continue;
            if (Greet(deadline)) {
                state = Bus::answers;
                break;
            }
            Hangup(); // connected, and no answer: silent
            if (SetSignal(0, 0) & SIGBREAKF_CTRL_C)
                break;
        }
    }
    return state == Bus::answers && sock >= 0;
}

} // namespace

bool AppSysBusAnswers(void) { return Connected(); }

bool AppSysBusSilent(void) { return !Connected() && state != Bus::none; }

ULONG FindApplicationA(const TagItem *tags)
{
    const char *ident = reinterpret_cast<const char *>(GetTagData(FINDAPP_AppIdentifier, 0, tags));
    const char *dot = ident ? std::strchr(ident, '.') : nullptr;
    foundName.clear();
    if (!dot)
        return 0;
    std::string name = AppSysBusName(std::string(ident, dot).c_str(), dot + 1);
    if (name.empty() || !Connected())
        return 0;
    Writer body;
    body.Str(name);
    uint32_t serial = 0;
    std::string call = MethodCall(kDBus, kDBusPath, kDBus, "NameHasOwner", "s", body.buf, &serial);
    Reply r;
    if (!Call(call, serial, NowMs() + kAnswerMs, r)) {
        Hangup();
        return 0;
    }
    if (r.type != 2 || r.signature != "b" || r.body.size() < 4 || U32At(r.body, 0, r.big) == 0)
        return 0;
    foundName = name;
    return kOtherID;
}

BOOL SendApplicationMsg(ULONG, ULONG receiverAppID, struct ApplicationMsg *msg, ULONG type)
{
    if (receiverAppID != kOtherID || !msg || type != APPLIBMT_CustomMsg || foundName.empty() ||
        !Connected())
        return FALSE;
    const char *text = reinterpret_cast<ApplicationCustomMsg *>(msg)->customMsg;
    // (s av a{sv}): the action, its one parameter (text, start-up ID,
    // activation token) as a variant, no platform data.
    Writer b;
    b.Str(APPSYS_ACTION);
    size_t lenAt = b.U32(0);
    size_t start = b.buf.size();
    b.Sig("(sss)");
    b.Align(8);
    b.Str(ValidUtf8(text));
    b.Str(ValidUtf8(getenv("DESKTOP_STARTUP_ID")));
    b.Str(ValidUtf8(getenv("XDG_ACTIVATION_TOKEN")));
    b.PutU32At(lenAt, static_cast<uint32_t>(b.buf.size() - start));
    b.U32(0);   // the empty a{sv}
    b.Align(8); // its elements' alignment, there even when it is empty
    if (b.buf.size() > 64 * kMaxMessage)
        return FALSE; // more than a bus carries
    uint32_t serial = 0;
    std::string call = MethodCall(foundName, AppSysObjectPath(foundName), "org.gtk.Actions",
                                  "Activate", "sava{sv}", b.buf, &serial);
    Reply r;
    if (!Call(call, serial, NowMs() + kSendTimeoutMs, r)) {
        Hangup();
        return FALSE;
    }
    return r.type == 2;
}
