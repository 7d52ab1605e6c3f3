// DOCUMENT: the real program translates a whole file without a window, as
// a shell or a script starts it: the result's path on the standard output,
// the progress on the error output, the failures in words with exit code
// 20 and no result file, and the break.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/cases.h"
#include "support/fake_service.h"
#include "support/run_program.h"
#include "support/tempenv.h"
#include "support/wait.h"

namespace {

const char kTechnik[] = "def3a26b-3e84-45b3-84ae-0c0aaf3525f7";
const char kResult[] = "/v2/document/04DE5AD98A02647D83285A36021911C6/result";

struct ShellCase {
    const char *name;
    std::string file, content;     // in the documents folder ("" : none made)
    std::vector<std::string> args; // besides DOCUMENT, the key and SERVER
    std::map<std::string, std::string> replies; // path -> fixture
    int rc;
    std::string out;                // the standard output; "<docs>" stands for the folder
    std::string err;                // stands in the error output
    std::set<std::string> left;     // the documents folder afterwards
    std::map<std::string, std::string> fields; // of the upload; empty: none sent
};
PRINTS_AS_CASE_NAME(ShellCase)

const std::string kPlainProgress = "Wird hochgeladen\nIn der Warteschlange\nWird geladen\n";

const ShellCase kCases[] = {
    {"TextFile", "Brief.txt", "Hallo Welt\n", {"TO=DE"}, {}, 0, "<docs>/Brief (DE).txt\n",
     kPlainProgress, {"Brief.txt", "Brief (DE).txt"}, {{"target_lang", "DE"}}},
    {"HtmlFileThroughQueueAndEstimate", "seite.html", "<p>Hallo</p>\n", {"TO=FR"},
     {{"/v2/document/{id}", "document_status_progress"}}, 0, "<docs>/seite (FR).html\n",
     "Wird hochgeladen\nIn der Warteschlange\nWird übersetzt … noch 0 s\nWird geladen\n",
     {"seite.html", "seite (FR).html"}, {{"target_lang", "FR"}}},
    {"NameWithQuotesAndBlanks", "ein \"Brief\" v2.txt", "x", {"TO=DE"}, {}, 0,
     "<docs>/ein \"Brief\" v2 (DE).txt\n", "", {"ein \"Brief\" v2.txt", "ein \"Brief\" v2 (DE).txt"},
     {{"target_lang", "DE"}}},
    {"OutNamesTheFile", "Brief.txt", "x", {"TO=DE", "OUT=<docs>/fertig.txt"}, {}, 0,
     "<docs>/fertig.txt\n", "", {"Brief.txt", "fertig.txt"}, {{"target_lang", "DE"}}},
    {"Choices", "Brief.txt", "x",
     {"TO=EN-GB", "FROM=de", "FORMALITY=prefer_more", "GLOSSARY=Recht"}, {}, 0,
     "<docs>/Brief (EN-GB).txt\n", "", {"Brief.txt", "Brief (EN-GB).txt"},
     {{"target_lang", "EN-GB"}, {"source_lang", "de"}, {"formality", "prefer_more"},
      {"glossary_id", "a1b2c3d4-0000-4000-8000-000000000002"}}},
    // Failures: in the program's words, exit code 20, no result file.
    {"FormatNotTaken", "bild.bmp", "x", {"TO=DE"}, {}, 20, "",
     "FEHLER: Dokument nicht übersetzt: der Dienst übersetzt keine Dateien der Art „bmp“",
     {"bild.bmp"}, {}},
    {"FileMissing", "", "", {"TO=DE"}, {}, 20, "",
     "FEHLER: Dokument nicht übersetzt: die Datei <docs>/Brief.txt gibt es nicht (mehr).",
     {}, {}},
    {"Quota", "Brief.txt", "x", {"TO=DE"}, {{"/v2/document", "document_http_456"}}, 20, "",
     "HTTP-Status 456: Kontingent für diesen Abrechnungszeitraum aufgebraucht", {"Brief.txt"},
     {{"target_lang", "DE"}}},
    {"StatusError", "Brief.txt", "x", {"TO=DE"}, {{"/v2/document/{id}", "document_status_error"}},
     20, "", "der Dienst konnte das Dokument nicht übersetzen: Source and target language are equal.",
     {"Brief.txt"}, {{"target_lang", "DE"}}},
    {"OutExists", "Brief.txt", "x", {"TO=DE", "OUT=<docs>/Brief.txt"}, {}, 20, "",
     "gibt es schon; Tolkara überschreibt keine Datei", {"Brief.txt"}, {}},
    {"UnknownTarget", "Brief.txt", "x", {"TO=XX"}, {}, 20, "",
     "FEHLER: unbekannte Zielsprache \"XX\" (TO).", {"Brief.txt"}, {}},
    {"GlossaryNeedsFrom", "Brief.txt", "x", {"TO=DE", std::string("GLOSSARY=") + kTechnik}, {}, 20,
     "", "ein Glossar braucht eine feste Ausgangssprache", {"Brief.txt"}, {}},
};

std::string Placed(std::string s, const std::string &docs)
{
    for (size_t at; (at = s.find("<docs>")) != std::string::npos;)
        s.replace(at, 6, docs);
    return s;
}

// The program's run over a documents folder of its own, against the fake.
class DocumentFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fake.Start() && fake.Reset());
        docs = env.Root() + "/Dokumente";
        ASSERT_EQ(mkdir(docs.c_str(), 0700), 0);
    }
    RunOptions Options(const std::string &file, const std::vector<std::string> &args)
    {
        RunOptions o;
        o.args = {"DOCUMENT=" + docs + "/" + file, "AUTH_KEY=k:fx", "SERVER=" + fake.BaseUrl()};
        for (const std::string &a : args)
            o.args.push_back(Placed(a, docs));
        o.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY"};
        return o;
    }
    TempEnv env;
    FakeService &fake = SharedFakeService();
    std::string docs;
};

