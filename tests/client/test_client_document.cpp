// A whole document through the client against the fake service: the
// three requests as the service documents them, the result's name, every
// failure in words with nothing left behind, the cancel, and the key's
// secrecy.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/globals.h"
#include "client/mytranslate.h"
#include "platform/exec.h"
#include "platform/utility.h"
#include "support/cases.h"
#include "support/fake_service.h"
#include "support/tempenv.h"

namespace {

// Requesters (a T: that cannot be used) go to the console.
const int kNoDisplay = (unsetenv("DISPLAY"), 0);

// The quote and the backslash are there on purpose: the Authorization header must arrive with
// exactly these characters, so escaping that is left out or done twice on the way through curl
// shows up as a different key.
const char kKey[] = "k3y\"doc\\key:fx";
const char kDocId[] = "04DE5AD98A02647D83285A36021911C6";
// The id is part of the status and result paths, while this key must travel in the form of those
// requests and must not show up on a command line or in a leftover file.
const char kDocKey[] = "0CB0054F1C132C1625B392EADDA41CB754A742822F6877173029A6C487E7F60A";

// Drives one client against the fake service shared by the process. Each test has its own TempEnv
// with a docs folder, and a signal bit on which the client reports progress.
class DocumentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        (void)kNoDisplay;
        // The fake outlives a single test, so it is reset here; otherwise the exact request counts
        // below would include requests of earlier tests.
        ASSERT_TRUE(fake.Start() && fake.Reset());
        Strlcpy(gb_Server, fake.BaseUrl().c_str(), sizeof gb_Server);
        Strlcpy(gb_AuthKey, kKey, sizeof gb_AuthKey);
        docs = env.Root() + "/docs";
        ASSERT_EQ(mkdir(docs.c_str(), 0700), 0);
        // With -1 AllocSignal picks a free bit itself. Run waits on this bit and the client gets
        // its number in DokumentStart.
        bit = AllocSignal(-1);
        ASSERT_GE(bit, 0);
        // Copied into a string, because the pointer from getenv may no longer hold the old value
        // once CurlStandIn calls setenv.
        oldPath = getenv("PATH") ? getenv("PATH") : "";
    }
    void TearDown() override
    {
        // A failed ASSERT can leave a test in the middle of a flow. Cancelling comes before
        // FreeSignal, so the flow is ended while its bit is still allocated.
        client.DokumentAbbrechen();
        FreeSignal(bit);
        setenv("PATH", oldPath.c_str(), 1);
        gb_Server[0] = '\0';
    }

    // A stand-in for curl first on PATH that logs its arguments, one a
    // line, into <root>/curl-args and runs the real curl.
    void CurlStandIn()
    {
        std::string bin =
            env.CurlStandIn("printf '%s\\n' \"$@\" >> '" + env.Root() + "/curl-args'");
        setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
    }

    // Runs the flow to its end as the shell does, noting each phase.
    DocPhase Run(const DocRequest &req)
    {
        // A test may call Run several times on the same client; without clearing, Saw would also
        // find phases of the earlier run.
        phases.clear();
        // The start can already return DOC_FAILED, for example for a missing file. Then the loop
        // is skipped and nothing waits for a signal that would not come.
        DocPhase p = client.DokumentStart(req, bit);
        phases.push_back(p);
        while (p != DOC_DONE && p != DOC_FAILED && p != DOC_CANCELLED) {
            // Sleeps until the client signals the bit, then DokumentWeiter takes the next step.
            // The two must alternate: the flow only moves on inside DokumentWeiter.
            Wait(1UL << bit);
            p = client.DokumentWeiter();
            phases.push_back(p);
        }
        return p;
    }
    // Short form with target DE and no source, formality or glossary set here. The request holds
    // bare pointers, so path and out must live until Run returns, which they do as the caller's
    // arguments.
    DocPhase Run(const std::string &path, const char *out = nullptr)
    {
        DocRequest req;
        req.path = path.c_str();
        req.target = "DE";
        req.out = out;
        return Run(req);
    }
    // Knows just the phases that DokumentStart or DokumentWeiter returned in the last Run.
    bool Saw(DocPhase p) const
    {
        for (DocPhase q : phases)
            if (q == p)
                return true;
        return false;
    }

    // Declared before the client, so it is destroyed after it and the client never outlives its
    // environment.
    TempEnv env;
    FakeService &fake = SharedFakeService();
    myTranslate client;
    std::string docs, oldPath;
    LONG bit = -1;
    std::vector<DocPhase> phases;
};

