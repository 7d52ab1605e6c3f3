// dos.library: the argument line, its splitting and joining, ReadArgs.
#include "platform/dos.h"
#include "platform/sys/dos_sys.h"
#include "support/cases.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The order of the items fixes the slot numbers that the tests index by hand: 0 AUTH_KEY, 1
// LAYOUT, 2 COUNT, 3 DEBUG, 4 SERVER. No item is required (/A), so an empty line parses.
const char kTemplate[] = "AUTH_KEY/K,LAYOUT/K,COUNT/S,DEBUG/K,SERVER/K";
// Must match the number of items in kTemplate, since ReadArgs fills one slot for each item.
constexpr int kSlots = 5;
// Not zero, so a slot that ReadArgs left alone can be told from one it set to 0.
const intptr_t kUntouched = 0x5a5a;

// Expected slot texts; "" is an empty value, nullptr an absent one.
struct ArgsCase {
    const char *name;
    const char *line;
    // Rows with false leave the fields below at their defaults, because after a failed parse only
    // the untouched slots are checked.
    bool ok;
    const char *key = nullptr;
    const char *layout = nullptr;
    bool count = false;
    const char *debug = nullptr;
    const char *server = nullptr;
};
PRINTS_AS_CASE_NAME(ArgsCase)

const ArgsCase kArgsCases[] = {
    {"empty_line", "", true, nullptr, nullptr, false, nullptr, nullptr},
    {"key_equals_value", "AUTH_KEY=abc:fx", true, "abc:fx", nullptr, false, nullptr, nullptr},
    {"key_space_value", "AUTH_KEY abc:fx", true, "abc:fx", nullptr, false, nullptr, nullptr},
    {"keywords_any_case", "auth_key=a Layout horizontal count dEbUg json", true, "a",
     "horizontal", true, "json", nullptr},
    {"quoted_value_after_equals", "AUTH_KEY=\"a b\"", true, "a b", nullptr, false, nullptr,
     nullptr},
    {"quoted_value_after_space", "LAYOUT \"a b\"", true, nullptr, "a b", false, nullptr, nullptr},
    {"star_escapes", "DEBUG=\"q*\"x*Ny**z\"", true, nullptr, nullptr, false, "q\"x\ny*z",
     nullptr},
    {"lower_star_n", "DEBUG \"a*nb\"", true, nullptr, nullptr, false, "a\nb", nullptr},
    {"empty_value_equals", "AUTH_KEY=", true, "", nullptr, false, nullptr, nullptr},
    {"empty_value_quoted", "AUTH_KEY \"\"", true, "", nullptr, false, nullptr, nullptr},
    {"switch_alone", "COUNT", true, nullptr, nullptr, true, nullptr, nullptr},
    {"value_with_equals_and_colon", "SERVER=http://127.0.0.1:8080/?a=b", true, nullptr, nullptr,
     false, nullptr, "http://127.0.0.1:8080/?a=b"},
    {"blanks_and_tabs", "  COUNT\t AUTH_KEY\tk  \n", true, "k", nullptr, true, nullptr, nullptr},
    {"next_word_is_the_value_even_a_keyword", "DEBUG COUNT", true, nullptr, nullptr, false,
     "COUNT", nullptr},
    {"shell_text_is_literal", "AUTH_KEY=$(touch;X)|`y`\\", true, "$(touch;X)|`y`\\", nullptr,
     false, nullptr, nullptr},
    // failures
    {"unknown_word", "COUNT FOO", false},
    {"unknown_keyword_with_value", "FOO=bar", false},
    {"k_without_value", "COUNT AUTH_KEY", false},
    {"keyword_given_twice", "AUTH_KEY=a AUTH_KEY=b", false},
    {"switch_given_a_value", "COUNT=1", false},
    {"quoted_keyword_is_a_value", "\"COUNT\"", false},
    {"unterminated_quote", "AUTH_KEY=\"abc", false},
    {"joined_keyword", "COUNTX", false},
};

class ReadArgsCases : public ::testing::TestWithParam<ArgsCase> {};

