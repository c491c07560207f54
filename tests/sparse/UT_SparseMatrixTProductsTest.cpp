// The cell matrix's vector products y = A x, b = b - A x and y = A^T x: against a dense
// reference, on the calling thread and over the job runner with 1, 2 and 16 worker threads,
// and the precision each accumulates in.
#include "SparseMatrixSupport.h"

#include <tests/support/WorkerThreads.h>

#include <random>

template <typename M> class UT_SparseMatrixTProducts : public ::testing::Test
{
};
TYPED_TEST_SUITE(UT_SparseMatrixTProducts, sparse::Instances, sparse::InstanceNames);

namespace
{
/// A rows x (rows + 3) matrix, about five cells per row appended in random order, with repeated
/// positions and cancelling pairs, and some rows empty. Values and x are small multiples of
/// 1/8, so every sum is exact in float and double and the reference needs no tolerance.
template <typename M> M randomMatrix(int32_t rows, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int32_t> col(0, rows + 2);
    std::uniform_int_distribution<int32_t> row(0, rows - 1);
    std::uniform_int_distribution<int> value(-16, 16);
    M m(rows, rows + 3);
    for (int64_t k = 0; k < 5 * int64_t(rows); ++k)
    {
        const int32_t r = row(random);
        if (r % 7 == 3)
            continue; // an empty row
        const int32_t c = col(random);
        const double v = value(random) / 8.0;
        EXPECT_TRUE(m.appendCell(r, c, typename M::value_type(v)));
        if (k % 10 == 0)
        {
            EXPECT_TRUE(m.appendCell(r, c, typename M::value_type(-v)));
        }
    }
    return m;
}

template <typename T> UT_VectorT<T> randomVector(int64_t n, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> value(-8, 8);
    UT_VectorT<T> v(0, n - 1);
    for (int64_t i = 0; i < n; ++i)
        v(i) = T(value(random) / 8.0);
    return v;
}

/// y = A x from the consolidated cells, in double.
template <typename M> std::vector<double> reference(M m, const UT_VectorT<typename M::value_type>& x, bool transposed)
{
    m.consolidate();
    std::vector<double> y(size_t(transposed ? m.getNumCols() : m.getNumRows()), 0.0);
    for (const auto& [row, col, value] : sparse::cellsOf(m))
    {
        if (transposed)
            y[size_t(col)] += value * double(x(row));
        else
            y[size_t(row)] += value * double(x(col));
    }
    return y;
}
} // namespace

/// Every product and entry point agrees with the dense reference, at and just above the size
/// that goes to the job runner, and with 1, 2 and 16 worker threads.
TYPED_TEST(UT_SparseMatrixTProducts, AgreeWithTheReference)
{
    using M = TypeParam;
    using T = typename M::value_type;
    for (int32_t rows : {37, 5000, 5001, 12000})
    {
        SCOPED_TRACE(rows);
        const M source = randomMatrix<M>(rows, uint32_t(rows));
        const UT_VectorT<T> x = randomVector<T>(rows + 3, 5);
        const UT_VectorT<T> b0 = randomVector<T>(rows, 6);
        const std::vector<double> ax = reference(source, x, false);
        const UT_VectorT<T> xt = randomVector<T>(rows, 7);
        const std::vector<double> atx = reference(source, xt, true);
        std::vector<double> residual = sparse::valuesOf(b0);
        for (size_t r = 0; r < residual.size(); ++r)
            residual[r] -= ax[r];

        for (int threads : {1, 2, 16})
        {
            SCOPED_TRACE(threads);
            const support::WorkerThreads workers(threads);
            M m(source);
            UT_VectorT<T> y(0, rows - 1);
            m.multiplyVector(x, y);
            EXPECT_EQ(sparse::valuesOf(y), ax);
            EXPECT_TRUE(m.isConsolidated());
            y.clearValues();
            m.multiplyVectorNoConsolidate(x, y);
            EXPECT_EQ(sparse::valuesOf(y), ax);

            UT_VectorT<T> b(b0);
            m.subtractProductNoConsolidate(x, b);
            EXPECT_EQ(sparse::valuesOf(b), residual);

            M fresh(source);
            b = b0;
            fresh.subtractProduct(x, b);
            EXPECT_EQ(sparse::valuesOf(b), residual);

            UT_VectorT<T> yt(0, rows + 2);
            M transposed(source);
            transposed.multiplyVectorTransposed(xt, yt);
            EXPECT_EQ(sparse::valuesOf(yt), atx);
        }

        // The serial members, on a matrix not yet consolidated: the first row lookup does it.
        M serial(source);
        UT_VectorT<T> y(0, rows - 1);
        serial.multiplyVectorSerialNoConsolidate(x, y);
        EXPECT_EQ(sparse::valuesOf(y), ax);
        M serialB(source);
        UT_VectorT<T> b(b0);
        serialB.subtractProductSerialNoConsolidate(x, b);
        EXPECT_EQ(sparse::valuesOf(b), residual);
        M serialC(source);
        b = b0;
        serialC.subtractProductSerial(x, b);
        EXPECT_EQ(sparse::valuesOf(b), residual);
    }
}

