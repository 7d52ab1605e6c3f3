// The settings of a start and the choice of its end (see settings.h).
#include "settings.h"

#include <cstring>

#include "../platform/dos.h"
#include "../platform/icon.h"
#include "../platform/utility.h"
#include "../platform/workbench.h"
#include "../client/mytranslate.h"
#include "../gui/mygui.h"
#include "../gui/requester.h"

const char *gb_ArgTemplate = "AUTH_KEY/K,LAYOUT/K,COUNT/S,DEBUG/K,SERVER/K";
intptr_t gb_Args[ARG_SLOTS];

static const char *SlotText(ArgSlot slot)
{
    return reinterpret_cast<const char *>(gb_Args[slot]);
}

// Copies a tooltype's value into its buffer when the icon holds it; a
// present tooltype overwrites even with an empty value.
static void TakeToolType(STRPTR *toolTypes, const char *name, char *buf,
                         ULONG size)
{
    const char *value = FindToolType(toolTypes, name);
    if (value)
        Strlcpy(buf, value, size);
}

// The tooltypes of the icon under which the start-up message lists the
// program itself.  Without an icon nothing is read.
static void ReadToolTypes(StartState &st, const struct WBStartup *msg)
{
    if (!msg || msg->sm_NumArgs < 1 || !msg->sm_ArgList ||
        !msg->sm_ArgList[0].wa_Name)
        return;
    struct DiskObject *icon = GetDiskObject(msg->sm_ArgList[0].wa_Name);
    if (!icon)
        return;
    STRPTR *tt = icon->do_ToolTypes;
    TakeToolType(tt, "DEBUG", st.debugTxt, DEBUGTXT_SIZE);
    TakeToolType(tt, "AUTH_KEY", gb_AuthKey, AUTHKEY_SIZE);
    TakeToolType(tt, "LAYOUT", st.layoutTxt, LAYOUT_SIZE);
    TakeToolType(tt, "HIDDEN_LANGUAGES", gb_hiddenlangtxt, HIDDENLANG_SIZE);
    TakeToolType(tt, "DEFAULT_LANGUAGE", gb_defaultlangtxt, DEFAULTLANG_SIZE);
    TakeToolType(tt, "SERVER", gb_Server, SERVER_SIZE);
    FreeDiskObject(icon);
}

// One debug keyword, compared as a whole word in any case; anything else
// (two keywords joined by a comma, a keyword with a letter more) sets
// nothing.
static void TakeDebugKeyword(const StartState &st)
{
    const char *keyword = st.desktop ? (st.debugTxt[0] ? st.debugTxt : nullptr)
                                     : SlotText(SLOT_DEBUG);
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
    if (SlotText(SLOT_AUTH_KEY))
        Strlcpy(gb_AuthKey, SlotText(SLOT_AUTH_KEY), AUTHKEY_SIZE);
    if (SlotText(SLOT_LAYOUT))
        Strlcpy(st.layoutTxt, SlotText(SLOT_LAYOUT), LAYOUT_SIZE);
    if (SlotText(SLOT_SERVER))
        Strlcpy(gb_Server, SlotText(SLOT_SERVER), SERVER_SIZE);
}

void ReadSettings(StartState &st, int argc, char **argv)
{
    st = StartState{};
    st.desktop = (argc == 0);

    // The key from the variable; a missing variable leaves it empty.
    GetVar("ENVARC:AUTH_KEY", gb_AuthKey, AUTHKEY_SIZE, GVF_GLOBAL_ONLY);

    // Relative names (the icon) resolve in the program's folder.
    st.oldDir = CurrentDir(GetProgramDir());

    if (!st.desktop) {
        st.rdArgs = ReadArgs(gb_ArgTemplate, gb_Args, nullptr);
        if (!st.rdArgs)
            return; // no message; straight on to the choice of the end
    }

    st.debugTxt[0] = '\0';
    if (st.desktop)
        ReadToolTypes(st, reinterpret_cast<const struct WBStartup *>(argv));
    TakeDebugKeyword(st);
    if (!st.desktop)
        TakeShellArguments(st);
}

// The start state is not needed: COUNT and the key are in the globals.
StartEnd ChooseEnd(const StartState & /*st*/)
{
    if (gb_Args[SLOT_COUNT])
        return END_USAGE_QUERY; // the key is not tested first
    if (gb_AuthKey[0] == '\0')
        return END_MISSING_KEY;
    return END_WINDOW_RUN;
}

bool LayoutIsHoriz(const StartState &st)
{
    return Strnicmp(st.layoutTxt, "HORIZ", 5) == 0;
}

void ShowMissingKey(const StartState &st)
{
    if (st.desktop)
        DisplayRequester(0, MISSING_KEY_MESSAGE, "_Ok");
    else
        Printf("%s\n", MISSING_KEY_MESSAGE);
}

LONG RunWindow(bool horiz)
{
    LONG rc = 20;
    CodesetsBase = OpenLibrary("codesets.library", 6);
    if (CodesetsBase)
        ICodesets = GetInterface(CodesetsBase, "main", 1, nullptr);
    if (!CodesetsBase || !ICodesets) {
        Printf("Open codeset.library failed !\n");
        CloseLibrary(CodesetsBase);
        CodesetsBase = nullptr;
        return rc;
    }

    // Neither lookup is tested: the translate request copes with what
    // they yield.
    srcCodeset = CodesetsFindA(nullptr, nullptr);
    destCodeset = CodesetsFind("UTF-8", CSA_FallbackToDefault, FALSE, TAG_DONE);

    // myGui::run takes the orientation of the outer layout: 0 horizontal,
    // 1 vertical.
    rc = mGui.run(horiz ? 0 : 1);

    DropInterface(ICodesets);
    CloseLibrary(CodesetsBase);
    ICodesets = nullptr;
    CodesetsBase = nullptr;
    srcCodeset = nullptr;
    destCodeset = nullptr;
    return rc;
}

void ReleaseStart(StartState &st)
{
    FreeArgs(st.rdArgs);
    st.rdArgs = nullptr;
    CurrentDir(st.oldDir);
    st.oldDir = 0;
}

void ResetSettings()
{
    memset(gb_AuthKey, 0, sizeof gb_AuthKey);
    memset(gb_hiddenlangtxt, 0, sizeof gb_hiddenlangtxt);
    memset(gb_defaultlangtxt, 0, sizeof gb_defaultlangtxt);
    memset(gb_Server, 0, sizeof gb_Server);
    memset(gb_Args, 0, sizeof gb_Args);
    gb_Debug = 0;
}
