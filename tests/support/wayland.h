// A headless Wayland compositor for one test: sway, wlroots' compositor,
// with its headless backend.
//
//   HeadlessSway sway;
//   if (!sway.Why().empty()) GTEST_SKIP() << sway.Why();
//   o.setEnv["WAYLAND_DISPLAY"] = sway.Socket();
#pragma once

#include <string>

#include "run_program.h"

// sway, wlroots' compositor, with its headless backend: no screen, no
// input devices (a seat all the same, as every desktop has).  Its socket
// and runtime folder lie in a folder of its own.  sway refuses to run as
// root, so under root it runs as the unprivileged user 65534 (the program,
// as root, may still reach its socket).  Why() says why it does not run,
// when it does not.
class HeadlessSway {
public:
    HeadlessSway();
    ~HeadlessSway();
    HeadlessSway(const HeadlessSway &) = delete;
    HeadlessSway &operator=(const HeadlessSway &) = delete;
    const std::string &Why() const { return why_; }
    // The compositor's socket as WAYLAND_DISPLAY takes it: a whole path.
    const std::string &Socket() const { return socket_; }

private:
    std::string FindSocket() const;

    Subprocess sway_;
    std::string dir_, socket_, why_;
};
