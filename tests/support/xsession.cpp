/*
 * Drives and inspects an X display from a test, mostly by running xdotool, xwininfo and xclip
 * through Tool and reading what they print; PopupShown and KeysForLetters speak to the server
 * through Xlib instead. Both ways find the server through DISPLAY, which PrivateDisplay changes
 * for the whole process, so it has to be constructed before the other calls and outlive them.
 * Functions that wait poll a one-shot query with WaitUntil until it holds or the time is up. Keys
 * go to whichever window has the focus and clicks to whichever lies under the pointer, so
 * FocusMainWindow or Click comes before any typing.
 */
#include "xsession.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "tempenv.h"

// The header's extern declarations give these constants external linkage; a const at namespace
// scope would otherwise be private to its source file, and the tests would not link.
const char kNothingCopied[] = "(leer)";
const char kChooserList[] = "_NET_WM_WINDOW_TYPE_COMBO";
const char kMenu[] = "_NET_WM_WINDOW_TYPE_POPUP_MENU";

namespace {

const std::string kDisplaySh = std::string(TOLKARA_TESTS_DIR) + "/support/display.sh";

// display.sh start|stop with its state in the given folder, never on a
// display this process has (start ignores DISPLAY).
RunResult DisplaySh(const std::string &state, std::vector<std::string> args)
{
    RunOptions o;
    o.program = "bash";
    o.args = {kDisplaySh};
    o.args.insert(o.args.end(), args.begin(), args.end());
    o.setEnv = {{"TOLKARA_DISPLAY_STATE", state}};
    o.unsetEnv = {"DISPLAY"};
    o.timeoutMs = 60000;
    return RunProgram(o);
}

std::string FirstLine(const std::string &path)
{
    // A file that cannot be opened or is empty gives "", which the constructor below takes as "no
    // display". The buffer holds 31 characters and the NUL, ample for a display number.
    std::string line;
    if (FILE *f = fopen(path.c_str(), "r")) {
        char buf[32];
        if (fgets(buf, sizeof buf, f))
            line = buf;
        fclose(f);
    }
    if (!line.empty() && line.back() == '\n')
        line.pop_back();
    return line;
}

} // namespace

PrivateDisplay::PrivateDisplay(const char *screen)
{
    std::string tmpl = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") +
                       "/tolkara-xvfb-XXXXXX";
    // mkdtemp writes the folder's real name over the X's in tmpl. state_ is set only once the
    // folder exists, so after a failure here the destructor has nothing to undo.
    if (!mkdtemp(tmpl.data()))
        return;
    state_ = tmpl;
    DisplaySh(state_, {"start", screen});
    // The outcome of the start is judged by this file alone. Without a number display_ stays
    // empty, Ok() is false and the environment is untouched, yet state_ is set, so the destructor
    // still runs the stop and clears the folder.
    std::string number = FirstLine(state_ + "/display");
    if (number.empty())
        return;
    // The flags tell a variable that was unset from one set to an empty string; the destructor
    // must unset the first and restore the second.
    if (const char *d = getenv("DISPLAY")) {
        hadDisplay_ = true;
        oldDisplay_ = d;
    }
    if (const char *a = getenv("XAUTHORITY")) {
        hadAuthority_ = true;
        oldAuthority_ = a;
    }
    display_ = ":" + number;
    setenv("DISPLAY", display_.c_str(), 1);
    setenv("XAUTHORITY", (state_ + "/xauthority").c_str(), 1);
}

PrivateDisplay::~PrivateDisplay()
{
    if (state_.empty())
        return;
    DisplaySh(state_, {"stop"}); // stops the server and removes the folder
    // Removes the folder should it still be there and be empty; if the script has already removed
    // it, the call fails without effect.
    rmdir(state_.c_str());
    // display_ is filled just before the variables are changed, so an empty one means there is
    // nothing to put back.
    if (!display_.empty()) {
        if (hadDisplay_)
            setenv("DISPLAY", oldDisplay_.c_str(), 1);
        else
            unsetenv("DISPLAY");
        if (hadAuthority_)
            setenv("XAUTHORITY", oldAuthority_.c_str(), 1);
        else
            unsetenv("XAUTHORITY");
    }
}

