/*
 * Implements a row-major 4x4 matrix for float and double in the row-vector convention: row 3 holds
 * the translation, and a step appended on the right acts after those already in the matrix. The
 * component forms prepare their angles once, open a pivot, append translate, rotate and scale
 * steps in the order asked for, and close the pivot. The explode family takes a matrix apart again
 * by undoing the pivot, factoring the 3x3 block and solving row 3 for the translation. Inverses
 * and solves report failure as 1, the polar forms as false, while the matrix logarithm and square
 * root throw. Template bodies live here, so the explicit instantiations at the end decide which
 * element types can be linked.
 */
#include "UT_Matrix4T.h"

#include "UT_BraceFormatter.h"
#include "UT_Matrix3T.h"
#include "UT_PivotFrame.h"
#include "UT_QuaternionT.h"
#include "UT_TransformComponents.h"
#include "UT_TransformOrder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <utility>

// isIdentity compares against this object element by element, so it has to stay an exact identity.
template <typename T>
const UT_Matrix4T<T> UT_Matrix4T<T>::theIdentity(1.0);

namespace
{
using UT_Matrix4Lanes::Double2;
using UT_Matrix4Lanes::Float4;
using UT_Matrix4Lanes::Row;

//-------------------------------------------------------------------------------------------
// Determinants and cofactors. Every 3x3 minor is expanded along its first row over the 2x2
// minors of its other two rows, (x, y) standing for m[b][x]·m[d][y] - m[b][y]·m[d][x]; the
// vector form of the adjugate below computes the same expressions lane by lane, so that
// `invert`, `determinant` and `cofactor` agree bit for bit.

/// The determinant of rows a, b, d and columns p, q, s of the row-major 4x4 m.
template <typename T>
T minor3(const T* m, int a, int b, int d, int p, int q, int s)
{
    const T* ra = m + 4 * a;
    const T* rb = m + 4 * b;
    const T* rd = m + 4 * d;
    // The order of the products matters as well as their value: the vector code and determinant()
    // subtract in this same order, and regrouping one of them alone could round differently and
    // break the promised agreement.
    const T qs = rb[q] * rd[s] - rb[s] * rd[q];
    const T ps = rb[p] * rd[s] - rb[s] * rd[p];
    const T pq = rb[p] * rd[q] - rb[q] * rd[p];
    return ra[p] * qs - ra[q] * ps + ra[s] * pq;
}

/// The adjugate's rows before signs: minors[c] holds, in lane r, the determinant of the 3x3
/// left without row r and column c. Lane 0 of each gives the determinant along row 0.
template <typename T>
struct Minors
{
    Row<T> minors[4];
    T det;
};

// The signs of the expansion along row 0 are applied by negating a minor and then adding, the same
// form determinant() uses. Lane 0 stands for the minors without row 0, so row 0 of m supplies the
// factors.
template <typename T>
T determinantFromMinors(const T* m, const Minors<T>& mm)
{
    return m[0] * mm.minors[0].lane(0) + m[1] * -mm.minors[1].lane(0) +
           m[2] * mm.minors[2].lane(0) + m[3] * -mm.minors[3].lane(0);
}

/// Four floats: the columns of the matrix, shuffled so that lane r holds the first, second and
/// third row other than r, then the 2x2 minors shared by all four lanes.
Minors<float> minorsOf(const float* m)
{
    using R = Row<float>;
    const R r0 = R::load(m), r1 = R::load(m + 4), r2 = R::load(m + 8), r3 = R::load(m + 12);
    // The columns.
    const Float4 t0 = __builtin_shufflevector(r0.v, r1.v, 0, 4, 1, 5);
    const Float4 t1 = __builtin_shufflevector(r0.v, r1.v, 2, 6, 3, 7);
    const Float4 t2 = __builtin_shufflevector(r2.v, r3.v, 0, 4, 1, 5);
    const Float4 t3 = __builtin_shufflevector(r2.v, r3.v, 2, 6, 3, 7);
    // Numbering the elements 0 to 15, t0 is (0, 4, 1, 5) and t2 is (8, 12, 9, 13). The low halves
    // join to column 0 = (0, 4, 8, 12) and the high halves to column 1 = (1, 5, 9, 13); t1 and t3
    // give columns 2 and 3 alike.
    const R col[4] = {{__builtin_shufflevector(t0, t2, 0, 1, 4, 5)},
                      {__builtin_shufflevector(t0, t2, 2, 3, 6, 7)},
                      {__builtin_shufflevector(t1, t3, 0, 1, 4, 5)},
                      {__builtin_shufflevector(t1, t3, 2, 3, 6, 7)}};
    // Lane r takes its rows from those other than r: (1, 2, 3), (0, 2, 3), (0, 1, 3), (0, 1, 2).
    R f[4], b[4], d[4];
    // For column k, f holds the first remaining row, b the second and d the third. Reading lane 1
    // down the three shuffles gives rows 0, 2, 3, which is what is left without row 1.
    for (int k = 0; k < 4; ++k)
    {
        f[k] = col[k].shuffle<1, 0, 0, 0>();
        b[k] = col[k].shuffle<2, 2, 1, 1>();
        d[k] = col[k].shuffle<3, 3, 3, 2>();
    }
    // One call forms the 2x2 minor of columns p and q for the four lanes at once, and each of the
    // six minors is then used in two of the results below.
    const auto m2 = [&b, &d](int p, int q) { return b[p] * d[q] - b[q] * d[p]; };
    const R m01 = m2(0, 1), m02 = m2(0, 2), m03 = m2(0, 3);
    const R m12 = m2(1, 2), m13 = m2(1, 3), m23 = m2(2, 3);

    Minors<float> out;
    // minors[c] leaves out column c, so its three terms run over the other columns in ascending
    // order. The checkerboard signs of the adjugate are not applied here; invert multiplies them
    // in together with the reciprocal of the determinant.
    out.minors[0] = f[1] * m23 - f[2] * m13 + f[3] * m12;
    out.minors[1] = f[0] * m23 - f[2] * m03 + f[3] * m02;
    out.minors[2] = f[0] * m13 - f[1] * m03 + f[3] * m01;
    out.minors[3] = f[0] * m12 - f[1] * m02 + f[2] * m01;
    out.det = determinantFromMinors(m, out);
    return out;
}

/// Pairs of doubles: lanes 0 and 1 (without row 0, without row 1) share the minors of rows 2
/// and 3, which are formed two at a time and then spread over both lanes; lanes 2 and 3
/// (without row 2, without row 3) share their first two rows, 0 and 1.
Minors<double> minorsOf(const double* m)
{
    typedef Double2 D;
    const auto load = [m](int k)
    {
        D v;
        __builtin_memcpy(&v, m + k, sizeof v);
        return v;
    };
    // Broadcasts one lane of v to both, turning a minor that was computed as half of a pair into a
    // value two results can share.
    const auto spread = [](D v, int lane) { return lane ? D{v[1], v[1]} : D{v[0], v[0]}; };
    const D r0l = load(0), r0h = load(2), r1l = load(4), r1h = load(6);
    const D r2l = load(8), r2h = load(10), r3l = load(12), r3h = load(14);

    // (0, 1) with (2, 3), (0, 2) with (1, 3), (0, 3) with (1, 2) of rows 2 and 3.
    const D a = __builtin_shufflevector(r2l, r2h, 0, 2) * __builtin_shufflevector(r3l, r3h, 1, 3) -
                __builtin_shufflevector(r2l, r2h, 1, 3) * __builtin_shufflevector(r3l, r3h, 0, 2);
    // Lane 0 is r2[0]·r3[2] - r2[2]·r3[0], the (0, 2) minor, and lane 1 is r2[1]·r3[3] -
    // r2[3]·r3[1], the (1, 3) minor.
    const D b = r2l * r3h - r2h * r3l;
    // The high halves are exchanged so that lane 0 pairs columns 0 and 3 and lane 1 pairs columns
    // 1 and 2. Both lanes keep the lower column first, which gives the minors their expected sign
    // without a later negation.
    const D c = r2l * __builtin_shufflevector(r3h, r3h, 1, 0) -
                __builtin_shufflevector(r2h, r2h, 1, 0) * r3l;
    const D m01 = spread(a, 0), m23 = spread(a, 1), m02 = spread(b, 0), m13 = spread(b, 1),
            m03 = spread(c, 0), m12 = spread(c, 1);
    // First rows 1 and 0.
    const D f0 = __builtin_shufflevector(r1l, r0l, 0, 2),
            f1 = __builtin_shufflevector(r1l, r0l, 1, 3);
    // In f0 to f3 lane 0 comes from row 1 and lane 1 from row 0, because the result without row 0
    // starts at row 1 and the result without row 1 starts at row 0.
    const D f2 = __builtin_shufflevector(r1h, r0h, 0, 2),
            f3 = __builtin_shufflevector(r1h, r0h, 1, 3);

    // First row 0, second row 1, third rows 3 and 2.
    const D g[4] = {spread(r0l, 0), spread(r0l, 1), spread(r0h, 0), spread(r0h, 1)};
    const D e[4] = {spread(r1l, 0), spread(r1l, 1), spread(r1h, 0), spread(r1h, 1)};
    const D h[4] = {
        __builtin_shufflevector(r3l, r2l, 0, 2), __builtin_shufflevector(r3l, r2l, 1, 3),
        __builtin_shufflevector(r3h, r2h, 0, 2), __builtin_shufflevector(r3h, r2h, 1, 3)};
    // Lane 0 pairs row 1 with row 3, for the result without row 2; lane 1 pairs row 1 with row 2,
    // for the result without row 3. These minors differ between the lanes, so nothing is spread
    // here.
    const auto n2 = [&e, &h](int p, int q) { return e[p] * h[q] - e[q] * h[p]; };
    const D n01 = n2(0, 1), n02 = n2(0, 2), n03 = n2(0, 3);
    const D n12 = n2(1, 2), n13 = n2(1, 3), n23 = n2(2, 3);

    Minors<double> out;
    // The first vector of each initializer fills lanes 0 and 1, the second lanes 2 and 3, so the
    // layout matches the float version and invert can treat both types alike.
    out.minors[0] = {f1 * m23 - f2 * m13 + f3 * m12, g[1] * n23 - g[2] * n13 + g[3] * n12};
    out.minors[1] = {f0 * m23 - f2 * m03 + f3 * m02, g[0] * n23 - g[2] * n03 + g[3] * n02};
    out.minors[2] = {f0 * m13 - f1 * m03 + f3 * m01, g[0] * n13 - g[1] * n03 + g[3] * n01};
    out.minors[3] = {f0 * m12 - f1 * m02 + f2 * m01, g[0] * n12 - g[1] * n02 + g[2] * n01};
    out.det = determinantFromMinors(m, out);
    return out;
}

//-------------------------------------------------------------------------------------------
// Gauss-Jordan elimination with full pivoting

template <typename T>
void swapRows(T* m, int a, int b)
{
    for (int j = 0; j < 4; ++j)
        std::swap(m[4 * a + j], m[4 * b + j]);
}

// gaussJordan uses this at the end to turn its row exchanges into the matching column exchanges of
// the inverse.
template <typename T>
void swapColumns(T* m, int a, int b)
{
    for (int i = 0; i < 4; ++i)
        std::swap(m[4 * i + a], m[4 * i + b]);
}

/// Inverts the row-major 4x4 m in place. Each pass pivots on the first largest free element,
/// row by row (zeros and NaN never qualify), and refuses with 1, m partly transformed, when
/// that is not above tol or when no element qualifies at all (which only a negative tol could
/// otherwise let through).
template <typename T>
int gaussJordan(T* m, T tol)
{
    // Must be read before elimination starts, which overwrites column 3. The comparison is exact:
    // a last column that is off by rounding counts as a general matrix.
    const bool affine = m[3] == 0 && m[7] == 0 && m[11] == 0 && m[15] == 1;
    // One array serves for rows and columns alike, because a pivot found at (row, column) is moved
    // to (column, column) before use. From then on that index is spent in both directions.
    bool taken[4] = {false, false, false, false};
    int pivotRow[4], pivotColumn[4];
    for (int pass = 0; pass < 4; ++pass)
    {
        T best = 0;
        int row = -1, column = -1;
        for (int r = 0; r < 4; ++r)
        {
            if (taken[r])
                continue;
            for (int c = 0; c < 4; ++c)
            {
                if (taken[c])
                    continue;
                const T a = std::abs(m[4 * r + c]);
                if (a > best)
                {
                    best = a;
                    row = r;
                    column = c;
                }
            }
        }
        // With tol 1e-3, for example, a largest free element of 5e-4 is refused. With tol 0 a
        // positive pivot of whatever size passes, so only a matrix with no usable element left
        // returns 1.
        if (row < 0 || tol >= best)
            return 1;
        pivotRow[pass] = row;
        pivotColumn[pass] = column;
        taken[column] = true;
        // Brings the pivot onto the diagonal. Exchanging rows of the input exchanges columns of
        // the inverse, so the pair recorded above has to be undone once elimination is over.
        if (row != column)
            swapRows(m, row, column);

        // Eliminate on (column, column).
        T* pr = m + 4 * column;
        // The inverse is built in the same storage: the pivot's place takes 1/pivot instead of the
        // 1 that ordinary elimination would leave, and the rest of the row is divided by the
        // pivot. A pivot of 4 leaves 0.25 in its place.
        const T p = T(1) / pr[column];
        pr[column] = p;
        for (int j = 0; j < 4; ++j)
            if (j != column)
                pr[j] *= p;
        for (int k = 0; k < 4; ++k)
        {
            if (k == column)
                continue;
            T* rk = m + 4 * k;
            // The factor is saved before the row changes, since the pivot column is skipped in the
            // loop and then overwritten with -p·f, the entry that belongs to the inverse.
            const T f = rk[column];
            for (int j = 0; j < 4; ++j)
                if (j != column)
                    rk[j] -= f * pr[j];
            rk[column] = -p * f;
        }
    }
    // The exchanges are undone last first. Undoing them in the order they were made would give
    // wrong columns whenever two of them share an index.
    for (int pass = 3; pass >= 0; --pass)
        if (pivotRow[pass] != pivotColumn[pass])
            swapColumns(m, pivotRow[pass], pivotColumn[pass]);
    // The inverse of an affine matrix is affine again, but elimination can leave rounding residue
    // in column 3. Writing the exact values keeps repeated inversions affine.
    if (affine)
    {
        m[3] = m[7] = m[11] = 0;
        m[15] = 1;
    }
    return 0;
}

//-------------------------------------------------------------------------------------------
// Projections

/// 1/x, or 1e15 for x within ±1e-15 (both bounds included, so a tiny negative x gives +1e15).
double safeReciprocal(double x)
{
    return x >= -1e-15 && x <= 1e-15 ? 1e15 : 1 / x;
}

/// The window edges of a projection with the half extent h, and the reciprocals of the
/// window's width, height and depth.
struct ProjectionFrame
{
    double xMin, xMax, yMin, yMax;
    double x, y, z;
};

ProjectionFrame projectionFrame(double h, double aspectRatio, double near, double far,
                                double windowX0, double windowX1, double windowY0, double windowY1)
{
    ProjectionFrame f;
    f.xMax = h * (2 * windowX1 - 1);
    f.xMin = h * (2 * windowX0 - 1);
    const double k = safeReciprocal(aspectRatio);
    f.yMax = k * h * (2 * windowY1 - 1);
    f.yMin = k * h * (2 * windowY0 - 1);
    // An empty window or equal near and far planes give the finite factor 1e15 here instead of a
    // division by zero.
    f.x = safeReciprocal(f.xMax - f.xMin);
    f.y = safeReciprocal(f.yMax - f.yMin);
    f.z = safeReciprocal(far - near);
    return f;
}

// Maps the window to -1..1 in x and y, and depth so that z = near goes to 0 and z = far to 1. The
// arithmetic stays in double and is narrowed to T as each element is stored.
template <typename T>
void setOrthographic(UT_Matrix4T<T>& m, double zoom, double width, double aspectRatio, double near,
                     double far, double windowX0, double windowX1, double windowY0, double windowY1)
{
    const ProjectionFrame f = projectionFrame(0.5 * width * safeReciprocal(zoom), aspectRatio, near,
                                              far, windowX0, windowX1, windowY0, windowY1);
    m.zero();
    m(0, 0) = T(2 * f.x);
    m(1, 1) = T(2 * f.y);
    m(2, 2) = T(f.z);
    // Row 3 recentres the window: x becomes (2x - (xMin + xMax)) / width, so xMin goes to -1 and
    // xMax to 1. For a symmetric window the sum is 0 and no shift remains.
    m(3, 0) = T(-(f.xMin + f.xMax) * f.x);
    m(3, 1) = T(-(f.yMin + f.yMax) * f.y);
    m(3, 2) = T(-near * f.z);
    m(3, 3) = 1;
}

template <typename T>
size_t formatMatrix(char* buffer, size_t size, const UT_Matrix4T<T>& m)
{
    // The sixteen arguments are the elements in storage order, so {0} to {3} print row 0.
    UT_FormatArg args[16];
    for (int k = 0; k < 16; ++k)
        args[k] = UT_FormatArg(m.data()[k]);
    UT_FormatOutput out(buffer, size);
    return UT_BraceFormatter().formatToBuffer(out,
                                              "[{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}, "
                                              "{9}, {10}, {11}, {12}, {13}, {14}, {15}]",
                                              args, 16);
}

//-------------------------------------------------------------------------------------------
// Rotations

/// The pair of columns (i, j) an axis (0 X, 1 Y, 2 Z) mixes, ordered so that the turn by a is
/// column i := c·col i - s·col j, column j := c·col j + s·col i.
constexpr int theAxisColumns[3][2] = {{1, 2}, {2, 0}, {0, 1}};

/// Per rotation order code: the axes (0 X, 1 Y, 2 Z) in the sequence they apply.
constexpr int theRotationAxes[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2},
                                       {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};

/// M := M·R for the turn by (c, s) about the axis, whole rows at a time: in each row the two
/// mixed lanes become c·a - s·b and c·b + s·a from the row with those lanes exchanged, and the
/// other two lanes are kept as they are (so an infinity there stays one).
template <int Axis, typename T>
void turnColumns(T* m, T c, T s)
{
    using R = Row<T>;
    // Lane selection and signs are fixed at compile time from the axis. For Y the pair is (2, 0),
    // so x becomes c·x + s·z and z becomes c·z - s·x.
    constexpr int i = theAxisColumns[Axis][0], j = theAxisColumns[Axis][1];
    const auto lane = [](int k) { return k == i ? j : k == j ? i : k; };
    const auto sign = [s](int k) { return k == i ? -s : k == j ? s : T(0); };
    const R cs = R::splat(c), ss = R::set(sign(0), sign(1), sign(2), sign(3));
    for (int r = 0; r < 4; ++r)
    {
        const R row = R::load(m + 4 * r);
        const R swapped = row.template shuffle<lane(0), lane(1), lane(2), lane(3)>();
        const R mixed = row * cs + swapped * ss;
        // The lanes outside the pair must come from the untouched row, since mixed holds them
        // multiplied by the cosine. Lane 3 is taken from the row for all three axes, so a turn
        // leaves column 3 alone.
        R::template blend<i == 0 || j == 0, i == 1 || j == 1, i == 2 || j == 2, false>(row, mixed)
            .store(m + 4 * r);
    }
}

// Turns a runtime axis into the compile-time one. Whatever is neither 0 nor 1 is treated as Z, so
// callers pass 0 to 2.
template <typename T>
void turnColumns(T* m, int axis, T c, T s)
{
    switch (axis)
    {
    case 0: turnColumns<0>(m, c, s); break;
    case 1: turnColumns<1>(m, c, s); break;
    default: turnColumns<2>(m, c, s); break;
    }
}

// The angle is in radians here, whereas Turn takes degrees and converts them itself.
template <typename T>
void turnColumns(T* m, int axis, T angle)
{
    turnColumns(m, axis, std::cos(angle), std::sin(angle));
}

/// q exact quarter turns (0-3) about the axis: a half turn negates both columns, a quarter
/// turn moves them as cos 0, sin 1 would.
template <typename T>
void quarterTurnColumns(T* m, int axis, int q)
{
    const int i = theAxisColumns[axis][0], j = theAxisColumns[axis][1];
    for (int r = 0; r < 4; ++r)
    {
        T* row = m + 4 * r;
        // The half turn goes first and the quarter turn follows, so q = 3 takes (a, b) to (-a, -b)
        // and then to (b, -a), which is the turn with cosine 0 and sine -1. No multiplication
        // takes place, so the elements are moved exactly.
        if (q & 2)
        {
            row[i] = -row[i];
            row[j] = -row[j];
        }
        if (q & 1)
        {
            const T a = row[i];
            row[i] = -row[j];
            row[j] = a;
        }
    }
}

/// One axis of `rotateXYZ`: the angle when it is not 0 (NaN included), else its quarter turns.
template <typename T>
void turnAxis(T* m, int axis, T angle, int q)
{
    // A non-zero angle wins and its count is ignored; the count matters only when the angle is 0.
    // Masking with 3 drops whole turns, so q = 5 acts as 1 and q = 4 does nothing.
    if (angle != 0)
        turnColumns(m, axis, angle);
    else if (q & 3)
        quarterTurnColumns(m, axis, q);
}

//-------------------------------------------------------------------------------------------
// Transforms from components

template <typename T>
bool allZero(T x, T y, T z)
{
    // Negative zero passes as zero, but NaN does not. A step with a NaN component is therefore
    // applied and shows in the result instead of being skipped.
    return x == 0 && y == 0 && z == 0;
}

template <typename T>
bool allZero(const UT_Vector3T<T>& v)
{
    return allZero(v.x(), v.y(), v.z());
}

/// π/180 as T holds it.
template <typename T>
constexpr T theRadiansPerDegree = std::is_same_v<T, float> ? T(0.017453292f)
                                                           : T(0.017453292519943295);

/// An angle in degrees made ready to turn by: an exact multiple of 90 becomes its count of
/// quarter turns, anything else (NaN included) the cosine and sine of its radians, formed once
/// however often the turn is applied. The default turns by nothing.
template <typename T>
struct Turn
{
    // While byAngle is false, c and s keep the values of no turn and are not read by apply or
    // undo; quarters alone then decides what happens.
    T c = 1, s = 0;
    int quarters = 0;
    bool byAngle = false;

