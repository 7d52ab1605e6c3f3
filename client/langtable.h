// The table of target languages: parallel arrays of labels and codes,
// ended by an empty slot.
#pragma once

#include "../platform/types.h"

#define LANG_MAXROWS 250 // the service lists 106 target languages today

enum LangNum : uint32_t { LANG_FIRST = 0 };

extern const char *mLangLabels[LANG_MAXROWS + 1];
extern const char *mLangIntern[LANG_MAXROWS + 1];
extern LONG mObj;
extern UBYTE gb_defnum; // 8 bits index every one of the LANG_MAXROWS rows

// The language collection: the JSON walk hands it every string value it
// meets; it reads mLastKey to tell a code ("language") from a label
// ("name") and fills row mObj.  Rows past LANG_MAXROWS are counted in
// mLangDropped and left out; the end slot is never written here.
void LangCollectString(const char *text);
extern LONG mLangDropped;
