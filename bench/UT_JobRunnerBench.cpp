// The job runner's overhead for tiny jobs, against the task scheduler's parallel loop used
// directly with the same set-up (grain 1, the simple partitioner, an isolated context), so
// that every job is one task on both sides; and the cost of polling the interrupt manager on
// its hot path, when no tick has passed.
//
// The runner adds, per task, a clone of the job functor (one small allocation) and a task
// record pushed and popped around the job. Both sides run in an arena of the second argument's
// threads: one shows the overhead alone, four the runner at work on a machine that other work
// may keep busy.

#include <UT/UT_Interrupt.h>
#include <UT/UT_JobRunner.h>

#include <benchmark/benchmark.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_group.h>

#include <tbb/task_arena.h>

#include <atomic>
#include <vector>

namespace
{
std::vector<int64_t> theOut(100000);

void BM_JobRunner(benchmark::State& state)
{
    const int jobs = static_cast<int>(state.range(0));
    UT_JobRunner runner(jobs);
    if (runner.jobCount() != jobs)
        state.SkipWithError("the runner is not parallel");
    int64_t* out = theOut.data();
    tbb::task_arena arena(static_cast<int>(state.range(1)));
    arena.execute(
        [&]
        {
            for (auto _ : state)
            {
                runner.run([out](const UT_JobInfo& info)
                           {
                               out[info.job()] += info.job();
                               return 0;
                           });
                benchmark::ClobberMemory();
            }
        });
    state.SetItemsProcessed(state.iterations() * jobs);
}
BENCHMARK(BM_JobRunner)->ArgsProduct({{16, 1024, 100000}, {1, 4}})->UseRealTime();

void BM_TbbParallelFor(benchmark::State& state)
{
    const int jobs = static_cast<int>(state.range(0));
    int64_t* out = theOut.data();
    tbb::task_arena arena(static_cast<int>(state.range(1)));
    arena.execute(
        [&]
        {
            for (auto _ : state)
            {
                tbb::task_group_context context(tbb::task_group_context::isolated);
                tbb::parallel_for(
                    tbb::blocked_range<int>(0, jobs, 1),
                    [out](const tbb::blocked_range<int>& range)
                    {
                        for (int job = range.begin(); job != range.end(); ++job)
                            out[job] += job;
                    },
                    tbb::simple_partitioner(), context);
                benchmark::ClobberMemory();
            }
        });
    state.SetItemsProcessed(state.iterations() * jobs);
}
BENCHMARK(BM_TbbParallelFor)->ArgsProduct({{16, 1024, 100000}, {1, 4}})->UseRealTime();

/// A poll between two ticks: the interrupted flag, read on the hot path.
void BM_InterruptPoll(benchmark::State& state)
{
    UT_Interrupt* boss = UTinterruptSingleton();
    boss->setEnabled(1, false);
    boss->beginOperation("Bench", false, nullptr);
    for (auto _ : state)
        benchmark::DoNotOptimize(boss->checkInterrupted(50));
    boss->endOperation();
}
BENCHMARK(BM_InterruptPoll);

/// The floor: one relaxed load of a flag.
std::atomic<int16_t> theFlag{0};
void BM_AtomicFlagLoad(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(theFlag.load(std::memory_order_relaxed));
}
BENCHMARK(BM_AtomicFlagLoad);
} // namespace

BENCHMARK_MAIN();
