// PRINT: one translation on the console, without a window (see
// settings.h).  The text is TEXT, or the standard input read to its end;
// the translation and a line break go to the standard output, every
// failure in words to the error output.
#include "settings.h"

#include <cstring>
#include <string>

#include "../base/i18n.h"
#include "../base/utf8text.h"
#include "../client/glossaries.h"
#include "../client/mytranslate.h"
#include "../gui/keyentry.h"
#include "../gui/lastlang.h"
#include "../platform/dos.h"
#include "../platform/exec.h"
#include "../platform/utility.h"

namespace {

// The most of the standard input that is read, in bytes: far beyond the
// 5000 characters taken (at most 4 bytes each), so a longer input is
// still seen to be too long without reading it all.
constexpr LONG kInputMost = 64 * 1024;

LONG Fail(const char *text)
{
    FPrintf(ErrorOutput(), _("FEHLER: %s\n"), text);
    return 20;
}

// The standard input to its end (at most kInputMost bytes and one more,
// so that a longer one shows as such); false at the break or on a read
// error.  The line breaks at its end are not part of the text (the
// input of echo or a file ends with one).
bool ReadInput(std::string &text)
{
    char buf[4096];
    while (text.size() <= static_cast<size_t>(kInputMost)) {
        LONG n = Read(Input(), buf, sizeof buf);
        if (n < 0)
            return false;
        if (n == 0)
            break;
        text.append(buf, static_cast<size_t>(n));
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return true;
}

// "FEHLER: unbekannte Zielsprache ..." with the codes the table holds.
LONG UnknownTarget(const char *code)
{
    std::string codes;
    for (LONG i = 0; i < LANG_MAXROWS && mLangLabels[i]; i++)
        if (mLangIntern[i]) {
            if (!codes.empty())
                codes += ", ";
            codes += mLangIntern[i];
        }
    char text[4096];
    SNPrintf(text, sizeof text, _("unbekannte Zielsprache \"%s\" (TO). Verfügbar sind: %s."), code,
             codes.c_str());
    return Fail(text);
}

// The formality word of FORMALITY as the service takes it; "" for
// "default" (nothing is sent); null for anything else.
const char *FormalityWord(const char *given)
{
    static const char *const kWords[] = {"more", "less", "prefer_more", "prefer_less"};
    if (Stricmp(given, "default") == 0)
        return "";
    for (const char *w : kWords)
        if (Stricmp(given, w) == 0)
            return w;
    return nullptr;
}

// The choices of a shell start resolved: the target row, the formality
// word and the glossary.
struct ShellChoices {
    LONG row = -1;
    const char *formality = "";
    const Glossary *glossary = nullptr;
};

// The key and the choices as given, judged before anything is read or
// sent; false (20 to return) with the failure said.
bool KeyAndChoicesGiven(ShellChoices &c)
{
    if (gb_AuthKey[0] == '\0' && !gb_AuthKeyTooLong) { // too long: the request says so
        char path[512];
        VarFileName(AUTH_KEY_VAR, path, sizeof path);
        FPrintf(ErrorOutput(), "%s\n", _(MISSING_KEY_MESSAGE));
        FPrintf(ErrorOutput(),
                _("Hinweis: den Schlüssel in die Datei %s schreiben oder AUTH_KEY=… angeben.\n"),
                path);
        return false;
    }
    if (gb_GlossaryTooLong)
        return Fail(_("GLOSSARY ist zu lang (höchstens 1024 Bytes).")), false;
    c.formality = gb_Formality[0] ? FormalityWord(gb_Formality) : "";
    if (!c.formality)
        return Fail(_("FORMALITY muss default, more, less, prefer_more oder prefer_less sein.")),
               false;
    if (gb_FromLang[0] && !IsLanguageCode(gb_FromLang, static_cast<LONG>(Strlen(gb_FromLang)))) {
        char text[256];
        SNPrintf(text, sizeof text, _("FROM=%s ist kein Sprachcode (etwa DE oder EN)."),
                 gb_FromLang);
        return Fail(text), false;
    }
    if (gb_Glossary[0] && !gb_FromLang[0])
        return Fail(_("ein Glossar braucht eine feste Ausgangssprache: FROM=… angeben.")), false;
    return true;
}

// The target row (TO, else the start's row) and the glossary (GLOSSARY,
// by its name or id, which must fit FROM and the target); false with the
// failure said.
bool ResolveChoices(ShellChoices &c)
{
    // The target: the kept list, and the service's when that lacks TO.
    LoadKeptLanguages();
    if (gb_ToLang[0]) {
        c.row = TargetRowOf(gb_ToLang);
        if (c.row < 0) {
            mTrans.ErmittleSprachen();
            c.row = TargetRowOf(gb_ToLang);
        }
    } else {
        c.row = static_cast<LONG>(StartLanguageRow());
    }
    char cause[300];
    if (gb_ToLang[0] && c.row < 0) {
        UnknownTarget(gb_ToLang);
    } else if (gb_Glossary[0] && !mTrans.ErmittleGlossare(cause, sizeof cause)) {
        char line[400];
        SNPrintf(line, sizeof line, _("die Glossarliste ist nicht gekommen: %s."), cause);
        Fail(line);
    } else if (gb_Glossary[0] && !(c.glossary = FindGlossary(gb_Glossary))) {
        char line[1200];
        SNPrintf(line, sizeof line, _("das Konto hat kein Glossar \"%s\"."), gb_Glossary);
        Fail(line);
    } else if (c.glossary && !GlossaryFits(*c.glossary, gb_FromLang, mLangIntern[c.row])) {
        char line[1300];
        SNPrintf(line, sizeof line, _("das Glossar \"%s\" hat keine Einträge für %s nach %s."),
                 c.glossary->name.c_str(), gb_FromLang, mLangIntern[c.row]);
        Fail(line);
    } else {
        return c.row >= 0;
    }
    return false;
}

} // namespace

LONG RunPrint()
{
    mTrans.mConsole = true;
    myTranslate::mConsoleErr = true;

    // The choices are judged before anything is read or sent.
    ShellChoices c;
    if (!KeyAndChoicesGiven(c))
        return 20;

    std::string input;
    if (gb_StartText)
        input = gb_StartText;
    else if (!ReadInput(input))
        return 20; // the break: nothing more is said
    if (input.empty())
        return Fail(_("Kein Text vorhanden zum Übersetzen !"));
    if (Utf8Chars(input.c_str()) > MAX_SOURCE_CHARS || input.size() > static_cast<size_t>(kInputMost)) {
        // The window's words, its figure as the locale writes it.
        char tooLong[200];
        SNPrintf(tooLong, sizeof tooLong, _("Der Text darf max. %ld Zeichen lang sein !"),
                 static_cast<long>(MAX_SOURCE_CHARS));
        return Fail(tooLong);
    }

    if (!OpenCodesets())
        return 20;
    LONG rc = 20;
    if (ResolveChoices(c)) {
        mTrans.mChoices.source = gb_FromLang;
        mTrans.mChoices.formality = c.formality;
        mTrans.mChoices.glossaryId = c.glossary ? c.glossary->id.c_str() : nullptr;
        const char *detected = nullptr;
        const char *result =
            mTrans.DoTranslate(input.c_str(), static_cast<LangNum>(c.row), detected);
        mTrans.mChoices = TranslateChoices{};
        // An empty result is a failure the request has already named.
        if (result && result[0]) {
            FPrintf(Output(), "%s\n", result);
            rc = 0;
        }
    }
    CloseCodesets();
    return rc;
}

LONG RunDocument(const StartState &st)
{
    mTrans.mConsole = true;
    myTranslate::mConsoleErr = true;
    ShellChoices c;
    if (!KeyAndChoicesGiven(c) || !OpenCodesets())
        return 20;
    LONG rc = 20;
    if (ResolveChoices(c)) {
        DocRequest req;
        req.path = gb_Document;
        req.out = gb_DocumentOut;
        req.target = mLangIntern[c.row];
        req.source = gb_FromLang;
        req.formality = c.formality;
        req.glossary = c.glossary ? c.glossary->id.c_str() : nullptr;
        // The paths are the shell's: its folder is the current one meanwhile.
        BPTR programDir = CurrentDir(st.oldDir);
        rc = mTrans.DokumentUebersetzen(req);
        CurrentDir(programDir);
    }
    CloseCodesets();
    return rc;
}
