// Test systems of the iterative solvers as row-compressed matrices, and scipy's Krylov solvers
// on the same systems as the oracle.
//
// The systems on an m x m grid: the 5-point Poisson matrix, and a convection-diffusion matrix
// (the Poisson matrix with -1 - c left and -1 + c right of the diagonal along a grid row), with
// b(i) = 1 + 0.25 (i % 7), from x = 0, Jacobi preconditioned unless asked otherwise.
#pragma once

#include <UT/UT_SparseMatrixCSRT.h>
#include <UT/UT_VectorT.h>

#include <tests/support/Oracle.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace iterative
{
/// The grid system; convection 0 gives the Poisson matrix.
struct GridSystem
{
    int m = 8;
    double convection = 0;

    int64_t size() const { return int64_t(m) * m; }

    template <typename T>
    UT_SparseMatrixCSRT<T> matrix(bool transposed = false) const
    {
        using Matrix = UT_SparseMatrixCSRT<T>;
        UT_Array<typename Matrix::Triplet> triplets;
        auto add = [&](int64_t r, int64_t c, double v)
        {
            if (transposed)
                std::swap(r, c);
            triplets.append(typename Matrix::Triplet(r, c, T(v)));
        };
        for (int row = 0; row < m; ++row)
            for (int col = 0; col < m; ++col)
            {
                const int64_t i = int64_t(row) * m + col;
                add(i, i, 4);
                if (col > 0)
                    add(i, i - 1, -1 - convection);
                if (col + 1 < m)
                    add(i, i + 1, -1 + convection);
                if (row > 0)
                    add(i, i - m, -1);
                if (row + 1 < m)
                    add(i, i + m, -1);
            }
        Matrix a(size(), size());
        a.setValuesFromTriplets(triplets, T(0));
        return a;
    }

    template <typename T>
    UT_VectorT<T> rhs() const
    {
        UT_VectorT<T> b(0, size() - 1);
        for (int64_t i = 0; i < size(); ++i)
            b(i) = T(1 + 0.25 * double(i % 7));
        return b;
    }
};

/// One solve for the oracle: the method ("cg", "bicg", "bicgstab", or "normal" for cg on
/// AᵀA x = Aᵀb), the system, the relative tolerance and whether Jacobi preconditions it.
struct OracleCase
{
    std::string method;
    GridSystem system;
    double tolerance;
    bool jacobi;
};

/// What scipy reports: the iterations its callback counted and the true relative residual of
/// its solution (‖Aᵀ(b - A x)‖ / ‖Aᵀ b‖ for the normal equations).
struct OracleResult
{
    int iterations = -1;
    double residual = -1;
};

const char* const theScipySolves = R"(
import sys
import numpy as np
import scipy.sparse as sp
import scipy.sparse.linalg as la
for line in sys.stdin:
    method, m, conv, tol, jacobi = line.split()
    m, conv, tol, jacobi = int(m), float(conv), float(tol), int(jacobi)
    n = m * m
    t = sp.diags([-1.0, 2.0, -1.0], [-1, 0, 1], shape=(m, m))
    c = sp.diags([-conv, conv], [-1, 1], shape=(m, m))
    a = (sp.kron(sp.eye(m), t + c) + sp.kron(t, sp.eye(m))).tocsr()
    i = np.arange(n)
    b = 1 + 0.25 * (i % 7)
    op, rhs = a, b
    if method == 'normal':
        op = la.LinearOperator((n, n), matvec=lambda v: a.T @ (a @ v))
        rhs = a.T @ b
    pre = None
    if jacobi:
        d = a.diagonal()
        pre = la.LinearOperator((n, n), matvec=lambda r: r / d, rmatvec=lambda r: r / d)
    count = [0]
    def step(xk):
        count[0] += 1
    solver = {'cg': la.cg, 'normal': la.cg, 'bicg': la.bicg, 'bicgstab': la.bicgstab}[method]
    x, info = solver(op, rhs, x0=np.zeros(n), tol=tol, atol=0.0, maxiter=20 * n, M=pre, callback=step)
    if method == 'normal':
        res = np.linalg.norm(a.T @ (b - a @ x)) / np.linalg.norm(rhs)
    else:
        res = np.linalg.norm(b - a @ x) / np.linalg.norm(b)
    print(count[0], '%.17g' % res, info)
)";

/// scipy's answers for the cases, in order; skips the test when scipy is missing.
inline bool askScipy(const std::vector<OracleCase>& cases, std::vector<OracleResult>& results)
{
    std::string input;
    for (const OracleCase& c : cases)
    {
        char line[128];
        std::snprintf(line, sizeof(line), "%s %d %.17g %.17g %d\n", c.method.c_str(), c.system.m,
                      c.system.convection, c.tolerance, int(c.jacobi));
        input += line;
    }
    const oracle::Result result = oracle::runPython(theScipySolves, input);
    if (!result.exited(0))
        return false;
    std::istringstream lines(result.output);
    results.clear();
    for (size_t i = 0; i < cases.size(); ++i)
    {
        OracleResult r;
        int info = -1;
        if (!(lines >> r.iterations >> r.residual >> info) || info != 0)
            return false;
        results.push_back(r);
    }
    return true;
}

/// Our count against scipy's: equal to within one iteration or 10 %, whichever is larger.
inline void expectIterationsNear(int64_t ours, int scipy, const std::string& what)
{
    const double slack = std::max(1.0, 0.1 * scipy);
    EXPECT_LE(std::abs(double(ours) - scipy), slack) << what << ": " << ours << " against scipy's " << scipy;
}
} // namespace iterative