// ---- translated: the requests and the result --------------------------

struct SavedCase {
    const char *name;
    const char *file;     // in the documents folder
    const char *content;
    // Name of the reply served for /v2/document/{id}; it decides how many status requests the flow
    // makes before the download.
    const char *status;   // the status fixture
    const char *expected; // the result's name
};
PRINTS_AS_CASE_NAME(SavedCase)

const SavedCase kSaved[] = {
    {"plain_text", "Brief.txt", "Hallo Welt\n", "document_status_done", "Brief (DE).txt"},
    {"html", "seite.html", "<p>Hallo <b>Welt</b></p>\n", "document_status_done",
     "seite (DE).html"},
    {"queued_translating_done", "Brief.txt", "Hallo\n", "document_status_progress",
     "Brief (DE).txt"},
    {"status_busy_once_then_done", "Brief.txt", "Hallo\n", "document_status_busy_once",
     "Brief (DE).txt"},
    {"seconds_as_a_fraction", "Brief.txt", "Hallo\n", "document_status_real_seconds",
     "Brief (DE).txt"},
    {"word_97_comes_back_as_docx", "alt.doc", "doc", "document_status_done", "alt (DE).docx"},
    {"ending_in_capitals", "LIES.TXT", "x", "document_status_done", "LIES (DE).TXT"},
    // Names that would change what curl does, were they not quoted twice.
    {"leading_dash", "-brief.txt", "a", "document_status_done", "-brief (DE).txt"},
    {"leading_at", "@brief.txt", "b", "document_status_done", "@brief (DE).txt"},
    {"leading_less_than", "<brief.txt", "c", "document_status_done", "<brief (DE).txt"},
    {"semicolons", ";type=text;x.txt", "d", "document_status_done", ";type=text;x (DE).txt"},
    {"quotes_and_backslashes", "a \"b\" \\c\\.txt", "e", "document_status_done",
     "a \"b\" \\c\\ (DE).txt"},
    {"line_break_and_tab", "zwei\nZeilen\tmit.txt", "f", "document_status_done",
     "zwei\nZeilen\tmit (DE).txt"},
    {"colon_like_a_volume", "Brief:2.txt", "g", "document_status_done", "Brief:2 (DE).txt"},
    {"utf8", "Grüße.txt", "h", "document_status_done", "Grüße (DE).txt"},
};

class SavedTest : public DocumentTest, public ::testing::WithParamInterface<SavedCase> {};

