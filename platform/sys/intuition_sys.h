// Internal: the object system over GTK 3, shared by the window classes and
// reachable from the tests.  Not for the program.
//
// Every object of the object system is a C++ object derived from Object.
// A visual object owns one reference to its outermost GTK widget (the one
// a layout packs); disposing of the object destroys that widget.  A window
// finds its gadgets' events through the toplevel GtkWindow, which carries
// the WindowObject under the data key "tolkara-window".
#pragma once

#include <gtk/gtk.h>

#include <deque>
#include <string>
#include <vector>

#include "../intuition.h"
#include "../exec.h"
#include "../window.h"

struct WindowObject;

struct IClass {
    const char *name;
    struct Object *(*make)(IClass *cl, const TagItem *tags);
};

struct Object {
    explicit Object(IClass *c) : cls(c) {}
    virtual ~Object();

    // One attribute; init is true while the object is being made.  Returns
    // true when the visible state changed.
    virtual bool Set(Tag /*tag*/, uintptr_t /*data*/, bool /*init*/) { return false; }
    // One attribute; false when the class does not know it.
    virtual bool Get(ULONG attr, uintptr_t *out);
    // A method; msg[0] is the method ID.
    virtual uintptr_t Method(Msg /*msg*/) { return 0; }
    // A notification from another object (ICA_TARGET), in the context of
    // the window that shows the sender (null when it is not shown).
    virtual void Notify(const TagItem * /*attrs*/, WindowObject * /*win*/) {}
    // Whether the object takes a share of extra space along a box's
    // orientation when the layout does not say otherwise.
    virtual bool Expands(bool /*vertical*/) const { return true; }
    // What its GA_ActivateKey does: by default the gadget takes the focus.
    virtual void Activate();
    // Whether it stands against the child before it in a layout, with no
    // gap (a scroller beside the editor it moves).
    virtual bool ClingsToPrevious() const { return false; }
    // The visible caption that belongs to it: the label.image beside it
    // (CHILD_Label) or, for a gadget that holds a text, the title of the
    // group it stands in.  By default the caption labels `main` for a
    // screen reader (labelled-by, label-for); a class may name itself by
    // the caption as well.
    virtual void TakeCaption(GtkWidget *caption, bool groupTitle);
    // Whether the title of the group it stands in is its caption (when it
    // has no label of its own).
    virtual bool CaptionedByGroup() const { return false; }
    // The widget that shows GA_HintInfo's tooltip.
    virtual GtkWidget *TipWidget() { return outer; }
    // For an object watched while a command runs (IntuitionSysWatchBusy):
    // called when the command is seen as long (busy_begin) and when it ends.
    virtual void ShowBusy(bool /*busy*/) {}

    // Applies a whole attribute list (TAG_MORE, TAG_SKIP and TAG_IGNORE
    // honoured).  Returns true when any visible state changed.
    bool SetAll(const TagItem *tags, bool init);

    // Takes a reference to w as this object's outer widget.
    void SetOuter(GtkWidget *w);

    IClass *cls;
    ULONG gadgetId = 0;
    bool relVerify = false;
    GtkWidget *outer = nullptr; // packed by a layout; one reference held
    GtkWidget *main = nullptr;  // the widget the class is about (tests)
    // GA_ActivateKey: the key's own accelerator group, attached to the
    // toplevel window that shows outer (null until a key is given).
    GtkAccelGroup *activateKeys = nullptr;
    guint activateKeyval = 0; // its key (with Ctrl), 0 for none
    bool busyWatched = false; // see IntuitionSysWatchBusy
};

// One queued event of a window.
struct WindowEvent {
    ULONG wmhi;                  // WMHI_... class | code
    ULONG idcmp;                 // IDCMP_IDCMPUPDATE for notifications, else 0
    std::vector<TagItem> attrs;  // copy of the notification's attributes
};

struct Window {
    WindowObject *obj;
};

struct WindowObject : Object {
    using Object::Object;
    ~WindowObject() override;

    // Queues an event and raises the window's signal bit.
    void Queue(ULONG wmhi);
    void QueueUpdate(const TagItem *attrs);

