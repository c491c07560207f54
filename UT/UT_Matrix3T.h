/// UT_Matrix3T: the 3x3 matrix over float or double, the linear part (rotation, scale, shear)
/// of a 3D transform.
///
/// Nine elements stored row by row and nothing else: element (i, j) is element 3i + j. Vectors
/// are rows and are transformed as v' = v·M, so row i is the image of axis i and in A·B the
/// transform A acts first. The elementary rotations are
///     Rx(a) = rows (1, 0, 0), (0, cos a, sin a), (0, -sin a, cos a)
///     Ry(b) = rows (cos b, 0, -sin b), (0, 1, 0), (sin b, 0, cos b)
///     Rz(c) = rows (cos c, sin c, 0), (-sin c, cos c, 0), (0, 0, 1)
///
///     UT_Matrix3T<double> m(2.0);                  // 2·I
///     UT_Matrix3T<double> inverse;
///     if (UT_Matrix3T<double>::invertCofactors(inverse, m, 0) == 0) ...   // 0.5·I
///
/// Besides the arithmetic, inverse and solves it turns by elementary and axis-angle rotations
/// and takes a transform's linear part apart: scale and shear by rows (`lqScaleShear`) or by
/// reflections (`qlScaleShear`), orthonormalisation, Euler angles for any rotation order. It
/// diagonalises symmetric matrices by Jacobi rotations, splits a matrix into rotation and
/// stretch (`polarDecompose`, `toClosestRotation`) or into its singular values (`svd`), finds
/// the eigenvalues of any matrix from its characteristic cubic, and inverts by cofactors, by
/// Gauss-Jordan elimination or, for a rank-deficient matrix, into the pseudo-inverse:
///
///     UT_Matrix3T<double> u, s, v;
///     m.svd(u, s, v, 1e-6);                    // m = u·s·vᵀ, s(0, 0) >= s(1, 1) >= s(2, 2)
///     UT_Matrix3T<double> r = m;
///     r.toClosestRotation(nullptr, true, 64, 0x1p-23);   // m = S·r, r a rotation
///
/// Arithmetic stays in the matrix's element type, except that a double scalar with a float
/// matrix is applied in double and rounded once per element. Nothing checks its arguments;
/// only the inversions, solves and the polar decomposition report failure, through a status
/// of 1 or false. The default constructor leaves the elements uninitialised.
#pragma once

#include "UT_Matrix4T.h"
#include "UT_MatrixForms.h"
#include "UT_SymmetricMatrix3T.h"
#include "UT_Vector3T.h"
#include "UT_VectorForms.h"
#include "UT_VectorTypes.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>

class UT_TransformOrder;
template <UT_QuaternionElement T>
class UT_QuaternionT;

template <typename T>
class UT_Matrix3T
{
    static_assert(UT_RealElement<T>, "3x3 matrices exist for float and double");

public:
    using value_type = T;

    UT_Matrix3T() = default;
    /// s on the diagonal, 0 elsewhere (a double s is rounded for a float matrix).
    explicit constexpr UT_Matrix3T(double s) : myM{T(s), 0, 0, 0, T(s), 0, 0, 0, T(s)} {}
    /// The nine elements in row-major order.
    constexpr UT_Matrix3T(T m00, T m01, T m02, T m10, T m11, T m12, T m20, T m21, T m22)
        : myM{m00, m01, m02, m10, m11, m12, m20, m21, m22}
    {
    }
    /// The upper-left 3x3 block of a 4x4 matrix of either element type, converted to T.
    template <typename S>
    explicit constexpr UT_Matrix3T(const UT_Matrix4T<S>& m)
        : myM{T(m(0, 0)), T(m(0, 1)), T(m(0, 2)), T(m(1, 0)), T(m(1, 1)),
              T(m(1, 2)), T(m(2, 0)), T(m(2, 1)), T(m(2, 2))}
    {
    }

    UT_Matrix3T& operator=(double s) { return *this = UT_Matrix3T(s); }
    template <typename S>
    UT_Matrix3T& operator=(const UT_Matrix4T<S>& m)
    {
        return *this = UT_Matrix3T(m);
    }

    /// Row i as three contiguous, writable elements; unchecked (0-2).
    T* operator[](unsigned i) { return myM + 3 * i; }
    constexpr const T* operator[](unsigned i) const { return myM + 3 * i; }
    /// Element (i, j); unchecked (0-2).
    T& operator()(unsigned i, unsigned j) { return myM[3 * i + j]; }
    constexpr T operator()(unsigned i, unsigned j) const { return myM[3 * i + j]; }
    /// Element (0, 0); the nine elements follow contiguously.
    T* data() { return myM; }
    constexpr const T* data() const { return myM; }

    /// True for the same object without reading it; otherwise when all nine pairs compare
    /// equal as floating-point values (+0 equals -0, NaN equals nothing).
    bool operator==(const UT_Matrix3T& b) const
    {
        if (this == &b)
            return true;
        for (int k = 0; k < 9; ++k)
            if (!(myM[k] == b.myM[k]))
                return false;
        return true;
    }
    bool operator!=(const UT_Matrix3T& b) const { return !(*this == b); }

    /// M = M·N from the values both hold before the call, so N may be M itself.
    UT_Matrix3T& operator*=(const UT_Matrix3T& n);
    UT_Matrix3T& operator*=(T s)
    {
        for (int k = 0; k < 9; ++k)
            myM[k] *= s;
        return *this;
    }
    UT_Matrix3T& operator+=(const UT_Matrix3T& n)
    {
        for (int k = 0; k < 9; ++k)
            myM[k] += n.myM[k];
        return *this;
    }
    UT_Matrix3T& operator-=(const UT_Matrix3T& n)
    {
        for (int k = 0; k < 9; ++k)
            myM[k] -= n.myM[k];
        return *this;
    }
    /// Every element times 1/s, the reciprocal formed once.
    UT_Matrix3T& operator/=(T s) { return *this *= T(1) / s; }

