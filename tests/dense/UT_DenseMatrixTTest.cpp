#include "DenseTestSupport.h"

#include "../support/Oracle.h"

#include <UT/UT_DenseMatrixT.h>
#include <UT/UT_TextBuffer.h>
#include <UT/UT_VectorT.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <sstream>
#include <streambuf>
#include <string>

using dense::firstDifference;
using dense::matrixOf;
using dense::randomMatrix;
using dense::vectorOf;

namespace
{
template <typename T>
class UT_DenseMatrixTyped : public ::testing::Test
{
};
using Reals = ::testing::Types<float, double>;
TYPED_TEST_SUITE(UT_DenseMatrixTyped, Reals);

constexpr double theNaN = std::numeric_limits<double>::quiet_NaN();

template <typename T>
void expectBounds(const UT_DenseMatrixT<T>& a, int32_t rowLow, int32_t rowHigh, int32_t colLow, int32_t colHigh)
{
    EXPECT_EQ(a.getRowLow(), rowLow);
    EXPECT_EQ(a.getRowHigh(), rowHigh);
    EXPECT_EQ(a.getColLow(), colLow);
    EXPECT_EQ(a.getColHigh(), colHigh);
}

/// Element (i, j) holds 10 * i + j.
template <typename T>
UT_DenseMatrixT<T> numbered(int32_t rowLow, int32_t rowHigh, int32_t colLow, int32_t colHigh)
{
    UT_DenseMatrixT<T> a(rowLow, rowHigh, colLow, colHigh);
    for (int32_t i = rowLow; i <= rowHigh; ++i)
        for (int32_t j = colLow; j <= colHigh; ++j)
            a(i, j) = T(10 * i + j);
    return a;
}
} // namespace

// --- Construction, views and release -----------------------------------------------------------

TYPED_TEST(UT_DenseMatrixTyped, OwnedStorageAndCopies)
{
    using T = TypeParam;
    const UT_DenseMatrixT<T> empty;
    expectBounds(empty, 0, -1, 0, -1);
    EXPECT_FALSE(empty.isInit());
    EXPECT_FALSE(empty.ownsData());
    EXPECT_EQ(empty.getMemoryUsage(true), int64_t(sizeof(UT_DenseMatrixT<T>)));

    UT_DenseMatrixT<T> a = numbered<T>(-1, 1, 2, 5);
    EXPECT_TRUE(a.ownsData());
    EXPECT_EQ(a.getStride(), 4);
    EXPECT_EQ(a.rowCount(), 3);
    EXPECT_EQ(a.colCount(), 4);
    EXPECT_EQ(a.getMemoryUsage(false), int64_t(12 * sizeof(T)));
    // Rows follow each other: (i, colHigh) is just before (i + 1, colLow).
    EXPECT_EQ(&a(0, 5) + 1, &a(1, 2));
    EXPECT_EQ(a.row(0)[3], 3);
    EXPECT_EQ(a.rowStart(1)[1], 13);

    // The copy is deep and owned.
    UT_DenseMatrixT<T> copy(a);
    expectBounds(copy, -1, 1, 2, 5);
    EXPECT_NE(&copy(0, 2), &a(0, 2));
    EXPECT_EQ(firstDifference(copy, a), "");
    a.freeStorage();
    expectBounds(a, 0, -1, 0, -1);
    EXPECT_FALSE(a.isInit());
    EXPECT_EQ(copy(1, 5), 15);

    // A copy of a view owns its own block with the view's bounds.
    UT_DenseMatrixT<T> view;
    view.initSubMatrix(copy, 0, 1, 3, 4);
    const UT_DenseMatrixT<T> fromView(view);
    EXPECT_TRUE(fromView.ownsData());
    EXPECT_EQ(fromView.getStride(), 2);
    EXPECT_EQ(fromView(2, 2), 14);
}

