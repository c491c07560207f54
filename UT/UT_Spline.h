/// UT_Spline: a keyed curve, an ordered list of keys that each carry a vector of doubles and a
/// basis code, evaluated at a parameter x in [0, 1] to a vector of floats or doubles.
///
///     UT_Spline s;
///     s.setSize(3, 4);                       // three keys of four components, all 0
///     for (int k = 0; k < 3; ++k)
///     {
///         s.setValue(k, rgba[k], 4);
///         s.setBasis(k, UT_SPLINE_CATMULL_ROM);
///     }
///     float out[4];
///     s.evaluate(0.25, out, 4, UT_ColorType::RGB, 0);
///
/// Keys are spaced evenly in parameter space: with n keys, key k sits at k / (n - 1); the
/// bspline basis spreads the parameter over n + 3 units instead. Two evaluations exist:
///
///   - whole-curve (evaluate): every segment uses the spline's basis, and the bases with
///     outer control keys treat keys 0 and n - 1 as such (the curve runs from key 1 to key
///     n - 2);
///   - key bases (evaluateKeyBases): every segment uses the code of its first key, and the
///     curve runs from key 0 to key n - 1. Runs of consecutive keys with one code form the
///     bezier segments (three key steps each), hermite segments (two steps: value, tangent,
///     value, tangent) and clamped bspline pieces.
///
/// Derivatives (1 to 3) are taken with respect to the segment parameter. A colour space other
/// than RGB blends vectors of 3 or 4 components in that space: the first three are read as an
/// RGB colour, converted, blended and converted back; the fourth is blended as it is.
///
/// The ramp (UT_SplineRamp) keeps its key colours in a spline and converts ramp positions,
/// which are not evenly spaced, into spline parameters with findParameter.
///
/// The two arrays are counted in the "Spline" memory category. A spline has no lock:
/// evaluations of an unchanged spline may run on many threads, changes need exclusive access.
#pragma once

#include "UT_Array.h"

#include <cstdint>

/// The eight basis codes and the number of keys a segment of each blends.
enum UT_SplineBasisType : int32_t
{
    UT_SPLINE_CONSTANT = 0,      ///< "constant": 1 key
    UT_SPLINE_LINEAR = 1,        ///< "linear": 2 keys
    UT_SPLINE_CATMULL_ROM = 2,   ///< "catmull-rom": 4 keys, two outer control keys
    UT_SPLINE_MONOTONECUBIC = 3, ///< "monotonecubic": 4 keys, the outer two give tangents
    UT_SPLINE_LINEAR_SOLVE = 4,  ///< "linearsolve": inverts the first component
    UT_SPLINE_BEZIER = 5,        ///< "bezier": 4 keys, segments of three key steps in a run
    UT_SPLINE_BSPLINE = 6,       ///< "bspline": a run is one clamped uniform cubic B-spline
    UT_SPLINE_HERMITE = 7,       ///< "hermite": value, tangent, value, tangent per segment
};

class UT_Spline
{
public:
    /// No keys, vector size 0, tension 0.5, basis linear.
    UT_Spline() = default;
    ~UT_Spline();

    UT_Spline(const UT_Spline&) = delete;
    UT_Spline& operator=(const UT_Spline&) = delete;

    // --- Filling ---------------------------------------------------------------------------------

    /// Releases both arrays; key count 0, the vector size stays.
    void clear();
    /// Releases both arrays, keeps vectorSize (below 0 counts as 0) and then setKeyCount.
    void setSize(int keyCount, int vectorSize);
    /// n > 0: n keys whose values are all 0 and whose codes are the spline's basis; n <= 0:
    /// no keys. Earlier values are discarded either way.
    void setKeyCount(int n);
    /// Copies the first min(count, vector size) values into the key's row (floats widened)
    /// and fills the rest of the row with the last value copied. Nothing for a key outside
    /// [0, key count) or a count below 1.
    void setValue(int key, const float* v, int count);
    void setValue(int key, const double* v, int count);
    /// Sets the key's code and the spline's basis (which new keys and evaluate use).
    void setBasis(int key, int code);
    /// The catmull-rom weight factor, clamped to [0, 1]; used rounded to float.
    void setTension(double t);

