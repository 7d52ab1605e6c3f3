// myGui: the main window.
#pragma once

#include "../base/globals.h"
#include <string>
#include <vector>

#include "../platform/intuition.h"

// Gadget IDs (GA_ID) of the main window; the events name their gadget by
// them.
constexpr ULONG GID_DETECTED_LANG = 0; // the detected-language display
constexpr ULONG GID_SOURCE_SCROLL = 1; // the source editor's scroller
constexpr ULONG GID_SOURCE_EDIT = 2;   // the source editor
constexpr ULONG GID_TARGET_SCROLL = 3; // the target editor's scroller
constexpr ULONG GID_TARGET_EDIT = 4;   // the target editor
constexpr ULONG GID_TARGET_LANG = 5;   // the target-language chooser
constexpr ULONG GID_TRANSLATE = 6;     // the translate button
// The document row (mygui_document.cpp).
constexpr ULONG GID_DOC_GAUGE = 7;  // its progress
constexpr ULONG GID_DOC_CANCEL = 8; // "Abbrechen"
constexpr ULONG GID_DOC_RESULT = 9; // the line that says where it went
constexpr ULONG GID_DOC_OPEN = 10;  // "Öffnen"
constexpr ULONG GID_DOC_FOLDER = 11; // "Ordner öffnen"
constexpr ULONG GID_COPY = 12;       // "Kopieren": the translation to the clipboard
constexpr ULONG GID_RETRY = 13;      // "Erneut versuchen": the language list again
// The choices beside the languages (mygui_tone.cpp).
constexpr ULONG GID_SOURCE_LANG = 20; // the source-language chooser
constexpr ULONG GID_FORMALITY = 21;   // the formality chooser
constexpr ULONG GID_GLOSSARY = 22;    // the glossary chooser
constexpr ULONG GID_SWAP = 23;        // "Sprachen tauschen"

// The menu numbers WMHI_MENUPICK reports for the items of mMenuDescribe
// (mygui.cpp): menu 0 "Projekt", item 0 "Über ...", item 1 "Schlüssel
// ...", item 2 "Dokument übersetzen ...", item 4 "Beenden".
#define MENU_ABOUT FULLMENUNUM(0, 0, NOSUB)    // 0xF800
#define MENU_KEY FULLMENUNUM(0, 1, NOSUB)      // 0xF820
#define MENU_DOCUMENT FULLMENUNUM(0, 2, NOSUB) // 0xF840
#define MENU_QUIT FULLMENUNUM(0, 4, NOSUB)     // 0xF880
// Menu 1 "Verlauf": this run's translations, one step back or forth.
#define MENU_BACK FULLMENUNUM(1, 0, NOSUB)
#define MENU_FORWARD FULLMENUNUM(1, 1, NOSUB)

class myGui {
public:
    myGui() {}

    int run(unsigned long orientation);
    bool CreateAllObjects();
    void DestroyAllObjects();
    // Opens the window; the first time after CreateAllObjects it then asks
    // for the lists (StartLists).
    bool OpenWin();
    void CloseWin();
    bool HandleMsg(bool running);
    void SourceChanged();
    // The counter after the source text of that many characters.
    void ShowCount(size_t chars);
    // The target editor's text changed: "Kopieren" follows it.
    void TargetChanged();
    // "Kopieren": the translation onto the desktop's clipboard.
    void CopyTarget();
    // "Erneut versuchen": the language list is asked for again.
    void RetryLanguages();
    void DoTranslate();
    void AskKeyFromMenu();

