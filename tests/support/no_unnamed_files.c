/* Preloaded into the program by a test: a file system without unnamed
 * files.  Every open with O_TMPFILE fails with EOPNOTSUPP, as on such a
 * file system; every other open goes on to the C library's openat (open
 * is openat from the current folder). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>

typedef int (*openat_fn)(int, const char *, int, ...);

static int Forward(int dir, const char *path, int flags, va_list ap)
{
    int unnamed = (flags & __O_TMPFILE) == __O_TMPFILE;
    mode_t mode = (flags & O_CREAT) || unnamed ? va_arg(ap, mode_t) : 0;
    if (unnamed) {
        errno = EOPNOTSUPP;
        return -1;
    }
    static openat_fn next;
    if (!next)
        next = (openat_fn)dlsym(RTLD_NEXT, "openat");
    return next(dir, path, flags, mode);
}

int openat(int dir, const char *path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    int fd = Forward(dir, path, flags, ap);
    va_end(ap);
    return fd;
}

int open(const char *path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    int fd = Forward(AT_FDCWD, path, flags, ap);
    va_end(ap);
    return fd;
}

int open64(const char *path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    int fd = Forward(AT_FDCWD, path, flags, ap);
    va_end(ap);
    return fd;
}
