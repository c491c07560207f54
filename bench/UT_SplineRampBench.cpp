// Evaluating a 16-key colour ramp at 10M positions, beside a plain linear lookup table of 1024
// RGBA entries sampled from the same ramp (the usual way to make a ramp cheap). The positions
// are pseudo-random in [0, 1] and the same for every case; each case sums the colours it gets,
// so that nothing is optimised away.
//
// Ours is measured in three bases: linear (a key search and a two-key blend), catmull-rom
// (four keys) and B-spline (which solves for the spline parameter of each position), with
// sampleColors filling the table shown as well.
#include <UT/UT_Spline.h>
#include <UT/UT_SplineRamp.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
constexpr size_t theCount = 10'000'000;
constexpr int theKeys = 16;
constexpr int theTableSize = 1024;

const std::vector<double>& positions()
{
    static const std::vector<double> values = []
    {
        std::vector<double> v(theCount);
        uint64_t seed = 57;
        for (double& p : v)
        {
            seed = seed * 6364136223846793005u + 1442695040888963407u;
            p = double(seed >> 11) * 0x1p-53;
        }
        return v;
    }();
    return values;
}

/// 16 keys spread unevenly over [0, 1] with varied colours, all of one code.
UT_SplineRamp makeRamp(int code)
{
    UT_SplineRamp ramp;
    for (int k = 0; k < theKeys; ++k)
    {
        const double t = double(k) / (theKeys - 1);
        const float rgba[4] = {float(0.5 + 0.5 * std::sin(3 * k)), float(k % 4) / 3,
                               float(t * t), 1};
        ramp.insertKey(k == 0 || k == theKeys - 1 ? t : t + 0.02 * std::cos(k), rgba, code);
    }
    return ramp;
}

void finish(benchmark::State& state)
{
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(theCount));
}

void lookupRamp(benchmark::State& state, int code)
{
    const std::vector<double>& p = positions();
    const UT_SplineRamp ramp = makeRamp(code);
    for (auto _ : state)
    {
        float sum[4] = {0, 0, 0, 0};
        for (size_t i = 0; i < theCount; ++i)
        {
            float rgba[4];
            ramp.lookupColor(p[i], rgba, 1);
            for (int c = 0; c < 4; ++c)
                sum[c] += rgba[c];
        }
        benchmark::DoNotOptimize(sum);
    }
    finish(state);
}

// --- Ours ------------------------------------------------------------------------------------------

void BM_Ramp_Linear(benchmark::State& state)
{
    lookupRamp(state, UT_SPLINE_LINEAR);
}
BENCHMARK(BM_Ramp_Linear)->Unit(benchmark::kMillisecond);

void BM_Ramp_CatmullRom(benchmark::State& state)
{
    lookupRamp(state, UT_SPLINE_CATMULL_ROM);
}
BENCHMARK(BM_Ramp_CatmullRom)->Unit(benchmark::kMillisecond);

void BM_Ramp_BSpline(benchmark::State& state)
{
    lookupRamp(state, UT_SPLINE_BSPLINE);
}
BENCHMARK(BM_Ramp_BSpline)->Unit(benchmark::kMillisecond);

/// Filling the peer's table from the ramp, which the table's cost hides.
void BM_Ramp_SampleTable(benchmark::State& state)
{
    const UT_SplineRamp ramp = makeRamp(UT_SPLINE_LINEAR);
    std::vector<float> table(4 * theTableSize);
    for (auto _ : state)
    {
        ramp.sampleColors(table.data(), theTableSize, true);
        benchmark::DoNotOptimize(table.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * theTableSize);
}
BENCHMARK(BM_Ramp_SampleTable)->Unit(benchmark::kMicrosecond);

// --- Peer: a linear lookup table -------------------------------------------------------------------

void BM_Table_Linear(benchmark::State& state)
{
    const std::vector<double>& p = positions();
    const UT_SplineRamp ramp = makeRamp(UT_SPLINE_LINEAR);
    std::vector<float> table(4 * theTableSize);
    ramp.sampleColors(table.data(), theTableSize, true);
    for (auto _ : state)
    {
        float sum[4] = {0, 0, 0, 0};
        for (size_t i = 0; i < theCount; ++i)
        {
            const double f = std::clamp(p[i], 0.0, 1.0) * (theTableSize - 1);
            const int j = std::min(int(f), theTableSize - 2);
            const float t = float(f - j);
            const float* a = &table[4 * j];
            for (int c = 0; c < 4; ++c)
                sum[c] += a[c] + (a[c + 4] - a[c]) * t;
        }
        benchmark::DoNotOptimize(sum);
    }
    finish(state);
}
BENCHMARK(BM_Table_Linear)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
