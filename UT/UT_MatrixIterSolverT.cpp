/*
 * Solves linear systems iteratively by four conjugate-gradient style methods that reach the matrix
 * and the preconditioner only through functor slots. The setters fill those slots with callables
 * that refer to the caller's objects, so a product must be set before a solve and its matrix must
 * still exist then. Each solve builds a SolveFrame, takes a reference norm, forms the residual of
 * the starting x, and loops while the frame allows another iteration. x is both the initial guess
 * and the result, updated in place. The frame's destructor reports the iteration count and
 * residual, which is why the solves can simply return from any point.
 */
#include "UT_MatrixIterSolverT.h"

#include "UT_Interrupt.h"
#include "UT_SparseMatrixCSRT.h"

#include <cmath>
#include <limits>

// Fills two slots from one matrix: the plain product, and the product that also returns a dot
// product, which solvePCG prefers. Both are bound to the address of a, so the matrix must outlive
// its use by the solver.
template <typename T>
void UT_MatrixIterSolverT<T>::setMatrix(const UT_SparseMatrixCSRT<T>& a)
{
    myMultiply = Product(&a, &UT_SparseMatrixCSRT<T>::multiplyVector);
    myMultiplyAndDot = ProductAndDot(&a, &UT_SparseMatrixCSRT<T>::multiplyVectorAndDot);
}

// Expects a matrix that is already transposed, since its ordinary multiplyVector is bound.
// solveBiCG and solveNormalPCG refuse to run while this slot is empty.
template <typename T>
void UT_MatrixIterSolverT<T>::setMatrixTransposed(const UT_SparseMatrixCSRT<T>& at)
{
    myMultiplyTransposed = Product(&at, &UT_SparseMatrixCSRT<T>::multiplyVector);
}

// The slot multiplies by d and does not divide, so d has to hold the inverse of the diagonal: for
// a matrix entry of 4 pass 0.25. Only the address of d is captured, so later changes to its values
// take effect and it must stay alive.
template <typename T>
void UT_MatrixIterSolverT<T>::setDiagonalPreconditioner(const UT_VectorT<T>& d)
{
    const UT_VectorT<T>* diagonal = &d;
    myPreconditioner = Product([diagonal](const UT_VectorT<T>& in, UT_VectorT<T>& out) { out.setProduct(*diagonal, in); });
}

// Used by solveBiCG for the shadow residual. A diagonal equals its own transpose, so the same d
// can serve both setters.
template <typename T>
void UT_MatrixIterSolverT<T>::setDiagonalPreconditionerTransposed(const UT_VectorT<T>& d)
{
    const UT_VectorT<T>* diagonal = &d;
    myPreconditionerTransposed =
        Product([diagonal](const UT_VectorT<T>& in, UT_VectorT<T>& out) { out.setProduct(*diagonal, in); });
}

// Applies two triangular solves in turn, the second working in place on the result of the first.
// The lambda keeps the addresses of both matrices and of this solver, so all three must stay alive
// and in place while the slot is used.
template <typename T>
void UT_MatrixIterSolverT<T>::setTriangularPreconditioner(const UT_SparseMatrixCSRT<T>& first,
                                                          const UT_SparseMatrixCSRT<T>& second,
                                                          bool firstUnitDiagonal, bool secondUnitDiagonal)
{
    const UT_MatrixIterSolverT* solver = this;
    const UT_SparseMatrixCSRT<T>* f = &first;
    const UT_SparseMatrixCSRT<T>* s = &second;
    myPreconditioner = Product(
        [solver, f, s, firstUnitDiagonal, secondUnitDiagonal](const UT_VectorT<T>& in, UT_VectorT<T>& out)
        {
            // Read at each application, so a tolerance changed after the setter call is the one
            // used.
            const T tolerance = T(solver->myTolerance);
            f->forwardSubstitute(out, in, firstUnitDiagonal, tolerance, false);
            s->forwardSubstitute(out, out, secondUnitDiagonal, tolerance, false);
        });
}

