// The command runner, the language table and the collection, in process
// (no service involved): result files, reply cuts, hidden and default
// languages, the table's end slot, and the helpers that build a request.
#include <gtest/gtest.h>

#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <string>
#include <vector>
#include <unistd.h>

#include "base/globals.h"
#include "client/failures.h"
#include "client/mytranslate.h"
#include "json/jsonwalk.h"
#include "platform/dos.h"
#include "platform/utility.h"
#include "support/cases.h"
#include "support/langtable_state.h"
#include "support/tempenv.h"

namespace {

// Puts content in place of kind's result, as a run of the request would.
void PlantResult(ResultKind kind, const std::string &content)
{
    // The ASSERT macros return from the function they stand in, so a failure here ends PlantResult
    // and marks the test failed, but the calling test goes on with its next line.
    BPTR f = NewResultFile(kind);
    ASSERT_NE(f, 0) << ResultName(kind);
    // Empty content skips the write and leaves the new result file at length 0, which is how the
    // "empty" reply case is built.
    if (!content.empty()) {
        ASSERT_EQ(Write(f, content.data(), static_cast<LONG>(content.size())),
                  static_cast<LONG>(content.size()));
    }
}

// kind's result whole.
std::string ResultText(ResultKind kind)
{
    // Reads in blocks of 4096 bytes until Read gives 0 or a negative value, so the end and a read
    // error both just stop the loop. A result that cannot be opened comes back as an empty string,
    // the same as an empty one.
    std::string out;
    BPTR f = OpenResultFile(kind);
    char buf[4096];
    LONG n;
    while (f && (n = Read(f, buf, sizeof buf)) > 0)
        out.append(buf, static_cast<size_t>(n));
    Close(f);
    return out;
}

// Names in dir without "." and "..". A folder that cannot be opened gives an empty list too, so
// comparing with an empty list also passes when the folder was not made. readdir promises no
// order; the callers here expect no name or one.
std::vector<std::string> FilesIn(const std::string &dir)
{
    std::vector<std::string> out;
    if (DIR *d = opendir(dir.c_str())) {
        while (struct dirent *e = readdir(d))
            if (strcmp(e->d_name, ".") && strcmp(e->d_name, ".."))
                out.push_back(e->d_name);
        closedir(d);
    }
    return out;
}

// googletest builds a new fixture object for each test, but the language table and the gb_
// settings are globals of the process. SetUp and TearDown clear the settings that the tests here
// change most, and SavedTable puts the table back. A test that changes another global, such as
// gb_Server or gb_AuthKey, has to clear it itself.
class ClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gb_Debug = 0;
        gb_hiddenlangtxt[0] = gb_defaultlangtxt[0] = '\0';
    }
    void TearDown() override
    {
        // Tests overwrite rows and counters of the global table. Others, such as
        // LookupEdgesOfTheTable and the unused KeptList cases, start from the 12 built-in rows
        // with mObj at 0 and depend on this step.
        table.Restore();
        mLangDropped = 0;
        gb_Debug = 0;
        gb_hiddenlangtxt[0] = gb_defaultlangtxt[0] = '\0';
    }
    TempEnv env;
    myTranslate client;
    SavedTable table;
};

// ---- the command runner -----------------------------------------------

TEST_F(ClientTest, RunnerPutsOutputAndErrorsIntoOneFileAndEmptiesItFirst)
{
    // The shell writes one line to each stream, one after the other. Both lines have to arrive in
    // the same result in that order, since ResultText reads a single file.
    Strlcpy(client.mComBuf, "APPDIR:sh -c \"echo out; echo err >&2\"", COM_BUFSIZE);
    client.RunServiceCommand(RESULT_USAGE);
    EXPECT_EQ(ResultText(RESULT_USAGE), "out\nerr\n");

    // This command prints nothing, so any text found afterwards would be left from the run before.
    // That makes the empty comparison a check that the result is emptied at the start of a run.
    Strlcpy(client.mComBuf, "APPDIR:true", COM_BUFSIZE);
    client.RunServiceCommand(RESULT_USAGE);
    EXPECT_EQ(ResultText(RESULT_USAGE), "");
}

// The input reaches the command whole, also when it is larger than a
// pipe holds at once, and neither it nor the result has a name in T:.
struct InputCase {
    const char *name;
    size_t bytes; // 0: none given (the command reads nothing)
};
PRINTS_AS_CASE_NAME(InputCase)
class RunnerInputTest : public ClientTest, public ::testing::WithParamInterface<InputCase> {};

TEST_P(RunnerInputTest, IsReadWholeAndLeavesNoFile)
{
    const InputCase &c = GetParam();
    std::string input;
    // The letters repeat every 26 bytes, and 4096 leaves a remainder of 14 when divided by 26.
    // Neighbouring 4096-byte blocks therefore start at different letters, and swapped blocks show
    // as well as lost ones.
    for (size_t i = 0; i < c.bytes; i++)
        input.push_back(static_cast<char>('a' + i % 26));
    Strlcpy(client.mComBuf, "APPDIR:cat", COM_BUFSIZE);
    // A size of 0 passes nullptr rather than an empty string, the form for a command without
    // input. cat must then meet the end of its input at once, or the run would not come back.
    EXPECT_EQ(client.RunServiceCommand(RESULT_TRANSOUT, c.bytes ? input.c_str() : nullptr),
              RUN_DONE)
        << c.name;
    EXPECT_EQ(ResultText(RESULT_TRANSOUT), input) << c.name;
    // The result was just read successfully, yet the folder behind T: must hold no entry: the data
    // is reached through the result kind and not through a name there.
    EXPECT_EQ(FilesIn(env.TDir()), std::vector<std::string>{}) << c.name;
}

// 2 << 20 is 2,097,152 bytes, far above the 65,536 a Linux pipe holds by default. Input of that
// size cannot be handed over in one go before the command starts reading.
const InputCase kInputs[] = {
    {"none", 0}, {"a_line", 13}, {"a_page", 4096}, {"more_than_a_pipe_holds", 2 << 20},
};
INSTANTIATE_TEST_SUITE_P(Sizes, RunnerInputTest, ::testing::ValuesIn(kInputs), CaseName());

// Something other than a file planted under a name the program once used
// for its result: the run neither writes nor waits on it (a FIFO's open
// would wait for ever), and the reading does not take a planted reply.
enum Planted { LINK, FOLDER, FIFO };
// One kind of planted entry for each run of the test. kind selects the branch of the switch that
// creates it under the name "usage".
struct PlantedCase {
    const char *name;
    Planted kind;
};
PRINTS_AS_CASE_NAME(PlantedCase)
class PlantedResultTest : public ClientTest, public ::testing::WithParamInterface<PlantedCase> {};