// Uploads one file and checks both ends: what lies in the folder afterwards and what the service
// received. The fake's translation is the target code, a colon and the content, so "Hallo" becomes
// "DE:Hallo".
TEST_P(SavedTest, UploadsTheFileAndSavesTheTranslationBesideIt)
{
    const SavedCase &c = GetParam();
    ASSERT_TRUE(fake.SetReply("/v2/document/{id}", c.status));
    std::string path = docs + "/" + c.file;
    env.WriteFile(path, c.content);
    ASSERT_EQ(Run(path), DOC_DONE) << client.mDocWhy;

    std::string result = docs + "/" + c.expected;
    EXPECT_EQ(std::string(client.mDocResult), result);
    EXPECT_EQ(TempEnv::ReadFile(result), std::string("DE:") + c.content);
    // Comparing the whole folder rather than looking for the result also catches a leftover
    // partial file or a source that was moved.
    EXPECT_EQ(TempEnv::Names(docs), (std::set<std::string>{c.file, c.expected}));
    if (std::string(c.status) == "document_status_progress") {
        EXPECT_TRUE(Saw(DOC_QUEUED));
        EXPECT_TRUE(Saw(DOC_TRANSLATING));
    }
    EXPECT_TRUE(Saw(DOC_DOWNLOADING));

    auto up = fake.RequestsTo("/v2/document");
    // Holds for status_busy_once_then_done as well: a busy status is asked again, but the document
    // is not uploaded a second time.
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].form["file"], std::vector<std::string>{c.content});
    EXPECT_EQ(up[0].form["target_lang"], std::vector<std::string>{"DE"});
    // Indexing the form with a missing name yields an empty list, so this says that no source_lang
    // field was sent and the service detects the language.
    EXPECT_TRUE(up[0].form["source_lang"].empty());
    // rfind with position 0 can match only at the start, so the result 0 means "begins with"; the
    // boundary behind it differs from upload to upload.
    EXPECT_EQ(up[0].headers["content-type"].rfind("multipart/form-data; boundary=", 0), 0u);
    // The service learns the type from the name's ending.
    ASSERT_EQ(up[0].form["file.filename"].size(), 1u);
    std::string sent = up[0].form["file.filename"][0];
    // Only the ending is compared, as the name sent need not be the file's own. For "a.b.txt" the
    // last dot counts and gives ".txt"; capitals stay, so LIES.TXT must be sent with ".TXT".
    std::string ending = std::string(c.file).substr(std::string(c.file).rfind('.'));
    EXPECT_EQ(sent.substr(sent.size() - ending.size()), ending);
}

INSTANTIATE_TEST_SUITE_P(Documents, SavedTest, ::testing::ValuesIn(kSaved), CaseName());

TEST_F(DocumentTest, StatusAndResultAreAskedWithTheDocumentsKeyAndTheKeyTravelsOnlyInTheHeader)
{
    CurlStandIn();
    ASSERT_TRUE(fake.SetReply("/v2/document/{id}", "document_status_progress"));
    std::string path = docs + "/Brief.txt";
    env.WriteFile(path, "Hallo\n");
    DocRequest req;
    req.path = path.c_str();
    req.target = "EN-GB";
    req.source = "DE";
    req.formality = "prefer_more";
    req.glossary = "def3a26b-3e84-45b3-84ae-0c0aaf3525f7";
    ASSERT_EQ(Run(req), DOC_DONE) << client.mDocWhy;
    EXPECT_EQ(TempEnv::ReadFile(docs + "/Brief (EN-GB).txt"), "EN-GB:Hallo\n");

    auto up = fake.RequestsTo("/v2/document");
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].form["source_lang"], std::vector<std::string>{"DE"});
    EXPECT_EQ(up[0].form["formality"], std::vector<std::string>{"prefer_more"});
    EXPECT_EQ(up[0].form["glossary_id"],
              std::vector<std::string>{"def3a26b-3e84-45b3-84ae-0c0aaf3525f7"});
    auto status = fake.RequestsTo(std::string("/v2/document/") + kDocId);
    ASSERT_EQ(status.size(), 3u); // queued, translating, done
    auto result = fake.RequestsTo(std::string("/v2/document/") + kDocId + "/result");
    ASSERT_EQ(result.size(), 1u);
    for (auto *list : {&up, &status, &result}) {
        for (auto &r : *list) {
            EXPECT_EQ(r.method, "POST");
            // The key is compared whole, with its quote and backslash, in all three kinds of
            // request; the empty auth_key field below shows that it is not sent a second time in
            // the form.
            EXPECT_EQ(r.headers["authorization"], std::string("DeepL-Auth-Key ") + kKey);
            EXPECT_TRUE(r.form["auth_key"].empty());
        }
    }
    // The upload is left out here: the document's key is issued in the reply to it, so only the
    // status and result requests can carry it.
    for (auto *list : {&status, &result})
        for (auto &r : *list)
            EXPECT_EQ(r.form["document_key"], std::vector<std::string>{kDocKey});

    // Neither the key nor the document's key on curl's command line, nor
    // in any file once the flow has ended.
    std::string args = TempEnv::ReadFile(env.Root() + "/curl-args");
    // Shows that the log was really written. Without this the searches below, which must find
    // nothing, would also pass on an empty log.
    EXPECT_NE(args.find("/v2/document"), std::string::npos);
    // No overall time limit for a large file, only one for a stalled one:
    // curl takes the last --max-time.
    EXPECT_NE(args.find("-\n--max-time\n0\n--speed-time\n60\n--speed-limit\n1\n"),
              std::string::npos)
        << args;
    // Searches for the part of the key before its first special character, so a copy is found
    // however the quote and the backslash were escaped.
    EXPECT_EQ(args.find("k3y"), std::string::npos);
    EXPECT_EQ(args.find(kDocKey), std::string::npos);
    EXPECT_EQ(args.find("Brief.txt"), std::string::npos);
    for (const std::string &dir : {env.TDir(), docs}) {
        for (const std::string &n : TempEnv::Names(dir)) {
            std::string text = TempEnv::ReadFile(dir + "/" + n);
            EXPECT_EQ(text.find("k3y"), std::string::npos) << n;
            EXPECT_EQ(text.find(kDocKey), std::string::npos) << n;
        }
    }
}

