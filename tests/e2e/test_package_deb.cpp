// The Debian package as cpack builds it from this build folder: its name,
// dependencies and files, lintian's verdict, the manual page, the desktop
// entry and the AppStream metainfo validated, and "tolkara COUNT" run from
// the installed paths against the fake service; and that cpack refuses to
// build it without dpkg-shlibdeps.  The package is unpacked into a staging root (dpkg -x),
// which needs no rights.  Only as root in CI (CI set) is it also installed
// for real with apt-get and purged again, and only when no tolkara package
// was installed before; it is purged even when a check fails.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <regex>
#include <map>
#include <string>
#include <vector>

#include "support/cases.h"
#include "support/fake_service.h"
#include "support/run_program.h"
#include "support/tempenv.h"

namespace fs = std::filesystem;

namespace {

const char kUsageLine[] = "Anzahl übersetzter Zeichen: 180118 von 500000 möglichen\n";

// Files the package must hold, below its root.
const char *const kFiles[] = {
    "usr/bin/tolkara",
    "usr/lib/tolkara/tolkara-gtk.so",
    "usr/share/applications/tolkara.desktop",
    "usr/share/icons/hicolor/scalable/apps/tolkara.svg",
    "usr/share/icons/hicolor/48x48/apps/tolkara.png",
    "usr/share/metainfo/org.example.tolkara.metainfo.xml",
    "usr/share/tolkara/tolkara.info",
    "usr/share/man/man1/tolkara.1.gz",
    "usr/share/man/en/man1/tolkara.1.gz",
    "usr/share/doc/tolkara/copyright",
    "usr/share/doc/tolkara/changelog.Debian.gz",
    "usr/share/lintian/overrides/tolkara",
    "usr/share/locale/de/LC_MESSAGES/tolkara.mo",
    "usr/share/locale/en/LC_MESSAGES/tolkara.mo",
};

RunResult Cmd(std::vector<std::string> args, int timeoutMs = 120000)
{
    RunOptions o;
    o.program = args[0];
    o.args.assign(args.begin() + 1, args.end());
    o.timeoutMs = timeoutMs;
    o.setEnv = {{"DEBIAN_FRONTEND", "noninteractive"}};
    return RunProgram(o);
}

std::string BuildDir()
{
    std::string bin = TOLKARA_BIN;
    return bin.substr(0, bin.rfind('/'));
}

std::string Field(const std::string &deb, const char *name)
{
    RunResult r = Cmd({"dpkg-deb", "-f", deb, name});
    std::string v = r.out;
    while (!v.empty() && v.back() == '\n')
        v.pop_back();
    return v;
}

// tolkara COUNT as a user with a key, against the fake service.
RunResult Count(const std::string &program, FakeService &svc, TempEnv &env,
                std::map<std::string, std::string> locale = {})
{
    env.WriteFile(env.ConfigDir() + "/AUTH_KEY", "0123-deb-key:fx");
    RunOptions o;
    o.program = program;
    o.args = {"COUNT", "SERVER=" + svc.BaseUrl()};
    o.unsetEnv = {"DISPLAY"};
    o.setEnv = std::move(locale);
    return RunProgram(o);
}

class DebPackage : public ::testing::Test {
protected:
    // One package for the suite, built into a folder of its own.
    static void SetUpTestSuite()
    {
        missing.clear();
        deb.clear();
        for (const char *tool : {"cpack", "dpkg-deb", "dpkg-shlibdeps"})
            if (!OnPath(tool))
                missing = tool;
        if (!missing.empty())
            return;
        // cpack installs the build into its own folder, but writes the
        // install manifest into the build folder.
        if (access(BuildDir().c_str(), W_OK) != 0) {
            missing = "writable build folder";
            return;
        }
        out = new TempEnv;
        RunResult r = Cmd({"cpack", "-G", "DEB", "--config", BuildDir() + "/CPackConfig.cmake", "-B",
                           out->Root() + "/out"});
        built = r.Describe();
        for (const auto &e : fs::directory_iterator(out->Root() + "/out"))
            if (e.path().extension() == ".deb")
                deb = e.path().string();
    }
    static void TearDownTestSuite()
    {
        delete out;
        out = nullptr;
    }
    void SetUp() override
    {
        if (!missing.empty())
            GTEST_SKIP() << "no " << missing;
        ASSERT_FALSE(deb.empty()) << "cpack made no package: " << built;
    }
    // The package unpacked into a fresh staging root.
    std::string Unpack()
    {
        std::string root = stage.Root() + "/root";
        RunResult r = Cmd({"dpkg-deb", "-x", deb, root});
        EXPECT_EQ(r.exitCode, 0) << r.Describe();
        return root;
    }

