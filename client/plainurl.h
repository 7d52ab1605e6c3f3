// The one form a service URL may take, judged by hand.
#pragma once

#include <cstddef>

// Where the parts of a URL of the plain form stand in its text.
struct PlainUrlParts {
    bool http;          // "http://", else "https://"
    size_t hostStart;   // the host: a name, a dotted IPv4 address or "[::1]"
    size_t hostLength;  //   (with its brackets)
    unsigned port;      // 1-65535, or 0 when the text names none
    size_t pathStart;   // the path, from here to the end: "" or "/..."
};

// Whether text is of the form http(s)://HOST[:PORT][/PATH]:
//   scheme  "http" or "https", lower case;
//   HOST    a lower-case name of labels of letters, digits and '-'
//           joined by single dots, the last label beginning with a letter
//           (so no IPv4 number form such as "1.2.3" or "0x7f" reads as a
//           name), no trailing dot; or an IPv4 address of four decimal
//           parts 0-255 without leading zeros; or "[::1]";
//   PORT    1-65535, no leading zero;
//   PATH    segments of letters, digits and - _ ~ . each behind one '/',
//           none empty (no "//", no '/' at the end) and none "." or "..".
// These are the URLs that curl reads exactly as written: the same scheme,
// host, port and path, with nothing resolved, decoded or normalised (the
// fuzz target fuzz_server_url holds libcurl's own parser against this).
// On true, parts tells where each part stands; false for every other text.
bool PlainServiceUrl(const char *text, PlainUrlParts &parts);
