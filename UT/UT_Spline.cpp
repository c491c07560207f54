/*
 * Evaluates a curve over rows of key values and, in the other direction, finds the parameter that
 * belongs to a position along the keys. An evaluation picks a basis, either the one of the whole
 * curve or the code stored at a key, lets a weight rule turn the parameter into at most four key
 * and weight pairs, and sums the weighted rows, if asked in another colour space. The monotone
 * cubic and the linear solve go past the weights, because their results are not a fixed blend of
 * keys. The value and code arrays must be sized before keys are set, as setters ignore keys
 * outside them and sizing wipes what was stored. The weight rules and the parameter search share
 * the same segment and run lookup, so a change to one has to be matched in the other.
 */
#include "UT_Spline.h"

#include "UT_ClosedFormRoots.h"
#include "UT_Color.h"
#include "UT_InlineArray.h"
#include "UT_MemoryCategory.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr double theSixth = 0.16666666666666666;
constexpr double theTwoThirds = 0.6666666666666666;
/// The tangent rules' zero band, the float 1e-5 widened.
constexpr double theSlopeEpsilon = double(1e-5f);

// A name's index in this table is its basis code, so the order must not change on its own.
constexpr const char* theBasisNames[] = {"constant",   "linear",      "catmull-rom",
                                         "monotonecubic", "linearsolve", "bezier",
                                         "bspline",    "hermite"};
constexpr int theBasisCount = 8;

UT_MemoryCategory& splineMemory()
{
    return UTmemoryCategoryTable[UT_MEMORY_SPLINE];
}

/// Up to four (key, weight) pairs that a basis blends. Keys are kept inside [0, n - 1], so that
/// no rule can read outside the key array, whatever parameter or key it was given.
struct ut_Weights
{
    // Needs n of at least 1, since clamping to [0, -1] is undefined; the evaluators return before
    // this when there are no keys.
    explicit ut_Weights(int n) : last(n - 1) {}

    // There is no check on count, so a rule may add four pairs at most. The same key may be added
    // more than once; its weights then simply sum up.
    void add(int k, double w)
    {
        key[count] = std::clamp(k, 0, last);
        weight[count] = w;
        ++count;
    }

    int key[4];
    double weight[4];
    int count = 0;
    int last;
};

// Rounds down for negative input too, where a plain cast would round towards zero: -0.5 gives -1,
// not 0.
int floorToInt(double v)
{
    return int(std::floor(v));
}

/// The first key after key's run (the first whose code differs), at most n - 1.
int runEnd(int key, const int32_t* codes, int n)
{
    // The key returned belongs to the next run, so a run's curve ends on the key where its
    // neighbour begins: for codes 5, 5, 5, 1 and key 0 the result is 3.
    int j = key + 1;
    while (j < n && codes[j] == codes[key])
        ++j;
    return std::min(j, n - 1);
}

/// One key: key 0 for the value, nothing for derivatives.
void singleKey(ut_Weights& w, int derivative)
{
    if (derivative <= 0)
        w.add(0, 1);
}

// The first and last key given count only at or beyond the ends; between them each key holds until
// the next one. With n = 5 and x = 0.6, 4 * 0.6 = 2.4 selects key 2.
void constantWeights(ut_Weights& w, int n, double x, int derivative, int firstKey, int lastKey)
{
    if (derivative > 0)
        return;
    if (x <= 0)
        w.add(firstKey, 1);
    else if (x >= 1)
        w.add(lastKey, 1);
    else
        w.add(floorToInt((n - 1) * x), 1);
}

// Blends the two keys around x. With n = 5 and x = 0.6, f is 3.4, so d is 3 and t is 0.4, and keys
// 2 and 3 get the weights 0.6 and 0.4. The first derivative is the difference of the two keys,
// that is, the change per key step and not per unit of x.
void linearWeights(ut_Weights& w, int n, double x, int derivative)
{
    if (n < 2)
        return singleKey(w, derivative);
    if (derivative > 1)
        return;
    if (derivative <= 0 && (x <= 0 || x >= 1))
        return w.add(x <= 0 ? 0 : n - 1, 1);
    const double f = (n - 1) * x + 1;
    const double d = std::floor(f);
    const double t = f - d;
    int k0 = int(d) - 1;
    const int k1 = std::min(int(d), n - 1);
    if (derivative <= 0)
    {
        w.add(k0, 1 - t);
        w.add(k1, t);
        return;
    }
    // Only at x = 1 do both indices fall on the last key; stepping back one key gives the slope of
    // the last segment instead of a difference of 0.
    if (k0 == k1)
        k0 = int(d) - 2;
    w.add(k0, -1);
    w.add(k1, 1);
}

/// The end rule of the bases whose curve runs from key 0 to key n - 1; true when it decided.
bool keyFormEnds(ut_Weights& w, int n, double x, int derivative)
{
    if (n < 2)
    {
        singleKey(w, derivative);
        return true;
    }
    // Derivatives are left to the polynomial of the basis, even at the ends, which is why the
    // evaluators clamp x first.
    if (derivative > 0)
        return false;
    if (x <= 0)
        w.add(0, 1);
    else if (x >= 1)
        w.add(n - 1, 1);
    else
        return false;
    return true;
}

/// The end rule of the whole-curve bases, whose first and last keys are outer control keys:
/// the curve runs from key 1 to key n - 2, and fewer than four keys blend linearly.
bool wholeFormEnds(ut_Weights& w, int n, double x, int derivative)
{
    // Without two outer control keys and two keys to run between, there is no inner curve to
    // follow.
    if (n < 4)
    {
        linearWeights(w, n, x, derivative);
        return true;
    }
    if (derivative > 0)
        return false;
    if (x <= 0)
        w.add(1, 1);
    else if (x >= 1)
        w.add(n - 2, 1);
    else
        return false;
    return true;
}