TYPED_TEST(UT_DenseMatrixTyped, ViewsAddressTheirSource)
{
    using T = TypeParam;
    UT_DenseMatrixT<T> a = numbered<T>(1, 4, 1, 5);

    // Sub-matrix views, including those at the first and the last element: (1, 1) of the view
    // is (r1, c1) of the source, and writes go through.
    struct Case
    {
        int32_t r1, r2, c1, c2;
    };
    for (const Case& c : {Case{1, 4, 1, 5}, Case{1, 1, 1, 1}, Case{4, 4, 5, 5}, Case{2, 3, 2, 4}, Case{3, 4, 1, 2}})
    {
        UT_DenseMatrixT<T> v;
        v.initSubMatrix(a, c.r1, c.r2, c.c1, c.c2);
        expectBounds(v, 1, c.r2 - c.r1 + 1, 1, c.c2 - c.c1 + 1);
        EXPECT_FALSE(v.ownsData());
        EXPECT_EQ(v.getStride(), 5);
        EXPECT_EQ(v.getMemoryUsage(false), 0);
        for (int32_t i = 1; i <= v.rowCount(); ++i)
            for (int32_t j = 1; j <= v.colCount(); ++j)
                EXPECT_EQ(&v(i, j), &a(c.r1 + i - 1, c.c1 + j - 1));
    }
    UT_DenseMatrixT<T> inner;
    inner.initSubMatrix(a, 2, 3, 2, 4);
    inner(2, 3) = -1;
    EXPECT_EQ(a(3, 4), -1);
    // A view of a view.
    UT_DenseMatrixT<T> innermost;
    innermost.initSubMatrix(inner, 2, 2, 2, 3);
    EXPECT_EQ(&innermost(1, 2), &a(3, 4));
    // An empty view just past the last row addresses nothing and is harmless to make.
    UT_DenseMatrixT<T> past;
    past.initSubMatrix(a, 5, 4, 1, 5);
    EXPECT_EQ(past.rowCount(), 0);
    past.zero();

    // Re-indexed view of all of a: its first element becomes (rowLow, colLow).
    UT_DenseMatrixT<T> reindexed(-3, 10, inner);
    expectBounds(reindexed, -3, -2, 10, 12);
    EXPECT_EQ(&reindexed(-3, 10), &a(2, 2));
    EXPECT_EQ(&reindexed(-2, 12), &a(3, 4));
    EXPECT_FALSE(reindexed.ownsData());

    // Views over caller storage: a biased pointer (element (i, j) at p[i * 3 + j]) and plain
    // storage with a stride.
    T storage[12];
    for (int k = 0; k < 12; ++k)
        storage[k] = T(k);
    UT_DenseMatrixT<T> biased(0, 3, 0, 2, storage);
    EXPECT_EQ(biased(2, 1), 7);
    EXPECT_EQ(&biased(3, 2), &storage[11]);
    UT_DenseMatrixT<T> plain;
    plain.initFromStorage(storage, 5, 7, 1, 2, 4);
    expectBounds(plain, 1, 3, 1, 2);
    EXPECT_EQ(plain(1, 1), 0);
    EXPECT_EQ(plain(2, 2), 5);
    EXPECT_EQ(plain(3, 1), 8);
    plain.initFromStorage(storage, 1, 2, 1, 3);
    EXPECT_EQ(plain.getStride(), 3);
    EXPECT_EQ(plain(2, 1), 3);
    plain.freeStorage(); // a view: nothing freed
    EXPECT_EQ(storage[0], 0);
}

