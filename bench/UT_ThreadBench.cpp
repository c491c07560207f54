// Per-thread slot lookups and job hand-off to a reusable thread.
//
// The first 32 threads find their slot of a per-thread table with a load; later ones go
// through the concurrent hash map. A reusable thread takes a new job without creating an
// operating-system thread, which std::thread must do for every job.

#include <UT/UT_NTThread.h>
#include <UT/UT_PerThreadTable.h>
#include <UT/UT_ThreadIndex.h>

#include <benchmark/benchmark.h>
#include <tbb/enumerable_thread_specific.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
UT_PerThreadTable<int64_t> theTable;
tbb::enumerable_thread_specific<int64_t> theTbbSlots;
thread_local int64_t theThreadLocalSlot = 0;

void BM_ThreadIndex(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(UTgetThreadIndex());
}
BENCHMARK(BM_ThreadIndex);

/// The calling thread's own slot, on the main thread (index 1): an inline slot.
void BM_PerThreadTable_Own(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(++*theTable.slotFor(0));
}
BENCHMARK(BM_PerThreadTable_Own);

/// Each benchmark thread looks up the slot of an index 32 above its own, as a thread beyond
/// the 32nd does with its own slot (the benchmark's first thread is the main thread, index 1).
void BM_PerThreadTable_Beyond32(benchmark::State& state)
{
    const int32_t index = UTgetThreadIndex() + 32;
    for (auto _ : state)
        benchmark::DoNotOptimize(++*theTable.slotFor(index));
}
BENCHMARK(BM_PerThreadTable_Beyond32)->Threads(1)->Threads(4)->Threads(8);

/// A slot by index, as another thread reads it.
void BM_PerThreadTable_ByIndex(benchmark::State& state)
{
    const int32_t index = static_cast<int32_t>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(theTable.slotFor(index));
}
BENCHMARK(BM_PerThreadTable_ByIndex)->Arg(7)->Arg(40);

void BM_ThreadLocal(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(++theThreadLocalSlot);
}
BENCHMARK(BM_ThreadLocal)->Threads(1)->Threads(4);

void BM_TbbEnumerableThreadSpecific(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(++theTbbSlots.local());
}
BENCHMARK(BM_TbbEnumerableThreadSpecific)->Threads(1)->Threads(4);

void* utNothing(void* data)
{
    benchmark::DoNotOptimize(data);
    return nullptr;
}

/// One job handed to an idle reusable thread and waited for.
void BM_HandOff_ReusableThread(benchmark::State& state)
{
    std::unique_ptr<UT_NTThread> thread(UTnewOSThread(1, false));
    thread->launchDefault(utNothing, nullptr);
    thread->waitForJobState(0);
    for (auto _ : state)
    {
        thread->launchDefault(utNothing, nullptr);
        thread->waitForJobState(0);
    }
}
BENCHMARK(BM_HandOff_ReusableThread)->UseRealTime();

/// A thread that is not reusable starts an operating-system thread for every job.
void BM_HandOff_NonReusableThread(benchmark::State& state)
{
    std::unique_ptr<UT_NTThread> thread(UTnewOSThread(0, false));
    for (auto _ : state)
    {
        thread->launchDefault(utNothing, nullptr);
        thread->isAlive(true);
    }
}
BENCHMARK(BM_HandOff_NonReusableThread)->UseRealTime();

/// The floor of any blocking hand-off: two threads waking each other through a condition
/// variable, one wake each way, as a launch and its wait for the idle state do.
void BM_HandOff_ConditionVariablePingPong(benchmark::State& state)
{
    std::mutex lock;
    std::condition_variable changed;
    int turn = 0; // 1: the other thread's turn; 2: stop
    std::thread other(
        [&]
        {
            std::unique_lock<std::mutex> held(lock);
            for (;;)
            {
                while (turn == 0)
                    changed.wait(held);
                if (turn == 2)
                    return;
                turn = 0;
                changed.notify_all();
            }
        });
    for (auto _ : state)
    {
        std::unique_lock<std::mutex> held(lock);
        turn = 1;
        changed.notify_all();
        while (turn != 0)
            changed.wait(held);
    }
    {
        std::lock_guard<std::mutex> held(lock);
        turn = 2;
        changed.notify_all();
    }
    other.join();
}
BENCHMARK(BM_HandOff_ConditionVariablePingPong)->UseRealTime();

void BM_HandOff_StdThread(benchmark::State& state)
{
    for (auto _ : state)
        std::thread([] { benchmark::DoNotOptimize(0); }).join();
}
BENCHMARK(BM_HandOff_StdThread)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    // The main thread takes index 1; 40 more threads take the rest of the inline slots and
    // beyond, so every thread the benchmarks start has an index above 32.
    UTgetThreadIndex();
    std::vector<std::thread> threads;
    for (int i = 0; i < 40; ++i)
        threads.emplace_back([] { UTgetThreadIndex(); });
    for (std::thread& t : threads)
        t.join();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
