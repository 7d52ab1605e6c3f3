// The settings of a start and the choice of its end (see settings.h).
#include "settings.h"

#include <cstdlib>
#include <cstring>

#include "../platform/dos.h"
#include "../platform/exec.h"
#include "../platform/icon.h"
#include "../platform/utility.h"
#include "../platform/workbench.h"
#include "../client/mytranslate.h"
#include "../gui/keyentry.h"
#include "../gui/mygui.h"
#include "../base/requester.h"

namespace {

// One setting: where a start reads it and the buffer it fills.
struct Setting {
    const char *name;     // the tooltype's name and the argument's keyword
    const char *variable; // read first from this environment variable, or null
    bool toolType;        // read from the icon on a desktop start
    const char *argType;  // its argument's modifier ("/K", "/S"), or null: none
    // The buffer of this start (a settings global or a field of st) and its
    // size; null for a switch, which only sets its slot.
    char *(*buffer)(StartState &st);
    ULONG size;
    // For a value that must never be cut: set when it does not fit, and
    // the buffer is left empty.  Null: the value is cut to the buffer.
    bool *tooLong = nullptr;
    // Blanks beyond the buffer's end are no part of the value (a key file
    // or tooltype with blanks after the key): dropped, not a cut.
    bool blankTail = false;
};

// In template order: the rows with an argument make the template, and
// their slots follow this order.
constexpr Setting kSettings[] = {
    {"AUTH_KEY", AUTH_KEY_VAR, true, "/K", [](StartState &) { return gb_AuthKey; },
     AUTHKEY_SIZE, &gb_AuthKeyTooLong, true},
    {"LAYOUT", nullptr, true, "/K", [](StartState &st) { return st.layoutTxt; }, LAYOUT_SIZE},
    {"COUNT", nullptr, false, "/S", nullptr, 0},
    {"DEBUG", nullptr, true, "/K", [](StartState &st) { return st.debugTxt; }, DEBUGTXT_SIZE},
    {"SERVER", nullptr, true, "/K", [](StartState &) { return gb_Server; }, SERVER_SIZE,
     &gb_ServerTooLong},
    // The start's text to translate at once; TEXT is kept where the parse
    // left it (any length: the window holds it to the editor's rule).
    {"SELECTION", nullptr, false, "/S", nullptr, 0},
    {"TEXT", nullptr, false, "/K", nullptr, 0},
    // The request's choices, and PRINT: translate without a window.
    {"FROM", nullptr, false, "/K", [](StartState &) { return gb_FromLang; }, LANGCODE_SIZE},
    {"TO", nullptr, false, "/K", [](StartState &) { return gb_ToLang; }, LANGCODE_SIZE},
    {"FORMALITY", nullptr, false, "/K", [](StartState &) { return gb_Formality; },
     FORMALITY_SIZE},
    {"GLOSSARY", nullptr, false, "/K", [](StartState &) { return gb_Glossary; }, GLOSSARY_SIZE,
     &gb_GlossaryTooLong},
    {"PRINT", nullptr, false, "/S", nullptr, 0},
    // A whole document and where its translation goes (paths of any
    // length, kept where the parse left them).
    {"DOCUMENT", nullptr, false, "/K", nullptr, 0},
    {"OUT", nullptr, false, "/K", nullptr, 0},
    {"HIDDEN_LANGUAGES", nullptr, true, nullptr, [](StartState &) { return gb_hiddenlangtxt; },
     HIDDENLANG_SIZE},
    {"DEFAULT_LANGUAGE", nullptr, true, nullptr, [](StartState &) { return gb_defaultlangtxt; },
     DEFAULTLANG_SIZE},
};

constexpr size_t ArgCount()
{
    size_t n = 0;
    for (const Setting &s : kSettings)
        n += s.argType != nullptr;
    return n;
}
constexpr size_t kArgSlots = ArgCount();

// The template, built once from the table with one bounded SNPrintf a
// row.  Cut rule: a row that would not fit whole is left out; the table's
// names stay far below the buffer's size.
char sTemplate[256];

const char *BuildTemplate()
{
    size_t len = 0;
    for (const Setting &s : kSettings) {
        if (!s.argType)
            continue;
        LONG n = SNPrintf(sTemplate + len, static_cast<LONG>(sizeof sTemplate - len), "%s%s%s",
                          len ? "," : "", s.name, s.argType);
        if (n < 0 || static_cast<size_t>(n) >= sizeof sTemplate - len) {
            sTemplate[len] = '\0';
            break;
        }
        len += static_cast<size_t>(n);
    }
    return sTemplate;
}

// The slot of the row's argument; the row must have one.
size_t SlotOf(const Setting &row)
{
    size_t slot = 0;
    for (const Setting &s : kSettings) {
        if (&s == &row)
            break;
        slot += s.argType != nullptr;
    }
    return slot;
}

const Setting &Row(const char *name)
{
    for (const Setting &s : kSettings)
        if (strcmp(s.name, name) == 0)
            return s;
    abort(); // only the table's own names are asked for
}

const char *SlotText(const Setting &row)
{
    return reinterpret_cast<const char *>(gb_Args[SlotOf(row)]);
}

} // namespace

