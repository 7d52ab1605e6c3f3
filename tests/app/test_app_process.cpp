// The real program as a process: the ends that need neither the service
// nor a window, the template prompt, the desktop start's requester under a
// display, and the version string in the binary.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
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
#include "support/texts.h"
#include "support/wait.h"

namespace {

const char *const kMissingKey = kMissingKeyText;
const char kTemplate[] =
    "AUTH_KEY/K,LAYOUT/K,COUNT/S,DEBUG/K,SERVER/K,SELECTION/S,TEXT/K,FROM/K,TO/K,FORMALITY/K,"
    "GLOSSARY/K,PRINT/S,DOCUMENT/K,OUT/K: ";
const char kFallback[] = "FEHLER: Requester kann nicht erzeugt werden !\n";

// TempEnv points HOME and the XDG folders of this process at a fresh tree;
// the child inherits them, so no real key or icon is ever read.
RunOptions NoDisplay(std::vector<std::string> args)
{
    RunOptions o;
    o.args = std::move(args);
    o.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY"};
    o.timeoutMs = 20000;
    return o;
}

TEST(ProcessTest, NoKeyAnywherePrintsMessageAndEndsWith20WithoutDisplay)
{
    TempEnv env;
    RunResult r = RunProgram(NoDisplay({}));
    EXPECT_EQ(r.exitCode, 20) << r.Describe();
    EXPECT_EQ(r.out, std::string(kMissingKey) + "\n" + MissingKeyHint(env.ConfigDir())) << r.Describe();
}

// With a key but no display the window run ends where the display fails
// to open, and the service has been asked nothing.
TEST(ProcessTest, WithoutADisplayNothingIsSent)
{
    TempEnv env;
    FakeService svc;
    ASSERT_TRUE(svc.Start());
    env.WriteFile(env.ConfigDir() + "/AUTH_KEY", "0123-nodisplay-key:fx");
    RunResult r = RunProgram(NoDisplay({"SERVER=" + svc.BaseUrl()}));
    EXPECT_EQ(r.exitCode, 20) << r.Describe();
    EXPECT_TRUE(svc.Requests().empty()) << r.Describe();
}

TEST(ProcessTest, QuestionMarkPrintsTemplateAndReadsTheNextLine)
{
    TempEnv env;
    {
        // An empty answer: no key, the message follows the prompt.
        RunOptions o = NoDisplay({"?"});
        o.stdinText = "\n";
        RunResult r = RunProgram(o);
        EXPECT_EQ(r.exitCode, 20) << r.Describe();
        EXPECT_EQ(r.out, std::string(kTemplate) + kMissingKey + "\n" + MissingKeyHint(env.ConfigDir()))
            << r.Describe();
    }
    {
        // The answer line is taken as the arguments: COUNT chooses the usage
        // query (against a closed port) instead of the missing-key message.
        RunOptions o = NoDisplay({"?"});
        o.stdinText = "COUNT SERVER=http://127.0.0.1:9\n";
        RunResult r = RunProgram(o);
        EXPECT_EQ(r.exitCode, 20) << r.Describe();
        EXPECT_EQ(r.out.rfind(kTemplate, 0), 0u) << r.Describe();
        EXPECT_EQ(r.out.find("AuthentifizierungsKey"), std::string::npos) << r.Describe();
    }
}

// A desktop start without a display cannot make its requester: the message
// goes to the console behind the fallback line.
TEST(ProcessTest, DesktopStartWithoutDisplayFallsBackToConsole)
{
    TempEnv env;
    RunResult r = RunProgram(NoDisplay({"--desktop-start"}));
    EXPECT_EQ(r.exitCode, 20) << r.Describe();
    EXPECT_EQ(r.out, std::string(kFallback) + kMissingKey + "\n") << r.Describe();
}

// A window run without a display it can open: in the user's language that
// no graphical display could be opened and which variable named it, then
// the platform's line; 20.  The key is there, the service a closed local
// port.
struct NoDisplayCase {
    const char *name;
    std::map<std::string, std::string> set; // DISPLAY, WAYLAND_DISPLAY
    const char *says;
};
PRINTS_AS_CASE_NAME(NoDisplayCase)
class WindowRunWithoutDisplay : public ::testing::TestWithParam<NoDisplayCase> {};

TEST_P(WindowRunWithoutDisplay, SaysSoInGermanAndEndsWith20)
{
    const NoDisplayCase &c = GetParam();
    TempEnv env;
    env.WriteFile(env.ConfigDir() + "/AUTH_KEY", "0123-key:fx\n");
    RunOptions o = NoDisplay({"SERVER=http://127.0.0.1:9"});
    o.setEnv = c.set;
    RunResult r = RunProgram(o);
    EXPECT_EQ(r.exitCode, 20) << c.name << ": " << r.Describe();
    EXPECT_EQ(r.err, std::string("FEHLER: Es konnte keine grafische Anzeige geöffnet werden: ") +
                         c.says + "\nERROR: Failed to open 'intuition.library'.\n")
        << c.name;
    // Under an English locale in English.
    o.setEnv["LC_ALL"] = "C.UTF-8";
    o.setEnv["LANGUAGE"] = "en";
    r = RunProgram(o);
    EXPECT_EQ(r.exitCode, 20) << c.name << ": " << r.Describe();
    EXPECT_EQ(r.err.rfind("ERROR: no graphical display could be opened: ", 0), 0u)
        << c.name << ": " << r.err;
}

const NoDisplayCase kNoDisplayCases[] = {
    {"neither_set", {}, "weder DISPLAY noch WAYLAND_DISPLAY ist gesetzt."},
    {"x_display_unreachable", {{"DISPLAY", ":9876"}}, "DISPLAY=:9876 ist nicht erreichbar."},
    {"wayland_unreachable", {{"WAYLAND_DISPLAY", "tolkara-test-none"}},
     "WAYLAND_DISPLAY=tolkara-test-none ist nicht erreichbar."},
    {"value_not_shown_when_unprintable", {{"DISPLAY", ":1\x1b[2J"}},
     "DISPLAY ist nicht erreichbar."},
};
INSTANTIATE_TEST_SUITE_P(Displays, WindowRunWithoutDisplay, ::testing::ValuesIn(kNoDisplayCases),
                         CaseName());

bool HaveXdotool()
{
    RunOptions o;
    o.program = "xdotool";
    o.args = {"version"};
    o.timeoutMs = 5000;
    return RunProgram(o).exitCode == 0;
}

RunResult Xdotool(std::vector<std::string> args)
{
    RunOptions o;
    o.program = "xdotool";
    o.args = std::move(args);
    o.timeoutMs = 20000;
    return RunProgram(o);
}

// The visible window of process pid whose name matches name.  xdotool's
// search walks every window of the display and fails with BadWindow when
// another test's window goes away meanwhile, so a failed walk is tried
// again (until the time-out), not taken as "no such window".
RunResult FindWindowOf(pid_t pid, const char *name)
{
    RunResult found;
    WaitUntil(
        [&] {
            found = Xdotool({"search", "--sync", "--all", "--onlyvisible", "--pid",
                             std::to_string(pid), "--name", name});
            return found.exitCode == 0 && !found.out.empty();
        },
        kWaitMs, 100);
    return found;
}

// A desktop start without a key, its requester found on the screen.
class DesktopStartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char *why = NoDisplayReason())
            GTEST_SKIP() << why;
        if (!HaveXdotool())
            GTEST_SKIP() << "no xdotool";
        RunOptions o;
        o.args = {"--desktop-start"};
        o.timeoutMs = 30000;
        ASSERT_TRUE(prog.Start(o));
        // By its process too: other tests may show windows on the same display.
        RunResult found = FindWindowOf(prog.Pid(), "^Tolkara$");
        ASSERT_EQ(found.exitCode, 0) << found.Describe();
        window = found.out.substr(0, found.out.find('\n'));
        ASSERT_FALSE(window.empty()) << found.Describe();
    }
    TempEnv env; // before the program starts: it reads this settings folder
    Subprocess prog;
    std::string window;
};

