// Where a request goes and what travels with it: the service's base
// URL, the SERVER setting judged, curl's line for the key.
#pragma once

#include "../base/globals.h"
#include "../platform/types.h"

// The base URL: gb_Server when set, else the host the key's kind demands
// ("https://api-free.deepl.com" for a key ending in ":fx",
// "https://api.deepl.com" otherwise).
const char *ServiceBaseUrl();

// The service's URL for path ("/v2/usage") as curl's command line gets
// it: "--url <word>" (the URL as one quoted word, see QuoteWord), with
// "--noproxy *" in front for plain http.  Returns null, or the reason the
// URL is refused (see ServiceRoute; word is then empty).  word should
// hold URL_WORD_SIZE bytes.
#define URL_SIZE (SERVER_SIZE + 64) // a base URL, a path and what parsing adds
#define URL_WORD_SIZE (2 * URL_SIZE + 32)
const char *ServiceUrlWord(const char *path, char *word, ULONG size);

// Judges baseUrl followed by path by libcurl's URL parser, the one the
// curl program itself uses, so the host judged is the host curl
// contacts.  Refused, with the reason as a German text ending in a line
// break: a URL that does not parse, has user info ("user@"), a query
// ("?"), a fragment ("#"), a brace or a bracket not around an IPv6 host
// (curl's glob characters), another scheme than https or http, or plain
// http to any host but this machine (127.x.x.x, [::1], localhost; curl
// writes other IPv4 forms such as 127.1 in dotted form first).  On
// success returns null, puts the URL as the parser writes it into url
// (size bytes) and sets direct for plain http.
//
// The plain forms (see PlainServiceUrl: the built-in hosts,
// https://host:port/path, http://127.0.0.1:port) are judged without
// loading libcurl, to the same result; plainForms false sends them, too,
// through libcurl's parser (to compare the two).
const char *ServiceRoute(const char *baseUrl, const char *path, char *url, ULONG size,
                         bool &direct, bool plainForms = true);

// Whether the key may be sent to this base URL (ServiceRoute accepts it).
bool KeyMayTravelTo(const char *baseUrl);

// Writes curl's configuration line for the key into buf:
//   header = "Authorization: DeepL-Auth-Key <key>"
// with '\' and '"' escaped by a backslash.  Returns false, and leaves buf
// empty, for a key holding a control character (a line break would start
// a further curl option) or one whose line does not fit into size bytes.
bool CurlKeyConfig(const char *key, char *buf, ULONG size);
