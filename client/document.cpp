// A whole document translated by the service, in three requests:
//
//   POST /v2/document             multipart: file, target_lang and the
//                                 options; the reply names the document's
//                                 id and key
//   POST /v2/document/<id>        document_key: the status ("queued",
//                                 "translating" with seconds_remaining,
//                                 "done", "error" with error_message)
//   POST /v2/document/<id>/result document_key: the translated file
//
// Each step is one curl started without waiting (SYS_Asynch), so that the
// window stays usable; its end raises the caller's signal bit, and the
// next step starts from DokumentWeiter.  Between two status requests the
// flow waits as long as the service expects to need (within
// DOC_POLL_MIN_MS and DOC_POLL_MAX_MS): that pause is the command
// "sleep", started the same way, so one wait (for the bit) and one way to
// end a step (BreakCommand) serve every step.
//
// The key travels in the header of curl's configuration on its standard
// input, as for every request; the file's path and the document's key
// travel there too, never on curl's command line.  curl reads the file
// itself and streams it: the program never holds the document.  The
// translation is written by curl into a new file in the result's folder
// (MODE_NEWFILE_ONLY, made before the upload, so a folder that takes no
// file is known before anything is sent) and given its name by Rename at
// the end, which never replaces a file: a failure or a cancel removes it,
// so no half file is ever left under the result's name.
#include "mytranslate.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jansson.h>
#include <strings.h>
#include <unistd.h>

#include "../base/i18n.h"
#include "../platform/dos.h"
#include "../platform/exec.h"
#include "../platform/utility.h"

