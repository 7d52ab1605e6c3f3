// DisplayRequester without a display: every message lands on the console,
// behind the line "FEHLER: Requester kann nicht erzeugt werden !", and the
// answer is 0.  The body's cut rule (1023 bytes, never half a UTF-8
// character) is checked here, where the printed body shows it byte for
// byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "base/requester.h"
#include "support/cases.h"

namespace {

// Before main and before anything opens the window system: this process
// has no display at all.
[[maybe_unused]] const int kNoDisplay = (unsetenv("DISPLAY"), unsetenv("WAYLAND_DISPLAY"), unsetenv("GDK_BACKEND"), 0);

const char kFallback[] = "FEHLER: Requester kann nicht erzeugt werden !\n";

std::string Shown(ULONG &answer, const char *format, const std::string &value)
{
    ::testing::internal::CaptureStdout();
    answer = DisplayRequester(0, format, "_Ok", value.c_str());
    return ::testing::internal::GetCapturedStdout();
}

TEST(RequesterConsole, BodyWithoutConversionsShowsUnchanged)
{
    ::testing::internal::CaptureStdout();
    ULONG answer = DisplayRequester(0, "Kein Text vorhanden zum Übersetzen !", "_Ok");
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, std::string(kFallback) + "Kein Text vorhanden zum Übersetzen !\n");
    EXPECT_EQ(answer, 0u);
}

TEST(RequesterConsole, ErrorFormatWithTwoTexts)
{
    ::testing::internal::CaptureStdout();
    DisplayRequester(0, "FEHLER:\n%s\n\n%s", "_Ok", "eins", "zwei");
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, std::string(kFallback) + "FEHLER:\neins\n\nzwei\n");
}

struct CutCase {
    const char *name;
    std::string body;  // the formatted body
    std::string shown; // what the 1024-byte buffer keeps of it
};
PRINTS_AS_CASE_NAME(CutCase)

std::string A(size_t n) { return std::string(n, 'a'); }

// "ä" is 2 bytes, "€" 3, "😀" 4.
const CutCase kCuts[] = {
    {"OneByte", "x", "x"},
    {"Empty", "", ""},
    {"Ascii1023ExactlyFull", A(1023), A(1023)},
    {"Ascii1024OneOver", A(1024), A(1023)},
    {"AsciiFarOver", A(5000), A(1023)},
    {"TwoByteEndsExactlyAtLimit", A(1021) + "ä", A(1021) + "ä"},
    {"TwoByteEndsAtLimitMoreFollows", A(1021) + "äbbb", A(1021) + "ä"},
    {"TwoByteAcrossLimit", A(1022) + "ä", A(1022)},
    {"ThreeByteEndsExactlyAtLimit", A(1020) + "€x", A(1020) + "€"},
    {"ThreeByteOneByteIn", A(1022) + "€", A(1022)},
    {"ThreeByteTwoBytesIn", A(1021) + "€", A(1021)},
    {"FourByteEndsExactlyAtLimit", A(1019) + "😀x", A(1019) + "😀"},
    {"FourByteThreeBytesIn", A(1020) + "😀", A(1020)},
    {"FourByteOneByteIn", A(1022) + "😀", A(1022)},
    {"AllTwoByteOddLimit", [] { std::string s; for (int i = 0; i < 600; i++) s += "ö"; return s; }(),
     [] { std::string s; for (int i = 0; i < 511; i++) s += "ö"; return s; }()},
};

class RequesterCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(RequesterCut, BodyCutBeforeTheFirstCharacterThatDoesNotFit)
{
    const CutCase &c = GetParam();
    ULONG answer = 1;
    std::string out = Shown(answer, "%s", c.body);
    EXPECT_EQ(out, std::string(kFallback) + c.shown + "\n")
        << c.name << ": printed " << out.size() << " bytes";
    EXPECT_EQ(answer, 0u) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Edges, RequesterCut, ::testing::ValuesIn(kCuts), CaseName());

// The cut counts the formatted body, not the format or the value.
TEST(RequesterConsole, CutAppliesToTheFormattedBody)
{
    ULONG answer;
    std::string reply = A(1020) + "ä";                 // fits alone
    std::string out = Shown(answer, "FEHLER:\n%s", reply); // 8 bytes more
    EXPECT_EQ(out, std::string(kFallback) + "FEHLER:\n" + A(1015) + "\n");
}

} // namespace
