// The benchmark: Tolkara's figures, each against the floor that the design
// itself sets, measured side by side against the fake service, once on
// 127.0.0.1 directly and once through a slow TLS link of our own.
//
// The figures are one table, kFigures below: each row its name (for
// --only, a comma list), what it measures, its floor and its target; the
// report prints each figure's result beside its floor and target.  On
// loopback the fake service is on 127.0.0.1 (plain http); through the link
// (bench/tls_front.py: TLS with a certificate made at run time, 25 ms each
// way) curl trusts the certificate through CURL_CA_BUNDLE, for the
// program's curl and the floor's alike.  A press is a real click on
// "> Übersetzen <" (XTest) until the end of the window's repaint that
// shows the result (XDamage: the last damage of the burst the click set
// off, in the target editor's rows).  The start figures' floor is the
// same-tree floor (tree_window: a plain GTK 3 program that builds the same
// widget tree by hand, its four combo boxes lists, 106 rows in the target
// one, GDK_GL=disable), to its window mapped.
//
// "The same request": the curl command lines are not rebuilt here but
// recorded.  A calibration pass runs the program (COUNT, then a window run
// with one clicked translation) with a recording stand-in for curl first
// on PATH (bench/record_curl.py), which notes the arguments, the contents
// of any files they name in T: and the standard input (curl's
// configuration with the key, "-K -"), then runs the real curl.  The
// floors replay exactly those arguments and that input with the real
// curl; a second pass through the link records the link's calls.  The
// floor's result file and the program's T: lie on the same file system.
//
// Each figure runs in --rounds rounds; a round is --warmup runs and then
// --runs runs, measured and floor runs alternating, so a change of the
// machine's load hits both.  A round gives the median of each side and
// their ratio or difference; the figure is the median of the rounds'
// results, with their spread (lowest and highest round).
//
// The key is a made-up one, stored as ENVARC:AUTH_KEY (mode 0600) in a
// private scratch folder that also holds T:; it is never on a command line.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>

extern char **environ;

namespace {

struct Options {
    std::string tolkara = BENCH_TOLKARA;
    std::string tree_window = BENCH_TREE_WINDOW;
    std::string fixtures = BENCH_FIXTURES;
    std::string fake = BENCH_FAKE_SERVICE;
    std::string recorder = BENCH_RECORD_CURL;
    std::string front = BENCH_TLS_FRONT;
    int runs = 9;
    int warmup = 2;
    int rounds = 3;
    double delay_ms = 25;
    std::string only; // e.g. "1389" or "2710": the figures to run (10: a 1 before a 0)
};

double Now()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

[[noreturn]] void Die(const std::string &why)
{
    fprintf(stderr, "bench: %s\n", why.c_str());
    exit(2);
}

std::string ReadFile(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void WriteFile(const std::string &path, const std::string &data, mode_t mode)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0)
        Die("cannot write " + path + ": " + strerror(errno));
    fchmod(fd, mode);
    if (write(fd, data.data(), data.size()) != (ssize_t)data.size())
        Die("short write to " + path);
    close(fd);
}

std::string FindOnPath(const std::string &name)
{
    const char *path = getenv("PATH");
    std::stringstream ss(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(ss, dir, ':')) {
        std::string p = (dir.empty() ? "." : dir) + "/" + name;
        if (access(p.c_str(), X_OK) == 0)
            return p;
    }
    return "";
}

// ---- environment of the children ---------------------------------------
class Env {
public:
    Env()
    {
        for (char **e = environ; *e; e++) {
            std::string s(*e);
            size_t eq = s.find('=');
            if (eq != std::string::npos)
                mVars[s.substr(0, eq)] = s.substr(eq + 1);
        }
    }
    void Set(const std::string &k, const std::string &v) { mVars[k] = v; }
    void Unset(const std::string &k) { mVars.erase(k); }
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> out;
        for (auto &kv : mVars)
            out.push_back(kv.first + "=" + kv.second);
        return out;
    }

private:
    std::map<std::string, std::string> mVars;
};

struct Child {
    pid_t pid = -1;
    double start = 0;
};

// Starts argv with the environment, standard input from in_path, output
// and error output into out_path (both /dev/null when empty).
Child Spawn(const std::vector<std::string> &argv, const Env &env,
            const std::string &in_path = "", const std::string &out_path = "",
            const std::string &fd3_path = "")
{
    std::vector<char *> av;
    for (auto &a : argv)
        av.push_back(const_cast<char *>(a.c_str()));
    av.push_back(nullptr);
    std::vector<std::string> lines = env.Lines();
    std::vector<char *> ev;
    for (auto &l : lines)
        ev.push_back(const_cast<char *>(l.c_str()));
    ev.push_back(nullptr);

    int in = open(in_path.empty() ? "/dev/null" : in_path.c_str(), O_RDONLY | O_CLOEXEC);
    int out = open(out_path.empty() ? "/dev/null" : out_path.c_str(),
                   O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (in < 0 || out < 0)
        Die("cannot open the child's streams");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in, 0);
    posix_spawn_file_actions_adddup2(&fa, out, 1);
    posix_spawn_file_actions_adddup2(&fa, out, 2);
    // A configuration read from descriptor 3 ("-K /dev/fd/3"): opened as
    // the child's own descriptor 3.
    if (!fd3_path.empty())
        posix_spawn_file_actions_addopen(&fa, 3, fd3_path.c_str(), O_RDONLY, 0);

    Child c;
    c.start = Now();
    int rc = posix_spawn(&c.pid, av[0], &fa, nullptr, av.data(), ev.data());
    posix_spawn_file_actions_destroy(&fa);
    close(in);
    close(out);
    if (rc != 0)
        Die("cannot start " + argv[0] + ": " + strerror(rc));
    return c;
}

struct Ended {
    double end = 0;
    int status = 0;
    long maxrss_kib = 0;
};

Ended Reap(pid_t pid)
{
    Ended e;
    rusage ru{};
    while (wait4(pid, &e.status, 0, &ru) < 0) {
        if (errno != EINTR)
            Die("wait4 failed");
    }
    e.end = Now();
    e.maxrss_kib = ru.ru_maxrss;
    return e;
}

