// myGui: the event loop, the commands and the translate action.
#include "../base/globals.h"
#include "../base/utf8text.h"
#include "../client/langtable.h"
#include "../client/mytranslate.h"
#include "../client/sourcelangs.h"
#include "../platform/application.h"
#include "../platform/button.h"
#include "../platform/chooser.h"
#include "../platform/dos.h"
#include "../platform/exec.h"
#include "../platform/label.h"
#include "../platform/texteditor.h"
#include "../platform/textclip.h"
#include "../platform/utility.h"
#include "../platform/window.h"
#include "keyentry.h"
#include "lastlang.h"
#include "winsize.h"
#include "mygui.h"
#include "../base/requester.h"
#include "../base/i18n.h"

// The About text: name, version, date, rights notice, maker, then where to
// report and where to download.
static const char *const kAboutFormat =
    N_("%s %s (%s)\n\n%s %s\n\nReports: tolkara@example.org\nDownload: https://example.org/tolkara");

int myGui::run(unsigned long orientation)
{
    mOrientation = static_cast<ULONG>(orientation);
    const bool startText = gb_StartText || gb_StartSelection;
    // A window of this user runs already: it translates the start's text,
    // and this start opens none.
    if (startText && HandOverStart())
        return 0;
    // A break that came while the window was being built (the program is
    // ending) opens no window.
    if (CreateAllObjects() && !(SetSignal(0, 0) & SIGBREAKF_CTRL_C)) {
        OpenWin();
        RegisterWindow();
        // A list that could not be started (or no signal to tell its end)
        // is taken now: the window is on the screen meanwhile.
        if (LanguageSignal() == 0)
            LanguagesArrived();
        // The start's text goes into the language the chooser shows at the
        // start by the service's list: it waits for the list (or its
        // failure), which the window shows meanwhile.
        bool startPending = startText;
        if (startPending && LanguageSignal() == 0) {
            TranslateStart(gb_StartText, gb_StartSelection != 0);
            startPending = false;
        }
        bool running = true;
        ULONG drops = mDropPort ? 1UL << mDropPort->mp_SigBit : 0;
        while (running) {
            ULONG lang = LanguageSignal();
            ULONG doc = DocumentSignal();
            ULONG lists = ListSignal();
            ULONG warm = mWarmSig >= 0 ? 1UL << mWarmSig : 0;
            ULONG warmNext = mWarmNextSig >= 0 ? 1UL << mWarmNextSig : 0;
            ULONG got = Wait(mSigMask | mAppSigMask | SIGBREAKF_CTRL_C | lang | doc | drops |
                             lists | warm | warmNext);
            if (got & warm) // left idle: the warm request goes
                mTrans.WarmIdle();
            if ((got & warmNext) && !(got & SIGBREAKF_CTRL_C)) // a press's result is shown
                WarmUp();
            if ((got & doc) && !(got & SIGBREAKF_CTRL_C))
                DocumentStep();
            if (got & mSigMask)
                running = HandleMsg(running);
            if ((got & drops) && running)
                HandleDrops();
            if ((got & mAppSigMask) && running)
                HandleAppMsgs();
            if ((got & lang) && !(got & SIGBREAKF_CTRL_C)) {
                LanguagesArrived();
                if (startPending && running)
                    TranslateStart(gb_StartText, gb_StartSelection != 0);
                startPending = false;
            }
            if ((got & lists) && !(got & SIGBREAKF_CTRL_C))
                ListsArrived(got);
            if (got & SIGBREAKF_CTRL_C)
                running = false;
        }
        // Quitting never waits for the lists, nor for a document.
        mTrans.ErmittleSprachenAbbrechen();
        mTrans.ErmittleQuellsprachenAbbrechen();
        mTrans.ErmittleGlossareAbbrechen();
        mTrans.ErmittleZeichenAbbrechen();
        mTrans.DokumentAbbrechen();
        mTrans.DropWarm();
        // Later starts open their own window from now on.
        UnregisterApplication(mAppID, TAG_DONE);
        mAppID = 0;
        mAppPort = nullptr;
        mAppSigMask = 0;
        CloseWin();
    }
    DestroyAllObjects();
    return 0;
}