// The message stands in a requester titled "Tolkara"; Escape declines it
// ("Ok" is greyed while no key is typed) and the program ends with 20.
TEST_F(DesktopStartTest, ShowsTheMissingKeyInARequester)
{
    // An Escape that comes before the requester has the focus (a loaded
    // machine) does nothing: press again, as a user would, until the
    // program has ended.
    RunResult key = Xdotool({"windowfocus", "--sync", window, "key", "Escape"});
    EXPECT_EQ(key.exitCode, 0) << key.Describe();
    for (int press = 0; press < 10 && !WaitUntil([&] { return !prog.Running(); }, 3000); press++)
        Xdotool({"windowfocus", "--sync", window, "key", "Escape"});

    RunResult r = prog.Wait();
    EXPECT_FALSE(r.timedOut) << r.Describe();
    EXPECT_EQ(r.exitCode, 20) << r.Describe();
    // The message stood in the requester, not on the console.
    EXPECT_EQ(r.out.find("AuthentifizierungsKey"), std::string::npos) << r.Describe();
}

// The end of the desktop session (SIGTERM, SIGHUP) or Ctrl-C (SIGINT) while
// a requester waits for its button closes it, and the program ends as it
// would have after the button: with its own exit code, not killed.
struct SignalCase {
    const char *name;
    int sig;
};
PRINTS_AS_CASE_NAME(SignalCase)
const SignalCase kSignals[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}};

