// The target language of the user's last pick, kept from one run to the
// next in the variable ENVARC:LAST_LANGUAGE (on Linux the file
// LAST_LANGUAGE in the settings folder, beside AUTH_KEY): the service's
// code of the language, such as "DE" or "EN-GB", and a line break.
#pragma once

#include "../platform/intuition.h"
#include "../platform/types.h"

// The row the chooser preselects at the start: the row of TO (a shell
// start's choice for this run) when the table has that code; else the
// DEFAULT_LANGUAGE row
// when that setting named a language of the collected list; otherwise the
// row whose code the variable holds; otherwise gb_defnum.  A variable
// that is missing, not a plain file, too long, or holds anything but one
// code names no row and is ignored, as is a code the table no longer has.
ULONG StartLanguageRow();

// Keeps the code of the row the chooser shows now for the next start.  A
// failure to write is not reported: the next start then preselects as if
// nothing had been kept.
void RememberTargetLanguage(struct Object *chooser);

// The source language of the user's last pick, kept beside it in
// ENVARC:LAST_SOURCE_LANGUAGE: its code, or "AUTO" for "Automatisch
// erkennen".  StartSourceRow: the row of FROM (a shell start's choice for
// this run) when the source rows have it; else the row of the kept code;
// else row 0, "Automatisch erkennen".
ULONG StartSourceRow();
void RememberSourceLanguage(struct Object *chooser);

// The target languages used most recently (a press that translated), at
// most RECENT_LANGUAGES_MAX, kept from one run to the next in
// ENVARC:RECENT_LANGUAGES: their codes, the latest first, one blank
// between two, and a line break ("DE EN-GB FR").  The chooser shows them
// first.  A value that is not a plain file, longer than three codes take,
// or holds anything but codes and single blanks is ignored whole.
#define RECENT_LANGUAGES_MAX 3
// Reads the kept list (at the start of a window run).
void LoadRecentLanguages();
// The table's rows of the kept codes, the latest first (a code the table
// does not have is left out), ended by -1: CHOOSER_FirstLabels.
void RecentLanguageRows(LONG rows[RECENT_LANGUAGES_MAX + 1]);
// Puts the language the chooser shows now first (once) and keeps the
// list; a failure to write is not reported, the list of the run follows
// all the same.
void RememberRecentLanguage(struct Object *chooser);
