// The JSON walk: its dump lines and indentation, mLastKey, and the
// collection call for every string, with the dump on and off.
#include <gtest/gtest.h>

#include <cstring>
#include <jansson.h>

#include "base/globals.h"
#include "client/langtable.h"
#include "json/jsonwalk.h"
#include "platform/utility.h"
#include "support/cases.h"
#include "support/langtable_state.h"

namespace {

// Parses JSON texts with jansson, runs them through print_json_aux and checks the captured output
// together with the globals the walk fills. Walk() does the parsing, sets gb_Debug and returns the
// printed text, while the last test passes a user of its own in place of LangCollection. The row
// count mObj and mLastKey carry over from one walk to the next, so the fixture resets them around
// each test, and a test with several walks must allow for what the earlier one left.
class WalkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gb_hiddenlangtxt[0] = gb_defaultlangtxt[0] = '\0';
        mObj = 0;
        mLastKey = "";
    }
    void TearDown() override
    {
        table.Restore();
        mObj = 0;
        gb_defnum = 0;
        gb_Debug = 0;
        mLastKey = "";
        // mLastKey is a plain pointer that may point at a key inside one of these documents, so it
        // is set to a literal before they are freed.
        for (json_t *d : docs)
            json_decref(d);
    }
    // Walks text from depth 0 and returns what it printed.
    std::string Walk(const char *text, LONG debug = DEBUG_JSON)
    {
        json_error_t err;
        // JSON_DECODE_ANY admits a root that is neither object nor array, which the root_string
        // case needs.
        json_t *doc = json_loads(text, JSON_DECODE_ANY, &err);
        EXPECT_NE(doc, nullptr) << text << ": " << err.text;
        // The document is kept until TearDown, so a test can still read mLastKey after Walk() has
        // returned.
        docs.push_back(doc);
        gb_Debug = debug;
        testing::internal::CaptureStdout();
        print_json_aux(doc, 0, LangCollection((debug & DEBUG_JSON) != 0));
        return testing::internal::GetCapturedStdout();
    }
    std::vector<json_t *> docs;
    SavedTable table;
};

// dump is the complete output, compared exactly, indentation and final newline included.
struct DumpCase {
    const char *name, *json, *dump;
};
PRINTS_AS_CASE_NAME(DumpCase)
class DumpTest : public WalkTest, public ::testing::WithParamInterface<DumpCase> {};

TEST_P(DumpTest, PrintsOneLinePerValueAndKey)
{
    EXPECT_EQ(Walk(GetParam().json), GetParam().dump) << GetParam().name;
}

// Integers print as signed 32-bit values: 4294967296 is 2^32, whose low half is 0, and 2147483648
// is 2^31, which turns negative. A member's value is indented like its key, and each nesting level
// adds two spaces. Objects show 1 at any depth here because no case collects a language.
const DumpCase kDumps[] = {
    {"empty_object", "{}", "JSON Objekt 1 mit 0 Elementen:\n"},
    {"empty_array", "[]", "JSON Array mit 0 Elementen:\n"},
    {"integers_low_32_bits", "[4294967296,-1,2147483648]",
     "JSON Array mit 3 Elementen:\n"
     "  JSON Integer: \"0\"\n"
     "  JSON Integer: \"-1\"\n"
     "  JSON Integer: \"-2147483648\"\n"},
    {"real", "[1.5]", "JSON Array mit 1 Elementen:\n  JSON Real: \"1.500000\"\n"},
    {"constants", "{\"t\":true,\"f\":false,\"n\":null}",
     "JSON Objekt 1 mit 3 Elementen:\n"
     "  JSON Key: \"t\"\n  JSON True\n"
     "  JSON Key: \"f\"\n  JSON False\n"
     "  JSON Key: \"n\"\n  JSON Null\n"},
    {"three_levels_deep", "{\"a\":[{\"b\":\"x\"}]}",
     "JSON Objekt 1 mit 1 Elementen:\n"
     "  JSON Key: \"a\"\n"
     "  JSON Array mit 1 Elementen:\n"
     "    JSON Objekt 1 mit 1 Elementen:\n"
     "      JSON Key: \"b\"\n"
     "      JSON String: \"x\"\n"},
    {"root_string", "\"solo\"", "JSON String: \"solo\"\n"},
};
INSTANTIATE_TEST_SUITE_P(Dumps, DumpTest, ::testing::ValuesIn(kDumps), CaseName());

