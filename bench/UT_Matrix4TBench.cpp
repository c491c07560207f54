// 4x4 matrix product and inverse over 1024 matrices (in cache, so that the arithmetic shows),
// and points transformed by one matrix, float and double, against Imath's M44f/M44d and
// Eigen's Matrix4f/Matrix4d (row-major). Every case reads the same pseudo-random,
// well-conditioned matrices and points and writes one result per input into an array.
//
// Point cases:
// - Point3: affine 3D points, p·M with row 3 added (our UTvectorTimesMatrix; Eigen the same
//   arithmetic on its blocks). Imath has no affine point product: its multVecMatrix also forms
//   w and divides by it, which costs it a division per point.
// - Point4: homogeneous 4-vectors, v·M, the same arithmetic in all three.
//
// Inverse: ours is the adjugate (`invert`, with its singularity test); Eigen's is its
// closed-form 4x4 inverse without a test; Imath's inverse() takes Gauss-Jordan for matrices
// that are not affine, as these are (its gjInverse, with pivot search).
//
// The points run over 1000, which stay in the caches, and over 10M, which stream from memory.
// The large arrays make the figures move with memory bandwidth and the machine's other load:
// run each case in a process of its own (--benchmark_filter) and take the best of several
// runs. Every loop is compiled out of line and starts on a 64-byte fetch line, so that the
// libraries are compared and not where their loops happen to fall.
#pragma GCC optimize("align-loops=64")
#include <UT/UT_Matrix4T.h>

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
constexpr size_t theMatrixCount = 1024;

/// Values in [-1, 1) from a fixed sequence.
class Sequence
{
public:
    explicit Sequence(uint64_t seed) : mySeed(seed) {}
    double next()
    {
        mySeed = mySeed * 6364136223846793005u + 1442695040888963407u;
        return double(mySeed >> 11) * 0x1p-52 - 1;
    }

private:
    uint64_t mySeed;
};

/// 16 elements per matrix, plus 3 on the diagonal so that none is near singular.
template <typename T>
std::vector<T> randomElements(size_t matrices, uint64_t seed)
{
    Sequence s(seed);
    std::vector<T> values(16 * matrices);
    for (size_t k = 0; k < values.size(); ++k)
        values[k] = T(s.next() + (k % 16 % 5 == 0 ? 3 : 0));
    return values;
}

template <typename T>
struct Ours
{
    using Mat = UT_Matrix4T<T>;
    using Vec3 = UT_Vector3T<T>;
    using Vec4 = UT_Vector4T<T>;
    static Mat make(const T* e)
    {
        return Mat(e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7], e[8], e[9], e[10], e[11], e[12],
                   e[13], e[14], e[15]);
    }
    static Vec3 vec3(const T* e) { return Vec3(e[0], e[1], e[2]); }
    static Vec4 vec4(const T* e) { return Vec4(e[0], e[1], e[2], e[3]); }
    static Mat multiply(const Mat& a, const Mat& b)
    {
        Mat r = a;
        return r *= b;
    }
    static Mat inverse(const Mat& a)
    {
        Mat r;
        a.invert(r);
        return r;
    }
    static Vec3 point3(const Vec3& p, const Mat& m) { return UTvectorTimesMatrix(p, m); }
    static Vec4 point4(const Vec4& p, const Mat& m) { return UTvectorTimesMatrix(p, m); }
};

#ifdef QUILLON_HAVE_IMATH
template <typename T>
struct ImathPeer
{
    using Mat = Imath::Matrix44<T>;
    using Vec3 = Imath::Vec3<T>;
    using Vec4 = Imath::Vec4<T>;
    static Mat make(const T* e)
    {
        return Mat(e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7], e[8], e[9], e[10], e[11], e[12],
                   e[13], e[14], e[15]);
    }
    static Vec3 vec3(const T* e) { return Vec3(e[0], e[1], e[2]); }
    static Vec4 vec4(const T* e) { return Vec4(e[0], e[1], e[2], e[3]); }
    static Mat multiply(const Mat& a, const Mat& b) { return a * b; }
    static Mat inverse(const Mat& a) { return a.inverse(); }
    static Vec3 point3(const Vec3& p, const Mat& m)
    {
        Vec3 r;
        m.multVecMatrix(p, r);
        return r;
    }
    static Vec4 point4(const Vec4& p, const Mat& m) { return p * m; }
};
#endif

