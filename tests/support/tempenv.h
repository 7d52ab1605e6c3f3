// A private HOME / settings folder / runtime folder for one test.
//
// The platform layer maps ENVARC: onto $XDG_CONFIG_HOME/tolkara and T: onto
// $XDG_RUNTIME_DIR/tolkara, so pointing the three variables at a fresh
// temporary tree keeps a test away from the real user's files and from the
// other tests running in parallel.
#pragma once

#include <set>
#include <string>
#include <sys/types.h>

class TempEnv {
public:
    TempEnv();   // makes <tmp>/home, <tmp>/config/tolkara, <tmp>/run (mode 0700) and sets HOME=<tmp>/home, XDG_CONFIG_HOME=<tmp>/config, XDG_RUNTIME_DIR=<tmp>/run, XDG_CACHE_HOME=<tmp>/cache (not made)
    ~TempEnv();  // restores the three variables and removes <tmp>
    TempEnv(const TempEnv &) = delete;
    TempEnv &operator=(const TempEnv &) = delete;

    std::string Root() const;
    std::string ConfigDir() const;  // <tmp>/config/tolkara, which is ENVARC:
    std::string RuntimeDir() const; // <tmp>/run
    std::string CacheDir() const;   // <tmp>/cache/tolkara, which is CACHE: (made by the program)
    std::string TDir() const;       // <tmp>/run/tolkara, which is T: (may not exist yet)
    // Writes content to path (made or emptied) with the given mode; a
    // relative path is taken inside Root().  Fails the test on an error.
    void WriteFile(const std::string &path, const std::string &content, mode_t mode = 0600);
    static std::string ReadFile(const std::string &path); // "" when missing
    // A stand-in for curl, <root>/bin/curl: a shell script that runs the
    // lines before, then the real curl with its arguments and the words
    // after behind them.  Returns the folder, to put first on PATH.
    std::string CurlStandIn(const std::string &before, const std::string &after = "");
    static bool Exists(const std::string &path);
    // The names in a folder ("." and ".." left out); empty when it cannot be read.
    static std::set<std::string> Names(const std::string &dir);

private:
    struct Saved {
        bool set;
        std::string value;
    };
    std::string root_;
    Saved home_, config_, runtime_, cache_;
};

// Makes a folder the current one while it lives and goes back to the
// previous one at its end (declare it after the TempEnv whose folder it
// enters, so it goes back before that folder is removed).
class ScopedCwd {
public:
    explicit ScopedCwd(const std::string &dir);
    ~ScopedCwd();
    ScopedCwd(const ScopedCwd &) = delete;
    ScopedCwd &operator=(const ScopedCwd &) = delete;

private:
    std::string previous_;
};
