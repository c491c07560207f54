// Sorting 100 000 names: the string array in natural order against std::sort with glibc's
// strverscmp, and in byte order against std::sort of std::string. The names are file-like:
// a stem, numbers and a suffix, so that the digit runs decide often; the second argument puts
// a 32-character folder in front of every name, past the texts that a sort key holds itself.
#include <UT/UT_StringArray.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
// The fixed seed makes each call with the same arguments return the same list within one build, so
// the array and std::sort cases order the same names. The folder takes no random draw, so the two
// variants differ by the prefix alone.
std::vector<std::string> names(int64_t n, bool inFolder)
{
    const std::string folder = inFolder ? "/projects/show/sequence/shot/v7/" : "";
    std::mt19937 random(7);
    const char* stems[] = {"frame", "Frame", "shot", "take", "img", "render_v", "cache"};
    std::uniform_int_distribution<int> stem(0, 6), number(0, 20000), version(0, 40);
    std::vector<std::string> out;
    // The numbers have no zero padding, so the two orders disagree: natural order puts img9_5.exr
    // before img10_5.exr, byte order puts it after, as '9' is above '1'. Duplicates may occur and
    // are kept.
    for (int64_t i = 0; i < n; ++i)
        out.push_back(folder + stems[stem(random)] + std::to_string(version(random)) + "_" +
                      std::to_string(number(random)) + ".exr");
    return out;
}

UT_StringArray toArray(const std::vector<std::string>& texts)
{
    UT_StringArray a;
    for (const std::string& t : texts)
        a.append(UT_StringHolder(t.c_str()));
    return a;
}

void BM_StringArrayNaturalSort(benchmark::State& state)
{
    const UT_StringArray input = toArray(names(state.range(0), state.range(1) != 0));
    for (auto _ : state)
    {
        state.PauseTiming();
        // The sort works in place, so each pass needs a fresh unsorted copy; a reused one would
        // already be in order from the second pass on.
        UT_StringArray a(input);
        state.ResumeTiming();
        a.sort(true, true);
        benchmark::DoNotOptimize(a.data());
        state.PauseTiming();
        // Emptied with the clock stopped, so that dropping the elements is not counted.
        a.changeCapacity(0);
        // The clock must be running when the pass ends, because the library stops it itself after
        // the last one.
        state.ResumeTiming();
    }
}

void BM_StdSortStrverscmp(benchmark::State& state)
{
    const std::vector<std::string> input = names(state.range(0), state.range(1) != 0);
    for (auto _ : state)
    {
        state.PauseTiming();
        std::vector<std::string> v = input;
        state.ResumeTiming();
        // Equal names compare as 0 and so give false both ways, as the strict order of std::sort
        // requires.
        std::sort(v.begin(), v.end(), [](const std::string& a, const std::string& b)
                  { return strverscmp(a.c_str(), b.c_str()) < 0; });
        benchmark::DoNotOptimize(v.data());
        state.PauseTiming();
        // Destroys the strings untimed; the vector's own block is released at the end of the pass,
        // with the clock running.
        v.clear();
        state.ResumeTiming();
    }
}

void BM_StringArrayByteSort(benchmark::State& state)
{
    const UT_StringArray input = toArray(names(state.range(0), state.range(1) != 0));
    for (auto _ : state)
    {
        state.PauseTiming();
        UT_StringArray a(input);
        state.ResumeTiming();
        // Only the second flag differs from the natural-order case.
        a.sort(true, false);
        benchmark::DoNotOptimize(a.data());
        state.PauseTiming();
        a.changeCapacity(0);
        state.ResumeTiming();
    }
}

void BM_StdSortString(benchmark::State& state)
{
    const std::vector<std::string> input = names(state.range(0), state.range(1) != 0);
    for (auto _ : state)
    {
        state.PauseTiming();
        std::vector<std::string> v = input;
        state.ResumeTiming();
        std::sort(v.begin(), v.end());
        benchmark::DoNotOptimize(v.data());
        state.PauseTiming();
        v.clear();
        state.ResumeTiming();
    }
}
} // namespace

BENCHMARK(BM_StringArrayNaturalSort)->Args({100000, 0})->Args({100000, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdSortStrverscmp)->Args({100000, 0})->Args({100000, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StringArrayByteSort)->Args({100000, 0})->Args({100000, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdSortString)->Args({100000, 0})->Args({100000, 1})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
