// The row-compressed matrix (double) against Eigen's SparseMatrix<double, RowMajor> and
// CSparse's compressed columns:
// - y = A x on the 5-point Poisson matrix of a 1000 x 1000 grid (10^6 unknowns, about 5
//   million cells) and on a random 10^6 x 10^6 matrix of 10^7 cells, ours in one thread
//   (threading off) and with 8 worker threads, Eigen in one, CSparse's cs_gaxpy in one;
// - the product of sparse matrices: the Poisson matrix squared, and the random matrix times a
//   random matrix with one cell per row (so that the result stays near 10^7 cells);
// - the incomplete Cholesky factor of the Poisson matrix (10^6 unknowns), of the row-compressed
//   and of the flat cell matrix, against Eigen's IncompleteCholesky in natural order.

#include <UT/UT_SparseMatrixCSRT.h>
#include <UT/UT_SparseMatrixT.h>
#include <UT/UT_Thread.h>
#include <UT/UT_ThreadLimits.h>

#include <benchmark/benchmark.h>

#if QUILLON_HAVE_EIGEN
#include <Eigen/IterativeLinearSolvers>
#include <Eigen/SparseCore>
#endif
#if QUILLON_HAVE_CXSPARSE
#include <suitesparse/cs.h>
#endif

#include <cstdint>
#include <random>
#include <vector>

