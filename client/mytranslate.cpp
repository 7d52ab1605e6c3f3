// myTranslate: the object, the command runner, the usage query and the
// helpers the requests share.
//
// How a request reaches the service: the request writes a curl command
// line into mComBuf and SystemTags starts curl directly (no shell), with
// standard output and error output both in the request's result file.
// The key never stands on the command line: curl reads the header
// "Authorization: DeepL-Auth-Key <key>" from its configuration on standard
// input ("-K -"), which the runner hands it through a private file in T:
// that is removed as soon as it is open.
//
// curl's options (kCurlOptions):
//   -q                 read no curl settings file (~/.curlrc and the like):
//                      only these options apply; curl takes it only as its
//                      very first argument
//   -g                 no URL globbing: "{a,b}" and "[1-9]" in the URL
//                      stand for themselves, never for further URLs
//   -N                 no output buffering, so a body comes before curl's
//                      own error line in the shared result file
//   -sS                no progress meter, but curl's error messages
//   --fail-with-body   on an HTTP status >= 400 curl writes the body and
//                      then "curl: (22) The requested URL returned error:
//                      N", which gives the status even for an empty body
//   --connect-timeout 10, --max-time 60   a dead network cannot block for ever
//   --proto =http,https  the SERVER setting cannot name another protocol
//   -A "Tolkara/<version>"  the User-Agent
// and, in ServiceUrlWord, for plain http (this machine only) "--noproxy *":
// no proxy from the environment ever sees the key in the clear.  Over
// https curl honours the user's proxy; the key travels inside TLS.
#include "mytranslate.h"

#include <cstdlib>
#include <curl/curl.h>
#include <initializer_list>
#include <jansson.h>
#include <cstring>
#include <strings.h>
#include <unistd.h>

#include "../app/globals.h"
#include "../app/utf8text.h"
#include "../gui/requester.h"
#include "../platform/dos.h"
#include "../platform/exec.h"
#include "../platform/utility.h"

const char *const kCurlOptions =
    "-q -g -N -sS --fail-with-body --connect-timeout 10 --max-time 60 "
    "--proto =http,https -A \"Tolkara/" TOLKARA_VERSION "\" -K -";

myTranslate::myTranslate()
{
    mTransBuf = static_cast<char *>(AllocVecTags(TRANS_BUFSIZE, AVT_Type, MEMF_SHARED, TAG_DONE));
    mComBuf = static_cast<char *>(AllocVecTags(COM_BUFSIZE, AVT_Type, MEMF_SHARED, TAG_DONE));
    mTransSize = mTransBuf ? TRANS_BUFSIZE : 0;
    mDetectedLang[0] = '\0';
    mExitCode = -1;
    mConsole = false;
    mTempTold = false;
    mLangCommand = 0;
    mLangOutcome = RUN_DONE;
}

myTranslate::~myTranslate()
{
    ReleaseResultFiles();
    if (mComBuf) {
        FreeVec(mComBuf);
        mComBuf = nullptr;
    }
    if (mTransBuf) {
        FreeVec(mTransBuf);
        mTransBuf = nullptr;
    }
    mTransSize = 0;
}

// Makes mTransBuf hold at least need bytes; its content is not kept.
bool myTranslate::GrowTransBuf(ULONG need)
{
    if (mTransBuf && need <= mTransSize)
        return true;
    char *bigger = static_cast<char *>(AllocVecTags(need, AVT_Type, MEMF_SHARED, TAG_DONE));
    if (!bigger)
        return false;
    FreeVec(mTransBuf);
    mTransBuf = bigger;
    mTransSize = need;
    return true;
}

// ---- base URL, key, encoding, quoting -----------------------------------

const char *ServiceBaseUrl()
{
    if (gb_Server[0])
        return gb_Server;
    size_t n = strlen(gb_AuthKey);
    if (n >= 3 && strcmp(gb_AuthKey + n - 3, ":fx") == 0)
        return "https://api-free.deepl.com";
    return "https://api.deepl.com";
}

