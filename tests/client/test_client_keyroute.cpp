// Where the key may travel: https anywhere, plain http only to this
// machine, and never through a proxy, curl's URL globbing or curl's own
// settings file.  The way from SERVER to curl: the one plain form a
// SERVER may take, the URL as curl's command line gets it, the splitting
// of that line.  (That curl reads every accepted URL as judged is held by
// the fuzz target fuzz_server_url against libcurl's own parser.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "client/mytranslate.h"
#include "base/globals.h"
#include "platform/dos.h"
#include "platform/sys/dos_sys.h"
#include "platform/utility.h"
#include "support/cases.h"
#include "support/fake_service.h"
#include "support/run_program.h"
#include "support/tempenv.h"

namespace {

struct RouteCase {
    const char *name;
    const char *server;
    const char *refused; // part of the reason, or null when the key may go
    const char *url;     // the URL curl gets for "/v2/usage"
    bool direct;         // plain http: no proxy
};
PRINTS_AS_CASE_NAME(RouteCase)

const char kForm[] = "SERVER muss die Form http(s)://Rechner[:Port][/Pfad] haben";
const char kNotHere[] = "über http nur an diesen Rechner (127.0.0.0/8, localhost oder [::1])";

const RouteCase kRoutes[] = {
    // The plain form.
    {"https_service", "https://api-free.deepl.com", nullptr, "https://api-free.deepl.com/v2/usage",
     false},
    {"https_name_port_and_path", "https://a-b.c0.example:65535/x_y/z~w/.hidden/v.1/API", nullptr,
     "https://a-b.c0.example:65535/x_y/z~w/.hidden/v.1/API/v2/usage", false},
    {"https_port_1", "https://example.com:1", nullptr, "https://example.com:1/v2/usage", false},
    {"https_name_with_a_number_first", "https://0x7f.example", nullptr,
     "https://0x7f.example/v2/usage", false},
    {"https_ipv4", "https://255.255.255.255", nullptr, "https://255.255.255.255/v2/usage", false},
    {"http_loopback", "http://127.0.0.1:8080", nullptr, "http://127.0.0.1:8080/v2/usage", true},
    {"http_loopback_range", "http://127.45.6.7", nullptr, "http://127.45.6.7/v2/usage", true},
    {"http_localhost", "http://localhost:1/a", nullptr, "http://localhost:1/a/v2/usage", true},
    {"http_ipv6_loopback", "http://[::1]:8080", nullptr, "http://[::1]:8080/v2/usage", true},
    {"http_ipv6_loopback_without_port", "http://[::1]", nullptr, "http://[::1]/v2/usage", true},
    // One slash at the end is taken as none; two stay refused.
    {"trailing_slash", "http://127.0.0.1:8080/", nullptr, "http://127.0.0.1:8080/v2/usage", true},
    {"trailing_slash_after_path", "https://example.com/base/", nullptr,
     "https://example.com/base/v2/usage", false},
    {"two_trailing_slashes", "http://127.0.0.1:8080//", kForm, nullptr, false},
    {"slash_alone", "/", kForm, nullptr, false},

    // Plain http to another machine.
    {"http_other_host", "http://example.com", kNotHere, nullptr, false},
    {"http_private_address", "http://192.168.1.10:8080", kNotHere, nullptr, false},
    {"http_loopback_lookalike", "http://127.0.0.1.example.com", kNotHere, nullptr, false},
    {"http_localhost_lookalike", "http://localhost.example.com:9", kNotHere, nullptr, false},

    // Every other form, with the accepted one in the message.
    {"upper_case_scheme", "HTTPS://api.deepl.com", kForm, nullptr, false},
    {"upper_case_host", "https://API.deepl.com", kForm, nullptr, false},
    {"upper_case_localhost", "http://LocalHost:9", kForm, nullptr, false},
    {"other_scheme", "ftp://127.0.0.1", kForm, nullptr, false},
    {"no_scheme", "127.0.0.1:8080", kForm, nullptr, false},
    {"empty_host", "http://", kForm, nullptr, false},
    // Its last slash taken as none and the path put behind, this would be
    // "https://v2/usage", the host "v2".
    {"scheme_alone", "https://", kForm, nullptr, false},
    {"one_slash_after_the_scheme", "https:/e.c/http://[::1]:9", kForm, nullptr, false},
    {"port_0", "http://127.0.0.1:0", kForm, nullptr, false},
    {"empty_port", "http://127.0.0.1:", kForm, nullptr, false},
    {"empty_port_before_path", "https://example.com:/a", kForm, nullptr, false},
    {"port_65536", "https://example.com:65536", kForm, nullptr, false},
    {"port_with_leading_zero", "http://127.0.0.1:08080", kForm, nullptr, false},
    {"ipv4_part_with_leading_zero", "http://127.0.0.010", kForm, nullptr, false},
    {"ipv4_part_256", "https://10.0.0.256", kForm, nullptr, false},
    {"ipv4_short_form", "http://127.1:9", kForm, nullptr, false},
    {"ipv4_as_one_number", "http://2130706433", kForm, nullptr, false},
    {"name_curl_reads_as_a_number", "https://1.2.3", kForm, nullptr, false},
    {"hex_name_curl_reads_as_loopback", "http://0x7f.1", kForm, nullptr, false},
    {"trailing_dot", "https://api.deepl.com.", kForm, nullptr, false},
    {"empty_label", "https://api..deepl.com", kForm, nullptr, false},
    {"underscore_in_name", "https://a_b.example", kForm, nullptr, false},
    {"ipv6_other", "http://[::2]:80", kForm, nullptr, false},
    {"ipv6_over_https", "https://[2001:db8::1]", kForm, nullptr, false},
    {"userinfo_trick", "http://127.0.0.1@example.com/", kForm, nullptr, false},
    {"userinfo_over_https", "https://user:pw@api.deepl.com", kForm, nullptr, false},
    {"backslash", "https://example.com\\@evil.example", kForm, nullptr, false},
    {"glob_braces_to_another_host", "http://127.0.0.1:8080{/,@example.com:80/}", kForm, nullptr,
     false},
    {"glob_range", "http://127.0.0.1:8080/[1-2]", kForm, nullptr, false},
    {"glob_after_ipv6", "http://[::1]:8080/[1-2]", kForm, nullptr, false},
    {"query", "https://api.deepl.com/?x=1", kForm, nullptr, false},
    {"fragment", "https://api.deepl.com#top", kForm, nullptr, false},
    {"percent_escape", "https://example.com/%2e%2e", kForm, nullptr, false},
    {"quote_and_star_in_path", "https://example.com/a\"b*c", kForm, nullptr, false},
    {"blank", "http://127.0.0.1:8080/a b", kForm, nullptr, false},
    {"line_break", "http://127.0.0.1:8080/\n-o x", kForm, nullptr, false},
    {"double_slash_in_path", "https://example.com//a", kForm, nullptr, false},
    {"dot_segment", "https://example.com/./a", kForm, nullptr, false},
    {"dot_dot_segment", "https://example.com/a/../b", kForm, nullptr, false},
    {"dot_dot_at_the_end", "https://example.com/a/..", kForm, nullptr, false},
};

class KeyRouteTest : public ::testing::TestWithParam<RouteCase> {
protected:
    void TearDown() override { gb_Server[0] = '\0'; }
};

TEST_P(KeyRouteTest, ServerBecomesTheUrlCurlGets)
{
    const RouteCase &c = GetParam();
    Strlcpy(gb_Server, c.server, sizeof gb_Server);
    char word[URL_WORD_SIZE];
    const char *why = ServiceUrlWord("/v2/usage", word, sizeof word);
    EXPECT_EQ(KeyMayTravelTo(c.server), c.refused == nullptr) << c.name;
    if (c.refused) {
        ASSERT_NE(why, nullptr) << c.name << ": accepted as " << word;
        EXPECT_NE(strstr(why, c.refused), nullptr) << c.name << ": " << why;
        EXPECT_STREQ(word, "") << c.name;
        return;
    }
    ASSERT_EQ(why, nullptr) << c.name << ": " << why;

    // The words curl gets, as the runner splits the line.
    std::string line = std::string("APPDIR:curl ") + kCurlOptions + " " + word + " -d type=target";
    std::vector<std::string> words;
    ASSERT_TRUE(DosSysSplit(line.c_str(), words)) << c.name << ": " << line;
    ASSERT_GE(words.size(), 3u) << c.name;
    EXPECT_EQ(words[1], "-q") << c.name << ": curl reads -q only as its first argument";
    std::vector<std::string> want = {"--url", c.url, "-d", "type=target"};
    if (c.direct)
        want.insert(want.begin(), {"--noproxy", "*"});
    EXPECT_EQ(std::vector<std::string>(words.end() - static_cast<long>(want.size()), words.end()),
              want) << c.name << ": " << line;
    EXPECT_EQ(std::count(words.begin(), words.end(), "--noproxy"), c.direct ? 1 : 0) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Routes, KeyRouteTest, ::testing::ValuesIn(kRoutes), CaseName());

// The message of a refused form names the form that is accepted, whole.
TEST(KeyRoute, RefusalShowsTheAcceptedForm)
{
    Strlcpy(gb_Server, "http://127.0.0.1:", sizeof gb_Server);
    char word[URL_WORD_SIZE];
    const char *why = ServiceUrlWord("/v2/usage", word, sizeof word);
    gb_Server[0] = '\0';
    ASSERT_NE(why, nullptr);
    EXPECT_STREQ(why, "Tolkara: SERVER muss die Form http(s)://Rechner[:Port][/Pfad] haben "
                      "(Rechner: ein Name in Kleinbuchstaben, eine IPv4-Adresse wie 127.0.0.1 "
                      "oder [::1]; Port: 1 bis 65535; Pfad: Buchstaben, Ziffern und / - _ ~ . "
                      "ohne //, . oder ..); es wird nichts gesendet.\n");
}

// A SERVER the settings could not hold whole is refused, whatever is left
// of it in gb_Server.
TEST(KeyRoute, ServerTooLongForItsBufferIsRefused)
{
    Strlcpy(gb_Server, "http://127.0.0.1:8080", sizeof gb_Server);
    gb_ServerTooLong = true;
    char word[URL_WORD_SIZE];
    const char *why = ServiceUrlWord("/v2/usage", word, sizeof word);
    gb_ServerTooLong = false;
    gb_Server[0] = '\0';
    ASSERT_NE(why, nullptr);
    EXPECT_STREQ(why, "Tolkara: SERVER ist zu lang (höchstens 255 Zeichen); es wird nichts "
                      "gesendet.\n");
    EXPECT_STREQ(word, "");

    // The longest SERVER the setting holds goes, with every request's path.
    std::string longest = "https://example.com/" + std::string(SERVER_SIZE - 1 - 20, 'p');
    Strlcpy(gb_Server, longest.c_str(), sizeof gb_Server);
    ASSERT_EQ(strlen(gb_Server), longest.size());
    for (const char *path : {"/v2/usage", "/v2/languages", "/v2/translate"})
        EXPECT_EQ(ServiceUrlWord(path, word, sizeof word), nullptr) << path;
    gb_Server[0] = '\0';
}

// A refused route runs no command: the result file holds the reason, and
// curl (here: nothing on PATH at all) is never started.
TEST(KeyRoute, RefusedRouteSendsNothingAndSaysWhy)
{
    TempEnv env;
    myTranslate client;
    Strlcpy(gb_AuthKey, "secret-key:fx", sizeof gb_AuthKey);
    Strlcpy(gb_Server, "http://example.com", sizeof gb_Server);
    client.ErmittleSprachen();
    char buf[REPLY_SIZE + 1];
    client.ReadReply(RESULT_LANGUAGES, buf);
    std::string reply = buf;
    EXPECT_NE(reply.find("nur über https"), std::string::npos) << reply;
    EXPECT_EQ(reply.find("secret-key"), std::string::npos) << reply;
    gb_AuthKey[0] = gb_Server[0] = '\0';
}

// COUNT's line for each refusal: the program's whole words behind
// "FEHLER: ", one line, no empty line after it; nothing is sent.
struct RefusalLineCase {
    const char *name;
    std::string server, key;
    const char *text;
};
PRINTS_AS_CASE_NAME(RefusalLineCase)

const RefusalLineCase kRefusalLines[] = {
    {"form_refused", "http://127.0.0.1:", "abc:fx",
     "Tolkara: SERVER muss die Form http(s)://Rechner[:Port][/Pfad] haben (Rechner: ein Name in "
     "Kleinbuchstaben, eine IPv4-Adresse wie 127.0.0.1 oder [::1]; Port: 1 bis 65535; Pfad: "
     "Buchstaben, Ziffern und / - _ ~ . ohne //, . oder ..); es wird nichts gesendet."},
    {"too_long", "https://example.com/" + std::string(300, 'p'), "abc:fx",
     "Tolkara: SERVER ist zu lang (höchstens 255 Zeichen); es wird nichts gesendet."},
    {"plain_http_elsewhere", "http://example.com", "abc:fx",
     "Tolkara: der Schlüssel wird nur über https gesendet, über http nur an diesen Rechner "
     "(127.0.0.0/8, localhost oder [::1])."},
    {"key_with_control_characters", "http://127.0.0.1:9", "abc\x01:fx",
     "Tolkara: der Schlüssel enthält Steuerzeichen und wird nicht gesendet."},
};

class RefusalLine : public ::testing::TestWithParam<RefusalLineCase> {};

TEST_P(RefusalLine, IsOneWholeLine)
{
    const RefusalLineCase &c = GetParam();
    TempEnv env;
    RunOptions o;
    o.args = {"COUNT", "SERVER=" + c.server, "AUTH_KEY=" + c.key};
    o.unsetEnv = {"DISPLAY"};
    o.setEnv = {{"PATH", env.Root()}}; // no curl: nothing could be sent
    RunResult r = RunProgram(o);
    EXPECT_EQ(r.exitCode, 20) << c.name << ": " << r.Describe();
    EXPECT_EQ(r.out, std::string("FEHLER: ") + c.text + "\n") << c.name << ": " << r.Describe();
}

INSTANTIATE_TEST_SUITE_P(Refusals, RefusalLine, ::testing::ValuesIn(kRefusalLines), CaseName());

// The real program and the real curl against two fakes: the service and
// "another host" that must never see the key.
class KeyLeakTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.Start() && service.Reset());
        ASSERT_TRUE(other.Start() && other.Reset());
        ASSERT_TRUE(other.SetReply("/v2/usage", "usage_limit_first"));
    }
    RunResult Count(const std::string &server, std::map<std::string, std::string> setEnv = {})
    {
        RunOptions o;
        o.args = {"COUNT", "SERVER=" + server, "AUTH_KEY=leak-test-key:fx"};
        o.unsetEnv = {"DISPLAY", "http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                      "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"};
        o.setEnv = setEnv;
        return RunProgram(o);
    }
    // A folder for PATH whose curl touches the file mark, then runs the
    // real curl; returns the new PATH.
    std::string MarkingCurl(const std::string &mark)
    {
        std::string bin = env.CurlStandIn(": > '" + mark + "'");
        const char *path = getenv("PATH");
        return bin + ":" + (path ? path : "/usr/bin:/bin");
    }
    TempEnv env;
    FakeService &service = SharedFakeService(0), &other = SharedFakeService(1); // reset by each case
};