    /// A new matrix with the sign bit of every element flipped (zeros and NaN included).
    UT_Matrix3T operator-() const
    {
        UT_Matrix3T r;
        for (int k = 0; k < 9; ++k)
            r.myM[k] = -myM[k];
        return r;
    }

    /// M = M + s·N, element by element.
    UT_Matrix3T& addScaled(T s, const UT_Matrix3T& n)
    {
        for (int k = 0; k < 9; ++k)
            myM[k] += s * n.myM[k];
        return *this;
    }

    /// The symmetric matrix (M + Mᵀ)/2, the off-diagonal sums times 0.5.
    UT_SymmetricMatrix3T<T> symmetricPart() const;

    /// diag(-1, 1, -1), the half turn about Y, with the zeros as scaling columns 0 and 2 of the
    /// identity by -1 leaves them: (0, 1) and (2, 1) are +0, (0, 2), (1, 0), (1, 2), (2, 0) -0.
    void setHalfTurnY();

    /// 0 when M is orthonormal (a rotation or a reflection) within 0.001 (the float constant,
    /// also for double), else 1: |det| - 1, each row's squared length - 1 and each pair of
    /// rows' dot product must lie within the band. A NaN quantity does not fail it.
    int isNotOrthonormal() const;

    /// dst = src⁻¹ by cofactors. When |det| <= tol returns 1 and leaves dst alone (a tolerance
    /// of 0 rejects only an exact zero; a NaN determinant is not rejected); else 0. The float
    /// instance forms 1/det in double.
    static int invertCofactors(UT_Matrix3T& dst, const UT_Matrix3T& src, T tol);

    /// dst = (src⁻¹)ᵀ by cofactors, with the rule of `invertCofactors`; double only.
    static int invertTransposeCofactors(UT_Matrix3T& dst, const UT_Matrix3T& src, T tol)
        requires std::is_same_v<T, double>;

    /// x with M·x = b for column vectors (x·Mᵀ = b) by Cramer's rule. When |det| < 2^-23 (in
    /// both instances) returns 1 and leaves x alone; else writes x, converted to V, and
    /// returns 0. A vector b is converted to T first.
    template <typename V>
    int solveColumn(T b0, T b1, T b2, UT_Vector3T<V>& x) const;
    template <typename V>
    int solveColumn(const UT_Vector3T<V>& b, UT_Vector3T<V>& x) const
    {
        return solveColumn(T(b.x()), T(b.y()), T(b.z()), x);
    }

    /// x with x·M = b for row vectors, the library's own convention; otherwise as
    /// `solveColumn`.
    template <typename V>
    int solveRow(T b0, T b1, T b2, UT_Vector3T<V>& x) const;
    template <typename V>
    int solveRow(const UT_Vector3T<V>& b, UT_Vector3T<V>& x) const
    {
        return solveRow(T(b.x()), T(b.y()), T(b.z()), x);
    }

    /// M = M·S, one row at a time; double only.
    void rightMultSymmetric(const UT_SymmetricMatrix3T<T>& s)
        requires std::is_same_v<T, double>;

    //---------------------------------------------------------------------------------------
    // Rotations and updates. Angles are radians; a vector of either element type may be
    // given, and one normalised in place is normalised in its own type.

    /// M = M·Rx(a), M·Ry(a), M·Rz(a): the rotation applies after M. Only the two columns it
    /// mixes change, each new column formed from the old pair (c·col1 - s·col2 and
    /// s·col1 + c·col2 for X; c·col0 + s·col2 and c·col2 - s·col0 for Y; c·col0 - s·col1 and
    /// s·col0 + c·col1 for Z).
    void rotateX(T a);
    void rotateY(T a);
    void rotateZ(T a);
    /// M = Rx(a)·M, Ry(a)·M, Rz(a)·M: the rotation applies before M. Only the two rows it mixes
    /// change (c·row1 + s·row2 and c·row2 - s·row1 for X; c·row0 - s·row2 and s·row0 + c·row2
    /// for Y; c·row0 + s·row1 and c·row1 - s·row0 for Z).
    void prerotateX(T a);
    void prerotateY(T a);
    void prerotateZ(T a);

    /// M = R(axis, a), the turn by a about the axis, counter-clockwise seen from its tip. With
    /// `normalize` the axis is first made unit length in place (the caller sees the unit
    /// axis); otherwise it is used as it is, so a zero axis gives cos(a)·I and a longer one no
    /// rotation. A double axis for a float matrix is rounded to float after the normalisation.
    template <UT_RealElement V>
    void setFromAngleAxis(UT_Vector3T<V>& axis, T a, bool normalize);
    /// M = M·R(axis, a), as `setFromAngleAxis` builds R.
    template <UT_RealElement V>
    void rotate(UT_Vector3T<V>& axis, T a, bool normalize);
    /// M = R(axis, a)·M.
    template <UT_RealElement V>
    void prerotate(UT_Vector3T<V>& axis, T a, bool normalize);

    /// M(i, j) += (s·u_i)·v_j. Each factor s·u_i and each sum is formed in the wider of the
    /// matrix's and the vectors' types and rounded to the matrix's type.
    template <UT_RealElement V>
    void addOuterProduct(T s, const UT_Vector3T<V>& u, const UT_Vector3T<V>& v);

    /// M = M·(I + (s - 1)·d·dᵀ): a scale by s along d for row vectors. With `normalize` d is
    /// first made unit length in place; a zero d leaves the product with the identity.
    template <UT_RealElement V>
    void scaleAlong(UT_Vector3T<V>& d, T s, bool normalize);

    /// M = S·M in place, one column at a time.
    void leftMultSymmetric(const UT_SymmetricMatrix3T<T>& s);

    //---------------------------------------------------------------------------------------
    // Frames and orthonormalisation

