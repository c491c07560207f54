// The configurable iterative solver's BiCGStab (double) on a convection-diffusion system: the
// 5-point Laplacian of a 300 x 300 grid with -1.4 left and -0.6 right of the diagonal along a
// grid row (90 000 unknowns), b(i) = 1 + 0.25 (i % 7), from x = 0 to a relative residual of
// 1e-8. Each case times setting up its preconditioner and the solve:
// - ours with the diagonal (Jacobi) preconditioner;
// - ours with the triangular preconditioner over the incomplete LU factors (L, then U, of which
//   the second forward substitution uses only the diagonal);
// - ours with the triangular preconditioner over A itself and an empty unit-diagonal matrix
//   (a Gauss-Seidel sweep, M = D + L);
// ours in one thread and with 8 worker threads, against Eigen's BiCGSTAB with IncompleteLUT
// (default drop tolerance and fill), one thread. Counters: iterations and the true relative
// residual ‖b - A x‖ / ‖b‖ at the end.

#include <UT/UT_MatrixIterSolverT.h>
#include <UT/UT_SparseMatrixCSRT.h>
#include <UT/UT_Thread.h>
#include <UT/UT_ThreadLimits.h>

#include <benchmark/benchmark.h>

#if QUILLON_HAVE_EIGEN
#include <Eigen/IterativeLinearSolvers>
#include <Eigen/SparseCore>
#endif

#include <cstdint>
#include <vector>

namespace
{
using Matrix = UT_SparseMatrixCSRT<double>;
using Vector = UT_VectorT<double>;

constexpr int theThreads = 8;
constexpr int64_t theGrid = 300;
constexpr double theConvection = 0.4;
constexpr double theTolerance = 1e-8;

const std::vector<Matrix::Triplet>& entries()
{
    static const std::vector<Matrix::Triplet> theEntries = []
    {
        std::vector<Matrix::Triplet> t;
        for (int64_t i = 0; i < theGrid; ++i)
            for (int64_t j = 0; j < theGrid; ++j)
            {
                const int64_t r = i * theGrid + j;
                if (i > 0)
                    t.emplace_back(r, r - theGrid, -1);
                if (j > 0)
                    t.emplace_back(r, r - 1, -1 - theConvection);
                t.emplace_back(r, r, 4);
                if (j + 1 < theGrid)
                    t.emplace_back(r, r + 1, -1 + theConvection);
                if (i + 1 < theGrid)
                    t.emplace_back(r, r + theGrid, -1);
            }
        return t;
    }();
    return theEntries;
}

constexpr int64_t theN = theGrid * theGrid;

double rhs(int64_t i)
{
    return 1 + 0.25 * double(i % 7);
}

Matrix build()
{
    UT_Array<Matrix::Triplet> t;
    for (const Matrix::Triplet& e : entries())
        t.append(e);
    Matrix a(theN, theN);
    a.setValuesFromTriplets(t, 0);
    return a;
}

enum Preconditioner
{
    theJacobi,
    theIncompleteLU,
    theGaussSeidel
};
const char* theNames[] = {"jacobi", "ilu-triangular", "gauss-seidel-triangular"};

template <bool Threaded> void BM_OursBiCGStab(benchmark::State& state)
{
    const Matrix a = build();
    Vector b(0, theN - 1), x(0, theN - 1);
    for (int64_t i = 0; i < theN; ++i)
        b(i) = rhs(i);
    const bool was = UTsetThreadingEnabledHere(Threaded);
    int64_t iterations = 0;
    for (auto _ : state)
    {
        UT_MatrixIterSolverT<double> solver(-1, theTolerance, false);
        solver.setMatrix(a);
        Vector inverseDiagonal;
        Matrix l(theN, theN), u(theN, theN), none(theN, theN);
        switch (state.range(0))
        {
        case theJacobi:
            inverseDiagonal.setBounds(0, theN - 1);
            a.extractDiagonal(inverseDiagonal, true, 0, 1);
            solver.setDiagonalPreconditioner(inverseDiagonal);
            break;
        case theIncompleteLU:
        {
            Matrix::Levels levels;
            a.computeLevels(levels, false);
            a.incompleteLU(l, u, levels, nullptr);
            solver.setTriangularPreconditioner(l, u, true, false);
            break;
        }
        case theGaussSeidel: solver.setTriangularPreconditioner(a, none, false, true); break;
        }
        x.clearValues();
        solver.solveBiCGStab(x, b, &iterations, nullptr, nullptr);
        benchmark::DoNotOptimize(x.data());
    }
    UTsetThreadingEnabledHere(was);
    Vector r(0, theN - 1);
    a.computeResidual(x, b, r);
    state.counters["iterations"] = double(iterations);
    state.counters["residual"] = r.computeNorm(2) / b.computeNorm(2);
    state.SetLabel(theNames[state.range(0)]);
}

BENCHMARK(BM_OursBiCGStab<false>)->Name("OursBiCGStab/1thread")->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OursBiCGStab<true>)->Name("OursBiCGStab/8threads")->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

#if QUILLON_HAVE_EIGEN
void BM_EigenBiCGStabIncompleteLUT(benchmark::State& state)
{
    using Sparse = Eigen::SparseMatrix<double, Eigen::RowMajor>;
    std::vector<Eigen::Triplet<double>> t;
    for (const Matrix::Triplet& e : entries())
        t.emplace_back(int(e.row), int(e.column), e.value);
    Sparse a(theN, theN);
    a.setFromTriplets(t.begin(), t.end());
    Eigen::VectorXd b(theN), x(theN);
    for (int64_t i = 0; i < theN; ++i)
        b[i] = rhs(i);
    Eigen::setNbThreads(1);
    int64_t iterations = 0;
    for (auto _ : state)
    {
        Eigen::BiCGSTAB<Sparse, Eigen::IncompleteLUT<double>> solver;
        solver.setTolerance(theTolerance);
        solver.compute(a);
        x = solver.solve(b);
        iterations = solver.iterations();
        benchmark::DoNotOptimize(x.data());
    }
    state.counters["iterations"] = double(iterations);
    state.counters["residual"] = (b - a * x).norm() / b.norm();
    state.SetLabel("incomplete-lut");
}

BENCHMARK(BM_EigenBiCGStabIncompleteLUT)->Name("EigenBiCGSTAB/1thread")->Unit(benchmark::kMillisecond)->UseRealTime();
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
