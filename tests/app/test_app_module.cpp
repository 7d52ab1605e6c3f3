// The program binary without GTK: the window classes come from the module
// tolkara-gtk.so, found beside the program or in the installed layout, and
// when it is missing the classes fail as without a display.  Each case
// copies the real program (and the module) into a private folder tree.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/cases.h"
#include "support/fake_service.h"
#include "support/run_program.h"
#include "support/tempenv.h"
#include "support/texts.h"

namespace fs = std::filesystem;

namespace {

const char *const kMissingKey = kMissingKeyText;
const char kFallback[] = "FEHLER: Requester kann nicht erzeugt werden !\n";
const char kNoIntuition[] = "ERROR: Failed to open 'intuition.library'.\n";

std::string BuildDir()
{
    std::string bin = TOLKARA_BIN;
    return bin.substr(0, bin.rfind('/'));
}

// The libraries the dynamic loader maps for the program, as ldd lists them.
TEST(ModuleTest, ProgramBinaryDoesNotLinkGtk)
{
    RunOptions o;
    o.setEnv = {{"LD_TRACE_LOADED_OBJECTS", "1"}};
    RunResult r = RunProgram(o);
    ASSERT_EQ(r.exitCode, 0) << r.Describe();
    EXPECT_NE(r.out.find("libjansson"), std::string::npos) << "no library list: " << r.Describe();
    for (const char *lib : {"libgtk-3", "libgdk-3", "libglib-2.0", "libX11"})
        EXPECT_EQ(r.out.find(lib), std::string::npos) << lib << " is linked: " << r.out;
}

// COUNT opens no window, so nothing loads the module (nor GTK), also when
// the start asks for the selection or a text to translate: the loader
// lists every file it opens, one trace file a process (curl's too).
TEST(ModuleTest, CountWithAStartTextLoadsNoModule)
{
    TempEnv env;
    FakeService svc;
    ASSERT_TRUE(svc.Start());
    env.WriteFile(env.ConfigDir() + "/AUTH_KEY", "0123-count-key:fx");
    fs::create_directories(env.Root() + "/ld");
    RunOptions o;
    o.args = {"COUNT", "SELECTION", "TEXT=Hallo", "SERVER=" + svc.BaseUrl()};
    o.setEnv = {{"LD_DEBUG", "files"}, {"LD_DEBUG_OUTPUT", env.Root() + "/ld/trace"}};
    RunResult r = RunProgram(o);
    EXPECT_EQ(r.exitCode, 20) << r.Describe();
    EXPECT_EQ(r.out, "Anzahl übersetzter Zeichen: 180118 von 500000 möglichen\n") << r.Describe();
    std::string traces;
    for (const auto &f : fs::directory_iterator(env.Root() + "/ld"))
        traces += TempEnv::ReadFile(f.path());
    EXPECT_NE(traces.find("file=libjansson"), std::string::npos) << "no loader trace";
    for (const char *lib : {"tolkara-gtk.so", "libgtk-3", "libgio-2.0"})
        EXPECT_EQ(traces.find(lib), std::string::npos) << lib << " was loaded";
}

// Where the program and the module lie, relative to the case's root.
struct PlacementCase {
    const char *name;
    const char *program;  // the copy of the program
    const char *module;   // the copy of the module, or nullptr
    const char *junk;     // a file that is not a module at this place, or nullptr
    const char *run;      // what is started: the program or a symlink to it
    bool found;
};
PRINTS_AS_CASE_NAME(PlacementCase)

const PlacementCase kPlacements[] = {
    {"BesideProgram", "bin/tolkara", "bin/tolkara-gtk.so", nullptr, "bin/tolkara", true},
    {"InstalledLayout", "bin/tolkara", "lib/tolkara/tolkara-gtk.so", nullptr, "bin/tolkara", true},
    // A broken file beside the program does not hide the installed module.
    {"BrokenBesideInstalledFound", "bin/tolkara", "lib/tolkara/tolkara-gtk.so",
     "bin/tolkara-gtk.so", "bin/tolkara", true},
    // Started through a symlink: the module is looked for beside the
    // binary itself, not beside the link.
    {"ThroughSymlink", "opt/tolkara", "opt/tolkara-gtk.so", nullptr, "bin/tolkara", true},
    {"Missing", "bin/tolkara", nullptr, nullptr, "bin/tolkara", false},
    {"OnlyBrokenFile", "bin/tolkara", nullptr, "bin/tolkara-gtk.so", "bin/tolkara", false},
};

class ModulePlacement : public ::testing::TestWithParam<PlacementCase> {
protected:
    void SetUp() override
    {
        const PlacementCase &c = GetParam();
        root = env.Root() + "/tree";
        auto place = [&](const std::string &rel) {
            fs::path p = fs::path(root) / rel;
            fs::create_directories(p.parent_path());
            return p;
        };
        fs::copy_file(TOLKARA_BIN, place(c.program));
        if (c.module)
            fs::copy_file(BuildDir() + "/tolkara-gtk.so", place(c.module));
        if (c.junk)
            env.WriteFile(place(c.junk).string(), "not a shared object\n", 0755);
        if (std::string(c.run) != c.program)
            fs::create_symlink(fs::path(root) / c.program, place(c.run));
        // Every place the program looks, as the loader names it.
        fs::path folder = (fs::path(root) / c.program).parent_path();
        places = {folder.string() + "/tolkara-gtk.so",
                  folder.string() + "/../lib/tolkara/tolkara-gtk.so"};
    }

    RunOptions NoDisplay(std::vector<std::string> args)
    {
        RunOptions o;
        o.program = root + "/" + GetParam().run;
        o.args = std::move(args);
        o.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY"};
        o.timeoutMs = 20000;
        return o;
    }

    // The loader's reasons are on the error stream exactly when the module
    // was not found, one line for each place.
    void ExpectLoaderReasons(const RunResult &r)
    {
        const PlacementCase &c = GetParam();
        for (const std::string &p : places) {
            bool named = r.err.find(p + ": ") != std::string::npos;
            EXPECT_EQ(named, !c.found) << c.name << ": " << p << "\n" << r.Describe();
        }
    }

    TempEnv env;
    std::string root;
    std::vector<std::string> places;
};

// requester.class: without a window system (no module, or no display) its
// NewObject answers null and the message goes to the console.
TEST_P(ModulePlacement, RequesterFallsBackToConsole)
{
    RunResult r = RunProgram(NoDisplay({"--desktop-start"}));
    EXPECT_EQ(r.exitCode, 20) << GetParam().name << "\n" << r.Describe();
    EXPECT_EQ(r.out, std::string(kFallback) + kMissingKey + "\n")
        << GetParam().name << "\n" << r.Describe();
    ExpectLoaderReasons(r);
}

// The window classes: the module's own "no display" end when it was found
// (which then says why in German), the front's when it was not; the same
// message and code either way.
TEST_P(ModulePlacement, WindowRunEndsWithIntuitionError)
{
    env.WriteFile(env.ConfigDir() + "/AUTH_KEY", "0123-module-test:fx");
    // A closed port: the language list fails fast, then the window is made.
    RunResult r = RunProgram(NoDisplay({"SERVER=http://127.0.0.1:9"}));
    EXPECT_EQ(r.exitCode, 20) << GetParam().name << "\n" << r.Describe();
    EXPECT_NE(r.err.find(kNoIntuition), std::string::npos) << GetParam().name << "\n" << r.Describe();
    ExpectLoaderReasons(r);
}

INSTANTIATE_TEST_SUITE_P(Layouts, ModulePlacement, ::testing::ValuesIn(kPlacements), CaseName());

} // namespace