    Turn() = default;
    explicit Turn(T degrees)
    {
        if (degrees == 0)
            return;
        // The extraction is expected to leave 0 in degrees when it finds an exact multiple of 90,
        // so that 180 ends as two quarter turns and no angle. This avoids the tiny residue that
        // the sine of a rounded π would put into the matrix.
        quarters = UTextractQuarterTurns(degrees);
        const T a = degrees * theRadiansPerDegree<T>;
        // Tested on the radians, not the degrees: an angle so small that its product underflows to
        // 0 is then treated as no turn.
        byAngle = a != 0;
        if (byAngle)
        {
            c = std::cos(a);
            s = std::sin(a);
        }
    }

    /// M := M·R about the axis (0 X, 1 Y, 2 Z), as one axis of `rotateXYZ`.
    void apply(T* m, int axis) const
    {
        if (byAngle)
            turnColumns(m, axis, c, s);
        else if (quarters & 3)
            quarterTurnColumns(m, axis, quarters);
    }
    /// M := M·R⁻¹: the turn by the negated angle, whose cosine is the same and whose sine is
    /// the negated one (the C library's cosine and sine are exactly even and odd), or by the
    /// count (4 - q) mod 4.
    void undo(T* m, int axis) const
    {
        // Negating the count modulo 4 gives the opposite quarter turn: 1 becomes -1 & 3 = 3, 2
        // stays 2 and 0 does nothing.
        if (byAngle)
            turnColumns(m, axis, c, -s);
        else if (-quarters & 3)
            quarterTurnColumns(m, axis, -quarters & 3);
    }
};

/// Three prepared angles about X, Y and Z.
template <typename T>
struct Turns
{
    // Indexed 0 X, 1 Y, 2 Z, the same numbering rotationAxis returns, so a component code leads
    // straight to its prepared turn.
    Turn<T> axis[3];

