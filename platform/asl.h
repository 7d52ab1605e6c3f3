// asl.library: the file requester, over GtkFileChooserNative: the
// desktop's own chooser (through its portal where the desktop has one,
// else GTK's dialog).
//
// On Linux the calls live in the window module (tolkara-gtk.so); a
// requester can be shown only where a window could (the display open).
// AslRequest runs the chooser modal over ASLFR_Window and returns when it
// is closed; the window keeps painting meanwhile.  The break signal
// (SIGBREAKF_CTRL_C) closes it at once, as a cancel.
#pragma once

#include "intuition.h"

#define ASL_FileRequest 0

#define ASL_TB (TAG_USER + 0x80000)
#define ASLFR_TitleText (ASL_TB + 1)      // CONST_STRPTR: the chooser's title
#define ASLFR_Window (ASL_TB + 2)         // struct Window *: it stands over this one
#define ASLFR_InitialDrawer (ASL_TB + 9)  // CONST_STRPTR: the folder shown first
#define ASLFR_InitialPattern (ASL_TB + 10) // CONST_STRPTR, see below
#define ASLFR_PositiveText (ASL_TB + 18)  // CONST_STRPTR: the button that picks
#define ASLFR_DoPatterns (ASL_TB + 50)    // BOOL: offer only what the pattern takes
// Linux addition (CONST_STRPTR): the name the chooser shows for the
// pattern's filter.
#define ASLFR_PatternName (ASL_TB + 200)

// What the user picked: the folder (a Linux path) and the file's name in
// it.  Valid until the next AslRequest or FreeAslRequest.
struct FileRequester {
    STRPTR fr_File;
    STRPTR fr_Drawer;
};

// A requester of the given type (only ASL_FileRequest); null for another
// type or when memory is short.  The tags are the defaults of each
// AslRequest.
APTR AllocAslRequest(ULONG type, const TagItem *tags);
template <typename... A>
inline APTR AllocAslRequestTags(ULONG type, A... tags)
{
    TagArray<A...> t(tags...);
    return AllocAslRequest(type, t.items());
}
// Shows the requester; TRUE when a file was picked (fr_File, fr_Drawer),
// FALSE when it was cancelled or cannot be shown.  The pattern takes the
// platform's form "#?.(docx|txt)" (any name with one of these endings, in
// any case) or "#?" (any name).
BOOL AslRequest(APTR requester, const TagItem *tags);
template <typename... A>
inline BOOL AslRequestTags(APTR requester, A... tags)
{
    TagArray<A...> t(tags...);
    return AslRequest(requester, t.items());
}
void FreeAslRequest(APTR requester); // null is ignored