    static TempEnv *out;
    static std::string deb, built, missing;
    TempEnv stage;
};
TempEnv *DebPackage::out = nullptr;
std::string DebPackage::deb, DebPackage::built, DebPackage::missing;

TEST_F(DebPackage, NameDependenciesAndFiles)
{
    RunResult arch = Cmd({"dpkg", "--print-architecture"});
    std::string a = arch.out.substr(0, arch.out.find('\n'));
    EXPECT_EQ(Field(deb, "Architecture"), a);
    EXPECT_EQ(fs::path(deb).filename().string(),
              "tolkara_" + Field(deb, "Version") + "_" + a + ".deb");
    EXPECT_EQ(Field(deb, "Package"), "tolkara");

    // The real dependencies: curl by name, the libraries by what the
    // program and the module are linked against; no libcurl.
    const std::string depends = Field(deb, "Depends");
    for (const char *dep : {"curl", "libgtk-3-0", "libjansson4", "libc6"})
        EXPECT_TRUE(std::regex_search(depends, std::regex(std::string("(^|, )") + dep + "( |,|$)")))
            << dep << " missing in: " << depends;
    EXPECT_EQ(depends.find("libcurl"), std::string::npos) << depends;

    std::string root = Unpack();
    for (const char *f : kFiles)
        EXPECT_TRUE(fs::is_regular_file(root + "/" + f)) << f;
    // The metainfo's release is the package's version without its Debian
    // revision (both from one place).
    const std::string version = Field(deb, "Version");
    ASSERT_NE(version.rfind('-'), std::string::npos) << version;
    std::string meta = TempEnv::ReadFile(root + "/usr/share/metainfo/org.example.tolkara.metainfo.xml");
    EXPECT_NE(meta.find("<release version=\"" + version.substr(0, version.rfind('-')) + "\""),
              std::string::npos)
        << meta;
    EXPECT_EQ(fs::status(root + "/usr/bin/tolkara").permissions() & fs::perms::owner_exec,
              fs::perms::owner_exec);
}

// Nothing runs at installation or removal: no maintainer scripts, no
// triggers (the module's private folder needs no ldconfig).
TEST_F(DebPackage, HasNoMaintainerScripts)
{
    std::string control = stage.Root() + "/control";
    RunResult r = Cmd({"dpkg-deb", "-e", deb, control});
    ASSERT_EQ(r.exitCode, 0) << r.Describe();
    for (const auto &e : fs::directory_iterator(control)) {
        std::string name = e.path().filename().string();
        EXPECT_TRUE(name == "control" || name == "md5sums") << name << ":\n"
                                                            << TempEnv::ReadFile(e.path().string());
    }
}

// lintian passes the package: every tag it gives, down to information
// and pedantic ones, is mended or overridden with its reason
// (packaging/lintian-overrides).
TEST_F(DebPackage, LintianFindsNothingThatIsNotOverridden)
{
    if (!OnPath("lintian"))
        GTEST_SKIP() << "no lintian (scripts/deps.sh test)";
    RunOptions o;
    o.program = "lintian";
    o.args = {"--display-info", "--pedantic", "--fail-on", "error,warning,info,pedantic",
              "--no-tag-display-limit", deb};
    o.setEnv = {{"TMPDIR", stage.Root()}};
    o.timeoutMs = 300000;
    RunResult r = RunProgram(o);
    EXPECT_EQ(r.exitCode, 0) << r.Describe();
    std::regex complaint("^[EWIP]: .*", std::regex::multiline);
    EXPECT_FALSE(std::regex_search(r.out, complaint)) << r.out;
}

// The manual page is German, reads without a warning from man and groff,
// and describes every argument the program's template names (as "tolkara
// ?" prints it), the tooltypes, the files and the exit codes.
// The manual page, German (man1) and English (en/man1): each reads without
// a warning and describes every argument of the program's template.
struct ManPage {
    const char *name, *path;
    std::vector<std::string> words; // its sections and what else it names
    const char *exit0, *exitOther;  // the lines of the two exit codes
};
PRINTS_AS_CASE_NAME(ManPage)
const ManPage kManPages[] = {
    {"German", "usr/share/man/man1/tolkara.1.gz",
     {"NAME", "ÜBERSICHT", "ARGUMENTE", "DATEIEN", "RÜCKGABEWERT"},
     "\\n +0 +nach einem Fensterlauf", "\\n +20 +bei jedem anderen Ende"},
    {"English", "usr/share/man/en/man1/tolkara.1.gz",
     {"NAME", "SYNOPSIS", "ARGUMENTS", "FILES", "EXIT STATUS"},
     "\\n +0 +after a window run", "\\n +20 +at every other end"},
};
class ManualPage : public DebPackage, public ::testing::WithParamInterface<ManPage> {};

TEST_P(ManualPage, ReadsAndDescribesTheProgram)
{
    const ManPage &c = GetParam();
    if (!OnPath("man") || !OnPath("groff"))
        GTEST_SKIP() << "no man or groff (scripts/deps.sh test)";
    std::string root = Unpack();
    RunOptions o;
    o.program = "man";
    o.args = {"--warnings", "-E", "UTF-8", "-l", root + "/" + c.path};
    o.setEnv = {{"MANPAGER", "cat"}, {"MANWIDTH", "80"}, {"LC_ALL", "C.UTF-8"}};
    RunResult page = RunProgram(o);
    ASSERT_EQ(page.exitCode, 0) << page.Describe();
    EXPECT_EQ(page.err, "") << page.Describe();

    RunOptions t;
    t.program = root + "/usr/bin/tolkara";
    t.args = {"?"};
    t.unsetEnv = {"DISPLAY"};
    RunResult tmpl = RunProgram(t);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(tmpl.out, m, std::regex("^([A-Z_/,]+): "))) << tmpl.Describe();
    std::vector<std::string> words;
    std::string list = m[1];
    for (size_t start = 0; start < list.size();) {
        size_t comma = list.find(',', start);
        std::string item = list.substr(start, comma - start);
        words.push_back(item.substr(0, item.find('/')));
        start = comma == std::string::npos ? list.size() : comma + 1;
    }
    EXPECT_GE(words.size(), 5u) << list;
    words.insert(words.end(), {"HIDDEN_LANGUAGES", "DEFAULT_LANGUAGE", "--desktop-start",
                               "~/.config/tolkara/AUTH_KEY", "tolkara-gtk.so", "LANGUAGE"});
    words.insert(words.end(), c.words.begin(), c.words.end());
    for (const std::string &w : words)
        EXPECT_NE(page.out.find(w), std::string::npos)
            << w << " not in the " << c.name << " manual page (packaging/):\n" << page.out;
    EXPECT_TRUE(std::regex_search(page.out, std::regex(c.exit0))) << page.out;
    EXPECT_TRUE(std::regex_search(page.out, std::regex(c.exitOther))) << page.out;
}
INSTANTIATE_TEST_SUITE_P(Languages, ManualPage, ::testing::ValuesIn(kManPages), CaseName());

