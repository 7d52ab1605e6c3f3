// The plain service URLs (see plainurl.h): the built-in hosts and the
// usual https://host:port/path and http://127.0.0.1:port forms, for which
// loading libcurl only to be told "as written" would cost a start its
// thirty-odd libraries.  Anything this code is not sure of goes to
// libcurl's parser.
#include "plainurl.h"

#include <cstring>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }

// A decimal number of 1..maxDigits digits without a leading zero (but "0"
// itself) and at most max, at p; end is set behind it.
bool Decimal(const char *p, const char *stop, unsigned max, unsigned maxDigits, unsigned &value)
{
    unsigned n = static_cast<unsigned>(stop - p);
    if (n == 0 || n > maxDigits || (p[0] == '0' && n > 1))
        return false;
    value = 0;
    for (; p < stop; p++) {
        if (!IsDigit(*p))
            return false;
        value = value * 10 + static_cast<unsigned>(*p - '0');
    }
    return value <= max;
}

// Four decimal parts 0-255 between dots, nothing else, in [p, stop).
bool DottedIPv4(const char *p, const char *stop)
{
    for (int part = 0; part < 4; part++) {
        const char *dot = part < 3 ? static_cast<const char *>(memchr(p, '.', static_cast<size_t>(stop - p))) : stop;
        unsigned value;
        if (!dot || !Decimal(p, dot, 255, 3, value))
            return false;
        p = dot + (part < 3 ? 1 : 0);
    }
    return p == stop;
}

// Labels of a-z, 0-9 and '-' between single dots in [p, stop), the last
// one beginning with a letter.
bool LowerCaseName(const char *p, const char *stop)
{
    const char *label = p;
    for (; p <= stop; p++) {
        if (p == stop || *p == '.') {
            if (p == label)
                return false; // empty label, or a dot at either end
            if (p == stop)
                return IsLower(*label);
            label = p + 1;
        } else if (!IsLower(*p) && !IsDigit(*p) && *p != '-') {
            return false;
        }
    }
    return false;
}

// The path from p to its end: letters, digits and / - _ ~ ., beginning
// with '/', no empty segment but a last one, no "." or ".." segment.
bool PlainPath(const char *p)
{
    if (!*p)
        return true;
    if (*p != '/')
        return false;
    while (*p == '/') {
        const char *seg = ++p;
        while (*p && *p != '/') {
            char c = *p;
            if (!IsLower(c) && !(c >= 'A' && c <= 'Z') && !IsDigit(c) && c != '-' && c != '_' &&
                c != '~' && c != '.')
                return false;
            p++;
        }
        size_t n = static_cast<size_t>(p - seg);
        if (n == 0 && *p)
            return false; // "//"
        if ((n == 1 && seg[0] == '.') || (n == 2 && seg[0] == '.' && seg[1] == '.'))
            return false;
    }
    return true;
}

} // namespace

bool PlainServiceUrl(const char *text, char *url, ULONG urlSize, char *host, ULONG hostSize,
                     bool &http)
{
    if (!text || !url || !host || urlSize == 0 || hostSize == 0)
        return false;
    const char *p;
    if (strncmp(text, "https://", 8) == 0) {
        http = false;
        p = text + 8;
    } else if (strncmp(text, "http://", 7) == 0) {
        http = true;
        p = text + 7;
    } else {
        return false;
    }
    const char *hostBegin = p;
    if (strncmp(p, "[::1]", 5) == 0) {
        p += 5;
    } else {
        p += strcspn(p, ":/");
        if (!DottedIPv4(hostBegin, p) && !LowerCaseName(hostBegin, p))
            return false;
    }
    const char *hostEnd = p;
    if (*p == ':') {
        const char *port = ++p;
        while (IsDigit(*p))
            p++;
        unsigned value;
        if (!Decimal(port, p, 65535, 5, value) || value == 0)
            return false;
    }
    if (!PlainPath(p))
        return false;

    // The URL as libcurl writes it: as it stands, "/" for an empty path.
    size_t hostLen = static_cast<size_t>(hostEnd - hostBegin);
    size_t len = strlen(text);
    bool slash = *p == '\0';
    if (hostLen >= hostSize || len + (slash ? 1 : 0) >= urlSize)
        return false;
    memcpy(host, hostBegin, hostLen);
    host[hostLen] = '\0';
    memcpy(url, text, len);
    if (slash)
        url[len++] = '/';
    url[len] = '\0';
    return true;
}