// Blends the keys k - 2 to k + 1 around the segment from key k - 1 to key k. In the key form with
// n = 5 and x = 0.6, u is 2.4, so k is 3, t is 0.4 and the keys are 1 to 4. The whole form first
// maps x onto the keys 1 to n - 2, which leaves an outer key on both sides.
void catmullRomWeights(ut_Weights& w, int n, double x, int derivative, double tension,
                       bool whole)
{
    const double u = whole ? UTsplineFit(x, 0, 1, 1, n - 2) : (n - 1) * x;
    const double h = std::floor(u + 1);
    const double t = u + 1 - h;
    const int k = int(h);
    const double T = double(float(tension));
    // At the ends the missing neighbour is replaced by the end key itself, so a key can occur
    // twice among the four.
    const int keys[4] = {std::max(k - 2, 0), k - 1, std::min(k, n - 1), std::min(k + 1, n - 1)};
    double weights[4];
    if (derivative <= 0)
    {
        // These four weights add up to 2T for every t, which is 1 at a tension of 0.5.
        weights[0] = (2 * t * t - t * t * t - t) * T;
        weights[1] = (3 * t * t * t - 5 * t * t + 2) * T;
        weights[2] = (t + 4 * t * t - 3 * t * t * t) * T;
        weights[3] = (t * t * t - t * t) * T;
    }
    else if (derivative == 1)
    {
        weights[0] = (4 * t - 3 * t * t - 1) * T;
        weights[1] = (9 * t * t - 10 * t) * T;
        weights[2] = (8 * t - 9 * t * t + 1) * T;
        weights[3] = (3 * t * t - 2 * t) * T;
    }
    else
        return;
    // A derivative above the first has returned by now without adding a pair, and the sum over no
    // pairs is 0.
    for (int i = 0; i < 4; ++i)
        w.add(keys[i], weights[i]);
}

/// The clamped uniform cubic B-spline of a run: c runs over n + 3 units, and the four keys of
/// a piece are clamped to the run's bounds, so that the run's end keys repeat.
void bsplineWeights(ut_Weights& w, int n, double x, int derivative, const int32_t* codes,
                    int segmentKey, bool whole)
{
    // With n = 4 and x = 0.5 in one run, both forms give c = 3.5, hence d = 4 and t = 0.5, and the
    // piece uses keys 0 to 3. The whole form starts at 1 and ends at n + 2, skipping the first and
    // the last unit, where the key form's curve has not left the end key.
    const double c = whole ? UTsplineFit(x, 0, 1, 1, n + 2) : (n + 3) * x;
    const double d = std::floor(c + 1);
    const double t = c + 1 - d;
    const int di = int(d);
    // The segment serves only to find the run whose bounds clamp the keys. The whole form derives
    // it from the piece and ignores segmentKey.
    const int segment = std::clamp(whole ? di - 3 : segmentKey, 0, n - 1);
    const int g = UTsplineSegmentStart(segment, codes, n);
    const int f = runEnd(segment, codes, n);
    int keys[4];
    for (int i = 0; i < 4; ++i)
        keys[i] = std::clamp(di - 4 + i, g, f);
    // At t = 0 the derivative weights are -1/2, 0, 1/2 and 0. Where the run's first key fills the
    // first three places they cancel, and where its last key fills the last three they give half a
    // step at most, so the full step to the neighbouring key is used instead.
    if (derivative == 1 && t == 0)
    {
        if (keys[2] == g)
        {
            w.add(g, -1);
            w.add(g + 1, 1);
            return;
        }
        if (keys[1] == f)
        {
            w.add(f - 1, -1);
            w.add(f, 1);
            return;
        }
    }
    const double t2 = t * t, t3 = t2 * t;
    double weights[4];
    if (derivative <= 0)
    {
        weights[0] = (1 - 3 * t + 3 * t2 - t3) * theSixth;
        weights[1] = (3 * t3 - 6 * t2 + 4) * theSixth;
        weights[2] = (1 + 3 * t + 3 * t2 - 3 * t3) * theSixth;
        weights[3] = t3 * theSixth;
    }
    else if (derivative == 1)
    {
        weights[0] = (6 * t - 3 * t2 - 3) * theSixth;
        weights[1] = (9 * t2 - 12 * t) * theSixth;
        weights[2] = (6 * t - 9 * t2 + 3) * theSixth;
        weights[3] = 3 * t2 * theSixth;
    }
    else
        return;
    for (int i = 0; i < 4; ++i)
        w.add(keys[i], weights[i]);
}