namespace
{
/// What every solve shares: the limit, the reference norm, the residual measure, the tests that
/// start an iteration, and reporting on the way out.
template <typename T>
class SolveFrame
{
public:
    SolveFrame(const UT_MatrixIterSolverT<T>& solver, const UT_VectorT<T>& x, int64_t* iterations,
               double* residual, UT_Interrupt* interrupt)
        : mySolver(solver), myIterationsOut(iterations), myResidualOut(residual), myInterrupt(interrupt)
    {
        // A negative maximum means three iterations per unknown. Vectors are indexed 0 to nh
        // inclusive, so nh = 9 means 10 unknowns and a limit of 30.
        myLimit = solver.maxIterations() < 0 ? 3 * (x.nh() + 1) : solver.maxIterations();
        if (iterations)
            *iterations = 0;
    }
    // Runs on every return from a solve. The count covers only iterations that reached
    // completeIteration, so a solve that converges inside its first pass reports 0.
    ~SolveFrame()
    {
        if (myIterationsOut)
            *myIterationsOut = myCompleted;
        if (myResidualOut)
            *myResidualOut = myResidual;
    }
    SolveFrame(const SolveFrame&) = delete;
    SolveFrame& operator=(const SolveFrame&) = delete;

    /// Takes the reference norm; false (x cleared, residual 0) when it is exactly 0.
    bool setReference(double norm, UT_VectorT<T>& x)
    {
        myReference = norm;
        // With a zero right-hand side x = 0 is exact, and stopping here keeps setResidualNorm from
        // dividing by zero.
        if (norm == 0)
        {
            x.clearValues();
            myResidual = 0;
            return false;
        }
        return true;
    }
    /// The residual from the norm of the residual vector.
    void setResidualNorm(double norm) { myResidual = mySolver.absoluteTolerance() ? norm : norm / myReference; }
    /// The residual from the sum of squares of the residual vector.
    void setResidualSumSquares(double sumSquares) { setResidualNorm(std::sqrt(sumSquares)); }
    /// Whether the residual ends the iteration it was formed in (false for NaN).
    bool converged() const { return myResidual <= mySolver.tolerance(); }

    /// Whether another iteration starts with this ρ (a NaN ρ goes on).
    bool startIteration(double rho) const
    {
        // A NaN residual fails the comparison and ends the loop. ρ must be nonzero because the
        // solves divide by it to form the next direction.
        if (!(myCompleted < myLimit && myResidual > mySolver.tolerance() && rho != 0))
            return false;
        if (myInterrupt && myInterrupt->checkInterrupted(-1) != 0)
            return false;
        const auto& callback = mySolver.callback();
        // A callback that returns true stops the solve. It comes last, so it is called only when
        // the other tests would let the iteration start; the first call gets a count of 0.
        return callback.isEmpty() || !callback(myCompleted, T(myResidual));
    }
    void completeIteration() { ++myCompleted; }

    /// Reports a solve that cannot run for want of a product.
    void refuse() { myResidual = std::numeric_limits<double>::quiet_NaN(); }

private:
    const UT_MatrixIterSolverT<T>& mySolver;
    int64_t* myIterationsOut;
    double* myResidualOut;
    UT_Interrupt* myInterrupt;
    int64_t myLimit = 0;
    int64_t myCompleted = 0;
    double myReference = 1;
    double myResidual = 0;
};

/// out = M⁻¹ in through the slot, or out = in when it is empty.
template <typename T>
void precondition(const UT_Functor2<void, const UT_VectorT<T>&, UT_VectorT<T>&>& slot, const UT_VectorT<T>& in,
                  UT_VectorT<T>& out)
{
    // Without a preconditioner the copy makes each method its plain, unpreconditioned form.
    if (slot.isEmpty())
        out.copyValues(in);
    else
        slot(in, out);
}

// Scalars are carried in double even when T is float, and are narrowed only when they scale a
// vector.
template <typename T>
double dot(const UT_VectorT<T>& a, const UT_VectorT<T>& b)
{
    return double(a.dotProduct(b));
}

template <typename T>
double norm(const UT_VectorT<T>& v)
{
    return double(v.computeNorm(2));
}
} // namespace

