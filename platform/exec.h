// exec.library: memory, signals and library handles.
//
// Linux mapping:
//  - memory comes from malloc; "shared" memory needs nothing special in
//    one process.
//  - the task's signal bits are a process-wide mask.  SIGBREAKF_CTRL_C is
//    raised by SIGINT (Ctrl-C in the shell) and by SIGTERM and SIGHUP (the
//    end of the desktop session).  Other bits are handed out to the window
//    layer, which raises them when its events are queued.
//  - a library is a small handle object; only "codesets.library" exists to
//    be opened by the program, all others are opened by the start-up.
#pragma once

#include "types.h"

// ---- memory ------------------------------------------------------------
#define AVT_Type (TAG_USER + 1)           // memory type, MEMF_...
#define AVT_ClearWithValue (TAG_USER + 2) // fill every byte with this value
#define MEMF_SHARED 0x00000001UL
#define MEMF_PRIVATE 0x00000002UL

// Allocates size bytes; not cleared unless AVT_ClearWithValue is given.
// Returns null when size is 0 or memory is short.
APTR AllocVecTagList(ULONG size, const TagItem *tags);
template <typename... A>
inline APTR AllocVecTags(ULONG size, A... tags)
{
    TagArray<A...> t(tags...);
    return AllocVecTagList(size, t.items());
}

// Releases memory from AllocVecTags (or a copy a gadget method handed
// out).  A null pointer is ignored.
void FreeVec(APTR mem);

// ---- signals -----------------------------------------------------------
#define SIGBREAKB_CTRL_C 12
#define SIGBREAKF_CTRL_C (1UL << SIGBREAKB_CTRL_C)
// As on the platform, where it stops a running script but not the shell:
// here it stops the command that SystemTags waits for (see dos.h) and
// nothing else; the window layer raises it for Escape (WINDOW_EscapeStops).
// Whoever acts on it clears it.
#define SIGBREAKB_CTRL_D 13
#define SIGBREAKF_CTRL_D (1UL << SIGBREAKB_CTRL_D)

// Blocks until at least one of the signals in mask is set, clears those
// that arrived and returns them.  Signals outside mask stay pending.
// While a window is open this runs the window system's event loop, so the
// window keeps painting while the task waits.  A mask of 0 returns 0 at
// once.
ULONG Wait(ULONG mask);

// The signals that are set now, cleared for those in mask (as the
// platform's SetSignal(0, mask) would read them).
ULONG SetSignal(ULONG newSignals, ULONG mask);

// ---- messages ----------------------------------------------------------
// A message port is a queue of messages with a signal bit that is raised
// whenever a message arrives.  Ports here are made only by the layer
// itself (application.h hands one out); the program reads them.
struct Message {
    struct Message *mn_Next;      // the port's queue; the layer's own
    struct MsgPort *mn_ReplyPort; // null: nobody waits for the reply
    UWORD mn_Length;              // the whole message's size in bytes
};
struct MsgPort {
    UBYTE mp_SigBit;             // Wait for 1UL << mp_SigBit
    struct Message *mp_MsgFirst; // the queue, oldest first; the layer's own
    struct Message *mp_MsgLast;
};

// Takes the oldest message off the port; null when none is queued (or
// port is null).  The signal bit is not touched: Wait cleared it.
struct Message *GetMsg(struct MsgPort *port);

// Gives a message back to its sender.  A message without a reply port
// came from another program (application.h): nobody waits for it, so the
// layer releases it here, with everything it points to.  Null is ignored.
void ReplyMsg(struct Message *msg);

// Takes a free signal bit of the task for the caller's own use, such as
// the end of a command started with SYS_Asynch (NP_NotifyOnDeathSignalBit
// in dos.h).  signalNum -1 takes any free bit; here only the bits 16 to 31
// are handed out, and the window layer takes one per window.  Returns the
// bit's number, which starts cleared, or -1 when no bit (or not the one
// asked for) is free.
LONG AllocSignal(LONG signalNum);
// Gives a bit of AllocSignal back; -1 is ignored.
void FreeSignal(LONG signalNum);

// Linux addition, in place of a timer.device request: the signal bit
// signalNum (AllocSignal) is raised once, ms milliseconds from now; Wait()
// (and the window system's loop it runs) watches a timerfd for it.  A later
// call for the same bit replaces the one before; ms 0 takes it back.
// FALSE when no timer could be made (or the bit is out of range).
BOOL SignalAfter(LONG signalNum, ULONG ms);

// ---- libraries ---------------------------------------------------------
struct Library {
    const char *lib_Name;
    UWORD lib_Version;
};
struct Interface {
    struct Library *Data;
};

// Opens a library by name with at least the given version; null when it
// is not there or too old.  Here only "codesets.library" (version 6, over
// iconv) can be opened.
struct Library *OpenLibrary(CONST_STRPTR name, ULONG version);
void CloseLibrary(struct Library *lib);   // null is ignored

// The library's interface "main", version 1; null for any other name or
// version, or a null library.
struct Interface *GetInterface(struct Library *lib, CONST_STRPTR name,
                               ULONG version, const TagItem *tags);
void DropInterface(struct Interface *iface); // null is ignored