/// One job's share writes only its own rows, clearing them first.
TYPED_TEST(UT_SparseMatrixTProducts, RangeWritesItsOwnRows)
{
    using M = TypeParam;
    using T = typename M::value_type;
    M m = sparse::matrixOf<M>(4, 4, {{0, 0, 1}, {1, 1, 2}, {2, 2, 3}, {3, 3, 4}, {2, 0, 1}});
    const UT_VectorT<T> x = sparse::vectorOf<T>({1, 1, 1, 1});
    UT_VectorT<T> y = sparse::vectorOf<T>({9, 9, 9, 9});
    m.multiplyVectorRange(x, y, UT_JobInfo(1, 2, nullptr, nullptr));
    EXPECT_EQ(sparse::valuesOf(y), (std::vector<double>{9, 9, 4, 4}));
    UT_VectorT<T> b = sparse::vectorOf<T>({9, 9, 9, 9});
    m.subtractProductRange(x, b, UT_JobInfo(0, 2, nullptr, nullptr));
    EXPECT_EQ(sparse::valuesOf(b), (std::vector<double>{8, 7, 9, 9}));
}

/// Rows without cells: y(r) = 0 and b(r) unchanged; a matrix without rows leaves y and b alone
/// but its transposed product still clears y, also beyond the columns.
TYPED_TEST(UT_SparseMatrixTProducts, EmptyRowsAndMatrices)
{
    using M = TypeParam;
    using T = typename M::value_type;
    M m = sparse::matrixOf<M>(3, 2, {{0, 1, 2}, {2, 0, 3}});
    const UT_VectorT<T> x = sparse::vectorOf<T>({1, 2});
    UT_VectorT<T> y = sparse::vectorOf<T>({7, 7, 7});
    m.multiplyVector(x, y);
    EXPECT_EQ(sparse::valuesOf(y), (std::vector<double>{4, 0, 3}));
    UT_VectorT<T> b = sparse::vectorOf<T>({7, 7, 7});
    m.subtractProduct(x, b);
    EXPECT_EQ(sparse::valuesOf(b), (std::vector<double>{3, 7, 4}));
    UT_VectorT<T> yt = sparse::vectorOf<T>({7, 7, 7, 7});
    m.multiplyVectorTransposed(sparse::vectorOf<T>({1, 1, 1}), yt);
    EXPECT_EQ(sparse::valuesOf(yt), (std::vector<double>{3, 2, 0, 0}));

    M none(0, 0);
    y = sparse::vectorOf<T>({7, 7});
    none.multiplyVector(x, y);
    none.subtractProduct(x, y);
    EXPECT_EQ(sparse::valuesOf(y), (std::vector<double>{7, 7}));
    none.multiplyVectorTransposed(x, y);
    EXPECT_EQ(sparse::valuesOf(y), (std::vector<double>{0, 0}));
}

/// Duplicates are summed and cancelling pairs dropped before a product is formed.
TYPED_TEST(UT_SparseMatrixTProducts, ConsolidatesBeforeTheProduct)
{
    using M = TypeParam;
    using T = typename M::value_type;
    M m = sparse::matrixOf<M>(2, 2, {{1, 1, 2}, {0, 0, 1}, {1, 1, 3}, {0, 1, 4}, {0, 1, -4}});
    ASSERT_FALSE(m.isConsolidated());
    UT_VectorT<T> y(0, 1);
    m.multiplyVector(sparse::vectorOf<T>({1, 2}), y);
    EXPECT_EQ(sparse::valuesOf(y), (std::vector<double>{1, 10}));
    EXPECT_EQ(m.getNumCells(), 2);
}

/// y = A x adds each row in T (in column order), b - A x in double, rounded once per row.
/// The row 1e8, 1, -1e8 against ones loses the 1 in float only.
TYPED_TEST(UT_SparseMatrixTProducts, AccumulationPrecision)
{
    using M = TypeParam;
    using T = typename M::value_type;
    const bool isFloat = std::is_same_v<T, float>;
    M m = sparse::matrixOf<M>(1, 3, {{0, 0, 1e8}, {0, 1, 1}, {0, 2, -1e8}});
    const UT_VectorT<T> ones = sparse::vectorOf<T>({1, 1, 1});
    UT_VectorT<T> y(0, 0);
    m.multiplyVector(ones, y);
    EXPECT_EQ(double(y(0)), isFloat ? 0.0 : 1.0);
    UT_VectorT<T> b = sparse::vectorOf<T>({0});
    m.subtractProduct(ones, b);
    EXPECT_EQ(double(b(0)), -1.0);
}
