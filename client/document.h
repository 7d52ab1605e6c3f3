// A whole document translated by the service: what the flow shows of
// itself, and the rules for the names it reads and writes.
#pragma once

#include "../platform/types.h"

// Where the document flow stands (myTranslate::DokumentStart and the
// steps after it).
enum DocPhase {
    DOC_IDLE,        // no document on its way
    DOC_UPLOADING,   // curl sends the file
    DOC_QUEUED,      // the service holds it in its queue
    DOC_TRANSLATING, // the service translates it; mDocSeconds: its estimate
    DOC_DOWNLOADING, // curl fetches the translation
    DOC_DONE,        // the translation is saved under mDocResult
    DOC_FAILED,      // it ended; mDocWhy says why, nothing is left behind
    DOC_CANCELLED,   // cancelled (or the break): nothing is left behind
};

// What a document request asks for.  target is the target language's code
// ("DE", "EN-US"); source, formality and glossary are sent when not empty
// (source_lang, formality, glossary_id).  out, when not empty, is where
// the translation goes instead of beside the file: a file that must not
// exist yet, or a folder to put the usual name into.
struct DocRequest {
    const char *path = nullptr;
    const char *out = nullptr;
    const char *target = nullptr;
    const char *source = nullptr;
    const char *formality = nullptr;
    const char *glossary = nullptr;
};

// The formats the service takes, by the name's ending (any case), as
// glob patterns for a file chooser's filter: "*.docx" ... (null-ended).
extern const char *const kDocumentPatterns[];
// Whether the service takes a file of this name (by its ending).
bool DocumentFormatTaken(const char *name);

// The file name of the translation: "<Name> (<CODE>).<Endung>" beside
// the original, with " (<n>)" behind the code for n from 2 on (n 1: none);
// a ".doc" comes back as ".docx".  Into buf (size bytes); false when it
// does not fit or name has no ending.
bool DocumentResultName(const char *path, const char *code, LONG n, char *buf, ULONG size);

// curl's configuration line "form = ..." that uploads the file path as
// the form field "file": the path quoted for curl's form syntax
// (file=@"<path>", '\' and '"' escaped) and that quoted again for the
// configuration's syntax (its '\', '"' and line breaks escaped), so that
// no character of a name (quotes, backslashes, line breaks, a leading '-',
// '@', '<' or ';') changes what curl does.  A relative path gets "./" in
// front, so that "-" is the file of that name and not standard input.
// False when it does not fit into size bytes.
bool DocumentFormLine(const char *path, char *buf, ULONG size);

// The longest document id and key taken from the service (they are 32 and
// 64 hexadecimal digits): anything longer, or anything but letters and
// digits, is not what the protocol says.
#define DOC_ID_MAX 128
// The most a step waits before it asks the service again, and the least,
// in milliseconds: the service's seconds_remaining, within these bounds.
#define DOC_POLL_MIN_MS 500
#define DOC_POLL_MAX_MS 15000
// How long the flow waits before it asks for the state again, in
// milliseconds, for the service's seconds_remaining (below 0: none given,
// as while the document is queued: a second).
LONG DocumentPollMs(long long seconds);
// How often a status request that found the service busy (or the
// connection broken) is asked again before the flow gives up.
#define DOC_STATUS_RETRIES 2
#define DOC_WHY_SIZE 600
#define DOC_PATH_SIZE 4096
