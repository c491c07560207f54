// Building 4x4 transforms from their components and taking them apart again, float and double,
// over 1M transforms, against Imath's Matrix44 steps with extractSHRT and Eigen's Transform with
// computeRotationScaling.
//
// Every case reads the same pseudo-random components (translation in [-5, 5], Euler angles in
// (-80, 80) degrees, scales in [0.5, 2], shears in [-0.5, 0.5]) and writes one result per
// transform into an array.
// - Build: scale, shear, rotate X-Y-Z, translate (our "srt"/"xyz", Imath's S·H·R·T).
//   Ours: `xform` on the identity, angles in degrees (each one tested for a right angle and
//   converted). Imath: setTranslation, rotate, shear, scale, angles in radians. Eigen has no
//   shear: Translation·AngleAxis(z)·AngleAxis(y)·AngleAxis(x)·Scaling, radians.
// - Explode: the matrices built by ours, back into angles, scales, shears and translation.
//   Ours: `explode` in "srt"/"xyz" (Gram-Schmidt scale and shear, Euler extraction with its
//   orthonormality tests). Imath: extractSHRT (Gram-Schmidt, XYZ Euler angles). Eigen:
//   computeRotationScaling (a polar decomposition through its SVD, so the shear goes into the
//   stretch) and eulerAngles(2, 1, 0).
// - Ours alone: the same in "trs"/"zxy" inside a rotated pivot frame (the Householder
//   factoring, the translation solve and the pivot frame put on and taken off).
// Each library's loop is compiled out of line.
#pragma GCC optimize("align-loops=64")
#include <UT/UT_Matrix4T.h>
#include <UT/UT_PivotFrame.h>
#include <UT/UT_TransformOrder.h>

#include <benchmark/benchmark.h>

#ifdef QUILLON_HAVE_IMATH
#include <Imath/ImathMatrix.h>
#include <Imath/ImathMatrixAlgo.h>
#include <Imath/ImathVec.h>
#endif
#ifdef QUILLON_HAVE_EIGEN
#include <Eigen/Core>
#include <Eigen/Geometry>
#endif

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
constexpr size_t theCount = 1'000'000;

/// Translation, angles in degrees and in radians, scales and shears of one transform.
template <typename T>
struct Parts
{
    T t[3], degrees[3], radians[3], s[3], h[3];
};

template <typename T>
std::vector<Parts<T>> randomParts()
{
    uint64_t seed = 51;
    const auto uniform = [&seed](double a, double b)
    {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        return a + (b - a) * (double(seed >> 11) * 0x1p-53);
    };
    std::vector<Parts<T>> parts(theCount);
    for (Parts<T>& p : parts)
        for (int i = 0; i < 3; ++i)
        {
            p.t[i] = T(uniform(-5, 5));
            p.degrees[i] = T(uniform(-80, 80));
            p.radians[i] = T(p.degrees[i] * (M_PI / 180));
            p.s[i] = T(uniform(0.5, 2));
            p.h[i] = T(uniform(-0.5, 0.5));
        }
    return parts;
}

/// Components read back, in each library's vector type.
template <typename Vec>
struct Exploded
{
    Vec r, s, h, t;
};

template <typename T>
struct Ours
{
    using Mat = UT_Matrix4T<T>;
    using Out = Exploded<UT_Vector3T<T>>;
    static Mat build(const Parts<T>& p)
    {
        static const UT_TransformOrder srt(UT_TransformOrder::SRT, UT_TransformOrder::XYZ);
        Mat m(1.0);
        m.xform(srt, p.t[0], p.t[1], p.t[2], p.degrees[0], p.degrees[1], p.degrees[2], p.s[0],
                p.s[1], p.s[2], p.h[0], p.h[1], p.h[2], T(0), T(0), T(0), 0);
        return m;
    }
    static Out explode(const Mat& m)
    {
        static const UT_TransformOrder srt(UT_TransformOrder::SRT, UT_TransformOrder::XYZ);
        Out o;
        m.explode(srt, o.r, o.s, o.t, &o.h);
        return o;
    }
};

/// "trs"/"zxy" inside a pivot frame turned by (10, -20, 30) degrees about (1, 2, 3).
template <typename T>
struct OursPivoted
{
    using Mat = UT_Matrix4T<T>;
    using Out = Exploded<UT_Vector3T<T>>;
    static const UT_TransformOrder& order()
    {
        static const UT_TransformOrder trs(UT_TransformOrder::TRS, UT_TransformOrder::ZXY);
        return trs;
    }
    static const UT_PivotFrame<T>& pivot()
    {
        static const UT_PivotFrame<T> frame(UT_Vector3T<T>(1, 2, 3), UT_Vector3T<T>(10, -20, 30));
        return frame;
    }
    static Mat build(const Parts<T>& p)
    {
        Mat m(1.0);
        m.xform(order(), p.t[0], p.t[1], p.t[2], p.degrees[0], p.degrees[1], p.degrees[2],
                p.s[0], p.s[1], p.s[2], p.h[0], p.h[1], p.h[2], pivot(), 0);
        return m;
    }
    static Out explode(const Mat& m)
    {
        Out o;
        m.explode(order(), o.r, o.s, o.t, pivot(), &o.h);
        return o;
    }
};