int ExitCode(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

// ---- the fake service and the link ---------------------------------------
// A helper process that tells its port in its first line ("PORT <n>") and
// ends at the end of its standard input.
class Helper {
public:
    void Start(const std::vector<std::string> &args, const std::string &what)
    {
        int to[2], from[2];
        if (pipe2(to, O_CLOEXEC) || pipe2(from, O_CLOEXEC))
            Die("pipe");
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, to[0], 0);
        posix_spawn_file_actions_adddup2(&fa, from[1], 1);
        std::string py = FindOnPath("python3");
        if (py.empty())
            Die("python3 not found");
        std::vector<std::string> all{py};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char *> av;
        for (auto &a : all)
            av.push_back(const_cast<char *>(a.c_str()));
        av.push_back(nullptr);
        if (posix_spawn(&mPid, av[0], &fa, nullptr, av.data(), environ) != 0)
            Die("cannot start " + what);
        posix_spawn_file_actions_destroy(&fa);
        close(to[0]);
        close(from[1]);
        mTo = to[1];
        mFrom = from[0];
        std::string line = Line();
        if (sscanf(line.c_str(), "PORT %d", &mPort) != 1)
            Die(what + " did not tell its port: " + line);
    }
    void Stop()
    {
        if (mPid < 0)
            return;
        close(mTo); // the end of its input stops it
        int st;
        waitpid(mPid, &st, 0);
        close(mFrom);
        mPid = -1;
    }
    int Port() const { return mPort; }
    // One command of the fake service; returns the lines before "OK".
    std::vector<std::string> Command(const std::string &cmd)
    {
        std::string l = cmd + "\n";
        if (write(mTo, l.data(), l.size()) != (ssize_t)l.size())
            Die("the fake service does not listen");
        std::vector<std::string> lines;
        for (;;) {
            std::string got = Line();
            if (got == "OK")
                return lines;
            if (got.rfind("ERR", 0) == 0 || got.empty())
                Die("the fake service answered " + got + " to " + cmd);
            lines.push_back(got);
        }
    }

private:
    std::string Line()
    {
        std::string line;
        char ch;
        while (read(mFrom, &ch, 1) == 1 && ch != '\n')
            line += ch;
        return line;
    }
    pid_t mPid = -1;
    int mTo = -1, mFrom = -1, mPort = 0;
};

std::string Hex(const std::string &s)
{
    static const char d[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
        out += d[c >> 4];
        out += d[c & 15];
    }
    return out;
}

// How many requests for path the fake service recorded since its last CLEAR.
int RequestsFor(Helper &fake, const std::string &path)
{
    int n = 0;
    for (auto &l : fake.Command("REQUESTS"))
        if (l == "P " + Hex(path))
            n++;
    return n;
}

// When the link last delivered bytes of a reply to a client (the
// monotonic clock, as Now()); 0 when it has not.
double LastReply(Helper &front)
{
    for (auto &l : front.Command("LAST")) {
        double t = 0;
        if (sscanf(l.c_str(), "LAST %lf", &t) == 1)
            return t;
    }
    return 0;
}

// ---- the window, seen and driven from outside ----------------------------
// A window can vanish between its MapNotify and the look at its
// properties (another program's, or one of ours that ended): the request
// then fails with BadWindow, which only means "not the window we wait for".
int IgnoreXError(Display *, XErrorEvent *)
{
    return 0;
}

class Desk {
public:
    bool Open()
    {
        mDpy = XOpenDisplay(nullptr);
        if (!mDpy)
            return false;
        XSetErrorHandler(IgnoreXError);
        int ev, err, maj, min;
        if (!XTestQueryExtension(mDpy, &ev, &err, &maj, &min))
            Die("the display has no XTEST extension");
        if (!XDamageQueryExtension(mDpy, &mDamageEvent, &err))
            Die("the display has no DAMAGE extension");
        if (!XFixesQueryExtension(mDpy, &ev, &err))
            Die("the display has no XFIXES extension");
        XFixesQueryVersion(mDpy, &maj, &min);
        mPidAtom = XInternAtom(mDpy, "_NET_WM_PID", False);
        XSelectInput(mDpy, DefaultRootWindow(mDpy), SubstructureNotifyMask);
        XSync(mDpy, True);
        return true;
    }
    // Before a start: forget earlier events.
    void Reset() { XSync(mDpy, True); }
    // Waits until a top-level window of pid is mapped; returns the time
    // the map was seen (and the window in *win), or 0 when the process
    // ended first or after timeout.
    double WaitMapped(pid_t pid, double timeout_s, Window *win = nullptr)
    {
        double deadline = Now() + timeout_s;
        for (;;) {
            while (XPending(mDpy)) {
                XEvent ev;
                XNextEvent(mDpy, &ev);
                Window mapped = ev.type == MapNotify ? ev.xmap.window : 0;
                if (mapped && !ev.xmap.override_redirect && WindowPid(mapped) == pid) {
                    if (win)
                        *win = mapped;
                    return Now();
                }
                Note(ev);
            }
            siginfo_t si{};
            if (waitid(P_PID, pid, &si, WEXITED | WNOHANG | WNOWAIT) == 0 && si.si_pid == pid)
                return 0; // ended without a window (the caller reaps it)
            double left = deadline - Now();
            if (left <= 0)
                return 0;
            pollfd p{ConnectionNumber(mDpy), POLLIN, 0};
            poll(&p, 1, std::min(5, (int)(left * 1000) + 1));
        }
    }

    // Watches what is painted into win from now on.
    void Watch(Window win)
    {
        Unwatch();
        mWin = win;
        mDamage = XDamageCreate(mDpy, win, XDamageReportNonEmpty);
        mParts = XFixesCreateRegion(mDpy, nullptr, 0);
        mSum = XFixesCreateRegion(mDpy, nullptr, 0);
        XSync(mDpy, False);
    }
    void Unwatch()
    {
        if (mDamage) {
            XDamageDestroy(mDpy, mDamage);
            XFixesDestroyRegion(mDpy, mParts);
            XFixesDestroyRegion(mDpy, mSum);
        }
        mDamage = 0;
        mWin = 0;
        XSync(mDpy, True);
    }

    // Handles events until nothing was painted for quiet_s seconds (or
    // max_s have passed).  Returns the time of the last paint seen, or 0
    // when there was none; the painted area adds up in PaintedArea().
    double WaitQuiet(double quiet_s, double max_s)
    {
        double start = Now(), last = 0;
        mLastPaint = 0;
        for (;;) {
            XSync(mDpy, False);
            while (XPending(mDpy)) {
                XEvent ev;
                XNextEvent(mDpy, &ev);
                Note(ev);
            }
            if (mLastPaint > last)
                last = mLastPaint;
            double now = Now();
            double since = now - (last ? last : start);
            if (since >= quiet_s || now - start >= max_s)
                return last;
            pollfd p{ConnectionNumber(mDpy), POLLIN, 0};
            poll(&p, 1, std::max(1, (int)((quiet_s - since) * 1000)));
        }
    }
    // The area painted since the last ClearArea, in pixels.
    long PaintedArea()
    {
        int n = 0;
        XRectangle *r = XFixesFetchRegion(mDpy, mSum, &n);
        long area = 0;
        for (int i = 0; i < n; i++)
            area += (long)r[i].width * r[i].height;
        if (r)
            XFree(r);
        return area;
    }
    void ClearArea() { XFixesSetRegion(mDpy, mSum, nullptr, 0); }
    // The rows of the window (in pixels) whose paints LastBandPaint tells.
    void SetBand(int top, int bottom)
    {
        mBandTop = top;
        mBandBottom = bottom;
        mLastBandPaint = 0;
    }
    double LastBandPaint() const { return mLastBandPaint; }

