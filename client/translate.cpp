// The translate request: converts the text to UTF-8, form-encodes it,
// runs curl with it and reads the service's JSON reply.
#include <cstring>
#include <jansson.h>

#include "mytranslate.h"
#include "../app/globals.h"
#include "../gui/requester.h"
#include "../platform/codesets.h"
#include "../platform/dos.h"
#include "../platform/exec.h"
#include "../platform/utility.h"

// Whether row lang lies before the end of the table.
static bool RowExists(ULONG lang)
{
    if (lang >= LANG_MAXROWS)
        return false;
    for (ULONG i = 0; i <= lang; i++)
        if (!mLangLabels[i] || !mLangIntern[i])
            return false;
    return true;
}

// Where the value of the first member named "text" stands in the JSON
// reply json[0..n), between its quotes and still escaped; *len gets its
// bytes.  Strings are stepped over whole, so a "text" inside another
// string is not taken for the member.  Null when there is none.
static const char *RawTextMember(const char *json, size_t n, size_t *len)
{
    *len = 0;
    // The end of the string whose opening quote is at json[i]: the index
    // of its closing quote, or n.
    auto stringEnd = [&](size_t i) {
        for (i++; i < n; i++) {
            if (json[i] == '\\')
                i++;
            else if (json[i] == '"')
                return i;
        }
        return n;
    };
    auto skipBlanks = [&](size_t i) {
        while (i < n && (json[i] == ' ' || json[i] == '\t' || json[i] == '\n' || json[i] == '\r'))
            i++;
        return i;
    };
    for (size_t i = 0; i < n; i++) {
        if (json[i] != '"')
            continue;
        size_t end = stringEnd(i);
        if (end >= n)
            return nullptr;
        bool isText = end - i - 1 == 4 && std::memcmp(json + i + 1, "text", 4) == 0;
        size_t after = skipBlanks(end + 1);
        if (isText && after < n && json[after] == ':') {
            size_t open = skipBlanks(after + 1);
            if (open < n && json[open] == '"') {
                size_t close = stringEnd(open);
                if (close >= n)
                    return nullptr;
                *len = close - open - 1;
                return json + open + 1;
            }
        }
        i = end;
    }
    return nullptr;
}

