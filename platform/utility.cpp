// utility.library on the C library.
#include "utility.h"
#include "sys/utility_sys.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Takes an unsigned byte so that bytes from 0x80 up stay positive and sort after ASCII; 'A' (65)
// becomes 97, everything outside A-Z comes back unchanged, whatever the locale.
inline int FoldAscii(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

} // namespace

ULONG Strlcpy(STRPTR dst, CONST_STRPTR src, ULONG size)
{
    if (!dst || !src)
        return 0;
    size_t len = strlen(src);
    // Without this guard size - 1 would wrap to 0xFFFFFFFF for size 0. With size 4 and "abcdef", n
    // is 3, dst gets "abc" and the result is 6.
    if (size > 0) {
        // Cut rule: at most size-1 bytes, then the terminator.
        size_t n = len < size - 1 ? len : size - 1;
        memcpy(dst, src, n);
        dst[n] = '\0';
    }
    return static_cast<ULONG>(len);
}

LONG Strnicmp(CONST_STRPTR a, CONST_STRPTR b, LONG n)
{
    if (n <= 0)
        return 0;
    // Two nulls give 0, a null a alone -1, a null b alone 1.
    if (!a || !b)
        return (a ? 1 : 0) - (b ? 1 : 0);
    for (LONG i = 0; i < n; i++) {
        int ca = FoldAscii(static_cast<unsigned char>(a[i]));
        int cb = FoldAscii(static_cast<unsigned char>(b[i]));
        if (ca != cb)
            return ca - cb;
        // Both bytes are equal here, so a zero ends both texts; reading on would pass their
        // terminators.
        if (ca == 0)
            break;
    }
    return 0;
}

LONG Stricmp(CONST_STRPTR a, CONST_STRPTR b)
{
    if (!a || !b)
        return (a ? 1 : 0) - (b ? 1 : 0);
    for (;; a++, b++) {
        int ca = FoldAscii(static_cast<unsigned char>(*a));
        int cb = FoldAscii(static_cast<unsigned char>(*b));
        if (ca != cb)
            return ca - cb;
        if (ca == 0)
            return 0;
    }
}

ULONG Strlen(CONST_STRPTR s)
{
    return s ? static_cast<ULONG>(strlen(s)) : 0;
}

LONG SNPrintf(STRPTR buf, LONG size, CONST_STRPTR fmt, ...)
{
    if (!fmt)
        return 0;
    va_list ap;
    va_start(ap, fmt);
    // Cut rule: vsnprintf stores at most size-1 bytes and the terminator.
    int n = (buf && size > 0) ? vsnprintf(buf, static_cast<size_t>(size), fmt, ap)
                              : vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    return n;
}

TagItem *FindTagItem(Tag tag, const TagItem *list)
{
    const TagItem *rest = list;
    while (const TagItem *t = UtilitySysNextTag(rest)) {
        // The first match wins over later duplicates.
        if (t->ti_Tag == tag)
            return const_cast<TagItem *>(t);
    }
    return nullptr;
}

uintptr_t GetTagData(Tag tag, uintptr_t def, const TagItem *list)
{
    const TagItem *t = FindTagItem(tag, list);
    // An item that is present with data 0 yields 0, not def.
    return t ? t->ti_Data : def;
}
