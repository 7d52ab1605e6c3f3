// ReadArgs on a command line, against the program's own template.
//
// The input (up to its first NUL byte) becomes the argument line through
// SetArgStr.  Beyond the sanitizers this checks what dos.h promises: on
// failure no slot changes; on success a /K slot is null or a text, the /S
// slot is 0 or DOSTRUE, and FreeArgs releases everything (LeakSanitizer).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_common.h"
#include "platform/dos.h"

static const char kTemplate[] = "AUTH_KEY/K,LAYOUT/K,COUNT/S,DEBUG/K,SERVER/K";
enum { kSlots = 5, kCountSlot = 2 };

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzsetup::Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string line(reinterpret_cast<const char *>(data), size);
    line = line.c_str(); // the argument line is a C text
    SetArgStr(line.c_str());

    // A marker value per slot shows whether a slot was touched.
    intptr_t args[kSlots + 1];
    for (int i = 0; i <= kSlots; i++)
        args[i] = 0x5a5a0000 + i;

    struct RDArgs *rd = ReadArgs(kTemplate, args, nullptr);
    if (args[kSlots] != 0x5a5a0000 + kSlots)
        fuzzsetup::Fail("ReadArgs wrote past its slots");
    if (!rd) {
        for (int i = 0; i < kSlots; i++)
            if (args[i] != 0x5a5a0000 + i)
                fuzzsetup::Fail("failed ReadArgs changed a slot");
        return 0;
    }
    for (int i = 0; i < kSlots; i++) {
        if (args[i] == 0x5a5a0000 + i)
            continue;
        if (i == kCountSlot) {
            if (args[i] != DOSTRUE)
                fuzzsetup::Fail("switch slot holds neither its marker nor DOSTRUE");
            continue;
        }
        const char *text = reinterpret_cast<const char *>(args[i]);
        if (!text)
            fuzzsetup::Fail("keyword slot set to null");
        volatile size_t n = strlen(text); // must be a readable text
        (void)n;
    }
    FreeArgs(rd);
    return 0;
}
