/// UT_FloatInterval: a closed interval of two floats {min, max}, stored in this order.
///
/// Nothing keeps min <= max: an intersection of disjoint intervals is left inverted, and
/// `clamp` of an inverted interval answers min first.
///
///     UT_FloatInterval range(5, 2, true);    // ordered: [2, 5]
///     float v = range.clamp(7);             // 5
#pragma once

class UT_FloatInterval
{
public:
    UT_FloatInterval() = default;
    /// [a, b]; when `order` is set and a > b the two are exchanged.
    constexpr UT_FloatInterval(float a, float b, bool order = false) : myMin(a), myMax(b)
    {
        if (order && a > b)
        {
            myMin = b;
            myMax = a;
        }
    }

    constexpr float min() const { return myMin; }
    constexpr float max() const { return myMax; }

    /// The larger of the two minima and the smaller of the two maxima (possibly inverted).
    constexpr UT_FloatInterval intersect(const UT_FloatInterval& other) const
    {
        return UT_FloatInterval(myMin > other.myMin ? myMin : other.myMin,
                                myMax < other.myMax ? myMax : other.myMax);
    }

    /// min when v - min < 0, else max when max - v < 0, else v.
    constexpr float clamp(float v) const
    {
        if (v - myMin < 0)
            return myMin;
        if (myMax - v < 0)
            return myMax;
        return v;
    }

private:
    float myMin;
    float myMax;
};
