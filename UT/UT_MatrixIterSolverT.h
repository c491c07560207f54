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
#pragma once

#include "UT_Functor.h"
#include "UT_VectorT.h"

#include <cstdint>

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

    /// Each setter replaces the slot's functor with a copy of f (empty when f is). The product
    /// with a dot product is set with the matrix it belongs to.
    void setMultiply(const Product& f) { myMultiply = f; }
    void setMultiplyTransposed(const Product& f) { myMultiplyTransposed = f; }
    void setPreconditioner(const Product& f) { myPreconditioner = f; }
    void setPreconditionerTransposed(const Product& f) { myPreconditionerTransposed = f; }
    void setCallback(const Callback& f) { myCallback = f; }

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
