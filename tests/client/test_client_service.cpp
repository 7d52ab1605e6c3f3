// The service client against the fake service: what reaches the service,
// what the user is told for each kind of reply, and the key's secrecy.
//
// Requesters: without a display DisplayRequester prints its body on the
// console, so the tests run with DISPLAY unset and read standard output.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "base/globals.h"
#include "client/mytranslate.h"
#include "platform/codesets.h"
#include "platform/utility.h"
#include "support/cases.h"
#include "support/fake_service.h"
#include "support/langtable_state.h"
#include "support/run_program.h"
#include "support/tempenv.h"
#include "support/wait.h"

namespace {

// Before any window-system use: requesters go to the console.
const int kNoDisplay = (unsetenv("DISPLAY"), 0);

// The tests look for the runs k3y and odd:fx. They lie on either side of the characters that need
// escaping, so a search finds the key in its plain form and in an escaped one.
const char kKey[] = "k3y\"with\\odd:fx"; // a quote and a backslash to escape
// The first console line of a requester that could not open a window. The requester's body follows
// it, so a test that compares the whole output has to put this line in front.
const std::string kRequester = "FEHLER: Requester kann nicht erzeugt werden !\n";

// A file that can't be opened gives an empty string, because the iterator of a failed stream
// equals the end iterator at once. A test that needs the content has to check for something in it.
std::string Slurp(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Every regular file below dir, with its content.
void AllFiles(const std::string &dir, std::vector<std::pair<std::string, std::string>> &out)
{
    DIR *d = opendir(dir.c_str());
    if (!d)
        return;
    while (struct dirent *e = readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == "..")
            continue;
        std::string p = dir + "/" + n;
        struct stat st;
        if (lstat(p.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            AllFiles(p, out);
        else if (S_ISREG(st.st_mode)) // a FIFO's open would wait
            out.emplace_back(p, Slurp(p));
    }
    closedir(d);
}

class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        (void)kNoDisplay;
        // Start and Reset come first, because BaseUrl is read on the next line and replies or
        // requests of an earlier test must not reach this one.
        ASSERT_TRUE(fake.Start() && fake.Reset());
        Strlcpy(gb_Server, fake.BaseUrl().c_str(), sizeof gb_Server);
        Strlcpy(gb_AuthKey, kKey, sizeof gb_AuthKey);
        // Both language texts start empty, so no preset language takes part unless a test sets
        // one, as ServiceListOf106FillsEveryRow does with "GERMAN".
        gb_hiddenlangtxt[0] = gb_defaultlangtxt[0] = '\0';
        gb_Debug = 0;
        // The source codeset is the default one, the destination is UTF-8. Both are checked for
        // null here, so a missing codeset ends the test before a translation is tried.
        srcCodeset = CodesetsFindA(nullptr, nullptr);
        destCodeset = CodesetsFind("UTF-8", TAG_DONE);
        ASSERT_NE(srcCodeset, nullptr);
        ASSERT_NE(destCodeset, nullptr);
        // PATH is copied into a string, since the pointer from getenv may become invalid at the
        // next setenv, and both CurlStandIn and TearDown need the old value.
        oldPath = getenv("PATH") ? getenv("PATH") : "";
        char cwd[4096];
        oldCwd = getcwd(cwd, sizeof cwd) ? cwd : "/";
        ASSERT_EQ(chdir(env.Root().c_str()), 0);
    }
    void TearDown() override
    {
        // PATH goes back after each test, so a curl written by one test can't be run by the next.
        // This matters also for tests that set a PATH without any curl.
        setenv("PATH", oldPath.c_str(), 1);
        // The process leaves the temporary tree here, before the fixture's members are destroyed.
        // A failure is added without ending the function, so the globals below are still cleared.
        if (chdir(oldCwd.c_str()) != 0)
            ADD_FAILURE() << "chdir back";
        gb_Server[0] = '\0';
        gb_Debug = 0;
    }

    // Puts a stand-in for curl first on PATH: it logs its arguments, one
    // a line, into <root>/curl-args, then runs the real curl with them
    // and with extra arguments after them.
    void CurlStandIn(const std::string &extra = "")
    {
        std::string bin =
            env.CurlStandIn("printf '%s\\n' \"$@\" >> '" + env.Root() + "/curl-args'", extra);
        setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
    }

    // Calls DoTranslate and copies both results into strings, so they stay valid through later
    // calls of the client. A null pointer becomes "(null)", which lets a test tell it from an
    // empty text: an expected "" means that a real, empty string came back.
    std::string Translate(const char *text, LangNum lang, std::string *detected = nullptr)
    {
        const char *d = nullptr;
        const char *r = client.DoTranslate(text, lang, d);
        if (detected)
            *detected = d ? d : "(null)";
        return r ? r : "(null)";
    }

    // Declared before client, so client is destroyed first, while this member still exists.
    TempEnv env;
    FakeService &fake = SharedFakeService(); // one for the suite, reset by each case
    SavedTable table;
    myTranslate client;
    std::string oldPath, oldCwd;
};

// ---- the key ------------------------------------------------------------

TEST_F(ServiceTest, KeyTravelsOnlyInTheHeaderAndLeavesNoTrace)
{
    // The logging curl must be on PATH before the first request, because the argument checks below
    // cover all three calls.
    CurlStandIn();
    fake.SetReply("/v2/languages", "languages_two");
    testing::internal::CaptureStdout();
    client.ErmittleSprachen();
    client.ErmittleZeichen();
    std::string got = Translate("Hallo", LangNum(0));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(got, "Hello world") << out;

    std::vector<RecordedRequest> reqs = fake.Requests();
    ASSERT_EQ(reqs.size(), 3u);
    // The same order as the three client calls above. The loop compares request i with path i, so
    // a changed order of calls needs a changed order here.
    const char *paths[] = {"/v2/languages", "/v2/usage", "/v2/translate"};
    for (size_t i = 0; i < reqs.size(); i++) {
        const RecordedRequest &r = reqs[i];
        EXPECT_EQ(r.path, paths[i]);
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.headers.at("authorization"), std::string("DeepL-Auth-Key ") + kKey) << r.path;
        EXPECT_EQ(r.headers.at("user-agent"), "Tolkara/1.09") << r.path;
        for (const auto &h : r.headers) {
            if (h.first != "authorization") {
                EXPECT_EQ(h.second.find("k3y"), std::string::npos) << r.path << " header " << h.first;
            }
        }
        // The key must not appear in the body as a value, and the next check makes sure that no
        // form field carries it by name either.
        EXPECT_EQ(r.body.find("k3y"), std::string::npos) << r.path;
        EXPECT_EQ(r.form.count("auth_key"), 0u) << r.path;
    }

