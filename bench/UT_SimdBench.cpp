// The SIMD kernels against the plain loops their callers fall back to (compiled with -O2, as in
// the library's default build, whatever this program's own level) and against Eigen's array
// expressions, on 1K, 64K and 16M floats: element-wise arithmetic, square roots and divisions,
// a reduction, conversions and a comparison. The arrays are 64-byte aligned and hold values in
// [0.5, 2), so that square roots and divisions meet no special case.
#include <simd/UT_SimdArith.h>
#include <simd/UT_SimdCompare.h>
#include <simd/UT_SimdConvert.h>
#include <simd/UT_SimdDivide.h>
#include <simd/UT_SimdReduce.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>

#if QUILLON_HAVE_EIGEN
// Eigen's default float square root is the reciprocal-square-root estimate with one Newton step,
// not the correctly rounded root: compare the exact kernel with Eigen's exact form.
#define EIGEN_FAST_MATH 0
#include <Eigen/Core>
#endif

namespace
{
// The largest size in SIZES, 1 << 24, has to stay at or below this, since nothing checks n against
// the arrays. As 2^24 floats it gives 2^26 bytes per array.
constexpr int64_t theLargest = int64_t(1) << 24;

// Operands and results shared by all benchmarks of the program: a and b are inputs that no
// operation writes, d takes float results and i takes integer results.
struct Buffers
{
    float* a;
    float* b;
    float* d;
    int32_t* i;
};

// The byte count, 2^26, is a multiple of 64, as aligned_alloc asks of its size. The arrays are
// kept until the program ends.
float* floats()
{
    return static_cast<float*>(std::aligned_alloc(64, theLargest * sizeof(float)));
}

Buffers& buffers()
{
    // Filled once, by the first benchmark that asks. Writing every element here also touches all
    // pages, so that first-touch page faults don't fall into a timed loop.
    static Buffers b = []
    {
        Buffers x{floats(), floats(), floats(), reinterpret_cast<int32_t*>(floats())};
        // A fixed seed gives the same operands on each run, so timings from two runs compare like
        // with like.
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> value(0.5f, 2.0f);
        for (int64_t k = 0; k < theLargest; ++k)
        {
            x.a[k] = value(rng);
            x.b[k] = value(rng);
            x.d[k] = value(rng);
            x.i[k] = 0;
        }
        return x;
    }();
    return b;
}

// The dot products store their result here, so that the sum has a use outside the function and
// isn't dropped.
double theSink;

using Op = void (*)(Buffers&, int64_t);

// The common driver: op goes through a function pointer in the same way for kernel, plain loop and
// Eigen, so the call costs each of them the same.
void BM_Simd(benchmark::State& state, Op op)
{
    const int64_t n = state.range(0);
    Buffers& b = buffers();
    for (auto _ : state)
    {
        op(b, n);
        // Makes the compiler treat the arrays as read after each pass, so that repeated identical
        // passes can't be merged.
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(theSink);
    state.SetItemsProcessed(state.iterations() * n);
}

// The plain loops, at -O2.
#define PLAIN __attribute__((noinline, optimize("O2"))) void

PLAIN addPlain(Buffers& x, int64_t n)
{
    for (int64_t k = 0; k < n; ++k)
        x.d[k] = x.a[k] + x.b[k];
}
// Unlike the other operations this one reads d, so d carries over from pass to pass. It can't
// overflow: each pass adds less than about 0.5, which is lost to rounding once d reaches 2^23,
// where floats are 1 apart.
PLAIN axpyPlain(Buffers& x, int64_t n)
{
    for (int64_t k = 0; k < n; ++k)
        x.d[k] = 0.25f * x.a[k] + x.d[k];
}
PLAIN sqrtPlain(Buffers& x, int64_t n)
{
    for (int64_t k = 0; k < n; ++k)
        x.d[k] = std::sqrt(x.a[k]);
}
PLAIN divPlain(Buffers& x, int64_t n)
{
    for (int64_t k = 0; k < n; ++k)
        x.d[k] = x.a[k] / x.b[k];
}
PLAIN dotPlain(Buffers& x, int64_t n)
{
    double t = 0.0;
    for (int64_t k = 0; k < n; ++k)
        t += double(x.a[k] * x.b[k]);
    theSink = t;
}
PLAIN floatToIntPlain(Buffers& x, int64_t n)
{
    for (int64_t k = 0; k < n; ++k)
    {
        const float v = x.a[k];
        // The upper bound is strict because 2^31 is a float but 2^31 - 1 isn't. NaN fails both
        // comparisons and so gives INT32_MIN too, which keeps the cast away from undefined
        // conversions.
        x.i[k] = v >= -2147483648.0f && v < 2147483648.0f ? int32_t(v) : INT32_MIN;
    }
}
PLAIN floorToIntPlain(Buffers& x, int64_t n)
{
    for (int64_t k = 0; k < n; ++k)
    {
        // Floor comes before the range test and the cast: the cast alone truncates toward zero, so
        // -1.5 would give -1 instead of -2.
        const float v = std::floor(x.a[k]);
        x.i[k] = v >= -2147483648.0f && v < 2147483648.0f ? int32_t(v) : INT32_MIN;
    }
}
PLAIN clampPlain(Buffers& x, int64_t n)
{
    for (int64_t k = 0; k < n; ++k)
    {
        const float v = x.a[k];
        // With these limits 0.6 gives 0.75, 1.7 gives 1.5 and 1.0 stays. A NaN fails both tests
        // and passes through.
        x.d[k] = v <= 0.75f ? 0.75f : v >= 1.5f ? 1.5f : v;
    }
}
PLAIN lessPlain(Buffers& x, int64_t n)
{
    for (int64_t k = 0; k < n; ++k)
        x.i[k] = x.a[k] < x.b[k];
}
#undef PLAIN

// The kernels.
void addKernel(Buffers& x, int64_t n)
{
    UTsimdAdd(x.d, x.a, x.b, n);
}
void axpyKernel(Buffers& x, int64_t n)
{
    UTsimdAxpy(x.d, x.a, 0.25f, n);
}
void sqrtKernel(Buffers& x, int64_t n)
{
    UTsimdSqrt(x.d, x.a, n);
}
void sqrtFastKernel(Buffers& x, int64_t n)
{
    UTsimdSqrtFast(x.d, x.a, n);
}
void divKernel(Buffers& x, int64_t n)
{
    UTsimdDiv(x.d, x.a, x.b, n);
}
void divFastKernel(Buffers& x, int64_t n)
{
    UTsimdDivFast(x.d, x.a, x.b, n);
}
void dotKernel(Buffers& x, int64_t n)
{
    theSink = UTsimdDot(x.a, x.b, n);
}
void floatToIntKernel(Buffers& x, int64_t n)
{
    UTsimdFloatToInt(x.i, x.a, n);
}
void floorToIntKernel(Buffers& x, int64_t n)
{
    UTsimdFloorToInt(x.i, x.a, n);
}
void clampKernel(Buffers& x, int64_t n)
{
    UTsimdClamp(x.d, x.a, 0.75f, 1.5f, n);
}
void lessKernel(Buffers& x, int64_t n)
{
    UTsimdCmpLessFloat(x.i, x.a, x.b, n);
}

#if QUILLON_HAVE_EIGEN
using Floats = Eigen::Map<Eigen::ArrayXf, Eigen::Aligned16>;
using Ints = Eigen::Map<Eigen::ArrayXi, Eigen::Aligned16>;

void addEigen(Buffers& x, int64_t n)
{
    Floats(x.d, n) = Floats(x.a, n) + Floats(x.b, n);
}
void axpyEigen(Buffers& x, int64_t n)
{
    Floats(x.d, n) += 0.25f * Floats(x.a, n);
}
void sqrtEigen(Buffers& x, int64_t n)
{
    Floats(x.d, n) = Floats(x.a, n).sqrt();
}
void divEigen(Buffers& x, int64_t n)
{
    Floats(x.d, n) = Floats(x.a, n) / Floats(x.b, n);
}
void dotEigen(Buffers& x, int64_t n)
{
    // Eigen sums in float here, and the result is widened only when stored, whereas dotPlain sums
    // in double.
    theSink = Floats(x.a, n).matrix().dot(Floats(x.b, n).matrix());
}
void floatToIntEigen(Buffers& x, int64_t n)
{
    Ints(x.i, n) = Floats(x.a, n).cast<int>();
}
void floorToIntEigen(Buffers& x, int64_t n)
{
    Ints(x.i, n) = Floats(x.a, n).floor().cast<int>();
}
void clampEigen(Buffers& x, int64_t n)
{
    Floats(x.d, n) = Floats(x.a, n).max(0.75f).min(1.5f);
}
void lessEigen(Buffers& x, int64_t n)
{
    Ints(x.i, n) = (Floats(x.a, n) < Floats(x.b, n)).cast<int>();
}
#endif

#define SIZES Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 24)

#if QUILLON_HAVE_EIGEN
// Pastes the name, so FAMILY(add) needs addKernel, addPlain and, with Eigen, addEigen, and
// registers each at three sizes. The last line has no semicolon because the use supplies it.
#define FAMILY(name)                                                                               \
    BENCHMARK_CAPTURE(BM_Simd, name##_Kernel, name##Kernel)->SIZES;                                \
    BENCHMARK_CAPTURE(BM_Simd, name##_Plain, name##Plain)->SIZES;                                  \
    BENCHMARK_CAPTURE(BM_Simd, name##_Eigen, name##Eigen)->SIZES
#else
#define FAMILY(name)                                                                               \
    BENCHMARK_CAPTURE(BM_Simd, name##_Kernel, name##Kernel)->SIZES;                                \
    BENCHMARK_CAPTURE(BM_Simd, name##_Plain, name##Plain)->SIZES
#endif

FAMILY(add);
FAMILY(axpy);
FAMILY(sqrt);
// The fast variants are registered by hand, having no plain or Eigen counterpart of their own.
BENCHMARK_CAPTURE(BM_Simd, sqrt_KernelFast, sqrtFastKernel)->SIZES;
FAMILY(div);
BENCHMARK_CAPTURE(BM_Simd, div_KernelFast, divFastKernel)->SIZES;
FAMILY(dot);
FAMILY(floatToInt);
FAMILY(floorToInt);
FAMILY(clamp);
FAMILY(less);
} // namespace

BENCHMARK_MAIN();
