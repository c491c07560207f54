// Families of 3x3 matrices for the decomposition tests, drawn from fixed seeds, and a runner
// that hands them to a python3 oracle (numpy, scipy) and reads its numbers back.
#pragma once

#include "Matrix3Builders.h"

#include <tests/support/Oracle.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace m3
{
/// A rotation from three random angles.
inline UT_Matrix3T<double> randomRotation(std::mt19937_64& g)
{
    std::uniform_real_distribution<double> angle(-3.14159, 3.14159);
    return compose<double>(0, angle(g), angle(g), angle(g));
}

inline UT_Matrix3T<double> transposeOf(const UT_Matrix3T<double>& m)
{
    UT_Matrix3T<double> t;
    m.transposed(t);
    return t;
}

/// Symmetric matrices: random, of rank 2 and 1, and with a repeated eigenvalue (twice, and
/// once three times), `count` of each kind but the last.
inline std::vector<UT_Matrix3T<double>> symmetricFamily(int count, uint64_t seed)
{
    std::mt19937_64 g(seed);
    std::uniform_real_distribution<double> u(-2, 2);
    std::vector<UT_Matrix3T<double>> out;
    for (int n = 0; n < count; ++n)
    {
        const UT_Matrix3T<double> b = random<double>(g);
        out.push_back((b + transposeOf(b)) * 0.5);
    }
    for (int n = 0; n < count; ++n)
    {
        // C·Cᵀ with C of two columns, and c·cᵀ.
        UT_Matrix3T<double> c = random<double>(g);
        c(0, 2) = c(1, 2) = c(2, 2) = 0;
        out.push_back(c * transposeOf(c));
        UT_Matrix3T<double> v = random<double>(g);
        v(0, 1) = v(1, 1) = v(2, 1) = v(0, 2) = v(1, 2) = v(2, 2) = 0;
        out.push_back(v * transposeOf(v));
    }
    for (int n = 0; n < count; ++n)
    {
        const UT_Matrix3T<double> q = randomRotation(g);
        const double a = u(g), b = u(g);
        out.push_back(transposeOf(q) * diag<double>(a, b, a) * q);
    }
    out.push_back(diag<double>(1.5, 1.5, 1.5));
    return out;
}

/// General matrices: random, of rank 2 and 1, and with a repeated singular value.
inline std::vector<UT_Matrix3T<double>> generalFamily(int count, uint64_t seed)
{
    std::mt19937_64 g(seed);
    std::uniform_real_distribution<double> u(0.2, 3);
    std::vector<UT_Matrix3T<double>> out;
    for (int n = 0; n < count; ++n)
        out.push_back(random<double>(g));
    for (int n = 0; n < count; ++n)
    {
        UT_Matrix3T<double> m = random<double>(g);
        const double a = u(g), b = -u(g);
        for (unsigned j = 0; j < 3; ++j)
            m(2, j) = a * m(0, j) + b * m(1, j);
        out.push_back(m);
        out.push_back(randomRotation(g) * diag<double>(u(g), 0, 0) * randomRotation(g));
    }
    for (int n = 0; n < count; ++n)
    {
        const double a = u(g), b = u(g);
        out.push_back(randomRotation(g) * diag<double>(a, b, a) * randomRotation(g));
    }
    return out;
}

/// Runs the python script with one line of nine elements per matrix on its standard input;
/// each line it prints becomes one row of numbers. False when it fails or prints too few
/// lines.
inline bool oracleRows(const std::string& script, const std::vector<UT_Matrix3T<double>>& ms,
                       std::vector<std::vector<double>>& rows)
{
    std::ostringstream input;
    input.precision(17);
    for (const UT_Matrix3T<double>& m : ms)
    {
        for (int k = 0; k < 9; ++k)
            input << m.data()[k] << ' ';
        input << '\n';
    }
    const oracle::Result r = oracle::runPython(script, input.str());
    if (!r.exited())
        return false;
    std::istringstream lines(r.output);
    rows.clear();
    for (std::string line; std::getline(lines, line);)
    {
        std::istringstream words(line);
        rows.emplace_back();
        for (double v; words >> v;)
            rows.back().push_back(v);
    }
    return rows.size() == ms.size();
}

/// The python prelude that reads the matrices: `for m in matrices():`.
inline const char* const theOraclePrelude = R"(
import sys, numpy as np
def matrices():
    for line in sys.stdin:
        yield np.array([float(v) for v in line.split()]).reshape(3, 3)
def emit(values):
    print(' '.join(repr(float(v)) for v in values))
)";

template <typename To, typename From>
UT_Matrix3T<To> convert(const UT_Matrix3T<From>& m)
{
    UT_Matrix3T<To> r;
    for (int k = 0; k < 9; ++k)
        r.data()[k] = To(m.data()[k]);
    return r;
}
} // namespace m3
