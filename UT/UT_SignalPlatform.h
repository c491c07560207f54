/// The Linux layer under the signal handler sets (UT_Signal.h).
///
/// The system numbers its signals as its first platform did; this layer maps them onto Linux
/// and decides where each one is handled:
///  - Asynchronous signals (HUP, INT, QUIT, TERM) are blocked in every thread and taken by one
///    signal thread with sigwaitinfo; it runs the dispatcher as ordinary code. A thread that
///    was started before the block still has them unblocked: a small handler there forwards
///    the signal to the signal thread. A signal that arrives while no set holds it takes the
///    action it would have had without the library (default, ignore or another handler), on
///    the signal thread.
///  - Fault signals (ILL, FPE, SEGV, and ABRT raised by the process itself with abort or raise)
///    run a handler on the faulting thread, which dispatches there; see UT_Signal.h for what
///    callbacks may do. ABRT is not blocked: its handler forwards an ABRT sent from outside to
///    the signal thread, the one thread that blocks it and waits for it.
///
/// The block must come before the process starts other threads, so that they inherit it. The
/// first install of an asynchronous signal calls UTblockAsynchronousSignals on the installing
/// thread (the server installs its sets first thing on the main thread); a program may call it
/// earlier itself. Blocked signals survive exec: code that starts child processes gives them
/// the mask of UTgetChildSignalMask (posix_spawnattr_setsigmask with POSIX_SPAWN_SETSIGMASK). A
/// child made with fork gets the mask back by itself and has no signal thread until it installs
/// a set; until then asynchronous signals take their default action there.
#pragma once

#include <csignal>

/// Blocks HUP, INT, QUIT and TERM in the calling thread (threads it starts afterwards inherit
/// that) and starts the signal thread, once per process. Safe to call again from any thread;
/// each call blocks the signals in its own thread.
void UTblockAsynchronousSignals();

/// The calling thread's signal mask without the signals the library blocked: the mask a child
/// process should start with.
void UTgetChildSignalMask(sigset_t* mask);

/// The runtime's raise in the system's numbering: a fault signal (4, 8, 11, 22) is handled on
/// the calling thread before the call returns; an asynchronous one (1, 2, 3, 15) goes to the
/// process, where the signal thread takes it (a plain raise would leave it pending on a
/// thread that blocks it). 0 on success, -1 for a number without a Linux signal.
int UTraiseSignal(int signal);

/// Writes a NUL-terminated text with write(2), whole (retrying after interruptions and short
/// writes). Async-signal-safe: for callbacks that run inside a fault handler.
void UTwriteSignalSafe(int fd, const char* text);

/// True while the calling thread runs inside the fault handler.
bool UTisInFaultHandler();

// --- Used by the handler sets -----------------------------------------------------------------

/// The Linux signal for a system signal number, 0 when there is none.
int UTplatformSignal(int signal);

/// Routes a system signal to the dispatcher, after what that needs once: the block and the
/// signal thread for an asynchronous signal, the environment control for a fault signal (so
/// that the handler only reads it). False when the signal has no Linux signal or Linux refuses.
bool UTarmSignalDispatch(int signal);
/// Routes a system signal to the dispatcher again after a dispatch. Async-signal-safe.
bool UTrerouteSignal(int signal);
/// Gives a system signal back its default action.
void UTdisarmSignalDispatch(int signal);
/// The reset before the callbacks run: the ignore action for 18, 19, 20, 21 and 25, the default
/// action for every other signal.
void UTresetSignalAction(int signal);
/// Lets a system signal take the action its disposition now says (the default action after
/// UTresetSignalAction): delivers it again to the calling thread and lets it through there.
void UTtakeSignalAction(int signal);