TEST_P(PlantedResultTest, IsNeitherWrittenNorRead)
{
    const PlantedCase &c = GetParam();
    // No real host is asked.
    Strlcpy(gb_Server, "http://127.0.0.1:9", sizeof gb_Server);
    // The mkdir must succeed, so the folder behind T: does not exist before this line. It is made
    // here, with access for the owner alone, so that the entry can be planted before the program
    // first uses it.
    ASSERT_EQ(mkdir(env.TDir().c_str(), 0700), 0);
    std::string at = env.TDir() + "/usage";
    switch (c.kind) {
    case LINK: {
        // The link leads to a well-formed usage reply with numbers that stand out. If the program
        // followed the link when reading, 666 would turn up in the result; the check further down
        // looks for exactly that.
        std::string planted = env.Root() + "/planted";
        env.WriteFile(planted, "{\"character_count\":666,\"character_limit\":777}");
        ASSERT_EQ(symlink(planted.c_str(), at.c_str()), 0);
        break;
    }
    case FOLDER:
        ASSERT_EQ(mkdir(at.c_str(), 0700), 0);
        break;
    case FIFO:
        ASSERT_EQ(mkfifo(at.c_str(), 0600), 0);
        break;
    }
    testing::internal::CaptureStdout();
    client.ErmittleZeichen();
    std::string out = testing::internal::GetCapturedStdout();
    // rfind with position 0 can match only at the very start, so this is a prefix test. It ends
    // after the port because the rest of curl's message is left open. Exit code 7 is curl's "could
    // not connect", here turned into the German text for a refused connection.
    EXPECT_EQ(out.rfind("FEHLER: keine Verbindung zum Dienst (Verbindung abgelehnt)\n"
                         "(curl: (7) Failed to connect to 127.0.0.1 port 9", 0), 0u)
        << c.name << ": " << out;
    EXPECT_EQ(ResultText(RESULT_USAGE).find("666"), std::string::npos) << c.name;
    // The planted entry must still be there and be the sole name: the run may neither remove it
    // nor put a file of its own beside it.
    EXPECT_EQ(FilesIn(env.TDir()), std::vector<std::string>{"usage"}) << c.name;
    // TearDown does not clear gb_Server, so without this line later tests in the process would go
    // on using the local address.
    gb_Server[0] = '\0';
}

const PlantedCase kPlanted[] = {{"link", LINK}, {"folder", FOLDER}, {"fifo", FIFO}};
INSTANTIATE_TEST_SUITE_P(Kinds, PlantedResultTest, ::testing::ValuesIn(kPlanted), CaseName());

// fileBytes is the length of the planted result, kept the number of bytes from its start that
// ReadReply has to hand over.
struct ReplySize {
    const char *name;
    size_t fileBytes, kept;
};
PRINTS_AS_CASE_NAME(ReplySize)
class ReadReplyTest : public ClientTest, public ::testing::WithParamInterface<ReplySize> {};

TEST_P(ReadReplyTest, KeepsAtMost2000Bytes)
{
    const ReplySize &c = GetParam();
    std::string content;
    for (size_t i = 0; i < c.fileBytes; i++)
        content.push_back(static_cast<char>('a' + i % 26));
    PlantResult(RESULT_USAGE, content);
    // Room for the longest reply, its terminator and 8 guard bytes. The fill with 'X' makes both a
    // missing terminator and a write past the end visible.
    std::vector<char> buf(REPLY_SIZE + 1 + 8, 'X');
    client.ReadReply(RESULT_USAGE, buf.data());
    // Building a string from the pointer stops at the first zero byte, so the comparison covers
    // the terminator too. Without it the 'X' fill would follow the kept bytes and the strings
    // would differ.
    EXPECT_EQ(std::string(buf.data()), content.substr(0, c.kept)) << c.name;
    // Index REPLY_SIZE may hold the terminator, so the guard bytes start one further on.
    for (size_t i = REPLY_SIZE + 1; i < buf.size(); i++)
        ASSERT_EQ(buf[i], 'X') << c.name << ": written past the reply buffer at " << i;
}

// The cases stand close around the limit: 1999 and 2000 bytes pass whole, 2001 loses its last
// byte, and 5000 keeps the first 2000.
const ReplySize kReplySizes[] = {
    {"empty", 0, 0}, {"one", 1, 1}, {"one_under", 1999, 1999},
    {"exactly_full", 2000, 2000}, {"one_over", 2001, 2000}, {"long", 5000, 2000},
};
INSTANTIATE_TEST_SUITE_P(Sizes, ReadReplyTest, ::testing::ValuesIn(kReplySizes), CaseName());

TEST_F(ClientTest, ReadReplyOfAMissingFileIsEmpty)
{
    // The old text in the buffer shows whether ReadReply sets the terminator even when there is
    // nothing to open. Otherwise the caller would take "stale" for a reply.
    char buf[REPLY_SIZE + 1] = "stale";
    DropResultFile(RESULT_USAGE);
    client.ReadReply(RESULT_USAGE, buf);
    EXPECT_STREQ(buf, "");
}

// ---- the helpers of the requests ------------------------------------------

struct BaseCase {
    const char *name;
    const char *server, *key, *url;
};
PRINTS_AS_CASE_NAME(BaseCase)
class BaseUrlTest : public ClientTest, public ::testing::WithParamInterface<BaseCase> {};

TEST_P(BaseUrlTest, FollowsTheSettingOrTheKeysKind)
{
    const BaseCase &c = GetParam();
    // ServiceBaseUrl takes no arguments and works from the two globals, so both are set for each
    // case, also to an empty text.
    Strlcpy(gb_Server, c.server, sizeof gb_Server);
    Strlcpy(gb_AuthKey, c.key, sizeof gb_AuthKey);
    EXPECT_STREQ(ServiceBaseUrl(), c.url) << c.server << " / " << c.key;
    // Both globals outlive the test and TearDown leaves them alone, so they are emptied here.
    gb_Server[0] = gb_AuthKey[0] = '\0';
}

// The choice hangs on the key's ending ":fx", compared with its case: "abc:FX" counts as a pro
// key. An empty key also leads to the pro host. A server setting is returned as it stands and
// beats the key, as the last case shows with a free key.
const BaseCase kBases[] = {
    {"free_key", "", "1234-abcd:fx", "https://api-free.deepl.com"},
    {"pro_key", "", "1234-abcd", "https://api.deepl.com"},
    {"only_the_free_mark", "", ":fx", "https://api-free.deepl.com"},
    {"free_mark_upper_case", "", "abc:FX", "https://api.deepl.com"},
    {"no_key", "", "", "https://api.deepl.com"},
    {"server_setting_wins", "http://127.0.0.1:8080", "abc:fx", "http://127.0.0.1:8080"},
};
INSTANTIATE_TEST_SUITE_P(Bases, BaseUrlTest, ::testing::ValuesIn(kBases), CaseName());

