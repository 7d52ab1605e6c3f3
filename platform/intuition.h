// intuition.library: the object system (BOOPSI), hooks, menus, events.
//
// On Linux the objects are C++ objects of this layer wrapping GTK 3
// widgets (see the class headers window.h, layout.h, button.h, chooser.h,
// scroller.h, texteditor.h, label.h, requester.h).  GTK is opened only
// when the first object of a window class is made, so programs that never
// show a window need no display.  When the display cannot be opened then,
// the start-up's message "ERROR: Failed to open 'intuition.library'."
// goes to the error stream and the process ends with 20, as a missing
// class ends a program on the platform; requester.class is the exception:
// its NewObject returns null and the caller falls back to the console.
#pragma once

#include "types.h"

struct Object; // any object of the object system
struct IClass; // a class, as its class getter returns it
typedef struct IClass Class;
struct Window;    // an open window
struct Requester; // unused here: always null
struct Screen;    // unused here: always null

// Method messages are arrays of pointer-sized words, the method ID first.
typedef uintptr_t *Msg;

struct MinNode {
    struct MinNode *mln_Succ;
    struct MinNode *mln_Pred;
};

// A hook is called as h_Entry(hook, object, message).
typedef uintptr_t (*HOOKFUNC)();
struct Hook {
    struct MinNode h_MinNode;
    HOOKFUNC h_Entry;
    HOOKFUNC h_SubEntry;
    APTR h_Data;
};

struct IntuiMessage {
    ULONG Class;    // IDCMP_... class of the event
    UWORD Code;
    UWORD Qualifier;
    APTR IAddress;  // for IDCMP_IDCMPUPDATE: the sender's attribute list
    struct Window *IDCMPWindow;
};

// ---- event classes -----------------------------------------------------
#define IDCMP_GADGETDOWN 0x00000020UL
#define IDCMP_GADGETUP 0x00000040UL
#define IDCMP_MENUPICK 0x00000100UL
#define IDCMP_CLOSEWINDOW 0x00000200UL
#define IDCMP_VANILLAKEY 0x00200000UL
#define IDCMP_IDCMPUPDATE 0x00800000UL

// ---- gadget attributes shared by the gadget classes --------------------
#define GA_Dummy (TAG_USER + 0x30000)
#define GA_Disabled (GA_Dummy + 14)
// BOOL: the gadget (or group) takes no room and is not shown; FALSE
// shows it again.
#define GA_Hidden (GA_Dummy + 50)
#define GA_ID (GA_Dummy + 15)       // UWORD, carried by its events
#define GA_RelVerify (GA_Dummy + 22) // BOOL, report a release (GADGETUP)
#define GA_Text (GA_Dummy + 30)     // CONST_STRPTR, copied
#define GA_TabCycle (GA_Dummy + 36) // BOOL, Tab moves the focus on
#define GA_Underscore (GA_Dummy + 41) // char that marks a shortcut letter
#define GA_ReadOnly (GA_Dummy + 65) // BOOL, shows but cannot be used
// CONST_STRPTR, copied: the gadget's help text, shown as its tooltip when
// the pointer rests on it.
#define GA_HintInfo (GA_Dummy + 70)
// CONST_STRPTR, one character: Ctrl+that key, pressed anywhere in the
// gadget's window, activates the gadget as a click would (a button is
// pressed, a chooser takes the focus and opens its list; any other gadget
// takes the focus).  As with menu command keys a letter counts in either
// case; "\r" stands for the Return key (the keypad's Enter too).  Give
// no key that the window's menu already uses.  This layer's own: the
// numbers of both attributes are not the platform's.
#define GA_ActivateKey (GA_Dummy + 71)
// The same with Ctrl+Shift+that key (the keys a text field leaves free
// beside Ctrl+C, Ctrl+V and the like).  An object has one key: a later
// GA_ActivateKey or GA_ActivateShiftKey replaces it.  This layer's own.
#define GA_ActivateShiftKey (GA_Dummy + 73)
// CONST_STRPTR, copied: the name a screen reader reads for the gadget
// (its accessible name) where that should differ from the text it shows;
// null or empty is ignored.  This layer's own.
#define GA_ReadName (GA_Dummy + 72)

