/*
 * Finds roots by shrinking a bracket whose ends differ in sign, and builds the cubic and quartic
 * interval solvers on top of that. The interval solvers first drop to a lower degree when an outer
 * coefficient is tiny; otherwise they solve the derivative for cut points and hand the pieces to
 * IntervalRoots, which polishes each sign change with newtonBracketed. The quartic gets its cuts
 * from the cubic solver, and the cubic from the quadratic one. The templates do the work, and the
 * public float and double overloads select the type.
 */
#include "UT_RootFinders.h"

#include "UT_ClosedFormRoots.h"
#include "UT_QuickSort.h"

#include <algorithm>
#include <cmath>

namespace
{
// Keeps two ends of opposite sign and one iterate between them. Each pass takes a Newton or a
// bisection step, evaluates there, and moves the end whose sign matches, so the root stays
// enclosed.
template <typename T>
int newtonBracketed(UT_ValueAndSlopeFunc<T> fn, void* user, T x1, T x2, T xacc, T* root, int maxIter)
{
    T fl, fh, df;
    fn(x1, &fl, &df, user);
    fn(x2, &fh, &df, user);
    if ((fl < 0 && fh < 0) || (fl > 0 && fh > 0))
        return 0;
    // An end that is exactly 0 passes the sign test above and has to be taken here, since the
    // bracket below needs one negative and one positive end.
    if (fl == 0)
    {
        *root = x1;
        return 1;
    }
    if (fh == 0)
    {
        *root = x2;
        return 1;
    }
    // f(xl) < 0 < f(xh).
    T xl = fl < 0 ? x1 : x2;
    T xh = fl < 0 ? x2 : x1;
    // Summing in double keeps two large float ends from overflowing before they are halved.
    T rts = T((double(x1) + double(x2)) * 0.5);
    *root = rts;
    // The step before last, which a Newton step has to halve. The full width stands in for it
    // before the first step.
    T dxold = std::abs(x2 - x1);
    T dx = dxold;
    T f;
    fn(rts, &f, &df, user);
    if (maxIter < 1)
        return 0;
    for (int j = 1; j <= maxIter; ++j)
    {
        // Bisect when the Newton step would leave the bracket or would not halve the step
        // before last.
        if (((rts - xh) * df - f) * ((rts - xl) * df - f) >= 0 || std::abs(2 * f) > std::abs(dxold * df))
        {
            dxold = dx;
            dx = T((double(xh) - double(xl)) * 0.5);
            rts = xl + dx;
            *root = rts;
            // The half width no longer changes xl in this precision, so the bracket cannot shrink
            // further.
            if (xl == rts)
                return 1;
        }
        else
        {
            dxold = dx;
            dx = f / df;
            const T before = rts;
            rts -= dx;
            *root = rts;
            if (before == rts)
                return 1;
        }
        // Tested before the next evaluation: the iterate just stored is accepted without asking fn
        // for its value.
        if (std::abs(dx) < xacc)
            return 1;
        // The value and slope serve both the end update here and the step choice of the next pass.
        // A value of exactly 0 moves xh.
        fn(rts, &f, &df, user);
        if (f < 0)
            xl = rts;
        else
            xh = rts;
    }
    return 0;
}

// A zero has no sign here, so a bracket with a zero end passes the test in brent and is found by
// its check for fb == 0.
bool sameSign(double u, double v)
{
    return (u > 0 && v > 0) || (u < 0 && v < 0);
}

// b is the best point so far, a the previous one and c the end whose sign is opposite to b's, so
// the root lies between b and c. d is the current step and e the one before it.
template <typename T>
int brent(UT_ValueFunc<T> fn, void* user, T x1, T x2, T tolerance, T* root, int maxIter)
{
    const double tol = tolerance;
    double a = x1, b = x2;
    // Each point is narrowed to T before the call, so the float form evaluates fn at a value it
    // can represent while the bracket stays in double.
    double fa = fn(T(a), user), fb = fn(T(b), user);
    if (sameSign(fa, fb) || maxIter < 1)
        return 0;
    // Making c equal to b sends the first pass into the branch below, which sets c, d and e
    // properly; if fb is 0 the pass returns instead.
    double c = b, fc = fb, d = 0, e = 0;
    for (int iter = 1; iter <= maxIter; ++iter)
    {
        if (sameSign(fb, fc))
        {
            // The root lies between a and b: c takes a's side.
            c = a;
            fc = fa;
            e = d = b - a;
        }
        // Renames the points so that b has the smaller value; a then equals c, which selects the
        // secant form below.
        if (std::abs(fc) < std::abs(fb))
        {
            a = b;
            b = c;
            c = a;
            fa = fb;
            fb = fc;
            fc = fa;
        }
        if (fb == 0)
        {
            *root = T(b);
            return 1;
        }
        // The smallest useful step. For b = 2 and tol = 1e-6 it is 2e-8 + 5e-7 = 5.2e-7.
        const double tol1 = 1e-8 * std::abs(b) + 0.5 * tol;
        const double xm = 0.5 * (c - b);
        if (std::abs(xm) <= tol1)
        {
            *root = T(b);
            return 1;
        }
        // Interpolates only while the step before last was still large enough and the last step
        // reduced the value; otherwise it bisects.
        if (std::abs(e) >= tol1 && std::abs(fa) > std::abs(fb))
        {
            // Secant when a = c, inverse quadratic interpolation otherwise.
            const double s = fb / fa;
            double p, q;
            // For x*x - 2 on [1, 2] the first pass has b = 1, a = c = 2 and s = -0.5, so p = -0.5
            // and q = 1.5. The step becomes 1/3 and b moves to 1.3333.
            if (a == c)
            {
                p = 2 * xm * s;
                q = 1 - s;
            }
            else
            {
                const double qa = fa / fc;
                const double r = fb / fc;
                p = s * (2 * xm * qa * (qa - r) - (b - a) * (r - 1));
                q = (qa - 1) * (r - 1) * (s - 1);
            }
            // Moves the sign into q, so that p is not negative and the test below can compare
            // without dividing.
            if (p > 0)
                q = -q;
            p = std::abs(p);
            // Accepts the step if it stays within about three quarters of the way from b to c and
            // is less than half the step before last; otherwise it bisects.
            if (2 * p < std::min(3 * xm * q - std::abs(tol1 * q), std::abs(e * q)))
            {
                e = d;
                d = p / q;
            }
            else
            {
                d = xm;
                e = d;
            }
        }
        else
        {
            d = xm;
            e = d;
        }
        a = b;
        fa = fb;
        // Moves by at least tol1 towards c, so that b cannot stall on steps too small to matter.
        if (std::abs(d) > tol1)
            b += d;
        else
            b += xm >= 0 ? tol1 : -tol1;
        fb = fn(T(b), user);
    }
    return 0;
}

// For the coefficients 1, -6, 11, -6 at x = 2 the value is ((2 - 6) * 2 + 11) * 2 - 6 = 0 and the
// slope is (6 - 12) * 2 + 11 = -1.
template <typename T>
void cubicValueAndSlope(T x, T* value, T* slope, void* user)
{
    const T* c = static_cast<const T*>(user);
    *value = ((c[0] * x + c[1]) * x + c[2]) * x + c[3];
    *slope = (3 * c[0] * x + 2 * c[1]) * x + c[2];
}

template <typename T>
void quarticValueAndSlope(T x, T* value, T* slope, void* user)
{
    const T* c = static_cast<const T*>(user);
    *value = (((c[0] * x + c[1]) * x + c[2]) * x + c[3]) * x + c[4];
    *slope = ((4 * c[0] * x + 3 * c[1]) * x + 2 * c[2]) * x + c[3];
}

/// The relative zero threshold of the interval solvers: 1e-5 as a float.
constexpr double theZeroRatio = double(1e-5f);

bool nearZero(double ratio)
{
    return -theZeroRatio <= ratio && ratio <= theZeroRatio;
}

// False when either value is 0, so a point already reported as a root, with its value set to 0,
// does not start a polish as well.
bool opposite(double u, double v)
{
    return (u < 0 && 0 < v) || (v < 0 && 0 < u);
}

/// A cubic or quartic being solved on an interval, and the roots found so far.
template <typename T>
class IntervalRoots
{
public:
    // Keeps both pointers without copying: the coefficients and the root array have to outlive the
    // solver.
    IntervalRoots(const T* coefficients, int degree, T* roots)
        : myCoefficients(coefficients), myDegree(degree), myRoots(roots)
    {
    }

