#include "xsession.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

PrivateDisplay::PrivateDisplay(const char *screen)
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
        execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten",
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

PrivateDisplay::~PrivateDisplay()
{
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

RunResult Tool(std::vector<std::string> args, int timeoutMs)
{
    RunOptions o;
    o.program = args[0];
    o.args.assign(args.begin() + 1, args.end());
    o.timeoutMs = timeoutMs;
    return RunProgram(o);
}

std::string FindWindow(const std::string &namePattern, int waitMs)
{
    for (int waited = 0; waited <= waitMs; waited += 100) {
        RunResult r = Tool({"xdotool", "search", "--onlyvisible", "--name", namePattern});
        std::string id = r.out.substr(0, r.out.find('\n'));
        if (!id.empty())
            return id;
        usleep(100000);
    }
    return "";
}

std::string FocusMainWindow()
{
    std::string id = FindWindow("^Tolkara Übersetzungstool$");
    if (id.empty())
        return id;
    usleep(500000);
    Tool({"xdotool", "windowactivate", "--sync", id});
    Tool({"xdotool", "windowfocus", "--sync", id});
    return id;
}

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
    // Other windows may share the display: keep this one on top.
    Tool({"xdotool", "windowraise", id});
    Geometry g = WindowGeometry(id);
    Tool({"xdotool", "mousemove", "--window", id, std::to_string(int(g.w * fx)),
          std::to_string(int(g.h * fy))});
    Tool({"xdotool", "click", "1"});
    usleep(200000);
}
