// The start-up of main, split into steps that a test can run one by one:
// read the settings (environment variable, icon or command line), choose
// the end, carry it out, release what the start took.
//
// Every setting is one row of the table kSettings in settings.cpp: its
// name, where it is read from and the buffer it fills.  Adding a setting
// adds a row there (and, for a new global, its buffer in globals.h).
//
// Cut rule of the settings buffers: every value is copied with one Strlcpy
// into its buffer and keeps at most size-1 bytes, the rest is dropped
// (gb_AuthKey 39, gb_hiddenlangtxt 199, gb_defaultlangtxt 29, gb_Server
// 255, the layout text 9 and the debug text 19 bytes).  The values are
// ASCII words, so a cut by bytes is a cut by characters.  SERVER and the
// key are never cut: a longer one leaves gb_Server (gb_AuthKey) empty and
// sets gb_ServerTooLong (gb_AuthKeyTooLong), and every request is refused
// with a message (a cut URL may name another host, a cut key is no key).
// Blanks after the key are no part of it: dropped where they do not fit.
#pragma once

#include "../base/i18n.h"

#include "../platform/types.h"
#include "../base/globals.h"

#define LAYOUT_SIZE 10   // only the first five characters matter
#define DEBUGTXT_SIZE 20 // receives the DEBUG tooltype

// The command line's template, made from the table's arguments in table
// order ("AUTH_KEY/K,LAYOUT/K,COUNT/S,DEBUG/K,SERVER/K,SELECTION/S,TEXT/K,
// FROM/K,TO/K,FORMALITY/K,GLOSSARY/K,PRINT/S"),
// and its slots in the same order.  A slot stays 0 when its argument is
// absent; all stay 0 on a desktop start.
extern const char *gb_ArgTemplate;
extern intptr_t gb_Args[];

// The message when no key is found, looked up where it is shown
// (_(MISSING_KEY_MESSAGE)); it names the service's site, www.deepl.com.
#define MISSING_KEY_MESSAGE                                                        \
    N_("AuthentifizierungsKey fehlt !\n\nDiesen erhält man kostenlos unter "       \
       "www.deepl.com durch Registrierung\nund muss in den Tooltypes hinterlegt " \
       "werden.")

// What one start holds between reading its settings and its end.
struct StartState {
    bool desktop;          // started from the desktop (argument count 0)
    struct RDArgs *rdArgs; // the parse result of a shell start, or null
    BPTR oldDir;           // the current folder before the start
    char layoutTxt[LAYOUT_SIZE];
    char debugTxt[DEBUGTXT_SIZE];
};

// The three ends of a start.
enum StartEnd {
    END_USAGE_QUERY, // COUNT: the usage query, exit code 20
    END_MISSING_KEY, // no key: the missing-key message, exit code 20
    END_WINDOW_RUN,  // the window, exit code from myGui::run
    END_PRINT,       // PRINT: the translation on the console, 0 or 20
    END_DOCUMENT,    // DOCUMENT: a whole document translated, 0 or 20
    END_BROKEN,      // the break signal came during the start (at the
                     // template's prompt): nothing more, exit code 20
};

// Reads the settings of one start into the settings globals and st: the
// key from ENVARC:AUTH_KEY, then the icon's tooltypes on a desktop start
// (argc 0, argv the WBStartup message) or the command line (GetArgStr) on
// a shell start, and what the start asks to translate (SELECTION, TEXT;
// on a desktop start a further argument SELECTION).  Makes the program's
// folder the current one until ReleaseStart.  A command line that does not match the template leaves
// everything but the key from the variable alone, without a message.
void ReadSettings(StartState &st, int argc, char **argv);

// Which end the settings ask for: COUNT first, then a missing key.
StartEnd ChooseEnd(const StartState &st);

// True when the layout text begins with "HORIZ" in any case.
bool LayoutIsHoriz(const StartState &st);

// The missing-key message.  On a desktop start, and on a shell start
// whose output nobody sees (IsSeenConsole: /dev/null, a socket), a
// requester shows it with an entry for the key (AskForKey): true when a
// key was given there (it is saved and is this start's key).  On a shell
// start to a terminal, a pipe or a file it goes to the console, with a
// line that names the key file and the argument; false.
bool ShowMissingKey(const StartState &st);

// Opens the character-set library, runs the window and closes the library
// again; returns myGui::run's result, or 20 when the library cannot be
// opened (with a message on the console).
LONG RunWindow(bool horiz);

// The character-set library for a run that converts texts: opened, and
// srcCodeset and destCodeset looked up; false, with "Open codeset.library
// failed !" on the console, when it cannot be opened.  CloseCodesets
// releases it again.
bool OpenCodesets();
void CloseCodesets();

// PRINT: translates TEXT, or the standard input when TEXT is not given,
// with the choices FROM, TO, FORMALITY and GLOSSARY, prints the
// translation and a line break, and returns 0; every failure goes to the
// error output in words and returns 20.  No window opens (app/print.cpp).
LONG RunPrint();

// DOCUMENT: translates the file as a whole (with the same choices; TO
// defaults as for PRINT), the progress on the error output (one line
// rewritten in place on a terminal), the result's path on the standard
// output; 0 when it is saved, 20 otherwise, with the failure in words and
// no result file.  OUT names the result file or its folder.  A relative
// path is the shell's: it is read in the folder the start came from
// (st.oldDir), not the program's.
LONG RunDocument(const StartState &st);

// Frees the parse result and makes the previous folder current again.
void ReleaseStart(StartState &st);

// Empties every setting and argument slot again, as at program start, so
// that one process can run several starts (tests).
void ResetSettings();