TEST_F(KeyLeakTest, GlobbedServerIsRefusedAndNoHostGetsTheKey)
{
    std::string server = service.BaseUrl() + "{/,@127.0.0.1:" + std::to_string(other.Port()) + "/}";
    RunResult r = Count(server);
    EXPECT_EQ(r.exitCode, 20) << r.Describe();
    EXPECT_NE(r.out.find(std::string("FEHLER: Tolkara: ") + kForm), std::string::npos)
        << r.Describe();
    EXPECT_TRUE(service.Requests().empty());
    EXPECT_TRUE(other.Requests().empty()) << "the other host got the key";
}

// Cut to its buffer, this SERVER would be the service itself; whole, it
// holds a user part that points at the other host.  curl (a stand-in that
// leaves a mark, then runs the real one) is never started.
TEST_F(KeyLeakTest, ServerLongerThanItsBufferIsRefusedNotCut)
{
    std::string started = env.Root() + "/curl-started";
    std::map<std::string, std::string> path = {{"PATH", MarkingCurl(started)}};
    std::string server = service.BaseUrl() + "/" + std::string(300, 'a') + "@127.0.0.2:" +
                         std::to_string(other.Port());
    RunResult r = Count(server, path);
    EXPECT_EQ(r.exitCode, 20) << r.Describe();
    EXPECT_EQ(r.out.rfind("FEHLER: Tolkara: SERVER ist zu lang (höchstens 255 Zeichen); es wird "
                          "nichts gesendet.\n", 0), 0u) << r.Describe();
    EXPECT_FALSE(TempEnv::Exists(started)) << "curl was started";
    EXPECT_TRUE(other.Requests().empty());

    // Its first 255 characters fit and go (the fake has no such path: 404).
    r = Count(server.substr(0, 255), path);
    EXPECT_TRUE(TempEnv::Exists(started)) << r.Describe();
}

