// Euler-angle extraction and orthonormalisation of 3x3 matrices, float and double, against
// Imath's Euler<T>::extract(const Matrix33<T>&), Eigen's eulerAngles and the Q factor of
// Eigen's HouseholderQR.
//
// Every case runs over 1M matrices, one result per matrix written into an array. Euler
// extraction reads rotations built from random angles in the order "xyz"; orthonormalisation
// reads such rotations with every element disturbed by up to 1e-3, as a matrix drifts away
// from a rotation after repeated products. Each library's loop is compiled out of line.
#pragma GCC optimize("align-loops=64")
#include <UT/UT_Matrix3T.h>
#include <UT/UT_TransformOrder.h>

#include <benchmark/benchmark.h>

#ifdef QUILLON_HAVE_IMATH
#include <Imath/ImathEuler.h>
#include <Imath/ImathMatrix.h>
#endif
#ifdef QUILLON_HAVE_EIGEN
#include <Eigen/Core>
#include <Eigen/Geometry>
#include <Eigen/QR>
#endif

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
constexpr size_t theCount = 1'000'000;

/// Row-major elements of `count` rotations Rx·Ry·Rz from pseudo-random angles in [-π, π),
/// each element disturbed by up to `noise`.
template <typename T>
std::vector<T> rotationElements(size_t count, double noise)
{
    uint64_t seed = 46;
    const auto next = [&seed] {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        return double(seed >> 11) * 0x1p-53 * 2 - 1;
    };
    std::vector<T> e(9 * count);
    for (size_t i = 0; i < count; ++i)
    {
        const double a = 3.14159 * next(), b = 3.14159 * next(), c = 3.14159 * next();
        const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b),
                     cc = std::cos(c), sc = std::sin(c);
        // Rx(a)·Ry(b)·Rz(c) for row vectors.
        const double m[9] = {cb * cc,
                             cb * sc,
                             -sb,
                             sa * sb * cc - ca * sc,
                             sa * sb * sc + ca * cc,
                             sa * cb,
                             ca * sb * cc + sa * sc,
                             ca * sb * sc - sa * cc,
                             ca * cb};
        for (int k = 0; k < 9; ++k)
            e[9 * i + k] = T(m[k] + noise * next());
    }
    return e;
}

template <typename T>
struct Ours
{
    using Mat = UT_Matrix3T<T>;
    using Angles = UT_Vector3T<T>;
    static Mat make(const T* e)
    {
        return Mat(e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7], e[8]);
    }
    static Angles euler(const Mat& m)
    {
        static const UT_TransformOrder order(UT_TransformOrder::SRT, UT_TransformOrder::XYZ);
        Angles a;
        m.extractEulerRotation(a, order);
        return a;
    }
    static Mat orthonormal(Mat m)
    {
        m.orthonormalize();
        return m;
    }
};

#ifdef QUILLON_HAVE_IMATH
template <typename T>
struct ImathPeer
{
    using Mat = Imath::Matrix33<T>;
    using Angles = Imath::Euler<T>;
    static Mat make(const T* e)
    {
        return Mat(e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7], e[8]);
    }
    static Angles euler(const Mat& m)
    {
        Angles a(Imath::Euler<T>::XYZ);
        a.extract(m);
        return a;
    }
};
#endif

#ifdef QUILLON_HAVE_EIGEN
template <typename T>
struct EigenPeer
{
    using Mat = Eigen::Matrix<T, 3, 3, Eigen::RowMajor>;
    using Angles = Eigen::Matrix<T, 3, 1>;
    static Mat make(const T* e)
    {
        Mat m;
        m << e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7], e[8];
        return m;
    }
    // Eigen acts on column vectors: the transpose is the same rotation in its convention.
    static Angles euler(const Mat& m) { return m.transpose().eulerAngles(0, 1, 2); }
    static Mat orthonormal(const Mat& m)
    {
        return Eigen::HouseholderQR<Mat>(m).householderQ();
    }
};
#endif

template <typename L, typename T>
std::vector<typename L::Mat> inputs(double noise)
{
    const std::vector<T> e = rotationElements<T>(theCount, noise);
    std::vector<typename L::Mat> m;
    m.reserve(theCount);
    for (size_t i = 0; i < theCount; ++i)
        m.push_back(L::make(&e[9 * i]));
    return m;
}

/// out[i] = op(in[i]) for every matrix, out of line so that each library's loop is compiled on
/// its own.
template <typename In, typename Out, typename Op>
__attribute__((noinline)) void applyAll(const In* in, Out* out, size_t count, Op op)
{
    for (size_t i = 0; i < count; ++i)
        out[i] = op(in[i]);
}

template <typename Out, typename In, typename Op>
void run(benchmark::State& state, const std::vector<In>& in, Op op)
{
    std::vector<Out> out(in.size());
    for (auto _ : state)
    {
        applyAll(in.data(), out.data(), in.size(), op);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

template <typename L, typename T>
void BM_EulerExtract(benchmark::State& state)
{
    run<typename L::Angles>(state, inputs<L, T>(0),
                            [](const typename L::Mat& m) { return L::euler(m); });
}

template <typename L, typename T>
void BM_Orthonormalize(benchmark::State& state)
{
    run<typename L::Mat>(state, inputs<L, T>(1e-3),
                         [](const typename L::Mat& m) { return L::orthonormal(m); });
}

BENCHMARK_TEMPLATE(BM_EulerExtract, Ours<float>, float);
BENCHMARK_TEMPLATE(BM_EulerExtract, Ours<double>, double);
BENCHMARK_TEMPLATE(BM_Orthonormalize, Ours<float>, float);
BENCHMARK_TEMPLATE(BM_Orthonormalize, Ours<double>, double);
#ifdef QUILLON_HAVE_IMATH
BENCHMARK_TEMPLATE(BM_EulerExtract, ImathPeer<float>, float);
BENCHMARK_TEMPLATE(BM_EulerExtract, ImathPeer<double>, double);
#endif
#ifdef QUILLON_HAVE_EIGEN
BENCHMARK_TEMPLATE(BM_EulerExtract, EigenPeer<float>, float);
BENCHMARK_TEMPLATE(BM_EulerExtract, EigenPeer<double>, double);
BENCHMARK_TEMPLATE(BM_Orthonormalize, EigenPeer<float>, float);
BENCHMARK_TEMPLATE(BM_Orthonormalize, EigenPeer<double>, double);
#endif
} // namespace

BENCHMARK_MAIN();
