// dos.library on POSIX: volumes, files, folders, variables, processes,
// console.
//
// A file handle or lock is the file descriptor plus one, so that 0 means
// "none" as on the platform.  Every descriptor is opened close-on-exec:
// only what SystemTags hands on explicitly reaches a started program.
#include "dos.h"
#include "exec.h"
#include "sys/dos_sys.h"
#include "sys/exec_sys.h"
#include "utility.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <pwd.h>
#include <string>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

thread_local long g_ioErr = 0;

inline int Fd(BPTR h) { return static_cast<int>(h - 1); }
inline BPTR Handle(int fd) { return static_cast<BPTR>(fd) + 1; }

std::string HomeDir()
{
    const char *h = getenv("HOME");
    if (h && *h)
        return h;
    if (struct passwd *pw = getpwuid(geteuid()))
        if (pw->pw_dir)
            return pw->pw_dir;
    return "/";
}

// ENVARC: and ENV:.  XDG_CONFIG_HOME counts only when absolute, as the
// XDG rules say.
std::string ConfigDir()
{
    const char *x = getenv("XDG_CONFIG_HOME");
    if (x && x[0] == '/')
        return std::string(x) + "/tolkara";
    return HomeDir() + "/.config/tolkara";
}

// CACHE:.  XDG_CACHE_HOME counts only when absolute, as for the settings.
std::string CacheDir()
{
    const char *x = getenv("XDG_CACHE_HOME");
    if (x && x[0] == '/')
        return std::string(x) + "/tolkara";
    return HomeDir() + "/.cache/tolkara";
}

// T:, made on first use and checked on every use: the folder must be a
// real folder (lstat: not a symlink), the effective user's own, with no
// permission bits for group or others.  Anything else may be another
// user's trap, so it is refused rather than repaired.
std::string TempFolder()
{
    const char *x = getenv("XDG_RUNTIME_DIR");
    return (x && x[0] == '/') ? std::string(x) + "/tolkara"
                              : "/tmp/tolkara-" + std::to_string(geteuid());
}

// The folder T: as a descriptor (O_PATH: no read right is needed, and
// the unnamed files are made through it), made when it is missing.  The checks are made on
// the descriptor itself (fstat), so what was checked is what is used.
// Returns the descriptor or -1 with the reason (TEMP_...) in why and its
// detail in detail.
int OpenTemp(const std::string &dir, LONG &why, ULONG &detail)
{
    detail = 0;
    const int flags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = open(dir.c_str(), flags);
    if (fd < 0 && errno == ENOENT) {
        if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
            detail = static_cast<ULONG>(DosSysErrnoCode(errno));
            why = TEMP_CANNOT_MAKE;
            return -1;
        }
        fd = open(dir.c_str(), flags);
    }
    if (fd < 0) {
        // ENOTDIR: a file or a link (O_NOFOLLOW); ELOOP: a link, too.
        struct stat st;
        if (errno == ELOOP || (errno == ENOTDIR && lstat(dir.c_str(), &st) == 0)) {
            why = errno == ELOOP || S_ISLNK(st.st_mode) ? TEMP_IS_LINK : TEMP_NOT_FOLDER;
        } else {
            detail = static_cast<ULONG>(DosSysErrnoCode(errno));
            why = TEMP_CANNOT_MAKE;
        }
        return -1;
    }
    struct stat st;
    why = TEMP_USABLE;
    if (fstat(fd, &st) != 0) {
        detail = static_cast<ULONG>(DosSysErrnoCode(errno));
        why = TEMP_CANNOT_MAKE;
    } else if (st.st_uid != geteuid()) {
        detail = static_cast<ULONG>(st.st_uid);
        why = TEMP_NOT_OWN;
    } else if ((st.st_mode & 077) != 0) {
        detail = static_cast<ULONG>(st.st_mode & 07777);
        why = TEMP_OPEN_TO_OTHERS;
    }
    if (why != TEMP_USABLE) {
        close(fd);
        return -1;
    }
    return fd;
}

LONG CheckTemp(const std::string &dir, ULONG &detail)
{
    LONG why = TEMP_USABLE;
    int fd = OpenTemp(dir, why, detail);
    if (fd >= 0)
        close(fd);
    return why;
}

// The dos error code for a refused T:, as every path in it reports it.
long TempRefusal(LONG why, ULONG detail)
{
    switch (why) {
    case TEMP_CANNOT_MAKE: return static_cast<long>(detail);
    case TEMP_IS_LINK:
    case TEMP_NOT_FOLDER: return ERROR_OBJECT_WRONG_TYPE;
    default: return ERROR_READ_PROTECTED;
    }
}

bool TempDir(std::string &out)
{
    std::string dir = TempFolder();
    ULONG detail = 0;
    LONG why = CheckTemp(dir, detail);
    if (why != TEMP_USABLE) {
        DosSysSetIoErr(TempRefusal(why, detail));
        return false;
    }
    out = dir;
    return true;
}

bool ProgramPath(std::string &out)
{
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return false;
    buf[n] = '\0';
    out = buf;
    return true;
}