ULONG myGui::LanguageSignal() const
{
    if (mLangSig < 0 || !mTrans.ErmittleSprachenLaeuft())
        return 0;
    return 1UL << mLangSig;
}

ULONG myGui::ListSignal() const
{
    ULONG bits = 0;
    if (mSourceSig >= 0 && mTrans.ErmittleQuellsprachenLaeuft())
        bits |= 1UL << mSourceSig;
    if (mGlossSig >= 0 && mTrans.ErmittleGlossareLaeuft())
        bits |= 1UL << mGlossSig;
    if (mUsageSig >= 0 && mTrans.ErmittleZeichenLaeuft())
        bits |= 1UL << mUsageSig;
    return bits;
}

void myGui::ListsArrived(ULONG got)
{
    if (mSourceSig >= 0 && (got & (1UL << mSourceSig)))
        SourceLanguagesArrived();
    if (mGlossSig >= 0 && (got & (1UL << mGlossSig)))
        GlossariesArrived();
    if (mUsageSig >= 0 && (got & (1UL << mUsageSig)))
        UsageArrived();
}

void myGui::StartUsage()
{
    // Once the figures are shown the presses keep them up to date; without
    // a signal to tell its end it is not asked (the line stays away).
    if (mUsed >= 0 || mUsageSig < 0 || mTrans.ErmittleZeichenLaeuft())
        return;
    mTrans.ErmittleZeichenStart(mUsageSig);
}

void myGui::UsageArrived()
{
    long long used = -1, most = -1;
    if (!mTrans.ErmittleZeichenEnde(used, most))
        return; // a failed query shows nothing
    mUsed = used;
    mUsageLimit = most;
    ShowUsage();
}

void myGui::ShowUsage()
{
    char line[128];
    // TRANSLATORS: the figures are grouped as the locale groups them.
    SNPrintf(line, sizeof line, _("%'lld von %'lld Zeichen verbraucht"), mUsed, mUsageLimit);
    SetGadgetAttrs(mUsageLabel, mWindow, nullptr, LABEL_Text, line, GA_Hidden, FALSE, TAG_DONE);
}

void myGui::SourceLanguagesArrived()
{
    // The code of the row the user picked stays chosen in the new rows (a
    // copy: the old rows' texts may go); row 0 stays row 0.
    char code[64] = "";
    uintptr_t row = 0;
    GetAttr(CHOOSER_Selected, mSourceLangGad, &row);
    if (mSourcePicked && row != SOURCE_AUTO_ROW && row <= LANG_MAXROWS && mSourceIntern[row])
        Strlcpy(code, mSourceIntern[row], sizeof code);
    bool picked = mSourcePicked && row == SOURCE_AUTO_ROW;
    if (!mTrans.ErmittleQuellsprachenEnde())
        return;
    LONG pick = code[0] ? SourceRowOf(code) : -1;
    if (pick < 0)
        pick = picked ? SOURCE_AUTO_ROW : static_cast<LONG>(StartSourceRow());
    mSourceLabels[SOURCE_AUTO_ROW] = _("Automatisch erkennen");
    SetGadgetAttrs(mSourceLangGad, mWindow, nullptr,
                   CHOOSER_LabelArray, mSourceLabels,
                   CHOOSER_Selected, pick,
                   TAG_DONE);
    UpdateGlossaries();
    UpdateSwap();
}

// The line the window shows while the rows are not the service's.
static const char *const kListMissing =
    N_("Sprachliste nicht erhalten: %s; es gelten die zuletzt erhaltenen Sprachen.");