// One key and the configuration line it should give. A nullptr line stands for a refusal, where
// CurlKeyConfig returns false and leaves an empty string.
struct KeyCase {
    const char *name;
    const char *key;
    ULONG size;        // 0: KEYCONF_SIZE
    const char *line;  // nullptr: refused
};
PRINTS_AS_CASE_NAME(KeyCase)
class KeyConfigTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyConfigTest, EscapesOrRefuses)
{
    const KeyCase &c = GetParam();
    // Eight bytes more than the largest size passed, so that a write past that size lands in the
    // buffer and can be seen.
    char buf[KEYCONF_SIZE + 8];
    memset(buf, 'X', sizeof buf);
    // Most cases use the full size; 47 tests the edge. The fixed text takes 40 bytes, "abcd" 4,
    // the closing quote and line break 2 and the terminator 1, which is 47 exactly. "abcde" would
    // need 48 and is refused instead of cut.
    ULONG size = c.size ? c.size : KEYCONF_SIZE;
    bool ok = CurlKeyConfig(c.key, buf, size);
    EXPECT_EQ(ok, c.line != nullptr) << c.name;
    // After a refusal the buffer must be an empty string and not a half-written line. With size 1
    // that terminator is all there is room for. Control characters are refused because a line
    // break in the key would start a new line, and with it a new option, in curl's configuration.
    EXPECT_STREQ(buf, c.line ? c.line : "") << c.name;
    // The check starts at the size passed in and not at KEYCONF_SIZE, so the cases with size 47
    // and size 1 also notice a write into the rest of the buffer.
    for (size_t i = size; i < sizeof buf; i++)
        ASSERT_EQ(buf[i], 'X') << c.name << ": written past size at " << i;
}

// "header = \"Authorization: DeepL-Auth-Key " is 40 bytes, "\"\n" 2 more.
const KeyCase kKeys[] = {
    {"plain", "abc:fx", 0, "header = \"Authorization: DeepL-Auth-Key abc:fx\"\n"},
    {"quote_and_backslash", "a\"b\\c", 0, "header = \"Authorization: DeepL-Auth-Key a\\\"b\\\\c\"\n"},
    {"longest_key_all_escaped", "\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"", 0,
     "header = \"Authorization: DeepL-Auth-Key "
     "\\\"\\\"\\\"\\\"\\\"\\\"\\\"\\\"\\\"\\\"\\\"\\\"\\\"\\\"\\\"\\\"\\\"\\\"\\\"\\\"\\\"\\\"\\\"\\\"\\\"\\\"\\\"\\\"\\\"\\\"\\\"\\\"\\\"\\\"\\\"\\\"\\\"\\\"\\\"\"\n"},
    {"line_break", "abc\n--output /tmp/x", 0, nullptr},
    {"carriage_return", "abc\r", 0, nullptr},
    {"tab", "a\tb", 0, nullptr},
    {"delete", "a\x7f", 0, nullptr},
    {"exactly_full", "abcd", 47, "header = \"Authorization: DeepL-Auth-Key abcd\"\n"},
    {"one_over", "abcde", 47, nullptr},
    {"size_one", "a", 1, nullptr},
};
INSTANTIATE_TEST_SUITE_P(Keys, KeyConfigTest, ::testing::ValuesIn(kKeys), CaseName());

TEST(FormEncodeTest, EncodesWhatWouldEndOrSplitAField)
{
    // Eleven of these bytes are replaced by a percent sign and two hex digits in upper case. The
    // space, "=", the two bytes of ä and the signs after it stay as they are.
    const char *src = "a b\"%&+*`\n\r\x01\x1f\x7f=ä;|'\\$";
    const char *want = "a b%22%25%26%2B%2A%60%0A%0D%01%1F%7F=ä;|'\\$";
    // The length leaves out the terminator, so a buffer needs one byte more. Each of the eleven
    // encoded bytes grows from 1 to 3, which makes the result 22 bytes longer than the source.
    // This is asserted first because the buffer below is sized from the expected text.
    ASSERT_EQ(FormEncodedLength(src), strlen(want));
    std::vector<char> dst(strlen(want) + 1 + 4, 'X');
    FormEncode(src, dst.data());
    EXPECT_STREQ(dst.data(), want);
    // The first byte behind the terminator must be untouched, which shows that FormEncode writes
    // exactly the announced length and one zero byte.
    EXPECT_EQ(dst[strlen(want) + 1], 'X');
    // The buffer still holds the long text, so an empty source has to write its terminator to
    // pass.
    FormEncode("", dst.data());
    EXPECT_STREQ(dst.data(), "");
}

TEST(QuoteWordTest, KeepsAUrlOneWord)
{
    char buf[64];
    // In AmigaDOS quoting the asterisk is the escape sign: "*" becomes "**", a quote becomes *"
    // and a line break becomes *N. The 17 bytes of input grow by 3 for these and by 2 for the
    // outer quotes, which gives 22; the terminator is not counted.
    EXPECT_EQ(QuoteWord("http://h/a b*\"c\nd", buf, sizeof buf), 22u);
    EXPECT_STREQ(buf, "\"http://h/a b***\"c*Nd\"");
    // Exactly full (the word and its terminator), and one over.
    char small[5] = "XXXX";
    EXPECT_EQ(QuoteWord("ab", small, 5), 4u);
    EXPECT_STREQ(small, "\"ab\"");
    char tiny[4] = "XXX";
    // Four characters and the terminator need 5 bytes, so nothing is written, yet the return value
    // is still the length needed. A caller sees that the word did not fit when the result is not
    // smaller than the size it passed.
    EXPECT_EQ(QuoteWord("ab", tiny, 4), 4u);
    EXPECT_STREQ(tiny, "XXX");
}

TEST(FailureDetailsTest, CutsBetweenWholeCharacters)
{
    char out[8];
    memset(out, 'X', sizeof out);
    // Size 7 leaves 6 bytes for text. A cut by bytes would keep "abcde" and the first half of ü,
    // which is no valid UTF-8, so the whole character goes.
    FailureDetails("abcdeü!", 8, out, 7); // "abcde" + 2 bytes of ü fit only in 8
    EXPECT_STREQ(out, "abcde");
    FailureDetails("abcdeü!", 8, out, 8);
    EXPECT_STREQ(out, "abcdeü");
    // With one byte of room only the terminator fits, and the text is empty rather than left as it
    // was.
    FailureDetails("a", 1, out, 1);
    EXPECT_STREQ(out, "");
}

// What a failure says at the length the requester's body holds (1023
// bytes): the program's own refusal whole and without its line break; a
// service's long message shortened with "…" so that the status and its
// meaning after it stay whole.
struct DetailsCase {
    // reply is the text as the runner leaves it: the service's JSON and, directly behind it,
    // curl's error line, because both streams go into one file. curlCode 22 is curl's code for an
    // HTTP error status.
    const char *name;
    std::string reply;
    LONG curlCode;
    std::string begins, ends; // what the details begin and end with
};
PRINTS_AS_CASE_NAME(DetailsCase)

