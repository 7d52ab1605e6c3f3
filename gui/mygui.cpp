// myGui: building and tearing down the main window.
#include "mygui.h"
#include "lastlang.h"
#include "programicon.h"
#include "winsize.h"

#include <string>

#include "../base/globals.h"
#include "../base/i18n.h"
#include "../client/langtable.h"
#include "../client/mytranslate.h"
#include "../client/sourcelangs.h"
#include "../platform/button.h"
#include "../platform/dos.h"
#include "../platform/chooser.h"
#include "../platform/exec.h"
#include "../platform/label.h"
#include "../platform/layout.h"
#include "../platform/scroller.h"
#include "../platform/texteditor.h"
#include "../platform/window.h"

// The one menu: "Projekt" with About (item 0), the key (1), a document
// (2), a bar (3), Quit (4); mygui.h names their menu numbers.
static struct NewMenu mMenuDescribe[] = {
    {NM_TITLE, N_("Projekt"), nullptr, 0, 0, nullptr},
    {NM_ITEM, N_("Über ..."), "?", 0, 0, nullptr},
    {NM_ITEM, N_("Schlüssel ..."), nullptr, 0, 0, nullptr},
    {NM_ITEM, N_("Dokument übersetzen ..."), "O", 0, 0, nullptr},
    {NM_ITEM, NM_BARLABEL, nullptr, 0, 0, nullptr},
    {NM_ITEM, N_("Beenden"), "Q", 0, 0, nullptr},
    {NM_TITLE, N_("Verlauf"), nullptr, 0, 0, nullptr},
    {NM_ITEM, N_("Vorige Übersetzung"), "<Alt>Left", 0, 0, nullptr},
    {NM_ITEM, N_("Nächste Übersetzung"), "<Alt>Right", 0, 0, nullptr},
    {NM_END, nullptr, nullptr, 0, 0, nullptr},
};

// The menu as the window shows it: the table's labels in the user's
// language (the window shows the labels it is given).
static struct NewMenu *ShownMenu()
{
    static struct NewMenu shown[sizeof mMenuDescribe / sizeof mMenuDescribe[0]];
    for (size_t i = 0; i < sizeof mMenuDescribe / sizeof mMenuDescribe[0]; i++) {
        shown[i] = mMenuDescribe[i];
        if (shown[i].nm_Label && shown[i].nm_Label != NM_BARLABEL)
            shown[i].nm_Label = _(shown[i].nm_Label);
    }
    return shown;
}

// The source chooser's first row, before the languages sorted by name.
static const LONG kAutoFirst[] = {SOURCE_AUTO_ROW, -1};

// Why there is no window, on the error stream: named is what names the
// display that could not be opened (WindowSystemState), "" for nothing.
static void TellNoDisplay(const char *named)
{
    if (!named[0])
        FPrintf(ErrorOutput(), "%s\n",
                _("FEHLER: Es konnte keine grafische Anzeige geöffnet werden: weder DISPLAY noch "
                  "WAYLAND_DISPLAY ist gesetzt."));
    else
        FPrintf(ErrorOutput(),
                _("FEHLER: Es konnte keine grafische Anzeige geöffnet werden: %s ist nicht "
                  "erreichbar.\n"),
                named);
}

