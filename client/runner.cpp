// The command runner: how a request reaches the service.
//
// How a request reaches the service: the request writes a curl command
// line into mComBuf and SystemTags starts curl directly (no shell), with
// standard output and error output both in the request's result file (a
// file without a name, resultfiles.h).  The key never stands on the
// command line nor in any file: curl reads the header
// "Authorization: DeepL-Auth-Key <key>" from its configuration on standard
// input ("-K -"), which the runner hands it through a pipe
// (SYS_InputText).
//
// curl's options (kCurlOptions):
//   -q                 read no curl settings file (~/.curlrc and the like):
//                      only these options apply; curl takes it only as its
//                      very first argument
//   -g                 no URL globbing: "{a,b}" and "[1-9]" in the URL
//                      stand for themselves, never for further URLs
//   -N                 no output buffering, so a body comes before curl's
//                      own error line in the shared result file
//   -sS                no progress meter, but curl's error messages
//   --fail-with-body   on an HTTP status >= 400 curl writes the body and
//                      then "curl: (22) The requested URL returned error:
//                      N", which gives the status even for an empty body
//   --connect-timeout 10, --max-time 60   a dead network cannot block for ever
//   --proto =http,https  the SERVER setting cannot name another protocol
//   -A "Tolkara/<version>"  the User-Agent
// and, in ServiceUrlWord, for plain http (this machine only) "--noproxy *":
// no proxy from the environment ever sees the key in the clear.  Over
// https curl honours the user's proxy; the key travels inside TLS.
// curl is started without SSLKEYLOGFILE from our environment (SYS_DropVar):
// curl would write the TLS secrets of the request into that file (0644),
// and with them anyone holding a capture of the traffic reads the key.
#include "mytranslate.h"

#include <cstring>
#include <strings.h>

#include "../base/globals.h"
#include "../base/version.h"
#include "../platform/dos.h"
#include "../platform/exec.h"
#include "../platform/utility.h"
#include "../base/i18n.h"

#define CURL_COMMON_OPTIONS                                                                 \
    "-q -g -N -sS --fail-with-body --connect-timeout 10 --max-time 60 "                    \
    "--proto =http,https -A \"Tolkara/" TOLKARA_VERSION "\""
const char *const kCurlCommonOptions = CURL_COMMON_OPTIONS;
const char *const kCurlOptions = CURL_COMMON_OPTIONS " -K -";

static bool BreakPending()
{
    return (SetSignal(0, 0) & SIGBREAKF_CTRL_C) != 0;
}

// The break, or the stop of this one command (SIGBREAKF_CTRL_D, Escape in
// the window): either way the command was ended half-way.  The stop is
// left set for the window, which puts back what the request replaced.
static bool CommandCutShort()
{
    return (SetSignal(0, 0) & (SIGBREAKF_CTRL_C | SIGBREAKF_CTRL_D)) != 0;
}

// Why a write into T: failed, from the dos error code.
static const char *WriteFailure(LONG code)
{
    switch (code) {
    case ERROR_DISK_FULL: return _("der Datenträger ist voll");
    case ERROR_READ_PROTECTED: return _("keine Schreibberechtigung");
    case ERROR_OBJECT_WRONG_TYPE:
        return _("an Stelle der Datei steht keine gewöhnliche Datei (ein Link, ein Ordner, eine "
                 "FIFO oder ein Gerät)");
    default: return _("Schreibfehler");
    }
}

