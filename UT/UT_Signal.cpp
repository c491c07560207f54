#include "UT_Signal.h"

#include "UT_Console.h"
#include "UT_EnvControl.h"
#include "UT_Exit.h"
#include "UT_RecursiveSRWLock.h"
#include "UT_SignalPlatform.h"

#include <atomic>
#include <cstring>
#include <vector>

namespace
{
/// Guards the set list, the install counts and the ever-installed flags.
UT_RecursiveSRWLock theSignalLock;
/// The newest set. The fault handler walks the list from here without the lock.
std::atomic<UT_SignalHandlerSet*> theNewestSet{nullptr};
/// The number of sets holding a callback, per signal.
int32_t theInstallCounts[UT_SignalHandlerSet::theSlotCount] = {};
bool theEverInstalled[UT_SignalHandlerSet::theSlotCount] = {};
/// True while the dispatcher is routed to the signal; read by the signal thread and handlers.
std::atomic<bool> theArmed[UT_SignalHandlerSet::theSlotCount] = {};
std::atomic<bool> theKeepRunning{false};

const UT_SignalCallback theEmptyCallback;

/// Every accepted signal from 1 to 31: what a single signal number of 0 or less installs.
constexpr int theAllSignals[] = {1, 2, 3, 4, 6, 8, 11, 13, 15, 16, 17, 21, 22};

bool utInRange(int signal)
{
    return signal >= 1 && signal < UT_SignalHandlerSet::theSlotCount;
}
} // namespace

// --- UT_SignalCallback ---------------------------------------------------------------------------

void UT_SignalCallback::call(int signal, const UT_SignalException* exceptionInfo) const
{
    if (!isSet() || isRuntimeMarker())
        return;
    switch (myKind)
    {
    case KIND_NUMBER:
        reinterpret_cast<NumberFunction>(myFunction)(signal);
        return;
    case KIND_INFO:
    {
        const UT_SignalInfo info = {signal, exceptionInfo, 1};
        reinterpret_cast<InfoFunction>(myFunction)(&info);
        return;
    }
    case KIND_PLAIN:
        myFunction();
        return;
    }
}

// --- UT_SignalHandlerSet -------------------------------------------------------------------------

UT_SignalHandlerSet::UT_SignalHandlerSet(const int* signals, int count, const UT_SignalCallback& callback,
                                         uint8_t stop)
{
    install(signals, count, callback, stop);
}

UT_SignalHandlerSet::UT_SignalHandlerSet(int signal, const UT_SignalCallback& callback, uint8_t stop)
{
    if (signal <= 0)
        install(theAllSignals, static_cast<int>(std::size(theAllSignals)), callback, stop);
    else
        install(&signal, 1, callback, stop);
}

UT_SignalHandlerSet::~UT_SignalHandlerSet()
{
    UT_RecursiveLockScope scope(theSignalLock);
    if (myOlder)
        myOlder->myNewer = myNewer;
    if (myNewer)
        myNewer->myOlder = myOlder;
    else
        theNewestSet.store(myOlder);
    for (int signal = 1; signal < theSlotCount; ++signal)
        if (myCallbacks[signal].isSet())
            --theInstallCounts[signal];
    updateDispatch();
}

void UT_SignalHandlerSet::install(const int* signals, int count, const UT_SignalCallback& callback, uint8_t stop)
{
    UT_RecursiveLockScope scope(theSignalLock);
    UT_SignalHandlerSet* older = theNewestSet.load();
    myOlder = older;
    if (older)
        older->myNewer = this;
    std::memset(myStop, 0, sizeof(myStop));
    for (int i = 0; i < count; ++i)
        if (isAccepted(signals[i]))
            store(signals[i], callback, stop);
    theNewestSet.store(this);
    updateDispatch();
}

void UT_SignalHandlerSet::store(int signal, const UT_SignalCallback& callback, uint8_t stop)
{
    // A slot counts once whatever it held before, so a signal listed twice is counted once
    // and the destructor's drop matches.
    if (myCallbacks[signal].isSet())
        --theInstallCounts[signal];
    theEverInstalled[signal] = true;
    if (callback.isSet())
        ++theInstallCounts[signal];
    myCallbacks[signal] = callback;
    myStop[signal] = stop;
}

