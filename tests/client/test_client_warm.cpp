// The warm translate request against the fake service: the press through
// a curl started before it, the fresh curl when the warm one got no reply,
// the end after the idle time and with the program, and what its command
// line shows.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/globals.h"
#include "client/mytranslate.h"
#include "platform/codesets.h"
#include "platform/dos.h"
#include "platform/exec.h"
#include "platform/utility.h"
#include "support/cases.h"
#include "support/fake_service.h"
#include "support/langtable_state.h"
#include "support/run_program.h"
#include "support/tempenv.h"
#include "support/wait.h"

namespace {

// Before any window-system use: requesters go to the console.
const int kNoDisplay = (unsetenv("DISPLAY"), 0);

const char kKey[] = "k3y-warm:fx";

std::string Slurp(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Whether the process has gone (a zombie waiting for its reaper counts).
bool Gone(LONG pid)
{
    return !ProcessRuns(pid) || ProcessState(static_cast<pid_t>(pid)) == 'Z';
}

class WarmTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        (void)kNoDisplay;
        ASSERT_TRUE(fake.Start() && fake.Reset());
        Strlcpy(gb_Server, fake.BaseUrl().c_str(), sizeof gb_Server);
        Strlcpy(gb_AuthKey, kKey, sizeof gb_AuthKey);
        gb_Debug = 0;
        srcCodeset = CodesetsFindA(nullptr, nullptr);
        destCodeset = CodesetsFind("UTF-8", TAG_DONE);
        ASSERT_NE(destCodeset, nullptr);
        oldPath = getenv("PATH") ? getenv("PATH") : "";
        // A stand-in for curl first on PATH: it logs its arguments, one a
        // line, then runs the real curl with them (descriptor 3 and all).
        std::string bin = env.Root() + "/bin";
        mkdir(bin.c_str(), 0700);
        env.WriteFile(bin + "/curl",
                      "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + env.Root() +
                          "/curl-args'\nexec /usr/bin/curl \"$@\"\n",
                      0700);
        setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
        bit = AllocSignal(-1);
        deadline = AllocSignal(-1);
        ASSERT_GE(bit, 0);
        ASSERT_GE(deadline, 0);
    }
    void TearDown() override
    {
        client.DropWarm();
        SignalAfter(deadline, 0);
        FreeSignal(bit);
        FreeSignal(deadline);
        setenv("PATH", oldPath.c_str(), 1);
        gb_Server[0] = '\0';
        client.mChoices = TranslateChoices{};
    }

    std::string Translate(const char *text)
    {
        const char *d = nullptr;
        const char *r = client.DoTranslate(text, LangNum(1), d);
        return r ? r : "(null)";
    }

    // A warm curl that waits, with its command line read once it runs curl.
    LONG Warm()
    {
        client.WarmUp(bit);
        LONG cmd = client.mWarmCommand;
        EXPECT_GT(cmd, 0);
        EXPECT_TRUE(WaitUntil([&] {
            return Slurp("/proc/" + std::to_string(cmd) + "/cmdline").rfind("/usr/bin/curl", 0) == 0;
        }));
        return cmd;
    }

    TempEnv env;
    FakeService &fake = SharedFakeService();
    SavedTable table;
    myTranslate client;
    std::string oldPath;
    LONG bit = -1, deadline = -1;
};

// The same request twice, by a fresh curl and then by a warm one: the
// service sees the same form fields, the warm one's body chunked.
struct PressCase {
    const char *name;
    TranslateChoices choices;
};

class WarmPressTest : public WarmTest, public ::testing::WithParamInterface<PressCase> {};