    /// M = M·F·G: F has the columns a, b and unit(a × b), G the rows c, d and unit(c × d), so
    /// that for orthonormal pairs the appended rotation carries a to c and b to d. With
    /// `normalizeFirst` non-zero the four vectors are normalised in place first. Cross products
    /// and normalisation are in the vectors' type, the products in the matrix's.
    template <UT_RealElement V>
    void alignFrames(UT_Vector3T<V>& a, UT_Vector3T<V>& b, UT_Vector3T<V>& c, UT_Vector3T<V>& d,
                     int normalizeFirst);

    /// Replaces a nearly orthonormal M by an orthonormal one. When the rows' squared lengths
    /// differ from 1 by less than 3e-4 in sum, the rows (or, when the columns are no further
    /// off, the columns) are first divided by their squared lengths, which go to `scale` when
    /// it is not null; otherwise `scale` is not written. Then up to 10 rounds of M = P·M with P
    /// the series of (M·Mᵀ)^(-1/2) to the fifth power, until the rows' pairwise dot products
    /// sum to at most 1e-4 (the float constants, also for double). Nothing checks that M is
    /// close enough for the series to converge.
    template <UT_RealElement V>
    void orthonormalize(UT_Vector3T<V>* scale);
    void orthonormalize(std::nullptr_t = nullptr);

    //---------------------------------------------------------------------------------------
    // Scale and shear extraction. None reports failure: a zero scale gives a zero row (LQ) or
    // infinite and NaN shears (QL), and the matrix left is then no rotation.

    /// M = diag(scale)·H·R by Gram-Schmidt over the rows 0, 1, 2; R is left in M. H has rows
    /// (1, 0, 0), (shear.x, 1, 0), (shear.y, shear.z, 1): for a row vector M scales first,
    /// then shears, then rotates. A zero row keeps its scale 0 and stays zero. When the rows
    /// come out mirrored, the scales and R are negated, so R is a rotation for an invertible
    /// M and the product stays equal to M. Outputs of float, double or half; `shear` may be
    /// null.
    template <typename V>
        requires(UT_RealElement<V> || std::is_same_v<V, half>)
    void lqScaleShear(UT_Vector3T<V>& scale, std::type_identity_t<UT_Vector3T<V>>* shear);

    /// The same over rows 0 and 1 of a 3x3 holding a 2D map (row 2 is orthonormalised too and
    /// stays (0, 0, 1) for such a map): scale (x, y) and the one shear. When the result
    /// mirrors, the x scale, row 0 and the shear are negated, so that diag(scale)·H·R still
    /// equals the input.
    template <UT_RealElement V>
    void lqScaleShear2D(UT_Vector2T<V>& scale, std::type_identity_t<V>* shear);

    /// M = Q·diag(scales)·H with Q orthogonal and H unit lower triangular (shears = H10, H20,
    /// H21), by two Householder reflections; Q is left in M. Scales are made non-negative
    /// where the determinant allows; when M mirrors, Q is still a rotation and an odd number
    /// of scales is negative. `shears` may be null.
    template <UT_RealElement V>
    void qlScaleShear(UT_Vector3T<V>& scales, std::type_identity_t<UT_Vector3T<V>>* shears);

    /// The same for the 2D map in rows and columns 0 and 1 (one reflection, one shear H10);
    /// the Q left has row and column 2 of the identity. A mirror negates scale x and column 0
    /// of Q.
    template <UT_RealElement V>
    void qlScaleShear2D(UT_Vector2T<V>& scales, std::type_identity_t<V>* shear);

    //---------------------------------------------------------------------------------------
    // Angle extraction

    /// The Euler angles (rx, ry, rz) with which the rotations about X, Y and Z, composed in the
    /// order's rotation order, give M (for "xyz", M = Rx(rx)·Ry(ry)·Rz(rz)). A matrix that is
    /// not orthonormal within 0.001 has its scale and shear removed first (from a copy; M is
    /// not changed). Angles strictly inside (-π/2, π/2) come back exactly; at the gimbal
    /// (middle angle ±π/2) the axis applied first gets 0 and the last one the combined turn.
    /// Returns 0 with the angles written; 1 when still not orthonormal (angles untouched); 2
    /// for a rotation order outside 0-5 and 3 when M is no pure rotation, both with the angles
    /// set to 0. A reflection is accepted and gets the angles of a rotation.
    template <UT_RealElement V>
    int extractEulerRotation(UT_Vector3T<V>& angles, const UT_TransformOrder& order) const;

    /// The angle of the rotation in the xy plane, asin of M(0, 1), or π minus it when M(0, 0)
    /// is negative: in [-π/2, 3π/2]. 1 with the angle untouched when M is not orthonormal,
    /// else 0.
    template <UT_RealElement V>
    int extractRotation2D(V& angle) const;

    //---------------------------------------------------------------------------------------
    // Eigen-decomposition of symmetric matrices. Neither routine sorts: eigenvalue k is the
    // one left at diagonal position k.

    /// Cyclic Jacobi on a copy of M, which is not changed (all nine elements are read): D =
    /// V·M·Vᵀ with the unit eigenvectors as the rows of V, row k belonging to D(k, k). A sweep
    /// visits (1, 0), (2, 0), (2, 1); an element within m·tolerance, where m is the largest
    /// magnitude in the lower triangle of D at the start of the sweep (at least 1e-8), is
    /// cleared on both sides, any other is rotated away. True when a sweep needed no rotation,
    /// so that D is exactly diagonal; false when the budget of maxRotations, which is looked at
    /// only between sweeps and so can be overrun by two, ran out first, with the outputs as the
    /// last sweep left them. The outputs may be M itself.
    bool jacobiDiagonalize(UT_Matrix3T& eigenvectors, UT_Matrix3T& diagonal, T tolerance,
                           int maxRotations) const;

    /// Threshold Jacobi in place: M becomes the matrix whose columns are its eigenvectors,
    /// column k belonging to the k-th diagonal element as the rotations leave it. Only the
    /// diagonal and the upper triangle are read. A matrix that is not diagonal at the start of
    /// one of 30 sweeps becomes the identity.
    void toEigenvectors();

