// libcurl's URL API, loaded when it is first needed.
//
// The client calls libcurl's own URL calls (curl_url, curl_url_set,
// curl_url_get, curl_url_cleanup, curl_url_strerror, curl_free, declared
// by <curl/curl.h>), but the program does not link libcurl: loading it and
// the thirty-odd libraries behind it (TLS, Kerberos, LDAP, ...) would cost
// every start, also those that never need the parser.  client/libcurl_url.cpp
// defines those six calls: the first one opens libcurl.so.4 (dlopen,
// RTLD_LAZY | RTLD_LOCAL: its symbols stay out of the program's sight) and
// each forwards to libcurl's own function.
//
// When libcurl cannot be loaded (or lacks one of the calls) they fail as
// libcurl's own calls fail: curl_url returns null, curl_url_set and
// curl_url_get return CURLUE_BAD_HANDLE, curl_url_cleanup and curl_free do
// nothing (nothing was allocated), curl_url_strerror gives a fixed text.
#pragma once

// Null when libcurl is loaded, else the reason it could not be (dlopen's
// or dlsym's text, cut to 200 bytes).  Loads it when not yet tried: ask
// after curl_url returned null.
const char *LibcurlUrlMissing();
