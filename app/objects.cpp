// The program's two global objects.  They are defined in one file so that
// their construction order is fixed: mGui first, then mTrans, whose
// constructor allocates the client's work buffers.  mTrans is destroyed
// after main has returned, which frees them.
#include "globals.h"
#include "../gui/mygui.h"
#include "../client/mytranslate.h"

myGui mGui;
myTranslate mTrans;
