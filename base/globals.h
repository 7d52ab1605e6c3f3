// The program's settings, its version text and the character-set handles.
// With the message requester (requester.h) they are the base the other
// folders stand on: this header names nothing of theirs.  The settings are
// written only by main, before it chooses its end; everything else reads
// them.
#pragma once

#include "../platform/types.h"
#include "../platform/exec.h"
#include "../platform/codesets.h"
#include "version.h"

#define AUTHKEY_SIZE 40     // 39 characters and the terminator
#define HIDDENLANG_SIZE 200
#define DEFAULTLANG_SIZE 30
#define SERVER_SIZE 256     // base URL of the service, e.g. http://127.0.0.1:8080
// FROM, TO and FORMALITY of a shell start: the service's codes and words
// have at most 11 characters ("prefer_more", "ZH-HANT"), so a value cut
// to 31 is none of them and is refused as unknown.
#define LANGCODE_SIZE 32
#define FORMALITY_SIZE 32
// GLOSSARY: a glossary's name (the service allows 1024 bytes) or its id.
#define GLOSSARY_SIZE 1025

extern char gb_AuthKey[AUTHKEY_SIZE];
// Set when the key (its file, tooltype or argument) was longer than
// gb_AuthKey holds; gb_AuthKey is then empty and no request is sent (a cut
// key is refused by the service, or is another's).
extern bool gb_AuthKeyTooLong;
extern char gb_hiddenlangtxt[HIDDENLANG_SIZE];
extern char gb_defaultlangtxt[DEFAULTLANG_SIZE];
// The SERVER setting; empty means "the host the key's kind demands".
extern char gb_Server[SERVER_SIZE];
// Set when the SERVER setting was longer than gb_Server holds; gb_Server is
// then empty and every request is refused (a cut URL may name another
// host than the one written).
extern bool gb_ServerTooLong;
extern LONG gb_Debug;

// The choices of a shell start (FROM, TO, FORMALITY, GLOSSARY): with
// PRINT they are the request's; without it they preset the window's
// choosers for this run.  Empty: not given.  GLOSSARY is never cut (a cut
// name may name another glossary): a longer one leaves gb_Glossary empty
// and sets gb_GlossaryTooLong.  gb_PrintOnly is non-zero for PRINT.
extern char gb_FromLang[LANGCODE_SIZE];
extern char gb_ToLang[LANGCODE_SIZE];
extern char gb_Formality[FORMALITY_SIZE];
extern char gb_Glossary[GLOSSARY_SIZE];
extern bool gb_GlossaryTooLong;
extern LONG gb_PrintOnly;

// What a start asks the window to translate at once, besides opening:
// gb_StartSelection non-zero for the desktop's selected text (SELECTION),
// gb_StartText the given text (TEXT), or null.  The text belongs to the
// start's parse result and stays valid until main ends.
extern LONG gb_StartSelection;
extern const char *gb_StartText;
// DOCUMENT and OUT of a shell start: the file to translate whole and where
// its translation goes, or null.  Both belong to the parse result, as
// gb_StartText does (a path of any length).
extern const char *gb_Document;
extern const char *gb_DocumentOut;

// Debug bits of gb_Debug.
#define DEBUG_TRANSLATE 2
#define DEBUG_JSON 4
#define DEBUG_LANG 8

// One NUL byte, then "$VER: Tolkara <version> (<date>)".
extern const char *version;

// Valid only while the window runs.
extern struct Library *CodesetsBase;
extern struct Interface *ICodesets;
extern struct codeset *srcCodeset;
extern struct codeset *destCodeset;
