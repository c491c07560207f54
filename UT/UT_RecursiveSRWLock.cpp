#include "UT_RecursiveSRWLock.h"

#include "UT_ElapsedTimer.h"

void UT_RecursiveSRWLock::lockContended()
{
    // Sleep at once: a brief spin first was measured to cost more than it saves. The word is
    // marked as having sleepers, so that the releasing thread wakes one.
    while (myWord.exchange(theHeldWithSleepers, std::memory_order_acquire) != theFree)
        UTfutexWait(myWord, theHeldWithSleepers);
}

bool UT_RecursiveSRWLock::timedLock(int milliseconds)
{
    const double timeout = milliseconds / 1000.0;
    UT_ElapsedTimer watch;
    watch.start();
    while (timeout > watch.elapsed())
    {
        if (tryLock())
            return true;
    }
    return false;
}

void UT_RecursiveSRWLock::waitForCondition(UT_ConditionVariable &condition)
{
    assert(myCount > 0 && myOwner.load(std::memory_order_relaxed) == UTgetCurrentThreadId());
    const int32_t depth = myCount;

    // Read the sequence while still holding the lock: a wake after the release below moves it on,
    // and the sleep then returns at once instead of missing the wake.
    condition.myWaiters.fetch_add(1, std::memory_order_seq_cst);
    const uint32_t sequence = condition.mySequence.load(std::memory_order_seq_cst);

    myCount = 0;
    myOwner.store(0, std::memory_order_relaxed);
    if (myWord.exchange(theFree, std::memory_order_release) == theHeldWithSleepers)
        UTfutexWake(myWord, 1);

    UTfutexWait(condition.mySequence, sequence);
    condition.myWaiters.fetch_sub(1, std::memory_order_relaxed);

    // Other woken waiters may queue on the word: take it as one that may have sleepers.
    lockContended();
    myOwner.store(UTgetCurrentThreadId(), std::memory_order_relaxed);
    myCount = depth;
}
