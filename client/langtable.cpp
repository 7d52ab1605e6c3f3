// The language table and the language collection.
#include "langtable.h"

#include <cstring>
#include <list>
#include <string>
#include <vector>

#include "../base/globals.h"
#include "../base/utf8text.h"
#include "../json/jsonwalk.h"
#include "../platform/dos.h"
#include "../platform/utility.h"

// Built-in rows, used until the service's list has been collected.  The
// labels are UTF-8, the system's character set here.
const char *mLangLabels[LANG_MAXROWS + 1] = {
    "English (Englisch)",     "German (Deutsch)",     "Italian (Italienisch)",
    "French (Französisch)",   "Czech (Tschechisch)",  "Danish (Dänisch)",
    "Spanish (Spanisch)",     "Polish (Polnisch)",    "Swedish (Schwedisch)",
    "Dutch (Niederländisch)", "Hungarian (Ungarisch)", "Slovenian (Slovenisch)",
};
const char *mLangIntern[LANG_MAXROWS + 1] = {
    "EN", "DE", "IT", "FR", "CS", "DA", "ES", "PL", "SV", "NL", "HU", "SL",
};
// The built-in rows' languages that take a formality: German, Italian,
// French, Spanish, Polish and Dutch.
bool mLangFormality[LANG_MAXROWS + 1] = {false, true,  true,  true,  false, false,
                                         true,  true,  false, true,  false, false};
LONG mObj = 0;
UBYTE gb_defnum = 0;
LONG mLangDropped = 0;
LONG mLangSeen = 0;

bool IsLanguageCode(const char *s, LONG len)
{
    if (len < 1 || len > LANG_CODE_MAX)
        return false;
    for (LONG i = 0; i < len; i++) {
        char c = s[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '-'))
            return false;
    }
    return true;
}

LONG TargetRowOf(const char *code)
{
    for (LONG i = 0; i < LANG_MAXROWS && mLangLabels[i]; i++)
        if (mLangIntern[i] && Stricmp(mLangIntern[i], code) == 0)
            return i;
    return -1;
}

namespace {

// One open object of the walk: the entry's code and label so far.
struct OpenEntry {
    const char *code = nullptr;
    const char *label = nullptr;
    bool formality = false;
};

// The objects the walk is in, innermost last.  Only the walk's own calls
// change it; it is empty between walks.
std::vector<OpenEntry> sOpen;

long EntryBegins(void *)
{
    sOpen.emplace_back();
    return static_cast<long>(mObj) + 1;
}

void AddRow(const char *code, const char *label, bool formality)
{
    if (strstr(gb_hiddenlangtxt, label))
        return; // hidden: no row
    if (mObj >= LANG_MAXROWS) {
        mLangDropped++;
        return;
    }
    if (Stricmp(gb_defaultlangtxt, label) == 0)
        gb_defnum = static_cast<UBYTE>(mObj);
    mLangIntern[mObj] = code;
    mLangLabels[mObj] = label;
    mLangFormality[mObj] = formality;
    mObj++;
}

void EntryEnds(void *)
{
    if (sOpen.empty())
        return;
    OpenEntry e = sOpen.back();
    sOpen.pop_back();
    if (e.code && e.label) {
        mLangSeen++;
        AddRow(e.code, e.label, e.formality);
    }
}

// The cut copies of labels longer than LANG_LABEL_MAX_CHARS: rows point
// into them as into the parsed document.  A list, so that a copy stays
// where it is while others go; one no row points to any longer is
// released when the next walk begins (a run walks once; tests and the
// fuzz target many times).
std::list<std::string> sCutLabels;

void ReleaseUnusedCutLabels()
{
    for (auto it = sCutLabels.begin(); it != sCutLabels.end();) {
        bool used = false;
        for (int i = 0; i <= LANG_MAXROWS && !used; i++)
            used = mLangLabels[i] == it->c_str();
        it = used ? std::next(it) : sCutLabels.erase(it);
    }
}

// The label as a row keeps it: as it stands in the document, or cut.
const char *BoundedLabel(const char *label)
{
    size_t keep = Utf8CharsBytes(label, LANG_LABEL_MAX_CHARS);
    if (label[keep] == '\0')
        return label;
    sCutLabels.emplace_back(label, keep);
    return sCutLabels.back().c_str();
}

void EntryString(void *, const char *key, const char *value, bool member)
{
    if (!member || !key || !value || sOpen.empty())
        return;
    if (strcmp(key, "language") == 0)
        sOpen.back().code = value;
    else if (strcmp(key, "name") == 0)
        sOpen.back().label = BoundedLabel(value);
}

void EntryBoolean(void *, const char *key, bool value, bool member)
{
    if (member && key && !sOpen.empty() && strcmp(key, "supports_formality") == 0)
        sOpen.back().formality = value;
}

} // namespace

const JsonWalkUser *LangCollection(bool dump)
{
    static JsonWalkUser user;
    user = {dump, EntryBegins, EntryEnds, EntryString, nullptr, EntryBoolean};
    sOpen.clear();
    ReleaseUnusedCutLabels();
    mLangSeen = 0;
    return &user;
}