// Conjugate gradients, meant for a symmetric positive definite matrix. With A = [4], b = [8] and x
// = [0]: r = 8 and ρ = 64, then q = 32 and t = 256, so alpha = 0.25, x becomes 2 and r becomes 0.
template <typename T>
void UT_MatrixIterSolverT<T>::solvePCG(UT_VectorT<T>& x, const UT_VectorT<T>& b, int64_t* iterations,
                                       double* residual, UT_Interrupt* interrupt) const
{
    SolveFrame<T> frame(*this, x, iterations, residual, interrupt);
    if (myMultiply.isEmpty())
        return frame.refuse();
    if (!frame.setReference(norm(b), x))
        return;

    const int64_t nh = x.nh();
    UT_VectorT<T> r(0, nh), z(0, nh), p(0, nh), q(0, nh);
    myMultiply(x, r);
    // Turns r from A x into b - A x, so a nonzero starting x is honoured.
    r.subtractFrom(b);
    frame.setResidualNorm(norm(r));
    precondition(myPreconditioner, r, z);
    p.copyValues(z);
    double rho = dot(r, z);
    const bool withDot = !myMultiplyAndDot.isEmpty();
    while (frame.startIteration(rho))
    {
        double t;
        if (withDot)
            t = myMultiplyAndDot(p, q);
        else
        {
            myMultiply(p, q);
            t = dot(p, q);
        }
        // No step length exists when pᵀAp is 0. x and the reported residual stay as they were
        // before this pass.
        if (t == 0)
            return;
        const double alpha = rho / t;
        x.accumulateScaled(T(alpha), p);
        double sumSquares;
        // Updates the residual and sums its squares in one call, which spares a product with A and
        // a separate norm.
        r.accumulateScaledSumSquares(T(-alpha), q, &sumSquares);
        frame.setResidualSumSquares(sumSquares);
        if (frame.converged())
            return;
        precondition(myPreconditioner, r, z);
        const double rhoNew = dot(r, z);
        p.scaleThenAdd(T(rhoNew / rho), z);
        rho = rhoNew;
        frame.completeIteration();
    }
}

// Runs two coupled recurrences, one with A and one with its transpose, so A need not be symmetric.
// The transposed preconditioner is not derived from the plain one: set both or neither, or the two
// sequences stop matching.
template <typename T>
void UT_MatrixIterSolverT<T>::solveBiCG(UT_VectorT<T>& x, const UT_VectorT<T>& b, int64_t* iterations,
                                        double* residual, UT_Interrupt* interrupt) const
{
    SolveFrame<T> frame(*this, x, iterations, residual, interrupt);
    if (myMultiply.isEmpty() || myMultiplyTransposed.isEmpty())
        return frame.refuse();
    if (!frame.setReference(norm(b), x))
        return;

    const int64_t nh = x.nh();
    UT_VectorT<T> r(0, nh), rt(0, nh), p(0, nh), pt(0, nh), q(0, nh), z(0, nh), zt(0, nh);
    myMultiply(x, r);
    r.subtractFrom(b);
    rt.copyValues(r);
    frame.setResidualNorm(norm(r));
    precondition(myPreconditioner, r, p);
    precondition(myPreconditionerTransposed, rt, pt);
    double rho = dot(rt, p);
    while (frame.startIteration(rho))
    {
        myMultiply(p, q);
        const double sigma = dot(pt, q);
        if (sigma == 0)
            return;
        const double alpha = rho / sigma;
        x.accumulateScaled(T(alpha), p);
        double sumSquares;
        r.accumulateScaledSumSquares(T(-alpha), q, &sumSquares);
        frame.setResidualSumSquares(sumSquares);
        if (frame.converged())
            return;
        // Must follow the update of r, which still needs A p from the same vector.
        myMultiplyTransposed(pt, q); // q̃ = Aᵀ p̃; q is free again
        rt.accumulateScaled(T(-alpha), q);
        precondition(myPreconditioner, r, z);
        precondition(myPreconditionerTransposed, rt, zt);
        const double rhoNew = dot(rt, z);
        const T beta = T(rhoNew / rho);
        p.scaleThenAdd(beta, z);
        pt.scaleThenAdd(beta, zt);
        rho = rhoNew;
        frame.completeIteration();
    }
}