RunResult Tool(std::vector<std::string> args, int timeoutMs)
{
    RunOptions o;
    // args must hold at least the tool's name: args[0] and begin() + 1 are undefined on an empty
    // vector.
    o.program = args[0];
    o.args.assign(args.begin() + 1, args.end());
    o.timeoutMs = timeoutMs;
    return RunProgram(o);
}

namespace {

// The first visible window whose name matches, or "".  Windows the window
// manager never sees (override-redirect: menus, tooltips, pop-overs) are
// skipped: GDK names them after the program ("tolkara"), and xdotool's
// patterns ignore case, so an open menu would pass for a requester.
std::string VisibleWindow(const std::string &namePattern)
{
    // xdotool prints one window id per line. The loop takes them in that order and asks xwininfo
    // about each until one is not override-redirect.
    RunResult r = Tool({"xdotool", "search", "--onlyvisible", "--name", namePattern});
    size_t at = 0;
    while (at < r.out.size()) {
        size_t end = r.out.find('\n', at);
        if (end == std::string::npos)
            end = r.out.size();
        std::string id = r.out.substr(at, end - at);
        at = end + 1;
        if (id.empty())
            continue;
        RunResult info = Tool({"xwininfo", "-id", id});
        if (info.out.find("Override Redirect State: yes") == std::string::npos)
            return id;
    }
    return "";
}

} // namespace

std::string FindWindow(const std::string &namePattern, int waitMs)
{
    std::string id;
    // The lambda stores each attempt in id, so the last one is still there after the wait: the
    // window found, or "" after a time-out.
    WaitUntil([&] { return !(id = VisibleWindow(namePattern)).empty(); }, waitMs, 50);
    return id;
}

std::string FocusMainWindow(const Subprocess *prog)
{
    std::string id;
    // A program that has ended shows no window any more: no need to wait on.
    WaitUntil(
        [&] {
            // Its title in German or, under an English locale, in English.
            id = VisibleWindow("^Tolkara (Übersetzungstool|translation tool)$");
            // A null prog leaves the window and the deadline as the only ends of the wait.
            return !id.empty() || (prog && !prog->Running());
        },
        kWaitMs, 50);
    if (id.empty())
        return id;
    // Without a window manager there is no activation, only the focus;
    // --sync waits until the display has given it.
    Tool({"xdotool", "windowfocus", "--sync", id});
    return id;
}

std::string DisplayWindows()
{
    RunResult r = Tool({"xwininfo", "-root", "-tree"});
    if (!r.started)
        return "(xwininfo could not be run)";
    return r.out + r.err;
}

