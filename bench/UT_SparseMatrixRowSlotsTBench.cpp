// The row-slot matrix (double, 32-bit columns, both layouts) on the 5-point Poisson matrix of a
// 1000 x 1000 grid (10^6 unknowns, about 5 million entries, 5 slots per row):
// - y = A x, ours in one thread (threading off) and with 8 worker threads, against the
//   row-compressed matrix of this library in the same two settings and Eigen's
//   SparseMatrix<double, RowMajor> in one thread;
// - 50 iterations of Jacobi-preconditioned conjugate gradient (tolerance 0, so every run does
//   all of them): the row-slot solver, the same iteration over the row-compressed matrix and the
//   library's vector operations, and Eigen's ConjugateGradient with its diagonal preconditioner.

#include <UT/UT_SparseMatrixCSRT.h>
#include <UT/UT_SparseMatrixRowSlotsT.h>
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
using SlotMajor = UT_SparseMatrixRowSlotsT<double, int32_t, true>;
using RowMajor = UT_SparseMatrixRowSlotsT<double, int32_t, false>;
using CSR = UT_SparseMatrixCSRT<double>;

// Also written into the benchmark names as "8threads", so the two have to change together.
constexpr int theThreads = 8;
constexpr int64_t theGrid = 1000;
constexpr int64_t theN = theGrid * theGrid;
// Both the library's solver and Eigen's get this as their limit, and the hand-written loop runs
// exactly this often. The names with "CG50" repeat the number.
constexpr int32_t theIterations = 50;

struct Entry
{
    int64_t row, column;
    double value;
};

// One shared list, built on first use, from which every matrix of this program is filled. An inner
// grid point gives five entries, a side point four and a corner three, in all 5 * 10^6 - 4 * 1000
// = 4,996,000.
const std::vector<Entry>& poisson()
{
    static const std::vector<Entry> theEntries = []
    {
        std::vector<Entry> e;
        for (int64_t i = 0; i < theGrid; ++i)
            for (int64_t j = 0; j < theGrid; ++j)
            {
                // Unknowns are numbered along j first, so neighbours in j are 1 apart and
                // neighbours in i are 1000 apart. The tests on i and j keep row 999 from being
                // coupled to row 1000, which starts the next grid line.
                const int64_t r = i * theGrid + j;
                if (i > 0)
                    e.push_back({r, r - theGrid, -1});
                if (j > 0)
                    e.push_back({r, r - 1, -1});
                // With 4 on the diagonal and at most four entries of -1 beside it, the matrix is
                // symmetric and positive definite, as conjugate gradient requires.
                e.push_back({r, r, 4});
                if (j + 1 < theGrid)
                    e.push_back({r, r + 1, -1});
                if (i + 1 < theGrid)
                    e.push_back({r, r + theGrid, -1});
            }
        return e;
    }();
    return theEntries;
}

// Works for both layouts, since M is the only thing that differs.
template <typename M> M buildSlots()
{
    // Five slots per row is exactly what the stencil needs at most; a wider stencil would need a
    // larger number here.
    M m(int32_t(theN), 5);
    // One fill counter per row, all zero because no row has an entry yet. They are needed only
    // while the matrix is being filled and go away with this function.
    std::vector<int32_t> counters(size_t(theN), 0);
    for (const Entry& e : poisson())
        m.appendToRow(int32_t(e.row), int32_t(e.column), e.value, counters[size_t(e.row)]);
    return m;
}

// The same entries in row-compressed form, passed as triplets in 64-bit indices, while the slot
// matrix takes 32-bit ones.
CSR buildCSR()
{
    CSR m(theN, theN);
    UT_Array<CSR::Triplet> t;
    for (const Entry& e : poisson())
        t.append(CSR::Triplet(e.row, e.column, e.value));
    m.setValuesFromTriplets(t, 0);
    return m;
}

// Values alternate 1 and 2. The same vector serves as x in the products and as right-hand side b
// in the solvers.
UT_VectorT<double> onesAndTwos()
{
    UT_VectorT<double> x(0, theN - 1);
    for (int64_t i = 0; i < theN; ++i)
        x(i) = 1.0 + double(i % 2);
    return x;
}

