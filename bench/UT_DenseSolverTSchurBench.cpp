// The real Schur form (with its Schur vectors), the generalised Schur form of a pencil (no
// vectors) and the singular values (no vectors) of random square double matrices of 100 and
// 300 rows: computeRealSchur, computeGeneralizedSchur and computeSingularValues against
// Eigen's RealSchur, RealQZ and BDCSVD, and against LAPACK (dgehrd + dorghr + dhseqr, dgges,
// dgesvd) of the reference implementation over the reference BLAS and of OpenBLAS, every
// library on one thread. Each iteration starts from a fresh copy of the input. Each case also
// reports, from one run outside the timing, "resid": for the Schur form the largest element of
// A - Q T Q^T over the largest of A; for QZ and the singular values the largest distance of
// its eigenvalues (singular values) from those of Eigen's EigenSolver of B^-1 A (JacobiSVD),
// over the largest of those.
#include <UT/UT_DenseMatrixT.h>
#include <UT/UT_DenseSolverT.h>

#include "DenseLapackLibraries.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <vector>

#if QUILLON_HAVE_EIGEN
#include <Eigen/Core>
#include <Eigen/Eigenvalues>
#include <Eigen/LU>
#include <Eigen/SVD>
#endif

namespace
{
using Complexes = std::vector<std::complex<double>>;
constexpr double theTolerance = std::numeric_limits<double>::epsilon();
constexpr int theIterationFactor = 30;

/// Row-major values in [-1, 1] for matrix `which` (0: A, 1: B) of a size, the same for every case.
const std::vector<double>& values(int n, int which)
{
    static std::map<std::pair<int, int>, std::vector<double>> made;
    std::vector<double>& v = made[{n, which}];
    if (v.empty())
    {
        std::mt19937_64 rng{uint64_t(n) * 2 + uint64_t(which)};
        std::uniform_real_distribution<double> value(-1.0, 1.0);
        v.resize(size_t(n) * size_t(n));
        for (double& x : v)
            x = value(rng);
    }
    return v;
}

void fill(UT_DenseMatrixT<double>& a, int n, int which)
{
    std::memcpy(a.rowStart(1), values(n, which).data(), sizeof(double) * size_t(n) * size_t(n));
}

/// The largest distance from a value of `found` to the nearest of `expected`, over the largest
/// magnitude of `expected`. Without Eigen no benchmark has the reference values to measure by.
[[maybe_unused]] double distance(const Complexes& found, const Complexes& expected)
{
    double largest = 0, worst = 0;
    for (const std::complex<double>& z : expected)
        largest = std::max(largest, std::abs(z));
    for (const std::complex<double>& z : found)
    {
        double nearest = std::numeric_limits<double>::infinity();
        for (const std::complex<double>& e : expected)
            nearest = std::min(nearest, std::abs(e - z));
        worst = std::max(worst, nearest);
    }
    return expected.empty() ? 0 : worst / largest;
}

/// The eigenvalues of the 1x1 and 2x2 diagonal blocks of the quasi-triangular pencil
/// (a, b), b upper triangular (null: the identity); a is row-major n x n.
[[maybe_unused]] Complexes blockEigenvalues(int n, const std::function<double(int, int)>& a, const std::function<double(int, int)>& b)
{
    Complexes found;
    for (int i = 0; i < n; ++i)
    {
        if (i + 1 < n && a(i + 1, i) != 0)
        {
            const double p = b(i, i) * b(i + 1, i + 1);
            const double q = a(i, i) * b(i + 1, i + 1) + a(i + 1, i + 1) * b(i, i) - a(i + 1, i) * b(i, i + 1);
            const double r = a(i, i) * a(i + 1, i + 1) - a(i, i + 1) * a(i + 1, i);
            const std::complex<double> root = std::sqrt(std::complex<double>(q * q - 4 * p * r));
            found.push_back((q + root) / (2 * p));
            found.push_back((q - root) / (2 * p));
            ++i;
            continue;
        }
        found.push_back(a(i, i) / b(i, i));
    }
    return found;
}

/// The largest element of a - q t q^T over the largest of a; all n x n, element (i, j) of each
/// given by the accessors.
template <typename A, typename Q, typename T>
double reconstruction(int n, A a, Q q, T t)
{
    std::vector<double> qt(size_t(n) * size_t(n), 0.0);
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < n; ++k)
        {
            const double qik = q(i, k);
            for (int j = 0; j < n; ++j)
                qt[size_t(i) * size_t(n) + size_t(j)] += qik * t(k, j);
        }
    double worst = 0, largest = 0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
        {
            double sum = 0;
            for (int k = 0; k < n; ++k)
                sum += qt[size_t(i) * size_t(n) + size_t(k)] * q(j, k);
            worst = std::max(worst, std::fabs(a(i, j) - sum));
            largest = std::max(largest, std::fabs(a(i, j)));
        }
    return worst / largest;
}

