/*
 * Keeps a stack of nested operations per manager, and gathers a dialog's cancel, the escape hook,
 * SIGINT and a memory limit into one flag, myInterrupted, which callers learn of by polling.
 * beginOperation and endOperation move the depth under the recursive main lock. Opening the
 * outermost operation resets the progress, and closing it removes the dialog and, unless it is
 * sticky, the interrupt. The dialog is a separate process that shares one small block of memory
 * with the manager: the manager writes names and progress there, and pollSteps reads the dialog's
 * cancel or pause back. The chain lock may be taken while a main lock is held, so no code here may
 * wait for a main lock while holding the chain lock.
 */
#include "UT_Interrupt.h"

#include "UT_Cache.h"
#include "UT_ChildProcess.h"
#include "UT_Clock.h"
#include "UT_EnvControl.h"
#include "UT_MemoryUsage.h"
#include "UT_OnceInitGuard.h"
#include "UT_OpStatus.h"
#include "UT_SearchPath.h"
#include "UT_Signal.h"
#include "UT_SignalPlatform.h"
#include "UT_ThreadId.h"
#include "UT_ThreadIndex.h"

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

// Starts at 0, which utStartTicker takes to mean that the ticker thread has not run yet.
std::atomic<int32_t> UT_Interrupt::theTicker{0};