void myGui::LanguagesArrived()
{
    // The code of the row the user picked: that language stays chosen in
    // the new rows.  Not picked, the new rows are preselected by the same
    // rules as at the start (the kept list gives the same row again).  A
    // copy, as the old rows' texts may go with them.
    char code[64] = "";
    uintptr_t row = ~static_cast<uintptr_t>(0);
    GetAttr(CHOOSER_Selected, mTargetLangGad, &row);
    for (uintptr_t i = 0; mLangPicked && i < LANG_MAXROWS && mLangLabels[i]; i++) {
        if (i == row && mLangIntern[i]) {
            Strlcpy(code, mLangIntern[i], sizeof code);
            break;
        }
    }

    char cause[1024]; // the program's own refusals whole
    switch (mTrans.ErmittleSprachenEnde(cause, sizeof cause)) {
    case LANGLIST_NEW: {
        LONG kept = code[0] ? TargetRowOf(code) : -1;
        ULONG pick = kept >= 0 ? static_cast<ULONG>(kept) : StartLanguageRow();
        LONG recent[RECENT_LANGUAGES_MAX + 1]; // the kept codes' rows in the new table
        RecentLanguageRows(recent);
        SetGadgetAttrs(mTargetLangGad, mWindow, nullptr,
                       CHOOSER_LabelArray, mLangLabels,
                       CHOOSER_FirstLabels, recent,
                       CHOOSER_Selected, pick,
                       TAG_DONE);
        UpdateFormality();
        UpdateGlossaries();
        UpdateSwap();
        SetAttrs(mWinObj, WINDOW_InfoText, ToneLine(false), TAG_DONE);
        break;
    }
    case LANGLIST_FAILED: {
        char line[sizeof cause + 200];
        SNPrintf(line, sizeof line, _(kListMissing), cause);
        ToneLine(true);
        SetAttrs(mWinObj, WINDOW_InfoText, line, TAG_DONE);
        break;
    }
    case LANGLIST_BROKEN:
        break; // the program is ending
    }
    if (!(SetSignal(0, 0) & SIGBREAKF_CTRL_C))
        StartUsage(); // the usage line's figures, after the list
    SetGadgetAttrs(mRetryGad, mWindow, nullptr, GA_Disabled, FALSE, TAG_DONE);
}

void myGui::RetryLanguages()
{
    if (mTrans.ErmittleSprachenLaeuft())
        return;
    // Greyed until the list (or its failure) has come.
    SetGadgetAttrs(mRetryGad, mWindow, nullptr, GA_Disabled, TRUE, TAG_DONE);
    mTrans.ErmittleSprachenStart(mLangSig);
    RetryTone(); // and the glossaries, when they did not come
    // Without a signal to tell its end, it is waited for now (the window
    // is painted meanwhile).
    if (LanguageSignal() == 0)
        LanguagesArrived();
}

bool myGui::OpenWin()
{
    if (!mWinObj)
        return false;
    mWindow = reinterpret_cast<struct Window *>(IDoMethod(mWinObj, WM_OPEN, nullptr));
    if (mWindow) {
        uintptr_t mask = 0;
        GetAttr(WINDOW_SigMask, mWinObj, &mask);
        mSigMask = static_cast<ULONG>(mask);
        if (!mListsAsked)
            StartLists();
    }
    return mWindow != nullptr;
}

void myGui::StartLists()
{
    mListsAsked = true;
    mTrans.ErmittleSprachenStart(mLangSig);
    mTrans.ErmittleQuellsprachenStart(mSourceSig);
    mTrans.ErmittleGlossareStart(mGlossSig);
}

void myGui::CloseWin()
{
    if (mWindow) {
        IDoMethod(mWinObj, WM_CLOSE, nullptr);
        KeepWindowSize(mWinObj); // the next start opens it at this size
    }
    mWindow = nullptr;
    mSigMask = 0;
}