#if QUILLON_HAVE_EIGEN
using EigenRows = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

Eigen::MatrixXd eigenMatrixOf(int n, int which)
{
    return Eigen::Map<const EigenRows>(values(n, which).data(), n, n);
}

/// The eigenvalues of B^-1 A and the singular values of A, as the residuals' reference.
const Complexes& referenceEigenvalues(int n)
{
    static std::map<int, Complexes> made;
    Complexes& found = made[n];
    if (found.empty())
    {
        const Eigen::MatrixXd m = eigenMatrixOf(n, 1).partialPivLu().solve(eigenMatrixOf(n, 0));
        const Eigen::VectorXcd e = Eigen::EigenSolver<Eigen::MatrixXd>(m, false).eigenvalues();
        found.assign(e.data(), e.data() + e.size());
    }
    return found;
}

const Complexes& referenceSingularValues(int n)
{
    static std::map<int, Complexes> made;
    Complexes& found = made[n];
    if (found.empty())
    {
        const Eigen::VectorXd s = Eigen::JacobiSVD<Eigen::MatrixXd>(eigenMatrixOf(n, 0)).singularValues();
        found.assign(s.data(), s.data() + s.size());
    }
    return found;
}
#endif

void report(benchmark::State& state, double residual)
{
    state.counters["resid"] = residual;
}

// --- Ours ------------------------------------------------------------------------------------

void BM_Schur_Ours(benchmark::State& state)
{
    const int n = int(state.range(0));
    UT_DenseMatrixT<double> a(1, n, 1, n), q(1, n, 1, n);
    const UT_DenseSolverT<double> solver;
    for (auto _ : state)
    {
        fill(a, n, 0);
        benchmark::DoNotOptimize(solver.computeRealSchur(a, q, theTolerance, theIterationFactor));
        benchmark::ClobberMemory();
    }
    const std::vector<double>& in = values(n, 0);
    report(state, reconstruction(
                      n, [&](int i, int j) { return in[size_t(i) * size_t(n) + size_t(j)]; },
                      [&](int i, int j) { return q(i + 1, j + 1); }, [&](int i, int j) { return a(i + 1, j + 1); }));
}

void BM_QZ_Ours(benchmark::State& state)
{
    const int n = int(state.range(0));
    UT_DenseMatrixT<double> a(1, n, 1, n), b(1, n, 1, n);
    const UT_DenseSolverT<double> solver;
    for (auto _ : state)
    {
        fill(a, n, 0);
        fill(b, n, 1);
        benchmark::DoNotOptimize(solver.computeGeneralizedSchur(a, b, theTolerance, theIterationFactor));
        benchmark::ClobberMemory();
    }
#if QUILLON_HAVE_EIGEN
    report(state, distance(blockEigenvalues(
                               n, [&](int i, int j) { return a(i + 1, j + 1); },
                               [&](int i, int j) { return b(i + 1, j + 1); }),
                           referenceEigenvalues(n)));
#endif
}