TYPED_TEST(UT_DenseMatrixTyped, SizesThatInt32IndexingCannotReachAreRefused)
{
    using T = TypeParam;
    EXPECT_THROW(UT_DenseMatrixT<T>(1, 65536, 1, 65536), std::bad_alloc);
    EXPECT_THROW(UT_DenseMatrixT<T>(0, 46340, 0, 46340), std::bad_alloc); // 46341^2 > 2^31 - 1
    EXPECT_THROW(UT_DenseMatrixT<T>(1, 0, 5, 2), std::bad_alloc);         // inverted columns
    UT_DenseMatrixT<T> a = numbered<T>(1, 2, 1, 2);
    EXPECT_THROW(a.init(1, 100000, 1, 100000), std::bad_alloc);
    EXPECT_THROW(a.setSize(100000, 100000), std::bad_alloc);
    // A refused size leaves the matrix as it was.
    expectBounds(a, 1, 2, 1, 2);
    EXPECT_EQ(a(2, 2), 22);
    // So does a high bound past int32.
    UT_DenseMatrixT<T> high(std::numeric_limits<int32_t>::max() - 1, std::numeric_limits<int32_t>::max(), 0, 0);
    EXPECT_THROW(high.setSize(5, 1), std::bad_alloc);
    EXPECT_EQ(high.rowCount(), 2);
}

// --- Sizing and assignment ---------------------------------------------------------------------

TYPED_TEST(UT_DenseMatrixTyped, AssignmentKeepsTheLowerBounds)
{
    using T = TypeParam;
    const UT_DenseMatrixT<T> b = numbered<T>(0, 2, 0, 2);
    UT_DenseMatrixT<T> intoEmpty;
    intoEmpty = b;
    expectBounds(intoEmpty, 0, 2, 0, 2);
    EXPECT_EQ(firstDifference(intoEmpty, b), "");

    UT_DenseMatrixT<T> oneBased(1, 2, 1, 2);
    oneBased = b;
    expectBounds(oneBased, 1, 3, 1, 3);
    EXPECT_EQ(oneBased(1, 1), 0);
    EXPECT_EQ(oneBased(3, 2), 21);

    // Same counts: copied into place, a view written through to its source.
    UT_DenseMatrixT<T> source = numbered<T>(1, 4, 1, 4);
    UT_DenseMatrixT<T> view;
    view.initSubMatrix(source, 2, 4, 2, 4);
    view = b;
    EXPECT_FALSE(view.ownsData());
    EXPECT_EQ(source(2, 2), 0);
    EXPECT_EQ(source(4, 3), 21);
    EXPECT_EQ(source(1, 1), 11);

    // From a view that overlaps the destination.
    UT_DenseMatrixT<T> shifted;
    shifted.initSubMatrix(source, 1, 3, 1, 3);
    UT_DenseMatrixT<T> lower;
    lower.initSubMatrix(source, 2, 4, 2, 4);
    const UT_DenseMatrixT<T> expected(lower);
    shifted = lower;
    UT_DenseMatrixT<T> now;
    now.initSubMatrix(source, 1, 3, 1, 3);
    EXPECT_EQ(firstDifference(UT_DenseMatrixT<T>(now), expected), "");

    UT_DenseMatrixT<T> self = numbered<T>(1, 2, 1, 2);
    self = self;
    EXPECT_EQ(self(2, 1), 21);
}

