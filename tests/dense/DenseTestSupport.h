// Helpers of the dense tests: the SIMD switch, vectors and matrices from values or from a fixed
// sequence, element-wise comparison that takes NaN as equal to NaN, the comparison of two sets
// of eigenvalues, and the text that hands a matrix to a python oracle.
#pragma once

#include <UT/UT_DenseMatrixT.h>
#include <UT/UT_VectorT.h>

#include <simd/UT_Simd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace dense
{
/// Sets UTsimdEnabled for its lifetime (start-up sets it on this machine; the plain loops are
/// what runs without SSE2).
class SimdSwitch
{
public:
    explicit SimdSwitch(bool on) : myWas(UTsimdEnabled) { UTsimdEnabled = on; }
    ~SimdSwitch() { UTsimdEnabled = myWas; }

private:
    bool myWas;
};

/// A vector with elements nl, nl + 1, ... holding the values.
template <typename T>
UT_VectorT<T> vectorOf(int64_t nl, std::initializer_list<double> values)
{
    UT_VectorT<T> v(nl, nl + int64_t(values.size()) - 1);
    int64_t i = nl;
    for (double x : values)
        v(i++) = T(x);
    return v;
}

/// Values in [-1, 1) from a fixed sequence.
class Sequence
{
public:
    explicit Sequence(uint64_t seed) : myState(seed * 2654435761u + 1) {}
    double next()
    {
        myState = myState * 6364136223846793005u + 1442695040888963407u;
        return double(myState >> 11) * 0x1p-52 - 1;
    }

private:
    uint64_t myState;
};

/// An owned rows x cols matrix with lower bounds (rowLow, colLow), filled from the sequence.
template <typename T>
UT_DenseMatrixT<T> randomMatrix(int32_t rows, int32_t cols, uint64_t seed, int32_t rowLow = 1, int32_t colLow = 1)
{
    UT_DenseMatrixT<T> a(rowLow, rowLow + rows - 1, colLow, colLow + cols - 1);
    Sequence s(seed);
    for (int32_t i = a.getRowLow(); i <= a.getRowHigh(); ++i)
        for (int32_t j = a.getColLow(); j <= a.getColHigh(); ++j)
            a(i, j) = T(s.next());
    return a;
}

/// A 1-based matrix from rows of values.
template <typename T>
UT_DenseMatrixT<T> matrixOf(std::initializer_list<std::initializer_list<double>> rows)
{
    const int32_t cols = rows.size() ? int32_t(rows.begin()->size()) : 0;
    UT_DenseMatrixT<T> a(1, int32_t(rows.size()), 1, cols);
    int32_t i = 1;
    for (const auto& row : rows)
    {
        int32_t j = 1;
        for (double v : row)
            a(i, j++) = T(v);
        ++i;
    }
    return a;
}

/// The n x n identity, 1-based.
template <typename T>
UT_DenseMatrixT<T> identity(int32_t n)
{
    UT_DenseMatrixT<T> q(1, n, 1, n);
    q.makeIdentity();
    return q;
}

/// A matrix element type and a vector element type, for suites typed over both.
template <typename M, typename V>
struct TypePair
{
    using T = M;
    using S = V;
};
using TypePairs = ::testing::Types<TypePair<float, float>, TypePair<float, double>, TypePair<double, float>,
                                   TypePair<double, double>>;

using Eigenvalues = std::vector<std::complex<double>>;

/// Every found value within tolerance (relative to max(1, |value|)) of a distinct expected one.
inline void expectSameEigenvalues(const Eigenvalues& found, const Eigenvalues& expected, double tolerance)
{
    ASSERT_EQ(found.size(), expected.size());
    std::vector<bool> used(expected.size(), false);
    for (const std::complex<double>& z : found)
    {
        size_t best = expected.size();
        for (size_t k = 0; k < expected.size(); ++k)
            if (!used[k] && (best == expected.size() || std::abs(expected[k] - z) < std::abs(expected[best] - z)))
                best = k;
        ASSERT_LT(best, expected.size());
        EXPECT_LE(std::abs(expected[best] - z), tolerance * std::max(1.0, std::abs(z))) << z;
        used[best] = true;
    }
}

/// Equal bits, or both NaN.
template <typename T>
bool sameValue(T a, T b)
{
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

/// The first element where the matrices differ (by sameValue), as text; empty when none does.
template <typename T>
std::string firstDifference(const UT_DenseMatrixT<T>& a, const UT_DenseMatrixT<T>& b)
{
    if (a.getRowLow() != b.getRowLow() || a.getRowHigh() != b.getRowHigh() || a.getColLow() != b.getColLow() ||
        a.getColHigh() != b.getColHigh())
        return "bounds differ";
    for (int32_t i = a.getRowLow(); i <= a.getRowHigh(); ++i)
        for (int32_t j = a.getColLow(); j <= a.getColHigh(); ++j)
            if (!sameValue(a(i, j), b(i, j)))
            {
                char text[128];
                std::snprintf(text, sizeof text, "(%d, %d): %.17g against %.17g", i, j, double(a(i, j)),
                              double(b(i, j)));
                return text;
            }
    return {};
}

/// The matrix for a python oracle's standard input: its row and column counts, then its
/// elements row by row to 17 digits. thePythonReader reads such matrices back.
template <typename T>
std::string pythonInput(const UT_DenseMatrixT<T>& a)
{
    std::ostringstream text;
    text.precision(17);
    text << a.rowCount() << " " << a.colCount() << "\n";
    for (int32_t i = a.getRowLow(); i <= a.getRowHigh(); ++i)
    {
        for (int32_t j = a.getColLow(); j <= a.getColHigh(); ++j)
            text << double(a(i, j)) << " ";
        text << "\n";
    }
    return text.str();
}

/// Python that defines matrices(): every matrix of the standard input as a numpy array.
constexpr const char* thePythonReader = "import numpy, sys\n"
                                        "def matrices():\n"
                                        "    words = sys.stdin.read().split()\n"
                                        "    found, at = [], 0\n"
                                        "    while at < len(words):\n"
                                        "        r, c = int(words[at]), int(words[at + 1])\n"
                                        "        found.append(numpy.array(words[at + 2:at + 2 + r * c], float).reshape(r, c))\n"
                                        "        at += 2 + r * c\n"
                                        "    return found\n";

/// Every number in the text, in order.
inline std::vector<double> numbersIn(const std::string& text)
{
    std::vector<double> numbers;
    std::istringstream in(text);
    for (std::string word; in >> word;)
        numbers.push_back(std::strtod(word.c_str(), nullptr));
    return numbers;
}
} // namespace dense
