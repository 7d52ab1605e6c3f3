/*
 * Runs sway as a child process in a temporary folder and finds its socket by watching that folder.
 * The constructor checks for the tools, starts sway through Subprocess and polls FindSocket with
 * WaitUntil; a check that fails on the way leaves its reason in why_ and socket_ empty. The
 * destructor copes with whichever step was reached.
 */
#include "wayland.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "tempenv.h"
#include "xsession.h"

HeadlessSway::HeadlessSway()
{
    if (!OnPath("sway")) {
        why_ = "sway is not installed";
        return;
    }
    const bool root = geteuid() == 0;
    if (root && !OnPath("setpriv")) {
        why_ = "sway does not run as root, and setpriv is not installed";
        return;
    }
    char tmpl[] = "/tmp/tolkara-wayland-XXXXXX";
    if (!mkdtemp(tmpl)) {
        why_ = "no folder for the compositor";
        return;
    }
    dir_ = tmpl;
    const std::string config = dir_ + "/config", log = dir_ + "/log";
    FILE *f = fopen(config.c_str(), "w");
    if (f) {
        fputs("xwayland disable\n", f);
        fclose(f);
    }
    // mkdtemp makes the folder with mode 0700, so user 65534 could not enter it without the change
    // of owner.
    if (root && (chown(dir_.c_str(), 65534, 65534) != 0 || chown(config.c_str(), 65534, 65534) != 0)) {
        why_ = "the compositor's folder cannot be given to user 65534";
        return;
    }
    RunOptions o;
    o.program = "sh";
    // The last "sh" becomes $0, so "$@" holds just the command added below; exec puts that command
    // in the shell's place, under the same pid.
    o.args = {"-c", "exec \"$@\" >\"$SWAYLOG\" 2>&1", "sh"};
    if (root)
        o.args.insert(o.args.end(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    o.args.insert(o.args.end(), {"sway", "-c", config});
    o.setEnv = {{"XDG_RUNTIME_DIR", dir_}, {"WLR_BACKENDS", "headless"},
                {"WLR_LIBINPUT_NO_DEVICES", "1"}, {"WLR_RENDERER", "pixman"}, {"SWAYLOG", log}};
    o.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY"};
    o.timeoutMs = 600000;
    if (!sway_.Start(o)) {
        why_ = "sway could not be started";
        return;
    }
    if (!WaitUntil([&] { return !(socket_ = FindSocket()).empty(); }))
        why_ = "sway did not come up: " + TempEnv::ReadFile(log);
}

HeadlessSway::~HeadlessSway()
{
    // Without this signal Wait would go on until sway's 600000 ms ran out.
    if (sway_.Pid() > 0)
        kill(-sway_.Pid(), SIGTERM);
    sway_.Wait();
    if (!dir_.empty())
        Tool({"rm", "-rf", dir_});
}

std::string HeadlessSway::FindSocket() const
{
    std::string found;
    if (DIR *d = opendir(dir_.c_str())) {
        while (struct dirent *e = readdir(d)) {
            std::string name = e->d_name;
            // Takes "wayland-1" and passes over "wayland-1.lock".
            if (name.rfind("wayland-", 0) == 0 && name.find('.') == std::string::npos)
                found = dir_ + "/" + name;
        }
        closedir(d);
    }
    return found;
}
