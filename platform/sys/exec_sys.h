// Internal: how the parts of the platform layer meet.  Not for the program.
//
// exec owns the signal bits; the window layer (GTK) registers a waiter so
// that exec's Wait() and dos's SystemTags() keep the window system running
// while they block.
#pragma once

#include "../types.h"

struct Message;
struct MsgPort;

// Raises signal bits of the task (async-signal-safe: it only sets the bits
// and writes one byte into a wake-up pipe).
void ExecSysRaise(ULONG bits);

// A free signal bit (as the platform's AllocSignal), or 0 when none is
// left; FreeSignal gives it back.  The bit comes as a mask (1 << n, with n
// from 16 to 31), ready for ExecSysRaise and Wait; it starts cleared.
ULONG ExecSysAllocSignal(void);
void ExecSysFreeSignal(ULONG bit);

// Queues a message at the end of the port and raises the port's signal
// bit.  The message is one block of malloc memory (ReplyMsg frees it when
// it has no reply port).
void ExecSysPutMsg(struct MsgPort *port, struct Message *msg);

// The end of a child process, watched for the task: once fd (the child's
// pidfd, or a timer that ticks while there is none) is readable and the
// child pid has ended, bits are raised, and the watch is dropped.  Wait()
// and SetSignal() look at the watches; the window layer's waiter adds
// ExecSysEndFds() to what it waits for.  ExecSysUnwatchEnd drops a watch
// (before its fd is closed).  The fd stays its owner's.
void ExecSysWatchEnd(int fd, int pid, ULONG bits);
void ExecSysUnwatchEnd(int fd);
// The watched descriptors, at most max of them into fds; returns how many.
int ExecSysEndFds(int *fds, int max);

// The read end of the wake-up pipe, readable whenever bits were raised.
int ExecSysWakeFd(void);
// Empties the wake-up pipe.
void ExecSysDrainWake(void);

// Installed once by the window layer when the window system is open.
struct ExecSysWaiter {
    // Runs the window system until fd or the wake-up pipe is readable
    // (fd -1: the wake-up pipe alone), handling its events meanwhile.
    void (*wait_fd)(int fd);
    // Around a blocking command: show a busy cursor and hold back input
    // events of the windows (their menus excepted), then hand them on.
    void (*busy_begin)(void);
    void (*busy_end)(void);
};
void ExecSysSetWaiter(const struct ExecSysWaiter *waiter);
const struct ExecSysWaiter *ExecSysGetWaiter(void);

// Installs the handlers that turn SIGINT, SIGTERM and SIGHUP into
// SIGBREAKF_CTRL_C (the start-up calls it; tests may too).
void ExecSysInstallBreakHandlers(void);

// From now on a break signal that the program has not ended by itself
// within graceMs ends it as the signal would without a handler (a wait
// somewhere that does not watch the break cannot keep it running); 0
// takes that back, as the program's main has returned (its exit then runs
// unhurried).  The program's start-up sets it; a process that goes on
// after a break (a test) does not.  Uses SIGALRM and the real-time timer.
void ExecSysBreakEndsProcess(int graceMs);
