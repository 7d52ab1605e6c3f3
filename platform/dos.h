// dos.library: files, volumes, variables, arguments, console, programs.
//
// Volume names are mapped onto Linux folders (case of the volume name does
// not matter, "t:x" is "T:x"):
//   ENVARC:  the user's settings folder, $XDG_CONFIG_HOME/tolkara
//            (default ~/.config/tolkara); global variables live here, one
//            file each, so "ENVARC:AUTH_KEY" is the file AUTH_KEY there.
//   ENV:     the same folder (Linux has no RAM-disk copy of ENVARC:).
//   T:       a folder private to the user: $XDG_RUNTIME_DIR/tolkara when
//            XDG_RUNTIME_DIR is set, else /tmp/tolkara-<uid>.  It is made
//            with mode 0700; one that exists but is not a real folder, not
//            the user's own, or open to group or others is refused: every
//            path in it then fails to open.
//   NIL:     /dev/null.
//   PROGDIR: the folder of the running program (/proc/self/exe).
//   APPDIR:name  the program "name" as found on PATH.
//   CACHE:   (this layer's own volume) the user's cache folder,
//            $XDG_CACHE_HOME/tolkara (default ~/.cache/tolkara): what the
//            program keeps from one run to the next and may lose.  SetVar
//            makes it (mode 0700) when it is missing; like T: one that is
//            a link, another user's or open to group or others is neither
//            read nor written (GetVar and SetVar fail).
// A name without a volume is relative to the current folder.
#pragma once

#include "types.h"

#define DOSTRUE (-1)
#define DOSFALSE 0

// ---- files -------------------------------------------------------------
#define MODE_OLDFILE 1005 // open an existing file for reading (in T: never through a symlink)
#define MODE_NEWFILE 1006 // create or empty a file, for writing (mode 0600; in T: always a new file)
#define MODE_READWRITE 1004
// This layer's own mode: makes a file that does not exist yet, for
// writing (O_EXCL: whatever stands under the name, a file, a link or a
// FIFO, makes the call fail with ERROR_OBJECT_EXISTS), with the rights a
// new document gets (0666 less the umask).  For files the user keeps,
// outside T:; the platform has only MODE_NEWFILE, which replaces.
#define MODE_NEWFILE_ONLY 1008

#define OFFSET_BEGINNING (-1)
#define OFFSET_CURRENT 0
#define OFFSET_END 1

// Opens a file; returns its handle or 0 (the reason in IoErr()).  Every
// file is opened without blocking (a FIFO or a device under the name
// cannot hold the call; the handle then reads and writes as usual), and a
// folder is refused (ERROR_OBJECT_WRONG_TYPE).  In T: only a regular file
// is opened: a link, a FIFO, a device or a socket is refused the same way;
// and MODE_NEWFILE there always makes a new file: a regular file under the
// name is removed and the name made anew, exclusively, so that a process
// still holding the old file (a program that outlived its caller) can
// never write into the new one.  Departs from the platform, whose
// MODE_NEWFILE empties a file in place.
BPTR Open(CONST_STRPTR name, LONG mode);
// Closes a handle; 0 is ignored.  Returns DOSTRUE, or DOSFALSE on error.
LONG Close(BPTR file);
// Reads at most length bytes; returns the count read, 0 at the end of the
// file, -1 on error (also for a 0 handle).
LONG Read(BPTR file, APTR buffer, LONG length);
// Writes length bytes; returns the count written or -1 on error.
LONG Write(BPTR file, CONST_APTR buffer, LONG length);
// Moves the file position; DOSTRUE on success, DOSFALSE on error.
LONG ChangeFilePosition(BPTR file, int64_t position, LONG offset);
// A second handle on the same open file (dup(2): they share the position,
// so output and error output written through the two land in order).
// Returns 0 on failure.
BPTR DupFileHandle(BPTR file);
// Removes a file; DOSTRUE on success.
LONG DeleteFile(CONST_STRPTR name);
// Gives a file a new name (in the same file system); DOSTRUE on success.
// As on the platform, an object under the new name is never replaced: the
// call fails with ERROR_OBJECT_EXISTS (renameat2 RENAME_NOREPLACE; where
// the file system lacks it, link and unlink, which refuse the same way).
LONG Rename(CONST_STRPTR oldName, CONST_STRPTR newName);
// Makes name a hard link (LINK_HARD) to dest: here the handle of an open
// file (a lock works too: both are descriptors), such as one of
// OpenUnnamed, which so gets its name (linkat through /proc/self/fd, or
// AT_EMPTY_PATH where that is allowed).  As on the platform, an object
// under the name is never replaced: ERROR_OBJECT_EXISTS.  DOSTRUE on
// success.  Departs from the platform: soft links are not made
// (ERROR_ACTION_NOT_KNOWN), and the name must lie in dest's file system.
#define LINK_HARD 0
#define LINK_SOFT 1
LONG MakeLink(CONST_STRPTR name, APTR dest, LONG soft);
// The error code of the last failed call of this library.
LONG IoErr(void);