// The hidden BG row does not advance mObj, so the DE object is numbered 1 again; DE is then
// collected and the empty object gets 2.
TEST_F(WalkTest, ObjectLineCountsTheNextRowAgainAfterAHiddenOne)
{
    Strlcpy(gb_hiddenlangtxt, "Bulgarian", sizeof gb_hiddenlangtxt);
    std::string out = Walk("[{\"language\":\"BG\",\"name\":\"Bulgarian\"},"
                           "{\"language\":\"DE\",\"name\":\"German\"},{}]");
    EXPECT_NE(out.find("  JSON Objekt 1 mit 2 Elementen:\n    JSON Key: \"language\"\n    JSON String: \"BG\""),
              std::string::npos) << out;
    EXPECT_NE(out.find("  JSON Objekt 1 mit 2 Elementen:\n    JSON Key: \"language\"\n    JSON String: \"DE\""),
              std::string::npos) << out;
    EXPECT_NE(out.find("  JSON Objekt 2 mit 0 Elementen:\n"), std::string::npos) << out;
}

TEST_F(WalkTest, WithoutTheDumpNothingIsPrintedAndTheTableIsTheSame)
{
    const char *list = "[{\"language\":\"BG\",\"name\":\"Bulgarian\",\"supports_formality\":false},"
                       "{\"language\":\"DE\",\"name\":\"German\",\"n\":1.5}]";
    EXPECT_EQ(Walk(list, 0), "");
    EXPECT_EQ(mObj, 2);
    EXPECT_STREQ(mLangIntern[1], "DE");
    EXPECT_STREQ(mLangLabels[1], "German");
    // The key counts even though its value is a number and not a string.
    EXPECT_STREQ(mLastKey, "n");

    // Without this the second walk would go on counting from 2.
    mObj = 0;
    EXPECT_NE(Walk(list, DEBUG_JSON), "");
    EXPECT_EQ(mObj, 2);
    EXPECT_STREQ(mLangIntern[1], "DE");
    EXPECT_STREQ(mLangLabels[1], "German");
}

TEST_F(WalkTest, LastKeyIsTheMemberKeyEnteredLast)
{
    // Strings before any key: mLastKey is still empty, nothing is collected.
    Walk("[\"German\",\"DE\"]", 0);
    EXPECT_STREQ(mLastKey, "");
    EXPECT_EQ(mObj, 0);

    // An empty object leaves mLastKey as it was.
    Walk("{\"language\":\"XX\"}", 0);
    Walk("{}", 0);
    EXPECT_STREQ(mLastKey, "language");
}

// What the walk hands its user: each string with the key entered last,
// whether it is a member's own value, and the objects around it.
TEST_F(WalkTest, HandsEachStringWithItsKeyAndTheObjectsAroundIt)
{
    json_error_t err;
    json_t *doc = json_loads("[{\"a\":\"x\",\"b\":[\"y\",{\"c\":\"z\"}]},\"w\"]", 0, &err);
    ASSERT_NE(doc, nullptr);
    docs.push_back(doc);
    std::string log;
    // The lambdas capture nothing, so all of them reach the log through the data pointer.
    JsonWalkUser user = {
        false,
        [](void *d) { *static_cast<std::string *>(d) += "{"; return 7L; },
        [](void *d) { *static_cast<std::string *>(d) += "}"; },
        [](void *d, const char *key, const char *value, bool member) {
            *static_cast<std::string *>(d) +=
                std::string(key) + (member ? "=" : "~") + value + " ";
        },
        &log,
        nullptr}; // the document holds no true or false
    testing::internal::CaptureStdout();
    print_json_aux(doc, 0, &user);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // "y" is an array element under b, hence the tilde. Leaving an object does not bring back the
    // earlier key, so "w" still comes with c.
    EXPECT_EQ(log, "{a=x b~y {c=z }}c~w ");

    // The dump shows the number the user gives for an object.
    user.dump = true;
    testing::internal::CaptureStdout();
    // json_array_get lends its reference, so the element needs no release of its own.
    print_json_aux(json_array_get(doc, 0), 0, &user);
    // The first line is 31 characters long with its newline; the rest of the dump is not compared.
    EXPECT_EQ(testing::internal::GetCapturedStdout().substr(0, 31), "JSON Objekt 7 mit 2 Elementen:\n");
}

} // namespace