class RequesterBreakTest : public DesktopStartTest,
                           public ::testing::WithParamInterface<SignalCase> {};

TEST_P(RequesterBreakTest, BreakClosesTheRequesterAndTheProgramEnds)
{
    const int sig = GetParam().sig;
    ASSERT_EQ(kill(prog.Pid(), sig), 0);
    RunResult r = prog.Wait();
    EXPECT_FALSE(r.timedOut) << strsignal(sig) << ": " << r.Describe();
    EXPECT_EQ(r.termSignal, 0) << strsignal(sig) << ": " << r.Describe();
    EXPECT_EQ(r.exitCode, 20) << strsignal(sig) << ": " << r.Describe();
}

INSTANTIATE_TEST_SUITE_P(Signals, RequesterBreakTest, ::testing::ValuesIn(kSignals), CaseName());

// ---- settings files that are not regular files ---------------------------

// A FIFO or a device under the key's or the icon's name is not read (it
// would block the start for ever, or feed it endless bytes): it counts as
// missing, and the console says why.
enum SpecialFile { FIFO, DEVICE, FOLDER, SOCKET };
struct SettingsFileCase {
    const char *name;
    const char *file; // in the settings folder
    SpecialFile kind;
    std::vector<std::string> args;
    const char *said;  // the console line
    const char *after; // what follows it
};
PRINTS_AS_CASE_NAME(SettingsFileCase)

const char kKeyNote[] =
    "Hinweis: ENVARC:AUTH_KEY ist keine gewöhnliche Datei (FIFO oder Gerät) und wird nicht gelesen.\n";
const char kIconNote[] =
    "Hinweis: das Icon tolkara.info ist keine gewöhnliche Datei (FIFO oder Gerät) und wird nicht gelesen.\n";

const SettingsFileCase kSettingsFiles[] = {
    {"key_fifo", "AUTH_KEY", FIFO, {}, kKeyNote, kMissingKey},
    {"key_device", "AUTH_KEY", DEVICE, {}, kKeyNote, kMissingKey},
    {"key_folder", "AUTH_KEY", FOLDER, {},
     "Hinweis: ENVARC:AUTH_KEY ist ein Ordner, keine Datei, und wird nicht gelesen.\n", kMissingKey},
    {"key_socket", "AUTH_KEY", SOCKET, {},
     "Hinweis: ENVARC:AUTH_KEY ist keine gewöhnliche Datei (Socket) und wird nicht gelesen.\n", kMissingKey},
    {"icon_fifo", "tolkara.info", FIFO, {"--desktop-start"}, kIconNote, kFallback},
    {"icon_device", "tolkara.info", DEVICE, {"--desktop-start"}, kIconNote, kFallback},
    {"icon_folder", "tolkara.info", FOLDER, {"--desktop-start"},
     "Hinweis: das Icon tolkara.info ist ein Ordner, keine Datei, und wird nicht gelesen.\n", kFallback},
};

class SettingsFileTest : public ::testing::TestWithParam<SettingsFileCase> {};

