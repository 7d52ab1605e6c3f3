// Internal: dos's volume mapping and word splitting, shared with the other
// parts of the platform layer and the tests.  Not for the program.
#pragma once

#include <string>
#include <vector>

// The Linux path of a platform path ("T:x", "ENVARC:AUTH_KEY", "NIL:",
// "PROGDIR:x", "APPDIR:curl", or a plain relative or absolute path).
// Returns false when the volume is unknown, T: is refused, or an APPDIR:
// program is not on PATH.  inTemp, when given, tells whether the path lies
// in T:.
bool DosSysPath(const char *name, std::string &out, bool *inTemp = nullptr);

// Splits a command or argument line into words by the platform shell's
// rules (blanks and tabs separate; a word in double quotes may hold blanks;
// inside quotes *" is a quote, *N or *n a line break, *E an escape and ** a
// star; a line break ends the line).  quoted[i] tells whether word i was
// quoted.  Returns false for an unterminated quote.
bool DosSysSplit(const char *line, std::vector<std::string> &words,
                 std::vector<bool> *quoted = nullptr);

// Builds an argument line from argv (from index 1 on), quoting by the same
// rules where a word needs it; KEY=value words keep KEY outside the quotes.
std::string DosSysJoinArgs(int argc, char **argv);

// The error code that IoErr() reports next; the parts of dos set it.
void DosSysSetIoErr(long code);
// The dos error code for an errno value.
long DosSysErrnoCode(int err);
// Looks a program name (without '/') up on PATH: the first entry holding
// an executable regular file of that name.  An empty PATH entry is the
// current folder, as in the shell.
bool DosSysFindOnPath(const std::string &name, std::string &out);
