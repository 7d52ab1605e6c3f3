// The program's entry.  platform/workbench.h renames main: the process
// entry belongs to the start-up (platform/startup.cpp), which calls this
// main with the argument count and vector, or with a count of 0 and the
// desktop's start-up message.  The result is the process's exit code.
#include "../platform/workbench.h"

#include <cstring>

#include "../base/i18n.h"
#include "../client/mytranslate.h"
#include "../platform/utility.h"
#include "settings.h"

// Whether a shell start looks like "tolkara COUNT" to a service its
// SERVER argument (if any) may go to: then curl is started before
// anything else and loads while the settings are read (StartCurlAhead);
// the request judges the settings as read, as always, and ends that curl
// unused when they say otherwise (it has been given nothing).  A SERVER
// that would be refused never starts curl at all, nor does one written
// with the shell's quoting (*) or too long for its setting.
static bool LooksLikeCount(int argc, char **argv)
{
    bool count = false;
    const char *server = nullptr;
    for (int i = 1; i < argc; i++) {
        if (Stricmp(argv[i], "COUNT") == 0)
            count = true;
        else if (Strnicmp(argv[i], "SERVER=", 7) == 0)
            server = argv[i] + 7;
        else if (Stricmp(argv[i], "SERVER") == 0 && i + 1 < argc)
            server = argv[++i];
    }
    if (!count || !server)
        return count;
    char url[URL_SIZE];
    bool direct = false;
    return Strlen(server) < SERVER_SIZE && !strpbrk(server, "*\"") &&
           !ServiceRoute(server, "/v2/usage", url, sizeof url, direct);
}

int main(int argc, char **argv)
{
    if (LooksLikeCount(argc, argv))
        mTrans.StartCurlAhead(RESULT_USAGE);
    OpenTexts(); // before any text is shown, GTK's included
    LONG rc = 20; // every end but a window run ends with 20

    StartState st;
    ReadSettings(st, argc, argv);

    StartEnd end = ChooseEnd(st);
    if (end != END_USAGE_QUERY)
        mTrans.DropCurlAhead();
    switch (end) {
    case END_USAGE_QUERY:
        mTrans.ErmittleZeichen();
        break;
    case END_MISSING_KEY:
        // A key given in the desktop start's requester: on to the window,
        // as if it had been there.
        if (ShowMissingKey(st))
            rc = RunWindow(LayoutIsHoriz(st));
        break;
    case END_WINDOW_RUN:
        rc = RunWindow(LayoutIsHoriz(st));
        break;
    case END_PRINT:
        rc = RunPrint();
        break;
    case END_DOCUMENT:
        rc = RunDocument(st);
        break;
    case END_BROKEN:
        break;
    }

    ReleaseStart(st);
    return rc;
}
