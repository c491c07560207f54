// The cell matrix's conjugate gradient against Eigen's ConjugateGradient, both preconditioned by
// an incomplete Cholesky factor (ours: no fill on the matrix's pattern; Eigen's: its threshold
// factor in natural order), on the 5-point Poisson matrix of a 1000 x 1000 grid (10^6
// unknowns). Both stop at the same residual, |b - A x| <= 1e-6 |b|. The factorizations are made
// once, outside the timing. Ours runs its products and vector operations over the job runner
// with 8 worker threads (and in one thread with threading off); Eigen's solve runs in one thread.
// The counter "iterations" is the number of iterations each took.

#include <UT/UT_SparseMatrixT.h>
#include <UT/UT_Thread.h>
#include <UT/UT_ThreadLimits.h>

#include <benchmark/benchmark.h>

#if QUILLON_HAVE_EIGEN
#include <Eigen/IterativeLinearSolvers>
#include <Eigen/SparseCore>
#endif

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
constexpr int theThreads = 8;
constexpr int32_t theGrid = 1000;
constexpr double theRelativeResidual = 1e-6;

UT_SparseMatrixT<double, false> poisson()
{
    const int32_t n = theGrid * theGrid;
    UT_SparseMatrixT<double, false> m(n, n);
    for (int32_t i = 0; i < theGrid; ++i)
        for (int32_t j = 0; j < theGrid; ++j)
        {
            const int32_t r = i * theGrid + j;
            if (i > 0)
                m.appendCell(r, r - theGrid, -1);
            if (j > 0)
                m.appendCell(r, r - 1, -1);
            m.appendCell(r, r, 4);
            if (j + 1 < theGrid)
                m.appendCell(r, r + 1, -1);
            if (i + 1 < theGrid)
                m.appendCell(r, r + theGrid, -1);
        }
    return m;
}

std::vector<double> rightHandSide()
{
    std::vector<double> b(static_cast<size_t>(theGrid) * theGrid);
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = std::sin(0.001 * double(i)) + 0.5;
    return b;
}

double squaredNorm(const std::vector<double>& v)
{
    double sum = 0;
    for (double x : v)
        sum += x * x;
    return sum;
}

struct Counter
{
    int polls = 0;
    static bool poll(void* data)
    {
        ++static_cast<Counter*>(data)->polls;
        return false;
    }
};

template <bool Factor, bool Threading> void BM_CellMatrixConjugateGradient(benchmark::State& state)
{
    UT_SparseMatrixT<double, false> a = poisson();
    UT_SparseMatrixT<double, false> factor = a;
    factor.incompleteCholesky(1e-8);
    factor.consolidate();
    const std::vector<double> bv = rightHandSide();
    const int64_t n = int64_t(bv.size());
    UT_VectorT<double> b(0, n - 1), x(0, n - 1);
    for (int64_t i = 0; i < n; ++i)
        b(i) = bv[size_t(i)];
    const double tolerance = theRelativeResidual * theRelativeResidual * squaredNorm(bv);
    const bool was = UTsetThreadingEnabledHere(Threading);
    Counter counter;
    for (auto _ : state)
    {
        x.clearValues();
        counter.polls = 0;
        a.runConjugateGradient(x, b, Factor ? &factor : nullptr, &Counter::poll, &counter, tolerance, -1);
        benchmark::ClobberMemory();
    }
    UTsetThreadingEnabledHere(was);
    state.counters["iterations"] = counter.polls - 1;
}

BENCHMARK(BM_CellMatrixConjugateGradient<true, true>)->Name("CellMatrixCG/incompleteCholesky/8threads")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CellMatrixConjugateGradient<true, false>)->Name("CellMatrixCG/incompleteCholesky/1thread")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CellMatrixConjugateGradient<false, true>)->Name("CellMatrixCG/jacobi/8threads")->Unit(benchmark::kMillisecond)->UseRealTime();

#if QUILLON_HAVE_EIGEN
template <typename Preconditioner> void BM_EigenConjugateGradient(benchmark::State& state)
{
    using Matrix = Eigen::SparseMatrix<double, Eigen::ColMajor, int32_t>;
    const UT_SparseMatrixT<double, false> cells = poisson();
    std::vector<Eigen::Triplet<double, int32_t>> triplets;
    for (int32_t k = 0; k < cells.getNumCells(); ++k)
        triplets.emplace_back(cells.cell(k)->row, cells.cell(k)->col, cells.cell(k)->value);
    Matrix m(cells.getNumRows(), cells.getNumCols());
    m.setFromTriplets(triplets.begin(), triplets.end());
    const std::vector<double> bv = rightHandSide();
    const Eigen::VectorXd b = Eigen::Map<const Eigen::VectorXd>(bv.data(), Eigen::Index(bv.size()));
    Eigen::ConjugateGradient<Matrix, Eigen::Lower | Eigen::Upper, Preconditioner> solver;
    solver.setTolerance(theRelativeResidual);
    solver.setMaxIterations(m.rows());
    solver.compute(m);
    Eigen::VectorXd x(m.rows());
    for (auto _ : state)
    {
        x = solver.solve(b);
        benchmark::ClobberMemory();
    }
    state.counters["iterations"] = double(solver.iterations());
}

BENCHMARK(BM_EigenConjugateGradient<Eigen::IncompleteCholesky<double, Eigen::Lower, Eigen::NaturalOrdering<int32_t>>>)
    ->Name("EigenCG/incompleteCholesky/1thread")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EigenConjugateGradient<Eigen::DiagonalPreconditioner<double>>)
    ->Name("EigenCG/jacobi/1thread")->Unit(benchmark::kMillisecond)->UseRealTime();
#endif
} // namespace

int main(int argc, char** argv)
{
    UTsetMaxThreads(theThreads);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
