// Internal: what both sides of application.library need, the program's
// bus client (application.cpp) and the window module's registration over
// GApplication (intuition/application.cpp).  Not for the program.
#pragma once

#include <string>

// The bus name of a registration: the parts of the URL identifier in
// reverse order, then the name in lower case ("Tolkara" with
// "example.org" is "org.example.tolkara").  "" when the result is no valid
// bus name (two elements at least, each of letters, digits, '_' and '-',
// none beginning with a digit, 255 characters at most).
inline std::string AppSysBusName(const char *name, const char *url)
{
    std::string id;
    std::string rest = url ? url : "";
    while (!rest.empty()) {
        size_t dot = rest.rfind('.');
        std::string part = dot == std::string::npos ? rest : rest.substr(dot + 1);
        rest = dot == std::string::npos ? "" : rest.substr(0, dot);
        if (!part.empty())
            id += part + ".";
    }
    for (const char *p = name ? name : ""; *p; p++)
        id += (*p >= 'A' && *p <= 'Z') ? static_cast<char>(*p - 'A' + 'a') : *p;
    if (id.size() > 255)
        return "";
    size_t elements = 0, start = 0;
    for (size_t i = 0; i <= id.size(); i++) {
        if (i < id.size() && id[i] != '.') {
            char c = id[i];
            bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-' ||
                      (c >= '0' && c <= '9' && i > start);
            if (!ok)
                return "";
            continue;
        }
        if (i == start)
            return ""; // an empty element
        elements++;
        start = i + 1;
    }
    return elements >= 2 ? id : "";
}

// The object path GApplication exports a bus name's actions at:
// "org.example.tolkara" is "/org/example/tolkara" ('-' becomes '_').
inline std::string AppSysObjectPath(const std::string &busName)
{
    std::string path = "/";
    for (char c : busName)
        path += c == '.' ? '/' : c == '-' ? '_' : c;
    return path;
}

// The action a running copy exports for the hand-over; its parameter is
// (text, start-up ID, activation token).
#define APPSYS_ACTION "hand-over"

// Whether the user's session bus answers: its socket (the one
// DBUS_SESSION_BUS_ADDRESS names, else $XDG_RUNTIME_DIR/bus) takes the
// connection, the authentication and the greeting within a second and a
// half.  Found out on the first call (a break signal ends that wait at
// once, with false), remembered for the rest of the process.  A bus that
// does not answer is treated as none: nothing waits on it again.
bool AppSysBusAnswers(void);

// Whether there is a session bus (an address or the standard socket) and
// it did not answer (AppSysBusAnswers is asked first).
bool AppSysBusSilent(void);