const std::string kLongMessage = "Value for 'text' " + std::string(3000, 'x') + " too long";
// The refusal holds several full stops, slashes and colons. It has to come through unchanged, so
// nothing in it may be taken for a separator or shortened.
const std::string kRefusal =
    "Tolkara: SERVER muss die Form http(s)://Rechner[:Port][/Pfad] haben (Rechner: ein Name in "
    "Kleinbuchstaben, eine IPv4-Adresse wie 127.0.0.1 oder [::1]; Port: 1 bis 65535; Pfad: "
    "Buchstaben, Ziffern und / - _ ~ . ohne //, . oder ..); es wird nichts gesendet.";

// The long messages of 3000 letters cannot fit into 1023 bytes, so the cut must fall inside the
// message and not at the end of the text. \xe2\x80\xa6 is the UTF-8 form of "…". For 'formality' a
// German explanation comes before the service's own words, and the status line still has to stay
// whole behind both.
const DetailsCase kDetailsCases[] = {
    {"own_refusal_whole", kRefusal + "\n", CURL_CODE_NOT_RUN, kRefusal, "ohne //, . oder ..); es wird nichts gesendet."},
    {"service_message_keeps_its_status",
     "{\"message\":\"" + kLongMessage + "\"}curl: (22) The requested URL returned error: 400", 22,
     "Value for 'text' xxx", "x\xe2\x80\xa6\n(HTTP-Status 400: ungültige Anfrage)"},
    {"meaning_and_message_keep_the_status",
     "{\"message\":\"'formality' is not supported " + std::string(3000, 'y') +
         "\"}curl: (22) The requested URL returned error: 400",
     22, "Die Zielsprache kennt keine Förmlichkeit.\n'formality'",
     "y\xe2\x80\xa6\n(HTTP-Status 400: ungültige Anfrage)"},
    {"short_message_as_it_stands",
     "{\"message\":\"Bad request\"}curl: (22) The requested URL returned error: 400", 22,
     "Bad request\n", "Bad request\n(HTTP-Status 400: ungültige Anfrage)"},
};

class FailureDetailsCases : public ::testing::TestWithParam<DetailsCase> {};

TEST_P(FailureDetailsCases, FitTheRequesterWithTheirEndWhole)
{
    const DetailsCase &c = GetParam();
    char out[1024];
    FailureDetails(c.reply.c_str(), static_cast<ULONG>(c.reply.size()), out, sizeof out, c.curlCode);
    std::string got = out;
    EXPECT_LT(got.size(), sizeof out) << c.name;
    EXPECT_EQ(got.compare(0, c.begins.size(), c.begins), 0) << c.name << ": " << got;
    // This has to stop the test before the next line: if the text were shorter than the expected
    // end, the unsigned subtraction would wrap round and substr would throw.
    ASSERT_GE(got.size(), c.ends.size()) << c.name << ": " << got;
    EXPECT_EQ(got.substr(got.size() - c.ends.size()), c.ends) << c.name << ": " << got;
}

INSTANTIATE_TEST_SUITE_P(Details, FailureDetailsCases, ::testing::ValuesIn(kDetailsCases),
                         CaseName());

// ---- InternSetLang ---------------------------------------------------------

struct LookupCase {
    const char *name;
    const char *code, *label;
};
PRINTS_AS_CASE_NAME(LookupCase)
class BuiltinLookupTest : public ClientTest, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(BuiltinLookupTest, FindsTheLabelIgnoringCase)
{
    client.InternSetLang(GetParam().code);
    // A code that is not found must give an empty label, so the caller can tell it from a hit by
    // the first character.
    EXPECT_STREQ(client.mDetectedLang, GetParam().label) << GetParam().code;
}

// These run against the built-in rows. "DEU" and "D" show that the whole code is compared and that
// neither a longer nor a shorter one matches "DE".
const LookupCase kLookups[] = {
    {"lower_case", "de", "German (Deutsch)"},
    {"upper_case", "SL", "Slovenian (Slovenisch)"},
    {"mixed_case", "En", "English (Englisch)"},
    {"not_in_the_table", "JA", ""},
    {"empty_code", "", ""},
    {"longer_code", "DEU", ""},
    {"shorter_code", "D", ""},
};
INSTANTIATE_TEST_SUITE_P(Builtin, BuiltinLookupTest, ::testing::ValuesIn(kLookups), CaseName());

// The service detects base codes ("EN", "PT") and lists only their
// variants as targets ("EN-GB", "PT-BR"): the first variant's label is
// shown without its part in parentheses.  An exact code comes first.
struct VariantCase {
    const char *name, *code, *label;
};
PRINTS_AS_CASE_NAME(VariantCase)
class VariantLookupTest : public ClientTest, public ::testing::WithParamInterface<VariantCase> {
protected:
    void SetUp() override
    {
        // The base version is hidden by this override, so it is called by hand. It clears the
        // debug and language settings before the rows are replaced.
        ClientTest::SetUp();
        // The order of the rows matters. EN-GB stands before EN-US, and ZH-HANS before ZH, so a
        // search that took the first variant without looking further for an exact code would give
        // "Chinese" for ZH instead of the full label. The table keeps the pointers, which is fine
        // for string literals.
        static const char *rows[][2] = {
            {"DE", "German"},
            {"EN-GB", "English (British)"},
            {"EN-US", "English (American)"},
            {"PT-BR", "Portuguese (Brazilian)"},
            {"PT-PT", "Portuguese (European)"},
            {"ZH-HANS", "Chinese (simplified)"},
            {"ZH", "Chinese (simplified)"},
            {"XX-A", "Plain"},
            {"YY-A", "Klammer (offen"},
            {"QQ-A", "Ä (ä) (Ö)"},
        };
        int i = 0;
        for (auto &r : rows) {
            mLangIntern[i] = r[0];
            mLangLabels[i] = r[1];
            i++;
        }
        // The list has 10 rows and the built-in table 12. Without the null in slot 10 the last two
        // built-in rows would still be found.
        mLangIntern[i] = mLangLabels[i] = nullptr;
    }
};

TEST_P(VariantLookupTest, ExactCodeFirstThenTheFirstVariant)
{
    const VariantCase &c = GetParam();
    client.InternSetLang(c.code);
    EXPECT_STREQ(client.mDetectedLang, c.label) << c.name;
}