class DocumentShell : public DocumentFolder, public ::testing::WithParamInterface<ShellCase> {};

TEST_P(DocumentShell, PrintsTheResultsPathOrSaysWhyNot)
{
    const ShellCase &c = GetParam();
    if (!c.file.empty())
        env.WriteFile(docs + "/" + c.file, c.content);
    for (const auto &r : c.replies)
        ASSERT_TRUE(fake.SetReply(r.first, r.second)) << r.second;
    RunResult r = RunProgram(Options(c.file.empty() ? "Brief.txt" : c.file, c.args));
    EXPECT_EQ(r.exitCode, c.rc) << r.Describe();
    EXPECT_EQ(r.out, Placed(c.out, docs)) << r.Describe();
    EXPECT_NE(r.err.find(Placed(c.err, docs)), std::string::npos) << r.Describe();
    EXPECT_EQ(TempEnv::Names(docs), c.left) << r.Describe();
    if (c.rc == 0) {
        std::string result = Placed(c.out, docs);
        result.pop_back();
        auto up = fake.RequestsTo("/v2/document");
        ASSERT_EQ(up.size(), 1u);
        EXPECT_EQ(TempEnv::ReadFile(result), up[0].form["target_lang"][0] + ":" + c.content);
    }
    std::vector<RecordedRequest> up = fake.RequestsTo("/v2/document");
    if (c.fields.empty()) {
        EXPECT_TRUE(up.empty()) << r.Describe();
        return;
    }
    ASSERT_EQ(up.size(), 1u) << r.Describe();
    for (const auto &f : c.fields)
        EXPECT_EQ(up[0].form[f.first], std::vector<std::string>{f.second}) << f.first;
}

INSTANTIATE_TEST_SUITE_P(Starts, DocumentShell, ::testing::ValuesIn(kCases), CaseName());

class DocumentShellRun : public DocumentFolder {};

// A relative path is the shell's: read in the folder the start came from.
TEST_F(DocumentShellRun, ARelativePathIsTheShellsFolders)
{
    env.WriteFile(docs + "/Brief.txt", "Hallo\n");
    RunOptions o = Options("", {"TO=DE"});
    o.args[0] = "DOCUMENT=Brief.txt";
    o.workDir = docs;
    RunResult r = RunProgram(o);
    EXPECT_EQ(r.exitCode, 0) << r.Describe();
    EXPECT_EQ(r.out, "./Brief (DE).txt\n") << r.Describe();
    EXPECT_EQ(TempEnv::ReadFile(docs + "/Brief (DE).txt"), "DE:Hallo\n");
}