// Times the product for one layout and one threading setting, with matrix and vectors made before
// the loop.
template <typename M, bool Threaded> void BM_SlotsMultiplyVector(benchmark::State& state)
{
    const M m = buildSlots<M>();
    const UT_VectorT<double> x = onesAndTwos();
    UT_VectorT<double> y(0, theN - 1);
    // The previous setting is restored after the loop so that it doesn't leak into the benchmarks
    // that follow.
    const bool was = UTsetThreadingEnabledHere(Threaded);
    for (auto _ : state)
    {
        m.multiplyVector(x, y);
        benchmark::ClobberMemory();
    }
    UTsetThreadingEnabledHere(was);
    // Counts the 4,996,000 real entries rather than the 5,000,000 slots, so the rate compares
    // directly with the row-compressed matrix and Eigen.
    state.SetItemsProcessed(state.iterations() * int64_t(poisson().size()));
}

template <bool Threaded> void BM_CSRMultiplyVector(benchmark::State& state)
{
    const CSR m = buildCSR();
    const UT_VectorT<double> x = onesAndTwos();
    UT_VectorT<double> y(0, theN - 1);
    const bool was = UTsetThreadingEnabledHere(Threaded);
    for (auto _ : state)
    {
        m.multiplyVector(x, y);
        benchmark::ClobberMemory();
    }
    UTsetThreadingEnabledHere(was);
    state.SetItemsProcessed(state.iterations() * m.getNumCells());
}

// Runs the library's own solver from a zero start. The residual reported is the one returned by
// the last pass.
template <typename M, bool Threaded> void BM_SlotsConjugateGradient(benchmark::State& state)
{
    const M m = buildSlots<M>();
    const UT_VectorT<double> b = onesAndTwos();
    UT_VectorT<double> x(0, theN - 1);
    const bool was = UTsetThreadingEnabledHere(Threaded);
    float residual = 0;
    for (auto _ : state)
    {
        // Without this a pass would start from the previous solution and no longer do the same
        // calculation.
        x.clearValues();
        int32_t iterations = 0;
        residual = m.solveConjugateGradient(x, b, nullptr, 0.0, theIterations, &iterations);
        benchmark::DoNotOptimize(iterations);
    }
    UTsetThreadingEnabledHere(was);
    state.counters["residual"] = residual;
}

/// The same Jacobi iteration on the row-compressed matrix, from the library's vector operations.
template <bool Threaded> void BM_CSRConjugateGradient(benchmark::State& state)
{
    const CSR m = buildCSR();
    const UT_VectorT<double> b = onesAndTwos();
    // r is the residual, z the preconditioned residual, p the search direction, t the product A p
    // and g the diagonal factor. They are allocated once, outside the timed loop.
    UT_VectorT<double> x(0, theN - 1), r(0, theN - 1), z(0, theN - 1), p(0, theN - 1), t(0, theN - 1),
        g(0, theN - 1);
    m.extractDiagonal(g, true, 0, 0);
    // The norm of the right-hand side, to make the residual relative. Half of the 10^6 values are
    // 1 and half are 2, so it is the root of 2,500,000, about 1581.
    const double bnorm = b.computeNorm(2);
    const bool was = UTsetThreadingEnabledHere(Threaded);
    double residual = 0;
    for (auto _ : state)
    {
        x.clearValues();
        // r first takes A x and is then turned into b - A x. As x is zero at this point, the
        // residual starts out equal to b, but the product is still computed and timed.
        m.multiplyVector(x, r);
        r.subtractFrom(b);
        double rhoOld = 1;
        for (int32_t i = 0; i < theIterations; ++i)
        {
            // Jacobi preconditioning as an element-wise product, so g has to hold the reciprocals
            // of the diagonal: 0.25 in each row for a diagonal of 4.
            z.setProduct(r, g);
            const double rho = r.dotProduct(z);
            // The first step has no earlier direction, and p still holds values from the previous
            // pass, so it is overwritten. Later steps use p = z + (rho / rhoOld) p, which keeps
            // the directions conjugate.
            if (i == 0)
                p.copyValues(z);
            else
                p.scaleThenAdd(rho / rhoOld, z);
            // One call forms t = A p and returns the dot product of p and t, so the vectors are
            // walked once instead of twice. t is needed again for the residual update.
            const double alpha = rho / m.multiplyVectorAndDot(p, t);
            x.accumulateScaled(alpha, p);
            double s2 = 0;
            // Updates r by -alpha t and gathers its sum of squares in the same sweep. The residual
            // is thus carried along by recurrence and not recomputed from b - A x.
            r.accumulateScaledSumSquares(-alpha, t, &s2);
            residual = std::sqrt(s2) / bnorm;
            // Must come after the use of the old value in the direction update, and holds for the
            // next step.
            rhoOld = rho;
        }
        benchmark::ClobberMemory();
    }
    UTsetThreadingEnabledHere(was);
    state.counters["residual"] = residual;
}