    /// p(x) by Horner's rule in double.
    double value(double x) const
    {
        double v = myCoefficients[0];
        for (int i = 1; i <= myDegree; ++i)
            v = v * x + myCoefficients[i];
        return v;
    }

    void add(T root) { myRoots[myCount++] = root; }

    /// The bracketed Newton solve of [x, y] into the next slot; true when it found a root.
    bool polish(T x, T y)
    {
        // The cast drops const because the callback takes a void pointer; both callbacks only read
        // the coefficients.
        const UT_ValueAndSlopeFunc<T> fn = myDegree == 3 ? &cubicValueAndSlope<T> : &quarticValueAndSlope<T>;
        if (!newtonBracketed<T>(fn, const_cast<T*>(myCoefficients), x, y, T(1e-5), myRoots + myCount, 200))
            return false;
        ++myCount;
        return true;
    }

    int count() const { return myCount; }

    /// No critical point inside [lo, hi].
    int monotone(T lo, T hi)
    {
        // A monotone piece has at most one root, so one branch is enough. With p = 1e-6 and q = 1
        // the ratio is small enough for lo to count as the root, even without a sign change.
        const double p = value(lo), q = value(hi);
        if (p == 0 || nearZero(p / q))
            add(lo);
        else if (q == 0 || nearZero(q / p))
            add(hi);
        else if (opposite(p, q))
            polish(lo, hi);
        return myCount;
    }

