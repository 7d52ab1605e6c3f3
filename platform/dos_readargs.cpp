// dos.library: the argument line, its word splitting and ReadArgs.
//
// The platform shell's rules: blanks and tabs separate words; a word that
// begins with a double quote runs to the closing quote and may hold blanks;
// inside quotes the star escapes: *" a quote, *N (*n) a line break, *E (*e)
// ESC, ** a star; any other star stands as it is.  Outside quotes nothing
// is special: a star, a backslash, '$', '`', ';', '|' are plain letters.
// The one extra: a quote right after the first '=' of an unquoted word
// opens a quoted value inside the same word (KEY="a b" is the word
// KEY=a b), as the platform's argument parser reads KEY="value".
#include "dos.h"
#include "sys/dos_sys.h"
#include "utility.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }
inline bool IsLineEnd(char c) { return c == '\0' || c == '\n'; }

// Reads a quoted part whose opening quote p points at; appends the text to
// word and moves p behind the closing quote.  False when it never closes.
bool ReadQuoted(const char *&p, std::string &word)
{
    p++; // the opening quote
    for (;;) {
        char c = *p;
        if (IsLineEnd(c))
            return false;
        if (c == '"') {
            p++;
            return true;
        }
        if (c == '*') {
            char n = p[1];
            if (n == '"') { word += '"'; p += 2; continue; }
            if (n == 'N' || n == 'n') { word += '\n'; p += 2; continue; }
            if (n == 'E' || n == 'e') { word += '\x1b'; p += 2; continue; }
            if (n == '*') { word += '*'; p += 2; continue; }
        }
        word += c;
        p++;
    }
}

bool NeedsQuotes(const std::string &s)
{
    if (s.empty())
        return true;
    for (char c : s)
        if (IsBlank(c) || c == '"' || c == '\n')
            return true;
    return false;
}

std::string Quote(const std::string &s)
{
    std::string out = "\"";
    for (char c : s) {
        if (c == '"')
            out += "*\"";
        else if (c == '*')
            out += "**";
        else if (c == '\n')
            out += "*N";
        else if (c == '\x1b')
            out += "*E";
        else
            out += c;
    }
    return out + "\"";
}

