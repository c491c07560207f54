/// The preconditioned conjugate gradient shared by the row-slot and the diagonal-split matrix.
///
/// M is the matrix kind; it offers getNumRows, multiplyVector(x, y), multVecAndDot(x, y, &dot)
/// and getInverseDiagonal(out). The preconditioner is a diagonal-split factor applied by its
/// two sweeps (which leave z = -M^-1 r: rho, p and alpha then flip sign together and x and r
/// come out as with M^-1 r), or, when null, the inverse diagonal of the matrix.
#pragma once

#include "UT_Interrupt.h"
#include "UT_SparseMatrixDiagCSRT.h"
#include "UT_VectorT.h"

#include <cmath>
#include <cstdint>

template <typename M, typename T>
float UTsparsePCG(const M& a, UT_VectorT<T>& x, const UT_VectorT<T>& b, const UT_SparseMatrixDiagCSRT<T>* factor,
                  T tolerance, int32_t maxIterations, int32_t* iterations)
{
    const int64_t rows = a.getNumRows();
    const double bnorm = double(b.computeNorm(2));
    UT_VectorT<T> r(0, rows - 1), t(0, rows - 1), p(0, rows - 1), z(0, rows - 1);
    UT_Interrupt* boss = UTinterruptSingleton();

    if (bnorm == 0)
    {
        x.clearRange(x.nl(), x.nh());
        if (iterations)
            *iterations = 0;
        return 0;
    }

    a.multiplyVector(x, r);
    r.subtractFrom(b);
    double relres = double(r.computeNorm(2)) / bnorm;

    UT_VectorT<T> g;
    if (!factor)
    {
        g.setBounds(0, rows - 1);
        a.getInverseDiagonal(g);
    }

    const int32_t limit = maxIterations >= 0 ? maxIterations : int32_t(3 * (int32_t(rows) - 1));
    double rhoOld = 1.0;
    int32_t i = 0;
    while (i < limit && relres > double(tolerance))
    {
        if (i % 100 == 0 && boss->checkInterrupted(-1))
            break;

        if (factor)
        {
            factor->forwardSubstituteTranspose(t, r, T(1e-5));
            factor->backSubstitute(z, t, T(1e-5));
        }
        else
            z.setProduct(r, g);

        const double rho = double(r.dotProduct(z));
        if (i == 0)
            p.copyValues(z);
        else
        {
            // A zero r . z of the last step would make beta infinite or NaN: the method broke
            // down, and x stays the last iterate.
            if (rhoOld == 0)
                break;
            p.scaleThenAdd(T(rho / rhoOld), z);
        }

        double pAp = 0;
        a.multVecAndDot(p, t, &pAp);
        // No curvature along p (p = 0, or A not positive definite there): alpha would be
        // infinite or NaN and would overwrite x.
        if (pAp == 0)
            break;
        const T alpha = T(rho / pAp);
        x.accumulateScaled(alpha, p);
        double s2 = 0;
        r.accumulateScaledSumSquares(-alpha, t, &s2);
        relres = std::sqrt(s2) / bnorm;
        ++i;
        rhoOld = rho;
    }
    if (iterations)
        *iterations = i;

    a.multiplyVector(x, r);
    r.subtractFrom(b);
    return float(double(r.computeNorm(2)) / bnorm);
}