const char *myTranslate::DoTranslate(const char *text, LangNum lang, const char *&detected)
{
    const bool trace = (gb_Debug & DEBUG_TRANSLATE) != 0;
    const bool row = RowExists(lang);
    const char *code = row ? mLangIntern[lang] : "";
    const char *label = row ? mLangLabels[lang] : "";

    if (gb_Debug & DEBUG_LANG)
        Printf("vali %ld = <%s> = <%s>\n", static_cast<long>(lang), code, label);

    detected = mDetectedLang;
    mDetectedLang[0] = '\0';
    if (!mTransBuf || !mComBuf)
        return nullptr;
    mTransBuf[0] = '\0';

    BPTR probe = Open("APPDIR:curl", MODE_OLDFILE);
    if (probe)
        Close(probe);
    else
        DisplayRequester(0, "FEHLER:\ncurl Kommando nicht vorhanden.", "_Ok");

    if (trace) {
        Printf("Sourcetext: %s\n", text ? text : "");
        Printf("Sprache: %ld %s\n", static_cast<long>(lang), label);
    }
    if (!row) {
        // An empty table has no code to send.
        DisplayRequester(0, "FEHLER:\nkeine Zielsprache vorhanden.", "_Ok");
        return mTransBuf;
    }

    ULONG utf8Len = 0;
    STRPTR utf8 = text ? CodesetsConvertStr(CSA_SourceCodeset, srcCodeset,
                                            CSA_DestCodeset, destCodeset,
                                            CSA_Source, text,
                                            CSA_DestLenPtr, &utf8Len, TAG_DONE)
                       : nullptr;
    if (!utf8)
        return mTransBuf;

    // The encoded text goes into mTransBuf, grown when it needs more.
    ULONG encLen = FormEncodedLength(utf8);
    if (!GrowTransBuf(encLen + 1)) {
        CodesetsFreeA(utf8, nullptr);
        DisplayRequester(0, "FEHLER:\nzu wenig Speicher für den Text.", "_Ok");
        if (mTransBuf)
            mTransBuf[0] = '\0';
        return mTransBuf;
    }
    FormEncode(utf8, mTransBuf);
    CodesetsFreeA(utf8, nullptr);
    if (trace)
        Printf("QUELLTEXT: %s\n", mTransBuf);

    // The target code is encoded by the same rules; a code of letters,
    // digits and '-' stays as it is.
    char encCode[3 * 64 + 1];
    if (FormEncodedLength(code) >= sizeof encCode) {
        DisplayRequester(0, "FEHLER:\nder Sprachcode ist zu lang.", "_Ok");
        mTransBuf[0] = '\0';
        return mTransBuf;
    }
    FormEncode(code, encCode);

    char url[URL_WORD_SIZE];
    const char *refusal = ServiceUrlWord("/v2/translate", url, sizeof url);
    LONG lineLen = SNPrintf(mComBuf, COM_BUFSIZE,
                            "APPDIR:curl %s %s -d \"text=%s\" -d \"target_lang=%s\"",
                            kCurlOptions, url, mTransBuf, encCode);
    if (lineLen < 0 || lineLen >= COM_BUFSIZE) {
        // Never send a cut line: its last field would be lost.
        mComBuf[0] = '\0';
        mTransBuf[0] = '\0';
        DisplayRequester(0, "FEHLER:\nder Text ist zu lang für die Übersetzung.", "_Ok");
        return mTransBuf;
    }
    // The key is not on the line, so the whole line can be shown.
    if (trace)
        Printf("AUFRUF: %s\n", mComBuf);

    // Broken (the program ends) or failed (the user has been told): no
    // further word about this request.
    if (RunWithKey(ResultFile(RESULT_TRANSOUT), refusal) != RUN_DONE) {
        mTransBuf[0] = '\0';
        return mTransBuf;
    }
    if (trace)
        Printf("Antwort auswerten ...\n");

    BPTR f = Open(ResultFile(RESULT_TRANSOUT), MODE_OLDFILE);
    if (!f) {
        mTransBuf[0] = '\0';
        return mTransBuf;
    }
    // The whole reply into mTransBuf, growing it; at most TRANS_REPLY_MAX bytes.
    ULONG n = 0;
    for (;;) {
        if (n + 1 >= mTransSize) {
            if (mTransSize > TRANS_REPLY_MAX)
                break;
            // Grow, keeping what was read: doubling, but never beyond
            // TRANS_REPLY_MAX bytes of reply and the terminator.
            ULONG bigger = mTransSize * 2;
            if (bigger > TRANS_REPLY_MAX + 1)
                bigger = TRANS_REPLY_MAX + 1;
            char *p = static_cast<char *>(AllocVecTags(bigger, AVT_Type, MEMF_SHARED, TAG_DONE));
            if (!p)
                break;
            memcpy(p, mTransBuf, n);
            FreeVec(mTransBuf);
            mTransBuf = p;
            mTransSize = bigger;
        }
        LONG got = Read(f, mTransBuf + n, static_cast<LONG>(mTransSize - 1 - n));
        if (got <= 0)
            break;
        n += static_cast<ULONG>(got);
    }
    // A reply that does not end within the limit is no translation: say
    // so, rather than show its first bytes as if they were the message.
    char more;
    bool tooLarge = n >= TRANS_REPLY_MAX && Read(f, &more, 1) > 0;
    Close(f);
    mTransBuf[n] = '\0';
    if (tooLarge) {
        if (trace)
            Printf("übersetzung fehlgeschlagen: Antwort größer als %ld Bytes\n",
                   static_cast<long>(TRANS_REPLY_MAX));
        DisplayRequester(0, "FEHLER:\n%s\n\ndie Antwort des Dienstes ist zu groß (mehr als %ld MiB).",
                         "_Ok", "beim Befehlsaufruf", static_cast<long>(TRANS_REPLY_MAX >> 20));
        mTransBuf[0] = '\0';
        return mTransBuf;
    }

    // translations[0].detected_source_language and translations[0].text.
    // The parse stops at the end of the JSON body: curl's own error line
    // may follow it.
    json_error_t jerr;
    json_t *doc = n ? json_loadb(mTransBuf, n, JSON_DISABLE_EOF_CHECK, &jerr) : nullptr;
    json_t *first = json_array_get(json_object_get(doc, "translations"), 0);
    const char *dtext = json_string_value(json_object_get(first, "text"));
    const char *dlang = json_string_value(json_object_get(first, "detected_source_language"));

    if (!dtext) {
        const char *cls = FailureClass(mTransBuf, mExitCode);
        if (trace) {
            // The whole text goes to the console: a service message may be
            // of any length, and the requester's body keeps its first 1023
            // bytes only.
            Printf("übersetzung fehlgeschlagen\n");
            ULONG room = n + 1024;
            char *all = static_cast<char *>(AllocVecTags(room, AVT_Type, MEMF_PRIVATE, TAG_DONE));
            if (all) {
                FailureDetails(mTransBuf, n, all, room, mExitCode);
                Printf("FEHLER: %s\n%s\n", cls, all);
                FreeVec(all);
            }
        }
        char why[600];
        FailureDetails(mTransBuf, n, why, sizeof why, mExitCode);
        DisplayRequester(0, "FEHLER:\n%s\n\n%s", "_Ok", cls, why);
        if (doc)
            json_decref(doc);
        mTransBuf[0] = '\0';
        return mTransBuf;
    }

    InternSetLang(dlang ? dlang : "");
    if (trace) {
        // The text as the reply holds it, escapes and all, and its bytes.
        size_t rawLen = 0;
        const char *raw = RawTextMember(mTransBuf, n, &rawLen);
        Printf("LÄNGE = %ld\n", static_cast<long>(rawLen));
        Printf("NEUERTEXT: %.*s\n", static_cast<int>(rawLen), raw ? raw : "");
    }
    ULONG backLen = 0;
    STRPTR back = CodesetsConvertStr(CSA_SourceCodeset, destCodeset,
                                     CSA_DestCodeset, srcCodeset,
                                     CSA_Source, dtext,
                                     CSA_DestLenPtr, &backLen, TAG_DONE);
    const char *result = back ? back : dtext; // as read when it cannot be converted
    size_t rlen = strlen(result);
    if (GrowTransBuf(static_cast<ULONG>(rlen + 1))) {
        memcpy(mTransBuf, result, rlen + 1);
    } else {
        mTransBuf[0] = '\0';
        DisplayRequester(0, "FEHLER:\nzu wenig Speicher für den Text.", "_Ok");
    }
    if (back) {
        CodesetsFreeA(back, nullptr);
        if (!mTransBuf[0])
            DisplayRequester(0, "FEHLER:\nes wurde kein übersetzter Text geliefert.", "_Ok");
    }
    json_decref(doc);
    if (trace)
        Printf("NEUERTEXT umgebrochen: %s\n", mTransBuf);
    return mTransBuf;
}
