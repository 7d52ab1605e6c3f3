// myGui: the tone of a translation, formality and glossary, beside the
// target language, and what a press sends of them.
//
// Formality: "Standard", "förmlich", "informell", sent as formality
// prefer_more or prefer_less (the service then falls back to none for a
// language without it, so a request never fails by it); insensitive for a
// target language whose list entry does not say supports_formality, and
// then nothing is sent.  Kept across starts in ENVARC:LAST_FORMALITY.
//
// Glossary: "Kein Glossar", then the account's glossaries (asked at the
// start, in the background) that hold entries for the chosen pair, by
// name.  A glossary needs a fixed source language: with "Automatisch
// erkennen" the chooser is insensitive and its tooltip says why; so it is
// when the account has no glossary for the pair.  Kept
// across starts by the glossary's name in ENVARC:LAST_GLOSSARY.
#include "mygui.h"
#include "lastlang.h"

#include <cstring>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "../base/globals.h"
#include "../base/i18n.h"
#include "../client/glossaries.h"
#include "../client/langtable.h"
#include "../client/mytranslate.h"
#include "../client/sourcelangs.h"
#include "../platform/chooser.h"
#include "../platform/texteditor.h"
#include "../platform/button.h"
#include "../platform/exec.h"
#include "../platform/dos.h"
#include "../platform/utility.h"
#include "../platform/window.h"

#define LASTFORMALITY_VAR "ENVARC:LAST_FORMALITY"
#define LASTGLOSSARY_VAR "ENVARC:LAST_GLOSSARY"

namespace {

// The rows of the formality chooser and what each sends (null: nothing).
const char *sFormalityLabels[] = {N_("Standard"), N_("förmlich"), N_("informell"), nullptr};
const char *const kFormalityWords[] = {nullptr, "prefer_more", "prefer_less"};
const char *const kFormalityKept[] = {"default", "prefer_more", "prefer_less"};

// The glossary chooser's rows: "Kein Glossar", then the names; sGlossIds
// holds each row's id ("" for row 0).  The names' texts are kept for the
// whole run, each name once (a set: its texts never move), as the chooser
// may still show an old row while the new ones are set.
std::vector<const char *> sGlossLabels;
std::vector<std::string> sGlossIds;
std::set<std::string> sGlossTexts;

// For each base code ("EN") the target variant used last ("EN-GB"): a
// swap makes a source language a target again by it.
std::map<std::string, std::string> sLastVariant;

// The target row for a language that was the source: its own code, else
// the variant of its base used last, else the first variant listed; -1
// when the table has none of them.
LONG TargetRowFor(const char *code)
{
    std::string base = BaseCode(code);
    LONG first = -1, last = -1;
    auto lastUsed = sLastVariant.find(base);
    for (LONG i = 0; i < LANG_MAXROWS && mLangLabels[i]; i++) {
        const char *row = mLangIntern[i];
        if (!row)
            continue;
        if (Stricmp(row, code) == 0)
            return i;
        std::string rowCode = row;
        if (BaseCode(row) != base || rowCode.find('-') == std::string::npos)
            continue;
        if (first < 0)
            first = i;
        if (lastUsed != sLastVariant.end() && Stricmp(row, lastUsed->second.c_str()) == 0)
            last = i;
    }
    return last >= 0 ? last : first;
}

uintptr_t Selected(Object *chooser)
{
    uintptr_t row = 0;
    GetAttr(CHOOSER_Selected, chooser, &row);
    return row;
}

// A kept value of at most size - 2 bytes and its line break, or "".
std::string Kept(const char *var, LONG size)
{
    std::vector<char> buf(static_cast<size_t>(size));
    LONG len = GetVar(var, buf.data(), size, GVF_GLOBAL_ONLY | GVF_BINARY_VAR | GVF_NO_LINKS);
    if (len <= 0 || len >= size - 1 || buf[static_cast<size_t>(len) - 1] != '\n')
        return ""; // missing, too long (never cut into another value) or not a line
    std::string value(buf.data(), static_cast<size_t>(len) - 1);
    return value.find('\n') == std::string::npos ? value : "";
}

void Keep(const char *var, const std::string &value)
{
    std::string line = value + "\n";
    SetVar(var, line.c_str(), static_cast<LONG>(line.size()), GVF_GLOBAL_ONLY | GVF_SAVE_VAR);
}

} // namespace

// The window's line for the glossary list that did not come ("" when it
// came), and whether the line shows the target list's failure now, which
// comes first: its "Erneut versuchen" asks for both lists again.
static std::string sGlossLine;
static bool sTargetLineShown = false;

