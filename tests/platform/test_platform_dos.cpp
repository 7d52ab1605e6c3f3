// dos.library: volumes, T: safety, files, GetVar.
#include "platform/dos.h"
#include "platform/sys/exec_sys.h"
#include "platform/sys/dos_sys.h"
#include "support/cases.h"
#include "support/run_program.h"
#include "support/tempenv.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Exercises the dos.library calls against real files, pipes and processes. Volume names are
// resolved by DosSysPath, and the tests compare its results with folders that TempEnv provides,
// then open, read, write and delete through the same names. Several tests plant links, folders or
// FIFOs first and check that T: and the variable calls refuse or replace them as the rules demand.
// Environment variables, the umask and the current folder belong to the whole process, so tests
// that change them depend on the order of their steps. The console tests at the end fork, so that
// a blocked call and its signal stay in a child.
class Dos : public ::testing::Test {
protected:
    TempEnv env;

    // A failed lookup is reported here without ending the test; the caller then compares whatever
    // out holds.
    std::string Path(const char *name)
    {
        std::string out;
        EXPECT_TRUE(DosSysPath(name, out)) << name;
        return out;
    }
};

TEST_F(Dos, VolumesMapOntoLinuxFolders)
{
    EXPECT_EQ(Path("ENVARC:AUTH_KEY"), env.ConfigDir() + "/AUTH_KEY");
    EXPECT_EQ(Path("envarc:AUTH_KEY"), env.ConfigDir() + "/AUTH_KEY");
    EXPECT_EQ(Path("ENV:X"), env.ConfigDir() + "/X");
    EXPECT_EQ(Path("t:transout"), env.TDir() + "/transout");
    EXPECT_EQ(Path("NIL:"), "/dev/null");
    EXPECT_EQ(Path("relative/file"), "relative/file");
    EXPECT_EQ(Path("/abs/a:b"), "/abs/a:b"); // a colon after a slash is no volume
    char exe[4096] = {0};
    // readlink adds no terminator. The zeroed array and the one byte held back guarantee that exe
    // ends in a zero.
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    std::string dir = exe;
    EXPECT_EQ(Path("PROGDIR:x"), dir.substr(0, dir.rfind('/')) + "/x");

    // APPDIR: is the first executable of that name on PATH.
    std::string saved = getenv("PATH") ? getenv("PATH") : "";
    mkdir((env.Root() + "/a").c_str(), 0700);
    mkdir((env.Root() + "/b").c_str(), 0700);
    // The folder a comes first on PATH, but its tool has mode 0600. The lookup must pass over it
    // and take b/tool, so finding the name alone is not enough.
    env.WriteFile("a/tool", "not executable", 0600);
    env.WriteFile("b/tool", "#!/bin/sh\n", 0700);
    setenv("PATH", (env.Root() + "/a:" + env.Root() + "/b").c_str(), 1);
    EXPECT_EQ(Path("APPDIR:tool"), env.Root() + "/b/tool");
    setenv("PATH", saved.c_str(), 1);

    std::string out;
    EXPECT_FALSE(DosSysPath("C:Dir", out)) << "unknown volume";
    EXPECT_FALSE(DosSysPath("APPDIR:no-such-program-tolkara", out));
    EXPECT_FALSE(DosSysPath("APPDIR:bin/sh", out)) << "APPDIR: takes a plain name";
}

TEST_F(Dos, ConfigFolderFallsBackToHome)
{
    // The variables are removed one at a time: without the first, settings move below the home
    // folder, and without the second, T: becomes a folder in /tmp that carries the effective user
    // id.
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(Path("ENVARC:AUTH_KEY"), env.Root() + "/home/.config/tolkara/AUTH_KEY");
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(Path("T:x"), "/tmp/tolkara-" + std::to_string(geteuid()) + "/x");
}

