// The remembered target language (see lastlang.h).
#include "lastlang.h"

#include "../base/globals.h"
#include "../client/langtable.h"
#include "../client/sourcelangs.h"
#include "../platform/chooser.h"
#include "../platform/dos.h"
#include "../platform/utility.h"

// A longer value, or one that is no code of the service
// (IsLanguageCode), was not written here.
#define LASTLANG_MAXCODE LANG_CODE_MAX
#define LASTLANG_VAR "ENVARC:LAST_LANGUAGE"
#define LASTSOURCE_VAR "ENVARC:LAST_SOURCE_LANGUAGE"
#define RECENT_VAR "ENVARC:RECENT_LANGUAGES"
// The longest value kept: the codes, a blank between two, a line break.
#define RECENT_MAXVALUE (RECENT_LANGUAGES_MAX * (LASTLANG_MAXCODE + 1))
// What LAST_SOURCE_LANGUAGE holds for "Automatisch erkennen": no code
// of the service, so it names no row.
#define LASTSOURCE_AUTO "AUTO"

// Whether DEFAULT_LANGUAGE chose gb_defnum: the collection sets it only
// for a name of the service's list, equal to the setting in any case.
static bool DefaultApplies()
{
    if (gb_defaultlangtxt[0] == '\0')
        return false;
    for (LONG i = 0; i < mObj && mLangLabels[i]; i++)
        if (Stricmp(mLangLabels[i], gb_defaultlangtxt) == 0)
            return true;
    return false;
}

// The code a variable keeps (one code and a line break), into buf
// (LASTLANG_MAXCODE + 3 bytes); false when it keeps none.  Read whole
// (binary).  Cut rule: GetVar keeps at most size - 1 bytes, one more than
// a code and its line break take, so a longer value shows as too long
// instead of being cut into a code.
static bool KeptCode(const char *var, char *buf, LONG size)
{
    LONG len = GetVar(var, buf, size, GVF_GLOBAL_ONLY | GVF_BINARY_VAR | GVF_NO_LINKS);
    if (len > 0 && buf[len - 1] == '\n')
        buf[--len] = '\0';
    return IsLanguageCode(buf, len);
}

// Keeps code and a line break in var; a code it is not is not kept.
static void KeepCode(const char *var, const char *code)
{
    LONG len = static_cast<LONG>(Strlen(code));
    if (!IsLanguageCode(code, len))
        return;
    // The code (at most LASTLANG_MAXCODE bytes, checked above, so the copy
    // never cuts) and a line break.
    char value[LASTLANG_MAXCODE + 2];
    Strlcpy(value, code, sizeof value);
    value[len] = '\n';
    value[len + 1] = '\0';
    SetVar(var, value, len + 1, GVF_GLOBAL_ONLY | GVF_SAVE_VAR);
}

ULONG StartLanguageRow()
{
    // TO of a shell start presets this run's choice, before all else.
    LONG to = gb_ToLang[0] ? TargetRowOf(gb_ToLang) : -1;
    if (to >= 0)
        return static_cast<ULONG>(to);
    if (DefaultApplies())
        return gb_defnum;
    char buf[LASTLANG_MAXCODE + 3];
    if (!KeptCode(LASTLANG_VAR, buf, sizeof buf))
        return gb_defnum;
    LONG kept = TargetRowOf(buf);
    return kept >= 0 ? static_cast<ULONG>(kept) : gb_defnum;
}

// The code of the target row the chooser shows, as the service gave it,
// or null: only a row of the table.
static const char *ChosenCode(struct Object *chooser)
{
    uintptr_t row = ~static_cast<uintptr_t>(0);
    GetAttr(CHOOSER_Selected, chooser, &row);
    ULONG rows = 0;
    while (rows < LANG_MAXROWS && mLangLabels[rows])
        rows++;
    return row < rows ? mLangIntern[row] : nullptr;
}

void RememberTargetLanguage(struct Object *chooser)
{
    if (const char *code = ChosenCode(chooser))
        KeepCode(LASTLANG_VAR, code);
}