namespace
{
using Matrix = UT_SparseMatrixCSRT<double>;

// The benchmark names spell out "8threads", so a change here needs the names changed too.
constexpr int theThreads = 8;
constexpr int64_t theGrid = 1000;
constexpr int64_t theRandomN = 1000000;
constexpr int64_t theRandomCells = 10000000;

/// The entries of one benchmark matrix, row after row.
struct Entries
{
    int64_t n = 0;
    std::vector<Matrix::Triplet> triplets;
};

// Built once on first use and then shared, so the library's matrix, Eigen and CSparse all start
// from the same entries.
const Entries& poissonEntries()
{
    static const Entries theEntries = []
    {
        Entries e;
        e.n = theGrid * theGrid;
        for (int64_t i = 0; i < theGrid; ++i)
            for (int64_t j = 0; j < theGrid; ++j)
            {
                // Grid point (i, j) becomes unknown i * 1000 + j. The neighbours are added in the
                // order r - 1000, r - 1, r, r + 1, r + 1000, so columns ascend within each row.
                // Points on the border leave out the missing neighbours: row 0 has just columns 0,
                // 1 and 1000. In all that makes 5 * 10^6 - 4 * 1000 = 4,996,000 entries.
                const int64_t r = i * theGrid + j;
                if (i > 0)
                    e.triplets.emplace_back(r, r - theGrid, -1);
                if (j > 0)
                    e.triplets.emplace_back(r, r - 1, -1);
                e.triplets.emplace_back(r, r, 4);
                if (j + 1 < theGrid)
                    e.triplets.emplace_back(r, r + 1, -1);
                if (i + 1 < theGrid)
                    e.triplets.emplace_back(r, r + theGrid, -1);
            }
        return e;
    }();
    return theEntries;
}

// Spreads the cells evenly over the rows and draws the columns at random, so a row's columns come
// unsorted and may repeat. The seed fixes the sequence.
Entries randomEntries(int64_t n, int64_t cells, uint64_t seed)
{
    Entries e;
    e.n = n;
    std::mt19937_64 random(seed);
    std::uniform_int_distribution<int64_t> index(0, n - 1);
    std::uniform_real_distribution<double> value(0.5, 1.5);
    for (int64_t k = 0; k < cells; ++k)
        e.triplets.emplace_back(k * n / cells, index(random), value(random));
    return e;
}

const Entries& randomMatrixEntries()
{
    // The seed differs from the one of the right-hand factor, so the two matrices don't share a
    // random sequence.
    static const Entries theEntries = randomEntries(theRandomN, theRandomCells, 42);
    return theEntries;
}

/// One cell per row: the right-hand factor of the random product.
const Entries& randomFactorEntries()
{
    static const Entries theEntries = randomEntries(theRandomN, theRandomN, 43);
    return theEntries;
}

// Maps the benchmark argument to a matrix: 0 is Poisson, any other value the random one. theNames
// has to keep the same order, as it is indexed by the same argument.
const Entries& entriesOf(int which) { return which == 0 ? poissonEntries() : randomMatrixEntries(); }

// Copies the entries into the library's own array type first. This runs before the timed loops, so
// the conversion isn't measured.
Matrix build(const Entries& e)
{
    Matrix m(e.n, e.n);
    UT_Array<Matrix::Triplet> t;
    t.appendElements(e.triplets.data(), int64_t(e.triplets.size()));
    m.setValuesFromTriplets(t, 0);
    return m;
}

// Alternates 1, 2, 1, 2 by index, which gives each library the same input without another random
// sequence.
std::vector<double> onesAndTwos(int64_t n)
{
    std::vector<double> x(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i)
        x[size_t(i)] = 1.0 + double(i % 2);
    return x;
}

const char* theNames[] = {"poisson", "random"};

// Times y = A x alone: matrix and vectors are made beforehand. The throughput counts stored cells,
// so the two matrices can be compared per cell although their sizes differ.
template <bool Threaded> void BM_MultiplyVector(benchmark::State& state)
{
    const Matrix m = build(entriesOf(int(state.range(0))));
    const std::vector<double> xs = onesAndTwos(m.getNumRows());
    // The bounds are inclusive, hence the last index is the row count less one.
    UT_VectorT<double> x(0, m.getNumRows() - 1), y(0, m.getNumRows() - 1);
    for (int64_t i = 0; i < m.getNumRows(); ++i)
        x(i) = xs[size_t(i)];
    // The former setting is kept and put back after the loop, since the benchmarks run one after
    // another in the same process and would otherwise inherit it.
    const bool was = UTsetThreadingEnabledHere(Threaded);
    for (auto _ : state)
    {
        m.multiplyVector(x, y);
        benchmark::ClobberMemory();
    }
    UTsetThreadingEnabledHere(was);
    state.SetLabel(theNames[state.range(0)]);
    state.SetItemsProcessed(state.iterations() * m.getNumCells());
}

// Argument 0 squares the Poisson matrix; argument 1 multiplies the random matrix by the factor
// with one cell per row, which keeps the product from filling up.
template <bool Threaded> void BM_MultiplyMatrix(benchmark::State& state)
{
    const int which = int(state.range(0));
    const Matrix a = build(entriesOf(which));
    const Matrix b = which == 0 ? a : build(randomFactorEntries());
    const bool was = UTsetThreadingEnabledHere(Threaded);
    for (auto _ : state)
    {
        // The result is created and destroyed inside the loop, so its memory management is part of
        // the time, as it is in the Eigen and CSparse versions.
        Matrix c(a.getNumRows(), b.getNumCols());
        a.multiplyMatrix(b, c, 0);
        benchmark::DoNotOptimize(c.getNumCells());
    }
    UTsetThreadingEnabledHere(was);
    state.SetLabel(theNames[which]);
}

// Real time is used throughout because the default, the CPU time of the main thread, would leave
// out work done by worker threads.
BENCHMARK(BM_MultiplyVector<false>)->Name("CSRMultiplyVector/1thread")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_MultiplyVector<true>)->Name("CSRMultiplyVector/8threads")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_MultiplyMatrix<false>)->Name("CSRMultiplyMatrix/1thread")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MultiplyMatrix<true>)->Name("CSRMultiplyMatrix/8threads")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each pass factors a fresh copy, so that every pass starts from the same unfactored matrix. The
// throughput is in rows, not cells.
void BM_IncompleteCholesky(benchmark::State& state)
{
    const Matrix a = build(poissonEntries());
    for (auto _ : state)
    {
        // Keeps the copy of about 5 million cells out of the time. The destruction of u at the end
        // of the pass is still counted.
        state.PauseTiming();
        Matrix u = a;
        state.ResumeTiming();
        benchmark::DoNotOptimize(u.incompleteCholesky(1e-10, false, 0, 0));
    }
    state.SetItemsProcessed(state.iterations() * a.getNumRows());
}