TYPED_TEST(UT_DenseMatrixTyped, InitSetSizeAndReindexing)
{
    using T = TypeParam;
    // init with the same bounds keeps an owner's block and contents, and gives a view a block
    // of its own.
    UT_DenseMatrixT<T> a = numbered<T>(1, 2, 1, 3);
    const T* block = &a(1, 1);
    a.init(1, 2, 1, 3);
    EXPECT_EQ(&a(1, 1), block);
    EXPECT_EQ(a(2, 3), 23);
    UT_DenseMatrixT<T> view;
    view.initSubMatrix(a, 1, 2, 1, 3);
    view.init(1, 2, 1, 3);
    EXPECT_TRUE(view.ownsData());
    EXPECT_NE(&view(1, 1), block);
    EXPECT_EQ(view.getStride(), 3);
    a.init(0, 4, 2, 3);
    expectBounds(a, 0, 4, 2, 3);
    EXPECT_EQ(a.getStride(), 2);

    // setSize keeps the lower bounds and the overlap; a zero count empties.
    UT_DenseMatrixT<T> s = numbered<T>(2, 3, 5, 7);
    s.setSize(3, 2);
    expectBounds(s, 2, 4, 5, 6);
    EXPECT_EQ(s(2, 5), 25);
    EXPECT_EQ(s(2, 6), 26);
    EXPECT_EQ(s(3, 5), 35);
    EXPECT_EQ(s(3, 6), 36);
    s.setSize(0, 5);
    expectBounds(s, 0, -1, 0, -1);
    EXPECT_FALSE(s.isInit());
    s.setSize(2, 2); // no storage: a fresh block
    expectBounds(s, 0, 1, 0, 1);
    EXPECT_TRUE(s.ownsData());
    // Re-sizing a view copies out of it and leaves its source alone.
    UT_DenseMatrixT<T> src = numbered<T>(1, 3, 1, 3);
    UT_DenseMatrixT<T> v;
    v.initSubMatrix(src, 2, 3, 2, 3);
    v.setSize(1, 3);
    EXPECT_TRUE(v.ownsData());
    EXPECT_EQ(v(1, 1), 22);
    EXPECT_EQ(v(1, 2), 23);
    EXPECT_EQ(src(2, 2), 22);

    // Growing by a column and a row.
    UT_DenseMatrixT<T> g = numbered<T>(1, 2, 1, 2);
    const T column[] = {0, 7, 8};
    g.appendColumn(column); // indexed by row index
    expectBounds(g, 1, 2, 1, 3);
    EXPECT_EQ(g(1, 3), 7);
    EXPECT_EQ(g(2, 3), 8);
    EXPECT_EQ(g(2, 2), 22);
    g.appendRow(nullptr);
    expectBounds(g, 1, 3, 1, 3);
    EXPECT_EQ(g(3, 1), 0);
    EXPECT_EQ(g(3, 3), 0);
    EXPECT_EQ(g(1, 3), 7);

    // setLowerBounds re-indexes the same storage, which is still freed correctly.
    UT_DenseMatrixT<T> r = numbered<T>(1, 2, 1, 3);
    const T* first = &r(1, 1);
    r.setLowerBounds(-5, 10);
    expectBounds(r, -5, -4, 10, 12);
    EXPECT_EQ(&r(-5, 10), first);
    EXPECT_EQ(r(-4, 12), 23);
    // One bound alone: the indices keep their elements.
    r.setRowLow(-4);
    EXPECT_EQ(r.rowCount(), 1);
    EXPECT_EQ(r(-4, 11), 22);
    r.setColHigh(11);
    EXPECT_EQ(r.colCount(), 2);
}

// --- Element-wise operations -------------------------------------------------------------------

TYPED_TEST(UT_DenseMatrixTyped, ElementWise)
{
    using T = TypeParam;
    UT_DenseMatrixT<T> a = matrixOf<T>({{0, -1, 2}, {3, theNaN, -0.0}});
    a.negate();
    EXPECT_TRUE(std::signbit(a(1, 1)));
    EXPECT_EQ(a(1, 2), 1);
    EXPECT_TRUE(std::isnan(a(2, 2)));
    EXPECT_TRUE(std::signbit(a(2, 2)));
    EXPECT_FALSE(std::signbit(a(2, 3)));

    UT_DenseMatrixT<T> b = numbered<T>(1, 2, 1, 3);
    UT_DenseMatrixT<T> c = numbered<T>(1, 2, 1, 3);
    c += b;
    EXPECT_EQ(c(2, 3), 46);
    c -= b;
    EXPECT_EQ(c(2, 3), 23);
    c.addScaled(b, T(-0.5));
    EXPECT_EQ(c(2, 3), 11.5);
    c.setScaled(b, 2);
    EXPECT_EQ(c(1, 2), 24);
    // The other matrix is addressed with the same indices, whatever its own bounds.
    UT_DenseMatrixT<T> big = numbered<T>(0, 3, 0, 4);
    c.setScaled(big, 1);
    EXPECT_EQ(c(1, 1), 11);
    EXPECT_EQ(c(2, 3), 23);

    c.zeroRange(1, 1, 2, 3);
    EXPECT_EQ(c(1, 1), 11);
    EXPECT_EQ(c(1, 2), 0);
    EXPECT_EQ(c(1, 3), 0);
    EXPECT_EQ(c(2, 2), 22);

    // Identity on square and on oblong shapes, never past the shorter axis.
    for (const auto& shape : {std::pair{3, 3}, std::pair{2, 4}, std::pair{4, 2}})
    {
        UT_DenseMatrixT<T> id(1, shape.first, 1, shape.second);
        id.makeIdentity();
        for (int32_t i = 1; i <= shape.first; ++i)
            for (int32_t j = 1; j <= shape.second; ++j)
                EXPECT_EQ(id(i, j), i == j ? 1 : 0);
    }
    UT_DenseMatrixT<T> offset(0, 1, 5, 6);
    offset.makeIdentity();
    EXPECT_EQ(offset(0, 5), 1);
    EXPECT_EQ(offset(1, 6), 1);
    EXPECT_EQ(offset(0, 6), 0);
}