    // curl's arguments: its limits and no character run of the key.
    std::string args = Slurp(env.Root() + "/curl-args");
    // rfind with position 0 can match at the very start and nowhere else, so this is a test for a
    // prefix. curl honours -q only as its first argument; anywhere else it would still read the
    // user's own configuration file.
    EXPECT_EQ(args.rfind("-q\n-g\n", 0), 0u) << "-q must be curl's first argument:\n" << args;
    EXPECT_EQ(args.find("k3y"), std::string::npos) << args;
    EXPECT_EQ(args.find("odd:fx"), std::string::npos) << args;
    // Each argument stands on a line of its own in the log. The line breaks around a pattern make
    // it match whole arguments, and "--max-time\n60" also proves that the value follows its option
    // directly. "-K\n-" shows that curl takes its configuration from standard input.
    for (const char *want : {"\n-sS\n", "\n--connect-timeout\n10\n", "\n--max-time\n60\n",
                             "\n-A\nTolkara/1.09\n", "\n-K\n-\n"})
        EXPECT_NE(args.find(want), std::string::npos) << want << " in\n" << args;
    EXPECT_EQ(out.find("k3y"), std::string::npos) << out;

    // No file of T: (nor anywhere in the test's tree) holds the key.
    std::vector<std::pair<std::string, std::string>> files;
    // The tree holds at least curl-args and bin/curl by now. The check for an empty list keeps the
    // loop below from passing without having looked at a file.
    AllFiles(env.Root(), files);
    EXPECT_FALSE(files.empty());
    for (const auto &f : files)
        EXPECT_EQ(f.second.find("k3y"), std::string::npos) << f.first;
}

TEST_F(ServiceTest, TheTraceShowsTheWholeLineWithoutTheKey)
{
    gb_Debug = DEBUG_TRANSLATE | DEBUG_LANG;
    testing::internal::CaptureStdout();
    Translate("Hallo", LangNum(1));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("vali 1 = <DE> = <German (Deutsch)>\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Sourcetext: Hallo\nSprache: 1 German (Deutsch)\nQUELLTEXT: Hallo\nAUFRUF: APPDIR:curl "),
              std::string::npos) << out;
    EXPECT_NE(out.find(" -d \"target_lang=DE\"\nEINGABE: data = \"text=Hallo\"\nAntwort auswerten ...\n"),
              std::string::npos) << out;
    EXPECT_NE(out.find("NEUERTEXT umgebrochen: Hello world\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("k3y"), std::string::npos) << out;
}

// NEUERTEXT shows the text as the reply holds it, escapes and all, and
// LÄNGE its bytes there; the decoded text follows as "umgebrochen".
TEST_F(ServiceTest, TheTraceShowsTheRepliesTextAsItStands)
{
    std::string body = TempEnv::ReadFile(TOLKARA_FIXTURES "/translate_escapes/body");
    const std::string open = "\"text\":\"";
    // raw is what stands between the opening "text":" and the closing "}]} of the body, still
    // escaped. A text written as a\nb in the body counts four bytes here, and three once it is
    // decoded.
    size_t from = body.find(open) + open.size();
    std::string raw = body.substr(from, body.rfind("\"}]}") - from);
    // If the fixture held no escapes, the raw and the decoded text would be equal, and the test
    // could not tell which of the two was printed.
    ASSERT_NE(raw.find("\\n"), std::string::npos) << "the fixture holds escapes";
    fake.SetReply("/v2/translate", "translate_escapes");
    gb_Debug = DEBUG_TRANSLATE;
    testing::internal::CaptureStdout();
    std::string got = Translate("x", LangNum(0));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("LÄNGE = " + std::to_string(raw.size()) + "\nNEUERTEXT: " + raw + "\n"),
              std::string::npos) << out;
    EXPECT_NE(out.find("NEUERTEXT umgebrochen: " + got + "\n"), std::string::npos) << out;
    EXPECT_NE(got.find('\n'), std::string::npos) << "decoded";
}

TEST_F(ServiceTest, KeyWithALineBreakIsNeverSent)
{
    // curl reads its configuration from standard input line by line. A line break inside the key
    // would end the header line, and the rest, here "-o /tmp/x", would count as an option of its
    // own.
    Strlcpy(gb_AuthKey, "abc\n-o /tmp/x", sizeof gb_AuthKey);
    testing::internal::CaptureStdout();
    std::string got = Translate("Hallo", LangNum(0));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(got, "");
    // An error message alone would not be enough: the empty request list shows that the call was
    // stopped before the service was asked.
    EXPECT_TRUE(fake.Requests().empty());
    EXPECT_NE(out.find("FEHLER:\nbeim Befehlsaufruf\n\nTolkara: der Schlüssel enthält Steuerzeichen"),
              std::string::npos) << out;
}

// ---- source texts -------------------------------------------------------

struct TextCase {
    // Becomes part of the test's name, so it has to be unique in its table and consist of letters,
    // digits and underscores. The same holds for the name fields of the other case structs.
    const char *name;
    const char *text;
};
PRINTS_AS_CASE_NAME(TextCase)

class SourceTextTest : public ServiceTest, public ::testing::WithParamInterface<TextCase> {};

// Sends one text through the command line and the form encoding and compares it with what the
// service decoded. The output is captured so that it can be shown beside a failure.
TEST_P(SourceTextTest, ReachesTheServiceUnchangedAsTheOneTextField)
{
    const TextCase &c = GetParam();
    testing::internal::CaptureStdout();
    std::string got = Translate(c.text, LangNum(1));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(got, "Hello world") << c.name << "\n" << out;
    std::vector<RecordedRequest> reqs = fake.Requests();
    ASSERT_EQ(reqs.size(), 1u) << c.name;
    // Exactly two fields, text and target_lang. Without encoding, "a&target_lang=JA&auth_key=x"
    // would arrive as text "a", a second target_lang and an extra auth_key, which makes three
    // fields.
    ASSERT_EQ(reqs[0].form.size(), 2u) << c.name << " body: " << reqs[0].body;
    // The field's values come as a list. Comparing with a list of one checks the content and also
    // that text was sent once.
    EXPECT_EQ(reqs[0].form.at("text"), std::vector<std::string>{c.text}) << c.name;
    EXPECT_EQ(reqs[0].form.at("target_lang"), std::vector<std::string>{"DE"}) << c.name;
    // Several texts hold "touch X". If a shell ran that part, the file X would appear in the
    // working directory, which SetUp made the temporary root. The second check looks relative to
    // the current directory.
    EXPECT_FALSE(TempEnv::Exists(env.Root() + "/X")) << c.name;
    EXPECT_FALSE(TempEnv::Exists("X")) << c.name;
}

// The cases aim at different layers. Quotes, grave accents, $( ), ; and | matter to a shell; &, %
// and + matter to the form encoding: "1+1=2" would arrive as "1 1=2" if the plus were sent as it
// is. The star texts would change if a layer took the star for an escape sign, and the last case
// would lose its blanks if one trimmed them.
const TextCase kTexts[] = {
    {"umlauts", "Grüße aus Köln, Straße, ÄÖÜ"},
    {"emoji", "Ein Test 😀🎉 und 中文"},
    {"line_breaks", "erste Zeile\nzweite Zeile\r\n\tdritte"},
    {"double_quote", "er sagte \"hallo\" und ging"},
    {"ampersand_and_fields", "a&target_lang=JA&auth_key=x"},
    {"percent", "100% und %41 und %"},
    {"plus", "1+1=2"},
    {"star_escapes", "Stern * und *\" und *N und **"},
    {"grave_accent", "`touch X`"},
    {"command_substitution", "$(touch X)"},
    {"semicolon_pipe", "a; touch X | touch X"},
    {"single_quote", "it's 'quoted'"},
    {"backslash", "back\\slash \\\" \\n"},
    {"leading_dash_and_at", "@/etc/passwd -o X"},
    {"blanks_only_inside", "  zwei  Leerzeichen  "},
};
// ValuesIn copies the array, and CaseName supplies the last part of each test's name. A new row in
// kTexts becomes a test without any other change.
INSTANTIATE_TEST_SUITE_P(Texts, SourceTextTest, ::testing::ValuesIn(kTexts), CaseName());

