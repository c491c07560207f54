// 3x3 matrix product, inverse and vector products, float and double, against
// Imath's M33f/M33d and Eigen's Matrix3f/Matrix3d. Every case reads the same pseudo-random,
// well-conditioned matrices and writes one result per matrix into an array.
//
// Imath multiplies row vectors as we do (v·M); Eigen multiplies column vectors, so its row
// product is Mᵀ·v, the same arithmetic.
//
// Each case runs over 1000 matrices, which stay in the caches and show the cost of
// the arithmetic, and over 1M, which stream from memory. The large arrays make the figures
// move with the heap's history and the machine's other load: for figures to compare, run
// each benchmark in a process of its own (--benchmark_filter) and take the best of several
// runs. Every loop starts on a 64-byte fetch line, so that the libraries are compared and not
// where their loops happen to fall.
#pragma GCC optimize("align-loops=64")
#include <UT/UT_Matrix3T.h>

#include <benchmark/benchmark.h>

#ifdef QUILLON_HAVE_IMATH
#include <Imath/ImathMatrix.h>
#include <Imath/ImathVec.h>
#endif
#ifdef QUILLON_HAVE_EIGEN
#include <Eigen/Core>
#include <Eigen/LU>
#endif

#include <cstdint>
#include <vector>

namespace
{
/// Nine elements per matrix in [-1, 1), plus 2 on the diagonal so that none is near singular.
template <typename T>
std::vector<T> randomElements(uint64_t seed, size_t count)
{
    std::vector<T> values(9 * count);
    for (size_t k = 0; k < values.size(); ++k)
    {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        values[k] = T(double(seed >> 11) * 0x1p-52 - 1 + (k % 9 % 4 == 0 ? 2 : 0));
    }
    return values;
}

template <typename T>
struct Ours
{
    using Mat = UT_Matrix3T<T>;
    using Vec = UT_Vector3T<T>;
    static Mat make(const T* e) { return Mat(e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7], e[8]); }
    static Vec vec(const T* e) { return Vec(e[0], e[1], e[2]); }
    static Mat multiply(const Mat& a, const Mat& b) { return a * b; }
    static Mat inverse(const Mat& a)
    {
        Mat r;
        Mat::invertCofactors(r, a, 0);
        return r;
    }
    static Vec rowProduct(const Vec& v, const Mat& m) { return UTvectorTimesMatrix(v, m); }
};

#ifdef QUILLON_HAVE_IMATH
template <typename T>
struct ImathPeer
{
    using Mat = Imath::Matrix33<T>;
    using Vec = Imath::Vec3<T>;
    static Mat make(const T* e) { return Mat(e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7], e[8]); }
    static Vec vec(const T* e) { return Vec(e[0], e[1], e[2]); }
    static Mat multiply(const Mat& a, const Mat& b) { return a * b; }
    static Mat inverse(const Mat& a) { return a.inverse(); }
    static Vec rowProduct(const Vec& v, const Mat& m) { return v * m; }
};
#endif

#ifdef QUILLON_HAVE_EIGEN
template <typename T>
struct EigenPeer
{
    using Mat = Eigen::Matrix<T, 3, 3, Eigen::RowMajor>;
    using Vec = Eigen::Matrix<T, 3, 1>;
    static Mat make(const T* e)
    {
        Mat m;
        m << e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7], e[8];
        return m;
    }
    static Vec vec(const T* e) { return Vec(e[0], e[1], e[2]); }
    static Mat multiply(const Mat& a, const Mat& b) { return a * b; }
    static Mat inverse(const Mat& a) { return a.inverse(); }
    static Vec rowProduct(const Vec& v, const Mat& m) { return m.transpose() * v; }
};
#endif

template <typename L, typename T>
struct Inputs
{
    std::vector<typename L::Mat> a, b;
    std::vector<typename L::Vec> v;

    explicit Inputs(size_t count)
    {
        const std::vector<T> ea = randomElements<T>(1, count), eb = randomElements<T>(2, count);
        a.reserve(count);
        b.reserve(count);
        v.reserve(count);
        for (size_t i = 0; i < count; ++i)
        {
            a.push_back(L::make(&ea[9 * i]));
            b.push_back(L::make(&eb[9 * i]));
            v.push_back(L::vec(&eb[9 * i]));
        }
    }
};

/// out[i] = op(inputs, i) for every matrix. Out of line, so that each library's loop is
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
void BM_Multiply(benchmark::State& state)
{
    run<L, T, typename L::Mat>(state, [](const Inputs<L, T>& in, size_t i) {
        return L::multiply(in.a[i], in.b[i]);
    });
}

template <typename L, typename T>
void BM_Inverse(benchmark::State& state)
{
    run<L, T, typename L::Mat>(state, [](const Inputs<L, T>& in, size_t i) { return L::inverse(in.a[i]); });
}

template <typename L, typename T>
void BM_VectorTimesMatrix(benchmark::State& state)
{
    run<L, T, typename L::Vec>(state, [](const Inputs<L, T>& in, size_t i) {
        return L::rowProduct(in.v[i], in.a[i]);
    });
}

#define QUILLON_MATRIX_CASES(Lib, T)                                                           \
    BENCHMARK_TEMPLATE(BM_Multiply, Lib<T>, T)->Arg(1000)->Arg(1'000'000);                 \
    BENCHMARK_TEMPLATE(BM_Inverse, Lib<T>, T)->Arg(1000)->Arg(1'000'000);                  \
    BENCHMARK_TEMPLATE(BM_VectorTimesMatrix, Lib<T>, T)->Arg(1000)->Arg(1'000'000)

QUILLON_MATRIX_CASES(Ours, float);
QUILLON_MATRIX_CASES(Ours, double);
#ifdef QUILLON_HAVE_IMATH
QUILLON_MATRIX_CASES(ImathPeer, float);
QUILLON_MATRIX_CASES(ImathPeer, double);
#endif
#ifdef QUILLON_HAVE_EIGEN
QUILLON_MATRIX_CASES(EigenPeer, float);
QUILLON_MATRIX_CASES(EigenPeer, double);
#endif
} // namespace

BENCHMARK_MAIN();
