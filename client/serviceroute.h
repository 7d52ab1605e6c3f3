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
// URL is refused (see ServiceRoute, and a SERVER setting that was too long
// for its buffer, gb_ServerTooLong; word is then empty).  word should
// hold URL_WORD_SIZE bytes.
#define URL_SIZE (SERVER_SIZE + 64) // a base URL and a path
#define URL_WORD_SIZE (2 * URL_SIZE + 32)
const char *ServiceUrlWord(const char *path, char *word, ULONG size);

// The same as lines of curl's configuration, appended to buf (size
// bytes, len of them used): 'noproxy = "*"' for plain http, then
// 'url = "<URL>"'.  Returns null, or the reason as ServiceUrlWord does
// (buf and len then as they were).
const char *ServiceUrlConfig(const char *path, char *buf, ULONG size, ULONG &len);

// Judges baseUrl followed by path (see PlainServiceUrl): accepted only
// in the plain form http(s)://host[:port][/path], and plain http only to
// this machine (127.x.x.x, [::1], localhost).  One '/' at the end of
// baseUrl is taken as none ("http://127.0.0.1:8080/" is
// "http://127.0.0.1:8080"); two stay refused.  Refused, with the reason as
// a German text ending in a line break (the accepted form, http to
// another machine, or a URL too long for url); on success returns null,
// puts the URL curl gets into url (size bytes) and sets direct for plain
// http.
const char *ServiceRoute(const char *baseUrl, const char *path, char *url, ULONG size,
                         bool &direct);

// Whether the key may be sent to this base URL (ServiceRoute accepts it).
bool KeyMayTravelTo(const char *baseUrl);

// Writes curl's configuration line for the key into buf:
//   header = "Authorization: DeepL-Auth-Key <key>"
// with '\' and '"' escaped by a backslash.  Returns false, and leaves buf
// empty, for a key holding a control character (a line break would start
// a further curl option) or one whose line does not fit into size bytes.
bool CurlKeyConfig(const char *key, char *buf, ULONG size);
