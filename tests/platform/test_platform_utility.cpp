// utility.library: bounded copy and formatting at their edges, ASCII-only
// case folding, tag list walking.
#include "platform/utility.h"
#include "support/cases.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Checks the platform library's bounded copy and formatting, caseless comparison and tag lookup
// against edge inputs. Each row of the bound table runs through both the copy and the format test,
// so the two must agree on what is stored and returned. The comparison and tag tests loop over or
// build their own data, and no state passes between tests.
struct BoundCase {
    const char *name;
    const char *src;
    ULONG size;
    const char *stored;
};
PRINTS_AS_CASE_NAME(BoundCase)

// Cut rule for both: at most size-1 bytes, always terminated.
const BoundCase kBoundCases[] = {
    {"size_1_stores_only_terminator", "abc", 1, ""},
    {"exactly_full", "abc", 4, "abc"},
    {"one_over_cuts_last_byte", "abcd", 4, "abc"},
    {"empty_source", "", 4, ""},
    {"large_buffer", "abc", 64, "abc"},
};

class BoundedCopy : public ::testing::TestWithParam<BoundCase> {};

TEST_P(BoundedCopy, StrlcpyCutsAndReportsFullLength)
{
    const BoundCase &c = GetParam();
    char buf[80];
    // The fill leaves a known byte after the permitted area, so a write past size shows up at
    // buf[c.size]. Sizes in the table must therefore stay below 80.
    memset(buf, 'X', sizeof buf);
    ULONG r = Strlcpy(buf, c.src, c.size);
    // The result is the source length, not the stored length: "abcd" with size 4 stores "abc" but
    // returns 4, which is how a caller detects a cut.
    EXPECT_EQ(r, strlen(c.src)) << c.name;
    EXPECT_STREQ(buf, c.stored) << c.name;
    EXPECT_EQ(buf[c.size], 'X') << c.name << ": wrote past the buffer";
}

TEST_P(BoundedCopy, SNPrintfCutsAndReportsFullLength)
{
    const BoundCase &c = GetParam();
    char buf[80];
    memset(buf, 'X', sizeof buf);
    LONG r = SNPrintf(buf, static_cast<LONG>(c.size), "%s", c.src);
    EXPECT_EQ(r, static_cast<LONG>(strlen(c.src))) << c.name;
    EXPECT_STREQ(buf, c.stored) << c.name;
    EXPECT_EQ(buf[c.size], 'X') << c.name << ": wrote past the buffer";
}

INSTANTIATE_TEST_SUITE_P(Edges, BoundedCopy, ::testing::ValuesIn(kBoundCases), CaseName());

TEST(BoundedCopy, SizeZeroAndNullWriteNothing)
{
    char buf[4] = {'X', 'X', 'X', 'X'};
    EXPECT_EQ(Strlcpy(buf, "abc", 0), 3u);
    EXPECT_EQ(SNPrintf(buf, 0, "%s", "abc"), 3);
    EXPECT_EQ(buf[0], 'X');
    EXPECT_EQ(Strlcpy(nullptr, "abc", 4), 0u);
    EXPECT_EQ(Strlcpy(buf, nullptr, 4), 0u);
    // A null buffer still yields the formatted length, 5 for 12345, whereas Strlcpy with either
    // pointer null returns 0.
    EXPECT_EQ(SNPrintf(nullptr, 4, "%d", 12345), 5);
    EXPECT_EQ(buf[0], 'X');
}

TEST(BoundedCopy, SNPrintfLongIs64Bit)
{
    char buf[32];
    // The value needs more than 32 bits; cut to a signed 32-bit number it would print as
    // -727379968.
    SNPrintf(buf, sizeof buf, "%ld", 1000000000000L);
    EXPECT_STREQ(buf, "1000000000000");
}

struct CompareCase {
    const char *a;
    const char *b;
    LONG n; // for Strnicmp; 0 means Stricmp
    int sign;
};

const CompareCase kCompareCases[] = {
    {"horizontal", "HORIZ", 5, 0},
    {"HOR", "HORIZ", 5, -1},
    {"Translate", "TRANSLATE", 0, 0},
    {"TRANSLATEX", "TRANSLATE", 0, 1},
    {"json", "jsoN", 0, 0},
    {"abc", "abd", 0, -1},
    {"\xc3\x84", "\xc3\xa4", 0, -1}, // UTF-8 letters are bytes, not folded
    {nullptr, "", 0, -1},                // null sorts before everything
    {nullptr, nullptr, 0, 0},
    {"", nullptr, 5, 1},
};

TEST(CaseFolding, Table)
{
    for (const CompareCase &c : kCompareCases) {
        LONG r = c.n ? Strnicmp(c.a, c.b, c.n) : Stricmp(c.a, c.b);
        // Reduces the result to -1, 0 or 1, since only its sign is checked and not its size.
        int sign = (r > 0) - (r < 0);
        EXPECT_EQ(sign, c.sign) << (c.a ? c.a : "(null)") << " vs " << (c.b ? c.b : "(null)")
                                << " n=" << c.n;
    }
    EXPECT_EQ(Strlen(nullptr), 0u);
    EXPECT_EQ(Strlen("abc"), 3u);
}

TEST(TagLists, FollowsIgnoreSkipAndMore)
{
    const Tag A = TAG_USER + 1, B = TAG_USER + 2, C = TAG_USER + 3;
    TagItem tail[] = {{C, 33}, {TAG_DONE, 0}};
    TagItem list[] = {
        {TAG_IGNORE, 0}, {A, 11}, {TAG_SKIP, 1}, {B, 99}, // B skipped
        {TAG_MORE, reinterpret_cast<uintptr_t>(tail)},
        {B, 77}, // never reached: TAG_MORE ends this array
    };
    EXPECT_EQ(GetTagData(A, 0, list), 11u);
    // The default 5 shows that neither B was read: 99 is jumped over by TAG_SKIP and 77 lies
    // behind TAG_MORE.
    EXPECT_EQ(GetTagData(B, 5, list), 5u);
    EXPECT_EQ(GetTagData(C, 0, list), 33u);
    // The lookup returns the item in the chained array itself, not a copy.
    EXPECT_EQ(FindTagItem(C, list), &tail[0]);
    EXPECT_EQ(GetTagData(A, 42, nullptr), 42u);
    EXPECT_EQ(FindTagItem(A, nullptr), nullptr);
}

} // namespace
