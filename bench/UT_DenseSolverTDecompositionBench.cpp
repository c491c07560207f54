// The singular value decomposition with both sets of vectors and the Cholesky factorisation of
// random square double matrices of 100 and 500 rows: decomposeSVD and decomposeCholesky against
// Eigen's JacobiSVD and BDCSVD (thin U and V) and LLT, and against dgesvd (jobu = jobvt = 'S')
// and dpotrf of the reference LAPACK over the reference BLAS and of OpenBLAS, every library on
// one thread. Each iteration starts from a fresh copy of the input. Each case also reports,
// from one run outside the timing, "resid": the largest element of A - U diag(w) V^T (of
// A - L L^T) over the largest of A. The Cholesky input is G G^T / n + I for a random G.
#include <UT/UT_DenseMatrixT.h>
#include <UT/UT_DenseSolverT.h>
#include <UT/UT_VectorT.h>

#include "DenseLapackLibraries.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#if QUILLON_HAVE_EIGEN
#include <Eigen/Cholesky>
#include <Eigen/Core>
#include <Eigen/SVD>
#endif

namespace
{
constexpr int theSweeps = 30;

/// Row-major values of matrix `which` (0: random in [-1, 1]; 1: symmetric positive definite)
/// of a size, the same for every case.
const std::vector<double>& values(int n, int which)
{
    static std::map<std::pair<int, int>, std::vector<double>> made;
    std::vector<double>& v = made[{n, which}];
    if (!v.empty())
        return v;
    const size_t count = size_t(n) * size_t(n);
    std::mt19937_64 rng{uint64_t(n) * 7 + uint64_t(which)};
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    std::vector<double> g(count);
    for (double& x : g)
        x = value(rng);
    if (which == 0)
        return v = g;
    v.assign(count, 0.0);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j <= i; ++j)
        {
            double sum = 0;
            for (int k = 0; k < n; ++k)
                sum += g[size_t(i) * size_t(n) + size_t(k)] * g[size_t(j) * size_t(n) + size_t(k)];
            v[size_t(i) * size_t(n) + size_t(j)] = v[size_t(j) * size_t(n) + size_t(i)] = sum / n + (i == j);
        }
    return v;
}

void fill(UT_DenseMatrixT<double>& a, int n, int which)
{
    std::memcpy(a.rowStart(1), values(n, which).data(), sizeof(double) * size_t(n) * size_t(n));
}

/// The largest element of A - sum over k of left(i, k) w(k) right(j, k), over the largest of A
/// (A = values(n, which); the accessors are 0-based).
template <typename L, typename W, typename R>
double residual(int n, int which, L left, W w, R right)
{
    const std::vector<double>& a = values(n, which);
    double worst = 0, largest = 0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
        {
            double sum = 0;
            for (int k = 0; k < n; ++k)
                sum += left(i, k) * w(k) * right(j, k);
            const double aij = a[size_t(i) * size_t(n) + size_t(j)];
            worst = std::max(worst, std::fabs(aij - sum));
            largest = std::max(largest, std::fabs(aij));
        }
    return worst / largest;
}

void report(benchmark::State& state, double resid)
{
    state.counters["resid"] = resid;
}

// --- Ours ------------------------------------------------------------------------------------

void BM_SVD_Ours(benchmark::State& state)
{
    const int n = int(state.range(0));
    UT_DenseMatrixT<double> a(1, n, 1, n), v;
    UT_VectorT<double> w;
    const UT_DenseSolverT<double> solver;
    for (auto _ : state)
    {
        fill(a, n, 0);
        benchmark::DoNotOptimize(solver.decomposeSVD(a, w, v, theSweeps));
        benchmark::ClobberMemory();
    }
    report(state, residual(
                      n, 0, [&](int i, int k) { return a(i + 1, k + 1); }, [&](int k) { return w(k + 1); },
                      [&](int j, int k) { return v(j + 1, k + 1); }));
}