void BM_SVD_Ours(benchmark::State& state)
{
    const int n = int(state.range(0));
    UT_DenseMatrixT<double> a(1, n, 1, n);
    const UT_DenseSolverT<double> solver;
    for (auto _ : state)
    {
        fill(a, n, 0);
        benchmark::DoNotOptimize(solver.computeSingularValues(a, theTolerance, theIterationFactor));
        benchmark::ClobberMemory();
    }
#if QUILLON_HAVE_EIGEN
    Complexes found;
    for (int k = 1; k <= n; ++k)
        found.emplace_back(std::fabs(a(k, k)));
    report(state, distance(found, referenceSingularValues(n)));
#endif
}

// --- Eigen -----------------------------------------------------------------------------------

#if QUILLON_HAVE_EIGEN
void BM_Schur_Eigen(benchmark::State& state)
{
    const int n = int(state.range(0));
    const Eigen::MatrixXd a = eigenMatrixOf(n, 0);
    Eigen::RealSchur<Eigen::MatrixXd> schur(n);
    for (auto _ : state)
    {
        schur.compute(a, true);
        benchmark::DoNotOptimize(schur.matrixT().data());
        benchmark::ClobberMemory();
    }
    const Eigen::MatrixXd& u = schur.matrixU();
    const Eigen::MatrixXd& t = schur.matrixT();
    report(state, reconstruction(
                      n, [&](int i, int j) { return a(i, j); }, [&](int i, int j) { return u(i, j); },
                      [&](int i, int j) { return t(i, j); }));
}

void BM_QZ_Eigen(benchmark::State& state)
{
    const int n = int(state.range(0));
    const Eigen::MatrixXd a = eigenMatrixOf(n, 0), b = eigenMatrixOf(n, 1);
    Eigen::RealQZ<Eigen::MatrixXd> qz(n);
    for (auto _ : state)
    {
        qz.compute(a, b, false);
        benchmark::DoNotOptimize(qz.matrixS().data());
        benchmark::ClobberMemory();
    }
    const Eigen::MatrixXd& s = qz.matrixS();
    const Eigen::MatrixXd& t = qz.matrixT();
    report(state, distance(blockEigenvalues(
                               n, [&](int i, int j) { return s(i, j); }, [&](int i, int j) { return t(i, j); }),
                           referenceEigenvalues(n)));
}

void BM_SVD_Eigen(benchmark::State& state)
{
    const int n = int(state.range(0));
    const Eigen::MatrixXd a = eigenMatrixOf(n, 0);
    Eigen::BDCSVD<Eigen::MatrixXd> svd(n, n);
    for (auto _ : state)
    {
        svd.compute(a);
        benchmark::DoNotOptimize(svd.singularValues().data());
        benchmark::ClobberMemory();
    }
    const Eigen::VectorXd& s = svd.singularValues();
    report(state, distance(Complexes(s.data(), s.data() + s.size()), referenceSingularValues(n)));
}
#endif

// --- LAPACK ----------------------------------------------------------------------------------

using Dgehrd = void (*)(const int* n, const int* ilo, const int* ihi, double* a, const int* lda, double* tau,
                        double* work, const int* lwork, int* info);
using Dorghr = Dgehrd;
using Dhseqr = void (*)(const char* job, const char* compz, const int* n, const int* ilo, const int* ihi, double* h,
                        const int* ldh, double* wr, double* wi, double* z, const int* ldz, double* work,
                        const int* lwork, int* info, size_t, size_t);
using Dgges = void (*)(const char* jobvsl, const char* jobvsr, const char* sort, void* selctg, const int* n, double* a,
                       const int* lda, double* b, const int* ldb, int* sdim, double* alphar, double* alphai,
                       double* beta, double* vsl, const int* ldvsl, double* vsr, const int* ldvsr, double* work,
                       const int* lwork, int* bwork, int* info, size_t, size_t, size_t);