bool IsBareKey(const std::string &k)
{
    if (k.empty())
        return false;
    for (char c : k)
        if (!(isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'))
            return false;
    return true;
}

std::string g_argLine = "\n";
std::string g_prevArgLine;

} // namespace

bool DosSysSplit(const char *line, std::vector<std::string> &words,
                 std::vector<bool> *quoted)
{
    words.clear();
    if (quoted)
        quoted->clear();
    if (!line)
        return true;
    const char *p = line;
    for (;;) {
        while (IsBlank(*p))
            p++;
        if (IsLineEnd(*p))
            return true;
        std::string word;
        bool wasQuoted = false;
        if (*p == '"') {
            wasQuoted = true;
            if (!ReadQuoted(p, word))
                return false;
        } else {
            bool seenEqual = false;
            while (!IsBlank(*p) && !IsLineEnd(*p)) {
                if (*p == '"' && seenEqual && !word.empty() && word.back() == '=' &&
                    word.find('=') == word.size() - 1) {
                    if (!ReadQuoted(p, word))
                        return false;
                    break; // the quoted value ends the word
                }
                if (*p == '=')
                    seenEqual = true;
                word += *p++;
            }
        }
        words.push_back(word);
        if (quoted)
            quoted->push_back(wasQuoted);
    }
}

std::string DosSysJoinArgs(int argc, char **argv)
{
    std::string line;
    for (int i = 1; i < argc && argv && argv[i]; i++) {
        std::string a = argv[i];
        if (!line.empty())
            line += ' ';
        if (!NeedsQuotes(a)) {
            line += a;
            continue;
        }
        size_t eq = a.find('=');
        if (eq != std::string::npos && IsBareKey(a.substr(0, eq)))
            line += a.substr(0, eq + 1) + Quote(a.substr(eq + 1));
        else
            line += Quote(a);
    }
    return line;
}

STRPTR GetArgStr(void)
{
    return &g_argLine[0];
}

STRPTR SetArgStr(CONST_STRPTR line)
{
    g_prevArgLine.swap(g_argLine);
    g_argLine = line ? line : "";
    if (g_argLine.empty() || g_argLine.back() != '\n')
        g_argLine += '\n';
    return &g_prevArgLine[0];
}

// ---- ReadArgs ------------------------------------------------------------
struct RDArgs {
    // Stable addresses: the slots point into these.
    std::deque<std::string> texts;
    std::deque<LONG> numbers;
};

namespace {

struct TemplateItem {
    std::vector<std::string> names; // the keyword and its aliases
    bool key = false;      // /K
    bool sw = false;       // /S
    bool required = false; // /A
    bool number = false;   // /N
};

bool ParseTemplate(const char *tmpl, std::vector<TemplateItem> &items)
{
    std::string t = tmpl;
    size_t start = 0;
    for (;;) {
        size_t end = t.find(',', start);
        std::string part = t.substr(start, end == std::string::npos ? std::string::npos : end - start);
        TemplateItem item;
        size_t slash = part.find('/');
        std::string names = part.substr(0, slash);
        size_t ns = 0;
        for (;;) {
            size_t ne = names.find('=', ns);
            std::string n = names.substr(ns, ne == std::string::npos ? std::string::npos : ne - ns);
            if (n.empty())
                return false;
            item.names.push_back(n);
            if (ne == std::string::npos)
                break;
            ns = ne + 1;
        }
        while (slash != std::string::npos) {
            if (slash + 1 >= part.size())
                return false;
            switch (part[slash + 1]) {
            case 'K': case 'k': item.key = true; break;
            case 'S': case 's': item.sw = true; break;
            case 'A': case 'a': item.required = true; break;
            case 'N': case 'n': item.number = true; break;
            default: return false;
            }
            if (slash + 2 < part.size() && part[slash + 2] != '/')
                return false;
            slash = part.find('/', slash + 1);
        }
        if (item.sw && (item.key || item.number))
            return false;
        items.push_back(item);
        if (end == std::string::npos)
            return true;
        start = end + 1;
    }
}

int FindItem(const std::vector<TemplateItem> &items, const std::string &word)
{
    for (size_t i = 0; i < items.size(); i++)
        for (const std::string &n : items[i].names)
            if (Stricmp(n.c_str(), word.c_str()) == 0)
                return static_cast<int>(i);
    return -1;
}

// The longest argument line read from standard input, 16 MiB: eight times
// what the kernel takes as one program's arguments (a line that long can
// only come from a file or a pipe); a longer one is refused whole, never
// cut (a cut line would mean other arguments).
constexpr size_t kInputLineMost = 16u << 20;

// How many bytes of standard input can be looked at now without taking
// them, copied to buf (up to max): a regular file is read from its offset
// (which stays), a pipe is copied by tee(2), which leaves its bytes in it,
// a socket is read with MSG_PEEK.  -1: this input cannot be looked into
// (a terminal, a device), 0: its end.
ssize_t Peek(char *buf, size_t max, int tee[2])
{
    struct stat st;
    if (fstat(0, &st) != 0)
        return -1;
    if (S_ISREG(st.st_mode)) {
        off_t at = lseek(0, 0, SEEK_CUR);
        return at < 0 ? -1 : pread(0, buf, max, at);
    }
    if (S_ISSOCK(st.st_mode))
        return recv(0, buf, max, MSG_PEEK);
    if (!S_ISFIFO(st.st_mode))
        return -1;
    if (tee[0] < 0 && pipe2(tee, O_CLOEXEC | O_NONBLOCK) != 0)
        return -1;
    // tee copies only what is in the pipe now; an empty one waits, or
    // ends (no writer left: 0).
    ssize_t n = ::tee(0, tee[1], max, 0);
    if (n <= 0)
        return n < 0 ? -1 : 0;
    ssize_t got = read(tee[0], buf, static_cast<size_t>(n));
    char drop[4096];
    while (read(tee[0], drop, sizeof drop) > 0) {
    }
    return got;
}

// Reads one line from standard input without taking anything past it
// (what follows may be the text a later read takes): looked into where
// the input allows it (Peek) and then taken up to its line break in one
// read; a terminal hands over at most a line a read anyway, any other
// input is read byte by byte.  The break signal ends the wait for it:
// broken is set and the line is dropped.  A line longer than
// kInputLineMost sets tooLong and is dropped.
std::string ReadInputLine(bool &broken, bool &tooLong)
{
    std::string line;
    char buf[65536];
    int tee[2] = {-1, -1};
    broken = tooLong = false;
    // A terminal in its line mode hands over at most a line a read.
    struct termios tio;
    bool terminal = tcgetattr(0, &tio) == 0 && (tio.c_lflag & ICANON);
    for (;;) {
        if (line.size() > kInputLineMost) {
            tooLong = true;
            line.clear();
            break;
        }
        if (!DosSysWaitReady(0, POLLIN)) {
            broken = true;
            line.clear();
            break;
        }
        ssize_t want = terminal ? static_cast<ssize_t>(sizeof buf) : Peek(buf, sizeof buf, tee);
        if (want > 0 && !terminal) {
            const char *nl = static_cast<const char *>(std::memchr(buf, '\n', static_cast<size_t>(want)));
            if (nl)
                want = nl - buf + 1;
        }
        if (want < 0)
            want = 1; // cannot look ahead: one byte at a time
        if (want == 0)
            break; // the end of the input
        ssize_t n = read(0, buf, static_cast<size_t>(want));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        const char *nl = static_cast<const char *>(std::memchr(buf, '\n', static_cast<size_t>(n)));
        line.append(buf, nl ? static_cast<size_t>(nl - buf) : static_cast<size_t>(n));
        if (nl)
            break;
    }
    if (tee[0] >= 0) {
        close(tee[0]);
        close(tee[1]);
    }
    return line;
}

bool IsHelpLine(const std::string &line)
{
    std::vector<std::string> w;
    std::vector<bool> q;
    return DosSysSplit(line.c_str(), w, &q) && w.size() == 1 && !q[0] && w[0] == "?";
}

struct Value {
    bool given = false;
    std::string text;
};

bool Assign(Value &slot, const std::string &text)
{
    if (slot.given)
        return false;
    slot.given = true;
    slot.text = text;
    return true;
}

} // namespace

struct RDArgs *ReadArgs(CONST_STRPTR tmpl, intptr_t *array, struct RDArgs *rdargs)
{
    std::vector<TemplateItem> items;
    if (!tmpl || !array || rdargs || !ParseTemplate(tmpl, items)) {
        DosSysSetIoErr(ERROR_BAD_TEMPLATE);
        return nullptr;
    }

    std::string line = GetArgStr();
    if (IsHelpLine(line)) {
        Printf("%s: ", tmpl);
        bool broken = false, tooLong = false;
        line = ReadInputLine(broken, tooLong);
        if (broken || tooLong) {
            DosSysSetIoErr(broken ? ERROR_BREAK : ERROR_LINE_TOO_LONG);
            return nullptr;
        }
    }

    std::vector<std::string> words;
    std::vector<bool> quoted;
    if (!DosSysSplit(line.c_str(), words, &quoted)) {
        DosSysSetIoErr(ERROR_REQUIRED_ARG_MISSING);
        return nullptr;
    }

    std::vector<Value> values(items.size());
    for (size_t i = 0; i < words.size(); i++) {
        const std::string &w = words[i];
        int idx = -1;
        if (!quoted[i]) {
            size_t eq = w.find('=');
            if (eq != std::string::npos && eq > 0) {
                idx = FindItem(items, w.substr(0, eq));
                if (idx >= 0) {
                    if (items[idx].sw || !Assign(values[idx], w.substr(eq + 1))) {
                        DosSysSetIoErr(ERROR_TOO_MANY_ARGS);
                        return nullptr;
                    }
                    continue;
                }
            } else {
                idx = FindItem(items, w);
            }
        }
        if (idx >= 0) {
            if (items[idx].sw) {
                if (!Assign(values[idx], "")) {
                    DosSysSetIoErr(ERROR_TOO_MANY_ARGS);
                    return nullptr;
                }
                continue;
            }
            // KEY value: the next word, whatever it is, is the value.
            if (i + 1 >= words.size()) {
                DosSysSetIoErr(ERROR_KEY_NEEDS_ARG);
                return nullptr;
            }
            if (!Assign(values[idx], words[++i])) {
                DosSysSetIoErr(ERROR_TOO_MANY_ARGS);
                return nullptr;
            }
            continue;
        }
        // A positional value: the first free item that takes one.
        size_t k = 0;
        while (k < items.size() && (items[k].key || items[k].sw || values[k].given))
            k++;
        if (k == items.size()) {
            DosSysSetIoErr(ERROR_TOO_MANY_ARGS);
            return nullptr;
        }
        Assign(values[k], w);
    }

    RDArgs *result = new RDArgs;
    std::vector<intptr_t> slots(items.size());
    for (size_t k = 0; k < items.size(); k++) {
        const Value &v = values[k];
        if (!v.given) {
            if (items[k].required) {
                delete result;
                DosSysSetIoErr(ERROR_REQUIRED_ARG_MISSING);
                return nullptr;
            }
            slots[k] = array[k];
            continue;
        }
        if (items[k].sw) {
            slots[k] = DOSTRUE;
        } else if (items[k].number) {
            char *end = nullptr;
            errno = 0;
            long n = strtol(v.text.c_str(), &end, 10);
            if (v.text.empty() || *end || errno || n < INT32_MIN || n > INT32_MAX) {
                delete result;
                DosSysSetIoErr(ERROR_BAD_TEMPLATE + 1); // ERROR_BAD_NUMBER
                return nullptr;
            }
            result->numbers.push_back(static_cast<LONG>(n));
            slots[k] = reinterpret_cast<intptr_t>(&result->numbers.back());
        } else {
            result->texts.push_back(v.text);
            slots[k] = reinterpret_cast<intptr_t>(&result->texts.back()[0]);
        }
    }
    // Only a successful parse touches the caller's slots.
    for (size_t k = 0; k < items.size(); k++)
        array[k] = slots[k];
    return result;
}

void FreeArgs(struct RDArgs *rdargs)
{
    delete rdargs;
}