/// Cubic Bernstein weights over the segment of three key steps that holds x.
void bezierWeights(ut_Weights& w, int n, double x, int derivative, const int32_t* codes)
{
    if (keyFormEnds(w, n, x, derivative))
        return;
    // The position is counted from 1, so ei - 1 is the key at or before x. With n = 7, x = 0.75
    // and one run, y is 5.5 and that key is 4; its segment starts at key 3, and s = (5.5 - 1 - 3)
    // / 3 = 0.5 gives the weights 1/8, 3/8, 3/8 and 1/8.
    const double y = (n - 1) * x + 1;
    const double e = std::floor(y);
    const int ei = int(e);
    const int f0 = UTsplineSegmentStart(ei - 1, codes, n);
    const int keys[4] = {f0, std::min(f0 + 1, n - 1), std::min(f0 + 2, n - 1),
                         std::min(f0 + 3, n - 1)};
    // Exactly on the last key or on a segment's first key, the derivative is the plain difference
    // of the two keys there.
    if (derivative == 1 && y == e)
    {
        if (ei == n)
        {
            w.add(n - 2, -1);
            w.add(n - 1, 1);
            return;
        }
        if (ei == f0 + 1)
        {
            w.add(f0, -1);
            w.add(f0 + 1, 1);
            return;
        }
    }
    // A last segment cut short by the end of the keys repeats the last key and has a span below 3;
    // a segment that is only the last key has span 0, and s then stays 0 instead of dividing by
    // it.
    const int span = keys[3] - f0;
    const double s = span != 0 ? (y - 1 - f0) / span : 0.0;
    const double r = 1 - s;
    double weights[4];
    if (derivative <= 0)
    {
        weights[0] = r * r * r;
        weights[1] = 3 * s * r * r;
        weights[2] = 3 * s * s * r;
        weights[3] = s * s * s;
    }
    else if (derivative == 1)
    {
        weights[0] = 6 * s - 3 * s * s - 3;
        weights[1] = 9 * s * s - 12 * s + 3;
        weights[2] = 6 * s - 9 * s * s;
        weights[3] = 3 * s * s;
    }
    else
        return;
    for (int i = 0; i < 4; ++i)
        w.add(keys[i], weights[i]);
}

/// Cubic Hermite weights over (value, tangent, value, tangent) keys, two key steps a segment.
void hermiteWeights(ut_Weights& w, int n, double x, int derivative, const int32_t* codes,
                    bool whole)
{
    double e;
    if (whole)
    {
        if (n < 4)
            return linearWeights(w, n, x, derivative);
        if (derivative <= 0 && (x <= 0 || x >= 1))
            return w.add(x <= 0 ? 1 : n - 2, 1);
        // The outer keys are left out, so the whole curve starts at key 1 and ends at key n - 2.
        e = UTsplineFit(x, 0, 1, 1, n - 2);
    }
    else
    {
        if (x >= 1)
            return w.add(n - 1, 1);
        if (n < 2)
            return singleKey(w, derivative);
        if (derivative <= 0 && x <= 0)
            return w.add(0, 1);
        e = (n - 1) * x;
    }
    // In the key form with n = 6 and x = 0.5 in one run, e is 2.5 and the segment starts at key 2,
    // so s is 0.25. Keys 2 and 4 are then blended as values, keys 3 and 5 as tangents.
    const int h = UTsplineSegmentStart(floorToInt(e), codes, n);
    int keys[4];
    for (int i = 0; i < 4; ++i)
        keys[i] = std::min(h + i, n - 1);
    const int span = std::min(h + 2, n - 1) - h;
    const double s = span != 0 ? (e - h) / span : 0.0;
    const double s2 = s * s, s3 = s2 * s;
    double weights[4];
    if (derivative <= 0)
    {
        // The order follows the key layout: start value, start tangent, end value, end tangent. At
        // s = 0 only the first weight is not 0, at s = 1 only the third, so the curve passes
        // through the values.
        weights[0] = 2 * s3 - 3 * s2 + 1;
        weights[1] = s3 - 2 * s2 + s;
        weights[2] = 3 * s2 - 2 * s3;
        weights[3] = s3 - s2;
    }
    else if (derivative == 1)
    {
        weights[0] = 6 * s2 - 6 * s;
        weights[1] = 3 * s2 - 4 * s + 1;
        weights[2] = 6 * s - 6 * s2;
        weights[3] = 3 * s2 - 2 * s;
    }
    else
        return;
    for (int i = 0; i < 4; ++i)
        w.add(keys[i], weights[i]);
}

/// Whether a blend of m components happens in colorSpace rather than component by component.
bool blendsInColorSpace(int colorSpace, int m)
{
    return colorSpace != UT_ColorType::RGB && (m == 3 || m == 4);
}

/// The first three components of an RGB row converted to colorSpace.
void rgbToSpace(const double* row, int colorSpace, double converted[3])
{
    UT_Color color(UT_ColorType::RGB, row[0], row[1], row[2]);
    color.convert(colorSpace);
    for (int k = 0; k < 3; ++k)
        converted[k] = color.getValue(k);
}

/// Output components 0-2 read as a colour of colorSpace and converted to RGB.
template <typename T>
void spaceToRgb(T* out, int colorSpace)
{
    UT_Color color(colorSpace, out[0], out[1], out[2]);
    color.convert(UT_ColorType::RGB);
    for (int k = 0; k < 3; ++k)
        out[k] = color.getValue(k);
}

/// Sums the weighted rows into the output's count components, in the output's precision.
template <typename T>
void weightedSum(const double* values, int vectorSize, const ut_Weights& w, T* out, int count,
                 int colorSpace)
{
    // Output components beyond the row width stay 0, and so does everything when a rule added no
    // pairs, as for high derivatives.
    std::fill(out, out + count, T(0));
    const int m = std::min(vectorSize, count);
    if (!blendsInColorSpace(colorSpace, m))
    {
        for (int j = 0; j < w.count; ++j)
        {
            // The index is widened before the multiplication, which could overflow an int for
            // large arrays.
            const double* row = values + int64_t(w.key[j]) * vectorSize;
            for (int c = 0; c < m; ++c)
                out[c] += row[c] * w.weight[j];
        }
        return;
    }
    for (int j = 0; j < w.count; ++j)
    {
        const double* row = values + int64_t(w.key[j]) * vectorSize;
        double converted[3];
        // Each row is converted before it is weighted and the sum is converted back once.
        // Converting only the finished sum would still be a blend in RGB.
        rgbToSpace(row, colorSpace, converted);
        for (int c = 0; c < 3; ++c)
            out[c] += converted[c] * w.weight[j];
        // The fourth component has no part in the colour conversion and is blended as it stands.
        if (m == 4)
            out[3] += row[3] * w.weight[j];
    }
    spaceToRgb(out, colorSpace);
}