// With "Brief (DE).txt" and "Brief (DE) (2).txt" both taken, the first free name is the one with
// (3). The two old files must keep their content.
TEST_F(DocumentTest, NeverReplacesAFileANumberIsAddedInstead)
{
    std::string path = docs + "/Brief.txt";
    env.WriteFile(path, "neu\n");
    env.WriteFile(docs + "/Brief (DE).txt", "alt 1\n");
    env.WriteFile(docs + "/Brief (DE) (2).txt", "alt 2\n");
    ASSERT_EQ(Run(path), DOC_DONE) << client.mDocWhy;
    EXPECT_EQ(std::string(client.mDocResult), docs + "/Brief (DE) (3).txt");
    EXPECT_EQ(TempEnv::ReadFile(docs + "/Brief (DE) (3).txt"), "DE:neu\n");
    EXPECT_EQ(TempEnv::ReadFile(docs + "/Brief (DE).txt"), "alt 1\n");
    EXPECT_EQ(TempEnv::ReadFile(docs + "/Brief (DE) (2).txt"), "alt 2\n");
}

TEST_F(DocumentTest, OutNamesTheFileOrTheFolder)
{
    std::string path = docs + "/Brief.txt";
    env.WriteFile(path, "Hallo\n");
    std::string out = env.Root() + "/anders.txt";
    // This out does not exist yet but its folder does, so it is taken as the result's full name,
    // without a language code added.
    ASSERT_EQ(Run(path, out.c_str()), DOC_DONE) << client.mDocWhy;
    EXPECT_EQ(std::string(client.mDocResult), out);
    EXPECT_EQ(TempEnv::ReadFile(out), "DE:Hallo\n");

    std::string folder = env.Root() + "/ablage";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    // The same parameter naming an existing folder: the result gets its usual name in there, and
    // the source's folder stays as it was.
    ASSERT_EQ(Run(path, folder.c_str()), DOC_DONE) << client.mDocWhy;
    EXPECT_EQ(std::string(client.mDocResult), folder + "/Brief (DE).txt");
    EXPECT_EQ(TempEnv::Names(folder), std::set<std::string>{"Brief (DE).txt"});
    EXPECT_EQ(TempEnv::Names(docs), std::set<std::string>{"Brief.txt"});
}