    Turns() = default;
    Turns(T x, T y, T z) : axis{Turn<T>(x), Turn<T>(y), Turn<T>(z)} {}
    explicit Turns(const UT_Vector3T<T>& v) : Turns(v.x(), v.y(), v.z()) {}

    /// X, Y, then Z, as `rotateXYZ` turns.
    void turnXYZ(UT_Matrix4T<T>& m) const
    {
        for (int k = 0; k < 3; ++k)
            axis[k].apply(m.data(), k);
    }
    /// The inverse: Z, Y, then X by the negated turns, as `rotateZYX` with the negated angles
    /// and counts.
    void undoXYZ(UT_Matrix4T<T>& m) const
    {
        for (int k = 2; k >= 0; --k)
            axis[k].undo(m.data(), k);
    }
};

/// The pivot wrapped around a transform's components: the point moved to the origin and the
/// frame's rotation taken off before them, both put back after.
template <typename T>
class PivotWrap
{
public:
    // The two flags are settled once, so a zero point or a zero rotation costs nothing in begin
    // and end and leaves the matrix elements bitwise as they were.
    PivotWrap(const UT_Vector3T<T>& point, const UT_Vector3T<T>& degrees)
        : myPoint(point), myHasPoint(!allZero(point)), myHasRotation(!allZero(degrees))
    {
        if (myHasRotation)
            myRotation = Turns<T>(degrees);
    }
    explicit PivotWrap(const UT_Vector3T<T>& point)
        : myPoint(point), myHasPoint(!allZero(point)), myHasRotation(false)
    {
    }

    // Appends T(-p)·R⁻¹. Each call needs a matching end after the components, otherwise they stay
    // expressed in the pivot's frame.
    void begin(UT_Matrix4T<T>& m) const
    {
        if (myHasPoint)
            m.translate(-myPoint.x(), -myPoint.y(), -myPoint.z());
        if (myHasRotation)
            myRotation.undoXYZ(m);
    }
    // Appends R·T(p), the inverse of what begin appended. The rotation has to be restored before
    // the point, the mirror image of begin; otherwise the translation itself would be turned.
    void end(UT_Matrix4T<T>& m) const
    {
        if (myHasRotation)
            myRotation.turnXYZ(m);
        if (myHasPoint)
            m.translate(myPoint);
    }

private:
    UT_Vector3T<T> myPoint;
    // Stays at its default, which turns nothing, when there is no rotation.
    Turns<T> myRotation;
    bool myHasPoint;
    bool myHasRotation;
};

/// The axis (0 X, 1 Y, 2 Z) of a rotation component code, or -1 for translate and scale.
inline int rotationAxis(int component)
{
    // Relies on the three rotation codes being consecutive in the order X, Y, Z.
    return component >= UT_TransformOrder::ROTATE_X && component <= UT_TransformOrder::ROTATE_Z
               ? component - UT_TransformOrder::ROTATE_X
               : -1;
}

/// s raised to ±bound when its magnitude is below bound (0 going to +bound); NaN stays.
template <typename T>
T boundScale(T s, T bound)
{
    // Written as a negated comparison so that NaN falls through unchanged. With bound 0.01, -0.001
    // becomes -0.01 and 0.5 stays; a bound of 0 changes nothing, as no magnitude is below 0.
    if (!(std::abs(s) < bound))
        return s;
    return s < 0 ? -bound : bound;
}

/// The scale step of a record: about the scale pivot, then moved by the scale offset.
template <typename T>
void appendRecordScale(UT_Matrix4T<T>& m, const UT_TransformComponents<T>& c, T minScale)
{
    const bool pivoted = !allZero(c.scalePivot);
    if (pivoted)
        m.translate(-c.scalePivot.x(), -c.scalePivot.y(), -c.scalePivot.z());
    // A scale of (0, 0, 0) counts as no scale and is skipped, not raised to the minimum. A single
    // zero is raised: (0, 2, 2) with minScale 0.01 scales by (0.01, 2, 2).
    if (!allZero(c.scale))
        m.scale(boundScale(c.scale.x(), minScale), boundScale(c.scale.y(), minScale),
                boundScale(c.scale.z(), minScale));
    if (!allZero(c.shear))
        m.shear(c.shear);
    if (pivoted)
        m.translate(c.scalePivot);
    // Comes after the pivot is restored, so the offset moves the scaled result and is not itself
    // scaled.
    if (!allZero(c.scaleOffset))
        m.translate(c.scaleOffset);
}

/// The rotation step of a record, started at slot first: about the rotation pivot, the turns
/// before, the main rotations found in slots first to first + 2 (slots past 4 read slot 4),
/// the turns after, then moved by the rotation offset.
template <typename T>
void appendRecordRotation(UT_Matrix4T<T>& m, const UT_TransformComponents<T>& c, int first,
                          const Turns<T>& pre, const Turns<T>& main, const Turns<T>& post)
{
    // The pre and post turns lie inside the rotation pivot along with the main ones, so all three
    // groups turn about the same point, and the offset added at the end is not rotated.
    const bool pivoted = !allZero(c.rotatePivot);
    if (pivoted)
        m.translate(-c.rotatePivot.x(), -c.rotatePivot.y(), -c.rotatePivot.z());
    pre.turnXYZ(m);
    for (int slot = first; slot < first + 3; ++slot)
    {
        // Slots holding translate or scale give axis -1 and are passed over. The clamp to 4 keeps
        // the read inside the five slots when first is above 2.
        const int axis = rotationAxis(c.order(std::min(slot, 4)));
        if (axis >= 0)
            main.axis[axis].apply(m.data(), axis);
    }
    post.turnXYZ(m);
    if (pivoted)
        m.translate(c.rotatePivot);
    if (!allZero(c.rotateOffset))
        m.translate(c.rotateOffset);
}

/// The reciprocal of a scale for an inverse, kept finite: ±1e8 for |s| <= 1e-8 (the test in
/// double), -1e8 for 0 and NaN.
template <typename T>
T inverseScale(T s)
{
    if (double(s) > 1e-8 || double(s) < -1e-8)
        return T(1) / s;
    return s > 0 ? T(1e8) : T(-1e8);
}

/// The frame and point forms: components in the order (reversed and inverted with invert)
/// inside the pivot. shear is null for the forms without.
template <typename T>
void appendComponents(UT_Matrix4T<T>& m, const UT_TransformOrder& order, UT_Vector3T<T> t,
                      UT_Vector3T<T> r, UT_Vector3T<T> s,
                      const std::type_identity_t<UT_Vector3T<T>>* shear,
                      const PivotWrap<T>& pivot, bool invert)
{
    // The inverse of a product is the product of the inverses in reverse order, hence both the
    // inverted components here and the reversed slots in the loop. t, r and s are copies, so the
    // caller's values are not touched.
    if (invert)
    {
        t.assign(-t.x(), -t.y(), -t.z());
        r.assign(-r.x(), -r.y(), -r.z());
        s.assign(inverseScale(s.x()), inverseScale(s.y()), inverseScale(s.z()));
    }
    // Prepared after the negation above, so the same apply call serves both directions.
    const Turns<T> turns(r);
    // Without invert, a zero scale with no shear skips the step and leaves the matrix as it is
    // instead of flattening it.
    const bool scaled = !allZero(s) || (shear && !allZero(*shear));
    pivot.begin(m);
    for (int k = 0; k < 5; ++k)
    {
        // With invert, the slots are read as 4, 3, 2, 1, 0.
        const int component = order(invert ? 4 - k : k);
        if (component == UT_TransformOrder::TRANSLATE)
        {
            if (!allZero(t))
                m.translate(t);
        }
        else if (component == UT_TransformOrder::SCALE)
        {
            if (!scaled)
                continue;
            if (!invert)
            {
                m.scale(s);
                if (shear)
                    m.shear(*shear);
                continue;
            }
            if (shear)
            {
                // Forward, the scale comes first and the shear second, so the inverse removes the
                // shear first. The shear is a unit lower triangular matrix, and its inverse has
                // the entries -xy, xy·yz - xz and -yz: for (2, 3, 4) that is (-2, 5, -4). Negating
                // all three alone would be wrong in the xz place.
                const T xy = shear->x(), xz = shear->y(), yz = shear->z();
                m.shear(-xy, xy * yz - xz, -yz);
            }
            // s already holds the reciprocals here, so this is the inverse scale.
            m.scale(s);
        }
        else if (const int axis = rotationAxis(component); axis >= 0)
            turns.axis[axis].apply(m.data(), axis);
    }
    // The pivot is closed the same way in both directions, because inverting a transform wrapped
    // in a pivot gives the inverse wrapped in the same pivot.
    pivot.end(m);
}

/// The steps of `xformPartial` by translate/rotate/scale code: p moves by -pivot, P by +pivot.
constexpr const char* thePartialSteps[6] = {"pTRSP", "pTSRP", "pRTSP", "pRSTP", "pSTRP", "pSRTP"};

//-------------------------------------------------------------------------------------------
// Decomposition

/// t with t·A = r, by the 3x3 solve. Its singular test is absolute, which would refuse the
/// block of a valid transform whose scales are all small (0.004 in each gives a determinant
/// below 2^-23); such a block is solved again with each row scaled by a power of two to a
/// largest element in [1, 2), which changes no bit of the solution. False only when even the
/// scaled rows are dependent.
template <typename T>
bool solveTranslation(const UT_Matrix3T<T>& a, T r0, T r1, T r2, UT_Vector3T<T>& t)
{
    if (a.solveRow(r0, r1, r2, t) == 0)
        return true;
    UT_Matrix3T<T> scaled;
    int exponents[3];
    for (unsigned i = 0; i < 3; ++i)
    {
        // A row whose largest element is 0 or infinite has no usable exponent, so the solve is
        // refused before ilogb is asked for one.
        const T n = std::max({std::abs(a(i, 0)), std::abs(a(i, 1)), std::abs(a(i, 2))});
        if (!(n > 0) || !std::isfinite(n))
            return false;
        // For a row whose largest element is 0.004 the exponent is -8, and multiplying by 2^8
        // brings it to 1.024. Rows get their own exponents, so strongly uneven scales are handled
        // too.
        exponents[i] = std::ilogb(n);
        for (unsigned j = 0; j < 3; ++j)
            scaled(i, j) = std::ldexp(a(i, j), -exponents[i]);
    }
    // Row i of A is 2^e_i times row i of the scaled block, so t_i = u_i·2^-e_i.
    UT_Vector3T<T> u;
    if (scaled.solveRow(r0, r1, r2, u) != 0)
        return false;
    // Undoes the row scaling: with an exponent of -8 the solved component is multiplied by 256.
    t.assign(std::ldexp(u.x(), -exponents[0]), std::ldexp(u.y(), -exponents[1]),
             std::ldexp(u.z(), -exponents[2]));
    return true;
}

/// The pivot frame taken off a matrix: P·T(p)·M·T(-p)·P⁻¹.
template <typename T, typename V>
UT_Matrix4T<T> withoutPivotFrame(const UT_Matrix4T<T>& m, const UT_PivotFrame<V>& pivot)
{
    // Builds the exact counterpart of PivotWrap. A matrix made as T(-p)·P⁻¹·C·P·T(p) comes out as
    // C, so the components can be read as if there were no pivot.
    const UT_Vector3T<T> p(pivot.position), degrees(pivot.rotate);
    const bool turned = !allZero(degrees);
    Turns<T> turns;
    UT_Matrix4T<T> x(1.0);
    if (turned)
    {
        turns = Turns<T>(degrees);
        turns.turnXYZ(x);
    }
    // x starts as the identity, possibly turned, and the steps are appended from left to right.
    // Their sequence is the formula itself and cannot be rearranged.
    x.translate(p);
    x *= m;
    x.translate(-p.x(), -p.y(), -p.z());
    if (turned)
        turns.undoXYZ(x);
    return x;
}

/// x with x·M = b (rows) or M·x = b by Cramer's rule: x_i is the determinant of M with row
/// (or column) i replaced by b, over the determinant of M.
template <typename T, typename U, typename V>
int solveCramer(const UT_Matrix4T<T>& m, const UT_Vector4T<U>& b, UT_Vector4T<V>& x, bool rows)
{
    static_assert(UT_RealElement<U> && UT_RealElement<V>, "solves take float or double vectors");
    const T d = m.determinant();
    // The singular test is relative to the largest element, to the fourth power because a
    // determinant of order 4 grows that way. For 0.01 times the identity the determinant is 1e-8
    // against a bound near 1.2e-15, so it is solved, while invert() refuses the same matrix.
    const T n = m.normMax();
    // The scaled bound passes the zero matrix (both sides 0), which has no solution.
    if (d == 0 || std::abs(d) < std::pow(n, T(4)) * T(0x1p-23))
        return 1;
    const T r = T(1) / d;
    // b is read again for each unknown, so x must be a different object from b; otherwise a
    // component already solved would enter the next determinant. When the singular test returns 1,
    // x has not been written.
    for (unsigned i = 0; i < 4; ++i)
    {
        // A fresh copy each time, so that the row or column replaced for the previous unknown is
        // back in place.
        UT_Matrix4T<T> c = m;
        for (unsigned k = 0; k < 4; ++k)
        {
            const T bk = T(b(k));
            if (rows)
                c(i, k) = bk;
            else
                c(k, i) = bk;
        }
        x(i) = V(c.determinant() * r);
    }
    return 0;
}
} // namespace

