// Swapping the bytes of a million 32- and 64-bit numbers, in place and into a second array,
// against the same loops over __builtin_bswap32 and __builtin_bswap64 compiled here.
#include <UT/UT_ByteSwap.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace
{
// 1,048,576 elements, which is 4 MiB of 32-bit or 8 MiB of 64-bit numbers per array.
constexpr size_t theCount = 1 << 20;

template <typename T>
std::vector<T> values()
{
    std::vector<T> v(theCount);
    for (size_t i = 0; i < theCount; ++i)
        v[i] = static_cast<T>(i * 0x9E3779B97F4A7C15ull);
    return v;
}

// to and from may be the same array, as BM_InPlace_builtin passes them, because each element is
// read before its own slot is written. A destination starting partway into the source would read
// numbers already swapped.
template <typename T>
void builtinSwap(T* to, const T* from, size_t n)
{
    for (size_t i = 0; i < n; ++i)
    {
        // Sizes other than 4 take the 64-bit branch, so T must be 4 or 8 bytes wide. A 16-bit
        // 0x1234 would be widened, swapped to 0x3412000000000000 and cut down to 0.
        if constexpr (sizeof(T) == 4)
            to[i] = __builtin_bswap32(from[i]);
        else
            to[i] = __builtin_bswap64(from[i]);
    }
}

template <typename T>
void BM_InPlace_UT(benchmark::State& state)
{
    std::vector<T> v = values<T>();
    for (auto _ : state)
    {
        // Swapping twice restores the numbers, so successive iterations alternate between the two
        // byte orders at equal cost.
        UTswapBytesInPlace(v.data(), theCount);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * theCount));
}

template <typename T>
void BM_InPlace_builtin(benchmark::State& state)
{
    std::vector<T> v = values<T>();
    for (auto _ : state)
    {
        builtinSwap(v.data(), v.data(), theCount);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * theCount));
}

template <typename T>
void BM_Copy_UT(benchmark::State& state)
{
    const std::vector<T> from = values<T>();
    // The vector zero-fills its elements here, so the destination's memory is first touched before
    // timing starts.
    std::vector<T> to(theCount);
    for (auto _ : state)
    {
        UTswapBytesCopy(to.data(), from.data(), theCount);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * theCount));
}

template <typename T>
void BM_Copy_builtin(benchmark::State& state)
{
    const std::vector<T> from = values<T>();
    std::vector<T> to(theCount);
    for (auto _ : state)
    {
        builtinSwap(to.data(), from.data(), theCount);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * theCount));
}

BENCHMARK(BM_InPlace_UT<uint32_t>);
BENCHMARK(BM_InPlace_builtin<uint32_t>);
BENCHMARK(BM_InPlace_UT<uint64_t>);
BENCHMARK(BM_InPlace_builtin<uint64_t>);
BENCHMARK(BM_Copy_UT<uint32_t>);
BENCHMARK(BM_Copy_builtin<uint32_t>);
BENCHMARK(BM_Copy_UT<uint64_t>);
BENCHMARK(BM_Copy_builtin<uint64_t>);
} // namespace

BENCHMARK_MAIN();