const char *ServiceUrlWord(const char *path, char *word, ULONG size)
{
    if (!word || size == 0)
        return "Tolkara: keine Adresse des Dienstes.\n";
    word[0] = '\0';
    char url[URL_SIZE];
    bool direct = false;
    const char *why = ServiceRoute(ServiceBaseUrl(), path, url, sizeof url, direct);
    if (why)
        return why;
    // Plain http goes to this machine only: no proxy may stand between.
    const char *head = direct ? "--noproxy * --url " : "--url ";
    ULONG headLen = Strlen(head);
    if (headLen >= size || QuoteWord(url, word + headLen, size - headLen) >= size - headLen) {
        word[0] = '\0';
        return "Tolkara: SERVER ist zu lang; es wird nichts gesendet.\n";
    }
    memcpy(word, head, headLen);
    return nullptr;
}

// Whether host (as libcurl's parser gives it: an IPv4 address in dotted
// form, an IPv6 address in brackets, or a name) is this machine itself.
static bool IsLoopbackHost(const char *host)
{
    if (Stricmp(host, "localhost") == 0 || strcmp(host, "[::1]") == 0)
        return true;
    // 127.0.0.0/8 in dotted form: four decimal parts, the first 127.
    unsigned parts = 0, value = 0, digits = 0;
    for (const char *p = host;; p++) {
        char c = *p ? *p : '.';
        if (c >= '0' && c <= '9') {
            value = value * 10 + static_cast<unsigned>(c - '0');
            if (++digits > 3 || value > 255)
                return false;
        } else if (c == '.' && digits > 0) {
            if (parts == 0 && value != 127)
                return false;
            parts++;
            value = digits = 0;
        } else {
            return false;
        }
        if (!*p)
            break;
    }
    return parts == 4;
}

// The part of a parsed URL, or null when it has none; free with curl_free.
static char *UrlPart(CURLU *u, CURLUPart part)
{
    char *v = nullptr;
    if (curl_url_get(u, part, &v, 0) != CURLUE_OK)
        return nullptr;
    return v;
}

// Glob characters of curl's command line: braces anywhere, brackets
// anywhere but around the host of an IPv6 address ("http://[::1]:8080"):
// host is the host the parser found, so brackets count as the host's only
// when it is an IPv6 address and the text holds no other bracket.
static bool HasGlobCharacters(const char *text, const char *host)
{
    if (strpbrk(text, "{}"))
        return true;
    const char *open = strchr(text, '[');
    const char *close = strchr(text, ']');
    if (!open && !close)
        return false;
    if (!host || host[0] != '[' || !open || !close)
        return true;
    return strchr(open + 1, '[') != nullptr || strchr(close + 1, ']') != nullptr;
}

// Whether url, the parser's own writing of a URL, parses again to the same
// scheme and host.  curl gets that writing, so only then is the host
// judged the host curl contacts (the parser may write a host it reads no
// longer, such as one of '%' signs).
static bool SameWhenParsedAgain(const char *url, const char *scheme, const char *host)
{
    CURLU *u = curl_url();
    if (!u)
        return false;
    bool same = false;
    if (curl_url_set(u, CURLUPART_URL, url, 0) == CURLUE_OK) {
        char *s = UrlPart(u, CURLUPART_SCHEME);
        char *h = UrlPart(u, CURLUPART_HOST);
        same = s && h && strcmp(s, scheme) == 0 && strcmp(h, host) == 0;
        curl_free(s);
        curl_free(h);
    }
    curl_url_cleanup(u);
    return same;
}