void BM_Cholesky_Ours(benchmark::State& state)
{
    const int n = int(state.range(0));
    UT_DenseMatrixT<double> a(1, n, 1, n);
    UT_VectorT<double> p(1, n);
    const UT_DenseSolverT<double> solver;
    for (auto _ : state)
    {
        fill(a, n, 1);
        benchmark::DoNotOptimize(solver.decomposeCholesky(a, p, 1e-12));
        benchmark::ClobberMemory();
    }
    const auto l = [&](int i, int k) { return k > i ? 0.0 : k == i ? p(i + 1) : a(i + 1, k + 1); };
    report(state, residual(n, 1, l, [](int) { return 1.0; }, l));
}

// --- Eigen -----------------------------------------------------------------------------------

#if QUILLON_HAVE_EIGEN
using EigenMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

EigenMatrix eigenMatrixOf(int n, int which)
{
    return Eigen::Map<const EigenMatrix>(values(n, which).data(), n, n);
}

template <typename SVD>
void eigenSVD(benchmark::State& state)
{
    const int n = int(state.range(0));
    const Eigen::MatrixXd a = eigenMatrixOf(n, 0);
    SVD svd(n, n, Eigen::ComputeThinU | Eigen::ComputeThinV);
    for (auto _ : state)
    {
        svd.compute(a, Eigen::ComputeThinU | Eigen::ComputeThinV);
        benchmark::DoNotOptimize(svd.singularValues().data());
        benchmark::ClobberMemory();
    }
    const Eigen::MatrixXd& u = svd.matrixU();
    const Eigen::MatrixXd& v = svd.matrixV();
    const Eigen::VectorXd& s = svd.singularValues();
    report(state, residual(
                      n, 0, [&](int i, int k) { return u(i, k); }, [&](int k) { return s(k); },
                      [&](int j, int k) { return v(j, k); }));
}

void BM_SVD_EigenJacobi(benchmark::State& state)
{
    eigenSVD<Eigen::JacobiSVD<Eigen::MatrixXd>>(state);
}

void BM_SVD_EigenBDC(benchmark::State& state)
{
    eigenSVD<Eigen::BDCSVD<Eigen::MatrixXd>>(state);
}

void BM_Cholesky_Eigen(benchmark::State& state)
{
    const int n = int(state.range(0));
    const Eigen::MatrixXd a = eigenMatrixOf(n, 1);
    Eigen::LLT<Eigen::MatrixXd> llt(n);
    for (auto _ : state)
    {
        llt.compute(a);
        benchmark::DoNotOptimize(llt.matrixLLT().data());
        benchmark::ClobberMemory();
    }
    const Eigen::MatrixXd l = llt.matrixL();
    const auto at = [&](int i, int k) { return l(i, k); };
    report(state, residual(n, 1, at, [](int) { return 1.0; }, at));
}
#endif

// --- LAPACK ----------------------------------------------------------------------------------

using Dgesvd = void (*)(const char* jobu, const char* jobvt, const int* m, const int* n, double* a, const int* lda,
                        double* s, double* u, const int* ldu, double* vt, const int* ldvt, double* work,
                        const int* lwork, int* info, size_t, size_t);
using Dpotrf = void (*)(const char* uplo, const int* n, double* a, const int* lda, int* info, size_t);
using denseBench::SetThreads;

/// One LAPACK, opened by path with its own symbols kept apart from the other's.
struct Lapack
{
    Dgesvd gesvd = nullptr;
    Dpotrf potrf = nullptr;
    SetThreads setThreads = nullptr;

    explicit Lapack(void* library)
    {
        if (!library)
            return;
        gesvd = reinterpret_cast<Dgesvd>(dlsym(library, "dgesvd_"));
        potrf = reinterpret_cast<Dpotrf>(dlsym(library, "dpotrf_"));
        setThreads = reinterpret_cast<SetThreads>(dlsym(library, "openblas_set_num_threads"));
    }
    bool usable() const { return gesvd && potrf; }
};

