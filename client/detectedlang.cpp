// The detected language: from the code the service detected to the label
// the window shows.
#include "mytranslate.h"

#include <cstring>

#include "../base/utf8text.h"
#include "../platform/utility.h"

// The label of the detected code: the row whose code it is (case
// ignored), else the first row whose code is the detected code followed
// by '-' (the service detects "EN" and lists "EN-GB"), whose label is then
// shown without its variant in parentheses ("English (British)" gives
// "English").  Cut rule: mDetectedLang keeps at most 29 bytes, never half
// a UTF-8 character.
void myTranslate::InternSetLang(const char *code)
{
    mDetectedLang[0] = '\0';
    mDetectedCode[0] = '\0';
    if (!code || !*code)
        return;
    // The code as the service gave it, when it is one (the swap takes it).
    static const char kCodeChars[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-";
    if (strlen(code) < sizeof mDetectedCode && strspn(code, kCodeChars) == strlen(code))
        Strlcpy(mDetectedCode, code, sizeof mDetectedCode);
    for (int i = 0; i < LANG_MAXROWS && mLangLabels[i]; i++) {
        if (mLangIntern[i] && Stricmp(code, mLangIntern[i]) == 0) {
            Utf8CopyWhole(mDetectedLang, sizeof mDetectedLang, mLangLabels[i],
                          strlen(mLangLabels[i]));
            return;
        }
    }
    const size_t codeLen = strlen(code);
    for (int i = 0; i < LANG_MAXROWS && mLangLabels[i]; i++) {
        const char *row = mLangIntern[i];
        if (!row || strlen(row) <= codeLen || row[codeLen] != '-' ||
            Strnicmp(code, row, static_cast<LONG>(codeLen)) != 0)
            continue;
        const char *label = mLangLabels[i];
        size_t n = strlen(label);
        const char *open = strstr(label, " (");
        for (const char *p = open; p; p = strstr(p + 1, " ("))
            open = p; // the last " (" of the label
        if (n > 0 && label[n - 1] == ')' && open && open > label)
            n = static_cast<size_t>(open - label);
        Utf8CopyWhole(mDetectedLang, sizeof mDetectedLang, label, n);
        return;
    }
}
