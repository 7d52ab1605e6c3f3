// The start-up: the process entry, the desktop start and its message.
//
// The platform's start-up code owns the process entry.  It sets up the
// signals of exec.h, records the argument line for ReadArgs (dos.h) and
// then calls the program's main, as the platform's C start-up does.  That
// is why this header renames the program's main: the real main() is the
// start-up's, in platform/startup.cpp (the same way SDL_main works).
//
// Desktop start: the desktop entry runs the program with the one argument
// "--desktop-start".  The start-up then calls main with an argument count
// of 0 and, as the vector, a WBStartup message whose argument list holds
// the program itself: its folder's lock and its name (the name of its
// icon, see icon.h).  Words after "--desktop-start" (a desktop action's,
// such as SELECTION) follow in the list as further arguments with the lock
// 0, where the platform lists the icons started along with the tool; at
// most seven are taken.  Every other start is a shell start.
#pragma once

#include "types.h"
#include "wb.h" // struct WBArg

struct WBStartup {
    LONG sm_NumArgs;
    struct WBArg *sm_ArgList;
};

#define WORKBENCH_START_ARGUMENT "--desktop-start"

#define main AmigaMain
int AmigaMain(int argc, char **argv);
