// chooser.gadget over GtkComboBoxText: a pop-up list of texts with one
// selected.  Every pick with the mouse or the keys is reported as
// WMHI_GADGETUP with its GA_ID, also a pick of the entry already selected;
// the mouse wheel over the chooser picks nothing.  A list of more entries
// than CHOOSER_MaxLabels (or than fit the screen) scrolls, and opens on
// the selected entry, highlighted.  The chooser asks for the width of its
// widest entry but, made narrow, shortens the entry it shows; the list
// shows the entries whole.  Screen readers can read every entry over the
// accessibility bus; the label beside it (CHILD_Label) labels it there.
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