const char *ServiceRoute(const char *baseUrl, const char *path, char *url, ULONG size,
                         bool &direct)
{
    static const char notSent[] = "; es wird nichts gesendet.\n";
    direct = false;
    if (url && size > 0)
        url[0] = '\0';
    if (!baseUrl || !path || !url || size == 0)
        return "Tolkara: keine Adresse des Dienstes.\n";
    char full[SERVER_SIZE + 32];
    if (SNPrintf(full, sizeof full, "%s%s", baseUrl, path) >= static_cast<LONG>(sizeof full))
        return "Tolkara: SERVER ist zu lang; es wird nichts gesendet.\n";
    static const char glob[] = "Tolkara: SERVER enthält eines der Zeichen { } [ ] (erlaubt "
                               "nur um eine IPv6-Adresse); es wird nichts gesendet.\n";
    if (HasGlobCharacters(full, "["))
        return glob; // braces, or brackets that no host can explain

    // The parser's own reason, behind ours; cut by SNPrintf to the buffer
    // (its texts are short English sentences).  Kept until the next call.
    static char why[160];
    const char *refusal = nullptr;
    CURLU *u = curl_url();
    if (!u)
        return "Tolkara: zu wenig Speicher für die Adresse.\n";
    CURLUcode rc = curl_url_set(u, CURLUPART_URL, full, 0);
    char *scheme = nullptr, *host = nullptr, *user = nullptr, *password = nullptr,
         *options = nullptr, *query = nullptr, *fragment = nullptr, *whole = nullptr;
    if (rc != CURLUE_OK) {
        SNPrintf(why, sizeof why, "Tolkara: SERVER ist keine gültige Adresse (%s)%s",
                 curl_url_strerror(rc), notSent);
        refusal = why;
    } else {
        scheme = UrlPart(u, CURLUPART_SCHEME);
        host = UrlPart(u, CURLUPART_HOST);
        user = UrlPart(u, CURLUPART_USER);
        password = UrlPart(u, CURLUPART_PASSWORD);
        options = UrlPart(u, CURLUPART_OPTIONS);
        query = UrlPart(u, CURLUPART_QUERY);
        fragment = UrlPart(u, CURLUPART_FRAGMENT);
        whole = UrlPart(u, CURLUPART_URL);
        const bool https = scheme && Stricmp(scheme, "https") == 0;
        const bool http = scheme && Stricmp(scheme, "http") == 0;
        if (HasGlobCharacters(full, host))
            refusal = glob;
        else if (!scheme || !host || !host[0] || !whole || !SameWhenParsedAgain(whole, scheme, host))
            refusal = "Tolkara: SERVER ist keine gültige Adresse; es wird nichts gesendet.\n";
        else if (user || password || options)
            refusal = "Tolkara: SERVER darf weder Benutzer noch Passwort enthalten (…@); "
                      "es wird nichts gesendet.\n";
        else if (query)
            refusal = "Tolkara: SERVER darf keine Abfrage (?…) enthalten; es wird nichts "
                      "gesendet.\n";
        else if (fragment)
            refusal = "Tolkara: SERVER darf keinen Anker (#…) enthalten; es wird nichts "
                      "gesendet.\n";
        else if (!https && !(http && IsLoopbackHost(host)))
            refusal = "Tolkara: der Schlüssel wird nur über https oder an diesen "
                      "Rechner (http://127.0.0.1) gesendet.\n";
        else if (Strlcpy(url, whole, size) >= size)
            refusal = "Tolkara: SERVER ist zu lang; es wird nichts gesendet.\n";
        else
            direct = http;
    }
    for (char *p : {scheme, host, user, password, options, query, fragment, whole})
        curl_free(p);
    curl_url_cleanup(u);
    if (refusal) {
        url[0] = '\0';
        direct = false;
    }
    return refusal;
}

bool KeyMayTravelTo(const char *baseUrl)
{
    char url[SERVER_SIZE + 32];
    bool direct;
    return ServiceRoute(baseUrl, "", url, sizeof url, direct) == nullptr;
}

bool CurlKeyConfig(const char *key, char *buf, ULONG size)
{
    static const char head[] = "header = \"Authorization: DeepL-Auth-Key ";
    static const char tail[] = "\"\n";
    if (!buf || size == 0)
        return false;
    buf[0] = '\0';
    if (!key)
        return false;
    ULONG need = sizeof head - 1 + sizeof tail - 1;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(key); *p; p++) {
        if (*p < 32 || *p == 127)
            return false;
        need += (*p == '\\' || *p == '"') ? 2 : 1;
    }
    if (need + 1 > size)
        return false;
    char *o = buf;
    memcpy(o, head, sizeof head - 1);
    o += sizeof head - 1;
    for (const char *p = key; *p; p++) {
        if (*p == '\\' || *p == '"')
            *o++ = '\\';
        *o++ = *p;
    }
    memcpy(o, tail, sizeof tail); // with its terminator
    return true;
}

static bool NeedsEncoding(unsigned char c)
{
    return c < 32 || c == 127 || c == '"' || c == '%' || c == '&' || c == '+' ||
           c == '*' || c == '`';
}

ULONG FormEncodedLength(const char *src)
{
    ULONG n = 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(src); *p; p++)
        n += NeedsEncoding(*p) ? 3 : 1;
    return n;
}

