// The cut and count rules of utf8text.h.
#include "utf8text.h"

#include <cstring>

namespace {

bool Continues(unsigned char c) { return (c & 0xC0) == 0x80; }

// Bytes of the character that lead begins; 1 for a byte that begins none.
size_t SequenceLength(unsigned char lead)
{
    if (lead >= 0xF0 && lead <= 0xF7)
        return 4;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xC0 && lead <= 0xDF)
        return 2;
    return 1;
}

} // namespace

size_t Utf8FitLength(const char *src, size_t n, size_t room)
{
    if (n <= room)
        return n;
    if (room == 0)
        return 0;
    // The first byte of the last character that starts before room: at
    // most three continuation bytes stand behind it.
    size_t start = room - 1;
    for (int back = 0; back < 3 && start > 0 && Continues(static_cast<unsigned char>(src[start]));
         back++)
        start--;
    unsigned char lead = static_cast<unsigned char>(src[start]);
    if (!Continues(lead) && start + SequenceLength(lead) > room)
        return start;
    return room;
}

void Utf8CopyWhole(char *out, size_t size, const char *src, size_t n)
{
    if (!out || size == 0)
        return;
    size_t keep = src ? Utf8FitLength(src, n, size - 1) : 0;
    if (keep)
        std::memmove(out, src, keep);
    out[keep] = '\0';
}

size_t Utf8Chars(const char *s)
{
    size_t count = 0;
    for (; s && *s; s++)
        if (!Continues(static_cast<unsigned char>(*s)))
            count++;
    return count;
}

size_t Utf8CharsBytes(const char *s, size_t chars)
{
    size_t at = 0, count = 0;
    for (; s && s[at]; at++) {
        if (!Continues(static_cast<unsigned char>(s[at])) && count++ == chars)
            break;
    }
    return at;
}