// Checks one text slot of a parsed line. An empty want still demands a set slot holding "", while
// nullptr demands the sentinel.
void ExpectSlot(intptr_t slot, const char *want, const char *what, const char *name)
{
    if (!want) {
        EXPECT_EQ(slot, kUntouched) << name << ": " << what << " should stay absent";
        return;
    }
    // Has to stop here on a mismatch: the next line would otherwise follow the sentinel as if it
    // were a pointer.
    ASSERT_NE(slot, kUntouched) << name << ": " << what << " missing";
    EXPECT_STREQ(reinterpret_cast<const char *>(slot), want) << name << ": " << what;
}

TEST_P(ReadArgsCases, ParsesTheLine)
{
    const ArgsCase &c = GetParam();
    // ReadArgs takes its input from the stored argument line, so this has to come first.
    SetArgStr(c.line);
    intptr_t slots[kSlots];
    for (intptr_t &s : slots)
        s = kUntouched;
    RDArgs *rd = ReadArgs(kTemplate, slots, nullptr);
    ASSERT_EQ(rd != nullptr, c.ok) << c.name << ": \"" << c.line << "\"";
    if (!c.ok) {
        // A failure must be all or nothing. In "COUNT FOO" the switch is valid before FOO is
        // refused, yet slot 2 must still hold the sentinel.
        for (int i = 0; i < kSlots; i++)
            EXPECT_EQ(slots[i], kUntouched) << c.name << ": a failed parse changed slot " << i;
        return;
    }
    ExpectSlot(slots[0], c.key, "AUTH_KEY", c.name);
    ExpectSlot(slots[1], c.layout, "LAYOUT", c.name);
    EXPECT_EQ(slots[2], c.count ? DOSTRUE : kUntouched) << c.name << ": COUNT";
    ExpectSlot(slots[3], c.debug, "DEBUG", c.name);
    ExpectSlot(slots[4], c.server, "SERVER", c.name);
    // Freed only after the slot texts were compared, as strings from ReadArgs are valid only until
    // FreeArgs.
    FreeArgs(rd);
}

INSTANTIATE_TEST_SUITE_P(Lines, ReadArgsCases, ::testing::ValuesIn(kArgsCases), CaseName());

TEST(ReadArgs, ErrorCodes)
{
    intptr_t slots[kSlots] = {};
    SetArgStr("AUTH_KEY");
    EXPECT_EQ(ReadArgs(kTemplate, slots, nullptr), nullptr);
    EXPECT_EQ(IoErr(), ERROR_KEY_NEEDS_ARG);
    // No item of kTemplate takes a bare word: each needs its keyword or is a switch. The word is
    // therefore left over and counts as one argument too many.
    SetArgStr("FOO");
    EXPECT_EQ(ReadArgs(kTemplate, slots, nullptr), nullptr);
    EXPECT_EQ(IoErr(), ERROR_TOO_MANY_ARGS);
    // With an empty argument line the error can come only from the template, here from the
    // modifier X.
    SetArgStr("");
    EXPECT_EQ(ReadArgs("A/X", slots, nullptr), nullptr);
    EXPECT_EQ(IoErr(), ERROR_BAD_TEMPLATE);
    EXPECT_EQ(ReadArgs("A/K,,B", slots, nullptr), nullptr);
    FreeArgs(nullptr);
}

TEST(ReadArgs, PositionalRequiredAndNumberItems)
{
    intptr_t slots[3] = {};
    // FILE is the second name of the first item, so "x.txt" lands in slot 0. The bare 42 then goes
    // to SIZE, the item that can take a word without its keyword.
    SetArgStr("FILE=x.txt 42");
    RDArgs *rd = ReadArgs("NAME=FILE/A,SIZE/N,QUIET/S", slots, nullptr);
    ASSERT_NE(rd, nullptr) << "alias and positional number";
    EXPECT_STREQ(reinterpret_cast<const char *>(slots[0]), "x.txt");
    // A /N slot holds a pointer to a LONG, not the number itself.
    EXPECT_EQ(*reinterpret_cast<LONG *>(slots[1]), 42);
    FreeArgs(rd);

    // QUIET is matched as the switch and not used up as the value of NAME, so the required item
    // stays empty.
    SetArgStr("QUIET");
    EXPECT_EQ(ReadArgs("NAME/A,QUIET/S", slots, nullptr), nullptr);
    EXPECT_EQ(IoErr(), ERROR_REQUIRED_ARG_MISSING);
    // "x" satisfies NAME, so the failure comes from SIZE: digits followed by a letter are refused,
    // not cut to 12.
    SetArgStr("x 12z");
    EXPECT_EQ(ReadArgs("NAME/A,SIZE/N", slots, nullptr), nullptr) << "not a number";
}