/// The monotone cubic through keys first..last, whose tangents keep every segment between
/// its two keys' values.
template <typename T>
void monotoneCubic(const double* values, int vectorSize, int n, double x, T* out, int count,
                   int colorSpace, int derivative, bool whole)
{
    // The whole form keeps the first and last key as outer neighbours that only shape the
    // tangents.
    const int first = whole ? 1 : 0;
    const int last = whole ? n - 2 : n - 1;
    std::fill(out, out + count, T(0));
    const int m = std::min(vectorSize, count);
    const auto row = [&](int k) { return values + int64_t(k) * vectorSize; };
    // The ends return the key's own row, without a trip through the colour space that could round
    // it.
    if (derivative <= 0 && (x <= 0 || x >= 1))
    {
        const double* r = row(x <= 0 ? first : last);
        for (int c = 0; c < m; ++c)
            out[c] = T(r[c]);
        return;
    }
    // The position is counted from 1 and held in float. In the whole form with n = 5 and x = 0.25
    // it is 2.5, so k is 2, t is 0.5 and the segment runs from key 1 to key 2. Should rounding
    // lift the position onto the next key, t is 0 and the result is that key's value.
    const float g = float((last - first) * x + first) + 1.0f;
    const float l = std::floor(g);
    const float t = g - l;
    const int k = int(l);
    const double* p[4] = {row(std::max(k - 2, 0)), row(k - 1), row(std::min(k, n - 1)),
                          row(std::min(k + 1, n - 1))};
    const bool convert = blendsInColorSpace(colorSpace, m);
    double converted[4][4];
    if (convert)
    {
        for (int i = 0; i < 4; ++i)
        {
            rgbToSpace(p[i], colorSpace, converted[i]);
            converted[i][3] = m == 4 ? p[i][3] : 0.0;
            // The row pointer is moved to the converted copy, so the loop below need not know
            // which of the two it reads.
            p[i] = converted[i];
        }
    }
    // A is the parameter distance between two keys. The slopes below are per unit of parameter,
    // and multiplying by A makes them per key step, the unit of t.
    const double A = 1.0 / (n - 1);
    for (int i = 0; i < m; ++i)
    {
        const double p0 = p[0][i], p1 = p[1][i], p2 = p[2][i], p3 = p[3][i];
        // Where the outer neighbour was clamped onto the key itself, that side is flat and the
        // tangent becomes 0.
        const double m1 = UTsplineMonotoneSlope(p1, p0, -A, p2, A);
        const double m2 = UTsplineMonotoneSlope(p2, p1, -A, p3, A);
        // These coefficients make the cubic equal p1 at t = 0 and p2 at t = 1, with the slopes m1
        // * A and m2 * A there.
        const double c3 = (m1 + m2) * A + 2 * (p1 - p2);
        const double c2 = (p2 - p1) - m1 * A - c3;
        double v;
        switch (derivative)
        {
        case 0: v = ((c3 * t + c2) * t + m1 * A) * t + p1; break;
        case 1: v = 3 * c3 * t * t + 2 * c2 * t + m1 * A; break;
        case 2: v = 6 * c3 * t + 2 * c2; break;
        case 3: v = 6 * c3; break;
        default: v = 0; break;
        }
        out[i] = T(v);
    }
    if (convert)
        spaceToRgb(out, colorSpace);
}

/// The real-part solve behind findParameter for bezier and hermite segments: the derivative
/// or the spline parameter of the segment from s0 to end.
double cubicSegmentParameter(double c3, double c2, double c1, double c0, double position,
                             int derivative, int s0, int end, int last)
{
    // Taking the position off the constant term turns the search for the point where the cubic
    // reaches it into a search for a root.
    const double s = UTsplineUnitCubicRoot(c3, c2, c1, c0 - position);
    // The derivative of the inverse function is the reciprocal of the cubic's slope at s, so it is
    // measured in s, not in the spline parameter.
    if (derivative == 1)
        return 1 / (3 * c3 * s * s + 2 * c2 * s + c1);
    if (derivative > 1)
        return 0;
    // The segment covers the parameters s0 / last to end / last; s is mapped linearly onto that
    // stretch.
    return UTsplineFit(s, 0, 1, double(s0) / last, double(end) / last);
}
} // namespace

// --- Names, fitting, tangents, roots --------------------------------------------------------------

const char* UTsplineBasisName(int code)
{
    // The result is never null, even for a code outside the table.
    return code >= 0 && code < theBasisCount ? theBasisNames[code] : "";
}

// The match is exact, including case. Null and unknown names give linear, so a caller can't tell
// them from the name "linear".
int UTsplineBasisFromName(const char* name)
{
    if (!name)
        return UT_SPLINE_LINEAR;
    for (int code = 0; code < theBasisCount; ++code)
        if (std::strcmp(name, theBasisNames[code]) == 0)
            return code;
    return UT_SPLINE_LINEAR;
}

