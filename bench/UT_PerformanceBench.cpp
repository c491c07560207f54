// What the performance monitor costs: the thread-task hooks a job pays while nothing records,
// beside a bare atomic load (the floor they are measured against), and a timed event started
// and stopped while an event listener records, on 1 and 8 threads.
#include <UT/UT_PerfMonEvent.h>
#include <UT/UT_Performance.h>
#include <UT/UT_ThreadIndex.h>
#include <UT/UT_ThreadTaskRecord.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>

namespace
{
std::atomic<int32_t> theCount{0};

void BM_BareAtomicLoad(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(theCount.load(std::memory_order_acquire));
}
BENCHMARK(BM_BareAtomicLoad);

/// The question every job asks before it starts an event.
void BM_NoRecorder_RecordingThreadTasks(benchmark::State& state)
{
    UTperformanceInstance(true);
    for (auto _ : state)
        benchmark::DoNotOptimize(UTperfRecordingThreadTasks());
}
BENCHMARK(BM_NoRecorder_RecordingThreadTasks);

void BM_NoRecorder_StartThreadTask(benchmark::State& state)
{
    UTperformanceInstance(true);
    UT_ThreadTaskRecord record;
    for (auto _ : state)
        benchmark::DoNotOptimize(UTperfStartThreadTask(&record));
}
BENCHMARK(BM_NoRecorder_StartThreadTask);

/// What a record's end adds while no stack exists anywhere.
void BM_NoRecorder_DropStacks(benchmark::State& state)
{
    UTperformanceInstance(true);
    UT_ThreadTaskRecord record;
    for (auto _ : state)
    {
        UTperfDropThreadTaskStacks(&record);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_NoRecorder_DropStacks);

/// A whole job's hooks: push a record (with its start test) and pop it.
void BM_NoRecorder_PushAndPop(benchmark::State& state)
{
    UTperformanceInstance(true);
    const int32_t index = UTgetThreadIndex();
    for (auto _ : state)
    {
        UT_ThreadTaskRecord record;
        UTperfPushThreadTask(&record, nullptr, index);
        benchmark::DoNotOptimize(record.eventId);
        UTpopThreadTaskRecord(&record);
    }
}
BENCHMARK(BM_NoRecorder_PushAndPop);

void ignore(void*, UT_PerfMonEvent*) {}

/// startTimeEvent and endEvent while a listener takes cook events (registered once, before
/// any thread measures, and kept).
void BM_Recording_TimedEventStartStop(benchmark::State& state)
{
    static UT_Performance* const perf = []
    {
        UT_Performance* p = UTperformanceInstance(true);
        static int theListener;
        p->addEventListener(&theListener, &ignore,
                            UT_PerfMonRecordOptions(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
        return p;
    }();
    for (auto _ : state)
    {
        const int32_t id = perf->startTimeEvent();
        benchmark::DoNotOptimize(perf->endEvent(id, true));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Recording_TimedEventStartStop)->Threads(1)->Threads(8)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