namespace {

enum DocStep { STEP_NONE, STEP_UPLOAD, STEP_STATUS, STEP_PAUSE, STEP_DOWNLOAD };

// A document of 50 MB takes longer than the 60 s every request may take
// (80 s at 5 Mbit/s): the document's requests have no limit of their own
// (curl takes the last --max-time), only one for a transfer that stalls,
// less than a byte a second for 60 seconds.  A cancel ends them any time.
const char kDocCurlLimits[] = "--max-time 0 --speed-time 60 --speed-limit 1";

// The endings the service takes, as it lists them; ".doc" comes back as
// ".docx".
const char *const kEndings[] = {"docx", "doc",  "pptx",  "xlsx", "pdf", "htm",
                                "html", "txt", "xlf", "xliff", "srt"};

const char *Ending(const char *name)
{
    const char *slash = strrchr(name, '/');
    const char *base = slash ? slash + 1 : name;
    const char *dot = strrchr(base, '.');
    // A name that is only an ending (".txt") has none.
    if (!dot || dot == base || dot[1] == '\0')
        return nullptr;
    return dot + 1;
}

bool IdWord(const char *s)
{
    size_t n = s ? strlen(s) : 0;
    if (n == 0 || n > DOC_ID_MAX)
        return false;
    for (size_t i = 0; i < n; i++) {
        char c = s[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return false;
    }
    return true;
}

// The folder part of path ("." for a name without one) into buf.
void FolderOf(const char *path, char *buf, ULONG size)
{
    const char *slash = strrchr(path, '/');
    if (!slash) {
        Strlcpy(buf, ".", size);
        return;
    }
    ULONG n = static_cast<ULONG>(slash - path);
    if (n == 0)
        n = 1; // "/name": the root
    if (n >= size)
        n = size - 1;
    memcpy(buf, path, n);
    buf[n] = '\0';
}

bool IsFolder(const char *path)
{
    struct ExamineData *d = ExamineObjectTags(EX_StringNameInput, path, TAG_DONE);
    bool folder = d && d->Type == FSO_TYPE_DIRECTORY;
    FreeDosObject(DOS_EXAMINEDATA, d);
    return folder;
}

bool Exists(const char *path)
{
    BPTR l = Lock(path, SHARED_LOCK);
    if (l) {
        UnLock(l);
        return true;
    }
    return IoErr() != ERROR_OBJECT_NOT_FOUND;
}

// A path as the platform's calls and curl take it: relative ones get
// "./" in front, so that no volume name ("Brief:2.txt") and no "-" is
// read into it.
bool PlainPath(const char *path, char *buf, ULONG size)
{
    return SNPrintf(buf, size, "%s%s", path[0] == '/' ? "" : "./", path) <
           static_cast<LONG>(size);
}

} // namespace

const char *const kDocumentPatterns[] = {"*.docx", "*.doc", "*.pptx", "*.xlsx", "*.pdf",
                                         "*.htm",  "*.html", "*.txt", "*.xlf", "*.xliff",
                                         "*.srt",  nullptr};

bool DocumentFormatTaken(const char *name)
{
    const char *end = name ? Ending(name) : nullptr;
    if (!end)
        return false;
    for (const char *e : kEndings)
        if (Stricmp(end, e) == 0)
            return true;
    return false;
}

bool DocumentResultName(const char *path, const char *code, LONG n, char *buf, ULONG size)
{
    if (!buf || size == 0)
        return false;
    buf[0] = '\0';
    const char *end = path ? Ending(path) : nullptr;
    if (!end || !code)
        return false;
    int stem = static_cast<int>(end - 1 - path);
    const char *ext = Stricmp(end, "doc") == 0 ? "docx" : end;
    LONG len;
    if (n > 1)
        len = SNPrintf(buf, size, "%.*s (%s) (%ld).%s", stem, path, code, static_cast<long>(n),
                       ext);
    else
        len = SNPrintf(buf, size, "%.*s (%s).%s", stem, path, code, ext);
    if (len < 0 || len >= static_cast<LONG>(size)) {
        buf[0] = '\0';
        return false;
    }
    return true;
}

bool DocumentFormLine(const char *path, char *buf, ULONG size)
{
    if (!buf || size == 0 || !path || !path[0])
        return false;
    buf[0] = '\0';
    // The form's own layer: file=@"<path>" with '\' and '"' escaped.
    ULONG need = 16 + 2 * static_cast<ULONG>(strlen(path));
    char *form = static_cast<char *>(AllocVecTags(need, AVT_Type, MEMF_PRIVATE, TAG_DONE));
    if (!form)
        return false;
    ULONG flen = 0;
    bool ok = PutText(form, need, flen, path[0] == '/' ? "file=@\"" : "file=@\"./");
    for (const char *p = path; ok && *p; p++) {
        if (*p == '\\' || *p == '"')
            ok = Put(form, need, flen, '\\');
        ok = ok && Put(form, need, flen, *p);
    }
    ok = ok && Put(form, need, flen, '"');
    ULONG len = 0;
    ok = ok && PutConfigLine(buf, size, len, "form", form);
    FreeVec(form);
    if (!ok)
        buf[0] = '\0';
    return ok;
}

LONG DocumentPollMs(long long seconds)
{
    if (seconds < 0)
        return 1000; // no estimate (queued): once a second
    if (seconds > DOC_POLL_MAX_MS / 1000)
        return DOC_POLL_MAX_MS;
    LONG ms = static_cast<LONG>(seconds * 1000);
    return ms < DOC_POLL_MIN_MS ? DOC_POLL_MIN_MS : ms;
}

// ---- the flow --------------------------------------------------------

DocPhase myTranslate::DocFail(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(mDocWhy, sizeof mDocWhy, fmt, ap);
    va_end(ap);
    DocEnd();
    mDocPhase = DOC_FAILED;
    return mDocPhase;
}

// Everything of the flow but its outcome goes: the download's file, the
// document's id and key.
void myTranslate::DocEnd()
{
    if (mDocCommand > 0)
        BreakCommand(mDocCommand);
    mDocCommand = 0;
    mDocStep = STEP_NONE;
    Close(mDocTempFile);
    mDocTempFile = 0;
    if (mDocTemp[0])
        DeleteFile(mDocTemp);
    mDocTemp[0] = '\0';
    explicit_bzero(mDocId, sizeof mDocId);
    explicit_bzero(mDocKey, sizeof mDocKey);
}

void myTranslate::DokumentAbbrechen()
{
    if (mDocPhase == DOC_IDLE || mDocPhase == DOC_DONE || mDocPhase == DOC_FAILED ||
        mDocPhase == DOC_CANCELLED)
        return;
    DocCancelled();
}

DocPhase myTranslate::DokumentStart(const DocRequest &req, LONG notifyBit)
{
    DokumentAbbrechen();
    mDocPhase = DOC_IDLE;
    mDocSeconds = -1;
    mDocWhy[0] = mDocResult[0] = mDocTemp[0] = '\0';
    mDocBit = notifyBit;
    mDocRetries = 0;
    if (!mComBuf)
        return DocFail("%s", _("nicht genug Speicher"));
    if (!req.path || !req.path[0])
        return DocFail("%s", _("keine Datei angegeben"));
    if (!req.target || !req.target[0])
        return DocFail("%s", _("keine Zielsprache gewählt"));
    if (!PlainPath(req.path, mDocPath, sizeof mDocPath))
        return DocFail("%s", _("der Name der Datei ist zu lang"));
    if (!DocumentFormatTaken(mDocPath)) {
        const char *end = Ending(mDocPath);
        return DocFail(_("der Dienst übersetzt keine Dateien der Art „%s“; er nimmt .docx, .doc, "
                         ".pptx, .xlsx, .pdf, .htm, .html, .txt, .xlf, .xliff und .srt"),
                       end ? end : _("ohne Endung"));
    }
    struct ExamineData *d = ExamineObjectTags(EX_StringNameInput, mDocPath, TAG_DONE);
    if (!d)
        return DocFail(_("die Datei %s gibt es nicht (mehr)"), req.path);
    bool plain = d->Type == FSO_TYPE_FILE;
    FreeDosObject(DOS_EXAMINEDATA, d);
    if (!plain)
        return DocFail(_("%s ist keine gewöhnliche Datei"), req.path);
    BPTR probe = Open(mDocPath, MODE_OLDFILE);
    if (!probe)
        return DocFail(_("die Datei %s kann nicht gelesen werden (keine Leseberechtigung)"),
                       req.path);
    Close(probe);
    Strlcpy(mDocCode, req.target, sizeof mDocCode);

    // Where the translation goes: OUT as a file (never over one that
    // exists) or a folder, else beside the original.  The number is found
    // at the end (Rename); here only OUT is refused early.
    mDocOutFixed = false;
    char outPath[DOC_PATH_SIZE];
    if (req.out && req.out[0]) {
        if (!PlainPath(req.out, outPath, sizeof outPath))
            return DocFail("%s", _("der Name der Zieldatei ist zu lang"));
        if (IsFolder(outPath)) {
            const char *slash = strrchr(mDocPath, '/');
            if (SNPrintf(mDocTarget, sizeof mDocTarget, "%s/%s", outPath, slash + 1) >=
                static_cast<LONG>(sizeof mDocTarget))
                return DocFail("%s", _("der Name der Zieldatei ist zu lang"));
        } else if (Exists(outPath)) {
            return DocFail(_("%s gibt es schon; Tolkara überschreibt keine Datei"), req.out);
        } else {
            Strlcpy(mDocTarget, outPath, sizeof mDocTarget);
            mDocOutFixed = true;
        }
    } else {
        Strlcpy(mDocTarget, mDocPath, sizeof mDocTarget);
    }
    char probeName[DOC_PATH_SIZE];
    if (!mDocOutFixed && !DocumentResultName(mDocTarget, mDocCode, 1, probeName, sizeof probeName))
        return DocFail("%s", _("der Name der Zieldatei ist zu lang"));

    // The download's file, made now in the result's folder: a folder that
    // takes no file is known before anything is sent.  It has no name
    // until it is whole (OpenUnnamed), so a program killed on the way
    // leaves nothing in the user's folder; a file system without unnamed
    // files gets a hidden named one, removed on a failure or a cancel.
    char folder[DOC_PATH_SIZE];
    FolderOf(mDocTarget, folder, sizeof folder);
    BPTR tmp = OpenUnnamed(folder, 0);
    static ULONG sSerial = 0;
    bool named = !tmp && IoErr() == ERROR_ACTION_NOT_KNOWN;
    for (int tries = 0; named && tries < 100 && !tmp; tries++) {
        SNPrintf(mDocTemp, sizeof mDocTemp, "%s/.tolkara-%ld-%lu.part", folder,
                 static_cast<long>(getpid()), static_cast<unsigned long>(++sSerial));
        tmp = Open(mDocTemp, MODE_NEWFILE_ONLY);
        if (!tmp && IoErr() != ERROR_OBJECT_EXISTS)
            break;
    }
    if (!tmp) {
        LONG why = IoErr();
        mDocTemp[0] = '\0';
        return DocFail(_("im Ordner %s kann keine Datei angelegt werden (%s)"), folder,
                       why == ERROR_DISK_FULL ? _("der Datenträger ist voll")
                       : why == ERROR_OBJECT_NOT_FOUND ? _("den Ordner gibt es nicht")
                                                       : _("keine Schreibberechtigung"));
    }
    mDocTempFile = tmp;

    // The upload's form: the file and the fields, in curl's configuration.
    ULONG formSize = 6 * DOC_PATH_SIZE + 1024;
    char *form = static_cast<char *>(AllocVecTags(formSize, AVT_Type, MEMF_PRIVATE, TAG_DONE));
    if (!form)
        return DocFail("%s", _("nicht genug Speicher"));
    bool ok = DocumentFormLine(mDocPath, form, formSize);
    ULONG len = ok ? Strlen(form) : 0;
    struct {
        const char *name;
        const char *value;
    } fields[] = {{"target_lang=", req.target},
                  {"source_lang=", req.source},
                  {"formality=", req.formality},
                  {"glossary_id=", req.glossary}};
    for (const auto &f : fields) {
        if (!ok || !f.value || !f.value[0])
            continue;
        char field[600];
        ok = SNPrintf(field, sizeof field, "%s%s", f.name, f.value) < static_cast<LONG>(sizeof field) &&
             PutConfigLine(form, formSize, len, "form-string", field);
    }
    if (!ok) {
        FreeVec(form);
        return DocFail("%s", _("der Name der Datei ist zu lang"));
    }
    char url[URL_WORD_SIZE];
    const char *refusal = ServiceUrlWord("/v2/document", url, sizeof url);
    SNPrintf(mComBuf, COM_BUFSIZE, "APPDIR:curl %s %s %s", kCurlOptions, kDocCurlLimits, url);
    mDocStep = STEP_UPLOAD;
    mDocPhase = DOC_UPLOADING;
    RunOutcome done = RunWithKey(RESULT_DOCUMENT, refusal, &mDocCommand, mDocBit, form);
    FreeVec(form);
    // Nothing started: a refusal (its words are the reply), a break, T:
    // unusable.
    return mDocCommand > 0 ? mDocPhase : DocJudge(done);
}

// The end of the step's command (or of one that never started): the
// break or a failure of the runner ends the flow, else the step's reply
// is read.
DocPhase myTranslate::DocJudge(RunOutcome done)
{
    if (done == RUN_BROKEN)
        return DocCancelled();
    if (done == RUN_FAILED)
        return DocFail("%s", _("die Anfrage konnte nicht gestellt oder ihre Antwort nicht "
                               "gespeichert werden"));
    switch (mDocStep) {
    case STEP_UPLOAD: return DocUploaded();
    case STEP_DOWNLOAD: return DocDownloaded();
    default: return DocStatus();
    }
}

DocPhase myTranslate::DocCancelled()
{
    DocEnd();
    return mDocPhase = DOC_CANCELLED;
}

// The reply of the step that ended, as ReadReply reads it.
LONG myTranslate::DocReadReply(char *buf)
{
    return ReadReply(RESULT_DOCUMENT, buf);
}

// The words for a failed request of the flow: the client's failure words,
// with a document's own for a file that is too large (413) and for curl
// failing to read the file (26).
static void DocFailureWords(const char *reply, LONG len, LONG curlCode, char *out, ULONG size)
{
    if (curlCode == 26) {
        Strlcpy(out, _("die Datei konnte nicht gelesen werden (verschwunden oder ohne "
                       "Leseberechtigung)"),
                size);
        return;
    }
    if (curlCode == 22 && strstr(reply, "The requested URL returned error: 413")) {
        Strlcpy(out, _("die Datei ist größer, als der Dienst annimmt (HTTP-Status 413)"), size);
        return;
    }
    FailureDetails(reply, static_cast<ULONG>(len), out, size, curlCode);
}

DocPhase myTranslate::DokumentWeiter()
{
    if (mDocCommand <= 0)
        return mDocPhase;
    LONG cmd = mDocCommand;
    mDocCommand = 0;
    switch (mDocStep) {
    case STEP_PAUSE:
        WaitCommand(cmd);
        if (SetSignal(0, 0) & SIGBREAKF_CTRL_C)
            return DocCancelled();
        return DocStartStep(STEP_STATUS);
    case STEP_DOWNLOAD:
        mExitCode = WaitCommand(cmd);
        return DocDownloaded();
    default:
        return DocJudge(FinishServiceCommand(RESULT_DOCUMENT, cmd));
    }
}

// The step's reply as JSON (null when it is none); a failed request ends
// the flow with its words and sets failed.
json_t *myTranslate::DocReplyJson(bool &failed)
{
    char reply[REPLY_SIZE + 1];
    LONG len = DocReadReply(reply);
    failed = mExitCode != 0;
    json_t *doc = nullptr;
    if (failed) {
        char why[DOC_WHY_SIZE];
        DocFailureWords(reply, len, mExitCode, why, sizeof why);
        DocFail("%s", why);
    } else {
        json_error_t err;
        doc = json_loadb(reply, static_cast<size_t>(len), 0, &err);
    }
    explicit_bzero(reply, sizeof reply); // it may hold the document's key
    // Nor is the reply kept in T: (an unnamed file), once it is read.
    DropResultFile(RESULT_DOCUMENT);
    return doc;
}

DocPhase myTranslate::DocUploaded()
{
    bool failed;
    json_t *doc = DocReplyJson(failed);
    if (failed)
        return mDocPhase;
    const char *id = doc ? json_string_value(json_object_get(doc, "document_id")) : nullptr;
    const char *key = doc ? json_string_value(json_object_get(doc, "document_key")) : nullptr;
    bool ok = IdWord(id) && IdWord(key);
    if (ok) {
        Strlcpy(mDocId, id, sizeof mDocId);
        Strlcpy(mDocKey, key, sizeof mDocKey);
    }
    if (doc)
        json_decref(doc);
    if (!ok)
        return DocFail("%s", _("die Antwort des Dienstes auf das Hochladen nennt keine "
                               "gültige Kennung und keinen gültigen Schlüssel des Dokuments"));
    mDocPhase = DOC_QUEUED;
    return DocStartStep(STEP_STATUS);
}

// Whether the status request that failed may be asked again: the service
// was busy (429, 5xx) or the connection failed on the way (curl's 7, 28,
// 52, 56), as the service asks clients to retry after a pause.
static bool Transient(const char *reply, LONG curlCode)
{
    if (curlCode == 7 || curlCode == 28 || curlCode == 52 || curlCode == 56)
        return true;
    const char *at = curlCode == 22 ? strstr(reply, "The requested URL returned error: ") : nullptr;
    long status = at ? strtol(at + 34, nullptr, 10) : 0;
    return status == 429 || (status >= 500 && status <= 599);
}

DocPhase myTranslate::DocStatus()
{
    if (mExitCode != 0 && mDocRetries < DOC_STATUS_RETRIES) {
        char reply[REPLY_SIZE + 1];
        DocReadReply(reply);
        if (Transient(reply, mExitCode)) {
            // Asked again after a pause that doubles: 1 s, then 2 s.
            mDocRetries++;
            return DocStartStep(STEP_PAUSE, DocumentPollMs(-1) << (mDocRetries - 1));
        }
    }
    mDocRetries = mExitCode == 0 ? 0 : mDocRetries;
    bool failed;
    json_t *doc = DocReplyJson(failed);
    if (failed)
        return mDocPhase;
    const char *status = doc ? json_string_value(json_object_get(doc, "status")) : nullptr;
    const char *id = doc ? json_string_value(json_object_get(doc, "document_id")) : nullptr;
    json_t *secs = doc ? json_object_get(doc, "seconds_remaining") : nullptr;
    const char *message = doc ? json_string_value(json_object_get(doc, "error_message")) : nullptr;
    char msg[400] = "";
    if (message)
        Strlcpy(msg, message, sizeof msg);
    enum { BAD, QUEUED, TRANSLATING, DONE, ERROR } st = BAD;
    if (status && (!id || strcmp(id, mDocId) == 0) && (!secs || json_is_number(secs))) {
        if (strcmp(status, "queued") == 0)
            st = QUEUED;
        else if (strcmp(status, "translating") == 0)
            st = TRANSLATING;
        else if (strcmp(status, "done") == 0)
            st = DONE;
        else if (strcmp(status, "error") == 0)
            st = ERROR;
    }
    // A number of seconds, whole or not (rounded up), never below 0.
    double given = secs ? json_number_value(secs) : -1;
    long long seconds = given < 0 ? -1 : given > 1e9 ? 1000000000LL : static_cast<long long>(given + 0.999);
    if (doc)
        json_decref(doc);
    switch (st) {
    case BAD:
        return DocFail("%s", _("die Antwort des Dienstes auf die Frage nach dem Stand ist nicht, "
                               "was das Protokoll verlangt"));
    case ERROR:
        if (msg[0])
            return DocFail(_("der Dienst konnte das Dokument nicht übersetzen: %s"), msg);
        return DocFail("%s", _("der Dienst konnte das Dokument nicht übersetzen"));
    case DONE:
        mDocSeconds = -1;
        mDocPhase = DOC_DOWNLOADING;
        return DocStartStep(STEP_DOWNLOAD);
    case QUEUED:
        mDocSeconds = -1;
        mDocPhase = DOC_QUEUED;
        return DocStartStep(STEP_PAUSE, DocumentPollMs(-1));
    case TRANSLATING:
    default:
        mDocPhase = DOC_TRANSLATING;
        mDocSeconds = seconds >= 0 && seconds < 1000000 ? static_cast<LONG>(seconds) : -1;
        return DocStartStep(STEP_PAUSE, DocumentPollMs(seconds));
    }
}

DocPhase myTranslate::DocStartStep(int step, LONG pauseMs)
{
    mDocStep = step;
    mDocCommand = 0;
    if (step == STEP_PAUSE) {
        // The pause: "sleep", ended by the break or a cancel as any step.
        char line[64];
        SNPrintf(line, sizeof line, "APPDIR:sleep %ld.%03ld", static_cast<long>(pauseMs / 1000),
                 static_cast<long>(pauseMs % 1000));
        LONG n = SystemTags(line, SYS_Asynch, TRUE, NP_NotifyOnDeathSignalBit, mDocBit, TAG_DONE);
        if (n <= 0)
            return DocFail("%s", _("das Warten auf den Dienst konnte nicht beginnen"));
        mDocCommand = n;
        return mDocPhase;
    }
    char path[64];
    SNPrintf(path, sizeof path, step == STEP_DOWNLOAD ? "/v2/document/%s/result" : "/v2/document/%s",
             mDocId);
    char url[URL_WORD_SIZE];
    const char *refusal = ServiceUrlWord(path, url, sizeof url);
    SNPrintf(mComBuf, COM_BUFSIZE, "APPDIR:curl %s %s %s", kCurlOptions, kDocCurlLimits, url);
    char data[DOC_ID_MAX + 64];
    SNPrintf(data, sizeof data, "data-raw = \"document_key=%s\"\n", mDocKey);
    // The download: curl writes the translation through its standard
    // output into the file made at the start, by the handle held since
    // (never opened again by its name, which might name another file by
    // now).
    BPTR out = step == STEP_DOWNLOAD ? mDocTempFile : 0;
    RunOutcome done =
        RunWithKey(RESULT_DOCUMENT, refusal, &mDocCommand, mDocBit, data, out);
    explicit_bzero(data, sizeof data);
    return mDocCommand > 0 ? mDocPhase : DocJudge(done);
}

DocPhase myTranslate::DocDownloaded()
{
    if (SetSignal(0, 0) & SIGBREAKF_CTRL_C)
        return DocCancelled();
    if (mExitCode != 0) {
        // curl's line is in the result file; the service's body, for an
        // HTTP failure, went into the download's file.
        char reply[2 * REPLY_SIZE + 2];
        LONG len = 0;
        if (mDocTemp[0]) {
            BPTR f = Open(mDocTemp, MODE_OLDFILE);
            if (f) {
                len = Read(f, reply, REPLY_SIZE);
                Close(f);
            }
        } else if (ChangeFilePosition(mDocTempFile, 0, OFFSET_BEGINNING)) {
            len = Read(mDocTempFile, reply, REPLY_SIZE);
        }
        if (len < 0)
            len = 0;
        char tail[REPLY_SIZE + 1];
        LONG tlen = DocReadReply(tail);
        memcpy(reply + len, tail, static_cast<size_t>(tlen) + 1);
        len += tlen;
        char why[DOC_WHY_SIZE];
        if (mExitCode == 23)
            Strlcpy(why, _("die Übersetzung konnte nicht gespeichert werden (Datenträger voll?)"),
                    sizeof why);
        else
            DocFailureWords(reply, len, mExitCode, why, sizeof why);
        return DocFail("%s", why);
    }
    // The name: the first free one, given by MakeLink (or, to the named
    // file, by Rename); neither ever replaces.
    for (LONG n = 1; n < 1000; n++) {
        if (mDocOutFixed)
            Strlcpy(mDocResult, mDocTarget, sizeof mDocResult);
        else if (!DocumentResultName(mDocTarget, mDocCode, n, mDocResult, sizeof mDocResult))
            break;
        bool named = mDocTemp[0]
                         ? Rename(mDocTemp, mDocResult)
                         : MakeLink(mDocResult, reinterpret_cast<APTR>(mDocTempFile), LINK_HARD);
        if (named) {
            mDocTemp[0] = '\0';
            DocEnd();
            return mDocPhase = DOC_DONE;
        }
        if (IoErr() != ERROR_OBJECT_EXISTS || mDocOutFixed)
            break;
    }
    char target[DOC_PATH_SIZE];
    Strlcpy(target, mDocResult, sizeof target);
    mDocResult[0] = '\0';
    if (mDocOutFixed)
        return DocFail(_("%s gibt es inzwischen; Tolkara überschreibt keine Datei"), target);
    return DocFail(_("die Übersetzung kann nicht unter %s gespeichert werden"), target);
}

void myTranslate::DokumentZustand(char *buf, ULONG size) const
{
    switch (mDocPhase) {
    case DOC_UPLOADING: Strlcpy(buf, _("Wird hochgeladen"), size); break;
    case DOC_QUEUED: Strlcpy(buf, _("In der Warteschlange"), size); break;
    case DOC_TRANSLATING:
        if (mDocSeconds >= 0)
            SNPrintf(buf, size, _("Wird übersetzt … noch %ld s"), static_cast<long>(mDocSeconds));
        else
            Strlcpy(buf, _("Wird übersetzt …"), size);
        break;
    case DOC_DOWNLOADING: Strlcpy(buf, _("Wird geladen"), size); break;
    case DOC_DONE: Strlcpy(buf, _("Fertig"), size); break;
    case DOC_CANCELLED:
        Strlcpy(buf, _("Abgebrochen; der Dienst kann das Dokument trotzdem berechnen."), size);
        break;
    case DOC_FAILED:
    case DOC_IDLE:
    default: Strlcpy(buf, "", size); break;
    }
}

// ---- the shell's flow ------------------------------------------------

static void ErrLine(const char *text, bool terminal, bool final)
{
    BPTR err = ErrorOutput();
    // On a terminal one line, rewritten: back to its start, the text, the
    // rest of the old line cleared; elsewhere one line each.
    if (terminal)
        Write(err, "\r", 1);
    Write(err, text, static_cast<LONG>(strlen(text)));
    if (terminal)
        Write(err, "\033[K", 3);
    if (!terminal || final)
        Write(err, "\n", 1);
}

LONG myTranslate::DokumentUebersetzen(const DocRequest &req)
{
    mConsole = true;
    bool terminal = IsInteractive(ErrorOutput()) == DOSTRUE;
    LONG bit = AllocSignal(-1);
    DocPhase phase = DOC_FAILED;
    if (bit < 0)
        Strlcpy(mDocWhy, _("kein Signal frei"), sizeof mDocWhy);
    else
        phase = DokumentStart(req, bit);
    char shown[200] = "";
    bool lineOpen = false;
    while (phase != DOC_DONE && phase != DOC_FAILED && phase != DOC_CANCELLED) {
        char now[200];
        DokumentZustand(now, sizeof now);
        if (strcmp(now, shown) != 0) {
            ErrLine(now, terminal, false);
            Strlcpy(shown, now, sizeof shown);
            lineOpen = terminal;
        }
        ULONG got = Wait((1UL << bit) | SIGBREAKF_CTRL_C);
        if (got & SIGBREAKF_CTRL_C) {
            DokumentAbbrechen();
            phase = DOC_CANCELLED;
            break;
        }
        phase = DokumentWeiter();
    }
    if (lineOpen)
        Write(ErrorOutput(), "\r\033[K", 4);
    FreeSignal(bit);
    mConsole = false;
    LONG rc = 20;
    char line[DOC_WHY_SIZE + 100];
    if (phase == DOC_DONE) {
        Printf("%s\n", mDocResult);
        rc = 0;
    } else if (phase == DOC_CANCELLED) {
        DokumentZustand(line, sizeof line);
        ErrLine(line, false, true);
    } else {
        SNPrintf(line, sizeof line, _("FEHLER: Dokument nicht übersetzt: %s."), mDocWhy);
        ErrLine(line, false, true);
    }
    mDocPhase = DOC_IDLE;
    return rc;
}