#ifdef QUILLON_HAVE_EIGEN
template <typename T>
struct EigenPeer
{
    using Mat = Eigen::Matrix<T, 4, 4, Eigen::RowMajor>;
    using Vec3 = Eigen::Matrix<T, 1, 3>;
    using Vec4 = Eigen::Matrix<T, 1, 4>;
    static Mat make(const T* e) { return Eigen::Map<const Mat>(e); }
    static Vec3 vec3(const T* e) { return Vec3(e[0], e[1], e[2]); }
    static Vec4 vec4(const T* e) { return Vec4(e[0], e[1], e[2], e[3]); }
    static Mat multiply(const Mat& a, const Mat& b) { return a * b; }
    static Mat inverse(const Mat& a) { return a.inverse(); }
    static Vec3 point3(const Vec3& p, const Mat& m)
    {
        return p * m.template topLeftCorner<3, 3>() + m.template block<1, 3>(3, 0);
    }
    static Vec4 point4(const Vec4& p, const Mat& m) { return p * m; }
};
#endif

template <typename L, typename T>
struct Matrices
{
    std::vector<typename L::Mat> a, b;

    Matrices()
    {
        const std::vector<T> ea = randomElements<T>(theMatrixCount, 1);
        const std::vector<T> eb = randomElements<T>(theMatrixCount, 2);
        for (size_t i = 0; i < theMatrixCount; ++i)
        {
            a.push_back(L::make(&ea[16 * i]));
            b.push_back(L::make(&eb[16 * i]));
        }
    }
};

/// out[i] = op(in, i) for i < count. Out of line, so that each library's loop is compiled on
/// its own and not shaped by the benchmark loop around it.
template <typename In, typename Out, typename Op>
__attribute__((noinline)) void applyAll(const In& in, Out* out, size_t count, Op op)
{
    for (size_t i = 0; i < count; ++i)
        out[i] = op(in, i);
}

/// Runs `applyAll` over count inputs for each iteration.
template <typename Out, typename In, typename Op>
void run(benchmark::State& state, const In& in, size_t count, Op op)
{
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
    run<typename L::Mat>(state, Matrices<L, T>(), theMatrixCount,
                         [](const Matrices<L, T>& in, size_t i)
                         { return L::multiply(in.a[i], in.b[i]); });
}

template <typename L, typename T>
void BM_Inverse(benchmark::State& state)
{
    run<typename L::Mat>(state, Matrices<L, T>(), theMatrixCount,
                         [](const Matrices<L, T>& in, size_t i) { return L::inverse(in.a[i]); });
}

/// One affine matrix (column 3 = (0, 0, 0, 1)) and count points.
template <typename L, typename T, typename Vec, int N>
struct Points
{
    typename L::Mat m;
    std::vector<Vec> p;

    explicit Points(size_t count)
    {
        std::vector<T> e = randomElements<T>(1, 3);
        e[3] = e[7] = e[11] = 0;
        e[15] = 1;
        m = L::make(e.data());
        Sequence s(4);
        p.reserve(count);
        for (size_t i = 0; i < count; ++i)
        {
            T c[4] = {T(s.next() * 100), T(s.next() * 100), T(s.next() * 100), T(1)};
            if constexpr (N == 3)
                p.push_back(L::vec3(c));
            else
                p.push_back(L::vec4(c));
        }
    }
};

template <typename L, typename T>
void BM_TransformPoint3(benchmark::State& state)
{
    using In = Points<L, T, typename L::Vec3, 3>;
    const size_t count = size_t(state.range(0));
    run<typename L::Vec3>(state, In(count), count,
                          [](const In& in, size_t i) { return L::point3(in.p[i], in.m); });
}

template <typename L, typename T>
void BM_TransformPoint4(benchmark::State& state)
{
    using In = Points<L, T, typename L::Vec4, 4>;
    const size_t count = size_t(state.range(0));
    run<typename L::Vec4>(state, In(count), count,
                          [](const In& in, size_t i) { return L::point4(in.p[i], in.m); });
}

#define QUILLON_MATRIX_CASES(Lib, T)                                                               \
    BENCHMARK_TEMPLATE(BM_Multiply, Lib<T>, T);                                                    \
    BENCHMARK_TEMPLATE(BM_Inverse, Lib<T>, T);                                                     \
    BENCHMARK_TEMPLATE(BM_TransformPoint3, Lib<T>, T)->Arg(1000)->Arg(10'000'000);                 \
    BENCHMARK_TEMPLATE(BM_TransformPoint4, Lib<T>, T)->Arg(1000)->Arg(10'000'000)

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