    int getKeyCount() const { return myKeyCount; }
    int getVectorSize() const { return myVectorSize; }
    int getBasis() const { return myBasis; }
    double getTension() const { return myTension; }
    /// The code of a key in [0, key count).
    int getKeyBasis(int key) const { return myBases[key]; }
    /// The row of a key in [0, key count).
    const double* getValue(int key) const { return myValues + int64_t(key) * myVectorSize; }

    // --- Evaluation ------------------------------------------------------------------------------
    // count is the number of output components, colorSpace a UT_ColorType code, derivative
    // 0 for the value and 1 to 3 for derivatives. Both forms compute in double and differ only
    // in the type of the output. False, with nothing written, for a spline without keys and
    // for a code outside 0-7; a NaN parameter evaluates as 0.

    /// Whole-curve evaluation with the spline's basis.
    bool evaluate(double x, float* out, int count, int colorSpace, int derivative) const;
    bool evaluate(double x, double* out, int count, int colorSpace, int derivative) const;
    /// Evaluation where the segment uses the code of its first key: key, or the key derived
    /// from x when key is negative. Also false for the code linearsolve.
    bool evaluateKeyBases(double x, float* out, int count, int colorSpace, int key,
                          int derivative) const;
    bool evaluateKeyBases(double x, double* out, int count, int colorSpace, int key,
                          int derivative) const;

    /// The parameter at which the curve whose keys sit at the ascending positions (one per key)
    /// reaches position; with derivative 1 the derivative of the segment parameter with respect
    /// to position. keyOut, when not null, receives the segment key found. 0 without keys.
    double findParameter(double position, const UT_Array<double>& positions, int* keyOut,
                         int derivative) const;
    /// The parameter of position in the segment of key that runs from left to right:
    /// UTsplineFit(position, left, right, key / (n - 1), (key + 1) / (n - 1)).
    double segmentParameter(double position, double left, double right, int key) const;

    /// The first component of the keys read as an ascending sequence: the parameter at which
    /// it reaches x (derivative 0), or its slope there (derivative 1); 0 otherwise and for a
    /// spline of fewer than two keys.
    double solveLinear(double x, int derivative) const;

    /// n x vector size x 8 + n x 4 bytes, plus the object itself when inclusive.
    int64_t getMemoryUsage(bool inclusive) const;

private:
    template <typename T>
    bool evaluateWhole(double x, T* out, int count, int colorSpace, int derivative) const;
    template <typename T>
    bool evaluateKeys(double x, T* out, int count, int colorSpace, int key, int derivative) const;

    /// Releases both arrays with their accounting; the key count becomes 0.
    void releaseArrays();

    double* myValues = nullptr;
    int32_t* myBases = nullptr;
    double myTension = 0.5;
    int32_t myVectorSize = 0;
    int32_t myKeyCount = 0;
    int32_t myBasis = UT_SPLINE_LINEAR;
};

/// The name of a basis code ("constant" ... "hermite"); "" for any other code.
const char* UTsplineBasisName(int code);
/// The code of a basis name, matched exactly (case counts); 1 (linear) for anything else,
/// null included.
int UTsplineBasisFromName(const char* name);

/// x mapped from [a, b] to [c, d] with clamping: (c + d) / 2 when |b - a| <= 1e-18; for a < b,
/// x below a gives c and x above b gives d; for a >= b, x below b gives d and x above a gives
/// c; otherwise (x - a)(d - c) / (b - a) + c.
double UTsplineFit(double x, double a, double b, double c, double d);

/// The first key of the segment that key lies in, among n keys with the given codes: 0 for
/// key <= 0; else, with k = min(key, n - 1) and s the first key of k's run, k - (k - s) mod 3
/// for bezier, k - (k - s) mod 2 for hermite, s for every other code.
int UTsplineSegmentStart(int key, const int32_t* codes, int n);

/// The tangent at a key of value y (at 0) between yl at xl and yr at xr that keeps a cubic
/// monotone: 0 at a change of direction or a flat side, else the steeper of the two slopes
/// bent towards the flatter one.
double UTsplineMonotoneSlope(double y, double yl, double xl, double yr, double xr);
/// The weighted harmonic mean of the two slopes, with the same zero tests.
double UTsplineHarmonicSlope(double y, double yl, double xl, double yr, double xr);

/// The root in [0, 1] of c3 s^3 + c2 s^2 + c1 s + c0: the first real part the cubic solver
/// gives within [-0.002, 1.002], clamped to [0, 1]; 0 when none lies there.
double UTsplineUnitCubicRoot(double c3, double c2, double c1, double c0);