bool myGui::HandleMsg(bool running)
{
    UWORD code = 0;
    for (;;) {
        ULONG result = static_cast<ULONG>(IDoMethod(mWinObj, WM_HANDLEINPUT, &code));
        if (result == WMHI_LASTMSG)
            return running;
        switch (result & WMHI_CLASSMASK) {
        case WMHI_CLOSEWINDOW:
            running = false;
            break;
        case WMHI_MENUPICK:
            switch (result & WMHI_MENUMASK) {
            case MENU_ABOUT:
                DisplayRequester(0, _(kAboutFormat), _("_Ok"), "Tolkara", TOLKARA_VERSION,
                                 TOLKARA_DATE, _("© Februar 2026"), "Tolkara-Team");
                break;
            case MENU_KEY:
                AskKeyFromMenu();
                break;
            case MENU_DOCUMENT:
                AskDocument();
                break;
            case MENU_QUIT:
                running = false;
                break;
            case MENU_BACK:
                StepHistory(-1);
                break;
            case MENU_FORWARD:
                StepHistory(1);
                break;
            }
            break;
        case WMHI_GADGETUP:
            switch (result & WMHI_GADGETMASK) {
            case GID_TARGET_LANG: // another target language: the old translation no longer fits
                SetGadgetAttrs(mTargetEditGad, mWindow, nullptr, GA_TEXTEDITOR_Contents, "",
                               TAG_DONE);
                RememberTargetLanguage(mTargetLangGad); // preselected at the next start
                mLangPicked = true;
                UpdateFormality();
                UpdateGlossaries();
                UpdateSwap();
                WarmUp(); // a press is likely now
                break;
            case GID_SOURCE_LANG: // another source: the old translation no longer fits
                SetGadgetAttrs(mTargetEditGad, mWindow, nullptr, GA_TEXTEDITOR_Contents, "",
                               TAG_DONE);
                RememberSourceLanguage(mSourceLangGad);
                mSourcePicked = true;
                UpdateGlossaries();
                UpdateSwap();
                WarmUp();
                break;
            case GID_SWAP:
                SwapLanguages();
                WarmUp();
                break;
            case GID_FORMALITY: // the old translation no longer fits either
            case GID_GLOSSARY:
                SetGadgetAttrs(mTargetEditGad, mWindow, nullptr, GA_TEXTEDITOR_Contents, "",
                               TAG_DONE);
                ToneChoiceMade(result & WMHI_GADGETMASK);
                WarmUp();
                break;
            case GID_TRANSLATE:
                DoTranslate();
                break;
            case GID_COPY:
                CopyTarget();
                break;
            case GID_RETRY:
                RetryLanguages();
                break;
            case GID_DOC_CANCEL:
                CancelDocument();
                break;
            case GID_DOC_OPEN:
            case GID_DOC_FOLDER:
                OpenDocumentResult((result & WMHI_GADGETMASK) == GID_DOC_FOLDER);
                break;
            }
            break;
        case WMHI_VANILLAKEY:
            if ((result & WMHI_KEYMASK) == 27) // Escape ends a document on its way
                CancelDocument();
            break;
        }
    }
}

// "Schlüssel ...": the key of this run, shown masked, can be replaced;
// the next request sends the new one.
void myGui::AskKeyFromMenu()
{
    char path[512];
    VarFileName(AUTH_KEY_VAR, path, sizeof path);
    char body[700];
    SNPrintf(body, sizeof body,
             _("Schlüssel für den Übersetzungsdienst.\n\nEr wird in der Datei %s gespeichert."),
             path);
    AskForKey(body);
}

// The hook call passes the window object as its second word; the hook
// needs only its own data and the message.
void IDCMPHookFunc(struct Hook *hook, unsigned long * /*object*/, struct IntuiMessage *msg)
{
    ULONG id = static_cast<ULONG>(
        GetTagData(GA_ID, ~0UL, static_cast<const TagItem *>(msg->IAddress)));
    if (msg->Class != IDCMP_IDCMPUPDATE)
        return;
    if (id == GID_SOURCE_EDIT)
        static_cast<myGui *>(hook->h_Data)->SourceChanged();
    else if (id == GID_TARGET_EDIT)
        static_cast<myGui *>(hook->h_Data)->TargetChanged();
}

void myGui::TargetChanged()
{
    char *text = reinterpret_cast<char *>(
        DoGadgetMethod(mTargetEditGad, mWindow, nullptr, GM_TEXTEDITOR_ExportText, 0));
    SetGadgetAttrs(mCopyGad, mWindow, nullptr, GA_Disabled, !text || text[0] == '\0', TAG_DONE);
    FreeVec(text);
}