bool ProgramFolder(std::string &out)
{
    std::string exe;
    if (!ProgramPath(exe))
        return false;
    size_t slash = exe.rfind('/');
    out = slash == 0 ? "/" : exe.substr(0, slash);
    return true;
}

std::string Join(const std::string &dir, const std::string &rest)
{
    return rest.empty() ? dir : dir + "/" + rest;
}

} // namespace

// ---- internal ------------------------------------------------------------
void DosSysSetIoErr(long code)
{
    g_ioErr = code;
}

long DosSysErrnoCode(int err)
{
    switch (err) {
    case ENOENT:
    case ENOTDIR:
    case ENXIO:
        return ERROR_OBJECT_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
        return ERROR_READ_PROTECTED;
    case EISDIR:
    case ELOOP:
        return ERROR_OBJECT_WRONG_TYPE;
    case ENOMEM:
        return ERROR_NO_FREE_STORE;
    case ENOSPC:
    case EDQUOT:
        return ERROR_DISK_FULL;
    case ENAMETOOLONG:
        return ERROR_LINE_TOO_LONG;
    case EEXIST:
        return ERROR_OBJECT_EXISTS;
    default:
        return ERROR_OBJECT_NOT_FOUND;
    }
}

bool DosSysFindOnPath(const std::string &name, std::string &out)
{
    if (name.empty() || name.find('/') != std::string::npos)
        return false;
    const char *p = getenv("PATH");
    std::string path = p ? p : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    for (;;) {
        size_t end = path.find(':', start);
        std::string dir = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::string cand = (dir.empty() ? "." : dir) + "/" + name;
        struct stat st;
        if (stat(cand.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            access(cand.c_str(), X_OK) == 0) {
            out = cand;
            return true;
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return false;
}

bool DosSysPath(const char *name, std::string &out, bool *inTemp)
{
    if (inTemp)
        *inTemp = false;
    if (!name || !*name) {
        DosSysSetIoErr(ERROR_OBJECT_NOT_FOUND);
        return false;
    }
    std::string s = name;
    size_t colon = s.find(':');
    size_t slash = s.find('/');
    // A colon after a slash belongs to a plain Linux path.
    if (colon == std::string::npos || (slash != std::string::npos && slash < colon)) {
        out = s;
        return true;
    }
    std::string vol = s.substr(0, colon);
    std::string rest = s.substr(colon + 1);
    if (Stricmp(vol.c_str(), "ENVARC") == 0 || Stricmp(vol.c_str(), "ENV") == 0) {
        out = Join(ConfigDir(), rest);
        return true;
    }
    if (Stricmp(vol.c_str(), "CACHE") == 0) {
        out = Join(CacheDir(), rest);
        return true;
    }
    if (Stricmp(vol.c_str(), "T") == 0) {
        std::string dir;
        if (!TempDir(dir))
            return false;
        out = Join(dir, rest);
        if (inTemp)
            *inTemp = true;
        return true;
    }
    if (Stricmp(vol.c_str(), "NIL") == 0) {
        out = "/dev/null";
        return true;
    }
    if (Stricmp(vol.c_str(), "PROGDIR") == 0) {
        std::string dir;
        if (!ProgramFolder(dir)) {
            DosSysSetIoErr(ERROR_OBJECT_NOT_FOUND);
            return false;
        }
        out = Join(dir, rest);
        return true;
    }
    if (Stricmp(vol.c_str(), "APPDIR") == 0) {
        if (!DosSysFindOnPath(rest, out)) {
            DosSysSetIoErr(ERROR_OBJECT_NOT_FOUND);
            return false;
        }
        return true;
    }
    DosSysSetIoErr(ERROR_OBJECT_NOT_FOUND);
    return false;
}

// ---- files -------------------------------------------------------------
namespace {

// Opens path without blocking (O_NONBLOCK: a FIFO without a writer or
// reader, or a device, cannot hold the open), then gives the descriptor
// its blocking reads and writes back.  plainOnly: anything but a regular
// file is refused (closed, the kind in the error code).  Returns the
// descriptor, or -1 with the dos error code in err.
int OpenWithoutBlocking(const std::string &path, int flags, bool plainOnly, long &err)
{
    int fd;
    do {
        fd = open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // ENXIO: a FIFO without a reader, a socket, a device without its
        // driver: something stands there, but no file.
        err = errno == ENXIO ? DosSysNotFileCode(path) : DosSysErrnoCode(errno);
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        err = DosSysErrnoCode(errno);
        close(fd);
        return -1;
    }
    if (S_ISDIR(st.st_mode) || (plainOnly && !S_ISREG(st.st_mode))) {
        close(fd);
        err = S_ISDIR(st.st_mode) ? ERROR_OBJECT_IS_FOLDER : DosSysNotFileCode(path);
        return -1;
    }
    int fl = fcntl(fd, F_GETFL);
    if (fl >= 0)
        fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    return fd;
}

} // namespace

long DosSysNotFileCode(const std::string &path)
{
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return ERROR_OBJECT_IS_FOLDER;
        if (S_ISSOCK(st.st_mode))
            return ERROR_OBJECT_IS_SOCKET;
    }
    return ERROR_OBJECT_WRONG_TYPE;
}

int DosSysOpenPlainFile(const std::string &path, bool noLinks, long &err)
{
    return OpenWithoutBlocking(path, O_RDONLY | (noLinks ? O_NOFOLLOW : 0), true, err);
}

BPTR Open(CONST_STRPTR name, LONG mode)
{
    std::string path;
    bool inTemp = false;
    if (!DosSysPath(name, path, &inTemp))
        return 0;
    int flags;
    switch (mode) {
    case MODE_OLDFILE:
        // In T: a symlink planted under a result file's name is not read
        // through either (ELOOP: ERROR_OBJECT_WRONG_TYPE).  Elsewhere, as
        // for the settings folder, a link is followed as the user set it.
        flags = inTemp ? O_RDONLY | O_NOFOLLOW : O_RDONLY;
        break;
    case MODE_NEWFILE:
        if (inTemp) {
            // In T: a new file every time.  A regular file under the name
            // is removed first, then the name is made anew, exclusively
            // (O_EXCL): a process that still holds the old file open (the
            // curl of a copy that was killed) writes into the removed one,
            // never into this.  A link, folder or FIFO under the name is
            // not removed, and the exclusive create refuses it.
            struct stat st;
            if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
                unlink(path.c_str());
            flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
        } else {
            // O_NOFOLLOW: a symlink planted under the name is not written through.
            flags = O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW;
        }
        break;
    case MODE_READWRITE:
        flags = O_RDWR | O_CREAT | O_NOFOLLOW;
        break;
    case MODE_NEWFILE_ONLY: {
        int fd;
        do {
            fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            DosSysSetIoErr(DosSysErrnoCode(errno));
            return 0;
        }
        return Handle(fd);
    }
    default:
        DosSysSetIoErr(ERROR_OBJECT_WRONG_TYPE);
        return 0;
    }
    long err = 0;
    int fd = OpenWithoutBlocking(path, flags, inTemp, err);
    if (fd < 0) {
        // Whatever keeps the name from being a file (a link in T:, a
        // folder, a FIFO, a socket; in T: also what the exclusive create
        // found standing there) is one answer.
        DosSysSetIoErr(err == ERROR_OBJECT_IS_FOLDER || err == ERROR_OBJECT_IS_SOCKET ||
                               (inTemp && err == ERROR_OBJECT_EXISTS)
                           ? ERROR_OBJECT_WRONG_TYPE
                           : err);
        return 0;
    }
    return Handle(fd);
}

namespace {

// The input pipes' write ends (DosSysMarkInputPipe); only the task's own
// thread hands them out and writes them.
std::vector<int> g_inputPipes;

bool IsInputPipe(int fd)
{
    for (int p : g_inputPipes)
        if (p == fd)
            return true;
    return false;
}

// write(2) into an input pipe, with SIGPIPE held back and taken away again
// when the write raised it.
ssize_t WriteInputPipe(int fd, const void *buf, size_t len)
{
    sigset_t pipeSig, old;
    sigemptyset(&pipeSig);
    sigaddset(&pipeSig, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSig, &old);
    ssize_t n = write(fd, buf, len);
    int err = errno;
    if (n < 0 && err == EPIPE && !sigismember(&old, SIGPIPE)) {
        struct timespec now = {0, 0};
        sigtimedwait(&pipeSig, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = err;
    return n;
}

} // namespace

void DosSysMarkInputPipe(int fd)
{
    g_inputPipes.push_back(fd);
}

LONG Close(BPTR file)
{
    if (file <= 0)
        return DOSTRUE;
    for (size_t i = 0; i < g_inputPipes.size(); i++)
        if (g_inputPipes[i] == Fd(file))
            g_inputPipes.erase(g_inputPipes.begin() + static_cast<std::ptrdiff_t>(i));
    if (close(Fd(file)) != 0 && errno != EINTR) {
        DosSysSetIoErr(DosSysErrnoCode(errno));
        return DOSFALSE;
    }
    return DOSTRUE;
}

LONG Read(BPTR file, APTR buffer, LONG length)
{
    if (file <= 0 || !buffer || length < 0) {
        DosSysSetIoErr(ERROR_OBJECT_WRONG_TYPE);
        return -1;
    }
    // The console's input is waited for with the break in view, so that
    // a shell start reading it ends at the break (SIGTERM, Ctrl+C).
    if (file == Handle(0) && !DosSysWaitReady(0, POLLIN)) {
        DosSysSetIoErr(ERROR_BREAK);
        return -1;
    }
    ssize_t n;
    do {
        n = read(Fd(file), buffer, static_cast<size_t>(length));
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        DosSysSetIoErr(DosSysErrnoCode(errno));
        return -1;
    }
    return static_cast<LONG>(n);
}

LONG Write(BPTR file, CONST_APTR buffer, LONG length)
{
    if (file <= 0 || (!buffer && length > 0) || length < 0) {
        DosSysSetIoErr(ERROR_OBJECT_WRONG_TYPE);
        return -1;
    }
    const char *p = static_cast<const char *>(buffer);
    LONG done = 0;
    while (done < length) {
        size_t rest = static_cast<size_t>(length - done);
        const bool pipeIn = IsInputPipe(Fd(file));
        ssize_t n = pipeIn ? WriteInputPipe(Fd(file), p + done, rest)
                           : write(Fd(file), p + done, rest);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // A full input pipe (its command reads slowly, or not at all) is
            // waited for with the break in view.
            if (pipeIn && errno == EAGAIN) {
                if (DosSysWaitReady(Fd(file), POLLOUT))
                    continue;
                DosSysSetIoErr(ERROR_BREAK);
                return -1;
            }
            DosSysSetIoErr(DosSysErrnoCode(errno));
            return -1;
        }
        done += static_cast<LONG>(n);
    }
    return done;
}

LONG ChangeFilePosition(BPTR file, int64_t position, LONG offset)
{
    int whence;
    switch (offset) {
    case OFFSET_BEGINNING: whence = SEEK_SET; break;
    case OFFSET_CURRENT: whence = SEEK_CUR; break;
    case OFFSET_END: whence = SEEK_END; break;
    default:
        DosSysSetIoErr(ERROR_OBJECT_WRONG_TYPE);
        return DOSFALSE;
    }
    if (file <= 0 || lseek(Fd(file), static_cast<off_t>(position), whence) < 0) {
        DosSysSetIoErr(file <= 0 ? ERROR_OBJECT_WRONG_TYPE : DosSysErrnoCode(errno));
        return DOSFALSE;
    }
    return DOSTRUE;
}

BPTR DupFileHandle(BPTR file)
{
    if (file <= 0)
        return 0;
    int fd = fcntl(Fd(file), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        DosSysSetIoErr(DosSysErrnoCode(errno));
        return 0;
    }
    return Handle(fd);
}

LONG DeleteFile(CONST_STRPTR name)
{
    std::string path;
    if (!DosSysPath(name, path))
        return DOSFALSE;
    if (unlink(path.c_str()) != 0) {
        DosSysSetIoErr(DosSysErrnoCode(errno));
        return DOSFALSE;
    }
    return DOSTRUE;
}

LONG Rename(CONST_STRPTR oldName, CONST_STRPTR newName)
{
    std::string from, to;
    if (!DosSysPath(oldName, from) || !DosSysPath(newName, to))
        return DOSFALSE;
    int r = renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    if (r != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // No RENAME_NOREPLACE here: a hard link refuses an existing name too.
        r = link(from.c_str(), to.c_str());
        if (r == 0)
            unlink(from.c_str());
    }
    if (r != 0) {
        DosSysSetIoErr(DosSysErrnoCode(errno));
        return DOSFALSE;
    }
    return DOSTRUE;
}

LONG MakeLink(CONST_STRPTR name, APTR dest, LONG soft)
{
    BPTR file = static_cast<BPTR>(reinterpret_cast<intptr_t>(dest));
    if (soft != LINK_HARD || file <= 0) {
        DosSysSetIoErr(soft != LINK_HARD ? ERROR_ACTION_NOT_KNOWN : ERROR_OBJECT_NOT_FOUND);
        return DOSFALSE;
    }
    std::string to;
    if (!DosSysPath(name, to))
        return DOSFALSE;
    // linkat never replaces (EEXIST).  The descriptor itself needs
    // CAP_DAC_READ_SEARCH (AT_EMPTY_PATH); /proc/self/fd/N, followed,
    // names the same file for everyone, an unnamed one included.
    int r = linkat(Fd(file), "", AT_FDCWD, to.c_str(), AT_EMPTY_PATH);
    if (r != 0 && (errno == ENOENT || errno == EPERM)) {
        char proc[40];
        snprintf(proc, sizeof proc, "/proc/self/fd/%d", Fd(file));
        r = linkat(AT_FDCWD, proc, AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW);
    }
    if (r != 0) {
        DosSysSetIoErr(DosSysErrnoCode(errno));
        return DOSFALSE;
    }
    return DOSTRUE;
}

// ---- locks -------------------------------------------------------------
BPTR Lock(CONST_STRPTR name, LONG mode)
{
    if (mode != SHARED_LOCK && mode != EXCLUSIVE_LOCK) {
        DosSysSetIoErr(ERROR_OBJECT_WRONG_TYPE);
        return 0;
    }
    std::string path;
    bool inTemp = false;
    if (!DosSysPath(name, path, &inTemp))
        return 0;
    // Opened without blocking (a FIFO under the name cannot hold the
    // call); in T: a link is not followed (a lock file planted as a link
    // locks nothing) and only a file or a folder can be locked.
    int fd;
    do {
        fd = open(path.c_str(),
                  O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (inTemp ? O_NOFOLLOW : 0));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        DosSysSetIoErr(DosSysErrnoCode(errno));
        return 0;
    }
    struct stat st;
    if (inTemp && (fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)))) {
        close(fd);
        DosSysSetIoErr(ERROR_OBJECT_WRONG_TYPE);
        return 0;
    }
    int how = (mode == EXCLUSIVE_LOCK ? LOCK_EX : LOCK_SH) | LOCK_NB;
    int rc;
    do {
        rc = flock(fd, how);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        int e = errno;
        close(fd);
        DosSysSetIoErr(e == EWOULDBLOCK ? ERROR_OBJECT_IN_USE : DosSysErrnoCode(e));
        return 0;
    }
    return Handle(fd);
}

void UnLock(BPTR lock)
{
    if (lock > 0)
        close(Fd(lock)); // closing the descriptor ends its flock
}

LONG IoErr(void)
{
    return static_cast<LONG>(g_ioErr);
}

// ---- T: -----------------------------------------------------------------
LONG CheckTempVolume(STRPTR folder, LONG size, ULONG *detail)
{
    std::string dir = TempFolder();
    ULONG d = 0;
    LONG result = CheckTemp(dir, d);
    if (folder && size > 0)
        Strlcpy(folder, dir.c_str(), static_cast<ULONG>(size));
    if (detail)
        *detail = d;
    return result;
}

BPTR OpenUnnamed(CONST_STRPTR folder, LONG reserve)
{
    if (!folder || !folder[0] || reserve < 0) {
        DosSysSetIoErr(ERROR_OBJECT_WRONG_TYPE);
        return 0;
    }
    int fd, err;
    // A file system without unnamed files says EOPNOTSUPP (EISDIR from a
    // kernel that does not know the flag, which includes O_DIRECTORY).
    if (Stricmp(folder, "T:") == 0) {
        LONG why = TEMP_USABLE;
        ULONG detail = 0;
        int dir = OpenTemp(TempFolder(), why, detail);
        if (dir < 0) {
            DosSysSetIoErr(TempRefusal(why, detail));
            return 0;
        }
        fd = openat(dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        err = errno;
        close(dir);
        // There a file in memory does as well: it has no name either.
        if (fd < 0 && (err == EOPNOTSUPP || err == EISDIR)) {
            fd = memfd_create(program_invocation_short_name, MFD_CLOEXEC);
            err = errno;
        }
    } else {
        std::string path;
        if (!DosSysPath(folder, path))
            return 0;
        do {
            fd = open(path.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        } while (fd < 0 && errno == EINTR);
        err = errno;
        if (fd < 0 && (err == EOPNOTSUPP || err == EISDIR)) {
            DosSysSetIoErr(ERROR_ACTION_NOT_KNOWN);
            return 0;
        }
    }
    if (fd < 0) {
        DosSysSetIoErr(DosSysErrnoCode(err));
        return 0;
    }
    // The room taken now, beyond the file's end (its size stays 0): a full
    // file system refuses it here.  One that cannot reserve is not asked.
    if (reserve > 0 && fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, reserve) != 0 && errno == ENOSPC) {
        close(fd);
        DosSysSetIoErr(ERROR_DISK_FULL);
        return 0;
    }
    return Handle(fd);
}

// ---- folders -----------------------------------------------------------
namespace {

// The lock last made current by CurrentDir, owned by whoever made it.
BPTR g_currentLock = 0;

bool SameFile(int fd, const char *path)
{
    struct stat a, b;
    return fstat(fd, &a) == 0 && stat(path, &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

BPTR LockFolder(const char *path)
{
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        DosSysSetIoErr(DosSysErrnoCode(errno));
        return 0;
    }
    return Handle(fd);
}

} // namespace

namespace {

struct DirContext {
    DIR *dir;
    std::string name; // the entry handed out last
    ExamineData data;
};

ULONG EntryType(unsigned char type)
{
    switch (type) {
    case DT_REG: return FSO_TYPE_FILE;
    case DT_DIR: return FSO_TYPE_DIRECTORY;
    case DT_LNK: return FSO_TYPE_SOFTLINK;
    case DT_FIFO: return FSO_TYPE_PIPE;
    case DT_SOCK: return FSO_TYPE_SOCKET;
    case DT_CHR:
    case DT_BLK: return FSO_TYPE_DEVICE;
    default: return FSO_TYPE_FILE;
    }
}

} // namespace

APTR ObtainDirContextTagList(const TagItem *tags)
{
    const char *name = reinterpret_cast<const char *>(GetTagData(EX_StringNameInput, 0, tags));
    std::string path;
    if (!name || !DosSysPath(name, path))
        return nullptr;
    DIR *d = opendir(path.c_str());
    if (!d) {
        DosSysSetIoErr(DosSysErrnoCode(errno));
        return nullptr;
    }
    return new DirContext{d, std::string(), ExamineData{nullptr, 0}};
}

struct ExamineData *ExamineDir(APTR context)
{
    auto *c = static_cast<DirContext *>(context);
    if (!c) {
        DosSysSetIoErr(ERROR_OBJECT_NOT_FOUND);
        return nullptr;
    }
    while (struct dirent *e = readdir(c->dir)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0)
            continue;
        c->name = e->d_name;
        c->data.Name = c->name.c_str();
        c->data.Type = EntryType(e->d_type);
        return &c->data;
    }
    DosSysSetIoErr(ERROR_NO_MORE_ENTRIES);
    return nullptr;
}

void ReleaseDirContext(APTR context)
{
    auto *c = static_cast<DirContext *>(context);
    if (!c)
        return;
    closedir(c->dir);
    delete c;
}

namespace {

struct ExaminedObject {
    ExamineData data;
    std::string name;
};

ULONG ModeType(mode_t mode)
{
    if (S_ISREG(mode))
        return FSO_TYPE_FILE;
    if (S_ISDIR(mode))
        return FSO_TYPE_DIRECTORY;
    if (S_ISFIFO(mode))
        return FSO_TYPE_PIPE;
    if (S_ISSOCK(mode))
        return FSO_TYPE_SOCKET;
    if (S_ISLNK(mode))
        return FSO_TYPE_SOFTLINK;
    return FSO_TYPE_DEVICE;
}

} // namespace

APTR ExamineObjectTagList(const TagItem *tags)
{
    const char *name = reinterpret_cast<const char *>(GetTagData(EX_StringNameInput, 0, tags));
    std::string path;
    if (!name || !DosSysPath(name, path))
        return nullptr;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        DosSysSetIoErr(DosSysErrnoCode(errno));
        return nullptr;
    }
    auto *o = new ExaminedObject;
    o->name = name;
    o->data.Name = o->name.c_str();
    o->data.Type = ModeType(st.st_mode);
    o->data.FileSize = static_cast<int64_t>(st.st_size);
    return &o->data;
}

void FreeDosObject(ULONG type, APTR object)
{
    if (!object || type != DOS_EXAMINEDATA)
        return;
    // data is the first member: the object begins where it does.
    delete reinterpret_cast<ExaminedObject *>(object);
}

BPTR CurrentDir(BPTR lock)
{
    if (lock <= 0)
        return 0;
    // The previous folder's lock: the one CurrentDir made current, when the
    // folder has not been changed behind its back since; else a new lock,
    // which the caller owns from now on.
    BPTR prev = (g_currentLock > 0 && SameFile(Fd(g_currentLock), "."))
                    ? g_currentLock
                    : LockFolder(".");
    if (fchdir(Fd(lock)) != 0) {
        DosSysSetIoErr(DosSysErrnoCode(errno));
        return prev;
    }
    g_currentLock = lock;
    return prev;
}

BPTR GetProgramDir(void)
{
    // One lock for the whole run, as the platform's PROGDIR: lock.
    static BPTR lock = [] {
        std::string dir;
        return ProgramFolder(dir) ? LockFolder(dir.c_str()) : BPTR(0);
    }();
    return lock;
}

LONG NameFromLock(BPTR lock, STRPTR buffer, LONG len)
{
    if (!buffer || len <= 0) {
        DosSysSetIoErr(ERROR_LINE_TOO_LONG);
        return DOSFALSE;
    }
    buffer[0] = '\0';
    if (lock <= 0) {
        DosSysSetIoErr(ERROR_OBJECT_NOT_FOUND);
        return DOSFALSE;
    }
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", Fd(lock));
    // readlink does not say whether it cut the path: one byte more than
    // the buffer holds, filled, means it did not fit.
    std::string path(static_cast<size_t>(len), '\0');
    ssize_t n = readlink(link, &path[0], path.size());
    if (n < 0) {
        DosSysSetIoErr(DosSysErrnoCode(errno));
        return DOSFALSE;
    }
    if (n >= len) {
        DosSysSetIoErr(ERROR_LINE_TOO_LONG);
        return DOSFALSE;
    }
    memcpy(buffer, path.data(), static_cast<size_t>(n));
    buffer[n] = '\0';
    return DOSTRUE;
}

// ---- variables ---------------------------------------------------------
namespace {

// The file of a global variable: a plain name lives in ENV:.
bool VarPath(CONST_STRPTR name, std::string &path)
{
    std::string vname = name;
    if (vname.find(':') == std::string::npos)
        vname = "ENV:" + vname;
    return DosSysPath(vname.c_str(), path);
}

// Makes the folder and any missing parents, each mode 0700.
bool MakeFolders(const std::string &dir)
{
    for (size_t at = 1; at <= dir.size(); at++) {
        if (at < dir.size() && dir[at] != '/')
            continue;
        std::string part = dir.substr(0, at);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            DosSysSetIoErr(DosSysErrnoCode(errno));
            return false;
        }
    }
    return true;
}

// Whether path lies in CACHE:, the folder that holds what the program
// keeps and may lose, which is judged as T: is (a name of the user's own
// choice, the settings folder, may be a link: a user's dotfiles often are).
bool InCache(CONST_STRPTR name)
{
    const char *colon = std::strchr(name, ':');
    return colon && colon - name == 5 && Strnicmp(name, "CACHE", 5) == 0;
}

// The folder of a variable as a descriptor (O_PATH), made (mode 0700, and
// its missing parents) when create is set and it is missing.  The cache
// folder must be a real folder (not a link), the user's own and closed to
// group and others, checked on the descriptor: else ERROR_OBJECT_WRONG_TYPE
// (a link, or no folder), ERROR_READ_PROTECTED (another's, or open to
// others).  Any folder where a file stands: ERROR_OBJECT_WRONG_TYPE.
// -1 on failure, IoErr() set.
int VarFolder(const std::string &dir, bool cache, bool create)
{
    const int flags = O_PATH | O_DIRECTORY | O_CLOEXEC | (cache ? O_NOFOLLOW : 0);
    int fd = open(dir.c_str(), flags);
    if (fd < 0 && errno == ENOENT && create) {
        if (!MakeFolders(dir))
            return -1;
        fd = open(dir.c_str(), flags);
    }
    if (fd < 0) {
        DosSysSetIoErr(errno == ENOTDIR || errno == ELOOP ? ERROR_OBJECT_WRONG_TYPE
                                                          : DosSysErrnoCode(errno));
        return -1;
    }
    struct stat st;
    if (cache && (fstat(fd, &st) != 0 || st.st_uid != geteuid() || (st.st_mode & 077) != 0)) {
        close(fd);
        DosSysSetIoErr(ERROR_READ_PROTECTED);
        return -1;
    }
    return fd;
}

// A fresh file ".<base>.XXXXXX" in the folder dirfd (mode 0600, made
// exclusively, never through a link); its name in tmp.
int FreshFileAt(int dirfd, const std::string &base, std::string &tmp)
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int tries = 0; tries < 100; tries++) {
        unsigned char r[6];
        if (getentropy(r, sizeof r) != 0)
            return -1;
        tmp = "." + base + ".";
        for (unsigned char c : r)
            tmp += kLetters[c % (sizeof kLetters - 1)];
        int fd = openat(dirfd, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

} // namespace

LONG SetVar(CONST_STRPTR name, CONST_STRPTR buffer, LONG size, ULONG flags)
{
    if (!name || !*name || (!buffer && size != 0) || size < -1 || (flags & GVF_LOCAL_ONLY)) {
        DosSysSetIoErr(ERROR_OBJECT_NOT_FOUND);
        return DOSFALSE;
    }
    std::string path;
    if (!VarPath(name, path))
        return DOSFALSE;
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base.empty()) {
        DosSysSetIoErr(ERROR_OBJECT_WRONG_TYPE);
        return DOSFALSE;
    }
    int dirfd = VarFolder(dir, InCache(name), true);
    if (dirfd < 0)
        return DOSFALSE;
    size_t length = size < 0 ? strlen(buffer) : static_cast<size_t>(size);

    // The new value goes to a fresh file beside the name, reaches the
    // disk, and only then takes the name; all of it in the folder that
    // was checked (dirfd).
    std::string tmp;
    int fd = FreshFileAt(dirfd, base, tmp);
    if (fd < 0) {
        DosSysSetIoErr(DosSysErrnoCode(errno));
        close(dirfd);
        return DOSFALSE;
    }
    BPTR fh = Handle(fd);
    bool ok = Write(fh, buffer, static_cast<LONG>(length)) == static_cast<LONG>(length);
    if (ok && fsync(fd) != 0) {
        DosSysSetIoErr(DosSysErrnoCode(errno));
        ok = false;
    }
    if (close(fd) != 0 && ok) {
        DosSysSetIoErr(DosSysErrnoCode(errno));
        ok = false;
    }
    if (ok && renameat(dirfd, tmp.c_str(), dirfd, base.c_str()) != 0) {
        // A folder under the name: say so (a file cannot replace it).
        DosSysSetIoErr(errno == EISDIR || errno == ENOTEMPTY || errno == EEXIST
                           ? ERROR_OBJECT_IS_FOLDER
                           : DosSysErrnoCode(errno));
        ok = false;
    }
    if (!ok)
        unlinkat(dirfd, tmp.c_str(), 0);
    close(dirfd);
    return ok ? DOSTRUE : DOSFALSE;
}