    bool Geometry(Window win, int &x, int &y, int &w, int &h)
    {
        XWindowAttributes a;
        if (!XGetWindowAttributes(mDpy, win, &a))
            return false;
        Window child;
        XTranslateCoordinates(mDpy, win, DefaultRootWindow(mDpy), 0, 0, &x, &y, &child);
        w = a.width;
        h = a.height;
        return true;
    }
    // Moves the pointer to the fraction fx, fy of win and lets the hover's
    // repaint pass.
    void Move(Window win, double fx, double fy)
    {
        int x = 0, y = 0, w = 0, h = 0;
        Geometry(win, x, y, w, h);
        XTestFakeMotionEvent(mDpy, -1, x + (int)(w * fx), y + (int)(h * fy), 0);
        XSync(mDpy, False);
        WaitQuiet(0.05, 1);
    }
    // A real click (XTest) where the pointer is; returns the time just
    // before the button went down.
    double Click()
    {
        double t = Now();
        XTestFakeButtonEvent(mDpy, 1, True, 0);
        XTestFakeButtonEvent(mDpy, 1, False, 0);
        XFlush(mDpy);
        return t;
    }
    // Types text (lower-case letters and blanks) as real key presses.
    void Type(Window win, const std::string &text)
    {
        XSetInputFocus(mDpy, win, RevertToParent, CurrentTime);
        for (char c : text) {
            char name[2] = {c, 0};
            KeySym sym = c == ' ' ? XK_space : XStringToKeysym(name);
            KeyCode code = XKeysymToKeycode(mDpy, sym);
            if (!code)
                Die(std::string("no key for '") + c + "'");
            XTestFakeKeyEvent(mDpy, code, True, 0);
            XTestFakeKeyEvent(mDpy, code, False, 0);
            XSync(mDpy, False);
            usleep(2000);
        }
    }
    void Raise(Window win)
    {
        XRaiseWindow(mDpy, win);
        XSync(mDpy, False);
    }

private:
    void Note(const XEvent &ev)
    {
        if (mDamage && ev.type == mDamageEvent + XDamageNotify) {
            auto &d = reinterpret_cast<const XDamageNotifyEvent &>(ev);
            if (d.damage == mDamage) {
                mLastPaint = Now();
                XDamageSubtract(mDpy, mDamage, None, mParts);
                XFixesUnionRegion(mDpy, mSum, mSum, mParts);
                if (mBandTop < mBandBottom) {
                    int n = 0;
                    XRectangle *r = XFixesFetchRegion(mDpy, mParts, &n);
                    for (int i = 0; i < n; i++)
                        if (r[i].y < mBandBottom && r[i].y + r[i].height > mBandTop)
                            mLastBandPaint = mLastPaint;
                    if (r)
                        XFree(r);
                }
            }
        }
    }
    long WindowPid(Window w)
    {
        Atom type;
        int format;
        unsigned long n, after;
        unsigned char *data = nullptr;
        long pid = -1;
        if (XGetWindowProperty(mDpy, w, mPidAtom, 0, 1, False, XA_CARDINAL, &type,
                               &format, &n, &after, &data) == Success &&
            data && n == 1 && format == 32)
            pid = *reinterpret_cast<long *>(data);
        if (data)
            XFree(data);
        return pid;
    }
    Display *mDpy = nullptr;
    Atom mPidAtom = 0;
    int mDamageEvent = 0;
    Window mWin = 0;
    Damage mDamage = 0;
    XserverRegion mParts = 0, mSum = 0;
    double mLastPaint = 0;
    int mBandTop = 0, mBandBottom = 0;
    double mLastBandPaint = 0;
};

// Where the program's window is clicked, as fractions of the window (the
// default, vertical arrangement): the source editor and the button.
const double kSourceX = 0.5, kSourceY = 0.35;
const double kButtonX = 0.83, kButtonY = 0.63;
// Where the target editor begins, as a fraction of the window's height.
const double kTargetTop = 0.68;
const char kTyped[] = "hallo welt";

// A window run of the real program with text typed into its source editor.
struct Session {
    Child child;
    Window win = 0;
    double mapped = 0;
    int w = 0, h = 0;
};

bool StartSession(Desk &scr, const std::vector<std::string> &argv, const Env &env,
                  Session &s, std::string &why)
{
    scr.Reset();
    s.child = Spawn(argv, env);
    s.mapped = scr.WaitMapped(s.child.pid, 30, &s.win);
    if (!s.mapped) {
        why = "the window did not appear";
        return false;
    }
    scr.Watch(s.win);
    scr.WaitQuiet(0.15, 5); // the first frames
    int x = 0, y = 0;
    scr.Geometry(s.win, x, y, s.w, s.h);
    scr.Raise(s.win);
    scr.Move(s.win, kSourceX, kSourceY);
    scr.Click();
    scr.WaitQuiet(0.1, 5);
    scr.Type(s.win, kTyped);
    scr.WaitQuiet(0.15, 5);
    return true;
}

// One press of the button; returns its duration in seconds, from the click
// to the last paint of the target editor (the result shown), or 0 when no
// translate request reached the service.  The press is over when the
// service has had the request and nothing was painted for 0.2 s.  With
// awaitPaint (an empty target editor before the press, so its first paint
// is the result's) it is over only after the target editor was painted at
// all: a reply that takes the program longer than 0.2 s to lay out
// would otherwise end the press before its paint.
double Press(Desk &scr, Helper &fake, Session &s, long *area = nullptr, bool awaitPaint = false,
             double *paintedAt = nullptr)
{
    fake.Command("CLEAR");
    scr.Move(s.win, kButtonX, kButtonY);
    scr.ClearArea();
    scr.SetBand((int)(s.h * kTargetTop), s.h);
    double t0 = scr.Click();
    int asked = 0;
    for (double end = t0 + 20; asked == 0 && Now() < end;) {
        scr.WaitQuiet(0.2, 20);
        asked = RequestsFor(fake, "/v2/translate");
    }
    for (double end = Now() + 20; awaitPaint && scr.LastBandPaint() == 0 && Now() < end;)
        scr.WaitQuiet(0.02, 20);
    scr.WaitQuiet(0.2, 20);
    double last = scr.LastBandPaint();
    if (area)
        *area = scr.PaintedArea();
    if (paintedAt)
        *paintedAt = last;
    scr.SetBand(0, 0);
    if (asked != 1 || last == 0)
        return 0;
    return last - t0;
}

Ended EndSession(Desk &scr, Session &s)
{
    scr.Unwatch();
    kill(s.child.pid, SIGTERM); // the break signal closes the window
    return Reap(s.child.pid);
}