// All registrations use real time, as the main thread's CPU time would miss the work of the worker
// threads.
BENCHMARK(BM_SlotsMultiplyVector<SlotMajor, false>)->Name("RowSlotsMultiplyVector/slotMajor/1thread")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SlotsMultiplyVector<SlotMajor, true>)->Name("RowSlotsMultiplyVector/slotMajor/8threads")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SlotsMultiplyVector<RowMajor, false>)->Name("RowSlotsMultiplyVector/rowMajor/1thread")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SlotsMultiplyVector<RowMajor, true>)->Name("RowSlotsMultiplyVector/rowMajor/8threads")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_CSRMultiplyVector<false>)->Name("CSRMultiplyVector/1thread")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_CSRMultiplyVector<true>)->Name("CSRMultiplyVector/8threads")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SlotsConjugateGradient<SlotMajor, false>)->Name("RowSlotsCG50/slotMajor/1thread")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SlotsConjugateGradient<SlotMajor, true>)->Name("RowSlotsCG50/slotMajor/8threads")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SlotsConjugateGradient<RowMajor, false>)->Name("RowSlotsCG50/rowMajor/1thread")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CSRConjugateGradient<false>)->Name("CSRCG50/1thread")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CSRConjugateGradient<true>)->Name("CSRCG50/8threads")->Unit(benchmark::kMillisecond)->UseRealTime();

#if QUILLON_HAVE_EIGEN
using EigenMatrix = Eigen::SparseMatrix<double, Eigen::RowMajor>;

// Row and column are narrowed to int, Eigen's default index type; the largest is 999,999.
EigenMatrix eigenPoisson()
{
    std::vector<Eigen::Triplet<double>> t;
    for (const Entry& e : poisson())
        t.emplace_back(int(e.row), int(e.column), e.value);
    EigenMatrix m(theN, theN);
    m.setFromTriplets(t.begin(), t.end());
    return m;
}

// The same alternating 1 and 2 as the library's vector, so both solvers get the same right-hand
// side.
Eigen::VectorXd eigenOnesAndTwos()
{
    Eigen::VectorXd x(theN);
    for (int64_t i = 0; i < theN; ++i)
        x[i] = 1.0 + double(i % 2);
    return x;
}

void BM_EigenMultiplyVector(benchmark::State& state)
{
    const EigenMatrix m = eigenPoisson();
    const Eigen::VectorXd x = eigenOnesAndTwos();
    Eigen::VectorXd y(theN);
    for (auto _ : state)
    {
        // noalias writes the product straight into y; otherwise Eigen would go through a temporary
        // and a copy.
        y.noalias() = m * x;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * m.nonZeros());
}

void BM_EigenConjugateGradient(benchmark::State& state)
{
    const EigenMatrix m = eigenPoisson();
    const Eigen::VectorXd b = eigenOnesAndTwos();
    // Lower and Upper together tell Eigen that both triangles are stored, so it can use the plain
    // row-major product instead of a symmetric one built from a single triangle.
    Eigen::ConjugateGradient<EigenMatrix, Eigen::Lower | Eigen::Upper, Eigen::DiagonalPreconditioner<double>> cg;
    cg.setMaxIterations(theIterations);
    cg.setTolerance(0);
    // Prepares the diagonal preconditioner, outside the timed loop. The solver refers to m rather
    // than copying it, so m has to live as long as cg.
    cg.compute(m);
    Eigen::VectorXd x(theN);
    for (auto _ : state)
    {
        // The guess is read from x, so it is cleared to give each pass the same zero start.
        x.setZero();
        x = cg.solveWithGuess(b, x);
        benchmark::ClobberMemory();
    }
    // Eigen's relative residual estimate from the last solve, shown beside those of the other
    // solvers as a check that they did comparable work.
    state.counters["residual"] = cg.error();
}

BENCHMARK(BM_EigenMultiplyVector)->Name("EigenMultiplyVector/1thread")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_EigenConjugateGradient)->Name("EigenCG50/1thread")->Unit(benchmark::kMillisecond)->UseRealTime();
#endif
} // namespace

int main(int argc, char** argv)
{
    // The limit is set before any benchmark runs; the variants with threading off then switch it
    // off for themselves.
    UTsetMaxThreads(theThreads);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