//-------------------------------------------------------------------------------------------
// Arithmetic

template <typename T>
void UT_Matrix4T<T>::lerp(const UT_Matrix4T& a, const UT_Matrix4T& b, T t)
{
    // For double the end points return a or b exactly. The formula alone could miss b through
    // rounding in a + (b - a), and would turn an infinity in the other matrix into NaN.
    if constexpr (std::is_same_v<T, double>)
    {
        if (t == 0)
        {
            *this = a;
            return;
        }
        if (t == 1)
        {
            *this = b;
            return;
        }
    }
    // From 2 to 6 with t = 0.25 this gives 3, and t outside 0 to 1 extrapolates. An element
    // depends just on its own position in a and b, so either may be this matrix.
    for (int k = 0; k < 16; ++k)
        myM[k] = a.myM[k] + (b.myM[k] - a.myM[k]) * t;
}

template <typename T>
void UT_Matrix4T<T>::transpose()
{
    // Visits the elements above the diagonal alone; running over the whole matrix would swap each
    // pair twice and change nothing.
    for (int r = 0; r < 4; ++r)
        for (int c = r + 1; c < 4; ++c)
            std::swap(myM[4 * r + c], myM[4 * c + r]);
}

// Multiplies the rotation on the left, so it acts before what the matrix already does. The axis is
// 1, 2 or 4 for X, Y or Z, the angle is in radians, and another axis value leaves the matrix as it
// is.
template <typename T>
void UT_Matrix4T<T>::prerotate(int axis, T angle)
{
    // Rows i and j mix as row i := c·row i + s·row j, row j := c·row j - s·row i.
    int i, j;
    switch (axis)
    {
    case 1:
        i = 1, j = 2;
        break;
    case 2:
        i = 2, j = 0;
        break;
    case 4:
        i = 0, j = 1;
        break;
    default:
        return;
    }
    using R = Row<T>;
    const R s = R::splat(std::sin(angle)), c = R::splat(std::cos(angle));
    // Both rows are loaded before either is stored, because the second result still needs the old
    // row i.
    const R ri = R::load(myM + 4 * i), rj = R::load(myM + 4 * j);
    (c * ri + s * rj).store(myM + 4 * i);
    (c * rj - s * ri).store(myM + 4 * j);
}

// For rotations R1, R2, R3 in the order given, R3 is prepended first and R1 last, leaving
// R1·R2·R3·M. Slots holding translate or scale are passed over, as are zero angles.
template <typename T>
void UT_Matrix4T<T>::prerotate(T rx, T ry, T rz, const UT_TransformOrder& order)
{
    // The last rotation of the order goes on first, so that the first acts first.
    for (int slot = 4; slot >= 0; --slot)
    {
        switch (order(slot))
        {
        case UT_TransformOrder::ROTATE_X:
            if (rx != 0)
                prerotate(1, rx);
            break;
        case UT_TransformOrder::ROTATE_Y:
            if (ry != 0)
                prerotate(2, ry);
            break;
        case UT_TransformOrder::ROTATE_Z:
            if (rz != 0)
                prerotate(4, rz);
            break;
        default:
            break;
        }
    }
}

//-------------------------------------------------------------------------------------------
// Rotations

template <typename T>
void UT_Matrix4T<T>::rotateX(T a)
{
    turnColumns(myM, 0, a);
}

template <typename T>
void UT_Matrix4T<T>::rotateY(T a)
{
    turnColumns(myM, 1, a);
}

template <typename T>
void UT_Matrix4T<T>::rotateZ(T a)
{
    turnColumns(myM, 2, a);
}

// The public axis codes are 1, 2 and 4, not the 0 to 2 of the local helpers; other values do
// nothing.
template <typename T>
void UT_Matrix4T<T>::rotate(int axis, T angle)
{
    switch (axis)
    {
    case 1: rotateX(angle); break;
    case 2: rotateY(angle); break;
    case 4: rotateZ(angle); break;
    default: break;
    }
}

// The order's rotation code picks a row of the axis table: code 1 reads {0, 2, 1}, so X is
// appended first, then Z, then Y. The angles are in radians, and the position of translate and
// scale in the order has no influence.
template <typename T>
void UT_Matrix4T<T>::rotate(T rx, T ry, T rz, const UT_TransformOrder& order)
{
    const T angles[3] = {rx, ry, rz};
    for (int axis : theRotationAxes[order.rotationOrder()])
        if (angles[axis] != 0)
            turnColumns(myM, axis, angles[axis]);
}

// Appends a chosen part of a three-axis rotation. In mask, bit 1 stands for the rotations before
// the anchor axis, bit 2 for the anchor and bit 4 for those after it. In the sequence X, Y, Z with
// Y as anchor, mask 5 turns about X and Z.
template <typename T>
void UT_Matrix4T<T>::rotatePartial(const UT_TransformOrder& order, int mask, char anchor, T rx,
                                   T ry, T rz)
{
    const T angles[3] = {rx, ry, rz};
    const int code = order.rotationOrder();
    const char* letters = UT_TransformOrder::theRotationLetters[code];
    // Stays false when the anchor letter does not occur, in which case all three rotations count
    // as lying before it and answer to bit 1.
    bool pastAnchor = false;
    for (int k = 0; k < 3; ++k)
    {
        int needed;
        if (letters[k] == anchor)
        {
            pastAnchor = true;
            needed = 2;
        }
        else
            needed = pastAnchor ? 4 : 1;
        // The letter table and the axis table are indexed by the same code and position, so both
        // must list the rotations in the same sequence.
        const int axis = theRotationAxes[code][k];
        if ((mask & needed) && angles[axis] != 0)
            turnColumns(myM, axis, angles[axis]);
    }
}

template <typename T>
void UT_Matrix4T<T>::rotateXYZ(T rx, T ry, T rz, int qx, int qy, int qz)
{
    turnAxis(myM, 0, rx, qx);
    turnAxis(myM, 1, ry, qy);
    turnAxis(myM, 2, rz, qz);
}

// Runs the axes in the opposite sequence to rotateXYZ, so that negated angles and counts undo it.
template <typename T>
void UT_Matrix4T<T>::rotateZYX(T rx, T ry, T rz, int qx, int qy, int qz)
{
    turnAxis(myM, 2, rz, qz);
    turnAxis(myM, 1, ry, qy);
    turnAxis(myM, 0, rx, qx);
}

// The axis-angle formula laid out for row vectors: about Z it gives cos, sin in row 0 and -sin,
// cos in row 1, matching rotateZ. With normalize set, the caller's axis is changed in place;
// without it the axis must already have unit length, or the result is not a pure rotation.
template <typename T>
template <UT_RealElement V>
UT_Matrix4T<T> UT_Matrix4T<T>::rotationMatrix(UT_Vector3T<V>& axis, T angle, int normalize)
{
    if (normalize)
        axis.normalize();
    const T x = T(axis.x()), y = T(axis.y()), z = T(axis.z());
    const T c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    return UT_Matrix4T(x * x * t + c, x * y * t + z * s, x * z * t - y * s, 0, //
                       y * x * t - z * s, y * y * t + c, y * z * t + x * s, 0, //
                       z * x * t + y * s, z * y * t - x * s, z * z * t + c, 0, //
                       0, 0, 0, 1);
}

// Appends the rotation, so it acts after the present transform. The caller's axis is normalized in
// place when normalize is set.
template <typename T>
template <UT_RealElement V>
void UT_Matrix4T<T>::rotate(UT_Vector3T<V>& axis, T angle, int normalize)
{
    *this *= rotationMatrix(axis, angle, normalize);
}

// Puts the rotation on the left, so it acts before the present transform, with the same effect on
// the caller's axis as the appended form.
template <typename T>
template <UT_RealElement V>
void UT_Matrix4T<T>::prerotate(UT_Vector3T<V>& axis, T angle, int normalize)
{
    leftMult(rotationMatrix(axis, angle, normalize));
}

// Appends the rotation that carries the direction pair (a1, b1) onto (a2, b2). The pairs are meant
// to be perpendicular; with normalize set, all four of the caller's vectors are changed to unit
// length.
template <typename T>
template <UT_RealElement V>
void UT_Matrix4T<T>::orient(UT_Vector3T<V>& a1, UT_Vector3T<V>& b1, UT_Vector3T<V>& a2,
                            UT_Vector3T<V>& b2, int normalize)
{
    if (normalize)
    {
        a1.normalize();
        b1.normalize();
        a2.normalize();
        b2.normalize();
    }
    // The third axes are normalized whatever the flag says, since the cross product of two vectors
    // that are not exactly perpendicular is shorter than unit length.
    UT_Vector3T<V> k1 = UTcross(a1, b1), k2 = UTcross(a2, b2);
    k1.normalize();
    k2.normalize();
    // Holds the first frame as columns, so a row vector multiplied by it yields its components
    // along a1, b1 and k1. For an orthonormal frame this transpose is the inverse.
    const UT_Matrix4T from(T(a1.x()), T(b1.x()), T(k1.x()), 0, //
                           T(a1.y()), T(b1.y()), T(k1.y()), 0, //
                           T(a1.z()), T(b1.z()), T(k1.z()), 0, //
                           0, 0, 0, 1);
    // Holds the second frame as rows, which turns those components back into a vector: a1 gives
    // (1, 0, 0) and so ends at a2.
    const UT_Matrix4T to(T(a2.x()), T(a2.y()), T(a2.z()), 0, //
                         T(b2.x()), T(b2.y()), T(b2.z()), 0, //
                         T(k2.x()), T(k2.y()), T(k2.z()), 0, //
                         0, 0, 0, 1);
    *this *= from;
    *this *= to;
}

//-------------------------------------------------------------------------------------------
// Transforms from components