bool myTranslate::TempUsable()
{
    char folder[512];
    ULONG detail = 0;
    LONG why = CheckTempVolume(folder, sizeof folder, &detail);
    if (why == TEMP_USABLE)
        return true;
    if (mTempTold)
        return false;
    mTempTold = true;
    char text[700];
    switch (why) {
    case TEMP_IS_LINK:
        SNPrintf(text, sizeof text, _("T: ist nicht nutzbar: %s ist ein symbolischer Link, kein Ordner."),
                 folder);
        break;
    case TEMP_NOT_FOLDER:
        SNPrintf(text, sizeof text, _("T: ist nicht nutzbar: %s ist kein Ordner."), folder);
        break;
    case TEMP_NOT_OWN:
        SNPrintf(text, sizeof text,
                 _("T: ist nicht nutzbar: der Ordner %s gehört einem anderen Benutzer (UID %lu)."),
                 folder, static_cast<unsigned long>(detail));
        break;
    case TEMP_OPEN_TO_OTHERS:
        SNPrintf(text, sizeof text,
                 _("T: ist nicht nutzbar: der Ordner %s ist für Gruppe oder andere zugänglich "
                   "(Rechte %03lo, erlaubt sind nur 700)."),
                 folder, static_cast<unsigned long>(detail));
        break;
    default:
        SNPrintf(text, sizeof text,
                 _("T: ist nicht nutzbar: der Ordner %s kann nicht angelegt werden (%s)."), folder,
                 detail == ERROR_OBJECT_NOT_FOUND ? _("der übergeordnete Ordner fehlt")
                                                  : WriteFailure(static_cast<LONG>(detail)));
        break;
    }
    ShowFailure(text);
    return false;
}

// A new result file for kind, or 0 with the reason in *writeError (0 when
// T: itself cannot be used: the user has been told why).
static BPTR NewResult(ResultKind kind, LONG *writeError)
{
    BPTR out = NewResultFile(kind);
    *writeError = out ? 0 : IoErr();
    return out;
}

RunOutcome myTranslate::RunServiceCommand(ResultKind kind, const char *inputText, LONG *started,
                                          LONG notifyBit, BPTR output)
{
    mExitCode = -1;
    if (started)
        *started = 0;
    if (BreakPending())
        return RUN_BROKEN; // the program is ending: nothing more is written
    LONG writeError = 0;
    BPTR out = NewResult(kind, &writeError);
    if (!out && !TempUsable())
        return RUN_FAILED;
    // With a caller's output only the error output goes into the result file.
    BPTR err = output ? out : out ? DupFileHandle(out) : 0;
    if (out && err) {
        // The input goes through a pipe (SYS_InputText): it never stands
        // in a file.  Without it the command reads nothing (/dev/null, as
        // NIL: is).  Started asynchronously the command has its own copies
        // of the streams, so ours are closed at once either way.
        mExitCode = SystemTags(mComBuf,
                               SYS_InputText, inputText,
                               SYS_Output, output ? output : out,
                               SYS_Error, err,
                               NP_CloseInput, FALSE,
                               NP_CloseOutput, FALSE,
                               NP_CloseError, FALSE,
                               SYS_Asynch, started ? TRUE : FALSE,
                               NP_NotifyOnDeathSignalBit, started ? notifyBit : -1,
                               SYS_DropVar, "SSLKEYLOGFILE",
                               TAG_DONE);
        if (started && mExitCode > 0) {
            *started = mExitCode;
            mExitCode = -1;
        }
    } else if (out) {
        writeError = IoErr();
    }
    if (err != out)
        Close(err);
    if (started && *started > 0)
        return RUN_DONE; // FinishServiceCommand judges its end
    return CommandEnded(kind, writeError);
}

RunOutcome myTranslate::FinishServiceCommand(ResultKind kind, LONG started)
{
    mExitCode = WaitCommand(started);
    return CommandEnded(kind, 0);
}

// After the command: a break while it ran, or a reply that could not be
// written, is the request's outcome; otherwise it is done.
RunOutcome myTranslate::CommandEnded(ResultKind kind, LONG writeError)
{
    if (CommandCutShort()) {
        // Ended half-way: no reply of it is left to be read.
        DropResultFile(kind);
        return RUN_BROKEN;
    }
    // curl's exit code 23: it could not write the reply.
    if (writeError || mExitCode == 23) {
        char folder[512];
        CheckTempVolume(folder, sizeof folder, nullptr);
        char text[700];
        if (writeError)
            SNPrintf(text, sizeof text, _("Schreiben in T: (%s) fehlgeschlagen: %s."), folder,
                     WriteFailure(writeError));
        else
            SNPrintf(text, sizeof text,
                     _("Schreiben in T: (%s) fehlgeschlagen: curl konnte die Antwort nicht "
                       "speichern (Datenträger voll?)."),
                     folder);
        ShowFailure(text);
        return RUN_FAILED;
    }
    return RUN_DONE;
}