// ---- recorded curl requests --------------------------------------------
struct CurlCall {
    std::vector<std::string> argv;               // without argv[0]
    std::map<std::string, std::string> files;    // path -> content
    std::string stdin_data;
    std::string fd3_data; // what it read on descriptor 3 ("-K /dev/fd/3")
    // The request's path, from its address on the command line or, where
    // the whole request came through the pipe (COUNT's), in its
    // configuration: url = "...".
    std::string Path() const
    {
        for (auto &a : argv)
            if (a.find("/v2/") != std::string::npos)
                return a.substr(a.find("/v2/"));
        for (const std::string *conf : {&stdin_data, &fd3_data}) {
            size_t at = conf->find("/v2/");
            if (at != std::string::npos)
                return conf->substr(at, conf->find_first_of("\"' \t\r\n", at) - at);
        }
        return "";
    }
};

std::string Unhex(const std::string &h)
{
    std::string out;
    if (h == "-")
        return out;
    for (size_t i = 0; i + 1 < h.size(); i += 2)
        out += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
    return out;
}

// record_curl.py writes one block a call: "CALL", "A <hex>" per argument,
// "F <hex path> <hex content>" per file, "I <hex stdin>", "C <hex
// descriptor 3>" when it read one, "END".
std::vector<CurlCall> ReadRecord(const std::string &path)
{
    std::vector<CurlCall> calls;
    std::ifstream f(path);
    std::string line;
    CurlCall cur;
    while (std::getline(f, line)) {
        std::istringstream ls(line);
        std::string tag, a, b;
        ls >> tag >> a >> b;
        if (tag == "CALL")
            cur = CurlCall();
        else if (tag == "A")
            cur.argv.push_back(Unhex(a));
        else if (tag == "F")
            cur.files[Unhex(a)] = Unhex(b);
        else if (tag == "I")
            cur.stdin_data = Unhex(a);
        else if (tag == "C")
            cur.fd3_data = Unhex(a);
        else if (tag == "END")
            calls.push_back(cur);
    }
    return calls;
}

// ---- statistics and the table ------------------------------------------
double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// ---- the figures -------------------------------------------------------
enum class Kind {
    ratio,      // the program's median over the floor's
    difference, // the program's median less the floor's
    absolute,   // no floor: the program's own median
};

struct Bench;
struct Figure;

// One row of the table of figures: its name (for --only), what it
// measures, its floor, the target and how it is run.
struct FigureDef {
    const char *name;
    const char *measures;
    const char *floor; // "" for an absolute figure
    Kind kind;
    double target; // the result must not exceed it
    const char *unit;
    bool link; // needs the TLS link
    void (*run)(Bench &, Figure &);
};

// One figure's rounds: the medians of both sides, and the result of each.
struct Figure {
    explicit Figure(const FigureDef &d) : def(d) {}
    const FigureDef &def;
    std::vector<double> measured, floor, result; // one a round
    bool valid = true;
    std::string note; // printed under the table

    void AddRound(const std::vector<double> &m, const std::vector<double> &f)
    {
        double mm = Median(m), fm = Median(f);
        measured.push_back(mm);
        floor.push_back(fm);
        result.push_back(def.kind == Kind::absolute ? mm : def.kind == Kind::ratio ? mm / fm : mm - fm);
        if (def.kind == Kind::absolute)
            printf("  %s round %zu: %s\n", def.name, result.size(), Show(result.back()).c_str());
        else
            printf("  %s round %zu: %.2f %s against %.2f %s: %s\n", def.name, result.size(), mm,
                   def.unit, fm, def.unit, Show(result.back()).c_str());
        fflush(stdout);
    }
    std::string Show(double v) const
    {
        char b[48];
        if (def.kind == Kind::ratio)
            snprintf(b, sizeof b, "%.3fx", v);
        else if (def.kind == Kind::absolute)
            snprintf(b, sizeof b, "%.2f %s", v, def.unit);
        else
            snprintf(b, sizeof b, "%+.2f %s", v, def.unit);
        return b;
    }
    std::string Target() const
    {
        char b[32];
        if (def.kind == Kind::ratio)
            snprintf(b, sizeof b, "<= %.2fx", def.target);
        else if (def.kind == Kind::absolute)
            snprintf(b, sizeof b, "<= %g %s", def.target, def.unit);
        else
            snprintf(b, sizeof b, "<= %+g %s", def.target, def.unit);
        return b;
    }
    bool Met() const { return Median(result) <= def.target; }
};

// Everything the figures share: the options, the children's environments,
// the fake service and the link, the display, the recorded curl calls.
struct Bench {
    Options opt;
    std::string curl;
    std::string scratch, runtime, kept;
    std::string list106, list250;
    Env env, floor_env, link_env;
    std::string server, link_server;
    Helper fake, front;
    Desk scr;
    std::map<std::string, CurlCall> calls, link_calls;
    int total = 0; // runs a round, warm-up included

    // Replays one recorded call with the real curl, on loopback or through
    // the link; returns its duration in seconds.
    double RunCurl(const std::string &path, bool link, double *ended = nullptr)
    {
        const std::map<std::string, CurlCall> &from = link ? link_calls : calls;
        auto it = from.find(path);
        if (it == from.end())
            Die("no recorded curl call for " + path);
        const CurlCall &cc = it->second;
        for (auto &f : cc.files)
            WriteFile(f.first, f.second, 0600);
        const std::string in = runtime + "/floor.in", out = runtime + "/floor.out";
        WriteFile(in, cc.stdin_data, 0600);
        // The warm request's configuration came on descriptor 3: the bare
        // curl reads the same from a file there (its body, the same
        // request's, on its standard input).
        const std::string conf = cc.fd3_data.empty() ? "" : runtime + "/floor.conf";
        if (!conf.empty())
            WriteFile(conf, cc.fd3_data, 0600);
        std::vector<std::string> av{curl};
        av.insert(av.end(), cc.argv.begin(), cc.argv.end());
        Child c = Spawn(av, link ? link_env : env, in, out, conf);
        Ended e = Reap(c.pid);
        if (ExitCode(e.status) != 0)
            Die("the bare curl failed for " + path + ": " + ReadFile(out));
        if (ended)
            *ended = e.end;
        return e.end - c.start;
    }
    const std::string &Server(bool link) const { return link ? link_server : server; }
    const Env &EnvFor(bool link) const { return link ? link_env : env; }

    // One start of the program with the given kept list, to its window
    // mapped, in seconds; 0 when no window appeared.
    double StartOnce(bool link, const std::string &keptList)
    {
        WriteFile(kept, keptList, 0600);
        scr.Reset();
        Child c = Spawn({opt.tolkara, Server(link)}, EnvFor(link));
        double mapped = scr.WaitMapped(c.pid, 30);
        kill(c.pid, SIGTERM); // the break signal closes the window
        Reap(c.pid);
        return mapped ? mapped - c.start : 0;
    }
    // The same-tree floor, to its window mapped.
    double TreeOnce()
    {
        scr.Reset();
        Child w = Spawn({opt.tree_window, "106"}, floor_env);
        double mapped = scr.WaitMapped(w.pid, 30);
        Reap(w.pid);
        return mapped ? mapped - w.start : 0;
    }

