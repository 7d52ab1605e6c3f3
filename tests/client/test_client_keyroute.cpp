// Where the key may travel: https anywhere, plain http only to this
// machine, and never through a proxy, curl's URL globbing or curl's own
// settings file.  The way from SERVER to curl: the host check, the URL as
// curl's command line gets it, the splitting of that line, and the host
// curl then contacts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <curl/curl.h>
#include <dlfcn.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "client/mytranslate.h"
#include "client/plainurl.h"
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
    const char *host;    // the host curl contacts
    bool direct;         // plain http: no proxy
    bool plain = false;  // judged without libcurl (the same as libcurl judges it)
};
PRINTS_AS_CASE_NAME(RouteCase)

const char kNotHere[] = "nur über https oder an diesen Rechner";
const char kBadUrl[] = "keine gültige Adresse";
const char kUser[] = "weder Benutzer noch Passwort";
const char kGlob[] = "eines der Zeichen { } [ ]";

const RouteCase kRoutes[] = {
    {"https_service", "https://api-free.deepl.com", nullptr,
     "https://api-free.deepl.com/v2/usage", "api-free.deepl.com", false, true},
    {"https_any_host", "https://example.com:8443/base", nullptr,
     "https://example.com:8443/base/v2/usage", "example.com", false, true},
    {"https_upper_case", "HTTPS://api.deepl.com", nullptr, "https://api.deepl.com/v2/usage",
     "api.deepl.com", false},
    {"https_quote_and_star_in_path", "https://example.com/a\"b*c", nullptr,
     "https://example.com/a\"b*c/v2/usage", "example.com", false},
    {"http_loopback", "http://127.0.0.1:8080", nullptr, "http://127.0.0.1:8080/v2/usage",
     "127.0.0.1", true, true},
    {"http_loopback_range", "http://127.45.6.7", nullptr, "http://127.45.6.7/v2/usage",
     "127.45.6.7", true, true},
    {"http_loopback_short_form", "http://127.1:9", nullptr, "http://127.0.0.1:9/v2/usage",
     "127.0.0.1", true},
    {"http_loopback_as_number", "http://2130706433", nullptr, "http://127.0.0.1/v2/usage",
     "127.0.0.1", true},
    {"http_localhost", "http://LocalHost:9/x", nullptr, "http://LocalHost:9/x/v2/usage",
     "LocalHost", true},
    {"http_ipv6_loopback", "http://[::1]:8080", nullptr, "http://[::1]:8080/v2/usage", "[::1]",
     true, true},
    {"http_other_host", "http://example.com", kNotHere, nullptr, nullptr, false, true},
    {"http_private_address", "http://192.168.1.10:8080", kNotHere, nullptr, nullptr, false, true},
    {"http_loopback_lookalike", "http://127.0.0.1.example.com", kNotHere, nullptr, nullptr, false, true},
    {"http_ipv6_other", "http://[::2]:80", kNotHere, nullptr, nullptr, false},
    {"http_five_parts", "http://127.0.0.1.1", kNotHere, nullptr, nullptr, false},
    {"http_part_too_big", "http://127.0.0.256", kNotHere, nullptr, nullptr, false},
    {"other_scheme", "ftp://127.0.0.1", kNotHere, nullptr, nullptr, false},
    {"userinfo_trick", "http://127.0.0.1@example.com/", kUser, nullptr, nullptr, false},
    {"userinfo_to_loopback", "http://user@127.0.0.1:80", kUser, nullptr, nullptr, false},
    {"userinfo_over_https", "https://user:pw@api.deepl.com", kUser, nullptr, nullptr, false},
    {"glob_braces_to_another_host", "http://127.0.0.1:8080{/,@example.com:80/}", kGlob, nullptr,
     nullptr, false},
    {"glob_range", "http://127.0.0.1:8080/[1-2]", kGlob, nullptr, nullptr, false},
    {"glob_bracket_after_ipv6", "http://[::1]:8080/[1-2]", kGlob, nullptr, nullptr, false},
    // curl takes "https:/e.c" as the host e.c: the brackets stand in its path.
    {"glob_brackets_in_path_look_like_a_host", "https:/e.c/http://[::1]:9", kGlob, nullptr,
     nullptr, false},
    {"query", "https://api.deepl.com/?x=1", "keine Abfrage", nullptr, nullptr, false},
    {"fragment", "https://api.deepl.com#top", "keinen Anker", nullptr, nullptr, false},
    {"blank", "http://127.0.0.1:8080/a b", kBadUrl, nullptr, nullptr, false},
    {"line_break", "http://127.0.0.1:8080/\n-o x", kBadUrl, nullptr, nullptr, false},
    // curl reads "http:///v2/usage" as the host "v2".
    {"empty_host_makes_the_path_the_host", "http://", kNotHere, nullptr, nullptr, false},
    {"no_scheme", "127.0.0.1:8080", kBadUrl, nullptr, nullptr, false},
    // The parser reads this host of '%' signs, but writes it back as one it
    // cannot read again: curl would not contact the host that was judged.
    {"host_written_unreadable", "https:/%%%0x7f%%%%7f%%%%%%%%%%%%%%%%%%%%%%%%%", kBadUrl,
     nullptr, nullptr, false},

    // The plain forms, judged without libcurl.
    {"plain_name_port_and_path", "https://a-b.c0.example:65535/x_y/z~w/.hidden/v.1", nullptr,
     "https://a-b.c0.example:65535/x_y/z~w/.hidden/v.1/v2/usage", "a-b.c0.example", false, true},
    {"plain_localhost", "http://localhost:1/a", nullptr, "http://localhost:1/a/v2/usage",
     "localhost", true, true},
    {"plain_ipv6_loopback_without_port", "http://[::1]", nullptr, "http://[::1]/v2/usage", "[::1]",
     true, true},
    {"plain_name_with_a_number_first", "https://0x7f.example", nullptr,
     "https://0x7f.example/v2/usage", "0x7f.example", false, true},
    {"plain_http_to_another_machine", "http://10.0.0.1:80", kNotHere, nullptr, nullptr, false,
     true},
    // Just outside them: libcurl's parser judges, and may write them otherwise.
    {"outside_upper_case_host", "https://API.deepl.com", nullptr, "https://API.deepl.com/v2/usage",
     "API.deepl.com", false},
    {"outside_port_with_leading_zero", "http://127.0.0.1:08080", nullptr,
     "http://127.0.0.1:8080/v2/usage", "127.0.0.1", true},
    {"outside_ipv4_part_with_leading_zero", "http://127.0.0.010", nullptr,
     "http://127.0.0.8/v2/usage", "127.0.0.8", true},
    {"outside_dot_dot_segment", "https://example.com/a/../b", nullptr,
     "https://example.com/b/v2/usage", "example.com", false},
    {"outside_dot_segment", "https://example.com/./a", nullptr, "https://example.com/a/v2/usage",
     "example.com", false},
    {"outside_double_slash", "https://example.com//a", nullptr, "https://example.com//a/v2/usage",
     "example.com", false},
    {"outside_port_0", "https://example.com:0", nullptr, "https://example.com:0/v2/usage",
     "example.com", false},
    {"outside_port_65536", "https://example.com:65536", kBadUrl, nullptr, nullptr, false},
    {"outside_trailing_dot", "https://api.deepl.com.", nullptr, "https://api.deepl.com./v2/usage",
     "api.deepl.com.", false},
    {"outside_ipv4_part_256", "https://10.0.0.256", nullptr, "https://10.0.0.256/v2/usage",
     "10.0.0.256", false},
    {"outside_name_libcurl_reads_as_a_number", "https://1.2.3", nullptr,
     "https://1.2.0.3/v2/usage", "1.2.0.3", false},
    {"outside_loopback_name_libcurl_reads_as_a_number", "http://0x7f.1", nullptr,
     "http://127.0.0.1/v2/usage", "127.0.0.1", true},
};