namespace
{
constexpr const char* theDialogProgram = "kestrup.exe";
// Byte layout of the shared block: state at 0, progress at 4, title progress at 8, an integer at
// 12, the operation's text at 16 and the title at 144. The text's room of 128 bytes ends exactly
// where the title begins (16 + 128 = 144), so these constants must change together, and in the
// dialog program too.
constexpr int theTextOffset = 16;
constexpr int theTitleOffset = 144;
constexpr int theTextRoom = 128;

// --- Process-wide state --------------------------------------------------------------------------

UT_RecursiveSRWLock theSingletonLock;
std::atomic<UT_Interrupt*> theSingleton{nullptr};

/// The manager whose dialog runs last, and its lock.
std::mutex theChainLock;
// Head of a list linked through each manager's myPreviousActive. The SIGINT handler has no
// argument to say which manager is meant, so it interrupts the one at the head.
UT_Interrupt* theActiveChain = nullptr;

/// The dialog delay in seconds (0 until read) and half of it plus one; the second at which the
/// outermost operation opened.
std::atomic<int> theDialogDelay{0};
std::atomic<int> theHalfDelayPlusOne{0};
std::atomic<uint32_t> theOpenSecond{0};

// The hooks serve every manager in the process. They are atomics, so a poll can test for a hook
// without taking a lock.
std::atomic<UT_InterruptEscapeHook> theEscapeHook{nullptr};
std::atomic<UT_InterruptMemoryHook> theMemoryHook{nullptr};

/// Per thread: polls since the last memory check and when it ran.
struct ut_MemoryCheck
{
    // Counts from 0 to 63; the call that finds 63 goes on to look at the time.
    int32_t calls = 0;
    uint32_t lastCheck = 0;
    bool started = false;
};
// Each thread has its own counters, so checkMemory updates them without a lock.
UT_PerThreadTable<ut_MemoryCheck> theMemoryChecks;

/// The phrase of the current "patience" second, and the next one.
std::mutex thePhraseLock;
// Index of the phrase to hand out next, kept in 0 to 5. All three phrase variables are shared by
// the managers and guarded by thePhraseLock.
int thePhrase = 0;
time_t thePhraseSecond = 0;
const char* thePhraseText = "";
const char* const thePhrases[6] = {" please wait",
                                   " please stand by",
                                   " patience is a virtue",
                                   " good things come to those who wait",
                                   " don't be in a hurry",
                                   " take time to smell the roses"};

// --- The ticker ---------------------------------------------------------------------------------

std::once_flag theTickerOnce;
std::mutex theTickerLock;
std::condition_variable theTickerStarted;

/// The ticker's body: the first count wakes the constructor, then one count every 100 ms.
void utTick()
{
    {
        // Counting and notifying under the lock closes the gap between the constructor's test of
        // the ticker and its going to sleep, so the wake-up cannot be lost.
        std::lock_guard<std::mutex> guard(theTickerLock);
        UT_Interrupt::theTicker.fetch_add(1, std::memory_order_relaxed);
        theTickerStarted.notify_all();
    }
    for (;;)
    {
        UT_Interrupt::theTicker.fetch_add(1, std::memory_order_relaxed);
        UTsleep(100);
    }
}

// Runs inside call_once. If the thread cannot be created the exception leaves call_once, the flag
// stays unset, and the next manager constructed tries again.
void utStartTicker()
{
    try
    {
        // Detached because the loop never ends; the thread lives until the process exits and
        // touches nothing that belongs to a single manager.
        std::thread(utTick).detach();
    }
    catch (const std::system_error&)
    {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
    std::unique_lock<std::mutex> guard(theTickerLock);
    // The predicate covers both a ticker that counted before this wait began and a spurious
    // wake-up.
    theTickerStarted.wait(guard, [] { return UT_Interrupt::theTicker.load(std::memory_order_relaxed) != 0; });
}

// --- The block ----------------------------------------------------------------------------------

std::atomic_ref<int32_t> utState(unsigned char* block)
{
    // State values used here: 0 running, 1 cancelled by the dialog, 2 paused. The other process
    // cannot take myMainLock, so the state is exchanged through atomics. The block must be aligned
    // for an int32_t.
    return std::atomic_ref<int32_t>(*reinterpret_cast<int32_t*>(block));
}

// Relaxed order is enough because each float stands alone: a reader draws no conclusion from it
// about the rest of the block.
void utPutFloat(unsigned char* block, int offset, float value)
{
    std::atomic_ref<float>(*reinterpret_cast<float*>(block + offset)).store(value, std::memory_order_relaxed);
}

/// Copies at most 127 characters and a NUL; the room's last byte stays 0.
void utPutText(unsigned char* block, int offset, const char* text)
{
    char* room = reinterpret_cast<char*>(block + offset);
    // A null text is written as an empty one. strncpy also fills the rest of the room with zeros,
    // so nothing of a longer earlier text remains.
    std::strncpy(room, text ? text : "", theTextRoom - 1);
    room[theTextRoom - 1] = 0;
}

bool utOnMainThread()
{
    return UTgetCurrentThreadId() == UTgetMainThreadId();
}

// Default name function: shows the source name unchanged.
UT_StringHolder utNameFromSource(const UT_InterruptOperation& operation)
{
    return operation.nameSource();
}
} // namespace

// --- UT_InterruptOperation -----------------------------------------------------------------------

const UT_StringHolder& UT_InterruptOperation::displayName() const
{
    // The name is made on first use and then kept, so an operation that is never displayed costs
    // no call of its name function. A source name changed after that first call would not show.
    if (!myDisplayNameMade)
    {
        myDisplayName = myNameFunction ? myNameFunction(*this) : myNameSource;
        myDisplayNameMade = true;
    }
    return myDisplayName;
}

// --- UT_Interrupt -------------------------------------------------------------------------------

UT_Interrupt::UT_Interrupt(const char* name) : UT_SharedMem(theBlockSize)
{
    // The name is set before the ticker starts; a null name is stored as the default one.
    setName(name);
    std::call_once(theTickerOnce, utStartTicker);
}

UT_Interrupt::~UT_Interrupt()
{
    {
        // The main lock is released again before the chain lock is taken below. stopDialog takes
        // the chain lock itself, so holding that one around this call would deadlock.
        UT_RecursiveLockScope scope(myMainLock);
        if (myDialogActive.load())
            stopDialog();
    }
    delete myDialogSignalSet;
    delete myUserSignalSet;
    std::lock_guard<std::mutex> guard(theChainLock);
    if (theActiveChain == this)
        theActiveChain = myPreviousActive;
}

int UT_Interrupt::beginOperation(const char* name, bool showDialog, int* outDepth)
{
    return beginOperation(0, name, showDialog, outDepth);
}

// Returns nonzero when the caller may go on and 0 when an interrupt is pending. The operation is
// counted in both cases, so endOperation must follow even a 0. While the manager is disabled
// nothing is counted. outDepth receives the calling thread's own depth before this call, not the
// manager's.
int UT_Interrupt::beginOperation(int flags, const char* name, bool showDialog, int* outDepth)
{
    int32_t* threadDepth = myPerThreadDepth.slotFor(0);
    if (outDepth)
        *outDepth = *threadDepth;
    if (myEnabled.load(std::memory_order_relaxed))
    {
        UT_RecursiveLockScope scope(myMainLock);
        const int32_t depth = myDepth.load(std::memory_order_relaxed);
        UT_InterruptOperation operation;
        // Closed operations leave their records in the array, so a slot is overwritten when it
        // exists and appended otherwise. After two nested operations have closed, the array still
        // holds 2 records, and the next outermost operation reuses slot 0. Writing a whole fresh
        // record also drops the cached display name of the old one.
        operation.myNameSource = UT_StringHolder(name);
        operation.myNameFunction = utNameFromSource;
        if (depth < myOperations.size())
            myOperations[depth] = operation;
        else
            myOperations.append(operation);
        // The depth must rise before the status text or the block is written, because currentName
        // reads the record at depth - 1.
        myDepth.store(depth + 1, std::memory_order_relaxed);
        ++*threadDepth;

        const UT_InterruptOperation* record = &myOperations[depth];
        if (depth == 0)
        {
            // The setting is read when an outermost operation opens and then kept for the process;
            // a value of 0 or less is read again at the next opening.
            if (theDialogDelay.load() <= 0)
            {
                const int delay = UT_EnvControl::getInt(ENV_QUILLON_INTERRUPT_THRESH);
                theDialogDelay.store(delay);
                theHalfDelayPlusOne.store(static_cast<int>(delay * 0.5 + 1));
            }
            if (myDialogProcess >= 0)
            {
                UTwaitForProcess(myDialogProcess);
                myDialogProcess = -1;
            }
            theOpenSecond.store(UTgetTickCount() / 1000);
            myProgress.store(0, std::memory_order_relaxed);
            myTitleProgress = 0;
            if (myProgressUI)
                myProgressUI->opened(this, record, myTitle.c_str(), flags);
            sendEvent(1, statusText());
        }
        else
        {
            if (myProgressUI)
                myProgressUI->nested(this, record, myTitle.c_str(), flags);
            sendEvent(2, statusText());
        }

        if (showDialog && !myDialogActive.load() && !myInterrupted.load() && utOnMainThread())
            startDialog();
        else if (myDialogActive.load())
            writeBlock();
    }
    // The outermost operation just reads the flag. A nested one goes through checkInterrupted,
    // whose nonzero result becomes 0 here.
    if (myDepth.load(std::memory_order_relaxed) < 2)
        return !myInterrupted.load(std::memory_order_relaxed);
    return !checkInterrupted(-1);
}

// Must run on the thread that began the operation, since it lowers the calling thread's own depth.
// A surplus call at depth 0 changes nothing.
void UT_Interrupt::endOperation()
{
    if (!myEnabled.load(std::memory_order_relaxed))
        return;
    UT_RecursiveLockScope scope(myMainLock);
    const int32_t depth = myDepth.load(std::memory_order_relaxed);
    if (depth <= 0)
        return;
    // Lowered first, so that the block and the status text below already name the enclosing
    // operation.
    myDepth.store(depth - 1, std::memory_order_relaxed);
    --*myPerThreadDepth.slotFor(0);
    if (depth - 1 > 0)
    {
        if (myDialogActive.load())
            writeBlock();
        if (myProgressUI)
            myProgressUI->innerClosed();
        sendEvent(3, statusText());
    }
    else
    {
        if (myDialogActive.load())
            stopDialog();
        // A sticky interrupt outlives the outermost operation and stays until clearInterrupt.
        if (!mySticky)
            myInterrupted.store(0, std::memory_order_relaxed);
        // stopDialog has cleared the title if a dialog was up; this covers an operation that never
        // showed one.
        myTitle.clear();
        myTitleProgress = 0;
        if (myProgressUI)
            myProgressUI->allClosed();
        sendEvent(0, nullptr);
    }
    myProgress.store(0, std::memory_order_relaxed);
}

// Does the full work on the main thread and just reads the flag on any other. percent is 0 to 100,
// or -1 for no new progress.
int UT_Interrupt::poll(int percent)
{
    if (!utOnMainThread())
        return myInterrupted.load(std::memory_order_relaxed);
    myLastTick.store(theTicker.load(std::memory_order_relaxed), std::memory_order_relaxed);
    return pollSteps(percent, false, 0);
}

// Unlike poll, it runs the full steps on any thread; startDialog itself refuses to start off the
// main thread.
int UT_Interrupt::pollWithDelayedDialog(int extra)
{
    myLastTick.store(theTicker.load(std::memory_order_relaxed), std::memory_order_relaxed);
    return pollSteps(-1, true, extra);
}

// One poll: memory check, progress, escape hook, dialog start or life check, then the block.
// Returns the interrupted flag as it stands at the end, so an interrupt raised by any of these
// steps is reported by the same call.
int UT_Interrupt::pollSteps(int percent, bool delayedDialog, int extra)
{
    // Runs before the main lock is taken. Its result is not needed, since an exceeded limit shows
    // up in myInterrupted.
    if (theMemoryHook.load(std::memory_order_relaxed))
        checkMemory();

    bool callBack = false;
    {
        UT_RecursiveLockScope scope(myMainLock);
        const bool running = myEnabled.load(std::memory_order_relaxed) && myDepth.load(std::memory_order_relaxed) > 0;
        // Progress never falls within an operation: after 45 has stored 0.45, a poll with 30
        // leaves it there. Opening or closing an operation is what resets it.
        if (percent != -1 && percent * 0.01f > myProgress.load(std::memory_order_relaxed))
            myProgress.store(percent * 0.01f, std::memory_order_relaxed);

        const UT_InterruptEscapeHook escape = theEscapeHook.load(std::memory_order_relaxed);
        if (escape && running && !myInterrupted.load())
            myInterrupted.store(escape(nullptr, 0, 0, 0) & 0xFF);

        // A status callback or a progress UI takes the place of the delayed dialog: with either
        // set, a delayed poll sends event 4 instead of starting the program.
        const bool nothingShows = !myDialogActive.load() && !myStatusCallback && !myProgressUI;
        if (delayedDialog && nothingShows)
        {
            if (running && !myInterrupted.load())
            {
                // The delay must be exceeded, not just reached: with a delay of 10 and an opening
                // at second 100, second 110 is too early and 111 starts the dialog. A negative
                // difference means the tick count has started over; then the seconds since that
                // restart are compared with half the delay plus one.
                const int64_t now = UTgetTickCount() / 1000;
                const int64_t elapsed = now - static_cast<int64_t>(theOpenSecond.load());
                if ((elapsed >= 0 && elapsed > theDialogDelay.load()) || (elapsed < 0 && now > theHalfDelayPlusOne.load()))
                    startDialog();
            }
        }
        else if ((delayedDialog || myDialogActive.load()) && running && !myInterrupted.load())
        {
            sendEvent(4, nullptr, delayedDialog ? extra : 0);
            // A dialog that died interrupts the operation through SIGINT, as the user's Ctrl-C
            // would. Its id is released once its end was seen, so that nothing signals another
            // process that may get the id later.
            if (myDialogProcess >= 0 && !UTisRunning(myDialogProcess, nullptr))
            {
                // Cleared before the signal is raised, so the next poll does not raise it a second
                // time for the same process.
                myDialogProcess = -1;
                UTraiseSignal(2);
            }
        }

        if (unsigned char* shared = block(); shared && myDepth.load(std::memory_order_relaxed) > 0)
        {
            const float progress = myProgress.load(std::memory_order_relaxed);
            if (progress > 0)
                utPutFloat(shared, 4, progress);
            // Paused: wait for the dialog, without holding the lock while asleep. A dialog that
            // ends meanwhile ends the wait.
            while (shared && utState(shared).load() == 2)
            {
                myWaitingForResume.store(true);
                if (myDialogProcess < 0 || !UTisRunning(myDialogProcess, nullptr))
                {
                    // The next poll finds it gone and interrupts the operation.
                    utState(shared).store(0);
                    break;
                }
                // Gives back one level of the recursive lock. Other threads can get in during the
                // sleep only if the caller holds no further level of its own.
                myMainLock.unlock();
                UTsleep(1000);
                myMainLock.lock();
                // Another thread may have stopped the dialog during the sleep. The old address
                // would then point at removed memory, so it is fetched again, and null ends the
                // loop.
                shared = block();
            }
            myWaitingForResume.store(false);
            // The dialog's cancel counts once: later polls find the operation interrupted.
            if (shared && utState(shared).load() == 1 && !myInterrupted.load())
            {
                myInterrupted.store(1);
                // Remembered here and called after the scope ends, so that this function does not
                // hold its lock level while the callback runs.
                callBack = true;
            }
        }

        if (myProgressUI && running)
            myProgressUI->update(myInterrupted.load() != 0, myProgress.load(std::memory_order_relaxed),
                                 myTitleProgress);
    }
    if (callBack)
        callInterruptCallback();
    const int interrupted = myInterrupted.load(std::memory_order_relaxed);
    // Announced on each poll that finds the interrupt, not just on the first.
    if (interrupted)
        UT_OpStatus::notifyInterrupt();
    return interrupted;
}

// Cheap on most calls: a thread measures at most once in 64 calls and once a second. The first 63
// calls only count; the 64th resets the count and looks at the time, and if the second is not over
// another 64 calls pass before the next look.
bool UT_Interrupt::checkMemory()
{
    ut_MemoryCheck* check = theMemoryChecks.slotFor(0);
    const uint32_t now = UTmillisecondsSinceStart();
    if (!check->started)
    {
        check->started = true;
        check->lastCheck = now;
    }
    if (check->calls < 63)
    {
        ++check->calls;
        return false;
    }
    check->calls = 0;
    // Unsigned subtraction stays right when the millisecond counter wraps: now = 500 with
    // lastCheck = 4294966796 gives 1000.
    if (now - check->lastCheck < 1000)
        return false;
    check->lastCheck = now;

    // A limit of 0 or less turns the check off. The use compared is the current one: the peak
    // never falls, so it could never show that the caches' relief was enough.
    const int64_t limit = static_cast<int64_t>(UT_EnvControl::getInt(ENV_QUILLON_COOK_MODE_THRESHOLD)) << 20;
    if (limit <= 0 || static_cast<int64_t>(UTgetMemoryUsage()) < limit)
        return false;
    UT_RecursiveLockScope scope(myMainLock);
    // Ends when the use is below the limit or when the caches report 0, without which the loop
    // could run forever.
    while (static_cast<int64_t>(UTgetMemoryUsage()) >= limit)
        if (UT_Cache::reduceAll(limit / 20) == 0)
            break;
    if (static_cast<int64_t>(UTgetMemoryUsage()) < limit)
        return false;
    // The hook runs before the interrupt is raised and with the main lock held; the lock is
    // recursive, so interrupt() can take it again.
    if (const UT_InterruptMemoryHook hook = theMemoryHook.load())
        hook();
    interrupt();
    return true;
}

// Passes the hook this manager and three values from the caller, where pollSteps passes null and
// zeros. The hook is not asked once an interrupt is pending, so its answer cannot take one back.
void UT_Interrupt::pollEscape(int a, int b, int c)
{
    const UT_InterruptEscapeHook escape = theEscapeHook.load(std::memory_order_relaxed);
    UT_RecursiveLockScope scope(myMainLock);
    if (myEnabled.load() && escape && myDepth.load() > 0 && !myInterrupted.load())
        myInterrupted.store(escape(this, a, b, c) & 0xFF);
}

// Does nothing when no operation is open, so a stray request cannot interrupt the next operation.
void UT_Interrupt::interrupt()
{
    {
        UT_RecursiveLockScope scope(myMainLock);
        if (myDepth.load(std::memory_order_relaxed) <= 0)
            return;
        myInterrupted.store(1);
        if (myProgressUI)
            myProgressUI->update(true, myProgress.load(std::memory_order_relaxed), myTitleProgress);
        // Sent after the flag is set, so that the text is the one for an interrupted operation.
        // The event number is the same as for opening an outermost operation.
        sendEvent(1, statusText());
    }
    callInterruptCallback();
    UT_OpStatus::notifyInterrupt();
}

float UT_Interrupt::progress() const
{
    return myProgress.load(std::memory_order_relaxed);
}

// --- Settings -------------------------------------------------------------------------------------

void UT_Interrupt::setEnabled(int16_t enabled, bool consoleOutput)
{
    UT_RecursiveLockScope scope(myMainLock);
    myEnabled.store(enabled);
    myConsoleOutput = consoleOutput;
}

// Returns false and leaves the settings alone when protection is asked for while an interrupt is
// already pending; the caller must deal with that interrupt first. wasInterruptible is filled in
// either case. The auxiliary lock is taken before the main one, an order other code needing both
// must keep.
bool UT_Interrupt::setInterruptible(bool interruptible, bool secondFlag, bool* wasInterruptible)
{
    UT_RecursiveLockScope aux(myAuxLock);
    if (wasInterruptible)
        *wasInterruptible = myInterruptible;
    if (!interruptible && myDepth.load() > 0 && checkInterrupted(-1) != 0)
        return false;
    UT_RecursiveLockScope scope(myMainLock);
    myInterruptible = interruptible;
    mySecondFlag = secondFlag;
    if (myProgressUI)
        myProgressUI->interruptibleChanged(interruptible, secondFlag);
    else
        sendEvent(5, nullptr);
    return true;
}

void UT_Interrupt::setTitle(const UT_StringHolder& title)
{
    UT_RecursiveLockScope scope(myMainLock);
    myTitle = title;
    if (myConsoleOutput)
    {
        std::printf("%s\n\r", myTitle.c_str());
        std::fflush(stdout);
    }
    if (myDialogActive.load())
        writeBlock();
}

void UT_Interrupt::setTitleProgress(float fraction)
{
    UT_RecursiveLockScope scope(myMainLock);
    myTitleProgress = fraction;
}

void UT_Interrupt::setName(const char* name)
{
    UT_RecursiveLockScope scope(myMainLock);
    myName = UT_StringHolder(name && *name ? name : "Interrupt");
}

// Also ends stickiness, so later interrupts are cleared again when the outermost operation closes.
void UT_Interrupt::clearInterrupt()
{
    UT_RecursiveLockScope scope(myMainLock);
    myInterrupted.store(0);
    mySticky = false;
}

// The callbacks form a stack of which the last one alone is called; popping it puts the one before
// back in force.
void UT_Interrupt::pushInterruptCallback(InterruptCallback callback)
{
    UT_RecursiveLockScope scope(myMainLock);
    myInterruptCallbacks.append(callback);
}

// Returns how many callbacks remain. Popping an empty stack is allowed and returns 0.
int64_t UT_Interrupt::popInterruptCallback()
{
    UT_RecursiveLockScope scope(myMainLock);
    if (!myInterruptCallbacks.isEmpty())
        myInterruptCallbacks.popBack();
    return myInterruptCallbacks.size();
}

void UT_Interrupt::callInterruptCallback()
{
    // Copied under the lock and called after this scope, so the callback may push or pop callbacks
    // without disturbing the array while it is read.
    InterruptCallback callback = nullptr;
    {
        UT_RecursiveLockScope scope(myMainLock);
        if (!myInterruptCallbacks.isEmpty())
            callback = myInterruptCallbacks.last();
    }
    if (callback)
        callback();
}

// The dialog's own SIGINT handler has precedence: while a dialog is up the handler is just stored,
// and stopDialog installs it later. A null handler removes the current one.
void UT_Interrupt::setSignalHandler(SignalHandler handler)
{
    UT_RecursiveLockScope scope(myMainLock);
    delete myUserSignalSet;
    myUserSignalSet = nullptr;
    myUserSignalHandler = handler;
    if (handler && !myDialogActive.load())
        myUserSignalSet = new UT_SignalHandlerSet(2, UT_SignalCallback(handler));
}

void UT_Interrupt::setPaused(bool paused)
{
    UT_RecursiveLockScope scope(myMainLock);
    // State 2 makes the next pollSteps wait until the state changes. Without a dialog there is no
    // block, and just the waiting flag changes.
    if (unsigned char* shared = block())
        utState(shared).store(paused ? 2 : 0);
    myWaitingForResume.store(paused);
}

void UT_Interrupt::killDialog()
{
    UT_RecursiveLockScope scope(myMainLock);
    if (myDialogActive.load())
        stopDialog();
    else if (myDialogProcess >= 0)
    {
        UTkillProcess(myDialogProcess, false);
        myDialogProcess = -1;
    }
}

void UT_Interrupt::setStatusCallback(StatusCallback callback)
{
    UT_RecursiveLockScope scope(myMainLock);
    myStatusCallback = callback;
}

// The manager does not own the UI and never deletes it: the caller must keep it alive until it is
// replaced or set to null.
void UT_Interrupt::setProgressUI(UT_InterruptProgressUI* ui)
{
    UT_RecursiveLockScope scope(myMainLock);
    myProgressUI = ui;
}

// --- Texts and events -------------------------------------------------------------------------

const char* UT_Interrupt::currentName() const
{
    // Empty text when nothing is open. Otherwise the pointer belongs to the operation's record and
    // holds only until that record is overwritten, so call this with the main lock held.
    const int32_t depth = myDepth.load(std::memory_order_relaxed);
    if (depth <= 0 || depth > myOperations.size())
        return "";
    return myOperations[depth - 1].displayName().c_str();
}

const char* UT_Interrupt::statusText()
{
    // Two buffers take turns, so a returned text survives one further call and is overwritten by
    // the second.
    std::string& text = myStatusTexts[myStatusTurn];
    myStatusTurn ^= 1;
    const char* name = currentName();
    const bool escape = theEscapeHook.load(std::memory_order_relaxed) != nullptr;
    char buffer[64];
    if (myInterrupted.load())
    {
        const time_t now = std::time(nullptr);
        // True for one second in every thirty. However often the text is asked for within that
        // second, the phrase advances once, because the second is remembered.
        if (now % 30 == 1)
        {
            std::lock_guard<std::mutex> guard(thePhraseLock);
            if (now != thePhraseSecond)
            {
                thePhraseSecond = now;
                thePhraseText = thePhrases[thePhrase];
                thePhrase = (thePhrase + 1) % 6;
            }
            text = std::string("Interrupted - ") + thePhraseText;
        }
        else
            text = std::string("Interrupted - waiting for \"") + name + "\" to terminate";
    }
    else if (!(myTitle.length() == 0))
    {
        // The cast cuts off the fraction: 0.425 shows as (42%).
        std::snprintf(buffer, sizeof(buffer), "(%d%%) ", static_cast<int>(myTitleProgress * 100));
        text = std::string(buffer) + myTitle.c_str() + ": " + name + (escape ? " (press Esc to cancel)" : "");
    }
    else if (escape)
        text = std::string(name) + " (press Esc to cancel)";
    else
        text = name;
    return text.c_str();
}

// Event numbers sent from here: 0 all operations closed, 1 outermost opened or interrupted, 2
// nested opened, 3 inner closed, 4 poll, 5 interruptible setting changed. The text is null for 0,
// 4 and 5, so a callback must test it.
void UT_Interrupt::sendEvent(int event, const char* text, int extra)
{
    if (myStatusCallback)
        myStatusCallback(this, event, text, extra);
}

// --- The dialog -----------------------------------------------------------------------------------

unsigned char* UT_Interrupt::block()
{
    // While no dialog is active callers get null instead of causing the shared memory to be
    // created.
    if (!myDialogActive.load())
        return nullptr;
    return static_cast<unsigned char*>(getMemory(true));
}

void UT_Interrupt::writeBlock()
{
    unsigned char* shared = block();
    if (!shared)
        return;
    if ((myTitle.length() == 0))
        utPutText(shared, theTextOffset, currentName());
    else
    {
        std::atomic_ref<int32_t>(*reinterpret_cast<int32_t*>(shared + 12)).store(2);
        utPutText(shared, theTextOffset, currentName());
        utPutText(shared, theTitleOffset, myTitle.c_str());
    }
    utPutFloat(shared, 4, myProgress.load(std::memory_order_relaxed));
    utPutFloat(shared, 8, myTitleProgress);
}

// Expects the main lock to be held. If the program or the shared memory cannot be had, it prints a
// message and returns before any state is linked, so a later poll may try again.
void UT_Interrupt::startDialog()
{
    if (!utOnMainThread())
        return;
    if ((myDialogPath.length() == 0))
    {
        // The path found is kept for this manager, so the search is repeated only while it keeps
        // failing.
        UT_MutableString found;
        if (!UT_SearchPath::get(0)->findFile(theDialogProgram, found))
        {
            std::fprintf(stderr, "UT_Interrupt: Couldn't find %s\n", theDialogProgram);
            return;
        }
        myDialogPath = UT_StringHolder(found.c_str());
    }

    // The process id is the key of the shared memory. The dialog gets the same id as its last
    // argument and can find the block by it.
    setKey(UTgetProcessId());
    unsigned char* shared = static_cast<unsigned char*>(getMemory(true));
    if (!shared)
    {
        std::perror("UT_Interrupt: Couldn't get shared memory");
        return;
    }

    {
        std::lock_guard<std::mutex> guard(theChainLock);
        myPreviousActive = theActiveChain;
        theActiveChain = this;
    }
    delete myDialogSignalSet;
    // From here on SIGINT interrupts the head of the chain, which is why this manager was linked
    // first. The user's own handler is taken out until stopDialog.
    myDialogSignalSet = new UT_SignalHandlerSet(2, UT_SignalCallback(dialogSignalHandler));
    delete myUserSignalSet;
    myUserSignalSet = nullptr;

    // Must come before the process starts: a state of 1 or 2 left in the block would count as a
    // cancel or a pause.
    std::memset(shared, 0, theBlockSize);
    const char* name = currentName();
    utPutText(shared, theTextOffset, *name ? name : "Long Operation");

    std::snprintf(myPidText, sizeof(myPidText), "%d", UTgetProcessId());
    int n = 0;
    // The array holds bare pointers into members (the path, the name, the id text), which outlive
    // this call, and ends with a null.
    myDialogArgs[n++] = myDialogPath.c_str();
    myDialogArgs[n++] = "-foreground";
    if (UT_EnvControl::getInt(ENV_QUILLON_OLD_SPINNER))
        myDialogArgs[n++] = "-o";
    if (!myInterruptible)
        myDialogArgs[n++] = "-i";
    if (!(myTitle.length() == 0))
        myDialogArgs[n++] = "-t";
    myDialogArgs[n++] = myName.c_str();
    myDialogArgs[n++] = myPidText;
    myDialogArgs[n] = nullptr;

    myDialogProcess = UTstartProcess(myDialogArgs, false);
    if (myDialogProcess >= 0 && UT_EnvControl::getInt(ENV_QUILLON_INTERRUPT_DEBUG))
        std::fprintf(stderr, "UT_Interrupt: Server started: %s\n", myDialogPath.c_str());
    // Set last, once the block is filled in; from now on block() hands out the memory.
    myDialogActive.store(1);
}

// Expects the main lock to be held. Signal handling goes back to the user's handler first, then
// the manager leaves the chain, then the process and the memory go.
void UT_Interrupt::stopDialog()
{
    delete myDialogSignalSet;
    myDialogSignalSet = nullptr;
    if (myUserSignalHandler)
    {
        delete myUserSignalSet;
        myUserSignalSet = new UT_SignalHandlerSet(2, UT_SignalCallback(myUserSignalHandler));
    }
    {
        std::lock_guard<std::mutex> guard(theChainLock);
        if (theActiveChain == this)
            theActiveChain = myPreviousActive;
        myPreviousActive = nullptr;
    }
    if (myDialogProcess >= 0)
    {
        UTkillProcess(myDialogProcess, false);
        myDialogProcess = -1;
    }
    // Cleared before the memory is removed, so that block() returns null rather than attaching it
    // again.
    myDialogActive.store(0);
    detachAndRemove();
    myTitle.clear();
    if (myConsoleOutput)
    {
        std::printf("%s\n\r", "");
        std::fflush(stdout);
    }
}

void UT_Interrupt::dialogSignalHandler(int)
{
    UTinterruptSingleton();
    UT_Interrupt* head;
    {
        // The chain lock is released before the head's main lock is taken. startDialog and
        // stopDialog take the two in the other order, so holding both here could deadlock.
        std::lock_guard<std::mutex> guard(theChainLock);
        head = theActiveChain;
    }
    if (!head)
        return;
    {
        UT_RecursiveLockScope scope(head->myMainLock);
        // Registers itself again for the next signal. The test is made under the head's lock
        // because stopDialog deletes the set and nulls the pointer under that lock.
        if (head->myDialogSignalSet)
            head->myDialogSignalSet->setCallback(2, UT_SignalCallback(dialogSignalHandler), 0);
    }
    head->interrupt();
}

// --- Process-wide functions ---------------------------------------------------------------------

UT_Interrupt* UTinterruptSingleton()
{
    UT_Interrupt* interrupt;
    // The guard supplies the existing manager through the last argument; just the caller told to
    // initialise builds one and marks it for publishing.
    UT_OnceInitGuard<UT_Interrupt*> guard(theSingletonLock, theSingleton, interrupt);
    if (guard.needsInit())
    {
        interrupt = new UT_Interrupt;
        guard.setPublish();
    }
    return interrupt;
}

// Takes ownership: the manager passed in is deleted when another replaces it, so it must come from
// new. Passing the current one again changes nothing.
void UTsetInterruptSingleton(UT_Interrupt* interrupt)
{
    UT_Interrupt* previous;
    {
        UT_RecursiveLockScope scope(theSingletonLock);
        previous = theSingleton.exchange(interrupt);
    }
    // Deleted after the lock is released, because the destructor takes further locks and may stop
    // a dialog.
    if (previous != interrupt)
        delete previous;
}

void UTsetInterruptEscapeHook(UT_InterruptEscapeHook hook)
{
    theEscapeHook.store(hook);
}

void UTsetInterruptMemoryHook(UT_InterruptMemoryHook hook)
{
    theMemoryHook.store(hook);
}

// --- UT_InterruptClient -------------------------------------------------------------------------

UT_InterruptClient::UT_InterruptClient(int pid) : UT_SharedMem(static_cast<int64_t>(pid), 0) {}

// Blocks while the state is paused, looking once a second, and then reports whether the state is
// cancelled. Without shared memory the answer is false.
bool UT_InterruptClient::isInterrupted()
{
    unsigned char* shared = static_cast<unsigned char*>(getMemory(true));
    if (!shared)
        return false;
    while (utState(shared).load() == 2)
        UTsleep(1000);
    return utState(shared).load() == 1;
}

// Writes the same float the manager writes from its own progress, so the later write stands.
void UT_InterruptClient::setProgress(float fraction)
{
    if (unsigned char* shared = static_cast<unsigned char*>(getMemory(true)))
        utPutFloat(shared, 4, fraction);
}

void UT_InterruptClient::setTitleProgress(float fraction)
{
    if (unsigned char* shared = static_cast<unsigned char*>(getMemory(true)))
        utPutFloat(shared, 8, fraction);
}

void UT_InterruptClient::setText(const char* text)
{
    if (unsigned char* shared = static_cast<unsigned char*>(getMemory(true)))
        utPutText(shared, theTextOffset, text);
}

// --- Testing ------------------------------------------------------------------------------------

void UT_InterruptTesting::advanceTicker(int ticks)
{
    // Moves the shared count forward without waiting; one tick stands for about 100 ms.
    UT_Interrupt::theTicker.fetch_add(ticks, std::memory_order_relaxed);
}

void UT_InterruptTesting::expireMemoryCheck()
{
    ut_MemoryCheck* check = theMemoryChecks.slotFor(0);
    check->started = true;
    // 63 calls and a last check 1000 ms ago meet both conditions exactly, so this thread's next
    // checkMemory goes straight on to the limit.
    check->calls = 63;
    check->lastCheck = UTmillisecondsSinceStart() - 1000;
}
