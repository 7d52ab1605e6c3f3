// codesets.library over iconv.
//
// A conversion goes in two steps: source -> UTF-32 (an invalid byte
// sequence fails the whole conversion), then UTF-32 -> destination one
// character at a time, where a character the destination lacks becomes
// '?'.  iconv reports both faults as EILSEQ, so only the split tells them
// apart.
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

// Caller holds g_lock.
codeset *Lookup(const std::string &key)
{
    auto &cache = Cache();
    auto it = cache.find(key);
    if (it != cache.end())
        return &it->second.cs;
    if (!IconvKnows(key))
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

    // Four zero bytes end the text in any character set, UTF-32 included.
    char *out = static_cast<char *>(malloc(result.size() + 4));
    if (!out)
        return nullptr;
    memcpy(out, result.data(), result.size());
    memset(out + result.size(), 0, 4);
    if (lenPtr)
        *lenPtr = static_cast<ULONG>(result.size());
    return out;
}

void CodesetsFreeA(APTR obj, const TagItem *)
{
    free(obj);
}