#define ERROR_NO_FREE_STORE 103
#define ERROR_DISK_FULL 221
#define ERROR_BREAK 304 // the break signal ended or prevented the call
#define ERROR_TOO_MANY_ARGS 118
#define ERROR_REQUIRED_ARG_MISSING 116
#define ERROR_KEY_NEEDS_ARG 119 // "/K" keyword given without its value
#define ERROR_LINE_TOO_LONG 120
#define ERROR_OBJECT_EXISTS 203
#define ERROR_OBJECT_NOT_FOUND 205
#define ERROR_NO_MORE_ENTRIES 232
#define ERROR_OBJECT_WRONG_TYPE 212
// This layer's own codes, for what Linux has and the platform has not:
// GetVar and GetDiskObject name what stands where a file was expected.
#define ERROR_OBJECT_IS_FOLDER 1001
#define ERROR_OBJECT_IS_SOCKET 1002
#define ERROR_READ_PROTECTED 224
#define ERROR_BAD_TEMPLATE 114

// ---- locks -------------------------------------------------------------
#define SHARED_LOCK (-2)
#define EXCLUSIVE_LOCK (-1)
#define ERROR_OBJECT_IN_USE 202

// A lock on an existing file or folder; returns it, or 0 (IoErr():
// ERROR_OBJECT_IN_USE when the object is locked against it,
// ERROR_OBJECT_NOT_FOUND when it does not exist).  An exclusive lock is
// refused while any other lock on the object is held, a shared one while
// an exclusive one is, also between two locks of one process.  On Linux
// a lock is flock(2) on a descriptor of its own, held until UnLock or the
// end of the process, however it ends.  Departs from the platform: the
// lock guards only against other locks, not against opening the file.
// The object is opened without blocking; in T: a link is not followed and
// only a file or a folder can be locked (else ERROR_OBJECT_WRONG_TYPE).
BPTR Lock(CONST_STRPTR name, LONG mode);
// Gives a lock back; 0 is ignored.
void UnLock(BPTR lock);

// ---- T: -----------------------------------------------------------------
// Linux addition: whether the folder behind T: can be used, and if not,
// why.  T: is made on first use (mode 0700) and refused when what stands
// there is not a real folder of the user's own closed to everyone else.
// folder receives its Linux path (at most size-1 bytes, cut at the end);
// detail, when given, the owner's user ID (TEMP_NOT_OWN), the permission
// bits (TEMP_OPEN_TO_OTHERS) or the IoErr() code (TEMP_CANNOT_MAKE).
#define TEMP_USABLE 0
#define TEMP_CANNOT_MAKE 1    // missing and cannot be made
#define TEMP_IS_LINK 2        // a symbolic link stands there
#define TEMP_NOT_FOLDER 3     // something other than a folder stands there
#define TEMP_NOT_OWN 4        // the folder belongs to another user
#define TEMP_OPEN_TO_OTHERS 5 // group or others have rights on it
LONG CheckTempVolume(STRPTR folder, LONG size, ULONG *detail);