    GtkWidget *menubar = nullptr;
    GtkWidget *vbox = nullptr;
    GtkAccelGroup *accel = nullptr;
    Object *layout = nullptr;
    Hook *hook = nullptr;
    ULONG hookBits = 0;
    ULONG quitMenu = MENUNULL; // WINDOW_QuitMenu
    bool autoAdjust = false;   // WA_AutoAdjust: never larger than the screen
    int innerWidth = 0, innerHeight = 0; // WA_InnerWidth/Height: asked, then last seen
    bool escapeStops = false;  // WINDOW_EscapeStops
    Object *initialFocus = nullptr; // WINDOW_InitialFocus
    // The menu command keys (Ctrl + keyval), which pass while input is
    // held back.
    std::vector<guint> commandKeys;
    ULONG sigBit = 0;
    // WINDOW_AppWindow: the port of the dropped files and its signal.
    MsgPort appPort{};
    ULONG appSig = 0;
    ULONG idcmp = 0; // WA_IDCMP
    bool open = false;
    std::string title, screenTitle;
    const UBYTE *iconPng = nullptr; // WINDOW_IconPNG
    size_t iconPngSize = 0;
    Window win{this};
    std::deque<WindowEvent> events;
};

// The window that shows obj, or null.
WindowObject *IntuitionSysWindowOf(Object *obj);

// Ties a caption (a GtkLabel) to the widget it names, for a screen
// reader: the widget is labelled by it, it is the label for the widget.
void IntuitionSysTieCaption(GtkWidget *widget, GtkWidget *caption);
// A caption as a name: its text without the colon (and blanks) at its end,
// "Name:" read as "Name".
std::string IntuitionSysCaptionName(GtkWidget *caption);

// The key of a command key text: a letter in lower case (it counts with
// Ctrl in either case), "\r" or "\n" Return, any other character its own
// key; 0 for an empty text.
guint IntuitionSysCommandKeyval(const char *key);

// Makes the chooser's combo box select the first entry that begins with
// the letters typed while it has the focus or its list is open, and show
// those letters beside it; the label that shows them is the combo's data
// "tolkara-typeahead-shown" once a letter came (visible while they count).
void IntuitionSysChooserTypeAhead(GtkWidget *combo);

// The desktop's permission to bring a window to the front, as a second
// start handed it over (application.h): its X11 start-up ID and its
// Wayland activation token, either may be empty.  The next WindowToFront
// and ActivateWindow use it.
void IntuitionSysSetStartupId(const char *startupId, const char *token);

// Opens GTK once.  Returns false when no display can be opened.
bool IntuitionSysOpenGtk();
// The icon of every window and requester, settled once, before the first
// of them shows: the picture png (a PNG file's bytes) when one is given and
// decodes, else the one the program's icon file names (see window.h,
// WINDOW_IconPNG).
void IntuitionSysProgramIcon(const UBYTE *png, size_t size);
// After the first frame of win, the first window of the run: the icon
// theme's own icon of the program replaces a given picture, and the
// memory the start took and gave back is returned to the system.
void IntuitionSysAfterFirstFrame(GtkWidget *win);

// Test access.
inline GtkWidget *IntuitionSysWidget(Object *o) { return o ? o->main : nullptr; }
inline GtkWidget *IntuitionSysOuter(Object *o) { return o ? o->outer : nullptr; }
GtkWidget *IntuitionSysMenuBar(Object *window);
// The requester dialog that is open now (the newest one), or null.
GtkWidget *IntuitionSysOpenRequester();
// Runs the window system until nothing is pending.
void IntuitionSysPump();
// Handles every event the display has delivered by now (no timers, no
// idle work): the rest of the batch a window's events came in.
void IntuitionSysTakeBatch();
// Whether input is being held back (between busy_begin and busy_end).
bool IntuitionSysBusy();
// Whether ev, input while it is held back, goes to a menu or is a menu
// command key of a window, and so is handled at once.
bool IntuitionSysMenuInput(const GdkEvent *ev);
// Whether ev, input while it is held back, is the Escape key pressed in a
// window with WINDOW_EscapeStops (it then stops the command).
bool IntuitionSysStopKey(const GdkEvent *ev);
// While a command runs, a watched object shows that it is busy (ShowBusy)
// and its presses made meanwhile (a click on its widget, its activate key,
// Space or Return while it has the focus) are dropped instead of being
// held back.  on false ends the watch (the object goes away).
void IntuitionSysWatchBusy(Object *o, bool on);
