// How a text is written into curl's command line and its configuration.
#include "encoding.h"

#include <cstring>

// Both FormEncodedLength and FormEncode ask this one test, so the measured length and the bytes
// written agree. Bytes from 128 up pass unchanged, which keeps UTF-8 sequences whole.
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
        // The high four bits pick the first digit, the low four the second: '&' (0x26) becomes
        // "%26".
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
    // need leaves out the terminator, so equality is already too small: a*b needs 6 and takes a
    // size of at least 7. A null dst just measures.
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

bool Put(char *buf, ULONG size, ULONG &len, char c)
{
    // One byte stays reserved for the terminator: with size 8 the seventh byte still fits, the
    // eighth is refused and buf and len stay as they were.
    if (len + 1 >= size)
        return false;
    buf[len++] = c;
    buf[len] = '\0';
    return true;
}

// Stops at the first byte that does not fit; what went before stays in buf and len. Empty text
// writes nothing, not even a terminator.
bool PutText(char *buf, ULONG size, ULONG &len, const char *text)
{
    for (; *text; text++)
        if (!Put(buf, size, len, *text))
            return false;
    return true;
}

// One layer of curl's configuration syntax inside double quotes: '\' and
// '"' escaped, line breaks and tabs written as \n, \r, \t, \v.
bool PutConfigQuoted(char *buf, ULONG size, ULONG &len, const char *text)
{
    for (; *text; text++) {
        char c = *text;
        const char *esc = nullptr;
        switch (c) {
        case '\\': esc = "\\\\"; break;
        case '"': esc = "\\\""; break;
        case '\n': esc = "\\n"; break;
        case '\r': esc = "\\r"; break;
        case '\t': esc = "\\t"; break;
        case '\v': esc = "\\v"; break;
        default: break;
        }
        // An escape is two bytes, so a full buffer can end in a lone backslash; after false the
        // text is unusable.
        if (esc ? !PutText(buf, size, len, esc) : !Put(buf, size, len, c))
            return false;
    }
    return true;
}

// "<name> = \"<value>\"\n" with the value in the configuration's quoting.
bool PutConfigLine(char *buf, ULONG size, ULONG &len, const char *name, const char *value)
{
    return PutText(buf, size, len, name) && PutText(buf, size, len, " = \"") &&
           PutConfigQuoted(buf, size, len, value) && PutText(buf, size, len, "\"\n");
}

ULONG ConfigLineLength(const char *name, const char *value)
{
    ULONG n = static_cast<ULONG>(strlen(name)) + 6; // ' = "', '"' and the line break
    // The characters counted double must match the switch in PutConfigQuoted, or the length comes
    // out wrong.
    for (const char *p = value; *p; p++)
        n += (*p == '\\' || *p == '"' || *p == '\n' || *p == '\r' || *p == '\t' || *p == '\v') ? 2 : 1;
    return n;
}
