// workbench.library: what the desktop does with files, and the files
// dropped on a window.
//
// On Linux OpenWorkbenchObject lives in the window module (tolkara-gtk.so)
// and asks the desktop (GIO) to open the file with its default program, or
// the folder in its file manager; the platform opens a drawer's window or
// starts a project with its default tool the same way.
#pragma once

#include "exec.h"
#include "types.h"

struct WBArg {
    BPTR wa_Lock;   // lock of the folder the object is in (0 here, see below)
    STRPTR wa_Name; // its name in that folder
};

// Opens the file or folder name: TRUE when the desktop took it (whether
// the program it starts then works is the desktop's business), FALSE when
// there is nothing under the name, no program for it or no display.
BOOL OpenWorkbenchObjectA(CONST_STRPTR name, const TagItem *tags);
template <typename... A>
inline BOOL OpenWorkbenchObject(CONST_STRPTR name, A... tags)
{
    TagArray<A...> t(tags...);
    return OpenWorkbenchObjectA(name, t.items());
}

// A message of an AppWindow (window.h, WINDOW_AppWindow): the files
// dropped on it, in am_ArgList.  Departs from the platform: wa_Lock is 0
// and wa_Name the file's whole Linux path.  One block of memory with its
// arguments; ReplyMsg releases it.
#define AMTYPE_APPWINDOW 7
struct AppMessage {
    struct Message am_Message;
    UWORD am_Type;       // AMTYPE_APPWINDOW
    ULONG am_ID;         // 0
    LONG am_NumArgs;
    struct WBArg *am_ArgList;
};