void BM_CellIncompleteCholesky(benchmark::State& state)
{
    const Entries& e = poissonEntries();
    // This matrix takes 32-bit indices, which the 10^6 rows and columns fit easily.
    UT_SparseMatrixT<double, false> cells(int32_t(e.n), int32_t(e.n));
    for (const Matrix::Triplet& t : e.triplets)
        cells.appendCell(int32_t(t.row), int32_t(t.column), t.value);
    for (auto _ : state)
    {
        state.PauseTiming();
        UT_SparseMatrixT<double, false> u = cells;
        state.ResumeTiming();
        benchmark::DoNotOptimize(u.incompleteCholesky(1e-10));
    }
    state.SetItemsProcessed(state.iterations() * e.n);
}

BENCHMARK(BM_IncompleteCholesky)->Name("CSRIncompleteCholesky/poisson")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CellIncompleteCholesky)->Name("CellIncompleteCholesky/poisson")->Unit(benchmark::kMillisecond)->UseRealTime();

#if QUILLON_HAVE_EIGEN
using EigenMatrix = Eigen::SparseMatrix<double, Eigen::RowMajor>;

// Eigen's default index type is int, hence the narrowing; indices stay below 10^6. setFromTriplets
// adds up cells that share a position, which the random entries may contain.
EigenMatrix eigenMatrix(const Entries& e)
{
    std::vector<Eigen::Triplet<double>> t;
    t.reserve(e.triplets.size());
    for (const Matrix::Triplet& x : e.triplets)
        t.emplace_back(int(x.row), int(x.column), x.value);
    EigenMatrix m(e.n, e.n);
    m.setFromTriplets(t.begin(), t.end());
    return m;
}

void BM_EigenMultiplyVector(benchmark::State& state)
{
    const EigenMatrix m = eigenMatrix(entriesOf(int(state.range(0))));
    const std::vector<double> xs = onesAndTwos(m.rows());
    const Eigen::VectorXd x = Eigen::Map<const Eigen::VectorXd>(xs.data(), m.rows());
    Eigen::VectorXd y(m.rows());
    for (auto _ : state)
    {
        // Without noalias Eigen would compute the product into a temporary and then copy it to y,
        // and the copy would be timed too.
        y.noalias() = m * x;
        benchmark::ClobberMemory();
    }
    state.SetLabel(theNames[state.range(0)]);
    state.SetItemsProcessed(state.iterations() * m.nonZeros());
}

void BM_EigenMultiplyMatrix(benchmark::State& state)
{
    const int which = int(state.range(0));
    const EigenMatrix a = eigenMatrix(entriesOf(which));
    const EigenMatrix b = which == 0 ? a : eigenMatrix(randomFactorEntries());
    for (auto _ : state)
    {
        EigenMatrix c = a * b;
        benchmark::DoNotOptimize(c.nonZeros());
    }
    state.SetLabel(theNames[which]);
}

