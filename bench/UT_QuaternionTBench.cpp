// Float quaternion product, vector rotation, slerp and conversions to and from a 3x3
// rotation matrix, against Imath's Quatf and Eigen's Quaternionf. Every case reads the same
// pseudo-random unit quaternions (and vectors, interpolation parameters, rotation matrices)
// and writes one result per input into an array.
//
// Imath builds row-vector matrices as we do and takes quaternions from 4x4 matrices only
// (`extractQuat`); Eigen builds column-vector matrices, the same arithmetic transposed. The
// slerps are the shortest-arc ones (Imath's `slerpShortestArc`, which also normalises).
//
// Each case runs over 1000 inputs, which stay in the caches and show the cost of the
// arithmetic, and over 1M, which stream from memory. For figures to compare, run each case in
// a process of its own (--benchmark_filter) and take the best of several runs.
#pragma GCC optimize("align-loops=64")
#include <UT/UT_QuaternionT.h>

#include <benchmark/benchmark.h>

#ifdef QUILLON_HAVE_IMATH
#include <Imath/ImathMatrix.h>
#include <Imath/ImathMatrixAlgo.h>
#include <Imath/ImathQuat.h>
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
/// One input record: a unit quaternion (x, y, z, w), a vector, a parameter in [0, 1) and the
/// quaternion's row-form rotation matrix.
struct Record
{
    float q[4];
    float v[3];
    float t;
    float m[9];
};

std::vector<Record> randomRecords(uint64_t seed, size_t count)
{
    std::vector<Record> records(count);
    const auto next = [&seed]
    {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        return float(double(seed >> 11) * 0x1p-52 * 2 - 1);
    };
    for (Record& r : records)
    {
        UT_QuaternionT<float> q(next(), next(), next(), next() + 0.1f);
        q.normalize();
        for (int k = 0; k < 4; ++k)
            r.q[k] = q(k);
        for (float& c : r.v)
            c = 4 * next();
        r.t = 0.5f + 0.5f * next();
        UT_Matrix3T<float> m;
        q.rotationMatrix3(m);
        for (int k = 0; k < 9; ++k)
            r.m[k] = m.data()[k];
    }
    return records;
}

struct Ours
{
    using Quat = UT_QuaternionT<float>;
    using Vec = UT_Vector3T<float>;
    using Mat = UT_Matrix3T<float>;
    using FromMat = UT_Matrix3T<float>;
    static Quat make(const float* q) { return Quat(q[0], q[1], q[2], q[3]); }
    static Vec vec(const float* v) { return Vec(v[0], v[1], v[2]); }
    static FromMat fromMat(const float* e)
    {
        return FromMat(e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7], e[8]);
    }
    static Quat product(const Quat& a, const Quat& b)
    {
        Quat r = a;
        return r *= b;
    }
    static Vec rotate(const Quat& q, const Vec& v) { return q.rotate(v); }
    static Quat slerp(const Quat& a, const Quat& b, float t) { return a.slerp(b, t, 0); }
    static Mat toMatrix(const Quat& q)
    {
        Mat m;
        q.rotationMatrix3(m);
        return m;
    }
    static Quat fromMatrix(const FromMat& m)
    {
        Quat q;
        q.setFromRotationMatrix3(m);
        return q;
    }
};

#ifdef QUILLON_HAVE_IMATH
struct ImathPeer
{
    using Quat = Imath::Quatf;
    using Vec = Imath::V3f;
    using Mat = Imath::M33f;
    using FromMat = Imath::M44f;
    static Quat make(const float* q) { return Quat(q[3], q[0], q[1], q[2]); }
    static Vec vec(const float* v) { return Vec(v[0], v[1], v[2]); }
    static FromMat fromMat(const float* e)
    {
        return FromMat(e[0], e[1], e[2], 0, e[3], e[4], e[5], 0, e[6], e[7], e[8], 0, 0, 0, 0, 1);
    }
    static Quat product(const Quat& a, const Quat& b) { return a * b; }
    static Vec rotate(const Quat& q, const Vec& v) { return q.rotateVector(v); }
    static Quat slerp(const Quat& a, const Quat& b, float t)
    {
        return Imath::slerpShortestArc(a, b, t);
    }
    static Mat toMatrix(const Quat& q) { return q.toMatrix33(); }
    static Quat fromMatrix(const FromMat& m) { return Imath::extractQuat(m); }
};
#endif