class KeyRouteTest : public ::testing::TestWithParam<RouteCase> {
protected:
    void TearDown() override { gb_Server[0] = '\0'; }
};

TEST_P(KeyRouteTest, ServerBecomesTheUrlCurlContacts)
{
    const RouteCase &c = GetParam();
    Strlcpy(gb_Server, c.server, sizeof gb_Server);
    char word[URL_WORD_SIZE];
    const char *why = ServiceUrlWord("/v2/usage", word, sizeof word);
    EXPECT_EQ(KeyMayTravelTo(c.server), c.refused == nullptr) << c.name;

    // Which way it is judged, and that both ways agree.
    std::string full = std::string(c.server) + "/v2/usage";
    char plainUrl[URL_SIZE], plainHost[URL_SIZE];
    bool http = false;
    EXPECT_EQ(PlainServiceUrl(full.c_str(), plainUrl, sizeof plainUrl, plainHost,
                              sizeof plainHost, http), c.plain) << c.name;
    for (const char *path : {"/v2/usage", ""}) {
        char url[2][URL_SIZE];
        bool direct[2];
        std::string reason[2];
        for (int parser = 0; parser < 2; parser++) {
            const char *r = ServiceRoute(c.server, path, url[parser], URL_SIZE, direct[parser],
                                         parser == 0);
            reason[parser] = r ? r : "";
        }
        EXPECT_EQ(reason[0], reason[1]) << c.name << path;
        EXPECT_STREQ(url[0], url[1]) << c.name << path;
        EXPECT_EQ(direct[0], direct[1]) << c.name << path;
    }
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

    // The host curl's own parser finds in that word.
    CURLU *u = curl_url();
    ASSERT_EQ(curl_url_set(u, CURLUPART_URL, words.end()[-3].c_str(), 0), CURLUE_OK) << c.name;
    char *host = nullptr;
    ASSERT_EQ(curl_url_get(u, CURLUPART_HOST, &host, 0), CURLUE_OK) << c.name;
    EXPECT_STREQ(host, c.host) << c.name;
    curl_free(host);
    curl_url_cleanup(u);
}

