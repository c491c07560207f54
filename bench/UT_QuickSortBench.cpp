// UT_QuickSort against std::sort and boost::sort::pdqsort on 1M random values: 32-bit ints,
// doubles and 16-byte records sorted by a leading int32 key. Every iteration copies the same
// unsorted input into the array first (about 1 % of a sort), for every contender alike.
//
// Compare the best of several repetitions on a shared machine, e.g.
//     bench_UT_QuickSortBench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#include <UT/UT_QuickSort.h>

#include <benchmark/benchmark.h>
#include <boost/sort/pdqsort/pdqsort.hpp>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace
{
constexpr size_t theCount = 1 << 20;

struct Record
{
    int32_t key;
    int32_t id;
    double payload;
};
static_assert(sizeof(Record) == 16);

bool operator<(const Record& a, const Record& b)
{
    return a.key < b.key;
}

template <typename T>
const std::vector<T>& input()
{
    static const std::vector<T> values = [] {
        std::mt19937_64 rng(42);
        std::vector<T> v(theCount);
        for (size_t i = 0; i < theCount; ++i)
        {
            if constexpr (std::is_same_v<T, Record>)
                v[i] = {int32_t(rng()), int32_t(i), double(i)};
            else if constexpr (std::is_same_v<T, double>)
                v[i] = std::ldexp(double(int64_t(rng())), -40);
            else
                v[i] = T(rng());
        }
        return v;
    }();
    return values;
}

enum Contender
{
    QUICKSORT,
    STD_SORT,
    PDQSORT
};

template <typename T>
void sortWith(Contender who, std::vector<T>& v)
{
    UT_QuickSort sorter;
    switch (who)
    {
    case QUICKSORT:
        if constexpr (std::is_same_v<T, Record>)
            sorter.sortRecords(v.data(), sizeof(Record), int(v.size()), UT_QuickSort::KEY_INT32);
        else if constexpr (std::is_same_v<T, int32_t>)
            sorter.sort(v.data(), unsigned(v.size()), 0, true);
        else
            sorter.sort(v.data(), unsigned(v.size()), 0);
        break;
    case STD_SORT: std::sort(v.begin(), v.end()); break;
    case PDQSORT: boost::sort::pdqsort(v.begin(), v.end()); break;
    }
}

template <typename T>
void BM_Sort(benchmark::State& state)
{
    const Contender who = Contender(state.range(0));
    std::vector<T> v(theCount);
    for (auto _ : state)
    {
        std::memcpy(v.data(), input<T>().data(), theCount * sizeof(T));
        sortWith(who, v);
        benchmark::DoNotOptimize(v.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(theCount));
}

void contenders(benchmark::internal::Benchmark* b)
{
    b->ArgName("quicksort_std_pdq")->Arg(QUICKSORT)->Arg(STD_SORT)->Arg(PDQSORT);
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK_TEMPLATE(BM_Sort, int32_t)->Apply(contenders);
BENCHMARK_TEMPLATE(BM_Sort, double)->Apply(contenders);
BENCHMARK_TEMPLATE(BM_Sort, Record)->Apply(contenders);
} // namespace

BENCHMARK_MAIN();
