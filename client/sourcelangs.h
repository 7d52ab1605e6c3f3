// The source languages the window offers: row 0 "Automatisch erkennen"
// (no code: the service detects the language), then the service's source
// languages (POST /v2/languages with type=source), in its order.  Until
// a list has come the rows are built in (the built-in target languages'
// codes); the last list that came is kept in KEPT_SOURCELANGS and shown
// at the next start until the service's list comes.
#pragma once

#include "../platform/types.h"
#include "langtable.h"

#define SOURCE_AUTO_ROW 0
// Row 0 and at most LANG_MAXROWS languages, and the end slot.
extern const char *mSourceLabels[LANG_MAXROWS + 2];
extern const char *mSourceIntern[LANG_MAXROWS + 2]; // row 0: ""
#define KEPT_SOURCELANGS "CACHE:sourcelangs.json"

// Replaces the language rows with those of a source list reply (a JSON
// array of {"language","name"}); false, with the rows as they were, when
// it holds no language.  The texts stay valid for the whole run.
bool TakeSourceList(const char *json, ULONG len);
// The kept list into the rows; true when there was a usable one.
bool LoadKeptSourceLanguages();
// The row of code (any case) among the languages, or -1.
LONG SourceRowOf(const char *code);
