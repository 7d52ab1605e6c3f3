// The kept window size (see winsize.h).
#include "winsize.h"

#include "../platform/dos.h"
#include "../platform/utility.h"

#define WINSIZE_VAR "ENVARC:WINDOW_SIZE"
#define WINSIZE_MAX 32767 // the most X takes for a window's side
// "32767 32767\n": two numbers of at most five digits, a blank, a break.
#define WINSIZE_MAXTEXT 12

// One number of 1 to WINSIZE_MAX at *p, digits only; *p moves past it.
static bool ReadNumber(const char *&p, ULONG *out)
{
    ULONG n = 0;
    int digits = 0;
    while (*p >= '0' && *p <= '9') {
        if (++digits > 5)
            return false;
        n = n * 10 + static_cast<ULONG>(*p++ - '0');
    }
    if (digits == 0 || n < 1 || n > WINSIZE_MAX)
        return false;
    *out = n;
    return true;
}

bool KeptWindowSize(ULONG *width, ULONG *height)
{
    // Read whole (binary).  Cut rule: GetVar keeps at most sizeof buf - 1
    // bytes, one more than the longest value, so a longer one shows as too
    // long instead of being cut into a size.
    char buf[WINSIZE_MAXTEXT + 2];
    LONG len = GetVar(WINSIZE_VAR, buf, sizeof buf, GVF_GLOBAL_ONLY | GVF_BINARY_VAR | GVF_NO_LINKS);
    if (len < 1 || len > WINSIZE_MAXTEXT)
        return false;
    buf[len] = '\0';
    if (buf[len - 1] == '\n')
        buf[--len] = '\0';
    const char *p = buf;
    ULONG w = 0, h = 0;
    if (!ReadNumber(p, &w) || *p++ != ' ' || !ReadNumber(p, &h) || *p != '\0')
        return false;
    *width = w;
    *height = h;
    return true;
}

void KeepWindowSize(struct Object *window)
{
    uintptr_t w = 0, h = 0;
    if (!GetAttr(WA_InnerWidth, window, &w) || !GetAttr(WA_InnerHeight, window, &h))
        return;
    if (w < 1 || w > WINSIZE_MAX || h < 1 || h > WINSIZE_MAX)
        return;
    char value[WINSIZE_MAXTEXT + 1];
    SNPrintf(value, sizeof value, "%lu %lu\n", static_cast<unsigned long>(w), static_cast<unsigned long>(h));
    SetVar(WINSIZE_VAR, value, static_cast<LONG>(Strlen(value)), GVF_GLOBAL_ONLY | GVF_SAVE_VAR);
}
