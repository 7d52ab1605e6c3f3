// The table of target languages: parallel arrays of labels and codes,
// ended by an empty slot.
#pragma once

#include "../platform/types.h"

#define LANG_MAXROWS 250 // the service lists 106 target languages today

enum LangNum : uint32_t { LANG_FIRST = 0 };

extern const char *mLangLabels[LANG_MAXROWS + 1];
extern const char *mLangIntern[LANG_MAXROWS + 1];
extern LONG mObj;
extern UBYTE gb_defnum;
