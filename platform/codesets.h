// codesets.library version 6: character sets and conversions.
//
// On Linux this sits on iconv: any character set that iconv knows by name
// can be found.  The system's default character set is UTF-8 (the
// character set of the window system and the terminal), so that is what
// CodesetsFindA(NULL, ...) yields.
#pragma once

#include "types.h"

struct codeset {
    const char *name; // iconv's name of the character set
};

#define CSA_Base (TAG_USER + 0x12000)
#define CSA_CodesetsList (CSA_Base + 1)
#define CSA_SourceCodeset (CSA_Base + 2) // struct codeset *
#define CSA_DestCodeset (CSA_Base + 3)   // struct codeset *
#define CSA_Source (CSA_Base + 4)        // CONST_STRPTR, zero-terminated
#define CSA_SourceLen (CSA_Base + 5)     // ULONG, bytes of CSA_Source
#define CSA_DestLenPtr (CSA_Base + 6)    // ULONG *, receives the length
#define CSA_FallbackToDefault (CSA_Base + 7) // BOOL, default TRUE

// The character set of that name (case does not matter); null when iconv
// does not know it.  With a null name: the system's default character set.
// With CSA_FallbackToDefault TRUE (the default) an unknown name yields the
// default character set instead of null.
struct codeset *CodesetsFindA(CONST_STRPTR name, const TagItem *tags);
template <typename... A>
inline struct codeset *CodesetsFind(CONST_STRPTR name, A... tags)
{
    TagArray<A...> t(tags...);
    return CodesetsFindA(name, t.items());
}

// Converts CSA_Source from CSA_SourceCodeset to CSA_DestCodeset into a new
// zero-terminated string, released with CodesetsFreeA.  A character that
// cannot be converted becomes '?'; an invalid byte sequence is a failure.
// Returns null when a tag is missing, the source is null or the
// conversion fails; *CSA_DestLenPtr is then 0.
STRPTR CodesetsConvertStrA(const TagItem *tags);
template <typename... A>
inline STRPTR CodesetsConvertStr(A... tags)
{
    TagArray<A...> t(tags...);
    return CodesetsConvertStrA(t.items());
}

void CodesetsFreeA(APTR obj, const TagItem *tags); // null is ignored
