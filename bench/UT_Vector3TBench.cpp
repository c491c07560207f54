// 3-vector dot, cross, length and normalize over 10M vectors, float and double, against
// Imath's V3f/V3d and Eigen's Vector3f/Vector3d. Every case reads the same pseudo-random
// vectors and writes one result per vector into an array, so that nothing is optimised away
// and each library streams the same memory.
//
// The arrays are larger than the caches, so the heap's history and the machine's other load
// move the figures: for figures to compare, run each benchmark in a process of its own
// (--benchmark_filter) and take the best of several runs.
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
constexpr size_t theCount = 10'000'000;

/// Components in [-1, 1) from a fixed linear congruential sequence.
template <typename T>
std::vector<T> randomComponents(uint64_t seed)
{
    std::vector<T> values(3 * theCount);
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

    Inputs()
    {
        const std::vector<T> ca = randomComponents<T>(1), cb = randomComponents<T>(2);
        a.reserve(theCount);
        b.reserve(theCount);
        for (size_t i = 0; i < theCount; ++i)
        {
            a.push_back(L::make(&ca[3 * i]));
            b.push_back(L::make(&cb[3 * i]));
        }
    }
};

/// Runs out[i] = op(inputs, i) over every vector for each iteration.
template <typename L, typename T, typename Out, typename Op>
void run(benchmark::State& state, Op op)
{
    const Inputs<L, T> in;
    std::vector<Out> out(theCount);
    for (auto _ : state)
    {
        for (size_t i = 0; i < theCount; ++i)
            out[i] = op(in, i);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * theCount);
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
    BENCHMARK_TEMPLATE(BM_Dot, Lib<T>, T)->Unit(benchmark::kMillisecond);                      \
    BENCHMARK_TEMPLATE(BM_Cross, Lib<T>, T)->Unit(benchmark::kMillisecond);                    \
    BENCHMARK_TEMPLATE(BM_Length, Lib<T>, T)->Unit(benchmark::kMillisecond);                   \
    BENCHMARK_TEMPLATE(BM_Normalize, Lib<T>, T)->Unit(benchmark::kMillisecond)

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