TEST_F(DocumentTest, RelativePathsAreTheCurrentFoldersFiles)
{
    env.WriteFile(docs + "/-", "x"); // no ending: refused, never standard input
    env.WriteFile(docs + "/Brief.txt", "Hallo\n");
    ScopedCwd cwd(docs);
    // curl reads a file name of "-" as standard input. The file really exists here, so the failure
    // comes from its missing ending, and the empty request list shows that it came before the
    // upload.
    EXPECT_EQ(Run("-"), DOC_FAILED);
    EXPECT_TRUE(fake.RequestsTo("/v2/document").empty());
    ASSERT_EQ(Run("Brief.txt"), DOC_DONE) << client.mDocWhy;
    // The "./" stays in the reported name; it also keeps a name with a leading dash or similar
    // from being read as something other than a file.
    EXPECT_EQ(std::string(client.mDocResult), "./Brief (DE).txt");
    EXPECT_EQ(TempEnv::ReadFile(docs + "/Brief (DE).txt"), "DE:Hallo\n");
}

// A file of 50 MB is read by curl, never by the program: the process's
// peak memory does not grow by the file's size.
TEST_F(DocumentTest, ALargeFileIsNeverReadIntoTheProgramsMemory)
{
    std::string path = docs + "/gross.txt";
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    // Only sets the length, so the 50 MB need hardly any disk blocks. The file position stays at
    // 0, which is why the write below lands at the start and leaves the length alone.
    ASSERT_EQ(ftruncate(fd, 50L * 1024 * 1024), 0);
    ASSERT_EQ(write(fd, "Ende\n", 5), 5); // at the start; the rest is zeros
    close(fd);
    struct rusage before, after;
    // RUSAGE_SELF counts this process without its children, so curl's own memory plays no part in
    // the comparison.
    getrusage(RUSAGE_SELF, &before);
    ASSERT_EQ(Run(path), DOC_DONE) << client.mDocWhy;
    getrusage(RUSAGE_SELF, &after);
    struct stat st;
    ASSERT_EQ(stat((docs + "/gross (DE).txt").c_str(), &st), 0);
    // The three extra bytes are the fake's "DE:" prefix: 52428800 + 3 = 52428803. So the whole
    // file went up and came back.
    EXPECT_EQ(st.st_size, 50L * 1024 * 1024 + 3);
    // ru_maxrss is a peak that never falls, so the difference is what the run added to it. The
    // limit of 10240 KiB leaves room for normal work but not for the 51200 KiB of the file.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 10L * 1024); // KiB
}

// ---- failures: each in words, nothing left behind ----------------------

enum FileKind { PLAIN, MISSING, FOLDER, FIFO, UNREADABLE };

struct FailCase {
    const char *name;
    const char *file;
    FileKind kind;
    const char *path;    // a fake path to answer from fixture (or null)
    const char *fixture;
    // A part of the message is enough, in the program's German or, where the service gave a
    // reason, in the service's own words.
    const char *words;   // in mDocWhy
    // False for files refused by the client's own checks; true where the failure comes from a
    // reply, so exactly one upload is expected even if a later request fails.
    bool uploads;        // the upload reached the service
};
PRINTS_AS_CASE_NAME(FailCase)

