// Where a request goes and what travels with it.
#include "serviceroute.h"

#include <cstring>

#include "../base/globals.h"
#include "../base/i18n.h"
#include "../platform/utility.h"
#include "encoding.h"
#include "plainurl.h"

const char *ServiceBaseUrl()
{
    if (gb_Server[0])
        return gb_Server;
    size_t n = strlen(gb_AuthKey);
    if (n >= 3 && strcmp(gb_AuthKey + n - 3, ":fx") == 0)
        return "https://api-free.deepl.com";
    return "https://api.deepl.com";
}

// The refusals, in German: RunWithKey shows them in the user's language.
// The form's text names every rule of PlainServiceUrl.
static const char *const kFormRefused =
    N_("Tolkara: SERVER muss die Form http(s)://Rechner[:Port][/Pfad] haben (Rechner: ein Name "
       "in Kleinbuchstaben, eine IPv4-Adresse wie 127.0.0.1 oder [::1]; Port: 1 bis 65535; "
       "Pfad: Buchstaben, Ziffern und / - _ ~ . ohne //, . oder ..); es wird nichts gesendet.\n");
static const char *const kTooLong =
    N_("Tolkara: SERVER ist zu lang (höchstens 255 Zeichen); es wird nichts gesendet.\n");
static const char *const kNotHere =
    N_("Tolkara: der Schlüssel wird nur über https gesendet, über http nur an diesen Rechner "
       "(127.0.0.0/8, localhost oder [::1]).\n");
static const char *const kNoAddress = N_("Tolkara: keine Adresse des Dienstes.\n");
static_assert(SERVER_SIZE == 256, "kTooLong names the longest SERVER");

// The service's URL for path, judged: null, or why it is refused.  The
// setting may have been cut to fit gb_Server: what is left may name
// another host than the one written (a cut can drop what made it
// refused), so a cut one is refused whole.
static const char *JudgedUrl(const char *path, char *url, ULONG size, bool &direct)
{
    if (gb_ServerTooLong)
        return kTooLong;
    return ServiceRoute(ServiceBaseUrl(), path, url, size, direct);
}

const char *ServiceUrlWord(const char *path, char *word, ULONG size)
{
    if (!word || size == 0)
        return kNoAddress;
    word[0] = '\0';
    char url[URL_SIZE];
    bool direct = false;
    if (const char *why = JudgedUrl(path, url, sizeof url, direct))
        return why;
    // Plain http goes to this machine only: no proxy may stand between.
    const char *head = direct ? "--noproxy * --url " : "--url ";
    ULONG headLen = Strlen(head);
    if (headLen >= size || QuoteWord(url, word + headLen, size - headLen) >= size - headLen) {
        word[0] = '\0';
        return kTooLong;
    }
    memcpy(word, head, headLen);
    return nullptr;
}

const char *ServiceUrlConfig(const char *path, char *buf, ULONG size, ULONG &len)
{
    char url[URL_SIZE];
    bool direct = false;
    if (const char *why = JudgedUrl(path, url, sizeof url, direct))
        return why;
    const ULONG before = len;
    if ((direct && !PutText(buf, size, len, "noproxy = \"*\"\n")) ||
        !PutConfigLine(buf, size, len, "url", url)) {
        len = before;
        buf[len] = '\0';
        return kTooLong;
    }
    return nullptr;
}

// Whether host (of the plain form: a dotted IPv4 address, "[::1]" or a
// lower-case name) is this machine itself.
static bool IsLoopbackHost(const char *host)
{
    if (strcmp(host, "localhost") == 0 || strcmp(host, "[::1]") == 0)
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

const char *ServiceRoute(const char *baseUrl, const char *path, char *url, ULONG size,
                         bool &direct)
{
    direct = false;
    if (url && size > 0)
        url[0] = '\0';
    if (!baseUrl || !path || !url || size == 0)
        return kNoAddress;
    // The base must be of the plain form by itself, one '/' at its end
    // taken as none: judged only behind the path, "https://" would read
    // as the host "v2" of "https://v2/usage".
    char base[SERVER_SIZE + 1];
    if (Strlcpy(base, baseUrl, sizeof base) >= sizeof base)
        return kTooLong;
    size_t baseLen = strlen(base);
    if (baseLen > 0 && base[baseLen - 1] == '/')
        base[--baseLen] = '\0';
    PlainUrlParts parts;
    if (!PlainServiceUrl(base, parts))
        return kFormRefused;
    char host[sizeof base];
    memcpy(host, base + parts.hostStart, parts.hostLength);
    host[parts.hostLength] = '\0';
    if (parts.http && !IsLoopbackHost(host))
        return kNotHere;
    // The path is the request's own ("/v2/usage"); the whole is judged
    // again, so that only the plain form ever reaches curl.
    char full[SERVER_SIZE + 32];
    if (SNPrintf(full, sizeof full, "%s%s", base, path) >= static_cast<LONG>(sizeof full))
        return kTooLong;
    if (!PlainServiceUrl(full, parts))
        return kFormRefused;
    if (Strlcpy(url, full, size) >= size) {
        url[0] = '\0';
        return kTooLong;
    }
    direct = parts.http;
    return nullptr;
}

bool KeyMayTravelTo(const char *baseUrl)
{
    char url[URL_SIZE];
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
