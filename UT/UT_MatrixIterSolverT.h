/// UT_MatrixIterSolverT: the settings of an iterative linear solve and the operations it runs
/// on, held as functors: the product with the matrix and with its transpose, a preconditioner
/// and its transpose, a progress callback and a product that also returns a dot product.
///
///     UT_MatrixIterSolverT<double> solver(-1, 1e-8, false);   // limit 3·(x.nh + 1)
///     solver.setMultiply(UT_MatrixIterSolverT<double>::Product(&matrix, &Matrix::multiply));
///     solver.setPreconditioner(UT_MatrixIterSolverT<double>::Product(
///         [&](const UT_VectorD& in, UT_VectorD& out) { out.setProduct(inverseDiagonal, in); }));
///
/// Each slot owns its handler; what a handler refers to (a matrix, a vector) must outlive the
/// solver's use of it. The functor-driven conjugate-gradient solver knows the same class as
/// UT_FunctorCGSolverT.
///
///     solver.setMatrix(a);                          // a UT_SparseMatrixCSRT<double>
///     int64_t iterations;
///     double residual;
///     solver.solvePCG(x, b, &iterations, &residual, nullptr);
///
/// The solves report nothing but the completed iterations and the last residual: a zero
/// denominator, an interruption or the callback ends them quietly with the current x.
#pragma once

#include "UT_Functor.h"
#include "UT_VectorT.h"

#include <cstdint>

class UT_Interrupt;
template <typename T> class UT_SparseMatrixCSRT;

template <typename T>
class UT_MatrixIterSolverT
{
public:
    /// out = A·in (or Aᵀ·in, M⁻¹·in, M⁻ᵀ·in).
    using Product = UT_Functor2<void, const UT_VectorT<T>&, UT_VectorT<T>&>;
    /// Asked once per iteration with the iteration count and the residual; true stops the solve.
    using Callback = UT_Functor2<bool, int64_t, T>;
    /// out = A·in, returning in·out.
    using ProductAndDot = UT_Functor2<double, const UT_VectorT<T>&, UT_VectorT<T>&>;

    /// A negative maxIterations means 3·(x.nh + 1) at solve time. With absoluteTolerance the
    /// residual norm itself is compared with the tolerance, otherwise the norm relative to the
    /// right-hand side's. Every slot starts empty.
    UT_MatrixIterSolverT(int64_t maxIterations, double tolerance, bool absoluteTolerance)
        : myMaxIterations(maxIterations), myTolerance(tolerance), myAbsoluteTolerance(absoluteTolerance)
    {
    }
    /// Not copied: the triangular preconditioner refers to the solver it was set on.
    UT_MatrixIterSolverT(const UT_MatrixIterSolverT&) = delete;
    UT_MatrixIterSolverT& operator=(const UT_MatrixIterSolverT&) = delete;

    /// Each setter replaces the slot's functor with a copy of f (empty when f is). The product
    /// with a dot product is set with the matrix it belongs to.
    void setMultiply(const Product& f) { myMultiply = f; }
    void setMultiplyTransposed(const Product& f) { myMultiplyTransposed = f; }
    void setPreconditioner(const Product& f) { myPreconditioner = f; }
    void setPreconditionerTransposed(const Product& f) { myPreconditionerTransposed = f; }
    void setCallback(const Callback& f) { myCallback = f; }

    /// The products with a, and with a together with in·(a in). a is referenced, not copied.
    void setMatrix(const UT_SparseMatrixCSRT<T>& a);
    /// The transposed product as the product with at, which the caller transposed.
    void setMatrixTransposed(const UT_SparseMatrixCSRT<T>& at);
    /// out(i) = d(i)·in(i) as the preconditioner (or its transpose); d is referenced.
    void setDiagonalPreconditioner(const UT_VectorT<T>& d);
    void setDiagonalPreconditionerTransposed(const UT_VectorT<T>& d);
    /// The preconditioner solves F y = in, then S out = y, with F and S the lower triangles of
    /// first and second (unit diagonals by the flags; a row without a usable diagonal gives 0).
    /// The pivot tolerance is this solver's tolerance at the time the preconditioner runs.
    void setTriangularPreconditioner(const UT_SparseMatrixCSRT<T>& first, const UT_SparseMatrixCSRT<T>& second,
                                     bool firstUnitDiagonal, bool secondUnitDiagonal);

    // The solves: x holds the start and receives the solution; b must cover x's bounds from 0
    // (both 0-based). iterations and residual (either may be null) receive the completed
    // iterations and the last residual norm, relative to the right-hand side's unless the
    // tolerance is absolute. interrupt may be null. An empty preconditioner slot is the
    // identity; when a product the method needs is empty the solve does nothing but report 0
    // iterations and a NaN residual.

    /// Conjugate gradient (symmetric positive definite A); uses the product with a dot product
    /// in the loop when one is set.
    void solvePCG(UT_VectorT<T>& x, const UT_VectorT<T>& b, int64_t* iterations, double* residual,
                  UT_Interrupt* interrupt) const;
    /// Bi-conjugate gradient; needs the transposed product and preconditioner as well.
    void solveBiCG(UT_VectorT<T>& x, const UT_VectorT<T>& b, int64_t* iterations, double* residual,
                   UT_Interrupt* interrupt) const;
    /// Stabilised bi-conjugate gradient, preconditioned from the right.
    void solveBiCGStab(UT_VectorT<T>& x, const UT_VectorT<T>& b, int64_t* iterations, double* residual,
                       UT_Interrupt* interrupt) const;
    /// Conjugate gradient on Aᵀ A x = Aᵀ b, for any shape of A: x has a unknown per column and
    /// b an element per row. The residual is that of the normal equations, ‖Aᵀ(b - A x)‖.
    void solveNormalPCG(UT_VectorT<T>& x, const UT_VectorT<T>& b, int64_t* iterations, double* residual,
                        UT_Interrupt* interrupt) const;

    int64_t maxIterations() const { return myMaxIterations; }
    double tolerance() const { return myTolerance; }
    bool absoluteTolerance() const { return myAbsoluteTolerance; }
    const Product& multiply() const { return myMultiply; }
    const Product& multiplyTransposed() const { return myMultiplyTransposed; }
    const Product& preconditioner() const { return myPreconditioner; }
    const Product& preconditionerTransposed() const { return myPreconditionerTransposed; }
    const Callback& callback() const { return myCallback; }
    const ProductAndDot& multiplyAndDot() const { return myMultiplyAndDot; }

private:
    int64_t myMaxIterations;
    /// Also the pivot tolerance of a triangular preconditioner; double for both element types.
    double myTolerance;
    bool myAbsoluteTolerance;
    Product myMultiply;
    Product myMultiplyTransposed;
    Product myPreconditioner;
    Product myPreconditionerTransposed;
    Callback myCallback;
    ProductAndDot myMultiplyAndDot;
};

/// The settings record of the functor-driven conjugate-gradient solver is this class.
template <typename T>
using UT_FunctorCGSolverT = UT_MatrixIterSolverT<T>;

using UT_MatrixIterSolverF = UT_MatrixIterSolverT<float>;
using UT_MatrixIterSolverD = UT_MatrixIterSolverT<double>;
