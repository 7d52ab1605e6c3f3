// The translate request: converts the text to UTF-8, form-encodes it,
// runs curl with it, reads the service's JSON reply and converts the
// translation back.  DoTranslate reads as these steps; each step is a
// function of its own below it.
#include <cstring>
#include <jansson.h>

#include "mytranslate.h"
#include "../base/globals.h"
#include "../base/i18n.h"
#include "../base/requester.h"
#include "../platform/codesets.h"
#include "../platform/dos.h"
#include "../platform/exec.h"
#include "../platform/utility.h"
#include "../base/i18n.h"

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

// Whether the translate trace (DEBUG=TRANSLATE) is on.
static bool Tracing()
{
    return (gb_Debug & DEBUG_TRANSLATE) != 0;
}

// Whether the curl program is where the command line names it.
static bool CurlPresent()
{
    BPTR probe = Open("APPDIR:curl", MODE_OLDFILE);
    if (!probe)
        return false;
    Close(probe);
    return true;
}

const char *myTranslate::DoTranslate(const char *text, LangNum lang, const char *&detected)
{
    const bool row = RowExists(lang);
    const char *code = row ? mLangIntern[lang] : "";
    const char *label = row ? mLangLabels[lang] : "";

    if (gb_Debug & DEBUG_LANG)
        Printf("vali %ld = <%s> = <%s>\n", static_cast<long>(lang), code, label);

    detected = mDetectedLang;
    mBilled = -1;
    mDetectedLang[0] = '\0';
    mDetectedCode[0] = '\0';
    if (!mTransBuf || !mComBuf)
        return nullptr;
    mTransBuf[0] = '\0';

    // Without curl nothing can be sent: said once, by its cause, and not
    // run (the run's empty reply would be a second message for the same
    // failure).
    if (!CurlPresent()) {
        ShowFailure(_("curl Kommando nicht vorhanden."));
        return NoTranslation();
    }

    if (Tracing()) {
        Printf("Sourcetext: %s\n", text ? text : "");
        Printf("Sprache: %ld %s\n", static_cast<long>(lang), label);
    }
    if (!row) {
        // An empty table has no code to send.
        ShowFailure(_("keine Zielsprache vorhanden."));
        return mTransBuf;
    }

    const char *refusal = nullptr;
    char *textConf = nullptr;
    if (!EncodeSourceText(text))
        return NoTranslation();
    // The target code is encoded by the text's rules; a code of letters,
    // digits and '-' stays as it is.
    char encCode[3 * 64 + 1];
    if (FormEncodedLength(code) >= sizeof encCode) {
        ShowFailure(_("der Sprachcode ist zu lang."));
        return NoTranslation();
    }
    FormEncode(code, encCode);

    // A warm curl takes the request; without one (or when it failed before
    // any reply) a fresh curl sends it.  Broken (the program ends) or failed
    // (the user has been told): no further word about this request.
    RunOutcome done = RUN_DONE;
    if (!RunWarm(encCode, done)) {
        if (!BuildTranslateLine(encCode, refusal, textConf))
            return NoTranslation();
        done = RunWithKey(RESULT_TRANSOUT, refusal, nullptr, -1, textConf);
        FreeVec(textConf);
    }
    if (done != RUN_DONE)
        return NoTranslation();
    if (Tracing())
        Printf("Antwort auswerten ...\n");

    ULONG len = 0;
    if (!ReadTranslateReply(len))
        return NoTranslation();

    // translations[0].detected_source_language and translations[0].text.
    // The parse stops at the end of the JSON body: curl's own error line
    // may follow it.
    json_error_t jerr;
    json_t *doc = len ? json_loadb(mTransBuf, len, JSON_DISABLE_EOF_CHECK, &jerr) : nullptr;
    json_t *first = json_array_get(json_object_get(doc, "translations"), 0);
    const char *translation = json_string_value(json_object_get(first, "text"));
    const char *dlang = json_string_value(json_object_get(first, "detected_source_language"));

    if (!translation) {
        ReportFailedReply(len);
        if (doc)
            json_decref(doc);
        return NoTranslation();
    }

    InternSetLang(dlang ? dlang : "");
    // What the request was billed, when the reply says (asked for with
    // show_billed_characters): one figure an entry.
    json_t *entries = json_object_get(doc, "translations");
    for (size_t i = 0; i < json_array_size(entries); i++) {
        json_t *billed = json_object_get(json_array_get(entries, i), "billed_characters");
        if (json_is_integer(billed) && json_integer_value(billed) >= 0)
            mBilled = (mBilled < 0 ? 0 : mBilled) + json_integer_value(billed);
    }
    if (Tracing()) {
        // The text as the reply holds it, escapes and all, and its bytes.
        size_t rawLen = 0;
        const char *raw = RawTextMember(mTransBuf, len, &rawLen);
        Printf("LÄNGE = %ld\n", static_cast<long>(rawLen));
        Printf("NEUERTEXT: %.*s\n", static_cast<int>(rawLen), raw ? raw : "");
    }
    TakeTranslation(translation);
    json_decref(doc);
    if (Tracing())
        Printf("NEUERTEXT umgebrochen: %s\n", mTransBuf);
    return mTransBuf;
}

