/// UT_SymmetricMatrix3T: a symmetric 3x3 matrix over float or double, packed as its lower
/// triangle.
///
/// Six elements in the order s00, s10, s11, s20, s21, s22: element (i, j) with j <= i is at
/// position i·(i+1)/2 + j, and (i, j) reads the same element as (j, i). A plain value without
/// invariant; the 3x3 matrix produces it (`symmetricPart`) and multiplies by it.
///
///     UT_SymmetricMatrix3T<double> swapXY(0, 1, 0, 0, 0, 1);   // exchanges the x and y axes
#pragma once

#include <type_traits>

template <typename T>
class UT_SymmetricMatrix3T
{
    static_assert(std::is_same_v<T, float> || std::is_same_v<T, double>,
                  "symmetric 3x3 matrices exist for float and double");

public:
    using value_type = T;

    UT_SymmetricMatrix3T() = default;
    /// The lower triangle row by row: s00, s10, s11, s20, s21, s22.
    constexpr UT_SymmetricMatrix3T(T s00, T s10, T s11, T s20, T s21, T s22)
        : myLower{s00, s10, s11, s20, s21, s22}
    {
    }

    /// Element (i, j) of the full matrix, either triangle; unchecked (0-2).
    T& operator()(unsigned i, unsigned j) { return myLower[position(i, j)]; }
    constexpr T operator()(unsigned i, unsigned j) const { return myLower[position(i, j)]; }

    /// The six packed elements, s00 first.
    T* data() { return myLower; }
    constexpr const T* data() const { return myLower; }

private:
    static constexpr unsigned position(unsigned i, unsigned j)
    {
        return i >= j ? i * (i + 1) / 2 + j : j * (j + 1) / 2 + i;
    }

    T myLower[6];
};