TEST_F(DebPackage, DesktopEntryAndMetainfoValidate)
{
    if (!OnPath("desktop-file-validate") || !OnPath("appstreamcli"))
        GTEST_SKIP() << "no desktop-file-validate or appstreamcli (scripts/deps.sh test)";
    std::string root = Unpack();
    const std::string entry = root + "/usr/share/applications/tolkara.desktop";
    RunResult d = Cmd({"desktop-file-validate", entry});
    EXPECT_EQ(d.exitCode, 0) << d.Describe();
    EXPECT_EQ(d.out.find("error"), std::string::npos) << d.Describe();
    // The desktop shows the start until the window is mapped (the window
    // completes the notification, see test_e2e_window).
    EXPECT_NE(TempEnv::ReadFile(entry).find("\nStartupNotify=true\n"), std::string::npos);
    // German, the program's own language, and English from the catalogue.
    for (const char *line : {"\nComment=Texte mit dem Dienst DeepL übersetzen\n",
                             "\nComment[en]=Translate texts with the DeepL service\n",
                             "\nName=Auswahl übersetzen\n", "\nName[en]=Translate selection\n"})
        EXPECT_NE(TempEnv::ReadFile(entry).find(line), std::string::npos) << line;
    const std::string meta =
        TempEnv::ReadFile(root + "/usr/share/metainfo/org.example.tolkara.metainfo.xml");
    for (const char *tag : {"<summary>Texte mit dem Dienst DeepL übersetzen</summary>",
                            "<summary xml:lang=\"en\">Translate texts with the DeepL service</summary>"})
        EXPECT_NE(meta.find(tag), std::string::npos) << tag << "\n" << meta;
    // --no-net: the validator would otherwise fetch the URLs it names.
    RunResult m = Cmd({"appstreamcli", "validate", "--no-net",
                       root + "/usr/share/metainfo/org.example.tolkara.metainfo.xml"});
    EXPECT_EQ(m.exitCode, 0) << m.Describe();
}

