// How a text is written into curl's command line.
#include "encoding.h"

// FormEncodedLength and FormEncode share this test, so the measured length matches what is
// written. The unsigned type keeps UTF-8 bytes from 128 up from counting as below 32.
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
    // Each half of the byte picks one digit: '+' is 0x2B, so 2 and 11 give "%2B".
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
    // Starts at 2 for the enclosing quotes: a*b needs 2 + 1 + 2 + 1 = 6.
    ULONG need = 2;
    for (const char *p = text; *p; p++)
        need += (*p == '*' || *p == '"' || *p == '\n') ? 2 : 1;
    // A null dst only measures. Equality is refused because the terminator takes one more byte: a
    // need of 6 requires size 7.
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
