// icon.library: tooltypes from a plain text file NAME.info.
#include "icon.h"
#include "dos.h"
#include "sys/dos_sys.h"
#include "utility.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// An icon is a few lines; anything bigger is not one.
constexpr size_t kMaxIconBytes = 64 * 1024;

// Only a regular file: a FIFO or a device is opened without blocking,
// found out and refused (refused gets the dos code that names it), so it
// cannot hang the start.
bool ReadIconFile(const std::string &path, std::string &out, long &refused)
{
    long err = 0;
    int fd = DosSysOpenPlainFile(path, false, err);
    if (fd < 0) {
        if (err != ERROR_OBJECT_NOT_FOUND && err != ERROR_READ_PROTECTED)
            refused = err;
        return false;
    }
    char buf[4096];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            close(fd);
            return false;
        }
        if (n == 0)
            break;
        out.append(buf, static_cast<size_t>(n));
        if (out.size() > kMaxIconBytes) {
            close(fd);
            return false;
        }
    }
    close(fd);
    return true;
}

} // namespace

struct DiskObject *GetDiskObject(CONST_STRPTR name)
{
    if (!name || !*name)
        return nullptr;
    std::string base = std::string(name) + ".info";
    std::vector<std::string> candidates;
    bool hasFolder = base.find('/') != std::string::npos || base.find(':') != std::string::npos;
    if (!hasFolder)
        candidates.push_back("ENVARC:" + base); // the user's own copy first
    candidates.push_back(base);

    std::string text;
    bool found = false;
    long refused = 0; // what stood under a name that was not an icon file
    for (const std::string &c : candidates) {
        std::string path;
        if (DosSysPath(c.c_str(), path) && ReadIconFile(path, text, refused)) {
            found = true;
            break;
        }
        text.clear();
    }
    if (!found) {
        DosSysSetIoErr(refused ? refused : ERROR_OBJECT_NOT_FOUND);
        return nullptr;
    }

    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line[0] != '#' && line.find_first_not_of(" \t") != std::string::npos)
            lines.push_back(line);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }

    // One block: the DiskObject, the pointer array, then the texts; freed
    // with one free().
    size_t bytes = sizeof(DiskObject) + (lines.size() + 1) * sizeof(STRPTR);
    for (const std::string &l : lines)
        bytes += l.size() + 1;
    char *block = static_cast<char *>(malloc(bytes));
    if (!block)
        return nullptr;
    DiskObject *dobj = reinterpret_cast<DiskObject *>(block);
    STRPTR *types = reinterpret_cast<STRPTR *>(block + sizeof(DiskObject));
    char *p = reinterpret_cast<char *>(types + lines.size() + 1);
    for (size_t i = 0; i < lines.size(); i++) {
        memcpy(p, lines[i].c_str(), lines[i].size() + 1);
        types[i] = p;
        p += lines[i].size() + 1;
    }
    types[lines.size()] = nullptr;
    dobj->do_ToolTypes = types;
    return dobj;
}

void FreeDiskObject(struct DiskObject *dobj)
{
    free(dobj);
}

STRPTR FindToolType(STRPTR *toolTypeArray, CONST_STRPTR name)
{
    // A name holding '=' would match a KEY=value line as a whole.
    if (!toolTypeArray || !name || !*name || strchr(name, '='))
        return nullptr;
    size_t n = strlen(name);
    for (STRPTR *t = toolTypeArray; *t; t++) {
        STRPTR s = *t;
        if (s[0] == '(')
            continue; // switched off
        if (Strnicmp(s, name, static_cast<LONG>(n)) == 0 && (s[n] == '\0' || s[n] == '='))
            return s[n] == '=' ? s + n + 1 : s + n;
    }
    return nullptr;
}