void FormEncode(const char *src, char *dst)
{
    static const char hex[] = "0123456789ABCDEF";
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(src); *p; p++) {
        if (NeedsEncoding(*p)) {
            *dst++ = '%';
            *dst++ = hex[*p >> 4];
            *dst++ = hex[*p & 15];
        } else {
            *dst++ = static_cast<char>(*p);
        }
    }
    *dst = '\0';
}

ULONG QuoteWord(const char *text, char *dst, ULONG size)
{
    ULONG need = 2;
    for (const char *p = text; *p; p++)
        need += (*p == '*' || *p == '"' || *p == '\n') ? 2 : 1;
    if (!dst || need >= size)
        return need;
    char *o = dst;
    *o++ = '"';
    for (const char *p = text; *p; p++) {
        if (*p == '*' || *p == '"') {
            *o++ = '*';
            *o++ = *p;
        } else if (*p == '\n') {
            *o++ = '*';
            *o++ = 'N';
        } else {
            *o++ = *p;
        }
    }
    *o++ = '"';
    *o = '\0';
    return need;
}

// ---- failure messages ---------------------------------------------------

const char *FailureClass(const char *reply, LONG curlCode)
{
    if (curlCode != 0 && reply && strlen(reply) >= 4 && Strnicmp(reply, "curl", 4) == 0)
        return "im curl Kommando";
    return "beim Befehlsaufruf";
}

static const char *StatusMeaning(long status)
{
    switch (status) {
    case 400: return "ungültige Anfrage";
    case 403: return "Schlüssel abgelehnt oder falscher Server";
    case 404: return "Adresse nicht gefunden";
    case 413: return "Text zu lang";
    case 414: return "Adresse zu lang";
    case 429: return "zu viele Anfragen, bitte später erneut versuchen";
    case 456: return "Kontingent für diesen Abrechnungszeitraum aufgebraucht";
    default: break;
    }
    if (status >= 500 && status <= 599)
        return "Dienst nicht verfügbar, bitte später erneut versuchen";
    return "unerwartete Antwort des Dienstes";
}

// The line of curl's own message that begins at p, up to its line break.
static size_t LineLength(const char *p)
{
    const char *e = strchr(p, '\n');
    return e ? static_cast<size_t>(e - p) : strlen(p);
}

// Binary data: a NUL byte or a control byte other than tab, line feed
// and carriage return, in the first kBinaryProbe bytes.
static bool LooksBinary(const char *reply, ULONG len)
{
    const ULONG kBinaryProbe = 4096;
    for (ULONG i = 0; i < len && i < kBinaryProbe; i++) {
        unsigned char c = static_cast<unsigned char>(reply[i]);
        if ((c < 32 && c != '\t' && c != '\n' && c != '\r') || c == 127)
            return true;
    }
    return false;
}

void FailureDetails(const char *reply, ULONG len, char *out, ULONG size, LONG curlCode)
{
    if (!out || size == 0)
        return;
    out[0] = '\0';
    if (!reply || len == 0) {
        Utf8CopyWhole(out, size, "keine Antwort erhalten", strlen("keine Antwort erhalten"));
        return;
    }
    // The service's message, when the body is JSON that has one.  curl's
    // line may follow the body, so the parse stops at the body's end.
    const char *message = nullptr;
    json_error_t err;
    json_t *doc = json_loadb(reply, len, JSON_DISABLE_EOF_CHECK, &err);
    if (doc && json_is_object(doc))
        message = json_string_value(json_object_get(doc, "message"));

    // curl's own message: its last line that begins with "curl: (", and
    // only when curl itself failed; with -N it is written after the body.
    const char *curlLine = nullptr;
    if (curlCode != 0) {
        for (const char *p = reply; (p = strstr(p, "curl: (")) != nullptr; p++)
            curlLine = p;
    }
    long status = 0;
    static const char http[] = "The requested URL returned error: ";
    if (curlLine && strncmp(curlLine, "curl: (22) ", 11) == 0 &&
        (curlCode == 22 || curlCode == CURL_CODE_UNKNOWN)) {
        const char *s = strstr(curlLine, http);
        if (s)
            status = strtol(s + sizeof http - 1, nullptr, 10);
    }

    // The whole text first (a service message is not cut here: with a
    // trace on it reaches the console whole), then one cut into out.
    size_t mlen = message ? strlen(message) : 0;
    size_t room = mlen + (curlLine ? LineLength(curlLine) : 0) + 256;
    char *line = static_cast<char *>(malloc(room));
    if (!line) {
        if (doc)
            json_decref(doc);
        return;
    }
    if (message && status)
        SNPrintf(line, static_cast<ULONG>(room), "%s\n(HTTP-Status %ld: %s)", message, status,
                 StatusMeaning(status));
    else if (message)
        SNPrintf(line, static_cast<ULONG>(room), "%s", message);
    else if (status)
        SNPrintf(line, static_cast<ULONG>(room), "HTTP-Status %ld: %s", status,
                 StatusMeaning(status));
    else if (curlLine)
        SNPrintf(line, static_cast<ULONG>(room), "%.*s", static_cast<int>(LineLength(curlLine)),
                 curlLine);
    else if (LooksBinary(reply, len))
        SNPrintf(line, static_cast<ULONG>(room),
                 "unlesbare Antwort erhalten (%lu Bytes Binärdaten, keine Textnachricht)",
                 static_cast<unsigned long>(len));
    else
        line[0] = '\0';
    if (doc)
        json_decref(doc);
    if (line[0]) {
        Utf8CopyWhole(out, size, line, strlen(line));
        free(line);
        return;
    }
    free(line);
    // Something else: show the reply's beginning as it stands.
    size_t n = strnlen(reply, len);
    Utf8CopyWhole(out, size, reply, n > 200 ? 200 : n);
}