    // The start's text (mygui_start.cpp).  HandOverStart hands the start's
    // request (gb_StartSelection, gb_StartText) to the window of this user
    // that runs already and returns true when that window took it.
    // RegisterWindow makes this window the one later starts hand over to
    // (once; when another copy holds that place, nothing happens).
    // TranslateStart puts the given text, or with selection the desktop's
    // selected text (the clipboard's when nothing is selected), into the
    // source editor and translates it.  HandleAppMsgs takes what later
    // starts handed over: the window comes to the front and translates it.
    bool HandOverStart();
    bool SendToRunning(); // the start's request to the window that runs, if one does
    void RegisterWindow();
    void TranslateStart(const char *text, bool selection);
    void HandleAppMsgs();
    // The language list has come (or failed): the chooser's rows are
    // replaced, or the window says why they stay.
    void LanguagesArrived();
    // The signals run() waits for besides the window's and the break.
    ULONG LanguageSignal() const;
    // The source list (and the glossaries) have their own signals, raised
    // when their request has ended; ListsArrived takes those whose bit is
    // in got.  SourceLanguagesArrived: the source chooser's rows are
    // replaced when the list came (a failure keeps them silently: the
    // target list's line says when the service does not answer).
    ULONG ListSignal() const;
    void ListsArrived(ULONG got);
    void SourceLanguagesArrived();
    // The usage line (under the source, left of the counter): StartUsage asks for the figures
    // in the background (after the language list), UsageArrived takes
    // them (a failure keeps the line away), ShowUsage shows mUsed of
    // mUsageLimit, which each press adds its billed characters to.
    void StartUsage();
    void UsageArrived();
    void ShowUsage();

    // Formality and glossary (mygui_tone.cpp).  StartTone sets up what the
    // glossary list needs (StartLists asks for it); GlossariesArrived takes them (or names the failure in
    // the window's line).  UpdateFormality and UpdateGlossaries follow a
    // change of the pair; ToneChoiceMade keeps a pick; ChoicesForPress
    // sets what a press sends beside the text.
    void StartTone();
    void GlossariesArrived();
    // The window's line is the target list's failure first, else the
    // glossary list's: ToneLine gives the latter's text ("" when none)
    // and notes whether the former is shown; RetryTone asks again for the
    // glossaries that did not come ("Erneut versuchen").
    static const char *ToneLine(bool targetFailed);
    void RetryTone();
    void UpdateFormality();
    void UpdateGlossaries();
    void ToneChoiceMade(ULONG gadget);
    void ChoicesForPress();
    static ULONG StartFormalityRow();
    static const char **FormalityLabels();
    const char *ChosenSourceCode() const; // null for "Automatisch erkennen"
    const char *ChosenTargetCode() const; // null when the table is empty
    bool TargetTakesFormality() const;
    // "Sprachen tauschen": the target as source by its base (EN-GB is EN),
    // the source (or the detected language, with "Automatisch erkennen")
    // as target, by its code, else the variant of it used last, else its
    // first; and the two texts with them.  SwapRows gives the rows, false
    // when there is nothing to swap (UpdateSwap makes the button
    // insensitive then).
    bool SwapRows(LONG &sourceRow, LONG &targetRow) const;
    void UpdateSwap();
    void SwapLanguages();

    // A whole document (mygui_document.cpp).  CreateDocumentRow builds the
    // row under the two groups (hidden until a document is on its way);
    // AskDocument shows the file requester, HandleDrops takes a file
    // dropped on the window; either starts the flow with the window's
    // target language.  DocumentStep goes on when a step has ended
    // (mDocSig), CancelDocument ends the flow (its button, Escape, the
    // end of the run); OpenDocumentResult opens the translation or its
    // folder.
    struct Object *CreateDocumentRow();
    void AskDocument();
    void HandleDrops();
    void StartDocument(const char *path);
    void DocumentStep();
    void CancelDocument();
    void ShowDocument();
    void OpenDocumentResult(bool folder);
    ULONG DocumentSignal() const;