template <typename T>
UT_Matrix4T<T>::UT_Matrix4T(int axis, T angle) : UT_Matrix4T(1.0)
{
    // Writes just the four elements that differ from the identity, with the same signs as the
    // appended turns, so building from an axis and multiplying equals calling rotate.
    const T c = std::cos(angle), s = std::sin(angle);
    T* m = myM;
    switch (axis)
    {
    case 1:
        m[5] = c, m[6] = s, m[9] = -s, m[10] = c;
        break;
    case 2:
        m[0] = c, m[2] = -s, m[8] = s, m[10] = c;
        break;
    case 4:
        m[0] = c, m[1] = s, m[4] = -s, m[5] = c;
        break;
    default:
        // For an unknown axis code the 3x3 diagonal is cleared, which sends every direction to
        // zero. rotate treats such a code differently and leaves its matrix unchanged.
        m[0] = m[5] = m[10] = 0;
        break;
    }
}

// Appends a full component record: the outer pivot is opened, the five slots are walked in order,
// and the pivot is closed. Scale and rotation carry pivots and offsets of their own, handled in
// their steps.
template <typename T>
void UT_Matrix4T<T>::xform(const UT_TransformComponents<T>& c, T minScale)
{
    const PivotWrap<T> pivot(c.pivot, c.pivotRotate);
    // Formed before the walk so that sines and cosines are computed once. The angles in the record
    // are in degrees.
    const Turns<T> pre(c.preRotate), main(c.rotate), post(c.postRotate);
    pivot.begin(*this);
    for (int slot = 0; slot < 5; ++slot)
    {
        const int component = c.order(slot);
        if (component == UT_TransformOrder::TRANSLATE)
        {
            if (!allZero(c.translate))
                translate(c.translate);
        }
        else if (component == UT_TransformOrder::SCALE)
            appendRecordScale(*this, c, minScale);
        else if (rotationAxis(component) >= 0)
        {
            appendRecordRotation(*this, c, slot, pre, main, post);
            // The rotation step has just dealt with three slots from this one on, so the loop
            // moves past the other two. With translate, three rotations and scale, the step runs
            // at slot 1 and the walk resumes at slot 4.
            slot += 2;
        }
    }
    pivot.end(*this);
}

template <typename T>
void UT_Matrix4T<T>::xform(const UT_TransformOrder& order, T tx, T ty, T tz, T rx, T ry, T rz,
                           T sx, T sy, T sz, const UT_PivotFrame<T>& pivot, int invert)
{
    // Angles are in degrees. The shear parameter is kept out of template argument deduction, which
    // is what lets a bare nullptr be passed for the form without shear.
    appendComponents(*this, order, UT_Vector3T<T>(tx, ty, tz), UT_Vector3T<T>(rx, ry, rz),
                     UT_Vector3T<T>(sx, sy, sz), nullptr,
                     PivotWrap<T>(pivot.position, pivot.rotate), invert != 0);
}

template <typename T>
void UT_Matrix4T<T>::xform(const UT_TransformOrder& order, T tx, T ty, T tz, T rx, T ry, T rz,
                           T sx, T sy, T sz, T sxy, T sxz, T syz, const UT_PivotFrame<T>& pivot,
                           int invert)
{
    const UT_Vector3T<T> shear(sxy, sxz, syz);
    appendComponents(*this, order, UT_Vector3T<T>(tx, ty, tz), UT_Vector3T<T>(rx, ry, rz),
                     UT_Vector3T<T>(sx, sy, sz), &shear,
                     PivotWrap<T>(pivot.position, pivot.rotate), invert != 0);
}

// Takes the pivot as a point alone, so no frame rotation is applied around the components.
template <typename T>
void UT_Matrix4T<T>::xform(const UT_TransformOrder& order, T tx, T ty, T tz, T rx, T ry, T rz,
                           T sx, T sy, T sz, T px, T py, T pz, int invert)
{
    appendComponents(*this, order, UT_Vector3T<T>(tx, ty, tz), UT_Vector3T<T>(rx, ry, rz),
                     UT_Vector3T<T>(sx, sy, sz), nullptr,
                     PivotWrap<T>(UT_Vector3T<T>(px, py, pz)), invert != 0);
}

template <typename T>
void UT_Matrix4T<T>::xform(const UT_TransformOrder& order, T tx, T ty, T tz, T rx, T ry, T rz,
                           T sx, T sy, T sz, T sxy, T sxz, T syz, T px, T py, T pz, int invert)
{
    // Packed as (xy, xz, yz), the layout appendComponents reads when it inverts the shear.
    const UT_Vector3T<T> shear(sxy, sxz, syz);
    appendComponents(*this, order, UT_Vector3T<T>(tx, ty, tz), UT_Vector3T<T>(rx, ry, rz),
                     UT_Vector3T<T>(sx, sy, sz), &shear,
                     PivotWrap<T>(UT_Vector3T<T>(px, py, pz)), invert != 0);
}

// Appends part of a translate, rotate, scale sequence around a pivot point. The angles go to
// rotate and are thus in radians, unlike the xform overloads, which take degrees.
template <typename T>
void UT_Matrix4T<T>::xformPartial(const UT_TransformOrder& order, int mask, char anchor, T tx,
                                  T ty, T tz, T rx, T ry, T rz, T sx, T sy, T sz, T px, T py,
                                  T pz)
{
    const char* steps = thePartialSteps[order.trsOrder()];
    // Ends at 5 when the anchor letter is not among the steps; all of them then count as lying
    // before it.
    int anchorAt = 0;
    while (anchorAt < 5 && steps[anchorAt] != anchor)
        ++anchorAt;
    for (int k = 0; k < 5; ++k)
    {
        // Bit 1 covers the steps before the anchor, bit 2 the anchor and bit 4 those after. For
        // "pTRSP" with anchor 'R', mask 3 applies p, T and R and leaves out S and P.
        const int needed = k < anchorAt ? 1 : k == anchorAt ? 2 : 4;
        if (!(mask & needed))
            continue;
        switch (steps[k])
        {
        case 'p': translate(-px, -py, -pz); break;
        case 'T': translate(tx, ty, tz); break;
        case 'R': rotate(rx, ry, rz, order); break;
        case 'S': scale(sx, sy, sz); break;
        // The remaining letter, 'P', moves the pivot point back.
        default: translate(px, py, pz); break;
        }
    }
}

//-------------------------------------------------------------------------------------------
// Decomposition

template <typename T>
template <UT_RealElement V>
int UT_Matrix4T<T>::explode(const UT_TransformOrder& order, UT_Vector3T<V>& rotates,
                            UT_Vector3T<V>& scales, UT_Vector3T<V>& translates,
                            UT_Vector3T<V>* shears) const
{
    // The original block is kept beside the working copy, because factoring leaves just the
    // rotation in a while some translation cases need the full block.
    const UT_Matrix3T<T> block(*this);
    UT_Matrix3T<T> a = block;
    UT_Vector3T<T> s, h;
    // Scale before rotation means the block is S·H·R, a lower triangular factor on the left;
    // otherwise it is R·S·H with the factor on the right. Comparing with the X rotation decides
    // for all three, so the rotations are taken as lying on one side of the scale.
    if (order.position(UT_TransformOrder::SCALE) < order.position(UT_TransformOrder::ROTATE_X))
        a.lqScaleShear(s, &h);
    else
        a.qlScaleShear(s, &h);
    scales = UT_Vector3T<V>(s);
    if (shears)
        *shears = UT_Vector3T<V>(h);
    const int trs = order.trsOrder();
    // A failure is held back instead of returned at once. Scales and shears are already written by
    // then, and the orders that do not need a solve still deliver their translation.
    const bool failed = a.extractEulerRotation(rotates, order) != 0;

    const T r0 = myM[12], r1 = myM[13], r2 = myM[14];
    UT_Vector3T<T> t;
    // The translation is multiplied by whatever follows it. With rotation and scale both after it,
    // row 3 is t times the whole block; with rotation alone it is t·R; with scale alone it is
    // t·S·H; and when translation comes last, row 3 is t itself.
    switch (trs)
    {
    case UT_TransformOrder::TRS:
    case UT_TransformOrder::TSR:
    case UT_TransformOrder::STR:
        // "str" leaves t·R in row 3, R being the rotation the factoring left in a.
        if (failed || !solveTranslation(trs == UT_TransformOrder::STR ? a : block, r0, r1, r2, t))
        {
            translates.assign(0, 0, 0);
            return 1;
        }
        break;
    case UT_TransformOrder::RTS:
    {
        // Row 3 is t·L, L = S·H lower triangular: solved from its last column back.
        const T tz = r2 / s.z();
        // u is ty·sy, kept undivided because the x equation needs that product. With scales (2, 2,
        // 2), yz shear 1 and row 3 = (2, 6, 4): tz = 2, u = 6 - 4 = 2, ty = 1 and tx = 1.
        const T u = r1 - h.z() * (tz * s.z());
        const T ty = u / s.y();
        t.assign((r0 - h.y() * (tz * s.z()) - h.x() * u) / s.x(), ty, tz);
        break;
    }
    default:
        t.assign(r0, r1, r2);
        break;
    }
    translates = UT_Vector3T<V>(t);
    // The status reports the rotation. In the cases that need no solve, translates is filled in
    // even when this returns 1.
    return failed ? 1 : 0;
}

// Forms T(p)·M·T(-p) first, cancelling the T(-p) and T(p) that the pivot put around the
// components, and then explodes the remainder as if the pivot were at the origin.
template <typename T>
template <UT_RealElement V>
int UT_Matrix4T<T>::explode(const UT_TransformOrder& order, UT_Vector3T<V>& rotates,
                            UT_Vector3T<V>& scales, UT_Vector3T<V>& translates,
                            const UT_Vector3T<V>& pivot, UT_Vector3T<V>* shears) const
{
    const UT_Vector3T<T> p(pivot);
    UT_Matrix4T x(1.0);
    x.translate(p);
    x *= *this;
    x.translate(-p.x(), -p.y(), -p.z());
    return x.explode(order, rotates, scales, translates, shears);
}

// As the point form, but the pivot's rotation is taken off as well.
template <typename T>
template <UT_RealElement V>
int UT_Matrix4T<T>::explode(const UT_TransformOrder& order, UT_Vector3T<V>& rotates,
                            UT_Vector3T<V>& scales, UT_Vector3T<V>& translates,
                            const UT_PivotFrame<V>& pivot, UT_Vector3T<V>* shears) const
{
    return withoutPivotFrame(*this, pivot).explode(order, rotates, scales, translates, shears);
}

// The planar version, reading a single angle, two scales, one shear and two translations. When it
// returns 1, translates has not been written, whereas the 3D form sets it to zero if its solve
// fails.
template <typename T>
template <UT_RealElement V>
int UT_Matrix4T<T>::explode2D(const UT_TransformOrder& order, V& rotate, UT_Vector2T<V>& scales,
                              UT_Vector2T<V>& translates, V* shear) const
{
    const UT_Matrix3T<T> block(*this);
    UT_Matrix3T<T> a = block;
    UT_Vector2T<T> s;
    T h;
    if (order.position(UT_TransformOrder::SCALE) < order.position(UT_TransformOrder::ROTATE_X))
        a.lqScaleShear2D(s, &h);
    else
        a.qlScaleShear2D(s, &h);
    scales = UT_Vector2T<V>(s);
    if (shear)
        *shear = V(h);
    if (a.extractRotation2D(rotate) != 0)
        return 1;

    const T r0 = myM[12], r1 = myM[13];
    const int trs = order.trsOrder();
    switch (trs)
    {
    case UT_TransformOrder::TRS:
    case UT_TransformOrder::TSR:
    case UT_TransformOrder::STR:
    {
        UT_Vector3T<T> t;
        // Still solves the full 3x3 system, z element of row 3 included, and afterwards drops the
        // z component.
        if (!solveTranslation(trs == UT_TransformOrder::STR ? a : block, r0, r1, myM[14], t))
            return 1;
        translates = UT_Vector2T<V>(V(t.x()), V(t.y()));
        break;
    }
    case UT_TransformOrder::RTS:
    {
        // Row 3 is (tx·sx + ty·sy·h, ty·sy), so y is solved first and its share is taken out of x.
        const T ty = r1 / s.y();
        translates = UT_Vector2T<V>(V((r0 - h * s.y() * ty) / s.x()), V(ty));
        break;
    }
    default:
        translates = UT_Vector2T<V>(V(r0), V(r1));
        break;
    }
    return 0;
}