INSTANTIATE_TEST_SUITE_P(Routes, KeyRouteTest, ::testing::ValuesIn(kRoutes), CaseName());

// Whether libcurl is mapped into this process.
bool LibcurlMapped()
{
    void *lib = dlopen("libcurl.so.4", RTLD_LAZY | RTLD_NOLOAD);
    if (lib)
        dlclose(lib);
    return lib != nullptr;
}

// The built-in hosts (COUNT, a request without a window) and the plain
// forms never load libcurl; any other SERVER does.  Run in a fresh copy of
// this test program (which does not link libcurl), since a library once
// loaded stays.
TEST(KeyRoute, OnlyAServerOfNoPlainFormLoadsLibcurl)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (LibcurlMapped())
                _exit(1); // linked in: nothing to learn here
            Strlcpy(gb_AuthKey, "secret-key:fx", sizeof gb_AuthKey);
            char word[URL_WORD_SIZE];
            gb_Server[0] = '\0';
            bool ok = ServiceUrlWord("/v2/usage", word, sizeof word) == nullptr;
            gb_AuthKey[0] = '\0';
            ok = ok && ServiceUrlWord("/v2/languages", word, sizeof word) == nullptr;
            ok = ok && KeyMayTravelTo("http://127.0.0.1:43210") &&
                 !KeyMayTravelTo("http://example.com:8080/v2");
            if (!ok)
                _exit(2);
            if (LibcurlMapped())
                _exit(3);
            if (!KeyMayTravelTo("HTTPS://api.deepl.com") || !LibcurlMapped())
                _exit(4);
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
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
    std::string reply = TempEnv::ReadFile(env.TDir() + "/languages");
    EXPECT_NE(reply.find("nur über https"), std::string::npos) << reply;
    EXPECT_EQ(reply.find("secret-key"), std::string::npos) << reply;
    gb_AuthKey[0] = gb_Server[0] = '\0';
}

// The real program and the real curl against two fakes: the service and
// "another host" that must never see the key.
class KeyLeakTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.Start());
        ASSERT_TRUE(other.Start());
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
    TempEnv env;
    FakeService service, other;
};

TEST_F(KeyLeakTest, GlobbedServerIsRefusedAndNoHostGetsTheKey)
{
    std::string server = service.BaseUrl() + "{/,@127.0.0.1:" + std::to_string(other.Port()) + "/}";
    RunResult r = Count(server);
    EXPECT_EQ(r.exitCode, 20) << r.Describe();
    EXPECT_NE(r.out.find("FEHLER: Tolkara: SERVER enthält eines der Zeichen { } [ ]"),
              std::string::npos) << r.Describe();
    EXPECT_TRUE(service.Requests().empty());
    EXPECT_TRUE(other.Requests().empty()) << "the other host got the key";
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
    std::string bin = env.Root() + "/bin";
    ASSERT_EQ(mkdir(bin.c_str(), 0700), 0);
    std::string seen = env.Root() + "/curl-env";
    env.WriteFile(bin + "/curl", "#!/bin/sh\nenv > '" + seen + "'\nexec /usr/bin/curl \"$@\"\n", 0700);
    const char *path = getenv("PATH");
    RunResult r = Count(service.BaseUrl(), {{"PATH", bin + ":" + (path ? path : "/usr/bin:/bin")},
                                            {"SSLKEYLOGFILE", env.Root() + "/tls-keys"},
                                            {"TOLKARA_KEEP", "kept"}});
    EXPECT_EQ(r.out, "Anzahl übersetzter Zeichen: 180118 von 500000 möglichen\n") << r.Describe();
    std::string got = TempEnv::ReadFile(seen);
    EXPECT_NE(got.find("TOLKARA_KEEP=kept\n"), std::string::npos) << got;
    EXPECT_EQ(got.find("SSLKEYLOGFILE"), std::string::npos) << got;
}

// Without libcurl's parser (here a libcurl.so.4 that lacks it) a SERVER
// is refused with the reason, never sent unchecked.
TEST_F(KeyLeakTest, WithoutLibcurlsParserTheServerIsRefused)
{
    std::string server = "http://LOCALHOST:" + std::to_string(service.Port());
    RunResult r = Count(server, {{"LD_LIBRARY_PATH", WITHOUT_URL_API_DIR}});
    EXPECT_EQ(r.exitCode, 20) << r.Describe();
    EXPECT_NE(r.out.find("FEHLER: Tolkara: SERVER kann nicht geprüft werden (libcurl fehlt: "
                         "libcurl.so.4: curl_url fehlt); es wird nichts gesendet."),
              std::string::npos) << r.Describe();
    EXPECT_TRUE(service.Requests().empty());
}

} // namespace
