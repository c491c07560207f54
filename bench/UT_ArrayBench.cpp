// UT_Array against std::vector: appending from empty (growth included) and iterating, for
// 4-byte ints and a 16-byte element.
//
// The loops measured are a handful of instructions; where they happen to fall against the
// processor's 64-byte fetch lines can move their times by tens of percent, whichever container
// they belong to. Every loop of this file starts on such a line, so that the containers are
// compared and not their code's placement. Heap history weighs in too: for figures to compare,
// run each benchmark in a process of its own (--benchmark_filter).
#pragma GCC optimize("align-loops=64")
#include <UT/UT_Array.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace
{
struct Pair16
{
    int64_t key;
    double value;
};

template <typename T>
T makeElement(int64_t i)
{
    if constexpr (std::is_same_v<T, Pair16>)
        return {i, double(i) * 0.5};
    else
        return T(i);
}

template <typename T>
int64_t keyOf(const T& t)
{
    if constexpr (std::is_same_v<T, Pair16>)
        return t.key;
    else
        return t;
}

template <typename T>
void add(UT_Array<T>& a, const T& t)
{
    a.append(t);
}

template <typename T>
void add(std::vector<T>& v, const T& t)
{
    v.push_back(t);
}

template <typename C>
void BM_Append(benchmark::State& state)
{
    using T = typename C::value_type;
    const int64_t n = state.range(0);
    for (auto _ : state)
    {
        C c;
        for (int64_t i = 0; i < n; ++i)
            add(c, makeElement<T>(i));
        benchmark::DoNotOptimize(c.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

template <typename C>
void BM_Iterate(benchmark::State& state)
{
    using T = typename C::value_type;
    const int64_t n = state.range(0);
    C built;
    for (int64_t i = 0; i < n; ++i)
        add(built, makeElement<T>(i));
    // Iterate a copy: one exact block from one allocation on either side, so that where the
    // growth history left the block does not weigh in.
    const C c(built);
    for (auto _ : state)
    {
        int64_t sum = 0;
        for (const T& t : c)
            sum += keyOf(t);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

#define ARRAY_SIZES RangeMultiplier(64)->Range(16, 1 << 20)

BENCHMARK_TEMPLATE(BM_Append, UT_Array<int>)->ARRAY_SIZES;
BENCHMARK_TEMPLATE(BM_Append, std::vector<int>)->ARRAY_SIZES;
BENCHMARK_TEMPLATE(BM_Append, UT_Array<Pair16>)->ARRAY_SIZES;
BENCHMARK_TEMPLATE(BM_Append, std::vector<Pair16>)->ARRAY_SIZES;
BENCHMARK_TEMPLATE(BM_Iterate, UT_Array<int>)->ARRAY_SIZES;
BENCHMARK_TEMPLATE(BM_Iterate, std::vector<int>)->ARRAY_SIZES;
BENCHMARK_TEMPLATE(BM_Iterate, UT_Array<Pair16>)->ARRAY_SIZES;
BENCHMARK_TEMPLATE(BM_Iterate, std::vector<Pair16>)->ARRAY_SIZES;
} // namespace

BENCHMARK_MAIN();
