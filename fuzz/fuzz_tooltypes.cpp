// The icon's tooltype reader: the input is written as an icon file
// "<scratch>/icon/fuzz.info", read with GetDiskObject and searched with
// FindToolType for every tooltype the program asks for.  Each result must
// be null or a text inside the tooltype array; FreeDiskObject releases all
// of it (LeakSanitizer).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <sys/stat.h>

#include "fuzz_common.h"
#include "platform/icon.h"

static std::string g_icon;   // the name given to GetDiskObject
static std::string g_file;   // the file behind it

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzsetup::Init();
    std::string dir = fuzzsetup::ScratchDir() + "/icon";
    mkdir(dir.c_str(), 0700);
    g_icon = dir + "/fuzz";
    g_file = g_icon + ".info";
    return 0;
}

static bool PointsIntoArray(STRPTR *types, const char *p)
{
    for (STRPTR *t = types; *t; t++) {
        size_t n = strlen(*t);
        if (p >= *t && p <= *t + n)
            return true;
    }
    return false;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FILE *f = fopen(g_file.c_str(), "wb");
    if (!f)
        fuzzsetup::Fail("cannot write the icon file");
    fwrite(data, 1, size, f);
    fclose(f);

    struct DiskObject *dobj = GetDiskObject(g_icon.c_str());
    if (!dobj)
        return 0;
    if (!dobj->do_ToolTypes)
        fuzzsetup::Fail("icon without tooltype array");

    static const char *const kNames[] = {"DEBUG", "AUTH_KEY", "LAYOUT",
                                         "HIDDEN_LANGUAGES", "DEFAULT_LANGUAGE",
                                         "SERVER", "", "(DEBUG", "debug"};
    for (const char *name : kNames) {
        STRPTR value = FindToolType(dobj->do_ToolTypes, name);
        if (value && !PointsIntoArray(dobj->do_ToolTypes, value))
            fuzzsetup::Fail("FindToolType result outside the tooltype array");
    }
    // A name taken from the input's first line as well.
    std::string first(reinterpret_cast<const char *>(data), size);
    first = first.substr(0, first.find_first_of("=\n"));
    first = first.c_str();
    STRPTR value = FindToolType(dobj->do_ToolTypes, first.c_str());
    if (value && !PointsIntoArray(dobj->do_ToolTypes, value))
        fuzzsetup::Fail("FindToolType result outside the tooltype array");
    FreeDiskObject(dobj);
    return 0;
}
