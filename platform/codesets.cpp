// codesets.library over iconv.
//
// A conversion goes in two steps: source -> UTF-32 (an invalid byte
// sequence fails the whole conversion), then UTF-32 -> destination one
// character at a time, where a character the destination lacks becomes
// '?'.  iconv reports both faults as EILSEQ, so only the split tells them
// apart.  From UTF-8 to UTF-8 the text is only checked as that first step
// would check it, without iconv.
#include "codesets.h"
#include "utility.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <map>
#include <mutex>
#include <string>

namespace {

const char kInternal[] = "UTF-32LE";

std::mutex g_lock;

// Codeset objects live for the whole run, so the program may hold them:
// the cache is never destroyed (nodes of a std::map keep their address).
struct Entry {
    std::string name;
    codeset cs;
};
std::map<std::string, Entry> &Cache()
{
    static auto *cache = new std::map<std::string, Entry>;
    return *cache;
}

std::string Upper(const char *s)
{
    std::string u = s;
    for (char &c : u)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return u;
}

bool IconvKnows(const std::string &name)
{
    iconv_t a = iconv_open(kInternal, name.c_str());
    if (a == reinterpret_cast<iconv_t>(-1))
        return false;
    iconv_close(a);
    iconv_t b = iconv_open(name.c_str(), kInternal);
    if (b == reinterpret_cast<iconv_t>(-1))
        return false;
    iconv_close(b);
    return true;
}

// UTF-8 under either of glibc's names.  Every glibc knows it, and from
// UTF-8 to UTF-8 nothing is converted, only checked (Utf8Valid): no iconv
// is opened, so the program's own texts, all UTF-8, never load glibc's
// UTF-32 module (its code and two 32 KiB step buffers a conversion).
bool IsUtf8(const std::string &upper)
{
    return upper == "UTF-8" || upper == "UTF8";
}

// The well-formed sequences of more than one byte, by their lead byte:
// how many bytes follow and the range of the first of them (each further
// one is 0x80..0xbf).  The narrower ranges keep out overlong forms, the
// surrogates (U+D800..U+DFFF) and everything past U+10FFFF, as glibc's
// decoder does.
struct Utf8Lead {
    unsigned char first, last; // lead bytes
    size_t more;
    unsigned char lo, hi; // the second byte
};
const Utf8Lead kUtf8Leads[] = {
    {0xc2, 0xdf, 1, 0x80, 0xbf}, {0xe0, 0xe0, 2, 0xa0, 0xbf}, {0xe1, 0xec, 2, 0x80, 0xbf},
    {0xed, 0xed, 2, 0x80, 0x9f}, {0xee, 0xef, 2, 0x80, 0xbf}, {0xf0, 0xf0, 3, 0x90, 0xbf},
    {0xf1, 0xf3, 3, 0x80, 0xbf}, {0xf4, 0xf4, 3, 0x80, 0x8f},
};

// Whether s holds well-formed UTF-8 only, no sequence cut off.  A zero
// byte is a character like any.
bool Utf8Valid(const unsigned char *s, size_t len)
{
    size_t i = 0;
    while (i < len) {
        if (s[i] < 0x80) {
            i++;
            continue;
        }
        const Utf8Lead *lead = nullptr;
        for (const Utf8Lead &l : kUtf8Leads)
            if (s[i] >= l.first && s[i] <= l.last)
                lead = &l;
        if (!lead || len - i <= lead->more || s[i + 1] < lead->lo || s[i + 1] > lead->hi)
            return false;
        for (size_t k = 2; k <= lead->more; k++)
            if ((s[i + k] & 0xc0) != 0x80)
                return false;
        i += lead->more + 1;
    }
    return true;
}

// Caller holds g_lock.
codeset *Lookup(const std::string &key)
{
    auto &cache = Cache();
    auto it = cache.find(key);
    if (it != cache.end())
        return &it->second.cs;
    if (!IsUtf8(key) && !IconvKnows(key))
        return nullptr;
    Entry &e = cache[key];
    e.name = key;
    e.cs.name = e.name.c_str();
    return &e.cs;
}

// Runs cd over in, appending to out.  When lenient, an input unit the
// destination cannot take (EILSEQ) is replaced by `replacement` and skipped
// by `unit` bytes.  False on an invalid or cut-off input.
bool Convert(iconv_t cd, const char *in, size_t inLen, std::string &out, bool lenient,
             const std::string &replacement, size_t unit)
{
    char *ip = const_cast<char *>(in);
    size_t left = inLen;
    char buf[4096];
    for (;;) {
        char *op = buf;
        size_t room = sizeof buf;
        size_t r = left ? iconv(cd, &ip, &left, &op, &room) : iconv(cd, nullptr, nullptr, &op, &room);
        out.append(buf, static_cast<size_t>(op - buf));
        if (r != static_cast<size_t>(-1)) {
            if (left == 0) {
                if (ip == nullptr)
                    return true;
                // Flush the shift state of a stateful destination.
                ip = nullptr;
                continue;
            }
            continue;
        }
        if (errno == E2BIG)
            continue;
        if (errno == EILSEQ && lenient && left >= unit) {
            out += replacement;
            ip += unit;
            left -= unit;
            continue;
        }
        return false;
    }
}

// The converted text as the caller frees it (CodesetsFreeA).
STRPTR Finish(const char *text, size_t size, ULONG *lenPtr)
{
    // Four zero bytes end the text in any character set, UTF-32 included.
    char *out = static_cast<char *>(malloc(size + 4));
    if (!out)
        return nullptr;
    memcpy(out, text, size);
    memset(out + size, 0, 4);
    if (lenPtr)
        *lenPtr = static_cast<ULONG>(size);
    return out;
}

} // namespace

