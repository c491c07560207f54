// 3-vector geometry over 1M cases, float and double: the closest points of segment pairs,
// where a segment meets a line, and barycentric coordinates, against the nearest routines of
// Imath, which share the row-vector convention:
// - segment pairs: Imath's closestPoints of the two carrying lines (no clamping to the
//   segments, and the lines' unit directions built beforehand, outside the timing);
// - segment and line: the same closestPoints of the segment's line and the line;
// - barycentric coordinates: Imath's intersect of a line with a triangle, which also yields
//   the coordinates of the point where the line meets it (the line through the point along
//   the triangle's normal, built beforehand; the points lie inside the triangles, so that
//   intersect does all its work).
// Every case reads the same pseudo-random inputs and writes one result per case, so that
// nothing is optimised away; run each benchmark alone (--benchmark_filter) for figures to
// compare.
#pragma GCC optimize("align-loops=64")
#include <UT/UT_Vector3Geometry.h>

#include <benchmark/benchmark.h>

#ifdef QUILLON_HAVE_IMATH
#include <Imath/ImathLine.h>
#include <Imath/ImathLineAlgo.h>
#include <Imath/ImathVec.h>
#endif

#include <cstdint>
#include <memory>
#include <vector>

namespace
{
constexpr size_t theCount = 1'000'000;

/// Points with components in [-1, 1) from a fixed linear congruential sequence.
template <typename T>
std::vector<UT_Vector3T<T>> randomPoints(uint64_t seed, size_t count)
{
    std::vector<UT_Vector3T<T>> points(count);
    const auto next = [&seed] {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        return T(double(seed >> 11) * 0x1p-52 - 1);
    };
    for (auto& p : points)
    {
        const T x = next(), y = next(), z = next();
        p.assign(x, y, z);
    }
    return points;
}

/// Four points per case, and a point inside the triangle of the first three.
template <typename T>
struct Inputs
{
    std::vector<UT_Vector3T<T>> a, b, c, d, inside;

    Inputs()
        : a(randomPoints<T>(1, theCount)), b(randomPoints<T>(2, theCount)),
          c(randomPoints<T>(3, theCount)), d(randomPoints<T>(4, theCount)), inside(theCount)
    {
        for (size_t i = 0; i < theCount; ++i)
        {
            // Weights from the fourth point's components, mapped into the triangle.
            const double u = 0.5 * (double(d[i].x()) + 1), v = 0.5 * (double(d[i].y()) + 1);
            const double s = u + v > 1 ? 1 - u : u, t = u + v > 1 ? 1 - v : v;
            const double w = 1 - s - t;
            inside[i].assign(T(w * a[i].x() + s * b[i].x() + t * c[i].x()),
                             T(w * a[i].y() + s * b[i].y() + t * c[i].y()),
                             T(w * a[i].z() + s * b[i].z() + t * c[i].z()));
        }
    }
};

template <typename T>
const Inputs<T>& inputs()
{
    static const Inputs<T> theInputs;
    return theInputs;
}

/// Runs `all` (one pass over the cases, out of line) for each iteration.
template <typename Pass>
void run(benchmark::State& state, Pass all)
{
    for (auto _ : state)
    {
        all();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(theCount));
}

template <typename T>
__attribute__((noinline)) void segmentPairs(const Inputs<T>& in, UT_Vector2T<T>* out)
{
    for (size_t i = 0; i < theCount; ++i)
        out[i] = UTsegmentClosestParameters(in.a[i], in.b[i], in.c[i], in.d[i]);
}

template <typename T>
void BM_SegmentClosestParameters(benchmark::State& state)
{
    const Inputs<T>& in = inputs<T>();
    std::vector<UT_Vector2T<T>> out(theCount);
    run(state, [&] { segmentPairs(in, out.data()); });
    benchmark::DoNotOptimize(out.data());
}

template <typename T>
__attribute__((noinline)) void segmentLines(const Inputs<T>& in, UT_Vector3T<T>* out, int* codes)
{
    for (size_t i = 0; i < theCount; ++i)
        codes[i] = UTsegmentLineIntersection(out[i], in.a[i], in.b[i], in.c[i], in.d[i]);
}

template <typename T>
void BM_SegmentLineIntersection(benchmark::State& state)
{
    const Inputs<T>& in = inputs<T>();
    std::vector<UT_Vector3T<T>> out(theCount);
    std::vector<int> codes(theCount);
    run(state, [&] { segmentLines(in, out.data(), codes.data()); });
    benchmark::DoNotOptimize(out.data());
    benchmark::DoNotOptimize(codes.data());
}

template <typename T>
__attribute__((noinline)) void barycentrics(const Inputs<T>& in, UT_Vector3T<T>* out)
{
    for (size_t i = 0; i < theCount; ++i)
        out[i] = in.inside[i].barycentric(in.a[i], in.b[i], in.c[i]);
}

template <typename T>
void BM_Barycentric(benchmark::State& state)
{
    const Inputs<T>& in = inputs<T>();
    std::vector<UT_Vector3T<T>> out(theCount);
    run(state, [&] { barycentrics(in, out.data()); });
    benchmark::DoNotOptimize(out.data());
}

BENCHMARK_TEMPLATE(BM_SegmentClosestParameters, float);
BENCHMARK_TEMPLATE(BM_SegmentClosestParameters, double);
BENCHMARK_TEMPLATE(BM_SegmentLineIntersection, float);
BENCHMARK_TEMPLATE(BM_SegmentLineIntersection, double);
BENCHMARK_TEMPLATE(BM_Barycentric, float);
BENCHMARK_TEMPLATE(BM_Barycentric, double);

#ifdef QUILLON_HAVE_IMATH
template <typename T>
Imath::Vec3<T> imath(const UT_Vector3T<T>& v)
{
    return Imath::Vec3<T>(v.x(), v.y(), v.z());
}

/// The inputs as Imath lines: the first two points' line and the last two points' line (for
/// segment pairs), the first two points' line and the line through c along d (for a segment
/// and a line), and the line through the inside point along the triangle's normal.
template <typename T>
struct ImathInputs
{
    std::vector<Imath::Line3<T>> ab, cd, cAlongD, normalLines;
    std::vector<Imath::Vec3<T>> a, b, c;