    //---------------------------------------------------------------------------------------
    // Polar decomposition and singular values. Points transform as p·M, so in M = S·R the
    // stretch S acts first.

    /// Replaces M by its orthogonal polar factor R, found by the Newton iteration R ← (R +
    /// R⁻ᵀ)/2 in double, and writes the symmetric stretch when `stretch` is not null: M = S·R
    /// with `stretchFirst`, else M = R·S (its mirrored pairs averaged). The iteration has
    /// converged when a step moves the elements by at most `tolerance` in the root of the
    /// summed squares; R is the iterate that step started from. False, with nothing written,
    /// when maxIterations <= 0, when an iterate is singular (a zero row, say) or when
    /// maxIterations steps do not converge. A reflection stays a reflection.
    bool polarDecompose(UT_Matrix3T* stretch, bool stretchFirst, int maxIterations, T tolerance);

    /// `polarDecompose`, and when R mirrors (det < 0) R and the stretch are both negated: the
    /// matrix left is a rotation and the product of the two factors is unchanged.
    bool toClosestRotation(UT_Matrix3T* stretch, bool stretchFirst, int maxIterations,
                           T tolerance);

    /// For M = R·S, in closed form through the eigen-decomposition of MᵀM (M is not changed):
    /// inverseStretch = (MᵀM)^(-1/2) = S⁻¹ and rotationTransposed = (M·inverseStretch)ᵀ = Rᵀ. A
    /// singular value at or below `tolerance` counts as 1e-5, so its direction gets 1e5 in the
    /// inverse stretch and M·inverseStretch is then not orthogonal.
    void inversePolarFactors(UT_Matrix3T& rotationTransposed, UT_Matrix3T& inverseStretch,
                             T tolerance) const;

    /// M = U·S·Vᵀ with U and V orthogonal (right singular vectors as the columns of V) and S
    /// upper triangular up to rounding residues, its diagonal the singular values, non-negative
    /// and in decreasing order. V comes from the eigenvectors of MᵀM, U from Givens rotations
    /// that clear S below the diagonal; an element within tolerance times the largest
    /// magnitude of S (at least 1e-8) is cleared instead. The elements above the diagonal are
    /// left as they come out. M is not changed.
    void svd(UT_Matrix3T& u, UT_Matrix3T& s, UT_Matrix3T& v, T tolerance) const;

    //---------------------------------------------------------------------------------------
    // Rotations between directions. The half turns are float matrices and their product is
    // formed in float for every instance, then stored in T.

    /// M = the shortest-arc rotation with a·M = b for unit a and b: the half turn about a
    /// followed by the half turn about the bisector. With `normalizeFirst` non-zero a and b
    /// are normalised in place first (in their own type); otherwise their lengths are not
    /// looked at. Returns 1, leaving M alone, when every component of a + b lies within 1e-5
    /// (opposite directions); else 0.
    template <UT_RealElement V>
    int setRotationBetween(UT_Vector3T<V>& a, UT_Vector3T<V>& b, int normalizeFirst);

    /// M = the half turn about `UTperpendicularUnitVector`(v), which maps v to -v; -I for a
    /// zero v. v is not changed.
    template <UT_RealElement V>
    void setHalfTurnPerpendicular(const UT_Vector3T<V>& v);

    //---------------------------------------------------------------------------------------
    // Eigenvalues of a general matrix

    /// The three roots of det(M - λI) = -λ³ + t·λ² - m·λ + d = 0 as real and imaginary parts,
    /// unsorted, in the order `UTsolveCubicComplex` gives them; returns its count of real
    /// roots: 3, or 1 with a complex (or repeated) pair in entries 1 and 2, or, when |det M| <
    /// 5e-9, 1 for the root 0 in entry 0 plus the count of the remaining quadratic. The
    /// coefficients are formed in T, the roots in the outputs' type.
    template <UT_RealElement V>
    int eigenvalues(UT_Vector3T<V>& re, UT_Vector3T<V>& im) const;

    //---------------------------------------------------------------------------------------
    // Measures

    /// Along row 0: a00·(a11·a22 - a12·a21) + a01·(a12·a20 - a10·a22) + a02·(a10·a21 -
    /// a11·a20).
    T determinant() const;
    /// (-1)^(row+col) times the determinant of the 2x2 left without that row and column, whose
    /// rows and columns keep their order; 0 for an index outside 0-2.
    T cofactor(int row, int col) const;
    /// The two indices other than k in increasing order: (1, 2), (0, 2) or (0, 1); nothing is
    /// written for a k outside 0-2.
    static void complementIndices(int k, int& first, int& second);
    T trace() const { return myM[0] + myM[4] + myM[8]; }
    /// The sum of the squares of the nine elements, and its root.
    T frobeniusNorm2() const;
    T frobeniusNorm() const { return std::sqrt(frobeniusNorm2()); }
    /// The largest row sum, the largest column sum of absolute values, the largest magnitude.
    T normInfinity() const;
    T normOne() const;
    T normMax() const;
    /// The sum of (b_ij - a_ij)², and of a_ij·b_ij.
    T distance2(const UT_Matrix3T& b) const;
    T innerProduct(const UT_Matrix3T& b) const;
    /// The dot product of rows i and j; 0 when either is above 2.
    T rowDot(unsigned i, unsigned j) const;
    static constexpr int entries() { return 9; }
    /// The float or double array hash over the nine elements in storage order.
    uint32_t hash() const;

    //---------------------------------------------------------------------------------------
    // Predicates

