// The settings of a start, run in-process as a table of starts: the key
// from ENVARC:AUTH_KEY and what replaces it, the debug keyword, the layout,
// SERVER, the tooltype-only settings, and the end each start chooses.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <unistd.h>

#include "app/settings.h"
#include "platform/dos.h"
#include "platform/workbench.h"
#include "support/cases.h"
#include "support/tempenv.h"
#include "support/texts.h"

namespace {

enum StartKind { SHELL, DESKTOP };

struct StartCase {
    const char *name;
    // The start.
    const char *envKey; // content of ENVARC:AUTH_KEY, null: no such variable
    StartKind kind;
    std::string line;   // shell start: the argument line
    const char *icon;   // content of tolkara.info in ENVARC:, null: no icon
    // What it must give.
    std::string key;
    LONG debug;
    bool horiz;
    StartEnd end;
    std::string server = "";
    std::string hidden = "";
    std::string deflang = "";
    bool serverTooLong = false; // SERVER did not fit: refused, not cut
    bool keyTooLong = false;    // the key did not fit: refused, not cut
};
PRINTS_AS_CASE_NAME(StartCase)

const std::string k39(39, 'k');
const std::string k40 = k39 + "X";
const std::string s255 = "http://127.0.0.1:8080/" + std::string(255 - 22, 'p');
const std::string h199(199, 'h');
const std::string d29(29, 'd');

// Icons are built per case where they hold long values.
const std::string iconKey40 = "AUTH_KEY=" + k40 + "\n";
const std::string iconKey39Blanks = "AUTH_KEY=" + k39 + "  \t\n";
const std::string envKey39Blanks = k39 + " \t \r\n";
const std::string envKey40Line = k40 + "\n";
const std::string envKey2000 = std::string(2000, 'k') + "\n";
const std::string iconEdges = "HIDDEN_LANGUAGES=" + h199 + "Z\nDEFAULT_LANGUAGE=" + d29 +
                              "Z\nSERVER=" + s255 + "Z\n";
const std::string iconFull = "HIDDEN_LANGUAGES=" + h199 + "\nDEFAULT_LANGUAGE=" + d29 + "\n";

const StartCase kCases[] = {
    // The key and its precedence.
    {"EnvKeyOnly", "envkey\n", SHELL, "", nullptr, "envkey", 0, false, END_WINDOW_RUN},
    {"NoKeyAnywhere", nullptr, SHELL, "", nullptr, "", 0, false, END_MISSING_KEY},
    {"EnvKeyOneChar", "k", SHELL, "", nullptr, "k", 0, false, END_WINDOW_RUN},
    {"EnvKey39Kept", k39.c_str(), SHELL, "", nullptr, k39, 0, false, END_WINDOW_RUN},
    // A key that does not fit is refused, never cut: the window opens and
    // its requests say why nothing is sent.  Blanks after a key are no
    // part of it.
    {"EnvKey40Refused", k40.c_str(), SHELL, "", nullptr, "", 0, false, END_WINDOW_RUN, "", "", "",
     false, true},
    {"EnvKey40WithLineBreakRefused", envKey40Line.c_str(), SHELL, "", nullptr, "", 0, false,
     END_WINDOW_RUN, "", "", "", false, true},
    {"EnvKeyOfAFullBufferRefused", envKey2000.c_str(), DESKTOP, "", nullptr, "", 0, false,
     END_WINDOW_RUN, "", "", "", false, true},
    {"EnvKey39WithBlanksKept", envKey39Blanks.c_str(), SHELL, "", nullptr, k39, 0, false,
     END_WINDOW_RUN},
    {"ArgReplacesARefusedEnvKey", k40.c_str(), SHELL, "AUTH_KEY=argkey", nullptr, "argkey", 0, false,
     END_WINDOW_RUN},
    {"CountWithARefusedKey", k40.c_str(), SHELL, "COUNT", nullptr, "", 0, false, END_USAGE_QUERY, "",
     "", "", false, true},
    {"ArgReplacesEnv", "envkey", SHELL, "AUTH_KEY=argkey", nullptr, "argkey", 0, false, END_WINDOW_RUN},
    {"ArgKeywordAnyCase", "envkey", SHELL, "auth_key argkey", nullptr, "argkey", 0, false, END_WINDOW_RUN},
    {"ArgWithoutEnv", nullptr, SHELL, "AUTH_KEY=argkey", nullptr, "argkey", 0, false, END_WINDOW_RUN},
    {"EmptyArgEmptiesKey", "envkey", SHELL, "AUTH_KEY=\"\"", nullptr, "", 0, false, END_MISSING_KEY},
    // What each form of an empty value does (the lines as the program gets
    // them from a shell: bash passes AUTH_KEY="" on as AUTH_KEY=).
    {"ArgEqualsNothing", "envkey", SHELL, "AUTH_KEY=", nullptr, "", 0, false, END_MISSING_KEY},
    {"ArgEmptyQuotedWord", "envkey", SHELL, "AUTH_KEY \"\"", nullptr, "", 0, false, END_MISSING_KEY},
    {"ArgQuotesKeptByTheShellAreTheKey", "envkey", SHELL, "AUTH_KEY=\"*\"*\"\"", nullptr, "\"\"", 0,
     false, END_WINDOW_RUN},
    {"ToolTypeQuotesAreTheKey", "envkey", DESKTOP, "", "AUTH_KEY=\"\"\n", "\"\"", 0, false,
     END_WINDOW_RUN},
    {"EnvKeyWithCrlf", "envkey\r\n", SHELL, "", nullptr, "envkey", 0, false, END_WINDOW_RUN},
    {"ArgKey40Refused", "envkey", SHELL, "AUTH_KEY=" + k40, nullptr, "", 0, false, END_WINDOW_RUN,
     "", "", "", false, true},
    {"ArgKey39WithBlanksKept", nullptr, SHELL, "AUTH_KEY=\"" + k39 + "  \"", nullptr, k39 + "", 0,
     false, END_WINDOW_RUN},
    {"ToolTypeReplacesEnv", "envkey", DESKTOP, "", "AUTH_KEY=ttkey\n", "ttkey", 0, false, END_WINDOW_RUN},
    {"EmptyToolTypeEmptiesKey", "envkey", DESKTOP, "", "AUTH_KEY=\n", "", 0, false, END_MISSING_KEY},
    {"ToolTypeKey40Refused", "envkey", DESKTOP, "", iconKey40.c_str(), "", 0, false, END_WINDOW_RUN,
     "", "", "", false, true},
    {"ToolTypeKey39WithBlanksKept", nullptr, DESKTOP, "", iconKey39Blanks.c_str(), k39, 0, false,
     END_WINDOW_RUN},
    {"DisabledToolTypesIgnored", "envkey", DESKTOP, "",
     "(AUTH_KEY=ttkey)\n(DEBUG=JSON)\n(LAYOUT=HORIZ)\n(HIDDEN_LANGUAGES=DE)\n", "envkey", 0, false,
     END_WINDOW_RUN},
    {"DesktopWithoutIcon", "envkey", DESKTOP, "", nullptr, "envkey", 0, false, END_WINDOW_RUN},
    {"ShellStartNeverReadsIcon", "envkey", SHELL, "",
     "AUTH_KEY=ttkey\nDEBUG=JSON\nLAYOUT=HORIZ\nHIDDEN_LANGUAGES=DE\nDEFAULT_LANGUAGE=FR\n"
     "SERVER=http://tt\n",
     "envkey", 0, false, END_WINDOW_RUN},
    {"DesktopNeverReadsArgLine", "envkey", DESKTOP, "AUTH_KEY=argkey DEBUG=JSON COUNT", nullptr,
     "envkey", 0, false, END_WINDOW_RUN},

    // The debug keyword: one whole word, any case.
    {"DebugJsonLowerCase", "envkey", SHELL, "DEBUG=json", nullptr, "envkey", DEBUG_JSON, false, END_WINDOW_RUN},
    {"DebugTranslateMixedCase", "envkey", SHELL, "DEBUG=TrAnSlAtE", nullptr, "envkey", DEBUG_TRANSLATE,
     false, END_WINDOW_RUN},
    {"DebugLang", "envkey", SHELL, "DEBUG LANG", nullptr, "envkey", DEBUG_LANG, false, END_WINDOW_RUN},
    {"DebugJoinedKeywordsSetNothing", "envkey", SHELL, "DEBUG=JSON,LANG", nullptr, "envkey", 0, false,
     END_WINDOW_RUN},
    {"DebugExtendedKeywordSetsNothing", "envkey", SHELL, "DEBUG=JSONX", nullptr, "envkey", 0, false,
     END_WINDOW_RUN},
    {"DebugShortenedKeywordSetsNothing", "envkey", SHELL, "DEBUG=TRANS", nullptr, "envkey", 0, false,
     END_WINDOW_RUN},
    {"DebugToolTypeOnDesktop", "envkey", DESKTOP, "", "DEBUG=Lang\n", "envkey", DEBUG_LANG, false,
     END_WINDOW_RUN},
    {"DebugToolTypeJoinedSetsNothing", "envkey", DESKTOP, "", "DEBUG=JSON,LANG\n", "envkey", 0, false,
     END_WINDOW_RUN},

    // The layout: the first five letters against "HORIZ", any case.
    {"LayoutHorizontalCutTo9StillHoriz", "envkey", SHELL, "LAYOUT=horizontal", nullptr, "envkey", 0, true,
     END_WINDOW_RUN},
    {"LayoutHorizExactly", "envkey", SHELL, "LAYOUT=HoRiZ", nullptr, "envkey", 0, true, END_WINDOW_RUN},
    {"LayoutHorIsTooShort", "envkey", SHELL, "LAYOUT=HOR", nullptr, "envkey", 0, false, END_WINDOW_RUN},
    {"LayoutOtherWord", "envkey", SHELL, "LAYOUT=vertical", nullptr, "envkey", 0, false, END_WINDOW_RUN},
    {"LayoutToolType", "envkey", DESKTOP, "", "LAYOUT=Horizontal\n", "envkey", 0, true, END_WINDOW_RUN},
    {"LayoutEmptyToolType", "envkey", DESKTOP, "", "LAYOUT=\n", "envkey", 0, false, END_WINDOW_RUN},

    // COUNT wins over everything, key or not.
    {"CountWithoutKey", nullptr, SHELL, "COUNT", nullptr, "", 0, false, END_USAGE_QUERY},
    {"CountWithKey", "envkey", SHELL, "count", nullptr, "envkey", 0, false, END_USAGE_QUERY},
    {"CountWithEmptyArgKey", "envkey", SHELL, "COUNT AUTH_KEY=\"\"", nullptr, "", 0, false, END_USAGE_QUERY},

    // A line that fails to parse takes over nothing and reports nothing.
    {"UnknownKeywordTakesNothing", "envkey", SHELL, "AUTH_KEY=argkey DEBUG=JSON LAYOUT=HORIZ BOGUS=1",
     nullptr, "envkey", 0, false, END_WINDOW_RUN},
    {"UnknownKeywordNoKey", nullptr, SHELL, "AUTH_KEY=argkey BOGUS", nullptr, "", 0, false, END_MISSING_KEY},
    {"KeywordWithoutValue", "envkey", SHELL, "DEBUG=JSON LAYOUT", nullptr, "envkey", 0, false, END_WINDOW_RUN},
    {"FailedParseDropsCount", nullptr, SHELL, "COUNT BOGUS", nullptr, "", 0, false, END_MISSING_KEY},

    // SERVER: argument on a shell start, tooltype on a desktop start.
    {"ServerArg", "envkey", SHELL, "SERVER=http://127.0.0.1:8080", nullptr, "envkey", 0, false,
     END_WINDOW_RUN, "http://127.0.0.1:8080"},
    {"ServerArg255Kept", "envkey", SHELL, "SERVER=" + s255, nullptr, "envkey", 0, false, END_WINDOW_RUN,
     s255},
    {"ServerArg256Refused", "envkey", SHELL, "SERVER=" + s255 + "Z", nullptr, "envkey", 0, false,
     END_WINDOW_RUN, "", "", "", true},
    {"ServerToolType", "envkey", DESKTOP, "", "SERVER=http://localhost:9\n", "envkey", 0, false,
     END_WINDOW_RUN, "http://localhost:9"},
    {"NoServerStaysEmpty", "abc:fx", SHELL, "", nullptr, "abc:fx", 0, false, END_WINDOW_RUN, ""},

    // The tooltype-only settings, stored as typed and cut to their buffers
    // (SERVER is never cut).
    {"LanguagesStoredAsTyped", "envkey", DESKTOP, "",
     "HIDDEN_LANGUAGES=de, EN-gb\nDEFAULT_LANGUAGE=Deutsch\n", "envkey", 0, false, END_WINDOW_RUN, "",
     "de, EN-gb", "Deutsch"},
    {"LanguagesExactlyFull", "envkey", DESKTOP, "", iconFull.c_str(), "envkey", 0, false, END_WINDOW_RUN,
     "", h199, d29},
    {"LongValuesCutButServerRefused", "envkey", DESKTOP, "", iconEdges.c_str(), "envkey", 0, false,
     END_WINDOW_RUN, "", h199, d29, true},
};

// A start case of either table: it begins and ends with the settings and
// the argument line as the program finds them at its start, in a settings
// tree of its own.
// Reads the settings as a start of the given kind: from the desktop with
// the program's own entry followed by the given words, from the shell with
// the argument line set before (SetArgStr).
void ReadStartOf(StartState &st, StartKind kind, std::vector<std::string> words = {})
{
    char name[] = "tolkara";
    std::vector<WBArg> args = {{GetProgramDir(), name}};
    for (std::string &w : words)
        args.push_back({0, &w[0]});
    struct WBStartup msg = {static_cast<LONG>(args.size()), args.data()};
    char *shellArgv[] = {name, nullptr};
    if (kind == DESKTOP)
        ReadSettings(st, 0, reinterpret_cast<char **>(&msg));
    else
        ReadSettings(st, 1, shellArgv);
}

template <typename Case>
class FreshStart : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override { ResetSettings(); }
    void TearDown() override
    {
        SetArgStr("\n");
        ResetSettings();
    }
    TempEnv env_;
};

