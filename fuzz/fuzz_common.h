// Shared set-up of the fuzz targets: a private scratch folder for the
// settings (ENVARC:) and T:, so that no run touches the user's own files,
// and standard input/output on /dev/null (ReadArgs' "?" reads a line from
// standard input; debug and usage lines go to standard output).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fuzzsetup {

inline std::string &ScratchDir()
{
    static std::string dir;
    return dir;
}

inline void RemoveScratch()
{
    if (ScratchDir().empty())
        return;
    // Only the folder this process made, under /tmp.
    std::string cmd = "rm -rf -- '" + ScratchDir() + "'";
    if (ScratchDir().rfind("/tmp/tolkara-fuzz-", 0) == 0)
        (void)!system(cmd.c_str());
}

inline void Init()
{
    char tmpl[] = "/tmp/tolkara-fuzz-XXXXXX";
    if (!mkdtemp(tmpl)) {
        perror("mkdtemp");
        abort();
    }
    ScratchDir() = tmpl;
    std::string config = ScratchDir() + "/config";
    std::string runtime = ScratchDir() + "/run";
    mkdir(config.c_str(), 0700);
    mkdir(runtime.c_str(), 0700);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    atexit(RemoveScratch);

    int null_fd = open("/dev/null", O_RDWR);
    if (null_fd >= 0) {
        dup2(null_fd, 0);
        dup2(null_fd, 1);
        if (null_fd > 2)
            close(null_fd);
    }
}

// A fault that the sanitizers cannot see: report it and crash, so that
// libFuzzer keeps the input.
[[noreturn]] inline void Fail(const char *what)
{
    fprintf(stderr, "fuzz invariant broken: %s\n", what);
    abort();
}

} // namespace fuzzsetup
