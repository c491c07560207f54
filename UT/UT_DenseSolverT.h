/// UT_DenseSolverT: the dense numeric solvers over float or double.
///
/// A stateless object: every operation takes all it works on as arguments, so one solver may
/// serve any number of threads. The Givens rotation coefficients are also what the 3x3 matrix
/// uses to triangularise in its singular value decomposition.
///
///     float c, s;
///     UT_DenseSolverT<float>::computeGivens(3, 4, c, s, 1e-20f);   // c = -0.6, s = 0.8
///     // s·3 + c·4 = 0: rows p and k become (c·p - s·k) and (s·p + c·k) = (-5, 0).
#pragma once

#include <cmath>
#include <type_traits>

template <typename T>
class UT_DenseSolverT
{
    static_assert(std::is_same_v<T, float> || std::is_same_v<T, double>,
                  "dense solvers exist for float and double");

public:
    /// c and s with s·a + c·b = 0 and c² + s² = 1, so that [c s; -s c]ᵀ·[a; b] = [r; 0]:
    /// c = 1, s = 0 when |b| is below tolerance; otherwise the ratio of the smaller to the
    /// larger of |a| and |b| fixes the pair without overflow. The float instance forms the
    /// reciprocal of the square root in double.
    static void computeGivens(T a, T b, T& c, T& s, T tolerance)
    {
        if (tolerance > std::abs(b))
        {
            c = 1;
            s = 0;
            return;
        }
        if (std::abs(b) > std::abs(a))
        {
            const T tau = -a / b;
            s = reciprocalRoot(1 + tau * tau);
            c = s * tau;
            return;
        }
        const T tau = -b / a;
        c = reciprocalRoot(1 + tau * tau);
        s = c * tau;
    }

private:
    /// 1/√x, the quotient in double for float.
    static T reciprocalRoot(T x)
    {
        if constexpr (std::is_same_v<T, float>)
            return float(1.0 / double(std::sqrt(x)));
        else
            return 1 / std::sqrt(x);
    }
};
