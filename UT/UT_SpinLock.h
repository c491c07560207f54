/// Busy-waiting locks with a fixed backoff, for locks held a few instructions at a time.
///
/// `UT_SpinLockT` has two switches: recursive (the holder may take it again; it records the owner
/// and depth) and counting (a statistics word counts failed attempts). Its four kinds:
///
///     UT_RecursiveCountingSpinLock   lock word, owner, depth, statistics   (16 bytes)
///     UT_RecursiveSpinLock           lock word, owner, depth               (12 bytes)
///     UT_CountingSpinLock            lock word, statistics                 (8 bytes)
///     UT_SpinLock                    lock word                             (4 bytes)
///
/// `UT_SpinLock` is exactly its lock word (0 free, 1 held), so it can live in memory shared
/// between processes. The spin locks never sleep in the kernel: after ten rounds of backoff
/// every further attempt first gives up the processor.
///
/// The statistics word: bit 0 is set at construction (`clearFresh` clears it), bit 1 is the
/// caller's flag (`setUserFlag`), bits 2 to 31 count failed attempts (4 per attempt).
#pragma once

#include "UT_ThreadId.h"

#include <atomic>
#include <cstdint>
#include <type_traits>

/// Gives up the processor: to another ready thread with switchThread, else for the rest of the
/// time slice. Both yield to the scheduler on Linux.
void UTyieldThread(bool switchThread);

/// The processor's spin-wait hint (pause), for busy loops.
inline void UTpauseProcessor()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

/// The owner and depth of a recursive spin lock. Atomic so that `isLocked` may read them anywhere.
struct UT_SpinLockOwner
{
    std::atomic<int32_t> myOwner{0};
    std::atomic<int32_t> myCount{0};
};
struct UT_SpinLockNoOwner
{
};

/// The statistics word of a counting spin lock.
struct UT_SpinLockStatistics
{
    std::atomic<uint32_t> myWord{1};
};
struct UT_SpinLockNoStatistics
{
};

template <bool RECURSIVE, bool COUNTING>
class UT_SpinLockT
{
public:
    constexpr explicit UT_SpinLockT(bool initiallyLocked = false) noexcept : myLock(initiallyLocked ? 1 : 0) {}
    UT_SpinLockT(const UT_SpinLockT &) = delete;
    UT_SpinLockT &operator=(const UT_SpinLockT &) = delete;

    /// Takes the lock, spinning with backoff while another thread holds it.
    void lock()
    {
        if (!attempt())
            lockContended();
    }
    /// `lock`, then true.
    bool lockReport()
    {
        lock();
        return true;
    }
    /// Tries at least once, then with backoff while the time-out is greater than the time spent;
    /// a time-out of 0 succeeds on a free lock.
    bool timedLock(int milliseconds);
    /// One attempt; a failure counts as contention.
    bool tryLock()
    {
        if (attempt())
            return true;
        countFailure();
        return false;
    }

    /// Releases the lock (a recursive holder: one level).
    void unlock()
    {
        if constexpr (RECURSIVE)
        {
            const int32_t count = myOwner.myCount.load(std::memory_order_relaxed) - 1;
            myOwner.myCount.store(count, std::memory_order_relaxed);
            if (count != 0)
                return;
            myOwner.myOwner.store(0, std::memory_order_relaxed);
        }
        myLock.store(0, std::memory_order_release);
    }

    /// Recursive kinds: the depth is not 0; the others: the lock word is set.
    bool isLocked() const
    {
        if constexpr (RECURSIVE)
            return myOwner.myCount.load(std::memory_order_relaxed) != 0;
        return myLock.load(std::memory_order_relaxed) != 0;
    }

    /// Failed attempts so far (counting kinds; the others report 0).
    uint32_t contentionCount() const
    {
        if constexpr (COUNTING)
            return myStatistics.myWord.load(std::memory_order_relaxed) >> 2;
        return 0;
    }
    /// Clears the fresh bit (counting kinds).
    void clearFresh()
    {
        if constexpr (COUNTING)
            myStatistics.myWord.fetch_and(~1u, std::memory_order_relaxed);
    }
    /// Sets or clears the caller's flag bit (counting kinds).
    void setUserFlag(bool on)
    {
        if constexpr (COUNTING)
        {
            if (on)
                myStatistics.myWord.fetch_or(2u, std::memory_order_relaxed);
            else
                myStatistics.myWord.fetch_and(~2u, std::memory_order_relaxed);
        }
    }

    /// The object's own size when inclusive, else 0.
    int64_t memoryBytes(bool inclusive) const { return inclusive ? static_cast<int64_t>(sizeof(*this)) : 0; }

private:
    /// Exchanges the lock word with 1: true when it was free, or (recursive) when the caller holds it.
    /// The exchange is a full barrier (on x86 the same instruction as an acquiring one).
    bool attempt()
    {
        if (myLock.exchange(1, std::memory_order_seq_cst) == 0)
        {
            if constexpr (RECURSIVE)
            {
                myOwner.myOwner.store(UTgetCurrentThreadId(), std::memory_order_relaxed);
                myOwner.myCount.store(myOwner.myCount.load(std::memory_order_relaxed) + 1,
                                      std::memory_order_relaxed);
            }
            return true;
        }
        if constexpr (RECURSIVE)
        {
            // Re-entry: the exchange wrote 1 over 1.
            if (myOwner.myOwner.load(std::memory_order_relaxed) == UTgetCurrentThreadId())
            {
                myOwner.myCount.store(myOwner.myCount.load(std::memory_order_relaxed) + 1,
                                      std::memory_order_relaxed);
                return true;
            }
        }
        return false;
    }

    void countFailure()
    {
        if constexpr (COUNTING)
            myStatistics.myWord.fetch_add(4, std::memory_order_relaxed);
    }

    /// The backoff loop after a failed first attempt. Out of line: only runs under contention.
    void lockContended();

    std::atomic<int32_t> myLock;
    [[no_unique_address]] std::conditional_t<RECURSIVE, UT_SpinLockOwner, UT_SpinLockNoOwner> myOwner;
    [[no_unique_address]] std::conditional_t<COUNTING, UT_SpinLockStatistics, UT_SpinLockNoStatistics> myStatistics;
};

using UT_RecursiveCountingSpinLock = UT_SpinLockT<true, true>;
using UT_RecursiveSpinLock = UT_SpinLockT<true, false>;
using UT_CountingSpinLock = UT_SpinLockT<false, true>;
using UT_SpinLock = UT_SpinLockT<false, false>;

static_assert(sizeof(UT_RecursiveCountingSpinLock) == 16 && sizeof(UT_RecursiveSpinLock) == 12 &&
              sizeof(UT_CountingSpinLock) == 8 && sizeof(UT_SpinLock) == 4);

extern template class UT_SpinLockT<true, true>;
extern template class UT_SpinLockT<true, false>;
extern template class UT_SpinLockT<false, true>;
extern template class UT_SpinLockT<false, false>;
