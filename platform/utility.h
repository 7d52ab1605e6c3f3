// utility.library: strings, bounded formatting and tag lists.
//
// On Linux these are plain C library work.  Case is folded for ASCII
// letters only: the system's character set is UTF-8 here, and a byte of a
// multi-byte character compares as it stands.
#pragma once

#include "types.h"

// Copies at most size-1 bytes of src into dst and always terminates it
// (nothing is written when size is 0).  Returns strlen(src), so a result
// >= size means the copy was cut.  A null dst or src returns 0.
ULONG Strlcpy(STRPTR dst, CONST_STRPTR src, ULONG size);

// Compares two texts ignoring ASCII case: <0, 0 or >0.  A null text sorts
// before every other text.
LONG Stricmp(CONST_STRPTR a, CONST_STRPTR b);

// As Stricmp, over at most n bytes.
LONG Strnicmp(CONST_STRPTR a, CONST_STRPTR b, LONG n);

// Length of a text in bytes; 0 for a null text.
ULONG Strlen(CONST_STRPTR s);

// Formats like vsnprintf into at most size-1 bytes and always terminates
// (nothing is written when size is 0 or buf is null).  Returns the length
// the whole text would have, as vsnprintf does.  Note: on Linux "%ld"
// expects a 64-bit long; callers pass (long) values.
LONG SNPrintf(STRPTR buf, LONG size, CONST_STRPTR fmt, ...)
    __attribute__((format(printf, 3, 4)));

// The data of the first item with this tag in the list (TAG_IGNORE,
// TAG_MORE and TAG_SKIP are followed), or def when the tag is absent or the
// list is null.
uintptr_t GetTagData(Tag tag, uintptr_t def, const TagItem *list);

// The item with this tag, or null; follows TAG_MORE/TAG_SKIP/TAG_IGNORE.
TagItem *FindTagItem(Tag tag, const TagItem *list);