// Puts the reason a request was not sent into its result file, where the
// request finds it as its reply and reports it as a failed request.
// RUN_FAILED (the user told why) when no result file can be made.
RunOutcome myTranslate::WriteRefusal(ResultKind kind, const char *why)
{
    LONG writeError = 0;
    BPTR out = NewResult(kind, &writeError);
    if (!out && !TempUsable())
        return RUN_FAILED;
    LONG n = static_cast<LONG>(strlen(why));
    if (out && Write(out, why, n) != n)
        writeError = IoErr();
    return writeError ? CommandEnded(kind, writeError) : RUN_DONE;
}

// The key did not fit gb_AuthKey (it is empty then): nothing is sent.
static const char *const kKeyTooLong =
    N_("Tolkara: der Schlüssel ist zu lang (höchstens 39 Zeichen) und wird nicht gesendet.\n");
static_assert(AUTHKEY_SIZE == 40, "kKeyTooLong names the longest key");

// Runs mComBuf with curl's configuration (the key's header) on its input.
// refusal, when given, is why the URL was refused (ServiceUrlWord): then
// nothing runs and the reason becomes the reply.  A key that cannot be
// written safely is not sent either.  Nothing at all runs while a break
// is pending or when T: cannot be used (the user is told why).
RunOutcome myTranslate::RunWithKey(ResultKind kind, const char *refusal, LONG *started,
                                   LONG notifyBit, const char *extraConfig, BPTR output)
{
    if (started)
        *started = 0;
    mExitCode = -1;
    if (BreakPending())
        return RUN_BROKEN;
    if (!refusal && gb_AuthKeyTooLong)
        refusal = kKeyTooLong;
    if (refusal)
        return WriteRefusal(kind, _(refusal)); // the German is its message id
    char conf[KEYCONF_SIZE];
    if (!CurlKeyConfig(gb_AuthKey, conf, sizeof conf))
        return WriteRefusal(
            kind, _("Tolkara: der Schlüssel enthält Steuerzeichen und wird nicht gesendet.\n"));
    if (!extraConfig)
        extraConfig = "";
    // The key's line and the request's own, one text for curl's input.
    ULONG confLen = Strlen(conf), extraLen = Strlen(extraConfig);
    char *whole = static_cast<char *>(
        AllocVecTags(confLen + extraLen + 1, AVT_Type, MEMF_PRIVATE, TAG_DONE));
    if (!whole) {
        explicit_bzero(conf, sizeof conf);
        return WriteRefusal(kind, _("Tolkara: nicht genug Speicher für die Anfrage.\n"));
    }
    memcpy(whole, conf, confLen);
    memcpy(whole + confLen, extraConfig, extraLen + 1);
    explicit_bzero(conf, sizeof conf);
    RunOutcome done = RunServiceCommand(kind, whole, started, notifyBit, output);
    explicit_bzero(whole, confLen + extraLen);
    FreeVec(whole);
    return done;
}

RunOutcome myTranslate::RunTargetTypeRequest(const char *path, ResultKind kind, LONG maxTime,
                                             LONG *started, LONG notifyBit)
{
    if (mAheadCommand > 0 && mAheadKind == kind && !started)
        return RunAhead(path, "data = \"type=target\"\n", maxTime);
    return RunListRequest(path, " -d type=target", kind, maxTime, started, notifyBit);
}

// ---- a curl started ahead ----------------------------------------------

void myTranslate::StartCurlAhead(ResultKind kind)
{
    if (!mComBuf || mAheadCommand > 0 || BreakPending())
        return;
    // The common options, "-K -" last: all the rest comes in the
    // configuration, so this line is every request's.
    SNPrintf(mComBuf, COM_BUFSIZE, "APPDIR:curl %s", kCurlOptions);
    BPTR in = 0;
    LONG cmd = StartPipedCurl(kind, nullptr, &in);
    if (cmd > 0) {
        mAheadCommand = cmd;
        mAheadInput = in;
        mAheadKind = kind;
    }
}

