// myTranslate: the client of the translation service.
#pragma once

#include "../base/globals.h"
#include "../platform/types.h"
#include "langtable.h"
// The helpers of the requests, one header a concern; here as well, so that
// a user of the client needs this header only.
#include "document.h"
#include "encoding.h"
#include "failures.h"
#include "resultfiles.h"
#include "serviceroute.h"

// The longest text the service is given, in characters: the source
// editor's limit, and what "> Übersetzen <" accepts.
#define MAX_SOURCE_CHARS 5000

// Buffer sizes.  The window admits up to MAX_SOURCE_CHARS characters; each
// takes up to 4 bytes in UTF-8 and each byte up to 3 when form-encoded
// ("%XX"), so the encoded text needs at most 60000 bytes and its
// terminator.  mTransBuf
// starts that large and grows (AllocVecTags/FreeVec) whenever an encoded
// text or a reply needs more, so no text is cut.  mComBuf holds the whole
// translate line: the encoded text plus the options, the quoted base URL
// (at most 2 * 255 bytes) and the target-language field.  A line that does
// not fit is not run: the user is told, nothing is cut.
#ifndef TRANS_BUFSIZE
#define TRANS_BUFSIZE 61440
#endif
#ifndef COM_BUFSIZE
#define COM_BUFSIZE (TRANS_BUFSIZE + 2048)
#endif
#define DETECTEDLANG_SIZE 30
#define REPLY_SIZE 2000
// The most of a reply that is read, in bytes (a larger translate reply is
// refused as too large): 128 KiB, far beyond the largest real one.  The
// service answers in UTF-8, so a translation of MAX_SOURCE_CHARS
// characters takes at most 20000 bytes, and even grown threefold by the
// translation stays below 60 KiB.  A reply of many MiB could only freeze
// the window to show a text nobody asked for (a 4 MiB one took the editor
// 4 s and 456 MiB); one of 128 KiB is shown within half a second: from
// the click to the repaint that shows it 0.24 s for 128 KiB of words and
// 0.37 s for a single word of 128 KiB (the editor's layout of one
// paragraph is most of it), at a peak of 42 MiB resident, on the
// development machine under load (`bash scripts/bench.sh --only 10`,
// figure 10 of docs/bench.md).
#define TRANS_REPLY_MAX (128L * 1024)
// The curl configuration line with the key: room for a key of 39
// characters with each character escaped, and the fixed text.
#define KEYCONF_SIZE 128
// The fields of TranslateChoices on the line: a source code, a formality
// word and a glossary's id, each at most three times as long encoded.
#define CHOICE_FIELDS_SIZE 512
// The language list's own time limit in seconds: the window waits for it,
// so a service that accepts but never answers must not keep it away for
// the 60 s of the other requests.
#define LANGLIST_MAX_TIME 15

// The kept language list: the variable that holds the last list the
// service sent with at least one language, and the most of it that is
// read back (the service's 106 languages take about 5 KB).
#define KEPT_LANGUAGES "CACHE:languages.json"
#define KEPT_LANGUAGES_MAX (256L * 1024)

// What a translate request carries beside its text and target language;
// a null or empty member is not sent, so without choices the request is
// the plain one.
struct TranslateChoices {
    const char *source = nullptr;     // source_lang: the source language's code
    const char *formality = nullptr;  // formality: "more", "less", "prefer_more", "prefer_less"
    const char *glossaryId = nullptr; // glossary_id
    // show_billed_characters: "1" asks the reply to name what the request
    // was billed (billed_characters), which the window's usage line adds.
    const char *showBilled = nullptr;
};

// How the language list request ended (ErmittleSprachenEnde).
enum LangListResult {
    LANGLIST_NEW,    // the service's list was collected: the table is new
    LANGLIST_FAILED, // no list came; the table is as it was
    LANGLIST_BROKEN, // the break signal ended it; the table is as it was
};

// How a run of the command runner ended.
enum RunOutcome {
    RUN_DONE,   // the command ran; its reply is in the result file
    RUN_BROKEN, // the break signal (or a quit), or the stop of the command
                // (SIGBREAKF_CTRL_D), ended it; nothing is left
    RUN_FAILED, // it could not run or write; the user has been told why
};

class myTranslate {
public:
    myTranslate();
    ~myTranslate();

