// The real program as a process, ended while a request waits for a
// service that answers late: SIGINT, SIGTERM and SIGHUP end curl's whole
// process group and the program within a second, with its usual exit
// code, and leave nothing half-written in T:.  The time is measured from
// the signal to the program's end, across the two processes.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include "support/cases.h"
#include "support/display.h"
#include "support/fake_service.h"
#include "support/run_program.h"
#include "support/tempenv.h"
#include "support/wait.h"

namespace {

// How soon the program must have ended after the signal.  The window run
// loads the window system while the language list runs, so a break then
// ends the program after that load; in a sanitizer build LeakSanitizer's
// scan at the exit of a process that has loaded GTK adds over a second.
#if defined(__SANITIZE_ADDRESS__)
const long kEndBoundMs = 4000;
#else
const long kEndBoundMs = 1000;
#endif

struct BreakCase {
    const char *name;
    std::vector<std::string> args; // besides SERVER and AUTH_KEY
    const char *path;              // the request that waits
    const char *fixture;           // its late answer
    int signal;
    int exitCode;
    bool window; // a window run: needs a display
    // The session bus a socket that takes connections and never answers
    // (nothing accepts them): the program waits for it a bounded time,
    // then goes on with a window of its own.
    bool silentBus = false;
};
PRINTS_AS_CASE_NAME(BreakCase)

const BreakCase kBreakCases[] = {
    {"count_int", {"COUNT"}, "/v2/usage", "answer_late", SIGINT, 20, false},
    {"count_term", {"COUNT"}, "/v2/usage", "answer_late", SIGTERM, 20, false},
    {"count_hup", {"COUNT"}, "/v2/usage", "answer_late", SIGHUP, 20, false},
    {"print_term", {"PRINT", "TEXT=Hallo", "TO=DE"}, "/v2/translate", "answer_late", SIGTERM, 20,
     false},
    {"window_language_list_term", {}, "/v2/languages", "no_answer", SIGTERM, 0, true},
    {"window_language_list_int", {}, "/v2/languages", "no_answer", SIGINT, 0, true},
    {"window_silent_bus_term", {}, "/v2/languages", "no_answer", SIGTERM, 0, true, true},
    {"text_silent_bus_term", {"TEXT=Hallo"}, "/v2/translate", "no_answer", SIGTERM, 0, true, true},
};

// The files in folder (none when it does not exist).
std::vector<std::string> FilesIn(const std::string &folder)
{
    std::vector<std::string> names;
    if (DIR *d = opendir(folder.c_str())) {
        while (struct dirent *e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

// A socket at path that the kernel connects callers to (its backlog) and
// nobody ever reads: a session bus that never answers.
int SilentSocket(const std::string &path)
{
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_un sa = {};
    sa.sun_family = AF_UNIX;
    if (fd < 0 || path.size() >= sizeof sa.sun_path)
        return -1;
    std::memcpy(sa.sun_path, path.c_str(), path.size() + 1);
    if (bind(fd, reinterpret_cast<struct sockaddr *>(&sa), sizeof sa) != 0 || listen(fd, 64) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A PATH whose curl is the real one as started by the program, each
// one's process ID noted in pidFile, one a line (exec keeps it): a window
// starts two at once (the target and the source languages).
std::string NotingCurl(TempEnv &env, const std::string &pidFile)
{
    std::string bin = env.CurlStandIn("echo $$ >> '" + pidFile + "'");
    return bin + ":" + (getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin");
}

// The curls noted in pidFile so far (whole lines only).
std::vector<pid_t> NotedCurls(const std::string &pidFile)
{
    std::vector<pid_t> pids;
    const std::string text = TempEnv::ReadFile(pidFile);
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        if (pid_t pid = static_cast<pid_t>(std::atoi(text.substr(at, end - at).c_str())); pid > 0)
            pids.push_back(pid);
    return pids;
}

class BreakTest : public ::testing::TestWithParam<BreakCase> {};

TEST_P(BreakTest, EndsCurlAndTheProgramWithinASecond)
{
    const BreakCase &c = GetParam();
    if (c.window) {
        if (const char *why = NoDisplayReason())
            GTEST_SKIP() << why;
    }
    TempEnv env;
    FakeService &fake = SharedFakeService();
    ASSERT_TRUE(fake.Start() && fake.Reset());
    ASSERT_TRUE(fake.SetReply(c.path, c.fixture)) << c.name;

    const std::string pidFile = env.Root() + "/curl-pid";
    const std::string path = NotingCurl(env, pidFile);

    RunOptions o;
    o.args = c.args;
    o.args.push_back("SERVER=" + fake.BaseUrl());
    o.args.push_back("AUTH_KEY=abc:fx");
    o.setEnv = {{"PATH", path}};
    if (!c.window)
        o.unsetEnv = {"DISPLAY"};
    int bus = -1;
    if (c.silentBus) {
        bus = SilentSocket(env.Root() + "/bus");
        ASSERT_GE(bus, 0) << c.name;
        o.setEnv["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + env.Root() + "/bus";
    }
    o.timeoutMs = 20000;
    Subprocess prog;
    ASSERT_TRUE(prog.Start(o)) << c.name;

    // Until the request has reached the service (and so curl runs).
    bool reached = WaitUntil([&] {
        for (const RecordedRequest &r : fake.Requests())
            if (r.path == c.path)
                return true;
        return false;
    });
    ASSERT_TRUE(reached) << c.name << ": the request never came";
    ASSERT_FALSE(NotedCurls(pidFile).empty()) << c.name << ": no curl noted";

    auto sent = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(prog.Pid(), c.signal), 0);
    RunResult r = prog.Wait();
    long ms = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - sent)
                                    .count());

    EXPECT_FALSE(r.timedOut) << c.name << ": " << r.Describe();
    EXPECT_LT(ms, kEndBoundMs) << c.name << ": the program ended " << ms << " ms after the signal";
    EXPECT_EQ(r.termSignal, 0) << c.name << ": " << r.Describe();
    EXPECT_EQ(r.exitCode, c.exitCode) << c.name << ": " << r.Describe();
    EXPECT_EQ(r.out.find("FEHLER"), std::string::npos) << c.name << ": " << r.Describe();
    // Every curl is gone (reaped by the program, not left to run on).
    for (pid_t curl : NotedCurls(pidFile)) {
        EXPECT_EQ(kill(curl, 0), -1) << c.name << ": curl " << curl << " still runs";
        EXPECT_EQ(errno, ESRCH) << c.name;
    }
    // Nothing is left in T:.
    std::string left;
    for (const std::string &n : FilesIn(env.TDir()))
        left += n + " ";
    EXPECT_EQ(left, "") << c.name << ": left in T:";
    if (bus >= 0)
        close(bus);
}

INSTANTIATE_TEST_SUITE_P(Requests, BreakTest, ::testing::ValuesIn(kBreakCases), CaseName());

// The program killed outright (kill -9: no handler runs, nothing of it
// ends curl in order) while its curl waits for a late reply: that curl
// ends within a second all the same, as the kernel ends it with its
// program.  Ten trials, as a race between the kill and the start shows
// only now and then.
TEST(OrphanTest, CurlEndsWithinASecondOfItsProgramsKill)
{
    TempEnv env;
    FakeService &fake = SharedFakeService();
    ASSERT_TRUE(fake.Start() && fake.Reset());
    ASSERT_TRUE(fake.SetReply("/v2/usage", "answer_late"));
    const std::string pidFile = env.Root() + "/curl-pid";
    const std::string path = NotingCurl(env, pidFile);
    RunOptions o;
    o.args = {"COUNT", "SERVER=" + fake.BaseUrl(), "AUTH_KEY=abc:fx"};
    o.setEnv = {{"PATH", path}};
    o.unsetEnv = {"DISPLAY"};
    o.timeoutMs = 20000;
    for (int trial = 1; trial <= 10; trial++) {
        unlink(pidFile.c_str());
        fake.Clear();
        Subprocess prog;
        ASSERT_TRUE(prog.Start(o)) << "trial " << trial;
        ASSERT_TRUE(WaitUntil([&] { return !fake.RequestsTo("/v2/usage").empty(); }))
            << "trial " << trial << ": the request never came";
        pid_t curl = static_cast<pid_t>(std::atoi(TempEnv::ReadFile(pidFile).c_str()));
        ASSERT_GT(curl, 0) << "trial " << trial;
        ASSERT_EQ(kill(prog.Pid(), SIGKILL), 0);
        RunResult r = prog.Wait();
        ASSERT_EQ(r.termSignal, SIGKILL) << "trial " << trial << ": " << r.Describe();
        // The second is what is checked here.
        bool ended = WaitUntil(
            [&] {
                char state = ProcessState(curl);
                return state == 'Z' || state == 'X';
            },
            1000);
        EXPECT_TRUE(ended) << "trial " << trial << ": curl " << curl
                           << " runs on a second after its program's kill";
        if (!ended)
            kill(curl, SIGKILL);
    }
}

// A start that only looks like COUNT to the curl started ahead (COUNT as
// the value of another keyword): that curl is ended unused, nothing is
// sent, and the program ends as it would have.
TEST(OrphanTest, ACurlStartedForALookAlikeOfCountSendsNothing)
{
    TempEnv env;
    FakeService &fake = SharedFakeService();
    ASSERT_TRUE(fake.Start() && fake.Reset());
    const std::string pidFile = env.Root() + "/curl-pid";
    RunOptions o;
    o.args = {"LAYOUT", "COUNT", "SERVER=" + fake.BaseUrl()}; // and no key
    o.setEnv = {{"PATH", NotingCurl(env, pidFile)}};
    o.unsetEnv = {"DISPLAY"};
    RunResult r = RunProgram(o);
    EXPECT_EQ(r.exitCode, 20) << r.Describe();
    EXPECT_EQ(r.out.rfind("AuthentifizierungsKey fehlt", 0), 0u) << r.Describe();
    EXPECT_TRUE(fake.Requests().empty());
    pid_t curl = static_cast<pid_t>(std::atoi(TempEnv::ReadFile(pidFile).c_str()));
    if (curl > 0) {
        char state = ProcessState(curl);
        EXPECT_TRUE(state == 'Z' || state == 'X') << "curl " << curl << " runs on: " << state;
    }
}

} // namespace
