// The words a failed request has for the user, and how they reach the
// user.
#include "failures.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jansson.h>

#include "../base/i18n.h"
#include "../base/utf8text.h"
#include "../base/requester.h"
#include "../platform/dos.h"
#include "../platform/utility.h"
#include "mytranslate.h"

const char *FailureClass(const char *reply, LONG curlCode)
{
    if (curlCode != 0 && reply && strlen(reply) >= 4 && Strnicmp(reply, "curl", 4) == 0)
        return _("im curl Kommando");
    return _("beim Befehlsaufruf");
}

static const char *StatusMeaning(long status)
{
    switch (status) {
    case 400: return _("ungültige Anfrage");
    case 403: return _("Schlüssel abgelehnt oder falscher Server");
    case 404: return _("Adresse nicht gefunden");
    case 413: return _("Text zu lang");
    case 414: return _("Adresse zu lang");
    case 429: return _("zu viele Anfragen, bitte später erneut versuchen");
    case 456: return _("Kontingent für diesen Abrechnungszeitraum aufgebraucht");
    default: break;
    }
    if (status >= 500 && status <= 599)
        return _("Dienst nicht verfügbar, bitte später erneut versuchen");
    return _("unerwartete Antwort des Dienstes");
}

// What the service's messages about the request's choices mean, in the
// program's words: each row's words all stand in the message (case
// ignored).  The message itself is still shown behind them.
static const char *MessageMeaning(const char *message)
{
    static const struct {
        const char *words[3];
        const char *meaning;
    } kMeanings[] = {
        {{"formality", "not supported", nullptr},
         N_("Die Zielsprache kennt keine Förmlichkeit.")},
        {{"glossary", "match", nullptr}, N_("Das Glossar passt nicht zum Sprachpaar.")},
        {{"no dictionary", "glossary", nullptr}, N_("Das Glossar passt nicht zum Sprachpaar.")},
        {{"glossary", "not found", nullptr}, N_("Das Glossar gibt es im Konto nicht.")},
        {{"glossary_id", "not supported", nullptr}, N_("Das Glossar gibt es im Konto nicht.")},
        {{"source_lang", "not supported", nullptr},
         N_("Der Dienst kennt diese Ausgangssprache nicht.")},
        {{"target_lang", "not supported", nullptr},
         N_("Der Dienst kennt diese Zielsprache nicht.")},
    };
    for (const auto &row : kMeanings) {
        bool all = true;
        for (const char *w : row.words)
            if (w && !strcasestr(message, w))
                all = false;
        if (all)
            return _(row.meaning);
    }
    return nullptr;
}