TEST_P(SettingsFileTest, IsNotReadAndTheConsoleSaysWhy)
{
    const SettingsFileCase &c = GetParam();
    TempEnv env;
    std::string path = env.ConfigDir() + "/" + c.file;
    switch (c.kind) {
    case FIFO:
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << c.name;
        break;
    case DEVICE:
        ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0) << c.name;
        break;
    case FOLDER:
        ASSERT_EQ(mkdir(path.c_str(), 0700), 0) << c.name;
        break;
    case SOCKET: {
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        struct sockaddr_un a = {};
        a.sun_family = AF_UNIX;
        ASSERT_LT(path.size(), sizeof a.sun_path) << c.name;
        memcpy(a.sun_path, path.c_str(), path.size() + 1);
        ASSERT_EQ(bind(fd, reinterpret_cast<struct sockaddr *>(&a), sizeof a), 0) << c.name;
        close(fd); // the socket file stays
        break;
    }
    }
    RunOptions o = NoDisplay(c.args);
    o.timeoutMs = 5000; // a start that blocks on the file never ends by itself
    RunResult r = RunProgram(o);
    EXPECT_FALSE(r.timedOut) << c.name << ": " << r.Describe();
    EXPECT_EQ(r.exitCode, 20) << c.name << ": " << r.Describe();
    EXPECT_EQ(r.out.rfind(std::string(c.said) + c.after, 0), 0u) << c.name << ": " << r.Describe();
}

INSTANTIATE_TEST_SUITE_P(Files, SettingsFileTest, ::testing::ValuesIn(kSettingsFiles), CaseName());

// A break at the template's prompt ends the program there: nothing of the
// start follows (no missing-key message), exit code 20.
TEST(ProcessTest, ABreakAtThePromptEndsTheProgram)
{
    TempEnv env;
    Subprocess prog;
    RunOptions o = NoDisplay({"?"});
    o.stdinText = "\n"; // written only in Wait, after the signal: an empty answer
    ASSERT_TRUE(prog.Start(o));
    // Until it sleeps: at the prompt, the only wait of such a start.
    char state = 'R';
    WaitUntil([&] { return (state = ProcessState(prog.Pid())) == 'S'; });
    ASSERT_EQ(state, 'S');
    ASSERT_EQ(kill(prog.Pid(), SIGTERM), 0);
    RunResult r = prog.Wait();
    EXPECT_EQ(r.exitCode, 20) << r.Describe();
    EXPECT_EQ(r.out, kTemplate) << r.Describe();
}

// ---- a T: that cannot be used ------------------------------------------------

// COUNT says why T: is refused, naming the folder (its request then sends
// nothing); a full file system says that writing failed.
enum TempTrap { LINK, PLAIN_FILE, OPEN_FOLDER, OTHER_OWNER, TMP_PRECREATED, FULL };
struct TempCase {
    const char *name;
    TempTrap trap;
    const char *said; // %s: the folder
};
PRINTS_AS_CASE_NAME(TempCase)

const TempCase kTempCases[] = {
    {"symlink", LINK, "FEHLER: T: ist nicht nutzbar: %s ist ein symbolischer Link, kein Ordner.\n"},
    {"not_a_folder", PLAIN_FILE, "FEHLER: T: ist nicht nutzbar: %s ist kein Ordner.\n"},
    {"open_to_others", OPEN_FOLDER,
     "FEHLER: T: ist nicht nutzbar: der Ordner %s ist für Gruppe oder andere zugänglich "
     "(Rechte 755, erlaubt sind nur 700).\n"},
    {"other_owner", OTHER_OWNER,
     "FEHLER: T: ist nicht nutzbar: der Ordner %s gehört einem anderen Benutzer (UID 65534).\n"},
    {"tmp_folder_of_another_user", TMP_PRECREATED,
     "FEHLER: T: ist nicht nutzbar: der Ordner %s gehört einem anderen Benutzer (UID 0).\n"},
    {"full_file_system", FULL, "FEHLER: Schreiben in T: (%s) fehlgeschlagen: der Datenträger ist voll.\n"},
};

class TempRefusedTest : public ::testing::TestWithParam<TempCase> {};