// ---- interconnection ---------------------------------------------------
#define ICA_Dummy (TAG_USER + 0x40000)
#define ICA_TARGET (ICA_Dummy + 1) // Object *, or ICTARGET_IDCMP
#define ICA_MAP (ICA_Dummy + 2)
#define ICTARGET_IDCMP (~(uintptr_t)0)

// The public class that relays notifications: with ICA_TARGET
// ICTARGET_IDCMP every notification it receives is delivered to the
// window's event port as IDCMP_IDCMPUPDATE with the notification's
// attribute list (see window.h: WINDOW_IDCMPHook).
#define MODELCLASS "modelclass"

// ---- window tags (window.class takes them) -----------------------------
#define WA_Dummy (TAG_USER + 99)
#define WA_Title (WA_Dummy + 11)       // CONST_STRPTR
#define WA_ScreenTitle (WA_Dummy + 12) // CONST_STRPTR, see window.h
#define WA_IDCMP (WA_Dummy + 15)       // ULONG, IDCMP_... classes reported
// The size of the window's inside (menu and contents, without the window
// manager's frame), pixels.  Given: the size it opens with; one larger
// than the screen's work area is not taken (with WA_AutoAdjust) and one
// smaller than the contents need is widened to what they need.  Get: the
// size it has now, or had when it was closed; 0 before it was open.
#define WA_InnerWidth (WA_Dummy + 19)
#define WA_InnerHeight (WA_Dummy + 20)
#define WA_SizeGadget (WA_Dummy + 30)
#define WA_DragBar (WA_Dummy + 31)
#define WA_DepthGadget (WA_Dummy + 32)
#define WA_CloseGadget (WA_Dummy + 33)
#define WA_Activate (WA_Dummy + 38)
#define WA_AutoAdjust (WA_Dummy + 45)

// ---- menus -------------------------------------------------------------
struct NewMenu {
    UBYTE nm_Type;          // NM_TITLE, NM_ITEM or NM_END
    CONST_STRPTR nm_Label;  // the text, or NM_BARLABEL for a separator
    // One character: Ctrl+that key chooses it.  Linux addition: a longer
    // text names the key as GTK writes one ("<Alt>Left"), pressed as is.
    CONST_STRPTR nm_CommKey;
    UWORD nm_Flags;
    LONG nm_MutualExclude;
    APTR nm_UserData;
};
#define NM_END 0
#define NM_TITLE 1
#define NM_ITEM 2
#define NM_BARLABEL ((CONST_STRPTR)-1)

// ---- objects -----------------------------------------------------------
// Makes an object of a class (from its class getter) or of a public class
// by name (cl null, classID such as MODELCLASS).  Attributes a class does
// not know are ignored.  Returns null on failure; a layout that is given a
// null child fails and disposes of the children it already took.
struct Object *NewObjectA(Class *cl, CONST_STRPTR classID, const TagItem *tags);
template <typename... A>
inline struct Object *NewObject(Class *cl, CONST_STRPTR classID, A... tags)
{
    TagArray<A...> t(tags...);
    return NewObjectA(cl, classID, t.items());
}

// Disposes of an object and every object it owns (a window its layout, a
// layout its children and their labels).  Null is ignored.
void DisposeObject(struct Object *obj);

// Reads one attribute into *storage; returns 1 when the class knows it,
// 0 otherwise (storage then unchanged).
ULONG GetAttr(ULONG attrID, struct Object *obj, uintptr_t *storage);

// Sets attributes of a gadget, refreshing it in win if it is shown.
// Returns non-zero when the visible state changed.
ULONG SetGadgetAttrsA(struct Object *gadget, struct Window *win,
                      struct Requester *req, const TagItem *tags);
template <typename... A>
inline ULONG SetGadgetAttrs(struct Object *gadget, struct Window *win,
                            struct Requester *req, A... tags)
{
    TagArray<A...> t(tags...);
    return SetGadgetAttrsA(gadget, win, req, t.items());
}