    // Measurements that give more than one figure are made once and kept
    // (the press through the link and the paint after its reply; the
    // largest reply's time and peak).
    struct Kept {
        bool done = false, valid = true;
        std::vector<std::vector<double>> a, b, c, d; // per round
        std::string note;
    };
    std::map<std::string, Kept> made;
};

// Rounds of runs: run(i, m, f) makes run i (of total, warm-up first) and
// adds the program's and the floor's value to m and f after the warm-up;
// false ends the figure as not measured.
template <typename Run>
void Rounds(Bench &b, Figure &fig, Run run)
{
    for (int r = 0; r < b.opt.rounds && fig.valid; r++) {
        std::vector<double> m, f;
        for (int i = 0; i < b.total && fig.valid; i++) {
            std::vector<double> *mm = i >= b.opt.warmup ? &m : nullptr;
            std::vector<double> *ff = i >= b.opt.warmup ? &f : nullptr;
            if (!run(mm, ff))
                fig.valid = false;
        }
        if (fig.valid)
            fig.AddRound(m, f);
    }
}

void Put(std::vector<double> *v, double x)
{
    if (v)
        v->push_back(x);
}

// tolkara COUNT against one bare curl usage request.
void CountFigure(Bench &b, Figure &fig)
{
    const bool link = fig.def.link;
    Rounds(b, fig, [&](std::vector<double> *m, std::vector<double> *f) {
        // Its output into a file, as the bare curl's: on /dev/null no one
        // would see it, and the program would show it in a requester.
        Child c = Spawn({b.opt.tolkara, "COUNT", b.Server(link)}, b.EnvFor(link), "",
                        b.runtime + "/count.out");
        Ended e = Reap(c.pid);
        if (ExitCode(e.status) != 20)
            Die("tolkara COUNT ended with " + std::to_string(ExitCode(e.status)));
        double fl = b.RunCurl("/v2/usage", link);
        Put(m, (e.end - c.start) * 1e3);
        Put(f, fl * 1e3);
        return true;
    });
}

// Presses in one window a round, against the bare curl translate on the
// same link; kept under key with the press times, the floors, and
// (through the link only) the time from the link's last byte of the reply
// to the result's last paint and from its last byte of the bare curl's
// reply to that curl's end.  fixture: the service's reply for the presses ("" the
// default one).
Bench::Kept &Presses(Bench &b, const std::string &key, bool link, const std::string &fixture)
{
    Bench::Kept &k = b.made[key];
    if (k.done)
        return k;
    k.done = true;
    if (!fixture.empty())
        b.fake.Command("REPLY /v2/translate " + fixture);
    std::vector<double> areas;
    double window_area = 0;
    for (int r = 0; r < b.opt.rounds && k.valid; r++) {
        Session s;
        std::string why;
        if (!StartSession(b.scr, {b.opt.tolkara, b.Server(link)}, b.EnvFor(link), s, why)) {
            fprintf(stderr, "%s: %s\n", key.c_str(), why.c_str());
            k.valid = false;
            EndSession(b.scr, s);
            break;
        }
        window_area = (double)s.w * s.h;
        std::vector<double> m, f, after, curlAfter;
        for (int i = 0; i < b.total; i++) {
            long area = 0;
            double paintedAt = 0;
            double d = Press(b.scr, b.fake, s, &area, false, &paintedAt);
            if (d == 0) {
                fprintf(stderr, "%s: a click sent no translation\n", key.c_str());
                k.valid = false;
                break;
            }
            double replied = link ? LastReply(b.front) : 0;
            double curlEnded = 0;
            double fl = b.RunCurl("/v2/translate", link, &curlEnded);
            if (i >= b.opt.warmup) {
                m.push_back(d * 1e3);
                f.push_back(fl * 1e3);
                after.push_back((paintedAt - replied) * 1e3);
                areas.push_back(area);
                if (link)
                    curlAfter.push_back((curlEnded - LastReply(b.front)) * 1e3);
            }
        }
        EndSession(b.scr, s);
        if (k.valid) {
            k.a.push_back(m);
            k.b.push_back(f);
            k.c.push_back(after);
            k.d.push_back(curlAfter);
        }
    }
    if (!fixture.empty())
        b.fake.Command("RESET");
    if (!areas.empty()) {
        char t[160];
        snprintf(t, sizeof t, "a press repaints median %.0f px, %.1f%% of the window's %.0f px",
                 Median(areas), 100 * Median(areas) / window_area, window_area);
        k.note = t;
    }
    return k;
}

void FromKept(Figure &fig, const Bench::Kept &k, bool paintAfterReply)
{
    fig.valid = k.valid;
    fig.note = k.note;
    for (size_t r = 0; k.valid && r < k.a.size(); r++) {
        if (paintAfterReply)
            fig.AddRound(k.c[r], k.d[r]);
        else
            fig.AddRound(k.a[r], k.b[r]);
    }
}

void PressFigure(Bench &b, Figure &fig)
{
    FromKept(fig, Presses(b, fig.def.link ? "press-link" : "press", fig.def.link, ""), false);
}

void PaintAfterReplyFigure(Bench &b, Figure &fig)
{
    FromKept(fig, Presses(b, "press-link", true, ""), true);
}

void Press5000Figure(Bench &b, Figure &fig)
{
    FromKept(fig, Presses(b, "press-5000", false, "reply_5000"), false);
}

// Start-up to the mapped window against the same-tree floor; late: the
// service holds the list back 5 s.
void StartFigure(Bench &b, Figure &fig, int lateMs)
{
    if (lateMs)
        b.fake.Command("DELAY " + std::to_string(lateMs));
    Rounds(b, fig, [&](std::vector<double> *m, std::vector<double> *f) {
        double a = b.StartOnce(fig.def.link, b.list106), t = b.TreeOnce();
        if (a == 0 || t == 0) {
            fprintf(stderr, "%s: a window did not appear\n", fig.def.name);
            return false;
        }
        Put(m, a * 1e3);
        Put(f, t * 1e3);
        return true;
    });
    if (lateMs)
        b.fake.Command("DELAY 0");
}
void StartNowFigure(Bench &b, Figure &fig) { StartFigure(b, fig, 0); }
void StartLateFigure(Bench &b, Figure &fig) { StartFigure(b, fig, 5000); }

// 250 kept rows against 106 (the program both times).
void RowsFigure(Bench &b, Figure &fig)
{
    Rounds(b, fig, [&](std::vector<double> *m, std::vector<double> *f) {
        double a = b.StartOnce(false, b.list250), c = b.StartOnce(false, b.list106);
        if (a == 0 || c == 0) {
            fprintf(stderr, "%s: a window did not appear\n", fig.def.name);
            return false;
        }
        Put(m, a * 1e3);
        Put(f, c * 1e3);
        return true;
    });
}

