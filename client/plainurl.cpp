// The plain form of a service URL (see plainurl.h).  Nothing here decodes
// or resolves: a text either is of the form, character by character, or
// it is refused.
#include "plainurl.h"

#include <cstring>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }

// A decimal number of 1..maxDigits digits without a leading zero (but "0"
// itself) and at most max, in [p, stop).
bool Decimal(const char *p, const char *stop, unsigned max, unsigned maxDigits, unsigned &value)
{
    size_t n = static_cast<size_t>(stop - p);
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

bool PathCharacter(char c)
{
    return IsLower(c) || (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '-' || c == '_' ||
           c == '~' || c == '.';
}

// The path from p to its end: empty, or segments of path characters each
// behind one '/', none empty and none "." or "..".
bool PlainPath(const char *p)
{
    while (*p) {
        if (*p != '/')
            return false;
        const char *seg = ++p;
        while (PathCharacter(*p))
            p++;
        size_t n = static_cast<size_t>(p - seg);
        if (n == 0 || (n == 1 && seg[0] == '.') || (n == 2 && seg[0] == '.' && seg[1] == '.'))
            return false;
    }
    return true;
}

} // namespace

bool PlainServiceUrl(const char *text, PlainUrlParts &parts)
{
    if (!text)
        return false;
    const char *p;
    if (strncmp(text, "https://", 8) == 0) {
        parts.http = false;
        p = text + 8;
    } else if (strncmp(text, "http://", 7) == 0) {
        parts.http = true;
        p = text + 7;
    } else {
        return false;
    }
    const char *host = p;
    if (strncmp(p, "[::1]", 5) == 0) {
        p += 5;
    } else {
        p += strcspn(p, ":/");
        if (!DottedIPv4(host, p) && !LowerCaseName(host, p))
            return false;
    }
    parts.hostStart = static_cast<size_t>(host - text);
    parts.hostLength = static_cast<size_t>(p - host);
    parts.port = 0;
    if (*p == ':') {
        const char *port = ++p;
        while (IsDigit(*p))
            p++;
        // An empty port ("host:") and port 0 are refused, as any other
        // port curl would not take as written.
        if (!Decimal(port, p, 65535, 5, parts.port) || parts.port == 0)
            return false;
    }
    parts.pathStart = static_cast<size_t>(p - text);
    return PlainPath(p);
}
