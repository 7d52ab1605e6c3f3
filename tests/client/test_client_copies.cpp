// Two running copies of the program at once: each has result files of its
// own in T:, removes them at its end, and the files of a copy that no
// longer runs are removed by the next one.
#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <string>
#include <vector>

#include "base/globals.h"
#include "client/mytranslate.h"
#include "platform/dos.h"
#include "platform/utility.h"
#include "support/fake_service.h"
#include "support/run_program.h"
#include "support/tempenv.h"
#include "support/wait.h"

namespace {

std::vector<std::string> FilesIn(const std::string &dir)
{
    std::vector<std::string> out;
    if (DIR *d = opendir(dir.c_str())) {
        while (struct dirent *e = readdir(d))
            if (e->d_name[0] != '.')
                out.push_back(e->d_name);
        closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The names in T: that are result files (not the copies' lock files).
std::vector<std::string> ResultFilesIn(const std::string &dir)
{
    std::vector<std::string> out;
    for (const std::string &n : FilesIn(dir))
        if (n.rfind("tolkara.", 0) != 0)
            out.push_back(n);
    return out;
}

void Plant(const char *name)
{
    BPTR f = Open(name, MODE_NEWFILE);
    ASSERT_NE(f, 0) << name;
    Write(f, "old", 3);
    Close(f);
}

// Waits until the fake has received a request.
bool Reached(FakeService &fake)
{
    return WaitUntil([&] { return !fake.Requests().empty(); });
}

RunOptions Count(const FakeService &fake, const char *key)
{
    RunOptions o;
    o.args = {"COUNT", "SERVER=" + fake.BaseUrl(), std::string("AUTH_KEY=") + key};
    o.unsetEnv = {"DISPLAY"};
    return o;
}

TEST(Copies, TwoCopiesAtOnceEachHaveTheirOwnResultFiles)
{
    TempEnv env;
    FakeService a, b;
    ASSERT_TRUE(a.Start());
    ASSERT_TRUE(b.Start());
    ASSERT_TRUE(b.SetReply("/v2/usage", "usage_limit_first"));
    ASSERT_TRUE(a.SetDelay(3000));
    ASSERT_TRUE(b.SetDelay(1500));

    // The first copy waits for its slow reply while the second one runs.
    Subprocess first, second;
    ASSERT_TRUE(first.Start(Count(a, "first-key:fx")));
    ASSERT_TRUE(Reached(a));
    ASSERT_TRUE(second.Start(Count(b, "second-key:fx")));
    ASSERT_TRUE(Reached(b));
    EXPECT_EQ(ResultFilesIn(env.TDir()), (std::vector<std::string>{"usage", "usage.2"}))
        << "both copies wait for their replies";

    RunResult r2 = second.Wait();
    RunResult r1 = first.Wait();
    EXPECT_EQ(r1.out, "Anzahl übersetzter Zeichen: 180118 von 500000 möglichen\n") << r1.Describe();
    EXPECT_EQ(r2.out, "Anzahl übersetzter Zeichen: 42 von 500000 möglichen\n") << r2.Describe();
    EXPECT_EQ(a.Requests().at(0).headers.at("authorization"), "DeepL-Auth-Key first-key:fx");
    EXPECT_EQ(b.Requests().at(0).headers.at("authorization"), "DeepL-Auth-Key second-key:fx");
    // Each removed its own files at its end.
    EXPECT_EQ(ResultFilesIn(env.TDir()), std::vector<std::string>{});
}

TEST(Copies, FilesOfCopiesThatNoLongerRunAreRemovedAndThoseOfRunningOnesKept)
{
    TempEnv env;
    FakeService fake;
    ASSERT_TRUE(fake.Start());
    // Copy 2 was killed: its number is free, its files are left over.
    // Copy 3 still runs: this test holds its number.
    for (const char *n : {"T:tolkara.2", "T:languages.2", "T:usage.2", "T:transout.2",
                          "T:tolkara.3", "T:usage.3", "T:transout.3"})
        Plant(n);
    BPTR running = Lock("T:tolkara.3", EXCLUSIVE_LOCK);
    ASSERT_NE(running, 0);

    RunResult r = RunProgram(Count(fake, "abc:fx"));
    EXPECT_EQ(r.out, "Anzahl übersetzter Zeichen: 180118 von 500000 möglichen\n") << r.Describe();
    EXPECT_EQ(ResultFilesIn(env.TDir()), (std::vector<std::string>{"transout.3", "usage.3"}));
    EXPECT_EQ(TempEnv::ReadFile(env.TDir() + "/usage.3"), "old");
    UnLock(running);
}

TEST(Copies, ACopyTakesTheLowestFreeNumber)
{
    TempEnv env;
    Plant("T:tolkara.1");
    BPTR other = Lock("T:tolkara.1", EXCLUSIVE_LOCK);
    ASSERT_NE(other, 0);
    {
        myTranslate client;
        EXPECT_EQ(ThisCopy(), 2);
        EXPECT_STREQ(ResultFile(RESULT_LANGUAGES), "t:languages.2");
        EXPECT_STREQ(ResultFile(RESULT_USAGE), "t:usage.2");
        EXPECT_STREQ(ResultFile(RESULT_TRANSOUT), "t:transout.2");
        Plant(ResultFile(RESULT_USAGE));
    }
    // Its end removed its file and gave the number back.
    EXPECT_FALSE(TempEnv::Exists(env.TDir() + "/usage.2"));
    UnLock(other);
    myTranslate client;
    EXPECT_EQ(ThisCopy(), 1);
    EXPECT_STREQ(ResultFile(RESULT_USAGE), "t:usage");
}

} // namespace