void myGui::CopyTarget()
{
    char *text = reinterpret_cast<char *>(
        DoGadgetMethod(mTargetEditGad, mWindow, nullptr, GM_TEXTEDITOR_ExportText, 0));
    if (text && text[0])
        WriteClipVector(text, static_cast<ULONG>(Strlen(text)));
    FreeVec(text);
}

void myGui::SourceChanged()
{
    char *text = reinterpret_cast<char *>(
        DoGadgetMethod(mSourceEditGad, mWindow, nullptr, GM_TEXTEDITOR_ExportText, 0));
    if (!text || text[0] == '\0') {
        SetGadgetAttrs(mDetectedLangGad, mWindow, nullptr, GA_Text, "", TAG_DONE);
        if (mTrans.mDetectedCode[0]) { // nothing detected to swap any more
            mTrans.mDetectedCode[0] = '\0';
            UpdateSwap();
        }
    }
    // Counted as DoTranslate counts before it refuses a text.
    ShowCount(text ? Utf8Chars(text) : 0);
    if (text && text[0]) // typed or pasted: a press is likely soon
        WarmUp();
    FreeVec(text);
}

void myGui::WarmUp()
{
    if (mWarmSig >= 0)
        mTrans.WarmUp(mWarmSig);
}

void myGui::WarmAfterPress()
{
    if (mWarmNextSig < 0 || !SignalAfter(mWarmNextSig, kWarmAfterPressMs))
        WarmUp();
}

void myGui::ShowCount(size_t chars)
{
    char line[48];
    SNPrintf(line, sizeof line, _("%lu / %lu"), static_cast<unsigned long>(chars),
             static_cast<unsigned long>(MAX_SOURCE_CHARS));
    SetGadgetAttrs(mCountLabel, mWindow, nullptr,
                   LABEL_Text, line,
                   LABEL_Warning, chars > MAX_SOURCE_CHARS,
                   TAG_DONE);
}

// A translation joins this run's history after the one shown; those after
// it (stepped back from) go, as a browser's do.  At most kHistoryMost.
static const size_t kHistoryMost = 100;

void myGui::RememberTranslation(const char *source, const char *translation, const char *detected)
{
    uintptr_t row = 0;
    GetAttr(CHOOSER_Selected, mTargetLangGad, &row);
    HistoryEntry e;
    e.source = source;
    e.translation = translation;
    e.target = row < LANG_MAXROWS && mLangLabels[row] && mLangIntern[row] ? mLangIntern[row] : "";
    e.detected = detected ? detected : "";
    uintptr_t from = SOURCE_AUTO_ROW;
    GetAttr(CHOOSER_Selected, mSourceLangGad, &from);
    e.from = from != SOURCE_AUTO_ROW && from < LANG_MAXROWS && mSourceLabels[from] && mSourceIntern[from]
                 ? mSourceIntern[from]
                 : "";
    mHistory.resize(static_cast<size_t>(mHistoryAt + 1));
    mHistory.push_back(std::move(e));
    if (mHistory.size() > kHistoryMost)
        mHistory.erase(mHistory.begin());
    mHistoryAt = static_cast<long>(mHistory.size()) - 1;
}

// Alt+Left, Alt+Right: the source, the translation, the source and target
// languages and the detected language of the translation before or after.
// The pair may change with them: what the formality, the glossaries and
// the swap offer follows it, as after a pick (a glossary of the pair left
// would otherwise be sent with the other pair, and refused).
void myGui::StepHistory(int by)
{
    long to = mHistoryAt + by;
    if (to < 0 || to >= static_cast<long>(mHistory.size()))
        return;
    mHistoryAt = to;
    const HistoryEntry &e = mHistory[static_cast<size_t>(to)];
    LONG row = e.target.empty() ? -1 : TargetRowOf(e.target.c_str());
    if (row >= 0)
        SetGadgetAttrs(mTargetLangGad, mWindow, nullptr, CHOOSER_Selected, row, TAG_DONE);
    LONG from = e.from.empty() ? SOURCE_AUTO_ROW : SourceRowOf(e.from.c_str());
    if (from >= 0)
        SetGadgetAttrs(mSourceLangGad, mWindow, nullptr, CHOOSER_Selected, from, TAG_DONE);
    UpdateFormality();
    UpdateGlossaries();
    SetGadgetAttrs(mSourceEditGad, mWindow, nullptr, GA_TEXTEDITOR_Contents, e.source.c_str(), TAG_DONE);
    SetGadgetAttrs(mTargetEditGad, mWindow, nullptr, GA_TEXTEDITOR_Contents, e.translation.c_str(),
                   TAG_DONE);
    SetGadgetAttrs(mDetectedLangGad, mWindow, nullptr, GA_Text, e.detected.c_str(), TAG_DONE);
    UpdateSwap();
}