// Maps x linearly from a..b onto c..d and stops at the ends of that range. The source range may
// run downwards: x = 3 in 4..0 mapped onto 0..1 gives 0.25. A source range of no width has no
// direction, and the middle of c..d is returned.
double UTsplineFit(double x, double a, double b, double c, double d)
{
    if (std::fabs(b - a) <= 1e-18)
        return (c + d) * 0.5;
    if (a < b)
    {
        if (x < a)
            return c;
        if (x > b)
            return d;
    }
    else
    {
        if (x < b)
            return d;
        if (x > a)
            return c;
    }
    return (x - a) * (d - c) / (b - a) + c;
}

// Walks back to the start of the run of equal codes, then counts whole segments from there: three
// keys each for bezier, two for hermite, while for the other codes the run is the segment. In a
// run that starts at key 2, key 6 gives 5 for bezier and 6 for hermite.
int UTsplineSegmentStart(int key, const int32_t* codes, int n)
{
    if (key <= 0 || n <= 0)
        return 0;
    const int k = std::min(key, n - 1);
    int s = k;
    while (s > 0 && codes[s - 1] == codes[k])
        --s;
    int start = s;
    if (codes[k] == UT_SPLINE_BEZIER)
        start = k - (k - s) % 3;
    else if (codes[k] == UT_SPLINE_HERMITE)
        start = k - (k - s) % 2;
    return std::max(start, 0);
}

namespace
{
/// The shared part of the tangent rules: the two side widths and slopes, false when the
/// tangent is 0 (a side too narrow, a side too flat, or a change of direction).
bool sideSlopes(double y, double yl, double xl, double yr, double xr, double& h1, double& h2,
                double& d1, double& d2)
{
    // The key itself lies at x = 0 and the neighbours' x are offsets from it, so a left
    // neighbour's negative offset becomes a positive width.
    h1 = 0 - xl;
    h2 = xr - 0;
    if (std::fabs(h1) <= theSlopeEpsilon || std::fabs(h2) <= theSlopeEpsilon)
        return false;
    d1 = (y - yl) / h1;
    d2 = (yr - y) / h2;
    // Slopes of opposite sign mean that the key is a local peak or dip; any tangent other than 0
    // would make the curve overshoot it.
    if ((d1 < 0 && d2 > 0) || (d1 > 0 && d2 < 0))
        return false;
    return std::fabs(d1) > theSlopeEpsilon && std::fabs(d2) > theSlopeEpsilon;
}
} // namespace

// Takes the flatter of the two side slopes and steepens it by a factor from 1 (equal slopes) to
// below 3, which is what keeps the cubic monotone. With the value 1 between 0 at -1 and 3 at 1,
// the slopes are 1 and 2, L1 is 2, L2 is 3, and the result is 1 + 1 / (2/3 + 1) = 1.6.
double UTsplineMonotoneSlope(double y, double yl, double xl, double yr, double xr)
{
    double h1, h2, d1, d2;
    if (!sideSlopes(y, yl, xl, yr, xr, h1, h2, d1, d2))
        return 0;
    const double L1 = std::fabs(h1) + std::fabs(y - yl);
    const double L2 = std::fabs(h2) + std::fabs(yr - y);
    const double a1 = std::fabs(d1), a2 = std::fabs(d2);
    if (a2 >= a1)
        return d1 * (1 + 2 * (1 - a1 / a2) / (L1 / L2 + 1));
    return d2 * (1 + 2 * (1 - a2 / a1) / (L2 / L1 + 1));
}

// A harmonic mean of the two side slopes, weighted by the widths, which leans towards the flatter
// side. With widths of 1 and slopes of 1 and 2 it gives 12 / 9, about 1.33.
double UTsplineHarmonicSlope(double y, double yl, double xl, double yr, double xr)
{
    double h1, h2, d1, d2;
    if (!sideSlopes(y, yl, xl, yr, xr, h1, h2, d1, d2))
        return 0;
    return 3 * (h1 + h2) * d1 * d2 / ((h1 + 2 * h2) * d2 + (2 * h1 + h2) * d1);
}

double UTsplineUnitCubicRoot(double c3, double c2, double c1, double c0)
{
    // Keys at infinite or NaN positions give coefficients that have no root to find (and
    // that the solver's cube root refuses).
    if (!std::isfinite(c3) || !std::isfinite(c2) || !std::isfinite(c1) || !std::isfinite(c0))
        return 0;
    // The first root in the solver's order whose real part lies in the unit range wins; the
    // imaginary parts are not looked at. The small margin accepts roots that rounding pushed just
    // past 0 or 1, and the clamp brings them back. With no such root the result is 0.
    double re[3], im[3];
    UTsolveCubicComplex(c3, c2, c1, c0, re, im);
    for (double r : re)
        if (r >= -0.002 && r <= 1.002)
            return std::clamp(r, 0.0, 1.0);
    return 0;
}

// --- Filling ---------------------------------------------------------------------------------------

UT_Spline::~UT_Spline()
{
    releaseArrays();
}

// The sizes reported as released are computed from the current key count and vector size, so this
// has to run before either of them changes. The basis, the tension and the vector size survive.
void UT_Spline::releaseArrays()
{
    if (myValues)
        splineMemory().countRelease(int64_t(myKeyCount) * myVectorSize * int64_t(sizeof(double)));
    if (myBases)
        splineMemory().countRelease(int64_t(myKeyCount) * int64_t(sizeof(int32_t)));
    delete[] myValues;
    delete[] myBases;
    myValues = nullptr;
    myBases = nullptr;
    myKeyCount = 0;
}

