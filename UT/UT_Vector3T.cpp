/*
 * Defines the vector's angle, in-place scaling and axis-search members outside the header and
 * instantiates them for five element types, which the header's extern template declarations rely
 * on.
 */
#include "UT_Vector3T.h"

namespace
{
/// Every component times k, computed in k's type and brought back by the element rule.
template <typename T, typename K>
void scaleComponents(T* c, K k)
{
    // The type of k alone sets the working precision, so the callers' float or double literal
    // matters; an int32_t 180 times the double degree constant is 3.14159 and is stored as 3.
    for (int i = 0; i < 3; ++i)
        c[i] = UTconvertElement<T>(UTconvertElement<K>(c[i]) * k);
}
} // namespace

template <typename T>
double UT_Vector3T<T>::angleTo(const UT_Vector3T& b) const
{
    const UT_Vector3T c = UTcross(*this, b);
    const double d = UTconvertElement<double>(UTdot(*this, b));
    const double cx = UTconvertElement<double>(c.x());
    const double cy = UTconvertElement<double>(c.y());
    const double cz = UTconvertElement<double>(c.z());
    // Both arguments carry the same factor |this|·|b|, so neither vector needs normalising: (1, 0,
    // 0) and (0, 2, 0) give atan2(2, 0) = π/2.
    return std::atan2(std::sqrt(cx * cx + cy * cy + cz * cz), d);
}

template <typename T>
void UT_Vector3T<T>::degToRad()
{
    if constexpr (std::is_same_v<T, float> || std::is_same_v<T, half>)
        scaleComponents(myVec, 0.017453292f);
    else
        scaleComponents(myVec, 0.017453292519943295);
}

template <typename T>
void UT_Vector3T<T>::radToDeg()
{
    if constexpr (std::is_same_v<T, double> || std::is_same_v<T, int64_t>)
        scaleComponents(myVec, 57.29577951308232);
    else
        scaleComponents(myVec, 57.29578f);
}

template <typename T>
void UT_Vector3T<T>::dehomogenize()
{
    UT_VectorSteps::dehomogenize(myVec, 2, myVec[2]);
}

template <typename T>
void UT_Vector3T<T>::zeroSmallComponents(T t)
{
    UT_VectorSteps::zeroSmall(myVec, 3, t);
}

template <typename T>
int UT_Vector3T<T>::findMaxAbsAxis() const
{
    const auto a = E::magnitude(myVec[0]), b = E::magnitude(myVec[1]),
               c = E::magnitude(myVec[2]);
    // (3, -3, 1) gives 0, while (3, -3, 3) gives 2.
    if (a >= b)
        return a <= c ? 2 : 0;
    return b <= c ? 2 : 1;
}

template <typename T>
int UT_Vector3T<T>::findMinAbsAxis() const
{
    const auto a = E::magnitude(myVec[0]), b = E::magnitude(myVec[1]),
               c = E::magnitude(myVec[2]);
    // (2, 2, 2) fails both strict tests and gives 1.
    if (b > a)
        return a > c ? 2 : 0;
    return b > c ? 2 : 1;
}

// Instantiates only members whose definitions are visible here; the member templates stay
// implicit.
template class UT_Vector3T<int32_t>;
template class UT_Vector3T<float>;
template class UT_Vector3T<double>;
template class UT_Vector3T<half>;
template class UT_Vector3T<int64_t>;
