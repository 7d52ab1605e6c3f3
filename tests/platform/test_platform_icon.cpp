// icon.library: NAME.info tooltypes and where the file is looked for.
#include "platform/icon.h"
#include "support/tempenv.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace {

const char kIcon[] =
    "# Tolkara's tooltypes\n"
    "AUTH_KEY=abc:fx\r\n"
    "\n"
    "(DEBUG=JSON)\n"
    "layout=horizontal\n"
    "DONOTWAIT\n"
    "HIDDEN_LANGUAGES=EN-GB|PT-PT\n"
    "EMPTY=\n"
    "AUTH_KEY=second\n"
    "SERVER=http://h/?a=b";

struct ToolCase {
    const char *name;
    const char *found; // null: not held
};

const ToolCase kToolCases[] = {
    {"AUTH_KEY", "abc:fx"},       // first one wins, CR of a CRLF file dropped
    {"auth_key", "abc:fx"},       // any case
    {"LAYOUT", "horizontal"},
    {"DONOTWAIT", ""},            // no '=': present, empty
    {"EMPTY", ""},
    {"HIDDEN_LANGUAGES", "EN-GB|PT-PT"},
    {"SERVER", "http://h/?a=b"},  // only the first '=' splits; last line without break
    {"DEBUG", nullptr},           // switched off by parentheses
    {"(DEBUG", nullptr},
    {"AUTH", nullptr},            // a prefix is no match
    {"AUTH_KEY=abc:fx", nullptr},
    {"# Tolkara's tooltypes", nullptr},
};

// The order of the members matters: cwd is built from env.Root(), and as members are destroyed in
// reverse, cwd goes before the TempEnv it was built from.
class Icon : public ::testing::Test {
protected:
    TempEnv env;
    ScopedCwd cwd{env.Root()};
};

TEST_F(Icon, ToolTypesTable)
{
    env.WriteFile(env.ConfigDir() + "/tolkara.info", kIcon);
    DiskObject *d = GetDiskObject("tolkara");
    ASSERT_NE(d, nullptr);
    for (const ToolCase &c : kToolCases) {
        STRPTR v = FindToolType(d->do_ToolTypes, c.name);
        // The three outcomes are kept apart so that an unexpected null is reported with its name.
        // Streaming a null char pointer is not allowed, hence the inner test of v.
        if (!c.found)
            EXPECT_EQ(v, nullptr) << c.name << " -> " << (v ? v : "");
        else if (v == nullptr)
            ADD_FAILURE() << c.name << " not found";
        else
            EXPECT_STREQ(v, c.found) << c.name;
    }
    // Comments and blank lines are not tooltypes; the switched-off one is.
    int n = 0;
    while (d->do_ToolTypes[n])
        n++;
    // Ten lines less the comment and the blank one leave 8. The second AUTH_KEY is counted
    // although a search stops at the first.
    EXPECT_EQ(n, 8);
    FreeDiskObject(d);
    FreeDiskObject(nullptr);
    EXPECT_EQ(FindToolType(nullptr, "X"), nullptr);
}

TEST_F(Icon, SettingsFolderFirstThenCurrentFolderAndFolderNamesAsGiven)
{
    env.WriteFile("tolkara.info", "FROM=current\n");
    DiskObject *d = GetDiskObject("tolkara");
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(FindToolType(d->do_ToolTypes, "FROM"), "current");
    FreeDiskObject(d);

    // The copy in the current folder still exists, so reading "settings" now proves the order of
    // the search and not just that the file is found.
    env.WriteFile(env.ConfigDir() + "/tolkara.info", "FROM=settings\n");
    d = GetDiskObject("tolkara");
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(FindToolType(d->do_ToolTypes, "FROM"), "settings");
    FreeDiskObject(d);

    d = GetDiskObject((env.Root() + "/tolkara").c_str());
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(FindToolType(d->do_ToolTypes, "FROM"), "current") << "a path is taken as it is";
    FreeDiskObject(d);

    EXPECT_EQ(GetDiskObject("missing"), nullptr);
    EXPECT_EQ(GetDiskObject(""), nullptr);
    EXPECT_EQ(GetDiskObject(nullptr), nullptr);
    // The name gets ".info" added, so "dir" leads to this folder. Linux lets a folder be opened
    // for reading, so a successful open alone does not prove an icon file.
    mkdir((env.Root() + "/dir.info").c_str(), 0700);
    EXPECT_EQ(GetDiskObject("dir"), nullptr) << "a folder is no icon";

    env.WriteFile("empty.info", "");
    d = GetDiskObject("empty");
    ASSERT_NE(d, nullptr);
    // An icon without tooltypes still has a list, holding only the null that ends it, so callers
    // can walk it without a check.
    EXPECT_EQ(d->do_ToolTypes[0], nullptr);
    FreeDiskObject(d);
}

} // namespace