// --- Products --------------------------------------------------------------------------------

TYPED_TEST(UT_DenseMatrixTyped, VectorProductsAndTheirChecks)
{
    using T = TypeParam;
    const UT_DenseMatrixT<T> a = matrixOf<T>({{1, 2, 3}, {4, 5, 6}});
    UT_VectorT<T> y = vectorOf<T>(1, {-7, -7});
    a.multVec(vectorOf<T>(1, {1, 0, -1}), y);
    EXPECT_EQ(y(1), -2);
    EXPECT_EQ(y(2), -2);
    // x one element too long, or bounds shifted: y stays.
    y(1) = 9;
    a.multVec(vectorOf<T>(1, {1, 0, -1, 5}), y);
    a.postMultVec(vectorOf<T>(0, {1, 0, -1}), y);
    EXPECT_EQ(y(1), 9);
    a.postMultVec(vectorOf<T>(1, {1, 1, 1}), y);
    EXPECT_EQ(y(1), 6);

    // A^T x, unchecked.
    UT_VectorT<T> z(1, 3);
    a.preMultVec(vectorOf<T>(1, {1, -1}), z);
    EXPECT_EQ(z(1), -3);
    EXPECT_EQ(z(2), -3);
    EXPECT_EQ(z(3), -3);

    UT_DenseMatrixT<T> o = matrixOf<T>({{1, 1, 1}, {1, 1, 1}});
    o.addScaledOuterProduct(T(2), vectorOf<T>(1, {1, -1}), vectorOf<T>(1, {1, 2, 3}));
    EXPECT_EQ(o(1, 3), 7);
    EXPECT_EQ(o(2, 2), -3);
    o.addScaledOuterProduct(T(2), vectorOf<T>(1, {1, -1, 0}), vectorOf<T>(1, {1, 2, 3}));
    EXPECT_EQ(o(1, 3), 7);

    // The mixed pairs: a double matrix with float vectors rounds y(i) to float after every term,
    // so two terms of 0.3 ulp each leave 1 alone; a float matrix with double vectors sums in
    // double.
    const double third = 0.3 * 0x1p-23;
    UT_DenseMatrixT<double> d = matrixOf<double>({{1, third, third}});
    UT_VectorT<float> yf(1, 1);
    d.multVec(vectorOf<float>(1, {1, 1, 1}), yf);
    EXPECT_EQ(yf(1), 1.0f);
    UT_DenseMatrixT<float> f = matrixOf<float>({{1, 0x1p-30, 0x1p-30}});
    UT_VectorT<double> yd(1, 1);
    f.multVec(vectorOf<double>(1, {1, 1, 1}), yd);
    EXPECT_EQ(yd(1), 1 + 0x1p-29);
    UT_VectorT<float> zf(1, 3);
    d.preMultVec(vectorOf<float>(1, {1}), zf);
    EXPECT_EQ(zf(2), float(third));
}