// ---- the command runner -------------------------------------------------

static bool BreakPending()
{
    return (SetSignal(0, 0) & SIGBREAKF_CTRL_C) != 0;
}

void myTranslate::ShowFailure(const char *text)
{
    if (mConsole)
        Printf("FEHLER: %s\n", text);
    else
        DisplayRequester(0, "FEHLER:\n%s", "_Ok", text);
}

// Why a write into T: failed, from the dos error code.
static const char *WriteFailure(LONG code)
{
    switch (code) {
    case ERROR_DISK_FULL: return "der Datenträger ist voll";
    case ERROR_READ_PROTECTED: return "keine Schreibberechtigung";
    case ERROR_OBJECT_WRONG_TYPE: return "an Stelle der Datei steht ein Link oder ein Ordner";
    default: return "Schreibfehler";
    }
}

bool myTranslate::TempUsable()
{
    char folder[512];
    ULONG detail = 0;
    LONG why = CheckTempVolume(folder, sizeof folder, &detail);
    if (why == TEMP_USABLE)
        return true;
    if (mTempTold)
        return false;
    mTempTold = true;
    char text[700];
    switch (why) {
    case TEMP_IS_LINK:
        SNPrintf(text, sizeof text, "T: ist nicht nutzbar: %s ist ein symbolischer Link, kein Ordner.",
                 folder);
        break;
    case TEMP_NOT_FOLDER:
        SNPrintf(text, sizeof text, "T: ist nicht nutzbar: %s ist kein Ordner.", folder);
        break;
    case TEMP_NOT_OWN:
        SNPrintf(text, sizeof text,
                 "T: ist nicht nutzbar: der Ordner %s gehört einem anderen Benutzer (UID %lu).",
                 folder, static_cast<unsigned long>(detail));
        break;
    case TEMP_OPEN_TO_OTHERS:
        SNPrintf(text, sizeof text,
                 "T: ist nicht nutzbar: der Ordner %s ist für Gruppe oder andere zugänglich "
                 "(Rechte %03lo, erlaubt sind nur 700).",
                 folder, static_cast<unsigned long>(detail));
        break;
    default:
        SNPrintf(text, sizeof text,
                 "T: ist nicht nutzbar: der Ordner %s kann nicht angelegt werden (%s).", folder,
                 detail == ERROR_OBJECT_NOT_FOUND ? "der übergeordnete Ordner fehlt"
                                                  : WriteFailure(static_cast<LONG>(detail)));
        break;
    }
    ShowFailure(text);
    return false;
}

