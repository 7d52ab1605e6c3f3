// fuelgauge.gadget over GtkProgressBar: how far something has come, with a
// text across the bar.
// FUELGAUGE_Level between FUELGAUGE_Min and FUELGAUGE_Max fills the bar;
// GA_Text, when given, stands in it (else nothing: the platform's percent
// figure is left out).  Screen readers read it as a progress bar with its
// value and the text as its name.  It fills its row's width.
#pragma once

#include "intuition.h"

Class *FUELGAUGE_GetClass(void);

#define FUELGAUGE_Dummy (TAG_USER + 0x4D000)
#define FUELGAUGE_Min (FUELGAUGE_Dummy + 1)   // LONG, default 0
#define FUELGAUGE_Max (FUELGAUGE_Dummy + 2)   // LONG, default 100
#define FUELGAUGE_Level (FUELGAUGE_Dummy + 3) // LONG, between the two