LONG VarFileName(CONST_STRPTR name, STRPTR buf, LONG size)
{
    std::string path;
    bool placed = name && *name && VarPath(name, path);
    if (buf && size > 0)
        Strlcpy(buf, placed ? path.c_str() : "", static_cast<ULONG>(size));
    return placed ? static_cast<LONG>(path.size()) : -1;
}

LONG GetVar(CONST_STRPTR name, STRPTR buf, LONG size, ULONG flags)
{
    if (buf && size > 0)
        buf[0] = '\0';
    if (!name || !*name || (flags & GVF_LOCAL_ONLY)) {
        // There are no shell-local variables on Linux.
        DosSysSetIoErr(ERROR_OBJECT_NOT_FOUND);
        return -1;
    }
    // A variable is a regular file.  A FIFO or a device under its name
    // would block the start (or feed it endless bytes), so it is opened
    // without blocking and refused: the variable counts as missing, with
    // IoErr() naming what stands there (see dos.h).  GVF_NO_LINKS: a link
    // counts as missing too (O_NOFOLLOW).
    std::string path;
    if (!VarPath(name, path))
        return -1;
    if (InCache(name)) {
        // Nothing is read from a cache folder that SetVar would not use.
        size_t slash = path.rfind('/');
        int dirfd = VarFolder(path.substr(0, slash == std::string::npos ? 0 : slash), true, false);
        if (dirfd < 0)
            return -1;
        close(dirfd);
    }
    long err = 0;
    int fd = DosSysOpenPlainFile(path, (flags & GVF_NO_LINKS) != 0, err);
    if (fd < 0) {
        DosSysSetIoErr(err);
        return -1;
    }
    BPTR fh = Handle(fd);
    if (!buf || size <= 0) {
        Close(fh);
        return 0;
    }
    // Cut rule: at most size-1 bytes are read, then the terminator; a text
    // value further ends at its first line break, LF or CR LF (a file
    // saved by an editor that ends lines the DOS way).  A lone CR stays.
    LONG total = 0;
    while (total < size - 1) {
        LONG n = Read(fh, buf + total, size - 1 - total);
        if (n <= 0)
            break;
        total += n;
    }
    // A CR in the last byte that fits: the next byte says whether it
    // begins a line end.
    bool crEndsLine = false;
    if (!(flags & GVF_BINARY_VAR) && total > 0 && total == size - 1 && buf[total - 1] == '\r') {
        char next = 0;
        crEndsLine = Read(fh, &next, 1) == 1 && next == '\n';
    }
    Close(fh);
    buf[total] = '\0';
    if (!(flags & GVF_BINARY_VAR)) {
        if (char *nl = static_cast<char *>(memchr(buf, '\n', static_cast<size_t>(total)))) {
            if (nl > buf && nl[-1] == '\r')
                nl--;
            *nl = '\0';
            total = static_cast<LONG>(nl - buf);
        } else if (crEndsLine) {
            buf[--total] = '\0';
        }
    }
    return total;
}