#ifdef QUILLON_HAVE_EIGEN
struct EigenPeer
{
    using Quat = Eigen::Quaternionf;
    using Vec = Eigen::Vector3f;
    using Mat = Eigen::Matrix3f;
    using FromMat = Eigen::Matrix3f;
    static Quat make(const float* q) { return Quat(q[3], q[0], q[1], q[2]); }
    static Vec vec(const float* v) { return Vec(v[0], v[1], v[2]); }
    /// Eigen's column-vector matrix of the same rotation: ours transposed.
    static FromMat fromMat(const float* e)
    {
        FromMat m;
        m << e[0], e[3], e[6], e[1], e[4], e[7], e[2], e[5], e[8];
        return m;
    }
    static Quat product(const Quat& a, const Quat& b) { return a * b; }
    static Vec rotate(const Quat& q, const Vec& v) { return q._transformVector(v); }
    static Quat slerp(const Quat& a, const Quat& b, float t) { return a.slerp(t, b); }
    static Mat toMatrix(const Quat& q) { return q.toRotationMatrix(); }
    static Quat fromMatrix(const FromMat& m) { return Quat(m); }
};
#endif

template <typename L> struct Inputs
{
    std::vector<typename L::Quat> a, b;
    std::vector<typename L::Vec> v;
    std::vector<float> t;
    std::vector<typename L::FromMat> m;

    explicit Inputs(size_t count)
    {
        const std::vector<Record> ra = randomRecords(1, count), rb = randomRecords(2, count);
        for (size_t i = 0; i < count; ++i)
        {
            a.push_back(L::make(ra[i].q));
            b.push_back(L::make(rb[i].q));
            v.push_back(L::vec(ra[i].v));
            t.push_back(ra[i].t);
            m.push_back(L::fromMat(ra[i].m));
        }
    }
};

/// out[i] = op(inputs, i) for every input. Out of line, so that each library's loop is
/// compiled on its own and not shaped by the benchmark loop around it.
template <typename L, typename Out, typename Op>
__attribute__((noinline)) void applyAll(const Inputs<L>& in, Out* out, size_t count, Op op)
{
    for (size_t i = 0; i < count; ++i)
        out[i] = op(in, i);
}

template <typename L, typename Out, typename Op> void run(benchmark::State& state, Op op)
{
    const size_t count = size_t(state.range(0));
    const Inputs<L> in(count);
    std::vector<Out> out(count);
    for (auto _ : state)
    {
        applyAll(in, out.data(), count, op);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(count));
}

template <typename L> void BM_Product(benchmark::State& state)
{
    run<L, typename L::Quat>(state, [](const Inputs<L>& in, size_t i)
                             { return L::product(in.a[i], in.b[i]); });
}

template <typename L> void BM_Rotate(benchmark::State& state)
{
    run<L, typename L::Vec>(state, [](const Inputs<L>& in, size_t i)
                            { return L::rotate(in.a[i], in.v[i]); });
}

template <typename L> void BM_Slerp(benchmark::State& state)
{
    run<L, typename L::Quat>(state, [](const Inputs<L>& in, size_t i)
                             { return L::slerp(in.a[i], in.b[i], in.t[i]); });
}

template <typename L> void BM_ToMatrix(benchmark::State& state)
{
    run<L, typename L::Mat>(state,
                            [](const Inputs<L>& in, size_t i) { return L::toMatrix(in.a[i]); });
}

template <typename L> void BM_FromMatrix(benchmark::State& state)
{
    run<L, typename L::Quat>(state,
                             [](const Inputs<L>& in, size_t i) { return L::fromMatrix(in.m[i]); });
}

#define QUILLON_QUATERNION_CASES(Lib)                                                              \
    BENCHMARK_TEMPLATE(BM_Product, Lib)->Arg(1000)->Arg(1'000'000);                                \
    BENCHMARK_TEMPLATE(BM_Rotate, Lib)->Arg(1000)->Arg(1'000'000);                                 \
    BENCHMARK_TEMPLATE(BM_Slerp, Lib)->Arg(1000)->Arg(1'000'000);                                  \
    BENCHMARK_TEMPLATE(BM_ToMatrix, Lib)->Arg(1000)->Arg(1'000'000);                               \
    BENCHMARK_TEMPLATE(BM_FromMatrix, Lib)->Arg(1000)->Arg(1'000'000)

QUILLON_QUATERNION_CASES(Ours);
#ifdef QUILLON_HAVE_IMATH
QUILLON_QUATERNION_CASES(ImathPeer);
#endif
#ifdef QUILLON_HAVE_EIGEN
QUILLON_QUATERNION_CASES(EigenPeer);
#endif
} // namespace

BENCHMARK_MAIN();