TEST_F(Dos, TFolderIsMadePrivate)
{
    // With an empty mask, the modes checked below can come only from the code that creates the
    // folder and the file. A usual mask of 022 would hide a mode that is too wide for group or
    // others to write.
    umask(0);
    BPTR fh = Open("T:usage", MODE_NEWFILE);
    umask(022);
    ASSERT_NE(fh, 0);
    Close(fh);
    struct stat st;
    // lstat looks at the name itself, so a link to a folder would not pass the folder check.
    ASSERT_EQ(lstat(env.TDir().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat((env.TDir() + "/usage").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "result files are the user's alone";
}

// Ways in which the T: folder can already exist in an unacceptable form. The test builds one of
// them per case before anything uses T:.
enum class Trap { OtherOwner, OpenToOthers, OpenToGroup, Symlink, PlainFile };
struct TrapCase {
    const char *name;
    Trap trap;
};
PRINTS_AS_CASE_NAME(TrapCase)
const TrapCase kTraps[] = {
    {"someone_elses", Trap::OtherOwner},   {"mode_0755", Trap::OpenToOthers},
    {"mode_0770", Trap::OpenToGroup},      {"symlink_to_own_folder", Trap::Symlink},
    {"plain_file", Trap::PlainFile},
};

class TFolderRefused : public ::testing::TestWithParam<TrapCase> {};

TEST_P(TFolderRefused, EveryPathFailsToOpen)
{
    TempEnv env;
    const std::string t = env.TDir();
    switch (GetParam().trap) {
    case Trap::OtherOwner:
        if (geteuid() != 0)
            GTEST_SKIP() << "giving a folder to another owner needs root";
        ASSERT_EQ(mkdir(t.c_str(), 0700), 0);
        ASSERT_EQ(chown(t.c_str(), 65534, 65534), 0);
        break;
    case Trap::OpenToOthers:
        ASSERT_EQ(mkdir(t.c_str(), 0700), 0);
        // Widened in a second step because mkdir applies the umask: asking mkdir for 0770 under
        // 022 would yield 0750 and so a different case.
        chmod(t.c_str(), 0755);
        break;
    case Trap::OpenToGroup:
        ASSERT_EQ(mkdir(t.c_str(), 0700), 0);
        chmod(t.c_str(), 0770);
        break;
    case Trap::Symlink: {
        // The link target is itself a private folder of the same user, which leaves the link as
        // the sole reason for refusal.
        std::string real = env.Root() + "/elsewhere";
        ASSERT_EQ(mkdir(real.c_str(), 0700), 0);
        ASSERT_EQ(symlink(real.c_str(), t.c_str()), 0);
        break;
    }
    case Trap::PlainFile:
        env.WriteFile(t, "");
        break;
    }
    std::string out;
    EXPECT_FALSE(DosSysPath("T:transout", out)) << GetParam().name;
    EXPECT_EQ(Open("T:transout", MODE_NEWFILE), 0) << GetParam().name;
    // Read straight after the failed Open, before another dos call can replace the error code.
    EXPECT_NE(IoErr(), 0) << GetParam().name;
    EXPECT_EQ(Open("T:transout", MODE_OLDFILE), 0) << GetParam().name;
    // Matters for the symlink case: a file here would mean that Open had gone through the link
    // before it failed.
    EXPECT_FALSE(TempEnv::Exists(env.Root() + "/elsewhere/transout")) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Traps, TFolderRefused, ::testing::ValuesIn(kTraps), CaseName());

TEST_F(Dos, ASymlinkInTIsNeitherWrittenNorReadThrough)
{
    BPTR fh = Open("T:probe", MODE_NEWFILE); // makes T:
    ASSERT_NE(fh, 0);
    Close(fh);
    std::string victim = env.Root() + "/victim";
    env.WriteFile(victim, "keep");
    // The link can be planted only after the probe file, since its parent folder does not exist
    // until T: is first opened.
    ASSERT_EQ(symlink(victim.c_str(), (env.TDir() + "/transout").c_str()), 0);
    EXPECT_EQ(Open("T:transout", MODE_NEWFILE), 0);
    EXPECT_EQ(TempEnv::ReadFile(victim), "keep");
    EXPECT_EQ(Open("T:transout", MODE_OLDFILE), 0) << "read through a planted link";
    EXPECT_EQ(IoErr(), ERROR_OBJECT_WRONG_TYPE);

    // Outside T: (the settings folder) a link is the user's own and is followed.
    ASSERT_EQ(symlink(victim.c_str(), (env.ConfigDir() + "/AUTH_KEY").c_str()), 0);
    char buf[16];
    // The result 4 is the length of "keep", read through the link. The flags leave out
    // GVF_NO_LINKS, which would turn this into a failure.
    EXPECT_EQ(GetVar("ENVARC:AUTH_KEY", buf, sizeof buf, GVF_GLOBAL_ONLY), 4);
    EXPECT_STREQ(buf, "keep");
}

TEST_F(Dos, FilesReadWriteSeekDupAndDelete)
{
    BPTR out = Open("T:f", MODE_NEWFILE);
    ASSERT_NE(out, 0);
    // The duplicate must share the file position. With a position of its own, "two " would be
    // written at offset 0 and replace "one ".
    BPTR err = DupFileHandle(out);
    ASSERT_NE(err, 0);
    EXPECT_EQ(Write(out, "one ", 4), 4);
    EXPECT_EQ(Write(err, "two ", 4), 4);
    EXPECT_EQ(Write(out, "three", 5), 5);
    EXPECT_EQ(Close(err), DOSTRUE);
    EXPECT_EQ(Close(out), DOSTRUE);
    EXPECT_EQ(TempEnv::ReadFile(env.TDir() + "/f"), "one two three") << "a shared position";

    BPTR in = Open("T:f", MODE_OLDFILE);
    ASSERT_NE(in, 0);
    char buf[16] = {0};
    EXPECT_EQ(ChangeFilePosition(in, 4, OFFSET_BEGINNING), DOSTRUE);
    EXPECT_EQ(Read(in, buf, 3), 3);
    EXPECT_STREQ(buf, "two");
    // The file is 13 bytes long, so 5 back from the end is offset 8, where "three" begins. The
    // next read asks for 16 bytes and gets the 5 that remain.
    EXPECT_EQ(ChangeFilePosition(in, -5, OFFSET_END), DOSTRUE);
    EXPECT_EQ(Read(in, buf, sizeof buf), 5);
    EXPECT_EQ(Read(in, buf, sizeof buf), 0) << "end of file";
    Close(in);

    // MODE_NEWFILE empties an existing file.
    out = Open("T:f", MODE_NEWFILE);
    Close(out);
    EXPECT_EQ(TempEnv::ReadFile(env.TDir() + "/f"), "");

    EXPECT_EQ(DeleteFile("T:f"), DOSTRUE);
    EXPECT_EQ(Open("T:f", MODE_OLDFILE), 0);
    EXPECT_EQ(IoErr(), ERROR_OBJECT_NOT_FOUND);
    EXPECT_EQ(DeleteFile("T:f"), DOSFALSE);

    // Handle 0 is what a failed Open returns. Reading, writing and duplicating it fail, while
    // closing it counts as success.
    EXPECT_EQ(Read(0, buf, 1), -1);
    EXPECT_EQ(Write(0, "x", 1), -1);
    EXPECT_EQ(DupFileHandle(0), 0);
    EXPECT_EQ(Close(0), DOSTRUE);
    EXPECT_EQ(Open(env.Root().c_str(), MODE_OLDFILE), 0) << "a folder is no file";

    BPTR nil = Open("NIL:", MODE_OLDFILE);
    ASSERT_NE(nil, 0);
    EXPECT_EQ(Read(nil, buf, 1), 0);
    Close(nil);
}

struct VarCase {
    const char *name;
    const char *content; // null: no file
    LONG size;
    ULONG flags;
    // Bytes stored without the terminator, or -1 when there is no such variable. "abcd" with size
    // 4 gives 3, because one byte is kept for the terminator.
    LONG result;
    const char *stored;
};
PRINTS_AS_CASE_NAME(VarCase)

// Cut rule: at most size-1 bytes and the terminator; a text value ends at
// its first line break.
const VarCase kVarCases[] = {
    {"missing", nullptr, 40, GVF_GLOBAL_ONLY, -1, ""},
    {"plain", "abc:fx", 40, GVF_GLOBAL_ONLY, 6, "abc:fx"},
    {"trailing_newline", "abc:fx\n", 40, GVF_GLOBAL_ONLY, 6, "abc:fx"},
    {"first_line_only", "one\ntwo\n", 40, 0, 3, "one"},
    {"binary_keeps_newlines", "one\ntwo\n", 40, GVF_BINARY_VAR, 8, "one\ntwo\n"},
    {"empty_file", "", 40, 0, 0, ""},
    {"size_1", "abc", 1, 0, 0, ""},
    {"exactly_full", "abc", 4, 0, 3, "abc"},
    {"one_over", "abcd", 4, 0, 3, "abc"},
    {"longer_than_buffer", "0123456789012345678901234567890123456789012345", 40, 0, 39,
     "012345678901234567890123456789012345678"},
    {"local_only_finds_nothing", "abc", 40, GVF_LOCAL_ONLY, -1, ""},
    {"crlf_ends_the_value", "abc:fx\r\n", 40, GVF_GLOBAL_ONLY, 6, "abc:fx"},
    {"crlf_first_line_only", "one\r\ntwo\r\n", 40, 0, 3, "one"},
    {"crlf_whose_lf_is_past_the_buffer", "abc\r\n", 5, 0, 3, "abc"},
    {"lone_cr_stays", "ab\rc", 40, 0, 4, "ab\rc"},
    {"lone_cr_in_the_last_byte_stays", "abc\rd", 5, 0, 4, "abc\r"},
    {"binary_keeps_crlf", "ab\r\n", 40, GVF_BINARY_VAR, 4, "ab\r\n"},
};

class GetVarCases : public ::testing::TestWithParam<VarCase> {};

TEST_P(GetVarCases, StoresAndCutsByTheRule)
{
    const VarCase &c = GetParam();
    TempEnv env;
    if (c.content)
        env.WriteFile(env.ConfigDir() + "/AUTH_KEY", c.content);
    char buf[64];
    // The filler makes missing writes visible: even a failed GetVar has to store an empty string,
    // or the comparison with "" would meet an X.
    memset(buf, 'X', sizeof buf);
    // Two rows with size 5 both fill the buffer with "abc" and a CR. If an LF follows in the file
    // the CR is dropped and the result is 3; if a d follows it stays and the result is 4. The
    // decision therefore depends on a byte that does not fit.
    EXPECT_EQ(GetVar("ENVARC:AUTH_KEY", buf, c.size, c.flags), c.result) << c.name;
    EXPECT_STREQ(buf, c.stored) << c.name;
    // buf has 64 bytes and the largest size in the table is 40, so this index stays inside the
    // array.
    EXPECT_EQ(buf[c.size], 'X') << c.name << ": wrote past the buffer";
    // A name without a volume is the file in ENV:.
    memset(buf, 'X', sizeof buf);
    EXPECT_EQ(GetVar("AUTH_KEY", buf, c.size, c.flags), c.result) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Values, GetVarCases, ::testing::ValuesIn(kVarCases), CaseName());

// Only a plain file is a variable; a FIFO is refused without waiting for a
// writer, and with GVF_NO_LINKS a link is refused too.
struct OddVarCase {
    const char *name;
    ULONG flags;
    LONG result;
};
PRINTS_AS_CASE_NAME(OddVarCase)
class OddVarFiles : public ::testing::TestWithParam<OddVarCase> {};

TEST_P(OddVarFiles, AreMissingAndNeverWaitedOn)
{
    const OddVarCase &c = GetParam();
    TempEnv env;
    const std::string var = env.ConfigDir() + "/V";
    env.WriteFile("target", "DE\n");
    // The start of the case name selects the kind of file to create, and other names get a link.
    // Renaming a row can therefore change what it tests.
    if (std::string(c.name).rfind("fifo", 0) == 0)
        ASSERT_EQ(mkfifo(var.c_str(), 0600), 0);
    else if (std::string(c.name).rfind("folder", 0) == 0)
        ASSERT_EQ(mkdir(var.c_str(), 0700), 0);
    else
        ASSERT_EQ(symlink((env.Root() + "/target").c_str(), var.c_str()), 0);
    char buf[16] = "X";
    // The followed link leads to "DE" and a line break. The value ends at the break, hence the
    // result 2.
    EXPECT_EQ(GetVar("ENVARC:V", buf, sizeof buf, GVF_GLOBAL_ONLY | c.flags), c.result) << c.name;
    if (c.result < 0) {
        EXPECT_STREQ(buf, "") << c.name;
    }
}

const OddVarCase kOddVars[] = {
    {"fifo", 0, -1},
    {"fifo_binary", GVF_BINARY_VAR, -1},
    {"folder", 0, -1},
    {"link_followed", 0, 2},
    {"link_refused_with_no_links", GVF_NO_LINKS, -1},
};
INSTANTIATE_TEST_SUITE_P(Kinds, OddVarFiles, ::testing::ValuesIn(kOddVars), CaseName());

// SetVar replaces the whole file through a rename: mode 0600 whatever the
// umask, a link under the name replaced (its target untouched), no file
// of its own left behind, the settings folder made when missing.
TEST_F(Dos, SetVarReplacesTheFileAsAWhole)
{
    // rmdir removes empty folders only, so the settings folder goes before config. SetVar then has
    // to create the missing path itself.
    rmdir(env.ConfigDir().c_str());
    rmdir((env.Root() + "/config").c_str());
    umask(0);
    // A size of -1 takes the text up to its terminating zero, here 3 bytes including the line
    // break.
    EXPECT_EQ(SetVar("ENVARC:LAST", "DE\n", -1, GVF_GLOBAL_ONLY | GVF_SAVE_VAR), DOSTRUE);
    umask(022);
    struct stat st;
    ASSERT_EQ(stat(env.ConfigDir().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "settings folder";
    ASSERT_EQ(stat((env.ConfigDir() + "/LAST").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(TempEnv::ReadFile(env.ConfigDir() + "/LAST"), "DE\n");

    // A link planted under the name: replaced, not written through.
    env.WriteFile("victim", "keep");
    ASSERT_EQ(unlink((env.ConfigDir() + "/LAST").c_str()), 0);
    ASSERT_EQ(symlink((env.Root() + "/victim").c_str(), (env.ConfigDir() + "/LAST").c_str()), 0);
    EXPECT_EQ(SetVar("LAST", "FRX", 2, GVF_GLOBAL_ONLY), DOSTRUE) << "a plain name is in ENV:";
    EXPECT_EQ(TempEnv::ReadFile(env.Root() + "/victim"), "keep");
    // stat would follow a surviving link and report the regular file behind it, so lstat is needed
    // to prove that the link was replaced.
    ASSERT_EQ(lstat((env.ConfigDir() + "/LAST").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(TempEnv::ReadFile(env.ConfigDir() + "/LAST"), "FR") << "size bytes only";

    std::string left;
    for (const auto &e : std::filesystem::directory_iterator(env.ConfigDir()))
        left += e.path().filename().string() + " ";
    EXPECT_EQ(left, "LAST ") << "no temporary file left";

    EXPECT_EQ(SetVar("LAST", "x", -1, GVF_LOCAL_ONLY), DOSFALSE);
    EXPECT_EQ(SetVar("", "x", -1, GVF_GLOBAL_ONLY), DOSFALSE);
    // A folder where the file should be: the rename fails, nothing is left.
    ASSERT_EQ(mkdir((env.ConfigDir() + "/DIR").c_str(), 0700), 0);
    // A file cannot be renamed onto a folder, so this fails at the last step, when the new content
    // has already been written under another name.
    EXPECT_EQ(SetVar("ENVARC:DIR", "x", -1, GVF_GLOBAL_ONLY), DOSFALSE);
    EXPECT_NE(IoErr(), 0);
    left.clear();
    for (const auto &e : std::filesystem::directory_iterator(env.ConfigDir()))
        left += e.path().filename().string() + " ";
    // Directory order is unspecified, so the length is compared and not the text: "LAST " and "DIR
    // " make 9 characters in either order, and a leftover file would add more.
    EXPECT_EQ(left.size(), std::string("LAST DIR ").size()) << left;
}

// What stands under the new name is never replaced: by Rename (the
// platform's rule) nor by a file made with MODE_NEWFILE_ONLY nor by
// MakeLink, whatever it is; ExamineObject tells a file's size and what a name is.
struct KeepCase {
    const char *name;
    const char *kind; // what stands under the target name
};
PRINTS_AS_CASE_NAME(KeepCase)

const KeepCase kKeeps[] = {{"file", "file"}, {"link_to_a_file", "link"},
                           {"dangling_link", "dangling"}, {"folder", "folder"}, {"fifo", "fifo"}};

class NeverReplaced : public ::testing::TestWithParam<KeepCase> {};

TEST_P(NeverReplaced, ByRenameNorByANewFileOnly)
{
    TempEnv env;
    const std::string kind = GetParam().kind;
    const std::string from = env.Root() + "/neu", to = env.Root() + "/da", aim = env.Root() + "/ziel";
    env.WriteFile(from, "neu\n");
    env.WriteFile(aim, "ziel\n");
    if (kind == "file")
        env.WriteFile(to, "alt\n");
    else if (kind == "link")
        ASSERT_EQ(symlink(aim.c_str(), to.c_str()), 0);
    else if (kind == "dangling")
        ASSERT_EQ(symlink((env.Root() + "/nichts").c_str(), to.c_str()), 0);
    else if (kind == "folder")
        ASSERT_EQ(mkdir(to.c_str(), 0700), 0);
    else
        ASSERT_EQ(mkfifo(to.c_str(), 0600), 0);
    struct stat before;
    ASSERT_EQ(lstat(to.c_str(), &before), 0);

    EXPECT_EQ(Rename(from.c_str(), to.c_str()), DOSFALSE);
    EXPECT_EQ(IoErr(), ERROR_OBJECT_EXISTS);
    EXPECT_EQ(TempEnv::ReadFile(from), "neu\n");
    EXPECT_EQ(Open(to.c_str(), MODE_NEWFILE_ONLY), 0);
    EXPECT_EQ(IoErr(), ERROR_OBJECT_EXISTS);
    BPTR unnamed = OpenUnnamed(env.Root().c_str(), 0);
    if (unnamed) {
        EXPECT_EQ(Write(unnamed, "neu\n", 4), 4);
        EXPECT_EQ(MakeLink(to.c_str(), reinterpret_cast<APTR>(unnamed), LINK_HARD), DOSFALSE);
        EXPECT_EQ(IoErr(), ERROR_OBJECT_EXISTS);
        Close(unnamed);
    } else {
        EXPECT_EQ(IoErr(), ERROR_ACTION_NOT_KNOWN); // a file system without unnamed files
    }
    EXPECT_EQ(TempEnv::ReadFile(aim), "ziel\n");
    struct stat after;
    ASSERT_EQ(lstat(to.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_size, before.st_size);
    if (kind == "file") {
        EXPECT_EQ(TempEnv::ReadFile(to), "alt\n");
    }

    // A free name is taken whole, by either.
    const std::string free1 = env.Root() + "/frei1", free2 = env.Root() + "/frei2";
    EXPECT_EQ(Rename(from.c_str(), free1.c_str()), DOSTRUE);
    EXPECT_EQ(TempEnv::ReadFile(free1), "neu\n");
    EXPECT_FALSE(TempEnv::Exists(from));
    BPTR f = Open(free2.c_str(), MODE_NEWFILE_ONLY);
    ASSERT_NE(f, 0);
    EXPECT_EQ(Write(f, "abc", 3), 3);
    Close(f);
    struct ExamineData *d = ExamineObjectTags(EX_StringNameInput, free2.c_str(), TAG_DONE);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Type, static_cast<ULONG>(FSO_TYPE_FILE));
    EXPECT_EQ(d->FileSize, 3);
    FreeDosObject(DOS_EXAMINEDATA, d);
    d = ExamineObjectTags(EX_StringNameInput, to.c_str(), TAG_DONE);
    if (kind == "dangling") {
        EXPECT_EQ(d, nullptr);
        EXPECT_EQ(IoErr(), ERROR_OBJECT_NOT_FOUND);
    } else {
        ASSERT_NE(d, nullptr);
        ULONG want = kind == "folder" ? FSO_TYPE_DIRECTORY
                     : kind == "fifo" ? FSO_TYPE_PIPE
                                      : FSO_TYPE_FILE; // a link: what it names
        EXPECT_EQ(d->Type, want);
    }
    FreeDosObject(DOS_EXAMINEDATA, d);
}

INSTANTIATE_TEST_SUITE_P(Targets, NeverReplaced, ::testing::ValuesIn(kKeeps), CaseName());

// An unnamed file in a folder of the user's: no name of it stands there
// until MakeLink gives it one (with a new document's rights), and closed
// without one it is gone; a folder that is missing or no folder fails.
TEST_F(Dos, AnUnnamedFileInAFolderHasNoNameUntilItIsGivenOne)
{
    const std::string dir = env.Root() + "/Ordner";
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    BPTR f = OpenUnnamed(dir.c_str(), 0);
    if (!f && IoErr() == ERROR_ACTION_NOT_KNOWN)
        GTEST_SKIP() << dir << ": the file system has no unnamed files";
    ASSERT_NE(f, 0);
    EXPECT_EQ(Write(f, "ganz\n", 5), 5);
    EXPECT_TRUE(TempEnv::Names(dir).empty());
    const std::string name = dir + "/fertig.txt";
    mode_t mask = umask(022);
    umask(mask);
    ASSERT_EQ(MakeLink(name.c_str(), reinterpret_cast<APTR>(f), LINK_HARD), DOSTRUE);
    Close(f);
    EXPECT_EQ(TempEnv::Names(dir), std::set<std::string>{"fertig.txt"});
    EXPECT_EQ(TempEnv::ReadFile(name), "ganz\n");
    struct stat st;
    ASSERT_EQ(stat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);

    f = OpenUnnamed(dir.c_str(), 0);
    ASSERT_NE(f, 0);
    EXPECT_EQ(Write(f, "halb", 4), 4);
    EXPECT_EQ(MakeLink((dir + "/weich").c_str(), reinterpret_cast<APTR>(f), LINK_SOFT), DOSFALSE);
    EXPECT_EQ(IoErr(), ERROR_ACTION_NOT_KNOWN);
    Close(f);
    EXPECT_EQ(TempEnv::Names(dir), std::set<std::string>{"fertig.txt"});

    EXPECT_EQ(OpenUnnamed((env.Root() + "/fehlt").c_str(), 0), 0);
    EXPECT_EQ(IoErr(), ERROR_OBJECT_NOT_FOUND);
    EXPECT_EQ(OpenUnnamed(name.c_str(), 0), 0);
    EXPECT_EQ(IoErr(), ERROR_OBJECT_NOT_FOUND); // a file where the folder goes
    EXPECT_EQ(TempEnv::ReadFile(name), "ganz\n");
}

TEST_F(Dos, CurrentDirSwitchesAndGivesTheOldFolderBack)
{
    char start[4096];
    ASSERT_NE(getcwd(start, sizeof start), nullptr);
    BPTR prog = GetProgramDir();
    ASSERT_NE(prog, 0);
    EXPECT_EQ(GetProgramDir(), prog) << "one lock for the run";
    // The returned lock stands for the folder just left. It must be kept, as it is the way back to
    // the starting folder.
    BPTR old = CurrentDir(prog);
    ASSERT_NE(old, 0);
    char now[4096];
    ASSERT_NE(getcwd(now, sizeof now), nullptr);
    EXPECT_EQ(Path("PROGDIR:"), now);
    // Going back also matters for the rest of the run, because the current folder is shared by the
    // whole process and relative paths depend on it.
    EXPECT_EQ(CurrentDir(old), prog);
    ASSERT_NE(getcwd(now, sizeof now), nullptr);
    EXPECT_STREQ(now, start);
    EXPECT_EQ(CurrentDir(0), 0);
}

// NameFromLock gives the folder's whole path with its links resolved, or
// nothing at all when the buffer is one byte short: a cut path would name
// another folder.
TEST_F(Dos, NameFromLockGivesTheResolvedPathWholeOrNothing)
{
    std::string real = env.Root() + "/real";
    mkdir(real.c_str(), 0700);
    ASSERT_EQ(symlink(real.c_str(), (env.Root() + "/link").c_str()), 0);
    BPTR lock = Lock((env.Root() + "/link").c_str(), SHARED_LOCK);
    ASSERT_NE(lock, 0);
    std::string want = std::filesystem::canonical(real).string();
    std::vector<char> buf(want.size() + 1, 'x');
    EXPECT_EQ(NameFromLock(lock, buf.data(), static_cast<LONG>(buf.size())), DOSTRUE);
    EXPECT_EQ(std::string(buf.data()), want);
    EXPECT_EQ(NameFromLock(lock, buf.data(), static_cast<LONG>(want.size())), DOSFALSE);
    EXPECT_EQ(IoErr(), ERROR_LINE_TOO_LONG);
    EXPECT_EQ(buf[0], '\0');
    UnLock(lock);
    EXPECT_EQ(NameFromLock(0, buf.data(), static_cast<LONG>(buf.size())), DOSFALSE);
    EXPECT_EQ(IoErr(), ERROR_OBJECT_NOT_FOUND);
}

TEST(Console, PrintfWritesAndFlushes)
{
    testing::internal::CaptureStdout();
    // The number needs more than 32 bits, so a formatter that cut %ld down to a 32-bit value would
    // print something else. The count is 7 for "Anzahl " plus 13 digits plus the line break, 21 in
    // all.
    LONG n = Printf("%s %ld\n", "Anzahl", 1000000000000L);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Anzahl 1000000000000\n");
    EXPECT_EQ(n, 21);
}

// ---- the break reaches a console that blocks ------------------------------

// A console that blocks the program (a pipe nobody reads, a prompt nobody
// answers) must not keep the break signal from ending it.  The blocking
// call runs in a child with the break handlers; once it blocks, the child
// gets the signal and must end within a second, with code 0 when the
// call gave up because of the break.
struct ConsoleCase {
    const char *name;
    bool writes; // Printf into a full pipe; else ReadArgs at the prompt
    int signal;
};
PRINTS_AS_CASE_NAME(ConsoleCase)
class BlockedConsole : public ::testing::TestWithParam<ConsoleCase> {};

TEST_P(BlockedConsole, TheBreakEndsTheWait)
{
    const ConsoleCase &c = GetParam();
    int out[2], in[2];
    ASSERT_EQ(pipe(out), 0);
    ASSERT_EQ(pipe(in), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Installed after the fork, so the test process keeps its own signal handling.
        ExecSysInstallBreakHandlers();
        dup2(out[1], 1);
        dup2(in[0], 0);
        if (c.writes) {
            std::string big(1 << 20, 'x'); // far more than a pipe holds
            // _exit ends the child without running the exit handlers or flushing the stdio buffers
            // it inherited from the test process. Code 0 here requires Printf to report failure.
            _exit(Printf("%s", big.c_str()) < 0 ? 0 : 1);
        }
        // A lone question mark as the argument line makes ReadArgs print the template as a prompt
        // and then read from standard input, which is the silent pipe.
        SetArgStr("?\n");
        intptr_t slots[1] = {0};
        struct RDArgs *rd = ReadArgs("A/K", slots, nullptr);
        _exit(!rd && IoErr() == ERROR_BREAK ? 0 : 1);
    }
    close(out[1]);
    close(in[0]); // in[1] stays open and silent: the prompt waits for ever
    // Until it blocks: the pipe is full, or the prompt stands in it.
    std::string prompt;
    bool blocked = WaitUntil(
        [&] {
            int queued = 0;
            ioctl(out[0], FIONREAD, &queued);
            // The pipe counts as full once the unread bytes reach its capacity. They are left
            // unread, since draining them would let the child go on writing.
            if (c.writes)
                return queued >= fcntl(out[0], F_GETPIPE_SZ);
            // Reading only when bytes are queued keeps this process from blocking as well. The
            // prompt may arrive in pieces, so they are collected until the text is complete.
            if (queued > 0) {
                char buf[256];
                ssize_t n = read(out[0], buf, sizeof buf);
                if (n > 0)
                    prompt.append(buf, static_cast<size_t>(n));
            }
            return prompt == "A/K: ";
        },
        kWaitMs, 10);
    ASSERT_TRUE(blocked) << c.name;
    ASSERT_EQ(kill(pid, c.signal), 0);
    int status = 0;
    pid_t got = WaitForExit(pid, &status, kWaitMs);
    // A result of 0 means the child was still running when the time ran out. It is killed and
    // reaped so that it does not outlive the test, and the checks below then fail because got is
    // not pid.
    if (got == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    close(out[0]);
    close(in[1]);
    EXPECT_EQ(got, pid) << c.name << ": the signal did not end the wait";
    // A child ended by the signal's default action or by SIGKILL has not exited normally. The
    // break must lead to a return from the blocked call and then to exit code 0.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name;
}

const ConsoleCase kConsoles[] = {
    {"full_pipe_term", true, SIGTERM},
    {"full_pipe_hup", true, SIGHUP},
    {"prompt_int", false, SIGINT},
    {"prompt_term", false, SIGTERM},
};
INSTANTIATE_TEST_SUITE_P(Signals, BlockedConsole, ::testing::ValuesIn(kConsoles), CaseName());

} // namespace