// Cancels a pivot point in the XY plane before exploding, with z left at 0.
template <typename T>
template <UT_RealElement V>
int UT_Matrix4T<T>::explode2D(const UT_TransformOrder& order, V& rotate, UT_Vector2T<V>& scales,
                              UT_Vector2T<V>& translates, const UT_Vector2T<V>& pivot,
                              V* shear) const
{
    const T px = T(pivot.x()), py = T(pivot.y());
    UT_Matrix4T x(1.0);
    x.translate(px, py, 0);
    x *= *this;
    x.translate(-px, -py, -T(0));
    return x.explode2D(order, rotate, scales, translates, shear);
}

// Builds a rotation from the images of the three axes, with translation and scale removed. One
// axis collapsed to zero can be made up for; with two or more gone the result is the identity.
template <typename T>
template <UT_RealElement V>
void UT_Matrix4T<T>::extractRotationMatrix3(UT_Matrix3T<V>& out) const
{
    // The images of the unit points less the image of the origin.
    const UT_Vector3T<T> o = UTvectorTimesMatrix(UT_Vector3T<T>(0, 0, 0), *this);
    UT_Vector3T<V> axes[3];
    for (int i = 0; i < 3; ++i)
    {
        const UT_Vector3T<T> e(i == 0, i == 1, i == 2);
        const UT_Vector3T<T> image = UTvectorTimesMatrix(e, *this);
        axes[i].assign(V(image.x()) - V(o.x()), V(image.y()) - V(o.y()),
                       V(image.z()) - V(o.z()));
        axes[i].normalize();
    }
    UT_Vector3T<V>&x = axes[0], &y = axes[1], &z = axes[2];
    const auto zero = [](const UT_Vector3T<V>& v) { return allZero(v); };
    // Recorded before x and y may be replaced; z itself is not rebuilt, since the final alignment
    // needs x and y alone.
    const bool zeroZ = zero(z);
    int missing = 0;
    if (zero(x))
    {
        // A lost x axis is the cross product of the other two. If one of those is zero as well,
        // the product is zero too, and the count of missing axes catches that below.
        x = UTcross(y, z);
        missing = 1;
    }
    if (zero(y))
    {
        y = UTcross(z, x);
        ++missing;
    }
    else
    {
        // Removes the part of y that lies along x, so that shear in the matrix does not reach the
        // result. x keeps its direction and y is the one that gives way.
        const V d = UTdot(x, y) / UTdot(x, x);
        y.assign(y.x() - x.x() * d, y.y() - x.y() * d, y.z() - x.z() * d);
        y.normalize();
    }
    if (zeroZ)
        ++missing;
    out = UT_Matrix3T<V>(1.0);
    // Also covers the case where x could not be rebuilt and the projection above divided by zero:
    // then x and z are both missing, and the values in y are not used.
    if (missing > 1)
        return;
    // The rotation is defined by carrying the X and Y unit axes onto x and y; the direction of Z
    // follows from them.
    UT_Vector3T<V> ex(1, 0, 0), ey(0, 1, 0);
    out.alignFrames(ex, ey, x, y, 0);
}

// Works on a copy of the 3x3 block and writes it back on success, so a false return leaves this
// matrix as it was. Row 3 and column 3 are kept in either case.
template <typename T>
bool UT_Matrix4T<T>::toClosestRotation(UT_Matrix3T<T>* stretch, bool stretchFirst,
                                       int maxIterations, T tolerance)
{
    UT_Matrix3T<T> a(*this);
    if (!a.toClosestRotation(stretch, stretchFirst, maxIterations, tolerance))
        return false;
    setBlock3(a);
    return true;
}

// Same contract as toClosestRotation: the block is replaced when the decomposition succeeds, and
// this matrix is unchanged when it returns false.
template <typename T>
bool UT_Matrix4T<T>::polarDecompose(UT_Matrix3T<T>* stretch, bool stretchFirst,
                                    int maxIterations, T tolerance)
{
    UT_Matrix3T<T> a(*this);
    if (!a.polarDecompose(stretch, stretchFirst, maxIterations, tolerance))
        return false;
    setBlock3(a);
    return true;
}

template <typename T>
void UT_Matrix4T<T>::setBlock3(const UT_Matrix3T<T>& a)
{
    for (unsigned i = 0; i < 3; ++i)
        for (unsigned j = 0; j < 3; ++j)
            myM[4 * i + j] = a(i, j);
}

//-------------------------------------------------------------------------------------------
// Comparisons and measures

template <typename T>
bool UT_Matrix4T<T>::isEqual(const UT_Matrix4T& b, T tol) const
{
    // A matrix equals itself even when it holds NaN. Compared with another object, NaN makes it
    // unequal, and so do matching infinities, whose difference is NaN.
    if (this == &b)
        return true;
    for (int k = 0; k < 16; ++k)
        if (!(std::abs(myM[k] - b.myM[k]) <= tol))
            return false;
    return true;
}

// An exact test without tolerance: negative zero passes for zero, while NaN or an element off by
// rounding fails.
template <typename T>
bool UT_Matrix4T<T>::isIdentity() const
{
    for (int k = 0; k < 16; ++k)
        if (!(myM[k] == theIdentity.myM[k]))
            return false;
    return true;
}

template <typename T>
bool UT_Matrix4T<T>::isZero() const
{
    for (int k = 0; k < 16; ++k)
        if (!(myM[k] == 0))
            return false;
    return true;
}

template <typename T>
T UT_Matrix4T<T>::dot(const UT_Matrix4T& b) const
{
    T s = myM[0] * b.myM[0];
    for (int k = 1; k < 16; ++k)
        s += myM[k] * b.myM[k];
    return s;
}

// Takes the full four-element rows, column 3 included. An index above 3 gives 0, and a negative
// argument becomes a large unsigned value that ends there as well.
template <typename T>
T UT_Matrix4T<T>::rowDot(unsigned i, unsigned j) const
{
    if (i > 3 || j > 3)
        return 0;
    const T* a = myM + 4 * i;
    const T* b = myM + 4 * j;
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
}

// The sum of the squared elements, without the square root.
template <typename T>
T UT_Matrix4T<T>::frobeniusNorm2() const
{
    return dot(*this);
}

// The largest column sum of magnitudes; normInf does the same over rows.
template <typename T>
T UT_Matrix4T<T>::norm1() const
{
    T best = 0;
    for (int c = 0; c < 4; ++c)
    {
        const T s =
            std::abs(myM[c]) + std::abs(myM[4 + c]) + std::abs(myM[8 + c]) + std::abs(myM[12 + c]);
        // The first column is taken unconditionally, so a NaN there stays to the end. A NaN sum in
        // a later column fails the comparison and is passed over.
        if (c == 0 || s > best)
            best = s;
    }
    return best;
}

template <typename T>
T UT_Matrix4T<T>::normInf() const
{
    T best = 0;
    for (int r = 0; r < 4; ++r)
    {
        const T* row = myM + 4 * r;
        const T s = std::abs(row[0]) + std::abs(row[1]) + std::abs(row[2]) + std::abs(row[3]);
        if (r == 0 || s > best)
            best = s;
    }
    return best;
}

// Starts from the first element with the same effect: a NaN in that place is returned, one
// elsewhere is ignored. solveCramer uses this value to scale its singular test.
template <typename T>
T UT_Matrix4T<T>::normMax() const
{
    T best = std::abs(myM[0]);
    for (int k = 1; k < 16; ++k)
        if (std::abs(myM[k]) > best)
            best = std::abs(myM[k]);
    return best;
}

template <typename T>
T UT_Matrix4T<T>::determinant() const
{
    // Along row 0; the minors of rows 1-3 along row 1, over the 2x2 minors of rows 2 and 3.
    const T* a = myM + 4;
    const T* b = myM + 8;
    const T* d = myM + 12;
    const auto m2 = [b, d](int p, int q) { return b[p] * d[q] - b[q] * d[p]; };
    const T m01 = m2(0, 1), m02 = m2(0, 2), m03 = m2(0, 3);
    const T m12 = m2(1, 2), m13 = m2(1, 3), m23 = m2(2, 3);
    const T c0 = a[1] * m23 - a[2] * m13 + a[3] * m12;
    const T c1 = a[0] * m23 - a[2] * m03 + a[3] * m02;
    const T c2 = a[0] * m13 - a[1] * m03 + a[3] * m01;
    const T c3 = a[0] * m12 - a[1] * m02 + a[2] * m01;
    // Negates and adds in the same way as determinantFromMinors, so that both give the same value
    // to the last bit.
    return myM[0] * c0 + myM[1] * -c1 + myM[2] * c2 + myM[3] * -c3;
}

// Covers the upper left 3x3 block alone, so translation has no part in it. Its sign tells whether
// the block mirrors.
template <typename T>
T UT_Matrix4T<T>::determinant3() const
{
    const T* m = myM;
    return m[0] * (m[5] * m[10] - m[6] * m[9]) - m[1] * (m[4] * m[10] - m[6] * m[8]) +
           m[2] * (m[4] * m[9] - m[5] * m[8]);
}

// Returns 0 for an index outside 0 to 3. For (1, 2) the minor is taken over rows 0, 2, 3 and
// columns 0, 1, 3 and negated, since 1 + 2 is odd.
template <typename T>
T UT_Matrix4T<T>::cofactor(int r, int c) const
{
    if (r < 0 || r > 3 || c < 0 || c > 3)
        return 0;
    int rows[3], columns[3];
    complementIndices(r, rows);
    complementIndices(c, columns);
    const T m = minor3(myM, rows[0], rows[1], rows[2], columns[0], columns[1], columns[2]);
    return (r + c) & 1 ? -m : m;
}

// Writes the three other indices in ascending order, which the sign rule of cofactor depends on.
// For an i outside 0 to 3, out is left unwritten, so callers check the range first.
template <typename T>
void UT_Matrix4T<T>::complementIndices(int i, int out[3])
{
    if (i < 0 || i > 3)
        return;
    for (int k = 0, n = 0; k < 4; ++k)
        if (k != i)
            out[n++] = k;
}

//-------------------------------------------------------------------------------------------
// Inversion and solves

template <typename T>
int UT_Matrix4T<T>::invert(UT_Matrix4T& target) const
{
    // All minors are computed before anything is stored, which is why target may be this very
    // matrix, as in the in-place form below.
    const Minors<T> mm = minorsOf(myM);
    // The bound is absolute, not relative to the size of the elements: an affine matrix with
    // scales of 0.004 has determinant 6.4e-8 and is refused, though it has an inverse. target is
    // untouched on this path. The pivoted inverses accept such a matrix.
    if (std::abs(mm.det) < T(0x1p-23))
        return 1;
    T r;
    if constexpr (std::is_same_v<T, float>)
        r = float(1.0 / double(mm.det));
    else
        r = 1 / mm.det;
    // Element (i, j) is cofactor (j, i) times r, the sign (-1)^(i+j) folded into r.
    using R = Row<T>;
    // The signs alternate along a row and start with minus in odd rows. minors[c] becomes row c of
    // the result with its lanes running over the rows of the source, so the transpose of the
    // cofactor matrix is already built in.
    const R even = R::set(r, -r, r, -r), odd = R::set(-r, r, -r, r);
    (mm.minors[0] * even).store(target.myM);
    (mm.minors[1] * odd).store(target.myM + 4);
    (mm.minors[2] * even).store(target.myM + 8);
    (mm.minors[3] * odd).store(target.myM + 12);
    return 0;
}

