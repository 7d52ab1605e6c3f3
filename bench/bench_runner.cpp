// The benchmark: four figures of Tolkara, each against the floor that the
// design itself sets, measured side by side in one run against the fake
// service on 127.0.0.1.
//
//  1. `tolkara COUNT` as a whole process, against one bare curl process
//     making the same usage request.                 target: ratio <= 1.15
//  2. A translation, from the translate action's start to the result shown
//     in the target editor (bench_translate, in process), against one bare
//     curl process making the same translate request.   target: +3 ms
//  3. Start-up, from the process's start to its window mapped (the
//     language list is in the chooser before the window exists), against
//     a bare curl languages request plus the minimal GTK 3 window
//     (floor_window, GDK_GL=disable) mapped.            target: ratio <= 1.2
//  4. Peak resident set of a window run that translates one text
//     (bench_translate --once), against the minimal GTK 3 window.
//                                                       target: +5 MiB
//
// "The same request": the curl command lines are not rebuilt here but
// recorded.  A calibration pass runs the program once with a recording
// stand-in for curl first on PATH (bench/record_curl.py), which notes the
// arguments, the contents of any files they name in T: and the standard
// input (curl's configuration with the key, "-K -"), then runs the real
// curl.  The floors replay exactly those arguments and that input with the
// real curl.
//
// Each figure is the median of --runs runs after --warmup runs; measured
// and floor runs alternate, so a change of the machine's load hits both.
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
#include <map>
#include <sstream>
#include <string>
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

extern char **environ;

namespace {

struct Options {
    std::string tolkara = BENCH_TOLKARA;
    std::string floor_window = BENCH_FLOOR_WINDOW;
    std::string translate = BENCH_TRANSLATE;
    std::string fake = BENCH_FAKE_SERVICE;
    std::string recorder = BENCH_RECORD_CURL;
    int runs = 15;
    int warmup = 2;
    std::string only; // e.g. "134": the figures to run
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
            const std::string &in_path = "", const std::string &out_path = "")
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

// ---- the fake service --------------------------------------------------
class Fake {
public:
    void Start(const std::string &script)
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
        char *av[] = {const_cast<char *>(py.c_str()), const_cast<char *>(script.c_str()), nullptr};
        if (posix_spawn(&mPid, av[0], &fa, nullptr, av, environ) != 0)
            Die("cannot start the fake service");
        posix_spawn_file_actions_destroy(&fa);
        close(to[0]);
        close(from[1]);
        mTo = to[1];
        mFrom = from[0];
        // Its first line: "PORT <n>".
        std::string line;
        char ch;
        while (read(mFrom, &ch, 1) == 1 && ch != '\n')
            line += ch;
        if (sscanf(line.c_str(), "PORT %d", &mPort) != 1)
            Die("the fake service did not tell its port: " + line);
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
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(mPort); }

private:
    pid_t mPid = -1;
    int mTo = -1, mFrom = -1, mPort = 0;
};

