// A stand-in for the translation service, run by the tests:
// tests/fake_service/fake_deepl.py on 127.0.0.1 with a free port, steered
// over its standard input.  Replies come from tests/fixtures/<case>/.
//
// Starting one costs a Python start (a few tenths of a second, more under
// load), so a suite shares one for all its cases:
//
//   class MyTest : public ::testing::Test {
//   protected:
//       void SetUp() override { ASSERT_TRUE(fake.Start() && fake.Reset()); }
//       FakeService &fake = SharedFakeService();
//   };
//
// Reset gives each case the fake as freshly started (default replies, no
// delay, no recorded requests).  That keeps cases independent as long as a
// case does not end while one of its requests is still on its way to the
// fake (every request is recorded before it is answered, so a case that
// waited for its replies, or for the request to arrive, is safe).
#pragma once

#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

#include "wait.h"

struct RecordedRequest {
    std::string method, path;
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;                           // raw request body
    std::map<std::string, std::vector<std::string>> form; // decoded form fields
};

class FakeService {
public:
    FakeService();
    ~FakeService();              // stops it
    bool Start();                // python3 <tests>/fake_service/fake_deepl.py, waits for its port
    std::string BaseUrl() const; // "http://127.0.0.1:PORT"
    int Port() const { return mPort; }
    // From now on, requests to path ("/v2/translate", "/v2/languages",
    // "/v2/usage") are answered from tests/fixtures/<fixture>/.  Returns
    // false when the fake refused (no such fixture or path).
    bool SetReply(const std::string &path, const std::string &fixture);
    // From now on every answer waits at least ms milliseconds (0: only a
    // fixture's own delay_ms).
    bool SetDelay(int ms);
    // From now on every answer is held until the next SetDelay (or Reset),
    // which sends the held ones at once: a request stays on its way exactly
    // as long as the test needs it to.
    bool HoldAnswers();
    // Every path back to its default fixture (translate_plain,
    // languages_106, usage_plain).
    void ResetReplies();
    // The requests received so far, oldest first.
    std::vector<RecordedRequest> Requests();
    // Those of them to path ("/v2/translate", ...), oldest first.
    std::vector<RecordedRequest> RequestsTo(const std::string &path);
    // Waits until the fake has received n requests to path; false when
    // they did not come within deadlineMs.
    bool WaitForRequests(const std::string &path, size_t n, int deadlineMs = kWaitMs);
    // Forgets the recorded requests (the replies stay as set).
    void Clear();
    // As freshly started: every path back to its default fixture, no
    // delay, no recorded requests.  False when the fake did not answer.
    bool Reset();

private:
    bool Command(const std::string &line, std::vector<std::string> *reply);
    bool ReadLine(std::string &line);

    pid_t mPid = -1;
    int mToFake = -1;   // its standard input
    int mFromFake = -1; // its standard output
    int mPort = 0;
    std::string mPending; // bytes read past the last line
};

// The fakes of this test program, shared by the cases that use them:
// which = 0 or 1 (a second one for cases that need another host); each
// started by its first Start, stopped when the program ends.
FakeService &SharedFakeService(int which = 0);
