// The program's entry.  platform/workbench.h renames main: the process
// entry belongs to the start-up (platform/startup.cpp), which calls this
// main with the argument count and vector, or with a count of 0 and the
// desktop's start-up message.  The result is the process's exit code.
#include "../platform/workbench.h"
#include "../base/i18n.h"
#include "../client/mytranslate.h"
#include "settings.h"

int main(int argc, char **argv)
{
    OpenTexts(); // before any text is shown, GTK's included
    LONG rc = 20; // every end but a window run ends with 20

    StartState st;
    ReadSettings(st, argc, argv);

    switch (ChooseEnd(st)) {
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
