// The way from the SERVER setting to curl: the input (up to its first NUL
// byte, at most 255 bytes, as the setting holds) is gb_Server; the real
// ServiceUrlWord judges it and writes curl's URL words, and the command
// line is split as SystemTags splits it.
//
// Checked beyond the sanitizers: a refused SERVER gives a reason and no
// URL; an accepted one gives a line that splits into "--url" and one URL
// word (with "--noproxy" "*" in front exactly for plain http), and that
// URL, parsed again by libcurl as curl parses it, is https, or http to
// this machine only, with no user, password, query or fragment, and no
// glob character but the brackets of an IPv6 host.
//
// And a difference: where the SERVER (with a path, or none) is of the
// plain forms judged without libcurl, libcurl's parser must come to the
// very same result (the same reason, or the same URL and direct flag).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <curl/curl.h>

#include "fuzz_common.h"
#include "base/globals.h"
#include "client/mytranslate.h"
#include "client/plainurl.h"
#include "platform/sys/dos_sys.h"
#include "platform/utility.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzsetup::Init();
    Strlcpy(gb_AuthKey, "fuzz-0000:fx", sizeof gb_AuthKey);
    return 0;
}

static std::string Part(CURLU *u, CURLUPart part)
{
    char *v = nullptr;
    if (curl_url_get(u, part, &v, 0) != CURLUE_OK || !v)
        return std::string("\x01none");
    std::string s = v;
    curl_free(v);
    return s;
}

static bool None(const std::string &s) { return s == "\x01none"; }

static bool Loopback(const std::string &host)
{
    if (strcasecmp(host.c_str(), "localhost") == 0 || host == "[::1]")
        return true;
    unsigned a, b, c, d;
    char tail;
    return sscanf(host.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail) == 4 && a == 127 &&
           b < 256 && c < 256 && d < 256;
}

// One judgement of ServiceRoute: the reason, or "" and the URL.
struct Route {
    std::string why, url;
    bool direct;
    bool operator==(const Route &o) const
    {
        return why == o.why && url == o.url && direct == o.direct;
    }
};

static Route Judge(const char *base, const char *path, bool plainForms)
{
    char url[URL_SIZE];
    memset(url, 'X', sizeof url);
    Route r;
    r.direct = true;
    const char *why = ServiceRoute(base, path, url, sizeof url, r.direct, plainForms);
    r.why = why ? why : "";
    if (strnlen(url, sizeof url) >= sizeof url)
        fuzzsetup::Fail("URL not terminated");
    r.url = url;
    return r;
}

// The plain forms against libcurl's parser.
static void SameWithoutLibcurl(const char *base, const char *path)
{
    std::string full = std::string(base) + path;
    char url[URL_SIZE], host[URL_SIZE];
    bool http;
    if (full.size() >= SERVER_SIZE + 32 ||
        !PlainServiceUrl(full.c_str(), url, sizeof url, host, sizeof host, http))
        return;
    Route plain = Judge(base, path, true), parsed = Judge(base, path, false);
    if (!(plain == parsed)) {
        fprintf(stderr, "plain: [%s] %s %d\nlibcurl: [%s] %s %d\n", plain.why.c_str(),
                plain.url.c_str(), plain.direct, parsed.why.c_str(), parsed.url.c_str(),
                parsed.direct);
        fuzzsetup::Fail("the plain form is judged otherwise than by libcurl");
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string server(reinterpret_cast<const char *>(data), strnlen(reinterpret_cast<const char *>(data), size));
    Strlcpy(gb_Server, server.c_str(), SERVER_SIZE);
    if (!gb_Server[0])
        return 0; // no SERVER: the key's own host
    SameWithoutLibcurl(gb_Server, "/v2/usage");
    SameWithoutLibcurl(gb_Server, "");

    char word[URL_WORD_SIZE];
    memset(word, 'X', sizeof word);
    const char *why = ServiceUrlWord("/v2/usage", word, sizeof word);
    if (why) {
        if (!why[0] || why[strlen(why) - 1] != '\n')
            fuzzsetup::Fail("a refusal without its reason line");
        if (word[0])
            fuzzsetup::Fail("a refused SERVER left a URL");
        return 0;
    }
    if (strnlen(word, sizeof word) >= sizeof word)
        fuzzsetup::Fail("URL word not terminated");

    std::string line = std::string("APPDIR:curl ") + kCurlOptions + " " + word + " -d type=target";
    std::vector<std::string> w;
    if (!DosSysSplit(line.c_str(), w))
        fuzzsetup::Fail("the command line does not split");
    if (w.size() < 5 || w[1] != "-q" || w.end()[-4] != "--url" || w.end()[-2] != "-d" ||
        w.end()[-1] != "type=target")
        fuzzsetup::Fail("the URL is not one word behind --url");
    const std::string &url = w.end()[-3];
    const bool noproxy = w.size() >= 7 && w.end()[-6] == "--noproxy" && w.end()[-5] == "*";

    if (strpbrk(url.c_str(), "{}"))
        fuzzsetup::Fail("a brace reached curl");
    CURLU *u = curl_url();
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        fuzzsetup::Fail("curl cannot parse the URL it gets");
    std::string scheme = Part(u, CURLUPART_SCHEME), host = Part(u, CURLUPART_HOST);
    if (!None(Part(u, CURLUPART_USER)) || !None(Part(u, CURLUPART_PASSWORD)) ||
        !None(Part(u, CURLUPART_OPTIONS)))
        fuzzsetup::Fail("user info reached curl");
    if (!None(Part(u, CURLUPART_QUERY)) || !None(Part(u, CURLUPART_FRAGMENT)))
        fuzzsetup::Fail("a query or fragment reached curl");
    if (scheme == "http") {
        if (!Loopback(host))
            fuzzsetup::Fail("plain http to another machine");
        if (!noproxy)
            fuzzsetup::Fail("plain http without --noproxy");
    } else if (scheme == "https") {
        if (noproxy)
            fuzzsetup::Fail("--noproxy for https");
    } else {
        fuzzsetup::Fail("another scheme reached curl");
    }
    size_t open = url.find('['), close = url.find(']');
    if (open != std::string::npos || close != std::string::npos) {
        if (host.empty() || host[0] != '[' || url.find('[', open + 1) != std::string::npos ||
            url.find(']', close + 1) != std::string::npos)
            fuzzsetup::Fail("a bracket outside an IPv6 host reached curl");
    }
    curl_url_cleanup(u);
    return 0;
}