    struct Hook mHook;
    ULONG mOrientation;
    struct Object *mModelObj;
    struct Object *mWinObj;
    struct Window *mWindow;
    ULONG mSigMask;
    struct Object *mLayoutObj;
    struct Object *mDetectedLangGad;
    struct Object *mSourceScrollGad;
    struct Object *mSourceEditGad;
    struct Object *mTargetScrollGad;
    struct Object *mTargetEditGad;
    struct Object *mTargetLangGad;
    struct Object *mTranslateGad;
    // Beside the detected language: how many characters the source holds
    // of the MAX_SOURCE_CHARS one translation takes (label.image).
    struct Object *mCountLabel;
    // "Kopieren" under the target editor, usable while it holds a text.
    struct Object *mCopyGad;
    // "Erneut versuchen" in the window's line, while the list failed.
    struct Object *mRetryGad;
    struct Object *mSourceLangGad; // "Ausgangssprache:", row 0 "Automatisch erkennen"
    struct Object *mFormalityGad;  // "Förmlichkeit:"
    struct Object *mGlossaryGad;   // "Glossar:", row 0 "Kein Glossar"
    struct Object *mSwapGad;       // "Sprachen tauschen"
    // The registration with the desktop (application.h): its number (0:
    // none), its message port and that port's signal.
    ULONG mAppID;
    bool mAppTried;
    struct MsgPort *mAppPort;
    ULONG mAppSigMask;
    // The signal bit raised when the language list request has ended
    // (AllocSignal, from CreateAllObjects to DestroyAllObjects), -1 when
    // none was free: the list is then waited for once the window is open.
    LONG mLangSig = -1;
    bool mLangPicked = false; // the user has picked a target language
    // The target and source languages and the glossaries are asked for
    // once the window is on the screen: starting three curl processes
    // costs the map about a millisecond, and the window shows the kept
    // rows meanwhile.  mListsAsked: since CreateAllObjects.
    void StartLists();
    bool mListsAsked = false;
    // This run's translations, oldest first, in memory only (never
    // written anywhere); mHistoryAt is the one shown, -1 for none.
    struct HistoryEntry {
        std::string source, translation, target, detected;
        std::string from; // the source language's code, "" for detection
    };
    std::vector<HistoryEntry> mHistory;
    long mHistoryAt = -1;
    void RememberTranslation(const char *source, const char *translation, const char *detected);
    void StepHistory(int by);
    // The document row and its flow's signal bit (-1: none).
    struct Object *mDocGroup = nullptr;
    struct Object *mDocRunRow = nullptr;
    struct Object *mDocEndRow = nullptr;
    struct Object *mDocGauge = nullptr;
    struct Object *mDocCancelGad = nullptr;
    struct Object *mDocResultGad = nullptr;
    struct Object *mDocOpenGad = nullptr;
    struct Object *mDocFolderGad = nullptr;
    LONG mDocSig = -1;
    struct MsgPort *mDropPort = nullptr; // files dropped on the window
    LONG mSourceSig = -1;       // the source list's bit, as mLangSig
    // The bit that ends the warm request after the idle time (-1: none,
    // and nothing is warmed); WarmUp warms it for something the user did.
    LONG mWarmSig = -1;
    void WarmUp();
    // After a press the next one is warmed once the result is on the
    // screen: the bit mWarmNextSig comes kWarmAfterPressMs later (without a
    // bit, at once).  Starting that curl takes some 0.3 ms, which would
    // otherwise come before the result's paint.
    static const ULONG kWarmAfterPressMs = 20;
    LONG mWarmNextSig = -1;
    void WarmAfterPress();
    bool mSourcePicked = false; // the user has picked a source language
    LONG mGlossSig = -1;          // the glossary list's bit, as mLangSig
    LONG mUsageSig = -1;          // the usage query's bit, as mLangSig
    // "12.345 von 500.000 Zeichen verbraucht", left of the counter, hidden
    // until the figures came.
    struct Object *mUsageLabel = nullptr;
    long long mUsed = -1;       // characters used, -1: not known (no line)
    long long mUsageLimit = -1; // the account's limit
    bool mGlossaryPicked = false; // the user has picked a glossary
    bool mGlossariesShown = false; // a glossary list has filled the chooser
    char mGlossaryWanted[GLOSSARY_SIZE]; // the glossary to choose when the list comes
};

// The window's IDCMP hook: the hook's h_Data is the myGui it belongs to.
void IDCMPHookFunc(struct Hook *hook, unsigned long *object,
                   struct IntuiMessage *msg);

// The program's window object, defined where the program is linked
// (app/objects.cpp).
extern myGui mGui;