bool myGui::CreateAllObjects()
{
    mHook.h_Entry = reinterpret_cast<HOOKFUNC>(reinterpret_cast<void *>(IDCMPHookFunc));
    mHook.h_SubEntry = nullptr;
    mHook.h_Data = this;

    mModelObj = NewObject(nullptr, MODELCLASS, ICA_TARGET, ICTARGET_IDCMP, TAG_DONE);

    // Without a display the first gadget ends the program (the platform
    // names the library it could not open): the user is told why first.
    char named[160];
    if (WindowSystemState(named, sizeof named) == 0)
        TellNoDisplay(named);

    // Measuring the captions opens the display and loads the window's font
    // and their glyphs before any widget exists (measured: the memory that
    // takes and gives back is then taken again by the widgets, where at
    // the first frame it would raise the peak).  Without a display the
    // first gadget ends the program, so nothing is sent without one.
    const std::string shown = std::string(_("Zielsprache:")) + " " + _("> Übersetzen <");
    struct IntuiText captions = {0, 0, 0, 0, 0, nullptr, shown.c_str(), nullptr};
    IntuiTextLength(&captions);
    mDetectedLangGad = NewObject(BUTTON_GetClass(), nullptr,
        GA_ID, GID_DETECTED_LANG,
        GA_RelVerify, TRUE,
        GA_TabCycle, TRUE,
        GA_ReadOnly, TRUE,
        GA_Text, " ",
        BUTTON_Justification, BCJ_LEFT,
        BUTTON_Transparent, TRUE,
        BUTTON_BevelStyle, BVS_BOX,
        TAG_DONE);

    // The language list is not waited for: the window opens at once with
    // the rows kept from the last list (or the built-in rows), asks for
    // the list (StartLists), and the event loop replaces the rows when it
    // has come (LanguagesArrived, on the signal mLangSig).
    mLangSig = AllocSignal(-1);
    mLangPicked = false;
    mListsAsked = false;
    LoadKeptLanguages();
    // The source languages beside them, by the same rules.
    mSourceSig = AllocSignal(-1);
    mSourcePicked = false;
    LoadKeptSourceLanguages();
    mWarmSig = AllocSignal(-1);
    mWarmNextSig = AllocSignal(-1);
    // The usage query follows the language list (StartUsage).
    mUsageSig = AllocSignal(-1);
    mUsed = mUsageLimit = -1;
    mSourceLabels[SOURCE_AUTO_ROW] = _("Automatisch erkennen");
    mSourceLangGad = NewObject(CHOOSER_GetClass(), nullptr,
        GA_ID, GID_SOURCE_LANG,
        GA_RelVerify, TRUE,
        GA_Underscore, '#',
        CHOOSER_PopUp, TRUE,
        CHOOSER_DropDown, FALSE,
        CHOOSER_LabelArray, mSourceLabels,
        CHOOSER_Selected, StartSourceRow(),
        CHOOSER_MaxLabels, 30,
        CHOOSER_SortLabels, TRUE, // shown by name, as the target languages
        CHOOSER_FirstLabels, kAutoFirst, // "Automatisch erkennen" stays first
        TAG_DONE);

    // Side by side the two editors share the window's height with nothing
    // above them but one row: they open tall enough to read a paragraph
    // (one above the other they keep the editor's own height).
    const ULONG openHeight = mOrientation == LAYOUT_ORIENT_HORIZ ? 200 : 120;

    mSourceScrollGad = NewObject(SCROLLER_GetClass(), nullptr,
        GA_ID, GID_SOURCE_SCROLL,
        SCROLLER_Orientation, SORIENT_VERT,
        TAG_DONE);
    mSourceEditGad = NewObject(TEXTEDITOR_GetClass(), nullptr,
        GA_ID, GID_SOURCE_EDIT,
        GA_RelVerify, TRUE,
        GA_TabCycle, TRUE,
        GA_TEXTEDITOR_MaxLength, MAX_SOURCE_CHARS,
        GA_TEXTEDITOR_VertScroller, mSourceScrollGad,
        GA_TEXTEDITOR_OpenHeight, openHeight,
        ICA_TARGET, mModelObj,
        TAG_DONE);
    mTargetScrollGad = NewObject(SCROLLER_GetClass(), nullptr,
        GA_ID, GID_TARGET_SCROLL,
        SCROLLER_Orientation, SORIENT_VERT,
        TAG_DONE);
    mTargetEditGad = NewObject(TEXTEDITOR_GetClass(), nullptr,
        GA_ID, GID_TARGET_EDIT,
        GA_RelVerify, TRUE,
        GA_TabCycle, TRUE,
        GA_TEXTEDITOR_ReadOnly, TRUE,
        GA_TEXTEDITOR_VertScroller, mTargetScrollGad,
        GA_TEXTEDITOR_OpenHeight, openHeight,
        ICA_TARGET, mModelObj, // "Kopieren" follows what it holds
        TAG_DONE);
    LoadRecentLanguages();
    LONG recent[RECENT_LANGUAGES_MAX + 1];
    RecentLanguageRows(recent);
    mTargetLangGad = NewObject(CHOOSER_GetClass(), nullptr,
        GA_ID, GID_TARGET_LANG,
        GA_RelVerify, TRUE,
        GA_Underscore, '#',
        CHOOSER_PopUp, TRUE,
        CHOOSER_DropDown, FALSE,
        CHOOSER_LabelArray, mLangLabels,
        CHOOSER_Selected, StartLanguageRow(),
        CHOOSER_MaxLabels, 30,
        CHOOSER_SortLabels, TRUE, // shown by name; the table keeps the service's order
        CHOOSER_FirstLabels, recent, // the languages used last before the others
        GA_ActivateKey, "T", // Ctrl+T: to the chooser, its list open
        TAG_DONE);
    mTranslateGad = NewObject(BUTTON_GetClass(), nullptr,
        GA_ID, GID_TRANSLATE,
        GA_RelVerify, TRUE,
        GA_Text, _("> Übersetzen <"),
        GA_ReadName, _("Übersetzen"), // read without its brackets
        GA_ActivateKey, "\r", // Ctrl+Return, from the editors too
        GA_HintInfo, _("Übersetzen (Strg+Eingabe)"),
        BUTTON_BusyLock, TRUE, // a spinner while it runs; presses meanwhile dropped
        TAG_DONE);

    mCountLabel = NewObject(LABEL_GetClass(), nullptr,
        LABEL_Justification, LJ_RIGHT,
        TAG_DONE);
    ShowCount(0);

    Object *sourceRow = NewObject(LAYOUT_GetClass(), nullptr,
        LAYOUT_Orientation, LAYOUT_ORIENT_HORIZ,
        LAYOUT_AddChild, mSourceEditGad,
        LAYOUT_AddChild, mSourceScrollGad,
        TAG_DONE);
    // The source language above the detected one: the choice first, what
    // the service found below it.
    mSwapGad = NewObject(BUTTON_GetClass(), nullptr,
        GA_ID, GID_SWAP,
        GA_RelVerify, TRUE,
        // Two arrows, pointing as the groups stand (above each other, or
        // side by side): the row fits beside the chooser at the window's
        // least width; screen readers read its name.
        GA_Text, mOrientation == LAYOUT_ORIENT_VERT ? "⇅" : "⇄",
        GA_ReadName, _("Sprachen tauschen"),
        TAG_DONE);
    // One above the other the groups are as wide as the window: the source
    // language stands in the row of the detected one, behind it, so that
    // the window still fits a screen of 480 lines.  Side by side it takes a
    // row of its own above the detected language, level with the tone's
    // row below the target language (see below).
    const bool vertical = mOrientation == LAYOUT_ORIENT_VERT;
    Object *sourceLangRow = vertical ? nullptr : NewObject(LAYOUT_GetClass(), nullptr,
        LAYOUT_Orientation, LAYOUT_ORIENT_HORIZ,
        LAYOUT_AddChild, mSourceLangGad,
        CHILD_Label, NewObject(LABEL_GetClass(), nullptr,
                               LABEL_Text, _("Ausgangssprache:"), TAG_DONE),
        LAYOUT_AddChild, mSwapGad,
        TAG_DONE);
    Object *detectedRow = NewObject(LAYOUT_GetClass(), nullptr,
        LAYOUT_Orientation, LAYOUT_ORIENT_HORIZ,
        LAYOUT_AddChild, mDetectedLangGad,
        CHILD_Label, NewObject(LABEL_GetClass(), nullptr,
                               LABEL_Text, _("Quellsprache (erkannt):"), TAG_DONE),
        // Room for a language's name, also beside the source language.
        vertical ? CHILD_MinWidth : TAG_IGNORE, 80,
        vertical ? LAYOUT_AddChild : TAG_IGNORE, mSourceLangGad,
        vertical ? CHILD_Label : TAG_IGNORE,
            vertical ? NewObject(LABEL_GetClass(), nullptr,
                                 LABEL_Text, _("Ausgangssprache:"), TAG_DONE) : nullptr,
        vertical ? CHILD_MinWidth : TAG_IGNORE, 170, // "Automatisch erkennen" whole
        vertical ? LAYOUT_AddChild : TAG_IGNORE, mSwapGad,
        TAG_DONE);
    // Under each editor a row of its own, level with the other's: the
    // counter under the source, "Kopieren" under the translation.  Left of
    // the counter the account's usage, hidden (taking no room) until the
    // service's figures came: in the row that is there anyway, so that
    // the window keeps its size and still fits a screen of 480 lines.
    mUsageLabel = NewObject(LABEL_GetClass(), nullptr,
        LABEL_Justification, LJ_LEFT,
        LABEL_Wrap, TRUE, // side by side on a small screen: two lines
        GA_Hidden, TRUE,
        TAG_DONE);
    Object *counter = NewObject(LAYOUT_GetClass(), nullptr,
        LAYOUT_Orientation, LAYOUT_ORIENT_HORIZ,
        LAYOUT_HorizAlignment, LALIGN_RIGHT,
        LAYOUT_AddImage, mCountLabel,
        TAG_DONE);
    Object *countRow = NewObject(LAYOUT_GetClass(), nullptr,
        LAYOUT_Orientation, LAYOUT_ORIENT_HORIZ,
        LAYOUT_AddImage, mUsageLabel,
        LAYOUT_AddChild, counter,
        TAG_DONE);
    Object *sourceGroup = NewObject(LAYOUT_GetClass(), nullptr,
        LAYOUT_Orientation, LAYOUT_ORIENT_VERT,
        LAYOUT_Label, _("Zu übersetzender Text:"),
        LAYOUT_LabelPlace, BVJ_TOP_CENTER,
        LAYOUT_BevelStyle, BVS_SBAR_VERT,
        sourceLangRow ? LAYOUT_AddChild : TAG_IGNORE, sourceLangRow,
        sourceLangRow ? CHILD_WeightedHeight : TAG_IGNORE, 0,
        LAYOUT_AddChild, detectedRow,
        CHILD_WeightedHeight, 0,
        LAYOUT_AddChild, sourceRow,
        LAYOUT_AddChild, countRow,
        CHILD_WeightedHeight, 0,
        TAG_DONE);
    Object *targetRow = NewObject(LAYOUT_GetClass(), nullptr,
        LAYOUT_Orientation, LAYOUT_ORIENT_HORIZ,
        LAYOUT_AddChild, mTargetEditGad,
        LAYOUT_AddChild, mTargetScrollGad,
        TAG_DONE);
    // How the translation is to be: its tone and its glossary, choices
    // that change rarely, below the target language.
    StartTone();
    mFormalityGad = NewObject(CHOOSER_GetClass(), nullptr,
        GA_ID, GID_FORMALITY,
        GA_RelVerify, TRUE,
        GA_Underscore, '#',
        CHOOSER_PopUp, TRUE,
        CHOOSER_DropDown, FALSE,
        CHOOSER_LabelArray, FormalityLabels(),
        CHOOSER_Selected, StartFormalityRow(),
        TAG_DONE);
    mGlossaryGad = NewObject(CHOOSER_GetClass(), nullptr,
        GA_ID, GID_GLOSSARY,
        GA_RelVerify, TRUE,
        GA_Underscore, '#',
        CHOOSER_PopUp, TRUE,
        CHOOSER_DropDown, FALSE,
        CHOOSER_MaxLabels, 30,
        TAG_DONE);
    Object *langRow = NewObject(LAYOUT_GetClass(), nullptr,
        LAYOUT_Orientation, LAYOUT_ORIENT_HORIZ,
        LAYOUT_AddChild, mTargetLangGad,
        CHILD_Label, NewObject(LABEL_GetClass(), nullptr,
                               LABEL_Text, _("Zielsprache:"), TAG_DONE),
        LAYOUT_AddChild, mTranslateGad,
        TAG_DONE);
    // The tone: one above the other in the row of "Kopieren" under the
    // translation (the window still fits a screen of 480 lines), side by
    // side in a row of its own below the target language, level with the
    // source language's row.
    Object *toneRow = vertical ? nullptr : NewObject(LAYOUT_GetClass(), nullptr,
        LAYOUT_Orientation, LAYOUT_ORIENT_HORIZ,
        TAG_DONE);
    mCopyGad = NewObject(BUTTON_GetClass(), nullptr,
        GA_ID, GID_COPY,
        GA_RelVerify, TRUE,
        GA_Text, _("Kopieren"),
        GA_ActivateShiftKey, "C", // Ctrl+Shift+C, from the editors too
        GA_Disabled, TRUE, // nothing translated yet
        TAG_DONE);
    Object *copyRow = NewObject(LAYOUT_GetClass(), nullptr,
        LAYOUT_Orientation, LAYOUT_ORIENT_HORIZ,
        LAYOUT_HorizAlignment, LALIGN_RIGHT,
        TAG_DONE);
    // Beside "Kopieren" they keep room for their words (a chooser that does
    // not grow is shown at its least width); in a row of their own they
    // share it.
    SetAttrs(vertical ? copyRow : toneRow,
        LAYOUT_AddChild, mFormalityGad,
        CHILD_Label, NewObject(LABEL_GetClass(), nullptr,
                               LABEL_Text, _("Förmlichkeit:"), TAG_DONE),
        vertical ? CHILD_WeightedWidth : TAG_IGNORE, 0,
        vertical ? CHILD_MinWidth : TAG_IGNORE, 100,
        LAYOUT_AddChild, mGlossaryGad,
        CHILD_Label, NewObject(LABEL_GetClass(), nullptr,
                               LABEL_Text, _("Glossar:"), TAG_DONE),
        vertical ? CHILD_WeightedWidth : TAG_IGNORE, 0,
        vertical ? CHILD_MinWidth : TAG_IGNORE, 150,
        TAG_DONE);
    SetAttrs(copyRow, LAYOUT_AddChild, mCopyGad, TAG_DONE);
    Object *targetGroup = NewObject(LAYOUT_GetClass(), nullptr,
        LAYOUT_Orientation, LAYOUT_ORIENT_VERT,
        LAYOUT_Label, _("Übersetzter Text:"),
        LAYOUT_LabelPlace, BVJ_TOP_CENTER,
        LAYOUT_BevelStyle, BVS_SBAR_VERT,
        LAYOUT_AddChild, langRow,
        CHILD_WeightedHeight, 0,
        toneRow ? LAYOUT_AddChild : TAG_IGNORE, toneRow,
        toneRow ? CHILD_WeightedHeight : TAG_IGNORE, 0,
        LAYOUT_AddChild, targetRow,
        LAYOUT_AddChild, copyRow,
        CHILD_WeightedHeight, 0,
        TAG_DONE);

    mLayoutObj = NewObject(LAYOUT_GetClass(), nullptr,
        LAYOUT_Orientation, mOrientation,
        LAYOUT_InnerSpacing, 8,
        LAYOUT_SpaceOuter, TRUE,
        LAYOUT_EvenSize, TRUE,
        LAYOUT_AddChild, sourceGroup,
        LAYOUT_AddChild, targetGroup,
        TAG_DONE);
    // The document row stands under both groups, in either arrangement.
    Object *rootLayout = NewObject(LAYOUT_GetClass(), nullptr,
        LAYOUT_Orientation, LAYOUT_ORIENT_VERT,
        LAYOUT_AddChild, mLayoutObj,
        LAYOUT_AddChild, CreateDocumentRow(),
        CHILD_WeightedHeight, 0,
        TAG_DONE);

    // Shown with the window's line when the language list did not come.
    mRetryGad = NewObject(BUTTON_GetClass(), nullptr,
        GA_ID, GID_RETRY,
        GA_RelVerify, TRUE,
        GA_Text, _("Erneut versuchen"),
        TAG_DONE);

    // The size of the last run's window, unless none was kept.
    ULONG keptW = 0, keptH = 0;
    bool kept = KeptWindowSize(&keptW, &keptH);

    mWinObj = NewObject(WINDOW_GetClass(), nullptr,
        WA_IDCMP, IDCMP_GADGETDOWN | IDCMP_GADGETUP | IDCMP_CLOSEWINDOW |
                  IDCMP_VANILLAKEY | IDCMP_IDCMPUPDATE,
        WA_SizeGadget, TRUE,
        WA_DepthGadget, TRUE,
        WA_DragBar, TRUE,
        WA_CloseGadget, TRUE,
        WA_Activate, TRUE,
        WA_Title, _("Tolkara Übersetzungstool"),
        WA_ScreenTitle, version + 7,
        WA_AutoAdjust, TRUE,
        WINDOW_Position, WPOS_CENTERSCREEN,
        kept ? WA_InnerWidth : TAG_IGNORE, keptW,
        kept ? WA_InnerHeight : TAG_IGNORE, keptH,
        WINDOW_NewMenu, ShownMenu(),
        WINDOW_QuitMenu, MENU_QUIT, // "Beenden" ends a running request too
        WINDOW_EscapeStops, TRUE,   // Escape ends a running request only
        WINDOW_AppWindow, TRUE,     // a file dropped on it is translated
        WINDOW_InitialFocus, mSourceEditGad, // typing goes into the text at once
        WINDOW_Layout, rootLayout,
        WINDOW_InfoGadget, mRetryGad,
        WINDOW_IDCMPHook, &mHook,
        WINDOW_IDCMPHookBits, IDCMP_IDCMPUPDATE,
        WINDOW_IconPNG, kProgramIconPng,
        WINDOW_IconPNGSize, kProgramIconPngSize,
        TAG_DONE);

    if (!mWinObj)
        return false;
    uintptr_t port = 0;
    GetAttr(WINDOW_AppPort, mWinObj, &port);
    mDropPort = reinterpret_cast<struct MsgPort *>(port);
    // The tone's choosers as the pair chosen at the start allows.
    UpdateFormality();
    UpdateGlossaries();
    UpdateSwap();
    return true;
}