    /// One critical point m inside [lo, hi]: the ends and m, then the two pieces or, failing
    /// the first, the whole interval.
    int oneCut(T lo, T m, T hi)
    {
        double p = value(lo), q = value(hi), mv = value(m);
        // Each value is compared with the larger of the other two. Setting a found one to 0 keeps
        // the neighbouring pieces from reporting it again.
        if (isRoot(p, std::max(std::abs(mv), std::abs(q))))
        {
            add(lo);
            p = 0;
        }
        if (isRoot(q, std::max(std::abs(mv), std::abs(p))))
        {
            add(hi);
            q = 0;
        }
        if (isRoot(mv, std::max(std::abs(q), std::abs(p))))
        {
            add(m);
            mv = 0;
        }
        if (myCount == 3)
            return myCount;
        bool left = false;
        if (opposite(p, mv))
            left = polish(lo, m);
        if (opposite(mv, q) && polish(m, hi))
            return myCount;
        // With p and q opposite and mv not 0, one of the two pieces had a sign change too, so this
        // is reached only after its polish failed.
        if (!left && mv != 0 && opposite(p, q))
            polish(lo, hi);
        return myCount;
    }

    /// The points lo, cuts[0..k-1] (ascending), hi: each piece that starts or ends on a zero
    /// gives that point, each that changes sign is polished.
    int severalCuts(T lo, const T* cuts, int k, T hi)
    {
        // Room for lo, at most three cuts and hi, which is the quartic case.
        T x[5];
        double f[5];
        x[0] = lo;
        for (int i = 0; i < k; ++i)
            x[i + 1] = cuts[i];
        x[k + 1] = hi;
        for (int i = 0; i <= k + 1; ++i)
            f[i] = value(x[i]);
        int i = 0, j = 1;
        while (j <= k + 1)
        {
            // For x³ - 6x² + 9x - 4 on [0, 5] with cuts 1 and 3 the values are -4, 0, -4, 16. The
            // first piece adds 1, the walk goes on at 3, and the last piece is polished towards 4.
            if (f[i] == 0 || f[j] == 0)
            {
                add(f[i] == 0 ? x[i] : x[j]);
                if (f[j] == 0)
                {
                    // The piece starting at x[j] would report x[j] again.
                    i = j + 1;
                    j = j + 2;
                    continue;
                }
            }
            else if (opposite(f[i], f[j]))
                polish(x[i], x[j]);
            i = j;
            j = j + 1;
        }
        return myCount;
    }

private:
    /// v is 0, or within the relative threshold of the scale g (when g is not 0).
    static bool isRoot(double v, double g) { return v == 0 || (g != 0 && nearZero(v / g)); }