// The result of a request that gave no translation: empty.
const char *myTranslate::NoTranslation()
{
    mTransBuf[0] = '\0';
    return mTransBuf;
}

// The text, converted to UTF-8 and form-encoded, into mTransBuf (grown
// when it needs more).  A text that cannot be converted sends nothing and
// is not said.
bool myTranslate::EncodeSourceText(const char *text)
{
    ULONG utf8Len = 0;
    STRPTR utf8 = text ? CodesetsConvertStr(CSA_SourceCodeset, srcCodeset,
                                            CSA_DestCodeset, destCodeset,
                                            CSA_Source, text,
                                            CSA_DestLenPtr, &utf8Len, TAG_DONE)
                       : nullptr;
    if (!utf8)
        return false;
    ULONG encLen = FormEncodedLength(utf8);
    if (!GrowTransBuf(encLen + 1)) {
        CodesetsFreeA(utf8, nullptr);
        ShowFailure(_("zu wenig Speicher für den Text."));
        return false;
    }
    FormEncode(utf8, mTransBuf);
    CodesetsFreeA(utf8, nullptr);
    if (Tracing())
        Printf("QUELLTEXT: %s\n", mTransBuf);
    return true;
}

// The translate line into mComBuf, and the text's field (the encoded
// text in mTransBuf) as a line of curl's configuration in textConf (a new
// buffer, FreeVec): the text goes to curl on its standard input with the
// key, never on the command line, where every user of the machine can
// read it.  The configuration is read where the line says "-K -", before
// the target code, so the body holds text first, as the service expects
// nothing else.  refusal gets why the URL is refused, if it is (see
// RunWithKey).  A line that does not fit is never sent cut: its last
// field would be lost.
bool myTranslate::BuildTranslateLine(const char *encCode, const char *&refusal, char *&textConf)
{
    textConf = nullptr;

    char url[URL_WORD_SIZE];
    refusal = ServiceUrlWord("/v2/translate", url, sizeof url);
    char choices[CHOICE_FIELDS_SIZE];
    if (!ChoiceFields(choices, sizeof choices)) {
        ShowFailure(_("die Angaben zur Übersetzung sind zu lang."));
        return false;
    }
    LONG lineLen = SNPrintf(mComBuf, COM_BUFSIZE, "APPDIR:curl %s %s -d \"target_lang=%s\"%s",
                            kCurlOptions, url, encCode, choices);
    if (lineLen < 0 || lineLen >= COM_BUFSIZE) {
        mComBuf[0] = '\0';
        ShowFailure(_("der Text ist zu lang für die Übersetzung."));
        return false;
    }
    ULONG confSize = ConfigLineLength("data", mTransBuf) + 6; // "text=" and the terminator
    textConf = static_cast<char *>(AllocVecTags(confSize, AVT_Type, MEMF_PRIVATE, TAG_DONE));
    ULONG confLen = 0;
    if (!textConf || !PutText(textConf, confSize, confLen, "data = \"text=") ||
        !PutConfigQuoted(textConf, confSize, confLen, mTransBuf) ||
        !PutText(textConf, confSize, confLen, "\"\n")) {
        FreeVec(textConf);
        textConf = nullptr;
        ShowFailure(_("zu wenig Speicher für den Text."));
        return false;
    }
    // The key is neither on the line nor in the text's field, so both can
    // be shown: what curl is given, in full.
    if (Tracing())
        Printf("AUFRUF: %s\nEINGABE: %s", mComBuf, textConf);
    return true;
}

bool myTranslate::ChoiceFields(char *buf, ULONG size, const char *format)
{
    struct Field {
        const char *name, *value;
    } const fields[] = {
        {"source_lang", mChoices.source},
        {"formality", mChoices.formality},
        {"glossary_id", mChoices.glossaryId},
        {"show_billed_characters", mChoices.showBilled},
    };
    ULONG len = 0;
    buf[0] = '\0';
    for (const Field &f : fields) {
        if (!f.value || !f.value[0])
            continue;
        // Encoded by the text's rules, so that no value ends its argument.
        ULONG need = FormEncodedLength(f.value);
        char *enc = static_cast<char *>(AllocVecTags(need + 1, TAG_DONE));
        if (!enc)
            return false;
        FormEncode(f.value, enc);
        LONG n = SNPrintf(buf + len, static_cast<LONG>(size - len), format, f.name, enc);
        FreeVec(enc);
        if (n < 0 || static_cast<ULONG>(n) >= size - len) {
            buf[0] = '\0';
            return false;
        }
        len += static_cast<ULONG>(n);
    }
    return true;
}