// Shortening drops the last pair of parentheses and the space before it, so "Ä (ä) (Ö)" becomes "Ä
// (ä)", while an unclosed one stays. An exact hit keeps its label whole. A code counts as a base
// only when a dash follows it in the row: "E" does not reach EN-GB, and neither does "GB".
const VariantCase kVariants[] = {
    {"english", "EN", "English"},
    {"english_lower_case", "en", "English"},
    {"portuguese", "PT", "Portuguese"},
    {"exact_code", "DE", "German"},
    {"exact_code_before_a_variant", "ZH", "Chinese (simplified)"},
    {"variant_itself", "EN-US", "English (American)"},
    {"no_parentheses", "XX", "Plain"},
    {"unclosed_parenthesis_kept", "YY", "Klammer (offen"},
    {"only_the_last_parentheses_go", "QQ", "Ä (ä)"},
    {"prefix_without_dash", "E", ""},
    {"second_part_is_no_code", "GB", ""},
    {"unknown", "JA", ""},
    {"empty", "", ""},
};
INSTANTIATE_TEST_SUITE_P(Variants, VariantLookupTest, ::testing::ValuesIn(kVariants), CaseName());

TEST_F(ClientTest, LookupEdgesOfTheTable)
{
    // These three lines fix the starting state the other tests build on: no collected rows,
    // default row 0 and an end slot behind the 12 built-in rows.
    EXPECT_EQ(mObj, 0);
    EXPECT_EQ(gb_defnum, 0);
    EXPECT_EQ(mLangLabels[12], nullptr);

    // A full table: the last row is still compared.
    static std::string names[LANG_MAXROWS], cs[LANG_MAXROWS];
    // The table stores plain pointers, so the strings behind it must outlive the test body:
    // TearDown restores the table after local variables are gone. Static arrays see to that.
    for (int i = 0; i < LANG_MAXROWS; i++) {
        cs[i] = "C" + std::to_string(i);
        names[i] = "Name " + std::to_string(i);
        mLangIntern[i] = cs[i].c_str();
        mLangLabels[i] = names[i].c_str();
    }
    // The arrays have one slot more than LANG_MAXROWS, so that a full table still ends with a null
    // pointer.
    mLangIntern[LANG_MAXROWS] = mLangLabels[LANG_MAXROWS] = nullptr;
    client.InternSetLang("c249");
    EXPECT_STREQ(client.mDetectedLang, "Name 249");

    // A label of 30 characters keeps its first 29.
    mLangLabels[3] = "abcdefghijklmnopqrstuvwxyz0123";
    client.InternSetLang("C3");
    EXPECT_STREQ(client.mDetectedLang, "abcdefghijklmnopqrstuvwxyz012");
    // A character across the 29th byte goes whole: "ä" would take bytes 29
    // and 30.  Without a cut inside it, the label stays valid UTF-8.
    mLangLabels[3] = "abcdefghijklmnopqrstuvwxyz01ä";
    client.InternSetLang("C3");
    EXPECT_STREQ(client.mDetectedLang, "abcdefghijklmnopqrstuvwxyz01");
    // One character fewer before it: 27 bytes and the 2 of ä make exactly 29, so nothing is cut.
    mLangLabels[3] = "abcdefghijklmnopqrstuvwxyz0ä";
    client.InternSetLang("C3");
    EXPECT_STREQ(client.mDetectedLang, "abcdefghijklmnopqrstuvwxyz0ä") << "29 bytes fit";

    // A table without rows.
    mLangIntern[0] = mLangLabels[0] = nullptr;
    client.InternSetLang("C1");
    EXPECT_STREQ(client.mDetectedLang, "");
}

// ---- the collection --------------------------------------------------------

std::string List(const std::vector<std::pair<std::string, std::string>> &entries)
{
    // Builds the reply in the service's form, with the code before the name. The size is above 1
    // once an entry stands behind the bracket, which decides on the comma. Texts go in without
    // escaping, so codes and names must hold no quote, backslash or control character. No entries
    // give "[]".
    std::string s = "[";
    for (const auto &e : entries)
        s += (s.size() > 1 ? "," : "") + std::string("{\"language\":\"") + e.first +
             "\",\"name\":\"" + e.second + "\"}";
    return s + "]";
}

const std::vector<std::pair<std::string, std::string>> kBgDeEt = {
    {"BG", "Bulgarian"}, {"DE", "German"}, {"ET", "Estonian"}};
// "English" is also the beginning of the other two names, which is what the case of hiding by part
// of a text needs.
const std::vector<std::pair<std::string, std::string>> kEnglish = {
    {"EN", "English"}, {"EN-GB", "English (British)"}, {"EN-US", "English (American)"}};

// defnum is a row number in the finished table, counted after the hidden languages are left out,
// and 0 when no default matches.
struct CollectCase {
    const char *name;
    std::vector<std::pair<std::string, std::string>> list;
    const char *hidden, *deflt;
    std::vector<std::string> codes; // the rows' codes, in order
    int defnum;
};
PRINTS_AS_CASE_NAME(CollectCase)
class CollectTest : public ClientTest, public ::testing::WithParamInterface<CollectCase> {};

TEST_P(CollectTest, HiddenAndDefaultLanguages)
{
    const CollectCase &c = GetParam();
    // Both settings have to be in place before ParseJsonLang, because hidden and default languages
    // are decided while the rows are made.
    Strlcpy(gb_hiddenlangtxt, c.hidden, sizeof gb_hiddenlangtxt);
    Strlcpy(gb_defaultlangtxt, c.deflt, sizeof gb_defaultlangtxt);
    PlantResult(RESULT_LANGUAGES, List(c.list));
    testing::internal::CaptureStdout();
    EXPECT_TRUE(ParseJsonLang()) << c.name;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.name;
    std::vector<std::string> got;
    // The row limit keeps the loop inside the table should the null at its end be missing. A
    // missing code is shown as text, since a std::string must not be built from a null pointer.
    for (int i = 0; i < LANG_MAXROWS && mLangLabels[i]; i++)
        got.push_back(mLangIntern[i] ? mLangIntern[i] : "(null)");
    EXPECT_EQ(got, c.codes) << c.name;
    // mObj is both the number of rows and the index of the end slot, and there both arrays must
    // hold null. That it equals the size of this one list depends on mObj being 0 before the
    // parse.
    EXPECT_EQ(mObj, static_cast<LONG>(c.codes.size())) << c.name;
    EXPECT_EQ(mLangLabels[mObj], nullptr) << c.name;
    EXPECT_EQ(mLangIntern[mObj], nullptr) << c.name;
    EXPECT_EQ(gb_defnum, c.defnum) << c.name;
}