LONG myTranslate::StartPipedCurl(ResultKind kind, const char *text3, BPTR *in)
{
    *in = 0;
    BPTR out = NewResultFile(kind);
    BPTR err = out ? DupFileHandle(out) : 0;
    if (!err) {
        DropResultFile(kind); // the request makes its own and says why
        return 0;
    }
    LONG cmd = SystemTags(mComBuf,
                          SYS_InputPipe, in,
                          SYS_InputText3, text3,
                          SYS_Output, out,
                          SYS_Error, err,
                          NP_CloseInput, FALSE,
                          NP_CloseOutput, FALSE,
                          NP_CloseError, FALSE,
                          SYS_Asynch, TRUE,
                          SYS_DropVar, "SSLKEYLOGFILE",
                          TAG_DONE);
    Close(err);
    if (cmd > 0 && *in)
        return cmd;
    if (cmd > 0)
        BreakCommand(cmd);
    Close(*in);
    *in = 0;
    DropResultFile(kind);
    return 0;
}

void myTranslate::DropCurlAhead()
{
    if (mAheadCommand <= 0)
        return;
    // Its input ends unread: it has nothing to send, and is ended.
    Close(mAheadInput);
    BreakCommand(mAheadCommand);
    DropResultFile(mAheadKind);
    mAheadInput = 0;
    mAheadCommand = 0;
}

// The request to path handed to the curl started ahead, as configuration:
// the URL, the key's header line, a time limit (seconds, 0: the common
// one; the last one curl is given counts) and fields (configuration
// lines); then it is waited for as RunServiceCommand waits.  A refusal of
// the URL, a key that cannot be sent or a break end that curl unused.
RunOutcome myTranslate::RunAhead(const char *path, const char *fields, LONG maxTime)
{
    const ResultKind kind = mAheadKind;
    const LONG cmd = mAheadCommand;
    BPTR in = mAheadInput;
    mExitCode = -1;
    char conf[KEYCONF_SIZE + 2 * URL_SIZE + 96];
    ULONG len = 0;
    const char *refusal = ServiceUrlConfig(path, conf, sizeof conf, len);
    if (!refusal && gb_AuthKeyTooLong)
        refusal = kKeyTooLong;
    bool keyOk = !refusal && CurlKeyConfig(gb_AuthKey, conf + len, sizeof conf - len);
    if (keyOk)
        len += Strlen(conf + len);
    char limit[32] = "";
    if (maxTime > 0)
        SNPrintf(limit, sizeof limit, "max-time = %ld\n", static_cast<long>(maxTime));
    bool fits = keyOk && PutText(conf, sizeof conf, len, limit) &&
                PutText(conf, sizeof conf, len, fields);
    if (BreakPending() || !fits) {
        explicit_bzero(conf, sizeof conf);
        DropCurlAhead();
        if (BreakPending())
            return RUN_BROKEN;
        if (refusal)
            return WriteRefusal(kind, _(refusal)); // the German is its message id
        return WriteRefusal(
            kind, keyOk ? _("Tolkara: nicht genug Speicher für die Anfrage.\n")
                        : _("Tolkara: der Schlüssel enthält Steuerzeichen und wird nicht gesendet.\n"));
    }
    mAheadCommand = 0;
    mAheadInput = 0;
    // A curl that ended before it read all of this has sent nothing and
    // written why into the result: the write's own failure adds nothing.
    Write(in, conf, static_cast<LONG>(len));
    explicit_bzero(conf, sizeof conf);
    Close(in);
    mExitCode = WaitCommand(cmd);
    return CommandEnded(kind, 0);
}

RunOutcome myTranslate::RunListRequest(const char *path, const char *fields, ResultKind kind,
                                       LONG maxTime, LONG *started, LONG notifyBit)
{
    char url[URL_WORD_SIZE];
    const char *refusal = ServiceUrlWord(path, url, sizeof url);
    // curl takes the last --max-time it is given.
    char limit[32] = "";
    if (maxTime > 0)
        SNPrintf(limit, sizeof limit, " --max-time %ld", static_cast<long>(maxTime));
    SNPrintf(mComBuf, COM_BUFSIZE, "APPDIR:curl %s%s %s%s", kCurlOptions, limit, url, fields);
    return RunWithKey(kind, refusal, started, notifyBit);
}

LONG myTranslate::ReadReply(ResultKind kind, char *buf)
{
    buf[0] = '\0';
    BPTR f = OpenResultFile(kind);
    if (!f)
        return 0;
    LONG n = Read(f, buf, REPLY_SIZE);
    if (n < 0)
        n = 0;
    buf[n] = '\0';
    Close(f);
    return n;
}
