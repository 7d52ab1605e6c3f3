// Opening the program's catalogues: gettext over the C library's locale.
#include "i18n.h"

#include <clocale>
#include <cstring>

#include "../platform/dos.h"

// The Linux path of the folder name stands for, when it is there.
static bool FolderThere(CONST_STRPTR name, char *path, LONG size)
{
    BPTR lock = Lock(name, SHARED_LOCK);
    if (!lock)
        return false;
    LONG ok = NameFromLock(lock, path, size);
    UnLock(lock);
    return ok != DOSFALSE;
}

void OpenTexts(void)
{
    setlocale(LC_ALL, "");
    char folder[4096];
    if (!FolderThere("PROGDIR:locale", folder, sizeof folder) &&
        !FolderThere("PROGDIR:../share/locale", folder, sizeof folder)) {
        // No catalogue of this copy's own: the domain stays unopened, so
        // gettext never reads its default folder (/usr/share/locale may
        // hold another copy's catalogue) and every text stays German.
        return;
    }
    bindtextdomain(TEXT_DOMAIN, folder);
    bind_textdomain_codeset(TEXT_DOMAIN, "UTF-8");
    textdomain(TEXT_DOMAIN);
}
