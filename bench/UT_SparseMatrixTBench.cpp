// The cell matrix against Eigen's SparseMatrix (row-major, double):
// - assembling 10 million random cells of a 10^6 x 10^6 matrix and putting them in order
//   (appendCell and consolidate, against building the triplet list and setFromTriplets); the
//   flat form sorts on the task scheduler, or serially with threading off, the paged form
//   always serially;
// - the product y = A x with the 5-point Poisson matrix of a 1000 x 1000 grid (10^6 unknowns,
//   about 5 million cells), in one thread against Eigen's product (which runs in one), and
//   over the job runner with 8 worker threads.

#include <UT/UT_SparseMatrixT.h>
#include <UT/UT_Thread.h>
#include <UT/UT_ThreadLimits.h>

#include <benchmark/benchmark.h>

#if QUILLON_HAVE_EIGEN
#include <Eigen/SparseCore>
#endif

#include <cstdint>
#include <random>
#include <vector>

namespace
{
constexpr int theThreads = 8;
constexpr int32_t theAssemblyN = 1000000;
constexpr int64_t theAssemblyCells = 10000000;
// The grid has 1000 * 1000 = 10^6 unknowns, so 32-bit indices are enough.
constexpr int32_t theGrid = 1000;

// Three parallel arrays: element k of each describes cell k, so they always have to grow together.
struct RandomCells
{
    std::vector<int32_t> rows, cols;
    std::vector<double> values;
};

// Generated once and shared by the library's and Eigen's assembly benchmarks, so both sort the
// same cells and neither is timed for drawing random numbers.
const RandomCells& randomCells()
{
    static const RandomCells theCells = []
    {
        RandomCells cells;
        std::mt19937_64 random(42);
        std::uniform_int_distribution<int32_t> index(0, theAssemblyN - 1);
        std::uniform_real_distribution<double> value(0.5, 1.5);
        for (int64_t k = 0; k < theAssemblyCells; ++k)
        {
            // Row, column and value are drawn in separate statements, which fixes the order in
            // which the generator is used. Positions can repeat: 10^7 cells on 10^12 positions
            // give about 50 coinciding pairs.
            cells.rows.push_back(index(random));
            cells.cols.push_back(index(random));
            cells.values.push_back(value(random));
        }
        return cells;
    }();
    return theCells;
}

// Measures the whole assembly: creating an empty matrix, appending, putting in order and
// destroying it. Threading is on unless the second parameter turns it off.
template <bool Paged, bool Threading = true> void BM_CellMatrixAssemble(benchmark::State& state)
{
    const RandomCells& cells = randomCells();
    // Set for the time of the loop and put back afterwards, so later benchmarks don't inherit it.
    const bool was = UTsetThreadingEnabledHere(Threading);
    for (auto _ : state)
    {
        UT_SparseMatrixT<double, Paged> m(theAssemblyN, theAssemblyN);
        for (size_t k = 0; k < cells.rows.size(); ++k)
            m.appendCell(cells.rows[k], cells.cols[k], cells.values[k]);
        // Part of the measured work, since appending alone leaves the random cells unordered.
        m.consolidate();
        benchmark::DoNotOptimize(m.getNumCells());
    }
    UTsetThreadingEnabledHere(was);
    // Counts cells appended, not cells left after consolidation, so that the rate has the same
    // base as Eigen's.
    state.SetItemsProcessed(state.iterations() * theAssemblyCells);
}

/// The 5-point Laplacian of the grid, cells appended in order.
template <bool Paged> UT_SparseMatrixT<double, Paged> poisson()
{
    const int32_t n = theGrid * theGrid;
    UT_SparseMatrixT<double, Paged> m(n, n);
    for (int32_t i = 0; i < theGrid; ++i)
        for (int32_t j = 0; j < theGrid; ++j)
        {
            // For each point the columns go r - 1000, r - 1, r, r + 1, r + 1000, and rows go up by
            // one, so the cells arrive sorted by row and then column. Grid borders skip the
            // neighbour that would lie outside.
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

UT_VectorT<double> onesAndTwos(int64_t n)
{
    UT_VectorT<double> x(0, n - 1);
    for (int64_t i = 0; i < n; ++i)
        x(i) = 1.0 + double(i % 2);
    return x;
}

// Times y = A x on the Poisson matrix. The variants differ in the method they call and not in the
// threading setting, which stays as it is.
template <bool Paged, bool Threaded> void BM_CellMatrixProduct(benchmark::State& state)
{
    UT_SparseMatrixT<double, Paged> m = poisson<Paged>();
    const UT_VectorT<double> x = onesAndTwos(m.getNumRows());
    UT_VectorT<double> y(0, m.getNumRows() - 1);
    for (auto _ : state)
    {
        // Decided at compile time, so the choice adds no branch to the timed loop. The serial
        // method, by its name, leaves consolidation out, which suits cells that were appended in
        // order.
        if constexpr (Threaded)
            m.multiplyVector(x, y);
        else
            m.multiplyVectorSerialNoConsolidate(x, y);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * m.getNumCells());
}

// Real time is used because sorting and products may run on worker threads, whose CPU time the
// main thread's clock doesn't show.
BENCHMARK(BM_CellMatrixAssemble<false>)->Name("CellMatrixAssemble/flat")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CellMatrixAssemble<false, false>)->Name("CellMatrixAssemble/flat/threadingOff")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CellMatrixAssemble<true>)->Name("CellMatrixAssemble/paged")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CellMatrixProduct<false, false>)->Name("CellMatrixProduct/flat/1thread")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_CellMatrixProduct<true, false>)->Name("CellMatrixProduct/paged/1thread")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_CellMatrixProduct<false, true>)->Name("CellMatrixProduct/flat/8threads")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_CellMatrixProduct<true, true>)->Name("CellMatrixProduct/paged/8threads")->Unit(benchmark::kMicrosecond)->UseRealTime();

