// myGui: the text a start asks to translate, and handing it to the window
// of this user that runs already.
#include <cstring>

#include "../base/globals.h"
#include "../client/mytranslate.h"
#include "../platform/application.h"
#include "../platform/exec.h"
#include "../platform/intuition.h"
#include "../platform/texteditor.h"
#include "../platform/textclip.h"
#include "mygui.h"
#include "../base/requester.h"
#include "../base/i18n.h"

namespace {

// The registration: Tolkara of example.org, one copy at a time (on Linux
// the session bus name org.example.tolkara).
const char kAppName[] = "Tolkara";
const char kAppURL[] = "example.org";
const char kAppIdentifier[] = "Tolkara.example.org";

// What one copy hands another: "SELECTION", or "TEXT=" and the text.
const char kHandSelection[] = "SELECTION";
const char kHandText[] = "TEXT=";
constexpr size_t kHandTextLen = sizeof kHandText - 1;

// A start's text (TEXT, the selection, a text handed over) of more bytes
// than this is refused before it reaches the source editor: over four
// bytes a character it has more than MAX_SOURCE_CHARS characters for
// certain, and an editor given megabytes lays them all out (some hundred
// bytes of memory a character, which stay).  So much of a longer text is
// handed over, enough for the holder to refuse it the same way.
constexpr size_t kStartTextMost = 16 * MAX_SOURCE_CHARS;

} // namespace

void myGui::RegisterWindow()
{
    if (mAppTried)
        return;
    mAppTried = true;
    mAppID = RegisterApplication(kAppName, REGAPP_URLIdentifier, kAppURL,
                                 REGAPP_UniqueApplication, TRUE, TAG_DONE);
    if (mAppID && GetApplicationAttrs(mAppID, APPATTR_Port, &mAppPort, TAG_DONE) == 1 && mAppPort)
        mAppSigMask = 1UL << mAppPort->mp_SigBit;
}

bool myGui::HandOverStart()
{
    // The bus alone first: a start that only hands over loads no window
    // classes.  Found no window (or it ended meanwhile), this start
    // registers; when another start registered in between, that one's
    // window takes the text.
    if (SendToRunning())
        return true;
    RegisterWindow();
    if (mAppID)
        return false; // no window runs: this start's is the one
    return SendToRunning();
}

bool myGui::SendToRunning()
{
    ULONG other = FindApplication(FINDAPP_AppIdentifier, kAppIdentifier, TAG_DONE);
    if (!other)
        return false; // no window runs, or no session bus: this start opens its own

    // The text, when given, wins over the selection.
    size_t n = gb_StartText ? strnlen(gb_StartText, kStartTextMost + 1) : 0;
    size_t size = gb_StartText ? kHandTextLen + n + 1 : sizeof kHandSelection;
    char *what = static_cast<char *>(AllocVecTags(static_cast<ULONG>(size), TAG_DONE));
    if (!what)
        return false;
    if (gb_StartText) {
        std::memcpy(what, kHandText, kHandTextLen);
        std::memcpy(what + kHandTextLen, gb_StartText, n);
        what[kHandTextLen + n] = '\0';
    } else {
        std::memcpy(what, kHandSelection, sizeof kHandSelection);
    }
    struct ApplicationCustomMsg msg = {};
    msg.customMsg = what;
    // Not taken (that window ended meanwhile): this start opens its own.
    bool taken = SendApplicationMsg(0, other, &msg.almsg, APPLIBMT_CustomMsg);
    FreeVec(what);
    return taken;
}

void myGui::TranslateStart(const char *text, bool selection)
{
    STRPTR clip = nullptr;
    ULONG size = 0;
    if (!text && selection) {
        if (!ReadPrimaryClipVector(&clip, &size) || size == 0) {
            DisposeClipVector(clip);
            clip = nullptr;
            if (!ReadClipVector(&clip, &size) || size == 0) {
                DisposeClipVector(clip);
                clip = nullptr;
            }
        }
        text = clip;
    }
    if (!text) {
        // Nothing selected, nothing copied: the editor keeps its text.
        DisplayRequester(0, _("Kein Text vorhanden zum Übersetzen !"), _("_Ok"));
        return;
    }
    if (strnlen(text, kStartTextMost + 1) > kStartTextMost) {
        // Far too long to be translated: the editor keeps its text.
        DisposeClipVector(clip);
        DisplayRequester(0, _("Der Text darf max. %ld Zeichen lang sein !"), _("_Ok"),
                         static_cast<long>(MAX_SOURCE_CHARS));
        return;
    }
    SetGadgetAttrs(mSourceEditGad, mWindow, nullptr, GA_TEXTEDITOR_Contents, text, TAG_DONE);
    DisposeClipVector(clip);
    DoTranslate();
}

void myGui::HandleAppMsgs()
{
    while (struct Message *m = GetMsg(mAppPort)) {
        auto *am = reinterpret_cast<struct ApplicationMsg *>(m);
        const char *what = am->type == APPLIBMT_CustomMsg
                               ? reinterpret_cast<struct ApplicationCustomMsg *>(am)->customMsg
                               : nullptr;
        if (what && (std::strcmp(what, kHandSelection) == 0 ||
                     std::strncmp(what, kHandText, kHandTextLen) == 0)) {
            WindowToFront(mWindow);
            ActivateWindow(mWindow);
            if (what[0] == kHandSelection[0])
                TranslateStart(nullptr, true);
            else
                TranslateStart(what + kHandTextLen, false);
        }
        ReplyMsg(m);
    }
}