// On a terminal the progress is one line, rewritten in place.
TEST_F(DocumentShellRun, OnATerminalTheProgressIsOneLineRewritten)
{
    if (!OnPath("script"))
        GTEST_SKIP() << "script (util-linux) is not installed";
    env.WriteFile(docs + "/Brief.txt", "Hallo\n");
    RunOptions inner = Options("Brief.txt", {"TO=DE"});
    std::string line = std::string("exec '") + TOLKARA_BIN + "'";
    for (const std::string &a : inner.args)
        line += " '" + a + "'";
    RunOptions o;
    o.program = "script";
    o.args = {"-q", "-e", "-c", line, "/dev/null"};
    o.unsetEnv = inner.unsetEnv;
    RunResult r = RunProgram(o);
    EXPECT_EQ(r.exitCode, 0) << r.Describe();
    EXPECT_NE(r.out.find("\rWird hochgeladen\033[K\rIn der Warteschlange\033[K\rWird geladen\033[K\r\033[K"),
              std::string::npos)
        << r.Describe();
    EXPECT_NE(r.out.find(docs + "/Brief (DE).txt"), std::string::npos) << r.Describe();
}

// SIGTERM while the translation is being fetched ends the program within
// a second, exit code 20, and leaves no file.
TEST_F(DocumentShellRun, SigtermEndsItWithinASecondAndLeavesNothing)
{
    env.WriteFile(docs + "/Brief.txt", "Hallo\n");
    ASSERT_TRUE(fake.SetReply("/v2/document/{id}/result", "no_answer"));
    Subprocess prog;
    ASSERT_TRUE(prog.Start(Options("Brief.txt", {"TO=DE"})));
    ASSERT_TRUE(fake.WaitForRequests(kResult, 1));
    auto t0 = std::chrono::steady_clock::now();
    kill(prog.Pid(), SIGTERM);
    RunResult r = prog.Wait();
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - t0)
                  .count(),
              1000)
        << r.Describe();
    EXPECT_EQ(r.exitCode, 20) << r.Describe();
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Abgebrochen; der Dienst kann das Dokument trotzdem berechnen."),
              std::string::npos)
        << r.Describe();
    EXPECT_EQ(TempEnv::Names(docs), std::set<std::string>{"Brief.txt"});
}