#if QUILLON_HAVE_EIGEN
using EigenMatrix = Eigen::SparseMatrix<double, Eigen::RowMajor, int32_t>;

// The counterpart of the assembly benchmark: listing the triplets stands for appending, and
// setFromTriplets for putting them in order.
void BM_EigenSetFromTriplets(benchmark::State& state)
{
    const RandomCells& cells = randomCells();
    std::vector<Eigen::Triplet<double, int32_t>> triplets;
    // Reserved once before the loop, and clear keeps the capacity, so the time covers filling the
    // list but not allocating it.
    triplets.reserve(cells.rows.size());
    for (auto _ : state)
    {
        triplets.clear();
        for (size_t k = 0; k < cells.rows.size(); ++k)
            triplets.emplace_back(cells.rows[k], cells.cols[k], cells.values[k]);
        // A new matrix in each pass, as in the library's benchmark. setFromTriplets adds up cells
        // with the same position.
        EigenMatrix m(theAssemblyN, theAssemblyN);
        m.setFromTriplets(triplets.begin(), triplets.end());
        benchmark::DoNotOptimize(m.nonZeros());
    }
    state.SetItemsProcessed(state.iterations() * theAssemblyCells);
}

void BM_EigenProduct(benchmark::State& state)
{
    // Takes the cells from the library's own flat matrix, so both products work on identical data.
    // This copying happens before the timed loop.
    const UT_SparseMatrixT<double, false> cells = poisson<false>();
    std::vector<Eigen::Triplet<double, int32_t>> triplets;
    for (int32_t k = 0; k < cells.getNumCells(); ++k)
        triplets.emplace_back(cells.cell(k)->row, cells.cell(k)->col, cells.cell(k)->value);
    EigenMatrix m(cells.getNumRows(), cells.getNumCols());
    m.setFromTriplets(triplets.begin(), triplets.end());
    Eigen::VectorXd x(m.rows());
    // The same alternating 1 and 2 that onesAndTwos gives the library's product.
    for (int64_t i = 0; i < m.rows(); ++i)
        x(i) = 1.0 + double(i % 2);
    Eigen::VectorXd y(m.rows());
    for (auto _ : state)
    {
        // noalias avoids a temporary for the product and the copy that would follow it.
        y.noalias() = m * x;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * m.nonZeros());
}

BENCHMARK(BM_EigenSetFromTriplets)->Name("EigenSetFromTriplets")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EigenProduct)->Name("EigenProduct/1thread")->Unit(benchmark::kMicrosecond)->UseRealTime();
#endif
} // namespace

int main(int argc, char** argv)
{
    // Has to happen before the benchmarks run; the names ending in "8threads" rely on it.
    UTsetMaxThreads(theThreads);
    benchmark::Initialize(&argc, argv);
    // Arguments that the benchmark library didn't recognise stop the program here, before minutes
    // go into a run with a mistyped flag.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