// ---- processes ---------------------------------------------------------
BOOL ProcessRuns(LONG id)
{
    // Signal 0 only asks: EPERM is a process of another user.
    return id > 0 && (kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM) ? TRUE : FALSE;
}

// ---- console -----------------------------------------------------------
bool DosSysWaitReady(int fd, short events)
{
    int wakeFd = ExecSysWakeFd();
    for (bool first = true;; first = false) {
        // A descriptor that is ready is used even with the break set; only
        // the wait for one that is not ends at the break.
        struct pollfd p[2] = {{fd, events, 0}, {wakeFd, POLLIN, 0}};
        int n = poll(p, first || wakeFd < 0 ? 1 : 2, first ? 0 : wakeFd >= 0 ? -1 : 20);
        if (n < 0 && errno != EINTR)
            return true; // poll itself failed: the call that follows tells
        if (n > 0 && p[0].revents)
            return true;
        // The bits stay set; this only empties the pipe for the next poll.
        // A bit is set before its byte is written, so a break whose byte
        // is emptied here is seen just below.
        if (!first)
            ExecSysDrainWake();
        if (SetSignal(0, 0) & SIGBREAKF_CTRL_C)
            return false;
    }
}

BPTR Output(void)
{
    return Handle(STDOUT_FILENO);
}