// Handles a nonsymmetric A without its transpose. Each pass makes two steps, one along p and one
// that shrinks the residual left by the first. The preconditioner is applied to directions before
// A, so r stays the residual of the original system.
template <typename T>
void UT_MatrixIterSolverT<T>::solveBiCGStab(UT_VectorT<T>& x, const UT_VectorT<T>& b, int64_t* iterations,
                                            double* residual, UT_Interrupt* interrupt) const
{
    SolveFrame<T> frame(*this, x, iterations, residual, interrupt);
    if (myMultiply.isEmpty())
        return frame.refuse();
    if (!frame.setReference(norm(b), x))
        return;

    const int64_t nh = x.nh();
    UT_VectorT<T> r(0, nh), p(0, nh), rHat(0, nh), pHat(0, nh), v(0, nh), sHat(0, nh), t(0, nh);
    myMultiply(x, r);
    r.subtractFrom(b);
    p.copyValues(r);
    // The shadow residual stays fixed at the initial r for the whole solve.
    rHat.copyValues(r);
    frame.setResidualNorm(norm(r));
    double rho = dot(rHat, r);
    while (frame.startIteration(rho))
    {
        precondition(myPreconditioner, p, pHat);
        myMultiply(pHat, v);
        const double w = dot(rHat, v);
        if (w == 0)
            return;
        const double alpha = rho / w;
        x.accumulateScaled(T(alpha), pHat);
        double sumSquares;
        r.accumulateScaledSumSquares(T(-alpha), v, &sumSquares);
        frame.setResidualSumSquares(sumSquares);
        if (frame.converged())
            return; // x keeps the half step
        precondition(myPreconditioner, r, sHat);
        myMultiply(sHat, t);
        // r holds the residual after the half step here, so both dot products must be taken before
        // r changes again.
        const double e = dot(t, r);
        const double f = dot(t, t);
        // f divides to give omega, and omega divides in beta, so neither e nor f may be 0. x and
        // the reported residual then agree on the half step.
        if (e == 0 || f == 0)
            return;
        const double omega = e / f;
        x.accumulateScaled(T(omega), sHat);
        r.accumulateScaledSumSquares(T(-omega), t, &sumSquares);
        frame.setResidualSumSquares(sumSquares);
        if (frame.converged())
            return;
        const double rhoNew = dot(rHat, r);
        const double beta = (alpha / omega) * (rhoNew / rho);
        // Together with the next line this gives p = r + beta (p - omega v), with v still holding
        // this pass's product.
        p.scaleThenAdd(T(beta), r);
        p.accumulateScaled(T(-beta * omega), v);
        rho = rhoNew;
        frame.completeIteration();
    }
}

// Conjugate gradients on AᵀA x = Aᵀb without forming AᵀA, so A may be rectangular and the result
// is a least-squares solution. The preconditioner has to approximate the inverse of AᵀA. For A a
// column of two ones and b = (1, 3) from x = 0: s = 4, q = (4, 4), alpha = 16 / 32 = 0.5 and x =
// 2. r is then (-1, 1) but s is 0, so the solve has converged.
template <typename T>
void UT_MatrixIterSolverT<T>::solveNormalPCG(UT_VectorT<T>& x, const UT_VectorT<T>& b, int64_t* iterations,
                                             double* residual, UT_Interrupt* interrupt) const
{
    SolveFrame<T> frame(*this, x, iterations, residual, interrupt);
    if (myMultiply.isEmpty() || myMultiplyTransposed.isEmpty())
        return frame.refuse();

    // s, z and p live in the space of x, r and q in that of b.
    const int64_t nh = x.nh();
    UT_VectorT<T> s(0, nh), z(0, nh), p(0, nh), r(0, b.nh()), q(0, b.nh());
    myMultiplyTransposed(b, s);
    // The reference is the norm of Aᵀb, since convergence is judged on s = Aᵀr; r itself need not
    // approach 0.
    if (!frame.setReference(norm(s), x))
        return;

    myMultiply(x, r);
    r.subtractFrom(b);
    myMultiplyTransposed(r, s);
    frame.setResidualNorm(norm(s));
    precondition(myPreconditioner, s, z);
    p.copyValues(z);
    double rho = dot(s, z);
    while (frame.startIteration(rho))
    {
        myMultiply(p, q);
        // q·q equals pᵀAᵀAp, so the transposed product is not needed for the step length.
        const double w = dot(q, q);
        if (w == 0)
            return;
        const double alpha = rho / w;
        x.accumulateScaled(T(alpha), p);
        r.accumulateScaled(T(-alpha), q);
        myMultiplyTransposed(r, s);
        frame.setResidualNorm(norm(s));
        if (frame.converged())
            return;
        precondition(myPreconditioner, s, z);
        const double rhoNew = dot(s, z);
        p.scaleThenAdd(T(rhoNew / rho), z);
        rho = rhoNew;
        frame.completeIteration();
    }
}

template class UT_MatrixIterSolverT<float>;
template class UT_MatrixIterSolverT<double>;