    ImathInputs()
    {
        const Inputs<T>& in = inputs<T>();
        for (size_t i = 0; i < theCount; ++i)
        {
            ab.emplace_back(imath(in.a[i]), imath(in.b[i]));
            cd.emplace_back(imath(in.c[i]), imath(in.d[i]));
            cAlongD.emplace_back(imath(in.c[i]), imath(in.c[i]) + imath(in.d[i]));
            const Imath::Vec3<T> n = (imath(in.c[i]) - imath(in.b[i])) % (imath(in.b[i]) - imath(in.a[i]));
            normalLines.emplace_back(imath(in.inside[i]) + n, imath(in.inside[i]));
            a.push_back(imath(in.a[i]));
            b.push_back(imath(in.b[i]));
            c.push_back(imath(in.c[i]));
        }
    }
};

template <typename T>
const ImathInputs<T>& imathInputs()
{
    static const ImathInputs<T> theInputs;
    return theInputs;
}

template <typename T>
__attribute__((noinline)) void imathClosest(const std::vector<Imath::Line3<T>>& first,
                                            const std::vector<Imath::Line3<T>>& second,
                                            Imath::Vec3<T>* out, bool* found)
{
    for (size_t i = 0; i < theCount; ++i)
    {
        Imath::Vec3<T> other;
        found[i] = Imath::closestPoints(first[i], second[i], out[i], other);
    }
}

template <typename T>
void BM_ImathLineClosestPoints(benchmark::State& state)
{
    const ImathInputs<T>& in = imathInputs<T>();
    std::vector<Imath::Vec3<T>> out(theCount);
    std::unique_ptr<bool[]> found(new bool[theCount]);
    run(state, [&] { imathClosest(in.ab, in.cd, out.data(), found.get()); });
    benchmark::DoNotOptimize(out.data());
}

template <typename T>
void BM_ImathLineMeetsLine(benchmark::State& state)
{
    const ImathInputs<T>& in = imathInputs<T>();
    std::vector<Imath::Vec3<T>> out(theCount);
    std::unique_ptr<bool[]> found(new bool[theCount]);
    run(state, [&] { imathClosest(in.ab, in.cAlongD, out.data(), found.get()); });
    benchmark::DoNotOptimize(out.data());
}

template <typename T>
__attribute__((noinline)) void imathBarycentrics(const ImathInputs<T>& in, Imath::Vec3<T>* out,
                                                 bool* hit)
{
    for (size_t i = 0; i < theCount; ++i)
    {
        Imath::Vec3<T> point;
        bool front;
        hit[i] = Imath::intersect(in.normalLines[i], in.a[i], in.b[i], in.c[i], point, out[i], front);
    }
}

template <typename T>
void BM_ImathLineTriangleBarycentric(benchmark::State& state)
{
    const ImathInputs<T>& in = imathInputs<T>();
    std::vector<Imath::Vec3<T>> out(theCount);
    std::unique_ptr<bool[]> hit(new bool[theCount]);
    run(state, [&] { imathBarycentrics(in, out.data(), hit.get()); });
    benchmark::DoNotOptimize(out.data());
}

BENCHMARK_TEMPLATE(BM_ImathLineClosestPoints, float);
BENCHMARK_TEMPLATE(BM_ImathLineClosestPoints, double);
BENCHMARK_TEMPLATE(BM_ImathLineMeetsLine, float);
BENCHMARK_TEMPLATE(BM_ImathLineMeetsLine, double);
BENCHMARK_TEMPLATE(BM_ImathLineTriangleBarycentric, float);
BENCHMARK_TEMPLATE(BM_ImathLineTriangleBarycentric, double);
#endif
} // namespace

BENCHMARK_MAIN();
