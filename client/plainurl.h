// The plain forms of a service URL, judged without libcurl.
#pragma once

#include "../platform/types.h"

// Whether text is of the form http(s)://HOST[:PORT][/PATH] that libcurl's
// parser reads and writes back as it stands, so that no parser is needed:
//   scheme  "http" or "https", lower case;
//   HOST    a lower-case name of labels of letters, digits and '-'
//           joined by single dots, the last label beginning with a letter
//           (so libcurl reads no IPv4 number form such as "1.2.3" or
//           "0x7f" in it), no trailing dot; or an IPv4 address of four
//           decimal parts 0-255 without leading zeros; or "[::1]";
//   PORT    1-65535, no leading zero;
//   PATH    letters, digits and / - _ ~ . with no "//" and no "." or ".."
//           segment.
// On true, url (urlSize bytes) holds the URL as libcurl writes it (text,
// with "/" for an empty path), host (hostSize bytes) its host, and http
// is set for plain http.  False for every other text, or when a buffer is
// too small: those are for libcurl's parser to judge.
bool PlainServiceUrl(const char *text, char *url, ULONG urlSize, char *host, ULONG hostSize,
                     bool &http);