namespace {

// Who serves display :n, asked of each of its two sockets (the abstract
// one, which clients try first, and the file): the server's process id,
// and whether this test started it.
std::string DisplayOwner(const std::string &n)
{
    std::string d;
    const std::string path = "/tmp/.X11-unix/X" + n;
    for (bool abstract : {true, false}) {
        d += abstract ? "abstract socket @" + path + ": " : "socket file " + path + ": ";
        struct sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        // An abstract name starts with a NUL byte. The address is zeroed above, so writing the
        // path from the second byte on leaves that NUL in place.
        std::memcpy(addr.sun_path + (abstract ? 1 : 0), path.c_str(), path.size());
        // The length must be exact, since every byte it covers belongs to an abstract name,
        // trailing NULs included. For display 7 the path has 17 bytes: with the 2 bytes before
        // sun_path that makes 19 for the file and 20 for the abstract socket.
        socklen_t len = static_cast<socklen_t>(offsetof(struct sockaddr_un, sun_path) + path.size() +
                                               (abstract ? 1 : 0));
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        struct ucred peer {};
        socklen_t peerLen = sizeof peer;
        if (fd < 0 || connect(fd, reinterpret_cast<struct sockaddr *>(&addr), len) != 0) {
            d += std::string("no server (") + std::strerror(errno) + ")\n";
        } else if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &peerLen) == 0) {
            std::string stat = TempEnv::ReadFile("/proc/" + std::to_string(peer.pid) + "/stat");
            // The stat line reads like "4242 (Xvfb) S 4100 ...". The name in parentheses may
            // itself hold a ')', so the last one counts; 4 characters on, past ") S ", stands the
            // parent's id. Text without a ')' gives 0, which is never this process.
            size_t paren = stat.rfind(')');
            pid_t parent = paren == std::string::npos ? 0 : static_cast<pid_t>(std::atoi(stat.c_str() + paren + 4));
            d += "pid " + std::to_string(peer.pid) +
                 (parent == getpid() ? ", started by this test\n" : ", started by another process\n");
        }
        if (fd >= 0)
            close(fd);
    }
    return d;
}

} // namespace

std::string NoWindowReport(Subprocess &prog, const std::string &errFile)
{
    std::string report = "\n--- the program ---\n";
    if (prog.Running()) {
        report += "still runs; ended now\n";
        // The negative id signals the whole process group, so children of the program end too.
        // This has to come before Wait, which would otherwise wait for a program that is still
        // running.
        kill(-prog.Pid(), SIGKILL);
    }
    report += prog.Wait().Describe();
    if (!errFile.empty())
        report += "\n--- " + errFile + " ---\n" + TempEnv::ReadFile(errFile);
    const char *display = getenv("DISPLAY");
    report += "\n--- windows on DISPLAY=" + std::string(display ? display : "") + " ---\n";
    // Only a display without a host name is looked up by its sockets. The screen number is cut
    // off: ":7.0" asks about "7".
    if (display && display[0] == ':')
        report += DisplayOwner(std::string(display + 1).substr(0, std::string(display + 1).find('.')));
    report += DisplayWindows();
    return report;
}

::testing::AssertionResult StartWithWindow(Subprocess &prog, const RunOptions &o, std::string *id,
                                           const std::string &errFile)
{
    id->clear();
    if (!prog.Start(o))
        return ::testing::AssertionFailure() << "the program could not be started: " << prog.Wait().Describe();
    *id = FocusMainWindow(&prog);
    if (id->empty())
        return ::testing::AssertionFailure() << "the window did not appear" << NoWindowReport(prog, errFile);
    return ::testing::AssertionSuccess();
}

std::string SelectionText(const char *selection)
{
    // A failing xclip, as when the selection has no owner, gives "", the same as a selection that
    // holds an empty text.
    RunResult r = Tool({"xclip", "-o", "-selection", selection});
    return r.exitCode == 0 ? r.out : "";
}

bool SetSelection(const char *selection, const std::string &text)
{
    // xclip's outputs go elsewhere, so that the run does not wait for the
    // copy of it that stays behind.
    Tool({"sh", "-c", "printf '%s' \"$0\" | xclip -i -selection \"$1\" >/dev/null 2>&1", text,
          selection});
    return WaitUntil([&] { return SelectionText(selection) == text; });
}

bool SetClipboard(const std::string &text)
{
    return SetSelection("clipboard", text);
}

void StartCopy(const std::string &id, double fx, double fy)
{
    // The marker must be in place before the keys are sent; set later, it could overwrite the
    // copy. The click comes before the keys because it gives the editor the focus they go to.
    SetClipboard(kNothingCopied);
    Click(id, fx, fy);
    Tool({"xdotool", "key", "ctrl+a"});
    Tool({"xdotool", "key", "ctrl+c"});
}

