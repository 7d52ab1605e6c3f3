// The program's shown texts are German, and the German text is each text's
// message id: _() looks a text up in the program's catalogue for the user's
// locale (LANGUAGE, LC_ALL, LC_MESSAGES, LANG), N_() marks a text in a table
// that is looked up later, where it is shown.  Under the C locale or a
// German one, and wherever no catalogue is found, gettext() returns the id
// itself, so the texts stand word for word as written.  The DEBUG traces
// and the words of the service's protocol are never wrapped.
#pragma once

#include <libintl.h>

#define _(text) gettext(text)
#define N_(text) (text)

// The message domain: the catalogues are <folder>/<language>/LC_MESSAGES/
// tolkara.mo (po/ in the source tree; po/LINGUAS names the languages).
#define TEXT_DOMAIN "tolkara"

// Takes the user's locale from the environment (setlocale(LC_ALL, "")) and
// opens the program's catalogues, their texts handed out in UTF-8 whatever
// the locale's character set (the program's texts are UTF-8 everywhere).
// The catalogues are looked for beside the program (PROGDIR:locale, the
// build tree) and else under the installation's prefix
// (PROGDIR:../share/locale, for <prefix>/bin/tolkara), never elsewhere: a
// build tree's program never reads an installed copy's catalogue.  Where
// neither folder is there, every text stays German.  Called first in main.
void OpenTexts(void);
