#include "UT_Exit.h"

#include "UT_Console.h"
#include "UT_ForkHandlers.h"
#include "UT_RecursiveSRWLock.h"
#include "UT_SignalPlatform.h"
#include "UT_ThreadId.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <unistd.h>

namespace
{
/// One registered callback; the list is singly linked, newest first.
struct ut_ExitEntry
{
    UT_ExitCallbackFunction function;
    void* data;
    ut_ExitEntry* next;
};

/// Guards the list, the first and last callbacks and the run-once flag; held while they run.
/// Taken through utExitLock.
UT_RecursiveSRWLock theExitLock;
ut_ExitEntry* theCallbacks = nullptr;
ut_ExitEntry theFirstCallback = {nullptr, nullptr, nullptr};
ut_ExitEntry theLastCallback = {nullptr, nullptr, nullptr};
bool theCallbacksRun = false;
bool theHookRegistered = false;
/// Set, under the lock, while the callbacks run: a fork meanwhile does not wait for the lock.
std::atomic<bool> theCallbacksRunning{false};
/// Across a fork: whether the fork handlers took the lock, and the thread that forks.
bool theLockHeldForFork = false;
int32_t theForkingThread = 0;

std::atomic<bool> theExiting{false};
std::atomic<bool> theStaticTeardown{false};
/// The thread that is ending the process, 0 before any; a second thread waits for that end.
std::atomic<int32_t> theExitThread{0};

/// Claims the end of the process for the calling thread. False when another thread already
/// ends it.
bool utClaimExit()
{
    const int32_t self = UTgetCurrentThreadId();
    int32_t owner = 0;
    return theExitThread.compare_exchange_strong(owner, self) || owner == self;
}

UT_RecursiveSRWLock& utExitLock()
{
    UTinstallForkHandlers();
    return theExitLock;
}

/// Marks the callbacks as running for the length of a run.
class ut_RunningScope
{
public:
    ut_RunningScope() { theCallbacksRunning.store(true); }
    ~ut_RunningScope() { theCallbacksRunning.store(false); }
    ut_RunningScope(const ut_RunningScope&) = delete;
    ut_RunningScope& operator=(const ut_RunningScope&) = delete;
};

/// The copy after a fork. The lock becomes the copy's thread's when the handlers took it,
/// else it is made anew: the thread that runs the callbacks is the parent's, each step of its
/// run leaves the list whole, and the copy counts the callbacks as run. A claim of the
/// process's end by another thread is dropped, so that the copy's own exit goes through; the
/// forking thread's claim stays with it.
void utExitStateInChild()
{
    if (theLockHeldForFork)
        theExitLock.unlockInForkedChild();
    else
    {
        theExitLock.makeFreeInForkedChild();
        theCallbacksRunning.store(false);
    }
    const int32_t claimed = theExitThread.load();
    theExitThread.store(claimed != 0 && claimed == theForkingThread ? UTgetCurrentThreadId() : 0);
}

/// Waits for the other thread's exit to end the process.
[[noreturn]] void utWaitForExit()
{
    for (;;)
        pause();
}

void utFlushStandardStreams()
{
    std::fflush(stdout);
    std::cout.flush();
    std::fflush(stderr);
    std::cerr.flush();
}

/// The runtime's exit reached the hook registered with atexit.
void utStaticTeardownHook()
{
    theStaticTeardown.store(true);
    utClaimExit();
    UTrunExitCallbacks();
}

[[noreturn]] void utExit(int code, bool immediate)
{
    if (UTisInFaultHandler())
    {
        theExiting.store(true);
        _exit(code);
    }
    theExiting.store(true);
    if (!utClaimExit() && !immediate)
        utWaitForExit();

    UTshutdownConsole();
    utFlushStandardStreams();
    // The runtime's exit must not run twice: a callback or a static destructor that calls
    // back into the exit path while the runtime is exiting ends the process here.
    if (immediate || theStaticTeardown.load())
        _exit(code);
    UTrunExitCallbacks();
    std::exit(code);
}
} // namespace

void UTexitProcess(int code)
{
    utExit(code, false);
}

void UTexitOnSignal(int signal)
{
    utExit(128 + signal, true);
}

bool UTaddExitCallback(UT_ExitCallbackFunction function, void* data)
{
    if (!function)
        return false;
    UT_RecursiveLockScope scope(utExitLock());
    for (const ut_ExitEntry* e = theCallbacks; e; e = e->next)
        if (e->function == function && e->data == data)
            return false;
    if (!theHookRegistered)
    {
        theHookRegistered = true;
        std::atexit(utStaticTeardownHook);
    }
    theCallbacks = new ut_ExitEntry{function, data, theCallbacks};
    return true;
}

bool UTremoveExitCallback(UT_ExitCallbackFunction function, void* data)
{
    UT_RecursiveLockScope scope(utExitLock());
    for (ut_ExitEntry** link = &theCallbacks; *link; link = &(*link)->next)
    {
        ut_ExitEntry* e = *link;
        if (e->function == function && e->data == data)
        {
            *link = e->next;
            delete e;
            return true;
        }
    }
    return false;
}

void UTsetFirstExitCallback(UT_ExitCallbackFunction function, void* data)
{
    UT_RecursiveLockScope scope(utExitLock());
    if (!theFirstCallback.function)
        theFirstCallback = {function, data, nullptr};
}

void UTsetLastExitCallback(UT_ExitCallbackFunction function, void* data)
{
    UT_RecursiveLockScope scope(utExitLock());
    if (!theLastCallback.function)
        theLastCallback = {function, data, nullptr};
}

void UTrunExitCallbacks()
{
    UT_RecursiveLockScope scope(utExitLock());
    if (theCallbacksRun)
        return;
    theCallbacksRun = true;
    theExiting.store(true);
    ut_RunningScope running;

    if (theFirstCallback.function)
        theFirstCallback.function(theFirstCallback.data);
    // Each entry leaves the list before its call, so a callback that registers another one
    // puts it at the front, where it runs next.
    while (ut_ExitEntry* e = theCallbacks)
    {
        theCallbacks = e->next;
        e->function(e->data);
        delete e;
    }
    if (theLastCallback.function)
        theLastCallback.function(theLastCallback.data);
}

void UTclearExitCallbacks()
{
    UT_RecursiveLockScope scope(utExitLock());
    while (ut_ExitEntry* e = theCallbacks)
    {
        theCallbacks = e->next;
        delete e;
    }
    theFirstCallback = {nullptr, nullptr, nullptr};
    theLastCallback = {nullptr, nullptr, nullptr};
}

bool UTexitCallbacksRunning()
{
    return theCallbacksRunning.load();
}

bool UTisExiting()
{
    return theExiting.load();
}

bool UTisInStaticTeardown()
{
    return theStaticTeardown.load();
}

void UTforkStepExitCallbacks(UT_ForkStep step)
{
    switch (step)
    {
    case UT_ForkStep::PREPARE:
        theForkingThread = UTgetCurrentThreadId();
        theLockHeldForFork = UTtakeLockForFork([] { return theExitLock.tryLock(); });
        return;
    case UT_ForkStep::PARENT:
        if (theLockHeldForFork)
            theExitLock.unlock();
        return;
    case UT_ForkStep::CHILD:
        utExitStateInChild();
        return;
    }
}