class StartTest : public FreshStart<StartCase> {};

TEST_P(StartTest, Settings)
{
    const StartCase &c = GetParam();
    if (c.envKey)
        env_.WriteFile(env_.ConfigDir() + "/AUTH_KEY", c.envKey);
    if (c.icon)
        env_.WriteFile(env_.ConfigDir() + "/tolkara.info", c.icon);
    SetArgStr((c.line + "\n").c_str());

    StartState st;
    ReadStartOf(st, c.kind);

    EXPECT_EQ(std::string(gb_AuthKey), c.key) << c.name;
    EXPECT_EQ(gb_Debug, c.debug) << c.name;
    EXPECT_EQ(LayoutIsHoriz(st), c.horiz) << c.name;
    EXPECT_EQ(ChooseEnd(st), c.end) << c.name;
    EXPECT_EQ(std::string(gb_Server), c.server) << c.name;
    EXPECT_EQ(gb_ServerTooLong, c.serverTooLong) << c.name;
    EXPECT_EQ(gb_AuthKeyTooLong, c.keyTooLong) << c.name;
    EXPECT_EQ(std::string(gb_hiddenlangtxt), c.hidden) << c.name;
    EXPECT_EQ(std::string(gb_defaultlangtxt), c.deflang) << c.name;
    ReleaseStart(st);
}