// ---- replies ------------------------------------------------------------

enum ReplyMode { FIXTURE, REFUSED, TIMEOUT, NO_CURL };

// One kind of answer and all that the user notices of it: the returned text, the label of the
// detected language and the console output. fixture is null where no reply of the service is
// involved, as for REFUSED and NO_CURL.
struct ReplyCase {
    const char *name;
    ReplyMode mode;
    const char *fixture;
    const char *result;   // the translation returned
    const char *detected; // the detected language's label
    const char *shown;    // what the console shows: the requesters' bodies, or a part of them
    bool exact;           // shown is all of the console output
};
PRINTS_AS_CASE_NAME(ReplyCase)

class ReplyTest : public ServiceTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(ReplyTest, GivesTheTranslationOrTheCause)
{
    const ReplyCase &c = GetParam();
    if (c.fixture) {
        ASSERT_TRUE(fake.SetReply("/v2/translate", c.fixture)) << c.name;
    }
    if (c.mode == REFUSED)
        Strlcpy(gb_Server, "http://127.0.0.1:1", sizeof gb_Server);
    if (c.mode == TIMEOUT)
        CurlStandIn("--max-time 2"); // curl takes the last --max-time
    if (c.mode == NO_CURL)
        setenv("PATH", (env.Root() + "/nothing").c_str(), 1);

    testing::internal::CaptureStdout();
    std::string detected;
    std::string got = Translate("Hallo Welt", LangNum(0), &detected);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(got, c.result) << c.name;
    EXPECT_EQ(detected, c.detected) << c.name;
    if (c.exact) {
        EXPECT_EQ(out, c.shown) << c.name;
    } else {
        EXPECT_NE(out.find(c.shown), std::string::npos) << c.name << ": " << out;
    }
}

#define REQ(body) "FEHLER: Requester kann nicht erzeugt werden !\n" body "\n"
const ReplyCase kReplies[] = {
    {"plain", FIXTURE, "translate_plain", "Hello world", "German (Deutsch)", "", true},
    {"escapes", FIXTURE, "translate_escapes",
     "Zeile eins\nZeile \"zwei\"\tTab \\ Backslash café Grüße 😀", "English (Englisch)", "", true},
    {"three_letter_code", FIXTURE, "translate_three_letter", "Good morning", "", "", true},
    {"empty_text", FIXTURE, "translate_empty", "", "German (Deutsch)",
     REQ("FEHLER:\nes wurde kein übersetzter Text geliefert."), true},
    {"no_translation", FIXTURE, "translate_no_translation", "", "",
     REQ("FEHLER:\nbeim Befehlsaufruf\n\n{\"translations\":[]}"), true},
    {"http_403_body", FIXTURE, "http_403_body", "", "",
     REQ("FEHLER:\nbeim Befehlsaufruf\n\nWrong endpoint. Use https://api.deepl.com\n"
         "(HTTP-Status 403: Schlüssel abgelehnt oder falscher Server)"), true},
    {"http_403_empty", FIXTURE, "http_403_empty", "", "",
     REQ("FEHLER:\nim curl Kommando\n\nHTTP-Status 403: Schlüssel abgelehnt oder falscher Server"), true},
    {"http_429_body", FIXTURE, "http_429_body", "", "",
     REQ("FEHLER:\nbeim Befehlsaufruf\n\nToo many requests\n"
         "(HTTP-Status 429: zu viele Anfragen, bitte später erneut versuchen)"), true},
    {"http_429_empty", FIXTURE, "http_429_empty", "", "",
     REQ("FEHLER:\nim curl Kommando\n\nHTTP-Status 429: zu viele Anfragen, bitte später erneut versuchen"), true},
    {"http_456_body", FIXTURE, "http_456_body", "", "",
     REQ("FEHLER:\nbeim Befehlsaufruf\n\nQuota exceeded\n"
         "(HTTP-Status 456: Kontingent für diesen Abrechnungszeitraum aufgebraucht)"), true},
    {"http_456_empty", FIXTURE, "http_456_empty", "", "",
     REQ("FEHLER:\nim curl Kommando\n\nHTTP-Status 456: Kontingent für diesen Abrechnungszeitraum aufgebraucht"), true},
    {"http_500_body", FIXTURE, "http_500_body", "", "",
     REQ("FEHLER:\nbeim Befehlsaufruf\n\nInternal server error\n"
         "(HTTP-Status 500: Dienst nicht verfügbar, bitte später erneut versuchen)"), true},
    {"http_500_empty", FIXTURE, "http_500_empty", "", "",
     REQ("FEHLER:\nim curl Kommando\n\nHTTP-Status 500: Dienst nicht verfügbar, bitte später erneut versuchen"), true},
    {"http_503_text_body", FIXTURE, "http_503_body", "", "",
     REQ("FEHLER:\nbeim Befehlsaufruf\n\nHTTP-Status 503: Dienst nicht verfügbar, bitte später erneut versuchen"), true},
    {"http_503_empty", FIXTURE, "http_503_empty", "", "",
     REQ("FEHLER:\nim curl Kommando\n\nHTTP-Status 503: Dienst nicht verfügbar, bitte später erneut versuchen"), true},
    {"empty_body", FIXTURE, "empty_body", "", "",
     REQ("FEHLER:\nbeim Befehlsaufruf\n\nkeine Antwort erhalten"), true},
    {"non_json_body", FIXTURE, "non_json_body", "", "",
     REQ("FEHLER:\nbeim Befehlsaufruf\n\n<html><body>Bad Gateway</body></html>"), true},
    {"connection_closed", FIXTURE, "close_no_answer", "", "",
     REQ("FEHLER:\nim curl Kommando\n\nder Dienst hat die Verbindung ohne Antwort geschlossen\n"
         "(curl: (52) Empty reply from server)"), true},
    {"connection_refused", REFUSED, nullptr, "", "",
     "FEHLER:\nim curl Kommando\n\nkeine Verbindung zum Dienst (Verbindung abgelehnt)\n"
     "(curl: (7) Failed to connect to 127.0.0.1 port 1", false},
    {"time_out", TIMEOUT, "no_answer", "", "",
     "FEHLER:\nim curl Kommando\n\ncurl: (28) Operation timed out", false},
    // Replies that once got the wrong words.
    {"nul_first", FIXTURE, "reply_nul_start", "", "",
     REQ("FEHLER:\nbeim Befehlsaufruf\n\nunlesbare Antwort erhalten (33 Bytes Binärdaten, keine Textnachricht)"),
     true},
    {"binary", FIXTURE, "reply_binary", "", "",
     REQ("FEHLER:\nbeim Befehlsaufruf\n\nunlesbare Antwort erhalten (16 Bytes Binärdaten, keine Textnachricht)"),
     true},
    {"over_the_cap", FIXTURE, "reply_oversize", "", "",
     REQ("FEHLER:\nbeim Befehlsaufruf\n\ndie Antwort des Dienstes ist zu groß (mehr als 128 KiB)."), true},
    {"body_that_reads_like_curl", FIXTURE, "body_like_curl_22", "", "",
     REQ("FEHLER:\nbeim Befehlsaufruf\n\ncurl: (22) The requested URL returned error: 500\n"), true},
    // One failure, one message: its cause.
    {"curl_missing", NO_CURL, nullptr, "", "", REQ("FEHLER:\ncurl Kommando nicht vorhanden."), true},
};
#undef REQ
INSTANTIATE_TEST_SUITE_P(Replies, ReplyTest, ::testing::ValuesIn(kReplies), CaseName());