void UT_Spline::clear()
{
    releaseArrays();
}

void UT_Spline::setSize(int keyCount, int vectorSize)
{
    // Must come before the new vector size is stored, or the wrong number of bytes would be
    // counted as released. The release inside setKeyCount then finds nothing left to do.
    releaseArrays();
    myVectorSize = std::max(vectorSize, 0);
    setKeyCount(keyCount);
}

// Does not keep the old keys: all values start at 0 and all codes at the current whole-curve
// basis. A count of 0 or less leaves the spline empty.
void UT_Spline::setKeyCount(int n)
{
    releaseArrays();
    if (n <= 0)
        return;
    const int64_t valueCount = int64_t(n) * myVectorSize;
    // With a vector size of 0 there are keys and codes but no value array; the value setters test
    // for that null pointer.
    if (valueCount > 0)
    {
        myValues = new double[valueCount]();
        splineMemory().countAllocation(valueCount * int64_t(sizeof(double)));
    }
    myBases = new int32_t[n];
    splineMemory().countAllocation(int64_t(n) * int64_t(sizeof(int32_t)));
    std::fill(myBases, myBases + n, myBasis);
    myKeyCount = n;
}

namespace
{
// A source shorter than the row repeats its last value, so 1, 2 fills a row of four as 1, 2, 2, 2;
// surplus values are dropped. The count must be at least 1, or the fill would read before the
// source.
template <typename T>
void copyRow(double* row, int vectorSize, const T* v, int count)
{
    const int copied = std::min(count, vectorSize);
    for (int i = 0; i < copied; ++i)
        row[i] = double(v[i]);
    for (int i = copied; i < vectorSize; ++i)
        row[i] = double(v[copied - 1]);
}
} // namespace

// A bad key, an empty source or a missing value array is ignored without notice.
void UT_Spline::setValue(int key, const float* v, int count)
{
    if (key < 0 || key >= myKeyCount || count < 1 || !myValues)
        return;
    copyRow(myValues + int64_t(key) * myVectorSize, myVectorSize, v, count);
}

void UT_Spline::setValue(int key, const double* v, int count)
{
    if (key < 0 || key >= myKeyCount || count < 1 || !myValues)
        return;
    copyRow(myValues + int64_t(key) * myVectorSize, myVectorSize, v, count);
}

// Sets the whole-curve basis as well, even when the key is out of range. The last call therefore
// decides what evaluate uses and what later keys start with, while evaluateKeyBases goes by the
// code stored at each key. The code is not checked here; the evaluators refuse unknown ones.
void UT_Spline::setBasis(int key, int code)
{
    if (key >= 0 && key < myKeyCount)
        myBases[key] = code;
    myBasis = code;
}

void UT_Spline::setTension(double t)
{
    myTension = std::clamp(t, 0.0, 1.0);
}

int64_t UT_Spline::getMemoryUsage(bool inclusive) const
{
    const int64_t n = myKeyCount;
    return n * myVectorSize * int64_t(sizeof(double)) + n * int64_t(sizeof(int32_t)) +
           (inclusive ? int64_t(sizeof(*this)) : 0);
}

// --- Evaluation ------------------------------------------------------------------------------------

double UT_Spline::solveLinear(double x, int derivative) const
{
    // Reads component 0 of the keys as an ascending sequence and returns the parameter at which
    // its linear curve reaches x. For the values 0, 2, 10 and x = 6, the keys found are 1 and 2,
    // and 6 lies halfway between 2 and 10, so the result is 0.75.
    const int n = myKeyCount;
    if (n <= 1 || myVectorSize < 1)
        return 0;
    const auto f = [this](int i) { return myValues[int64_t(i) * myVectorSize]; };
    if (derivative <= 0)
    {
        if (x <= f(0))
            return 0;
        if (x >= f(n - 1))
            return 1;
    }
    // Bisection that keeps f(lo) <= x < f(hi) for an x inside the keys' range, which only holds if
    // the values ascend. For derivatives an x outside ends up in the first or last segment.
    int lo = 0, hi = n - 1;
    while (hi - lo > 1)
    {
        const int mid = (lo + hi) / 2;
        if (x < f(mid))
            hi = mid;
        else
            lo = mid;
    }
    if (derivative <= 0)
        return UTsplineFit(x, f(lo), f(hi), double(lo) / (n - 1), double(hi) / (n - 1));
    if (derivative == 1)
        return (f(hi) - f(lo)) / ((hi - lo) / double(n - 1));
    return 0;
}

// Derivative paths skip the end rules, so their parameter is held inside [0, 1]: outside it
// the key indices of the rules would leave the key array. Values are not clamped, the end
// rules give the end keys there.