INSTANTIATE_TEST_SUITE_P(Starts, StartTest, ::testing::ValuesIn(kCases), CaseName());

// What a start asks to translate at once: SELECTION and TEXT on the command
// line, a further argument SELECTION on a desktop start (the desktop entry's
// action).  The end stays the one the key decides; COUNT still wins.
struct StartTextCase {
    const char *name;
    StartKind kind;
    std::string line;                   // shell start: the argument line
    std::vector<const char *> desktop;  // desktop start: the arguments after the program
    bool selection;
    const char *text; // gb_StartText, or null
    StartEnd end;
};
PRINTS_AS_CASE_NAME(StartTextCase)

const StartTextCase kStartTexts[] = {
    {"NothingAsked", SHELL, "", {}, false, nullptr, END_WINDOW_RUN},
    {"SelectionSwitch", SHELL, "selection", {}, true, nullptr, END_WINDOW_RUN},
    {"TextKeyword", SHELL, "TEXT=\"Hallo Welt\"", {}, false, "Hallo Welt", END_WINDOW_RUN},
    {"TextAsNextWord", SHELL, "text \"zwei*NZeilen\"", {}, false, "zwei\nZeilen", END_WINDOW_RUN},
    {"EmptyText", SHELL, "TEXT=", {}, false, "", END_WINDOW_RUN},
    {"Both", SHELL, "SELECTION TEXT=x", {}, true, "x", END_WINDOW_RUN},
    {"TextWithoutValueTakesNothing", SHELL, "SELECTION TEXT", {}, false, nullptr, END_WINDOW_RUN},
    {"CountWinsOverSelection", SHELL, "COUNT SELECTION", {}, true, nullptr, END_USAGE_QUERY},
    {"DesktopAction", DESKTOP, "", {"SELECTION"}, true, nullptr, END_WINDOW_RUN},
    {"DesktopActionAnyCase", DESKTOP, "", {"other", "Selection"}, true, nullptr, END_WINDOW_RUN},
    {"DesktopIgnoresOtherWords", DESKTOP, "", {"TEXT=x"}, false, nullptr, END_WINDOW_RUN},
    {"DesktopNeverReadsArgLine", DESKTOP, "SELECTION TEXT=x", {}, false, nullptr, END_WINDOW_RUN},
};

