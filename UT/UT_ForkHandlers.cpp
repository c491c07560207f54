#include "UT_ForkHandlers.h"

#include "UT_ThreadId.h"

#include <pthread.h>

namespace
{
// The order in which the locks are taken before a fork, outermost first. A lock is only ever
// taken after the ones above it, never while a thread holds one below it, so that the
// handlers, which take them one after another, cannot close a cycle with a thread of the
// library that holds one and waits for another:
//
//  1. The task scheduler's lock. Its set-up registers the scheduler's exit callback inside it
//     (taking 2), and the exit callbacks take it inside 2; the handlers take it first and never
//     wait for it while the exit callbacks run (see UTtakeLockForFork).
//  2. The exit callbacks' lock. The exit callbacks run inside it and reach every lock below
//     (the capture registry, the list of unique pipes; a program's own callback may close pipe
//     streams or wait for children). Nothing below registers an exit callback while it holds
//     its own lock, and a log sink must not either. While another thread runs the exit
//     callbacks the handlers do not wait for it: the copy gets it anew.
//  3. The pipe captures' registry. Taken inside 2 by the captures' exit callbacks; the reader
//     runs the log sinks inside it, which may start processes and open pipes (4 to 8).
//  4. The pipe-process table,
//  5. the list of unique pipes made,
//  6. the process-handle table,
//  7. the released children and
//  8. the signal start lock: each held only around its own data, with none of the others
//     taken inside it, so their order among themselves is free.
//
// The console holds no lock that the copy reaches; its step only makes the copy forget the
// parent's reader. After the fork the locks are released in the opposite order, on both sides.
constexpr void (*theSteps[])(UT_ForkStep) = {
    UTforkStepScheduler,     UTforkStepExitCallbacks,  UTforkStepPipeCaptures,
    UTforkStepPipeProcesses, UTforkStepChildProcesses, UTforkStepSignalStart,
    UTforkStepConsole,
};
constexpr int theStepCount = sizeof(theSteps) / sizeof(theSteps[0]);

void utPrepare()
{
    for (int i = 0; i < theStepCount; ++i)
        theSteps[i](UT_ForkStep::PREPARE);
}

void utParent()
{
    for (int i = theStepCount - 1; i >= 0; --i)
        theSteps[i](UT_ForkStep::PARENT);
}

void utChild()
{
    // The copy's thread runs under an id of its own, which the locks it holds must record:
    // first it forgets the cached id of the thread that called fork.
    theUTcurrentThreadId = 0;
    for (int i = theStepCount - 1; i >= 0; --i)
        theSteps[i](UT_ForkStep::CHILD);
}

// Registered through pthread_once, not a function-local static: the guard of a static's
// initialisation is a lock too, and a copy forked while another thread registers would wait on
// it for good. pthread_once starts afresh in such a copy.
pthread_once_t theRegistration = PTHREAD_ONCE_INIT;

void utRegister()
{
    pthread_atfork(utPrepare, utParent, utChild);
}
} // namespace

void UTinstallForkHandlers()
{
    pthread_once(&theRegistration, utRegister);
}
