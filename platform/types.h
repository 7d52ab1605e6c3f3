// Basic types and tag lists shared by every header of the platform layer.
//
// The program was written for a 32-bit system where a pointer fits into a
// ULONG.  On 64-bit Linux it does not, so every slot that may carry a
// pointer (tag data, argument slots, method arguments) is uintptr_t wide.
// Plain numbers keep their 32-bit types.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

typedef uint32_t ULONG;
typedef int32_t LONG;
typedef uint16_t UWORD;
typedef int16_t WORD;
typedef uint8_t UBYTE;
typedef int16_t BOOL;
typedef char *STRPTR;
typedef const char *CONST_STRPTR;
typedef void *APTR;
typedef const void *CONST_APTR;

// A file handle or a directory lock; 0 means "none".
typedef intptr_t BPTR;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// ---- tag lists ----------------------------------------------------------
typedef uintptr_t Tag;

struct TagItem {
    Tag ti_Tag;
    uintptr_t ti_Data;
};

#define TAG_DONE 0
#define TAG_END 0
#define TAG_IGNORE 1
#define TAG_MORE 2
#define TAG_SKIP 3
#define TAG_USER 0x80000000UL

// The variadic "...Tags" calls below are templates: each argument is
// widened to uintptr_t and the arguments are laid out as a TagItem array,
// which is handed to the call's TagItem* form.  The caller ends the list
// with TAG_DONE as on the platform; one extra zero is appended so that an
// odd-length list still ends on a TAG_DONE pair.
template <typename T>
inline uintptr_t TagValue(T v)
{
    if constexpr (std::is_null_pointer_v<T>)
        return 0;
    else if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<uintptr_t>(v);
    else if constexpr (std::is_enum_v<T>)
        return static_cast<uintptr_t>(static_cast<std::underlying_type_t<T>>(v));
    else
        return static_cast<uintptr_t>(v);
}

template <typename... A>
struct TagArray {
    static constexpr size_t kWords = sizeof...(A) + 2;
    uintptr_t v[kWords];
    TagItem t[kWords / 2 + 1];
    explicit TagArray(A... a) : v{TagValue(a)..., 0, 0}
    {
        for (size_t i = 0; i < kWords / 2 + 1; i++) {
            t[i].ti_Tag = 2 * i < kWords ? v[2 * i] : 0;
            t[i].ti_Data = 2 * i + 1 < kWords ? v[2 * i + 1] : 0;
        }
    }
    TagItem *items() { return t; }
    // The words as given, for method messages (method ID first).
    uintptr_t *words() { return v; }
};