RunOutcome myTranslate::RunServiceCommand(const char *resultFile, const char *inputText,
                                          LONG *started)
{
    mExitCode = -1;
    if (started)
        *started = 0;
    if (BreakPending())
        return RUN_BROKEN; // the program is ending: nothing more is written
    BPTR in = 0;
    LONG writeError = 0;
    if (inputText) {
        // A private file (T: is the user's own 0700 folder, the file is
        // made 0600), removed as soon as it is open: the open handle keeps
        // it readable for curl, and no name of it outlives the request.
        char name[64];
        SNPrintf(name, sizeof name, "T:curlconf.%ld", static_cast<long>(getpid()));
        BPTR w = Open(name, MODE_NEWFILE);
        if (w) {
            LONG n = static_cast<LONG>(strlen(inputText));
            LONG written = Write(w, inputText, n);
            if (written != n)
                writeError = IoErr();
            if (Close(w) == DOSFALSE && !writeError)
                writeError = IoErr(); // a full file system may tell only now
            if (!writeError)
                in = Open(name, MODE_OLDFILE);
            DeleteFile(name);
        } else {
            writeError = IoErr();
        }
    } else {
        in = Open("NIL:", MODE_OLDFILE);
    }
    BPTR out = Open(resultFile, MODE_NEWFILE);
    if (!out && !writeError)
        writeError = IoErr();
    BPTR err = out ? DupFileHandle(out) : 0;
    if (out && (in || !inputText)) {
        // Started asynchronously the command has its own copies of the
        // streams, so ours are closed at once either way; the key's file
        // has no name left by then.
        mExitCode = SystemTags(mComBuf,
                               SYS_Input, in,
                               SYS_Output, out,
                               SYS_Error, err,
                               NP_CloseInput, FALSE,
                               NP_CloseOutput, FALSE,
                               NP_CloseError, FALSE,
                               SYS_Asynch, started ? TRUE : FALSE,
                               TAG_DONE);
        if (started && mExitCode > 0) {
            *started = mExitCode;
            mExitCode = -1;
        }
    }
    Close(err);
    Close(out);
    Close(in);
    if (started && *started > 0)
        return RUN_DONE; // FinishServiceCommand judges its end
    return CommandEnded(resultFile, writeError);
}

RunOutcome myTranslate::FinishServiceCommand(const char *resultFile, LONG started)
{
    mExitCode = WaitCommand(started);
    return CommandEnded(resultFile, 0);
}

// After the command: a break while it ran, or a reply that could not be
// written, is the request's outcome; otherwise it is done.
RunOutcome myTranslate::CommandEnded(const char *resultFile, LONG writeError)
{
    if (BreakPending()) {
        // Ended half-way: no reply of it is left to be read.
        DeleteFile(resultFile);
        return RUN_BROKEN;
    }
    // curl's exit code 23: it could not write the reply.
    if (writeError || mExitCode == 23) {
        char folder[512];
        CheckTempVolume(folder, sizeof folder, nullptr);
        char text[700];
        if (writeError)
            SNPrintf(text, sizeof text, "Schreiben in T: (%s) fehlgeschlagen: %s.", folder,
                     WriteFailure(writeError));
        else
            SNPrintf(text, sizeof text,
                     "Schreiben in T: (%s) fehlgeschlagen: curl konnte die Antwort nicht "
                     "speichern (Datenträger voll?).",
                     folder);
        ShowFailure(text);
        return RUN_FAILED;
    }
    return RUN_DONE;
}

// Puts the reason a request was not sent into its result file, where the
// request finds it as its reply and reports it as a failed request.
static void WriteRefusal(const char *resultFile, const char *why)
{
    BPTR out = Open(resultFile, MODE_NEWFILE);
    if (out) {
        Write(out, why, static_cast<LONG>(strlen(why)));
        Close(out);
    }
}

// Runs mComBuf with curl's configuration (the key's header) on its input.
// refusal, when given, is why the URL was refused (ServiceUrlWord): then
// nothing runs and the reason becomes the reply.  A key that cannot be
// written safely is not sent either.  Nothing at all runs while a break
// is pending or when T: cannot be used (the user is told why).
RunOutcome myTranslate::RunWithKey(const char *resultFile, const char *refusal, LONG *started)
{
    if (started)
        *started = 0;
    mExitCode = -1;
    if (BreakPending())
        return RUN_BROKEN;
    if (!TempUsable())
        return RUN_FAILED;
    if (refusal) {
        WriteRefusal(resultFile, refusal);
        return RUN_DONE;
    }
    char conf[KEYCONF_SIZE];
    if (!CurlKeyConfig(gb_AuthKey, conf, sizeof conf)) {
        WriteRefusal(resultFile,
                     "Tolkara: der Schlüssel enthält Steuerzeichen und wird nicht gesendet.\n");
        return RUN_DONE;
    }
    RunOutcome done = RunServiceCommand(resultFile, conf, started);
    explicit_bzero(conf, sizeof conf);
    return done;
}

