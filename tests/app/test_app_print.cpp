// PRINT: the real program translates without a window, as a shell or a
// script starts it: what it prints, how it ends, and the requests the
// test service receives (the fields beside the text, the glossary list).
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>
#include <map>
#include <string>
#include <vector>

#include "support/cases.h"
#include "support/fake_service.h"
#include "support/run_program.h"
#include "support/tempenv.h"
#include "support/wait.h"

namespace {

const char kTechnik[] = "def3a26b-3e84-45b3-84ae-0c0aaf3525f7";
const char kRecht[] = "a1b2c3d4-0000-4000-8000-000000000002";

struct PrintCase {
    const char *name;
    std::vector<std::string> args;           // besides PRINT, the key and SERVER
    std::string input;                       // the standard input
    std::map<std::string, std::string> replies; // path -> fixture
    int rc;
    std::string out;     // the whole standard output
    std::string errHas;  // stands in the error output ("" : it is empty)
    // The translate request's fields beside the text; "-" : not sent.
    // Empty map: no translate request at all.
    std::map<std::string, std::string> fields;
    std::string text = ""; // the text field, when a request was sent ("" : not checked)
};
PRINTS_AS_CASE_NAME(PrintCase)

const std::string k5000(5000, 'a');
const std::map<std::string, std::string> kPlain = {
    {"target_lang", "DE"}, {"source_lang", "-"}, {"formality", "-"}, {"glossary_id", "-"}};

const PrintCase kCases[] = {
    // The text: TEXT, or the standard input without its final line break.
    {"TextArgument", {"TEXT=Hallo Welt", "TO=DE"}, "", {}, 0, "Hello world\n", "", kPlain,
     "Hallo Welt"},
    {"StandardInput", {"TO=DE"}, "Hallo\nWelt\n", {}, 0, "Hello world\n", "", kPlain,
     "Hallo\nWelt"},
    {"At5000Characters", {"TO=DE"}, k5000, {}, 0, "Hello world\n", "", kPlain, k5000},
    {"Beyond5000Refused", {"TO=DE"}, k5000 + "ä", {}, 20, "",
     "FEHLER: Der Text darf max. 5000 Zeichen lang sein !\n", {}},
    {"NoText", {"TO=DE"}, "\n", {}, 20, "", "FEHLER: Kein Text vorhanden zum Übersetzen !\n", {}},
    // The choices as form fields.
    {"FromAndFormality", {"TEXT=x", "TO=de", "FROM=EN", "FORMALITY=prefer_less"}, "", {}, 0,
     "Hello world\n", "",
     {{"target_lang", "DE"}, {"source_lang", "EN"}, {"formality", "prefer_less"},
      {"glossary_id", "-"}}},
    {"FormalityStrict", {"TEXT=x", "TO=DE", "FORMALITY=MORE"}, "", {}, 0, "Hello world\n", "",
     {{"target_lang", "DE"}, {"formality", "more"}}},
    {"FormalityDefaultSendsNothing", {"TEXT=x", "TO=DE", "FORMALITY=default"}, "", {}, 0,
     "Hello world\n", "", kPlain},
    {"FormalityUnknown", {"TEXT=x", "TO=DE", "FORMALITY=sehr"}, "", {}, 20, "",
     "FEHLER: FORMALITY muss default, more, less, prefer_more oder prefer_less sein.\n", {}},
    {"FromNotACode", {"TEXT=x", "TO=DE", "FROM=de\"x"}, "", {}, 20, "", "ist kein Sprachcode", {}},
    {"GlossaryByName", {"TEXT=x", "TO=DE", "FROM=EN", "GLOSSARY=Technik"}, "", {}, 0,
     "Hello world\n", "",
     {{"target_lang", "DE"}, {"source_lang", "EN"}, {"glossary_id", kTechnik}}},
    {"GlossaryByIdForAVariant", {"TEXT=x", "TO=EN-GB", "FROM=de", "GLOSSARY=" + std::string(kRecht)},
     "", {}, 0, "Hello world\n", "",
     {{"target_lang", "EN-GB"}, {"source_lang", "de"}, {"glossary_id", kRecht}}},
    {"GlossaryOtherPair", {"TEXT=x", "TO=FR", "FROM=EN", "GLOSSARY=Recht"}, "", {}, 20, "",
     "FEHLER: das Glossar \"Recht\" hat keine Einträge für EN nach FR.\n", {}},
    {"GlossaryUnknown", {"TEXT=x", "TO=DE", "FROM=EN", "GLOSSARY=Medizin"}, "", {}, 20, "",
     "FEHLER: das Konto hat kein Glossar \"Medizin\".\n", {}},
    {"GlossaryNeedsFrom", {"TEXT=x", "TO=DE", "GLOSSARY=Technik"}, "", {}, 20, "",
     "FEHLER: ein Glossar braucht eine feste Ausgangssprache: FROM=… angeben.\n", {}},
    {"GlossaryListFails", {"TEXT=x", "TO=DE", "FROM=EN", "GLOSSARY=Technik"}, "",
     {{"/v3/glossaries", "http_403_body"}}, 20, "",
     "FEHLER: die Glossarliste ist nicht gekommen: Wrong endpoint.", {}},
    // The target: an unknown code names the available ones.
    {"UnknownTarget", {"TEXT=x", "TO=XX"}, "", {}, 20, "",
     "FEHLER: unbekannte Zielsprache \"XX\" (TO). Verfügbar sind: AF, AR,", {}},
    // The service's refusals, in words.
    {"ServiceRefusesFormality", {"TEXT=x", "TO=EN-GB", "FORMALITY=more"}, "",
     {{"/v2/translate", "http_400_formality"}}, 20, "",
     "FEHLER: beim Befehlsaufruf\nDie Zielsprache kennt keine Förmlichkeit.\n'formality' is not "
     "supported for given 'target_lang'.\n(HTTP-Status 400: ungültige Anfrage)\n",
     {{"formality", "more"}}},
    {"ServiceRefusesGlossaryPair", {"TEXT=x", "TO=EN-GB", "FROM=DE", "GLOSSARY=Recht"}, "",
     {{"/v2/translate", "http_400_glossary_pair"}}, 20, "",
     "Das Glossar passt nicht zum Sprachpaar.", {{"glossary_id", kRecht}}},
    {"NoConnection", {"TEXT=x", "TO=DE", "SERVER=http://127.0.0.1:9"}, "", {}, 20, "",
     "FEHLER: im curl Kommando\nkeine Verbindung zum Dienst (Verbindung abgelehnt)\n(curl: (7) ", {}},
};

// A run of PRINT with the key and the test service, no display; more
// follows.
RunOptions PrintOptions(FakeService &fake, std::vector<std::string> more)
{
    RunOptions o;
    o.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY"};
    o.args = {"PRINT", "AUTH_KEY=k:fx", "SERVER=" + fake.BaseUrl()};
    o.args.insert(o.args.end(), more.begin(), more.end());
    return o;
}

class PrintTest : public ::testing::TestWithParam<PrintCase> {
protected:
    void SetUp() override { ASSERT_TRUE(fake.Start() && fake.Reset()); }
    FakeService &fake = SharedFakeService();
};

TEST_P(PrintTest, PrintsTheTranslationOrSaysWhyNot)
{
    const PrintCase &c = GetParam();
    TempEnv env;
    for (const auto &r : c.replies)
        ASSERT_TRUE(fake.SetReply(r.first, r.second)) << r.second;
    RunOptions o;
    // The test service, unless the case names its own SERVER.
    o.args = {"PRINT", "AUTH_KEY=k:fx"};
    bool ownServer = false;
    for (const std::string &a : c.args)
        ownServer = ownServer || a.rfind("SERVER=", 0) == 0;
    if (!ownServer)
        o.args.push_back("SERVER=" + fake.BaseUrl());
    o.args.insert(o.args.end(), c.args.begin(), c.args.end());
    o.stdinText = c.input;
    o.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY"};
    RunResult r = RunProgram(o);
    EXPECT_EQ(r.exitCode, c.rc) << r.Describe();
    EXPECT_EQ(r.out, c.out) << r.Describe();
    if (c.errHas.empty())
        EXPECT_EQ(r.err, "") << r.Describe();
    else
        EXPECT_NE(r.err.find(c.errHas), std::string::npos) << r.Describe();

    std::vector<RecordedRequest> sent = fake.RequestsTo("/v2/translate");
    if (c.fields.empty()) {
        EXPECT_TRUE(sent.empty()) << r.Describe();
        return;
    }
    ASSERT_EQ(sent.size(), 1u) << r.Describe();
    for (const auto &f : c.fields) {
        auto it = sent[0].form.find(f.first);
        if (f.second == "-") {
            EXPECT_EQ(it, sent[0].form.end()) << f.first;
            continue;
        }
        std::vector<std::string> got;
        if (it != sent[0].form.end())
            got = it->second;
        EXPECT_EQ(got, std::vector<std::string>{f.second}) << f.first;
    }
    if (!c.text.empty()) {
        EXPECT_EQ(sent[0].form["text"], std::vector<std::string>{c.text});
    }
}

INSTANTIATE_TEST_SUITE_P(Starts, PrintTest, ::testing::ValuesIn(kCases), CaseName());

// The glossary list is asked as the service documents it: a GET of
// /v3/glossaries with the key in the header, and only when a glossary is
// named.
TEST(PrintGlossaryList, AskedByGetWithTheKeyOnlyWhenNamed)
{
    FakeService &fake = SharedFakeService();
    ASSERT_TRUE(fake.Start() && fake.Reset());
    TempEnv env;
    RunOptions o = PrintOptions(fake, {"TEXT=x", "TO=DE"});
    EXPECT_EQ(RunProgram(o).exitCode, 0);
    EXPECT_TRUE(fake.RequestsTo("/v3/glossaries").empty());
    o.args.insert(o.args.end(), {"FROM=EN", "GLOSSARY=Technik"});
    RunResult r = RunProgram(o);
    EXPECT_EQ(r.exitCode, 0) << r.Describe();
    std::vector<RecordedRequest> list = fake.RequestsTo("/v3/glossaries");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].method, "GET");
    EXPECT_EQ(list[0].body, "");
    EXPECT_EQ(list[0].headers["authorization"], "DeepL-Auth-Key k:fx");
}

