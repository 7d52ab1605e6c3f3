// Two running copies of the program at once: each has result files of its
// own in T:, removes them at its end, and the files of a copy that no
// longer runs are removed by the next one.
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

    RunResult r = RunProgram(Count(next, "next-key:fx"));
    EXPECT_EQ(r.exitCode, 20) << r.Describe();
    EXPECT_EQ(r.out, "") << "the killed copy's reply was read as this one's: " << r.Describe();
    ASSERT_EQ(next.Requests().size(), 1u);
}

TEST(Copies, ACopyTakesTheLowestFreeNumber)
{
    TempEnv env;
    Plant("T:tolkara.1");
    BPTR other = Lock("T:tolkara.1", EXCLUSIVE_LOCK);
    ASSERT_NE(other, 0);
    // Left by the copy that had number 2 before: gone as soon as this copy
    // takes the number, not only at its end.
    Plant("T:transout.2");
    {
        myTranslate client;
        EXPECT_EQ(ThisCopy(), 2);
        EXPECT_FALSE(TempEnv::Exists(env.TDir() + "/transout.2"));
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

// What killed copies leave in T: is removed by the next copy that starts,
// however the names run; what may still be in use stays.
struct LeftoverCase {
    const char *name;
    std::vector<std::string> planted; // in T:; "<pid>" stands for a process id
    enum { NONE, DEAD, ALIVE } pid;   // the process that id names
    std::vector<std::string> left;    // the result and key files left after a COUNT
};
PRINTS_AS_CASE_NAME(LeftoverCase)

const LeftoverCase kLeftovers[] = {
    // Lock numbers with a gap: the files of number 3 go all the same.
    {"gap_in_the_lock_numbers", {"tolkara.1", "tolkara.3", "usage.3", "languages.3"}, LeftoverCase::NONE, {}},
    {"result_files_without_a_lock_file", {"transout.7"}, LeftoverCase::NONE, {}},
    // Copies past the 64 numbers name their files after their process.
    {"past_64_copies_of_a_dead_process", {"usage.p<pid>", "transout.p<pid>"}, LeftoverCase::DEAD, {}},
    {"past_64_copies_of_a_running_process", {"usage.p<pid>"}, LeftoverCase::ALIVE, {"usage.p<pid>"}},
    // The key's file of a copy killed before it removed it.
    {"key_file_of_a_dead_process", {"curlconf.<pid>"}, LeftoverCase::DEAD, {}},
    {"key_file_of_a_running_process", {"curlconf.<pid>"}, LeftoverCase::ALIVE, {"curlconf.<pid>"}},
    {"names_of_others", {"usage.x", "curlconf.", "usage.p", "tolkara.99"}, LeftoverCase::NONE,
     {"curlconf.", "usage.p", "usage.x"}},
};

class LeftoverTest : public ::testing::TestWithParam<LeftoverCase> {};

TEST_P(LeftoverTest, AreRemovedByTheNextCopy)
{
    const LeftoverCase &c = GetParam();
    TempEnv env;
    FakeService fake;
    ASSERT_TRUE(fake.Start());
    pid_t pid = getpid();
    if (c.pid == LeftoverCase::DEAD) {
        pid = fork();
        if (pid == 0)
            _exit(0);
        ASSERT_GT(pid, 0);
        waitpid(pid, nullptr, 0);
    }
    auto named = [&](std::string n) {
        size_t at = n.find("<pid>");
        if (at != std::string::npos)
            n.replace(at, 5, std::to_string(pid));
        return n;
    };
    for (const std::string &n : c.planted)
        Plant(("T:" + named(n)).c_str());
    RunResult r = RunProgram(Count(fake, "abc:fx"));
    EXPECT_EQ(r.out, "Anzahl übersetzter Zeichen: 180118 von 500000 möglichen\n") << c.name << r.Describe();
    std::vector<std::string> want;
    for (const std::string &n : c.left)
        want.push_back(named(n));
    std::sort(want.begin(), want.end());
    EXPECT_EQ(ResultFilesIn(env.TDir()), want) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Names, LeftoverTest, ::testing::ValuesIn(kLeftovers), CaseName());

// A lock file planted as a link (here to a FIFO, which an open would wait
// on for ever) is not followed: the number is passed over, the program
// ends, and the link's target is untouched.
TEST(Copies, ALockFilePlantedAsALinkIsNotFollowed)
{
    TempEnv env;
    FakeService fake;
    ASSERT_TRUE(fake.Start());
    Plant("T:usage.2");
    std::string fifo = env.Root() + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(symlink(fifo.c_str(), (env.TDir() + "/tolkara.2").c_str()), 0);
    RunOptions o = Count(fake, "abc:fx");
    o.timeoutMs = 10000;
    RunResult r = RunProgram(o);
    EXPECT_FALSE(r.timedOut) << r.Describe();
    EXPECT_EQ(r.out, "Anzahl übersetzter Zeichen: 180118 von 500000 möglichen\n") << r.Describe();
    // Number 2 has no lock of ours, so its file may still be someone's.
    EXPECT_EQ(ResultFilesIn(env.TDir()), std::vector<std::string>{"usage.2"});
}

} // namespace
