// The window's choices beside the target language, in this process
// against the test service: the source language ("Automatisch erkennen"
// first), "Sprachen tauschen", the formality and the glossary; what a
// press sends of them, and what the next start keeps.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "base/globals.h"
#include "client/glossaries.h"
#include "client/langtable.h"
#include "client/mytranslate.h"
#include "client/sourcelangs.h"
#include "gui/mygui.h"
#include "platform/button.h"
#include "platform/chooser.h"
#include "platform/codesets.h"
#include "platform/exec.h"
#include "platform/texteditor.h"
#include "platform/utility.h"
#include "support/cases.h"
#include "support/fake_service.h"
#include "support/gui_helpers.h"
#include "support/langtable_state.h"
#include "support/tempenv.h"

namespace {

const SavedTable kBuiltIn;
const char kRecht[] = "a1b2c3d4-0000-4000-8000-000000000002";

std::vector<std::string> Rows(Object *chooser) { return ChooserRows(chooser); }

std::string Shown(Object *chooser)
{
    gchar *t = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(IntuitionSysWidget(chooser)));
    std::string s = t ? t : "(none)";
    g_free(t);
    return s;
}

bool Sensitive(Object *gadget)
{
    return gtk_widget_get_sensitive(IntuitionSysWidget(gadget));
}

std::string Tooltip(Object *gadget)
{
    gchar *t = gtk_widget_get_tooltip_text(IntuitionSysWidget(gadget));
    std::string s = t ? t : "";
    g_free(t);
    return s;
}

// A pick of the row shown as text, as the user makes it, and its event.
void Pick(Object *chooser, const std::string &text)
{
    std::vector<std::string> rows = Rows(chooser);
    for (size_t i = 0; i < rows.size(); i++)
        if (rows[i] == text) {
            gtk_combo_box_set_active(GTK_COMBO_BOX(IntuitionSysWidget(chooser)),
                                     static_cast<gint>(i));
            mGui.HandleMsg(true);
            return;
        }
    ADD_FAILURE() << "no row \"" << text << "\"";
}

// The same when the row is chosen already: another row first, so that the
// pick is one the chooser reports (GTK reports no change to the row it
// has).
void PickAgain(Object *chooser, const std::string &text)
{
    std::vector<std::string> rows = Rows(chooser);
    if (Shown(chooser) == text)
        Pick(chooser, rows[0] == text ? rows[1] : rows[0]);
    Pick(chooser, text);
}

void SetText(Object *ed, const char *text)
{
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(IntuitionSysWidget(ed))), text,
                             -1);
    mGui.HandleMsg(true);
}

class ToneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fake.Start() && fake.Reset());
        kBuiltIn.Restore();
        gb_defaultlangtxt[0] = gb_hiddenlangtxt[0] = '\0';
        gb_FromLang[0] = gb_ToLang[0] = gb_Formality[0] = gb_Glossary[0] = '\0';
        gb_Debug = 0;
        Strlcpy(gb_Server, fake.BaseUrl().c_str(), sizeof gb_Server);
        Strlcpy(gb_AuthKey, "0123-test-key:fx", sizeof gb_AuthKey);
        srcCodeset = CodesetsFindA(nullptr, nullptr);
        destCodeset = CodesetsFind("UTF-8", TAG_DONE);
        mGlossaries.clear();
        std::memset(static_cast<void *>(&mGui), 0, sizeof mGui);
        SetSignal(0, SIGBREAKF_CTRL_C);
    }
    void TearDown() override
    {
        mGui.CloseWin();
        mGui.DestroyAllObjects();
        gb_Server[0] = '\0';
    }
    // Builds and opens the window and takes every list as the event loop
    // does when it has come.
    void Build()
    {
        mGui.mOrientation = 1;
        ASSERT_TRUE(mGui.CreateAllObjects());
        ASSERT_TRUE(mGui.OpenWin());
        ASSERT_TRUE(PumpUntilDrawn(IntuitionSysWidget(mGui.mWinObj)));
        ULONG lang = mGui.LanguageSignal();
        ASSERT_TRUE(PumpUntil([&] { return (SetSignal(0, 0) & lang) == lang; }));
        SetSignal(0, lang);
        mGui.LanguagesArrived();
        ULONG lists = mGui.ListSignal();
        ASSERT_TRUE(PumpUntil([&] { return (SetSignal(0, 0) & lists) == lists; }));
        SetSignal(0, lists);
        mGui.ListsArrived(lists);
        ASSERT_TRUE(PumpUntil([] { return !gtk_events_pending(); }));
    }
    void Rebuild()
    {
        mGui.CloseWin();
        mGui.DestroyAllObjects();
        kBuiltIn.Restore();
        std::memset(static_cast<void *>(&mGui), 0, sizeof mGui);
        Build();
    }
    // Presses "> Übersetzen <" and gives the form fields of the request.
    std::map<std::string, std::vector<std::string>> Press()
    {
        size_t before = fake.RequestsTo("/v2/translate").size();
        gtk_button_clicked(GTK_BUTTON(IntuitionSysWidget(mGui.mTranslateGad)));
        mGui.HandleMsg(true);
        std::vector<RecordedRequest> t = fake.RequestsTo("/v2/translate");
        if (t.size() != before + 1) {
            ADD_FAILURE() << "no translate request";
            return {};
        }
        return t.back().form;
    }
    std::string Kept(const char *name) { return TempEnv::ReadFile(env.ConfigDir() + "/" + name); }

    TempEnv env;
    FakeService &fake = SharedFakeService();
};

