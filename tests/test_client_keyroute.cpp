// Where the key may travel: https anywhere, plain http only to this
// machine.  A SERVER setting that names another host over http must not
// put the key on the wire in the clear.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "client/mytranslate.h"
#include "app/globals.h"
#include "platform/dos.h"
#include "platform/utility.h"
#include "support/cases.h"
#include "support/tempenv.h"

namespace {

struct RouteCase {
    const char *name;
    const char *url;
    bool allowed;
};
PRINTS_AS_CASE_NAME(RouteCase)

const RouteCase kRoutes[] = {
    {"https_service", "https://api-free.deepl.com", true},
    {"https_any_host", "https://example.com:8443/base", true},
    {"https_upper_case", "HTTPS://api.deepl.com", true},
    {"http_loopback", "http://127.0.0.1:8080", true},
    {"http_loopback_range", "http://127.45.6.7", true},
    {"http_localhost", "http://LocalHost:9/x", true},
    {"http_ipv6_loopback", "http://[::1]:8080", true},
    {"http_other_host", "http://example.com", false},
    {"http_private_address", "http://192.168.1.10:8080", false},
    {"http_loopback_lookalike", "http://127.0.0.1.example.com", false},
    {"http_userinfo_trick", "http://127.0.0.1@example.com/", false},
    {"http_userinfo_to_loopback", "http://user@127.0.0.1:80", true},
    {"http_ipv6_other", "http://[::2]:80", false},
    {"http_five_parts", "http://127.0.0.1.1", false},
    {"http_part_too_big", "http://127.0.0.256", false},
    {"http_empty_host", "http://", false},
    {"other_scheme", "ftp://127.0.0.1", false},
    {"no_scheme", "127.0.0.1:8080", false},
};

class KeyRouteTest : public ::testing::TestWithParam<RouteCase> {};

TEST_P(KeyRouteTest, HttpsAnywherePlainHttpOnlyToThisMachine)
{
    const RouteCase &c = GetParam();
    EXPECT_EQ(KeyMayTravelTo(c.url), c.allowed) << c.name << ": " << c.url;
}

INSTANTIATE_TEST_SUITE_P(Routes, KeyRouteTest, ::testing::ValuesIn(kRoutes), CaseName());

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

} // namespace
