// A private X display for tests that drive the real program with real key
// presses and clicks (xdotool), so that windows of tests running beside
// them cannot take the keyboard focus or cover the window.
//
//   PrivateDisplay display;            // Xvfb on a free display, DISPLAY set
//   ASSERT_TRUE(display.Ok());
//   RunResult r = Tool({"xdotool", "key", "ctrl+q"});
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

#include "run_program.h"

// Starts Xvfb (1280x1024, or the screen given as WIDTHxHEIGHTxDEPTH) on a
// display of its own and points DISPLAY at it; stops it again at its end.
class PrivateDisplay {
public:
    explicit PrivateDisplay(const char *screen = "1280x1024x24");
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay &) = delete;
    PrivateDisplay &operator=(const PrivateDisplay &) = delete;
    bool Ok() const { return !display_.empty(); }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// Runs a tool (args[0], looked up on PATH) with the rest as its arguments.
RunResult Tool(std::vector<std::string> args, int timeoutMs = 10000);

// The first visible window whose name matches the pattern, waited for up
// to waitMs; "" when none appeared.
std::string FindWindow(const std::string &namePattern, int waitMs = 10000);

// The main window of the program, waited for (as FindWindow does), given
// a moment to settle, then activated and given the keyboard focus; its id,
// or "" when it did not appear.
std::string FocusMainWindow();

struct Geometry {
    int x = 0, y = 0, w = 0, h = 0;
};
Geometry WindowGeometry(const std::string &id);

// Raises the window and clicks at the point (fx, fy), given as fractions
// of its width and height.
void Click(const std::string &id, double fx, double fy);