    // Requests.
    void ErmittleSprachen();   // the language list, fills the table
    // The language list in two steps, so that the window is on the screen
    // while curl runs: the start runs curl without waiting for it (with
    // notifyBit >= 0 that signal bit is raised when curl has ended), the
    // end waits for it, reads the reply and, when it is a list, replaces
    // the table's rows with it and keeps it for the next start
    // (KeepLanguages).  Otherwise the end says why in cause (one line, at
    // most causeSize - 1 bytes), and prints that on the console too.
    // ErmittleSprachen is the two in a row; an end without a start reads
    // what the result file holds.  ErmittleSprachenAbbrechen ends a
    // running list request at once (the program is quitting).
    void ErmittleSprachenStart(LONG notifyBit = -1);
    LangListResult ErmittleSprachenEnde(char *cause = nullptr, ULONG causeSize = 0);
    void ErmittleSprachenAbbrechen();
    bool ErmittleSprachenLaeuft() const { return mLangCommand > 0; }
    void ErmittleZeichen();    // the usage query, prints the usage line
    // The usage query in the background (the window's foot line): Start
    // as for the language list (notifyBit raised at curl's end), End takes
    // the reply: true with the characters used and the limit when both
    // came as figures; false, with nothing told, for any failure.
    void ErmittleZeichenStart(LONG notifyBit = -1);
    bool ErmittleZeichenEnde(long long &used, long long &most);
    void ErmittleZeichenAbbrechen();
    bool ErmittleZeichenLaeuft() const { return mUsageCommand > 0; }
    // The request carries mChoices (set by the caller before it).
    const char *DoTranslate(const char *text, LangNum lang,
                            const char *&detected);
    // The account's glossaries (GET /v3/glossaries) into mGlossaries
    // (glossaries.h): true when the list came; otherwise cause (one line)
    // says why and the list is as it was.  Start/End as for the language
    // list: with notifyBit >= 0 that bit is raised at curl's end.
    bool ErmittleGlossare(char *cause, ULONG causeSize);
    void ErmittleGlossareStart(LONG notifyBit = -1);
    bool ErmittleGlossareEnde(char *cause, ULONG causeSize);
    void ErmittleGlossareAbbrechen();
    bool ErmittleGlossareLaeuft() const { return mGlossCommand > 0; }
    // The source languages (sourcelangs.h), started beside the target
    // list: the end takes the reply into the source rows and keeps it;
    // true when the rows are new.  A failure leaves them as they were
    // (the target list's line tells of a service that does not answer).
    void ErmittleQuellsprachenStart(LONG notifyBit = -1);
    bool ErmittleQuellsprachenEnde();
    void ErmittleQuellsprachenAbbrechen();
    bool ErmittleQuellsprachenLaeuft() const { return mSourceCommand > 0; }
    void InternSetLang(const char *code);

    // The document flow (document.cpp).  DokumentStart checks the request
    // (the format, the file, the place of the result) and starts the
    // upload without waiting for it; notifyBit (AllocSignal) is raised
    // whenever a step's command has ended, and DokumentWeiter then takes
    // that step's result and starts the next one.  Both return the phase;
    // DOC_DONE, DOC_FAILED and DOC_CANCELLED end the flow.
    // DokumentAbbrechen ends it at once, its command too.  Whatever way
    // it ends, nothing is left behind but a finished translation: the
    // download goes into a new file beside the result, renamed at the
    // end.  The document's id and key stay in this object only and are
    // wiped at the end.
    DocPhase DokumentStart(const DocRequest &req, LONG notifyBit);
    DocPhase DokumentWeiter();
    void DokumentAbbrechen();
    bool DokumentLaeuft() const { return mDocCommand > 0; }
    // The phase's words for the user ("Wird übersetzt … noch 12 s").
    void DokumentZustand(char *buf, ULONG size) const;
    // The shell's document translation (DOCUMENT): the progress on the
    // error output, the result's path on standard output; 0 when the
    // translation is saved, 20 otherwise.
    LONG DokumentUebersetzen(const DocRequest &req);

    DocPhase mDocPhase = DOC_IDLE;
    LONG mDocSeconds = -1;         // the service's estimate, -1: none
    char mDocWhy[DOC_WHY_SIZE];    // why the flow failed
    char mDocResult[DOC_PATH_SIZE]; // where the translation was saved