// ---- the source language ---------------------------------------------------

// "Automatisch erkennen" first and chosen: a press sends what it sent
// before the chooser existed, the text and the target, and nothing more
// but the ask for its billed characters (the usage line's).
// The service's source list, asked beside the target list, replaces the
// rows and is kept for the next start, which shows it before its own
// list comes.
TEST_F(ToneTest, TheSourceStartsOnDetectionAndTakesTheServicesList)
{
    Build();
    std::vector<RecordedRequest> lists = fake.RequestsTo("/v2/languages");
    ASSERT_EQ(lists.size(), 2u);
    std::vector<std::string> types;
    for (auto &r : lists)
        types.push_back(r.form["type"].empty() ? "" : r.form["type"][0]);
    std::sort(types.begin(), types.end());
    EXPECT_EQ(types, (std::vector<std::string>{"source", "target"}));

    // Shown by name after the first row, as the target languages are (the
    // service lists them by code: "Bengali", "Breton", "Bosnian").
    std::vector<std::string> rows = Rows(mGui.mSourceLangGad);
    ASSERT_EQ(rows.size(), 102u);
    EXPECT_EQ(rows[0], "Automatisch erkennen");
    EXPECT_EQ(rows[1], "Afrikaans");
    for (size_t i = 2; i < rows.size(); i++)
        EXPECT_LE(g_utf8_collate(rows[i - 1].c_str(), rows[i].c_str()), 0)
            << "\"" << rows[i - 1] << "\" before \"" << rows[i] << "\"";
    EXPECT_EQ(Shown(mGui.mSourceLangGad), "Automatisch erkennen");

    SetText(mGui.mSourceEditGad, "Hallo Welt");
    auto form = Press();
    std::vector<std::string> names;
    for (auto &f : form)
        names.push_back(f.first);
    EXPECT_EQ(names, (std::vector<std::string>{"show_billed_characters", "target_lang", "text"}));

    EXPECT_EQ(TempEnv::ReadFile(env.CacheDir() + "/sourcelangs.json"),
              TempEnv::ReadFile(std::string(TOLKARA_FIXTURES) + "/languages_source/body"));
    ASSERT_TRUE(fake.SetReply("/v2/languages?type=source", "http_503_empty"));
    mSourceLabels[1] = nullptr; // the built-in rows would be these otherwise
    Rebuild();
    EXPECT_EQ(Rows(mGui.mSourceLangGad).size(), 102u) << "the kept list is not shown";
}

// A fixed source is sent as source_lang and kept for the next start; FROM
// of a shell start presets it for the run, over what was kept.
struct SourceCase {
    const char *name;
    const char *pick;    // the row picked, or null
    const char *from;    // FROM of the next start
    const char *sent;    // source_lang of the press ("" : none)
    const char *kept;    // LAST_SOURCE_LANGUAGE after the pick
    const char *next;    // the row the next start shows
};
PRINTS_AS_CASE_NAME(SourceCase)

const SourceCase kSources[] = {
    {"FixedSourceSentAndKept", "German", "", "DE", "DE\n", "German"},
    {"DetectionKeptAsSuch", "Automatisch erkennen", "", "", "AUTO\n", "Automatisch erkennen"},
    {"FromPresetsTheNextRun", "German", "en", "DE", "DE\n", "English"},
    {"UnknownFromIgnored", "German", "XX", "DE", "DE\n", "German"},
};

