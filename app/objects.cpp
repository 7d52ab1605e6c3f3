// The program's two global objects.  They are defined in one file so that
// their construction order is fixed: mGui first, then mTrans, whose
// constructor allocates the client's work buffers.  mTrans is destroyed
// after main has returned, which frees them.  This file belongs to no
// folder's library: it is linked into the program itself (and into the
// test programs that drive the window), so gui and client refer to the
// objects without depending on app.
#include "../gui/mygui.h"
#include "../client/mytranslate.h"

myGui mGui;
myTranslate mTrans;