struct codeset *CodesetsFindA(CONST_STRPTR name, const TagItem *tags)
{
    std::lock_guard<std::mutex> g(g_lock);
    codeset *def = Lookup("UTF-8");
    if (!name)
        return def;
    codeset *cs = Lookup(Upper(name));
    if (!cs && GetTagData(CSA_FallbackToDefault, TRUE, tags))
        return def;
    return cs;
}

STRPTR CodesetsConvertStrA(const TagItem *tags)
{
    ULONG *lenPtr = reinterpret_cast<ULONG *>(GetTagData(CSA_DestLenPtr, 0, tags));
    if (lenPtr)
        *lenPtr = 0;
    auto *src = reinterpret_cast<codeset *>(GetTagData(CSA_SourceCodeset, 0, tags));
    auto *dst = reinterpret_cast<codeset *>(GetTagData(CSA_DestCodeset, 0, tags));
    auto *text = reinterpret_cast<const char *>(GetTagData(CSA_Source, 0, tags));
    if (!src || !dst || !text || !src->name || !dst->name)
        return nullptr;
    size_t len = FindTagItem(CSA_SourceLen, tags)
                     ? static_cast<size_t>(GetTagData(CSA_SourceLen, 0, tags))
                     : strlen(text);

    if (IsUtf8(src->name) && IsUtf8(dst->name))
        return Utf8Valid(reinterpret_cast<const unsigned char *>(text), len)
                   ? Finish(text, len, lenPtr)
                   : nullptr;

    iconv_t toInternal = iconv_open(kInternal, src->name);
    if (toInternal == reinterpret_cast<iconv_t>(-1))
        return nullptr;
    std::string wide;
    bool ok = Convert(toInternal, text, len, wide, false, "", 0);
    iconv_close(toInternal);
    if (!ok)
        return nullptr;

    iconv_t fromInternal = iconv_open(dst->name, kInternal);
    if (fromInternal == reinterpret_cast<iconv_t>(-1))
        return nullptr;
    std::string question;
    const char q[4] = {'?', 0, 0, 0};
    if (!Convert(fromInternal, q, sizeof q, question, false, "", 0))
        question = "?";
    iconv(fromInternal, nullptr, nullptr, nullptr, nullptr); // back to the initial state
    std::string result;
    ok = Convert(fromInternal, wide.data(), wide.size(), result, true, question, 4);
    iconv_close(fromInternal);
    if (!ok)
        return nullptr;
    return Finish(result.data(), result.size(), lenPtr);
}

void CodesetsFreeA(APTR obj, const TagItem *)
{
    free(obj);
}