std::string CopyOut(const std::string &id, double fx, double fy, int waitMs)
{
    StartCopy(id, fx, fy);
    std::string got = kNothingCopied;
    WaitUntil(
        [&] {
            got = SelectionText();
            return got != kNothingCopied;
        },
        waitMs, 30);
    return got;
}

bool WaitForSelection(const std::string &want, int waitMs)
{
    return WaitUntil(
        [&] {
            // Pressed anew in each round, because text that is inserted after one Ctrl+A is not
            // part of that selection.
            Tool({"xdotool", "key", "ctrl+a"});
            return SelectionText("primary") == want;
        },
        waitMs, 50);
}

namespace {

// A window that goes away while it is looked at is no error here (Xlib's
// default handler would end the test program).
int IgnoreXError(Display *, XErrorEvent *) { return 0; }

} // namespace

bool PopupShown(const char *windowType)
{
    Display *d = XOpenDisplay(nullptr);
    if (!d)
        return false;
    // The handler holds for the whole process, not just this connection, so the old one is kept
    // and put back below.
    XErrorHandler old = XSetErrorHandler(IgnoreXError);
    // True asks for existing atoms only. None then means that no client has ever named this type,
    // so no window can carry it and the search is skipped.
    Atom typeProp = XInternAtom(d, "_NET_WM_WINDOW_TYPE", True);
    Atom want = XInternAtom(d, windowType, True);
    bool shown = false;
    Window root, parent, *kids = nullptr;
    unsigned int n = 0;
    if (typeProp != None && want != None &&
        XQueryTree(d, DefaultRootWindow(d), &root, &parent, &kids, &n)) {
        // Only direct children of the root are looked at, which is where override-redirect pop-ups
        // lie, as no window manager puts them into a frame.
        for (unsigned int i = 0; i < n && !shown; i++) {
            XWindowAttributes a;
            if (!XGetWindowAttributes(d, kids[i], &a) || a.map_state != IsViewable)
                continue;
            Atom actual = None;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char *data = nullptr;
            if (XGetWindowProperty(d, kids[i], typeProp, 0, 16, False, XA_ATOM, &actual, &format, &count,
                                   &after, &data) == Success &&
                data) {
                // Xlib hands out 32-bit property items as C longs, 8 bytes each on 64-bit systems,
                // so they are read as Atom and not as 32-bit integers. A window may list several
                // types; one match is enough.
                const Atom *types = reinterpret_cast<const Atom *>(data);
                for (unsigned long t = 0; t < count; t++)
                    shown = shown || types[t] == want;
                XFree(data);
            }
        }
        if (kids)
            XFree(kids);
    }
    // Brings in errors still under way while IgnoreXError is in place; after the next line they
    // would reach the old handler.
    XSync(d, False);
    XSetErrorHandler(old);
    XCloseDisplay(d);
    return shown;
}

bool WaitForPopup(const char *windowType, bool shown, int waitMs)
{
    return WaitUntil([&] { return PopupShown(windowType) == shown; }, waitMs);
}

