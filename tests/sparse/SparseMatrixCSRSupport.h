// Shared pieces of the row-compressed matrix tests: the two instances, building a matrix from
// a short list of entries, reading its cells back and a dense copy for references.
#pragma once

#include "SparseMatrixSupport.h"

#include <UT/UT_SparseMatrixCSRT.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <tuple>
#include <vector>

namespace csr
{
using Instances = ::testing::Types<UT_SparseMatrixCSRT<float>, UT_SparseMatrixCSRT<double>>;

struct InstanceNames
{
    template <typename M> static std::string GetName(int)
    {
        return std::is_same_v<typename M::value_type, float> ? "float" : "double";
    }
};

/// An entry as (row, column, value).
using Entry = std::tuple<int64_t, int64_t, double>;

template <typename M> UT_Array<typename M::Triplet> triplets(const std::vector<Entry>& entries)
{
    using T = typename M::value_type;
    UT_Array<typename M::Triplet> out;
    for (const auto& [r, c, v] : entries)
        out.append(typename M::Triplet(r, c, T(v)));
    return out;
}

/// A rows x cols matrix holding the entries (each row's entries given in ascending columns).
template <typename M> M build(int64_t rows, int64_t cols, const std::vector<Entry>& entries)
{
    M m(rows, cols);
    m.setValuesFromTriplets(triplets<M>(entries), typename M::value_type(-1));
    return m;
}

/// The cells row by row, checking that the offsets are consistent and the columns ascend.
template <typename M> std::vector<Entry> cellsOf(const M& m)
{
    std::vector<Entry> out;
    const UT_Array<int64_t>& offsets = m.getRowOffsets();
    EXPECT_EQ(offsets.size(), m.getNumRows() + 1);
    EXPECT_EQ(offsets[0], 0);
    EXPECT_EQ(offsets[m.getNumRows()], m.getNumCells());
    for (int64_t i = 0; i < m.getNumRows(); ++i)
        for (int64_t k = offsets[i]; k < offsets[i + 1]; ++k)
        {
            if (k > offsets[i])
            {
                EXPECT_LT(m.cell(k - 1)->column, m.cell(k)->column) << "row " << i;
            }
            out.emplace_back(i, m.cell(k)->column, double(m.cell(k)->value));
        }
    return out;
}

/// The matrix as a dense row-major array of rows x cols doubles (duplicates summed).
template <typename M> std::vector<double> dense(const M& m)
{
    std::vector<double> a(size_t(m.getNumRows() * m.getNumCols()), 0.0);
    const UT_Array<int64_t>& offsets = m.getRowOffsets();
    for (int64_t i = 0; i < m.getNumRows(); ++i)
        for (int64_t k = offsets[i]; k < offsets[i + 1]; ++k)
            a[size_t(i * m.getNumCols() + m.cell(k)->column)] += double(m.cell(k)->value);
    return a;
}

/// About perRow random entries per row in [0, cols), values multiples of 1/8 in [-2, 2] (so
/// that sums of a few products are exact), with repeated positions.
inline std::vector<Entry> randomEntries(int64_t rows, int64_t cols, int perRow, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int64_t> row(0, rows - 1);
    std::uniform_int_distribution<int64_t> col(0, cols - 1);
    std::uniform_int_distribution<int> value(-16, 16);
    std::vector<Entry> out;
    for (int64_t k = 0; k < rows * perRow; ++k)
        out.emplace_back(row(random), col(random), value(random) / 8.0);
    return out;
}

/// The 5-point Laplacian of a g x g grid plus 0.5 on the diagonal, with extra symmetric
/// couplings between cell i and cell i + 3 g + 1 for every fifth i: symmetric positive
/// definite, with fill that the pattern drops.
inline std::vector<Entry> spdEntries(int64_t g)
{
    const int64_t n = g * g;
    std::vector<Entry> e;
    for (int64_t i = 0; i < g; ++i)
        for (int64_t j = 0; j < g; ++j)
        {
            const int64_t r = i * g + j;
            if (i > 0)
                e.emplace_back(r, r - g, -1.0);
            if (j > 0)
                e.emplace_back(r, r - 1, -1.0);
            e.emplace_back(r, r, 4.5);
            if (j + 1 < g)
                e.emplace_back(r, r + 1, -1.0);
            if (i + 1 < g)
                e.emplace_back(r, r + g, -1.0);
        }
    for (int64_t i = 0; i + 3 * g + 1 < n; i += 5)
    {
        e.emplace_back(i, i + 3 * g + 1, -0.25);
        e.emplace_back(i + 3 * g + 1, i, -0.25);
        e.emplace_back(i, i, 0.25);
        e.emplace_back(i + 3 * g + 1, i + 3 * g + 1, 0.25);
    }
    return e;
}

/// The textbook incomplete Cholesky with no fill on a dense copy, column by column: the lower
/// factor L (A ~ L L^T) on A's pattern, returned transposed as the upper U, row-major.
inline std::vector<double> denseIncompleteCholesky(std::vector<double> a, int64_t n)
{
    std::vector<bool> pattern(a.size());
    for (size_t k = 0; k < a.size(); ++k)
        pattern[k] = a[k] != 0;
    for (int64_t k = 0; k < n; ++k)
    {
        a[size_t(k * n + k)] = std::sqrt(a[size_t(k * n + k)]);
        for (int64_t i = k + 1; i < n; ++i)
            if (pattern[size_t(i * n + k)])
                a[size_t(i * n + k)] /= a[size_t(k * n + k)];
        for (int64_t j = k + 1; j < n; ++j)
            for (int64_t i = j; i < n; ++i)
                if (pattern[size_t(i * n + j)] && pattern[size_t(i * n + k)] && pattern[size_t(j * n + k)])
                    a[size_t(i * n + j)] -= a[size_t(i * n + k)] * a[size_t(j * n + k)];
    }
    std::vector<double> u(a.size(), 0.0);
    for (int64_t i = 0; i < n; ++i)
        for (int64_t j = 0; j <= i; ++j)
            u[size_t(j * n + i)] = a[size_t(i * n + j)];
    return u;
}

using sparse::valuesOf;
using sparse::vectorOf;
} // namespace csr