// Linux addition: a new file without a name, open for reading and
// writing: made with O_TMPFILE, so no name of it stands in the folder
// until MakeLink gives it one, and it is gone with its last handle,
// however the program ends; nothing is left to be removed.
// In T: (folder "T:"): mode 0600, T:'s checks apply as to every path in
// it, and a file system that has no such files gives a file in memory
// instead.  In any other folder (a path, as Open takes it): the rights a
// new document gets (0666 less the umask), for a file the user is to keep
// once it is whole; a file system there that has no such files fails the
// call with ERROR_ACTION_NOT_KNOWN (a file in memory could never be named
// there), so the caller can make a named file instead.  reserve bytes of
// room are taken at once, so that a full file system is told now
// (ERROR_DISK_FULL), not in the middle of someone's write.  Returns the
// handle (its position at 0), or 0 with the reason in IoErr().
#define ERROR_ACTION_NOT_KNOWN 209
BPTR OpenUnnamed(CONST_STRPTR folder, LONG reserve);

// ---- folders -----------------------------------------------------------
// Reading a folder: ObtainDirContextTags(EX_StringNameInput, "T:",
// TAG_DONE) gives a context (0 when the folder cannot be read, the reason
// in IoErr()); each ExamineDir gives its next entry, "." and ".." left
// out, in no particular order, or null at the end (IoErr()
// ERROR_NO_MORE_ENTRIES); the entry lives until the next call or
// ReleaseDirContext.  Departs from the platform: ExamineData holds only
// the name and the type, and a link is reported as a link.
#define EX_Dummy (TAG_USER + 2000)
#define EX_StringNameInput (EX_Dummy + 1)
#define FSO_TYPE_SOFTLINK 0
#define FSO_TYPE_FILE 1
#define FSO_TYPE_DIRECTORY 2
#define FSO_TYPE_PIPE 3
#define FSO_TYPE_SOCKET 4
#define FSO_TYPE_DEVICE 5 // Linux addition: a character or block device
struct ExamineData {
    CONST_STRPTR Name;
    ULONG Type;            // FSO_TYPE_...
    int64_t FileSize = -1; // in bytes; only ExamineObject fills it in
};
APTR ObtainDirContextTagList(const TagItem *tags);
template <typename... A>
inline APTR ObtainDirContextTags(A... tags)
{
    TagArray<A...> t(tags...);
    return ObtainDirContextTagList(t.items());
}
struct ExamineData *ExamineDir(APTR context);
void ReleaseDirContext(APTR context); // 0 is ignored
// One object by its name: ExamineObjectTags(EX_StringNameInput, name,
// TAG_DONE) gives its type (a link is followed: the type of what it names)
// and its size, or null (the reason in IoErr(): ERROR_OBJECT_NOT_FOUND,
// ERROR_READ_PROTECTED for a folder on the way that cannot be entered).
// The result is released with FreeDosObject(DOS_EXAMINEDATA, data).
// Name holds the name as given.
APTR ExamineObjectTagList(const TagItem *tags);
template <typename... A>
inline struct ExamineData *ExamineObjectTags(A... tags)
{
    TagArray<A...> t(tags...);
    return static_cast<struct ExamineData *>(ExamineObjectTagList(t.items()));
}
#define DOS_EXAMINEDATA 8
void FreeDosObject(ULONG type, APTR object); // null is ignored

// Makes the folder behind the lock the current one (fchdir) and returns
// the lock of the previous current folder, so the caller can go back.
// A lock of 0 is ignored and returns 0.
BPTR CurrentDir(BPTR lock);
// The lock of the running program's folder (PROGDIR:), or 0.
BPTR GetProgramDir(void);
// The whole Linux path of the object behind the lock (from
// /proc/self/fd, links resolved) into buffer, at most len-1 bytes and the
// terminating zero.  DOSTRUE, or DOSFALSE with IoErr(): 0 lock
// (ERROR_OBJECT_NOT_FOUND), a path that does not fit
// (ERROR_LINE_TOO_LONG, buffer then empty: a cut path names another
// object).
LONG NameFromLock(BPTR lock, STRPTR buffer, LONG len);

