/// The library's re-entrant exclusive lock, and the scope objects that hold it for a block.
///
/// `UT_RecursiveSRWLock` guards nearly every process-wide object (caches, the log, the signal
/// list, the environment, the interrupt manager, the server's event loop, the job runner). Its
/// holder may take it again; it is released when every `lock` has its `unlock`:
///
///     UT_RecursiveSRWLock theTableLock;               // a static needs no start-up
///     ...
///     UT_RecursiveLockScope scope(theTableLock);      // unlocks at the end of the block
///
/// Uncontended, `lock` and `unlock` are one atomic operation each, inline; a waiter sleeps in the
/// kernel until the holder lets go. The lock is a plain value object without virtual functions.
#pragma once

#include "UT_ConditionVariable.h"
#include "UT_Futex.h"
#include "UT_ThreadId.h"

#include <atomic>
#include <cassert>
#include <cstdint>

class UT_RecursiveSRWLock
{
public:
    /// A free lock (constant-initialised as a static).
    constexpr UT_RecursiveSRWLock() noexcept = default;
    /// With lockNow the constructing thread holds the lock at once.
    explicit UT_RecursiveSRWLock(bool lockNow)
    {
        if (lockNow)
            lock();
    }
    UT_RecursiveSRWLock(const UT_RecursiveSRWLock &) = delete;
    UT_RecursiveSRWLock &operator=(const UT_RecursiveSRWLock &) = delete;

    /// Takes the lock, waiting for another holder; the holder only counts one level more.
    void lock()
    {
        const int32_t self = UTgetCurrentThreadId();
        if (myOwner.load(std::memory_order_relaxed) != self)
        {
            uint32_t expected = theFree;
            if (!myWord.compare_exchange_strong(expected, theHeld, std::memory_order_acquire,
                                                std::memory_order_relaxed))
                lockContended();
            myOwner.store(self, std::memory_order_relaxed);
        }
        ++myCount;
    }

    /// Takes the lock without waiting: false when another thread holds it. The holder always succeeds.
    bool tryLock()
    {
        const int32_t self = UTgetCurrentThreadId();
        if (myOwner.load(std::memory_order_relaxed) != self)
        {
            uint32_t expected = theFree;
            if (myWord.load(std::memory_order_relaxed) != theFree ||
                !myWord.compare_exchange_strong(expected, theHeld, std::memory_order_acquire,
                                                std::memory_order_relaxed))
                return false;
            myOwner.store(self, std::memory_order_relaxed);
        }
        ++myCount;
        return true;
    }

    /// Retries `tryLock` without pause while the time-out is greater than the time spent; so a
    /// time-out of 0 or less fails without trying, even on a free lock.
    bool timedLock(int milliseconds);

    /// Releases one level; the last one frees the lock. Only the holder calls it.
    void unlock()
    {
        assert(myCount > 0 && "unlock of a lock that is not held");
        if (--myCount > 0)
            return;
        myOwner.store(0, std::memory_order_relaxed);
        if (myWord.exchange(theFree, std::memory_order_release) == theHeldWithSleepers)
            UTfutexWake(myWord, 1);
    }

    /// In the child of a fork made while the calling thread held the lock: the child's thread
    /// runs under an id of its own, so it becomes the holder, at the same depth; then one level
    /// is released as by `unlock`. The child must have forgotten its parent's thread id first.
    void unlockInForkedChild()
    {
        assert(myCount > 0 && "unlock of a lock that is not held");
        myOwner.store(UTgetCurrentThreadId(), std::memory_order_relaxed);
        unlock();
    }

    /// In the child of a fork: a lock that a thread the child does not have may hold is made
    /// free, as if newly constructed. Only for a lock whose data that thread left whole.
    void makeFreeInForkedChild()
    {
        myCount = 0;
        myOwner.store(0, std::memory_order_relaxed);
        myWord.store(theFree, std::memory_order_relaxed);
    }

    /// True only while another thread holds the lock; false when it is free or the caller holds it.
    /// Leaves the lock as it found it.
    bool isHeldByOther()
    {
        if (!tryLock())
            return true;
        unlock();
        return false;
    }

    /// Releases every level the caller holds, sleeps on the condition until woken, then holds the
    /// lock again at the same depth. The caller must hold the lock and re-test its predicate.
    void waitForCondition(UT_ConditionVariable &condition);

    /// The object's own size when inclusive, else 0: the lock owns no other memory.
    int64_t memoryBytes(bool inclusive) const { return inclusive ? static_cast<int64_t>(sizeof(*this)) : 0; }

private:
    static constexpr uint32_t theFree = 0;
    static constexpr uint32_t theHeld = 1;
    static constexpr uint32_t theHeldWithSleepers = 2;

    /// Sleeps until the word is free and takes it. Out of line: only runs under contention.
    void lockContended();

    /// The exclusive lock: theFree, theHeld or theHeldWithSleepers.
    std::atomic<uint32_t> myWord{theFree};
    /// Thread id of the holder, 0 when free. Written only by the holder; other threads only
    /// compare it with their own id, so relaxed access is enough.
    std::atomic<int32_t> myOwner{0};
    /// Recursion depth of the holder, 0 when free; only the holder touches it.
    int32_t myCount = 0;
};

/// Holds a lock for a block: takes it at construction and always releases it at the end.
class UT_RecursiveLockScope
{
public:
    explicit UT_RecursiveLockScope(UT_RecursiveSRWLock &lock) : myLock(&lock) { lock.lock(); }
    ~UT_RecursiveLockScope() { myLock->unlock(); }
    UT_RecursiveLockScope(const UT_RecursiveLockScope &) = delete;
    UT_RecursiveLockScope &operator=(const UT_RecursiveLockScope &) = delete;

private:
    UT_RecursiveSRWLock *myLock;
};

/// Holds a lock, when one is given, until `release` or the end of the block.
class UT_RecursiveLockHolder
{
public:
    /// Takes the lock unless it is null.
    explicit UT_RecursiveLockHolder(UT_RecursiveSRWLock *lock) : myLock(lock)
    {
        if (myLock)
            myLock->lock();
    }
    ~UT_RecursiveLockHolder() { release(); }
    UT_RecursiveLockHolder(const UT_RecursiveLockHolder &) = delete;
    UT_RecursiveLockHolder &operator=(const UT_RecursiveLockHolder &) = delete;

    /// Releases the lock early; later releases and the end of the block do nothing.
    void release()
    {
        if (myHeld && myLock)
            myLock->unlock();
        myHeld = false;
    }

private:
    UT_RecursiveSRWLock *myLock;
    bool myHeld = true;
};