    // The command runner (runner.cpp): how a request runs curl.  A request
    // writes its curl command line into mComBuf (no key in it, and nothing
    // another user must not read: the line is seen in /proc) and calls
    // RunServiceCommand with its kind of result; curl's standard output
    // and error output go into a new result file of that kind
    // (resultfiles.h), which the request then reads with ReadReply (its
    // first REPLY_SIZE bytes), ReadResult (whole, up to a bound) or
    // OpenResultFile.  inputText, when given, is what curl reads on its
    // standard input ("-K -": its configuration, the key's header line
    // among it): it goes through a pipe and never stands in a file.
    // Without it curl reads nothing.  A request that sends the key uses
    // RunWithKey, which adds the key's header line to the configuration.
    //
    // A break while the command runs ends it (SystemTags) and drops the
    // result, so that nothing half-written is left: RUN_BROKEN, and the
    // request ends without a word.  When T: cannot be used or the result
    // cannot be written (a full file system), the user is told so:
    // RUN_FAILED.
    //
    // With started given the command is started without waiting
    // (SystemTags with SYS_Asynch): *started gets its number for
    // FinishServiceCommand, which waits for it and gives the outcome as
    // above; *started stays 0 when nothing was started (the outcome is then
    // final).
    // notifyBit, for a started command: the signal bit raised at its end.
    // output, when given, is where the command's standard output goes (a
    // file the caller made, such as a downloaded document); only its error
    // output goes into kind's result then.
    RunOutcome RunServiceCommand(ResultKind kind, const char *inputText = nullptr,
                                 LONG *started = nullptr, LONG notifyBit = -1, BPTR output = 0);
    RunOutcome FinishServiceCommand(ResultKind kind, LONG started);
    // At most REPLY_SIZE bytes of kind's result into buf, terminated;
    // returns the number of bytes read (the reply may hold NUL bytes).
    LONG ReadReply(ResultKind kind, char *buf);
    // A curl started ahead, before the request knows what it sends (the
    // start of "tolkara COUNT"): StartCurlAhead starts curl with the common
    // options and "-K -", its output into a new result file of kind and
    // its input a pipe that stays open (SYS_InputPipe), so curl loads while
    // the program reads its settings, then waits for its configuration.
    // The next waited-for request of that kind through
    // RunTargetTypeRequest hands it everything it sends (the URL, the key
    // and the fields) through that pipe instead of starting curl; that
    // request judges the URL and the key as every request does.
    // DropCurlAhead ends it unused: given nothing, it sends nothing.  The
    // destructor drops one that is left.
    void StartCurlAhead(ResultKind kind);
    void DropCurlAhead();

    // The warm translate request (warm.cpp): a curl started before the
    // press, connected, that has sent the request's head and waits for its
    // body on its standard input (a pipe kept open, SYS_InputPipe: "-T -",
    // sent chunked over HTTP/1.1), its configuration with the key's header
    // on descriptor 3 (SYS_InputText3, "-K /dev/fd/3").  WarmUp starts one
    // when none waits (the user types, pastes, picks a language, or has just
    // pressed) and, with idleBit >= 0, raises that bit (SignalAfter)
    // mWarmIdleMs after its start; WarmIdle (that bit came) then ends it
    // unused, and the user's next action warms a new one.  The next DoTranslate hands it the whole body (the
    // text, target_lang and the choices) and waits for it; when it failed
    // before any reply (refused, closed by the service) the same request
    // goes out at once with a fresh curl, so it is sent (and billed) once.
    // DropWarm ends it unused (the key changed, the program ends; the
    // destructor too).
    void WarmUp(LONG idleBit = -1);
    void WarmIdle();
    void DropWarm();
    bool WarmWaits() const { return mWarmCommand > 0; }
    LONG mWarmCommand = 0; // the warm curl, 0 when none
    ULONG mWarmIdleMs = 30000; // how long it waits unused, in ms

