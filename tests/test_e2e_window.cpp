// End to end as a person uses it: the real program under the display,
// the fake service behind it, real key presses and mouse clicks (xdotool),
// the translation read back through the clipboard (xclip).  A screenshot
// of each arrangement goes to $TOLKARA_SCREENSHOT_DIR (default
// <build dir>/screenshots).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "support/cases.h"
#include "support/fake_service.h"
#include "support/run_program.h"
#include "support/tempenv.h"

namespace {

RunResult Tool(std::vector<std::string> args, int timeoutMs = 10000)
{
    RunOptions o;
    o.program = args[0];
    o.args.assign(args.begin() + 1, args.end());
    o.timeoutMs = timeoutMs;
    return RunProgram(o);
}

struct Geometry {
    int x = 0, y = 0, w = 0, h = 0;
};

Geometry WindowGeometry(const std::string &id)
{
    Geometry g;
    RunResult r = Tool({"xdotool", "getwindowgeometry", "--shell", id});
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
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
    // Other tests may show windows on the same display: keep ours on top.
    Tool({"xdotool", "windowraise", id});
    Geometry g = WindowGeometry(id);
    Tool({"xdotool", "mousemove", "--window", id, std::to_string(int(g.w * fx)),
          std::to_string(int(g.h * fy))});
    Tool({"xdotool", "click", "1"});
    usleep(200000);
}

// The program lies at the top of the build folder.
std::string BuildDir()
{
    std::string bin = TOLKARA_BIN;
    return bin.substr(0, bin.rfind('/'));
}

std::string ScreenshotDir()
{
    const char *d = getenv("TOLKARA_SCREENSHOT_DIR");
    std::string dir = d && *d ? d : BuildDir() + "/screenshots";
    mkdir(dir.c_str(), 0755);
    return dir;
}

struct E2ECase {
    const char *name;
    const char *layout; // LAYOUT argument, or "" for none
    // Where to click, as fractions of the window: the source editor, the
    // translate button, the target editor.
    double srcX, srcY, btnX, btnY, dstX, dstY;
};
PRINTS_AS_CASE_NAME(E2ECase)

// A private display for the run, so that windows of tests running beside
// this one cannot take the keyboard focus or cover the window.
class PrivateDisplay {
public:
    PrivateDisplay()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            // The read end first: it may itself be fd 3.
            close(fds[0]);
            if (fds[1] != 3) {
                dup2(fds[1], 3);
                close(fds[1]);
            }
            execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten",
                   "tcp", static_cast<char *>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // Xvfb writes the number and then a newline in a second write; the
        // pipe stays open until the newline is in, since a server whose
        // newline finds the pipe closed ends at once.
        std::string line;
        char c = 0;
        while (line.size() < 16 && read(fds[0], &c, 1) == 1 && c != '\n')
            line += c;
        close(fds[0]);
        if (!line.empty() && c == '\n') {
            display_ = ":" + line;
            setenv("DISPLAY", display_.c_str(), 1);
        }
    }
    ~PrivateDisplay()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool Ok() const { return !display_.empty(); }

private:
    pid_t pid_ = -1;
    std::string display_;
};

class EndToEnd : public ::testing::TestWithParam<E2ECase> {
protected:
    void SetUp() override
    {
        for (const char *tool : {"Xvfb", "xdotool", "xclip"})
            if (!OnPath(tool))
                GTEST_SKIP() << tool << " is not installed";
    }
    PrivateDisplay display;
};

TEST_P(EndToEnd, TypePressReadBack)
{
    const E2ECase &c = GetParam();
    ASSERT_TRUE(display.Ok()) << "Xvfb could not be started";
    TempEnv env;
    FakeService svc;
    ASSERT_TRUE(svc.Start());
    env.WriteFile(env.ConfigDir() + "/AUTH_KEY", "0123-e2e-key:fx");

    RunOptions o;
    o.args = {"SERVER=" + svc.BaseUrl()};
    if (*c.layout)
        o.args.push_back(std::string("LAYOUT=") + c.layout);
    o.timeoutMs = 60000;
    Subprocess prog;
    ASSERT_TRUE(prog.Start(o));

    std::string id;
    for (int i = 0; i < 100 && id.empty(); i++) {
        RunResult r = Tool({"xdotool", "search", "--onlyvisible", "--name", "^Tolkara Übersetzungstool$"});
        id = r.out.substr(0, r.out.find('\n'));
        if (id.empty())
            usleep(100000);
    }
    ASSERT_FALSE(id.empty()) << "the window did not appear";
    usleep(500000);
    Tool({"xdotool", "windowactivate", "--sync", id});
    Tool({"xdotool", "windowfocus", "--sync", id});

    Click(id, c.srcX, c.srcY);
    Tool({"xdotool", "type", "--delay", "20", "Hallo Welt"});
    Click(id, c.btnX, c.btnY);
    // The fake answers at once; give the program time to show it.
    bool sent = false;
    for (int i = 0; i < 50 && !sent; i++) {
        for (auto &r : svc.Requests())
            if (r.path == "/v2/translate")
                sent = true;
        usleep(100000);
    }
    usleep(500000);
    Tool({"import", "-window", id, ScreenshotDir() + "/window-" + c.name + ".png"});
    ASSERT_TRUE(sent) << c.name << ": no translate request";

    Click(id, c.dstX, c.dstY);
    Tool({"xdotool", "key", "ctrl+a"});
    Tool({"xdotool", "key", "ctrl+c"});
    usleep(300000);
    RunResult clip = Tool({"xclip", "-o", "-selection", "clipboard"});
    EXPECT_EQ(clip.out, "Hello world") << c.name;
    for (auto &r : svc.Requests()) {
        if (r.path == "/v2/translate") {
            EXPECT_EQ(r.form["text"], std::vector<std::string>{"Hallo Welt"}) << c.name;
        }
    }

    Tool({"xdotool", "key", "--window", id, "ctrl+q"});
    RunResult end = prog.Wait();
    EXPECT_EQ(end.exitCode, 0) << end.Describe();
}

const E2ECase kCases[] = {
    // Vertical: source group above, target group below.
    {"vertical", "", 0.5, 0.35, 0.83, 0.63, 0.5, 0.85},
    // Horizontal: source group left, target group right.
    {"horizontal", "HORIZ", 0.25, 0.60, 0.91, 0.30, 0.74, 0.70},
};
INSTANTIATE_TEST_SUITE_P(Arrangements, EndToEnd, ::testing::ValuesIn(kCases), CaseName());

} // namespace