// A service message of any length: the requester gets what fits its
// body, the trace the whole message.
TEST_F(ServiceTest, TheTraceShowsALongServiceMessageWhole)
{
    // The message built below has to equal the one in this fixture: 500 times "Nachricht " makes
    // 5000 bytes.
    fake.SetReply("/v2/translate", "http_400_long_message");
    std::string message;
    for (int i = 0; i < 500; i++)
        message += "Nachricht ";
    gb_Debug = DEBUG_TRANSLATE;
    testing::internal::CaptureStdout();
    EXPECT_EQ(Translate("Hallo", LangNum(0)), "");
    std::string out = testing::internal::GetCapturedStdout();
    // In the trace the heading stands on the same line as FEHLER:, in the requester it stands on
    // the next. This tells the two outputs apart although both are in one captured string.
    EXPECT_NE(out.find("FEHLER: beim Befehlsaufruf\n" + message + "\n(HTTP-Status 400: ungültige Anfrage)\n"),
              std::string::npos)
        << out;
    // Just the beginning of the message is compared here, because the requester may shorten it;
    // the check above covers the full length.
    EXPECT_NE(out.find(kRequester + "FEHLER:\nbeim Befehlsaufruf\n\nNachricht Nachricht"), std::string::npos)
        << out;
}

// The language list has a shorter time limit of its own (curl takes the
// last --max-time), the other requests keep theirs.
TEST_F(ServiceTest, TheLanguageListGivesUpAfter15Seconds)
{
    CurlStandIn();
    testing::internal::CaptureStdout();
    client.ErmittleSprachen();
    std::string lang = Slurp(env.Root() + "/curl-args");
    unlink((env.Root() + "/curl-args").c_str());
    Translate("Hallo", LangNum(0));
    std::string trans = Slurp(env.Root() + "/curl-args");
    // Ends the capture; the text itself isn't needed. A capture left open would make the next
    // CaptureStdout fail.
    testing::internal::GetCapturedStdout();
    // Returns the value behind the last --max-time, the one curl obeys. The pattern is 12
    // characters long with its two line breaks, so at + 12 is the start of the value, which runs
    // up to the next line break. From "--max-time\n60\n--max-time\n15\n" it takes "15"; without
    // the option it gives "none", which fails the comparison with a readable word.
    auto lastLimit = [](const std::string &args) {
        size_t at = args.rfind("\n--max-time\n");
        return at == std::string::npos ? std::string("none")
                                       : args.substr(at + 12, args.find('\n', at + 12) - at - 12);
    };
    EXPECT_EQ(lastLimit(lang), "15") << lang;
    EXPECT_EQ(lastLimit(trans), "60") << trans;
    EXPECT_NE(lang.find("\n--connect-timeout\n10\n"), std::string::npos) << lang;
}

// With the built-in rows the same fixture gives an empty label, as the three_letter_code case
// shows. Here row 0 is replaced by the code YUE, so the label must come from the table and all
// three letters of the code must be compared.
TEST_F(ServiceTest, ThreeLetterCodeFindsItsRow)
{
    mLangLabels[0] = "Cantonese";
    mLangIntern[0] = "YUE";
    fake.SetReply("/v2/translate", "translate_three_letter");
    std::string detected;
    EXPECT_EQ(Translate("早晨", LangNum(0), &detected), "Good morning");
    EXPECT_EQ(detected, "Cantonese");
}

// ---- sizes: nothing is cut -------------------------------------------------

TEST_F(ServiceTest, LongestTextGoesWholeAndLongTranslationComesBackWhole)
{
    // 5000 characters of 4 bytes; the reply's text is 20000 of them
    // (80000 bytes, more than mTransBuf starts with).
    std::string text;
    // 5000 times 4 bytes makes a text of 20000 bytes before any encoding.
    for (int i = 0; i < 5000; i++)
        text += "😀";
    fake.SetReply("/v2/translate", "translate_long");
    std::string got = Translate(text.c_str(), LangNum(0));
    std::vector<RecordedRequest> reqs = fake.Requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].form.at("text")[0], text);
    EXPECT_EQ(got.size(), 80000u);
    // The last four bytes must be a complete character. The size alone would not show a damaged
    // end.
    EXPECT_EQ(got.substr(got.size() - 4), "😀");

    // 5000 characters that are all encoded (3 bytes each).
    std::string specials(5000, '%');
    // Clear comes before the second translation, so the count of one further down refers to that
    // request alone.
    fake.Clear();
    fake.SetReply("/v2/translate", "translate_plain");
    EXPECT_EQ(Translate(specials.c_str(), LangNum(0)), "Hello world");
    reqs = fake.Requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].form.at("text")[0], specials);
}

TEST_F(ServiceTest, AReplyPastTheLimitIsReadOnlyUpToIt)
{
    // A "curl" that answers with 5 MB (a translation of several MiB once
    // left the editor empty without a word): read up to TRANS_REPLY_MAX,
    // and refused as too large.
    std::string bin = env.Root() + "/bin";
    mkdir(bin.c_str(), 0700);
    // This curl ignores its arguments and doesn't contact the service. tr turns the zero bytes
    // into the letter a, so the reply contains no NUL and it is the length that gets it refused.
    env.WriteFile(bin + "/curl", "#!/bin/sh\nhead -c 5000000 /dev/zero | tr '\\0' a\n", 0700);
    setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Translate("Hallo", LangNum(0)), "");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("FEHLER:\nbeim Befehlsaufruf\n\ndie Antwort des Dienstes ist zu groß (mehr als 128 KiB)."),
              std::string::npos)
        << out.substr(0, 300);
    // 5000000 bytes were on offer, yet the size may pass the limit by one byte at most. So reading
    // has to stop at the limit, not just complain after taking in everything.
    EXPECT_LE(client.mTransSize, static_cast<ULONG>(TRANS_REPLY_MAX + 1));
}

// Large replies that are translations: read whole however often the
// buffer grows on the way, up to exactly TRANS_REPLY_MAX bytes; one byte
// more and the reply is refused as too large.
struct LargeReplyCase {
    const char *name;
    long replyBytes; // the whole reply, JSON and what follows it
    bool refused;
};
PRINTS_AS_CASE_NAME(LargeReplyCase)

class LargeReplyTest : public ServiceTest, public ::testing::WithParamInterface<LargeReplyCase> {};

