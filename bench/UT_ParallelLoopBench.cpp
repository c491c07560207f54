// The range loop's overhead against the task scheduler's parallel loop used directly, for a
// trivial body (one float incremented per index) over 1000, 100 000 and 10 million indices.
//
// Two loop settings of the sparse unit: ratio 0 with a minimum grain of 64 (the row loops,
// many small pieces) and ratio 2 with a minimum grain of 1024 (the loops over stored values).
// The peers run the same body with the same pieces (a blocked range whose grain is the loop's
// coarse grain, and the simple partitioner), and with the scheduler's default partitioner.
// Everything runs with 8 worker threads. Below its minimum grain the range loop calls the body
// directly, where the peers still start a task.

#include <UT/UT_ParallelLoop.h>
#include <UT/UT_ThreadLimits.h>

#include <benchmark/benchmark.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace
{
constexpr int theThreads = 8;

struct Setting
{
    int ratio;
    int minGrain;
};
constexpr Setting theSettings[] = {{0, 64}, {2, 1024}};

std::vector<float>& data(int64_t n)
{
    static std::vector<float> theData;
    if (int64_t(theData.size()) < n)
        theData.assign(size_t(n), 0.0f);
    return theData;
}

/// The grain of the pieces the range loop makes, for the peers.
int64_t coarseGrain(int64_t n, const Setting& setting)
{
    if (setting.ratio < 1)
        return setting.minGrain;
    return std::max<int64_t>(setting.minGrain, n / (setting.ratio * theThreads));
}

void setCounters(benchmark::State& state, int64_t n)
{
    state.SetItemsProcessed(state.iterations() * n);
}

/// The trivial body over a piece, for either range type.
template <typename RANGE> auto incrementBody(float* out)
{
    return [out](const RANGE& r)
    {
        for (int64_t i = r.begin(); i < r.end(); ++i)
            out[i] += 1.0f;
    };
}

void runRangeLoop(benchmark::State& state, bool forceTaskScope)
{
    const int64_t n = state.range(0);
    const Setting& setting = theSettings[state.range(1)];
    const auto body = incrementBody<UT_BlockedRange<int64_t>>(data(n).data());
    for (auto _ : state)
    {
        UTparallelLoop(UT_BlockedRange<int64_t>(0, n), body, setting.ratio, setting.minGrain,
                       forceTaskScope);
        benchmark::ClobberMemory();
    }
    setCounters(state, n);
}

void BM_UTparallelLoop(benchmark::State& state)
{
    runRangeLoop(state, false);
}

/// The same with every piece under a task record of its own.
void BM_UTparallelLoopScoped(benchmark::State& state)
{
    runRangeLoop(state, true);
}

void BM_TbbParallelForSamePieces(benchmark::State& state)
{
    const int64_t n = state.range(0);
    const int64_t grain = coarseGrain(n, theSettings[state.range(1)]);
    const auto body = incrementBody<tbb::blocked_range<int64_t>>(data(n).data());
    for (auto _ : state)
    {
        tbb::parallel_for(tbb::blocked_range<int64_t>(0, n, size_t(grain)), body,
                          tbb::simple_partitioner());
        benchmark::ClobberMemory();
    }
    setCounters(state, n);
}

void BM_TbbParallelForAuto(benchmark::State& state)
{
    const int64_t n = state.range(0);
    const auto body = incrementBody<tbb::blocked_range<int64_t>>(data(n).data());
    for (auto _ : state)
    {
        tbb::parallel_for(tbb::blocked_range<int64_t>(0, n), body);
        benchmark::ClobberMemory();
    }
    setCounters(state, n);
}

const std::vector<int64_t> theSizes = {1000, 100000, 10000000};
BENCHMARK(BM_UTparallelLoop)->ArgsProduct({theSizes, {0, 1}})->UseRealTime();
BENCHMARK(BM_TbbParallelForSamePieces)->ArgsProduct({theSizes, {0, 1}})->UseRealTime();
BENCHMARK(BM_UTparallelLoopScoped)->ArgsProduct({theSizes, {0, 1}})->UseRealTime();
BENCHMARK(BM_TbbParallelForAuto)->ArgsProduct({theSizes, {0}})->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    // The library's thread limit and the scheduler's, both 8.
    UTsetMaxThreads(theThreads);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
