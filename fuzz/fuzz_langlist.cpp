// The language-list collection over a parsed document: the input is
// parsed by jansson (as the request does with "t:languages"), walked by
// print_json_aux from depth 0, which hands every string to the collection,
// and the table is ended as ParseJsonLang ends it.  The table must stay
// within its rows and end slot, every collected row must have its label
// and its code,
// no label may be longer than LANG_LABEL_MAX_CHARS characters, and the
// default row must be a collected one.  The document is released
// afterwards and the table put back to its built-in rows (the program
// keeps both for its whole run; here each input starts afresh).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <jansson.h>

#include "fuzz_common.h"
#include "base/globals.h"
#include "base/utf8text.h"
#include "client/langtable.h"
#include "json/jsonwalk.h"
#include "platform/utility.h"

static const char *g_builtinLabels[LANG_MAXROWS + 1];
static const char *g_builtinIntern[LANG_MAXROWS + 1];

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzsetup::Init();
    memcpy(g_builtinLabels, mLangLabels, sizeof g_builtinLabels);
    memcpy(g_builtinIntern, mLangIntern, sizeof g_builtinIntern);
    return 0;
}

static void ResetTable()
{
    memcpy(mLangLabels, g_builtinLabels, sizeof g_builtinLabels);
    memcpy(mLangIntern, g_builtinIntern, sizeof g_builtinIntern);
    mObj = 0;
    gb_defnum = 0;
    mLangDropped = 0;
    mLastKey = "";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The first byte picks the settings: hidden and default texts, and the
    // JSON and LANG debug output (which reads every value as well).
    if (size == 0)
        return 0;
    uint8_t mode = data[0];
    data++;
    size--;
    Strlcpy(gb_hiddenlangtxt, (mode & 1) ? "Bulgarian English (British) Estonian" : "",
            sizeof gb_hiddenlangtxt);
    Strlcpy(gb_defaultlangtxt, (mode & 2) ? "GERMAN" : "", sizeof gb_defaultlangtxt);
    gb_Debug = ((mode & 4) ? DEBUG_JSON : 0) | ((mode & 8) ? DEBUG_LANG : 0);

    json_error_t error;
    json_t *root = json_loadb(reinterpret_cast<const char *>(data), size, 0, &error);
    if (!root)
        return 0;
    ResetTable();
    print_json_aux(root, 0, LangCollection((gb_Debug & DEBUG_JSON) != 0));
    if (mObj < 0 || mObj > LANG_MAXROWS)
        fuzzsetup::Fail("mObj outside the table");
    mLangLabels[mObj] = nullptr;
    mLangIntern[mObj] = nullptr;
    for (LONG i = 0; i < mObj; i++) {
        if (!mLangLabels[i] || !mLangIntern[i])
            fuzzsetup::Fail("collected row without label or code");
        if (Utf8Chars(mLangLabels[i]) > LANG_LABEL_MAX_CHARS)
            fuzzsetup::Fail("collected label longer than LANG_LABEL_MAX_CHARS characters");
    }
    if (mObj > 0 && gb_defnum >= mObj)
        fuzzsetup::Fail("default row beyond the collected rows");
    if (mObj == 0 && gb_defnum != 0)
        fuzzsetup::Fail("default row set although nothing was collected");
    ResetTable();
    json_decref(root);
    return 0;
}
