// myTranslate: the client of the translation service.
#pragma once

#include "../platform/types.h"
#include "langtable.h"

// Buffer sizes.  The window admits up to 5000 characters; each takes up to
// 4 bytes in UTF-8 and each byte up to 3 when form-encoded ("%XX"), so the
// encoded text needs at most 60000 bytes and its terminator.  mTransBuf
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
// The most of a translate reply that is read (a larger one is refused as
// too large): far beyond the largest real translation.
#define TRANS_REPLY_MAX (4L * 1024 * 1024)
// The curl configuration line with the key: room for a key of 39
// characters with each character escaped, and the fixed text.
#define KEYCONF_SIZE 128
// The language list's own time limit in seconds: the window waits for it,
// so a service that accepts but never answers must not keep it away for
// the 60 s of the other requests.
#define LANGLIST_MAX_TIME 15

// How a run of the command runner ended.
enum RunOutcome {
    RUN_DONE,   // the command ran; its reply is in the result file
    RUN_BROKEN, // the break signal (or a quit) ended it; nothing is left
    RUN_FAILED, // it could not run or write; the user has been told why
};

class myTranslate {
public:
    myTranslate();
    ~myTranslate();

    // Requests.
    void ErmittleSprachen();   // the language list, fills the table
    // The language list in two steps, so that the window system can load
    // while curl runs: the start runs curl without waiting for it, the end
    // waits for it, reads the reply and fills the table.  ErmittleSprachen
    // is the two in a row; an end without a start reads what the result
    // file holds.
    void ErmittleSprachenStart();
    void ErmittleSprachenEnde();
    void ErmittleZeichen();    // the usage query, prints the usage line
    const char *DoTranslate(const char *text, LangNum lang,
                            const char *&detected);
    void InternSetLang(const char *code);

    // The command runner.  inputText, when given, is what the command reads
    // on its standard input (curl's configuration with the key): it is
    // written into a private file in T: that is removed as soon as it has
    // been opened for reading, so it never outlives the request.  Without
    // it the command reads "NIL:".
    //
    // A break while the command runs ends it (SystemTags) and removes the
    // result file, so that nothing half-written is left: RUN_BROKEN, and
    // the request ends without a word.  When the key's file or the result
    // cannot be written (a full file system), the user is told so.
    //
    // With started given the command is started without waiting
    // (SystemTags with SYS_Asynch): *started gets its number for
    // FinishServiceCommand, which waits for it and gives the outcome as
    // above; *started stays 0 when nothing was started (the outcome is then
    // final).
    RunOutcome RunServiceCommand(const char *resultFile, const char *inputText = nullptr,
                                 LONG *started = nullptr);
    RunOutcome FinishServiceCommand(const char *resultFile, LONG started);
    // Returns the number of bytes read (the reply may hold NUL bytes).
    LONG ReadReply(const char *resultFile, char *buf);

    char *mTransBuf;
    char *mComBuf;
    char mDetectedLang[DETECTEDLANG_SIZE];
    ULONG mTransSize; // bytes of mTransBuf (TRANS_BUFSIZE or more once grown)
    LONG mExitCode;   // curl's exit code in the last run, -1 when none ran
    bool mConsole;    // failures go to the console (the usage query), not a requester
    bool mTempTold;   // the user has been told why T: cannot be used
    LONG mLangCommand;       // the running language-list command, 0 when none
    RunOutcome mLangOutcome; // the list's outcome when none was started

private:
    bool GrowTransBuf(ULONG need);
    // Tells the user of a failure: "FEHLER: text" on the console for the
    // usage query, else the requester "FEHLER:\ntext".
    void ShowFailure(const char *text);
    // Whether T: can be used; when not, says why (once a run).
    bool TempUsable();
    RunOutcome CommandEnded(const char *resultFile, LONG writeError);
    // started: as for RunServiceCommand.
    RunOutcome RunWithKey(const char *resultFile, const char *refusal, LONG *started = nullptr);
    // The language list and the usage query: "<path> -d type=target", run
    // into resultFile; maxTime (seconds, 0: the common limit) replaces
    // curl's time limit.
    RunOutcome RunTargetTypeRequest(const char *path, const char *resultFile, LONG maxTime = 0,
                                    LONG *started = nullptr);
};

bool ParseJsonLang();

// The program's client object, defined where the program is linked
// (app/objects.cpp).
extern myTranslate mTrans;

