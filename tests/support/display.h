// Whether a window test has a display, and if not, why.
#pragma once

#include <cstdlib>

// Null when DISPLAY is set; otherwise the reason the display fixture
// (support/display.sh) gave, or a plain "no DISPLAY" outside CTest.
inline const char *NoDisplayReason()
{
    const char *display = getenv("DISPLAY");
    if (display && *display)
        return nullptr;
    const char *why = getenv("TOLKARA_NO_DISPLAY");
    return why && *why ? why : "no DISPLAY (ctest starts a private Xvfb)";
}
