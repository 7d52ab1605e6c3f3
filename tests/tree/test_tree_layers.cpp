// The layers' rules as the build keeps them: an include or a call from a
// layer into a higher one fails the build, and the failure names the line
// and both layers.
//
// The include cases plant a line in a scratch copy of the source tree,
// configured once for the suite, and build its include check (every
// layer's library waits for it); the compile cases run the compiler on a
// planted base file exactly as that build would compile it (from its
// compile_commands.json), without the check, so the include folders are
// shown to refuse an upward include by themselves.  The link cases link a
// planted object the way a layer's link check does (cmake/link_check.sh
// with this build's own list of the layers' libraries).
#include "support/cases.h"
#include "support/run_program.h"

#include <gtest/gtest.h>
#include <jansson.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path &p)
{
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteAll(const fs::path &p, const std::string &text)
{
    std::ofstream out(p, std::ios::trunc);
    out << text;
    ASSERT_TRUE(out.good()) << p;
}

RunResult RunTool(const std::string &program, std::vector<std::string> args, const std::string &dir = "")
{
    RunOptions o;
    o.program = program;
    o.args = std::move(args);
    o.workDir = dir;
    o.timeoutMs = 300000; // a configure on a loaded machine
    return RunProgram(o);
}

// A scratch copy of the source tree (no build folders, no history) and a
// configured build folder in it, for the whole suite.
class ScratchTree : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        char tmpl[] = "/tmp/tolkara-layers-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        scratch_ = new fs::path(tmpl);
        const fs::path src = fs::path(*scratch_) / "src";
        fs::create_directory(src);
        for (const auto &entry : fs::directory_iterator(TOLKARA_SOURCE_DIR)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("build", 0) == 0 || name == ".git")
                continue;
            fs::copy(entry.path(), src / name,
                     fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        }
        RunResult r = RunTool(TOLKARA_CMAKE, {"-S", src.string(), "-B", (src / "build").string(), "-G",
                                          TOLKARA_CMAKE_GENERATOR, "-DBUILD_TESTING=OFF",
                                          "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON"});
        configured_ = r.exitCode == 0;
        if (!configured_)
            *configureReport_ = r.Describe();
    }
    static void TearDownTestSuite()
    {
        if (scratch_) {
            std::error_code ec;
            fs::remove_all(*scratch_, ec);
        }
        delete scratch_;
        scratch_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(configured_) << *configureReport_; }

    static fs::path Src() { return *scratch_ / "src"; }

    // Puts <line> at the top of <file> (relative to the tree) for the
    // case's length; the file is restored at its end.
    void Plant(const std::string &file, const std::string &line)
    {
        planted_ = Src() / file;
        original_ = ReadAll(planted_);
        WriteAll(planted_, line + "\n" + original_);
    }
    void TearDown() override
    {
        if (!planted_.empty())
            WriteAll(planted_, original_);
    }

    static fs::path *scratch_;
    static bool configured_;
    static std::string *configureReport_;
    fs::path planted_;
    std::string original_;
};
fs::path *ScratchTree::scratch_ = nullptr;
bool ScratchTree::configured_ = false;
std::string *ScratchTree::configureReport_ = new std::string;

struct IncludeCase {
    const char *name;
    const char *file;     // where the line is planted
    const char *line;     // the planted line
    const char *expected; // the check's line, or nullptr: the check passes
};
PRINTS_AS_CASE_NAME(IncludeCase)

const IncludeCase kIncludeCases[] = {
    {"angle_form", "base/utf8text.cpp", "#include <client/langtable.h>",
     "base/utf8text.cpp: #include <client/langtable.h> (base may not include client)"},
    {"quoted_through_the_include_folder", "base/utf8text.cpp", "#include \"client/langtable.h\"",
     "base/utf8text.cpp: #include \"client/langtable.h\" (base may not include client)"},
    {"quoted_beside_the_file", "base/utf8text.cpp", "#include \"../client/langtable.h\"",
     "base/utf8text.cpp: #include \"../client/langtable.h\" (base may not include client)"},
    {"angle_through_a_lower_folder", "base/utf8text.cpp", "#include <platform/../client/langtable.h>",
     "base/utf8text.cpp: #include <platform/../client/langtable.h> (base may not include client)"},
    {"angle_form_in_a_platform_header", "platform/dos.h", "#include <gui/mygui.h>",
     "platform/dos.h: #include <gui/mygui.h> (platform may not include gui)"},
    {"a_file_that_does_not_exist_yet", "json/jsonwalk.cpp", "#include <app/planned.h>",
     "json/jsonwalk.cpp: #include <app/planned.h> (json may not include app)"},
    {"downward_in_both_forms", "client/langtable.cpp",
     "#include <base/utf8text.h>\n#include \"../platform/dos.h\"", nullptr},
};

class IncludeCheck : public ScratchTree, public ::testing::WithParamInterface<IncludeCase> {};

TEST_P(IncludeCheck, AnUpwardIncludeFailsTheBuildNamingBothLayers)
{
    const IncludeCase &c = GetParam();
    Plant(c.file, c.line);
    RunResult r = RunTool(TOLKARA_CMAKE, {"--build", (Src() / "build").string(), "--target", "include_check"});
    if (!c.expected) {
        EXPECT_EQ(r.exitCode, 0) << r.Describe();
        return;
    }
    EXPECT_NE(r.exitCode, 0) << r.Describe();
    EXPECT_NE((r.out + r.err).find(c.expected), std::string::npos)
        << "expected the line: " << c.expected << "\n" << r.Describe();
}

