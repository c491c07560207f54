#include "UT_PolynomialRoots.h"

#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

namespace
{
using Complex = std::complex<double>;

/// r·(cos θ, sin θ).
Complex fromPolar(double r, double theta)
{
    return Complex(r * std::cos(theta), r * std::sin(theta));
}

/// p(x), p'(x) and p''(x) of the polynomial c[0] + c[1]·x + ... as power sums, one running power.
void evaluate(const std::vector<Complex>& c, int64_t n, Complex x, Complex& p, Complex& dp, Complex& ddp)
{
    p = dp = ddp = 0;
    Complex power = 1, previous = 0, beforePrevious = 0;
    for (int64_t j = 0; j < n; ++j)
    {
        p += c[j] * power;
        if (j >= 1)
            dp += double(j) * c[j] * previous;
        if (j >= 2)
            ddp += double(j * (j - 1)) * c[j] * beforePrevious;
        beforePrevious = previous;
        previous = power;
        power *= x;
    }
}

/// Laguerre iterations from the origin on the monic polynomial of degree n - 1 in c[0..n-1].
Complex laguerre(const std::vector<Complex>& c, int64_t n, int maxIter)
{
    const double degree = double(n - 1);
    Complex x = 0;
    for (int step = 0;;)
    {
        Complex p, dp, ddp;
        evaluate(c, n, x, p, dp, ddp);
        if (std::norm(p) < 2.5e-17 || step >= maxIter)
            return x;
        const Complex g = dp / p;
        const Complex g2 = g * g;
        const Complex h = g2 - ddp / p;
        const Complex z = (degree - 1) * (degree * h - g2);
        const Complex s = fromPolar(std::sqrt(std::abs(z)), std::arg(z) / 2);
        const Complex plus = g + s, minus = g - s;
        const Complex denominator = std::abs(plus) >= std::abs(minus) ? plus : minus;
        ++step;
        // Without a direction (p' = p'' = 0, p != 0) Laguerre's step is undefined: move off
        // the point instead, a different way at every step.
        if (denominator == Complex(0))
            x -= fromPolar(1 + std::abs(x), double(step));
        else
            x -= degree / denominator;
    }
}

template <typename T>
void solvePolynomial(const UT_Array<T>& coefficients, UT_Array<T>& roots, int maxIter)
{
    int64_t n = coefficients.size();
    while (n > 0 && std::abs(double(coefficients[n - 1])) < 5e-9)
        --n;
    if (n < 2)
        return;
    const T scale = T(1) / coefficients[n - 1];
    std::vector<Complex> c(static_cast<size_t>(n));
    for (int64_t j = 0; j < n; ++j)
        c[j] = Complex(double(coefficients[j] * scale), 0);

    while (n > 1)
    {
        const Complex x = laguerre(c, n, maxIter);
        if (std::abs(x.imag()) < 0.005)
            roots.append(T(x.real()));
        // Divide by (t - x); the remainder is dropped.
        Complex b = c[n - 1];
        for (int64_t j = n - 2; j >= 0; --j)
        {
            const Complex cj = c[j];
            c[j] = b;
            b = x * b + cj;
        }
        --n;
    }
}
} // namespace

void UTsolvePolynomial(const UT_Array<float>& coefficients, UT_Array<float>& roots, int maxIter)
{
    solvePolynomial(coefficients, roots, maxIter);
}

void UTsolvePolynomial(const UT_Array<double>& coefficients, UT_Array<double>& roots, int maxIter)
{
    solvePolynomial(coefficients, roots, maxIter);
}