// ---- the window's map, seen from outside -------------------------------
class MapWatch {
public:
    bool Open()
    {
        mDpy = XOpenDisplay(nullptr);
        if (!mDpy)
            return false;
        mPidAtom = XInternAtom(mDpy, "_NET_WM_PID", False);
        XSelectInput(mDpy, DefaultRootWindow(mDpy), SubstructureNotifyMask);
        XSync(mDpy, True);
        return true;
    }
    // Before a start: forget earlier events.
    void Reset() { XSync(mDpy, True); }
    // Waits until a top-level window of pid is mapped; returns the time
    // the map was seen, or 0 when the process ended first or after timeout.
    double WaitMapped(pid_t pid, double timeout_s)
    {
        double deadline = Now() + timeout_s;
        for (;;) {
            while (XPending(mDpy)) {
                XEvent ev;
                XNextEvent(mDpy, &ev);
                if (ev.type == MapNotify && !ev.xmap.override_redirect &&
                    WindowPid(ev.xmap.window) == pid)
                    return Now();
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

private:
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
};

// ---- recorded curl requests --------------------------------------------
struct CurlCall {
    std::vector<std::string> argv;               // without argv[0]
    std::map<std::string, std::string> files;    // path -> content
    std::string stdin_data;
    std::string Path() const
    {
        for (auto &a : argv)
            if (a.find("/v2/") != std::string::npos)
                return a.substr(a.find("/v2/"));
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
// "F <hex path> <hex content>" per file, "I <hex stdin>", "END".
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
        else if (tag == "END")
            calls.push_back(cur);
    }
    return calls;
}

// ---- statistics and the table ------------------------------------------
struct Stats {
    double median = 0, min = 0, max = 0;
};

Stats Of(std::vector<double> v)
{
    Stats s;
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    s.median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    s.min = v.front();
    s.max = v.back();
    return s;
}

struct Row {
    std::string name, unit;
    Stats measured, floor;
    bool ratio; // ratio target, else difference target
    double target;
    bool valid = true;
};

void PrintTable(const std::vector<Row> &rows)
{
    printf("\n%-44s %10s %10s %10s %12s %12s %10s %s\n", "figure", "median", "min", "max",
           "floor med", "ratio/diff", "target", "met");
    for (auto &r : rows) {
        if (!r.valid) {
            printf("%-44s %s\n", r.name.c_str(), "not measured (see above)");
            continue;
        }
        char cmp[32], tgt[32];
        bool met;
        if (r.ratio) {
            double q = r.measured.median / r.floor.median;
            snprintf(cmp, sizeof cmp, "%.3fx", q);
            snprintf(tgt, sizeof tgt, "<=%.2fx", r.target);
            met = q <= r.target;
        } else {
            double d = r.measured.median - r.floor.median;
            snprintf(cmp, sizeof cmp, "%+.2f %s", d, r.unit.c_str());
            snprintf(tgt, sizeof tgt, "<=+%.0f %s", r.target, r.unit.c_str());
            met = d <= r.target;
        }
        printf("%-44s %7.2f %-2s %7.2f %-2s %7.2f %-2s %9.2f %-2s %12s %10s %s\n",
               r.name.c_str(), r.measured.median, r.unit.c_str(), r.measured.min,
               r.unit.c_str(), r.measured.max, r.unit.c_str(), r.floor.median,
               r.unit.c_str(), cmp, tgt, met ? "yes" : "NO");
    }
}

void Usage()
{
    fprintf(stderr,
            "usage: bench_runner [--runs N] [--warmup N] [--only 1234]\n"
            "  Needs DISPLAY (scripts/bench.sh starts Xvfb).\n");
    exit(2);
}

} // namespace

int main(int argc, char **argv)
{
    Options opt;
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
            opt.warmup = std::max(0, atoi(next().c_str()));
        else if (a == "--only")
            opt.only = next();
        else
            Usage();
    }
    auto want = [&](char fig) { return opt.only.empty() || opt.only.find(fig) != std::string::npos; };
    signal(SIGPIPE, SIG_IGN);

    std::string curl = FindOnPath("curl");
    if (curl.empty())
        Die("curl not found on PATH");

    // Private scratch: settings folder (ENVARC:), T:, result files.
    char tmpl[] = "/tmp/tolkara-bench-XXXXXX";
    if (!mkdtemp(tmpl))
        Die("mkdtemp");
    std::string scratch = tmpl;
    std::string config = scratch + "/config", runtime = scratch + "/run";
    mkdir(config.c_str(), 0700);
    // T: lives in XDG_RUNTIME_DIR, which on a Debian desktop is a tmpfs
    // (/run/user/<uid>).  On a disk (ext4) each request's O_TRUNC of its
    // result file would start a write-back (ext4's replace-by-truncate
    // rule, auto_da_alloc), about 0.5 ms that a user never pays; so the
    // private T: goes on /dev/shm when there is one.
    char shm_tmpl[] = "/dev/shm/tolkara-bench-XXXXXX";
    std::string shm_dir;
    if (mkdtemp(shm_tmpl)) {
        shm_dir = shm_tmpl;
        runtime = shm_dir + "/run";
    }
    mkdir(runtime.c_str(), 0700);
    mkdir((config + "/tolkara").c_str(), 0700);
    WriteFile(config + "/tolkara/AUTH_KEY", "bench-0000-0000-0000-000000000000:fx\n", 0600);
    std::string stubdir = scratch + "/stub";
    mkdir(stubdir.c_str(), 0700);
    if (symlink(opt.recorder.c_str(), (stubdir + "/curl").c_str()) != 0)
        Die("cannot place the recording curl");
    std::string record = scratch + "/record.txt";

    Fake fake;
    fake.Start(opt.fake);
    std::string server = "SERVER=" + fake.Url();

    Env env;
    env.Set("XDG_CONFIG_HOME", config);
    env.Set("XDG_RUNTIME_DIR", runtime);
    env.Unset("GDK_GL"); // the program decides on its own, as for a user
    Env floor_env = env;
    floor_env.Set("GDK_GL", "disable");
    Env rec_env = env;
    rec_env.Set("PATH", stubdir + ":" + (getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin"));
    rec_env.Set("BENCH_REAL_CURL", curl);
    rec_env.Set("BENCH_RECORD", record);

    MapWatch watch;
    bool have_display = watch.Open();
    if (!have_display && (want('3') || want('2') || want('4')))
        Die("no display: run through scripts/bench.sh, which starts Xvfb");

    // ---- calibration: record the program's three curl calls ----------
    std::string usage_out = scratch + "/usage.txt";
    {
        Child c = Spawn({opt.tolkara, "COUNT", server}, rec_env, "", usage_out);
        Ended e = Reap(c.pid);
        std::string out = ReadFile(usage_out);
        printf("calibration: tolkara COUNT exit %d: %s", ExitCode(e.status), out.c_str());
        if (out.find("Anzahl") == std::string::npos)
            Die("tolkara COUNT printed no usage line");
    }
    std::string tr_out = scratch + "/translate.txt";
    if (want('2') || want('3') || want('4')) {
        Child c = Spawn({opt.translate, "--once", server}, rec_env, "", tr_out);
        Ended e = Reap(c.pid);
        printf("calibration: bench_translate --once exit %d: %s", ExitCode(e.status),
               ReadFile(tr_out).c_str());
        if (ExitCode(e.status) != 0)
            Die("bench_translate failed; its output is above");
    }
    std::map<std::string, CurlCall> calls;
    for (auto &c : ReadRecord(record))
        calls[c.Path()] = c;
    for (auto &kv : calls) {
        printf("recorded curl for %s:", kv.first.c_str());
        for (auto &a : kv.second.argv)
            printf(" %s", a.c_str());
        printf("%s\n", kv.second.stdin_data.empty() ? "" : "  (+ standard input)");
    }

    // Replays one recorded call with the real curl; returns its duration.
    std::string floor_out = scratch + "/floor.out";
    std::string floor_in = scratch + "/floor.in";
    auto run_curl = [&](const std::string &path) -> double {
        auto it = calls.find(path);
        if (it == calls.end())
            Die("no recorded curl call for " + path);
        const CurlCall &cc = it->second;
        for (auto &f : cc.files)
            WriteFile(f.first, f.second, 0600);
        WriteFile(floor_in, cc.stdin_data, 0600);
        std::vector<std::string> av{curl};
        av.insert(av.end(), cc.argv.begin(), cc.argv.end());
        Child c = Spawn(av, env, floor_in, floor_out);
        Ended e = Reap(c.pid);
        if (ExitCode(e.status) != 0)
            Die("the bare curl failed for " + path);
        return e.end - c.start;
    };

    std::vector<Row> rows;
    int total = opt.warmup + opt.runs;

    // ---- 1: tolkara COUNT against bare curl usage ----------------------
    if (want('1')) {
        std::vector<double> m, f;
        for (int i = 0; i < total; i++) {
            Child c = Spawn({opt.tolkara, "COUNT", server}, env);
            Ended e = Reap(c.pid);
            if (ExitCode(e.status) != 20)
                Die("tolkara COUNT ended with " + std::to_string(ExitCode(e.status)));
            double fl = run_curl("/v2/usage");
            if (i >= opt.warmup) {
                m.push_back((e.end - c.start) * 1e3);
                f.push_back(fl * 1e3);
            }
        }
        rows.push_back({"1 tolkara COUNT / bare curl usage", "ms", Of(m), Of(f), true, 1.15});
    }

    // ---- 2: translation in the window against bare curl translate ------
    if (want('2')) {
        std::string out = scratch + "/translate_loop.txt";
        Child c = Spawn({opt.translate, "--loop", std::to_string(total), server}, env, "", out);
        Ended e = Reap(c.pid);
        std::vector<double> m, f, ret;
        std::istringstream ls(ReadFile(out));
        double us, rus;
        int n = 0;
        std::string line;
        while (std::getline(ls, line)) {
            if (sscanf(line.c_str(), "T %lf R %lf", &us, &rus) == 2) {
                if (n++ >= opt.warmup) {
                    m.push_back(us / 1e3);
                    ret.push_back(rus / 1e3);
                }
            }
        }
        for (int i = 0; i < total; i++) {
            double fl = run_curl("/v2/translate");
            if (i >= opt.warmup)
                f.push_back(fl * 1e3);
        }
        Row r{"2 translate action / bare curl translate", "ms", Of(m), Of(f), false, 3.0};
        if (!ret.empty())
            printf("part of 2: until myGui::DoTranslate returned median %.2f ms (the rest "
                   "is the wait for the target editor's next frame)\n",
                   Of(ret).median);
        if (ExitCode(e.status) != 0 || (int)m.size() != opt.runs) {
            fprintf(stderr, "bench_translate --loop failed (exit %d):\n%s\n",
                    ExitCode(e.status), ReadFile(out).c_str());
            r.valid = false;
        }
        rows.push_back(r);
    }

    // ---- 3: start-up to mapped window ----------------------------------
    std::vector<double> tolkara_rss;
    if (want('3')) {
        std::vector<double> m, f, fc, fw;
        bool ok = true;
        for (int i = 0; i < total && ok; i++) {
            watch.Reset();
            Child c = Spawn({opt.tolkara, server}, env);
            double mapped = watch.WaitMapped(c.pid, 30);
            if (mapped == 0)
                ok = false;
            kill(c.pid, SIGTERM); // the break signal closes the window
            Ended e = Reap(c.pid);
            double fl = run_curl("/v2/languages");
            watch.Reset();
            Child w = Spawn({opt.floor_window}, floor_env);
            double wmapped = watch.WaitMapped(w.pid, 30);
            Ended we = Reap(w.pid);
            if (wmapped == 0)
                ok = false;
            if (i >= opt.warmup && ok) {
                m.push_back((mapped - c.start) * 1e3);
                fc.push_back(fl * 1e3);
                fw.push_back((wmapped - w.start) * 1e3);
                f.push_back(fc.back() + fw.back());
                tolkara_rss.push_back(e.maxrss_kib / 1024.0);
            }
            (void)we;
        }
        Row r{"3 start-up to mapped window / curl + GTK", "ms", Of(m), Of(f), true, 1.2};
        r.valid = ok;
        rows.push_back(r);
        if (ok)
            printf("floor parts of 3: curl languages median %.2f ms, minimal GTK window "
                   "median %.2f ms\n",
                   Of(fc).median, Of(fw).median);
    }

    // ---- 4: peak resident set --------------------------------------------
    if (want('4')) {
        std::vector<double> m, f;
        bool ok = true;
        for (int i = 0; i < total; i++) {
            Child c = Spawn({opt.translate, "--once", server}, env);
            Ended e = Reap(c.pid);
            if (ExitCode(e.status) != 0)
                ok = false;
            Child w = Spawn({opt.floor_window}, floor_env);
            Ended we = Reap(w.pid);
            if (i >= opt.warmup) {
                m.push_back(e.maxrss_kib / 1024.0);
                f.push_back(we.maxrss_kib / 1024.0);
            }
        }
        Row r{"4 peak RSS, window + 1 translation / GTK", "MiB", Of(m), Of(f), false, 5.0};
        r.valid = ok;
        rows.push_back(r);
        if (!tolkara_rss.empty())
            printf("for comparison: peak RSS of the real tolkara window run (no "
                   "translation, ended by SIGTERM after its map) median %.2f MiB\n",
                   Of(tolkara_rss).median);
    }

    fake.Stop();
    printf("\nT: (XDG_RUNTIME_DIR) on %s.\n",
           shm_dir.empty() ? "the scratch folder under /tmp" : "/dev/shm (tmpfs)");
    printf("%d runs after %d warm-up runs each; measured and floor runs alternate.\n",
           opt.runs, opt.warmup);
    PrintTable(rows);

    std::string rm = "rm -rf -- '" + scratch + "'";
    if (scratch.rfind("/tmp/tolkara-bench-", 0) == 0)
        (void)!system(rm.c_str());
    if (shm_dir.rfind("/dev/shm/tolkara-bench-", 0) == 0)
        (void)!system(("rm -rf -- '" + shm_dir + "'").c_str());
    for (auto &r : rows) {
        if (!r.valid)
            return 1;
    }
    return 0;
}