    const T* myCoefficients;
    int myDegree;
    T* myRoots;
    int myCount = 0;
};

/// Moves the first n values that lie in [lo, hi] to the front, in order; returns how many.
template <typename T>
int keepInRange(T* roots, int n, T lo, T hi)
{
    // The write position never passes the read position, so the array can be filtered in place.
    int kept = 0;
    for (int i = 0; i < n; ++i)
        if (lo <= roots[i] && roots[i] <= hi)
            roots[kept++] = roots[i];
    return kept;
}

template <typename T>
int cubicInRange(T a, T b, T c, T d, T lo, T hi, T roots[3])
{
    if (std::abs(double(a)) < 5e-9)
        return keepInRange(roots, UTsolveQuadratic(b, c, d, roots[0], roots[1]), lo, hi);
    // Without a constant term x factors out: 0 goes into the first slot, the quadratic fills the
    // other two, and the added 1 counts the 0 before the range filter.
    if (std::abs(double(d)) < 5e-9)
    {
        roots[0] = 0;
        return keepInRange(roots, UTsolveQuadratic(a, b, c, roots[1], roots[2]) + 1, lo, hi);
    }
    T r1, r2;
    // The derivative's roots are the critical points. For 1, -6, 11, -6 it is 3x² - 12x + 11,
    // which cuts at about 1.423 and 2.577.
    const int k = UTsolveQuadratic(T(3 * a), T(2 * b), c, r1, r2);
    const bool first = k >= 1 && lo <= r1 && r1 <= hi;
    const bool second = k == 2 && lo <= r2 && r2 <= hi;
    const T coefficients[4] = {a, b, c, d};
    IntervalRoots<T> solver(coefficients, 3, roots);
    if (!first && !second)
        return solver.monotone(lo, hi);
    if (first != second)
        return solver.oneCut(lo, first ? r1 : r2, hi);
    const T cuts[2] = {std::min(r1, r2), std::max(r1, r2)};
    return solver.severalCuts(lo, cuts, 2, hi);
}

template <typename T>
int quarticInRange(T a, T b, T c, T d, T e, T lo, T hi, T roots[4])
{
    if (std::abs(double(a)) < 5e-9)
        return cubicInRange(b, c, d, e, lo, hi, roots);
    if (std::abs(double(e)) < 5e-9)
    {
        int n = 0;
        if (lo <= 0 && 0 <= hi)
            roots[n++] = 0;
        // The cubic writes behind the root 0 when that was stored; its three roots at most still
        // fit into the four slots.
        return n + cubicInRange(a, b, c, d, lo, hi, roots + n);
    }
    T cuts[3];
    const int k = cubicInRange(T(4 * a), T(3 * b), T(2 * c), d, lo, hi, cuts);
    const T coefficients[5] = {a, b, c, d, e};
    IntervalRoots<T> solver(coefficients, 4, roots);
    if (k == 0)
        return solver.monotone(lo, hi);
    if (k == 1)
        return solver.oneCut(lo, cuts[0], hi);
    // The cubic solver returns its roots in visiting order, but severalCuts needs them ascending.
    UTquickSort(cuts, k);
    return solver.severalCuts(lo, cuts, k, hi);
}
} // namespace

int UTsolveNewtonBracketed(UT_ValueAndSlopeFunc<float> fn, void* user, float x1, float x2, float xacc,
                           float* root, int maxIter)
{
    return newtonBracketed(fn, user, x1, x2, xacc, root, maxIter);
}

int UTsolveNewtonBracketed(UT_ValueAndSlopeFunc<double> fn, void* user, double x1, double x2,
                           double xacc, double* root, int maxIter)
{
    return newtonBracketed(fn, user, x1, x2, xacc, root, maxIter);
}

int UTsolveBrent(UT_ValueFunc<float> fn, void* user, float x1, float x2, float tol, float* root, int maxIter)
{
    return brent(fn, user, x1, x2, tol, root, maxIter);
}

int UTsolveBrent(UT_ValueFunc<double> fn, void* user, double x1, double x2, double tol, double* root,
                 int maxIter)
{
    return brent(fn, user, x1, x2, tol, root, maxIter);
}

int UTsolveCubicInRange(float a, float b, float c, float d, float lo, float hi, float roots[3])
{
    return cubicInRange(a, b, c, d, lo, hi, roots);
}

int UTsolveCubicInRange(double a, double b, double c, double d, double lo, double hi, double roots[3])
{
    return cubicInRange(a, b, c, d, lo, hi, roots);
}

int UTsolveQuarticInRange(float a, float b, float c, float d, float e, float lo, float hi, float roots[4])
{
    return quarticInRange(a, b, c, d, e, lo, hi, roots);
}

int UTsolveQuarticInRange(double a, double b, double c, double d, double e, double lo, double hi,
                          double roots[4])
{
    return quarticInRange(a, b, c, d, e, lo, hi, roots);
}

// user is untyped, so the overload has to match the element type of the coefficient array: floats
// here, doubles in the next one.
void UTcubicValueAndSlope(float x, float* value, float* slope, void* user)
{
    cubicValueAndSlope(x, value, slope, user);
}

void UTcubicValueAndSlope(double x, double* value, double* slope, void* user)
{
    cubicValueAndSlope(x, value, slope, user);
}

void UTquarticValueAndSlope(float x, float* value, float* slope, void* user)
{
    quarticValueAndSlope(x, value, slope, user);
}

void UTquarticValueAndSlope(double x, double* value, double* slope, void* user)
{
    quarticValueAndSlope(x, value, slope, user);
}