// A language is hidden when its name occurs anywhere in the setting, with the same case: "nur
// English (British) bitte nicht" contains both "English" and "English (British)", so only EN-US
// stays. The default must equal the name as a whole, but its case does not count. With Bulgarian
// hidden, Estonian moves from place 2 to row 1, and defnum follows.
const CollectCase kCollect[] = {
    {"hide_two_of_three", kBgDeEt, "Bulgarian, Estonian", "", {"DE"}, 0},
    {"hidden_case_counts", kBgDeEt, "bulgarian", "", {"BG", "DE", "ET"}, 0},
    {"hidden_by_part_of_text", kEnglish, "nur English (British) bitte nicht", "", {"EN-US"}, 0},
    {"default_ignores_case", kBgDeEt, "", "GERMAN", {"BG", "DE", "ET"}, 1},
    {"default_whole_text_only", kBgDeEt, "", "Germ", {"BG", "DE", "ET"}, 0},
    {"default_that_is_hidden", kBgDeEt, "Estonian", "Estonian", {"BG", "DE"}, 0},
    {"default_after_a_hidden_row", kBgDeEt, "Bulgarian", "estonian", {"DE", "ET"}, 1},
    {"last_equal_name_wins", {{"DE", "German"}, {"DE-CH", "german"}}, "", "German", {"DE", "DE-CH"}, 1},
    {"all_hidden", kBgDeEt, "Bulgarian German Estonian", "German", {}, 0},
    {"empty_list", {}, "", "", {}, 0},
};
INSTANTIATE_TEST_SUITE_P(Collect, CollectTest, ::testing::ValuesIn(kCollect), CaseName());

// A name of any length from the service: the row keeps at most
// LANG_LABEL_MAX_CHARS characters of it, cut between two characters.
struct LabelBoundCase {
    const char *name;
    const char *unit; // the name is this character (1 to 4 bytes) repeated
    size_t repeat;
    size_t kept; // characters the row keeps
};
PRINTS_AS_CASE_NAME(LabelBoundCase)
class LabelBoundTest : public ClientTest, public ::testing::WithParamInterface<LabelBoundCase> {};

TEST_P(LabelBoundTest, RowKeepsAtMost256Characters)
{
    const LabelBoundCase &c = GetParam();
    std::string label;
    for (size_t i = 0; i < c.repeat; i++)
        label += c.unit;
    // The default is the short second language. Finding it in row 1 shows that cutting the long
    // name before it does not disturb the rows that follow.
    Strlcpy(gb_defaultlangtxt, "German", sizeof gb_defaultlangtxt);
    PlantResult(RESULT_LANGUAGES, List({{"XA", label}, {"DE", "German"}}));
    testing::internal::CaptureStdout();
    EXPECT_TRUE(ParseJsonLang()) << c.name;
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(mObj, 2) << c.name;
    std::string want;
    for (size_t i = 0; i < c.kept; i++)
        want += c.unit;
    // The comparison is on bytes while the limit counts characters. A cut at 256 bytes would pass
    // for "a" but fail for ä, whose 256 characters take 512 bytes.
    EXPECT_EQ(std::string(mLangLabels[0]), want) << c.name;
    EXPECT_STREQ(mLangIntern[0], "XA") << c.name;
    EXPECT_EQ(gb_defnum, 1) << c.name;
}

// 300 characters of 4 bytes are 1200 bytes, of which 256 characters or 1024 bytes stay. The first
// case sits on the bound and must lose nothing.
const LabelBoundCase kLabelBounds[] = {
    {"exactly_the_bound", "a", LANG_LABEL_MAX_CHARS, LANG_LABEL_MAX_CHARS},
    {"one_over", "a", LANG_LABEL_MAX_CHARS + 1, LANG_LABEL_MAX_CHARS},
    {"two_byte_characters", "\xC3\xA4", LANG_LABEL_MAX_CHARS + 1, LANG_LABEL_MAX_CHARS},
    {"four_byte_characters", "\xF0\x9F\x98\x80", 300, LANG_LABEL_MAX_CHARS},
    {"two_hundred_thousand", "a", 200000, LANG_LABEL_MAX_CHARS},
};
INSTANTIATE_TEST_SUITE_P(Names, LabelBoundTest, ::testing::ValuesIn(kLabelBounds), CaseName());

// Each row's label and code come from one and the same object, in either
// order; an object that lacks either gives no row.
struct PairCase {
    const char *name;
    const char *json;
    const char *hidden;
    std::vector<std::string> rows; // "code=label", in order
};
PRINTS_AS_CASE_NAME(PairCase)
class PairTest : public ClientTest, public ::testing::WithParamInterface<PairCase> {};

TEST_P(PairTest, LabelAndCodeComeFromTheSameObject)
{
    const PairCase &c = GetParam();
    Strlcpy(gb_hiddenlangtxt, c.hidden, sizeof gb_hiddenlangtxt);
    PlantResult(RESULT_LANGUAGES, c.json);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(ParseJsonLang()) << c.name;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.name;
    std::vector<std::string> got;
    // Joining code and label into one text makes a label paired with the code of another object
    // show up directly, which two separate lists would make harder to see.
    for (int i = 0; i < LANG_MAXROWS && mLangLabels[i]; i++)
        got.push_back(std::string(mLangIntern[i] ? mLangIntern[i] : "(null)") + "=" + mLangLabels[i]);
    EXPECT_EQ(got, c.rows) << c.name;
    EXPECT_EQ(mObj, static_cast<LONG>(c.rows.size())) << c.name;
    EXPECT_EQ(mLangIntern[mObj], nullptr) << c.name;
}

// In "entry_without_code" a row made from "German" alone would push the later labels and codes out
// of step. The name in the inner "extra" object must not replace the outer one, and a code that is
// a number or a name that is an array counts as lacking.
const PairCase kPairs[] = {
    {"name_before_language",
     "[{\"name\":\"German\",\"language\":\"DE\"},{\"name\":\"English\",\"language\":\"EN\"}]", "",
     {"DE=German", "EN=English"}},
    {"entry_without_code",
     "[{\"language\":\"BG\",\"name\":\"Bulgarian\"},{\"name\":\"German\"},"
     "{\"language\":\"ET\",\"name\":\"Estonian\"}]", "",
     {"BG=Bulgarian", "ET=Estonian"}},
    {"entry_without_name", "[{\"language\":\"BG\"},{\"language\":\"DE\",\"name\":\"German\"}]", "",
     {"DE=German"}},
    {"names_only", "[{\"name\":\"German\"},{\"name\":\"English\"}]", "", {}},
    {"code_not_a_string", "[{\"language\":5,\"name\":\"German\"}]", "", {}},
    {"name_of_an_inner_object",
     "[{\"language\":\"DE\",\"extra\":{\"name\":\"Fake\"},\"name\":\"German\"}]", "",
     {"DE=German"}},
    {"names_in_an_array", "[{\"language\":\"DE\",\"name\":[\"German\",\"X\"]}]", "", {}},
    {"hidden_with_name_first",
     "[{\"name\":\"Bulgarian\",\"language\":\"BG\"},{\"name\":\"German\",\"language\":\"DE\"}]",
     "Bulgarian", {"DE=German"}},
};
INSTANTIATE_TEST_SUITE_P(Pairs, PairTest, ::testing::ValuesIn(kPairs), CaseName());