// A script in place of curl writes a valid reply of an exact size: the head, a run of the letter
// a, the tail and, if needed, blanks. Translate must return the whole run or refuse the reply;
// nothing in between is accepted.
TEST_P(LargeReplyTest, IsReadWholeUpToTheLimit)
{
    const LargeReplyCase &c = GetParam();
    // Both parts are free of single quotes, so they can stand inside single quotes in the script,
    // where the shell leaves the double quotes of the JSON alone.
    static const std::string head = "{\"translations\":[{\"detected_source_language\":\"DE\",\"text\":\"";
    static const std::string tail = "\"}]}";
    // Head and tail take 58 + 4 = 62 bytes. At the limit and above it the JSON itself fills
    // TRANS_REPLY_MAX, so the text has 62 bytes less than that. A smaller reply of 100000 bytes
    // gets a text of 99938.
    long textBytes = TRANS_REPLY_MAX - static_cast<long>(head.size() + tail.size());
    if (c.replyBytes < TRANS_REPLY_MAX)
        textBytes = c.replyBytes - static_cast<long>(head.size() + tail.size());
    // What remains is written as blanks behind the JSON: 0 for the first two cases, 1 for
    // one_byte_over. In that case the JSON alone would still fit, so it is the byte behind it that
    // gets the reply refused.
    long after = c.replyBytes - textBytes - static_cast<long>(head.size() + tail.size());
    std::string bin = env.Root() + "/bin";
    mkdir(bin.c_str(), 0700);
    env.WriteFile(bin + "/curl",
                  "#!/bin/sh\nprintf '%s' '" + head + "'\nhead -c " + std::to_string(textBytes) +
                      " /dev/zero | tr '\\0' a\nprintf '%s' '" + tail + "'\nhead -c " +
                      std::to_string(after) + " /dev/zero | tr '\\0' ' '\n",
                  0700);
    setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
    testing::internal::CaptureStdout();
    std::string got = Translate("Hallo", LangNum(0));
    std::string out = testing::internal::GetCapturedStdout();
    if (c.refused) {
        EXPECT_EQ(got, "") << c.name;
        EXPECT_EQ(out, kRequester + "FEHLER:\nbeim Befehlsaufruf\n\ndie Antwort des Dienstes ist zu groß "
                                    "(mehr als 128 KiB).\n")
            << c.name;
    } else {
        // Length and content are compared together, so a byte lost or doubled where the buffer
        // grows shows up here.
        EXPECT_EQ(got, std::string(static_cast<size_t>(textBytes), 'a')) << c.name;
        EXPECT_EQ(out, "") << c.name << ": " << out.substr(0, 300);
    }
    EXPECT_LE(client.mTransSize, static_cast<ULONG>(TRANS_REPLY_MAX + 1)) << c.name;
}

// One size well below the limit, the limit itself and the first size above it. The last two differ
// by a single byte, which pins the comparison in the client to the right side.
const LargeReplyCase kLargeReplies[] = {
    {"grows_once", 100000, false},
    {"exactly_the_limit", TRANS_REPLY_MAX, false},
    {"one_byte_over", TRANS_REPLY_MAX + 1, true},
};
INSTANTIATE_TEST_SUITE_P(Sizes, LargeReplyTest, ::testing::ValuesIn(kLargeReplies), CaseName());

// The text goes to curl in its configuration, not on the command line:
// no length of the line bounds it, and every byte that the
// configuration's quoting must escape reaches the service as it was.
struct WholeTextCase {
    const char *name;
    std::string text;
};
PRINTS_AS_CASE_NAME(WholeTextCase)
class WholeText : public ServiceTest, public ::testing::WithParamInterface<WholeTextCase> {};

TEST_P(WholeText, ReachesTheServiceAsItWas)
{
    const WholeTextCase &c = GetParam();
    testing::internal::CaptureStdout();
    EXPECT_EQ(Translate(c.text.c_str(), LangNum(0)), "Hello world") << c.name;
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "") << c.name;
    std::vector<RecordedRequest> reqs = fake.Requests();
    ASSERT_EQ(reqs.size(), 1u) << c.name;
    EXPECT_EQ(reqs[0].form.at("text")[0], c.text) << c.name;
    EXPECT_EQ(reqs[0].form.at("target_lang")[0], "EN") << c.name;
}

const WholeTextCase kWholeTexts[] = {
    {"longer_than_the_command_buffer", std::string(COM_BUFSIZE + 1, 'a')},
    {"backslashes_and_quotes", "a\\b \\\" \"c\\\\ \\n\\"},
    {"line_breaks_tabs_and_form_characters", "a\nb\tc\r\n&x=1+2%3*`d`"},
    {"blanks_at_both_ends", "  mid  "},
};
INSTANTIATE_TEST_SUITE_P(Texts, WholeText, ::testing::ValuesIn(kWholeTexts), CaseName());

TEST_F(ServiceTest, RowPastTheTableSendsNothing)
{
    // A null entry marks the end of the table, so null in row 0 makes it empty and LangNum(0)
    // already lies past the last row.
    mLangLabels[0] = mLangIntern[0] = nullptr; // a table without rows
    testing::internal::CaptureStdout();
    EXPECT_EQ(Translate("Hallo", LangNum(0)), "");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, kRequester + "FEHLER:\nkeine Zielsprache vorhanden.\n");
    EXPECT_TRUE(fake.Requests().empty());
}

// ---- the language list ----------------------------------------------------

TEST_F(ServiceTest, ServiceListOf106FillsEveryRow)
{
    // A default language in capitals. After the list is read, gb_defnum has to point at the row
    // with the code DE, which is checked below.
    Strlcpy(gb_defaultlangtxt, "GERMAN", sizeof gb_defaultlangtxt);
    testing::internal::CaptureStdout();
    client.ErmittleSprachen();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "");
    // mObj counts the rows taken from the service. It is asserted because the checks below read
    // rows up to 105; row 106 must hold the null that ends both tables.
    ASSERT_EQ(mObj, 106);
    EXPECT_STREQ(mLangIntern[0], "AF");
    EXPECT_STREQ(mLangLabels[0], "Afrikaans");
    EXPECT_STREQ(mLangIntern[105], "ZU");
    EXPECT_STREQ(mLangLabels[105], "Zulu");
    EXPECT_EQ(mLangLabels[106], nullptr);
    EXPECT_EQ(mLangIntern[106], nullptr);
    EXPECT_STREQ(mLangIntern[gb_defnum], "DE");
    // Rows that a 30-row table lost are there, each with its own code.
    for (const char *code : {"IT", "JA", "NL", "PL", "PT-BR", "RU", "SV", "SL", "ZH-HANS"}) {
        // InternSetLang puts the label that belongs to a code into mDetectedLang. An empty label
        // means that the code was not found.
        client.InternSetLang(code);
        EXPECT_STRNE(client.mDetectedLang, "") << code;
    }
    // A code in small letters has to find its row too.
    client.InternSetLang("nb");
    EXPECT_STREQ(client.mDetectedLang, "Norwegian Bokmål");
}