INSTANTIATE_TEST_SUITE_P(Layers, IncludeCheck, ::testing::ValuesIn(kIncludeCases), CaseName());

struct CompileCase {
    const char *name;
    const char *line;
    bool compiles;
};
PRINTS_AS_CASE_NAME(CompileCase)

const CompileCase kCompileCases[] = {
    {"angle_form_upward", "#include <client/langtable.h>\nint planted_rows = LANG_MAXROWS;", false},
    {"quoted_form_upward", "#include \"client/langtable.h\"\nint planted_rows = LANG_MAXROWS;", false},
    {"angle_form_downward", "#include <platform/dos.h>", true},
};

class IncludeFolders : public ScratchTree, public ::testing::WithParamInterface<CompileCase> {};

// The command the build compiles base/utf8text.cpp with, from the scratch
// build's compile_commands.json.
std::string CompileCommand(const fs::path &build, std::string *dir)
{
    json_error_t error;
    json_t *all = json_load_file((build / "compile_commands.json").c_str(), 0, &error);
    std::string command;
    size_t i;
    json_t *entry;
    json_array_foreach(all, i, entry)
    {
        const char *file = json_string_value(json_object_get(entry, "file"));
        if (file && std::string(file).size() >= 17 &&
            std::string(file).compare(std::string(file).size() - 17, 17, "base/utf8text.cpp") == 0) {
            command = json_string_value(json_object_get(entry, "command"));
            *dir = json_string_value(json_object_get(entry, "directory"));
        }
    }
    json_decref(all);
    return command;
}

TEST_P(IncludeFolders, BaseSeesOnlyItselfAndThePlatform)
{
    const CompileCase &c = GetParam();
    std::string dir;
    const std::string command = CompileCommand(Src() / "build", &dir);
    ASSERT_FALSE(command.empty()) << "base/utf8text.cpp not in compile_commands.json";
    Plant("base/utf8text.cpp", c.line);
    RunResult r = RunTool("sh", {"-c", command + " -fsyntax-only"}, dir);
    if (c.compiles) {
        EXPECT_EQ(r.exitCode, 0) << r.Describe();
        return;
    }
    EXPECT_NE(r.exitCode, 0) << r.Describe();
    EXPECT_NE(r.err.find("client/langtable.h: No such file or directory"), std::string::npos) << r.Describe();
}

INSTANTIATE_TEST_SUITE_P(Layers, IncludeFolders, ::testing::ValuesIn(kCompileCases), CaseName());

struct LinkCase {
    const char *name;
    const char *source;   // the planted object's source, linked as base's
    const char *expected; // a line of the failure, or nullptr: it links
};
PRINTS_AS_CASE_NAME(LinkCase)

const LinkCase kLinkCases[] = {
    {"a_call_into_client",
     "struct JsonWalkUser;\nconst JsonWalkUser *LangCollection(bool);\n"
     "int main() { return LangCollection(false) != nullptr; }\n",
     "base calls `LangCollection(bool)', defined in client (base may not call client)"},
    {"a_call_no_layer_defines", "int NoSuchCall();\nint main() { return NoSuchCall(); }\n",
     "base calls `NoSuchCall()', which no layer defines"},
    {"a_call_into_base", "#include <cstddef>\nsize_t Utf8Chars(const char *);\n"
                         "int main() { return (int)Utf8Chars(\"ok\"); }\n",
     nullptr},
};

class LinkCheck : public ::testing::TestWithParam<LinkCase> {};

TEST_P(LinkCheck, AnUpwardCallFailsTheLinkNamingBothLayers)
{
    const LinkCase &c = GetParam();
    char tmpl[] = "/tmp/tolkara-link-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path dir(tmpl);
    WriteAll(dir / "planted.cpp", c.source);
    RunResult cc = RunTool(TOLKARA_CXX, {"-c", "planted.cpp", "-o", "planted.o"}, dir.string());
    ASSERT_EQ(cc.exitCode, 0) << cc.Describe();
    // As base's link check links: its library and the platform's.
    std::vector<std::string> link = {TOLKARA_SOURCE_DIR "/cmake/link_check.sh", "base", TOLKARA_LAYER_ARCHIVES, "--",
                                     TOLKARA_CXX, "planted.o", TOLKARA_BASE_ARCHIVE, TOLKARA_PLATFORM_ARCHIVE,
                                     "-o", "planted"};
    if (*TOLKARA_PLANT_LINK_FLAG)
        link.push_back(TOLKARA_PLANT_LINK_FLAG);
    RunResult r = RunTool("bash", link, dir.string());
    std::error_code ec;
    fs::remove_all(dir, ec);
    if (!c.expected) {
        EXPECT_EQ(r.exitCode, 0) << r.Describe();
        return;
    }
    EXPECT_NE(r.exitCode, 0) << r.Describe();
    EXPECT_NE(r.err.find(c.expected), std::string::npos) << "expected the line: " << c.expected << "\n"
                                                        << r.Describe();
}

INSTANTIATE_TEST_SUITE_P(Layers, LinkCheck, ::testing::ValuesIn(kLinkCases), CaseName());

} // namespace