ULONG myGui::StartFormalityRow()
{
    // FORMALITY of a shell start, for this run; else the kept choice.
    const char *given = gb_Formality;
    std::string kept;
    if (!given[0]) {
        kept = Kept(LASTFORMALITY_VAR, 32);
        given = kept.c_str();
    }
    if (Stricmp(given, "more") == 0 || Stricmp(given, "prefer_more") == 0)
        return 1;
    if (Stricmp(given, "less") == 0 || Stricmp(given, "prefer_less") == 0)
        return 2;
    return 0;
}

const char **myGui::FormalityLabels()
{
    static const char *shown[4];
    for (int i = 0; i < 3; i++)
        shown[i] = _(sFormalityLabels[i]);
    shown[3] = nullptr;
    return shown;
}

const char *myGui::ChosenSourceCode() const
{
    uintptr_t row = Selected(mSourceLangGad);
    if (row == SOURCE_AUTO_ROW || row > LANG_MAXROWS || !mSourceIntern[row])
        return nullptr;
    return mSourceIntern[row];
}

const char *myGui::ChosenTargetCode() const
{
    uintptr_t row = Selected(mTargetLangGad);
    for (uintptr_t i = 0; i <= row && i < LANG_MAXROWS; i++)
        if (!mLangLabels[i])
            return nullptr;
    return row < LANG_MAXROWS ? mLangIntern[row] : nullptr;
}

bool myGui::TargetTakesFormality() const
{
    uintptr_t row = Selected(mTargetLangGad);
    return ChosenTargetCode() && mLangFormality[row];
}

void myGui::UpdateFormality()
{
    // Every target chosen (by the user, the start, a swap) counts as the
    // variant used last of its base.
    if (const char *target = ChosenTargetCode())
        if (strchr(target, '-'))
            sLastVariant[BaseCode(target)] = target;
    bool takes = TargetTakesFormality();
    SetGadgetAttrs(mFormalityGad, mWindow, nullptr,
                   GA_Disabled, takes ? FALSE : TRUE,
                   GA_HintInfo, takes ? "" : _("Die Zielsprache kennt keine Förmlichkeit."),
                   TAG_DONE);
}

void myGui::UpdateGlossaries()
{
    // The glossary chosen now stays chosen when it still fits; before the
    // user picks one, the kept one (or GLOSSARY of the start) is chosen.
    std::string want;
    uintptr_t row = sGlossLabels.empty() ? 0 : Selected(mGlossaryGad);
    if (mGlossaryPicked || mGlossariesShown)
        want = row > 0 && row < sGlossIds.size() ? sGlossIds[row] : "";
    else
        want = mGlossaryWanted;

    const char *source = ChosenSourceCode();
    const char *target = ChosenTargetCode();
    sGlossLabels.assign(1, _("Kein Glossar"));
    sGlossIds.assign(1, "");
    ULONG pick = 0;
    for (const Glossary &g : mGlossaries) {
        if (!source || !target || !GlossaryFits(g, source, target))
            continue;
        sGlossLabels.push_back(sGlossTexts.insert(g.name).first->c_str());
        sGlossIds.push_back(g.id);
        if (!want.empty() && (g.id == want || g.name == want) && pick == 0)
            pick = static_cast<ULONG>(sGlossIds.size() - 1);
    }
    sGlossLabels.push_back(nullptr);
    mGlossariesShown = mGlossariesShown || !mGlossaries.empty();

    // Insensitive when there is nothing to choose; its tooltip says why
    // (and only then is there one: a tooltip where the pointer rests
    // covers the window's texts).
    const char *why = !source                 ? _("Ein Glossar braucht eine feste Ausgangssprache.")
                      : sGlossIds.size() <= 1 ? _("Das Konto hat kein Glossar für dieses Sprachpaar.")
                                              : "";
    SetGadgetAttrs(mGlossaryGad, mWindow, nullptr,
                   CHOOSER_LabelArray, sGlossLabels.data(),
                   CHOOSER_Selected, pick,
                   GA_Disabled, why[0] ? TRUE : FALSE,
                   GA_HintInfo, why,
                   TAG_DONE);
}

void myGui::StartTone()
{
    sGlossLine.clear();
    sTargetLineShown = false;
    mGlossaryPicked = false;
    mGlossariesShown = false;
    // GLOSSARY of a shell start (a name or an id), for this run; else the
    // kept name.
    std::string kept = gb_Glossary[0] ? gb_Glossary : Kept(LASTGLOSSARY_VAR, GLOSSARY_SIZE + 1);
    Strlcpy(mGlossaryWanted, kept.c_str(), sizeof mGlossaryWanted);
    mGlossSig = AllocSignal(-1);
}

const char *myGui::ToneLine(bool targetFailed)
{
    sTargetLineShown = targetFailed;
    return sGlossLine.c_str();
}

