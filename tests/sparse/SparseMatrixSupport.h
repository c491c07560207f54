// Shared pieces of the cell matrix tests: the four instances as a typed-test list, a way to put
// a matrix into states that only later operations (or a full heap) would reach, and readers of
// its cells.
#pragma once

#include <UT/UT_SparseMatrixT.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <tuple>
#include <vector>

/// Reaches the matrix's private state: the order flags as the incomplete factorizations leave
/// them, and cell counts that a test cannot allocate.
struct UT_SparseMatrixTesting
{
    template <typename M> static void setFlags(M& m, bool consolidated, bool sorted)
    {
        m.myIsConsolidated = consolidated;
        m.myIsSorted = sorted;
    }
    /// Claims counts without storage; restore them before the matrix is used or destroyed.
    template <typename M> static void setCounts(M& m, int32_t cells, int32_t capacity)
    {
        m.myNumCells = cells;
        m.myCapacity = capacity;
    }
    template <typename M> static int32_t flatGrowth(int32_t n) { return M::flatGrowth(n); }
};

namespace sparse
{
using Instances = ::testing::Types<UT_SparseMatrixT<float, true>, UT_SparseMatrixT<float, false>,
                                   UT_SparseMatrixT<double, true>, UT_SparseMatrixT<double, false>>;

/// The name of an instance for typed-test output.
struct InstanceNames
{
    template <typename M> static std::string GetName(int)
    {
        const bool isFloat = std::is_same_v<typename M::value_type, float>;
        const bool paged = std::is_same_v<M, UT_SparseMatrixT<typename M::value_type, true>>;
        return std::string(isFloat ? "float" : "double") + (paged ? "Paged" : "Flat");
    }
};

template <typename M> constexpr bool isPaged = std::is_same_v<M, UT_SparseMatrixT<typename M::value_type, true>>;

/// A cell as (row, column, value), for comparisons.
using Cell = std::tuple<int32_t, int32_t, double>;

template <typename M> std::vector<Cell> cellsOf(const M& m)
{
    std::vector<Cell> cells;
    for (int32_t k = 0; k < m.getNumCells(); ++k)
        cells.emplace_back(m.cell(k)->row, m.cell(k)->col, double(m.cell(k)->value));
    return cells;
}

template <typename M> void appendAll(M& m, const std::vector<Cell>& cells)
{
    for (const auto& [row, col, value] : cells)
        ASSERT_TRUE(m.appendCell(row, col, typename M::value_type(value)));
}

template <typename M> M matrixOf(int32_t rows, int32_t cols, const std::vector<Cell>& cells)
{
    M m(rows, cols);
    appendAll(m, cells);
    return m;
}

/// A vector 0 .. n-1 with the given values.
template <typename T> UT_VectorT<T> vectorOf(const std::vector<double>& values)
{
    UT_VectorT<T> v(0, int64_t(values.size()) - 1);
    for (size_t i = 0; i < values.size(); ++i)
        v(int64_t(i)) = T(values[i]);
    return v;
}

template <typename T> std::vector<double> valuesOf(const UT_VectorT<T>& v)
{
    std::vector<double> values;
    for (int64_t i = v.nl(); i <= v.nh(); ++i)
        values.push_back(double(v(i)));
    return values;
}
} // namespace sparse