    /// Exact comparisons with the identity and with zero (-0 counts as 0).
    bool isIdentity() const;
    bool isZero() const;
    /// True for the same object without reading it, else when no pair differs by more than
    /// `tolerance`.
    bool isEqual(const UT_Matrix3T& b, T tolerance) const;
    /// True for the same object, else when every pair passes `UTalmostEqualUlps` with the ULP
    /// count and the absolute tolerance 1e-6 (float) or 1e-15 (double).
    bool isEqualUlps(const UT_Matrix3T& b, int ulps) const;
    /// |a_ij - a_ji| <= tolerance for every pair.
    bool isSymmetric(T tolerance) const;
    /// a01, a02 and a12 within [-tolerance, tolerance].
    bool isLowerTriangular(T tolerance) const;
    /// Every row's and every column's squared length within 1e-5 of 1 (the float constant,
    /// also for double). Orthogonality is not looked at: any signed permutation passes.
    bool hasUnitRowsAndColumns() const;

    //---------------------------------------------------------------------------------------
    // Constructions and conversions

    void identity() { *this = UT_Matrix3T(1.0); }
    /// The identity of this element type, constant from program load on.
    static const UT_Matrix3T& identityMatrix()
    {
        static constexpr UT_Matrix3T theIdentity(1.0);
        return theIdentity;
    }
    /// Ry(angle) for axis code 2, Rz(angle) for 4, Rx(angle) for any other code.
    static UT_Matrix3T rotationMatrix(int axis, T angle);
    /// (a00, a10, a11, a20, a21, a22) and (a00, a01, a11, a02, a12, a22) packed into out;
    /// returns out.
    UT_SymmetricMatrix3T<T>& lowerTriangle(UT_SymmetricMatrix3T<T>& out) const;
    UT_SymmetricMatrix3T<T>& upperTriangle(UT_SymmetricMatrix3T<T>& out) const;
    /// Mᵀ into out (which may be M); returns out.
    UT_Matrix3T& transposed(UT_Matrix3T& out) const;

    //---------------------------------------------------------------------------------------
    // In-place transforms. The plain names append the new factor (M = M·K, applied after M),
    // the pre names put it first (M = K·M).

    void negate() { *this = -*this; }
    void transpose();
    /// M = M·K with K the upper-left 3x3 block of the 4x4; a double block with a float matrix
    /// is applied in double and rounded once per element.
    template <UT_RealElement S>
    UT_Matrix3T& operator*=(const UT_Matrix4T<S>& k);

    /// Column j times component j: M = M·diag(x, y, z).
    void scale(T x, T y, T z);
    void scale(const UT_Vector3T<T>& s) { scale(s.x(), s.y(), s.z()); }
    /// Row i times component i: M = diag(x, y, z)·M.
    void prescale(T x, T y, T z);
    void prescale(const UT_Vector3T<T>& s) { prescale(s.x(), s.y(), s.z()); }
    /// M = M·K with K rows (1, 0, 0), (xy, 1, 0), (xz, yz, 1); the single shears set one of
    /// those three elements of the identity.
    void shear(T xy, T xz, T yz);
    void shear(const UT_Vector3T<T>& s) { shear(s.x(), s.y(), s.z()); }
    void shearXY(T s);
    void shearXZ(T s);
    void shearYZ(T s);
    /// The 2D homogeneous translation T with rows (1, 0, 0), (0, 1, 0), (x, y, 1) after M
    /// (M = M·T: columns 0 and 1 gain x and y times column 2) or before it (M = T·M: row 2
    /// gains x times row 0 plus y times row 1).
    void translate(T x, T y);
    void translate(const UT_Vector2T<T>& t) { translate(t.x(), t.y()); }
    void pretranslate(T x, T y);
    void pretranslate(const UT_Vector2T<T>& t) { pretranslate(t.x(), t.y()); }

    /// `rotateX`, `rotateY` or `rotateZ` (`prerotateX` ...) for axis codes 1, 2, 4; any other
    /// code changes nothing.
    void rotate(int axis, T angle);
    void prerotate(int axis, T angle);
    /// The Euler rotation after M: the axis rotations appended in the order's rotation order
    /// (X, then Y, then Z for "xyz"), a zero angle skipped.
    void rotate(T rx, T ry, T rz, const UT_TransformOrder& order);
    void rotate(const UT_Vector3T<T>& angles, const UT_TransformOrder& order)
    {
        rotate(angles.x(), angles.y(), angles.z(), order);
    }
    /// The Euler rotation before M, in the order's component sequence: the rotations are put
    /// in front from the last slot to the first, so that a point meets them in slot order
    /// before the old transform. Zero angles are skipped.
    void prerotate(T rx, T ry, T rz, const UT_TransformOrder& order);
    void prerotate(const UT_Vector3T<T>& angles, const UT_TransformOrder& order)
    {
        prerotate(angles.x(), angles.y(), angles.z(), order);
    }

    //---------------------------------------------------------------------------------------
    // Inverses: 0 on success.

    /// M⁻¹ by cofactors, in place or into out; 1 with nothing written when |det| <= tolerance.
    int invert(T tolerance);
    int invert(UT_Matrix3T& out, T tolerance) const;
    /// Gauss-Jordan elimination with full pivoting, in place or into out (a copy inverted in
    /// place). 1 when no pivot above 0 is left, with the matrix partly reduced.
    int invertGaussJordan();
    int invertGaussJordan(UT_Matrix3T& out) const;
    /// The Moore-Penrose pseudo-inverse in place. The rank is that of full-pivot elimination
    /// stopping at a pivot below tolerance times the largest magnitude of M; a deficient M is
    /// completed by rank-one terms along the missing directions, inverted by Gauss-Jordan and
    /// projected back. Returns the Gauss-Jordan status (0 for rank 0).
    int pseudoInvert(T tolerance);


    //---------------------------------------------------------------------------------------
    // Stream and JSON forms (UT_MatrixForms.h, UT_VectorForms.h)

