/*
 * Builds a throwaway folder tree for one test and points the process environment at it, so code
 * that looks up its folders through these variables lands inside the tree. The constructor saves
 * the old values before it changes any, and the destructor puts them back and then deletes the
 * tree. The file helpers report errors as test failures instead of throwing. The environment and
 * the current folder belong to the whole process, so two of these objects must end in the reverse
 * order of their making.
 */
#include "tempenv.h"

#include <dirent.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

void MakeDir(const std::string &path, mode_t mode)
{
    if (mkdir(path.c_str(), mode) != 0 && errno != EEXIST)
        ADD_FAILURE() << "mkdir " << path << ": " << strerror(errno);
    // mkdir obeys the umask; the mode is wanted exactly.
    chmod(path.c_str(), mode);
}

// An unset variable and one set to the empty string are different states, so the flag decides
// between setenv and unsetenv.
void Restore(const char *name, bool set, const std::string &value)
{
    if (set)
        setenv(name, value.c_str(), 1);
    else
        unsetenv(name);
}

} // namespace

TempEnv::TempEnv()
{
    // The value is copied into a string because a later setenv may invalidate the pointer getenv
    // returned.
    auto save = [](const char *name) {
        const char *v = getenv(name);
        return Saved{v != nullptr, v ? v : ""};
    };
    home_ = save("HOME");
    config_ = save("XDG_CONFIG_HOME");
    runtime_ = save("XDG_RUNTIME_DIR");
    cache_ = save("XDG_CACHE_HOME");

    const char *tmp = getenv("TMPDIR");
    // A relative TMPDIR is passed over for /tmp: the root must stay valid after a change of the
    // current folder.
    std::string base = (tmp && *tmp == '/') ? tmp : "/tmp";
    std::vector<char> tmpl(base.begin(), base.end());
    const char suffix[] = "/tolkara-test-XXXXXX";
    tmpl.insert(tmpl.end(), suffix, suffix + sizeof suffix); // with the NUL
    if (!mkdtemp(tmpl.data())) {
        ADD_FAILURE() << "mkdtemp: " << strerror(errno);
        // root_ stays empty and the environment untouched, so the destructor has no tree to
        // remove.
        return;
    }
    root_ = tmpl.data();
    chmod(root_.c_str(), 0700);

    // mkdir makes one level at a time, so config must come before config/tolkara.
    MakeDir(root_ + "/home", 0700);
    MakeDir(root_ + "/config", 0700);
    MakeDir(ConfigDir(), 0700);
    MakeDir(RuntimeDir(), 0700);

    setenv("HOME", (root_ + "/home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", RuntimeDir().c_str(), 1);
    // Made by the program when it keeps something.
    setenv("XDG_CACHE_HOME", (root_ + "/cache").c_str(), 1);
}

TempEnv::~TempEnv()
{
    Restore("HOME", home_.set, home_.value);
    Restore("XDG_CONFIG_HOME", config_.set, config_.value);
    Restore("XDG_RUNTIME_DIR", runtime_.set, runtime_.value);
    Restore("XDG_CACHE_HOME", cache_.set, cache_.value);
    if (!root_.empty()) {
        // With an error code remove_all reports failure without throwing, which a destructor must
        // not do.
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
}

std::string TempEnv::Root() const { return root_; }
std::string TempEnv::ConfigDir() const { return root_ + "/config/tolkara"; }
std::string TempEnv::RuntimeDir() const { return root_ + "/run"; }
std::string TempEnv::CacheDir() const { return root_ + "/cache/tolkara"; }
std::string TempEnv::TDir() const { return root_ + "/run/tolkara"; }

std::string TempEnv::CurlStandIn(const std::string &before, const std::string &after)
{
    std::string bin = root_ + "/bin";
    mkdir(bin.c_str(), 0700); // made once; WriteFile fails the test when it is not there
    // With before "sleep 1" and after "--max-time 5" the script sleeps, then runs /usr/bin/curl
    // "$@" --max-time 5. The absolute path keeps the script from finding itself on PATH.
    WriteFile(bin + "/curl",
              "#!/bin/sh\n" + before + "\nexec /usr/bin/curl \"$@\"" + (after.empty() ? "" : " ") +
                  after + "\n",
              0700);
    return bin;
}

void TempEnv::WriteFile(const std::string &path, const std::string &content, mode_t mode)
{
    std::string full = (!path.empty() && path[0] == '/') ? path : root_ + "/" + path;
    int fd = open(full.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) {
        ADD_FAILURE() << "open " << full << ": " << strerror(errno);
        return;
    }
    size_t done = 0;
    // write may take fewer bytes than asked, so the loop goes on from done.
    while (done < content.size()) {
        ssize_t n = write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ADD_FAILURE() << "write " << full << ": " << strerror(errno);
            break;
        }
        done += static_cast<size_t>(n);
    }
    // open applies the umask and ignores the mode for an existing file: 0755 under umask 077 would
    // give 0700.
    fchmod(fd, mode);
    close(fd);
}

std::string TempEnv::ReadFile(const std::string &path)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "";
    std::string out;
    char buf[4096];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        // End of file and a read error both end here, keeping what was read so far.
        if (n <= 0)
            break;
        out.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return out;
}

bool TempEnv::Exists(const std::string &path)
{
    struct stat st;
    // lstat does not follow links, so a dangling symbolic link counts as existing.
    return lstat(path.c_str(), &st) == 0;
}

ScopedCwd::ScopedCwd(const std::string &dir)
{
    char buf[4096];
    if (getcwd(buf, sizeof buf))
        previous_ = buf;
    EXPECT_FALSE(previous_.empty()) << "getcwd failed";
    EXPECT_EQ(chdir(dir.c_str()), 0) << dir;
}

ScopedCwd::~ScopedCwd()
{
    if (!previous_.empty()) {
        EXPECT_EQ(chdir(previous_.c_str()), 0) << previous_;
    }
}

std::set<std::string> TempEnv::Names(const std::string &dir)
{
    std::set<std::string> out;
    if (DIR *d = opendir(dir.c_str())) {
        while (struct dirent *e = readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..")
                out.insert(n);
        }
        closedir(d);
    }
    return out;
}