RunOutcome myTranslate::RunTargetTypeRequest(const char *path, const char *resultFile,
                                             LONG maxTime, LONG *started)
{
    char url[URL_WORD_SIZE];
    const char *refusal = ServiceUrlWord(path, url, sizeof url);
    // curl takes the last --max-time it is given.
    char limit[32] = "";
    if (maxTime > 0)
        SNPrintf(limit, sizeof limit, " --max-time %ld", static_cast<long>(maxTime));
    SNPrintf(mComBuf, COM_BUFSIZE, "APPDIR:curl %s%s %s -d type=target", kCurlOptions, limit,
             url);
    return RunWithKey(resultFile, refusal, started);
}

LONG myTranslate::ReadReply(const char *resultFile, char *buf)
{
    buf[0] = '\0';
    BPTR f = Open(resultFile, MODE_OLDFILE);
    if (!f)
        return 0;
    LONG n = Read(f, buf, REPLY_SIZE);
    if (n < 0)
        n = 0;
    buf[n] = '\0';
    Close(f);
    return n;
}

// ---- the result files of this copy ---------------------------------------

namespace {

const char *const kResultNames[] = {"t:languages", "t:usage", "t:transout"};
// "t:transout.p" and a process id, or ".<n>" and a copy number.
#define RESULT_NAME_SIZE 40

LONG sCopy = 0;      // this copy's number; 0 while none is claimed
BPTR sCopyLock = 0;  // the lock on "T:tolkara.<sCopy>" that claims it
BPTR sTempLock = 0;  // the folder T: was when the number was claimed
bool sClaimed = false;
char sResultNames[3][RESULT_NAME_SIZE];

void CopyLockName(LONG copy, char *buf, ULONG size)
{
    SNPrintf(buf, size, "T:tolkara.%ld", static_cast<long>(copy));
}

void CopyResultName(int kind, LONG copy, char *buf, ULONG size)
{
    if (copy == 1)
        SNPrintf(buf, size, "%s", kResultNames[kind]);
    else if (copy > 1)
        SNPrintf(buf, size, "%s.%ld", kResultNames[kind], static_cast<long>(copy));
    else
        SNPrintf(buf, size, "%s.p%ld", kResultNames[kind], static_cast<long>(getpid()));
}

// The lock on copy number n, or 0 when another copy holds it (or its
// lock file cannot be made).
BPTR TryCopy(LONG n)
{
    char name[RESULT_NAME_SIZE];
    CopyLockName(n, name, sizeof name);
    // MODE_READWRITE makes the file when it is missing and never empties it.
    BPTR f = Open(name, MODE_READWRITE);
    if (!f)
        return 0;
    Close(f);
    return Lock(name, EXCLUSIVE_LOCK);
}

void Claim()
{
    sClaimed = true;
    sTempLock = Lock("T:", SHARED_LOCK);
    for (LONG n = 1; n <= MAX_COPIES && !sCopy; n++) {
        if ((sCopyLock = TryCopy(n)) != 0)
            sCopy = n;
    }
    for (int k = 0; k < 3; k++)
        CopyResultName(k, sCopy, sResultNames[k], RESULT_NAME_SIZE);
    // The files of numbers no copy holds: left by a copy that did not end
    // in order.  Held only for the moment of removing them.  Numbers are
    // taken lowest first, so the lock files run from 1 without a gap: the
    // first one missing ends the search.
    for (LONG n = 1; n <= MAX_COPIES; n++) {
        if (n == sCopy)
            continue;
        char lockName[RESULT_NAME_SIZE];
        CopyLockName(n, lockName, sizeof lockName);
        BPTR l = Lock(lockName, EXCLUSIVE_LOCK);
        if (!l && IoErr() == ERROR_OBJECT_NOT_FOUND)
            break; // no copy ever had this number
        if (!l)
            continue; // held by a running copy
        for (int k = 0; k < 3; k++) {
            char name[RESULT_NAME_SIZE];
            CopyResultName(k, n, name, sizeof name);
            DeleteFile(name);
        }
        UnLock(l);
    }
}

} // namespace

