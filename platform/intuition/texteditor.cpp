// texteditor.gadget over a GtkTextView in a GtkScrolledWindow.  The
// scrolled window's vertical policy is "external": it shows no bar of its
// own and does not grow with the text; a linked scroller.gadget moves its
// vertical adjustment.  Texts are UTF-8; lengths count characters.
#include "../texteditor.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "../sys/intuition_sys.h"

namespace {

// The editor's size in pixels: it asks for kNatural* (the size it opens
// with) but takes as little as kLeast* when the window is made smaller; it
// never grows with its text.
const int kNaturalWidth = 280, kNaturalHeight = 120;
const int kLeastWidth = 150, kLeastHeight = 60;

// The scrolled window around the text, with a natural size above its
// least one (GTK's own asks for its least size only).
struct EditorFrame {
    GtkScrolledWindow parent;
    int naturalHeight; // GA_TEXTEDITOR_OpenHeight, kNaturalHeight until given
};
struct EditorFrameClass {
    GtkScrolledWindowClass parent_class;
};
G_DEFINE_TYPE(EditorFrame, editor_frame, GTK_TYPE_SCROLLED_WINDOW)

void EditorFrameWidth(GtkWidget *w, gint *least, gint *natural)
{
    GTK_WIDGET_CLASS(editor_frame_parent_class)->get_preferred_width(w, least, natural);
    // Without a bar of its own across, the scrolled window asks for the
    // text view's least width only (a few pixels when it wraps).
    *least = MAX(*least, kLeastWidth);
    *natural = MAX(*natural, *least + kNaturalWidth - kLeastWidth);
}

void EditorFrameHeight(GtkWidget *w, gint *least, gint *natural)
{
    GTK_WIDGET_CLASS(editor_frame_parent_class)->get_preferred_height(w, least, natural);
    int asked = reinterpret_cast<EditorFrame *>(w)->naturalHeight;
    *natural = MAX(*natural, *least + asked - kLeastHeight);
}

void editor_frame_class_init(EditorFrameClass *k)
{
    GTK_WIDGET_CLASS(k)->get_preferred_width = EditorFrameWidth;
    GTK_WIDGET_CLASS(k)->get_preferred_height = EditorFrameHeight;
}

void editor_frame_init(EditorFrame *f) { f->naturalHeight = kNaturalHeight; }

// The room between the text and the editor's edge on every side, pixels:
// the 6 the GNOME desktop's guidelines ask for.
const int kTextMargin = 6;

// Lines are wrapped between words, and inside a word only when it is
// longer than a line (GTK_WRAP_WORD_CHAR).  GTK takes time that grows
// with the square of a word's length to wrap it so (a word of 16 KiB 0.9
// s, of 128 KiB 44 s, the window frozen meanwhile), while wrapping at any
// character takes time that grows with the text (128 KiB: about 0.3 s a
// layout, see LayOutOnce).  A text
// that holds a word longer than kLongestWordBytes, set by the program or
// typed or pasted, is therefore wrapped at any character; such a word is
// wrapped inside itself either way, only the other words of that text may
// then break inside too.
const size_t kLongestWordBytes = 1024;

bool HasLongWord(const char *s)
{
    size_t run = 0;
    for (; *s; s++) {
        run = (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r') ? 0 : run + 1;
        if (run > kLongestWordBytes)
            return true;
    }
    return false;
}

// The editor's own undo (GTK 3's text view has none): each change of the
// buffer is kept as the text it put in or took out, at its character
// offset; a step is what one key, one paste or one text the program sets
// did (typing of a word joins one step).  Kept in memory only, at most
// kUndoBytes of text (the oldest steps go first).
const size_t kUndoBytes = 2 * 1024 * 1024;

struct Edit {
    bool insert;      // else a deletion
    int offset;       // characters from the start
    std::string text; // what was put in or taken out
};
using Step = std::vector<Edit>;

struct EditorObject : Object {
    using Object::Object;
    GtkTextBuffer *buffer = nullptr;
    std::deque<Step> undo, redo;
    size_t undoBytes = 0;
    bool replaying = false; // an undo or redo changes the buffer now
    bool grouping = false;  // the program's text: its changes are one step
    bool joinable = false;  // the last step is typing that may go on

    static size_t Bytes(const Step &s)
    {
        size_t n = 0;
        for (const Edit &e : s)
            n += e.text.size();
        return n;
    }
    // Keeps one change.  Typing joins the step of the letters before it
    // until a blank or a line break.
    void Record(bool insert, int offset, std::string text)
    {
        if (replaying || text.empty())
            return;
        redo.clear();
        undoBytes += text.size();
        bool letter = insert && g_utf8_strlen(text.c_str(), -1) == 1 && !g_ascii_isspace(text[0]);
        bool join = grouping || (letter && joinable && !undo.empty() && undo.back().size() == 1 &&
                                 undo.back()[0].insert &&
                                 undo.back()[0].offset +
                                         g_utf8_strlen(undo.back()[0].text.c_str(), -1) == offset);
        if (join && !grouping)
            undo.back()[0].text += text;
        else if (grouping && !undo.empty() && joinable)
            undo.back().push_back(Edit{insert, offset, std::move(text)});
        else
            undo.push_back(Step{Edit{insert, offset, std::move(text)}});
        joinable = grouping || letter;
        while (undoBytes > kUndoBytes && undo.size() > 1) {
            undoBytes -= Bytes(undo.front());
            undo.pop_front();
        }
    }
    // Undoes (back) or redoes the last step of from and moves it to the other.
    void Replay(bool back)
    {
        std::deque<Step> &from = back ? undo : redo;
        std::deque<Step> &to = back ? redo : undo;
        if (from.empty())
            return;
        Step step = std::move(from.back());
        from.pop_back();
        if (back)
            undoBytes -= Bytes(step);
        else
            undoBytes += Bytes(step);
        replaying = true;
        GtkTextIter at;
        auto apply = [&](const Edit &e, bool forward) {
            GtkTextIter a, b;
            gtk_text_buffer_get_iter_at_offset(buffer, &a, e.offset);
            if (e.insert == forward) {
                gtk_text_buffer_insert(buffer, &a, e.text.c_str(), -1);
                at = a;
            } else {
                gtk_text_buffer_get_iter_at_offset(buffer, &b,
                                                   e.offset + static_cast<int>(g_utf8_strlen(e.text.c_str(), -1)));
                gtk_text_buffer_delete(buffer, &a, &b);
                at = a;
            }
        };
        if (back)
            for (auto e = step.rbegin(); e != step.rend(); ++e)
                apply(*e, false);
        else
            for (const Edit &e : step)
                apply(e, true);
        gtk_text_buffer_place_cursor(buffer, &at);
        gtk_text_view_scroll_mark_onscreen(GTK_TEXT_VIEW(main), gtk_text_buffer_get_insert(buffer));
        replaying = false;
        joinable = false;
        to.push_back(std::move(step));
    }
    // GA_TEXTEDITOR_MaxLength, kept for GetAttr.  The editor takes a typed
    // or pasted text whole, also past it: a text cut here would be lost
    // without the user seeing it.  The program checks the length.
    ULONG maxLength = 0;
    bool hasChanged = false;
    int quiet = 0;        // > 0 while the program sets the text
    uintptr_t target = 0; // ICA_TARGET

    ~EditorObject() override
    {
        if (buffer)
            g_signal_handlers_disconnect_by_data(buffer, this);
    }

    // The wrap mode for the text s (see kLongestWordBytes), set before
    // GTK lays the text out.
    void FitWrap(const char *s)
    {
        GtkWrapMode mode = HasLongWord(s) ? GTK_WRAP_CHAR : GTK_WRAP_WORD_CHAR;
        if (gtk_text_view_get_wrap_mode(GTK_TEXT_VIEW(main)) != mode)
            gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(main), mode);
    }

    // GTK keeps the layout of one paragraph at a time.  After a new text
    // it lays the first paragraph out for its size only (the validation
    // when GTK is next idle), and the first draw then lays it out again
    // whole, as the draw cannot use a size-only layout: two layouts of a
    // paragraph that may be the whole text (a translation of one 128 KiB
    // word takes about 0.3 s each).  Asking for the place of its first
    // character lays it out whole at once; the validation and the draw
    // take that one from the cache, as long as the width stays the same.
    // Before the editor is shown it has no width yet: GTK lays the text
    // out once then anyway.
    void LayOutOnce()
    {
        if (!gtk_widget_get_mapped(main))
            return;
        GtkTextIter first;
        GdkRectangle place;
        gtk_text_buffer_get_start_iter(buffer, &first);
        gtk_text_view_get_iter_location(GTK_TEXT_VIEW(main), &first, &place);
    }

    bool Set(Tag tag, uintptr_t data, bool) override
    {
        switch (tag) {
        case GA_TEXTEDITOR_Contents: {
            // A text from outside (an argument, another program) may hold
            // bytes that are not UTF-8: they show as U+FFFD, the rest as given.
            const char *given = reinterpret_cast<const char *>(data);
            gchar *s = g_utf8_make_valid(given ? given : "", -1);
            quiet++;
            FitWrap(s);
            // One step to undo: the old text out, the new one in.
            undo.emplace_back();
            grouping = joinable = true;
            gtk_text_buffer_set_text(buffer, s, -1);
            grouping = joinable = false;
            if (undo.back().empty())
                undo.pop_back(); // nothing changed
            else
                redo.clear();
            LayOutOnce();
            quiet--;
            g_free(s);
            hasChanged = false;
            return true;
        }
        case GA_TEXTEDITOR_HasChanged: hasChanged = data != 0; return false;
        case GA_TEXTEDITOR_ReadOnly:
            // Read-only, it keeps its caret: the focus is seen, and the
            // text can be walked and selected from the keyboard.
            gtk_text_view_set_editable(GTK_TEXT_VIEW(main), data == 0);
            return true;
        case GA_TEXTEDITOR_MaxLength: maxLength = static_cast<ULONG>(data); return false;
        case GA_TEXTEDITOR_VertScroller:
            if (Object *sc = reinterpret_cast<Object *>(data))
                gtk_range_set_adjustment(GTK_RANGE(sc->main),
                                         gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(outer)));
            return true;
        case GA_TEXTEDITOR_OpenHeight:
            reinterpret_cast<EditorFrame *>(outer)->naturalHeight =
                MAX(kLeastHeight, static_cast<int>(data));
            gtk_widget_queue_resize(outer);
            return true;
        case GA_TabCycle: gtk_text_view_set_accepts_tab(GTK_TEXT_VIEW(main), data == 0); return false;
        case ICA_TARGET: target = data; return false;
        default: return false;
        }
    }