// The dump follows the order of the reply and counts the objects from 1. The comparison covers the
// whole output, so any further line printed under DEBUG_JSON makes it fail.
TEST_F(ServiceTest, TwoEntryListDump)
{
    fake.SetReply("/v2/languages", "languages_two");
    gb_Debug = DEBUG_JSON;
    testing::internal::CaptureStdout();
    client.ErmittleSprachen();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              "JSON Array mit 2 Elementen:\n"
              "  JSON Objekt 1 mit 2 Elementen:\n"
              "    JSON Key: \"language\"\n"
              "    JSON String: \"BG\"\n"
              "    JSON Key: \"name\"\n"
              "    JSON String: \"Bulgarian\"\n"
              "  JSON Objekt 2 mit 2 Elementen:\n"
              "    JSON Key: \"language\"\n"
              "    JSON String: \"DE\"\n"
              "    JSON Key: \"name\"\n"
              "    JSON String: \"German\"\n");
    EXPECT_EQ(mObj, 2);
}

TEST_F(ServiceTest, ListStartedWithoutWaitingIsReadAtItsEnd)
{
    // The stand-in curl waits for a file that appears only after the start
    // has returned; a start that waited would see it give up (after about
    // ten seconds) without asking the service.
    std::string bin = env.CurlStandIn("i=0\nwhile [ ! -e '" + env.Root() +
                                      "/go' ] && [ $i -lt 1000 ]; do "
                                      "sleep 0.01; i=$((i+1)); done\n[ -e '" +
                                      env.Root() + "/go' ] || exit 9");
    setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
    fake.SetReply("/v2/languages", "languages_two");

    testing::internal::CaptureStdout();
    client.ErmittleSprachenStart();
    EXPECT_EQ(mObj, 0) << "the table changed before the list was read";
    env.WriteFile(env.Root() + "/go", "");
    client.ErmittleSprachenEnde();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "");
    ASSERT_EQ(mObj, 2);
    EXPECT_STREQ(mLangLabels[1], "German");
    // The key came on curl's standard input, although the runner closed
    // its handles right after the start.
    std::vector<RecordedRequest> reqs = fake.Requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].headers.at("authorization"), std::string("DeepL-Auth-Key ") + kKey);
    // Nothing of the key's file is left in T:.
    std::vector<std::pair<std::string, std::string>> files;
    AllFiles(env.TDir(), files);
    for (const auto &f : files)
        EXPECT_EQ(f.second.find("k3y"), std::string::npos) << f.first;
}

// While curl runs, neither the key nor the text to translate stands on a
// command line, in an environment or in a file: not in T: (which holds no
// name at all), not in the settings, not in a file curl or the program
// holds open.  The stand-in curl stops on a FIFO until the test has looked
// at /proc, then runs the real curl with what it was handed, so both
// still reach the service.
enum WhileRunningRequest { WHILE_LIST, WHILE_USAGE, WHILE_USAGE_AHEAD, WHILE_TRANSLATE };
struct WhileRunningCase {
    const char *name;
    WhileRunningRequest request;
};
PRINTS_AS_CASE_NAME(WhileRunningCase)
class WhileCurlRuns : public ServiceTest, public ::testing::WithParamInterface<WhileRunningCase> {
protected:
    // What names secret in the process pid's command line, environment or
    // open regular files; curl's standard input must be a pipe.
    std::string Holders(const std::string &pid, const std::string &secret, bool isCurl)
    {
        std::string found;
        const std::string proc = "/proc/" + pid;
        for (const char *part : {"cmdline", "environ"})
            if (Slurp(proc + "/" + part).find(secret) != std::string::npos)
                found += proc + "/" + part + " ";
        DIR *d = opendir((proc + "/fd").c_str());
        while (struct dirent *e = d ? readdir(d) : nullptr) {
            if (e->d_name[0] == '.')
                continue;
            std::string fd = proc + "/fd/" + e->d_name;
            char target[4096] = "";
            ssize_t n = readlink(fd.c_str(), target, sizeof target - 1);
            target[n > 0 ? n : 0] = '\0';
            if (isCurl && std::string(e->d_name) == "0" && std::string(target).rfind("pipe:[", 0) != 0)
                found += "stdin(" + std::string(target) + ") ";
            struct stat st;
            if (stat(fd.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                Slurp(fd).find(secret) != std::string::npos)
                found += fd + "(" + target + ") ";
        }
        if (d)
            closedir(d);
        return found;
    }
};

TEST_P(WhileCurlRuns, KeyAndTextAreOnNoCommandLineAndInNoFile)
{
    const WhileRunningCase &c = GetParam();
    const std::string pidFile = env.Root() + "/curl-pid", go = env.Root() + "/go";
    ASSERT_EQ(mkfifo(go.c_str(), 0600), 0);
    std::string bin = env.CurlStandIn("echo $$ > '" + pidFile + "'\nread go < '" + go + "'");
    setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
    fake.SetReply("/v2/languages", "languages_two");

    testing::internal::CaptureStdout();
    std::thread request([&] {
        if (c.request == WHILE_LIST)
            client.ErmittleSprachen();
        else if (c.request == WHILE_USAGE)
            client.ErmittleZeichen();
        else if (c.request == WHILE_USAGE_AHEAD) {
            client.StartCurlAhead(RESULT_USAGE);
            client.ErmittleZeichen();
        }
        else
            Translate("s3cret 7ext", LangNum(0));
    });
    bool started = WaitUntil([&] {
        std::string p = Slurp(pidFile);
        return !p.empty() && p.back() == '\n';
    });
    std::string found;
    if (started) {
        std::string curl = Slurp(pidFile);
        curl.pop_back();
        std::vector<std::pair<std::string, std::string>> files;
        AllFiles(env.Root(), files);
        for (const char *secret : {"k3y", "s3cret"}) {
            found += Holders(curl, secret, true) + Holders("self", secret, false);
            for (const auto &f : files)
                if (f.second.find(secret) != std::string::npos)
                    found += f.first + " ";
        }
        DIR *t = opendir(env.TDir().c_str());
        while (struct dirent *e = t ? readdir(t) : nullptr)
            if (e->d_name[0] != '.')
                found += std::string("T:") + e->d_name + " ";
        if (t)
            closedir(t);
    }
    // Lets the stand-in go on, whatever was found (the FIFO's writer end
    // opens once its reader waits).
    if (started)
        std::ofstream(go) << "go\n";
    request.join();
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(started) << c.name << ": curl never started: " << out;
    EXPECT_EQ(found, "") << c.name << ": the key or the text is held there while curl runs";
    std::vector<RecordedRequest> reqs = fake.Requests();
    ASSERT_EQ(reqs.size(), 1u) << c.name << ": " << out;
    EXPECT_EQ(reqs[0].headers.at("authorization"), std::string("DeepL-Auth-Key ") + kKey)
        << c.name;
    if (c.request == WHILE_TRANSLATE) {
        EXPECT_EQ(reqs[0].form.at("text")[0], "s3cret 7ext") << c.name;
    }
}

const WhileRunningCase kWhileRunning[] = {
    {"language_list", WHILE_LIST},
    {"usage", WHILE_USAGE},
    {"usage_through_a_curl_started_ahead", WHILE_USAGE_AHEAD},
    {"translate", WHILE_TRANSLATE},
};
INSTANTIATE_TEST_SUITE_P(Requests, WhileCurlRuns, ::testing::ValuesIn(kWhileRunning), CaseName());

// A curl started ahead takes the request: one request, the same as
// without it.  One dropped unused, or left at the end of the client, has
// been given nothing and sends nothing, and leaves no result.
TEST_F(ServiceTest, ACurlStartedAheadTakesTheRequestOrSendsNothing)
{
    CurlStandIn();
    testing::internal::CaptureStdout();
    client.StartCurlAhead(RESULT_USAGE);
    client.ErmittleZeichen();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Anzahl übersetzter Zeichen: 180118 von 500000 möglichen\n");
    std::vector<RecordedRequest> reqs = fake.Requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].path, "/v2/usage");
    EXPECT_EQ(reqs[0].form.at("type")[0], "target");
    EXPECT_EQ(reqs[0].headers.at("authorization"), std::string("DeepL-Auth-Key ") + kKey);

    fake.Clear();
    client.StartCurlAhead(RESULT_USAGE);
    client.DropCurlAhead();
    {
        myTranslate other;
        other.StartCurlAhead(RESULT_USAGE);
    }
    char buf[REPLY_SIZE + 1];
    EXPECT_EQ(client.ReadReply(RESULT_USAGE, buf), 0);
    std::vector<std::pair<std::string, std::string>> files;
    AllFiles(env.TDir(), files);
    EXPECT_TRUE(files.empty());
    EXPECT_TRUE(fake.Requests().empty());
}

