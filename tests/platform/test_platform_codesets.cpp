// codesets.library over iconv: lookups and conversions.
#include "platform/codesets.h"
#include "support/cases.h"

#include <gtest/gtest.h>

#include <iconv.h>
#include <string>
#include <vector>

namespace {

// Checks codeset lookup and conversion against fixed texts and against glibc's own iconv decoder.
// Table rows run through one parameterised test that looks up both codesets, converts, and
// compares bytes, length and terminator. Further tests cover lookup identity and fallback, calls
// with a tag left out, and a sweep of short byte sequences. Returned strings are read first and
// then handed to CodesetsFreeA.
struct ConvCase {
    const char *name;
    const char *from;
    const char *to;
    // Passed by c_str() without CSA_SourceLen, so a row's text must not contain a zero byte.
    std::string in;
    // True when a string comes back, even with characters replaced: the row with two unconvertible
    // characters turns 10 bytes into 5, one question mark for each character, not for each byte.
    bool ok;
    std::string out;
};
PRINTS_AS_CASE_NAME(ConvCase)

const ConvCase kConvCases[] = {
    {"utf8_to_latin1", "UTF-8", "ISO-8859-1", "\xc3\x9c" "bersetzen \xc3\xa4\xc3\xb6\xc3\x9f", true,
     "\xdc" "bersetzen \xe4\xf6\xdf"},
    {"latin1_to_utf8", "ISO-8859-1", "UTF-8", "Gr\xfc\xdf" "e", true, "Gr\xc3\xbc\xc3\x9f" "e"},
    {"unconvertible_becomes_question_mark", "UTF-8", "ISO-8859-1",
     "a\xe2\x82\xac" "b\xf0\x9f\x98\x80" "c", true, "a?b?c"},
    {"euro_fits_latin9", "UTF-8", "ISO-8859-15", "\xe2\x82\xac", true, "\xa4"},
    {"empty_text", "UTF-8", "ISO-8859-1", "", true, ""},
    {"invalid_utf8_fails", "UTF-8", "ISO-8859-1", "ab\xc3(", false, ""},
    {"cut_off_sequence_fails", "UTF-8", "ISO-8859-1", "ab\xe2\x82", false, ""},
    {"lone_continuation_fails", "UTF-8", "UTF-8", "\x80", false, ""},
};

class Convert : public ::testing::TestWithParam<ConvCase> {};

TEST_P(Convert, Table)
{
    const ConvCase &c = GetParam();
    // With the fallback off, an unknown name gives null and stops the test here; otherwise the row
    // would run with the default codeset instead.
    codeset *src = CodesetsFind(c.from, CSA_FallbackToDefault, FALSE, TAG_DONE);
    codeset *dst = CodesetsFind(c.to, CSA_FallbackToDefault, FALSE, TAG_DONE);
    ASSERT_NE(src, nullptr) << c.from;
    ASSERT_NE(dst, nullptr) << c.to;
    // A length no row produces, so the 0 expected after a failure must have been written by the
    // call.
    ULONG len = 12345;
    STRPTR r = CodesetsConvertStr(CSA_SourceCodeset, src, CSA_DestCodeset, dst, CSA_Source,
                                  c.in.c_str(), CSA_DestLenPtr, &len, TAG_DONE);
    ASSERT_EQ(r != nullptr, c.ok) << c.name;
    if (r) {
        EXPECT_EQ(std::string(r, len), c.out) << c.name;
        // The terminator is not counted in len. For the empty text, len is 0 and r[0] is the
        // terminator.
        EXPECT_EQ(r[len], '\0') << c.name;
    } else {
        EXPECT_EQ(len, 0u) << c.name;
    }
    // Rows that fail arrive here with r null.
    CodesetsFreeA(r, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Texts, Convert, ::testing::ValuesIn(kConvCases), CaseName());

TEST(Codesets, DefaultIsUtf8AndObjectsAreCached)
{
    codeset *def = CodesetsFindA(nullptr, nullptr);
    ASSERT_NE(def, nullptr);
    EXPECT_STREQ(def->name, "UTF-8");
    // Comparing pointers shows that the case of the name doesn't matter and that no second object
    // is made.
    EXPECT_EQ(CodesetsFind("utf-8", CSA_FallbackToDefault, FALSE, TAG_DONE), def);
    codeset *latin = CodesetsFind("iso-8859-1", TAG_DONE);
    EXPECT_EQ(CodesetsFind("ISO-8859-1", TAG_DONE), latin) << "one object a character set";
    // Without this, the check above would also pass if both Latin-1 lookups had fallen back to the
    // default.
    EXPECT_NE(latin, def);
    EXPECT_EQ(CodesetsFind("no-such-charset", CSA_FallbackToDefault, FALSE, TAG_DONE), nullptr);
    EXPECT_EQ(CodesetsFind("no-such-charset", TAG_DONE), def) << "falls back by default";
}

TEST(Codesets, MissingTagsAndSourceLength)
{
    codeset *utf8 = CodesetsFindA(nullptr, nullptr);
    codeset *latin = CodesetsFind("ISO-8859-1", TAG_DONE);
    ULONG len = 7;
    EXPECT_EQ(CodesetsConvertStr(CSA_DestCodeset, latin, CSA_Source, "x", CSA_DestLenPtr, &len,
                                 TAG_DONE),
              nullptr);
    EXPECT_EQ(len, 0u);
    EXPECT_EQ(CodesetsConvertStr(CSA_SourceCodeset, utf8, CSA_Source, "x", TAG_DONE), nullptr);
    EXPECT_EQ(CodesetsConvertStr(CSA_SourceCodeset, utf8, CSA_DestCodeset, latin, CSA_Source,
                                 nullptr, TAG_DONE),
              nullptr);
    // CSA_SourceLen bounds the source; an embedded zero is converted too.
    const char text[] = "ab\0c\xc3\xa4zz";
    // Six bytes take in a, b, the zero, c and the two-byte ä, but not "zz". The ä shrinks to one
    // byte, so five come out.
    STRPTR r = CodesetsConvertStr(CSA_SourceCodeset, utf8, CSA_DestCodeset, latin, CSA_Source,
                                  text, CSA_SourceLen, 6, CSA_DestLenPtr, &len, TAG_DONE);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::string(r, len), std::string("ab\0c\xe4", 5));
    CodesetsFreeA(r, nullptr);
    CodesetsFreeA(nullptr, nullptr);
}

// From UTF-8 to UTF-8 nothing is converted, only checked: it accepts and
// refuses exactly what glibc's own decoder does, at every boundary of the
// encoding (all one- and two-byte sequences; the three- and four-byte
// ones around each lead byte's limits).
bool GlibcAccepts(const std::string &in)
{
    // UTF-32 can hold whatever UTF-8 decodes to, so a failure comes from the input; naming the
    // byte order keeps iconv from adding a byte order mark.
    iconv_t cd = iconv_open("UTF-32LE", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    // One input byte yields at most one four-byte unit, so the output can't run out of room.
    std::vector<char> out(in.size() * 4 + 4);
    char *ip = const_cast<char *>(in.data()), *op = out.data();
    size_t left = in.size(), room = out.size();
    // iconv returns -1 for a cut-off sequence as well as for an invalid one.
    bool ok = iconv(cd, &ip, &left, &op, &room) != static_cast<size_t>(-1) && left == 0;
    iconv_close(cd);
    return ok;
}

TEST(Codesets, Utf8ToUtf8AgreesWithGlibcsDecoder)
{
    codeset *utf8 = CodesetsFind("UTF-8", TAG_DONE);
    codeset *alias = CodesetsFind("utf8", CSA_FallbackToDefault, FALSE, TAG_DONE);
    ASSERT_NE(alias, nullptr) << "glibc's other name of UTF-8";
    std::vector<std::string> inputs;
    for (int a = 0; a < 256; a++) {
        inputs.push_back(std::string(1, static_cast<char>(a)));
        for (int b = 0; b < 256; b++)
            inputs.push_back({static_cast<char>(a), static_cast<char>(b)});
    }
    // Continuation bytes run from 0x80 to 0xbf; these are both ends, their outer neighbours and
    // zero.
    const unsigned char trails[] = {0x00, 0x7f, 0x80, 0xbf, 0xc0};
    // The second byte's range spans the tighter limits too, such as 0xa0 upwards after 0xe0 and up
    // to 0x8f after 0xf4.
    for (int lead = 0xe0; lead <= 0xff; lead++)
        for (int b = 0x70; b <= 0xc5; b++)
            for (unsigned char c : trails) {
                inputs.push_back({static_cast<char>(lead), static_cast<char>(b), static_cast<char>(c)});
                for (unsigned char d : trails)
                    inputs.push_back({static_cast<char>(lead), static_cast<char>(b), static_cast<char>(c),
                                      static_cast<char>(d)});
            }
    size_t accepted = 0;
    for (const std::string &in : inputs) {
        const bool want = GlibcAccepts(in);
        accepted += want;
        for (codeset *to : {utf8, alias}) {
            ULONG len = 99;
            STRPTR r = CodesetsConvertStr(CSA_SourceCodeset, utf8, CSA_DestCodeset, to, CSA_Source,
                                          in.data(), CSA_SourceLen, in.size(), CSA_DestLenPtr, &len,
                                          TAG_DONE);
            // The bytes are listed in decimal: 0xc3 shows as 195.
            std::string hex;
            for (unsigned char ch : in)
                hex += " " + std::to_string(ch);
            ASSERT_EQ(r != nullptr, want) << "bytes" << hex;
            if (r)
                EXPECT_EQ(std::string(r, len), in) << "bytes" << hex;
            else
                EXPECT_EQ(len, 0u);
            CodesetsFreeA(r, nullptr);
        }
    }
    // Guards against a run in which both sides refuse everything and so agree; the ASCII pairs
    // alone give 16384 accepted inputs.
    EXPECT_GT(accepted, 1000u) << "the table holds well-formed sequences too";
}

} // namespace