// LAPACK works on columns: the row-major data are its transposed matrix, A^T = V diag(s) U^T,
// so its U and V^T come back as our V^T and U, which costs the same.
void lapackSVD(benchmark::State& state, const Lapack& lapack)
{
    if (!denseBench::ready(state, lapack))
        return;
    const int n = int(state.range(0)), lwork = 64 * n;
    const size_t count = size_t(n) * size_t(n);
    std::vector<double> a(count), s(static_cast<size_t>(n)), u(count), vt(count), work(static_cast<size_t>(lwork));
    int info = 0;
    for (auto _ : state)
    {
        std::memcpy(a.data(), values(n, 0).data(), count * sizeof(double));
        lapack.gesvd("S", "S", &n, &n, a.data(), &n, s.data(), u.data(), &n, vt.data(), &n, work.data(), &lwork,
                     &info, 1, 1);
        benchmark::ClobberMemory();
    }
    // Column-major u(r, c) = u[c n + r] belongs to A^T: our left vector (i, k) is vt(k, i).
    report(state, residual(
                      n, 0, [&](int i, int k) { return vt[size_t(i) * size_t(n) + size_t(k)]; },
                      [&](int k) { return s[size_t(k)]; },
                      [&](int j, int k) { return u[size_t(k) * size_t(n) + size_t(j)]; }));
}

void lapackCholesky(benchmark::State& state, const Lapack& lapack)
{
    if (!denseBench::ready(state, lapack))
        return;
    const int n = int(state.range(0));
    const size_t count = size_t(n) * size_t(n);
    std::vector<double> a(count);
    int info = 0;
    for (auto _ : state)
    {
        std::memcpy(a.data(), values(n, 1).data(), count * sizeof(double));
        // The upper triangle in columns is the lower one in rows: A = U^T U, L = U^T.
        lapack.potrf("U", &n, a.data(), &n, &info, 1);
        benchmark::ClobberMemory();
    }
    const auto l = [&](int i, int k) { return k > i ? 0.0 : a[size_t(i) * size_t(n) + size_t(k)]; };
    report(state, residual(n, 1, l, [](int) { return 1.0; }, l));
}

#ifdef QUILLON_REFERENCE_LAPACK
void BM_SVD_ReferenceLapack(benchmark::State& state)
{
    lapackSVD(state, denseBench::referenceLapack<Lapack>());
}
void BM_Cholesky_ReferenceLapack(benchmark::State& state)
{
    lapackCholesky(state, denseBench::referenceLapack<Lapack>());
}
#endif
#ifdef QUILLON_OPENBLAS
void BM_SVD_OpenBLAS1(benchmark::State& state)
{
    lapackSVD(state, denseBench::openBlas<Lapack>());
}
void BM_Cholesky_OpenBLAS1(benchmark::State& state)
{
    lapackCholesky(state, denseBench::openBlas<Lapack>());
}
#endif

void sizes(benchmark::internal::Benchmark* b)
{
    b->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);
}
} // namespace

BENCHMARK(BM_SVD_Ours)->Apply(sizes);
BENCHMARK(BM_Cholesky_Ours)->Apply(sizes);
#if QUILLON_HAVE_EIGEN
BENCHMARK(BM_SVD_EigenJacobi)->Apply(sizes);
BENCHMARK(BM_SVD_EigenBDC)->Apply(sizes);
BENCHMARK(BM_Cholesky_Eigen)->Apply(sizes);
#endif
#ifdef QUILLON_REFERENCE_LAPACK
BENCHMARK(BM_SVD_ReferenceLapack)->Apply(sizes);
BENCHMARK(BM_Cholesky_ReferenceLapack)->Apply(sizes);
#endif
#ifdef QUILLON_OPENBLAS
BENCHMARK(BM_SVD_OpenBLAS1)->Apply(sizes);
BENCHMARK(BM_Cholesky_OpenBLAS1)->Apply(sizes);
#endif

BENCHMARK_MAIN();
