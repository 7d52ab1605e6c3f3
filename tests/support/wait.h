// Waiting in a test for a condition, never for a fixed time.
//
//   ASSERT_TRUE(WaitUntil([&] { return fake.Requests().size() >= 2; }))
//       << "the second request never came";
//
// The condition is tried at once, then every pollMs, until it holds or
// deadlineMs have passed; the result says whether it held.  kWaitMs is the
// deadline for things that take milliseconds on an idle machine: generous
// enough for one under load (a parallel build, every suite at once), and
// it costs nothing when the condition comes true.
#pragma once

#include <functional>

constexpr int kWaitMs = 30000;

bool WaitUntil(const std::function<bool()> &condition, int deadlineMs = kWaitMs, int pollMs = 20);
