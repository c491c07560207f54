/// The shape of every lazily built process-wide object: double-checked creation under a lock.
///
/// The guard reads the published value; only while it is still empty does it take the lock and
/// read it again. The caller then builds the value and asks for it to be published; the guard's
/// end publishes it (a release store, so that everything built before is visible to readers)
/// and unlocks. Readers of the global read it without the lock, with an acquire load.
///
///     static UT_RecursiveSRWLock theTableLock;
///     static std::atomic<Table *> theTable{nullptr};
///
///     Table *table;
///     UT_OnceInitGuard<Table *> guard(theTableLock, theTable, table);
///     if (guard.needsInit())
///     {
///         table = new Table;
///         guard.setPublish();
///     }
///     return table;
///
/// T is a pointer or a flag; its value-initialised form (null, false) means "not built yet".
#pragma once

#include "UT_RecursiveSRWLock.h"

#include <atomic>

template <typename T>
class UT_OnceInitGuard
{
public:
    /// Reads destination into value; while it is empty, takes the lock and reads it again.
    UT_OnceInitGuard(UT_RecursiveSRWLock &lock, std::atomic<T> &destination, T &value)
        : myLock(&lock), myDestination(&destination), myValue(&value)
    {
        value = destination.load(std::memory_order_acquire);
        if (value != T{})
            return;
        lock.lock();
        myLocked = true;
        value = destination.load(std::memory_order_acquire);
    }

    /// Publishes the value when asked to, then unlocks (only when the lock was taken).
    ~UT_OnceInitGuard()
    {
        if (!myLocked)
            return;
        if (myPublish)
            myDestination->store(*myValue, std::memory_order_release);
        myLock->unlock();
    }

    UT_OnceInitGuard(const UT_OnceInitGuard &) = delete;
    UT_OnceInitGuard &operator=(const UT_OnceInitGuard &) = delete;

    /// True when nothing is published yet: the caller holds the lock and must build the value.
    bool needsInit() const { return myLocked && *myValue == T{}; }

    /// Publish the value at the end of the guard's scope (only meaningful while it holds the lock).
    void setPublish(bool publish = true) { myPublish = publish; }

private:
    UT_RecursiveSRWLock *myLock;
    std::atomic<T> *myDestination;
    T *myValue;
    bool myPublish = false;
    bool myLocked = false;
};
