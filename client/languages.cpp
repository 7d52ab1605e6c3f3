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
#include "../platform/utility.h"

void myTranslate::ErmittleSprachen()
{
    ErmittleSprachenStart();
    ErmittleSprachenEnde();
}

void myTranslate::ErmittleSprachenStart()
{
    if (!mComBuf || mLangCommand > 0)
        return;
    // A request of its own, shorter time limit: the window waits for it.
    mLangOutcome = RunTargetTypeRequest("/v2/languages", ResultFile(RESULT_LANGUAGES),
                                        LANGLIST_MAX_TIME, &mLangCommand);
}

void myTranslate::ErmittleSprachenEnde()
{
    if (!mComBuf)
        return;
    RunOutcome done = mLangOutcome;
    if (mLangCommand > 0)
        done = FinishServiceCommand(ResultFile(RESULT_LANGUAGES), mLangCommand);
    mLangCommand = 0;
    mLangOutcome = RUN_DONE;
    // Broken or failed (the user has been told), the built-in rows stay.
    if (done != RUN_DONE)
        return;

    char reply[REPLY_SIZE + 1];
    ReadReply(ResultFile(RESULT_LANGUAGES), reply);
    if (!reply[0])
        return;
    ParseJsonLang();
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

bool ParseJsonLang()
{
    json_error_t error;
    json_t *root = nullptr;
    BPTR f = Open(ResultFile(RESULT_LANGUAGES), MODE_OLDFILE);
    if (!f) {
        Printf("unable to open %s\n", ResultFile(RESULT_LANGUAGES));
        return false;
    }
    root = json_load_callback(ReadCallback, &f, 0, &error);
    Close(f);
    if (!root) {
        if (error.line == -1)
            Printf("%s\n", error.text);
        else
            Printf("Fehler im JSON-Format, Line=%ld Column=%ld Error=%s\n",
                   static_cast<long>(error.line), static_cast<long>(error.column), error.text);
        return false;
    }
    if (!sLangDocs)
        sLangDocs = json_array();
    // The list takes over our reference.  Out of memory the document keeps
    // it and is simply never released.
    if (sLangDocs && json_array_append(sLangDocs, root) == 0)
        json_decref(root);
    print_json_aux(root, 0, LangCollection((gb_Debug & DEBUG_JSON) != 0));

    mLangLabels[mObj] = nullptr;
    mLangIntern[mObj] = nullptr;
    ReleaseUnusedLangDocs();
    if (mLangDropped > 0)
        Printf("Sprachliste: %ld weitere Sprachen passen nicht mehr in die Liste (höchstens %d)\n",
               static_cast<long>(mLangDropped), LANG_MAXROWS);
    if (gb_Debug & DEBUG_LANG) {
        for (LONG i = 0; i < mObj; i++)
            Printf("Eintrag %ld = <%s> = <%s>\n", static_cast<long>(i), mLangIntern[i],
                   mLangLabels[i]);
    }
    return true;
}
