// The source languages and their request (see sourcelangs.h).
#include "sourcelangs.h"

#include <deque>
#include <jansson.h>
#include <string>

#include "mytranslate.h"
#include "../base/i18n.h"
#include "../base/utf8text.h"
#include "../platform/dos.h"
#include "../platform/exec.h"
#include "../platform/utility.h"

// Row 0 is the choice of no language; its label is looked up when the
// window shows it (SourceAutoLabel).
const char *mSourceLabels[LANG_MAXROWS + 2] = {
    N_("Automatisch erkennen"), "English",  "German",  "Italian", "French", "Czech", "Danish",
    "Spanish",                  "Polish",   "Swedish", "Dutch",   "Hungarian", "Slovenian",
};
const char *mSourceIntern[LANG_MAXROWS + 2] = {
    "", "EN", "DE", "IT", "FR", "CS", "DA", "ES", "PL", "SV", "NL", "HU", "SL",
};

// The texts of the lists taken: each list's strings are added and never
// removed (a run takes two lists at most, the kept one and the
// service's), so a label the chooser still shows never dangles.
static std::deque<std::string> sTexts;

bool TakeSourceList(const char *json, ULONG len)
{
    json_error_t err;
    json_t *doc = json_loadb(json, len, JSON_DISABLE_EOF_CHECK, &err);
    if (!json_is_array(doc)) {
        if (doc)
            json_decref(doc);
        return false;
    }
    const char *labels[LANG_MAXROWS], *codes[LANG_MAXROWS];
    size_t rows = 0;
    for (size_t i = 0; i < json_array_size(doc) && rows < LANG_MAXROWS; i++) {
        json_t *e = json_array_get(doc, i);
        const char *code = json_string_value(json_object_get(e, "language"));
        const char *name = json_string_value(json_object_get(e, "name"));
        if (!code || !name || !code[0] || !name[0])
            continue;
        sTexts.emplace_back(code);
        codes[rows] = sTexts.back().c_str();
        // Cut as the target labels are: between two characters.
        sTexts.emplace_back(name, Utf8CharsBytes(name, LANG_LABEL_MAX_CHARS));
        labels[rows] = sTexts.back().c_str();
        rows++;
    }
    json_decref(doc);
    if (rows == 0)
        return false;
    for (size_t i = 0; i < rows; i++) {
        mSourceLabels[i + 1] = labels[i];
        mSourceIntern[i + 1] = codes[i];
    }
    mSourceLabels[rows + 1] = nullptr;
    mSourceIntern[rows + 1] = nullptr;
    return true;
}

bool LoadKeptSourceLanguages()
{
    char *buf = static_cast<char *>(AllocVecTags(KEPT_LANGUAGES_MAX + 1, TAG_DONE));
    if (!buf)
        return false;
    LONG len = GetVar(KEPT_SOURCELANGS, buf, KEPT_LANGUAGES_MAX + 1,
                      GVF_GLOBAL_ONLY | GVF_BINARY_VAR | GVF_NO_LINKS);
    bool ok = len > 0 && len < KEPT_LANGUAGES_MAX && TakeSourceList(buf, static_cast<ULONG>(len));
    FreeVec(buf);
    return ok;
}

LONG SourceRowOf(const char *code)
{
    if (!code || !code[0])
        return -1;
    for (LONG i = 1; i <= LANG_MAXROWS && mSourceLabels[i]; i++)
        if (mSourceIntern[i] && Stricmp(mSourceIntern[i], code) == 0)
            return i;
    return -1;
}

void myTranslate::ErmittleQuellsprachenStart(LONG notifyBit)
{
    if (!mComBuf || mSourceCommand > 0)
        return;
    mSourceOutcome = RunListRequest("/v2/languages", " -d type=source", RESULT_SOURCELANGS,
                                    LANGLIST_MAX_TIME, &mSourceCommand, notifyBit);
}

void myTranslate::ErmittleQuellsprachenAbbrechen()
{
    BreakListRequest(RESULT_SOURCELANGS, mSourceCommand, mSourceOutcome);
}

bool myTranslate::ErmittleQuellsprachenEnde()
{
    if (!mComBuf)
        return false;
    RunOutcome done = EndListRequest(RESULT_SOURCELANGS, mSourceCommand, mSourceOutcome);
    if (done != RUN_DONE || mExitCode > 0)
        return false;
    char *buf = static_cast<char *>(AllocVecTags(KEPT_LANGUAGES_MAX + 1, TAG_DONE));
    LONG len = buf ? ReadResult(RESULT_SOURCELANGS, buf, KEPT_LANGUAGES_MAX) : -1;
    // A list that came is kept for the next start, as the target list.
    bool ok = buf && len > 0 && len < KEPT_LANGUAGES_MAX &&
              TakeSourceList(buf, static_cast<ULONG>(len));
    if (ok)
        SetVar(KEPT_SOURCELANGS, buf, len, GVF_GLOBAL_ONLY | GVF_SAVE_VAR);
    FreeVec(buf);
    return ok;
}