TEST_P(WarmPressTest, SendsTheFieldsAFreshCurlSendsInAChunkedBody)
{
    const PressCase &c = GetParam();
    const char *text = "Grüße & 100% \"da\" +1";
    client.mChoices = c.choices;
    testing::internal::CaptureStdout();
    std::string fresh = Translate(text);
    LONG cmd = Warm();
    std::string cmdline = Slurp("/proc/" + std::to_string(cmd) + "/cmdline");
    std::string warm = Translate(text);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(fresh, "Hello world") << out;
    EXPECT_EQ(warm, "Hello world") << out;
    EXPECT_FALSE(client.WarmWaits());

    std::vector<RecordedRequest> reqs = fake.RequestsTo("/v2/translate");
    ASSERT_EQ(reqs.size(), 2u) << out;
    EXPECT_EQ(reqs[1].form, reqs[0].form) << "fresh: " << reqs[0].body << "\nwarm: " << reqs[1].body;
    EXPECT_EQ(reqs[1].form.at("text"), std::vector<std::string>{text});
    // Asked for, both name what the press was billed: the text's 20
    // characters, as the service counts them.
    EXPECT_EQ(reqs[1].form.count("show_billed_characters"), c.choices.showBilled ? 1u : 0u);
    EXPECT_EQ(client.mBilled, c.choices.showBilled ? 20 : -1);
    EXPECT_EQ(reqs[1].method, "POST");
    EXPECT_EQ(reqs[1].headers.at("transfer-encoding"), "chunked");
    EXPECT_EQ(reqs[1].headers.at("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(reqs[1].headers.at("authorization"), std::string("DeepL-Auth-Key ") + kKey);
    EXPECT_EQ(reqs[1].headers.count("expect"), 0u);

    // Neither the key nor the text on any command line.
    std::string args = Slurp(env.Root() + "/curl-args");
    for (const std::string &line : {cmdline, args}) {
        EXPECT_EQ(line.find("k3y"), std::string::npos) << line;
        EXPECT_EQ(line.find("Gr"), std::string::npos) << line;
    }
    EXPECT_NE(args.find("-K\n/dev/fd/3\n"), std::string::npos) << args;
}

const PressCase kPresses[] = {
    {"defaults", {}},
    {"source_formality_glossary", {"DE", "prefer_less", "g-1 &x"}},
    {"billed_characters", {nullptr, nullptr, nullptr, "1"}},
};
INSTANTIATE_TEST_SUITE_P(Presses, WarmPressTest, ::testing::ValuesIn(kPresses), CaseName());

TEST_F(WarmTest, AServiceThatClosedTheWarmConnectionGetsThePressOnceFromAFreshCurl)
{
    fake.SetReply("/v2/translate", "translate_close_streamed");
    Warm();
    testing::internal::CaptureStdout();
    std::string got = Translate("Hallo");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(got, "Hello world") << out;
    EXPECT_EQ(out.find("FEHLER"), std::string::npos) << out;
    std::vector<RecordedRequest> reqs = fake.RequestsTo("/v2/translate");
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].headers.count("transfer-encoding"), 0u);
    EXPECT_EQ(reqs[0].form.at("text"), std::vector<std::string>{"Hallo"});
}

TEST_F(WarmTest, LeftIdleItEndsWithoutSendingAnything)
{
    client.mWarmIdleMs = 200;
    LONG cmd = Warm();
    // One at a time: a further WarmUp starts no second curl.
    client.WarmUp(bit);
    EXPECT_EQ(client.mWarmCommand, cmd);
    SignalAfter(deadline, kWaitMs);
    ULONG got = Wait((1UL << bit) | (1UL << deadline));
    ASSERT_TRUE(got & (1UL << bit));
    client.WarmIdle();
    EXPECT_FALSE(client.WarmWaits());
    EXPECT_TRUE(Gone(cmd));
    // The next press goes out with a fresh curl, and is the only request.
    testing::internal::CaptureStdout();
    EXPECT_EQ(Translate("Hallo"), "Hello world");
    testing::internal::GetCapturedStdout();
    std::vector<RecordedRequest> reqs = fake.RequestsTo("/v2/translate");
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].headers.count("transfer-encoding"), 0u);
}

TEST_F(WarmTest, AChangedKeyIsNeverSentByTheCurlWarmedWithTheOldOne)
{
    LONG cmd = Warm();
    Strlcpy(gb_AuthKey, "n3w-key", sizeof gb_AuthKey);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Translate("Hallo"), "Hello world");
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(Gone(cmd));
    std::vector<RecordedRequest> reqs = fake.RequestsTo("/v2/translate");
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].headers.at("authorization"), "DeepL-Auth-Key n3w-key");
}

// However the program ends, its warm curl ends with it: a quit or a break
// drops it (the destructor), a kill -9 leaves it to the kernel.
struct EndCase {
    const char *name;
    int signal; // 0: the object's end
};

class WarmEndTest : public WarmTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(WarmEndTest, TheWarmCurlEndsWithTheProgram)
{
    const EndCase &c = GetParam();
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(report[0]);
        LONG cmd = 0;
        {
            myTranslate own;
            own.WarmUp(-1);
            cmd = own.mWarmCommand;
            if (c.signal) {
                ssize_t n = write(report[1], &cmd, sizeof cmd);
                (void)n;
                pause();
            }
        }
        ssize_t n = write(report[1], &cmd, sizeof cmd);
        (void)n;
        _exit(0);
    }
    close(report[1]);
    LONG cmd = 0;
    ASSERT_EQ(read(report[0], &cmd, sizeof cmd), static_cast<ssize_t>(sizeof cmd));
    close(report[0]);
    ASSERT_GT(cmd, 0);
    if (c.signal)
        kill(child, c.signal);
    int status = 0;
    EXPECT_EQ(WaitForExit(child, &status, kWaitMs), child);
    EXPECT_TRUE(WaitUntil([&] { return Gone(cmd); })) << c.name;
}

const EndCase kEnds[] = {
    {"object_ends", 0},
    {"kill_9", SIGKILL},
};
INSTANTIATE_TEST_SUITE_P(Ends, WarmEndTest, ::testing::ValuesIn(kEnds), CaseName());

} // namespace