// Peak resident set after one clicked translation, against the same-tree
// floor's.
void MemoryFigure(Bench &b, Figure &fig)
{
    Rounds(b, fig, [&](std::vector<double> *m, std::vector<double> *f) {
        WriteFile(b.kept, b.list106, 0600);
        Session s;
        std::string why;
        bool ok = StartSession(b.scr, {b.opt.tolkara, b.server}, b.env, s, why) &&
                  Press(b.scr, b.fake, s) > 0;
        Ended e = EndSession(b.scr, s);
        Child w = Spawn({b.opt.tree_window, "106"}, b.floor_env);
        Ended we = Reap(w.pid);
        if (!ok) {
            fprintf(stderr, "%s: %s\n", fig.def.name, why.empty() ? "no translation" : why.c_str());
            return false;
        }
        Put(m, e.maxrss_kib / 1024.0);
        Put(f, we.maxrss_kib / 1024.0);
        return true;
    });
}

// The largest accepted reply, each run a fresh window (the peak is the
// process's), its target editor empty, so the first paint there after the
// click is the reply's: the time to it and the run's peak, kept.
Bench::Kept &Largest(Bench &b, const std::string &fixture)
{
    Bench::Kept &k = b.made[fixture];
    if (k.done)
        return k;
    k.done = true;
    b.fake.Command("REPLY /v2/translate " + fixture);
    for (int r = 0; r < b.opt.rounds && k.valid; r++) {
        std::vector<double> ms, mib;
        for (int i = 0; i < b.total; i++) {
            WriteFile(b.kept, b.list106, 0600);
            Session s;
            std::string why;
            double d = StartSession(b.scr, {b.opt.tolkara, b.server}, b.env, s, why)
                           ? Press(b.scr, b.fake, s, nullptr, true)
                           : 0;
            Ended e = EndSession(b.scr, s);
            if (d == 0) {
                fprintf(stderr, "%s: %s\n", fixture.c_str(),
                        why.empty() ? "the reply was not shown" : why.c_str());
                k.valid = false;
                break;
            }
            if (i >= b.opt.warmup) {
                ms.push_back(d * 1e3);
                mib.push_back(e.maxrss_kib / 1024.0);
            }
        }
        if (k.valid) {
            k.a.push_back(ms);
            k.b.push_back(mib);
        }
    }
    b.fake.Command("RESET");
    return k;
}

void LargestShown(Bench &b, Figure &fig, const std::string &fixture)
{
    const Bench::Kept &k = Largest(b, fixture);
    fig.valid = k.valid;
    for (auto &round : k.a)
        fig.AddRound(round, {});
}
void LargestPeak(Bench &b, Figure &fig, const std::string &fixture)
{
    const Bench::Kept &k = Largest(b, fixture);
    fig.valid = k.valid;
    for (auto &round : k.b)
        fig.AddRound(round, {});
}
void LargestWordsShown(Bench &b, Figure &fig) { LargestShown(b, fig, "reply_largest_words"); }
void LargestWordsPeak(Bench &b, Figure &fig) { LargestPeak(b, fig, "reply_largest_words"); }
void LargestWordShown(Bench &b, Figure &fig) { LargestShown(b, fig, "reply_largest_word"); }
void LargestWordPeak(Bench &b, Figure &fig) { LargestPeak(b, fig, "reply_largest_word"); }

// tolkara TEXT=... handing its text to the window that runs, on a session
// bus of the benchmark's own (dbus-daemon): the whole process of the
// second start.  Each run's text is a new one, and the window's
// translation of it is waited for before the next run.
void HandOverFigure(Bench &b, Figure &fig)
{
    std::string daemon = FindOnPath("dbus-daemon"), send = FindOnPath("dbus-send");
    if (daemon.empty() || send.empty()) {
        fprintf(stderr, "%s: dbus-daemon and dbus-send are needed\n", fig.def.name);
        fig.valid = false;
        return;
    }
    const std::string addrFile = b.scratch + "/bus.address";
    Child bus = Spawn({daemon, "--session", "--nofork", "--nopidfile", "--print-address=1"}, b.env,
                      "", addrFile);
    std::string address;
    for (double end = Now() + 10; address.empty() && Now() < end; usleep(10000)) {
        std::string got = ReadFile(addrFile);
        if (got.find('\n') != std::string::npos)
            address = got.substr(0, got.find('\n'));
    }
    Env env = b.env;
    env.Set("DBUS_SESSION_BUS_ADDRESS", address);
    b.scr.Reset();
    Child holder = Spawn({b.opt.tolkara, b.server}, env);
    bool held = !address.empty() && b.scr.WaitMapped(holder.pid, 30) != 0;
    // The window takes the name right after its map.
    const std::string owned = b.scratch + "/bus.owned";
    for (double end = Now() + 10; held && Now() < end; usleep(10000)) {
        Child q = Spawn({send, "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                         "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                         "string:org.example.tolkara"},
                        env, "", owned);
        Reap(q.pid);
        if (ReadFile(owned).find("boolean true") != std::string::npos)
            break;
    }
    if (!held) {
        fprintf(stderr, "%s: the window did not appear\n", fig.def.name);
        fig.valid = false;
    }
    int n = 0;
    if (fig.valid) {
        b.fake.Command("CLEAR");
        Rounds(b, fig, [&](std::vector<double> *m, std::vector<double> *) {
            Child c = Spawn({b.opt.tolkara, b.server, "TEXT=Hallo " + std::to_string(++n)}, env);
            Ended e = Reap(c.pid);
            if (ExitCode(e.status) != 0) {
                fprintf(stderr, "%s: the start ended with %d\n", fig.def.name, ExitCode(e.status));
                return false;
            }
            Put(m, (e.end - c.start) * 1e3);
            for (double end = Now() + 20; RequestsFor(b.fake, "/v2/translate") < n && Now() < end;)
                usleep(2000);
            b.scr.WaitQuiet(0.05, 5); // the window's translation shown
            return RequestsFor(b.fake, "/v2/translate") == n;
        });
    }
    kill(holder.pid, SIGTERM);
    Reap(holder.pid);
    kill(bus.pid, SIGTERM);
    Reap(bus.pid);
}

