// UT_Array::sort against std::sort over the same random elements: 4-byte ints and 16-byte
// records, with the same three-way comparison (ours takes its sign, std::sort a less-than),
// both given as lambdas that the compiler can inline; a C function pointer is measured too.
#include <UT/UT_Array.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace
{
// Sixteen bytes on the usual 64-bit targets, eight for each member. Only key takes part in the
// ordering; value is payload that the sort has to move along.
struct Record
{
    int64_t key;
    double value;
};

// Declared above compareKeys on purpose: a plain integer argument brings no namespace to search,
// so the template finds just the overloads visible where it is defined.
int32_t keyOf(int32_t v)
{
    return v;
}
int64_t keyOf(const Record& r)
{
    return r.key;
}

// The seed is fixed, so benchmarks of the same T and n sort identical input.
template <typename T>
std::vector<T> randomElements(int64_t n)
{
    std::mt19937_64 random(42);
    std::vector<T> out(static_cast<size_t>(n));
    for (T& t : out)
    {
        if constexpr (std::is_same_v<T, Record>)
            t = {static_cast<int64_t>(random()), 1.0};
        else
            t = static_cast<T>(random());
    }
    return out;
}

template <typename T>
int compareKeys(const T* a, const T* b)
{
    // Gives -1, 0 or 1: keys 3 and 5 yield 0 - 1 = -1. Subtracting the keys themselves could
    // overflow for distant values and report the wrong sign.
    return (keyOf(*a) > keyOf(*b)) - (keyOf(*a) < keyOf(*b));
}

template <typename T>
void BM_UTArraySort(benchmark::State& state)
{
    const std::vector<T> input = randomElements<T>(state.range(0));
    UT_Array<T> a;
    for (auto _ : state)
    {
        state.PauseTiming();
        // Puts the unsorted input back before each timed sort; without it, every iteration after
        // the first would sort an already sorted array.
        a.assign(input.data(), input.data() + input.size());
        state.ResumeTiming();
        a.sort([](const T* x, const T* y) { return compareKeys(x, y); });
        benchmark::DoNotOptimize(a.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

template <typename T>
void BM_UTArraySortFunctionPointer(benchmark::State& state)
{
    const std::vector<T> input = randomElements<T>(state.range(0));
    UT_Array<T> a;
    int (*compare)(const T*, const T*) = compareKeys<T>;
    // Hides which function the pointer holds, so the compiler cannot inline the comparison as it
    // can in BM_UTArraySort.
    benchmark::DoNotOptimize(compare);
    for (auto _ : state)
    {
        state.PauseTiming();
        a.assign(input.data(), input.data() + input.size());
        state.ResumeTiming();
        a.sort(compare);
        benchmark::DoNotOptimize(a.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

template <typename T>
void BM_StdSort(benchmark::State& state)
{
    const std::vector<T> input = randomElements<T>(state.range(0));
    std::vector<T> v;
    for (auto _ : state)
    {
        state.PauseTiming();
        v = input;
        state.ResumeTiming();
        // Equal keys compare as 0, and 0 < 0 is false, which keeps the strict ordering std::sort
        // requires.
        std::sort(v.begin(), v.end(), [](const T& a, const T& b) { return compareKeys(&a, &b) < 0; });
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
} // namespace

// Pausing and resuming the timer has a cost of its own, which weighs most at 1000 elements, where
// the sort is shortest.
BENCHMARK_TEMPLATE(BM_UTArraySort, int32_t)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_UTArraySortFunctionPointer, int32_t)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_StdSort, int32_t)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_UTArraySort, Record)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_StdSort, Record)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