// ---- the result files of this running copy ------------------------------
//
// Each running copy of the program has result files of its own, so two
// copies (two windows, or a window and a COUNT) never read each other's
// replies.  The copies are numbered from 1: a copy takes the lowest
// number whose lock file "T:tolkara.<n>" no running copy holds (an
// exclusive Lock, held to the end of the run).  Copy 1 uses "t:languages",
// "t:usage" and "t:transout"; copy n from 2 on the same names with ".<n>"
// behind ("t:usage.2").  When the number is taken, the result files of
// every number that no copy holds any longer (a copy that was killed) are
// removed; a copy removes its own at its end (ReleaseResultFiles, from the
// destructor of myTranslate).  The lock files stay: they are empty, and
// there are never more of them than copies have run at once.  Should all
// MAX_COPIES numbers be taken, the names carry ".p<process id>" instead.
#define MAX_COPIES 64
enum ResultKind { RESULT_LANGUAGES, RESULT_USAGE, RESULT_TRANSOUT };
const char *ResultFile(ResultKind kind);
// This copy's number (claimed on first use), 0 when it has none.
LONG ThisCopy();
void ReleaseResultFiles();

// ---- helpers of the requests (also used by the tests) -------------------

// The base URL: gb_Server when set, else the host the key's kind demands
// ("https://api-free.deepl.com" for a key ending in ":fx",
// "https://api.deepl.com" otherwise).
const char *ServiceBaseUrl();

// The service's URL for path ("/v2/usage") as curl's command line gets
// it: "--url <word>" (the URL as one quoted word, see QuoteWord), with
// "--noproxy *" in front for plain http.  Returns null, or the reason the
// URL is refused (see ServiceRoute; word is then empty).  word should
// hold URL_WORD_SIZE bytes.
#define URL_SIZE (SERVER_SIZE + 64) // a base URL, a path and what parsing adds
#define URL_WORD_SIZE (2 * URL_SIZE + 32)
const char *ServiceUrlWord(const char *path, char *word, ULONG size);

// Judges baseUrl followed by path by libcurl's URL parser, the one the
// curl program itself uses, so the host judged is the host curl
// contacts.  Refused, with the reason as a German text ending in a line
// break: a URL that does not parse, has user info ("user@"), a query
// ("?"), a fragment ("#"), a brace or a bracket not around an IPv6 host
// (curl's glob characters), another scheme than https or http, or plain
// http to any host but this machine (127.x.x.x, [::1], localhost; curl
// writes other IPv4 forms such as 127.1 in dotted form first).  On
// success returns null, puts the URL as the parser writes it into url
// (size bytes) and sets direct for plain http.
const char *ServiceRoute(const char *baseUrl, const char *path, char *url, ULONG size,
                         bool &direct);

// Whether the key may be sent to this base URL (ServiceRoute accepts it).
bool KeyMayTravelTo(const char *baseUrl);

// The options every request gives curl, in front of its URL.
extern const char *const kCurlOptions;

// Writes curl's configuration line for the key into buf:
//   header = "Authorization: DeepL-Auth-Key <key>"
// with '\' and '"' escaped by a backslash.  Returns false, and leaves buf
// empty, for a key holding a control character (a line break would start
// a further curl option) or one whose line does not fit into size bytes.
bool CurlKeyConfig(const char *key, char *buf, ULONG size);

// Form encoding of a field value: every byte below 32, DEL, '"', '%', '&',
// '+', '*' and '`' becomes '%' and two upper-case hex digits; every other
// byte is kept.  FormEncodedLength is the length of the result without its
// terminator; FormEncode writes it and the terminator into dst, which must
// hold FormEncodedLength(src) + 1 bytes.
ULONG FormEncodedLength(const char *src);
void FormEncode(const char *src, char *dst);

// Writes text as one double-quoted word of the platform shell into dst
// ('*' as "**", '"' as "*\"", a line break as "*N").  Returns the length
// the word needs (without terminator); nothing is written unless it is
// below size.
ULONG QuoteWord(const char *text, char *dst, ULONG size);

// What a failed request tells the user.  curlCode is curl's exit code:
// curl's own lines are believed only when it failed (not 0), since a body
// may hold any text, "curl: (22) ..." too; CURL_CODE_UNKNOWN believes them
// whenever they stand at the reply's end.
//
// FailureClass: "im curl Kommando" when curl failed and the reply begins
// with "curl" (case ignored), otherwise "beim Befehlsaufruf".
// FailureDetails: the service's "message" when the body is JSON with one;
// the HTTP status and its meaning (from curl's line "curl: (22) The
// requested URL returned error: N") when there is one; curl's own message
// for its other errors; "keine Antwort erhalten" for an empty reply; a
// note with the size for a reply of binary data (NUL or control bytes);
// else the first 200 bytes of the reply.  Cut rule: out gets at most
// size - 1 bytes, never half a UTF-8 character.
#define CURL_CODE_UNKNOWN (-2)
const char *FailureClass(const char *reply, LONG curlCode = CURL_CODE_UNKNOWN);
void FailureDetails(const char *reply, ULONG len, char *out, ULONG size,
                    LONG curlCode = CURL_CODE_UNKNOWN);