    char *mTransBuf;
    char *mComBuf;
    char mDetectedLang[DETECTEDLANG_SIZE];
    char mDetectedCode[16]; // the detected language's code ("DE"), "" when none
    // The characters the last translation was billed (its reply's
    // billed_characters, summed over its entries), -1 when it named none.
    long long mBilled = -1;
    LONG mUsageCommand = 0;             // the running usage query, 0 when none
    RunOutcome mUsageOutcome = RUN_DONE; // its outcome when none was started
    ULONG mTransSize; // bytes of mTransBuf (TRANS_BUFSIZE or more once grown)
    LONG mExitCode;   // curl's exit code in the last run, -1 when none ran
    bool mConsole;    // failures go to the console (the usage query), not a requester
    // The console's messages (failures, the lists' notes) go to the error
    // output (PRINT: the standard output holds the translation only);
    // ConsoleStream is where they go.
    static bool mConsoleErr;
    static BPTR ConsoleStream();
    TranslateChoices mChoices; // what DoTranslate sends beside the text
    LONG mSourceCommand;       // the running source-list command, 0 when none
    RunOutcome mSourceOutcome; // its outcome when none was started
    LONG mGlossCommand;        // the running glossary-list command, 0 when none
    RunOutcome mGlossOutcome;  // its outcome when none was started
    bool mTempTold;   // the user has been told why T: cannot be used
    LONG mAheadCommand = 0;     // the curl started ahead, 0 when none
    BPTR mAheadInput = 0;       // its configuration's pipe
    ResultKind mAheadKind = RESULT_USAGE;
    LONG mLangCommand;       // the running language-list command, 0 when none
    RunOutcome mLangOutcome; // the list's outcome when none was started

private:
    // The document flow's state (document.cpp).
    LONG mDocCommand = 0; // the running step's command, 0 when none
    LONG mDocBit = -1;
    int mDocStep = 0;
    int mDocRetries = 0; // status requests asked again since the last answer
    char mDocId[DOC_ID_MAX + 1];
    char mDocKey[DOC_ID_MAX + 1];
    char mDocPath[DOC_PATH_SIZE];   // the original, as curl reads it
    char mDocTarget[DOC_PATH_SIZE]; // the result's name (or OUT)
    char mDocTemp[DOC_PATH_SIZE];   // the download, renamed at the end
    BPTR mDocTempFile = 0;          // its handle, held from the start to the end
    char mDocCode[24];
    bool mDocOutFixed = false; // OUT named the file: no number is added
    DocPhase DocFail(const char *fmt, ...);
    DocPhase DocStartStep(int step, LONG pauseMs = 0);
    DocPhase DocJudge(RunOutcome done);
    DocPhase DocCancelled();
    DocPhase DocUploaded();
    DocPhase DocStatus();
    DocPhase DocDownloaded();
    void DocEnd();
    LONG DocReadReply(char *buf);
    struct json_t *DocReplyJson(bool &failed);

