// The language list request: asks the service for its target languages
// and fills the language table from the reply (see langtable.cpp for the
// collection and json/jsonwalk.cpp for the walk).
#include <cstring>
#include <jansson.h>
#include <unordered_set>

#include "mytranslate.h"
#include "../base/globals.h"
#include "../json/jsonwalk.h"
#include "../platform/dos.h"
#include "../platform/exec.h"
#include "../platform/utility.h"
#include "../base/i18n.h"

void myTranslate::ErmittleSprachen()
{
    ErmittleSprachenStart();
    ErmittleSprachenEnde();
}

void myTranslate::ErmittleSprachenStart(LONG notifyBit)
{
    if (!mComBuf || mLangCommand > 0)
        return;
    // A request of its own, shorter time limit: a service that accepts but
    // never answers must not leave the failure line away for the 60 s of
    // the other requests.
    mLangOutcome = RunTargetTypeRequest("/v2/languages", RESULT_LANGUAGES, LANGLIST_MAX_TIME,
                                        &mLangCommand, notifyBit);
}

RunOutcome myTranslate::EndListRequest(ResultKind kind, LONG &command, RunOutcome &outcome)
{
    RunOutcome done = outcome;
    if (command > 0)
        done = FinishServiceCommand(kind, command);
    command = 0;
    outcome = RUN_DONE;
    return done;
}

RunOutcome myTranslate::EndListRequest(ResultKind kind, LONG &command, RunOutcome &outcome,
                                       char *cause, ULONG causeSize)
{
    RunOutcome done = EndListRequest(kind, command, outcome);
    if (done == RUN_FAILED) // the user has been told why in a requester
        Strlcpy(cause, _("die Antwort konnte nicht gespeichert werden"), causeSize);
    return done;
}

void myTranslate::BreakListRequest(ResultKind kind, LONG &command, RunOutcome &outcome)
{
    if (command > 0) {
        BreakCommand(command);
        DropResultFile(kind); // half a reply is no reply
    }
    command = 0;
    outcome = RUN_DONE;
}

void myTranslate::ErmittleSprachenAbbrechen()
{
    BreakListRequest(RESULT_LANGUAGES, mLangCommand, mLangOutcome);
}

LangListResult myTranslate::ErmittleSprachenEnde(char *cause, ULONG causeSize)
{
    char none[1];
    if (!cause || causeSize == 0) {
        cause = none;
        causeSize = sizeof none;
    }
    cause[0] = '\0';
    if (!mComBuf)
        return LANGLIST_FAILED;
    RunOutcome done = EndListRequest(RESULT_LANGUAGES, mLangCommand, mLangOutcome, cause, causeSize);
    if (done == RUN_BROKEN)
        return LANGLIST_BROKEN;
    if (done == RUN_FAILED)
        return LANGLIST_FAILED;

    LONG curlCode = mExitCode;
    char reply[REPLY_SIZE + 1];
    LONG len = ReadReply(RESULT_LANGUAGES, reply);
    // The reply is parsed whatever curl's end (a failed curl leaves its
    // own line behind the body, which the parse refuses, as before).  Only
    // the list of a curl that ended well is kept.
    if (reply[0] && ParseJsonLang(true)) {
        if (curlCode <= 0)
            KeepLanguages();
        return LANGLIST_NEW;
    }
    char line[300];
    ListFailureCause(reply, len, curlCode, cause, causeSize, line, sizeof line);
    // The console has the cause beside the parse error (an empty reply of
    // a curl that ended well was never reported there).
    if (reply[0] || curlCode != 0) {
        if (line[0])
            FPrintf(myTranslate::ConsoleStream(), _("Sprachliste nicht erhalten: %s (%s)\n"), cause, line);
        else
            FPrintf(myTranslate::ConsoleStream(), _("Sprachliste nicht erhalten: %s\n"), cause);
    }
    return LANGLIST_FAILED;
}

// jansson reads the file through the platform's Read, since the result
// file is a platform path.
static size_t ReadCallback(void *buffer, size_t buflen, void *data)
{
    LONG n = Read(*static_cast<BPTR *>(data), buffer, static_cast<LONG>(buflen));
    return n < 0 ? static_cast<size_t>(-1) : static_cast<size_t>(n);
}

