// The C++ side of the fake translation service: starts the Python fake,
// reads its "PORT <n>" line and talks to it over its standard input and
// output (one command a line; see fake_deepl.py for the protocol).
#include "fake_service.h"
#include "run_program.h"
#include "wait.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// How long the fake may take to start or to answer one command.
constexpr int kAnswerTimeoutMs = 15000;

std::string Unhex(const std::string &h)
{
    std::string out;
    if (h == "-")
        return out;
    for (size_t i = 0; i + 1 < h.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16)));
    return out;
}

} // namespace

FakeService::FakeService() = default;

FakeService::~FakeService()
{
    if (mToFake >= 0) {
        // Closing its input makes the fake stop by itself; SIGTERM is the
        // fallback for one that does not.
        close(mToFake);
        mToFake = -1;
    }
    // A second for that: a grace time before the fallback at the end of
    // the test program, not a wait a test's outcome depends on.
    if (mPid > 0 && WaitForExit(mPid, nullptr, 1000) != mPid) {
        kill(mPid, SIGTERM);
        waitpid(mPid, nullptr, 0);
    }
    mPid = -1;
    if (mFromFake >= 0)
        close(mFromFake);
}

bool FakeService::Start()
{
    if (mPid > 0)
        return mPort > 0; // started before (a failed start stays failed)
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0)
        return false;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return false;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    std::string script = std::string(TOLKARA_TESTS_DIR) + "/fake_service/fake_deepl.py";
    std::string fixtures = std::string(TOLKARA_FIXTURES);
    const char *argv[] = {"python3", "-u", script.c_str(), "--fixtures", fixtures.c_str(), nullptr};
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, "python3", &fa, nullptr, const_cast<char **>(argv), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(in[0]);
    close(out[1]);
    if (rc != 0) {
        close(in[1]);
        close(out[0]);
        return false;
    }
    mPid = pid;
    mToFake = in[1];
    mFromFake = out[0];
    std::string line;
    if (!ReadLine(line) || line.compare(0, 5, "PORT ") != 0)
        return false;
    mPort = std::atoi(line.c_str() + 5);
    return mPort > 0;
}

std::string FakeService::BaseUrl() const
{
    return "http://127.0.0.1:" + std::to_string(mPort);
}

bool FakeService::ReadLine(std::string &line)
{
    for (;;) {
        size_t nl = mPending.find('\n');
        if (nl != std::string::npos) {
            line = mPending.substr(0, nl);
            mPending.erase(0, nl + 1);
            return true;
        }
        struct pollfd p = {mFromFake, POLLIN, 0};
        int r = poll(&p, 1, kAnswerTimeoutMs);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        char buf[4096];
        ssize_t n = read(mFromFake, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        mPending.append(buf, static_cast<size_t>(n));
    }
}

bool FakeService::Command(const std::string &cmd, std::vector<std::string> *reply)
{
    if (mToFake < 0)
        return false;
    std::string line = cmd + "\n";
    if (write(mToFake, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        return false;
    std::string got;
    while (ReadLine(got)) {
        if (got == "OK")
            return true;
        if (got.compare(0, 4, "ERR ") == 0)
            return false;
        if (reply)
            reply->push_back(got);
    }
    return false;
}

bool FakeService::SetReply(const std::string &path, const std::string &fixture)
{
    return Command("REPLY " + path + " " + fixture, nullptr);
}

bool FakeService::SetDelay(int ms)
{
    return Command("DELAY " + std::to_string(ms), nullptr);
}

bool FakeService::HoldAnswers() { return Command("DELAY HOLD", nullptr); }

void FakeService::ResetReplies() { Command("RESET", nullptr); }

void FakeService::Clear() { Command("CLEAR", nullptr); }

bool FakeService::Reset()
{
    return Command("RESET", nullptr) && Command("DELAY 0", nullptr) && Command("CLEAR", nullptr);
}

FakeService &SharedFakeService(int which)
{
    // Destroyed at the program's end, which closes the fakes' inputs and
    // so stops them.
    static FakeService shared[2];
    return shared[which == 1 ? 1 : 0];
}

std::vector<RecordedRequest> FakeService::Requests()
{
    std::vector<RecordedRequest> out;
    std::vector<std::string> lines;
    if (!Command("REQUESTS", &lines))
        return out;
    for (const std::string &l : lines) {
        if (l == "REQ") {
            out.emplace_back();
            continue;
        }
        if (out.empty() || l.size() < 2)
            continue;
        RecordedRequest &r = out.back();
        std::string rest = l.substr(2);
        size_t sp = rest.find(' ');
        std::string a = Unhex(rest.substr(0, sp));
        std::string b = sp == std::string::npos ? "" : Unhex(rest.substr(sp + 1));
        switch (l[0]) {
        case 'M': r.method = a; break;
        case 'P': r.path = a; break;
        case 'B': r.body = a; break;
        case 'H': r.headers[a] = b; break;
        case 'F': r.form[a].push_back(b); break;
        default: break;
        }
    }
    return out;
}

std::vector<RecordedRequest> FakeService::RequestsTo(const std::string &path)
{
    std::vector<RecordedRequest> out;
    for (RecordedRequest &r : Requests())
        if (r.path == path)
            out.push_back(std::move(r));
    return out;
}

bool FakeService::WaitForRequests(const std::string &path, size_t n, int deadlineMs)
{
    return WaitUntil([&] { return RequestsTo(path).size() >= n; }, deadlineMs);
}