const char *gb_ArgTemplate = BuildTemplate();
intptr_t gb_Args[kArgSlots];

// What stands where a settings file was expected, in the words of the
// note that it is not read; null when the code names nothing of the kind
// (the file is simply missing or unreadable).
static const char *NotAFile(LONG code)
{
    switch (code) {
    case ERROR_OBJECT_WRONG_TYPE: return _("keine gewöhnliche Datei (FIFO oder Gerät)");
    case ERROR_OBJECT_IS_FOLDER: return _("ein Ordner, keine Datei,");
    case ERROR_OBJECT_IS_SOCKET: return _("keine gewöhnliche Datei (Socket)");
    default: return nullptr;
    }
}

static bool OnlyBlanks(const char *text)
{
    for (; *text; text++)
        if (*text != ' ' && *text != '\t' && *text != '\r')
            return false;
    return true;
}

// Copies a variable's, a tooltype's or an argument's value into the row's
// buffer, cut to it; a row that may not be cut is left empty and flagged
// instead.
static void TakeValue(const Setting &s, StartState &st, const char *value)
{
    char *buf = s.buffer(st);
    bool cut = Strlcpy(buf, value, s.size) >= s.size;
    if (cut && s.blankTail && OnlyBlanks(value + s.size - 1))
        cut = false;
    if (s.tooLong) {
        *s.tooLong = cut;
        if (cut)
            buf[0] = '\0';
    }
}

// Takes a tooltype's value when the icon holds it; a present tooltype
// overwrites even with an empty value.
static void TakeToolType(STRPTR *toolTypes, const Setting &s, StartState &st)
{
    const char *value = FindToolType(toolTypes, s.name);
    if (value)
        TakeValue(s, st, value);
}

// The tooltypes of the icon under which the start-up message lists the
// program itself.  Without an icon nothing is read.
static void ReadToolTypes(StartState &st, const struct WBStartup *msg)
{
    if (!msg || msg->sm_NumArgs < 1 || !msg->sm_ArgList ||
        !msg->sm_ArgList[0].wa_Name)
        return;
    struct DiskObject *icon = GetDiskObject(msg->sm_ArgList[0].wa_Name);
    if (!icon) {
        // Not read, so that it cannot hang the start; the desktop start's
        // console (the session's log) is told why.
        if (const char *what = NotAFile(IoErr()))
            Printf(_("Hinweis: das Icon %s.info ist %s und wird nicht gelesen.\n"),
                   msg->sm_ArgList[0].wa_Name, what);
        return;
    }
    for (const Setting &s : kSettings)
        if (s.toolType)
            TakeToolType(icon->do_ToolTypes, s, st);
    FreeDiskObject(icon);
}

// One debug keyword, compared as a whole word in any case; anything else
// (two keywords joined by a comma, a keyword with a letter more) sets
// nothing.
static void TakeDebugKeyword(const StartState &st)
{
    const char *keyword = st.debugTxt[0] ? st.debugTxt : nullptr;
    if (!keyword)
        return;
    if (Stricmp(keyword, "TRANSLATE") == 0)
        gb_Debug += DEBUG_TRANSLATE;
    if (Stricmp(keyword, "JSON") == 0)
        gb_Debug += DEBUG_JSON;
    if (Stricmp(keyword, "LANG") == 0)
        gb_Debug += DEBUG_LANG;
}

// The arguments of a shell start replace what the variable gave.
static void TakeShellArguments(StartState &st)
{
    for (const Setting &s : kSettings)
        if (s.argType && s.buffer && SlotText(s))
            TakeValue(s, st, SlotText(s));
    gb_StartSelection = gb_Args[SlotOf(Row("SELECTION"))] != 0;
    gb_StartText = SlotText(Row("TEXT"));
    gb_PrintOnly = gb_Args[SlotOf(Row("PRINT"))] != 0;
    gb_Document = SlotText(Row("DOCUMENT"));
    gb_DocumentOut = SlotText(Row("OUT"));
}

// A desktop start names what it asks for after the program itself, as
// the platform lists the icons started along with a tool: the desktop
// entry's action "Auswahl übersetzen" passes SELECTION.
static void TakeDesktopArguments(const struct WBStartup *msg)
{
    if (!msg || !msg->sm_ArgList)
        return;
    for (LONG i = 1; i < msg->sm_NumArgs; i++)
        if (msg->sm_ArgList[i].wa_Name && Stricmp(msg->sm_ArgList[i].wa_Name, "SELECTION") == 0)
            gb_StartSelection = TRUE;
}