// ---- variables ---------------------------------------------------------
#define GVF_GLOBAL_ONLY 0x100
#define GVF_LOCAL_ONLY 0x200
#define GVF_BINARY_VAR 0x400
// This layer's own flags (the platform has no links and no FIFOs in ENV:):
#define GVF_SAVE_VAR 0x1000 // SetVar: keep it in ENVARC: too (here the same folder)
#define GVF_NO_LINKS 0x2000 // GetVar: a variable whose file is a symbolic link is missing

// Reads a variable into buf: at most size-1 bytes and a terminator.  A
// global variable is the file of that name in ENV: (a name with a volume,
// such as "ENVARC:AUTH_KEY", is that file).  The value ends at its first
// line break, LF or CR LF, unless GVF_BINARY_VAR is given.  Returns the
// length stored, or -1 when the variable does not exist (buf then holds
// the empty text, when size > 0).  Only a regular file is read: a FIFO or
// a device (or a folder) under the name is not opened for reading (it
// could block for ever) and counts as missing, with IoErr()
// ERROR_OBJECT_WRONG_TYPE; with GVF_NO_LINKS so does a link.
LONG GetVar(CONST_STRPTR name, STRPTR buf, LONG size, ULONG flags);

// Sets a global variable: size bytes of buffer (size -1: up to its
// terminator) become the file of that name in ENV: (or the named volume),
// replaced as a whole: the value goes to a new file (mode 0600) in the
// same folder, which is then renamed over the name, so a reader sees the
// old value or the new one, never a part, and a link or other file under
// the name is replaced, not written through.  The settings folder is made
// (mode 0700) when it is missing.  Returns DOSTRUE, or DOSFALSE with the
// reason in IoErr() (also for GVF_LOCAL_ONLY: there are no shell-local
// variables here): ERROR_OBJECT_WRONG_TYPE when a file stands where the
// folder goes, ERROR_OBJECT_IS_FOLDER when a folder stands under the name.
LONG SetVar(CONST_STRPTR name, CONST_STRPTR buffer, LONG size, ULONG flags);

// Linux addition: the Linux path of the file that holds a global variable
// (as GetVar and SetVar name it; "ENVARC:AUTH_KEY" gives
// ~/.config/tolkara/AUTH_KEY), whether or not it exists, into buf (at
// most size-1 bytes, cut at the end).  Returns its full length, or -1
// when the name cannot be placed (buf then holds the empty text).
LONG VarFileName(CONST_STRPTR name, STRPTR buf, LONG size);

// ---- arguments ---------------------------------------------------------
// The process's argument line, as the start-up built it from argv (each
// argument quoted by the shell's rules where needed), ending with "\n".
STRPTR GetArgStr(void);
// Replaces the argument line (used by the start-up, and by tests); the
// text is copied.  Returns the previous line.
STRPTR SetArgStr(CONST_STRPTR line);

struct RDArgs; // a parse result, opaque

// Parses the argument line against a template such as
// "AUTH_KEY/K,LAYOUT/K,COUNT/S,DEBUG/K,SERVER/K".
//  - keywords match in any case; "/K": a keyword that needs a value, as
//    KEY=value, KEY="quoted value", KEY value or KEY "quoted value";
//    "/S": a switch; a name without modifier takes a positional value.
//  - a line that is "?" alone prints the template and ": " to standard
//    output and reads the arguments from the next line of standard input
//    (nothing past it; a line of more than 16 MiB fails whole with
//    ERROR_LINE_TOO_LONG, ERROR_BREAK when the break ends the wait).
//  - a double-quoted item may hold blanks; inside quotes *" is a quote,
//    *N (or *n) a line break and ** a star.
// array has one slot per template item, pointer-sized: a /K or plain item
// gets its text (STRPTR), a /S item DOSTRUE; absent items keep their slot.
// Returns the parse result, which owns the texts, or null on failure (an
// unknown word, a /K keyword without value, a keyword given twice, a bad
// template); on failure no slot is changed.  rdargs must be null here.
struct RDArgs *ReadArgs(CONST_STRPTR tmpl, intptr_t *array, struct RDArgs *rdargs);
void FreeArgs(struct RDArgs *rdargs); // null is ignored