    // Named after the title of its group, which says what it holds.
    bool CaptionedByGroup() const override { return true; }
    void TakeCaption(GtkWidget *caption, bool groupTitle) override
    {
        Object::TakeCaption(caption, groupTitle);
        if (AtkObject *acc = gtk_widget_get_accessible(main))
            atk_object_set_name(acc, IntuitionSysCaptionName(caption).c_str());
    }

    bool Get(ULONG attr, uintptr_t *out) override
    {
        switch (attr) {
        case GA_TEXTEDITOR_HasChanged: *out = hasChanged; return true;
        case GA_TEXTEDITOR_MaxLength: *out = maxLength; return true;
        default: return Object::Get(attr, out);
        }
    }

    // GM_TEXTEDITOR_ExportText: a malloc'ed copy (FreeVec releases it).
    uintptr_t Method(Msg msg) override
    {
        if (msg[0] != GM_TEXTEDITOR_ExportText)
            return 0;
        GtkTextIter a, b;
        gtk_text_buffer_get_bounds(buffer, &a, &b);
        gchar *text = gtk_text_buffer_get_text(buffer, &a, &b, FALSE);
        size_t n = std::strlen(text);
        char *copy = static_cast<char *>(std::malloc(n + 1));
        if (copy)
            std::memcpy(copy, text, n + 1);
        g_free(text);
        return reinterpret_cast<uintptr_t>(copy);
    }
};