TYPED_TEST(UT_DenseMatrixTyped, MatrixProducts)
{
    using T = TypeParam;
    const UT_DenseMatrixT<T> a = matrixOf<T>({{1, 2, 3}, {4, 5, 6}});
    const UT_DenseMatrixT<T> b = matrixOf<T>({{1, 0}, {0, 1}, {2, -1}});
    UT_DenseMatrixT<T> p(1, 2, 1, 2);
    p.makeIdentity();
    a.postMult(b, p); // a b
    EXPECT_EQ(firstDifference(p, matrixOf<T>({{7, -1}, {16, -1}})), "");
    UT_DenseMatrixT<T> q(1, 3, 1, 3);
    a.preMult(b, q); // b a
    EXPECT_EQ(firstDifference(q, matrixOf<T>({{1, 2, 3}, {4, 5, 6}, {-2, -1, 0}})), "");

    // Shapes that do not chain leave the destination as it was.
    UT_DenseMatrixT<T> wrong(1, 3, 1, 3);
    wrong.makeIdentity();
    a.postMult(b, wrong);
    b.preMult(b, wrong);
    UT_DenseMatrixT<T> shifted(0, 1, 0, 1);
    shifted.zero();
    a.postMult(b, shifted);
    EXPECT_EQ(wrong(1, 1), 1);
    EXPECT_EQ(wrong(1, 2), 0);
    EXPECT_EQ(shifted(0, 0), 0);

    UT_DenseMatrixT<T> t(1, 3, 1, 2);
    a.transposeInto(t);
    EXPECT_EQ(t(3, 1), 3);
    EXPECT_EQ(t(1, 2), 4);
    UT_DenseMatrixT<T> notTransposed(1, 2, 1, 3);
    notTransposed.zero();
    a.transposeInto(notTransposed);
    EXPECT_EQ(notTransposed(1, 1), 0);

    // The upper triangle of b^T b; below the diagonal nothing changes.
    UT_DenseMatrixT<T> g(1, 2, 1, 2);
    g(2, 1) = 99;
    g.setUpperTransposeProduct(b);
    EXPECT_EQ(g(1, 1), 5);
    EXPECT_EQ(g(1, 2), -2);
    EXPECT_EQ(g(2, 2), 2);
    EXPECT_EQ(g(2, 1), 99);
}

TYPED_TEST(UT_DenseMatrixTyped, RotationsNormsAndTests)
{
    using T = TypeParam;
    UT_DenseMatrixT<T> a = matrixOf<T>({{1, 2, 3}, {4, 5, 6}});
    a.rotateFirstLastColumns(T(0), T(1)); // p, q -> -q, p
    EXPECT_EQ(firstDifference(a, matrixOf<T>({{-3, 2, 1}, {-6, 5, 4}})), "");
    a.rotateFirstLastRows(T(0), T(-1)); // p, q -> q, -p
    EXPECT_EQ(firstDifference(a, matrixOf<T>({{-6, 5, 4}, {3, -2, -1}})), "");

    const UT_DenseMatrixT<T> n = matrixOf<T>({{1, -2}, {3, 4}});
    EXPECT_EQ(n.norm1(), 6);
    EXPECT_EQ(n.normInf(), 7);
    EXPECT_EQ(n.normFrobenius(), T(std::sqrt(30.0)));
    EXPECT_EQ(UT_DenseMatrixT<T>().norm1(), 0);
    EXPECT_EQ(UT_DenseMatrixT<T>().normInf(), 0);
    EXPECT_EQ(UT_DenseMatrixT<T>().normFrobenius(), 0);
    // More columns than one strip of the column sums.
    UT_DenseMatrixT<T> wide(1, 2, 1, 600);
    wide.zero();
    wide(1, 555) = -3;
    wide(2, 555) = 2;
    EXPECT_EQ(wide.norm1(), 5);

    EXPECT_FALSE(matrixOf<T>({{1, 2, 3}, {2, 1, 3}}).isSymmetric(T(100)));
    EXPECT_TRUE(matrixOf<T>({{1, 2}, {2.5, 1}}).isSymmetric(T(0.5)));
    EXPECT_FALSE(matrixOf<T>({{1, 2}, {2.5, 1}}).isSymmetric(T(0.25)));
    EXPECT_FALSE(matrixOf<T>({{1, theNaN}, {theNaN, 1}}).isSymmetric(T(1e30)));
    EXPECT_TRUE(matrixOf<T>({{theNaN, 1}, {1, theNaN}}).isSymmetric(T(0)));

    const UT_DenseMatrixT<T> r = matrixOf<T>({{1, 2, 3}, {4, 6, 3}});
    EXPECT_EQ(r.rowDistance(1, 2), 5);
    EXPECT_EQ(r.rowDistance(1, 2, 2, 3), 4);
    EXPECT_EQ(r.rowDistance(1, 2, 3, 2), 0);
}

