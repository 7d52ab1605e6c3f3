// A private X display for tests that drive the real program with real key
// presses and clicks (xdotool), so that windows of tests running beside
// them cannot take the keyboard focus or cover the window.
//
//   PrivateDisplay display;            // Xvfb on a free display, DISPLAY set
//   ASSERT_TRUE(display.Ok());
//   RunResult r = Tool({"xdotool", "key", "ctrl+q"});
//
// Nothing here sleeps for a fixed time.  Key presses and clicks reach the
// program in the order they were sent, and it handles them in that order
// (input that comes while a request runs is held back and handed on
// afterwards), so a test sends its input at once and then waits, up to a
// deadline, for what the input does: a window or a pop-up that opens or
// closes (FindWindow, WaitForPopup), the clipboard's content (CopyOut), a
// request the fake receives, a file the program writes.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "fake_service.h"
#include "run_program.h"
#include "tempenv.h"
#include "wait.h"

// Starts Xvfb (1280x1024, or the screen given as WIDTHxHEIGHTxDEPTH) on a
// display of its own, with an authorization cookie of its own, and points
// DISPLAY and XAUTHORITY at it; stops it again at its end (and puts the
// two variables back).  Started through support/display.sh, which the
// shared display of the window suites uses too.
class PrivateDisplay {
public:
    explicit PrivateDisplay(const char *screen = "1280x1024x24");
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay &) = delete;
    PrivateDisplay &operator=(const PrivateDisplay &) = delete;
    bool Ok() const { return !display_.empty(); }

private:
    std::string state_;   // display.sh's state folder (cookie, pid)
    std::string display_; // ":N"
    bool hadDisplay_ = false, hadAuthority_ = false;
    std::string oldDisplay_, oldAuthority_;
};

// Runs a tool (args[0], looked up on PATH) with the rest as its arguments.
RunResult Tool(std::vector<std::string> args, int timeoutMs = 10000);

// The first visible window whose name matches the pattern, waited for up
// to waitMs (0: looked for once); "" when none appeared.
std::string FindWindow(const std::string &namePattern, int waitMs = kWaitMs);

// The main window of the program, waited for up to kWaitMs (or until prog,
// when given, has ended), then given the keyboard focus (waited for until
// the display reports it); its id, or "" when it did not appear.
std::string FocusMainWindow(const Subprocess *prog = nullptr);

// Starts the program with o and waits for its main window, focused
// (FocusMainWindow): *id is its id.  Fails, saying why, when the program
// could not be started or its window did not appear (then with
// NoWindowReport, errFile being where o sends its error output, if not to
// the pipe); *id is "" then.
//
//   ASSERT_TRUE(StartWithWindow(prog, o, &id));
::testing::AssertionResult StartWithWindow(Subprocess &prog, const RunOptions &o, std::string *id,
                                           const std::string &errFile = "");

// Every window the display holds (xwininfo -root -tree), for a failure
// message.
std::string DisplayWindows();

// For the failure message when the program's window did not appear: its
// exit state and both outputs (a program that still runs is ended first,
// and says so), the contents of errFile when its error output went there,
// and every window the display holds.
std::string NoWindowReport(Subprocess &prog, const std::string &errFile = "");

// ---- the clipboard ----------------------------------------------------------

// What a selection ("clipboard" or "primary") offers now; "" when nobody
// holds it.
std::string SelectionText(const char *selection = "clipboard");

// Makes text the content of a selection ("clipboard" or "primary"), as
// another program that copies or selects it does: xclip stays behind to
// serve it until another program takes the selection.  Waits until the
// selection offers it; false when it never did.
bool SetSelection(const char *selection, const std::string &text);
// SetSelection("clipboard", text).
bool SetClipboard(const std::string &text);

// The clipboard's content while nothing has been copied since StartCopy.
extern const char kNothingCopied[]; // "(leer)"

// Copies an editor out as the user does: the clipboard set to
// kNothingCopied, a click into the editor at (fx, fy) of the window, Ctrl+A,
// Ctrl+C.  Returns as soon as the keys are sent.
void StartCopy(const std::string &id, double fx, double fy);

// StartCopy, then the copied text, waited for until the clipboard no longer
// holds kNothingCopied; kNothingCopied when nothing came within waitMs.
// An empty editor copies nothing, so a test that expects nothing does not
// wait here: it calls StartCopy, then waits for a later effect of its input
// (a request its next click sends, say), then reads SelectionText().
std::string CopyOut(const std::string &id, double fx, double fy, int waitMs = kWaitMs);

// Presses Ctrl+A in the focused editor until its selection (PRIMARY) holds
// want: a paste lands some time after Ctrl+V (the program asks the
// clipboard's owner for the text and inserts it when it comes).
bool WaitForSelection(const std::string &want, int waitMs = kWaitMs);

// ---- pop-up windows -------------------------------------------------------

// Window types (_NET_WM_WINDOW_TYPE) of the pop-ups the window opens.
extern const char kChooserList[]; // the chooser's open list
extern const char kMenu[];        // an open menu of the menu bar

// Whether a window of that type is shown on the display now.
bool PopupShown(const char *windowType);

// Waits until a pop-up of that type is shown (shown) or none is (!shown).
bool WaitForPopup(const char *windowType, bool shown, int waitMs = kWaitMs);

// ---- typing ----------------------------------------------------------------

// Gives every letter of text (UTF-8) that the display's keyboard map lacks
// a key of its own (a spare keycode), so that xdotool types it as it types
// "a": without a key xdotool binds the letter to a scratch key for one
// press and takes it back at once, and a program that reads its keys late
// (a sanitizer build under load) reads that press with the map already
// taken back and loses the letter.  False when the display has no room.
bool KeysForLetters(const std::string &text);

struct Geometry {
    int x = 0, y = 0, w = 0, h = 0;
};
Geometry WindowGeometry(const std::string &id);

// Raises the window and clicks at the point (fx, fy), given as fractions
// of its width and height.  Two clicks at one point must not follow each
// other within the double-click time, or the second one is a double click.
void Click(const std::string &id, double fx, double fy);

// A test that drives the real program on a private display with real key
// presses: skips without Xvfb or xdotool, and has the display, a settings
// tree of its own and the fake service running.
class ProgramOnDisplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char *tool : {"Xvfb", "xdotool"})
            if (!OnPath(tool))
                GTEST_SKIP() << tool << " is not installed";
        ASSERT_TRUE(display.Ok()) << "Xvfb could not be started";
        ASSERT_TRUE(svc.Start() && svc.Reset());
    }

    PrivateDisplay display;
    TempEnv env;
    FakeService &svc = SharedFakeService(); // one for the suite, reset by each case
};

// The visible windows whose name matches the pattern, now (no waiting).
std::vector<std::string> VisibleWindows(const std::string &namePattern);

// The window that has the keyboard focus (xdotool getwindowfocus), and the
// display's root window.
std::string FocusedWindow();
std::string RootWindowId();