// "?" alone: the template and ": " go out, the next input line is parsed.
class HelpLine : public ::testing::Test {
protected:
    // -1 means stdin was never replaced, and TearDown then leaves it alone.
    int savedStdin = -1;
    // Puts a pipe holding the text in place of stdin. The text is written before anything reads,
    // so it must fit the pipe's buffer or the write blocks for good.
    void FeedStdin(const std::string &text)
    {
        int p[2];
        ASSERT_EQ(pipe(p), 0);
        ASSERT_EQ(write(p[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
        // With the write end closed, a read past the text reports end of input instead of waiting.
        close(p[1]);
        savedStdin = dup(0);
        dup2(p[0], 0);
        close(p[0]);
    }
    // Runs after a failed assertion too, so later tests get the real stdin back.
    void TearDown() override
    {
        if (savedStdin >= 0) {
            dup2(savedStdin, 0);
            close(savedStdin);
        }
    }
};

TEST_F(HelpLine, PrintsTemplateAndParsesNextInputLine)
{
    FeedStdin("AUTH_KEY=\"x y\" COUNT\nDEBUG=JSON\n");
    SetArgStr("?");
    intptr_t slots[kSlots] = {};
    testing::internal::CaptureStdout();
    RDArgs *rd = ReadArgs(kTemplate, slots, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(kTemplate) + ": ");
    ASSERT_NE(rd, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char *>(slots[0]), "x y");
    EXPECT_EQ(slots[2], DOSTRUE);
    EXPECT_EQ(slots[3], 0) << "only one line is read";
    FreeArgs(rd);
    char rest[32] = {0};
    // Reads the descriptor directly, so anything ReadArgs had taken ahead would be missing here.
    // "DEBUG=JSON\n" is 11 bytes, and the size less one keeps the final zero in rest.
    EXPECT_EQ(read(0, rest, sizeof rest - 1), 11);
    EXPECT_STREQ(rest, "DEBUG=JSON\n") << "the second line stays for the program";
}

TEST_F(HelpLine, BadReplyFailsAndEndOfInputIsAnEmptyLine)
{
    FeedStdin("BOGUS\n");
    SetArgStr("?\n");
    intptr_t slots[kSlots] = {};
    testing::internal::CaptureStdout();
    EXPECT_EQ(ReadArgs(kTemplate, slots, nullptr), nullptr);
    testing::internal::GetCapturedStdout();
    // Input is at its end now: an empty reply parses to nothing given.
    testing::internal::CaptureStdout();
    // The argument line is still "?\n" from above, so this call asks again and meets the end of
    // the pipe.
    RDArgs *rd = ReadArgs(kTemplate, slots, nullptr);
    testing::internal::GetCapturedStdout();
    ASSERT_NE(rd, nullptr);
    EXPECT_EQ(slots[0], 0);
    FreeArgs(rd);
}

// A long reply line to "?", from each kind of input that can be looked
// into: read whole up to 16 MiB (at the speed of the input, not a system
// call a byte), refused whole above, and never a byte past its line break
// taken, so that what follows stays for the program.
struct LongLineCase {
    const char *name;
    char kind;    // 'p' a pipe, 'f' a file, 's' a socket
    // The limit applies to the line: 10 MiB plus the 15 bytes of "AUTH_KEY=" and " COUNT" stays
    // below 16 MiB, while 17 MiB passes it by the value alone.
    size_t bytes; // of the value of AUTH_KEY
    bool taken;
};
PRINTS_AS_CASE_NAME(LongLineCase)

const LongLineCase kLongLines[] = {
    {"pipe_10_mib", 'p', 10u << 20, true},      {"file_10_mib", 'f', 10u << 20, true},
    {"socket_10_mib", 's', 10u << 20, true},    {"pipe_over_16_mib", 'p', 17u << 20, false},
    {"file_over_16_mib", 'f', 17u << 20, false}, {"socket_over_16_mib", 's', 17u << 20, false},
};

class LongLine : public ::testing::TestWithParam<LongLineCase> {
protected:
    int savedStdin = -1;
    // Pipes and sockets hold far less than these inputs, so the writing must go on while ReadArgs
    // reads.
    std::thread writer;
    void TearDown() override
    {
        // A std::thread that is destroyed while still joinable ends the whole program.
        if (writer.joinable())
            writer.join();
        if (savedStdin >= 0) {
            dup2(savedStdin, 0);
            close(savedStdin);
        }
    }
};

TEST_P(LongLine, IsReadWholeOrRefusedAndTheRestStays)
{
    const LongLineCase &c = GetParam();
    // COUNT stands after the long value, so finding it set shows that the line was parsed to its
    // end. REST belongs to the following line and must survive.
    const std::string input = "AUTH_KEY=" + std::string(c.bytes, 'b') + " COUNT\nREST\n";
    int fd[2] = {-1, -1};
    if (c.kind == 'f') {
        char path[] = "/tmp/tolkara-line-XXXXXX";
        fd[0] = mkstemp(path);
        ASSERT_GE(fd[0], 0);
        // The open descriptor keeps the file usable, and the file disappears once that is closed.
        unlink(path);
        ASSERT_EQ(write(fd[0], input.data(), input.size()), static_cast<ssize_t>(input.size()));
        // The write left the offset at the end, where a reader would find nothing.
        lseek(fd[0], 0, SEEK_SET);
    } else {
        ASSERT_EQ(c.kind == 'p' ? pipe(fd) : socketpair(AF_UNIX, SOCK_STREAM, 0, fd), 0);
        writer = std::thread([&input, w = fd[1]] {
            size_t done = 0;
            // A single write may accept only part of the data, so the loop continues from what was
            // taken.
            while (done < input.size()) {
                ssize_t n = write(w, input.data() + done, input.size() - done);
                if (n <= 0)
                    break;
                done += static_cast<size_t>(n);
            }
            // Gives the reader its end of input. Both draining loops below depend on it to finish.
            close(w);
        });
    }
    savedStdin = dup(0);
    dup2(fd[0], 0);
    close(fd[0]);

    SetArgStr("?");
    intptr_t slots[kSlots] = {};
    testing::internal::CaptureStdout();
    RDArgs *rd = ReadArgs(kTemplate, slots, nullptr);
    testing::internal::GetCapturedStdout();
    if (c.taken) {
        ASSERT_NE(rd, nullptr) << c.name;
        EXPECT_EQ(std::strlen(reinterpret_cast<const char *>(slots[0])), c.bytes) << c.name;
        EXPECT_EQ(slots[2], DOSTRUE) << c.name;
        FreeArgs(rd);
        std::string rest;
        char buf[16];
        // Reading up to the end of input also waits until the writer has closed its side, which it
        // does after its last use of input, a local of this test.
        for (ssize_t n; (n = read(0, buf, sizeof buf)) > 0;)
            rest.append(buf, static_cast<size_t>(n));
        EXPECT_EQ(rest, "REST\n") << c.name << ": what follows the line is the program's";
    } else {
        EXPECT_EQ(rd, nullptr) << c.name;
        EXPECT_EQ(IoErr(), ERROR_LINE_TOO_LONG) << c.name;
        if (rd)
            FreeArgs(rd);
        // The writer may still be blocked on the rest: take it off.
        char buf[65536];
        while (read(0, buf, sizeof buf) > 0) {
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, LongLine, ::testing::ValuesIn(kLongLines), CaseName());

// A line break is added only where missing: "first" gains one, "second\n" keeps its single one.
TEST(ArgLine, SetArgStrEndsWithLineBreakAndReturnsThePrevious)
{
    SetArgStr("first");
    EXPECT_STREQ(GetArgStr(), "first\n");
    EXPECT_STREQ(SetArgStr("second\n"), "first\n");
    EXPECT_STREQ(GetArgStr(), "second\n");
}

struct SplitCase {
    const char *name;
    const char *line;
    bool ok;
    std::vector<std::string> words;
    // Left empty where the flags are not compared. A flag is true only if the word began with a
    // quote, so KEY="a b" gives false.
    std::vector<bool> quoted;
};

// A star escapes only inside quotes: there *N and *n give a line break, *E the escape character,
// ** one star, and *x stays as it is. Outside, "a*Nb" is unchanged.
const std::vector<SplitCase> kSplitCases = {
    {"blanks_and_tabs", " a \t b  ", true, {"a", "b"}, {false, false}},
    {"quoted_group", "\"a b\" c", true, {"a b", "c"}, {true, false}},
    {"escapes", "\"*\" *N *n *E ** *x\"", true, {"\" \n \n \x1b * *x"}, {true}},
    {"empty_quoted", "\"\"", true, {""}, {true}},
    {"key_quoted_value", "KEY=\"a b\" x", true, {"KEY=a b", "x"}, {false, false}},
    {"quote_inside_word_is_literal", "a\"b c", true, {"a\"b", "c"}, {false, false}},
    {"shell_text_literal", "$(touch X) `id` ; | \\ 'q'", true,
     {"$(touch", "X)", "`id`", ";", "|", "\\", "'q'"}, {}},
    {"star_outside_quotes", "a*Nb", true, {"a*Nb"}, {false}},
    {"line_break_ends_line", "a\nb", true, {"a"}, {false}},
    {"unterminated", "a \"b", false, {}, {}},
    {"line_break_inside_quotes", "\"a\nb\"", false, {}, {}},
};

TEST(Split, Table)
{
    for (const SplitCase &c : kSplitCases) {
        std::vector<std::string> words;
        std::vector<bool> quoted;
        bool ok = DosSysSplit(c.line, words, &quoted);
        ASSERT_EQ(ok, c.ok) << c.name;
        if (!ok)
            continue;
        EXPECT_EQ(words, c.words) << c.name;
        if (!c.quoted.empty()) {
            EXPECT_EQ(quoted, c.quoted) << c.name;
        }
    }
}

// Joining and then splitting must return the same arguments, including empty ones, quotes, stars
// and line breaks. The program name in argv[0] is not part of the line.
TEST(Join, SplitGivesArgvBack)
{
    const std::vector<std::vector<std::string>> cases = {
        {"COUNT", "AUTH_KEY=abc:fx"},
        {"AUTH_KEY=a b", "LAYOUT=x\"y", "DEBUG=*N*"},
        {"", "a b", "q\"x", "\"", "*", "**", "line\nbreak", "esc\x1b", "tab\tx"},
        {"$(touch X)", "`a`;b|c\\d", "=x y", "a b=c d"},
        {"?"},
    };
    for (const auto &args : cases) {
        // This argv has no closing null pointer, so the count passed along is what bounds it.
        std::vector<char *> argv = {const_cast<char *>("tolkara")};
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        std::string line = DosSysJoinArgs(static_cast<int>(argv.size()), argv.data());
        std::vector<std::string> back;
        ASSERT_TRUE(DosSysSplit(line.c_str(), back)) << line;
        EXPECT_EQ(back, args) << "line: " << line;
    }
}

// Quoting the whole argument would turn it into a plain value, as the quoted "COUNT" case above
// shows, and ReadArgs would refuse it. Only the part after the equals sign is quoted.
TEST(Join, KeyStaysOutsideQuotesSoReadArgsSeesAKeyword)
{
    char *argv[] = {const_cast<char *>("tolkara"), const_cast<char *>("AUTH_KEY=a b"), nullptr};
    std::string line = DosSysJoinArgs(2, argv);
    EXPECT_EQ(line, "AUTH_KEY=\"a b\"");
    SetArgStr(line.c_str());
    intptr_t slots[kSlots] = {};
    RDArgs *rd = ReadArgs(kTemplate, slots, nullptr);
    ASSERT_NE(rd, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char *>(slots[0]), "a b");
    FreeArgs(rd);
}

} // namespace