// Sets attributes of an object that is not a gadget of a window, such as
// the window object itself.  Returns non-zero when its visible state
// changed.
ULONG SetAttrsA(struct Object *obj, const TagItem *tags);
template <typename... A>
inline ULONG SetAttrs(struct Object *obj, A... tags)
{
    TagArray<A...> t(tags...);
    return SetAttrsA(obj, t.items());
}

// Invokes a method on an object: message words, method ID first.  Returns
// the method's result, 0 for a method the class does not know.
uintptr_t IDoMethodA(struct Object *obj, Msg msg);
template <typename... A>
inline uintptr_t IDoMethod(struct Object *obj, A... words)
{
    TagArray<A...> t(words...);
    return IDoMethodA(obj, t.words());
}

// Invokes a gadget method in the context of its window.
uintptr_t DoGadgetMethodA(struct Object *gadget, struct Window *win,
                          struct Requester *req, Msg msg);
template <typename... A>
inline uintptr_t DoGadgetMethod(struct Object *gadget, struct Window *win,
                                struct Requester *req, A... words)
{
    TagArray<A...> t(words...);
    return DoGadgetMethodA(gadget, win, req, t.words());
}

// ---- windows -----------------------------------------------------------
// Brings the open window in front of the others and shows it again when
// it was minimised.  Null is ignored.
void WindowToFront(struct Window *win);
// Gives the open window the keyboard focus.  On Linux the window manager
// decides: it grants the focus for a start that the desktop permitted (a
// start-up ID or activation token, see application.h) or that follows
// the user's own action, and otherwise may only mark the window as
// wanting attention.  Null is ignored.
void ActivateWindow(struct Window *win);

// ---- texts and requesters ----------------------------------------------
struct TextAttr; // a font; only null here: the screen's font

struct IntuiText {
    UBYTE FrontPen, BackPen; // unused here
    UBYTE DrawMode;          // unused here
    WORD LeftEdge, TopEdge;  // unused here
    struct TextAttr *ITextFont; // null: the screen's font
    CONST_STRPTR IText;      // UTF-8
    struct IntuiText *NextText; // unused here
};

// The width in pixels of IText in the screen's font.  On Linux the screen
// is the display GTK opens (this call opens it, as the first object of a
// window class does, and so loads the theme, the fonts and the glyphs of
// the text); its font is the theme's.  Returns 0 when iText or its text is
// null or no display can be opened; unlike a window class, the process
// does not end then.
LONG IntuiTextLength(const struct IntuiText *iText);

// Opens the window system as the first object of a window class would
// (GTK's display), so that a program can say why it has none before that
// object ends the process.  An extension of this layer.  Returns 1 when it
// is open; 0 when no display can be opened, with named (size bytes, cut
// at a character) holding the variables that name the display as
// "DISPLAY=:1" or "WAYLAND_DISPLAY=wayland-0", ", " between the two, a
// value that is long or holds control characters as the variable's name
// alone, "" when neither is set; -1 when the window classes themselves
// cannot be loaded (the reason is then on the error stream).
LONG WindowSystemState(STRPTR named, ULONG size);

struct EasyStruct {
    ULONG es_StructSize;           // sizeof(struct EasyStruct)
    ULONG es_Flags;                // 0
    CONST_STRPTR es_Title;         // the requester's title
    CONST_STRPTR es_TextFormat;    // its body, UTF-8
    CONST_STRPTR es_GadgetFormat;  // the buttons' texts, '|' between them
};

// Shows a modal requester (requester.class, see requester.h) with the
// body, the title and the buttons of easyStruct over window (null: over
// no window) and waits for a button.  Returns its number as the platform
// does: 1, 2, ... from the left, 0 for the rightmost (and for closing the
// requester).  Departs from the platform: the body is shown as it stands,
// args must be null and idcmpPtr is not used (the caller formats the body
// itself); when no requester can be made (no display) it returns -1 and
// shows nothing, and the caller gives its message on the console.
LONG EasyRequestArgs(struct Window *window, const struct EasyStruct *easyStruct,
                     ULONG *idcmpPtr, CONST_APTR args);