template <typename T>
int UT_Matrix4T<T>::invert()
{
    return invert(*this);
}

// Works in place and accepts a pivot when it is larger than tol. After a return of 1 the matrix
// holds an unfinished elimination, so a caller that needs the original must keep a copy.
template <typename T>
int UT_Matrix4T<T>::invertPivoted(T tol)
{
    return gaussJordan(myM, tol);
}

// The elimination runs inside target, so this matrix survives a failure as long as target is
// another object.
template <typename T>
int UT_Matrix4T<T>::invertPivoted(UT_Matrix4T& target) const
{
    target = *this;
    return gaussJordan(target.myM, T(0));
}

// Eliminates in double to lessen rounding for float elements. The result is copied back even when
// 1 is returned, in which case it is the unfinished state.
template <typename T>
int UT_Matrix4T<T>::invertPivotedDouble()
{
    double m[16];
    for (int k = 0; k < 16; ++k)
        m[k] = myM[k];
    const int result = gaussJordan(m, 0.0);
    for (int k = 0; k < 16; ++k)
        myM[k] = T(m[k]);
    return result;
}

template <typename T>
int UT_Matrix4T<T>::invertPivotedDouble(UT_Matrix4T& target) const
{
    target = *this;
    return target.invertPivotedDouble();
}

// Solves x·M = b with b and x as row vectors. x must not be b itself, and it keeps its old value
// when 1 is returned for a singular matrix.
template <typename T>
template <typename U, typename V>
int UT_Matrix4T<T>::solve(const UT_Vector4T<U>& b, UT_Vector4T<V>& x) const
{
    return solveCramer(*this, b, x, true);
}

// Solves M·x = b with b and x as columns, under the same conditions as solve.
template <typename T>
template <typename U, typename V>
int UT_Matrix4T<T>::solveTransposed(const UT_Vector4T<U>& b, UT_Vector4T<V>& x) const
{
    return solveCramer(*this, b, x, false);
}

//-------------------------------------------------------------------------------------------
// Projections and the rank-one update

template <typename T>
void UT_Matrix4T<T>::orthographic(double zoom, double width, double aspect, double pixelAspect,
                                  double near, double far, double windowX0, double windowX1,
                                  double windowY0, double windowY1)
{
    // The two aspect values matter just through their product, the ratio of width to height of the
    // window.
    setOrthographic(*this, zoom, width, aspect * pixelAspect, near, far, windowX0, windowX1,
                    windowY0, windowY1);
}

// The constraint limits this overload, whose aspect ratio comes already multiplied out, to float
// matrices; the instantiation for double leaves it out.
template <typename T>
void UT_Matrix4T<T>::orthographic(double zoom, double width, double aspectRatio, double near,
                                  double far, double windowX0, double windowX1, double windowY0,
                                  double windowY1) requires std::is_same_v<T, float>
{
    setOrthographic(*this, zoom, width, aspectRatio, near, far, windowX0, windowX1, windowY0,
                    windowY1);
}

// Like the orthographic form but without a width, with the window taken at unit distance. For zoom
// 1, aspect 1 and a full window, myM[0] is 2, so the point x = 0.5, z = -1 gets x = 1 and w = 1
// and lands on the window's edge.
template <typename T>
void UT_Matrix4T<T>::perspective(double zoom, double aspect, double pixelAspect, double near,
                                 double far, double windowX0, double windowX1, double windowY0,
                                 double windowY1)
{
    const ProjectionFrame f = projectionFrame(0.5 * safeReciprocal(zoom), aspect * pixelAspect,
                                              near, far, windowX0, windowX1, windowY0, windowY1);
    zero();
    myM[0] = T(2 * f.x);
    myM[5] = T(2 * f.y);
    // The offset of the window's centre sits in row 2, where it is multiplied by z and survives
    // the division by w. In the orthographic form it sits in row 3 instead.
    myM[8] = T((f.xMin + f.xMax) * f.x);
    myM[9] = T((f.yMin + f.yMax) * f.y);
    myM[10] = T(f.z);
    // Makes w equal to -z. The element below it, (3, 3), stays 0 from the clearing above, so w
    // depends on depth alone.
    myM[11] = -1;
    myM[14] = T(-near * f.z);
}

// Adds s·a_i·b_j to element (i, j), a being the column factor and b the row factor. With s = 2,
// a_1 = 3 and b_2 = 4, element (1, 2) grows by 24.
template <typename T>
template <typename V>
void UT_Matrix4T<T>::outerProductUpdate(T s, const UT_Vector4T<V>& a, const UT_Vector4T<V>& b)
{
    static_assert(UT_RealElement<V>, "the update takes float or double vectors");
    using C = UT_MixedElement<T, V>;
    for (unsigned i = 0; i < 4; ++i)
    {
        // Rounded to T before it meets b, so the second product starts from a T value even when
        // the mixed type C is wider.
        const T sa = T(C(s) * C(a(i)));
        T* row = myM + 4 * i;
        for (unsigned j = 0; j < 4; ++j)
            row[j] = T(C(row[j]) + C(sa) * C(b(j)));
    }
}

//-------------------------------------------------------------------------------------------
// Text

template <typename T>
void UT_Matrix4T<T>::writeValues(std::ostream& os) const
{
    UT_MatrixForms::writeTextValues(os, myM, 16);
}

template <typename T>
void UT_Matrix4T<T>::dump(const char* name) const
{
    // Assembled first and written at once, so that other output does not cut into it. A "%g"
    // is at most 13 characters ("-1.79769e+308"), so the text always fits.
    char text[320];
    // n is the length written so far and the place the next piece starts. At its longest the text
    // takes 1 + 13 + 15·14 + 3 + 2 characters and a terminator, 230 of the 320 available.
    int n = std::snprintf(text, sizeof text, "[%g", double(myM[0]));
    for (int r = 0; r < 4; ++r)
    {
        // The blank goes in front of the comma that starts the next row, so rows are separated by
        // " ,".
        if (r > 0)
            text[n++] = ' ';
        for (int c = r == 0 ? 1 : 0; c < 4; ++c)
            n += std::snprintf(text + n, sizeof text - size_t(n), ",%g", double(myM[4 * r + c]));
    }
    std::snprintf(text + n, sizeof text - size_t(n), "]\n");
    // A null or empty name prints the matrix alone.
    if (name && *name)
        std::fprintf(stderr, "%s %s", name, text);
    else
        std::fputs(text, stderr);
}

//-------------------------------------------------------------------------------------------
// Instance transforms

namespace
{
/// orient counts when its squared length lies outside ±1e-5 (the float constant; NaN counts).
template <typename V>
bool usableOrient(const UT_QuaternionT<V>* q)
{
    if (!q)
        return false;
    const V sum = q->x() * q->x() + q->y() * q->y() + q->z() * q->z() + q->w() * q->w();
    // The bound applies to the squared length, so a quaternion shorter than about 0.003 counts as
    // unset. The float constant is widened for double input, which gives both types the same
    // cutoff.
    const V e = V(1e-5f);
    return !(sum >= -e && sum <= e);
}

/// M := the 3x3 block a with column 3 = (0, 0, 0, 1) and row 3 = (x, y, z, 1).
template <typename T>
void setAffine(UT_Matrix4T<T>& m, const UT_Matrix3T<T>& a, T x, T y, T z)
{
    m = UT_Matrix4T<T>(a(0, 0), a(0, 1), a(0, 2), 0, a(1, 0), a(1, 1), a(1, 2), 0, a(2, 0),
                       a(2, 1), a(2, 2), 0, x, y, z, 1);
}
} // namespace

// Builds T(-pivot)·S·R·T(P + trans) from point attributes. P, N and u are required, while the
// pointers may be null to leave their part out. They are kept out of deduction, so V comes from P
// and N and a bare nullptr is accepted.
template <typename T>
template <UT_RealElement V>
void UT_Matrix4T<T>::instance(const UT_Vector3T<V>& P, const UT_Vector3T<V>& N, T u,
                              const std::type_identity_t<UT_Vector3T<V>>* scale,
                              const std::type_identity_t<UT_Vector3T<V>>* up,
                              const std::type_identity_t<UT_QuaternionT<V>>* rot,
                              const std::type_identity_t<UT_Vector3T<V>>* trans,
                              const std::type_identity_t<UT_QuaternionT<V>>* orient,
                              const std::type_identity_t<UT_Vector3T<V>>* pivot)
{
    UT_Matrix3T<T> a;
    // A usable orient takes the place of N and up, which are not read on this path; otherwise the
    // 3x3 form derives the block from them.
    if (usableOrient(orient))
    {
        orient->rotationMatrix3(a);
        if (rot)
        {
            UT_Matrix3T<T> r;
            rot->rotationMatrix3(r);
            // Appended after orient, so rot turns the already oriented instance.
            a *= r;
        }
        for (int i = 0; i < 3; ++i)
        {
            // Multiplying whole rows puts the scale before the rotation: the instance is scaled
            // along its own axes and then turned.
            const T k = scale ? u * T((*scale)(i)) : u;
            for (int j = 0; j < 3; ++j)
                a(i, j) *= k;
        }
    }
    else
        a.instance(N, u, scale, up, rot);
    T t[3];
    for (int i = 0; i < 3; ++i)
        t[i] = trans ? T(P(i)) + T((*trans)(i)) : T(P(i));
    setAffine(*this, a, t[0], t[1], t[2]);
    // Prepended, so the pivot is subtracted in the instance's own space before scaling and
    // rotation, and the pivot point lands on P plus trans.
    if (pivot)
        pretranslate(-T(pivot->x()), -T(pivot->y()), -T(pivot->z()));
}

// Builds the inverse from its parts, T(-(P + trans))·R⁻¹·S⁻¹·T(pivot), instead of inverting the
// finished matrix. It takes the same arguments as instance and must be kept in step with it.
template <typename T>
template <UT_RealElement V>
void UT_Matrix4T<T>::instanceInverse(const UT_Vector3T<V>& P, const UT_Vector3T<V>& N, T u,
                                     const std::type_identity_t<UT_Vector3T<V>>* scale,
                                     const std::type_identity_t<UT_Vector3T<V>>* up,
                                     const std::type_identity_t<UT_QuaternionT<V>>* rot,
                                     const std::type_identity_t<UT_Vector3T<V>>* trans,
                                     const std::type_identity_t<UT_QuaternionT<V>>* orient,
                                     const std::type_identity_t<UT_Vector3T<V>>* pivot)
{
    UT_Matrix3T<T> b;
    if (usableOrient(orient))
    {
        orient->inverseRotationMatrix3(b);
        if (rot)
        {
            UT_Matrix3T<T> r;
            rot->inverseRotationMatrix3(r);
            // Inverting orient followed by rot reverses the order, so the inverse of rot goes on
            // the left.
            b = r * b;
        }
        for (int j = 0; j < 3; ++j)
        {
            // The scale stood on the left in the forward matrix and stands on the right here, so
            // its reciprocals multiply columns, not rows.
            const T k = T(1) / (scale ? u * T((*scale)(j)) : u);
            for (int i = 0; i < 3; ++i)
                b(i, j) *= k;
        }
    }
    else
        b.instanceInverse(N, u, scale, up, rot);
    // Placing the pivot in row 3 appends its translation, the counterpart of subtracting it first
    // in instance.
    if (pivot)
        setAffine(*this, b, T(pivot->x()), T(pivot->y()), T(pivot->z()));
    else
        setAffine(*this, b, T(0), T(0), T(0));
    T t[3];
    for (int i = 0; i < 3; ++i)
        t[i] = trans ? T(P(i)) + T((*trans)(i)) : T(P(i));
    // Prepended so that the position is removed before the inverse block acts. The sum is formed
    // just as in instance, which keeps the two consistent.
    pretranslate(-t[0], -t[1], -t[2]);
}

