// The translate reply reader: the input is the reply in "t:transout"; the
// real DoTranslate converts and encodes a fixed text, runs its command
// (the stand-in SystemTags writes the input as the reply), reads the reply
// and converts the translation back.  Its error requesters are formatted
// by fuzz/requester_stub.cpp and shown nowhere.
//
// Checked beyond the sanitizers: the result is a text inside mTransBuf,
// the detected label is one of the table's labels (or empty), the command
// line still holds the encoded text whole, and the reply buffer never
// grew beyond TRANS_REPLY_MAX bytes and a terminator.  scripts/fuzz.sh
// runs this target with inputs up to past TRANS_REPLY_MAX (-max_len in
// fuzz/translate_reply.options) and adds seeds beyond TRANS_BUFSIZE and
// TRANS_REPLY_MAX, so the growing read and its cap are run.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_common.h"
#include "system_stub.h"
#include "base/globals.h"
#include "client/mytranslate.h"
#include "platform/codesets.h"
#include "platform/utility.h"

static myTranslate *g_client;
static const char kSource[] = "Hallo Welt, \"grüß\" dich & 100% *neu*\n`x`";

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzsetup::Init();
    Strlcpy(gb_AuthKey, "fuzz-0000:fx", sizeof gb_AuthKey);
    Strlcpy(gb_Server, "http://127.0.0.1:9", sizeof gb_Server);
    srcCodeset = CodesetsFindA(nullptr, nullptr);
    destCodeset = CodesetsFind("UTF-8", CSA_FallbackToDefault, FALSE, TAG_DONE);
    if (!srcCodeset || !destCodeset)
        fuzzsetup::Fail("no character sets");
    g_client = new myTranslate();
    return 0;
}

static bool IsTableLabel(const char *label)
{
    for (int i = 0; i < LANG_MAXROWS && mLangLabels[i]; i++)
        if (strncmp(label, mLangLabels[i], DETECTEDLANG_SIZE - 1) == 0)
            return true;
    return false;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzReply().assign(reinterpret_cast<const char *>(data), size);
    // Debug lines on for odd sizes: the trace reads the reply too.
    gb_Debug = (size & 1) ? (DEBUG_TRANSLATE | DEBUG_LANG) : 0;
    const char *detected = nullptr;
    const char *result = g_client->DoTranslate(kSource, static_cast<LangNum>(1), detected);
    if (!result)
        fuzzsetup::Fail("DoTranslate returned null with both buffers present");
    if (result < g_client->mTransBuf || result >= g_client->mTransBuf + g_client->mTransSize)
        fuzzsetup::Fail("result outside mTransBuf");
    if (strnlen(result, g_client->mTransSize) >= g_client->mTransSize)
        fuzzsetup::Fail("result not terminated inside mTransBuf");
    if (detected != g_client->mDetectedLang)
        fuzzsetup::Fail("detected label is not mDetectedLang");
    if (strnlen(detected, DETECTEDLANG_SIZE) >= DETECTEDLANG_SIZE)
        fuzzsetup::Fail("mDetectedLang not terminated");
    if (detected[0] && !IsTableLabel(detected))
        fuzzsetup::Fail("detected label is not a label of the table");
    if (g_client->mTransSize > TRANS_REPLY_MAX + 1)
        fuzzsetup::Fail("reply buffer grew beyond TRANS_REPLY_MAX");
    // The text goes to curl on its standard input, never on its line.
    if (FuzzLastInput().find("text=Hallo Welt, %22gr") == std::string::npos)
        fuzzsetup::Fail("curl's input lost the encoded text");
    if (FuzzLastCommand().find("Hallo") != std::string::npos)
        fuzzsetup::Fail("the text stands on curl's command line");
    return 0;
}
