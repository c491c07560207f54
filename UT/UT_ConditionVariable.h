/// A condition variable for `UT_RecursiveSRWLock::waitForCondition`.
///
/// A thread that holds the lock waits with `lock.waitForCondition(condition)`, which releases
/// every recursion level of the lock while it sleeps; another thread changes the predicate under
/// the lock and wakes it. Wake-ups may be spurious, so the waiter re-tests its predicate:
///
///     lock.lock();
///     while (!eventsPending)
///         lock.waitForCondition(condition);
///     ...                                  // elsewhere: lock; eventsPending = true;
///     lock.unlock();                       //            condition.wakeOne(); unlock
///
/// A plain value object: it may live in other objects or as a static, and needs no clean-up.
#pragma once

#include "UT_Futex.h"

#include <atomic>
#include <cstdint>

class UT_ConditionVariable
{
public:
    constexpr UT_ConditionVariable() = default;
    UT_ConditionVariable(const UT_ConditionVariable &) = delete;
    UT_ConditionVariable &operator=(const UT_ConditionVariable &) = delete;

    /// Wakes at least one waiting thread, if any waits.
    void wakeOne() { wake(1); }
    /// Wakes every waiting thread.
    void wakeAll() { wake(INT32_MAX); }

private:
    friend class UT_RecursiveSRWLock;

    void wake(int count)
    {
        // A waiter counts itself before it reads the sequence, so a wake that finds no
        // waiter cannot miss one that is about to sleep: that one sees the new sequence.
        mySequence.fetch_add(1, std::memory_order_seq_cst);
        if (myWaiters.load(std::memory_order_seq_cst) != 0)
            UTfutexWake(mySequence, count);
    }

    /// Changes on every wake; sleepers wait for it to move on from the value they read.
    std::atomic<uint32_t> mySequence{0};
    /// Threads between counting themselves in and waking up.
    std::atomic<uint32_t> myWaiters{0};
};
