// The language table and the language collection.
#include "langtable.h"

#include <cstring>

#include "../app/globals.h"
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
LONG mObj = 0;
UBYTE gb_defnum = 0;
LONG mLangDropped = 0;

void LangCollectString(const char *text)
{
    if (!text || !mLastKey)
        return;
    if (strcmp(mLastKey, "language") == 0) {
        // The code waits in row mObj for its name.  Slot LANG_MAXROWS is
        // the end slot and is never written here.
        if (mObj < LANG_MAXROWS)
            mLangIntern[mObj] = text;
        return;
    }
    if (strcmp(mLastKey, "name") != 0)
        return;
    if (strstr(gb_hiddenlangtxt, text))
        return; // hidden: no row; its code is overwritten by the next one
    if (mObj >= LANG_MAXROWS) {
        mLangDropped++;
        return;
    }
    if (Stricmp(gb_defaultlangtxt, text) == 0)
        gb_defnum = static_cast<UBYTE>(mObj);
    mLangLabels[mObj] = text;
    mObj++;
}