class StartTextTest : public FreshStart<StartTextCase> {};

TEST_P(StartTextTest, TakesWhatTheStartAsks)
{
    const StartTextCase &c = GetParam();
    env_.WriteFile(env_.ConfigDir() + "/AUTH_KEY", "envkey");
    SetArgStr((c.line + "\n").c_str());

    StartState st;
    ReadStartOf(st, c.kind, std::vector<std::string>(c.desktop.begin(), c.desktop.end()));
    EXPECT_EQ(gb_StartSelection != 0, c.selection) << c.name;
    if (c.text)
        EXPECT_STREQ(gb_StartText, c.text) << c.name;
    else
        EXPECT_EQ(gb_StartText, nullptr) << c.name;
    EXPECT_EQ(ChooseEnd(st), c.end) << c.name;
    ReleaseStart(st);
}

INSTANTIATE_TEST_SUITE_P(Starts, StartTextTest, ::testing::ValuesIn(kStartTexts), CaseName());

// The request's choices of a shell start (FROM, TO, FORMALITY, GLOSSARY)
// and PRINT, which chooses its own end after COUNT; a glossary name
// longer than the buffer is refused whole, never cut into another name.
struct ChoiceCase {
    const char *name;
    std::string line;
    const char *from, *to, *formality;
    std::string glossary;
    bool glossaryTooLong;
    StartEnd end;
};
PRINTS_AS_CASE_NAME(ChoiceCase)

