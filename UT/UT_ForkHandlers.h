/// The library's fork handlers: a copy of the process made by fork never inherits one of the
/// library's locks taken by a thread that the copy does not have.
///
/// Only the thread that calls fork goes on in the copy. A lock that another thread held at that
/// moment would stay taken there for good, and the copy would hang at its next call that takes
/// it, or at its exit. So the handlers take the locks of the exit path, of child processes and
/// of pipes before the fork and release them on both sides after it, and they make the copy
/// forget the threads of its parent that its exit would otherwise wait for or stop (the pipe
/// reader, the task scheduler's workers, the console's reader).
///
/// Each unit that owns one of these locks calls UTinstallForkHandlers before it first takes
/// it, so that no fork finds the lock taken before the handlers are in place:
///
///     UT_RecursiveSRWLock& utTableLock()
///     {
///         UTinstallForkHandlers();
///         return theTableLock;
///     }
#pragma once

#include <sched.h>

/// Where a fork is when a unit's step runs.
enum class UT_ForkStep
{
    PREPARE, ///< in the parent before the fork: take the unit's locks
    PARENT,  ///< in the parent after the fork: release them
    CHILD,   ///< in the copy after the fork: release or renew them, forget the parent's threads
};

/// Registers the handlers with the runtime, once per process; later calls cost one load.
void UTinstallForkHandlers();

/// True while a thread runs the exit callbacks (UT_Exit).
bool UTexitCallbacksRunning();

/// For a step before the fork: takes a lock by retrying tryLock, which returns whether it got
/// it. Gives up, false, while the exit callbacks run: the process is ending then, and one of
/// them may hold the lock while it waits for the very thread that forks (the scheduler's exit
/// callback waits for its workers). The copy then makes that lock anew.
template <typename TryLock> bool UTtakeLockForFork(TryLock tryLock)
{
    for (;;)
    {
        if (tryLock())
            return true;
        if (UTexitCallbacksRunning())
            return false;
        // The holder is inside a few instructions of its own.
        sched_yield();
    }
}

// Each unit's step, run by the handlers in the fixed order of UT_ForkHandlers.cpp. Not for
// other callers.

/// The task scheduler's set-up (UT_ThreadLimits).
void UTforkStepScheduler(UT_ForkStep step);
/// The exit callbacks' lock and the claim of the thread that ends the process (UT_Exit).
void UTforkStepExitCallbacks(UT_ForkStep step);
/// The pipe captures' registry and its reader thread (UT_PipeCapture).
void UTforkStepPipeCaptures(UT_ForkStep step);
/// The pipe-process table and the list of unique pipes made (UT_PipeProcess).
void UTforkStepPipeProcesses(UT_ForkStep step);
/// The process-handle table and the released children (UT_ChildProcess).
void UTforkStepChildProcesses(UT_ForkStep step);
/// The lock of the signal thread's start and of the children's signal mask (UT_SignalPlatform).
void UTforkStepSignalStart(UT_ForkStep step);
/// The console window (UT_Console).
void UTforkStepConsole(UT_ForkStep step);