// DEBUG traces work as for the window: the trace on the standard output,
// the translation and its line break last.
TEST(PrintTrace, TracesBeforeTheTranslation)
{
    FakeService &fake = SharedFakeService();
    ASSERT_TRUE(fake.Start() && fake.Reset());
    TempEnv env;
    RunResult r = RunProgram(PrintOptions(fake, {"TEXT=Hallo", "TO=DE", "FROM=EN", "DEBUG=TRANSLATE"}));
    EXPECT_EQ(r.exitCode, 0) << r.Describe();
    EXPECT_EQ(r.out.rfind("Sourcetext: Hallo\n", 0), 0u) << r.Describe();
    EXPECT_NE(r.out.find("AUFRUF: APPDIR:curl "), std::string::npos) << r.Describe();
    EXPECT_NE(r.out.find("-d \"source_lang=EN\""), std::string::npos) << r.Describe();
    const std::string last = "NEUERTEXT umgebrochen: Hello world\nHello world\n";
    ASSERT_GE(r.out.size(), last.size());
    EXPECT_EQ(r.out.substr(r.out.size() - last.size()), last) << r.Describe();
    EXPECT_EQ(r.out.find("k:fx"), std::string::npos) << "the key in the trace";
}

// Without a key PRINT says so on the error output; nothing is sent.
TEST(PrintWithoutKey, SaysSoOnTheErrorOutput)
{
    FakeService &fake = SharedFakeService();
    ASSERT_TRUE(fake.Start() && fake.Reset());
    TempEnv env;
    RunOptions o;
    o.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY"};
    o.args = {"PRINT", "SERVER=" + fake.BaseUrl(), "TEXT=x"};
    RunResult r = RunProgram(o);
    EXPECT_EQ(r.exitCode, 20) << r.Describe();
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("AuthentifizierungsKey fehlt !", 0), 0u) << r.Describe();
    EXPECT_TRUE(fake.Requests().empty());
}

