// The dense vector's dot product, scaled accumulation and Euclidean norm over 1K, 64K and 16M
// doubles, on one thread and on every worker thread, against Eigen's VectorXd (dot, += a * x,
// norm; always one thread) and OpenBLAS's ddot, daxpy and dnrm2 on one thread and on all.
// (dnrm2 scales as it goes to avoid overflow, so it does more work than a plain root of the sum.)
#include <UT/UT_ThreadLimits.h>
#include <UT/UT_VectorT.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

#if QUILLON_HAVE_EIGEN
#include <Eigen/Core>
#endif
#if QUILLON_HAVE_OPENBLAS
#include <cblas.h>
#endif

namespace
{
constexpr int64_t theLargest = int64_t(1) << 24;

/// The machine's worker count, before any benchmark changes it.
int32_t allWorkers()
{
    static const int32_t all = UTmaxWorkerThreads();
    return all;
}

struct Operands
{
    UT_VectorT<double> x{0, theLargest - 1};
    UT_VectorT<double> y{0, theLargest - 1};
};

Operands& operands()
{
    static Operands* o = []
    {
        auto* made = new Operands;
        std::mt19937_64 rng(1);
        std::uniform_real_distribution<double> value(-1.0, 1.0);
        for (int64_t i = 0; i < theLargest; ++i)
        {
            made->x(i) = value(rng);
            made->y(i) = value(rng);
        }
        return made;
    }();
    return *o;
}

/// Views of the first n elements of the shared operands: owned copies would double the memory
/// of the 16M case, so the vectors are re-bounded in place and restored.
struct Prefix
{
    explicit Prefix(int64_t n)
    {
        operands().x.setBounds(0, n - 1);
        operands().y.setBounds(0, n - 1);
    }
    ~Prefix()
    {
        operands().x.setBounds(0, theLargest - 1);
        operands().y.setBounds(0, theLargest - 1);
    }
};

/// Our vector operations on one worker thread or on all of them.
void setThreads(bool threaded)
{
    const int32_t all = allWorkers(); // before the first change
    UTsetMaxThreads(threaded ? all : 1);
}

void report(benchmark::State& state, int arrays)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0) * arrays * int64_t(sizeof(double)));
}

void BM_Dot_Ours(benchmark::State& state, bool threaded)
{
    setThreads(threaded);
    const Prefix prefix(state.range(0));
    const UT_VectorT<double>& x = operands().x;
    const UT_VectorT<double>& y = operands().y;
    for (auto _ : state)
        benchmark::DoNotOptimize(x.dotProduct(y));
    report(state, 2);
}

void BM_Axpy_Ours(benchmark::State& state, bool threaded)
{
    setThreads(threaded);
    const Prefix prefix(state.range(0));
    UT_VectorT<double>& x = operands().x;
    const UT_VectorT<double>& y = operands().y;
    for (auto _ : state)
    {
        x.accumulateScaled(1e-9, y);
        benchmark::ClobberMemory();
    }
    report(state, 3);
}

void BM_Norm_Ours(benchmark::State& state, bool threaded)
{
    setThreads(threaded);
    const Prefix prefix(state.range(0));
    const UT_VectorT<double>& x = operands().x;
    for (auto _ : state)
        benchmark::DoNotOptimize(x.computeNorm(2));
    report(state, 1);
}

BENCHMARK_CAPTURE(BM_Dot_Ours, serial, false)->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 24);
BENCHMARK_CAPTURE(BM_Dot_Ours, threaded, true)->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 24);
BENCHMARK_CAPTURE(BM_Axpy_Ours, serial, false)->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 24);
BENCHMARK_CAPTURE(BM_Axpy_Ours, threaded, true)->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 24);
BENCHMARK_CAPTURE(BM_Norm_Ours, serial, false)->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 24);
BENCHMARK_CAPTURE(BM_Norm_Ours, threaded, true)->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 24);

#if QUILLON_HAVE_EIGEN
Eigen::Map<Eigen::VectorXd> eigenView(UT_VectorT<double>& v, int64_t n)
{
    return Eigen::Map<Eigen::VectorXd>(v.data(), n);
}

void BM_Dot_Eigen(benchmark::State& state)
{
    const int64_t n = state.range(0);
    const auto x = eigenView(operands().x, n);
    const auto y = eigenView(operands().y, n);
    for (auto _ : state)
        benchmark::DoNotOptimize(x.dot(y));
    report(state, 2);
}

void BM_Axpy_Eigen(benchmark::State& state)
{
    const int64_t n = state.range(0);
    auto x = eigenView(operands().x, n);
    const auto y = eigenView(operands().y, n);
    for (auto _ : state)
    {
        x += 1e-9 * y;
        benchmark::ClobberMemory();
    }
    report(state, 3);
}

void BM_Norm_Eigen(benchmark::State& state)
{
    const auto x = eigenView(operands().x, state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(x.norm());
    report(state, 1);
}

BENCHMARK(BM_Dot_Eigen)->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 24);
BENCHMARK(BM_Axpy_Eigen)->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 24);
BENCHMARK(BM_Norm_Eigen)->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 24);
#endif

#if QUILLON_HAVE_OPENBLAS
void BM_Dot_Blas(benchmark::State& state, bool threaded)
{
    const int32_t all = allWorkers();
    openblas_set_num_threads(threaded ? all : 1);
    const int n = int(state.range(0));
    const double* x = operands().x.data();
    const double* y = operands().y.data();
    for (auto _ : state)
        benchmark::DoNotOptimize(cblas_ddot(n, x, 1, y, 1));
    report(state, 2);
}

void BM_Axpy_Blas(benchmark::State& state, bool threaded)
{
    const int32_t all = allWorkers();
    openblas_set_num_threads(threaded ? all : 1);
    const int n = int(state.range(0));
    double* x = operands().x.data();
    const double* y = operands().y.data();
    for (auto _ : state)
    {
        cblas_daxpy(n, 1e-9, y, 1, x, 1);
        benchmark::ClobberMemory();
    }
    report(state, 3);
}

void BM_Norm_Blas(benchmark::State& state, bool threaded)
{
    const int32_t all = allWorkers();
    openblas_set_num_threads(threaded ? all : 1);
    const int n = int(state.range(0));
    const double* x = operands().x.data();
    for (auto _ : state)
        benchmark::DoNotOptimize(cblas_dnrm2(n, x, 1));
    report(state, 1);
}

BENCHMARK_CAPTURE(BM_Dot_Blas, serial, false)->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 24);
BENCHMARK_CAPTURE(BM_Dot_Blas, threaded, true)->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 24);
BENCHMARK_CAPTURE(BM_Axpy_Blas, serial, false)->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 24);
BENCHMARK_CAPTURE(BM_Axpy_Blas, threaded, true)->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 24);
BENCHMARK_CAPTURE(BM_Norm_Blas, serial, false)->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 24);
BENCHMARK_CAPTURE(BM_Norm_Blas, threaded, true)->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 24);
#endif
} // namespace

BENCHMARK_MAIN();