// The service sees /v2/usage, not //v2/usage, behind a SERVER ending in "/".
TEST_F(KeyLeakTest, TrailingSlashReachesTheServicesPath)
{
    RunResult r = Count(service.BaseUrl() + "/");
    EXPECT_EQ(r.out, "Anzahl übersetzter Zeichen: 180118 von 500000 möglichen\n") << r.Describe();
    std::vector<RecordedRequest> got = service.Requests();
    ASSERT_EQ(got.size(), 1u) << r.Describe();
    EXPECT_EQ(got[0].path, "/v2/usage");
}

TEST_F(KeyLeakTest, PlainHttpGoesDirectWhateverProxyTheEnvironmentNames)
{
    std::string proxy = other.BaseUrl();
    RunResult r = Count(service.BaseUrl(), {{"http_proxy", proxy}, {"HTTP_PROXY", proxy},
                                            {"all_proxy", proxy}, {"ALL_PROXY", proxy}});
    EXPECT_EQ(r.out, "Anzahl übersetzter Zeichen: 180118 von 500000 möglichen\n") << r.Describe();
    EXPECT_EQ(service.Requests().size(), 1u);
    EXPECT_TRUE(other.Requests().empty()) << "the proxy got the key";
}

TEST_F(KeyLeakTest, CurlsOwnSettingsFileIsNotRead)
{
    // A settings file that would write the headers, key included, to a file.
    std::string trace = env.Root() + "/trace.txt";
    std::string rc = "trace-ascii = \"" + trace + "\"\n";
    env.WriteFile(env.Root() + "/home/.curlrc", rc);
    env.WriteFile(env.Root() + "/config/.curlrc", rc);
    RunResult r = Count(service.BaseUrl(), {{"CURL_HOME", env.Root() + "/home"}});
    EXPECT_EQ(r.out, "Anzahl übersetzter Zeichen: 180118 von 500000 möglichen\n") << r.Describe();
    EXPECT_FALSE(TempEnv::Exists(trace)) << TempEnv::ReadFile(trace);
}