// The table of figures, in the order they run and are reported.  The
// press's floor is a bare curl on the same link; the start's the
// same-tree floor (bench/tree_window.cpp: the window's widget tree built
// by hand in a plain GTK 3 program, its combo boxes lists, 106 target rows).
const FigureDef kFigures[] = {
    {"count", "tolkara COUNT, the whole process", "one bare curl usage request", Kind::ratio, 1.10,
     "ms", false, CountFigure},
    {"press", "a click on \"> Übersetzen <\" until the repaint that shows the result",
     "one bare curl translate request", Kind::difference, -3.0, "ms", false, PressFigure},
    {"press-5000", "as press, the service's reply 5000 characters (fixture reply_5000)",
     "one bare curl translate request with the same reply", Kind::difference, 3.0, "ms", false,
     Press5000Figure},
    {"start", "process start until the window is mapped (106 kept rows)",
     "the same-tree floor until its window is mapped", Kind::ratio, 1.05, "ms", false,
     StartNowFigure},
    {"memory", "peak resident set after one typed and clicked translation",
     "the same-tree floor's peak resident set", Kind::difference, 1.0, "MiB", false, MemoryFigure},
    {"count-link", "as count, through the link", "one bare curl usage request through the link",
     Kind::ratio, 1.10, "ms", true, CountFigure},
    {"press-link", "as press, through the link", "one bare curl translate request through the link",
     Kind::ratio, 0.60, "ms", true, PressFigure},
    {"paint-after-reply", "the link's last byte of the reply until the repaint that shows the result "
                          "(the presses of press-link)",
     "the link's last byte of the bare curl's reply until that curl has ended", Kind::difference, 3.0,
     "ms", true, PaintAfterReplyFigure},
    {"start-link", "as start, the program's list request through the link",
     "the same-tree floor until its window is mapped", Kind::ratio, 1.05, "ms", true, StartNowFigure},
    {"start-late", "as start while the service holds the list back 5 s",
     "the same-tree floor until its window is mapped", Kind::ratio, 1.05, "ms", false,
     StartLateFigure},
    {"rows", "as start with 250 kept rows", "as start with 106 kept rows (the program both times)",
     Kind::difference, 5.0, "ms", false, RowsFigure},
    {"handover", "tolkara TEXT=... handing its text to the running window, the whole process",
     "", Kind::absolute, 8.0, "ms", false, HandOverFigure},
    {"largest-words", "the largest accepted reply, 128 KiB of words: click until it is shown", "",
     Kind::absolute, 500, "ms", false, LargestWordsShown},
    {"largest-words-rss", "the peak resident set of those runs", "", Kind::absolute, 100, "MiB",
     false, LargestWordsPeak},
    {"largest-word", "the largest accepted reply, one 128 KiB word: click until it is shown", "",
     Kind::absolute, 500, "ms", false, LargestWordShown},
    {"largest-word-rss", "the peak resident set of those runs", "", Kind::absolute, 100, "MiB",
     false, LargestWordPeak},
};

void PrintTable(const std::vector<Figure> &figs, int rounds, int runs)
{
    printf("\n%d rounds of %d runs (after the warm-up runs); in each round measured and floor "
           "runs alternate.  Result: the median of the rounds (their spread in brackets).\n",
           rounds, runs);
    printf("%-18s %-16s %-30s %-11s %-11s %-12s %s\n", "figure", "result", "(spread)", "program",
           "floor", "target", "met");
    for (auto &f : figs) {
        if (!f.valid || f.result.empty()) {
            printf("%-18s %s\n", f.def.name, "not measured (see above)");
            continue;
        }
        auto lo = std::min_element(f.result.begin(), f.result.end());
        auto hi = std::max_element(f.result.begin(), f.result.end());
        char prog[32], fl[32];
        snprintf(prog, sizeof prog, "%.2f %s", Median(f.measured), f.def.unit);
        if (f.def.kind == Kind::absolute)
            snprintf(fl, sizeof fl, "-");
        else
            snprintf(fl, sizeof fl, "%.2f %s", Median(f.floor), f.def.unit);
        std::string spread = "(" + f.Show(*lo) + " .. " + f.Show(*hi) + ")";
        printf("%-18s %-16s %-30s %-11s %-11s %-12s %s\n", f.def.name, f.Show(Median(f.result)).c_str(),
               spread.c_str(), prog, fl, f.Target().c_str(), f.Met() ? "yes" : "NO");
    }
    printf("\n");
    for (auto &f : figs) {
        printf("%s: %s; floor: %s\n", f.def.name, f.def.measures,
               *f.def.floor ? f.def.floor : "none (absolute)");
        if (!f.note.empty())
            printf("  %s\n", f.note.c_str());
    }
}

void ListFigures()
{
    for (auto &d : kFigures) {
        Figure f(d);
        printf("%-18s %-12s %s\n%-18s %-12s floor: %s\n", d.name, f.Target().c_str(), d.measures, "",
               "", *d.floor ? d.floor : "none (absolute)");
    }
}

void Usage()
{
    fprintf(stderr,
            "usage: bench_runner [--runs N] [--warmup N] [--rounds N] [--delay-ms MS] "
            "[--only NAME[,NAME...]] [--list]\n"
            "  --list prints the figures' names, targets and floors.\n"
            "  Needs DISPLAY (scripts/bench.sh starts Xvfb), python3 and openssl.\n");
    exit(2);
}