TEST_F(ClientTest, TableStopsAtItsLastRowAndSaysSo)
{
    // 260 languages; the default stands in row 249, the last one kept.
    std::vector<std::pair<std::string, std::string>> many;
    for (int i = 0; i < 260; i++)
        many.emplace_back("L" + std::to_string(i), "Lang " + std::to_string(i));
    // The setting differs in case from "Lang 249", and the language sits in the last row that
    // fits, so both the match and the row limit are tested at the edge.
    Strlcpy(gb_defaultlangtxt, "lang 249", sizeof gb_defaultlangtxt);
    PlantResult(RESULT_LANGUAGES, List(many));
    testing::internal::CaptureStdout();
    EXPECT_TRUE(ParseJsonLang());
    std::string out = testing::internal::GetCapturedStdout();
    // 260 languages less the 250 rows leave 10. The message is given once with the total, and the
    // parse still counts as a success.
    EXPECT_EQ(out, "Sprachliste: 10 weitere Sprachen passen nicht mehr in die Liste (höchstens 250)\n");
    EXPECT_EQ(mObj, LANG_MAXROWS);
    EXPECT_STREQ(mLangIntern[249], "L249");
    EXPECT_STREQ(mLangLabels[249], "Lang 249");
    // Row 249 is the last with content; slot 250 stays free for the null pointers even when
    // languages had to be left out.
    EXPECT_EQ(mLangIntern[LANG_MAXROWS], nullptr);
    EXPECT_EQ(mLangLabels[LANG_MAXROWS], nullptr);
    EXPECT_EQ(gb_defnum, 249);
}

TEST_F(ClientTest, LangListingAfterTheCollection)
{
    // The listing is printed because of this debug setting; the other tests run with 0 and expect
    // no output from a good list. TearDown sets it back.
    gb_Debug = DEBUG_LANG;
    PlantResult(RESULT_LANGUAGES, List(kBgDeEt));
    testing::internal::CaptureStdout();
    EXPECT_TRUE(ParseJsonLang());
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Eintrag 0 = <BG> = <Bulgarian>\n"
              "Eintrag 1 = <DE> = <German>\n"
              "Eintrag 2 = <ET> = <Estonian>\n");

    PlantResult(RESULT_LANGUAGES, "[]");
    // ParseJsonLang adds behind the rows that mObj counts, so the test sets it to 0 to start a new
    // table. The empty list must then print nothing, although three rows stood there just before.
    mObj = 0;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(ParseJsonLang());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// The table's rows and mLastKey point into the parsed document.  A second
// parse (mObj not reset, as in a run) must leave the first document's rows
// and key readable: releasing it too early shows as a use after free under
// AddressSanitizer, and dropping it unreleased as a leak.
struct ReparseCase {
    // The second reply decides which document the rows and mLastKey point into afterwards; they
    // need not be the same one.
    const char *name;
    const char *second;                // the second reply
    bool parses;                       // ParseJsonLang's result for it
    std::vector<std::string> added;    // codes it adds after the first three
    const char *lastKey;               // mLastKey afterwards
};
PRINTS_AS_CASE_NAME(ReparseCase)
class ReparseTest : public ClientTest, public ::testing::WithParamInterface<ReparseCase> {};

TEST_P(ReparseTest, FirstDocumentStaysWhileTheTablePointsIntoIt)
{
    const ReparseCase &c = GetParam();
    PlantResult(RESULT_LANGUAGES, List(kBgDeEt));
    ASSERT_TRUE(ParseJsonLang()) << c.name;
    PlantResult(RESULT_LANGUAGES, c.second);
    testing::internal::CaptureStdout();
    EXPECT_EQ(ParseJsonLang(), c.parses) << c.name;
    // The case with a parse error prints a message. It is caught to keep the test's output quiet,
    // and its text is checked in ParseErrorsArePrintedAndTheTableStays.
    testing::internal::GetCapturedStdout();

    // The second parse starts behind the rows of the first, so the three codes stay in front and
    // the new ones follow.
    std::vector<std::string> want = {"BG", "DE", "ET"};
    want.insert(want.end(), c.added.begin(), c.added.end());
    std::vector<std::string> got;
    for (int i = 0; i < LANG_MAXROWS && mLangLabels[i]; i++)
        got.push_back(mLangIntern[i]);
    EXPECT_EQ(got, want) << c.name;
    // Reading these labels touches the memory of the first document after the second parse, which
    // is the access AddressSanitizer would report.
    EXPECT_STREQ(mLangLabels[0], "Bulgarian") << c.name;
    EXPECT_STREQ(mLangLabels[2], "Estonian") << c.name;
    EXPECT_STREQ(mLastKey, c.lastKey) << c.name;
}

// List writes the name last, so "name" is the last key of the first document. "[]" has no key and
// the broken reply never completes, so the old key must stay readable. With {"x":"y"} the key
// comes from the second document while the rows still point into the first, and both are needed.
const ReparseCase kReparse[] = {
    {"keyless_list", "[]", true, {}, "name"},
    {"keys_but_no_rows", "{\"x\":\"y\"}", true, {}, "x"},
    {"rows_appended", "[{\"language\":\"FI\",\"name\":\"Finnish\"}]", true, {"FI"}, "name"},
    {"parse_error", "[{\"language\":", false, {}, "name"},
};
INSTANTIATE_TEST_SUITE_P(Reparse, ReparseTest, ::testing::ValuesIn(kReparse), CaseName());

TEST_F(ClientTest, ParseErrorsArePrintedAndTheTableStays)
{
    PlantResult(RESULT_LANGUAGES, "[{\"language\":\"DE\",\n \"name\": }]");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(ParseJsonLang());
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Fehler im JSON-Format, Line=2 Column=10 Error=unexpected token near '}'\n");
    EXPECT_STREQ(mLangLabels[0], "English (Englisch)");
    EXPECT_EQ(mObj, 0);

    // An error without a place in the text: no file at all.
    DropResultFile(RESULT_LANGUAGES);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(ParseJsonLang());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "unable to open t:languages\n");
}

// ---- the kept list ------------------------------------------------------------

// What stands in the cache folder under the kept list's name at the
// start, and which rows the table then holds; HIDDEN_LANGUAGES and
// DEFAULT_LANGUAGE apply to it as to the service's list.  Anything that
// is not a usable list leaves the built-in rows, without a word.
enum class KeptFile { Plain, Link, Fifo, Folder, None };
// codes and defnum count only when used is true. Otherwise the test looks for the untouched
// built-in table.
struct KeptListCase {
    const char *name;
    KeptFile kind;
    std::string content;
    const char *hidden, *defaultLang;
    bool used;
    std::vector<std::string> codes; // when used
    int defnum;
};
PRINTS_AS_CASE_NAME(KeptListCase)
class KeptList : public ClientTest, public ::testing::WithParamInterface<KeptListCase> {};

