// The UTF-8 cut and count rules of the program's fixed buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/utf8text.h"
#include "support/cases.h"

namespace {

// room counts text bytes without the terminator and must stay at 15 or less, since the test copies
// into a 16-byte array with size room + 1.
struct FitCase {
    const char *name;
    std::string text;
    size_t room, kept;
};
PRINTS_AS_CASE_NAME(FitCase)
class Utf8Fit : public ::testing::TestWithParam<FitCase> {};

TEST_P(Utf8Fit, CutsBeforeTheFirstCharacterThatDoesNotFitWhole)
{
    const FitCase &c = GetParam();
    EXPECT_EQ(Utf8FitLength(c.text.data(), c.text.size(), c.room), c.kept) << c.name;
    // The copy keeps the same bytes and never writes past its buffer.
    char out[16];
    std::memset(out, 'X', sizeof out);
    Utf8CopyWhole(out, c.room + 1, c.text.data(), c.text.size());
    EXPECT_EQ(std::string(out), c.text.substr(0, c.kept)) << c.name;
    // With room 15 the buffer fills the array and no byte is left behind it to look at.
    if (c.room + 1 < sizeof out) {
        EXPECT_EQ(out[c.room + 1], 'X') << c.name << ": wrote past the buffer";
    }
}

// "ab😀" is 6 bytes: room 5 leaves 3 after "ab", too few for the 4-byte character, so 2 are kept.
// Malformed text has rules too: stray continuation bytes stay up to the limit, while a lead byte
// whose next byte is cut off goes, even before a plain "z".
const FitCase kFits[] = {
    {"fits", "abc", 5, 3},
    {"exactly_full", "abc", 3, 3},
    {"ascii_cut", "abcd", 3, 3},
    {"two_bytes_whole", "aä", 3, 3},
    {"two_bytes_split", "abä", 3, 2},
    {"three_bytes_split_after_one", "a€", 2, 1},
    {"three_bytes_split_after_two", "a€", 3, 1},
    {"three_bytes_whole", "a€b", 4, 4},
    {"four_bytes_split", "ab😀", 5, 2},
    {"four_bytes_whole", "ab😀c", 6, 6},
    {"nothing_fits", "ä", 1, 0},
    {"room_zero", "abc", 0, 0},
    {"stray_continuation_kept", "a\x80\x80\x80\x80", 4, 4},
    {"lone_lead_byte_dropped", "ab\xC3", 2, 2},
    {"lone_lead_at_the_cut", "a\xC3z", 2, 1},
};
INSTANTIATE_TEST_SUITE_P(Cuts, Utf8Fit, ::testing::ValuesIn(kFits), CaseName());

TEST(Utf8Chars, CountsCharactersNotBytes)
{
    EXPECT_EQ(Utf8Chars(""), 0u);
    // A null pointer counts as empty text.
    EXPECT_EQ(Utf8Chars(nullptr), 0u);
    EXPECT_EQ(Utf8Chars("abc"), 3u);
    // 13 bytes: three characters of 2, one of 3, one of 4.
    EXPECT_EQ(Utf8Chars("äöü€😀"), 5u);
    EXPECT_EQ(Utf8Chars(std::string(5000, 'a').c_str()), 5000u);
}

TEST(Utf8CopyWhole, SizeZeroWritesNothingAndSizeOneTerminates)
{
    char out[2] = {'X', 'X'};
    Utf8CopyWhole(out, 0, "abc", 3);
    // Even the terminator needs a byte, so size 0 leaves the buffer untouched.
    EXPECT_EQ(out[0], 'X');
    Utf8CopyWhole(out, 1, "abc", 3);
    EXPECT_EQ(out[0], '\0');
    EXPECT_EQ(out[1], 'X');
}

} // namespace