LONG ThisCopy()
{
    if (!sClaimed)
        Claim();
    return sCopy;
}

const char *ResultFile(ResultKind kind)
{
    ThisCopy();
    return sResultNames[kind];
}

void ReleaseResultFiles()
{
    if (!sClaimed)
        return;
    // Removed in the folder they were made in, even should T: name another
    // folder by now: the names relative to the lock taken at the claim
    // (the part behind "t:").
    if (sTempLock) {
        BPTR old = CurrentDir(sTempLock);
        for (int k = 0; k < 3; k++)
            DeleteFile(sResultNames[k] + 2);
        CurrentDir(old);
        UnLock(sTempLock);
        sTempLock = 0;
    }
    UnLock(sCopyLock);
    sCopyLock = 0;
    sCopy = 0;
    sClaimed = false;
}

// ---- the usage query ----------------------------------------------------

// The number whose digits begin 17 characters behind the name at pos
// (the name's 15 characters, its closing quote and the colon); 0 when
// fewer characters follow or no digit stands there.
static long long UsageValue(const char *reply, size_t len, const char *pos)
{
    size_t at = static_cast<size_t>(pos - reply) + 17;
    if (at > len)
        return 0;
    return strtoll(reply + at, nullptr, 10);
}

void myTranslate::ErmittleZeichen()
{
    if (!mComBuf)
        return;
    // A start without a window: its failures go to the console.
    mConsole = true;
    RunOutcome done = RunTargetTypeRequest("/v2/usage", ResultFile(RESULT_USAGE));
    mConsole = false;
    if (done != RUN_DONE)
        return;

    char reply[REPLY_SIZE + 1];
    LONG got = ReadReply(ResultFile(RESULT_USAGE), reply);
    if (got <= 0)
        return;
    size_t len = strlen(reply);
    const char *count = len ? strstr(reply, "character_count") : nullptr;
    const char *limit = len ? strstr(reply, "character_limit") : nullptr;
    if (!count || !limit) {
        char why[512];
        FailureDetails(reply, static_cast<ULONG>(got), why, sizeof why, mExitCode);
        Printf("FEHLER: %s\n", why);
        return;
    }
    Printf("Anzahl übersetzter Zeichen: %ld von %ld möglichen\n",
           static_cast<long>(UsageValue(reply, len, count)),
           static_cast<long>(UsageValue(reply, len, limit)));
}

// ---- the language table lookup ------------------------------------------

// The label of the detected code: the row whose code it is (case
// ignored), else the first row whose code is the detected code followed
// by '-' (the service detects "EN" and lists "EN-GB"), whose label is then
// shown without its variant in parentheses ("English (British)" gives
// "English").  Cut rule: mDetectedLang keeps at most 29 bytes, never half
// a UTF-8 character.
void myTranslate::InternSetLang(const char *code)
{
    mDetectedLang[0] = '\0';
    if (!code || !*code)
        return;
    for (int i = 0; i < LANG_MAXROWS && mLangLabels[i]; i++) {
        if (mLangIntern[i] && Stricmp(code, mLangIntern[i]) == 0) {
            Utf8CopyWhole(mDetectedLang, sizeof mDetectedLang, mLangLabels[i],
                          strlen(mLangLabels[i]));
            return;
        }
    }
    const size_t codeLen = strlen(code);
    for (int i = 0; i < LANG_MAXROWS && mLangLabels[i]; i++) {
        const char *row = mLangIntern[i];
        if (!row || strlen(row) <= codeLen || row[codeLen] != '-' ||
            Strnicmp(code, row, static_cast<LONG>(codeLen)) != 0)
            continue;
        const char *label = mLangLabels[i];
        size_t n = strlen(label);
        const char *open = strstr(label, " (");
        for (const char *p = open; p; p = strstr(p + 1, " ("))
            open = p; // the last " (" of the label
        if (n > 0 && label[n - 1] == ')' && open && open > label)
            n = static_cast<size_t>(open - label);
        Utf8CopyWhole(mDetectedLang, sizeof mDetectedLang, label, n);
        return;
    }
}
