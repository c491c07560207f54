// The 110 conversion kernels against a plain loop of the same rule, 1M elements each; the half
// conversions also against Imath's half type and the processor's F16C instructions.
//
// Names read "convert/<destination><-<source>/<contender>", contenders being "kernel" and
// "loop" (and "imath", "f16c" for halves). The plain loop is compiled here, at this file's
// optimisation level, with the arrays known not to overlap (restrict); source values lie in
// range for every destination, so the loop needs no saturation. The figures are memory-bound
// for most pairs; on a shared machine compare the best of several repetitions, e.g.
//     bench_UT_ConvertArrayBench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
//
// The plain loops start on 64-byte fetch lines, as the kernels' loops do, so that the two are
// compared and not where their code happens to lie.
#pragma GCC optimize("align-loops=64")
#include <UT/UT_ConvertArray.h>

#include <benchmark/benchmark.h>

#include <immintrin.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <type_traits>

namespace
{
using Half = Imath::half;

constexpr size_t theCount = 1 << 20;

using Types = std::tuple<int8_t, uint8_t, int16_t, uint16_t, int32_t, uint32_t, float, double, Half,
                         int64_t, uint64_t>;

template <typename F, size_t... I>
void forEachType(F&& f, std::index_sequence<I...>)
{
    (f.template operator()<std::tuple_element_t<I, Types>>(), ...);
}

template <typename F>
void forEachType(F&& f)
{
    forEachType(f, std::make_index_sequence<std::tuple_size_v<Types>>{});
}

template <typename T>
std::string typeName()
{
    if constexpr (std::is_same_v<T, Half>)
        return "float16";
    else if constexpr (std::is_same_v<T, float>)
        return "float32";
    else if constexpr (std::is_same_v<T, double>)
        return "float64";
    else
        return (std::is_signed_v<T> ? "int" : "uint") + std::to_string(8 * sizeof(T));
}

/// theCount values of T: integers of every size, floating-point values with fractions in
/// [-100, 100], halves from such floats. The array starts on a page boundary.
template <typename T>
const T* sourceValues()
{
    static const T* const values = [] {
        std::mt19937_64 rng(7);
        std::uniform_real_distribution<float> small(-100.0f, 100.0f);
        T* v = static_cast<T*>(std::aligned_alloc(4096, theCount * sizeof(T)));
        for (size_t i = 0; i < theCount; ++i)
        {
            if constexpr (std::is_same_v<T, Half>)
                v[i] = Half(small(rng));
            else if constexpr (std::is_floating_point_v<T>)
                v[i] = T(small(rng));
            else
            {
                const uint64_t bits = rng();
                std::memcpy(&v[i], &bits, sizeof(T));
            }
        }
        return v;
    }();
    return values;
}

/// The destination of a pair, shared by its contenders and written once before they run. It
/// starts 1088 bytes past a page boundary: with source and destination at the same offset in
/// their pages, loads and stores 4 KiB apart would falsely depend on each other, by amounts
/// that vary with each contender's order of loads and stores.
template <typename D, typename S>
D* destination()
{
    static D* const dst = [] {
        char* block = static_cast<char*>(std::aligned_alloc(4096, theCount * sizeof(D) + 8192));
        std::memset(block, 0, theCount * sizeof(D) + 8192);
        return reinterpret_cast<D*>(block + 1088);
    }();
    return dst;
}

/// The rule of the pair as one plain expression, for values in range.
template <typename D, typename S>
D plainConvert(S s)
{
    if constexpr (std::is_same_v<S, Half>)
        return plainConvert<D, float>(float(s));
    else if constexpr (std::is_same_v<D, Half>)
    {
        Half h;
        h.setBits(UTfloatToHalfBits(float(s)));
        return h;
    }
    else if constexpr (std::is_floating_point_v<S> && std::is_integral_v<D>)
    {
        using I = std::conditional_t<(sizeof(D) < 4 || std::is_same_v<D, int32_t>), int32_t, int64_t>;
        return D(I(s));
    }
    else
        return D(s);
}

template <typename D, typename S>
void runKernel(benchmark::State& state)
{
    const S* const src = sourceValues<S>();
    D* const dst = destination<D, S>();
    for (auto _ : state)
    {
        UTconvertArray(dst, src, theCount);
        benchmark::DoNotOptimize(dst);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(theCount));
}

template <typename D, typename S>
[[gnu::noinline]] void plainLoop(D* __restrict dst, const S* __restrict src, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        dst[i] = plainConvert<D, S>(src[i]);
}

template <typename D, typename S>
void runLoop(benchmark::State& state)
{
    const S* const src = sourceValues<S>();
    D* const dst = destination<D, S>();
    for (auto _ : state)
    {
        plainLoop(dst, src, theCount);
        benchmark::DoNotOptimize(dst);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(theCount));
}

// --- Halves: Imath's own conversions and F16C ----------------------------------------------

[[gnu::noinline]] void imathToHalves(Half* __restrict dst, const float* __restrict src, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        dst[i] = Half(src[i]);
}

[[gnu::noinline]] void imathToFloats(float* __restrict dst, const Half* __restrict src, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        dst[i] = float(src[i]);
}

[[gnu::noinline, gnu::target("avx,f16c")]] void f16cToHalves(Half* __restrict dst,
                                                             const float* __restrict src, size_t n)
{
    for (size_t i = 0; i + 8 <= n; i += 8)
    {
        const __m128i h = _mm256_cvtps_ph(_mm256_loadu_ps(src + i), _MM_FROUND_TO_NEAREST_INT);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), h);
    }
}

[[gnu::noinline, gnu::target("avx,f16c")]] void f16cToFloats(float* __restrict dst,
                                                             const Half* __restrict src, size_t n)
{
    for (size_t i = 0; i + 8 <= n; i += 8)
        _mm256_storeu_ps(dst + i, _mm256_cvtph_ps(_mm_loadu_si128(
                                      reinterpret_cast<const __m128i*>(src + i))));
}

template <typename D, typename S, void (*F)(D*, const S*, size_t)>
void runPeer(benchmark::State& state)
{
    const S* const src = sourceValues<S>();
    D* const dst = destination<D, S>();
    for (auto _ : state)
    {
        F(dst, src, theCount);
        benchmark::DoNotOptimize(dst);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(theCount));
}

void registerAll()
{
    forEachType([]<typename D>() {
        forEachType([]<typename S>() {
            if constexpr (!std::is_same_v<D, S>)
            {
                const std::string name = "convert/" + typeName<D>() + "<-" + typeName<S>() + "/";
                benchmark::RegisterBenchmark((name + "kernel").c_str(), runKernel<D, S>);
                benchmark::RegisterBenchmark((name + "loop").c_str(), runLoop<D, S>);
            }
        });
    });
    benchmark::RegisterBenchmark("convert/float16<-float32/imath",
                                 runPeer<Half, float, imathToHalves>);
    benchmark::RegisterBenchmark("convert/float32<-float16/imath",
                                 runPeer<float, Half, imathToFloats>);
    if (__builtin_cpu_supports("f16c"))
    {
        benchmark::RegisterBenchmark("convert/float16<-float32/f16c",
                                     runPeer<Half, float, f16cToHalves>);
        benchmark::RegisterBenchmark("convert/float32<-float16/f16c",
                                     runPeer<float, Half, f16cToFloats>);
    }
}
} // namespace

int main(int argc, char** argv)
{
    registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