// ---- console -----------------------------------------------------------
// The process's standard output and error output as handles (never to be
// closed), and whether a handle is a terminal (isatty).
BPTR Output(void);
BPTR ErrorOutput(void);
LONG IsInteractive(BPTR file);
// Linux addition: whether what is written to the handle can reach anyone:
// a terminal, a pipe or a file.  Not so for /dev/null or another device,
// a socket (the journal's, that a launcher connects a program's output
// to) or a closed stream: DOSFALSE.
LONG IsSeenConsole(BPTR file);
// Formats like printf to standard output and flushes it.  Returns the
// number of bytes written, or -1.  "%ld" expects a long (64 bits here).
LONG Printf(CONST_STRPTR fmt, ...) __attribute__((format(printf, 1, 2)));
// The same to a console stream: Output() or ErrorOutput() (any other
// handle fails with -1, ERROR_OBJECT_WRONG_TYPE).
LONG FPrintf(BPTR file, CONST_STRPTR fmt, ...) __attribute__((format(printf, 2, 3)));
// The process's standard input (descriptor 0).  A Read of it waits with
// the break in view: the break ends the wait with -1 and ERROR_BREAK.  It
// is never closed by the program.
BPTR Input(void);

// ---- programs ----------------------------------------------------------
#define SYS_Dummy (TAG_USER + 32)
#define SYS_Input (SYS_Dummy + 1)  // BPTR for the command's standard input
#define SYS_Output (SYS_Dummy + 2) // BPTR for its standard output
#define SYS_Asynch (SYS_Dummy + 3) // TRUE: start and return at once (WaitCommand)
#define SYS_Error (SYS_Dummy + 10) // BPTR for its error output
// This layer's own tag: the name of one environment variable the command
// does not inherit (the platform's commands see no Linux environment; here
// they see ours, less this one).  The caller's own environment is kept.
#define SYS_DropVar (SYS_Dummy + 100)
// This layer's own tags: the bytes the command reads on its standard
// input, and how many (-1 or not given: up to the terminator).  They go
// through a pipe, written by the time SystemTags returns (or as the
// command reads them, when the pipe cannot hold them all), then the input
// ends; they never stand in a file or on a command line.  Takes the place
// of SYS_Input.
#define SYS_InputText (SYS_Dummy + 101)
#define SYS_InputLength (SYS_Dummy + 102)
// This layer's own tag, with SYS_Asynch TRUE: the command's standard input
// is a new pipe, and the BPTR this points to gets the handle of its write
// end (0 when none could be made), which the caller writes into, as late
// as it likes, and closes: the command then sees the end of its input.
// A Write() into it never raises SIGPIPE: a command that ended before it
// read makes the write fail; one into a full pipe waits for room, and the
// break ends that wait (-1, ERROR_BREAK).  Takes the place of SYS_Input and
// SYS_InputText.
#define SYS_InputPipe (SYS_Dummy + 103)
// This layer's own tag: bytes (up to their terminator) the command reads
// on its descriptor 3, through a pipe as SYS_InputText's (written before
// the start, the rest as the command reads it, ahead of its standard
// input's), so that a command whose standard input carries something else
// (SYS_InputPipe) reads these as a file: curl's "-K /dev/fd/3".  Without
// it the command has no descriptor 3.
#define SYS_InputText3 (SYS_Dummy + 104)
#define NP_Dummy (TAG_USER + 1000)
#define NP_CloseInput (NP_Dummy + 5)  // only FALSE is supported:
#define NP_CloseOutput (NP_Dummy + 7) // the caller keeps its handles
#define NP_CloseError (NP_Dummy + 27)
// With SYS_Asynch TRUE: the number of a signal bit of the caller's
// (AllocSignal) that is raised when the command has ended, however it
// ended.  Here the caller's task is always the one signalled: its Wait()
// (and the window system's loop it runs) watches the command's pidfd
// beside the other events, and SetSignal() looks at it too; no thread
// runs for it.
#define NP_NotifyOnDeathSignalBit (NP_Dummy + 60)

