// The words a failed request has for the user, and how they reach the
// user.
#include "failures.h"

#include <cstdlib>
#include <cstring>
#include <jansson.h>

#include "../base/utf8text.h"
#include "../base/requester.h"
#include "../platform/dos.h"
#include "../platform/utility.h"
#include "mytranslate.h"
#include "../base/i18n.h"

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
        SNPrintf(line, static_cast<ULONG>(room), _("%s\n(HTTP-Status %ld: %s)"), message, status,
                 StatusMeaning(status));
    else if (message)
        SNPrintf(line, static_cast<ULONG>(room), "%s", message);
    else if (status)
        SNPrintf(line, static_cast<ULONG>(room), _("HTTP-Status %ld: %s"), status,
                 StatusMeaning(status));
    else if (curlLine)
        SNPrintf(line, static_cast<ULONG>(room), "%.*s", static_cast<int>(LineLength(curlLine)),
                 curlLine);
    else if (LooksBinary(reply, len))
        SNPrintf(line, static_cast<ULONG>(room),
                 _("unlesbare Antwort erhalten (%lu Bytes Binärdaten, keine Textnachricht)"),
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

void myTranslate::ShowFailure(const char *text)
{
    if (mConsole)
        Printf(_("FEHLER: %s\n"), text);
    else
        DisplayRequester(0, _("FEHLER:\n%s"), _("_Ok"), text);
}