// The unpacked program finds what it needs from where the package puts it.
TEST_F(DebPackage, CountRunsFromTheStagingRoot)
{
    std::string root = Unpack();
    FakeService svc;
    ASSERT_TRUE(svc.Start());
    RunResult r = Count(root + "/usr/bin/tolkara", svc, stage);
    EXPECT_EQ(r.exitCode, 20) << r.Describe();
    EXPECT_EQ(r.out, kUsageLine) << r.Describe();
    // The package's English catalogue, found under its own prefix (C.UTF-8
    // is no C locale for LANGUAGE, and groups no figures).
    r = Count(root + "/usr/bin/tolkara", svc, stage, {{"LC_ALL", "C.UTF-8"}, {"LANGUAGE", "en"}});
    EXPECT_EQ(r.out, "Characters translated: 180118 of 500000 possible\n") << r.Describe();
}

// Without dpkg-shlibdeps the package would not know its libraries and
// could not start once installed: cpack stops and says what to install.
TEST(DebPackageBuild, StopsWithoutDpkgShlibdeps)
{
    std::string cpack = PathOf("cpack");
    if (cpack.empty())
        GTEST_SKIP() << "no cpack";
    if (access(BuildDir().c_str(), W_OK) != 0)
        GTEST_SKIP() << "no writable build folder";
    TempEnv env;
    // A PATH that lacks only dpkg-shlibdeps: it holds file, which CPack's
    // own dependency step would run first.
    std::string binDir = env.Root() + "/bin";
    fs::create_directories(binDir);
    if (!PathOf("file").empty())
        fs::create_symlink(PathOf("file"), binDir + "/file");
    RunOptions o;
    o.program = cpack;
    o.args = {"-G", "DEB", "--config", BuildDir() + "/CPackConfig.cmake", "-B", env.Root() + "/out"};
    o.setEnv = {{"PATH", binDir}};
    o.timeoutMs = 120000;
    RunResult r = RunProgram(o);
    EXPECT_NE(r.exitCode, 0) << r.Describe();
    EXPECT_NE((r.out + r.err).find("dpkg-shlibdeps (package dpkg-dev) was not found on PATH"),
              std::string::npos)
        << r.Describe();
    std::error_code ec;
    for (const auto &e : fs::recursive_directory_iterator(env.Root() + "/out", ec))
        EXPECT_NE(e.path().extension(), ".deb") << "a package was made: " << e.path();
}