// A refused SERVER ends the curl started ahead unused, with the reason
// as the reply, as without it.
TEST_F(ServiceTest, ACurlStartedAheadIsNotGivenARefusedRequest)
{
    CurlStandIn();
    Strlcpy(gb_Server, "http://example.com", sizeof gb_Server);
    testing::internal::CaptureStdout();
    client.StartCurlAhead(RESULT_USAGE);
    client.ErmittleZeichen();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("FEHLER: Tolkara: der Schlüssel wird nur über https", 0), 0u) << out;
    EXPECT_TRUE(fake.Requests().empty());
}

// A key that did not fit its buffer (read as none, flagged) is never sent,
// nor a cut one: every request, a curl started ahead too, says why.
enum KeyRequest { KEY_TRANSLATE, KEY_USAGE, KEY_USAGE_AHEAD, KEY_LIST };
struct LongKeyCase {
    const char *name;
    KeyRequest request;
};
PRINTS_AS_CASE_NAME(LongKeyCase)
class LongKey : public ServiceTest, public ::testing::WithParamInterface<LongKeyCase> {};

TEST_P(LongKey, IsRefusedWithWordsAndNothingIsSent)
{
    const LongKeyCase &c = GetParam();
    CurlStandIn();
    gb_AuthKey[0] = '\0';
    gb_AuthKeyTooLong = true;
    testing::internal::CaptureStdout();
    char cause[300] = "";
    switch (c.request) {
    case KEY_TRANSLATE: EXPECT_EQ(Translate("Hallo", LangNum(0)), "") << c.name; break;
    case KEY_USAGE_AHEAD: client.StartCurlAhead(RESULT_USAGE); [[fallthrough]];
    case KEY_USAGE: client.ErmittleZeichen(); break;
    case KEY_LIST:
        client.ErmittleSprachenStart();
        EXPECT_EQ(client.ErmittleSprachenEnde(cause, sizeof cause), LANGLIST_FAILED) << c.name;
        break;
    }
    std::string out = testing::internal::GetCapturedStdout() + cause;
    gb_AuthKeyTooLong = false;
    EXPECT_NE(out.find("der Schlüssel ist zu lang (höchstens 39 Zeichen) und wird nicht gesendet"),
              std::string::npos) << c.name << ": " << out;
    EXPECT_TRUE(fake.Requests().empty()) << c.name;
}

const LongKeyCase kLongKeys[] = {
    {"translate", KEY_TRANSLATE},
    {"usage", KEY_USAGE},
    {"usage_with_curl_ahead", KEY_USAGE_AHEAD},
    {"language_list", KEY_LIST},
};
INSTANTIATE_TEST_SUITE_P(Requests, LongKey, ::testing::ValuesIn(kLongKeys), CaseName());

// The fake reads a body as the service does, with a length or chunked
// (curl streaming its standard input, "-T -"): the same form either way.
struct BodyCase {
    const char *name;
    std::vector<std::string> how; // curl's arguments for the body
    bool chunked;
};
PRINTS_AS_CASE_NAME(BodyCase)
class FakeBody : public ServiceTest, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(FakeBody, IsReadWithALengthOrChunked)
{
    const BodyCase &c = GetParam();
    RunOptions o;
    o.program = "/usr/bin/curl";
    o.args = {"-q", "-sS", "-H", std::string("Authorization: DeepL-Auth-Key ") + kKey, "-H",
              "Content-Type: application/x-www-form-urlencoded", "-H", "Expect:"};
    o.args.insert(o.args.end(), c.how.begin(), c.how.end());
    o.args.push_back(fake.BaseUrl() + "/v2/translate");
    o.stdinText = "text=Hallo%20Welt&target_lang=DE";
    RunResult r = RunProgram(o);
    EXPECT_EQ(r.exitCode, 0) << c.name << ": " << r.Describe();
    std::vector<RecordedRequest> reqs = fake.Requests();
    ASSERT_EQ(reqs.size(), 1u) << c.name;
    EXPECT_EQ(reqs[0].form.at("text")[0], "Hallo Welt") << c.name;
    EXPECT_EQ(reqs[0].form.at("target_lang")[0], "DE") << c.name;
    EXPECT_EQ(reqs[0].headers.count("transfer-encoding") == 1, c.chunked) << c.name;
}

const BodyCase kBodies[] = {
    {"with_a_length", {"--data-binary", "@-"}, false},
    {"chunked", {"-X", "POST", "-T", "-"}, true},
};
INSTANTIATE_TEST_SUITE_P(Bodies, FakeBody, ::testing::ValuesIn(kBodies), CaseName());

// curl's failures that leave no reply of the service: the cause comes from
// curl's exit code (a stand-in curl that ends as curl does), beside the
// parse error of the reply curl wrote.
struct CurlEndCase {
    // line is what the script prints in place of a reply and cause is the wording expected for
    // code. Both appear in the final message, the cause first and curl's line in brackets.
    const char *name;
    int code;
    const char *line; // what curl writes
    const char *cause;
};
PRINTS_AS_CASE_NAME(CurlEndCase)
class ListCurlEnd : public ServiceTest, public ::testing::WithParamInterface<CurlEndCase> {};