    /// The tag at the head of every stream record.
    static constexpr const char* typeTag()
    {
        return std::is_same_v<T, float> ? "UT_Matrix3" : "UT_DMatrix3";
    }
    /// The tag and one space.
    std::ostream& writeTypeTag(std::ostream& os) const
    {
        return UT_MatrixForms::writeTypeTag(os, typeTag());
    }
    /// The 9 elements at precision 17, one space between them, no tag and no line feed.
    void writeTextValues(std::ostream& os) const { UT_MatrixForms::writeTextValues(os, myM, 9); }
    /// One tagged record, binary when binary is non-zero; 0, or -1 once the stream has failed.
    int save(std::ostream& os, int binary) const
    {
        return UT_MatrixForms::save(os, myM, 9, typeTag(), binary != 0);
    }
    /// One record in the stream's mode; in text mode any first token (not compared with the tag).
    bool load(UT_IStream& is) { return UT_MatrixForms::load(is, myM, 9, typeTag(), false); }
    /// A uniform array of the 9 elements in row-major order.
    bool save(UT_JSONWriter& w) const { return UT_VectorForms::save(w, myM, 9); }
    bool save(UT_JSONNode& node) const { return UT_VectorForms::save(node, myM, 9); }
    /// Reads a flat array; a short or long one draws a non-fatal message and answers true.
    bool load(UT_JSONParser& p) { return UT_VectorForms::load(p, myM, 9, "3x3 matrix"); }


    //---------------------------------------------------------------------------------------
    // Look-at, frames and instance orientation. Vector arithmetic is done in the vectors'
    // type V, coefficients that enter the matrix in T.

    /// The camera orientation looking from `from` to `to`: rows (Y × Z, Y, Z) with Z the unit
    /// vector from `to` to `from` and Y the part of up perpendicular to it, normalised. The
    /// identity when the two points coincide; for an up vector along Z, Y is
    /// `UTperpendicularUnitVector`(Z), or, when QUILLON55_COMPATIBILITY is on (read on every
    /// call), the result is the identity.
    template <UT_RealElement V>
    void lookat(const UT_Vector3T<V>& from, const UT_Vector3T<V>& to, const UT_Vector3T<V>& up);
    /// M = Rz(roll)·Rx(pitch)·Ry(yaw) turning -Z towards to - from, roll in degrees; whole
    /// quarter turns of the roll are exact. Coincident points give the roll alone.
    template <UT_RealElement V>
    void lookat(const UT_Vector3T<V>& from, const UT_Vector3T<V>& to, T roll);
    /// M = rows (up × dir, up, dir), with up made perpendicular to dir (both normalised first
    /// when normalize is set); the caller's vectors receive what was used. A zero up
    /// perpendicular to dir becomes `UTperpendicularUnitVector`(dir). Returns 0 with M the
    /// identity for a zero dir or an up within 0.9999 of dir; else 1.
    template <UT_RealElement V>
    int makeFrame(UT_Vector3T<V>& dir, UT_Vector3T<V>& up, bool normalize);
    /// The same vectors as columns; no test of dir and no replacement of a zero up.
    template <UT_RealElement V>
    int makeFrameTransposed(UT_Vector3T<V>& dir, UT_Vector3T<V>& up, bool normalize);
    /// M = diag(s·S)·O·R(q) for an instanced copy: O carries +Z onto dir (by `lookat` with
    /// the up vector when one is given and not within 1e-5 of zero, else the shortest arc),
    /// the identity for a dir within 1e-5 of zero. scale, up and q may be null.
    template <UT_RealElement V>
    void instance(const UT_Vector3T<V>& dir, T s, const std::type_identity_t<UT_Vector3T<V>>* scale,
                  const std::type_identity_t<UT_Vector3T<V>>* up, const std::type_identity_t<UT_QuaternionT<V>>* q);
    /// The inverse of what `instance` builds for the same arguments: Oᵀ with column j times
    /// 1/(s·S_j), the reciprocals formed in double. A zero scale gives infinities.
    template <UT_RealElement V>
    void instanceInverse(const UT_Vector3T<V>& dir, T s, const std::type_identity_t<UT_Vector3T<V>>* scale,
                         const std::type_identity_t<UT_Vector3T<V>>* up, const std::type_identity_t<UT_QuaternionT<V>>* q);

    //---------------------------------------------------------------------------------------
    // 2D transforms (homogeneous, row 2 the translation)

    /// M = M·X with X = T(-p)·C0·...·C4·T(p), Ck the component at position k of the order
    /// (translate T(tx, ty), scale S(sx, sy), rotate Rz(angle in degrees); the x and y
    /// rotations do nothing). With inverse non-zero X is the inverse transform: the order
    /// walked backwards with -t, -angle and the reciprocal scales (a scale within 1e-8 of
    /// zero gives ±1e8). Whole quarter turns are exact element moves; a zero translation,
    /// pivot, angle or pair of scales is left out.
    void appendTransform2D(const UT_TransformOrder& order, T tx, T ty, T angle, T sx, T sy,
                           T px, T py, int inverse);
    /// The same with the shear H(shear) (x += shear·y) after the scale, or, inverse, H(-shear)
    /// before the reciprocal scale.
    void appendTransform2D(const UT_TransformOrder& order, T tx, T ty, T angle, T sx, T sy,
                           T shear, T px, T py, int inverse);

private:
    /// The nine cofactors C(i, j) of M and its determinant along row 0, each formed as the
    /// inversion writes it.
    struct Cofactors
    {
        T c[3][3];
        T det;
    };
    Cofactors cofactors() const;

    template <typename V>
    int solve(T b0, T b1, T b2, UT_Vector3T<V>& x, bool rows) const;

    /// M = O·R(q), the orientation `instance` and `instanceInverse` share.
    template <UT_RealElement V>
    void instanceOrientation(const UT_Vector3T<V>& dir, const std::type_identity_t<UT_Vector3T<V>>* up,
                             const std::type_identity_t<UT_QuaternionT<V>>* q);
    void appendTransform2D(const UT_TransformOrder& order, T tx, T ty, T angle, T sx, T sy,
                           bool hasShear, T shear, T px, T py, int inverse);

    T myM[9];
};

//-------------------------------------------------------------------------------------------
// Free operators: each returns a new matrix of the matrix operand's element type.