template <typename T>
bool UT_Spline::evaluateWhole(double x, T* out, int count, int colorSpace, int derivative) const
{
    const int n = myKeyCount;
    // On false the output has not been touched, so the caller must not read it as a result.
    if (n == 0 || myBasis < 0 || myBasis >= theBasisCount)
        return false;
    // A clamp lets NaN through, and converting it to a key index would be undefined.
    if (std::isnan(x))
        x = 0;
    derivative = std::max(derivative, 0);
    // Here x is a value to look up and not a parameter, so this has to come before the clamp to
    // [0, 1]. Every output component receives the same number.
    if (myBasis == UT_SPLINE_LINEAR_SOLVE)
    {
        const double v = solveLinear(x, derivative);
        std::fill(out, out + count, T(v));
        return true;
    }
    if (derivative > 0)
        x = std::clamp(x, 0.0, 1.0);
    // The inner curve needs two keys and an outer neighbour on both sides; with fewer than four
    // keys the switch below falls back to linear.
    if (myBasis == UT_SPLINE_MONOTONECUBIC && n > 3)
    {
        monotoneCubic(myValues, myVectorSize, n, x, out, count, colorSpace, derivative, true);
        return true;
    }
    ut_Weights w(n);
    switch (myBasis)
    {
    case UT_SPLINE_CONSTANT: constantWeights(w, n, x, derivative, 0, n - 1); break;
    case UT_SPLINE_LINEAR:
    case UT_SPLINE_MONOTONECUBIC: linearWeights(w, n, x, derivative); break;
    case UT_SPLINE_CATMULL_ROM:
        if (!wholeFormEnds(w, n, x, derivative))
            catmullRomWeights(w, n, x, derivative, myTension, true);
        break;
    case UT_SPLINE_BEZIER:
        if (n < 4)
            linearWeights(w, n, x, derivative);
        else
            constantWeights(w, n, x, derivative, 1, n - 2);
        break;
    case UT_SPLINE_BSPLINE:
        if (!wholeFormEnds(w, n, x, derivative))
            bsplineWeights(w, n, x, derivative, myBases, -1, true);
        break;
    case UT_SPLINE_HERMITE: hermiteWeights(w, n, x, derivative, myBases, true); break;
    }
    weightedSum(myValues, myVectorSize, w, out, count, colorSpace);
    return true;
}

template <typename T>
bool UT_Spline::evaluateKeys(double x, T* out, int count, int colorSpace, int key,
                             int derivative) const
{
    const int n = myKeyCount;
    if (n == 0)
        return false;
    if (std::isnan(x))
        x = 0;
    derivative = std::max(derivative, 0);
    // A negative key asks for the one that x falls on: with n = 5 and x = 0.6 it is key 2. A given
    // key only selects the code, and for bspline the run; the place on the curve still comes from
    // x.
    if (key < 0)
        key = floorToInt((n - 1) * std::clamp(x, 0.0, 1.0) + 1) - 1;
    // No segment starts at the end of the curve, so a derivative there goes by the code of the key
    // before.
    if (derivative >= 1 && x >= 1)
        key = std::max(key - 1, 0);
    key = std::clamp(key, 0, n - 1);
    const int code = myBases[key];
    // The linear solve needs all keys together, so it is refused as the basis of a single key.
    if (code < 0 || code >= theBasisCount || code == UT_SPLINE_LINEAR_SOLVE)
        return false;
    if (derivative > 0)
        x = std::clamp(x, 0.0, 1.0);
    // A single key has no spacing, and 1 / (n - 1) would divide by zero; it goes through the
    // constant rule below instead.
    if (code == UT_SPLINE_MONOTONECUBIC && n > 1)
    {
        monotoneCubic(myValues, myVectorSize, n, x, out, count, colorSpace, derivative, false);
        return true;
    }
    ut_Weights w(n);
    switch (code)
    {
    case UT_SPLINE_CONSTANT:
    case UT_SPLINE_MONOTONECUBIC: constantWeights(w, n, x, derivative, 0, n - 1); break;
    case UT_SPLINE_LINEAR: linearWeights(w, n, x, derivative); break;
    case UT_SPLINE_CATMULL_ROM:
        if (!keyFormEnds(w, n, x, derivative))
            catmullRomWeights(w, n, x, derivative, myTension, false);
        break;
    case UT_SPLINE_BEZIER: bezierWeights(w, n, x, derivative, myBases); break;
    case UT_SPLINE_BSPLINE:
        if (!keyFormEnds(w, n, x, derivative))
            bsplineWeights(w, n, x, derivative, myBases, key, false);
        break;
    case UT_SPLINE_HERMITE: hermiteWeights(w, n, x, derivative, myBases, false); break;
    }
    weightedSum(myValues, myVectorSize, w, out, count, colorSpace);
    return true;
}

bool UT_Spline::evaluate(double x, float* out, int count, int colorSpace, int derivative) const
{
    return evaluateWhole(x, out, count, colorSpace, derivative);
}

bool UT_Spline::evaluate(double x, double* out, int count, int colorSpace, int derivative) const
{
    return evaluateWhole(x, out, count, colorSpace, derivative);
}

bool UT_Spline::evaluateKeyBases(double x, float* out, int count, int colorSpace, int key,
                                 int derivative) const
{
    return evaluateKeys(x, out, count, colorSpace, key, derivative);
}

bool UT_Spline::evaluateKeyBases(double x, double* out, int count, int colorSpace, int key,
                                 int derivative) const
{
    return evaluateKeys(x, out, count, colorSpace, key, derivative);
}

// --- Parameters from positions ---------------------------------------------------------------------

double UT_Spline::segmentParameter(double position, double left, double right, int key) const
{
    // Key k has the parameter k / (n - 1), so this needs at least two keys. With 5 keys, key 1 and
    // a position halfway between left and right, the result lies between 0.25 and 0.5, at 0.375.
    const double span = myKeyCount - 1;
    return UTsplineFit(position, left, right, key / span, (key + 1) / span);
}

