// 3-vector dot, cross, length and normalize, float and double, against
// Imath's V3f/V3d and Eigen's Vector3f/Vector3d. Every case reads the same pseudo-random
// vectors and writes one result per vector into an array, so that nothing is optimised away
// and each library streams the same memory.
//
// Each case runs over 1000 vectors, which stay in the first-level cache and show the cost of
// the arithmetic, and over 10M, which stream from memory. The large arrays make the figures
// move with the heap's history and the machine's other load: for figures to compare, run
// each benchmark in a process of its own (--benchmark_filter) and take the best of several
// runs. Every loop starts on a 64-byte fetch line, so that the libraries are compared and not
// where their loops happen to fall.
#pragma GCC optimize("align-loops=64")
#include <UT/UT_Vector3T.h>

#include <benchmark/benchmark.h>

#ifdef QUILLON_HAVE_IMATH
#include <Imath/ImathVec.h>
#endif
#ifdef QUILLON_HAVE_EIGEN
#include <Eigen/Core>
#include <Eigen/Geometry>
#endif

#include <cstdint>
#include <vector>

namespace
{
/// Components in [-1, 1) from a fixed linear congruential sequence.
template <typename T>
std::vector<T> randomComponents(uint64_t seed, size_t count)
{
    std::vector<T> values(3 * count);
    for (T& v : values)
    {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        v = T(double(seed >> 11) * 0x1p-52 - 1);
    }
    return values;
}

// One adaptor per library: its vector type, built from three components, and the four
// operations as its users would write them.
template <typename T>
struct Ours
{
    using Vec = UT_Vector3T<T>;
    static Vec make(const T* c) { return Vec(c[0], c[1], c[2]); }
    static T dot(const Vec& a, const Vec& b) { return UTdot(a, b); }
    static Vec cross(const Vec& a, const Vec& b) { return UTcross(a, b); }
    static T length(const Vec& a) { return a.length(); }
    static Vec normalized(Vec a)
    {
        a.normalize();
        return a;
    }
};

#ifdef QUILLON_HAVE_IMATH
template <typename T>
struct ImathPeer
{
    using Vec = Imath::Vec3<T>;
    static Vec make(const T* c) { return Vec(c[0], c[1], c[2]); }
    static T dot(const Vec& a, const Vec& b) { return a.dot(b); }
    static Vec cross(const Vec& a, const Vec& b) { return a.cross(b); }
    static T length(const Vec& a) { return a.length(); }
    static Vec normalized(const Vec& a) { return a.normalized(); }
};
#endif

#ifdef QUILLON_HAVE_EIGEN
template <typename T>
struct EigenPeer
{
    using Vec = Eigen::Matrix<T, 3, 1>;
    static Vec make(const T* c) { return Vec(c[0], c[1], c[2]); }
    static T dot(const Vec& a, const Vec& b) { return a.dot(b); }
    static Vec cross(const Vec& a, const Vec& b) { return a.cross(b); }
    static T length(const Vec& a) { return a.norm(); }
    static Vec normalized(const Vec& a) { return a.normalized(); }
};
#endif

template <typename L, typename T>
struct Inputs
{
    std::vector<typename L::Vec> a, b;

    explicit Inputs(size_t count)
    {
        const std::vector<T> ca = randomComponents<T>(1, count), cb = randomComponents<T>(2, count);
        a.reserve(count);
        b.reserve(count);
        for (size_t i = 0; i < count; ++i)
        {
            a.push_back(L::make(&ca[3 * i]));
            b.push_back(L::make(&cb[3 * i]));
        }
    }
};

/// out[i] = op(inputs, i) for every vector. Out of line, so that each library's loop is
/// compiled on its own and not shaped by the benchmark loop around it.
template <typename L, typename T, typename Out, typename Op>
__attribute__((noinline)) void applyAll(const Inputs<L, T>& in, Out* out, size_t count, Op op)
{
    for (size_t i = 0; i < count; ++i)
        out[i] = op(in, i);
}

/// Runs `applyAll` over the inputs for each iteration.
template <typename L, typename T, typename Out, typename Op>
void run(benchmark::State& state, Op op)
{
    const size_t count = size_t(state.range(0));
    const Inputs<L, T> in(count);
    std::vector<Out> out(count);
    for (auto _ : state)
    {
        applyAll(in, out.data(), count, op);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(count));
}

template <typename L, typename T>
void BM_Dot(benchmark::State& state)
{
    run<L, T, T>(state, [](const Inputs<L, T>& in, size_t i) { return L::dot(in.a[i], in.b[i]); });
}

template <typename L, typename T>
void BM_Cross(benchmark::State& state)
{
    run<L, T, typename L::Vec>(state, [](const Inputs<L, T>& in, size_t i) {
        return L::cross(in.a[i], in.b[i]);
    });
}

template <typename L, typename T>
void BM_Length(benchmark::State& state)
{
    run<L, T, T>(state, [](const Inputs<L, T>& in, size_t i) { return L::length(in.a[i]); });
}

template <typename L, typename T>
void BM_Normalize(benchmark::State& state)
{
    run<L, T, typename L::Vec>(state, [](const Inputs<L, T>& in, size_t i) {
        return L::normalized(in.a[i]);
    });
}

#define QUILLON_VECTOR_CASES(Lib, T)                                                           \
    BENCHMARK_TEMPLATE(BM_Dot, Lib<T>, T)->Arg(1000)->Arg(10'000'000);                      \
    BENCHMARK_TEMPLATE(BM_Cross, Lib<T>, T)->Arg(1000)->Arg(10'000'000);                    \
    BENCHMARK_TEMPLATE(BM_Length, Lib<T>, T)->Arg(1000)->Arg(10'000'000);                   \
    BENCHMARK_TEMPLATE(BM_Normalize, Lib<T>, T)->Arg(1000)->Arg(10'000'000)

QUILLON_VECTOR_CASES(Ours, float);
QUILLON_VECTOR_CASES(Ours, double);
#ifdef QUILLON_HAVE_IMATH
QUILLON_VECTOR_CASES(ImathPeer, float);
QUILLON_VECTOR_CASES(ImathPeer, double);
#endif
#ifdef QUILLON_HAVE_EIGEN
QUILLON_VECTOR_CASES(EigenPeer, float);
QUILLON_VECTOR_CASES(EigenPeer, double);
#endif
} // namespace

BENCHMARK_MAIN();
