// The glossary list request and the glossaries of the account (see
// glossaries.h).
#include "glossaries.h"

#include <cstring>
#include <jansson.h>

#include "mytranslate.h"
#include "../base/i18n.h"
#include "../platform/dos.h"
#include "../platform/exec.h"
#include "../platform/utility.h"

// Fetches the account's glossaries and answers lookups on them. A request is started, then ended
// or broken off; ending it reads the stored reply, parses it and, on success, replaces the shared
// list here. GlossaryFits and FindGlossary work on parsed entries, without a request. A pointer
// from FindGlossary leads into this list, so it must not be kept across a later successful fetch.
std::vector<Glossary> mGlossaries;

// jansson gives null for a missing member and for one that is no string; both become empty text
// here. The returned copy outlives the document.
static std::string MemberText(json_t *obj, const char *key)
{
    const char *v = json_string_value(json_object_get(obj, key));
    return v ? v : "";
}

bool ParseGlossaryList(const char *reply, ULONG len, std::vector<Glossary> &list)
{
    json_error_t err;
    // curl's own line may follow the body.
    json_t *doc = json_loadb(reply, len, JSON_DISABLE_EOF_CHECK, &err);
    json_t *all = json_object_get(doc, "glossaries");
    // A reply that does not parse leaves doc null; the lookup on it then gives null too, so this
    // one test covers broken JSON, a missing member and a wrong type.
    if (!json_is_array(all)) {
        if (doc)
            json_decref(doc);
        return false;
    }
    // Collected apart from list, which is replaced only once the whole reply has been read.
    std::vector<Glossary> got;
    for (size_t i = 0; i < json_array_size(all); i++) {
        json_t *e = json_array_get(all, i);
        Glossary g;
        g.id = MemberText(e, "glossary_id");
        g.name = MemberText(e, "name");
        if (g.id.empty() || g.name.empty())
            continue;
        json_t *dicts = json_object_get(e, "dictionaries");
        // The size of a missing or non-array value is 0, so such a glossary is kept without
        // dictionaries and fits no pair.
        for (size_t k = 0; k < json_array_size(dicts); k++) {
            json_t *d = json_array_get(dicts, k);
            GlossaryDictionary dict;
            dict.source = MemberText(d, "source_lang");
            dict.target = MemberText(d, "target_lang");
            json_t *n = json_object_get(d, "entry_count");
            dict.entries = json_is_integer(n) ? static_cast<long>(json_integer_value(n)) : 0;
            if (!dict.source.empty() && !dict.target.empty())
                g.dictionaries.push_back(dict);
        }
        got.push_back(std::move(g));
    }
    // The elements were borrowed from doc and end with it; got holds only copies.
    json_decref(doc);
    list = std::move(got);
    return true;
}

std::string BaseCode(const char *code)
{
    std::string base;
    for (const char *p = code; p && *p && *p != '-' && base.size() < 15; p++)
        base += (*p >= 'a' && *p <= 'z') ? static_cast<char>(*p - 'a' + 'A') : *p;
    return base;
}

// Both sides are reduced to base codes: "en-GB" to "de" becomes EN and DE and matches a dictionary
// "EN"/"DE". An empty or null code fits nothing.
bool GlossaryFits(const Glossary &g, const char *source, const char *target)
{
    std::string s = BaseCode(source), t = BaseCode(target);
    if (s.empty() || t.empty())
        return false;
    for (const GlossaryDictionary &d : g.dictionaries)
        if (d.entries > 0 && BaseCode(d.source.c_str()) == s && BaseCode(d.target.c_str()) == t)
            return true;
    return false;
}

const Glossary *FindGlossary(const char *nameOrId)
{
    if (!nameOrId || !nameOrId[0])
        return nullptr;
    // Ids are searched through the whole list first, so a glossary named like another's id cannot
    // hide that one.
    for (const Glossary &g : mGlossaries)
        if (g.id == nameOrId)
            return &g;
    for (const Glossary &g : mGlossaries)
        if (g.name == nameOrId)
            return &g;
    return nullptr;
}

bool myTranslate::ErmittleGlossare(char *cause, ULONG causeSize)
{
    // If a request is already running, no second one starts and the next call ends the running
    // one.
    ErmittleGlossareStart();
    return ErmittleGlossareEnde(cause, causeSize);
}

void myTranslate::ErmittleGlossareStart(LONG notifyBit)
{
    if (!mComBuf || mGlossCommand > 0)
        return;
    // A GET without fields; its own time limit, as the language list's.
    mGlossOutcome = RunListRequest("/v3/glossaries", "", RESULT_GLOSSARIES, LANGLIST_MAX_TIME,
                                   &mGlossCommand, notifyBit);
}

void myTranslate::ErmittleGlossareAbbrechen()
{
    BreakListRequest(RESULT_GLOSSARIES, mGlossCommand, mGlossOutcome);
}

bool myTranslate::ErmittleGlossareEnde(char *cause, ULONG causeSize)
{
    char none[1];
    if (!cause || causeSize == 0) {
        // Gives the code below a valid buffer of one byte, enough for the terminator, when the
        // caller wants no cause.
        cause = none;
        causeSize = sizeof none;
    }
    cause[0] = '\0';
    if (!mComBuf)
        return false;
    // Also resets the command, so that a new request can start. A broken request leaves cause
    // empty.
    RunOutcome done = EndListRequest(RESULT_GLOSSARIES, mGlossCommand, mGlossOutcome, cause, causeSize);
    if (done != RUN_DONE)
        return false;
    LONG curlCode = mExitCode;
    // The whole reply: an account holds up to 1000 glossaries.
    char *buf = static_cast<char *>(AllocVecTags(TRANS_REPLY_MAX * 4 + 1, TAG_DONE));
    LONG got = buf ? ReadResult(RESULT_GLOSSARIES, buf, TRANS_REPLY_MAX * 4) : -1;
    ULONG len = got > 0 ? static_cast<ULONG>(got) : 0;
    // The parse comes last: after a failed curl mGlossaries keeps its earlier contents, whatever
    // the body holds.
    bool ok = buf && curlCode <= 0 && ParseGlossaryList(buf, len, mGlossaries);
    if (!ok && buf && curlCode <= 0 && len > 0) {
        Strlcpy(cause, _("keine gültige Glossarliste erhalten"), causeSize);
    } else if (!ok && buf) {
        char line[300];
        ListFailureCause(buf, static_cast<LONG>(len), curlCode, cause, causeSize, line,
                         sizeof line);
    } else if (!buf) {
        Strlcpy(cause, _("zu wenig Speicher für die Glossarliste"), causeSize);
    }
    FreeVec(buf);
    return ok;
}
