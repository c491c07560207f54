/*
 * Holds the larger 2x2 matrix operations, which work directly on the four row-major elements, and
 * instantiates them for float and double so that the header's extern template declarations have
 * definitions to link against.
 */
#include "UT_Matrix2T.h"

#include "UT_ClosedFormRoots.h"

#include <cmath>

template <typename T>
T UT_Matrix2T<T>::frobeniusNorm() const
{
    return std::sqrt(frobeniusNorm2());
}

template <typename T>
T UT_Matrix2T<T>::normInfinity() const
{
    using std::abs;
    return std::max(abs(myM[0]) + abs(myM[1]), abs(myM[2]) + abs(myM[3]));
}

template <typename T>
T UT_Matrix2T<T>::normOne() const
{
    using std::abs;
    return std::max(abs(myM[0]) + abs(myM[2]), abs(myM[1]) + abs(myM[3]));
}

template <typename T>
T UT_Matrix2T<T>::normMax() const
{
    using std::abs;
    return std::max({abs(myM[0]), abs(myM[1]), abs(myM[2]), abs(myM[3])});
}

template <typename T>
bool UT_Matrix2T<T>::isEqual(const UT_Matrix2T& b, T tol) const
{
    if (this == &b)
        return true;
    // The negated comparison makes a NaN difference fail, which a plain > test would let through.
    for (int k = 0; k < 4; ++k)
        if (!(std::abs(myM[k] - b.myM[k]) <= tol))
            return false;
    return true;
}

template <typename T>
int UT_Matrix2T<T>::invert(UT_Matrix2T& dst) const
{
    const T m00 = myM[0], m01 = myM[1], m10 = myM[2], m11 = myM[3];
    const T det = m00 * m11 - m01 * m10;
    // Squared elements scale like the determinant, so the test does not depend on overall scale:
    // float diag(1, 1e-6) has determinant 1e-6, within tol 1e-5, and counts as singular.
    const T tol = std::max({m00 * m00, m01 * m01, m10 * m10, m11 * m11}) * invertTolerance();
    if (-tol <= det && det <= tol)
        return 1;
    const T r = 1 / det;
    dst = UT_Matrix2T(m11 * r, -m01 * r, -m10 * r, m00 * r);
    return 0;
}

template <typename T>
void UT_Matrix2T<T>::rotate(T theta)
{
    const T c = std::cos(theta), s = std::sin(theta);
    for (int i = 0; i < 4; i += 2)
    {
        // Both old elements are saved because the first assignment overwrites one that the second
        // still needs.
        const T a = myM[i], b = myM[i + 1];
        myM[i] = a * c - b * s;
        myM[i + 1] = a * s + b * c;
    }
}

template <typename T>
UT_Matrix2T<T> UT_Matrix2T<T>::rotation(T theta)
{
    const T c = std::cos(theta), s = std::sin(theta);
    return UT_Matrix2T(c, s, -s, c);
}

template <typename T>
template <UT_RealElement R>
int UT_Matrix2T<T>::eigenvalues(UT_Vector2T<R>& re, UT_Vector2T<R>& im) const
{
    // Rows (0, 1), (-1, 0) give b = 0 and c = 1, so x² + 1 has the roots ±i and the count is 0.
    const T b = -trace(), c = determinant();
    return UTsolveQuadraticComplex(R(1), R(b), R(c), re.data(), im.data());
}

size_t UTbraceFormatValue(char* buffer, size_t size, const UT_Matrix2T<float>& m)
{
    return UT_MatrixForms::format(buffer, size, m.data(), 4);
}

size_t UTbraceFormatValue(char* buffer, size_t size, const UT_Matrix2T<double>& m)
{
    return UT_MatrixForms::format(buffer, size, m.data(), 4);
}

template class UT_Matrix2T<float>;
template class UT_Matrix2T<double>;
// Instantiating the class does not instantiate its member templates, so each pairing of T and R is
// listed.
template int UT_Matrix2T<float>::eigenvalues(UT_Vector2T<float>&, UT_Vector2T<float>&) const;
template int UT_Matrix2T<float>::eigenvalues(UT_Vector2T<double>&, UT_Vector2T<double>&) const;
template int UT_Matrix2T<double>::eigenvalues(UT_Vector2T<float>&, UT_Vector2T<float>&) const;
template int UT_Matrix2T<double>::eigenvalues(UT_Vector2T<double>&, UT_Vector2T<double>&) const;
