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

void BM_RecursiveSRWLock(benchmark::State &state)
{
    UT_RecursiveSRWLock lock;
    for (auto _ : state)
        utLockUnlock(lock);
}
BENCHMARK(BM_RecursiveSRWLock);

void BM_StdRecursiveMutex(benchmark::State &state)
{
    std::recursive_mutex lock;
    for (auto _ : state)
        utLockUnlock(lock);
}
BENCHMARK(BM_StdRecursiveMutex);

/// Re-entry by the holder: the inner level of a lock already held.
void BM_RecursiveSRWLockReentry(benchmark::State &state)
{
    UT_RecursiveSRWLock lock;
    lock.lock();
    for (auto _ : state)
        utLockUnlock(lock);
    lock.unlock();
}
BENCHMARK(BM_RecursiveSRWLockReentry);

void BM_StdRecursiveMutexReentry(benchmark::State &state)
{
    std::recursive_mutex lock;
    lock.lock();
    for (auto _ : state)
        utLockUnlock(lock);
    lock.unlock();
}
BENCHMARK(BM_StdRecursiveMutexReentry);

void BM_StdMutex(benchmark::State &state)
{
    std::mutex lock;
    for (auto _ : state)
        utLockUnlock(lock);
}
BENCHMARK(BM_StdMutex);

void BM_SpinLock(benchmark::State &state)
{
    UT_SpinLock lock;
    for (auto _ : state)
        utLockUnlock(lock);
}
BENCHMARK(BM_SpinLock);

/// Short critical sections from several threads on one lock.
UT_RecursiveSRWLock theSharedSRWLock;
std::recursive_mutex theSharedRecursiveMutex;

void BM_RecursiveSRWLockContended(benchmark::State &state)
{
    for (auto _ : state)
        utLockUnlock(theSharedSRWLock);
}
BENCHMARK(BM_RecursiveSRWLockContended)->Threads(2)->Threads(4)->UseRealTime();

void BM_StdRecursiveMutexContended(benchmark::State &state)
{
    for (auto _ : state)
        utLockUnlock(theSharedRecursiveMutex);
}
BENCHMARK(BM_StdRecursiveMutexContended)->Threads(2)->Threads(4)->UseRealTime();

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
