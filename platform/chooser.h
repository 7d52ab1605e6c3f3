// chooser.gadget over GtkComboBoxText: a pop-up list of texts with one
// selected.  Every pick with the mouse or the keys is reported as
// WMHI_GADGETUP with its GA_ID, also a pick of the entry already selected;
// the mouse wheel over the chooser picks nothing.  A list of more entries
// than CHOOSER_MaxLabels (or than fit the screen) scrolls, and opens on
// the selected entry, highlighted.  The chooser asks for the width of its
// widest entry but, made narrow, shortens the entry it shows; the list
// shows the entries whole.  Screen readers can read every entry over the
// accessibility bus; the label beside it (CHILD_Label) labels it there.
// The pop-up list is as wide as its widest entry (up to about 40
// characters; a longer one ends in an ellipsis), however narrow the face.
#pragma once

#include "intuition.h"

Class *CHOOSER_GetClass(void);

#define CHOOSER_Dummy (TAG_USER + 0x5001000)
#define CHOOSER_PopUp (CHOOSER_Dummy + 1)      // BOOL
#define CHOOSER_DropDown (CHOOSER_Dummy + 2)   // BOOL
#define CHOOSER_Selected (CHOOSER_Dummy + 5)   // ULONG index; get and set
#define CHOOSER_MaxLabels (CHOOSER_Dummy + 11) // entries the pop-up shows
// A null-ended array of texts (CONST_STRPTR *); the texts are not copied
// and must outlive the gadget.
#define CHOOSER_LabelArray (CHOOSER_Dummy + 14)
// Extensions of this layer.  CHOOSER_SortLabels (BOOL): the entries are
// shown sorted by their texts in the locale's collation order
// (g_utf8_collate_key, after the program's setlocale).  CHOOSER_FirstLabels
// (const LONG *, ended by -1, copied; at most CHOOSER_MAXFIRST are taken):
// the indexes of entries shown first, in that order, before all others; an
// index that names no entry is skipped.  Either changes only the order in
// which the list shows the entries: CHOOSER_Selected, set or got, and every
// pick still name an entry by its index in CHOOSER_LabelArray.
#define CHOOSER_SortLabels (CHOOSER_Dummy + 0x100)  // BOOL
#define CHOOSER_FirstLabels (CHOOSER_Dummy + 0x101) // const LONG *, ended by -1
#define CHOOSER_MAXFIRST 8