TYPED_TEST(UT_DenseMatrixTyped, FixedSizeBlocks)
{
    using T = TypeParam;
    UT_DenseMatrixT<T> a = numbered<T>(0, 5, 0, 5);
    UT_Matrix3T<T> m3;
    a.getSubmatrix(m3, 1, 2);
    EXPECT_EQ(m3(0, 0), 12);
    EXPECT_EQ(m3(2, 1), 33);
    a.addToSubmatrix(2, 2, m3);
    EXPECT_EQ(a(2, 2), 22 + 12);
    EXPECT_EQ(a(4, 3), 43 + 33);
    UT_Matrix2T<T> m2;
    a.getSubmatrix(m2, 4, 4);
    EXPECT_EQ(m2(1, 1), 55);
    a.setSubmatrix(0, 0, m2);
    EXPECT_EQ(a(0, 1), 45);
    EXPECT_EQ(a(1, 0), 54);
    UT_Matrix4T<T> m4;
    a.getSubmatrix(m4, 2, 1);
    EXPECT_EQ(m4(3, 3), 54);
    a.setSubmatrix(0, 2, m4);
    EXPECT_EQ(a(0, 2), 21);
    a.addToSubmatrix(0, 2, m4);
    EXPECT_EQ(a(3, 5), 2 * m4(3, 3));
    a.addToSubmatrix(0, 0, m2); // m2(0, 0) is a(4, 4) after the 3x3 addition: 44 + 34
    EXPECT_EQ(a(0, 0), 2 * 78);
}

// --- Text and stream forms ---------------------------------------------------------------------

namespace
{
template <typename T>
std::string braceText(const UT_DenseMatrixT<T>& a)
{
    UT_TextBuffer text;
    text.appendFormatted("{}", a);
    return std::string(text.c_str(), size_t(text.length()));
}

/// A stream buffer that takes limit bytes and then refuses.
class Refusing : public std::streambuf
{
public:
    explicit Refusing(std::streamsize limit) : myRoom(limit) {}
    std::string taken;

protected:
    int overflow(int c) override
    {
        if (c == traits_type::eof() || myRoom <= 0)
            return traits_type::eof();
        --myRoom;
        taken.push_back(char(c));
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        const std::streamsize k = std::min(n, myRoom);
        taken.append(s, size_t(k));
        myRoom -= k;
        return k;
    }

private:
    std::streamsize myRoom;
};
} // namespace

