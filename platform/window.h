// window.class over a GtkWindow.
//
// The window is sized by its layout and opened centred on the screen.  Its
// events (close button, gadget releases, menu choices, update
// notifications) are queued in the object and fetched with WM_HANDLEINPUT;
// while events are queued the window's signal bit (WINDOW_SigMask) is set,
// so exec's Wait() wakes on it.  The desktop has no screen title: the
// WA_ScreenTitle text becomes the window's role instead (no tooltip).
// Menu command keys "X" become Ctrl+X.  While a command runs (exec's
// waiter busy), the busy cursor shows over the whole window.
// Each menu title and item also gets a keyboard mnemonic, as the desktop's
// menus have (the platform's menus have none): the first letter of its
// text that no earlier title, or item of the same menu, uses is underlined
// while Alt is held; Alt+letter opens a title, the letter alone chooses an
// item of an open menu.  The texts themselves stay as given.  A bar
// (NM_BARLABEL) has room above and below it; an item chosen by a screen
// reader with its menu closed acts as a click on it does.
// Every window (requesters too) bears the program's icon: the icon theme's
// icon of the binary's name, else <name>.svg beside the binary or in
// ../share/icons/hicolor/scalable/apps/.
// item of an open menu.  The texts themselves stay as given.
// With IDCMP_VANILLAKEY in WA_IDCMP, Escape pressed while no command runs
// (and not taken by an open menu, list or pop-up) is reported as
// WMHI_VANILLAKEY with the code 27; other keys are not.
// WM_HANDLEINPUT takes in the whole batch of input that has arrived: when
// its queue is empty it first lets the window system handle every event
// that is pending, so a close request and a press that came together are
// both reported.
#pragma once

#include "intuition.h"

Class *WINDOW_GetClass(void);

#define WINDOW_Dummy (TAG_USER + 0x25000)
#define WINDOW_Window (WINDOW_Dummy + 1)   // get: struct Window *, or null
#define WINDOW_SigMask (WINDOW_Dummy + 2)  // get: ULONG signal bit(s)
#define WINDOW_Layout (WINDOW_Dummy + 4)   // Object *, the root layout
#define WINDOW_Position (WINDOW_Dummy + 6) // WPOS_...
#define WINDOW_IDCMPHook (WINDOW_Dummy + 21)     // struct Hook *
#define WINDOW_IDCMPHookBits (WINDOW_Dummy + 22) // IDCMP classes for it
#define WINDOW_NewMenu (WINDOW_Dummy + 52) // struct NewMenu * table
// Linux addition: the menu number (FULLMENUNUM) of the item that ends the
// program.  While a command runs (SystemTags) the window's input is held
// back, except for its menus and menu command keys: choosing this item,
// or the close gadget, then raises SIGBREAKF_CTRL_C, which ends the
// command at once; the event itself is queued as usual.  Other menu
// choices made meanwhile are queued and handled after the command.
#define WINDOW_QuitMenu (WINDOW_Dummy + 200)
// Linux addition (BOOL): while a command runs, Escape in the window raises
// SIGBREAKF_CTRL_D, which ends the command at once (SystemTags returns -1
// with ERROR_BREAK) and leaves the program running; the key itself is
// dropped.  Escape in an open menu only closes the menu.
#define WINDOW_EscapeStops (WINDOW_Dummy + 201)
// Linux addition: a line of information across the window, under its
// menu bar (a GTK info bar, as the desktop shows such notes).  The text
// (CONST_STRPTR, copied) is shown whole, wrapped to the window's width,
// and is also the line's name for a screen reader; null or "" hides the
// line.  Set with SetAttrs on the window object, before or after it is
// open.
#define WINDOW_InfoText (WINDOW_Dummy + 202)
// Linux addition (Object *, at creation): a gadget (a button.gadget) that
// stands at the end of that line, shown with it, such as a button that
// tries again what the line says failed.  Its events come as those of any
// gadget of the window; the window owns it and disposes of it.
#define WINDOW_InfoGadget (WINDOW_Dummy + 203)
// Linux addition: the program's icon as a PNG file's bytes (const UBYTE *,
// not copied: they must stay for the program's run) and their number
// (ULONG).  Given to the first window, it is the icon of every window and
// requester of the program at once, before anything of the icon theme is
// read; after the window's first frame the theme is asked for an icon of
// the program's name, which then replaces it everywhere.  Without it the
// window classes look the icon up themselves before the first window or
// requester shows: the theme's, else the picture beside the program.
#define WINDOW_IconPNG (WINDOW_Dummy + 220)
#define WINDOW_IconPNGSize (WINDOW_Dummy + 221)
// The gadget (Object *) that has the keyboard focus when the window
// opens; without it the first gadget that takes the focus has it.
#define WINDOW_InitialFocus (WINDOW_Dummy + 204)

// BOOL: the window takes files dropped on it (from the file manager);
// each drop arrives at WINDOW_AppPort as one AppMessage (wb.h).
#define WINDOW_AppWindow (WINDOW_Dummy + 40)
// get: struct MsgPort *, the port of the dropped files.  Departs from the
// platform, where the program makes the port and gives it: here the
// window makes it (the program makes no ports) and hands it out; its
// messages go with the window.
#define WINDOW_AppPort (WINDOW_Dummy + 41)
#define WPOS_CENTERSCREEN 1

// Methods.
#define WM_Dummy (0x570000)
#define WM_HANDLEINPUT (WM_Dummy + 1) // (UWORD *code): next event or WMHI_LASTMSG
#define WM_OPEN (WM_Dummy + 2)        // (): struct Window *, or null
#define WM_CLOSE (WM_Dummy + 3)       // (): closes, the object stays

// WM_HANDLEINPUT results: class in the upper 16 bits, code in the lower.
#define WMHI_LASTMSG 0x00000000UL
#define WMHI_IGNORE 0xFFFFFFFFUL // an event the window consumed itself
#define WMHI_CLASSMASK 0xFFFF0000UL
#define WMHI_GADGETMASK 0x0000FFFFUL
#define WMHI_MENUMASK 0x0000FFFFUL
#define WMHI_KEYMASK 0x000000FFUL
#define WMHI_CLOSEWINDOW 0x00010000UL
#define WMHI_GADGETUP 0x00020000UL
#define WMHI_INACTIVE 0x00030000UL
#define WMHI_ACTIVE 0x00040000UL
#define WMHI_MENUPICK 0x00060000UL
#define WMHI_VANILLAKEY 0x000B0000UL

// Menu numbers: menu in bits 0-4, item in bits 5-10, sub-item in 11-15;
// 31 (all bits) means none.
#define MENUNUM(n) ((n) & 0x1F)
#define ITEMNUM(n) (((n) >> 5) & 0x3F)
#define SUBNUM(n) (((n) >> 11) & 0x1F)
#define FULLMENUNUM(menu, item, sub) (((sub) << 11) | ((item) << 5) | (menu))
#define NOSUB 31 // the sub-item number of an item without sub-items
#define MENUNULL 0xFFFF
