// The way from the SERVER setting to curl: the input (up to its first NUL
// byte) is taken as the settings take it: at most 255 bytes into
// gb_Server, a longer one sets gb_ServerTooLong instead; the real
// ServiceUrlWord judges it and writes curl's URL words, and the command
// line is split as SystemTags splits it.
//
// Checked beyond the sanitizers: a refused SERVER gives a reason and no
// URL; an accepted one gives a line that splits into "--url" and one URL
// word (with "--noproxy" "*" in front exactly for plain http).
//
// And the difference to libcurl: the client judges a SERVER by hand
// (PlainServiceUrl); libcurl's own parser, the one the curl program uses,
// must read the URL of every SERVER the client accepts exactly as the
// SERVER was judged: the same scheme, host, port and path (the SERVER's
// path, then "/v2/usage"), no user, password, options, query or fragment,
// and the URL written back as it stands.  What the client
// refuses needs no agreement.  libcurl is linked here only: the program
// neither links nor loads it.
#include <algorithm>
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

// A part as libcurl reads it, or kNone when the URL has none.
static const std::string kNone = "\x01none";
static std::string Part(CURLU *u, CURLUPart part)
{
    char *v = nullptr;
    if (curl_url_get(u, part, &v, 0) != CURLUE_OK || !v)
        return kNone;
    std::string s = v;
    curl_free(v);
    return s;
}

static bool Loopback(const std::string &host)
{
    if (host == "localhost" || host == "[::1]")
        return true;
    unsigned a, b, c, d;
    char tail;
    return sscanf(host.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail) == 4 && a == 127 &&
           b < 256 && c < 256 && d < 256;
}

static void Differs(const char *what, const std::string &judged, const std::string &read,
                    const std::string &url)
{
    fprintf(stderr, "URL %s\n%s judged: [%s]\n%s libcurl: [%s]\n", url.c_str(), what,
            judged.c_str(), what, read.c_str());
    fuzzsetup::Fail("libcurl reads an accepted URL otherwise than judged");
}

// The URL curl gets against the SERVER it came from (one '/' at its end
// taken as none), as the client judges that SERVER, and as libcurl reads
// the URL.
static void ReadAsJudged(std::string server, const std::string &url, bool noproxy)
{
    if (!server.empty() && server.back() == '/')
        server.pop_back();
    PlainUrlParts parts;
    if (!PlainServiceUrl(server.c_str(), parts))
        fuzzsetup::Fail("a SERVER not of the plain form was accepted");
    if (url != server + "/v2/usage")
        Differs("URL", server + "/v2/usage", url, url);
    const std::string scheme = parts.http ? "http" : "https";
    const std::string host = server.substr(parts.hostStart, parts.hostLength);
    const std::string port = parts.port ? std::to_string(parts.port) : kNone;
    const std::string path = server.substr(parts.pathStart) + "/v2/usage";

    CURLU *u = curl_url();
    if (!u)
        fuzzsetup::Fail("curl_url");
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        fuzzsetup::Fail("libcurl cannot parse an accepted URL");
    std::pair<const char *, std::pair<CURLUPart, std::string>> want[] = {
        {"scheme", {CURLUPART_SCHEME, scheme}},
        {"host", {CURLUPART_HOST, host}},
        {"port", {CURLUPART_PORT, port}},
        {"path", {CURLUPART_PATH, path}},
        {"user", {CURLUPART_USER, kNone}},
        {"password", {CURLUPART_PASSWORD, kNone}},
        {"options", {CURLUPART_OPTIONS, kNone}},
        {"query", {CURLUPART_QUERY, kNone}},
        {"fragment", {CURLUPART_FRAGMENT, kNone}},
        {"URL", {CURLUPART_URL, url}},
    };
    for (const auto &w : want) {
        std::string read = Part(u, w.second.first);
        if (read != w.second.second)
            Differs(w.first, w.second.second, read, url);
    }
    curl_url_cleanup(u);

    if (parts.http && !Loopback(host))
        fuzzsetup::Fail("plain http to another machine");
    if (noproxy != parts.http)
        fuzzsetup::Fail(parts.http ? "plain http without --noproxy" : "--noproxy for https");
    // curl's glob characters: braces never, brackets only around [::1].
    size_t brackets = static_cast<size_t>(
        std::count_if(url.begin(), url.end(), [](char c) { return c == '[' || c == ']'; }));
    if (url.find_first_of("{}") != std::string::npos || brackets != (host == "[::1]" ? 2u : 0u))
        fuzzsetup::Fail("a glob character reached curl");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string server(reinterpret_cast<const char *>(data),
                       strnlen(reinterpret_cast<const char *>(data), size));
    gb_ServerTooLong = Strlcpy(gb_Server, server.c_str(), SERVER_SIZE) >= SERVER_SIZE;
    if (gb_ServerTooLong)
        gb_Server[0] = '\0';
    else if (!gb_Server[0])
        return 0; // no SERVER: the key's own host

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
    if (gb_ServerTooLong)
        fuzzsetup::Fail("a SERVER too long for its buffer was sent");
    if (strnlen(word, sizeof word) >= sizeof word)
        fuzzsetup::Fail("URL word not terminated");

    std::string line = std::string("APPDIR:curl ") + kCurlOptions + " " + word + " -d type=target";
    std::vector<std::string> w;
    if (!DosSysSplit(line.c_str(), w))
        fuzzsetup::Fail("the command line does not split");
    if (w.size() < 5 || w[1] != "-q" || w.end()[-4] != "--url" || w.end()[-2] != "-d" ||
        w.end()[-1] != "type=target")
        fuzzsetup::Fail("the URL is not one word behind --url");
    const bool noproxy = w.size() >= 7 && w.end()[-6] == "--noproxy" && w.end()[-5] == "*";
    ReadAsJudged(gb_Server, w.end()[-3], noproxy);
    return 0;
}
