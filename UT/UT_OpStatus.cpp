/*
 * Keeps one process-wide record of a state number and a moving value, and calls registered
 * functions when they change. State and value changes run under the record's re-entrant lock and
 * reach listeners through notify, on the calling thread and with that lock still held. The
 * interrupt hook stands apart from the record, in globals with a lock of their own, so raising an
 * interrupt never waits for a running listener.
 */
#include "UT_OpStatus.h"

#include "UT_OnceInitGuard.h"

#include <cstdint>

namespace
{
UT_RecursiveSRWLock theInstanceLock;
std::atomic<UT_OpStatus*> theInstance{nullptr};

UT_RecursiveSRWLock theHookLock;
UT_OpStatus::InterruptHook theHook = nullptr;
void* theHookData = nullptr;

/// (int)(value + 0.5), saturating instead of overflowing; not-a-number gives 0.
int32_t utRound(double value)
{
    const double shifted = value + 0.5;
    // Only not-a-number differs from itself. It must be caught here because both range tests below
    // are false for it, and converting it to an integer is undefined.
    if (!(shifted == shifted))
        return 0;
    if (shifted >= 2147483647.0)
        return INT32_MAX;
    if (shifted <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(shifted);
}
} // namespace

UT_OpStatus::~UT_OpStatus()
{
    for (ListenerRecord* record : myListeners)
        delete record;
}

void UT_OpStatus::setState(int state)
{
    UT_RecursiveLockScope scope(myLock);
    myState = state;
    if (state == 4)
    {
        myStateFourFlag = true;
        notify(4, myCurrent, myCurrent);
    }
    else if (state == 1)
        ++myStateOneCount;
}

void UT_OpStatus::setValue(double x)
{
    UT_RecursiveLockScope scope(myLock);
    const double old = myCurrent;
    double delta = x - old;
    // A backward step counts as a wrap, with both range ends included: in a range of 1 to 240,
    // going from 238 to 3 gives (3 - 1) + (240 - 238) + 1 = 5.
    if (delta < 0)
        delta = (x - myRangeStart) + (myRangeEnd - old) + 1;
    myCurrent = x;
    // Adding as unsigned makes an overflowing total wrap around, where signed overflow would be
    // undefined.
    myTotal = static_cast<int32_t>(static_cast<uint32_t>(myTotal) + static_cast<uint32_t>(utRound(delta)));
    // Runs before the zero-advance return and before notify, so listeners already see the updated
    // flag. Values from 0.5 up to but not including 1.5 round to 1 and keep it.
    if (myStateFourFlag && utRound(x) != 1)
        myStateFourFlag = false;
    if (delta == 0)
        return;
    notify(myState, old, x);
}

void UT_OpStatus::setRange(double start, double end)
{
    UT_RecursiveLockScope scope(myLock);
    myRangeStart = start;
    myRangeEnd = end;
}

void UT_OpStatus::notify(int state, double oldValue, double newValue)
{
    // By index: a listener may add or remove listeners.
    for (int64_t i = 0; i < myListeners.size(); ++i)
    {
        // Copied because the listener may remove itself, which deletes the record during the call.
        const ListenerRecord record = *myListeners[i];
        record.function(record.data, state, oldValue, newValue);
    }
}

void UT_OpStatus::addListener(Listener function, void* data)
{
    UT_RecursiveLockScope scope(myLock);
    for (const ListenerRecord* record : myListeners)
        if (record->function == function && record->data == data)
            return;
    myListeners.append(new ListenerRecord{function, data});
}

void UT_OpStatus::removeListener(Listener function, void* data)
{
    UT_RecursiveLockScope scope(myLock);
    for (int64_t i = 0; i < myListeners.size(); ++i)
    {
        if (myListeners[i]->function == function && myListeners[i]->data == data)
        {
            delete myListeners[i];
            myListeners.removeAt(i);
            return;
        }
    }
}

void UT_OpStatus::addCondition(Condition function, void* data)
{
    UT_RecursiveLockScope scope(myLock);
    for (const ConditionRecord& record : myConditions)
        if (record.function == function && record.data == data)
            return;
    myConditions.append(ConditionRecord{function, data});
}

void UT_OpStatus::removeCondition(Condition function, void* data)
{
    UT_RecursiveLockScope scope(myLock);
    for (int64_t i = 0; i < myConditions.size(); ++i)
    {
        if (myConditions[i].function == function && myConditions[i].data == data)
        {
            myConditions.removeAt(i);
            return;
        }
    }
}

bool UT_OpStatus::allConditionsHold()
{
    UT_RecursiveLockScope scope(myLock);
    for (int64_t i = 0; i < myConditions.size(); ++i)
    {
        const ConditionRecord record = myConditions[i];
        // With no conditions the loop never runs and the result is true.
        if (record.function(record.data) == 0)
            return false;
    }
    return true;
}

void UT_OpStatus::clearTotal()
{
    UT_RecursiveLockScope scope(myLock);
    myTotal = 0;
}

void UT_OpStatus::notifyInterrupt()
{
    InterruptHook hook;
    void* data;
    {
        UT_RecursiveLockScope scope(theHookLock);
        hook = theHook;
        data = theHookData;
    }
    // Called after unlocking, so a hook just replaced by another thread may still run with its old
    // data.
    if (hook)
        hook(data);
}

UT_OpStatus* UTopStatus()
{
    UT_OpStatus* status;
    UT_OnceInitGuard<UT_OpStatus*> guard(theInstanceLock, theInstance, status);
    if (guard.needsInit())
    {
        // If this throws, nothing is published and the guard unlocks, so a later call tries again.
        status = new UT_OpStatus;
        guard.setPublish();
    }
    return status;
}

void UTsetOpStatusInterruptHook(UT_OpStatus::InterruptHook hook, void* data)
{
    UT_RecursiveLockScope scope(theHookLock);
    theHook = hook;
    theHookData = data;
}