const FailCase kFailures[] = {
    {"format_not_taken", "bild.bmp", PLAIN, nullptr, nullptr,
     "der Dienst übersetzt keine Dateien der Art „bmp“", false},
    {"no_ending", "LIESMICH", PLAIN, nullptr, nullptr, "Art „ohne Endung“", false},
    {"file_vanished", "weg.txt", MISSING, nullptr, nullptr, "gibt es nicht (mehr)", false},
    {"folder_not_file", "ordner.txt", FOLDER, nullptr, nullptr, "keine gewöhnliche Datei",
     false},
    {"fifo_not_file", "fifo.txt", FIFO, nullptr, nullptr, "keine gewöhnliche Datei", false},
    {"unreadable", "geheim.txt", UNREADABLE, nullptr, nullptr, "kann nicht gelesen werden",
     false},
    {"format_refused_by_service", "kaputt.docx", PLAIN, "/v2/document",
     "document_http_400_format", "Invalid file data.", true},
    {"too_large", "gross.pdf", PLAIN, "/v2/document", "document_http_413",
     "die Datei ist größer, als der Dienst annimmt (HTTP-Status 413)", true},
    {"document_quota", "Brief.txt", PLAIN, "/v2/document", "document_http_456",
     "HTTP-Status 456: Kontingent für diesen Abrechnungszeitraum aufgebraucht", true},
    {"status_error_with_message", "Brief.txt", PLAIN, "/v2/document/{id}",
     "document_status_error",
     "der Dienst konnte das Dokument nicht übersetzen: Source and target language are equal.",
     true},
    {"upload_reply_without_key", "Brief.txt", PLAIN, "/v2/document", "document_upload_no_key",
     "keine gültige Kennung", true},
    {"upload_reply_with_a_path_as_id", "Brief.txt", PLAIN, "/v2/document",
     "document_upload_bad_id", "keine gültige Kennung", true},
    {"upload_reply_not_json", "Brief.txt", PLAIN, "/v2/document", "non_json_body",
     "keine gültige Kennung", true},
    {"status_unknown", "Brief.txt", PLAIN, "/v2/document/{id}", "document_status_unknown",
     "nicht, was das Protokoll verlangt", true},
    {"status_of_another_document", "Brief.txt", PLAIN, "/v2/document/{id}",
     "document_status_other_id", "nicht, was das Protokoll verlangt", true},
    {"status_empty", "Brief.txt", PLAIN, "/v2/document/{id}", "empty_body",
     "nicht, was das Protokoll verlangt", true},
    {"status_busy_for_good", "Brief.txt", PLAIN, "/v2/document/{id}", "http_503_body",
     "HTTP-Status 503", true},
    {"result_not_ready", "Brief.txt", PLAIN, "/v2/document/{id}/result", "document_result_503",
     "Document not ready", true},
    {"connection_closed_in_download", "Brief.txt", PLAIN, "/v2/document/{id}/result",
     "close_no_answer", "curl: (52)", true},
};

class FailTest : public DocumentTest, public ::testing::WithParamInterface<FailCase> {};

TEST_P(FailTest, SaysWhyAndLeavesNothingBehind)
{
    const FailCase &c = GetParam();
    // Permission bits do not stop root, so the file would be read and the expected failure would
    // not happen.
    if (c.kind == UNREADABLE && geteuid() == 0)
        GTEST_SKIP() << "root reads a file of mode 0000";
    std::string path = docs + "/" + c.file;
    switch (c.kind) {
    case PLAIN: env.WriteFile(path, "Inhalt\n"); break;
    case MISSING: break;
    case FOLDER: ASSERT_EQ(mkdir(path.c_str(), 0700), 0); break;
    // Nobody opens the other end, so a client that opened the FIFO for plain reading would block
    // here; it has to look at the file's type first.
    case FIFO: ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); break;
    case UNREADABLE: env.WriteFile(path, "Inhalt\n", 0000); break;
    }
    if (c.path) {
        ASSERT_TRUE(fake.SetReply(c.path, c.fixture));
    }
    // Taken after the input was created, so the comparison after the run covers the source as well
    // as any half-written result.
    std::set<std::string> before = TempEnv::Names(docs);

    ASSERT_EQ(Run(path), DOC_FAILED);
    EXPECT_NE(std::string(client.mDocWhy).find(c.words), std::string::npos) << client.mDocWhy;
    EXPECT_EQ(TempEnv::Names(docs), before);
    EXPECT_EQ(fake.RequestsTo("/v2/document").size(), c.uploads ? 1u : 0u);
    // A failed flow must also count as ended, so that the client no longer reports a document in
    // progress.
    EXPECT_FALSE(client.DokumentLaeuft());
}

INSTANTIATE_TEST_SUITE_P(Failures, FailTest, ::testing::ValuesIn(kFailures), CaseName());