// Has the 3x3 class build the directional scale, wraps it as an affine matrix without translation
// and appends it, so existing translation is scaled as well.
template <typename T>
template <UT_RealElement V>
void UT_Matrix4T<T>::scaleAlong(UT_Vector3T<V>& d, T s, bool normalize)
{
    UT_Matrix3T<T> a(1.0);
    a.scaleAlong(d, s, normalize);
    UT_Matrix4T k;
    setAffine(k, a, T(0), T(0), T(0));
    *this *= k;
}

//-------------------------------------------------------------------------------------------
// Matrix functions

template <typename T>
UT_Matrix4T<T>& UT_Matrix4T<T>::exp(int q)
{
    // The matrix is halved s times until its norm is below 1, where the approximation is accurate.
    // A norm of 3 gives floor(1.58) + 1 = 2, so a is the matrix divided by 4 with norm 0.75; a
    // norm of 0.3 needs no halving.
    const T n = frobeniusNorm();
    // floor(log2 n) + 1, at least 0; a zero, infinite or NaN norm stays within int.
    const double e = std::floor(double(std::log(n)) / std::log(2.0)) + 1;
    const int s = e > 0 ? int(std::min(e, 2100.0)) : 0;
    const UT_Matrix4T a = std::ldexp(1.0, -s) * *this;
    const UT_Matrix4T& id = getIdentityMatrix();
    UT_Matrix4T x = id, num = id, den = id;
    T c = 1;
    for (int k = 1; k <= q; ++k)
    {
        // Computes exp as a quotient of two polynomials of degree q, the Padé form. This is the
        // recurrence for their shared coefficients: for q = 2 it gives 1/2 and then 1/12. With q
        // below 1 the loop does not run and the result is the identity.
        c = c * T(q - k + 1) / T(k * (2 * q - k + 1));
        x.leftMult(a);
        num += double(c) * x;
        // The denominator has the same terms with the odd powers negated, as it is the numerator
        // taken at -a.
        den += double(k & 1 ? -c : c) * x;
    }
    den.invertPivoted(T(0));
    // Both factors are polynomials in a and commute, so the side the inverse stands on does not
    // matter mathematically.
    UT_Matrix4T r = den * num;
    // Squaring s times undoes the halving, since exp(M) = exp(M / 2^s)^(2^s). The right factor is
    // a copy, so it stays fixed while r is overwritten.
    for (int k = 0; k < s; ++k)
        r *= UT_Matrix4T(r);
    *this = r;
    return *this;
}

// Takes square roots until the matrix is close to the identity, sums the logarithm series there
// and scales the sum back up. maxIterations bounds the roots, the series terms and the steps
// within each root. On an exception this matrix is unchanged, as the work is done on copies.
template <typename T>
UT_Matrix4T<T>& UT_Matrix4T<T>::log(T tolerance, int maxIterations)
{
    const UT_Matrix4T& id = getIdentityMatrix();
    UT_Matrix4T z = *this;
    for (int i = 0; i < maxIterations; ++i)
    {
        // Within this distance of the identity the powers of w at least halve in norm from one to
        // the next, so the series converges quickly.
        if ((z - id).frobeniusNorm() <= T(0.5))
        {
            const UT_Matrix4T w = id - z;
            UT_Matrix4T p = w, sum = w;
            // With z = I - w, log z = -(w + w²/2 + w³/3 + ...). p carries the bare power and term
            // the divided one, so the division does not build up in p.
            for (int j = 2; j <= maxIterations; ++j)
            {
                // The test looks at the last power already added. i roots have been taken by now,
                // and a root halves the logarithm, so the sum is multiplied by 2^i: after two
                // roots, by 4.
                if (p.frobeniusNorm() <= tolerance)
                {
                    *this = -std::ldexp(1.0, i) * sum;
                    return *this;
                }
                p *= w;
                UT_Matrix4T term = p;
                term *= T(1) / T(j);
                sum += term;
            }
            throw theConvergenceFailure;
        }
        // Replaces z by its square root. If that does not converge, its exception passes through
        // to the caller of log.
        z.sqrt(tolerance, maxIterations);
    }
    throw theConvergenceFailure;
}

// A coupled iteration in which y tends to the square root and z to its inverse. In the scalar case
// a = 4, y runs 4, 2.5, 2.05 towards 2 while z runs 1, 0.625 towards 0.5. This matrix is written
// on convergence alone, so an exception leaves it as it was.
template <typename T>
UT_Matrix4T<T>& UT_Matrix4T<T>::sqrt(T tolerance, int maxIterations)
{
    const UT_Matrix4T a = *this;
    UT_Matrix4T y = a, z = getIdentityMatrix();
    for (int i = 0; i < maxIterations; ++i)
    {
        // The tolerance is absolute, measured on the elements of y² - a, so matrices with large
        // elements need a larger one.
        if ((y * y - a).frobeniusNorm() <= tolerance)
        {
            *this = y;
            return *this;
        }
        // Both inverses are taken from the old pair before either matrix is updated; using the new
        // y to update z would be a different iteration.
        UT_Matrix4T yInverse = y, zInverse = z;
        yInverse.invertPivoted(T(0));
        zInverse.invertPivoted(T(0));
        y += zInverse;
        z += yInverse;
        y = 0.5 * y;
        z = 0.5 * z;
    }
    throw theConvergenceFailure;
}

size_t UTbraceFormatValue(char* buffer, size_t size, const UT_Matrix4T<float>& m)
{
    return formatMatrix(buffer, size, m);
}

size_t UTbraceFormatValue(char* buffer, size_t size, const UT_Matrix4T<double>& m)
{
    return formatMatrix(buffer, size, m);
}

// Instantiates the ordinary members for the two element types. Member templates are not included
// in a class instantiation, so the lists below name them one by one.
template class UT_Matrix4T<float>;
template class UT_Matrix4T<double>;

// The element types of b and x are independent of each other and of the matrix, hence eight lines
// for float and double. A combination left out here compiles for its callers and then fails to
// link.
#define UT_MATRIX4_VECTOR_FORMS(T, U, V)                                                           \
    template int UT_Matrix4T<T>::solve(const UT_Vector4T<U>&, UT_Vector4T<V>&) const;              \
    template int UT_Matrix4T<T>::solveTransposed(const UT_Vector4T<U>&, UT_Vector4T<V>&) const
UT_MATRIX4_VECTOR_FORMS(float, float, float);
UT_MATRIX4_VECTOR_FORMS(float, float, double);
UT_MATRIX4_VECTOR_FORMS(float, double, float);
UT_MATRIX4_VECTOR_FORMS(float, double, double);
UT_MATRIX4_VECTOR_FORMS(double, float, float);
UT_MATRIX4_VECTOR_FORMS(double, float, double);
UT_MATRIX4_VECTOR_FORMS(double, double, float);
UT_MATRIX4_VECTOR_FORMS(double, double, double);
#undef UT_MATRIX4_VECTOR_FORMS

// The second parameter is the element type of the vectors. They are taken by non-const reference
// and may be normalized in place, so a conversion at the call could not stand in for a missing
// combination.
#define UT_MATRIX4_AXIS_FORMS(T, V)                                                                \
    template UT_Matrix4T<T> UT_Matrix4T<T>::rotationMatrix(UT_Vector3T<V>&, T, int);               \
    template void UT_Matrix4T<T>::rotate(UT_Vector3T<V>&, T, int);                                 \
    template void UT_Matrix4T<T>::prerotate(UT_Vector3T<V>&, T, int);                              \
    template void UT_Matrix4T<T>::orient(UT_Vector3T<V>&, UT_Vector3T<V>&, UT_Vector3T<V>&,        \
                                         UT_Vector3T<V>&, int)
UT_MATRIX4_AXIS_FORMS(float, float);
UT_MATRIX4_AXIS_FORMS(float, double);
UT_MATRIX4_AXIS_FORMS(double, float);
UT_MATRIX4_AXIS_FORMS(double, double);
#undef UT_MATRIX4_AXIS_FORMS

// Explode results can be asked for in either precision whatever the matrix holds; the factoring
// runs in the matrix's own type and is converted on output.
#define UT_MATRIX4_DECOMPOSITION_FORMS(T, V)                                                       \
    template int UT_Matrix4T<T>::explode(const UT_TransformOrder&, UT_Vector3T<V>&,                \
                                         UT_Vector3T<V>&, UT_Vector3T<V>&, UT_Vector3T<V>*) const; \
    template int UT_Matrix4T<T>::explode(const UT_TransformOrder&, UT_Vector3T<V>&,                \
                                         UT_Vector3T<V>&, UT_Vector3T<V>&, const UT_Vector3T<V>&,  \
                                         UT_Vector3T<V>*) const;                                   \
    template int UT_Matrix4T<T>::explode(const UT_TransformOrder&, UT_Vector3T<V>&,                \
                                         UT_Vector3T<V>&, UT_Vector3T<V>&,                         \
                                         const UT_PivotFrame<V>&, UT_Vector3T<V>*) const;          \
    template int UT_Matrix4T<T>::explode2D(const UT_TransformOrder&, V&, UT_Vector2T<V>&,          \
                                           UT_Vector2T<V>&, V*) const;                             \
    template int UT_Matrix4T<T>::explode2D(const UT_TransformOrder&, V&, UT_Vector2T<V>&,          \
                                           UT_Vector2T<V>&, const UT_Vector2T<V>&, V*) const;      \
    template void UT_Matrix4T<T>::extractRotationMatrix3(UT_Matrix3T<V>&) const
UT_MATRIX4_DECOMPOSITION_FORMS(float, float);
UT_MATRIX4_DECOMPOSITION_FORMS(float, double);
UT_MATRIX4_DECOMPOSITION_FORMS(double, float);
UT_MATRIX4_DECOMPOSITION_FORMS(double, double);
#undef UT_MATRIX4_DECOMPOSITION_FORMS

// Both vectors share one element type here, unlike the solves, so four instantiations cover float
// and double.
template void UT_Matrix4T<float>::outerProductUpdate(float, const UT_Vector4T<float>&,
                                                     const UT_Vector4T<float>&);
template void UT_Matrix4T<float>::outerProductUpdate(float, const UT_Vector4T<double>&,
                                                     const UT_Vector4T<double>&);
template void UT_Matrix4T<double>::outerProductUpdate(double, const UT_Vector4T<float>&,
                                                      const UT_Vector4T<float>&);
template void UT_Matrix4T<double>::outerProductUpdate(double, const UT_Vector4T<double>&,
                                                      const UT_Vector4T<double>&);

// The pointer parameters are spelled plainly because the type_identity_t used in the definitions
// names the same types. A changed signature there has to be repeated here.
#define UT_MATRIX4_INSTANCE_FORMS(T, V)                                                            \
    template void UT_Matrix4T<T>::instance(const UT_Vector3T<V>&, const UT_Vector3T<V>&, T,        \
                                           const UT_Vector3T<V>*, const UT_Vector3T<V>*,           \
                                           const UT_QuaternionT<V>*, const UT_Vector3T<V>*,        \
                                           const UT_QuaternionT<V>*, const UT_Vector3T<V>*);       \
    template void UT_Matrix4T<T>::instanceInverse(                                                 \
        const UT_Vector3T<V>&, const UT_Vector3T<V>&, T, const UT_Vector3T<V>*,                    \
        const UT_Vector3T<V>*, const UT_QuaternionT<V>*, const UT_Vector3T<V>*,                    \
        const UT_QuaternionT<V>*, const UT_Vector3T<V>*);                                          \
    template void UT_Matrix4T<T>::scaleAlong(UT_Vector3T<V>&, T, bool)
UT_MATRIX4_INSTANCE_FORMS(float, float);
UT_MATRIX4_INSTANCE_FORMS(float, double);
UT_MATRIX4_INSTANCE_FORMS(double, float);
UT_MATRIX4_INSTANCE_FORMS(double, double);
#undef UT_MATRIX4_INSTANCE_FORMS
