// The command-line splitter of SystemTags (DosSysSplit).
//
// First byte 0..127: the rest (up to a NUL) is split as a command line;
// words and quote flags must agree, and an unquoted word holds no blank,
// tab or line break unless it is a KEY="quoted value" word.
// First byte 128..255: the rest is a list of words separated by NUL bytes;
// DosSysJoinArgs quotes them into a line and DosSysSplit must give back the
// very same words.  That is what keeps a text typed by the user in one
// argument of curl, unchanged.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "platform/sys/dos_sys.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzsetup::Init();
    return 0;
}

static void SplitLine(const std::string &line)
{
    std::vector<std::string> words;
    std::vector<bool> quoted;
    if (!DosSysSplit(line.c_str(), words, &quoted))
        return;
    if (words.size() != quoted.size())
        fuzzsetup::Fail("word and quote counts differ");
    for (size_t i = 0; i < words.size(); i++) {
        if (quoted[i] || words[i].find('=') != std::string::npos)
            continue;
        if (words[i].empty())
            fuzzsetup::Fail("empty unquoted word");
        if (words[i].find_first_of(" \t\n") != std::string::npos)
            fuzzsetup::Fail("unquoted word holds a separator");
    }
}

static void RoundTrip(const char *data, size_t size)
{
    // argv[0] is the program, as the start-up passes it; never joined.
    std::vector<std::string> in;
    in.emplace_back();
    size_t start = 0;
    for (size_t i = 0; i <= size; i++) {
        if (i == size || data[i] == '\0') {
            in.emplace_back(data + start, i - start);
            start = i + 1;
        }
        if (in.size() > 64)
            break;
    }
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>("tolkara"));
    for (size_t i = 1; i < in.size(); i++)
        argv.push_back(const_cast<char *>(in[i].c_str()));
    argv.push_back(nullptr);

    std::string line = DosSysJoinArgs(static_cast<int>(argv.size() - 1), argv.data());
    std::vector<std::string> out;
    if (!DosSysSplit(line.c_str(), out, nullptr))
        fuzzsetup::Fail("joined line does not split");
    std::vector<std::string> want(in.begin() + 1, in.end());
    if (out != want) {
        fprintf(stderr, "joined line: [%s]\n", line.c_str());
        fprintf(stderr, "words in: %zu, words out: %zu\n", want.size(), out.size());
        for (size_t i = 0; i < want.size() || i < out.size(); i++)
            fprintf(stderr, "  %zu: in [%s] out [%s]\n", i,
                    i < want.size() ? want[i].c_str() : "-",
                    i < out.size() ? out[i].c_str() : "-");
        fuzzsetup::Fail("split(join(words)) differs from words");
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const char *rest = reinterpret_cast<const char *>(data + 1);
    if (data[0] < 128) {
        std::string line(rest, size - 1);
        SplitLine(line.c_str());
    } else {
        RoundTrip(rest, size - 1);
    }
    return 0;
}
