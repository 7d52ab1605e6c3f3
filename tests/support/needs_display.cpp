// Linked into every window suite: without a display the whole suite skips
// with the reason instead of failing test by test.  Under CTest the reason
// comes from the display fixture (support/display.sh), which sets
// TOLKARA_NO_DISPLAY when it could not start a private Xvfb.
#include <gtest/gtest.h>

#include "display.h"

namespace {

class NeedsDisplay : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (const char *why = NoDisplayReason())
            GTEST_SKIP() << "window suite skipped: " << why;
    }
};

[[maybe_unused]] ::testing::Environment *const kNeedsDisplay =
    ::testing::AddGlobalTestEnvironment(new NeedsDisplay);

} // namespace