// The whole reply into mTransBuf, terminated; len gets its bytes (it may
// hold NUL bytes).  False when the result file cannot be opened, or when
// the reply does not end within TRANS_REPLY_MAX bytes: that is no
// translation, and is said so rather than showing its first bytes as if
// they were the message.
bool myTranslate::ReadTranslateReply(ULONG &len)
{
    len = 0;
    BPTR f = OpenResultFile(RESULT_TRANSOUT);
    if (!f)
        return false;
    ULONG n = ReadIntoTransBuf(f, TRANS_REPLY_MAX);
    char more;
    bool tooLarge = n >= TRANS_REPLY_MAX && Read(f, &more, 1) > 0;
    Close(f);
    mTransBuf[n] = '\0';
    if (tooLarge) {
        if (Tracing())
            Printf("übersetzung fehlgeschlagen: Antwort größer als %ld Bytes\n",
                   static_cast<long>(TRANS_REPLY_MAX));
        char why[100];
        SNPrintf(why, sizeof why, _("die Antwort des Dienstes ist zu groß (mehr als %ld KiB)."),
                 static_cast<long>(TRANS_REPLY_MAX >> 10));
        ShowFailureOf(_("beim Befehlsaufruf"), why);
        return false;
    }
    len = n;
    return true;
}

// Reads file to its end into mTransBuf, growing the buffer as it fills
// (doubled each time, what was read kept) up to most bytes and the
// terminator; a buffer already larger is filled as it is.  Returns the
// bytes read.  Out of memory the read ends with what it has.
ULONG myTranslate::ReadIntoTransBuf(BPTR file, ULONG most)
{
    ULONG n = 0;
    for (;;) {
        if (n + 1 >= mTransSize) {
            if (mTransSize > most)
                break;
            ULONG bigger = mTransSize * 2;
            if (bigger > most + 1)
                bigger = most + 1;
            if (!GrowTransBuf(bigger, n))
                break;
        }
        LONG got = Read(file, mTransBuf + n, static_cast<LONG>(mTransSize - 1 - n));
        if (got <= 0)
            break;
        n += static_cast<ULONG>(got);
    }
    return n;
}

// A reply without a translation: the requester gets the failure's class
// and details, the trace (when on) the details whole: a service message
// may be of any length, and the requester's body keeps its first 1023
// bytes only.
void myTranslate::ReportFailedReply(ULONG len)
{
    const char *cls = FailureClass(mTransBuf, mExitCode);
    if (Tracing()) {
        Printf("übersetzung fehlgeschlagen\n");
        ULONG room = len + 1024;
        char *all = static_cast<char *>(AllocVecTags(room, AVT_Type, MEMF_PRIVATE, TAG_DONE));
        if (all) {
            FailureDetails(mTransBuf, len, all, room, mExitCode);
            Printf("FEHLER: %s\n%s\n", cls, all);
            FreeVec(all);
        }
    }
    // The details get what the requester's body leaves them beside its
    // own words, so that their end (the status) is never cut there.
    char why[REQBODY_SIZE];
    FailureDetails(mTransBuf, len, why, FailureOfRoom(cls, sizeof why), mExitCode);
    ShowFailureOf(cls, why);
}

// The translation (UTF-8) converted back to the window's character set
// into mTransBuf; as read when it cannot be converted.  An empty
// translation is said.
void myTranslate::TakeTranslation(const char *translation)
{
    ULONG backLen = 0;
    STRPTR back = CodesetsConvertStr(CSA_SourceCodeset, destCodeset,
                                     CSA_DestCodeset, srcCodeset,
                                     CSA_Source, translation,
                                     CSA_DestLenPtr, &backLen, TAG_DONE);
    const char *result = back ? back : translation;
    size_t rlen = strlen(result);
    if (GrowTransBuf(static_cast<ULONG>(rlen + 1))) {
        memcpy(mTransBuf, result, rlen + 1);
    } else {
        mTransBuf[0] = '\0';
        ShowFailure(_("zu wenig Speicher für den Text."));
    }
    if (back) {
        CodesetsFreeA(back, nullptr);
        if (!mTransBuf[0])
            ShowFailure(_("es wurde kein übersetzter Text geliefert."));
    }
}
