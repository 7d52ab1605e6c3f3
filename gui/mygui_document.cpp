// myGui: a whole document translated from the window.  "Dokument
// übersetzen ..." (or a file dropped on the window) starts the flow with
// the target language the chooser shows (and the source language,
// formality and glossary where they are chosen); a row under the two groups shows
// its progress with "Abbrechen", then where the translation went, with
// "Öffnen" and "Ordner öffnen".  The flow runs beside the window: its
// steps end on the signal mDocSig, which the event loop waits for, so the
// editors and "> Übersetzen <" stay usable meanwhile.
#include "mygui.h"

#include <cstring>

#include "../base/i18n.h"
#include "../base/requester.h"
#include "../client/langtable.h"
#include "../client/mytranslate.h"
#include "../platform/asl.h"
#include "../platform/button.h"
#include "../platform/chooser.h"
#include "../platform/exec.h"
#include "../platform/fuelgauge.h"
#include "../platform/layout.h"
#include "../platform/utility.h"
#include "../platform/wb.h"
#include "../platform/window.h"

// How far the bar stands in each phase, of 100: the service gives no
// share, only an estimate of the seconds left.
static LONG GaugeLevel(DocPhase phase)
{
    switch (phase) {
    case DOC_UPLOADING: return 10;
    case DOC_QUEUED: return 25;
    case DOC_TRANSLATING: return 50;
    case DOC_DOWNLOADING: return 90;
    default: return 100;
    }
}

Object *myGui::CreateDocumentRow()
{
    mDocSig = AllocSignal(-1);
    mDocGauge = NewObject(FUELGAUGE_GetClass(), nullptr,
        GA_ID, GID_DOC_GAUGE,
        FUELGAUGE_Min, 0,
        FUELGAUGE_Max, 100,
        FUELGAUGE_Level, 0,
        TAG_DONE);
    mDocCancelGad = NewObject(BUTTON_GetClass(), nullptr,
        GA_ID, GID_DOC_CANCEL,
        GA_RelVerify, TRUE,
        GA_Text, _("Abbrechen"),
        TAG_DONE);
    mDocResultGad = NewObject(BUTTON_GetClass(), nullptr,
        GA_ID, GID_DOC_RESULT,
        GA_ReadOnly, TRUE,
        GA_Text, "",
        BUTTON_Justification, BCJ_LEFT,
        BUTTON_BevelStyle, BVS_NONE,
        TAG_DONE);
    mDocOpenGad = NewObject(BUTTON_GetClass(), nullptr,
        GA_ID, GID_DOC_OPEN,
        GA_RelVerify, TRUE,
        GA_Text, _("Öffnen"),
        TAG_DONE);
    mDocFolderGad = NewObject(BUTTON_GetClass(), nullptr,
        GA_ID, GID_DOC_FOLDER,
        GA_RelVerify, TRUE,
        GA_Text, _("Ordner öffnen"),
        TAG_DONE);
    mDocRunRow = NewObject(LAYOUT_GetClass(), nullptr,
        LAYOUT_Orientation, LAYOUT_ORIENT_HORIZ,
        LAYOUT_AddChild, mDocGauge,
        LAYOUT_AddChild, mDocCancelGad,
        CHILD_WeightedWidth, 0,
        TAG_DONE);
    mDocEndRow = NewObject(LAYOUT_GetClass(), nullptr,
        LAYOUT_Orientation, LAYOUT_ORIENT_HORIZ,
        LAYOUT_AddChild, mDocResultGad,
        LAYOUT_AddChild, mDocOpenGad,
        CHILD_WeightedWidth, 0,
        LAYOUT_AddChild, mDocFolderGad,
        CHILD_WeightedWidth, 0,
        TAG_DONE);
    mDocGroup = NewObject(LAYOUT_GetClass(), nullptr,
        LAYOUT_Orientation, LAYOUT_ORIENT_VERT,
        LAYOUT_SpaceOuter, TRUE,
        LAYOUT_AddChild, mDocRunRow,
        LAYOUT_AddChild, mDocEndRow,
        GA_Hidden, TRUE,
        TAG_DONE);
    return mDocGroup;
}

ULONG myGui::DocumentSignal() const
{
    if (mDocSig < 0 || !mTrans.DokumentLaeuft())
        return 0;
    return 1UL << mDocSig;
}

// One document at a time: while one is on its way, a second start says so.
static bool RefusedWhileRunning()
{
    if (!mTrans.DokumentLaeuft())
        return false;
    DisplayRequester(0, _("Es wird schon ein Dokument übersetzt. Erst wenn es fertig oder "
                          "abgebrochen ist, kann das nächste beginnen."),
                     "_Ok");
    return true;
}