void OnChanged(GtkTextBuffer *, gpointer data)
{
    auto *e = static_cast<EditorObject *>(data);
    if (!e->quiet) {
        e->hasChanged = true;
        // Typed or pasted: the wrap mode follows the text as when the
        // program sets it (the layout comes later, when GTK is idle).
        GtkTextIter a, b;
        gtk_text_buffer_get_bounds(e->buffer, &a, &b);
        gchar *text = gtk_text_buffer_get_text(e->buffer, &a, &b, FALSE);
        e->FitWrap(text);
        g_free(text);
    }
    if (!e->target)
        return;
    TagItem attrs[] = {{GA_ID, e->gadgetId},
                       {GA_TEXTEDITOR_HasChanged, static_cast<uintptr_t>(e->hasChanged)},
                       {TAG_DONE, 0}};
    WindowObject *win = IntuitionSysWindowOf(e);
    if (e->target == ICTARGET_IDCMP) {
        if (win)
            win->QueueUpdate(attrs);
    } else {
        reinterpret_cast<Object *>(e->target)->Notify(attrs, win);
    }
}

// Before GTK changes the buffer: what goes in, what goes out.
void OnInsert(GtkTextBuffer *, GtkTextIter *at, gchar *text, gint len, gpointer data)
{
    static_cast<EditorObject *>(data)->Record(true, gtk_text_iter_get_offset(at),
                                              std::string(text, static_cast<size_t>(len)));
}