// An out given by the caller is not numbered like a default name: if it exists, the flow fails.
// The check comes before the upload, so no request of any kind reaches the service.
TEST_F(DocumentTest, AnOutThatExistsIsRefusedBeforeAnythingIsSent)
{
    std::string path = docs + "/Brief.txt";
    env.WriteFile(path, "Hallo\n");
    env.WriteFile(docs + "/fertig.txt", "meins\n");
    ASSERT_EQ(Run(path, (docs + "/fertig.txt").c_str()), DOC_FAILED);
    EXPECT_NE(std::string(client.mDocWhy).find("gibt es schon"), std::string::npos);
    EXPECT_EQ(TempEnv::ReadFile(docs + "/fertig.txt"), "meins\n");
    EXPECT_TRUE(fake.Requests().empty());

    // Second case on the same client: the folder for the result is missing. This too must be
    // noticed before the upload.
    ASSERT_EQ(Run(path, (env.Root() + "/fehlt/x.txt").c_str()), DOC_FAILED);
    EXPECT_NE(std::string(client.mDocWhy).find("den Ordner gibt es nicht"), std::string::npos)
        << client.mDocWhy;
    EXPECT_TRUE(fake.Requests().empty());
}

// ---- cancel --------------------------------------------------------------

struct CancelCase {
    const char *name;
    // The request whose reply keeps the flow in the wanted phase: either no answer comes or the
    // status stays at translating.
    const char *path;
    const char *fixture;
    DocPhase at; // cancelled once the flow is here
};
PRINTS_AS_CASE_NAME(CancelCase)

const CancelCase kCancels[] = {
    {"while_uploading", "/v2/document", "no_answer", DOC_UPLOADING},
    {"while_translating", "/v2/document/{id}", "document_status_translating", DOC_TRANSLATING},
    {"while_downloading", "/v2/document/{id}/result", "no_answer", DOC_DOWNLOADING},
};

class CancelTest : public DocumentTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(CancelTest, EndsWithinASecondAndLeavesNothingBehind)
{
    const CancelCase &c = GetParam();
    ASSERT_TRUE(fake.SetReply(c.path, c.fixture));
    std::string path = docs + "/Brief.txt";
    env.WriteFile(path, "Hallo\n");
    DocRequest req;
    req.path = path.c_str();
    req.target = "DE";
    // The steps are taken by hand, because Run would carry on to the end. The loop also stops at
    // DOC_FAILED and DOC_DONE, so a flow that misses the wanted phase fails the ASSERT instead of
    // waiting on.
    DocPhase p = client.DokumentStart(req, bit);
    while (p != c.at && p != DOC_FAILED && p != DOC_DONE) {
        Wait(1UL << bit);
        p = client.DokumentWeiter();
    }
    ASSERT_EQ(p, c.at) << client.mDocWhy;
    // The phase is entered before curl's request has necessarily arrived. Waiting for it makes the
    // cancel hit an open transfer. DOC_TRANSLATING needs no wait, since it is itself learned from
    // a status reply.
    if (c.at == DOC_DOWNLOADING || c.at == DOC_UPLOADING) {
        ASSERT_TRUE(fake.WaitForRequests(
            c.at == DOC_UPLOADING ? "/v2/document"
                                  : std::string("/v2/document/") + kDocId + "/result",
            1));
    }
    // The steady clock is not moved by changes to the system time, which could otherwise distort
    // the measured duration.
    auto t0 = std::chrono::steady_clock::now();
    client.DokumentAbbrechen();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - t0)
                  .count();
    EXPECT_LT(ms, 1000);
    // Checked without a further Wait or DokumentWeiter: the cancel has to be complete when
    // DokumentAbbrechen returns.
    EXPECT_EQ(client.mDocPhase, DOC_CANCELLED);
    EXPECT_FALSE(client.DokumentLaeuft());
    EXPECT_EQ(TempEnv::Names(docs), std::set<std::string>{"Brief.txt"});
    char words[200];
    // The text for the user must not promise too much: cancelling ends the work here, but the
    // service may go on computing a document it has already received.
    client.DokumentZustand(words, sizeof words);
    EXPECT_NE(std::string(words).find("der Dienst kann das Dokument trotzdem berechnen"),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cancels, CancelTest, ::testing::ValuesIn(kCancels), CaseName());

// ---- the rules for names -------------------------------------------------

