/*
 * Holds the weight division and the axis picks outside the header, so the explicit instances at
 * the end must match its extern template list.
 */
#include "UT_Vector2T.h"

template <typename T>
void UT_Vector2T<T>::dehomogenize()
{
    if constexpr (E::isInteger)
    {
        if (myVec[1] == 0)
            return;
        // The most negative value divided by -1 does not fit: take the wrapped quotient.
        if (myVec[1] == -1)
            myVec[0] = E::negate(myVec[0]);
        else
            myVec[0] = myVec[0] / myVec[1];
    }
    else
    {
        // Negative zero also compares equal to 0 and leaves x alone.
        if (E::work(myVec[1]) != 0)
            myVec[0] = E::store(E::work(myVec[0]) / E::work(myVec[1]));
    }
}

template <typename T>
int UT_Vector2T<T>::findMaxAbsAxis() const
{
    return E::magnitude(myVec[0]) >= E::magnitude(myVec[1]) ? 0 : 1;
}

template <typename T>
int UT_Vector2T<T>::findMinAbsAxis() const
{
    // The strict comparison sends ties to 1, so for (3, -3) this gives 1 and findMaxAbsAxis 0.
    return E::magnitude(myVec[1]) > E::magnitude(myVec[0]) ? 0 : 1;
}

template class UT_Vector2T<int32_t>;
template class UT_Vector2T<float>;
template class UT_Vector2T<double>;
template class UT_Vector2T<half>;
template class UT_Vector2T<int64_t>;