// The stripped program loads the stripped window module from where the
// package puts it (every symbol the module takes from the program still
// exported): a desktop start without a key asks for its requester, which
// loads the module; without a display the text then goes to the console.
// A module that cannot be loaded would say why on the error stream.
TEST_F(DebPackage, StrippedProgramLoadsItsWindowModule)
{
    std::string root = Unpack();
    RunOptions o;
    o.program = root + "/usr/bin/tolkara";
    o.args = {"--desktop-start"};
    o.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY"};
    RunResult r = RunProgram(o);
    EXPECT_EQ(r.exitCode, 20) << r.Describe();
    EXPECT_NE(r.out.find("AuthentifizierungsKey fehlt !"), std::string::npos) << r.Describe();
    EXPECT_EQ(r.err.find("tolkara-gtk.so"), std::string::npos) << r.Describe();
}

// Purges the package at its end, whatever happened before.
struct PurgeAtEnd {
    ~PurgeAtEnd() { Cmd({"apt-get", "purge", "-y", "-q", "tolkara"}); }
};

bool Installed()
{
    RunResult r = Cmd({"dpkg-query", "-W", "-f=${Status}", "tolkara"});
    return r.out.find("installed") != std::string::npos &&
           r.out.find("not-installed") == std::string::npos;
}

// The real install changes the machine under every other test (the icon
// theme, the desktop database, the manual pages, /usr/bin/tolkara), so it
// is a fixture of its own that ctest runs alone, after the others
// (tests/e2e/CMakeLists.txt); where it cannot install, it builds nothing.
class DebInstall : public DebPackage {
protected:
    static void SetUpTestSuite()
    {
        if (geteuid() != 0 || !getenv("CI") || !*getenv("CI")) {
            missing = "real install: only as root in CI (CI set)";
            return;
        }
        DebPackage::SetUpTestSuite();
    }
};

TEST_F(DebInstall, AptInstallsRunsAndPurgesWithoutATrace)
{
    if (Installed())
        GTEST_SKIP() << "a tolkara package is installed already; it is left alone";
    {
        PurgeAtEnd purge;
        RunResult in = Cmd({"apt-get", "install", "-y", "-q", "--no-install-recommends", deb}, 600000);
        ASSERT_EQ(in.exitCode, 0) << in.Describe();
        ASSERT_TRUE(Installed());
        RunResult files = Cmd({"dpkg-query", "-L", "tolkara"});
        for (const char *f : kFiles)
            EXPECT_NE(files.out.find(std::string("/") + f + "\n"), std::string::npos) << f;
        FakeService svc;
        ASSERT_TRUE(svc.Start());
        RunResult r = Count("/usr/bin/tolkara", svc, stage);
        EXPECT_EQ(r.exitCode, 20) << r.Describe();
        EXPECT_EQ(r.out, kUsageLine) << r.Describe();
    }
    EXPECT_FALSE(Installed()) << "still installed after the purge";
    RunResult left = Cmd({"dpkg-query", "-W", "tolkara"});
    EXPECT_NE(left.exitCode, 0) << "dpkg still knows the package: " << left.Describe();
    for (const char *f : kFiles)
        EXPECT_FALSE(fs::exists(std::string("/") + f)) << f << " left behind";
    for (const char *d : {"/usr/lib/tolkara", "/usr/share/tolkara"})
        EXPECT_FALSE(fs::exists(d)) << d << " left behind";
}

} // namespace
