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
