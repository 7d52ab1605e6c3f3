// The table of target languages: parallel arrays of labels and codes,
// ended by an empty slot.
#pragma once

#include "../platform/types.h"

#define LANG_MAXROWS 250 // the service lists 106 target languages today
// The longest label a row keeps, in characters: a longer name from the
// service is cut at a character boundary when it is collected (the
// longest real name has some 30).
#define LANG_LABEL_MAX_CHARS 256

enum LangNum : uint32_t { LANG_FIRST = 0 };

extern const char *mLangLabels[LANG_MAXROWS + 1];
extern const char *mLangIntern[LANG_MAXROWS + 1];
// Whether the row's language takes a formality (the list's
// "supports_formality"); false for a row whose entry does not say so.
extern bool mLangFormality[LANG_MAXROWS + 1];
extern LONG mObj;
extern UBYTE gb_defnum; // 8 bits index every one of the LANG_MAXROWS rows
// The longest code of the service ("PT-BR", "ZH-HANT" are the long ones).
#define LANG_CODE_MAX 15
// Whether the len bytes at s are a code of the service: letters, digits
// and '-', 1 to LANG_CODE_MAX of them (a settings value or a kept one is
// judged by it before it names a language).
bool IsLanguageCode(const char *s, LONG len);
// The row of code (any case) in the table, -1 when it has none.
LONG TargetRowOf(const char *code);

// The language collection, as the user of the JSON walk: each object of
// the document is one entry, and its row comes from its own members, the
// code from "language" and the label from "name" (each a string that is
// the member's value itself; keys compared with case), in whichever
// order they stand; a label longer than LANG_LABEL_MAX_CHARS characters
// is cut to them (the row then holds a copy that lives as long as the
// table may).  An object that lacks either adds no row; nor does
// one whose name is hidden (it occurs in gb_hiddenlangtxt).  A name equal
// to gb_defaultlangtxt (case ignored) makes its row gb_defnum.  Rows are
// added at mObj when their object ends; rows past LANG_MAXROWS are counted
// in mLangDropped and left out; the end slot is never written here.  The
// object lines of the dump show mObj + 1.  dump: the walk's debug dump.
// The walk must be run to its end with the same user (the collection
// keeps which objects are open).
struct JsonWalkUser;
const JsonWalkUser *LangCollection(bool dump);
extern LONG mLangDropped;
// The entries of the last walk that had both a code and a name, hidden
// and dropped ones too: whether the document was a list of languages at
// all.
extern LONG mLangSeen;