// The figures --only names (all of them without it), in the table's order.
std::vector<const FigureDef *> Chosen(const std::string &only)
{
    std::vector<std::string> names;
    std::stringstream ss(only);
    for (std::string n; std::getline(ss, n, ',');)
        if (!n.empty())
            names.push_back(n);
    for (auto &n : names) {
        bool known = false;
        for (auto &d : kFigures)
            known = known || n == d.name;
        if (!known) {
            fprintf(stderr, "bench: no figure named \"%s\"; the figures:\n", n.c_str());
            ListFigures();
            exit(2);
        }
    }
    std::vector<const FigureDef *> out;
    for (auto &d : kFigures)
        if (names.empty() || std::find(names.begin(), names.end(), d.name) != names.end())
            out.push_back(&d);
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    Bench b;
    Options &opt = b.opt;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc)
                Usage();
            return argv[++i];
        };
        if (a == "--runs")
            opt.runs = std::max(1, atoi(next().c_str()));
        else if (a == "--warmup")
            opt.warmup = std::max(1, atoi(next().c_str()));
        else if (a == "--rounds")
            opt.rounds = std::max(1, atoi(next().c_str()));
        else if (a == "--delay-ms")
            opt.delay_ms = std::max(0.0, atof(next().c_str()));
        else if (a == "--only")
            opt.only = next();
        else if (a == "--list") {
            ListFigures();
            return 0;
        } else
            Usage();
    }
    const std::vector<const FigureDef *> chosen = Chosen(opt.only);
    bool want_link = false;
    for (auto *d : chosen)
        want_link = want_link || d->link;

    // The kept language list the program shows before the service's:
    // written before each start that needs it (the list that comes
    // afterwards replaces it).
    b.list106 = ReadFile(opt.fixtures + "/languages_106/body");
    if (b.list106.empty())
        Die("no languages_106 fixture in " + opt.fixtures);
    b.list250 = "[";
    for (int i = 0; i < 250; i++)
        b.list250 += std::string(i ? "," : "") + "{\"language\":\"L" + std::to_string(i) +
                     "\",\"name\":\"Language " + std::to_string(i) + " (Sprache " +
                     std::to_string(i) + ")\"}";
    b.list250 += "]";
    signal(SIGPIPE, SIG_IGN);

    b.curl = FindOnPath("curl");
    if (b.curl.empty())
        Die("curl not found on PATH");

    // Private scratch: settings folder (ENVARC:), T:, the floor's result
    // file, the link's certificate.  All of it on one file system, so that
    // the program's result files and the floor's cost the same: /dev/shm
    // (tmpfs, as XDG_RUNTIME_DIR is on a Debian desktop) when there is
    // one, else /tmp.
    std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string tmpl_s = base + "/tolkara-bench-XXXXXX";
    std::vector<char> tmpl(tmpl_s.begin(), tmpl_s.end());
    tmpl.push_back('\0');
    if (!mkdtemp(tmpl.data()))
        Die("mkdtemp in " + base);
    b.scratch = tmpl.data();
    const std::string &scratch = b.scratch;
    std::string config = scratch + "/config";
    b.runtime = scratch + "/run";
    std::string cache = scratch + "/cache";
    mkdir(cache.c_str(), 0700);
    mkdir((cache + "/tolkara").c_str(), 0700);
    b.kept = cache + "/tolkara/languages.json";
    mkdir(config.c_str(), 0700);
    mkdir(b.runtime.c_str(), 0700);
    mkdir((config + "/tolkara").c_str(), 0700);
    WriteFile(config + "/tolkara/AUTH_KEY", "bench-0000-0000-0000-000000000000:fx\n", 0600);
    std::string stubdir = scratch + "/stub";
    mkdir(stubdir.c_str(), 0700);
    if (symlink(opt.recorder.c_str(), (stubdir + "/curl").c_str()) != 0)
        Die("cannot place the recording curl");
    std::string record = scratch + "/record.txt";

    b.fake.Start({opt.fake}, "the fake service");
    std::string url = "http://127.0.0.1:" + std::to_string(b.fake.Port());

    Env &env = b.env;
    env.Set("XDG_CONFIG_HOME", config);
    env.Set("XDG_RUNTIME_DIR", b.runtime);
    env.Set("XDG_CACHE_HOME", cache);
    env.Unset("GDK_GL"); // the program decides on its own, as for a user
    env.Unset("CURL_CA_BUNDLE");
    b.floor_env = env;
    b.floor_env.Set("GDK_GL", "disable");
    Env rec_env = env;
    rec_env.Set("PATH", stubdir + ":" + (getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin"));
    rec_env.Set("BENCH_REAL_CURL", b.curl);
    rec_env.Set("BENCH_RECORD", record);

    // The link: a certificate of its own, trusted through the environment.
    std::string link_url;
    b.link_env = env;
    std::string link_env_ca;
    if (want_link) {
        std::string cert = scratch + "/link-cert.pem", key = scratch + "/link-key.pem";
        std::string cmd = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes "
                          "-days 1 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 "
                          "-keyout '" + key + "' -out '" + cert + "' >/dev/null 2>&1";
        if (system(cmd.c_str()) != 0)
            Die("openssl could not make the link's certificate");
        char delay[32];
        snprintf(delay, sizeof delay, "%g", opt.delay_ms);
        b.front.Start({opt.front, "--to", std::to_string(b.fake.Port()), "--cert", cert, "--key", key,
                       "--delay-ms", delay},
                      "the TLS link");
        link_url = "https://127.0.0.1:" + std::to_string(b.front.Port());
        b.link_env.Set("CURL_CA_BUNDLE", cert);
        link_env_ca = cert;
    }

    if (!b.scr.Open())
        Die("no display: run through scripts/bench.sh, which starts Xvfb");

    // ---- calibration: record the program's three curl calls ----------
    // Once on loopback and, for the link figures, once through the link:
    // the program words its command line by the kind of address (plain
    // http to this machine gets --noproxy), so each floor replays the
    // calls made for its own address.
    auto calibrate = [&](const std::string &server, const Env &renv, const std::string &rec,
                         const char *where) {
        std::string usage_out = scratch + "/usage.txt";
        Child c = Spawn({opt.tolkara, "COUNT", server}, renv, "", usage_out);
        Ended e = Reap(c.pid);
        std::string out = ReadFile(usage_out);
        printf("calibration (%s): tolkara COUNT exit %d: %s", where, ExitCode(e.status),
               out.c_str());
        if (out.find("Anzahl") == std::string::npos)
            Die("tolkara COUNT printed no usage line");
        Session s;
        std::string why;
        if (!StartSession(b.scr, {opt.tolkara, server}, renv, s, why))
            Die("calibration: " + why);
        double d = Press(b.scr, b.fake, s);
        EndSession(b.scr, s);
        if (d == 0)
            Die("calibration: the click on the button sent no translation (is the button "
                "where the benchmark clicks?)");
        printf("calibration (%s): a clicked translation in the window took %.1f ms (through "
               "the recording curl)\n", where, d * 1e3);
        std::map<std::string, CurlCall> got;
        for (auto &cc : ReadRecord(rec))
            got[cc.Path()] = cc;
        for (auto &kv : got) {
            printf("recorded curl for %s:", kv.first.c_str());
            for (auto &a : kv.second.argv)
                printf(" %s", a.c_str());
            printf("%s\n", kv.second.stdin_data.empty() ? "" : "  (+ standard input)");
        }
        return got;
    };
    b.server = "SERVER=" + url;
    b.calls = calibrate(b.server, rec_env, record, "loopback");
    b.link_server = "SERVER=" + link_url;
    if (want_link) {
        Env rec_link_env = rec_env;
        rec_link_env.Set("CURL_CA_BUNDLE", link_env_ca);
        rec_link_env.Set("BENCH_RECORD", record + ".link");
        b.link_calls = calibrate(b.link_server, rec_link_env, record + ".link", "link");
    }

    b.total = opt.warmup + opt.runs;
    std::vector<Figure> figs;
    for (auto *d : chosen) {
        figs.emplace_back(*d);
        d->run(b, figs.back());
    }

    b.front.Stop();
    b.fake.Stop();
    printf("\nT: (XDG_RUNTIME_DIR) and the floor's result file on %s; the link: TLS on "
           "127.0.0.1, %g ms each way.\n",
           base == "/dev/shm" ? "/dev/shm (tmpfs)" : "/tmp", opt.delay_ms);
    PrintTable(figs, opt.rounds, opt.runs);

    if (scratch.rfind(base + "/tolkara-bench-", 0) == 0)
        (void)!system(("rm -rf -- '" + scratch + "'").c_str());
    for (auto &f : figs) {
        if (!f.valid)
            return 1;
    }
    return 0;
}