// Finds the key segment that holds the position, then inverts the curve that the segment's basis
// draws through the key positions. The bisection relies on positions in ascending order. The key
// output may be null.
double UT_Spline::findParameter(double position, const UT_Array<double>& positions, int* keyOut,
                                int derivative) const
{
    // Positions beyond the keys have no code to go by; a shorter list limits the keys used.
    const int n = int(std::min<int64_t>(myKeyCount, positions.size()));
    if (n == 0)
    {
        if (keyOut)
            *keyOut = 0;
        return 0;
    }
    derivative = std::max(derivative, 0);
    const int last = n - 1;
    const double* p = positions.data();

    int k;
    if (n == 1 || position <= p[0])
        k = 0;
    else if (position >= p[last])
        k = last;
    else
    {
        // Keeps p[lo] <= position < p[hi], so lo ends as the key at or before the position.
        int lo = 0, hi = last;
        while (hi - lo > 1)
        {
            const int mid = (lo + hi) / 2;
            if (position < p[mid])
                hi = mid;
            else
                lo = mid;
        }
        k = lo;
    }
    // The last key starts no segment, so its derivative is taken from the segment that ends there,
    // and the key reported is that one too.
    if (derivative > 0 && k == last && n > 1)
        k = last - 1;
    if (keyOut)
        *keyOut = k;
    if (n == 1)
        return derivative > 0 ? 1 : 0;

    const int code = myBases[k];
    if (code == UT_SPLINE_BEZIER || code == UT_SPLINE_HERMITE)
    {
        if (position < p[0])
            return 0;
        const int s0 = UTsplineSegmentStart(k, myBases, n);
        const int i1 = std::min(s0 + 1, last), i2 = std::min(s0 + 2, last),
                  i3 = std::min(s0 + 3, last);
        const double p0 = p[s0], p1 = p[i1], p2 = p[i2], p3 = p[i3];
        if (code == UT_SPLINE_BEZIER)
        {
            // At or beyond the segment's ends the slope is that of the two nearest keys, in line
            // with the end cases of the bezier weights.
            if (derivative > 0)
            {
                if (position <= p0)
                    return 1 / (p1 - p0);
                if (position >= p3)
                    return 1 / (p3 - p[i3 - 1]);
            }
            // The Bernstein form written out in powers of s. Evenly spaced positions 0, 1, 2, 3
            // leave only 3 * s, so position 1.5 gives s = 0.5.
            return cubicSegmentParameter(-p0 + 3 * p1 - 3 * p2 + p3, 3 * p0 - 6 * p1 + 3 * p2,
                                         3 * p1 - 3 * p0, p0, position, derivative, s0, i3, last);
        }
        // Hermite: values at s0 and i2, tangents at the keys between and after them.
        return cubicSegmentParameter(2 * p0 + p1 - 2 * p2 + p3, -3 * p0 - 2 * p1 + 3 * p2 - p3,
                                     p1, p0, position, derivative, s0, i2, last);
    }
    if (code == UT_SPLINE_BSPLINE)
    {
        if (position < p[0])
            return 0;
        const int g = UTsplineSegmentStart(k, myBases, n);
        const int f = runEnd(k, myBases, n);
        if (derivative == 1)
        {
            // The repeated end positions flatten the cubic at a run's ends, so the slope comes
            // from the step to the neighbouring key.
            if (position == p[g])
                return 1 / (p[g + 1] - p[g]);
            if (position == p[f])
                return 1 / (p[f] - p[f - 1]);
        }
        // The positions with both run ends three times over, so that the solve runs over the
        // same n + 3 units as the key-form weights: b(j) is element j clamped to [0, L].
        UT_InlineArray<double, 36> b;
        b.appendAll(positions);
        b.shrinkTo(n);
        // The far end goes first, because inserting at g would move index f. Positions 0, 1, 2, 3
        // in one run become 0, 0, 0, 1, 2, 3, 3, 3, whose last index is L = 7.
        b.insert(p[f], f);
        b.insert(p[f], f);
        b.insert(p[g], g);
        b.insert(p[g], g);
        const int L = n + 3;
        const auto at = [&](int j) { return b[std::clamp(j, 0, L)]; };
        int i = g;
        // The sum is the position at which piece i ends, so the loop moves on while the target
        // lies beyond it. For the positions above and a target of 1.5, the piece ends are 0, 1/6,
        // 1 and 2, so i stops at 3. Its cubic is then 1 + s, s is 0.5, and the result lies halfway
        // between 3/7 and 4/7, at 0.5.
        while (i < L && position > at(i) * theSixth + at(i + 1) * theTwoThirds + at(i + 2) * theSixth)
            ++i;
        const double P = at(i - 1), Q = at(i), R = at(i + 1), S = at(i + 2);
        const double c3 = (3 * Q - P - 3 * R + S) * theSixth;
        const double c2 = (3 * P - 6 * Q + 3 * R) * theSixth;
        const double c1 = (3 * R - 3 * P) * theSixth;
        const double c0 = (4 * Q + P + R) * theSixth - position;
        const double s = UTsplineUnitCubicRoot(c3, c2, c1, c0);
        if (derivative == 1)
            return 1 / (3 * c3 * s * s + 2 * c2 * s + c1);
        if (derivative > 1)
            return 0;
        return UTsplineFit(s, 0, 1, double(std::min(i, L)) / L, double(std::min(i + 1, L)) / L);
    }
    // The remaining bases are treated as linear between two keys: for positions 0, 10, 30 and a
    // target of 20, the result is 0.75. On the last key both positions coincide, and the fit
    // returns the middle of 1 and 1.
    const double o = p[k], r = p[std::min(k + 1, last)];
    if (derivative == 1)
        return 1 / (r - o);
    if (derivative > 1)
        return 0;
    return UTsplineFit(position, o, r, double(k) / last, double(std::min(k + 1, last)) / last);
}