void ReadSettings(StartState &st, int argc, char **argv)
{
    st = StartState{};
    st.desktop = (argc == 0);

    // The variables (the key); a missing variable leaves its setting empty.
    // One that is not a regular file is not read, and a shell start says so.
    // The value is read into more room than its buffer has, so that one
    // that does not fit is seen (and refused or cut by the row's rule).
    for (const Setting &s : kSettings) {
        if (!s.variable)
            continue;
        char value[1024];
        if (GetVar(s.variable, value, sizeof value, GVF_GLOBAL_ONLY) < 0 && !st.desktop)
            if (const char *what = NotAFile(IoErr()))
                Printf(_("Hinweis: %s ist %s und wird nicht gelesen.\n"), s.variable, what);
        TakeValue(s, st, value);
        explicit_bzero(value, sizeof value);
    }

    // Relative names (the icon) resolve in the program's folder.
    st.oldDir = CurrentDir(GetProgramDir());

    if (!st.desktop) {
        st.rdArgs = ReadArgs(gb_ArgTemplate, gb_Args, nullptr);
        if (!st.rdArgs)
            return; // no message; straight on to the choice of the end
    }

    st.debugTxt[0] = '\0';
    if (st.desktop) {
        ReadToolTypes(st, reinterpret_cast<const struct WBStartup *>(argv));
        TakeDesktopArguments(reinterpret_cast<const struct WBStartup *>(argv));
    } else
        TakeShellArguments(st);
    TakeDebugKeyword(st);
}

StartEnd ChooseEnd(const StartState & /*st*/)
{
    if (SetSignal(0, 0) & SIGBREAKF_CTRL_C)
        return END_BROKEN;
    if (gb_Args[SlotOf(Row("COUNT"))])
        return END_USAGE_QUERY; // the key is not tested first
    if (gb_Document)
        return END_DOCUMENT; // it says itself when the key is missing
    if (gb_PrintOnly)
        return END_PRINT; // it says itself when the key is missing
    // A key too long to hold is there, but refused: the window opens, and
    // its requests say why nothing is sent.
    if (gb_AuthKey[0] == '\0' && !gb_AuthKeyTooLong)
        return END_MISSING_KEY;
    return END_WINDOW_RUN;
}

bool LayoutIsHoriz(const StartState &st)
{
    return Strnicmp(st.layoutTxt, "HORIZ", 5) == 0;
}

bool ShowMissingKey(const StartState &st)
{
    // Started where no console is seen (a launcher's shortcut, its output
    // on /dev/null or the journal): the requester asks, as on a desktop
    // start (it falls back to the console without a display).
    if (st.desktop || !IsSeenConsole(Output()))
        return AskForKey(_(MISSING_KEY_MESSAGE));
    Printf("%s\n", _(MISSING_KEY_MESSAGE));
    char path[512];
    VarFileName(AUTH_KEY_VAR, path, sizeof path);
    Printf(_("Hinweis: den Schlüssel in die Datei %s schreiben oder AUTH_KEY=… angeben.\n"), path);
    return false;
}

bool OpenCodesets()
{
    CodesetsBase = OpenLibrary("codesets.library", 6);
    if (CodesetsBase)
        ICodesets = GetInterface(CodesetsBase, "main", 1, nullptr);
    if (!CodesetsBase || !ICodesets) {
        Printf("%s\n", _("Open codeset.library failed !"));
        CloseLibrary(CodesetsBase);
        CodesetsBase = nullptr;
        return false;
    }
    // Neither lookup is tested: the translate request copes with what
    // they yield.
    srcCodeset = CodesetsFindA(nullptr, nullptr);
    destCodeset = CodesetsFind("UTF-8", CSA_FallbackToDefault, FALSE, TAG_DONE);
    return true;
}

void CloseCodesets()
{
    DropInterface(ICodesets);
    CloseLibrary(CodesetsBase);
    ICodesets = nullptr;
    CodesetsBase = nullptr;
    srcCodeset = nullptr;
    destCodeset = nullptr;
}

LONG RunWindow(bool horiz)
{
    if (!OpenCodesets())
        return 20;
    // myGui::run takes the orientation of the outer layout: 0 horizontal,
    // 1 vertical.
    LONG rc = mGui.run(horiz ? 0 : 1);
    CloseCodesets();
    return rc;
}

void ReleaseStart(StartState &st)
{
    FreeArgs(st.rdArgs);
    st.rdArgs = nullptr;
    gb_StartText = nullptr; // it lay in the parse result
    gb_Document = gb_DocumentOut = nullptr;
    CurrentDir(st.oldDir);
    st.oldDir = 0;
}

void ResetSettings()
{
    // Every buffer of the table: the globals, and the fields of a scratch
    // start that nobody keeps.
    StartState scratch{};
    for (const Setting &s : kSettings) {
        if (s.buffer)
            memset(s.buffer(scratch), 0, s.size);
        if (s.tooLong)
            *s.tooLong = false;
    }
    memset(gb_Args, 0, sizeof gb_Args);
    gb_Debug = 0;
    gb_StartSelection = 0;
    gb_StartText = nullptr;
    gb_PrintOnly = 0;
    gb_Document = gb_DocumentOut = nullptr;
}
