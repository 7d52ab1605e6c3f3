// The program's version and release date, defined here once.  The version
// text ($VER), the About requester, curl's User-Agent and the build's
// project version (CMakeLists.txt reads this file) all take them from here.
#pragma once

#define TOLKARA_VERSION "1.09"
#define TOLKARA_DATE "22.02.2025" // day.month.year, as the version text shows it
