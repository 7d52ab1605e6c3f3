// application.library: the program registered with the desktop, so that
// a second start can hand its work to the copy that runs already.
//
// On Linux an application is a GLib GApplication on the user's D-Bus
// session bus.  Its bus name is made from the registration: the parts of
// the URL identifier in reverse order, then the name in lower case
// ("Tolkara" with "example.org" is org.example.tolkara, the name the
// desktop files use).  The registration lives in the window module
// (tolkara-gtk.so, loaded on the first call; GTK is not opened for it);
// finding a running copy and sending it a message speak the bus's own
// protocol on its socket and load nothing, so a start that only hands its
// work over maps neither GLib nor GTK.
//
// A session bus is the one DBUS_SESSION_BUS_ADDRESS names (its unix
// socket entries), or else the standard socket $XDG_RUNTIME_DIR/bus.
// Without either there is none: the layer never starts a bus of its own
// (GLib's autolaunch would start one for this process alone, which nobody
// else would find).  A bus that has not answered within a second and a
// half counts as none for the rest of the run, and a break signal ends
// every wait on it at once.
#pragma once

#include "exec.h"
#include "types.h"

#define REGAPP_Dummy (TAG_USER + 0x70000)
// CONST_STRPTR: the maker's web domain, such as "example.org".
#define REGAPP_URLIdentifier (REGAPP_Dummy + 1)
// BOOL: only one copy of the application may be registered at a time.
// Only unique applications are supported here.
#define REGAPP_UniqueApplication (REGAPP_Dummy + 2)

#define APPATTR_Dummy (TAG_USER + 0x71000)
// struct MsgPort **: the port the application's messages arrive at.
#define APPATTR_Port (APPATTR_Dummy + 1)

#define FINDAPP_Dummy (TAG_USER + 0x72000)
// CONST_STRPTR: "name.urlidentifier", such as "Tolkara.example.org".
#define FINDAPP_AppIdentifier (FINDAPP_Dummy + 1)

// Message types.
#define APPLIBMT_CustomMsg 100 // an ApplicationCustomMsg

struct ApplicationMsg {
    struct Message msg;
    ULONG senderAppID; // 0 here: the sender is another program
    ULONG type;        // APPLIBMT_...
};

struct ApplicationCustomMsg {
    struct ApplicationMsg almsg;
    STRPTR customMsg; // zero-terminated; part of the message's memory
};

// Registers the application under its name and REGAPP_URLIdentifier.
// Returns its number (> 0) when this copy now holds the name: messages
// that other copies send arrive at its port (APPATTR_Port) until
// UnregisterApplication.  Returns 0 when it does not: a copy of the unique
// application runs already (FindApplication then finds it), there is no
// session bus, or the module cannot be loaded.  Departs from the platform:
// the running copy is not told of the failed registration; a second start
// that wants to be seen sends it a message.
ULONG RegisterApplicationA(CONST_STRPTR name, const TagItem *tags);
template <typename... A>
inline ULONG RegisterApplication(CONST_STRPTR name, A... tags)
{
    TagArray<A...> t(tags...);
    return RegisterApplicationA(name, t.items());
}

// Gives the name up: the next start can register.  Messages still queued
// at the port are released.  0 is ignored.
void UnregisterApplicationA(ULONG appID, const TagItem *tags);
template <typename... A>
inline void UnregisterApplication(ULONG appID, A... tags)
{
    TagArray<A...> t(tags...);
    UnregisterApplicationA(appID, t.items());
}

// Reads attributes of an application this copy registered; returns how
// many were read (0 for an unknown number).
ULONG GetApplicationAttrsA(ULONG appID, const TagItem *tags);
template <typename... A>
inline ULONG GetApplicationAttrs(ULONG appID, A... tags)
{
    TagArray<A...> t(tags...);
    return GetApplicationAttrsA(appID, t.items());
}

// The number of the copy that holds FINDAPP_AppIdentifier, or 0: the bus
// is asked whether its name is held.  Needs no registration of this
// copy.
ULONG FindApplicationA(const TagItem *tags);
template <typename... A>
inline ULONG FindApplication(A... tags)
{
    TagArray<A...> t(tags...);
    return FindApplicationA(t.items());
}

// Sends a message to another application and waits until its copy has
// taken it (up to 10 seconds).  Only APPLIBMT_CustomMsg is supported: its
// customMsg text is carried over, and arrives at the receiver's port as an
// ApplicationCustomMsg that the receiver gives back with ReplyMsg.  The
// desktop's permission to bring a window to the front (the start's
// DESKTOP_STARTUP_ID or XDG_ACTIVATION_TOKEN) goes along, so that the
// receiver's WindowToFront is not refused by the window manager.  Returns
// TRUE when the receiver took the message, FALSE otherwise (it ended
// meanwhile, it did not answer in time, or a break signal came).  Text
// that is not UTF-8 arrives with U+FFFD in place of each stray byte.
BOOL SendApplicationMsg(ULONG senderAppID, ULONG receiverAppID, struct ApplicationMsg *msg,
                        ULONG type);