bool KeysForLetters(const std::string &text)
{
    Display *d = XOpenDisplay(nullptr);
    if (!d)
        return false;
    int minCode = 0, maxCode = 0, perCode = 0;
    XDisplayKeycodes(d, &minCode, &maxCode);
    // The map is one flat array with perCode keysyms for each keycode, so the entries of a code
    // start at (code - minCode) * perCode.
    KeySym *map = XGetKeyboardMapping(d, static_cast<KeyCode>(minCode), maxCode - minCode + 1, &perCode);
    bool ok = map != nullptr;
    int next = maxCode; // spare keys are taken from the top down
    for (size_t i = 0; ok && i < text.size();) {
        // One UTF-8 sequence; its keysym is the Latin-1 code or the
        // Unicode one (0x1000000 + the code point).
        unsigned char b = static_cast<unsigned char>(text[i]);
        // The lead byte gives the length, and the mask keeps its payload bits. "ü" is C3 BC:
        // length 2, C3 & 1F = 3, then (3 << 6) | 3C = FC, used as it is. "€" is E2 82 AC and gives
        // 20AC, so its keysym is 10020AC.
        int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        unsigned long cp = len == 1 ? b : b & (0x3F >> (len - 1));
        for (int k = 1; k < len && i + k < text.size(); k++)
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += static_cast<size_t>(len);
        KeySym sym = cp < 0x100 ? cp : 0x1000000 | cp;
        KeySym *end = map + (maxCode - minCode + 1) * perCode;
        if (std::find(map, end, sym) != end)
            continue;
        // A key with nothing on it.
        auto empty = [&](int code) {
            for (int j = 0; j < perCode; j++)
                if (map[(code - minCode) * perCode + j] != NoSymbol)
                    return false;
            return true;
        };
        // next is not moved after a key is used: the entry written to map below makes that key no
        // longer empty, so this loop steps past it for the next letter.
        while (next >= minCode && !empty(next))
            next--;
        if (next < minCode) {
            ok = false;
            break;
        }
        KeySym both[2] = {sym, sym}; // with and without Shift
        XChangeKeyboardMapping(d, next, 2, both, 1);
        // Keeps the local copy in step with the server, so that a letter occurring twice in text
        // is found above and takes no second key.
        map[(next - minCode) * perCode] = sym;
        XSync(d, False);
    }
    if (map)
        XFree(map);
    XCloseDisplay(d);
    return ok;
}

Geometry WindowGeometry(const std::string &id)
{
    Geometry g;
    RunResult r = Tool({"xdotool", "getwindowgeometry", "--shell", id});
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
        // --shell prints lines such as "WIDTH=800"; the number starts behind the '='. Lines with
        // other names are passed over, and a value that is not printed stays 0.
        int v = std::atoi(line.c_str() + line.find('=') + 1);
        if (line.rfind("X=", 0) == 0) g.x = v;
        else if (line.rfind("Y=", 0) == 0) g.y = v;
        else if (line.rfind("WIDTH=", 0) == 0) g.w = v;
        else if (line.rfind("HEIGHT=", 0) == 0) g.h = v;
    }
    return g;
}

void Click(const std::string &id, double fx, double fy)
{
    // Other windows may share the display: keep this one on top.
    Tool({"xdotool", "windowraise", id});
    Geometry g = WindowGeometry(id);
    // The point is relative to the window and cut to whole pixels: 0.25 of a width of 800 is 200.
    // A fraction of 1.0 gives 800, one pixel past the last, so fractions should stay below 1.
    Tool({"xdotool", "mousemove", "--window", id, std::to_string(int(g.w * fx)),
          std::to_string(int(g.h * fy))});
    Tool({"xdotool", "click", "1"});
}

std::vector<std::string> VisibleWindows(const std::string &namePattern)
{
    // Unlike VisibleWindow, this keeps override-redirect windows, so open menus and tooltips whose
    // names match are in the list too.
    RunResult r = Tool({"xdotool", "search", "--onlyvisible", "--name", namePattern});
    std::vector<std::string> ids;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            ids.push_back(line);
    return ids;
}

std::string FocusedWindow()
{
    RunResult r = Tool({"xdotool", "getwindowfocus"});
    return r.out.substr(0, r.out.find('\n'));
}

std::string RootWindowId()
{
    // xwininfo names it in hex; xdotool speaks decimal.
    RunResult r = Tool({"xwininfo", "-root"});
    size_t at = r.out.find("Window id: ");
    if (at == std::string::npos)
        return "";
    // 11 is the length of "Window id: ". strtoul accepts the 0x prefix in base 16 and stops at the
    // blank behind the number: "0x50f (the root window)" gives "1295", which can be compared with
    // FocusedWindow().
    return std::to_string(std::strtoul(r.out.c_str() + at + 11, nullptr, 16));
}