TEST(DocumentNames, FormLineQuotesEveryCharacterThatMeansSomethingToCurl)
{
    char line[512];
    // A quote in the name grows from 1 character to 2 in the form layer and 4 in the
    // configuration, and so does a backslash. The semicolon needs no escape, as it stands inside
    // the quotes.
    ASSERT_TRUE(DocumentFormLine("/a/\"b\"\\c;d\ne.txt", line, sizeof line));
    // The form layer: file=@"/a/\"b\"\\c;d<LF>e.txt"; the configuration's
    // layer on top: each '\' and '"' escaped again, the line break as \n.
    EXPECT_STREQ(line, "form = \"file=@\\\"/a/\\\\\\\"b\\\\\\\"\\\\\\\\c;d\\ne.txt\\\"\"\n");
    // A relative name gets "./" in front, so its first character cannot be taken for something
    // special.
    ASSERT_TRUE(DocumentFormLine("-x.txt", line, sizeof line));
    EXPECT_STREQ(line, "form = \"file=@\\\"./-x.txt\\\"\"\n");
    // The path alone has 21 characters and the buffer 20 bytes. The answer is false rather than a
    // shortened line, which would name another file.
    EXPECT_FALSE(DocumentFormLine("/sehr/langer/name.txt", line, 20));
}

// The pause before the next status request follows the service's
// estimate within its bounds, whatever number the reply holds.
struct PollCase {
    const char *name;
    // -1 stands for a reply without an estimate and gives the fixed pause of 1000 ms.
    long long seconds;
    LONG ms;
};
PRINTS_AS_CASE_NAME(PollCase)

const PollCase kPolls[] = {
    {"no_estimate", -1, 1000},          {"done_any_moment", 0, DOC_POLL_MIN_MS},
    {"twelve_seconds", 12, 12000},      {"at_the_bound", 15, DOC_POLL_MAX_MS},
    {"an_hour", 3600, DOC_POLL_MAX_MS}, {"past_64_bits_when_in_ms", 9223372036854775LL, DOC_POLL_MAX_MS},
};

class PollTest : public ::testing::TestWithParam<PollCase> {};

TEST_P(PollTest, WaitsAsTheServiceExpectsWithinBounds)
{
    // Between the bounds seconds simply become milliseconds, 12 to 12000. An estimate of 0 still
    // gives the minimum, so the status is not asked without a pause, and 3600 is held at the
    // maximum.
    EXPECT_EQ(DocumentPollMs(GetParam().seconds), GetParam().ms);
}

INSTANTIATE_TEST_SUITE_P(Estimates, PollTest, ::testing::ValuesIn(kPolls), CaseName());

TEST(DocumentNames, ResultNameKeepsTheEndingAndCountsFromTwo)
{
    char buf[64];
    // Only the last dot starts the ending, so ".v2" stays in the name. Number 1 is the first try
    // and is not written; from 2 on the number follows the language code.
    ASSERT_TRUE(DocumentResultName("/d/Brief.v2.txt", "EN-US", 1, buf, sizeof buf));
    EXPECT_STREQ(buf, "/d/Brief.v2 (EN-US).txt");
    ASSERT_TRUE(DocumentResultName("/d/Brief.txt", "DE", 7, buf, sizeof buf));
    EXPECT_STREQ(buf, "/d/Brief (DE) (7).txt");
    // The dot belongs to the folder "d.x", not to the file, so there is no ending and no name is
    // made.
    EXPECT_FALSE(DocumentResultName("/d.x/LIESMICH", "DE", 1, buf, sizeof buf));
    // Here the dot is the first character, which leaves no name in front of the ending.
    EXPECT_FALSE(DocumentResultName("/d/.txt", "DE", 1, buf, sizeof buf));
    // "/d/Brief (DE).txt" needs 17 characters and the closing zero, 18 bytes in all, and 12 are
    // given.
    EXPECT_FALSE(DocumentResultName("/d/Brief.txt", "DE", 1, buf, 12)); // never cut
}

} // namespace
