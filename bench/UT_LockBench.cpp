// Lock and unlock costs of the library's locks against the standard library's.
//
// The uncontended recursive lock is the common case: every process-wide object takes one.

#include <UT/UT_Clock.h>
#include <UT/UT_RecursiveSRWLock.h>
#include <UT/UT_SpinLock.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <mutex>

namespace
{
template <typename LOCK>
void utLockUnlock(LOCK &lock)
{
    lock.lock();
    benchmark::ClobberMemory();
    lock.unlock();
}

/// A free lock taken and released by one thread.
template <typename LOCK>
void BM_LockUnlock(benchmark::State &state)
{
    LOCK lock;
    for (auto _ : state)
        utLockUnlock(lock);
}
BENCHMARK_TEMPLATE(BM_LockUnlock, UT_RecursiveSRWLock);
BENCHMARK_TEMPLATE(BM_LockUnlock, std::recursive_mutex);
BENCHMARK_TEMPLATE(BM_LockUnlock, std::mutex);
BENCHMARK_TEMPLATE(BM_LockUnlock, UT_SpinLock);

/// Re-entry by the holder: the inner level of a lock already held.
template <typename LOCK>
void BM_Reentry(benchmark::State &state)
{
    LOCK lock;
    lock.lock();
    for (auto _ : state)
        utLockUnlock(lock);
    lock.unlock();
}
BENCHMARK_TEMPLATE(BM_Reentry, UT_RecursiveSRWLock);
BENCHMARK_TEMPLATE(BM_Reentry, std::recursive_mutex);

/// Short critical sections from several threads on one lock.
template <typename LOCK>
void BM_Contended(benchmark::State &state)
{
    static LOCK theShared;
    for (auto _ : state)
        utLockUnlock(theShared);
}
BENCHMARK_TEMPLATE(BM_Contended, UT_RecursiveSRWLock)->Threads(2)->Threads(4)->UseRealTime();
BENCHMARK_TEMPLATE(BM_Contended, std::recursive_mutex)->Threads(2)->Threads(4)->UseRealTime();

/// The clock read behind every stopwatch and lock time-out.
void BM_CurrentTimeval(benchmark::State &state)
{
    UT_TimeVal t;
    for (auto _ : state)
    {
        UTcurrentTimeval(&t);
        benchmark::DoNotOptimize(t);
    }
}
BENCHMARK(BM_CurrentTimeval);

void BM_SteadyClockNow(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(std::chrono::steady_clock::now());
}
BENCHMARK(BM_SteadyClockNow);
} // namespace

BENCHMARK_MAIN();