#ifdef QUILLON_HAVE_IMATH
template <typename T>
struct ImathPeer
{
    using Mat = Imath::Matrix44<T>;
    using Vec = Imath::Vec3<T>;
    using Out = Exploded<Vec>;
    static Mat build(const Parts<T>& p)
    {
        // Each step goes before what the matrix holds: S·H·R·T.
        Mat m;
        m.setTranslation(Vec(p.t[0], p.t[1], p.t[2]));
        m.rotate(Vec(p.radians[0], p.radians[1], p.radians[2]));
        m.shear(Vec(p.h[0], p.h[1], p.h[2]));
        m.scale(Vec(p.s[0], p.s[1], p.s[2]));
        return m;
    }
    static Out explode(const Mat& m)
    {
        Out o;
        Imath::extractSHRT(m, o.s, o.h, o.r, o.t, false);
        return o;
    }
};
#endif

#ifdef QUILLON_HAVE_EIGEN
template <typename T>
struct EigenPeer
{
    using Affine = Eigen::Transform<T, 3, Eigen::Affine>;
    using Mat = Affine;
    using Vec = Eigen::Matrix<T, 3, 1>;
    using Out = Exploded<Vec>;
    static Mat build(const Parts<T>& p)
    {
        // Column vectors: the factor acting first stands last.
        using AngleAxis = Eigen::AngleAxis<T>;
        Affine m = Eigen::Translation<T, 3>(p.t[0], p.t[1], p.t[2]) *
                   AngleAxis(p.radians[2], Vec::UnitZ()) *
                   AngleAxis(p.radians[1], Vec::UnitY()) *
                   AngleAxis(p.radians[0], Vec::UnitX()) *
                   Eigen::Scaling(Vec(p.s[0], p.s[1], p.s[2]));
        return m;
    }
    static Out explode(const Mat& m)
    {
        Eigen::Matrix<T, 3, 3> rotation, stretch;
        m.computeRotationScaling(&rotation, &stretch);
        Out o;
        o.r = rotation.eulerAngles(2, 1, 0);
        o.s = stretch.diagonal();
        o.h = Vec(stretch(1, 0), stretch(2, 0), stretch(2, 1));
        o.t = m.translation();
        return o;
    }
};
#endif

/// out[i] = op(in[i]). Out of line, so that each library's loop is compiled on its own.
template <typename In, typename Out, typename Op>
__attribute__((noinline)) void applyAll(const In* in, Out* out, size_t count, Op op)
{
    for (size_t i = 0; i < count; ++i)
        out[i] = op(in[i]);
}

template <typename In, typename Out, typename Op>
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
void BM_Build(benchmark::State& state)
{
    const std::vector<Parts<T>> parts = randomParts<T>();
    run<Parts<T>, typename L::Mat>(state, parts, [](const Parts<T>& p) { return L::build(p); });
}

/// Explodes the matrices that the library built itself; for Eigen these hold no shear.
template <typename L, typename T>
void BM_Explode(benchmark::State& state)
{
    const std::vector<Parts<T>> parts = randomParts<T>();
    std::vector<typename L::Mat> matrices;
    matrices.reserve(parts.size());
    for (const Parts<T>& p : parts)
        matrices.push_back(L::build(p));
    run<typename L::Mat, typename L::Out>(state, matrices,
                                          [](const typename L::Mat& m) { return L::explode(m); });
}

#define TRANSFORM_CASES(Lib, T)                                                                    \
    BENCHMARK_TEMPLATE(BM_Build, Lib<T>, T);                                                       \
    BENCHMARK_TEMPLATE(BM_Explode, Lib<T>, T)

TRANSFORM_CASES(Ours, float);
TRANSFORM_CASES(Ours, double);
TRANSFORM_CASES(OursPivoted, float);
TRANSFORM_CASES(OursPivoted, double);
#ifdef QUILLON_HAVE_IMATH
TRANSFORM_CASES(ImathPeer, float);
TRANSFORM_CASES(ImathPeer, double);
#endif
#ifdef QUILLON_HAVE_EIGEN
TRANSFORM_CASES(EigenPeer, float);
TRANSFORM_CASES(EigenPeer, double);
#endif
} // namespace

BENCHMARK_MAIN();