class SourceChoice : public ToneTest, public ::testing::WithParamInterface<SourceCase> {};

TEST_P(SourceChoice, IsSentAndKept)
{
    const SourceCase &c = GetParam();
    Build();
    PickAgain(mGui.mSourceLangGad, c.pick);
    SetText(mGui.mSourceEditGad, "Hallo");
    auto form = Press();
    if (c.sent[0])
        EXPECT_EQ(form["source_lang"], std::vector<std::string>{c.sent});
    else
        EXPECT_EQ(form.count("source_lang"), 0u);
    EXPECT_EQ(Kept("LAST_SOURCE_LANGUAGE"), c.kept);
    Strlcpy(gb_FromLang, c.from, sizeof gb_FromLang);
    Rebuild();
    EXPECT_EQ(Shown(mGui.mSourceLangGad), c.next);
}

INSTANTIATE_TEST_SUITE_P(Picks, SourceChoice, ::testing::ValuesIn(kSources), CaseName());

// ---- swap ------------------------------------------------------------------

// "Sprachen tauschen": the languages and the texts change places.  A
// target variant becomes its base as source; a source with variants
// becomes the variant used last, else the first listed; with detection
// the detected language is swapped.
struct SwapCase {
    const char *name;
    const char *source, *target; // picked before
    const char *before;          // a target picked before that, or null
    bool translate;              // translated first (the service detects DE)
    bool sensitive;
    const char *newSource, *newTarget;
};
PRINTS_AS_CASE_NAME(SwapCase)

const SwapCase kSwaps[] = {
    {"PlainPair", "German", "French", nullptr, false, true, "French", "German"},
    {"VariantBecomesItsBase", "German", "English (British)", nullptr, false, true, "English",
     "German"},
    {"BaseBecomesTheVariantUsedLast", "English", "German", "English (American)", false, true,
     "German", "English (American)"},
    {"BaseBecomesTheFirstVariant", "Portuguese", "German", nullptr, false, true, "German",
     "Portuguese (Brazilian)"},
    {"DetectedLanguageSwapped", "Automatisch erkennen", "French", nullptr, true, true, "French",
     "German"},
    {"NothingDetectedNothingToSwap", "Automatisch erkennen", "French", nullptr, false, false,
     "Automatisch erkennen", "French"},
};

class Swap : public ToneTest, public ::testing::WithParamInterface<SwapCase> {};

TEST_P(Swap, ExchangesLanguagesAndTexts)
{
    const SwapCase &c = GetParam();
    Build();
    if (c.before)
        Pick(mGui.mTargetLangGad, c.before);
    Pick(mGui.mSourceLangGad, c.source);
    Pick(mGui.mTargetLangGad, c.target);
    SetText(mGui.mSourceEditGad, "Hallo Welt");
    if (c.translate)
        Press();
    SetGadgetAttrs(mGui.mTargetEditGad, mGui.mWindow, nullptr, GA_TEXTEDITOR_Contents,
                   "Hello world", TAG_DONE);
    EXPECT_EQ(Sensitive(mGui.mSwapGad), c.sensitive);
    gtk_button_clicked(GTK_BUTTON(IntuitionSysWidget(mGui.mSwapGad)));
    mGui.HandleMsg(true);
    EXPECT_EQ(Shown(mGui.mSourceLangGad), c.newSource);
    EXPECT_EQ(Shown(mGui.mTargetLangGad), c.newTarget);
    EXPECT_EQ(EditorText(mGui.mSourceEditGad), c.sensitive ? "Hello world" : "Hallo Welt");
    EXPECT_EQ(EditorText(mGui.mTargetEditGad), c.sensitive ? "Hallo Welt" : "Hello world");
}

INSTANTIATE_TEST_SUITE_P(Pairs, Swap, ::testing::ValuesIn(kSwaps), CaseName());

// ---- formality -------------------------------------------------------------

// Sent as prefer_more / prefer_less for a target whose list entry says
// supports_formality; insensitive, with a tooltip that says why, and not
// sent for one without; kept for the next start.
struct FormalityCase {
    const char *name;
    const char *target, *pick;
    bool sensitive;
    const char *sent; // "" : none
    const char *kept;
};
PRINTS_AS_CASE_NAME(FormalityCase)