void myGui::AskDocument()
{
    if (RefusedWhileRunning())
        return;
    static const char *const kPattern = "#?.(docx|doc|pptx|xlsx|pdf|htm|html|txt|xlf|xliff|srt)";
    APTR req = AllocAslRequestTags(ASL_FileRequest,
        ASLFR_TitleText, _("Dokument übersetzen"),
        ASLFR_PositiveText, _("_Übersetzen"),
        ASLFR_DoPatterns, TRUE,
        ASLFR_InitialPattern, kPattern,
        ASLFR_PatternName, _("Dokumente, die der Dienst übersetzt"),
        TAG_DONE);
    if (!req)
        return;
    if (AslRequestTags(req, ASLFR_Window, mWindow, TAG_DONE)) {
        auto *fr = static_cast<struct FileRequester *>(req);
        char path[DOC_PATH_SIZE];
        if (SNPrintf(path, sizeof path, "%s/%s", fr->fr_Drawer, fr->fr_File) <
            static_cast<LONG>(sizeof path))
            StartDocument(path);
    }
    FreeAslRequest(req);
}

void myGui::HandleDrops()
{
    // Only the first file of a drop is translated; a drop while a document
    // is on its way is refused by StartDocument's line.
    while (struct Message *m = GetMsg(mDropPort)) {
        auto *am = reinterpret_cast<struct AppMessage *>(m);
        if (am->am_NumArgs > 0 && am->am_ArgList[0].wa_Name)
            StartDocument(am->am_ArgList[0].wa_Name);
        ReplyMsg(m);
    }
}

void myGui::StartDocument(const char *path)
{
    if (RefusedWhileRunning())
        return;
    uintptr_t row = 0;
    GetAttr(CHOOSER_Selected, mTargetLangGad, &row);
    DocRequest req;
    req.path = path;
    req.target = row < LANG_MAXROWS && mLangLabels[row] ? mLangIntern[row] : nullptr;
    // The source language, formality and glossary the window shows, as a
    // press of "> Übersetzen <" sends them; the request's form is written
    // before DokumentStart returns, so the choices are undone right after.
    ChoicesForPress();
    req.source = mTrans.mChoices.source;
    req.formality = mTrans.mChoices.formality;
    req.glossary = mTrans.mChoices.glossaryId;
    mTrans.DokumentStart(req, mDocSig);
    mTrans.mChoices = TranslateChoices{};
    ShowDocument();
}

void myGui::DocumentStep()
{
    mTrans.DokumentWeiter();
    ShowDocument();
}

void myGui::CancelDocument()
{
    if (!mTrans.DokumentLaeuft())
        return;
    mTrans.DokumentAbbrechen();
    ShowDocument();
}

// The row as the flow stands: the bar with its words while it runs; at
// its end the line that says where the translation went (or why there is
// none), with the buttons to open it when there is one.
void myGui::ShowDocument()
{
    DocPhase phase = mTrans.mDocPhase;
    bool running = phase == DOC_UPLOADING || phase == DOC_QUEUED || phase == DOC_TRANSLATING ||
                   phase == DOC_DOWNLOADING;
    char words[DOC_WHY_SIZE + DOC_PATH_SIZE];
    if (phase == DOC_DONE)
        SNPrintf(words, sizeof words, _("Übersetzt: %s"), mTrans.mDocResult);
    else if (phase == DOC_FAILED)
        SNPrintf(words, sizeof words, _("Dokument nicht übersetzt: %s."), mTrans.mDocWhy);
    else
        mTrans.DokumentZustand(words, sizeof words);
    if (running)
        SetGadgetAttrs(mDocGauge, mWindow, nullptr,
                       FUELGAUGE_Level, GaugeLevel(phase),
                       GA_Text, words,
                       TAG_DONE);
    else // the whole line in its tooltip too: a long path is shortened
        SetGadgetAttrs(mDocResultGad, mWindow, nullptr, GA_Text, words, GA_HintInfo, words,
                       TAG_DONE);
    SetGadgetAttrs(mDocRunRow, mWindow, nullptr, GA_Hidden, running ? FALSE : TRUE, TAG_DONE);
    SetGadgetAttrs(mDocEndRow, mWindow, nullptr, GA_Hidden, running ? TRUE : FALSE, TAG_DONE);
    SetGadgetAttrs(mDocOpenGad, mWindow, nullptr, GA_Hidden, phase == DOC_DONE ? FALSE : TRUE,
                   TAG_DONE);
    SetGadgetAttrs(mDocFolderGad, mWindow, nullptr, GA_Hidden, phase == DOC_DONE ? FALSE : TRUE,
                   TAG_DONE);
    SetGadgetAttrs(mDocGroup, mWindow, nullptr, GA_Hidden, phase == DOC_IDLE ? TRUE : FALSE,
                   TAG_DONE);
}

void myGui::OpenDocumentResult(bool folder)
{
    if (mTrans.mDocPhase != DOC_DONE || !mTrans.mDocResult[0])
        return;
    char place[DOC_PATH_SIZE];
    Strlcpy(place, mTrans.mDocResult, sizeof place);
    if (folder) {
        char *slash = strrchr(place, '/');
        if (slash == place)
            slash[1] = '\0';
        else if (slash)
            *slash = '\0';
        else
            Strlcpy(place, ".", sizeof place);
    }
    if (!OpenWorkbenchObject(place, TAG_DONE))
        DisplayRequester(0, _("%s kann nicht geöffnet werden: keine Anwendung dafür gefunden."),
                         "_Ok", place);
}
