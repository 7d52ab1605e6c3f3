// The process entry: the platform's start-up code on Linux.
//
// It sets up the break signals, records the argument line for ReadArgs and
// calls the program's main (AmigaMain, see workbench.h) with either the
// shell's argc/argv or, on a desktop start, a WBStartup message.
#include "workbench.h"
#undef main // this file defines the real main

#include "dos.h"
#include "sys/dos_sys.h"
#include "sys/exec_sys.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// A break (SIGTERM at the session's end, Ctrl-C, SIGHUP) ends the program
// within a second, always: what the program does not end in this time is
// ended by the signal itself.
// Under AddressSanitizer everything runs several times slower.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kBreakGraceMs = 3000;
#else
constexpr int kBreakGraceMs = 900;
#endif

int main(int argc, char **argv)
{
    ExecSysInstallBreakHandlers();
    ExecSysBreakEndsProcess(kBreakGraceMs);

    // GTK's GL set-up costs time and memory under Xvfb, and nothing here
    // draws with GL.  A value the user set stays.
    if (!getenv("GDK_GL"))
        setenv("GDK_GL", "disable", 0);

    SetArgStr(DosSysJoinArgs(argc, argv).c_str());

    int rc;
    if (argc >= 2 && strcmp(argv[1], WORKBENCH_START_ARGUMENT) == 0) {
        // The program's own name is its icon's name (NAME.info).
        std::string name = argv[0] ? argv[0] : "";
        size_t slash = name.rfind('/');
        if (slash != std::string::npos)
            name = name.substr(slash + 1);
        if (name.empty())
            name = "tolkara";
        // The program first, then each further word, as the icons started
        // along with it (no folder of their own).
        static WBArg args[8];
        static WBStartup startup;
        args[0].wa_Lock = GetProgramDir();
        args[0].wa_Name = strdup(name.c_str());
        int n = 1;
        for (int i = 2; i < argc && n < static_cast<int>(sizeof args / sizeof args[0]); i++, n++) {
            args[n].wa_Lock = 0;
            args[n].wa_Name = argv[i];
        }
        startup.sm_NumArgs = n;
        startup.sm_ArgList = args;
        rc = AmigaMain(0, reinterpret_cast<char **>(&startup));
    } else {
        rc = AmigaMain(argc, argv);
    }
    ExecSysBreakEndsProcess(0);
    fflush(stdout);
    return rc;
}