using Dgesvd = void (*)(const char* jobu, const char* jobvt, const int* m, const int* n, double* a, const int* lda,
                        double* s, double* u, const int* ldu, double* vt, const int* ldvt, double* work,
                        const int* lwork, int* info, size_t, size_t);
using denseBench::SetThreads;

/// One LAPACK, opened by path with its own symbols kept apart from the other's.
struct Lapack
{
    Dgehrd gehrd = nullptr;
    Dorghr orghr = nullptr;
    Dhseqr hseqr = nullptr;
    Dgges gges = nullptr;
    Dgesvd gesvd = nullptr;
    SetThreads setThreads = nullptr;

    explicit Lapack(void* library)
    {
        if (!library)
            return;
        gehrd = reinterpret_cast<Dgehrd>(dlsym(library, "dgehrd_"));
        orghr = reinterpret_cast<Dorghr>(dlsym(library, "dorghr_"));
        hseqr = reinterpret_cast<Dhseqr>(dlsym(library, "dhseqr_"));
        gges = reinterpret_cast<Dgges>(dlsym(library, "dgges_"));
        gesvd = reinterpret_cast<Dgesvd>(dlsym(library, "dgesvd_"));
        setThreads = reinterpret_cast<SetThreads>(dlsym(library, "openblas_set_num_threads"));
    }
    bool usable() const { return gehrd && orghr && hseqr && gges && gesvd; }
};

// LAPACK works on columns: it is handed the row-major data as the transposed matrix, whose Schur
// form, eigenvalues and singular values serve as well.

void lapackSchur(benchmark::State& state, const Lapack& lapack)
{
    if (!denseBench::ready(state, lapack))
        return;
    const int n = int(state.range(0)), one = 1, lwork = 64 * n;
    std::vector<double> h(size_t(n) * size_t(n)), z(h.size()), tau(static_cast<size_t>(n)), wr(static_cast<size_t>(n)), wi(static_cast<size_t>(n)),
        work(static_cast<size_t>(lwork));
    int info = 0;
    for (auto _ : state)
    {
        std::memcpy(h.data(), values(n, 0).data(), h.size() * sizeof(double));
        lapack.gehrd(&n, &one, &n, h.data(), &n, tau.data(), work.data(), &lwork, &info);
        z = h;
        lapack.orghr(&n, &one, &n, z.data(), &n, tau.data(), work.data(), &lwork, &info);
        for (int j = 0; j < n; ++j)
            for (int i = j + 2; i < n; ++i)
                h[size_t(j) * size_t(n) + size_t(i)] = 0;
        lapack.hseqr("S", "V", &n, &one, &n, h.data(), &n, wr.data(), wi.data(), z.data(), &n, work.data(), &lwork,
                     &info, 1, 1);
        benchmark::ClobberMemory();
    }
    const std::vector<double>& in = values(n, 0);
    // Column-major element (i, j) is at j * n + i.
    const auto at = [n](const std::vector<double>& m) {
        return [&m, n](int i, int j) { return m[size_t(j) * size_t(n) + size_t(i)]; };
    };
    report(state, reconstruction(n, at(in), at(z), at(h)));
}

void lapackQZ(benchmark::State& state, const Lapack& lapack)
{
    if (!denseBench::ready(state, lapack))
        return;
    const int n = int(state.range(0)), one = 1, lwork = 64 * n;
    std::vector<double> a(size_t(n) * size_t(n)), b(a.size()), alphar(static_cast<size_t>(n)), alphai(static_cast<size_t>(n)), beta(static_cast<size_t>(n)),
        work(static_cast<size_t>(lwork));
    std::vector<int> bwork(static_cast<size_t>(n));
    double none = 0;
    int sdim = 0, info = 0;
    for (auto _ : state)
    {
        std::memcpy(a.data(), values(n, 0).data(), a.size() * sizeof(double));
        std::memcpy(b.data(), values(n, 1).data(), b.size() * sizeof(double));
        lapack.gges("N", "N", "N", nullptr, &n, a.data(), &n, b.data(), &n, &sdim, alphar.data(), alphai.data(),
                    beta.data(), &none, &one, &none, &one, work.data(), &lwork, bwork.data(), &info, 1, 1, 1);
        benchmark::ClobberMemory();
    }
#if QUILLON_HAVE_EIGEN
    // The pencil of the transposes has the same eigenvalues.
    Complexes found;
    for (int k = 0; k < n; ++k)
        found.emplace_back(alphar[size_t(k)] / beta[size_t(k)], alphai[size_t(k)] / beta[size_t(k)]);
    report(state, distance(found, referenceEigenvalues(n)));
#endif
}

