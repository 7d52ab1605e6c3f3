// The Debian package as cpack builds it from this build folder: its name,
// dependencies and files, the desktop entry and the AppStream metainfo
// validated, and "tolkara COUNT" run from the installed paths against the
// fake service.  The package is unpacked into a staging root (dpkg -x),
// which needs no rights.  Only as root in CI (CI set) is it also installed
// for real with apt-get and purged again, and only when no tolkara package
// was installed before; it is purged even when a check fails.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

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
    "usr/share/metainfo/org.example.tolkara.metainfo.xml",
    "usr/share/tolkara/tolkara.info",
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
RunResult Count(const std::string &program, FakeService &svc, TempEnv &env)
{
    env.WriteFile(env.ConfigDir() + "/AUTH_KEY", "0123-deb-key:fx");
    RunOptions o;
    o.program = program;
    o.args = {"COUNT", "SERVER=" + svc.BaseUrl()};
    o.unsetEnv = {"DISPLAY"};
    return RunProgram(o);
}

class DebPackage : public ::testing::Test {
protected:
    // One package for the suite, built into a folder of its own.
    static void SetUpTestSuite()
    {
        for (const char *tool : {"cpack", "dpkg-deb", "dpkg-shlibdeps", "file"})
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
    // The metainfo's release is the package's version (both from one place).
    std::string meta = TempEnv::ReadFile(root + "/usr/share/metainfo/org.example.tolkara.metainfo.xml");
    EXPECT_NE(meta.find("<release version=\"" + Field(deb, "Version") + "\""), std::string::npos)
        << meta;
    EXPECT_EQ(fs::status(root + "/usr/bin/tolkara").permissions() & fs::perms::owner_exec,
              fs::perms::owner_exec);
}

TEST_F(DebPackage, DesktopEntryAndMetainfoValidate)
{
    if (!OnPath("desktop-file-validate") || !OnPath("appstreamcli"))
        GTEST_SKIP() << "no desktop-file-validate or appstreamcli (scripts/deps.sh test)";
    std::string root = Unpack();
    RunResult d = Cmd({"desktop-file-validate", root + "/usr/share/applications/tolkara.desktop"});
    EXPECT_EQ(d.exitCode, 0) << d.Describe();
    EXPECT_EQ(d.out.find("error"), std::string::npos) << d.Describe();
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

TEST_F(DebPackage, AptInstallsRunsAndPurgesWithoutATrace)
{
    if (geteuid() != 0 || !getenv("CI") || !*getenv("CI"))
        GTEST_SKIP() << "installs for real only as root in CI (CI set)";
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