/// A·B: row i is a_i0·(row 0 of B) + a_i1·(row 1 of B) + a_i2·(row 2 of B), element by
/// element in that order. The float product forms each row in four lanes (the fourth unused),
/// which compilers keep from scattering into shuffles; the double one element by element.
template <typename T>
inline UT_Matrix3T<T> operator*(const UT_Matrix3T<T>& a, const UT_Matrix3T<T>& b)
{
    UT_Matrix3T<T> r;
    if constexpr (std::is_same_v<T, float>)
    {
        typedef float Row __attribute__((vector_size(16)));
        const Row b0 = {b(0, 0), b(0, 1), b(0, 2), 0};
        const Row b1 = {b(1, 0), b(1, 1), b(1, 2), 0};
        const Row b2 = {b(2, 0), b(2, 1), b(2, 2), 0};
        for (unsigned i = 0; i < 3; ++i)
        {
            const Row row = a(i, 0) * b0 + a(i, 1) * b1 + a(i, 2) * b2;
            r(i, 0) = row[0];
            r(i, 1) = row[1];
            r(i, 2) = row[2];
        }
    }
    else
    {
        for (unsigned i = 0; i < 3; ++i)
        {
            const T a0 = a(i, 0), a1 = a(i, 1), a2 = a(i, 2);
            r(i, 0) = a0 * b(0, 0) + a1 * b(1, 0) + a2 * b(2, 0);
            r(i, 1) = a0 * b(0, 1) + a1 * b(1, 1) + a2 * b(2, 1);
            r(i, 2) = a0 * b(0, 2) + a1 * b(1, 2) + a2 * b(2, 2);
        }
    }
    return r;
}

template <typename T>
inline UT_Matrix3T<T>& UT_Matrix3T<T>::operator*=(const UT_Matrix3T& n)
{
    return *this = *this * n;
}

namespace UT_Matrix3Impl
{
/// r_k = f(m_k) for the nine elements.
template <typename T, typename F>
UT_Matrix3T<T> map(const UT_Matrix3T<T>& m, F f)
{
    UT_Matrix3T<T> r;
    for (int k = 0; k < 9; ++k)
        r.data()[k] = f(m.data()[k]);
    return r;
}

/// r(i, j) = f(m(i, j), v_i), the vector converted to the matrix's type first.
template <typename T, typename V, typename F>
UT_Matrix3T<T> mapRows(const UT_Matrix3T<T>& m, const UT_Vector3T<V>& v, F f)
{
    UT_Matrix3T<T> r;
    for (unsigned i = 0; i < 3; ++i)
    {
        const T vi = T(v(i));
        for (unsigned j = 0; j < 3; ++j)
            r(i, j) = f(m(i, j), vi);
    }
    return r;
}
} // namespace UT_Matrix3Impl

/// m_ij·s. A double s with a float matrix is applied in double, each element rounded once; a
/// float s with a double matrix is widened.
template <typename T, UT_RealElement S>
inline UT_Matrix3T<T> operator*(const UT_Matrix3T<T>& m, S s)
{
    using C = UT_MixedElement<T, S>;
    return UT_Matrix3Impl::map(m, [s](T e) { return T(C(e) * C(s)); });
}

/// m_ij + s, in the precision of `operator*`(M, s).
template <typename T, UT_RealElement S>
inline UT_Matrix3T<T> operator+(const UT_Matrix3T<T>& m, S s)
{
    using C = UT_MixedElement<T, S>;
    return UT_Matrix3Impl::map(m, [s](T e) { return T(C(e) + C(s)); });
}

template <typename T>
inline UT_Matrix3T<T> operator+(const UT_Matrix3T<T>& a, const UT_Matrix3T<T>& b)
{
    UT_Matrix3T<T> r = a;
    return r += b;
}

template <typename T>
inline UT_Matrix3T<T> operator-(const UT_Matrix3T<T>& a, const UT_Matrix3T<T>& b)
{
    UT_Matrix3T<T> r = a;
    return r -= b;
}

/// s - m_ij.
template <typename T>
inline UT_Matrix3T<T> operator-(std::type_identity_t<T> s, const UT_Matrix3T<T>& m)
{
    return UT_Matrix3Impl::map(m, [s](T e) { return s - e; });
}

/// s / m_ij: a zero element gives an infinity of the sign of s, or NaN when s is 0 too.
template <typename T>
inline UT_Matrix3T<T> operator/(std::type_identity_t<T> s, const UT_Matrix3T<T>& m)
{
    return UT_Matrix3Impl::map(m, [s](T e) { return s / e; });
}

/// m_ij + v_i: component i of the vector goes to every element of row i.
template <typename T, UT_RealElement V>
inline UT_Matrix3T<T> operator+(const UT_Matrix3T<T>& m, const UT_Vector3T<V>& v)
{
    return UT_Matrix3Impl::mapRows(m, v, [](T e, T vi) { return e + vi; });
}

/// m_ij - v_i.
template <typename T, UT_RealElement V>
inline UT_Matrix3T<T> operator-(const UT_Matrix3T<T>& m, const UT_Vector3T<V>& v)
{
    return UT_Matrix3Impl::mapRows(m, v, [](T e, T vi) { return e - vi; });
}

/// v_i - m_ij.
template <typename T, UT_RealElement V>
inline UT_Matrix3T<T> operator-(const UT_Vector3T<V>& v, const UT_Matrix3T<T>& m)
{
    return UT_Matrix3Impl::mapRows(m, v, [](T e, T vi) { return vi - e; });
}

//-------------------------------------------------------------------------------------------
// Inversion and solves

