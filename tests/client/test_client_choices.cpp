// The lists behind the window's choices, read as the service sends them:
// the account's glossaries and which pair each one serves, and the
// source languages; hostile and damaged replies leave what was there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/glossaries.h"
#include "client/sourcelangs.h"
#include "support/cases.h"

namespace {

const char kTwo[] =
    R"({"glossaries":[{"glossary_id":"g1","name":"Technik","dictionaries":[)"
    R"({"source_lang":"en","target_lang":"de","entry_count":2}]},)"
    R"({"glossary_id":"g2","name":"Recht","dictionaries":[)"
    R"({"source_lang":"DE","target_lang":"EN","entry_count":3},)"
    R"({"source_lang":"de","target_lang":"fr","entry_count":0}]}]})";

// Which pairs a glossary serves: base codes in any case, so a target
// variant takes its base's dictionary; a dictionary without entries, a
// missing or automatic source serve nothing.
struct FitCase {
    const char *name;
    const char *glossary, *source, *target;
    bool fits;
};
PRINTS_AS_CASE_NAME(FitCase)

const FitCase kFits[] = {
    {"ExactPair", "Technik", "EN", "DE", true},
    {"AnyCase", "Technik", "en", "de", true},
    {"TargetVariantTakesItsBase", "Recht", "DE", "EN-GB", true},
    {"SourceVariantTakesItsBase", "Technik", "EN-US", "DE", true},
    {"ReversePairIsAnother", "Technik", "DE", "EN", false},
    {"DictionaryWithoutEntries", "Recht", "DE", "FR", false},
    {"NoSource", "Technik", "", "DE", false},
};

class GlossaryFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(GlossaryFit, ServesThePairsItHasEntriesFor)
{
    const FitCase &c = GetParam();
    std::vector<Glossary> list;
    ASSERT_TRUE(ParseGlossaryList(kTwo, sizeof kTwo - 1, list));
    mGlossaries = list;
    const Glossary *g = FindGlossary(c.glossary);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(GlossaryFits(*g, c.source, c.target), c.fits);
}

INSTANTIATE_TEST_SUITE_P(Pairs, GlossaryFit, ::testing::ValuesIn(kFits), CaseName());

// Replies that are no list of glossaries leave the list as it was; an
// entry without id or name is left out; an id is found before a name.
struct ListCase {
    const char *name;
    std::string reply;
    bool list;
    std::vector<std::string> names;
};
PRINTS_AS_CASE_NAME(ListCase)

const ListCase kLists[] = {
    {"Two", kTwo, true, {"Technik", "Recht"}},
    {"Empty", R"({"glossaries":[]})", true, {}},
    {"EntriesWithoutIdOrName",
     R"({"glossaries":[{"name":"ohne Kennung"},{"glossary_id":"x"},"nichts",)"
     R"({"glossary_id":"g3","name":"Medizin","dictionaries":"keine"}]})",
     true,
     {"Medizin"}},
    {"NotJson", "<html>502</html>", false, {"Alt"}},
    {"NoList", R"({"message":"Forbidden"})", false, {"Alt"}},
    {"CurlLineBehindTheBody", std::string(kTwo) + "\ncurl: (22) ...", true, {"Technik", "Recht"}},
};

class GlossaryList : public ::testing::TestWithParam<ListCase> {};

TEST_P(GlossaryList, IsTakenOnlyWhenItIsOne)
{
    const ListCase &c = GetParam();
    std::vector<Glossary> list(1);
    list[0].id = "alt";
    list[0].name = "Alt";
    EXPECT_EQ(ParseGlossaryList(c.reply.c_str(), static_cast<ULONG>(c.reply.size()), list), c.list);
    std::vector<std::string> names;
    for (const Glossary &g : list)
        names.push_back(g.name);
    EXPECT_EQ(names, c.names);
}

INSTANTIATE_TEST_SUITE_P(Replies, GlossaryList, ::testing::ValuesIn(kLists), CaseName());

TEST(GlossaryFind, AnIdComesBeforeANameAndNamesCountWhole)
{
    const char reply[] = R"({"glossaries":[{"glossary_id":"Recht","name":"Technik"},)"
                         R"({"glossary_id":"g2","name":"Recht"}]})";
    ASSERT_TRUE(ParseGlossaryList(reply, sizeof reply - 1, mGlossaries));
    ASSERT_NE(FindGlossary("Recht"), nullptr);
    EXPECT_EQ(FindGlossary("Recht")->name, "Technik");
    EXPECT_EQ(FindGlossary("g2")->name, "Recht");
    EXPECT_EQ(FindGlossary("recht"), nullptr);
    EXPECT_EQ(FindGlossary("Rech"), nullptr);
    EXPECT_EQ(FindGlossary(""), nullptr);
}

// The source rows: "Automatisch erkennen" stays row 0; a reply without
// a language leaves the rows; a long name is cut between characters.
TEST(SourceList, ReplacesTheLanguagesBehindDetection)
{
    const char *autoLabel = mSourceLabels[0];
    ASSERT_FALSE(TakeSourceList("[]", 2));
    ASSERT_FALSE(TakeSourceList("{\"language\":\"DE\"}", 16));
    std::string name(300, 'x');
    name.replace(0, 2, "\xc3\xa4"); // an umlaut first, two bytes
    std::string reply = R"([{"language":"DE","name":"German"},{"name":"ohne Code"},)"
                        R"({"language":"XX","name":")" + name + R"("}])";
    ASSERT_TRUE(TakeSourceList(reply.c_str(), static_cast<ULONG>(reply.size())));
    EXPECT_EQ(mSourceLabels[0], autoLabel);
    EXPECT_STREQ(mSourceLabels[1], "German");
    EXPECT_EQ(std::string(mSourceLabels[2]).size(), 2u + 255u); // 256 characters
    EXPECT_EQ(mSourceLabels[3], nullptr);
    EXPECT_EQ(SourceRowOf("de"), 1);
    EXPECT_EQ(SourceRowOf(""), -1);
    EXPECT_EQ(SourceRowOf("FR"), -1);
}

} // namespace
