// Internal: the walk of a tag list, for utility's lookups and for the
// window classes, which read every tag of a list.  Not for the program.
// Inline, so that the window-class module has it without a call into
// the program.
#pragma once

#include "../types.h"

// The next item of the list at t that is not one of the list's own
// control items, and t moved past it; null at TAG_DONE or when t is null.
// TAG_IGNORE items are passed over, TAG_MORE goes on in the list its data
// points to, TAG_SKIP passes over itself and the number of items its
// data gives.
inline const TagItem *UtilitySysNextTag(const TagItem *&t)
{
    while (t) {
        switch (t->ti_Tag) {
        case TAG_DONE:
            return nullptr;
        case TAG_IGNORE:
            t++;
            break;
        case TAG_MORE:
            t = reinterpret_cast<const TagItem *>(t->ti_Data);
            break;
        case TAG_SKIP:
            t += 1 + t->ti_Data;
            break;
        default:
            return t++;
        }
    }
    return nullptr;
}