TEST_F(KeyLeakTest, CurlGetsNoTlsKeyLogFileFromTheEnvironment)
{
    // A stand-in curl records the environment it got, then runs the real
    // one: SSLKEYLOGFILE would make curl write the TLS secrets (and so the
    // key) to that file.
    std::string seen = env.Root() + "/curl-env";
    std::string bin = env.CurlStandIn("env > '" + seen + "'");
    const char *path = getenv("PATH");
    RunResult r = Count(service.BaseUrl(), {{"PATH", bin + ":" + (path ? path : "/usr/bin:/bin")},
                                            {"SSLKEYLOGFILE", env.Root() + "/tls-keys"},
                                            {"TOLKARA_KEEP", "kept"}});
    EXPECT_EQ(r.out, "Anzahl übersetzter Zeichen: 180118 von 500000 möglichen\n") << r.Describe();
    std::string got = TempEnv::ReadFile(seen);
    EXPECT_NE(got.find("TOLKARA_KEEP=kept\n"), std::string::npos) << got;
    EXPECT_EQ(got.find("SSLKEYLOGFILE"), std::string::npos) << got;
}

// No start loads libcurl: the program names it nowhere (so it cannot
// dlopen it), and a COUNT run maps none.  A stand-in curl copies the
// maps of its parent, the program, while it waits for curl.
TEST_F(KeyLeakTest, CountRunMapsNoLibcurl)
{
    std::string binary = TempEnv::ReadFile(TOLKARA_BIN);
    ASSERT_FALSE(binary.empty());
    EXPECT_EQ(binary.find("libcurl"), std::string::npos) << "the program names libcurl";

    std::string maps = env.Root() + "/program-maps";
    std::string bin = env.CurlStandIn("cat /proc/$PPID/maps > '" + maps + "'");
    const char *path = getenv("PATH");
    RunResult r = Count(service.BaseUrl(), {{"PATH", bin + ":" + (path ? path : "/usr/bin:/bin")}});
    EXPECT_EQ(r.out, "Anzahl übersetzter Zeichen: 180118 von 500000 möglichen\n") << r.Describe();
    std::string mapped = TempEnv::ReadFile(maps);
    ASSERT_NE(mapped.find("libc.so"), std::string::npos) << "not the program's maps: " << mapped;
    EXPECT_EQ(mapped.find("libcurl"), std::string::npos) << mapped;
}

} // namespace
