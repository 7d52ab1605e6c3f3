// The usage reader: the input is the reply in "t:usage"; the real
// ErmittleZeichen runs its command (the stand-in SystemTags writes the
// input there), reads the reply back and prints the usage line or the
// failure to standard output (/dev/null here).
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_common.h"
#include "system_stub.h"
#include "base/globals.h"
#include "client/mytranslate.h"
#include "platform/utility.h"

static myTranslate *g_client;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzsetup::Init();
    Strlcpy(gb_AuthKey, "fuzz-0000:fx", sizeof gb_AuthKey);
    Strlcpy(gb_Server, "http://127.0.0.1:9", sizeof gb_Server);
    g_client = new myTranslate();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzReply().assign(reinterpret_cast<const char *>(data), size);
    g_client->ErmittleZeichen();
    return 0;
}