    // Makes mTransBuf hold at least need bytes and keeps its first keep
    // bytes (the rest of its content is not kept).  False, with the buffer
    // as it was, when there is not enough memory.
    bool GrowTransBuf(ULONG need, ULONG keep = 0);
    // Tells the user of a failure: "FEHLER: text" on the console for the
    // usage query and PRINT, else the requester "FEHLER:\ntext".
    void ShowFailure(const char *text);
    // The same with the failure's class first: "FEHLER: cls\ntext", or
    // the requester "FEHLER:\ncls\n\ntext".
    void ShowFailureOf(const char *cls, const char *text);
    // ErmittleZeichen's request and what it says: on the console when
    // seen, else in the requester.
    void ErmittleZeichenSagen(bool seen);
    // How many bytes (with the terminator, at most most) the text of
    // ShowFailureOf(cls, text) may take so that the requester shows it
    // whole beside its own words; most on the console.
    ULONG FailureOfRoom(const char *cls, ULONG most) const;
    // Whether T: can be used; when not, says why (once a run).
    bool TempUsable();
    RunOutcome CommandEnded(ResultKind kind, LONG writeError);
    RunOutcome WriteRefusal(ResultKind kind, const char *why);
    RunOutcome RunAhead(const char *path, const char *fields, LONG maxTime);
    // Starts mComBuf without waiting, its output into a new result file of
    // kind, its standard input a pipe kept open (*in gets its handle) and,
    // when text3 is given, that text on its descriptor 3: the command's
    // number, or 0 (nothing left running, kind's result dropped).
    LONG StartPipedCurl(ResultKind kind, const char *text3, BPTR *in);
    // Runs mComBuf with the key's header line as curl's configuration.
    // refusal, when given, is why the URL was refused (ServiceUrlWord):
    // then nothing runs and the reason becomes the reply.  extraConfig:
    // further lines of curl's configuration behind the key's (a form's
    // fields, the document's key).  started, notifyBit and output: as for
    // RunServiceCommand.
    RunOutcome RunWithKey(ResultKind kind, const char *refusal, LONG *started = nullptr,
                          LONG notifyBit = -1, const char *extraConfig = nullptr,
                          BPTR output = 0);
    // The language list and the usage query: "<path> -d type=target", run
    // into kind's result; maxTime (seconds, 0: the common limit) replaces
    // curl's time limit.
    RunOutcome RunTargetTypeRequest(const char *path, ResultKind kind, LONG maxTime = 0,
                                    LONG *started = nullptr, LONG notifyBit = -1);
    // The same with the form fields given (" -d type=source"; "" for a
    // GET without fields).
    RunOutcome RunListRequest(const char *path, const char *fields, ResultKind kind,
                              LONG maxTime = 0, LONG *started = nullptr, LONG notifyBit = -1);
    // The end of such a request started without waiting (its command in
    // command, 0 when none runs; the outcome of a start that ran nothing
    // in outcome): the command waited for, or outcome; both are cleared.
    RunOutcome EndListRequest(ResultKind kind, LONG &command, RunOutcome &outcome);
    // The same for a list whose failure the window's line names: when the
    // reply could not be stored, cause (causeSize bytes) says so.
    RunOutcome EndListRequest(ResultKind kind, LONG &command, RunOutcome &outcome, char *cause,
                              ULONG causeSize);
    // The same request ended before its end, its half reply dropped.
    void BreakListRequest(ResultKind kind, LONG &command, RunOutcome &outcome);

    // The steps of DoTranslate (translate.cpp).  Each that can fail
    // returns false, having told the user why (but for a text that cannot
    // be converted and a result file that cannot be opened: nothing is
    // said then); DoTranslate then returns NoTranslation, an empty text.
    bool EncodeSourceText(const char *text);
    bool BuildTranslateLine(const char *encCode, const char *&refusal, char *&textConf);
    // mChoices as curl's further form fields (" -d \"source_lang=DE\"" ...,
    // each written by format from its name and encoded value; the body's
    // "&source_lang=DE") into buf; false when they do not fit.
    bool ChoiceFields(char *buf, ULONG size, const char *format = " -d \"%s=%s\"");
    bool ReadTranslateReply(ULONG &len);
    ULONG ReadIntoTransBuf(BPTR file, ULONG most);
    // The request handed to the warm curl (warm.cpp): true when it gave
    // done (a reply, a break, a failure told); false when there was none
    // or it failed before any reply: the fresh curl's turn then.
    bool RunWarm(const char *encCode, RunOutcome &done);
    // The body's form fields behind the text: "&target_lang=<encCode>" and
    // the choices, into a new buffer (FreeVec); null without memory.
    char *BodyFields(const char *encCode);
    BPTR mWarmInput = 0;              // its body's pipe
    LONG mWarmBit = -1;               // the idle timer's bit, -1: none
    char mWarmKey[AUTHKEY_SIZE] = ""; // the key it was given
    char mWarmUrl[URL_WORD_SIZE] = ""; // the URL word it was given
    void ReportFailedReply(ULONG len);
    void TakeTranslation(const char *translation);
    const char *NoTranslation();
};

// Parses the language list in the result file into the table; replace:
// its rows take the place of the table's rows (else they are added).
bool ParseJsonLang(bool replace = false);
// The kept list (languages.cpp): KeepLanguages keeps the list in the
// result file, when it held a language; LoadKeptLanguages puts the kept
// list's rows into the table, true when there was a usable one.
void KeepLanguages();
bool LoadKeptLanguages();

// The program's client object, defined where the program is linked
// (app/objects.cpp).
extern myTranslate mTrans;

// The options every request gives curl, in front of its URL: the common
// ones and "-K -" (its configuration on its standard input).
extern const char *const kCurlOptions;
extern const char *const kCurlCommonOptions; // the same without "-K -"
