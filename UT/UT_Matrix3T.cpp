#include "UT_Matrix3T.h"

#include <bit>

template <typename T>
UT_SymmetricMatrix3T<T> UT_Matrix3T<T>::symmetricPart() const
{
    const UT_Matrix3T& m = *this;
    return UT_SymmetricMatrix3T<T>(m(0, 0), (m(1, 0) + m(0, 1)) * T(0.5), m(1, 1),
                                   (m(2, 0) + m(0, 2)) * T(0.5), (m(2, 1) + m(1, 2)) * T(0.5),
                                   m(2, 2));
}

template <typename T>
void UT_Matrix3T<T>::setHalfTurnY()
{
    *this = UT_Matrix3T(-1, +T(0), -T(0), -T(0), 1, -T(0), -T(0), +T(0), -1);
}

template <typename T>
int UT_Matrix3T<T>::isNotOrthonormal() const
{
    const T t = T(0.001f);
    const auto outside = [t](T q) { return q < -t || q > t; };
    const auto rowDot = [this](unsigned i, unsigned j) {
        return myM[3 * i] * myM[3 * j] + myM[3 * i + 1] * myM[3 * j + 1] +
               myM[3 * i + 2] * myM[3 * j + 2];
    };
    if (outside(std::abs(cofactors().det) - 1))
        return 1;
    for (unsigned i = 0; i < 3; ++i)
        if (outside(rowDot(i, i) - 1))
            return 1;
    if (outside(rowDot(0, 1)) || outside(rowDot(1, 2)) || outside(rowDot(0, 2)))
        return 1;
    return 0;
}

template <typename T>
int UT_Matrix3T<T>::invertTransposeCofactors(UT_Matrix3T& dst, const UT_Matrix3T& src, T tol)
    requires std::is_same_v<T, double>
{
    const Cofactors f = src.cofactors();
    if (tol >= std::abs(f.det))
        return 1;
    const T r = 1 / f.det;
    // d(i, j) = r·C(i, j)
    for (unsigned k = 0; k < 9; ++k)
        dst.myM[k] = r * f.c[k / 3][k % 3];
    return 0;
}

template <typename T>
void UT_Matrix3T<T>::rightMultSymmetric(const UT_SymmetricMatrix3T<T>& s)
    requires std::is_same_v<T, double>
{
    const T s00 = s(0, 0), s10 = s(1, 0), s11 = s(1, 1), s20 = s(2, 0), s21 = s(2, 1),
            s22 = s(2, 2);
    for (unsigned i = 0; i < 3; ++i)
    {
        T* row = myM + 3 * i;
        const T x = row[0], y = row[1], z = row[2];
        row[0] = x * s00 + y * s10 + z * s20;
        row[1] = x * s10 + y * s11 + z * s21;
        row[2] = x * s20 + y * s21 + z * s22;
    }
}

template <typename T>
UT_Matrix3T<T>& UTpermuteMatrix3(UT_Matrix3T<T>& dst, const UT_Matrix3T<T>& src, int p0, int p1,
                                 int p2)
{
    const int p[3] = {p0, p1, p2};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            dst(p[i], p[j]) = src(i, j);
    return dst;
}

namespace
{
template <typename T, typename Bits>
bool almostEqualUlps(T a, T b, int32_t maxUlps, T tolerance, double nearZero)
{
    if (tolerance >= std::abs(a - b))
        return true;
    if (double(std::abs(a)) < nearZero && double(std::abs(b)) < nearZero)
        return true;
    if ((a < 0) != (b < 0))
        return false;
    const Bits ia = std::bit_cast<Bits>(a), ib = std::bit_cast<Bits>(b);
    const Bits difference = ia > ib ? ia - ib : ib - ia;
    // The count converts as a signed value would for the comparison: -1 allows everything.
    return difference <= Bits(maxUlps);
}
} // namespace

bool UTalmostEqualUlps(float a, float b, int32_t maxUlps, float tolerance)
{
    return almostEqualUlps<float, uint32_t>(a, b, maxUlps, tolerance, 1e-6);
}

bool UTalmostEqualUlps(double a, double b, int32_t maxUlps, double tolerance)
{
    return almostEqualUlps<double, uint64_t>(a, b, maxUlps, tolerance, 1e-15);
}

template class UT_Matrix3T<float>;
template class UT_Matrix3T<double>;
template UT_Matrix3T<float>& UTpermuteMatrix3(UT_Matrix3T<float>&, const UT_Matrix3T<float>&, int,
                                              int, int);
template UT_Matrix3T<double>& UTpermuteMatrix3(UT_Matrix3T<double>&, const UT_Matrix3T<double>&,
                                               int, int, int);