// What curl's exit code says went wrong, in the program's words; null for
// a code that has no words of its own here (curl's line says it then).
// The failure line of a list and the requester of a failed translation
// use the same words.
static const char *CurlCodeWords(LONG curlCode)
{
    switch (curlCode) {
    case 6: return _("Rechner des Dienstes nicht gefunden");
    case 7: return _("keine Verbindung zum Dienst (Verbindung abgelehnt)");
    case 35: return _("keine sichere Verbindung zum Dienst (TLS-Fehler)");
    case 52: return _("der Dienst hat die Verbindung ohne Antwort geschlossen");
    case 56: return _("die Verbindung zum Dienst wurde unterbrochen");
    case 60: return _("das Zertifikat des Dienstes wurde nicht anerkannt");
    default: return nullptr;
    }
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
        const char *none = _("keine Antwort erhalten");
        Utf8CopyWhole(out, size, none, strlen(none));
        return;
    }
    if (curlCode == CURL_CODE_NOT_RUN) {
        // The program's own words, why it sent nothing: whole, without the
        // line break at their end (each caller ends its own line).
        size_t n = strnlen(reply, len);
        while (n > 0 && (reply[n - 1] == '\n' || reply[n - 1] == '\r'))
            n--;
        Utf8CopyWhole(out, size, reply, n);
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
    const char *words = message ? MessageMeaning(message) : nullptr;
    if (message && status) {
        // The service's message may be shortened (with "…") so that what
        // stands after it, the program's words of the status, fit out
        // whole.
        char *shown = static_cast<char *>(malloc(mlen + 4));
        if (shown)
            memcpy(shown, message, mlen + 1);
        for (size_t keep = mlen;;) {
            const char *m = shown ? shown : message;
            if (words)
                SNPrintf(line, static_cast<ULONG>(room), _("%s\n%s\n(HTTP-Status %ld: %s)"),
                         words, m, status, StatusMeaning(status));
            else
                SNPrintf(line, static_cast<ULONG>(room), _("%s\n(HTTP-Status %ld: %s)"), m,
                         status, StatusMeaning(status));
            size_t n = strlen(line);
            if (n < size || !shown || keep == 0)
                break;
            size_t excess = n - (size - 1) + 3; // and the "…"
            keep = Utf8FitLength(shown, keep, keep > excess ? keep - excess : 0);
            memcpy(shown + keep, "\xe2\x80\xa6", 4);
        }
        free(shown);
    } else if (message)
        SNPrintf(line, static_cast<ULONG>(room), "%s", message);
    else if (status)
        SNPrintf(line, static_cast<ULONG>(room), _("HTTP-Status %ld: %s"), status,
                 StatusMeaning(status));
    else if (curlLine && CurlCodeWords(curlCode))
        // The cause in words; curl's own (English) line after it.
        SNPrintf(line, static_cast<ULONG>(room), "%s\n(%.*s)", CurlCodeWords(curlCode),
                 static_cast<int>(LineLength(curlLine)), curlLine);
    else if (curlLine)
        SNPrintf(line, static_cast<ULONG>(room), "%.*s", static_cast<int>(LineLength(curlLine)),
                 curlLine);
    else if (LooksBinary(reply, len))
        SNPrintf(line, static_cast<ULONG>(room),
                 ngettext("unlesbare Antwort erhalten (%lu Bytes Binärdaten, keine Textnachricht)",
                          "unlesbare Antwort erhalten (%lu Bytes Binärdaten, keine Textnachricht)",
                          len), // one German form for every number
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

// Why a list did not come (see failures.h): the true cause
// (curl's exit code tells a refused connection and a time-out apart; its
// status line the HTTP status), not the parse error the reply gives.
// curlLine gets curl's own message when there is one, for the console.
void ListFailureCause(const char *reply, LONG len, LONG curlCode, char *out, ULONG size,
                          char *curlLine, ULONG lineSize)
{
    curlLine[0] = '\0';
    if (curlCode > 0) {
        const char *last = nullptr;
        for (const char *p = reply; (p = strstr(p, "curl: (")) != nullptr; p++)
            last = p;
        if (last)
            SNPrintf(curlLine, lineSize, "%.*s", static_cast<int>(strcspn(last, "\r\n")), last);
    }
    switch (curlCode) {
    case 0:
        Strlcpy(out, len > 0 ? _("keine gültige Sprachliste erhalten") : _("keine Antwort erhalten"),
                size);
        break;
    case 28:
        SNPrintf(out, size, _("Zeitüberschreitung (keine Antwort innerhalb von %d s)"),
                 LANGLIST_MAX_TIME);
        break;
    default:
        if (const char *words = CurlCodeWords(curlCode)) {
            Strlcpy(out, words, size);
            break;
        }
        // The HTTP status and its meaning, the service's message, curl's
        // own message for its other errors, or a refusal's reason.
        FailureDetails(reply, static_cast<ULONG>(len), out, size, curlCode);
        break;
    }
    // One line: a message and its status stand side by side.
    for (char *p = out; *p; p++)
        if (*p == '\n' || *p == '\r' || *p == '\t')
            *p = ' ';
}

void myTranslate::ShowFailure(const char *text)
{
    if (mConsole)
        FPrintf(ConsoleStream(), _("FEHLER: %s\n"), text);
    else
        DisplayRequester(0, _("FEHLER:\n%s"), _("_Ok"), text);
}

// The requester's body of a failure of a class.
static const char *const kFailureOf = N_("FEHLER:\n%s\n\n%s");

ULONG myTranslate::FailureOfRoom(const char *cls, ULONG most) const
{
    if (mConsole)
        return most;
    int frame = snprintf(nullptr, 0, _(kFailureOf), cls, "");
    ULONG room = frame >= 0 && frame < REQBODY_SIZE ? static_cast<ULONG>(REQBODY_SIZE - frame) : 1;
    return room < most ? room : most;
}

void myTranslate::ShowFailureOf(const char *cls, const char *text)
{
    if (mConsole)
        FPrintf(ConsoleStream(), _("FEHLER: %s\n%s\n"), cls, text);
    else
        DisplayRequester(0, _(kFailureOf), _("_Ok"), cls, text);
}