TEST_P(KeptList, IsJudgedAsAReply)
{
    const KeptListCase &c = GetParam();
    const std::string dir = env.Root() + "/cache/tolkara", file = dir + "/languages.json";
    mkdir((env.Root() + "/cache").c_str(), 0700);
    mkdir(dir.c_str(), 0700);
    // The link case is given a list that passes as a plain file, so its refusal can come only from
    // the entry being a link. Opening a FIFO for reading waits for a writer, and there is none, so
    // a plain open would hang the test.
    switch (c.kind) {
    case KeptFile::Plain: env.WriteFile(file, c.content); break;
    case KeptFile::Link:
        env.WriteFile("elsewhere", c.content);
        ASSERT_EQ(symlink((env.Root() + "/elsewhere").c_str(), file.c_str()), 0);
        break;
    case KeptFile::Fifo: ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); break;
    case KeptFile::Folder: ASSERT_EQ(mkdir(file.c_str(), 0700), 0); break;
    case KeptFile::None: break;
    }
    Strlcpy(gb_hiddenlangtxt, c.hidden, sizeof gb_hiddenlangtxt);
    Strlcpy(gb_defaultlangtxt, c.defaultLang, sizeof gb_defaultlangtxt);
    testing::internal::CaptureStdout();
    EXPECT_EQ(LoadKeptLanguages(), c.used) << c.name;
    // Nothing may be printed in any case, including the damaged list, although ParseJsonLang
    // reports the same kind of error when it comes from a reply.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.name;
    std::vector<std::string> codes;
    for (int i = 0; i < LANG_MAXROWS && mLangLabels[i]; i++)
        codes.push_back(mLangIntern[i]);
    if (c.used) {
        EXPECT_EQ(codes, c.codes) << c.name;
        EXPECT_EQ(gb_defnum, c.defnum) << c.name;
    } else {
        EXPECT_EQ(codes.size(), 12u) << c.name << ": the built-in rows";
        EXPECT_STREQ(mLangLabels[0], "English (Englisch)") << c.name;
        // mObj counts collected rows and not the built-in ones, so it stays 0 while 12 rows can be
        // seen.
        EXPECT_EQ(mObj, 0) << c.name;
    }
}

// The first 30 bytes of the list end inside the word "Bulgarian". The oversized file is valid JSON
// followed by spaces, so only its size can be the reason to refuse it. "[]" is no usable list
// here, although ParseJsonLang returns true for it.
const KeptListCase kKeptLists[] = {
    {"plain", KeptFile::Plain, List(kBgDeEt), "", "", true, {"BG", "DE", "ET"}, 0},
    {"hidden_and_default", KeptFile::Plain, List(kBgDeEt), "Bulgarian", "estonian", true,
     {"DE", "ET"}, 1},
    {"none", KeptFile::None, "", "", "", false, {}, 0},
    {"damaged", KeptFile::Plain, List(kBgDeEt).substr(0, 30), "", "", false, {}, 0},
    {"valid_json_without_languages", KeptFile::Plain, "{\"message\":\"x\"}", "", "", false, {}, 0},
    {"empty_list", KeptFile::Plain, "[]", "", "", false, {}, 0},
    {"too_large", KeptFile::Plain,
     List(kBgDeEt) + std::string(KEPT_LANGUAGES_MAX, ' '), "", "", false, {}, 0},
    {"symlink", KeptFile::Link, List(kBgDeEt), "", "", false, {}, 0},
    {"fifo_never_waited_on", KeptFile::Fifo, "", "", "", false, {}, 0},
    {"folder", KeptFile::Folder, "", "", "", false, {}, 0},
};
INSTANTIATE_TEST_SUITE_P(Files, KeptList, ::testing::ValuesIn(kKeptLists), CaseName());

// The cache folder is judged as T: is: one that is a link, or open to
// group or others, is neither read nor written (the list kept is then
// the built-in one, without a word).
struct CacheFolderCase {
    const char *name;
    bool link;   // a link to a folder of the user's elsewhere, else a folder
    mode_t mode; // of the folder
};
PRINTS_AS_CASE_NAME(CacheFolderCase)

const CacheFolderCase kCacheFolders[] = {
    {"link_to_a_folder", true, 0700},
    {"open_to_others", false, 0755},
    {"writable_by_all", false, 0777},
};

class CacheFolder : public ClientTest, public ::testing::WithParamInterface<CacheFolderCase> {};

TEST_P(CacheFolder, IsNeitherReadNorWritten)
{
    const CacheFolderCase &c = GetParam();
    const std::string cache = env.Root() + "/cache/tolkara";
    // real is the folder where files would end up: the cache folder itself, or the target when the
    // cache folder is a link. Files are planted and looked for there.
    const std::string real = c.link ? env.Root() + "/elsewhere" : cache;
    mkdir((env.Root() + "/cache").c_str(), 0700);
    ASSERT_EQ(mkdir(real.c_str(), 0700), 0) << c.name;
    // The mode is set in a second step because mkdir takes away the bits of the umask. With 022, a
    // mkdir with 0777 would give 0755 and the case would test something else.
    ASSERT_EQ(chmod(real.c_str(), c.mode), 0) << c.name;
    if (c.link) {
        ASSERT_EQ(symlink(real.c_str(), cache.c_str()), 0) << c.name;
    }
    env.WriteFile(real + "/languages.json", List(kBgDeEt));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(LoadKeptLanguages()) << c.name << ": a list planted there was taken";
    testing::internal::GetCapturedStdout();
    // The planted list has to go before the second half, since otherwise its presence could not be
    // told from a list written by KeepLanguages.
    ASSERT_EQ(unlink((real + "/languages.json").c_str()), 0);

    // A good reply is collected first, so that there is a list worth keeping and a missing file
    // can be put down to the folder alone.
    PlantResult(RESULT_LANGUAGES, List(kBgDeEt));
    ASSERT_TRUE(ParseJsonLang(true));
    KeepLanguages();
    EXPECT_FALSE(TempEnv::Exists(real + "/languages.json")) << c.name << ": written there";
}

INSTANTIATE_TEST_SUITE_P(Folders, CacheFolder, ::testing::ValuesIn(kCacheFolders), CaseName());

// Only a list that held a language is kept: a reply without any leaves
// the kept list as it was.
TEST_F(ClientTest, OnlyAListWithLanguagesIsKept)
{
    // The test makes no cache folder, so the first reading also shows that keeping a list creates
    // the folder when it is missing.
    const std::string file = env.Root() + "/cache/tolkara/languages.json";
    PlantResult(RESULT_LANGUAGES, List(kBgDeEt));
    ASSERT_TRUE(ParseJsonLang(true));
    KeepLanguages();
    // The kept file equals the reply byte for byte; it is not put together again from the table's
    // rows.
    EXPECT_EQ(TempEnv::ReadFile(file), List(kBgDeEt));
    PlantResult(RESULT_LANGUAGES, "[]");
    // An empty list is a successful parse, so the return value alone does not tell whether there
    // is anything to keep.
    ASSERT_TRUE(ParseJsonLang(true));
    KeepLanguages();
    EXPECT_EQ(TempEnv::ReadFile(file), List(kBgDeEt));
}

} // namespace