// Waiting for a standard input that never ends, PRINT ends within a
// second of SIGTERM, with 20 and without a word; nothing is sent.
TEST(PrintStandardInput, SigtermEndsTheWaitWithinASecond)
{
    FakeService &fake = SharedFakeService();
    ASSERT_TRUE(fake.Start() && fake.Reset());
    TempEnv env;
    // Its standard input a FIFO this test holds open and writes nothing
    // into; the shell's exec keeps the process.
    const std::string fifo = env.Root() + "/input";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    RunOptions o;
    o.program = "sh";
    o.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY"};
    o.args = {"-c", "exec \"$0\" \"$@\" < \"$FIFO\"", TOLKARA_BIN, "PRINT", "AUTH_KEY=k:fx",
              "SERVER=" + fake.BaseUrl(), "TO=DE"};
    o.setEnv = {{"FIFO", fifo}};
    o.timeoutMs = 20000;
    Subprocess prog;
    ASSERT_TRUE(prog.Start(o));
    int writer = -1;
    ASSERT_TRUE(WaitUntil([&] {
        writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        return writer >= 0;
    }));
    // The program itself (past the shell's exec), asleep: waiting for its
    // input.
    const std::string comm = "/proc/" + std::to_string(prog.Pid()) + "/comm";
    ASSERT_TRUE(WaitUntil([&] {
        return TempEnv::ReadFile(comm) == "tolkara\n" && ProcessState(prog.Pid()) == 'S';
    }));
    auto sent = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(prog.Pid(), SIGTERM), 0);
    RunResult r = prog.Wait();
    long ms = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - sent)
                                    .count());
    EXPECT_LT(ms, 1000) << r.Describe();
    EXPECT_EQ(r.exitCode, 20) << r.Describe();
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(fake.RequestsTo("/v2/translate").empty());
    close(writer);
}

} // namespace
