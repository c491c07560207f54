// Reading a setting from the environment control by its slot index (the create-if-null test and
// one indexed load) against a plain load from an array, and against what the read would cost
// without the control: getenv and a parse. Also one re-read by name (updateVariable with no
// value: the name map, getenv and the value rule).

#include <UT/UT_EnvControl.h>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
int32_t thePlainSlots[UT_EnvControl::theSlotCount];

void BM_EnvReadInt(benchmark::State& state)
{
    int32_t index = ENV_QUILLON_MAXTHREADS;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(index);
        int32_t value = UT_EnvControl::getInt(index);
        benchmark::DoNotOptimize(value);
    }
}

void BM_EnvReadFloat(benchmark::State& state)
{
    int32_t index = ENV_QUILLON_LOD;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(index);
        float value = UT_EnvControl::getFloat(index);
        benchmark::DoNotOptimize(value);
    }
}

void BM_EnvReadString(benchmark::State& state)
{
    int32_t index = ENV_QUILLON_TERMINAL_COMMAND;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(index);
        const char* value = UT_EnvControl::getString(index);
        benchmark::DoNotOptimize(value);
    }
}

void BM_PlainArrayLoad(benchmark::State& state)
{
    int32_t index = ENV_QUILLON_MAXTHREADS;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(index);
        int32_t value = thePlainSlots[index];
        benchmark::DoNotOptimize(value);
    }
}

void BM_GetenvAndParse(benchmark::State& state)
{
    setenv("QUILLON_MAXTHREADS", "8", 1);
    for (auto _ : state)
    {
        const char* text = std::getenv("QUILLON_MAXTHREADS");
        long value = text ? std::strtol(text, nullptr, 10) : 0;
        benchmark::DoNotOptimize(value);
    }
    unsetenv("QUILLON_MAXTHREADS");
}

void BM_UpdateVariableByName(benchmark::State& state)
{
    setenv("QUILLON_MAXTHREADS", "8", 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(UT_EnvControl::updateVariable("QUILLON_MAXTHREADS", nullptr));
    unsetenv("QUILLON_MAXTHREADS");
    UT_EnvControl::updateVariable("QUILLON_MAXTHREADS", nullptr);
}
} // namespace

BENCHMARK(BM_EnvReadInt);
BENCHMARK(BM_EnvReadFloat);
BENCHMARK(BM_EnvReadString);
BENCHMARK(BM_PlainArrayLoad);
BENCHMARK(BM_GetenvAndParse);
BENCHMARK(BM_UpdateVariableByName);

BENCHMARK_MAIN();