template <typename T>
inline typename UT_Matrix3T<T>::Cofactors UT_Matrix3T<T>::cofactors() const
{
    const T m00 = myM[0], m01 = myM[1], m02 = myM[2];
    const T m10 = myM[3], m11 = myM[4], m12 = myM[5];
    const T m20 = myM[6], m21 = myM[7], m22 = myM[8];
    Cofactors f;
    f.c[0][0] = m11 * m22 - m12 * m21;
    f.c[0][1] = m12 * m20 - m10 * m22;
    f.c[0][2] = m10 * m21 - m11 * m20;
    f.c[1][0] = m02 * m21 - m22 * m01;
    f.c[1][1] = m00 * m22 - m02 * m20;
    f.c[1][2] = m20 * m01 - m21 * m00;
    f.c[2][0] = m01 * m12 - m02 * m11;
    f.c[2][1] = m10 * m02 - m00 * m12;
    f.c[2][2] = m11 * m00 - m01 * m10;
    f.det = m00 * f.c[0][0] + m01 * f.c[0][1] + m02 * f.c[0][2];
    return f;
}

template <typename T>
inline int UT_Matrix3T<T>::invertCofactors(UT_Matrix3T& dst, const UT_Matrix3T& src, T tol)
{
    const Cofactors f = src.cofactors();
    if (tol >= std::abs(f.det))
        return 1;
    T r;
    if constexpr (std::is_same_v<T, float>)
        r = float(1.0 / double(f.det));
    else
        r = 1 / f.det;
    // d(i, j) = r·C(j, i)
    for (unsigned i = 0; i < 3; ++i)
        for (unsigned j = 0; j < 3; ++j)
            dst.myM[3 * i + j] = r * f.c[j][i];
    return 0;
}

template <typename T>
template <typename V>
inline int UT_Matrix3T<T>::solve(T b0, T b1, T b2, UT_Vector3T<V>& x, bool rows) const
{
    static_assert(UT_RealElement<V>, "solutions are float or double vectors");
    const Cofactors f = cofactors();
    if (std::abs(f.det) < T(0x1p-23))
        return 1;
    const T r = T(1) / f.det;
    T out[3];
    for (unsigned k = 0; k < 3; ++k)
        out[k] = rows ? r * (b0 * f.c[k][0] + b1 * f.c[k][1] + b2 * f.c[k][2])
                      : r * (f.c[0][k] * b0 + f.c[1][k] * b1 + f.c[2][k] * b2);
    x.assign(V(out[0]), V(out[1]), V(out[2]));
    return 0;
}

template <typename T>
template <typename V>
inline int UT_Matrix3T<T>::solveColumn(T b0, T b1, T b2, UT_Vector3T<V>& x) const
{
    return solve(b0, b1, b2, x, false);
}

template <typename T>
template <typename V>
inline int UT_Matrix3T<T>::solveRow(T b0, T b1, T b2, UT_Vector3T<V>& x) const
{
    return solve(b0, b1, b2, x, true);
}

/// dst(p_i, p_j) = src(i, j) for i, j in 0-2; returns dst. The indices are unchecked, and dst
/// must be another matrix than src.
template <typename T>
UT_Matrix3T<T>& UTpermuteMatrix3(UT_Matrix3T<T>& dst, const UT_Matrix3T<T>& src, int p0, int p1,
                                 int p2);

/// The reflection H (symmetric) that, applied as H·M, makes m01 zero and m11 non-negative,
/// touching rows 0 and 1 only; the identity when m01 is exactly zero.
template <typename T>
UT_SymmetricMatrix3T<T> UThouseholderColumn1(const UT_Matrix3T<T>& m);

/// The reflection H that, applied as H·M, makes m02 and m12 zero and m22 non-negative; the
/// identity when both are exactly zero.
template <typename T>
UT_SymmetricMatrix3T<T> UThouseholderColumn2(const UT_Matrix3T<T>& m);

/// Whether a and b are equal within the absolute tolerance, both below a near-zero bound (1e-6
/// for float, compared in double; 1e-15 for double), or, with equal signs (-0 is not
/// negative), within maxUlps units in the last place: their bit patterns' difference, compared
/// with maxUlps as unsigned.
bool UTalmostEqualUlps(float a, float b, int32_t maxUlps, float tolerance);
bool UTalmostEqualUlps(double a, double b, int32_t maxUlps, double tolerance);

/// The rotation of `UT_Matrix3T::setRotationBetween` by value, in T (given explicitly:
/// `UTrotationBetween<double>(a, b, halfway, 1)`), which never fails: for opposite
/// directions it is the half turn about `UTperpendicularUnitVector`(a). halfway receives the
/// normalised a + b, or for opposite directions the small sum as it is.
template <UT_RealElement T, UT_RealElement V>
UT_Matrix3T<T> UTrotationBetween(UT_Vector3T<V>& a, UT_Vector3T<V>& b, UT_Vector3T<V>& halfway,
                                 int normalizeFirst);

/// The sum over the nine elements of (b_ij - a_ij)², as `UT_Matrix3T::distance2`.
template <typename T>
inline T UTdistance2(const UT_Matrix3T<T>& a, const UT_Matrix3T<T>& b)
{
    return a.distance2(b);
}

/// Takes whole quarter turns out of an angle in degrees so that the caller can apply them as
/// exact element moves: for a non-zero multiple of 90 the angle becomes 0 and the result is
/// the number of quarter turns modulo 4 (0-3, -90 giving 3); otherwise the angle stays and
/// the result is 0. Beyond ±360 a multiple is one whose quotient by 90, truncated to an
/// integer, gives the angle back; an angle that is not finite or whose quotient does not fit
/// 64 bits is left alone.
int UTextractQuarterTurns(float& degrees);
int UTextractQuarterTurns(double& degrees);

/// The "{}" text "[m00, m01, ...]" of the 9 elements in row-major order, formatted as floats
/// (float matrices) or doubles; at most size characters, the length produced returned.
size_t UTbraceFormatValue(char* buffer, size_t size, const UT_Matrix3T<float>& m);
size_t UTbraceFormatValue(char* buffer, size_t size, const UT_Matrix3T<double>& m);

extern template class UT_Matrix3T<float>;
extern template class UT_Matrix3T<double>;