TYPED_TEST(UT_DenseMatrixTyped, TextForms)
{
    using T = TypeParam;
    EXPECT_EQ(braceText(UT_DenseMatrixT<T>()), "0x0\n[]");
    EXPECT_EQ(braceText(matrixOf<T>({{1.5}})), "1x1\n[[1.5]]");
    EXPECT_EQ(braceText(matrixOf<T>({{1, -2, 0.25}, {3, 4, 5}})), "2x3\n[[1, -2, 0.25],\n[3, 4, 5]]");
    // A bounded buffer takes what fits and says how much that is; a null one counts.
    char small[6];
    const UT_DenseMatrixT<T> one = matrixOf<T>({{7}});
    EXPECT_EQ(UTbraceFormatValue(nullptr, 0, one), 9u);
    EXPECT_EQ(UTbraceFormatValue(small, sizeof small, one), 6u);
    EXPECT_EQ(std::string(small, 6), "1x1\n[[");

    std::ostringstream text;
    matrixOf<T>({{1, 2}, {3, 4.5}}).saveText(text);
    EXPECT_EQ(text.str(), "1 2 \n3 4.5 \n");

    std::ostringstream ascii;
    UT_DenseMatrixT<T> single(1, 1, 1, 1);
    single(1, 1) = T(0.5);
    EXPECT_EQ(single.save(ascii, false), 0);
    EXPECT_EQ(ascii.str(), "1 1 1 1 0.5 \n\n");
    // Any state bit set at the end, end-of-file included, is a failure.
    std::ostringstream eof;
    eof.setstate(std::ios::eofbit);
    EXPECT_EQ(single.save(eof, false), -1);

    // A binary save stops at the first write that fails.
    const UT_DenseMatrixT<T> rows = randomMatrix<T>(3, 4, 2);
    Refusing sink(16 + int(sizeof(T)) * 4 + 3);
    std::ostream failing(&sink);
    EXPECT_EQ(rows.save(failing, true), -1);
    EXPECT_EQ(sink.taken.size(), 16 + sizeof(T) * 4 + 3);
    Refusing roomy(1000);
    std::ostream fine(&roomy);
    EXPECT_EQ(rows.save(fine, true), 0);
    EXPECT_EQ(roomy.taken.size(), 16 + sizeof(T) * 12);
}

TYPED_TEST(UT_DenseMatrixTyped, BinaryRecordDecodedByPythonStruct)
{
    using T = TypeParam;
    if (!oracle::pythonHas({"struct"}))
        GTEST_SKIP() << "python3 is not available";
    // A view with its own bounds inside a wider matrix: rows -1..1, columns 2..4 of a block
    // whose rows are 6 apart. Values that need every digit.
    UT_DenseMatrixT<T> big = randomMatrix<T>(5, 6, 3, 0, 0);
    big(1, 1) = T(-0.0);
    big(3, 3) = T(std::numeric_limits<T>::denorm_min());
    UT_DenseMatrixT<T> block;
    block.initSubMatrix(big, 1, 3, 1, 3);
    const UT_DenseMatrixT<T> view(-1, 2, block);
    std::ostringstream record;
    ASSERT_EQ(view.save(record, true), 0);

    std::string hex;
    for (unsigned char c : record.str())
    {
        static const char digits[] = "0123456789abcdef";
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    std::ostringstream expected;
    expected.precision(std::numeric_limits<T>::max_digits10);
    for (int32_t i = 1; i <= 3; ++i)
        for (int32_t j = 1; j <= 3; ++j)
            expected << (j > 1 || i > 1 ? "," : "") << "float.fromhex('" << std::hexfloat << double(block(i, j))
                     << std::defaultfloat << "')";
    const char code = sizeof(T) == 4 ? 'f' : 'd';
    const std::string script = "import struct, sys\n"
                               "data = bytes.fromhex(sys.stdin.read())\n"
                               "bounds = struct.unpack_from('>4i', data)\n"
                               "values = struct.unpack_from('>9" + std::string(1, code) + "', data, 16)\n"
                               "want = [" + expected.str() + "]\n"
                               "again = struct.pack('>4i9" + std::string(1, code) + "', -1, 1, 2, 4, *want)\n"
                               "print(*bounds, len(data), again == data, list(values) == want)\n";
    const oracle::Result result = oracle::runPython(script, hex);
    ASSERT_TRUE(result.exited(0));
    EXPECT_EQ(result.output, "-1 1 2 4 " + std::to_string(16 + 9 * sizeof(T)) + " True True\n");
}
