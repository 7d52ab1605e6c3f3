// AskForKey: the key's requester and the saving of the key (see keyentry.h).
#include "keyentry.h"

#include <cstring>

#include "../base/globals.h"
#include "../base/requester.h"
#include "../platform/dos.h"
#include "../platform/intuition.h"
#include "../platform/requester.h"
#include "../platform/utility.h"
#include "../base/i18n.h"

namespace {

// Room for a pasted key with blanks around it; the key itself keeps at
// most AUTHKEY_SIZE-1 characters (gb_AuthKey), as when it is read.
const ULONG kEntrySize = 256;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Takes the blanks and line breaks off both ends of text, in place.
void Trim(char *text)
{
    size_t n = std::strlen(text);
    while (n > 0 && IsBlank(text[n - 1]))
        n--;
    text[n] = '\0';
    size_t start = 0;
    while (IsBlank(text[start]))
        start++;
    std::memmove(text, text + start, n - start + 1);
}

// A control character would end the key's line in its file and in curl's
// configuration; such a key is never sent either.
bool HasControl(const char *text)
{
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; p++)
        if (*p < 0x20 || *p == 0x7F)
            return true;
    return false;
}

// Why SetVar failed, from the dos error code.
const char *SaveFailure(LONG code)
{
    switch (code) {
    case ERROR_DISK_FULL: return _("der Datenträger ist voll");
    case ERROR_READ_PROTECTED: return _("keine Schreibberechtigung");
    case ERROR_OBJECT_WRONG_TYPE: return _("an Stelle des Ordners steht eine Datei");
    case ERROR_OBJECT_IS_FOLDER: return _("an Stelle der Datei steht ein Ordner");
    default: return _("Schreibfehler");
    }
}

// The requester: 1 for "Ok", 0 for everything else; -1 when none could be
// made.
LONG AskOnce(const char *body, char *entry)
{
    struct Object *req = NewObject(REQUESTER_GetClass(), nullptr,
                                   REQ_Type, REQTYPE_STRING,
                                   REQ_TitleText, "Tolkara",
                                   REQ_BodyText, body,
                                   REQ_GadgetText, _("_Ok|_Abbrechen"),
                                   REQS_Buffer, entry,
                                   REQS_MaxChars, kEntrySize,
                                   REQS_Invisible, TRUE,
                                   REQS_RevealText, _("_Schlüssel anzeigen"),
                                   REQS_Label, _("Schlüssel:"),
                                   REQS_NeedsText, TRUE, // "Ok" only with a key
                                   TAG_DONE);
    if (!req)
        return -1;
    LONG answer = static_cast<LONG>(IDoMethod(req, RM_OPENREQ, nullptr, nullptr, nullptr));
    DisposeObject(req);
    return answer;
}

} // namespace

bool AskForKey(const char *body)
{
    char entry[kEntrySize];
    Strlcpy(entry, gb_AuthKey, sizeof entry);
    bool taken = false;
    for (;;) {
        LONG answer = AskOnce(body, entry);
        if (answer < 0) {
            // No requester (no display): DisplayRequester cannot make one
            // either and puts the message on the console.
            DisplayRequester(0, "%s", "_Ok", body);
            break;
        }
        Trim(entry);
        if (answer != 1 || entry[0] == '\0')
            break;
        if (HasControl(entry)) {
            DisplayRequester(0, _("Der Schlüssel enthält Steuerzeichen und wird nicht gespeichert."),
                             _("_Ok"));
            continue;
        }
        // Longer than the key the program holds: never cut without a word
        // (a cut key would be refused by the service, or be another's).
        if (Strlen(entry) > AUTHKEY_SIZE - 1) {
            DisplayRequester(0, _("Der Schlüssel ist zu lang (höchstens %ld Zeichen) und wird "
                                  "nicht gespeichert."),
                             _("_Ok"), static_cast<long>(AUTHKEY_SIZE - 1));
            continue;
        }
        // One line, as an editor would save it.
        char line[kEntrySize + 1];
        SNPrintf(line, sizeof line, "%s\n", entry);
        LONG saved = SetVar(AUTH_KEY_VAR, line, -1, GVF_GLOBAL_ONLY | GVF_SAVE_VAR);
        explicit_bzero(line, sizeof line);
        if (saved == DOSFALSE) {
            char path[512];
            VarFileName(AUTH_KEY_VAR, path, sizeof path);
            DisplayRequester(0, _("Der Schlüssel konnte nicht in %s gespeichert werden: %s.\n"
                                  "Er gilt nur bis zum Ende dieses Laufs."),
                             _("_Ok"), path, SaveFailure(IoErr()));
        }
        Strlcpy(gb_AuthKey, entry, AUTHKEY_SIZE);
        gb_AuthKeyTooLong = false; // the one read at the start is replaced
        taken = true;
        break;
    }
    explicit_bzero(entry, sizeof entry);
    return taken;
}
