// Asking the user for the service key, on the first start without one and
// from the menu.
#pragma once

#include "../platform/types.h"

// The variable that holds the key between runs.
#define AUTH_KEY_VAR "ENVARC:AUTH_KEY"

// Shows body in a requester titled "Tolkara" with an entry for the key
// below it (masked, with the check button "Schlüssel anzeigen"), which
// starts with the key this run has, and the buttons "Ok" and "Abbrechen".
// "Ok" (or Return) with a key: the key, without blanks or line breaks at
// its ends, is saved as ENVARC:AUTH_KEY (SetVar: a new file of mode 0600,
// renamed over the old one) and becomes this run's key (gb_AuthKey, cut
// to 39 characters as every source of the key is); returns true.  A key
// that cannot be saved is still this run's key, and the user is told why.
// A key with a control character inside is refused with a message and
// the entry is shown again.  "Ok" with an empty entry, "Abbrechen",
// Escape or closing the requester: false, nothing changes.  Without a
// requester (no display) the body goes to the console, as
// DisplayRequester does it, and the answer is false.
bool AskForKey(const char *body);
