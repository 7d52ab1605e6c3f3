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

// What stands at path when it is no file that can be read: the dos code
// ERROR_OBJECT_IS_FOLDER, ERROR_OBJECT_IS_SOCKET, or ERROR_OBJECT_WRONG_TYPE
// (a FIFO, a device, anything else).  A link is followed.
long DosSysNotFileCode(const std::string &path);
// Opens a regular file for reading without blocking on what is not one
// (a FIFO, a device): the descriptor (close-on-exec, blocking again), or
// -1 with the dos error code in err (for what is not a regular file the
// code of DosSysNotFileCode).  noLinks: a link is refused (O_NOFOLLOW).
int DosSysOpenPlainFile(const std::string &path, bool noLinks, long &err);
// Waits until fd is ready for events (POLLIN or POLLOUT; an error or a
// hang-up counts as ready, the call that follows then says so) and
// returns true, or returns false as soon as the break signal is set, so
// that a console nobody reads or writes cannot keep the break from ending
// the program.
bool DosSysWaitReady(int fd, short events);

// The write ends of the pipes that SystemTags hands out (SYS_InputPipe):
// Write() into one never raises SIGPIPE (a command that ended before it
// read its input makes the write fail), and Close() forgets it.
void DosSysMarkInputPipe(int fd);