BPTR ErrorOutput(void)
{
    return Handle(STDERR_FILENO);
}

LONG IsInteractive(BPTR file)
{
    return file > 0 && isatty(Fd(file)) ? DOSTRUE : DOSFALSE;
}

LONG IsSeenConsole(BPTR file)
{
    struct stat st;
    if (file <= 0 || fstat(Fd(file), &st) != 0)
        return DOSFALSE;
    if (S_ISFIFO(st.st_mode) || S_ISREG(st.st_mode))
        return DOSTRUE;
    return isatty(Fd(file)) ? DOSTRUE : DOSFALSE;
}

// Formats fmt with ap and writes the text to the descriptor fd (1 or 2).
static LONG ConsoleWrite(int fd, CONST_STRPTR fmt, va_list ap)
{
    va_list again;
    va_copy(again, ap);
    char small[1024];
    int n = vsnprintf(small, sizeof small, fmt, ap);
    if (n < 0) {
        va_end(again);
        return -1;
    }
    std::string big;
    const char *text = small;
    if (static_cast<size_t>(n) >= sizeof small) {
        big.resize(static_cast<size_t>(n) + 1);
        vsnprintf(&big[0], big.size(), fmt, again);
        text = big.c_str();
    }
    va_end(again);
    // Straight to the descriptor, in pieces a pipe takes whole once it
    // says it has room, each waited for with the break in view: a console
    // that takes nothing (a full pipe nobody reads) never holds the
    // program once the break is set; the rest of the text is dropped then.
    fflush(fd == 2 ? stderr : stdout);
    size_t done = 0, len = static_cast<size_t>(n);
    while (done < len) {
        if (!DosSysWaitReady(fd, POLLOUT))
            return -1;
        size_t piece = len - done < PIPE_BUF ? len - done : PIPE_BUF;
        ssize_t w = write(fd, text + done, piece);
        if (w < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (w <= 0)
            return -1;
        done += static_cast<size_t>(w);
    }
    return n;
}

LONG Printf(CONST_STRPTR fmt, ...)
{
    if (!fmt)
        return -1;
    va_list ap;
    va_start(ap, fmt);
    LONG n = ConsoleWrite(1, fmt, ap);
    va_end(ap);
    return n;
}

LONG FPrintf(BPTR file, CONST_STRPTR fmt, ...)
{
    if (!fmt || (file != Handle(1) && file != Handle(2))) {
        DosSysSetIoErr(ERROR_OBJECT_WRONG_TYPE);
        return -1;
    }
    va_list ap;
    va_start(ap, fmt);
    LONG n = ConsoleWrite(Fd(file), fmt, ap);
    va_end(ap);
    return n;
}

BPTR Input(void)
{
    return Handle(STDIN_FILENO);
}