void myGui::DoTranslate()
{
    char *text = reinterpret_cast<char *>(
        DoGadgetMethod(mSourceEditGad, mWindow, nullptr, GM_TEXTEDITOR_ExportText, 0));
    uintptr_t selected = 0;
    GetAttr(CHOOSER_Selected, mTargetLangGad, &selected);
    // What the target editor shows now comes back when the request is
    // stopped (Escape).
    char *before = reinterpret_cast<char *>(
        DoGadgetMethod(mTargetEditGad, mWindow, nullptr, GM_TEXTEDITOR_ExportText, 0));
    SetGadgetAttrs(mTargetEditGad, mWindow, nullptr, GA_TEXTEDITOR_Contents, "", TAG_DONE);

    if (!text || Strlen(text) == 0) {
        DisplayRequester(0, _("Kein Text vorhanden zum Übersetzen !"), _("_Ok"));
    } else if (Utf8Chars(text) > MAX_SOURCE_CHARS) {
        DisplayRequester(0, _("Der Text darf max. %ld Zeichen lang sein !"), _("_Ok"),
                         static_cast<long>(MAX_SOURCE_CHARS));
    } else if (mLangLabels[0] == nullptr) {
        // An empty language table: there is nothing to translate into.
        DisplayRequester(0, _("Keine Zielsprache vorhanden !"), _("_Ok"));
    } else {
        // A fixed source language, a formality and a glossary are sent;
        // with the defaults nothing more than before.
        ChoicesForPress();
        const char *detected = "";
        const char *result = mTrans.DoTranslate(text, static_cast<LangNum>(selected), detected);
        mTrans.mChoices = TranslateChoices{};
        // The reply names what it was billed: the usage line follows it
        // without asking the service again.
        if (mUsed >= 0 && mTrans.mBilled >= 0) {
            mUsed += mTrans.mBilled;
            ShowUsage();
        }
        if (SetSignal(0, SIGBREAKF_CTRL_D) & SIGBREAKF_CTRL_D) {
            // Stopped: as if the button had not been pressed.
            SetGadgetAttrs(mTargetEditGad, mWindow, nullptr, GA_TEXTEDITOR_Contents,
                           before ? before : "", TAG_DONE);
        } else {
            SetGadgetAttrs(mSourceEditGad, mWindow, nullptr, GA_TEXTEDITOR_HasChanged, FALSE,
                           TAG_DONE);
            if (result)
                SetGadgetAttrs(mTargetEditGad, mWindow, nullptr, GA_TEXTEDITOR_Contents, result,
                               TAG_DONE);
            SetGadgetAttrs(mDetectedLangGad, mWindow, nullptr, GA_Text,
                           detected ? detected : "", TAG_DONE);
            UpdateSwap(); // the detected language may be swapped now
            if (result && result[0])
                RememberTranslation(text, result, detected);
            // Used now: shown first from here on, and at the next start.
            RememberRecentLanguage(mTargetLangGad);
            LONG recent[RECENT_LANGUAGES_MAX + 1];
            RecentLanguageRows(recent);
            SetGadgetAttrs(mTargetLangGad, mWindow, nullptr, CHOOSER_FirstLabels, recent,
                           TAG_DONE);
        }
        WarmAfterPress(); // the next press often follows
    }
    FreeVec(before);
    FreeVec(text);
}