// The matrix is stored by columns here, unlike EigenMatrix. Both triangles are filled, but the
// factorization reads just the lower one.
void BM_EigenIncompleteCholesky(benchmark::State& state)
{
    const Entries& e = poissonEntries();
    std::vector<Eigen::Triplet<double>> t;
    for (const Matrix::Triplet& x : e.triplets)
        t.emplace_back(int(x.row), int(x.column), x.value);
    Eigen::SparseMatrix<double> a(int(e.n), int(e.n));
    a.setFromTriplets(t.begin(), t.end());
    for (auto _ : state)
    {
        // Natural ordering leaves the unknowns in grid order, without a fill-reducing permutation.
        // The object is made anew in each pass, so compute does both its analysis and its
        // factorization every time.
        Eigen::IncompleteCholesky<double, Eigen::Lower, Eigen::NaturalOrdering<int>> ic;
        ic.compute(a);
        benchmark::DoNotOptimize(ic.info());
    }
    state.SetItemsProcessed(state.iterations() * e.n);
}

BENCHMARK(BM_EigenIncompleteCholesky)->Name("EigenIncompleteCholesky/poisson")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EigenMultiplyVector)->Name("EigenMultiplyVector/1thread")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_EigenMultiplyMatrix)->Name("EigenMultiplyMatrix/1thread")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

#if QUILLON_HAVE_CXSPARSE
/// The matrix by columns (CSparse's form).
cs_dl* csparseMatrix(const Entries& e)
{
    // Allocated in triplet form with room for exactly the entries to come, so adding them doesn't
    // make it grow.
    cs_dl* t = cs_dl_spalloc(e.n, e.n, int64_t(e.triplets.size()), 1, 1);
    for (const Matrix::Triplet& x : e.triplets)
        cs_dl_entry(t, x.row, x.column, x.value);
    // Compressing makes a new matrix, so the triplet form is freed right after. Summing duplicates
    // comes last because it works on compressed columns. The caller owns the result and frees it
    // with cs_dl_spfree.
    cs_dl* c = cs_dl_compress(t);
    cs_dl_spfree(t);
    cs_dl_dupl(c);
    return c;
}

void BM_CSparseMultiplyVector(benchmark::State& state)
{
    cs_dl* m = csparseMatrix(entriesOf(int(state.range(0))));
    const std::vector<double> x = onesAndTwos(m->n);
    std::vector<double> y(static_cast<size_t>(m->m));
    for (auto _ : state)
    {
        // The clearing is inside the timed loop and therefore counts as part of CSparse's product.
        std::fill(y.begin(), y.end(), 0.0); // cs_gaxpy adds into y
        cs_dl_gaxpy(m, x.data(), y.data());
        benchmark::ClobberMemory();
    }
    state.SetLabel(theNames[state.range(0)]);
    // In compressed form the last column pointer is the number of stored cells, here after
    // duplicates were summed.
    state.SetItemsProcessed(state.iterations() * m->p[m->n]);
    cs_dl_spfree(m);
}

void BM_CSparseMultiplyMatrix(benchmark::State& state)
{
    const int which = int(state.range(0));
    cs_dl* a = csparseMatrix(entriesOf(which));
    // For the Poisson square b is the same pointer as a, not a copy; the test before the release
    // keeps it from being freed twice.
    cs_dl* b = which == 0 ? a : csparseMatrix(randomFactorEntries());
    for (auto _ : state)
    {
        cs_dl* c = cs_dl_multiply(a, b);
        benchmark::DoNotOptimize(c->p[c->n]);
        // The product is newly allocated by each call and has to be freed in each pass, or memory
        // would grow with the iteration count.
        cs_dl_spfree(c);
    }
    state.SetLabel(theNames[which]);
    if (b != a)
        cs_dl_spfree(b);
    cs_dl_spfree(a);
}

BENCHMARK(BM_CSparseMultiplyVector)->Name("CSparseMultiplyVector/1thread")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_CSparseMultiplyMatrix)->Name("CSparseMultiplyMatrix/1thread")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif
} // namespace

int main(int argc, char** argv)
{
    // Set before any benchmark runs, and the reason for a main function of its own in place of
    // BENCHMARK_MAIN.
    UTsetMaxThreads(theThreads);
    benchmark::Initialize(&argc, argv);
    // Initialize takes out the flags it knows; anything left is reported and ends the program
    // before a benchmark starts.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