void myGui::RetryTone()
{
    if (!sGlossLine.empty() && !mTrans.ErmittleGlossareLaeuft())
        mTrans.ErmittleGlossareStart(mGlossSig);
    if (ListSignal() == 0 && !sGlossLine.empty())
        GlossariesArrived(); // no signal to tell its end: waited for now
}

void myGui::GlossariesArrived()
{
    char cause[300];
    bool came = mTrans.ErmittleGlossareEnde(cause, sizeof cause);
    if (!came && !cause[0])
        return; // broken off: the program is ending
    bool shown = !sGlossLine.empty();
    sGlossLine.clear();
    if (!came) {
        char line[400];
        SNPrintf(line, sizeof line, _("Glossarliste nicht erhalten: %s."), cause);
        sGlossLine = line;
    }
    if (!sTargetLineShown && (shown || !came))
        SetAttrs(mWinObj, WINDOW_InfoText, sGlossLine.c_str(), TAG_DONE);
    if (came)
        UpdateGlossaries();
}

void myGui::ToneChoiceMade(ULONG gadget)
{
    if (gadget == GID_FORMALITY) {
        Keep(LASTFORMALITY_VAR, kFormalityKept[Selected(mFormalityGad) % 3]);
    } else {
        uintptr_t row = Selected(mGlossaryGad);
        mGlossaryPicked = true;
        Keep(LASTGLOSSARY_VAR, row > 0 && row < sGlossLabels.size() - 1 ? sGlossLabels[row] : "");
    }
}

void myGui::ChoicesForPress()
{
    mTrans.mChoices = TranslateChoices{};
    mTrans.mChoices.source = ChosenSourceCode();
    mTrans.mChoices.showBilled = "1"; // the usage line adds what it was billed
    if (TargetTakesFormality())
        mTrans.mChoices.formality = kFormalityWords[Selected(mFormalityGad) % 3];
    uintptr_t row = sGlossLabels.empty() ? 0 : Selected(mGlossaryGad);
    if (mTrans.mChoices.source && row > 0 && row < sGlossIds.size())
        mTrans.mChoices.glossaryId = sGlossIds[row].c_str();
}

bool myGui::SwapRows(LONG &sourceRow, LONG &targetRow) const
{
    const char *from = ChosenSourceCode();
    // With "Automatisch erkennen" the language the service detected, while
    // the window shows it.
    if (!from)
        from = mTrans.mDetectedCode[0] ? mTrans.mDetectedCode : nullptr;
    const char *to = ChosenTargetCode();
    if (!from || !to)
        return false;
    // The target as source by its code, or by its base (EN-GB is EN).
    sourceRow = SourceRowOf(to);
    if (sourceRow <= 0)
        sourceRow = SourceRowOf(BaseCode(to).c_str());
    targetRow = TargetRowFor(from);
    return sourceRow > 0 && targetRow >= 0;
}

void myGui::UpdateSwap()
{
    LONG s = 0, t = 0;
    SetGadgetAttrs(mSwapGad, mWindow, nullptr, GA_Disabled, SwapRows(s, t) ? FALSE : TRUE,
                   TAG_DONE);
}

void myGui::SwapLanguages()
{
    LONG sourceRow = 0, targetRow = 0;
    if (!SwapRows(sourceRow, targetRow))
        return;
    // The texts change places with their languages.
    char *source = reinterpret_cast<char *>(
        DoGadgetMethod(mSourceEditGad, mWindow, nullptr, GM_TEXTEDITOR_ExportText, 0));
    char *target = reinterpret_cast<char *>(
        DoGadgetMethod(mTargetEditGad, mWindow, nullptr, GM_TEXTEDITOR_ExportText, 0));
    SetGadgetAttrs(mSourceEditGad, mWindow, nullptr, GA_TEXTEDITOR_Contents, target ? target : "",
                   TAG_DONE);
    SetGadgetAttrs(mTargetEditGad, mWindow, nullptr, GA_TEXTEDITOR_Contents, source ? source : "",
                   TAG_DONE);
    FreeVec(source);
    FreeVec(target);
    SetGadgetAttrs(mSourceLangGad, mWindow, nullptr, CHOOSER_Selected, sourceRow, TAG_DONE);
    SetGadgetAttrs(mTargetLangGad, mWindow, nullptr, CHOOSER_Selected, targetRow, TAG_DONE);
    // What the service detected was of the other text.
    mTrans.mDetectedCode[0] = '\0';
    SetGadgetAttrs(mDetectedLangGad, mWindow, nullptr, GA_Text, "", TAG_DONE);
    // A swap is the user's pick of both, kept for the next start.
    RememberSourceLanguage(mSourceLangGad);
    RememberTargetLanguage(mTargetLangGad);
    mSourcePicked = mLangPicked = true;
    UpdateFormality();
    UpdateGlossaries();
    UpdateSwap();
}