TEST_P(TempRefusedTest, CountSaysWhy)
{
    const TempCase &c = GetParam();
    TempEnv env;
    std::string folder = env.TDir();
    RunOptions o = NoDisplay({"COUNT", "SERVER=http://127.0.0.1:9", "AUTH_KEY=abc:fx"});
    switch (c.trap) {
    case LINK:
        mkdir((env.Root() + "/elsewhere").c_str(), 0700);
        ASSERT_EQ(symlink((env.Root() + "/elsewhere").c_str(), folder.c_str()), 0);
        break;
    case PLAIN_FILE:
        env.WriteFile(folder, "");
        break;
    case OPEN_FOLDER:
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        chmod(folder.c_str(), 0755);
        break;
    case OTHER_OWNER:
        if (geteuid() != 0)
            GTEST_SKIP() << "only root can give a folder to another user";
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
        break;
    case TMP_PRECREATED: {
        // Without XDG_RUNTIME_DIR, T: is /tmp/tolkara-<uid>: here of user
        // 54321 (a user ID no account has, so no real T: is touched), made
        // beforehand by root.
        if (geteuid() != 0)
            GTEST_SKIP() << "only root can run the program as another user";
        folder = "/tmp/tolkara-54321";
        if (mkdir(folder.c_str(), 0700) != 0)
            GTEST_SKIP() << folder << " exists already; not touched";
        o.program = "setpriv";
        o.args.insert(o.args.begin(), {"--reuid=54321", "--regid=54321", "--clear-groups", TOLKARA_BIN});
        o.unsetEnv.push_back("XDG_RUNTIME_DIR");
        break;
    }
    case FULL: {
        // A tiny file system of its own, filled up, in a private mount
        // namespace (unshare -rm works without root where user namespaces
        // are allowed).
        o.program = "unshare";
        o.args.insert(o.args.begin(),
                      {"-rm", "sh", "-c",
                       "mount -t tmpfs -o size=16k,mode=0700 tmpfs \"$XDG_RUNTIME_DIR\" || exit 77; "
                       "mkdir -m 700 \"$XDG_RUNTIME_DIR/tolkara\"; "
                       "cat /dev/zero > \"$XDG_RUNTIME_DIR/tolkara/fill\" 2>/dev/null; exec \"$@\"",
                       "sh", TOLKARA_BIN});
        break;
    }
    }
    RunResult r = RunProgram(o);
    if (c.trap == TMP_PRECREATED)
        rmdir(folder.c_str());
    if (c.trap == FULL && r.exitCode != 20)
        GTEST_SKIP() << "no private tmpfs here: " << r.Describe();
    char want[512];
    snprintf(want, sizeof want, c.said, folder.c_str());
    EXPECT_EQ(r.exitCode, 20) << c.name << ": " << r.Describe();
    EXPECT_EQ(r.out, want) << c.name << ": " << r.Describe();
}

INSTANTIATE_TEST_SUITE_P(Traps, TempRefusedTest, ::testing::ValuesIn(kTempCases), CaseName());

// A FIFO under a name of T: never holds the program (an open would wait
// for a writer that never comes, and a break could not end it): nothing
// opens a name there; the request runs (and finds no service).  A FIFO
// planted while the copy runs: test_client_table.
struct FifoCase {
    const char *name;
    const char *fifo; // in T:
};
PRINTS_AS_CASE_NAME(FifoCase)

const FifoCase kFifos[] = {
    {"result_file", "usage"},
    {"lock_file", "tolkara.1"},
};

class FifoInTempTest : public ::testing::TestWithParam<FifoCase> {};

TEST_P(FifoInTempTest, IsRefusedWithoutWaiting)
{
    const FifoCase &c = GetParam();
    TempEnv env;
    ASSERT_EQ(mkdir(env.TDir().c_str(), 0700), 0);
    ASSERT_EQ(mkfifo((env.TDir() + "/" + c.fifo).c_str(), 0600), 0) << c.name;
    RunOptions o = NoDisplay({"COUNT", "SERVER=http://127.0.0.1:9", "AUTH_KEY=abc:fx"});
    o.timeoutMs = 10000;
    RunResult r = RunProgram(o);
    EXPECT_FALSE(r.timedOut) << c.name << ": " << r.Describe();
    EXPECT_EQ(r.exitCode, 20) << c.name << ": " << r.Describe();
    EXPECT_EQ(r.out.rfind("FEHLER: keine Verbindung zum Dienst (Verbindung abgelehnt)\n"
                         "(curl: (7) Failed to connect to 127.0.0.1 port 9", 0), 0u)
        << c.name << ": " << r.Describe();
}

INSTANTIATE_TEST_SUITE_P(Names, FifoInTempTest, ::testing::ValuesIn(kFifos), CaseName());

// The platform's version command finds "$VER: " behind a NUL byte.
TEST(ProcessTest, BinaryHoldsVersionString)
{
    std::ifstream f(TOLKARA_BIN, std::ios::binary);
    ASSERT_TRUE(f) << TOLKARA_BIN;
    std::string bin((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    static const char text[] = "\0$VER: Tolkara 1.09 (22.02.2025)"; // and its NUL
    const std::string ver(text, sizeof text);
    EXPECT_NE(bin.find(ver), std::string::npos);
}

} // namespace
