// LU factorisation of random square double matrices of 100, 500 and 2000 rows, and the solve of
// one right-hand side with the factors: decomposeLU and backSubstituteLU against Eigen's
// PartialPivLU (compute, solve), and dgetrf and dgetrs of the reference LAPACK over the
// reference BLAS and of OpenBLAS (on one thread; ours and Eigen run on one too). Every iteration of a
// factorisation starts from a fresh copy of the matrix, which every case pays alike (Eigen's
// compute copies by itself). LAPACK works on columns, so it is handed the row-major data as the
// transposed matrix and solves with the transposed factors, which costs the same.
#include <UT/UT_DenseMatrixT.h>
#include <UT/UT_DenseSolverT.h>
#include <UT/UT_VectorT.h>

#include "DenseLapackLibraries.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#if QUILLON_HAVE_EIGEN
#include <Eigen/Core>
#include <Eigen/LU>
#endif

namespace
{
/// Row-major values in [-1, 1], the same for every case of a size.
const std::vector<double>& values(int n)
{
    // A map keeps its elements in place when others are added, so references returned for one size
    // stay valid after another is made.
    static std::map<int, std::vector<double>> made;
    std::vector<double>& v = made[n];
    if (v.empty())
    {
        // Seeding with n makes the numbers repeat from run to run.
        std::mt19937_64 rng{uint64_t(n)};
        std::uniform_real_distribution<double> value(-1.0, 1.0);
        // Holds the matrix followed by one right-hand side: for n = 100, 10,000 matrix values and
        // then 100 more.
        v.resize(size_t(n) * size_t(n) + size_t(n));
        for (double& x : v)
            x = value(rng);
    }
    return v;
}

UT_DenseMatrixT<double> matrixOf(int n)
{
    UT_DenseMatrixT<double> a(1, n, 1, n);
    // One copy fills all rows, which relies on them lying back to back, in row-major order, from
    // rowStart(1). Indices run from 1 to n.
    std::memcpy(a.rowStart(1), values(n).data(), sizeof(double) * size_t(n) * size_t(n));
    return a;
}

// Takes the n values after the matrix, the same ones the Eigen and LAPACK solves use.
UT_VectorT<double> rightSide(int n)
{
    UT_VectorT<double> b(1, n);
    std::memcpy(b.data(), values(n).data() + size_t(n) * size_t(n), sizeof(double) * size_t(n));
    return b;
}

void report(benchmark::State& state)
{
    const double n = double(state.range(0));
    // Uses the leading term of the LU operation count, 2/3 n^3, and leaves out lower orders. For n
    // = 100 that is about 666,667 operations, so an iteration of 1 ms would show as 0.67. kIsRate
    // divides the total by the elapsed time.
    state.counters["GFLOPS"] =
        benchmark::Counter(2.0 / 3.0 * n * n * n * double(state.iterations()) * 1e-9, benchmark::Counter::kIsRate);
}

// --- Ours ------------------------------------------------------------------------------------

void BM_LU_Ours(benchmark::State& state)
{
    const int n = int(state.range(0));
    // Kept unchanged, because decomposeLU overwrites its argument with the factors.
    const UT_DenseMatrixT<double> source = matrixOf(n);
    UT_DenseMatrixT<double> a(1, n, 1, n);
    UT_IndexVector pivots(1, n);
    double sign = 0;
    for (auto _ : state)
    {
        a = source;
        benchmark::DoNotOptimize(UT_DenseSolverT<double>().decomposeLU(a, pivots, sign, 1e-20));
        benchmark::ClobberMemory();
    }
    report(state);
}

void BM_Solve_Ours(benchmark::State& state)
{
    const int n = int(state.range(0));
    UT_DenseMatrixT<double> a = matrixOf(n);
    UT_IndexVector pivots(1, n);
    double sign = 0;
    // Factored once, before timing. The factors in a and the row exchanges in pivots belong
    // together, and backSubstituteLU needs both.
    UT_DenseSolverT<double>().decomposeLU(a, pivots, sign, 1e-20);
    const UT_VectorT<double> b = rightSide(n);
    UT_VectorT<double> x(1, n);
    for (auto _ : state)
    {
        // x goes in as the right-hand side and comes out as the solution, so it is reset each
        // time; otherwise every solve would start from the previous answer.
        x.copyValues(b);
        UT_DenseSolverT<double>().backSubstituteLU(a, pivots, x);
        benchmark::ClobberMemory();
    }
}

// --- Eigen -----------------------------------------------------------------------------------

#if QUILLON_HAVE_EIGEN
using EigenMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

EigenMatrix eigenMatrixOf(int n)
{
    // The Map only views the shared values; the conversion to the return type copies them. The
    // row-major layout must match that of values().
    return Eigen::Map<const EigenMatrix>(values(n).data(), n, n);
}

void BM_LU_Eigen(benchmark::State& state)
{
    const int n = int(state.range(0));
    const EigenMatrix source = eigenMatrixOf(n);
    // Given its size in advance, so compute need not allocate the factors inside the timed loop.
    Eigen::PartialPivLU<EigenMatrix> lu(n);
    for (auto _ : state)
    {
        lu.compute(source);
        benchmark::DoNotOptimize(lu.matrixLU().data());
        benchmark::ClobberMemory();
    }
    report(state);
}

void BM_Solve_Eigen(benchmark::State& state)
{
    const int n = int(state.range(0));
    const Eigen::PartialPivLU<EigenMatrix> lu(eigenMatrixOf(n));
    const Eigen::VectorXd b = Eigen::Map<const Eigen::VectorXd>(values(n).data() + size_t(n) * size_t(n), n);
    Eigen::VectorXd x(n);
    for (auto _ : state)
    {
        // solve returns an expression that is evaluated only on assignment, so storing it in x is
        // what does the work. b is not modified and needs no reset.
        x = lu.solve(b);
        benchmark::DoNotOptimize(x.data());
        benchmark::ClobberMemory();
    }
}
#endif

// --- LAPACK ----------------------------------------------------------------------------------

using Dgetrf = void (*)(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
using Dgetrs = void (*)(const char* trans, const int* n, const int* nrhs, const double* a, const int* lda,
                        const int* ipiv, double* b, const int* ldb, int* info, size_t transLength);
using denseBench::SetThreads;

/// One LAPACK, opened by path with its own symbols kept apart from the other's.
struct Lapack
{
    Dgetrf getrf = nullptr;
    Dgetrs getrs = nullptr;
    // Stays null in a library that does not export OpenBLAS's thread setting, so usable() does not
    // ask for it.
    SetThreads setThreads = nullptr;

    // With a null library all pointers stay null, and a symbol that dlsym cannot find gives null
    // as well; usable() is then false. The trailing underscore is the usual Fortran symbol naming.
    explicit Lapack(void* library)
    {
        if (!library)
            return;
        getrf = reinterpret_cast<Dgetrf>(dlsym(library, "dgetrf_"));
        getrs = reinterpret_cast<Dgetrs>(dlsym(library, "dgetrs_"));
        setThreads = reinterpret_cast<SetThreads>(dlsym(library, "openblas_set_num_threads"));
    }
    bool usable() const { return getrf && getrs; }
};

void lapackLU(benchmark::State& state, const Lapack& lapack, int threads)
{
    // Leaves before the matrix is set up or any function pointer is called.
    if (!denseBench::ready(state, lapack, threads))
        return;
    const int n = int(state.range(0));
    std::vector<double> a(size_t(n) * size_t(n));
    std::vector<int> pivots(static_cast<size_t>(n));
    int info = 0;
    for (auto _ : state)
    {
        // getrf replaces a with its factors, so the input is restored each time, inside the
        // timing.
        std::memcpy(a.data(), values(n).data(), a.size() * sizeof(double));
        // Fortran takes every argument by address. Read in columns, the row-major values 1 2 3 4
        // form the matrix with rows 1 3 and 2 4, so this factors the transpose.
        lapack.getrf(&n, &n, a.data(), &n, pivots.data(), &info);
        benchmark::ClobberMemory();
    }
    report(state);
}

void lapackSolve(benchmark::State& state, const Lapack& lapack, int threads)
{
    if (!denseBench::ready(state, lapack, threads))
        return;
    const int n = int(state.range(0));
    // Copies just the n by n part and leaves out the right-hand side stored behind it.
    std::vector<double> a(values(n).begin(), values(n).begin() + ptrdiff_t(n) * n);
    std::vector<int> pivots(static_cast<size_t>(n));
    int info = 0;
    lapack.getrf(&n, &n, a.data(), &n, pivots.data(), &info);
    std::vector<double> x(static_cast<size_t>(n));
    const int one = 1;
    for (auto _ : state)
    {
        std::memcpy(x.data(), values(n).data() + size_t(n) * size_t(n), x.size() * sizeof(double));
        // The factors are those of the transpose, so "T" transposes back and solves with the
        // original matrix. x is overwritten with the solution, hence the copy before it. The final
        // 1 is the length of "T", which Fortran compilers pass as a hidden argument.
        lapack.getrs("T", &n, &one, a.data(), &n, pivots.data(), x.data(), &n, &info, 1);
        benchmark::ClobberMemory();
    }
}

#ifdef QUILLON_REFERENCE_LAPACK
void BM_LU_ReferenceLapack(benchmark::State& state)
{
    lapackLU(state, denseBench::referenceLapack<Lapack>(), 1);
}
void BM_Solve_ReferenceLapack(benchmark::State& state)
{
    lapackSolve(state, denseBench::referenceLapack<Lapack>(), 1);
}
#endif
#ifdef QUILLON_OPENBLAS
void BM_LU_OpenBLAS1(benchmark::State& state)
{
    lapackLU(state, denseBench::openBlas<Lapack>(), 1);
}
void BM_Solve_OpenBLAS1(benchmark::State& state)
{
    lapackSolve(state, denseBench::openBlas<Lapack>(), 1);
}
#endif

// Applied to every case, so all libraries run the same sizes; each Arg is the n read from
// state.range(0).
void sizes(benchmark::internal::Benchmark* b)
{
    b->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);
}
} // namespace

BENCHMARK(BM_LU_Ours)->Apply(sizes);
BENCHMARK(BM_Solve_Ours)->Apply(sizes);
#if QUILLON_HAVE_EIGEN
// The registrations repeat the conditions around the definitions, since a case that was not
// compiled cannot be named here.
BENCHMARK(BM_LU_Eigen)->Apply(sizes);
BENCHMARK(BM_Solve_Eigen)->Apply(sizes);
#endif
#ifdef QUILLON_REFERENCE_LAPACK
BENCHMARK(BM_LU_ReferenceLapack)->Apply(sizes);
BENCHMARK(BM_Solve_ReferenceLapack)->Apply(sizes);
#endif
#ifdef QUILLON_OPENBLAS
BENCHMARK(BM_LU_OpenBLAS1)->Apply(sizes);
BENCHMARK(BM_Solve_OpenBLAS1)->Apply(sizes);
#endif

BENCHMARK_MAIN();