// The parsed language lists that are still in use.  The table's rows and
// mLastKey point straight into a document's strings (json_string_value and
// the object keys), so a document is kept as long as any of them does.  A
// run parses the list once, and that document stays here, reachable, until
// the program ends.  Only a second parse (the tests parse many times) can
// make an older one unused; it is released after the new document has been
// walked and the table ended, never while a pointer still leads into it.
// The list is a jansson array behind a plain pointer, which no destructor
// at exit clears, so the kept documents stay reachable to the end.
static json_t *sLangDocs = nullptr;

// True when a string of doc (a value or an object key) is in live.
static bool DocHasString(json_t *doc, const std::unordered_set<const char *> &live)
{
    switch (json_typeof(doc)) {
    case JSON_OBJECT:
        for (void *it = json_object_iter(doc); it; it = json_object_iter_next(doc, it)) {
            if (live.count(json_object_iter_key(it)) ||
                DocHasString(json_object_iter_value(it), live))
                return true;
        }
        return false;
    case JSON_ARRAY:
        for (size_t i = 0; i < json_array_size(doc); i++)
            if (DocHasString(json_array_get(doc, i), live))
                return true;
        return false;
    case JSON_STRING:
        return live.count(json_string_value(doc)) != 0;
    default:
        return false;
    }
}

// Releases every kept document that neither mLastKey nor any slot of the
// table points into.  All slots are looked at, also those past the end
// slot: they are stale then, but keeping a document one parse longer costs
// only memory, while releasing it too early leaves a dangling row.
static void ReleaseUnusedLangDocs()
{
    std::unordered_set<const char *> live;
    live.insert(mLastKey);
    for (int i = 0; i <= LANG_MAXROWS; i++) {
        live.insert(mLangLabels[i]);
        live.insert(mLangIntern[i]);
    }
    live.erase(nullptr);
    for (size_t i = json_array_size(sLangDocs); i-- > 0;) {
        if (!DocHasString(json_array_get(sLangDocs, i), live))
            json_array_remove(sLangDocs, i);
    }
}

// Walks a parsed list into the table and ends it.  The document is kept
// (sLangDocs takes over the caller's reference).  replace: the rows so far
// go, the list's rows take their place; otherwise they are added behind
// them.  report: the listing of DEBUG=LANG and the note on dropped rows.
// needRows: a list that yields no language at all leaves the table (and
// mLastKey) as it was; false is returned then.
static bool TakeLanguageDocument(json_t *root, bool dump, bool replace, bool report,
                                 bool needRows = false)
{
    // What a list without languages must leave as it found it.
    struct Before {
        const char *labels[LANG_MAXROWS + 1], *codes[LANG_MAXROWS + 1];
        bool formality[LANG_MAXROWS + 1];
        LONG obj, dropped;
        UBYTE defnum;
        const char *lastKey;
    } *before = nullptr;
    if (needRows) {
        before = static_cast<Before *>(AllocVecTags(sizeof(Before), TAG_DONE));
        if (!before)
            return false;
        memcpy(before->labels, mLangLabels, sizeof before->labels);
        memcpy(before->codes, mLangIntern, sizeof before->codes);
        memcpy(before->formality, mLangFormality, sizeof before->formality);
        before->obj = mObj;
        before->dropped = mLangDropped;
        before->defnum = gb_defnum;
        before->lastKey = mLastKey;
    }
    if (!sLangDocs)
        sLangDocs = json_array();
    // The list takes over our reference.  Out of memory the document keeps
    // it and is simply never released.
    if (sLangDocs && json_array_append(sLangDocs, root) == 0)
        json_decref(root);
    if (replace) {
        mObj = 0;
        gb_defnum = 0;
        mLangDropped = 0;
    }
    print_json_aux(root, 0, LangCollection(dump));

    mLangLabels[mObj] = nullptr;
    mLangIntern[mObj] = nullptr;
    bool rows = mLangSeen > 0;
    if (before) {
        if (!rows) {
            memcpy(mLangLabels, before->labels, sizeof before->labels);
            memcpy(mLangIntern, before->codes, sizeof before->codes);
            memcpy(mLangFormality, before->formality, sizeof before->formality);
            mObj = before->obj;
            mLangDropped = before->dropped;
            gb_defnum = before->defnum;
            mLastKey = before->lastKey;
        }
        FreeVec(before);
    }
    // Only now: the rows put back may point into an older document.
    ReleaseUnusedLangDocs();
    if (!report)
        return rows || !needRows;
    if (mLangDropped > 0)
        // The German has one form for every number; a catalogue may have
        // its language's forms.
        FPrintf(myTranslate::ConsoleStream(),
                ngettext("Sprachliste: %ld weitere Sprachen passen nicht mehr in die Liste "
                         "(höchstens %d)\n",
                         "Sprachliste: %ld weitere Sprachen passen nicht mehr in die Liste "
                         "(höchstens %d)\n",
                         static_cast<unsigned long>(mLangDropped)),
                static_cast<long>(mLangDropped), LANG_MAXROWS);
    if (gb_Debug & DEBUG_LANG) {
        for (LONG i = 0; i < mObj; i++)
            Printf("Eintrag %ld = <%s> = <%s>\n", static_cast<long>(i), mLangIntern[i],
                   mLangLabels[i]);
    }
    return rows || !needRows;
}

