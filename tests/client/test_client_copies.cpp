// Two running copies of the program at once, and copies that were
// killed: each request's reply is a file without a name, so no copy ever
// reads another's reply, nothing planted under a name in T: is read or
// written, and nothing is left behind however a copy ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "base/globals.h"
#include "client/mytranslate.h"
#include "platform/dos.h"
#include "platform/utility.h"
#include "support/cases.h"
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

TEST(Copies, TwoCopiesAtOnceEachReadTheirOwnReplies)
{
    TempEnv env;
    FakeService a, b;
    ASSERT_TRUE(a.Start());
    ASSERT_TRUE(b.Start());
    ASSERT_TRUE(b.SetReply("/v2/usage", "usage_limit_first"));
    // Both replies held until the test lets them go: the first copy waits
    // for its reply while the second one runs and ends, however slowly
    // either starts.
    ASSERT_TRUE(a.HoldAnswers());
    ASSERT_TRUE(b.HoldAnswers());

    Subprocess first, second;
    ASSERT_TRUE(first.Start(Count(a, "first-key:fx")));
    ASSERT_TRUE(Reached(a));
    ASSERT_TRUE(second.Start(Count(b, "second-key:fx")));
    ASSERT_TRUE(Reached(b));
    EXPECT_EQ(FilesIn(env.TDir()), std::vector<std::string>{})
        << "both copies wait for their replies, with no name in T:";

    ASSERT_TRUE(b.SetDelay(0));
    RunResult r2 = second.Wait();
    ASSERT_TRUE(a.SetDelay(0));
    RunResult r1 = first.Wait();
    EXPECT_EQ(r1.out, "Anzahl übersetzter Zeichen: 180118 von 500000 möglichen\n") << r1.Describe();
    EXPECT_EQ(r2.out, "Anzahl übersetzter Zeichen: 42 von 500000 möglichen\n") << r2.Describe();
    EXPECT_EQ(a.Requests().at(0).headers.at("authorization"), "DeepL-Auth-Key first-key:fx");
    EXPECT_EQ(b.Requests().at(0).headers.at("authorization"), "DeepL-Auth-Key second-key:fx");
    EXPECT_EQ(FilesIn(env.TDir()), std::vector<std::string>{});
}

// A copy killed while its curl waits for a slow reply: curl runs on and
// still holds the copy's result file.  The next copy takes the same
// number; the orphan's late reply must never become that copy's reply.
TEST(Copies, AKilledCopysCurlNeverWritesIntoTheNextCopysReply)
{
    TempEnv env;
    FakeService slow, next;
    ASSERT_TRUE(slow.Start());
    ASSERT_TRUE(next.Start());
    ASSERT_TRUE(slow.SetDelay(1500));
    // The next copy's service answers later still, with an empty body:
    // whatever that copy reads then came from the orphan.
    ASSERT_TRUE(next.SetReply("/v2/usage", "empty_body"));
    ASSERT_TRUE(next.SetDelay(3000));

    Subprocess killed;
    ASSERT_TRUE(killed.Start(Count(slow, "killed-key:fx")));
    ASSERT_TRUE(Reached(slow));
    ASSERT_EQ(kill(killed.Pid(), SIGKILL), 0);
    RunResult k = killed.Wait();
    ASSERT_EQ(k.termSignal, SIGKILL) << k.Describe();
    EXPECT_EQ(FilesIn(env.TDir()), std::vector<std::string>{}) << "the killed copy left files";

    RunResult r = RunProgram(Count(next, "next-key:fx"));
    EXPECT_EQ(r.exitCode, 20) << r.Describe();
    EXPECT_EQ(r.out, "") << "the killed copy's reply was read as this one's: " << r.Describe();
    ASSERT_EQ(next.Requests().size(), 1u);
}

// Whatever stands under a name in T: (the names earlier versions of the
// program used, a link to a FIFO, a FIFO) is neither read nor written nor
// removed, and never holds the program: the reply is the service's.
struct PlantedCase {
    const char *name;
    const char *at; // in T:; "<pid>" stands for this test's process id
    enum { FILE, LINK_TO_FIFO, FIFO } kind;
};
PRINTS_AS_CASE_NAME(PlantedCase)

const PlantedCase kPlanted[] = {
    {"reply_under_the_first_copys_name", "usage", PlantedCase::FILE},
    {"reply_under_a_second_copys_name", "usage.2", PlantedCase::FILE},
    {"reply_of_a_copy_past_64", "usage.p<pid>", PlantedCase::FILE},
    {"lock_file", "tolkara.1", PlantedCase::FILE},
    {"key_file", "curlconf.<pid>", PlantedCase::FILE},
    {"link_to_a_fifo", "usage", PlantedCase::LINK_TO_FIFO},
    {"fifo", "usage", PlantedCase::FIFO},
};

class PlantedTest : public ::testing::TestWithParam<PlantedCase> {};

TEST_P(PlantedTest, IsNeitherReadNorWrittenNorRemoved)
{
    const PlantedCase &c = GetParam();
    TempEnv env;
    FakeService fake;
    ASSERT_TRUE(fake.Start());
    ASSERT_EQ(mkdir(env.TDir().c_str(), 0700), 0);
    std::string name = c.at;
    size_t p = name.find("<pid>");
    if (p != std::string::npos)
        name.replace(p, 5, std::to_string(getpid()));
    const std::string at = env.TDir() + "/" + name;
    const std::string planted = "{\"character_count\":666,\"character_limit\":777}";
    switch (c.kind) {
    case PlantedCase::FILE:
        env.WriteFile(at, planted);
        break;
    case PlantedCase::LINK_TO_FIFO:
        ASSERT_EQ(mkfifo((env.Root() + "/fifo").c_str(), 0600), 0);
        ASSERT_EQ(symlink((env.Root() + "/fifo").c_str(), at.c_str()), 0);
        break;
    case PlantedCase::FIFO:
        ASSERT_EQ(mkfifo(at.c_str(), 0600), 0);
        break;
    }
    RunOptions o = Count(fake, "abc:fx");
    o.timeoutMs = 10000;
    RunResult r = RunProgram(o);
    EXPECT_FALSE(r.timedOut) << c.name << ": " << r.Describe();
    EXPECT_EQ(r.out, "Anzahl übersetzter Zeichen: 180118 von 500000 möglichen\n")
        << c.name << ": " << r.Describe();
    EXPECT_EQ(FilesIn(env.TDir()), std::vector<std::string>{name}) << c.name;
    if (c.kind == PlantedCase::FILE) {
        EXPECT_EQ(TempEnv::ReadFile(at), planted) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Names, PlantedTest, ::testing::ValuesIn(kPlanted), CaseName());

} // namespace