const FormalityCase kFormalities[] = {
    {"Formal", "German", "förmlich", true, "prefer_more", "prefer_more\n"},
    {"Informal", "French", "informell", true, "prefer_less", "prefer_less\n"},
    {"DefaultSendsNothing", "German", "Standard", true, "", "default\n"},
    {"LanguageWithoutFormality", "English (British)", "förmlich", false, "", "prefer_more\n"},
};

class Formality : public ToneTest, public ::testing::WithParamInterface<FormalityCase> {};

TEST_P(Formality, SentAsTheTargetAllows)
{
    const FormalityCase &c = GetParam();
    Build();
    EXPECT_EQ(Rows(mGui.mFormalityGad),
              (std::vector<std::string>{"Standard", "förmlich", "informell"}));
    PickAgain(mGui.mFormalityGad, c.pick);
    Pick(mGui.mTargetLangGad, c.target);
    EXPECT_EQ(Sensitive(mGui.mFormalityGad), c.sensitive);
    EXPECT_EQ(Tooltip(mGui.mFormalityGad),
              c.sensitive ? "" : "Die Zielsprache kennt keine Förmlichkeit.");
    SetText(mGui.mSourceEditGad, "Hallo");
    auto form = Press();
    if (c.sent[0])
        EXPECT_EQ(form["formality"], std::vector<std::string>{c.sent});
    else
        EXPECT_EQ(form.count("formality"), 0u);
    EXPECT_EQ(Kept("LAST_FORMALITY"), c.kept);
    Rebuild();
    EXPECT_EQ(Shown(mGui.mFormalityGad), c.pick);
}

INSTANTIATE_TEST_SUITE_P(Targets, Formality, ::testing::ValuesIn(kFormalities), CaseName());

// ---- glossary --------------------------------------------------------------

// The account's glossaries that hold entries for the pair, "Kein
// Glossar" first; insensitive with detection (the tooltip says why);
// the pick is sent as glossary_id and kept by its name.
TEST_F(ToneTest, GlossariesOfThePairAreOfferedSentAndKeptByName)
{
    Build();
    EXPECT_EQ(fake.RequestsTo("/v3/glossaries").size(), 1u);
    EXPECT_EQ(Rows(mGui.mGlossaryGad), std::vector<std::string>{"Kein Glossar"});
    EXPECT_FALSE(Sensitive(mGui.mGlossaryGad));
    EXPECT_EQ(Tooltip(mGui.mGlossaryGad), "Ein Glossar braucht eine feste Ausgangssprache.");

    Pick(mGui.mSourceLangGad, "German");
    Pick(mGui.mTargetLangGad, "English (British)");
    EXPECT_EQ(Rows(mGui.mGlossaryGad), (std::vector<std::string>{"Kein Glossar", "Recht"}));
    EXPECT_TRUE(Sensitive(mGui.mGlossaryGad));
    EXPECT_EQ(Tooltip(mGui.mGlossaryGad), "");
    Pick(mGui.mGlossaryGad, "Recht");
    SetText(mGui.mSourceEditGad, "Hallo");
    auto form = Press();
    EXPECT_EQ(form["glossary_id"], std::vector<std::string>{kRecht});
    EXPECT_EQ(form["source_lang"], std::vector<std::string>{"DE"});
    EXPECT_EQ(Kept("LAST_GLOSSARY"), "Recht\n");

    // A pair the glossary has no entries for: none to choose, none sent.
    Pick(mGui.mTargetLangGad, "Italian");
    EXPECT_EQ(Rows(mGui.mGlossaryGad), std::vector<std::string>{"Kein Glossar"});
    EXPECT_FALSE(Sensitive(mGui.mGlossaryGad));
    EXPECT_EQ(Tooltip(mGui.mGlossaryGad), "Das Konto hat kein Glossar für dieses Sprachpaar.");
    EXPECT_EQ(Press().count("glossary_id"), 0u);

    // The next start chooses the kept glossary again for its pair.
    Pick(mGui.mTargetLangGad, "French");
    Rebuild();
    EXPECT_EQ(Shown(mGui.mGlossaryGad), "Recht");
}