const std::string g1024(1024, 'g');

const ChoiceCase kChoices[] = {
    {"NoneGiven", "", "", "", "", "", false, END_WINDOW_RUN},
    {"AllGiven", "FROM=de TO=EN-GB FORMALITY=prefer_less GLOSSARY=Technik", "de", "EN-GB",
     "prefer_less", "Technik", false, END_WINDOW_RUN},
    {"KeywordsAnyCase", "to fr from en", "en", "fr", "", "", false, END_WINDOW_RUN},
    {"PrintChoosesItsEnd", "PRINT TEXT=x", "", "", "", "", false, END_PRINT},
    {"CountWinsOverPrint", "PRINT COUNT", "", "", "", "", false, END_USAGE_QUERY},
    {"GlossaryOf1024Kept", "GLOSSARY=" + g1024, "", "", "", g1024, false, END_WINDOW_RUN},
    {"GlossaryOf1025Refused", "GLOSSARY=" + g1024 + "x", "", "", "", "", true, END_WINDOW_RUN},
};

class ChoiceTest : public FreshStart<ChoiceCase> {};

TEST_P(ChoiceTest, TakesTheChoices)
{
    const ChoiceCase &c = GetParam();
    env_.WriteFile(env_.ConfigDir() + "/AUTH_KEY", "envkey");
    SetArgStr((c.line + "\n").c_str());
    StartState st;
    ReadStartOf(st, SHELL, {});
    EXPECT_STREQ(gb_FromLang, c.from) << c.name;
    EXPECT_STREQ(gb_ToLang, c.to) << c.name;
    EXPECT_STREQ(gb_Formality, c.formality) << c.name;
    EXPECT_EQ(std::string(gb_Glossary), c.glossary) << c.name;
    EXPECT_EQ(gb_GlossaryTooLong, c.glossaryTooLong) << c.name;
    EXPECT_EQ(ChooseEnd(st), c.end) << c.name;
    ReleaseStart(st);
}

INSTANTIATE_TEST_SUITE_P(Starts, ChoiceTest, ::testing::ValuesIn(kChoices), CaseName());

// The whole of main for the one end that needs neither the service nor a
// window: a shell start without a key prints the message and ends with 20.
const std::string kMissingKeyLine = std::string(kMissingKeyText) + "\n";

