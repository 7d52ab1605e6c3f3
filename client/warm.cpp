// The warm translate request: a curl made ready before the press.
//
// A fresh curl for each press loads its libraries, connects (through TLS
// a handshake more) and only then sends; through a link of 50 ms round
// trips that is half of the press.  The warm curl does all of it while the
// user is still typing, pasting or choosing: it sends the request's head
// ("POST /v2/translate", the key's header, "Transfer-Encoding: chunked",
// the form's content type) and then waits for the body on its standard
// input ("-T -": a body of unknown length goes chunked over HTTP/1.1 and
// as it comes over HTTP/2).  At the press the body (the text and the same
// fields a fresh curl sends) is written into that pipe and closed: one
// round trip later the reply is there.
//
// Nothing secret or private is on its command line: the key's header is
// its configuration on descriptor 3 ("-K /dev/fd/3", a pipe), the text
// only in the body, given at the press.  It is started only for something
// the user did, at most one at a time, and ended unused mWarmIdleMs after
// its start, at a change of the key and at the program's
// end (like every command, it is ended by the kernel when the program is
// killed).  It is killed before its input is closed: the end of its input
// would end the body and send the request.
#include "mytranslate.h"

#include <cstring>

#include "../base/globals.h"
#include "../platform/dos.h"
#include "../platform/exec.h"
#include "../platform/utility.h"

namespace {

// Whether the warm curl failed before any reply came, so that the service
// has not taken the request: it could not connect (7), the service closed
// the connection without a reply (52), the body could not be sent (55) or
// nothing came back (56), with nothing written but curl's own line; or the
// service refused the streamed body itself (411 Length Required, 417
// Expectation Failed) and translated nothing.
bool NoReplyCame(LONG code, const char *reply)
{
    if (code == 22)
        return strstr(reply, "returned error: 411") || strstr(reply, "returned error: 417");
    if (code != 7 && code != 52 && code != 55 && code != 56)
        return false;
    return reply[0] == '\0' || strncmp(reply, "curl: (", 7) == 0;
}

bool Tracing()
{
    return (gb_Debug & DEBUG_TRANSLATE) != 0;
}

} // namespace

void myTranslate::WarmUp(LONG idleBit)
{
    if (mWarmCommand > 0 || !mComBuf || !gb_AuthKey[0] || (SetSignal(0, 0) & SIGBREAKF_CTRL_C))
        return;
    char url[URL_WORD_SIZE];
    if (ServiceUrlWord("/v2/translate", url, sizeof url))
        return; // refused: the press says why
    char conf[KEYCONF_SIZE];
    if (!CurlKeyConfig(gb_AuthKey, conf, sizeof conf))
        return; // the press says why
    // curl's time limit counts from its start: the idle time it may wait,
    // then the common 60 s of the request (curl takes the last one given).
    // "Expect:" sends no "Expect: 100-continue", which would hold the body
    // back for a second where the service does not answer it.
    SNPrintf(mComBuf, COM_BUFSIZE,
             "APPDIR:curl %s --max-time %lu -K /dev/fd/3 -X POST"
             " -H \"Content-Type: application/x-www-form-urlencoded\" -H \"Expect:\" -T - %s",
             kCurlCommonOptions, static_cast<unsigned long>(mWarmIdleMs / 1000 + 61), url);
    BPTR in = 0;
    LONG cmd = StartPipedCurl(RESULT_TRANSOUT, conf, &in);
    explicit_bzero(conf, sizeof conf);
    if (cmd > 0) {
        // Unused for the idle time, it goes: its time counts from its
        // start, so it never waits longer than its own limit allows.
        mWarmBit = idleBit;
        if (idleBit >= 0)
            SignalAfter(idleBit, mWarmIdleMs);
        mWarmCommand = cmd;
        mWarmInput = in;
        Strlcpy(mWarmKey, gb_AuthKey, sizeof mWarmKey);
        Strlcpy(mWarmUrl, url, sizeof mWarmUrl);
        if (Tracing())
            Printf("VORAB: %s\n", mComBuf);
    }
}

void myTranslate::WarmIdle()
{
    DropWarm();
}

void myTranslate::DropWarm()
{
    if (mWarmBit >= 0)
        SignalAfter(mWarmBit, 0);
    if (mWarmCommand <= 0)
        return;
    // Ended first, its input closed after: nothing reaches the service.
    BreakCommand(mWarmCommand);
    Close(mWarmInput);
    DropResultFile(RESULT_TRANSOUT);
    mWarmCommand = 0;
    mWarmInput = 0;
    explicit_bzero(mWarmKey, sizeof mWarmKey);
}

char *myTranslate::BodyFields(const char *encCode)
{
    char choices[CHOICE_FIELDS_SIZE];
    if (!ChoiceFields(choices, sizeof choices, "&%s=%s"))
        return nullptr;
    ULONG size = Strlen(encCode) + Strlen(choices) + 16;
    char *fields = static_cast<char *>(AllocVecTags(size, AVT_Type, MEMF_PRIVATE, TAG_DONE));
    if (fields)
        SNPrintf(fields, static_cast<LONG>(size), "&target_lang=%s%s", encCode, choices);
    return fields;
}

bool myTranslate::RunWarm(const char *encCode, RunOutcome &done)
{
    if (mWarmCommand <= 0)
        return false;
    // Made for this service and this key, or not used.
    char url[URL_WORD_SIZE];
    if (ServiceUrlWord("/v2/translate", url, sizeof url) || strcmp(url, mWarmUrl) != 0 ||
        strcmp(gb_AuthKey, mWarmKey) != 0) {
        DropWarm();
        return false;
    }
    char *fields = BodyFields(encCode);
    if (!fields) {
        DropWarm(); // the fresh request says why
        return false;
    }
    const LONG cmd = mWarmCommand;
    BPTR in = mWarmInput;
    mWarmCommand = 0;
    mWarmInput = 0;
    explicit_bzero(mWarmKey, sizeof mWarmKey);
    if (mWarmBit >= 0)
        SignalAfter(mWarmBit, 0);
    if (Tracing())
        Printf("EINGABE: text=%s%s\n", mTransBuf, fields);
    // The body, then its end.  A curl that has ended already (refused,
    // closed) makes the writes fail; its exit code tells.
    const LONG textLen = static_cast<LONG>(Strlen(mTransBuf));
    const LONG fieldsLen = static_cast<LONG>(Strlen(fields));
    if (Write(in, "text=", 5) == 5 && Write(in, mTransBuf, textLen) == textLen)
        Write(in, fields, fieldsLen);
    FreeVec(fields);
    Close(in);
    mExitCode = WaitCommand(cmd);
    done = CommandEnded(RESULT_TRANSOUT, 0);
    if (done != RUN_DONE)
        return true;
    char head[REPLY_SIZE + 1];
    ReadReply(RESULT_TRANSOUT, head);
    if (!NoReplyCame(mExitCode, head))
        return true;
    if (Tracing())
        Printf("vorab gestartete Anfrage ohne Antwort (curl %ld): neu gesendet\n",
               static_cast<long>(mExitCode));
    return false;
}