// A step through this run's history brings back the source language with
// the target, and what the formality and the glossaries offer follows the
// pair stepped to: no glossary of the pair left goes with the other one.
TEST_F(ToneTest, AStepInTheHistoryBringsBackThePairAndWhatItOffers)
{
    Build();
    Pick(mGui.mTargetLangGad, "English (British)");
    SetText(mGui.mSourceEditGad, "Hallo");
    Press(); // detection, to English (British)
    Pick(mGui.mSourceLangGad, "German");
    Pick(mGui.mTargetLangGad, "French");
    Pick(mGui.mTargetLangGad, "English (British)");
    Pick(mGui.mGlossaryGad, "Recht");
    EXPECT_EQ(Press()["glossary_id"], std::vector<std::string>{kRecht});
    Pick(mGui.mTargetLangGad, "Italian");
    Press(); // German to Italian: no glossary for the pair

    mGui.StepHistory(-1);
    EXPECT_EQ(Shown(mGui.mSourceLangGad), "German");
    EXPECT_EQ(Shown(mGui.mTargetLangGad), "English (British)");
    EXPECT_EQ(Rows(mGui.mGlossaryGad), (std::vector<std::string>{"Kein Glossar", "Recht"}));
    EXPECT_TRUE(Sensitive(mGui.mGlossaryGad));
    EXPECT_FALSE(Sensitive(mGui.mFormalityGad)) << "English (British) knows no formality";

    mGui.StepHistory(-1);
    EXPECT_EQ(Shown(mGui.mSourceLangGad), "Automatisch erkennen");
    EXPECT_EQ(Shown(mGui.mTargetLangGad), "English (British)");
    EXPECT_FALSE(Sensitive(mGui.mGlossaryGad)) << "a glossary needs a fixed source";

    mGui.StepHistory(+1);
    mGui.StepHistory(+1); // forward again, to German and Italian
    EXPECT_EQ(Shown(mGui.mSourceLangGad), "German");
    EXPECT_EQ(Shown(mGui.mTargetLangGad), "Italian");
    EXPECT_EQ(Rows(mGui.mGlossaryGad), std::vector<std::string>{"Kein Glossar"});
    EXPECT_TRUE(Sensitive(mGui.mFormalityGad)) << "Italian knows formality";
    auto form = Press();
    EXPECT_EQ(form["source_lang"], std::vector<std::string>{"DE"});
    EXPECT_EQ(form.count("glossary_id"), 0u);

    mGui.StepHistory(-3); // back to the first, detection
    form = Press();
    EXPECT_EQ(form.count("source_lang"), 0u);
    EXPECT_EQ(form["target_lang"], std::vector<std::string>{"EN-GB"});
    EXPECT_EQ(form.count("glossary_id"), 0u);
}

// A glossary list that does not come is named in the window's line,
// whichever list comes first; a target list that does not come is named
// before it.
struct LineCase {
    const char *name;
    bool glossariesFirst;
    const char *targetFixture;
    const char *lineStarts;
};
PRINTS_AS_CASE_NAME(LineCase)

const LineCase kLines[] = {
    {"TargetListFirst", false, "languages_106", "Glossarliste nicht erhalten: Wrong endpoint."},
    {"GlossariesFirst", true, "languages_106", "Glossarliste nicht erhalten: Wrong endpoint."},
    {"TargetFailureFirst", true, "http_503_empty", "Sprachliste nicht erhalten: HTTP-Status 503"},
};

class FailingGlossaries : public ToneTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(FailingGlossaries, AreNamedInTheLine)
{
    const LineCase &c = GetParam();
    ASSERT_TRUE(fake.SetReply("/v3/glossaries", "http_403_body"));
    ASSERT_TRUE(fake.SetReply("/v2/languages", c.targetFixture));
    mGui.mOrientation = 1;
    ASSERT_TRUE(mGui.CreateAllObjects());
    ASSERT_TRUE(mGui.OpenWin());
    ULONG lang = mGui.LanguageSignal(), lists = mGui.ListSignal();
    ASSERT_TRUE(PumpUntil([&] { return (SetSignal(0, 0) & (lang | lists)) == (lang | lists); }));
    SetSignal(0, lang | lists);
    testing::internal::CaptureStdout();
    if (c.glossariesFirst)
        mGui.ListsArrived(lists);
    mGui.LanguagesArrived();
    if (!c.glossariesFirst)
        mGui.ListsArrived(lists);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(InfoLine(mGui.mWinObj).rfind(c.lineStarts, 0), 0u) << InfoLine(mGui.mWinObj);
}

INSTANTIATE_TEST_SUITE_P(Orders, FailingGlossaries, ::testing::ValuesIn(kLines), CaseName());

} // namespace
