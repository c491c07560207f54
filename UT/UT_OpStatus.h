/// The process-wide status record of the current operation.
///
/// It holds a state number, a current value moving through a cyclic range, the running total of
/// the value's advances, listeners told of every change, conditions that can be tested
/// together, and the interrupt hook that the interrupt manager calls whenever it sees an
/// interruption:
///
///     UTopStatus()->addListener(onChange, myData);    // onChange(data, state, old, new)
///     UTopStatus()->setValue(42.0);                   // advances the total, tells listeners
///
/// The record is created by the library's start-up and lives for the whole process, so that
/// code running during exit still finds it. Its operations are serialised by a re-entrant
/// lock, so a listener or condition may call back into the record.
#pragma once

#include "UT_Array.h"
#include "UT_RecursiveSRWLock.h"

#include <cstdint>

class UT_OpStatus
{
public:
    using Listener = void (*)(void* data, int state, double oldValue, double newValue);
    using Condition = uint8_t (*)(void* data);
    using InterruptHook = void (*)(void* data);

    UT_OpStatus() = default;
    ~UT_OpStatus();
    UT_OpStatus(const UT_OpStatus&) = delete;
    UT_OpStatus& operator=(const UT_OpStatus&) = delete;

    /// Stores the state. 4 also sets the state-four flag and calls every listener with
    /// (data, 4, current, current); 1 is counted; other values are only stored.
    void setState(int state);
    /// Moves the current value to x: the advance is x - current, or, when the value wrapped
    /// around the range, (x - rangeStart) + (rangeEnd - current) + 1; the total grows by the
    /// advance rounded to an integer; a value that does not round to 1 clears the state-four
    /// flag; listeners hear (data, state, old, x) unless the advance is exactly 0.
    void setValue(double x);
    /// Sets the cyclic range the value moves through.
    void setRange(double start, double end);

    /// Adds a listener (data, function) unless that pair is there; removes the pair.
    void addListener(Listener function, void* data);
    void removeListener(Listener function, void* data);
    /// The same for the conditions.
    void addCondition(Condition function, void* data);
    void removeCondition(Condition function, void* data);
    /// Calls the conditions in order: false at the first one that returns 0, else true.
    bool allConditionsHold();

    void clearTotal();

    int state() const { return myState; }
    double current() const { return myCurrent; }
    int32_t total() const { return myTotal; }
    bool stateFourFlag() const { return myStateFourFlag; }
    int32_t stateOneCount() const { return myStateOneCount; }

    /// Calls the process-wide interrupt hook with its data, when one is set.
    static void notifyInterrupt();

private:
    struct ListenerRecord
    {
        Listener function;
        void* data;
    };
    struct ConditionRecord
    {
        Condition function;
        void* data;
    };

    /// Calls every listener; the caller holds the lock.
    void notify(int state, double oldValue, double newValue);

    UT_RecursiveSRWLock myLock;
    int32_t myState = 1;
    double myRangeStart = 0;
    double myRangeEnd = 0;
    double myCurrent = 1.0;
    int32_t myTotal = 0;
    bool myStateFourFlag = false;
    UT_Array<ListenerRecord*> myListeners;
    UT_Array<ConditionRecord> myConditions;
    int32_t myStateOneCount = 0;
};

/// The process's record, made on first use (the library's start-up makes it before main).
UT_OpStatus* UTopStatus();

/// Stores the process-wide interrupt hook (null for none) and its data.
void UTsetOpStatusInterruptHook(UT_OpStatus::InterruptHook hook, void* data);