// Runs a command line and waits for its end.  No shell is involved: the
// line is split into words by the platform shell's rules (blanks separate,
// double quotes group, inside them *" is a quote, *N a line break, ** a
// star), the first word names the program ("APPDIR:name" or a plain name
// is looked up on PATH, a name with a '/' is taken as it stands) and the
// program is started directly, in a process group of its own, with the
// given handles as its standard input, output and error (a handle not
// given, or 0, is /dev/null; and SYS_InputText3's pipe as its descriptor
// 3).  The command ends (SIGKILL, from the kernel)
// when the program ends, however it ends, a kill -9 too: no command
// outlives its program.  Departs from the platform: that end is tied to
// the thread that started the command, so call it from the task's own.  While it runs, an open window keeps
// painting and its input is held back until the command has ended (its
// menus excepted, see WINDOW_QuitMenu).
// The break signal (SIGBREAKF_CTRL_C: SIGINT, SIGTERM, SIGHUP, or a quit
// from the window while the command runs) ends the command at once: its
// whole process group gets SIGTERM, and SIGKILL after 300 ms.  A break
// that is already set starts nothing.  The signal stays set for the
// caller, who is expected to end.  SIGBREAKF_CTRL_D (Escape in a window
// with WINDOW_EscapeStops) ends the command in the same way, but only the
// command: the caller clears it and goes on.
// Returns the command's exit code, 128+N when signal N ended it, or -1
// when it could not be started (no such program, a bad line) or the break
// ended it (IoErr() ERROR_BREAK).  With a window open the first 100 ms of
// the command are waited for without running the window system: a command
// that ends sooner shows no busy cursor.
//
// With SYS_Asynch TRUE the command is started the same way but not waited
// for: the call returns at once with the command's number (> 0, the
// child's process ID here) for WaitCommand, or -1 when it could not be
// started.  The command holds its own copies of the three streams from the
// start on, so the caller may close its handles as soon as the call has
// returned (NP_CloseInput and the others stay FALSE: the caller's handles
// are always the caller's).  Each started command is waited for once.
LONG SystemTagList(CONST_STRPTR command, const TagItem *tags);
template <typename... A>
inline LONG SystemTags(CONST_STRPTR command, A... tags)
{
    TagArray<A...> t(tags...);
    return SystemTagList(command, t.items());
}

// Linux addition: whether a process with this ID runs now (any user's;
// an ID of 0 or below never does).  The platform has no such call by
// number.
BOOL ProcessRuns(LONG id);

// Waits for the end of a command that SystemTags started with SYS_Asynch
// TRUE, exactly as a synchronous SystemTags waits (an open window keeps
// painting, its input is held back, the break signal ends the command's
// process group), and returns what that call would have returned.  A
// number that names no such command, or one already waited for, gives -1
// at once (IoErr: ERROR_OBJECT_NOT_FOUND).  Not a platform call: the
// platform tells of the end of an asynchronous command by a message.
LONG WaitCommand(LONG number);

// Ends a command that SystemTags started with SYS_Asynch TRUE as the
// break signal would (its process group gets SIGTERM, SIGKILL after
// 300 ms) and waits for its end, without raising the break signal for the
// caller.  A command that has ended already is only waited for.  Returns
// -1 (IoErr: ERROR_BREAK), or -1 with ERROR_OBJECT_NOT_FOUND for a number
// that names no such command.  Not a platform call: the platform sends
// the command's process the break signal and waits for its end message.
LONG BreakCommand(LONG number);
