/*
 * Compares, searches and rescales the components of a homogeneous four-component vector. The tests
 * and axis searches run here through the element traits, while clearing and the division by w pass
 * the raw array to shared steps, with a count of 3 where w must stay as it is.
 */
#include "UT_Vector4T.h"

template <typename T>
void UT_Vector4T<T>::zeroSmallComponents(T t)
{
    UT_VectorSteps::zeroSmall(myVec, 4, t);
}

template <typename T>
void UT_Vector4T<T>::zeroSmallComponents3(T t)
{
    UT_VectorSteps::zeroSmall(myVec, 3, t);
}

template <typename T>
bool UT_Vector4T<T>::isZero3(T t) const
{
    const auto low = E::value(E::negate(t)), high = E::value(t);
    // Written as a negated range test so that a NaN component, which fails both comparisons, gives
    // false.
    for (int i = 0; i < 3; ++i)
        if (!(low <= E::value(myVec[i]) && E::value(myVec[i]) <= high))
            return false;
    return true;
}

template <typename T>
bool UT_Vector4T<T>::isEqual3(const UT_Vector4T& b, T t) const
{
    for (int i = 0; i < 3; ++i)
    {
        const auto low = E::calc(E::work(b.myVec[i]) - E::work(t));
        const auto high = E::calc(E::work(b.myVec[i]) + E::work(t));
        if (!(low <= E::value(myVec[i]) && E::value(myVec[i]) <= high))
            return false;
    }
    return true;
}

template <typename T>
int UT_Vector4T<T>::findMaxAbsAxis() const
{
    const auto a = E::magnitude(myVec[0]), b = E::magnitude(myVec[1]);
    int axis = a >= b ? 0 : 1;
    auto largest = a >= b ? a : b;
    for (int i = 2; i < 4; ++i)
    {
        const auto m = E::magnitude(myVec[i]);
        // Ties move to the later axis: magnitudes 3, 3, 3, 1 start at axis 0 and end at 2.
        if (m >= largest)
        {
            axis = i;
            largest = m;
        }
    }
    return axis;
}

template <typename T>
int UT_Vector4T<T>::findMinAbsAxis() const
{
    const auto a = E::magnitude(myVec[0]), b = E::magnitude(myVec[1]);
    int axis = a < b ? 0 : 1;
    auto smallest = a < b ? a : b;
    for (int i = 2; i < 4; ++i)
    {
        const auto m = E::magnitude(myVec[i]);
        // Ties keep the current leader: magnitudes 2, 2, 2, 5 start at axis 1 and stay there.
        if (m < smallest)
        {
            axis = i;
            smallest = m;
        }
    }
    return axis;
}

template <typename T>
void UT_Vector4T<T>::dehomogenize()
{
    UT_VectorSteps::dehomogenize(myVec, 3, myVec[3]);
}

template class UT_Vector4T<int32_t>;
template class UT_Vector4T<float>;
template class UT_Vector4T<double>;
template class UT_Vector4T<half>;
template class UT_Vector4T<int64_t>;
