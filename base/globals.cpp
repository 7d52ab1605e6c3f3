// The settings and handles of globals.h.  All of them are zero or
// empty when the program starts; main fills the settings before it
// chooses its end, and only main writes them.
#include "globals.h"

char gb_AuthKey[AUTHKEY_SIZE];
bool gb_AuthKeyTooLong;
char gb_hiddenlangtxt[HIDDENLANG_SIZE];
char gb_defaultlangtxt[DEFAULTLANG_SIZE];
char gb_Server[SERVER_SIZE];
bool gb_ServerTooLong;
LONG gb_Debug;
char gb_FromLang[LANGCODE_SIZE];
char gb_ToLang[LANGCODE_SIZE];
char gb_Formality[FORMALITY_SIZE];
char gb_Glossary[GLOSSARY_SIZE];
bool gb_GlossaryTooLong;
LONG gb_PrintOnly;
LONG gb_StartSelection;
const char *gb_StartText;
const char *gb_Document;
const char *gb_DocumentOut;

// The leading NUL byte keeps the text out of the way of anything that
// reads the program as a string; "$VER: " is the marker the platform's
// version command looks for.  The window's screen title is version + 7.
static const char versionText[] = "\0$VER: Tolkara " TOLKARA_VERSION " (" TOLKARA_DATE ")";
const char *version = versionText;

struct Library *CodesetsBase;
struct Interface *ICodesets;
struct codeset *srcCodeset;
struct codeset *destCodeset;