bool ParseJsonLang(bool replace)
{
    json_error_t error;
    json_t *root = nullptr;
    BPTR f = OpenResultFile(RESULT_LANGUAGES);
    if (!f) {
        FPrintf(myTranslate::ConsoleStream(), _("unable to open %s\n"), ResultName(RESULT_LANGUAGES));
        return false;
    }
    root = json_load_callback(ReadCallback, &f, 0, &error);
    Close(f);
    if (!root) {
        if (error.line == -1)
            FPrintf(myTranslate::ConsoleStream(), "%s\n", error.text);
        else
            FPrintf(myTranslate::ConsoleStream(), _("Fehler im JSON-Format, Line=%ld Column=%ld Error=%s\n"),
                   static_cast<long>(error.line), static_cast<long>(error.column), error.text);
        return false;
    }
    TakeLanguageDocument(root, (gb_Debug & DEBUG_JSON) != 0, replace, true);
    return true;
}

// ---- the kept list ---------------------------------------------------------
//
// The last list that held at least one language is kept, as the service
// sent it, in KEPT_LANGUAGES (the cache folder: mode 0600 in a folder of
// mode 0700, replaced as a whole through a rename, so a second copy of the
// program reads the old list or the new one, never a part).  The next
// start shows it until the service's list comes.  Read back, it is judged
// as a reply is: a regular file (no link, FIFO or device), at most
// KEPT_LANGUAGES_MAX bytes, parsed by the same rules, and collected with
// HIDDEN_LANGUAGES and DEFAULT_LANGUAGE as they are now.  Anything else
// counts as no kept list, without a word.

void KeepLanguages()
{
    if (mLangSeen <= 0)
        return; // a list without any language is kept no more than a failure
    char *buf = static_cast<char *>(AllocVecTags(KEPT_LANGUAGES_MAX + 1, TAG_DONE));
    LONG len = buf ? ReadResult(RESULT_LANGUAGES, buf, KEPT_LANGUAGES_MAX) : -1;
    // A list of KEPT_LANGUAGES_MAX bytes or more is too large to be kept.
    if (len > 0 && len < KEPT_LANGUAGES_MAX)
        SetVar(KEPT_LANGUAGES, buf, len, GVF_GLOBAL_ONLY | GVF_SAVE_VAR);
    FreeVec(buf);
}

bool LoadKeptLanguages()
{
    // One byte more than the most that is taken: a longer file fills it.
    char *buf = static_cast<char *>(AllocVecTags(KEPT_LANGUAGES_MAX + 1, TAG_DONE));
    if (!buf)
        return false;
    LONG len = GetVar(KEPT_LANGUAGES, buf, KEPT_LANGUAGES_MAX + 1,
                      GVF_GLOBAL_ONLY | GVF_BINARY_VAR | GVF_NO_LINKS);
    json_t *root = nullptr;
    if (len > 0 && len < KEPT_LANGUAGES_MAX) {
        json_error_t error;
        root = json_loadb(buf, static_cast<size_t>(len), 0, &error);
    }
    FreeVec(buf);
    if (!root)
        return false;
    // A list that yields no language at all (damaged, or not a list) is
    // no list: the rows stay as they are.
    return TakeLanguageDocument(root, false, true, false, true);
}
