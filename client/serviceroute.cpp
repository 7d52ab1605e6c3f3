// Where a request goes and what travels with it.
#include "serviceroute.h"

#include <cstring>
#include <curl/curl.h>
#include <initializer_list>

#include "../base/globals.h"
#include "../platform/utility.h"
#include "encoding.h"
#include "libcurl_url.h"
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
                         bool &direct, bool plainForms)
{
    static const char notSent[] = "; es wird nichts gesendet.\n";
    static const char tooLong[] = "Tolkara: SERVER ist zu lang; es wird nichts gesendet.\n";
    static const char notHere[] = "Tolkara: der Schlüssel wird nur über https oder an diesen "
                                  "Rechner (http://127.0.0.1) gesendet.\n";
    direct = false;
    if (url && size > 0)
        url[0] = '\0';
    if (!baseUrl || !path || !url || size == 0)
        return "Tolkara: keine Adresse des Dienstes.\n";
    char full[SERVER_SIZE + 32];
    if (SNPrintf(full, sizeof full, "%s%s", baseUrl, path) >= static_cast<LONG>(sizeof full))
        return tooLong;
    static const char glob[] = "Tolkara: SERVER enthält eines der Zeichen { } [ ] (erlaubt "
                               "nur um eine IPv6-Adresse); es wird nichts gesendet.\n";
    if (HasGlobCharacters(full, "["))
        return glob; // braces, or brackets that no host can explain

    // The plain forms, the built-in hosts among them, need no parser:
    // libcurl would write them back as they stand (plainurl.h).
    char plainUrl[sizeof full + 1], plainHost[sizeof full];
    bool plainHttp = false;
    if (plainForms &&
        PlainServiceUrl(full, plainUrl, sizeof plainUrl, plainHost, sizeof plainHost, plainHttp)) {
        if (plainHttp && !IsLoopbackHost(plainHost))
            return notHere;
        if (Strlcpy(url, plainUrl, size) >= size) {
            url[0] = '\0';
            return tooLong;
        }
        direct = plainHttp;
        return nullptr;
    }

    // The parser's own reason, behind ours; cut by SNPrintf to the buffer
    // (its texts are short English sentences).  Kept until the next call.
    static char why[160];
    const char *refusal = nullptr;
    CURLU *u = curl_url();
    if (!u) {
        const char *missing = LibcurlUrlMissing();
        if (!missing)
            return "Tolkara: zu wenig Speicher für die Adresse.\n";
        // Never unchecked: without the parser no SERVER but a plain one goes.
        SNPrintf(why, sizeof why, "Tolkara: SERVER kann nicht geprüft werden (libcurl fehlt: "
                 "%.64s)%s", missing, notSent);
        return why;
    }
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
            refusal = notHere;
        else if (Strlcpy(url, whole, size) >= size)
            refusal = tooLong;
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
