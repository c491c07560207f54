/// UT_ValArray: the numeric form of UT_Array.
///
/// The same layout and rules as UT_Array, for plain numbers (32-bit floats, 64-bit integers,
/// doubles), with the numeric operations that only make sense for them.
///
///     UT_ValArray<float> weights(1000, 1000);
///     weights.fill(1.0f);
#pragma once

#include "UT_Array.h"

#include <simd/UT_Simd.h>
#include <simd/UT_SimdArith.h>

#include <cstring>
#include <type_traits>

template <typename T>
class UT_ValArray : public UT_Array<T>
{
    static_assert(std::is_arithmetic_v<T>, "UT_ValArray holds plain numbers");

public:
    using UT_Array<T>::UT_Array;

    UT_ValArray() = default;
    UT_ValArray(const UT_Array<T>& src) : UT_Array<T>(src) {}
    UT_ValArray(UT_Array<T>&& src) : UT_Array<T>(std::move(src)) {}

    /// Every element becomes value. A value that compares equal to 0 (-0.0 included) clears the
    /// elements' bytes, so the elements read +0.0; floats go through the SIMD fill when it is
    /// enabled, everything else through a plain loop.
    void fill(T value)
    {
        const int64_t n = this->size();
        if (n <= 0)
            return;
        if (value == T(0))
        {
            std::memset(this->data(), 0, size_t(n) * sizeof(T));
            return;
        }
        if constexpr (std::is_same_v<T, float>)
        {
            if (UTsimdEnabled)
            {
                UTsimdFill(this->data(), value, n);
                return;
            }
        }
        T* d = this->data();
        for (int64_t i = 0; i < n; ++i)
            d[i] = value;
    }
};