void lapackSVD(benchmark::State& state, const Lapack& lapack)
{
    if (!denseBench::ready(state, lapack))
        return;
    const int n = int(state.range(0)), one = 1, lwork = 64 * n;
    std::vector<double> a(size_t(n) * size_t(n)), s(static_cast<size_t>(n)), work(static_cast<size_t>(lwork));
    double none = 0;
    int info = 0;
    for (auto _ : state)
    {
        std::memcpy(a.data(), values(n, 0).data(), a.size() * sizeof(double));
        lapack.gesvd("N", "N", &n, &n, a.data(), &n, s.data(), &none, &one, &none, &one, work.data(), &lwork, &info,
                     1, 1);
        benchmark::ClobberMemory();
    }
#if QUILLON_HAVE_EIGEN
    report(state, distance(Complexes(s.begin(), s.end()), referenceSingularValues(n)));
#endif
}

#ifdef QUILLON_REFERENCE_LAPACK
void BM_Schur_ReferenceLapack(benchmark::State& state)
{
    lapackSchur(state, denseBench::referenceLapack<Lapack>());
}
void BM_QZ_ReferenceLapack(benchmark::State& state)
{
    lapackQZ(state, denseBench::referenceLapack<Lapack>());
}
void BM_SVD_ReferenceLapack(benchmark::State& state)
{
    lapackSVD(state, denseBench::referenceLapack<Lapack>());
}
#endif
#ifdef QUILLON_OPENBLAS
void BM_Schur_OpenBLAS1(benchmark::State& state)
{
    lapackSchur(state, denseBench::openBlas<Lapack>());
}
void BM_QZ_OpenBLAS1(benchmark::State& state)
{
    lapackQZ(state, denseBench::openBlas<Lapack>());
}
void BM_SVD_OpenBLAS1(benchmark::State& state)
{
    lapackSVD(state, denseBench::openBlas<Lapack>());
}
#endif

void sizes(benchmark::internal::Benchmark* b)
{
    b->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond);
}
} // namespace

BENCHMARK(BM_Schur_Ours)->Apply(sizes);
BENCHMARK(BM_QZ_Ours)->Apply(sizes);
BENCHMARK(BM_SVD_Ours)->Apply(sizes);
#if QUILLON_HAVE_EIGEN
BENCHMARK(BM_Schur_Eigen)->Apply(sizes);
BENCHMARK(BM_QZ_Eigen)->Apply(sizes);
BENCHMARK(BM_SVD_Eigen)->Apply(sizes);
#endif
#ifdef QUILLON_REFERENCE_LAPACK
BENCHMARK(BM_Schur_ReferenceLapack)->Apply(sizes);
BENCHMARK(BM_QZ_ReferenceLapack)->Apply(sizes);
BENCHMARK(BM_SVD_ReferenceLapack)->Apply(sizes);
#endif
#ifdef QUILLON_OPENBLAS
BENCHMARK(BM_Schur_OpenBLAS1)->Apply(sizes);
BENCHMARK(BM_QZ_OpenBLAS1)->Apply(sizes);
BENCHMARK(BM_SVD_OpenBLAS1)->Apply(sizes);
#endif

BENCHMARK_MAIN();