void OnDelete(GtkTextBuffer *buffer, GtkTextIter *a, GtkTextIter *b, gpointer data)
{
    gchar *gone = gtk_text_buffer_get_text(buffer, a, b, FALSE);
    static_cast<EditorObject *>(data)->Record(false, MIN(gtk_text_iter_get_offset(a), gtk_text_iter_get_offset(b)),
                                              gone ? gone : "");
    g_free(gone);
}

// Ctrl+Z undoes, Ctrl+Shift+Z and Ctrl+Y redo, in either editor.
gboolean OnUndoKey(GtkWidget *, GdkEventKey *ev, gpointer data)
{
    const GdkModifierType mods = GdkModifierType(ev->state & gtk_accelerator_get_default_mod_mask());
    const guint key = gdk_keyval_to_lower(ev->keyval);
    auto *e = static_cast<EditorObject *>(data);
    if (mods == GDK_CONTROL_MASK && key == GDK_KEY_z) {
        e->Replay(true);
        return TRUE;
    }
    if ((mods == (GDK_CONTROL_MASK | GDK_SHIFT_MASK) && key == GDK_KEY_z) ||
        (mods == GDK_CONTROL_MASK && key == GDK_KEY_y)) {
        e->Replay(false);
        return TRUE;
    }
    return FALSE;
}

Object *MakeEditor(IClass *cl, const TagItem *tags)
{
    auto *e = new EditorObject(cl);
    GtkWidget *sw = GTK_WIDGET(g_object_new(editor_frame_get_type(), nullptr));
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(sw), GTK_POLICY_NEVER, GTK_POLICY_EXTERNAL);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(sw), GTK_SHADOW_IN);
    gtk_scrolled_window_set_min_content_width(GTK_SCROLLED_WINDOW(sw), kLeastWidth);
    gtk_scrolled_window_set_min_content_height(GTK_SCROLLED_WINDOW(sw), kLeastHeight);
    e->main = gtk_text_view_new();
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(e->main), GTK_WRAP_WORD_CHAR);
    gtk_text_view_set_left_margin(GTK_TEXT_VIEW(e->main), kTextMargin);
    gtk_text_view_set_right_margin(GTK_TEXT_VIEW(e->main), kTextMargin);
    gtk_text_view_set_top_margin(GTK_TEXT_VIEW(e->main), kTextMargin);
    gtk_text_view_set_bottom_margin(GTK_TEXT_VIEW(e->main), kTextMargin);
    gtk_container_add(GTK_CONTAINER(sw), e->main);
    e->SetOuter(sw);
    e->buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(e->main));
    g_signal_connect(e->buffer, "changed", G_CALLBACK(OnChanged), e);
    g_signal_connect(e->buffer, "insert-text", G_CALLBACK(OnInsert), e);
    g_signal_connect(e->buffer, "delete-range", G_CALLBACK(OnDelete), e);
    g_signal_connect(e->main, "key-press-event", G_CALLBACK(OnUndoKey), e);
    e->SetAll(tags, true);
    return e;
}

IClass editorClass = {"texteditor.gadget", MakeEditor};

} // namespace

Class *TEXTEDITOR_GetClass(void) { return &editorClass; }