void UT_SignalHandlerSet::setCallback(int signal, const UT_SignalCallback& callback, uint8_t stop)
{
    if (!isAccepted(signal))
        return;
    UT_RecursiveLockScope scope(theSignalLock);
    store(signal, callback, stop);
}

const UT_SignalCallback& UT_SignalHandlerSet::callback(int signal) const
{
    return utInRange(signal) ? myCallbacks[signal] : theEmptyCallback;
}

void UT_SignalHandlerSet::updateDispatch()
{
    UT_RecursiveLockScope scope(theSignalLock);
    for (int signal = 1; signal < theSlotCount; ++signal)
    {
        const bool armed = theArmed[signal].load();
        if (theInstallCounts[signal] != 0 && !armed)
        {
            theArmed[signal].store(true);
            UTarmSignalDispatch(signal);
        }
        else if (theInstallCounts[signal] == 0 && theEverInstalled[signal] && armed)
        {
            theArmed[signal].store(false);
            UTdisarmSignalDispatch(signal);
        }
    }
}

void UT_SignalHandlerSet::dispatch(int signal, const UT_SignalException* exceptionInfo, bool canResume)
{
    if (!utInRange(signal))
        return;
    const bool fatal = !canResume || (!theKeepRunning.load() && isFatal(signal));
    UTresetSignalAction(signal);

    if (UTisInFaultHandler())
    {
        // Inside a fault handler nothing may lock: walk the list as it stands.
        for (const UT_SignalHandlerSet* set = theNewestSet.load(); set; set = set->myOlder)
        {
            const UT_SignalCallback& callback = set->myCallbacks[signal];
            if (!callback.isSet() || callback.isRuntimeMarker())
                continue;
            callback.call(signal, exceptionInfo);
            if (set->myStop[signal])
                break;
        }
    }
    else
    {
        // Ordinary code: take the callbacks under the lock, so that no set can go away while it
        // is read, and call them after it is released, so that they may install and remove
        // sets themselves.
        std::vector<UT_SignalCallback> callbacks;
        {
            UT_RecursiveLockScope scope(theSignalLock);
            for (const UT_SignalHandlerSet* set = theNewestSet.load(); set; set = set->myOlder)
            {
                const UT_SignalCallback& callback = set->myCallbacks[signal];
                if (!callback.isSet() || callback.isRuntimeMarker())
                    continue;
                callbacks.push_back(callback);
                if (set->myStop[signal])
                    break;
            }
        }
        for (const UT_SignalCallback& callback : callbacks)
            callback.call(signal, exceptionInfo);
    }

    if (fatal)
    {
        UTsetConsoleKeepOpen(false);
        if (UT_EnvControl::getInt(ENV_QUILLON_COREDUMP))
        {
            UTtakeSignalAction(signal);
            return;
        }
        UTexitOnSignal(signal);
    }
    // A callback may have removed the last set for the signal: route it again only while it is
    // still armed.
    if (theArmed[signal].load())
        UTrerouteSignal(signal);
}

void UT_SignalHandlerSet::dropInstallCount(int signal)
{
    if (!utInRange(signal))
        return;
    UT_RecursiveLockScope scope(theSignalLock);
    --theInstallCounts[signal];
}

int32_t UT_SignalHandlerSet::installCount(int signal)
{
    if (!utInRange(signal))
        return 0;
    UT_RecursiveLockScope scope(theSignalLock);
    return theInstallCounts[signal];
}

bool UT_SignalHandlerSet::isArmed(int signal)
{
    return utInRange(signal) && theArmed[signal].load();
}

bool UT_SignalHandlerSet::isAccepted(int signal)
{
    if (!utInRange(signal))
        return false;
    switch (signal)
    {
    case 5: case 7: case 9: case 10: case 12: case 14: case 18: case 19: case 20:
        return false;
    default:
        return signal < 23 || signal > 32;
    }
}

bool UT_SignalHandlerSet::isFatal(int signal)
{
    switch (signal)
    {
    case 3: case 4: case 7: case 10: case 11: case 15:
        return true;
    default:
        return false;
    }
}

void UTsetSignalKeepRunning(bool flag)
{
    theKeepRunning.store(flag);
}