ULONG StartSourceRow()
{
    // FROM of a shell start presets this run's choice.
    LONG row = SourceRowOf(gb_FromLang);
    if (row > 0)
        return static_cast<ULONG>(row);
    char buf[LASTLANG_MAXCODE + 3];
    if (KeptCode(LASTSOURCE_VAR, buf, sizeof buf) && (row = SourceRowOf(buf)) > 0)
        return static_cast<ULONG>(row);
    return SOURCE_AUTO_ROW;
}

void RememberSourceLanguage(struct Object *chooser)
{
    uintptr_t row = 0;
    GetAttr(CHOOSER_Selected, chooser, &row);
    ULONG rows = 0;
    while (rows < LANG_MAXROWS + 1 && mSourceLabels[rows])
        rows++;
    if (row >= rows)
        return;
    KeepCode(LASTSOURCE_VAR, row == SOURCE_AUTO_ROW ? LASTSOURCE_AUTO : mSourceIntern[row]);
}

// This run's recent codes, the latest first (each one IsLanguageCode).
static char sRecent[RECENT_LANGUAGES_MAX][LASTLANG_MAXCODE + 1];
static int sRecentCount;

void LoadRecentLanguages()
{
    sRecentCount = 0;
    // Cut rule: GetVar keeps at most size - 1 bytes, one more than the
    // longest value, so a longer one shows as too long and is not cut.
    char buf[RECENT_MAXVALUE + 2];
    LONG len = GetVar(RECENT_VAR, buf, sizeof buf, GVF_GLOBAL_ONLY | GVF_BINARY_VAR | GVF_NO_LINKS);
    if (len <= 0 || len > RECENT_MAXVALUE)
        return;
    if (buf[len - 1] == '\n')
        buf[--len] = '\0';
    char codes[RECENT_LANGUAGES_MAX][LASTLANG_MAXCODE + 1];
    int n = 0;
    for (LONG at = 0; at <= len;) {
        LONG end = at;
        while (end < len && buf[end] != ' ')
            end++;
        if (n == RECENT_LANGUAGES_MAX || !IsLanguageCode(buf + at, end - at))
            return; // more than three, two blanks, or no code: none of it
        // At most LASTLANG_MAXCODE bytes (IsLanguageCode): the copy never cuts.
        Strlcpy(codes[n], buf + at, static_cast<ULONG>(end - at + 1));
        n++;
        at = end + 1;
    }
    for (int i = 0; i < n; i++) {
        bool twice = false;
        for (int j = 0; j < sRecentCount; j++)
            twice = twice || Stricmp(sRecent[j], codes[i]) == 0;
        if (!twice)
            Strlcpy(sRecent[sRecentCount++], codes[i], sizeof sRecent[0]);
    }
}

void RecentLanguageRows(LONG rows[RECENT_LANGUAGES_MAX + 1])
{
    int n = 0;
    for (int k = 0; k < sRecentCount; k++)
        if ((rows[n] = TargetRowOf(sRecent[k])) >= 0)
            n++;
    rows[n] = -1;
}

void RememberRecentLanguage(struct Object *chooser)
{
    const char *code = ChosenCode(chooser);
    if (!code || !IsLanguageCode(code, static_cast<LONG>(Strlen(code))))
        return;
    int keep = 0; // the old ones after the new, without it
    char old[RECENT_LANGUAGES_MAX][LASTLANG_MAXCODE + 1];
    for (int i = 0; i < sRecentCount; i++)
        if (Stricmp(sRecent[i], code) != 0 && keep < RECENT_LANGUAGES_MAX - 1)
            Strlcpy(old[keep++], sRecent[i], sizeof old[0]);
    Strlcpy(sRecent[0], code, sizeof sRecent[0]);
    for (int i = 0; i < keep; i++)
        Strlcpy(sRecent[i + 1], old[i], sizeof sRecent[0]);
    sRecentCount = keep + 1;
    // The codes, a blank between two, a line break: RECENT_MAXVALUE bytes
    // at most, so the buffer never cuts.
    char value[RECENT_MAXVALUE + 1];
    ULONG at = 0;
    for (int i = 0; i < sRecentCount; i++)
        at += static_cast<ULONG>(SNPrintf(value + at, static_cast<LONG>(sizeof value - at), "%s%s", sRecent[i],
                                          i + 1 < sRecentCount ? " " : "\n"));
    SetVar(RECENT_VAR, value, static_cast<LONG>(at), GVF_GLOBAL_ONLY | GVF_SAVE_VAR);
}