// The size of the file in folder that process pid holds open, or -1 when
// it holds none there: the download, seen whether or not it has a name.
long long HeldFileSize(pid_t pid, const std::string &folder)
{
    std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    DIR *d = opendir(fds.c_str());
    long long size = -1;
    while (struct dirent *e = d ? readdir(d) : nullptr) {
        std::string fd = fds + "/" + e->d_name;
        char target[4096];
        ssize_t n = readlink(fd.c_str(), target, sizeof target - 1);
        struct stat st;
        if (n <= 0 || stat(fd.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (std::string(target, static_cast<size_t>(n)).rfind(folder + "/", 0) == 0)
            size = st.st_size;
    }
    if (d)
        closedir(d);
    return size;
}

// Killed outright (SIGKILL: nothing of the program runs any more) while the
// translation is halfway in its file, the program leaves nothing in the
// user's folder: the download has no name until it is whole.
TEST_F(DocumentShellRun, AKillInTheMiddleOfTheDownloadLeavesNothing)
{
    int probe = open(docs.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (probe < 0)
        GTEST_SKIP() << docs << ": the file system has no unnamed files, the download is a "
                     << "hidden named file there";
    close(probe);
    env.WriteFile(docs + "/Brief.txt", "Hallo\n");
    ASSERT_TRUE(fake.SetReply("/v2/document/{id}/result", "document_result_stalled"));
    Subprocess prog;
    ASSERT_TRUE(prog.Start(Options("Brief.txt", {"TO=DE"})));
    ASSERT_TRUE(WaitUntil([&] { return HeldFileSize(prog.Pid(), docs) == 20; }))
        << "the download's first 20 bytes never arrived";
    kill(prog.Pid(), SIGKILL);
    RunResult r = prog.Wait();
    EXPECT_EQ(r.termSignal, SIGKILL) << r.Describe();
    EXPECT_EQ(TempEnv::Names(docs), std::set<std::string>{"Brief.txt"});
}

// Where the folder's file system has no unnamed files the download is a
// hidden named file: it still gets the first free name, never replaces
// one, and a failure or the break removes it.
struct NamedCase {
    const char *name;
    std::vector<std::string> before; // in the documents folder besides Brief.txt
    const char *statusFixture;       // "" : done at once
    bool term;                       // SIGTERM while the result comes
    int rc;
    const char *result; // the name printed; "" : none
    std::set<std::string> left; // besides Brief.txt
};
PRINTS_AS_CASE_NAME(NamedCase)

const NamedCase kNamed[] = {
    {"Beside", {}, "", false, 0, "Brief (DE).txt", {"Brief (DE).txt"}},
    {"Numbered", {"Brief (DE).txt", "Brief (DE) (2).txt"}, "", false, 0, "Brief (DE) (3).txt",
     {"Brief (DE).txt", "Brief (DE) (2).txt", "Brief (DE) (3).txt"}},
    {"Failure", {}, "document_status_error", false, 20, "", {}},
    {"TermWhileTheResultComes", {}, "", true, 20, "", {}},
};

class NamedDownload : public DocumentFolder, public ::testing::WithParamInterface<NamedCase> {};

TEST_P(NamedDownload, TakesAFreeNameOrLeavesNothing)
{
    const NamedCase &c = GetParam();
    env.WriteFile(docs + "/Brief.txt", "Hallo\n");
    for (const std::string &f : c.before)
        env.WriteFile(docs + "/" + f, "alt\n");
    if (c.statusFixture[0])
        ASSERT_TRUE(fake.SetReply("/v2/document/{id}", c.statusFixture));
    if (c.term)
        ASSERT_TRUE(fake.SetReply("/v2/document/{id}/result", "document_result_stalled"));
    RunOptions o = Options("Brief.txt", {"TO=DE"});
    o.setEnv["LD_PRELOAD"] = NO_UNNAMED_FILES;
    // A sanitizer build's runtime would insist on coming first.
    const char *asan = getenv("ASAN_OPTIONS");
    o.setEnv["ASAN_OPTIONS"] = std::string(asan ? asan : "") + ":verify_asan_link_order=0";
    Subprocess prog;
    ASSERT_TRUE(prog.Start(o));
    if (c.term) {
        // The hidden file stands there while the result comes.
        ASSERT_TRUE(WaitUntil([&] {
            for (const std::string &n : TempEnv::Names(docs))
                if (n.rfind(".tolkara-", 0) == 0 && n.size() > 5 &&
                    n.compare(n.size() - 5, 5, ".part") == 0)
                    return HeldFileSize(prog.Pid(), docs) == 20;
            return false;
        })) << "no hidden file holds the first 20 bytes";
        kill(prog.Pid(), SIGTERM);
    }
    RunResult r = prog.Wait();
    EXPECT_EQ(r.exitCode, c.rc) << r.Describe();
    std::set<std::string> left = c.left;
    left.insert("Brief.txt");
    EXPECT_EQ(TempEnv::Names(docs), left) << r.Describe();
    for (const std::string &f : c.before)
        EXPECT_EQ(TempEnv::ReadFile(docs + "/" + f), "alt\n") << f;
    if (c.result[0]) {
        EXPECT_EQ(r.out, docs + "/" + c.result + "\n") << r.Describe();
        EXPECT_EQ(TempEnv::ReadFile(docs + "/" + c.result), "DE:Hallo\n");
    }
}

INSTANTIATE_TEST_SUITE_P(WithoutUnnamedFiles, NamedDownload, ::testing::ValuesIn(kNamed),
                         CaseName());

} // namespace