// The window object takes the whole gadget tree with it; the relay object
// is not part of the tree and goes after it.  A list request still running
// is ended, never waited for.
void myGui::DestroyAllObjects()
{
    mTrans.ErmittleSprachenAbbrechen();
    FreeSignal(mLangSig);
    mLangSig = -1;
    mTrans.DokumentAbbrechen();
    FreeSignal(mDocSig);
    mDocSig = -1;
    mDropPort = nullptr; // the window's own
    mTrans.ErmittleQuellsprachenAbbrechen();
    FreeSignal(mSourceSig);
    mSourceSig = -1;
    mTrans.ErmittleGlossareAbbrechen();
    FreeSignal(mGlossSig);
    mGlossSig = -1;
    mTrans.DropWarm();
    FreeSignal(mWarmSig);
    mWarmSig = -1;
    if (mWarmNextSig >= 0)
        SignalAfter(mWarmNextSig, 0);
    FreeSignal(mWarmNextSig);
    mWarmNextSig = -1;
    mTrans.ErmittleZeichenAbbrechen();
    FreeSignal(mUsageSig);
    mUsageSig = -1;
    mUsageLabel = nullptr; // the window's
    if (mWinObj)
        DisposeObject(mWinObj);
    mWinObj = nullptr;
    if (mModelObj)
        DisposeObject(mModelObj);
    mModelObj = nullptr;
    // This run's history goes with the window's objects, its memory too.
    std::vector<HistoryEntry>().swap(mHistory);
    mHistoryAt = -1;
}