TEST_P(ListCurlEnd, NamesTheCause)
{
    const CurlEndCase &c = GetParam();
    std::string bin = env.Root() + "/bin";
    mkdir(bin.c_str(), 0700);
    // The line stands in single quotes in the script, so a text added to the table must not
    // contain one.
    env.WriteFile(bin + "/curl",
                  std::string("#!/bin/sh\nprintf '%s\\n' '") + c.line + "'\nexit " +
                      std::to_string(c.code) + "\n",
                  0700);
    setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
    testing::internal::CaptureStdout();
    client.ErmittleSprachenStart();
    char cause[300];
    // The caller gets the cause in its own buffer, without curl's line, and a result that marks
    // the failure. The console shows the cause together with the line.
    EXPECT_EQ(client.ErmittleSprachenEnde(cause, sizeof cause), LANGLIST_FAILED) << c.name;
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_STREQ(cause, c.cause) << c.name;
    // The parser takes the word curl as its first token and stops behind it, hence column 4. This
    // message comes before the one that names the cause.
    EXPECT_EQ(out, "Fehler im JSON-Format, Line=1 Column=4 Error='[' or '{' expected near 'curl'\n"
                   "Sprachliste nicht erhalten: " + std::string(c.cause) + " (" + c.line + ")\n")
        << c.name;
    // A failed list leaves the count at 0, so the program doesn't take any row for one that came
    // from the service.
    EXPECT_EQ(mObj, 0) << c.name;
}

// The 15 seconds in the first cause match the time limit of the language list, not the 60 seconds
// of the other requests. If that limit changes, this text has to change with it.
const CurlEndCase kCurlEnds[] = {
    {"time_out", 28, "curl: (28) Operation timed out after 15001 milliseconds with 0 bytes received",
     "Zeitüberschreitung (keine Antwort innerhalb von 15 s)"},
    {"host_not_found", 6, "curl: (6) Could not resolve host: api-free.deepl.com",
     "Rechner des Dienstes nicht gefunden"},
    {"closed_without_answer", 52, "curl: (52) Empty reply from server",
     "der Dienst hat die Verbindung ohne Antwort geschlossen"},
};
INSTANTIATE_TEST_SUITE_P(Codes, ListCurlEnd, ::testing::ValuesIn(kCurlEnds), CaseName());

// These failures come as replies of the fake service through the real curl, while ListCurlEnd
// replaces curl itself.
struct ListFailure {
    const char *name;
    const char *fixture;
    const char *shown; // the start of the console output
};
PRINTS_AS_CASE_NAME(ListFailure)
class ListFailureTest : public ServiceTest, public ::testing::WithParamInterface<ListFailure> {};

TEST_P(ListFailureTest, KeepsTheBuiltInRows)
{
    const ListFailure &c = GetParam();
    fake.SetReply("/v2/languages", c.fixture);
    testing::internal::CaptureStdout();
    client.ErmittleSprachen();
    std::string out = testing::internal::GetCapturedStdout();
    // Only as many characters as shown has are compared. An empty shown therefore asks nothing of
    // the output, and the table checks below decide the case.
    EXPECT_EQ(out.substr(0, strlen(c.shown)), c.shown) << c.name << ": " << out;
    // The built-in table has 12 rows, 0 to 11, and a null behind them. mObj stays 0 although these
    // rows are in use, since it counts just the rows from the service.
    EXPECT_EQ(mObj, 0) << c.name;
    EXPECT_STREQ(mLangLabels[0], "English (Englisch)") << c.name;
    EXPECT_STREQ(mLangIntern[11], "SL") << c.name;
    EXPECT_EQ(mLangLabels[12], nullptr) << c.name;
}

// The 403 case stops before the column number, which depends on the length of the body. The others
// have a fixed position: column 4 behind the word curl, column 1 for the character <.
const ListFailure kListFailures[] = {
    {"empty_reply", "empty_body", ""},
    // A JSON error body is followed by curl's status line: no parse, so no
    // empty table from a message object.
    {"http_403_with_message", "http_403_body", "Fehler im JSON-Format, Line=1 Column="},
    {"http_456_empty", "http_456_empty", "Fehler im JSON-Format, Line=1 Column=4 Error='[' or '{' expected near 'curl'\n"},
    {"html", "non_json_body", "Fehler im JSON-Format, Line=1 Column=1 Error='[' or '{' expected near '<'\n"},
};
INSTANTIATE_TEST_SUITE_P(Lists, ListFailureTest, ::testing::ValuesIn(kListFailures), CaseName());

// ---- the usage query, through the real program ---------------------------

struct UsageCase {
    const char *name;
    const char *fixture;
    const char *key;
    const char *out;
};
PRINTS_AS_CASE_NAME(UsageCase)
class UsageTest : public ServiceTest, public ::testing::WithParamInterface<UsageCase> {};

// Starts the program as a separate process, which doesn't see the globals set in SetUp. Server and
// key are therefore passed as arguments. The exit code is 20 for a good answer as well as for an
// error, so the printed text is what tells them apart.
TEST_P(UsageTest, CountPrintsTheNumbersAndEndsWith20)
{
    const UsageCase &c = GetParam();
    ASSERT_TRUE(fake.SetReply("/v2/usage", c.fixture)) << c.name;
    RunOptions o;
    o.args = {"COUNT", "SERVER=" + fake.BaseUrl(), std::string("AUTH_KEY=") + c.key};
    // Without a display the messages go to the console, where r.out can pick them up.
    o.unsetEnv = {"DISPLAY"};
    RunResult r = RunProgram(o);
    EXPECT_EQ(r.exitCode, 20) << c.name << r.Describe();
    EXPECT_EQ(r.out, c.out) << c.name << r.Describe();
}

// limit_first gives the two numbers in the other order, so they must be found by name and not by
// position. past_32_bits uses a limit of 1000000000000, far above the 4294967295 that 32 bits can
// hold. A number too long even for 64 bits must lead to a message that names its field, not to a
// wrong count.
const UsageCase kUsage[] = {
    {"plain", "usage_plain", "abc:fx", "Anzahl übersetzter Zeichen: 180118 von 500000 möglichen\n"},
    {"past_32_bits", "usage_big", "abc:fx",
     "Anzahl übersetzter Zeichen: 1234567 von 1000000000000 möglichen\n"},
    {"limit_first", "usage_limit_first", "abc:fx", "Anzahl übersetzter Zeichen: 42 von 500000 möglichen\n"},
    {"message", "http_456_body", "abc:fx",
     "FEHLER: Quota exceeded\n(HTTP-Status 456: Kontingent für diesen Abrechnungszeitraum aufgebraucht)\n"},
    {"status_only", "http_403_empty", "abc:fx",
     "FEHLER: HTTP-Status 403: Schlüssel abgelehnt oder falscher Server\n"},
    // A body longer than the first 2000 bytes that are searched: curl's
    // status line behind it still gives the words.
    {"status_behind_a_long_page", "http_502_long_page", "abc:fx",
     "FEHLER: HTTP-Status 502: Dienst nicht verfügbar, bitte später erneut versuchen\n"},
    {"count_past_64_bits", "usage_count_past_64_bits", "abc:fx",
     "FEHLER: die Zahl hinter \"character_count\" in der Antwort des Dienstes kann nicht gelesen "
     "werden (zu viele Stellen).\n"},
    {"negative_limit_past_64_bits", "usage_limit_past_64_bits", "abc:fx",
     "FEHLER: die Zahl hinter \"character_limit\" in der Antwort des Dienstes kann nicht gelesen "
     "werden (zu viele Stellen).\n"},
    {"empty_reply", "empty_body", "abc:fx", ""},
};
INSTANTIATE_TEST_SUITE_P(Usage, UsageTest, ::testing::ValuesIn(kUsage), CaseName());

} // namespace