TEST(MainTest, ShellStartWithoutKeyPrintsMessageAndEndsWith20)
{
    for (const char *line : {"", "DEBUG=JSON", "AUTH_KEY=\"\"", "NOSUCH=1"}) {
        TempEnv env;
        ResetSettings();
        SetArgStr((std::string(line) + "\n").c_str());
        char name[] = "tolkara";
        char *argv[] = {name, nullptr};
        ::testing::internal::CaptureStdout();
        int rc = AmigaMain(1, argv);
        std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(rc, 20) << "line: " << line;
        EXPECT_EQ(out, kMissingKeyLine + MissingKeyHint(env.ConfigDir())) << "line: " << line;
    }
    SetArgStr("\n");
    ResetSettings();
}

// main makes the program's folder current for the start and goes back.
TEST(MainTest, CurrentFolderRestored)
{
    TempEnv env;
    char saved[4096], before[4096], after[4096];
    ASSERT_TRUE(getcwd(saved, sizeof saved));
    // A folder that is surely not the program's.
    ASSERT_EQ(chdir(env.Root().c_str()), 0);
    ASSERT_TRUE(getcwd(before, sizeof before));
    ResetSettings();
    SetArgStr("\n");
    char name[] = "tolkara";
    char *argv[] = {name, nullptr};
    ::testing::internal::CaptureStdout();
    AmigaMain(1, argv);
    ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(getcwd(after, sizeof after));
    EXPECT_STREQ(before, after);
    ASSERT_EQ(chdir(saved), 0);
    ResetSettings();
}

} // namespace

namespace {

std::string ReadSource(const std::string &rel)
{
    return TempEnv::ReadFile(std::string(TOLKARA_SOURCE_DIR) + "/" + rel);
}

// Runs a desktop start with the given icon text and the key "envkey" in
// ENVARC:AUTH_KEY.
StartState DesktopStart(TempEnv &env, const std::string &icon)
{
    ResetSettings();
    env.WriteFile(env.ConfigDir() + "/AUTH_KEY", "envkey\n");
    env.WriteFile(env.ConfigDir() + "/tolkara.info", icon);
    StartState st;
    ReadStartOf(st, DESKTOP);
    return st;
}

// The template icon that is installed for users has every tooltype
// switched off, so copying it changes nothing until one is switched on.
TEST(ShippedIconTest, EveryToolTypeIsSwitchedOff)
{
    std::string icon = ReadSource("packaging/tolkara.info");
    ASSERT_FALSE(icon.empty());
    for (const char *tt : {"AUTH_KEY", "SERVER", "LAYOUT", "DEBUG", "HIDDEN_LANGUAGES",
                           "DEFAULT_LANGUAGE"})
        EXPECT_NE(icon.find(std::string("\n(") + tt + "="), std::string::npos) << tt;

    TempEnv env;
    StartState st = DesktopStart(env, icon);
    EXPECT_STREQ(gb_AuthKey, "envkey");
    EXPECT_EQ(gb_Debug, 0);
    EXPECT_FALSE(LayoutIsHoriz(st));
    EXPECT_STREQ(gb_Server, "");
    EXPECT_STREQ(gb_hiddenlangtxt, "");
    EXPECT_STREQ(gb_defaultlangtxt, "");
    ReleaseStart(st);
    ResetSettings();
}

// Removing the parentheses switches each example value on as it reads.
TEST(ShippedIconTest, ExamplesWorkWhenSwitchedOn)
{
    std::string icon = ReadSource("packaging/tolkara.info"), on;
    size_t pos = 0;
    while (pos < icon.size()) {
        size_t end = icon.find('\n', pos);
        std::string line = icon.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        if (line.size() > 2 && line.front() == '(' && line.back() == ')')
            line = line.substr(1, line.size() - 2);
        on += line + "\n";
        pos = end == std::string::npos ? icon.size() : end + 1;
    }
    TempEnv env;
    StartState st = DesktopStart(env, on);
    EXPECT_STRNE(gb_AuthKey, "envkey");
    EXPECT_NE(gb_AuthKey[0], '\0');
    EXPECT_EQ(gb_Debug, DEBUG_LANG);
    EXPECT_TRUE(LayoutIsHoriz(st));
    EXPECT_STRNE(gb_Server, "");
    EXPECT_STRNE(gb_hiddenlangtxt, "");
    EXPECT_STRNE(gb_defaultlangtxt, "");
    ReleaseStart(st);
    ResetSettings();
}

} // namespace
