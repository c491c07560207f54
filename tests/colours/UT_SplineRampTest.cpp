// Tests of the colour ramp as a value: insertion and removal with the current key, copying and
// comparison, the position wrap, the lookups and samplers in each basis, segments whose code
// gives no value, the memory measure and concurrent lookups racing on the lazy spline.
#include <UT/UT_Color.h>
#include <UT/UT_IStream.h>
#include <UT/UT_JSONParser.h>
#include <UT/UT_Spline.h>
#include <UT/UT_SplineRamp.h>

#include "../support/DecimalCommaLocale.h"
#include "../support/Oracle.h"
#include "../system/TestFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <tuple>
#include <thread>
#include <vector>

#include <unistd.h>

namespace
{
struct Rgba
{
    float c[4];
};

const float theRed[4] = {1, 0, 0, 1};
const float theGreen[4] = {0, 1, 0, 1};
const float theBlue[4] = {0, 0, 1, 0.5f};
const int64_t theBuckets = 17 * int64_t(sizeof(void*));

void expectRgba(const float got[4], const float want[4], double tol, const std::string& what)
{
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(got[c], want[c], tol) << what << " component " << c;
}

/// Keys at the positions, grey levels equal to the position (alpha 1), all of one code.
UT_SplineRamp greyRamp(const std::vector<double>& positions, int code)
{
    UT_SplineRamp ramp;
    for (double p : positions)
    {
        const float grey[4] = {float(p), float(p), float(p), 1};
        ramp.insertKey(p, grey, code);
    }
    return ramp;
}

UT_SplineRamp redToBlue(int code = UT_SPLINE_LINEAR)
{
    UT_SplineRamp ramp;
    ramp.insertKey(0, theRed, code);
    ramp.insertKey(1, theBlue, code);
    return ramp;
}

/// A pattern no lookup produces, so that an output left unwritten shows.
constexpr uint32_t theUnset = 0x7fbadbadu;

Rgba unset()
{
    Rgba v;
    for (float& c : v.c)
        std::memcpy(&c, &theUnset, 4);
    return v;
}

bool written(const float* v, int n = 4)
{
    for (int i = 0; i < n; ++i)
    {
        uint32_t bits;
        std::memcpy(&bits, &v[i], 4);
        if (bits == theUnset)
            return false;
    }
    return true;
}

} // namespace

TEST(UT_SplineRamp, InsertClampsSortsAndMakesCurrent)
{
    UT_SplineRamp ramp;
    EXPECT_EQ(ramp.keyCount(), 0);
    EXPECT_EQ(ramp.currentKey(), nullptr);
    EXPECT_EQ(ramp.currentKeyIndex(), -1);
    EXPECT_EQ(ramp.colorType(), UT_ColorType::RGB);

    struct Step
    {
        double position;
        float tag;     ///< the red component, to tell keys apart
        int index;     ///< where the key must land
        float stored;  ///< its stored position
    };
    const Step steps[] = {
        {1.5, 1, 0, 1},           // clamped to 1
        {-3, 2, 0, 0},            // clamped to 0
        {0.5, 3, 1, 0.5f},
        {0.5, 4, 2, 0.5f},        // an equal position goes after
        {0.1, 5, 1, 0.1f},
        {0.1, 6, 1, 0.1f},        // 0.1 lies below its float 0.100000001: before it
        {0.100000001490116119384765625, 7, 3, 0.1f}, // exactly the float: after both
    };
    for (const Step& step : steps)
    {
        const float rgba[4] = {step.tag, 0, 0, 1};
        ramp.insertKey(step.position, rgba, UT_SPLINE_CATMULL_ROM);
        ASSERT_EQ(ramp.currentKeyIndex(), step.index) << step.tag;
        EXPECT_EQ(ramp.currentKey(), ramp.keyAt(step.index));
        EXPECT_EQ(ramp.keyAt(step.index)->r, step.tag);
        EXPECT_EQ(ramp.keyAt(step.index)->position, step.stored);
        EXPECT_EQ(ramp.keyAt(step.index)->basis, UT_SPLINE_CATMULL_ROM);
    }
    const float order[] = {2, 6, 5, 7, 3, 4, 1};
    ASSERT_EQ(ramp.keyCount(), 7);
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ(ramp.keyAt(i)->r, order[i]) << i;
        EXPECT_TRUE(ramp.keyFlagBit0(i) && ramp.keyFlagBit1(i) && ramp.keyFlagBit2(i));
    }

    // The double colour is narrowed; NaN passes the clamp and lands last.
    const double wide[4] = {0.1, 0.2, 0.3, 0.4};
    ramp.insertKey(std::nan(""), wide, UT_SPLINE_LINEAR);
    EXPECT_EQ(ramp.currentKeyIndex(), 7);
    EXPECT_TRUE(std::isnan(ramp.keyAt(7)->position));
    EXPECT_EQ(ramp.keyAt(7)->g, 0.2f);

    // Inserting empties the selection.
    ramp.selectKey(2, true);
    ramp.insertKey(0.7, theRed, UT_SPLINE_LINEAR);
    UT_Array<int32_t> selection;
    ramp.getSelection(selection);
    EXPECT_EQ(selection.size(), 0);
}

TEST(UT_SplineRamp, RemovingMovesTheCurrentKey)
{
    UT_SplineRamp ramp = greyRamp({0, 0.25, 0.5, 0.75, 1}, UT_SPLINE_LINEAR);
    EXPECT_FALSE(ramp.removeKey(-1));
    EXPECT_FALSE(ramp.removeKey(5));
    EXPECT_EQ(ramp.keyCount(), 5);

    ramp.setCurrentKey(2, false);
    ASSERT_TRUE(ramp.removeKey(2)); // its successor becomes current
    EXPECT_EQ(ramp.currentKeyIndex(), 2);
    EXPECT_EQ(ramp.currentKey()->position, 0.75f);
    ASSERT_TRUE(ramp.removeKey(0)); // a key below: the current key moves down with its key
    EXPECT_EQ(ramp.currentKeyIndex(), 1);
    EXPECT_EQ(ramp.currentKey()->position, 0.75f);
    ASSERT_TRUE(ramp.removeKey(2)); // a key above: nothing moves
    EXPECT_EQ(ramp.currentKeyIndex(), 1);
    ASSERT_TRUE(ramp.removeKey(1)); // the current last key: the new last key
    EXPECT_EQ(ramp.currentKeyIndex(), 0);
    ASSERT_TRUE(ramp.removeKey(0));
    EXPECT_EQ(ramp.currentKey(), nullptr);
    EXPECT_EQ(ramp.keyCount(), 0);

    // Without a current key, removing leaves none.
    UT_SplineRampKey keys[3];
    for (int i = 0; i < 3; ++i)
        keys[i] = {float(i) / 2, 0, 0, 0, 1, UT_SPLINE_LINEAR, 7};
    ramp.setKeys(keys, 3);
    ASSERT_TRUE(ramp.removeKey(1));
    EXPECT_EQ(ramp.currentKeyIndex(), -1);

    ramp.removeAllKeys();
    EXPECT_EQ(ramp.keyCount(), 0);
    EXPECT_EQ(ramp.currentKey(), nullptr);
}

TEST(UT_SplineRamp, AssignmentAndEquality)
{
    UT_SplineRamp a = greyRamp({0, 0.3, 0.6, 1}, UT_SPLINE_MONOTONECUBIC);
    a.setColorType(UT_ColorType::LAB);
    a.setCurrentKey(1, false);
    a.selectKey(2, true);
    float before[4];
    a.lookupColor(0.45, before, 1);

    UT_SplineRamp b;
    b = a;
    EXPECT_TRUE(b == a);
    EXPECT_EQ(b.colorType(), UT_ColorType::LAB);
    EXPECT_EQ(b.currentKeyIndex(), 2); // selectKey made key 2 current
    EXPECT_FALSE(b.isKeySelected(1));
    UT_Array<int32_t> selection;
    b.getSelection(selection);
    EXPECT_EQ(selection.size(), 0);
    float after[4];
    b.lookupColor(0.45, after, 1);
    expectRgba(after, before, 0, "copy");

    const UT_SplineRamp c(a);
    EXPECT_TRUE(c == a);
    b = b; // nothing happens
    EXPECT_TRUE(b == a);

    // The current key is not compared; colour type, colours, codes and flag bits are.
    b.setCurrentKey(0, false);
    EXPECT_TRUE(b == a);
    b.setColorType(UT_ColorType::RGB);
    EXPECT_FALSE(b == a);
    b = a;
    b.setKeyFlags(3, true, false, true);
    EXPECT_FALSE(b == a);
    b = a;
    b.setKeyBasis(0, UT_SPLINE_LINEAR);
    EXPECT_TRUE(b != a);
    b = a;
    const float other[4] = {0.3f, 0.3f, 0.3f, 0.99f};
    b.setKeyColor(1, other);
    EXPECT_FALSE(b == a);

    // NaN never matches, not even a copy of itself.
    UT_SplineRamp n;
    const float nan4[4] = {NAN, 0, 0, 1};
    n.insertKey(0.5, nan4, UT_SPLINE_LINEAR);
    const UT_SplineRamp m(n);
    EXPECT_FALSE(m == n);

    // Assigning a smaller ramp keeps the larger capacity.
    UT_SplineRamp big = greyRamp({0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8}, UT_SPLINE_LINEAR);
    const int64_t bigKeys = big.getMemoryUsage(false);
    big = n;
    EXPECT_EQ(big.keyCount(), 1);
    EXPECT_EQ(big.getMemoryUsage(false), bigKeys);
}

TEST(UT_SplineRamp, InterpolatesInTheColourType)
{
    UT_SplineRamp ramp = redToBlue();
    float rgba[4];
    ramp.lookupColor(0.5, rgba, 1);
    const float mid[4] = {0.5f, 0, 0.5f, 0.75f};
    expectRgba(rgba, mid, 1e-7, "RGB");
    ramp.colorAt(0.5, rgba, 1);
    expectRgba(rgba, mid, 1e-7, "colorAt");

    // In HSV the hue goes from red (0) to blue (240) through green.
    ramp.setColorType(UT_ColorType::HSV);
    ramp.lookupColor(0.5, rgba, 1);
    const float green[4] = {0, 1, 0, 0.75f};
    expectRgba(rgba, green, 1e-6, "HSV");
}

TEST(UT_SplineRamp, PositionsWrap)
{
    UT_SplineRamp ramp = greyRamp({0, 1}, UT_SPLINE_LINEAR);
    struct Case
    {
        double position, same;
    };
    const Case cases[] = {
        {1.25, 0.25}, {1.0, 1.0},  {-0.25, 0.75}, {1.5, 0.5},
        {7, 1},       {-3, 0},     {-2.5, 0.5},   {1.00005, 1},
    };
    for (const Case& c : cases)
    {
        float got[4], want[4];
        ramp.lookupColor(c.position, got, 1);
        ramp.lookupColor(c.same, want, 1);
        expectRgba(got, want, 1e-6, "wrap of " + std::to_string(c.position));
    }
    float end[4];
    ramp.lookupColor(1.0, end, 1);
    EXPECT_EQ(end[0], 1); // the colour at 1, not at 0

    // Before the first key its colour, after the last the last key's.
    UT_SplineRamp inner;
    inner.insertKey(0.2, theRed, UT_SPLINE_LINEAR);
    inner.insertKey(0.8, theBlue, UT_SPLINE_LINEAR);
    float rgba[4];
    inner.lookupColor(0.1, rgba, 1);
    expectRgba(rgba, theRed, 0, "before");
    inner.lookupColor(0.95, rgba, 1);
    expectRgba(rgba, theBlue, 0, "after");
    inner.evaluateColor(0.1, rgba, 0);
    expectRgba(rgba, theRed, 0, "evaluate before");
    inner.evaluateColor(0.95, rgba, 0);
    expectRgba(rgba, theBlue, 0, "evaluate after");
    inner.evaluateColor(0.95, rgba, 1);
    const float zero[4] = {0, 0, 0, 0};
    expectRgba(rgba, zero, 0, "derivative after");
}

TEST(UT_SplineRamp, NearestKeys)
{
    UT_SplineRamp ramp;
    ramp.insertKey(0, theRed, UT_SPLINE_LINEAR);
    ramp.insertKey(0.5, theGreen, UT_SPLINE_LINEAR);
    ramp.insertKey(1, theBlue, UT_SPLINE_LINEAR);
    struct Case
    {
        double position;
        int key;
    };
    const Case cases[] = {{0.2, 0}, {0.25, 1}, {0.3, 1}, {0.75, 2}, {0.9, 2}, {1.25, 1},
                          {-0.9, 0}, {std::nan(""), 2}};
    const float* colors[] = {theRed, theGreen, theBlue};
    for (const Case& c : cases)
    {
        EXPECT_EQ(ramp.nearestKeyIndex(c.position), c.key) << c.position;
        EXPECT_EQ(ramp.nearestKey(c.position), ramp.keyAt(c.key));
        float rgba[4];
        ramp.nearestColor(c.position, rgba);
        expectRgba(rgba, colors[c.key], 0, "nearest " + std::to_string(c.position));
        ramp.lookupColor(c.position, rgba, 0);
        expectRgba(rgba, colors[c.key], 0, "lookup " + std::to_string(c.position));
    }
}

TEST(UT_SplineRamp, EmptyAndSingleKeyRamps)
{
    UT_SplineRamp empty;
    const float black[4] = {0, 0, 0, 1};
    float rgba[4];
    empty.lookupColor(0.3, rgba, 1);
    expectRgba(rgba, black, 0, "lookup");
    empty.lookupColor(0.3, rgba, 0);
    expectRgba(rgba, black, 0, "nearest lookup");
    empty.evaluateColor(0.3, rgba, 1);
    expectRgba(rgba, black, 0, "evaluate");
    empty.averageColor(0, 1, rgba, 4, 0);
    expectRgba(rgba, black, 0, "average");
    empty.averageNearestColor(0, 1, rgba, 4);
    expectRgba(rgba, black, 0, "average nearest");
    Rgba samples[2] = {unset(), unset()};
    empty.sampleColors(samples[0].c, 2, true);
    EXPECT_FALSE(written(samples[0].c));
    EXPECT_EQ(empty.nearestKeyIndex(0.5), -1);
    EXPECT_EQ(empty.nearestKey(0.5), nullptr);

    for (int code = 0; code < 8; ++code)
    {
        UT_SplineRamp one;
        one.insertKey(0.4, theBlue, code);
        const std::string what = UTsplineBasisName(code);
        for (double p : {0.0, 0.4, 0.7, 1.0})
        {
            one.lookupColor(p, rgba, 1);
            expectRgba(rgba, theBlue, 0, what + " lookup");
            one.lookupColor(p, rgba, 0);
            expectRgba(rgba, theBlue, 0, what + " nearest");
            one.evaluateColor(p, rgba, 0);
            expectRgba(rgba, theBlue, 0, what + " evaluate");
        }
        one.averageColor(0, 1, rgba, 3, 0);
        expectRgba(rgba, theBlue, 1e-7, what + " average");
        Rgba three[3];
        one.sampleColors(three[0].c, 3, true);
        for (const Rgba& s : three)
            expectRgba(s.c, theBlue, 0, what + " sample");
    }
}

TEST(UT_SplineRamp, DerivativesAndAverages)
{
    // Keys red, blue, red at 0, 0.5 and 1: the slope doubles over a half-width segment.
    UT_SplineRamp ramp;
    ramp.insertKey(0, theRed, UT_SPLINE_LINEAR);
    ramp.insertKey(0.5, theBlue, UT_SPLINE_LINEAR);
    ramp.insertKey(1, theRed, UT_SPLINE_LINEAR);
    float rgba[4];
    ramp.evaluateColor(0.25, rgba, 1);
    const float down[4] = {-2, 0, 2, -1};
    expectRgba(rgba, down, 1e-5, "first half");
    ramp.evaluateColor(1, rgba, 1); // at the last key: the last segment's slope
    const float up[4] = {2, 0, -2, 1};
    expectRgba(rgba, up, 1e-5, "at the end");
    ramp.evaluateColor(0.25, rgba, 0);
    float lookup[4];
    ramp.lookupColor(0.25, lookup, 1);
    expectRgba(rgba, lookup, 0, "value");

    // Averages over a black-to-white ramp; the samples walk on from the wrapped position, and
    // a sample that wraps below its predecessor searches the keys from the start again.
    const UT_SplineRamp greys = greyRamp({0, 1}, UT_SPLINE_LINEAR);
    struct Case
    {
        double start, end;
        int count;
        float mean, nearestMean;
    };
    const Case cases[] = {
        {0, 1, 4, 0.375f, 0.5f},          // 0, 0.25, 0.5, 0.75 (0.5 is a tie: the right key)
        {0.5, 1.5, 4, 0.625f, 0.75f},     // 0.5, 0.75, 1, then 1.25 wraps to 0.25
        {0.2, 0.2, 3, 0.2f, 0},           // no step: one position three times
        {0.1, 0.9, 0, 0.1f, 0},           // a count below 1 counts as 1
    };
    for (const Case& c : cases)
    {
        greys.averageColor(c.start, c.end, rgba, c.count, 0);
        EXPECT_NEAR(rgba[0], c.mean, 1e-6) << c.start << " " << c.end;
        EXPECT_NEAR(rgba[3], 1, 1e-6);
        greys.averageNearestColor(c.start, c.end, rgba, c.count);
        EXPECT_NEAR(rgba[0], c.nearestMean, 1e-6) << c.start << " " << c.end;
    }
    greys.averageColor(0, 1, rgba, 4, 1);
    EXPECT_NEAR(rgba[0], 1, 1e-6);
    EXPECT_NEAR(rgba[3], 0, 1e-6);
}

TEST(UT_SplineRamp, SampleColors)
{
    const UT_SplineRamp greys = greyRamp({0, 1}, UT_SPLINE_LINEAR);
    Rgba five[5];
    greys.sampleColors(five[0].c, 5, true);
    for (int j = 0; j < 5; ++j)
        EXPECT_FLOAT_EQ(five[j].c[0], j / 4.0f);
    greys.sampleColors(five[0].c, 5, false); // each sample takes the key on its left
    for (int j = 0; j < 5; ++j)
        EXPECT_EQ(five[j].c[0], 0);

    Rgba one = unset();
    greys.sampleColors(one.c, 1, true);
    EXPECT_FALSE(written(one.c));

    // Two keys at one position: their first, without a division by zero.
    UT_SplineRamp twin;
    twin.insertKey(0.5, theRed, UT_SPLINE_LINEAR);
    twin.insertKey(0.5, theBlue, UT_SPLINE_LINEAR);
    twin.insertKey(1, theGreen, UT_SPLINE_LINEAR);
    Rgba three[3];
    twin.sampleColors(three[0].c, 3, true);
    expectRgba(three[0].c, theRed, 0, "before the twins");
    expectRgba(three[1].c, theRed, 0, "at the twins");
    expectRgba(three[2].c, theGreen, 0, "at the end");

    // Samples agree with lookups wherever no wrap plays a part.
    const UT_SplineRamp curve = greyRamp({0, 0.2, 0.5, 0.55, 1}, UT_SPLINE_CATMULL_ROM);
    std::vector<float> samples(4 * 11);
    curve.sampleColors(samples.data(), 11, true);
    for (int j = 0; j < 11; ++j)
    {
        float lookup[4];
        curve.lookupColor(j / 10.0, lookup, 1);
        expectRgba(&samples[4 * j], lookup, 1e-6, "sample " + std::to_string(j));
    }
}

TEST(UT_SplineRamp, SegmentsWithoutAValueTakeTheLeftKey)
{
    // linearsolve and codes outside 0-7 give no value from the spline; every lookup still
    // writes a defined colour, that of the segment's left key.
    for (int code : {int(UT_SPLINE_LINEAR_SOLVE), 8, 9, -1, 1 << 30})
    {
        UT_SplineRamp ramp;
        ramp.insertKey(0, theRed, code);
        ramp.insertKey(0.6, theGreen, UT_SPLINE_LINEAR);
        ramp.insertKey(1, theBlue, code);
        const std::string what = "code " + std::to_string(code);
        Rgba rgba = unset();
        ramp.lookupColor(0.3, rgba.c, 1);
        expectRgba(rgba.c, theRed, 0, what + " lookup");
        rgba = unset();
        ramp.evaluateColor(0.3, rgba.c, 0);
        expectRgba(rgba.c, theRed, 0, what + " evaluate");
        rgba = unset();
        ramp.evaluateColor(0.3, rgba.c, 1);
        const float zero[4] = {0, 0, 0, 0};
        expectRgba(rgba.c, zero, 0, what + " derivative");
        rgba = unset();
        EXPECT_FALSE(ramp.evaluateSegment(0.3, 0, 0.6, 0, rgba.c, 0));
        expectRgba(rgba.c, theRed, 0, what + " segment");
        rgba = unset();
        ramp.averageColor(0, 1, rgba.c, 7, 0);
        EXPECT_TRUE(written(rgba.c)) << what;
        std::vector<Rgba> samples(9, unset());
        ramp.sampleColors(samples[0].c, 9, true);
        for (const Rgba& s : samples)
            EXPECT_TRUE(written(s.c)) << what;
        expectRgba(samples[2].c, theRed, 0, what + " sample");
        // The segment with a good code still blends.
        ramp.lookupColor(0.8, rgba.c, 1);
        EXPECT_NEAR(rgba.c[1], 0.5, 1e-6) << what;
    }
}

TEST(UT_SplineRamp, CurveBasesFollowTheKeyPositions)
{
    // With grey levels equal to the key positions, the colour curve of a bezier, B-spline or
    // Hermite ramp is its position curve: a lookup gives back its position, and the
    // derivative with respect to position is 1.
    struct Case
    {
        int code;
        std::vector<double> positions;
    };
    const Case cases[] = {
        {UT_SPLINE_BEZIER, {0, 0.1, 0.3, 0.4, 0.6, 0.7, 1}},
        {UT_SPLINE_BSPLINE, {0, 0.05, 0.2, 0.3, 0.55, 0.6, 0.8, 1}},
        {UT_SPLINE_HERMITE, {0, 0.5, 0.5, 1, 1}},
    };
    for (const Case& c : cases)
    {
        const UT_SplineRamp ramp = greyRamp(c.positions, c.code);
        const std::string what = UTsplineBasisName(c.code);
        for (int i = 1; i < 100; ++i)
        {
            const double q = i / 100.0;
            float rgba[4];
            ramp.lookupColor(q, rgba, 1);
            EXPECT_NEAR(rgba[0], q, 2e-6) << what << " at " << q;
            ramp.evaluateColor(q, rgba, 1);
            EXPECT_NEAR(rgba[0], 1, 1e-4) << what << " slope at " << q;
        }
    }

    // Keys spread evenly map positions straight onto spline parameters.
    const std::vector<double> values = {0.9, 0.1, 0.6, 0.3, 0.8};
    UT_SplineRamp even;
    UT_Spline direct;
    direct.setSize(5, 4);
    for (int k = 0; k < 5; ++k)
    {
        const float rgba[4] = {float(values[k]), 0, 0, 1};
        even.insertKey(k / 4.0, rgba, UT_SPLINE_CATMULL_ROM);
        direct.setValue(k, rgba, 4);
        direct.setBasis(k, UT_SPLINE_CATMULL_ROM);
    }
    for (int i = 0; i <= 40; ++i)
    {
        float ramp[4], spline[4];
        even.lookupColor(i / 40.0, ramp, 1);
        ASSERT_TRUE(direct.evaluateKeyBases(i / 40.0, spline, 4, UT_ColorType::RGB, -1, 0));
        expectRgba(ramp, spline, 1e-6, "catmull-rom at " + std::to_string(i));
    }
}

TEST(UT_SplineRamp, MemoryUsage)
{
    const int64_t key = sizeof(UT_SplineRampKey);
    UT_SplineRamp ramp;
    EXPECT_EQ(ramp.getMemoryUsage(false), theBuckets);
    EXPECT_EQ(ramp.getMemoryUsage(true), theBuckets + int64_t(sizeof(UT_SplineRamp)));
    EXPECT_EQ(ramp.getSelectionMemoryUsage(false), theBuckets);
    ramp.insertKey(0, theRed, UT_SPLINE_LINEAR); // the first key takes one slot
    EXPECT_EQ(ramp.getMemoryUsage(false), theBuckets + key);
    for (int i = 1; i < 5; ++i)
        ramp.insertKey(i / 4.0, theRed, UT_SPLINE_LINEAR); // then 4, then 8
    EXPECT_EQ(ramp.getMemoryUsage(false), theBuckets + 8 * key);
    float rgba[4];
    ramp.lookupColor(0.5, rgba, 1); // builds the spline: 5 rows of 4 doubles, 5 codes
    EXPECT_EQ(ramp.getMemoryUsage(false), theBuckets + 8 * key + 5 * 4 * 8 + 5 * 4);
    ramp.selectKey(1, false);
    ramp.selectKey(3, true);
    EXPECT_EQ(ramp.getSelectionMemoryUsage(false), theBuckets + 2 * 4 * int64_t(sizeof(void*)));
}

TEST(UT_SplineRamp, ConcurrentLookupsShareOneRebuild)
{
    UT_SplineRamp ramp;
    for (int k = 0; k < 16; ++k)
    {
        const float rgba[4] = {float(k % 3) / 2, float(k % 5) / 4, float(k) / 15, 1};
        ramp.insertKey(k / 15.0, rgba, k % 8 == 4 ? UT_SPLINE_CATMULL_ROM : k % 8);
    }
    constexpr int theThreads = 6, theSamples = 500;
    for (int round = 0; round < 4; ++round)
    {
        // A change on the owner's thread, then readers that all find the spline stale.
        const float rgba[4] = {float(round) / 4, 0.5f, 0.25f, 1};
        ramp.setKeyColor(round * 3, rgba);
        UT_SplineRamp reference(ramp);
        std::vector<float> want(4 * theSamples);
        for (int i = 0; i < theSamples; ++i)
            reference.lookupColor(i / double(theSamples), &want[4 * i], 1);

        std::vector<std::vector<float>> got(theThreads, std::vector<float>(4 * theSamples));
        std::vector<std::thread> readers;
        for (int t = 0; t < theThreads; ++t)
            readers.emplace_back(
                [&, t]
                {
                    for (int i = 0; i < theSamples; ++i)
                        ramp.lookupColor(i / double(theSamples), &got[t][4 * i], 1);
                });
        for (std::thread& reader : readers)
            reader.join();
        for (int t = 0; t < theThreads; ++t)
            EXPECT_EQ(std::memcmp(got[t].data(), want.data(), want.size() * sizeof(float)), 0)
                << "thread " << t << " round " << round;
    }
}

// --- Editing ---------------------------------------------------------------------------------------

namespace
{
std::vector<int32_t> selectionOf(const UT_SplineRamp& ramp)
{
    UT_Array<int32_t> indexes;
    ramp.getSelection(indexes);
    std::vector<int32_t> sorted(indexes.begin(), indexes.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

/// The red components of the keys, which the tests use to tell keys apart.
std::vector<float> tagsOf(const UT_SplineRamp& ramp)
{
    std::vector<float> tags;
    for (int i = 0; i < ramp.keyCount(); ++i)
        tags.push_back(ramp.keyAt(i)->r);
    return tags;
}

std::vector<float> positionsOf(const UT_SplineRamp& ramp)
{
    std::vector<float> positions;
    for (int i = 0; i < ramp.keyCount(); ++i)
        positions.push_back(ramp.keyAt(i)->position);
    return positions;
}

/// Keys at the positions, tagged 0, 1, 2... in their red component.
UT_SplineRamp taggedRamp(const std::vector<double>& positions)
{
    UT_SplineRamp ramp;
    for (size_t i = 0; i < positions.size(); ++i)
    {
        const float rgba[4] = {float(i), 0, 0, 1};
        ramp.insertKey(positions[i], rgba, UT_SPLINE_LINEAR);
    }
    return ramp;
}

using Tags = std::vector<float>;
using Indexes = std::vector<int32_t>;
} // namespace

TEST(UT_SplineRamp, SelectionAndCurrentKey)
{
    UT_SplineRamp ramp = taggedRamp({0, 0.3, 0.6, 1});
    EXPECT_EQ(ramp.selectKey(2, false), 2);
    EXPECT_EQ(selectionOf(ramp), Indexes({2}));
    EXPECT_EQ(ramp.currentKeyIndex(), 2);
    EXPECT_TRUE(ramp.isKeySelected(2));
    EXPECT_FALSE(ramp.isKeySelected(1));
    EXPECT_FALSE(ramp.isKeySelected(4));

    // The current key counts as selected without being in the selection.
    ramp.setCurrentKey(3, true);
    EXPECT_TRUE(ramp.isKeySelected(3));
    EXPECT_EQ(selectionOf(ramp), Indexes({2}));
    ramp.setCurrentKey(9, false); // out of range: nothing changes
    EXPECT_EQ(ramp.currentKeyIndex(), 3);
    EXPECT_EQ(selectionOf(ramp), Indexes({2}));
    ramp.setCurrentKey(1, false);
    EXPECT_EQ(selectionOf(ramp), Indexes());

    // Toggling the current key while nothing else is selected keeps it current and selected.
    ramp.toggleKeySelection(1);
    EXPECT_EQ(ramp.currentKeyIndex(), 1);
    EXPECT_TRUE(ramp.isKeySelected(1));
    // An unselected key is selected and made current; toggling the current key again hands
    // the current key to the highest selected key below it, or key 0.
    ramp.toggleKeySelection(0);
    ramp.toggleKeySelection(3);
    EXPECT_EQ(ramp.currentKeyIndex(), 3);
    EXPECT_EQ(selectionOf(ramp), Indexes({0, 3}));
    ramp.toggleKeySelection(3);
    EXPECT_EQ(ramp.currentKeyIndex(), 0);
    EXPECT_EQ(selectionOf(ramp), Indexes({0}));
    ramp.selectKey(2, true);
    ramp.toggleKeySelection(0); // a selected key that is not current: only deselected
    EXPECT_EQ(ramp.currentKeyIndex(), 2);
    EXPECT_EQ(selectionOf(ramp), Indexes({2}));

    // Ranges run either way, skip what lies outside and end with b current.
    ramp.selectKeyRange(5, 1, false);
    EXPECT_EQ(selectionOf(ramp), Indexes({1, 2, 3}));
    EXPECT_EQ(ramp.currentKeyIndex(), 1);
    ramp.selectKeyRange(1, 0, true);
    EXPECT_EQ(selectionOf(ramp), Indexes({0, 1, 2, 3}));
    EXPECT_EQ(ramp.currentKeyIndex(), 0);

    UT_Array<int32_t> wanted;
    for (int32_t i : {3, -1, 7, 1})
        wanted.append(i);
    ramp.setSelection(wanted);
    EXPECT_EQ(selectionOf(ramp), Indexes({1, 3}));
    EXPECT_EQ(ramp.currentKeyIndex(), 0);
    ramp.clearSelection();
    EXPECT_EQ(selectionOf(ramp), Indexes());

    // Without a current key, key 0 counts as current.
    UT_SplineRampKey keys[3];
    for (int i = 0; i < 3; ++i)
        keys[i] = {float(i) / 2, float(i), 0, 0, 1, UT_SPLINE_LINEAR, 7};
    ramp.setKeys(keys, 3);
    EXPECT_EQ(ramp.currentKey(), nullptr);
    EXPECT_TRUE(ramp.isKeySelected(0));
    EXPECT_FALSE(ramp.isKeySelected(1));
    ramp.toggleKeySelection(0);
    EXPECT_EQ(ramp.currentKeyIndex(), -1);
    EXPECT_EQ(selectionOf(ramp), Indexes());
}

TEST(UT_SplineRamp, MovingOneKey)
{
    struct Case
    {
        int index;
        double position;
        Tags order;   ///< the keys afterwards
        int movedTo;  ///< where the moved key lands
        float placed; ///< its new position
    };
    const float past07 = float(0.7 + double(0.0001f));
    const Case cases[] = {
        {1, 0.7, {0, 2, 1, 3}, 2, past07},     // past its neighbour, and a little further
        {1, 0.5, {0, 1, 2, 3}, 1, 0.5f},       // between its neighbours: stays
        {2, 0.1, {0, 2, 1, 3}, 1, 0.1f},       // towards the start
        {1, -0.5, {1, 0, 2, 3}, 0, -0.5f},     // below 0: not clamped
        {0, -0.5, {0, 1, 2, 3}, 0, -0.5f},
        {2, 1.5, {0, 1, 2, 3}, 2, 1},          // clamped from above: not past the key at 1
        {3, 1.5, {0, 1, 2, 3}, 3, 1},
        {1, 0.9999999, {0, 2, 1, 3}, 2, 1},    // the offset is clamped to 1 as well
    };
    for (const Case& c : cases)
    {
        UT_SplineRamp ramp = taggedRamp({0, 0.3, 0.6, 1});
        ramp.setCurrentKey(c.index, false);
        ramp.moveKey(c.index, c.position);
        const std::string what = std::to_string(c.index) + " to " + std::to_string(c.position);
        EXPECT_EQ(tagsOf(ramp), c.order) << what;
        EXPECT_EQ(ramp.keyAt(c.movedTo)->position, c.placed) << what;
        EXPECT_EQ(ramp.currentKeyIndex(), c.movedTo) << what; // the current key follows it
    }

    // A current key that the move passes keeps naming the same key, and lookups see the
    // new order.
    UT_SplineRamp ramp = taggedRamp({0, 0.3, 0.6, 1});
    float rgba[4];
    ramp.lookupColor(0.45, rgba, 1);
    EXPECT_FLOAT_EQ(rgba[0], 1.5f);
    ramp.setCurrentKey(2, false);
    ramp.moveKey(1, 0.8);
    EXPECT_EQ(ramp.currentKeyIndex(), 1);
    EXPECT_EQ(ramp.currentKey()->r, 2);
    ramp.lookupColor(0.7, rgba, 1);
    const double past08 = float(0.8 + double(0.0001f));
    EXPECT_NEAR(rgba[0], 2 + (0.7 - double(0.6f)) / (past08 - double(0.6f)) * (1 - 2), 1e-6);
    ramp.moveKey(-1, 0.5); // out of range: nothing
    ramp.moveKey(4, 0.5);
    EXPECT_EQ(tagsOf(ramp), Tags({0, 2, 1, 3}));
}

TEST(UT_SplineRamp, MovingSelectedKeys)
{
    UT_SplineRamp ramp = taggedRamp({0, 0.2, 0.3, 0.45, 1});
    ramp.selectKey(1, false);
    ramp.selectKey(2, true); // key 2 is current
    ramp.moveKey(1, 0.4);    // +0.2 for keys 1 and 2
    EXPECT_EQ(tagsOf(ramp), Tags({0, 1, 3, 2, 4}));
    EXPECT_EQ(ramp.keyAt(1)->position, 0.4f);
    EXPECT_EQ(ramp.keyAt(3)->position, float(double(0.3f) + (0.4 - double(0.2f))));
    EXPECT_EQ(selectionOf(ramp), Indexes({1, 3}));
    EXPECT_EQ(ramp.currentKeyIndex(), 3);

    // The key moved need not be selected; nothing is clamped and equal positions keep their
    // order.
    ramp.setCurrentKey(0, false);
    ramp.selectKey(4, false); // key 4 (tag 4) selected and current
    ramp.moveKey(0, 0.4);     // key 0 moves to 0.4, key 4 by +0.4 to 1.4
    EXPECT_EQ(tagsOf(ramp), Tags({0, 1, 3, 2, 4})); // tag 0 stays before tag 1 at 0.4
    EXPECT_EQ(ramp.keyAt(4)->position, 1.4f);
    EXPECT_EQ(selectionOf(ramp), Indexes({4}));
    EXPECT_EQ(ramp.currentKeyIndex(), 4);
}

TEST(UT_SplineRamp, SelectionFollowsRemovals)
{
    // The selection keeps naming the keys that were selected while keys below them go, so
    // that it never holds an index past the last key.
    UT_SplineRamp ramp = taggedRamp({0, 0.25, 0.5, 0.75, 1});
    ramp.selectKey(4, false);
    ramp.selectKey(2, true);
    ASSERT_TRUE(ramp.removeKey(1));
    EXPECT_EQ(selectionOf(ramp), Indexes({1, 3}));
    EXPECT_EQ(ramp.currentKeyIndex(), 1);
    EXPECT_EQ(ramp.keyAt(3)->r, 4);
    ASSERT_TRUE(ramp.removeKey(3)); // a selected key goes with its entry
    EXPECT_EQ(selectionOf(ramp), Indexes({1}));
    for (int32_t s : selectionOf(ramp))
        EXPECT_LT(s, ramp.keyCount());
    ramp.moveKey(0, 0.6); // key 0 and the selected key 1 (tag 2) move by +0.6
    EXPECT_EQ(tagsOf(ramp), Tags({0, 3, 2}));
    EXPECT_EQ(selectionOf(ramp), Indexes({2}));

    // removeSelectedKeys goes from the highest index down.
    ramp = taggedRamp({0, 0.2, 0.4, 0.6, 0.8});
    ramp.selectKey(3, false);
    ramp.selectKey(1, true);
    ramp.removeSelectedKeys();
    EXPECT_EQ(tagsOf(ramp), Tags({0, 2, 4}));
    EXPECT_EQ(selectionOf(ramp), Indexes());
    EXPECT_EQ(ramp.currentKeyIndex(), 1); // the removed current key's successor

    // Nearest keys: ties go to the right key; positions wrap.
    ramp = taggedRamp({0, 0.25, 0.5});
    EXPECT_EQ(ramp.nearestKeyIndex(0.125), 1);
    EXPECT_EQ(ramp.nearestKeyIndex(0.12), 0);
    EXPECT_EQ(ramp.nearestKeyIndex(1.45), 2);
    EXPECT_EQ(ramp.nearestKey(0.3), ramp.keyAt(1));
    EXPECT_TRUE(ramp.removeNearestKey(0.375)); // a tie between keys 1 and 2: key 2 goes
    EXPECT_EQ(tagsOf(ramp), Tags({0, 1}));
    UT_SplineRamp empty;
    EXPECT_EQ(empty.nearestKeyIndex(0.5), -1);
    EXPECT_EQ(empty.nearestKey(0.5), nullptr);
    EXPECT_FALSE(empty.removeNearestKey(0.5));
}

TEST(UT_SplineRamp, AddKeyAtTakesTheRampsColourAndBasis)
{
    UT_SplineRamp ramp;
    const float black[4] = {0, 0, 0, 1}, white[4] = {1, 1, 1, 1};
    ramp.insertKey(0, black, UT_SPLINE_LINEAR);
    ramp.insertKey(1, white, UT_SPLINE_LINEAR);
    ramp.addKeyAt(0.5);
    ASSERT_EQ(ramp.keyCount(), 3);
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1};
    const UT_SplineRampKey* key = ramp.keyAt(1);
    const float got[4] = {key->r, key->g, key->b, key->a};
    expectRgba(got, grey, 1e-7, "mid grey");
    EXPECT_EQ(key->basis, UT_SPLINE_LINEAR);
    EXPECT_EQ(ramp.currentKeyIndex(), 1);

    // The code of the key before; before the first key, the code of the key after.
    ramp = taggedRamp({0.2, 1});
    ramp.setKeyBasis(0, UT_SPLINE_CONSTANT);
    ramp.setKeyBasis(1, UT_SPLINE_HERMITE);
    ramp.addKeyAt(0.6);
    EXPECT_EQ(ramp.keyAt(1)->basis, UT_SPLINE_CONSTANT);
    EXPECT_EQ(ramp.keyAt(1)->r, 0); // the constant segment's colour
    ramp.addKeyAt(0.1);
    EXPECT_EQ(ramp.keyAt(0)->basis, UT_SPLINE_CONSTANT);
    ramp.setKeyBasis(0, UT_SPLINE_BSPLINE);
    ramp.addKeyAt(0.05);
    EXPECT_EQ(ramp.keyAt(0)->basis, UT_SPLINE_BSPLINE);

    // An empty ramp gets an opaque black linear key.
    UT_SplineRamp lone;
    lone.addKeyAt(1.25);
    ASSERT_EQ(lone.keyCount(), 1);
    EXPECT_EQ(lone.keyAt(0)->position, 1);
    EXPECT_EQ(lone.keyAt(0)->basis, UT_SPLINE_LINEAR);
    EXPECT_EQ(lone.keyAt(0)->a, 1);
}

TEST(UT_SplineRamp, KeySetters)
{
    UT_SplineRamp ramp;
    EXPECT_EQ(ramp.setCurrentKeyColor(theRed), nullptr);
    ramp.setCurrentKeyBasis(UT_SPLINE_BEZIER); // nothing to set

    // setKeys copies the records in their order, unsorted.
    UT_SplineRampKey keys[3] = {{0.8f, 0, 0, 0, 1, UT_SPLINE_LINEAR, 7},
                                {0.2f, 1, 0, 0, 1, UT_SPLINE_LINEAR, 0},
                                {0.5f, 2, 0, 0, 1, UT_SPLINE_LINEAR, 7}};
    ramp.setKeys(keys, 3);
    EXPECT_EQ(positionsOf(ramp), std::vector<float>({0.8f, 0.2f, 0.5f}));
    EXPECT_FALSE(ramp.keyFlagBit0(1));
    EXPECT_TRUE(ramp.keyFlagBit2(2));

    // Without a current key the current-key setters act on key 0.
    EXPECT_EQ(ramp.setCurrentKeyColor(theGreen), ramp.keyAt(0));
    EXPECT_EQ(ramp.keyAt(0)->g, 1);
    const double wide[4] = {0.25, 0.5, 0.75, 1};
    ramp.setCurrentKey(2, false);
    EXPECT_EQ(ramp.setCurrentKeyColor(wide), ramp.keyAt(2));
    EXPECT_EQ(ramp.keyAt(2)->b, 0.75f);
    ramp.setCurrentKeyBasis(UT_SPLINE_CONSTANT);
    EXPECT_EQ(ramp.keyAt(2)->basis, UT_SPLINE_CONSTANT);

    // Setters refresh what lookups see; indexes outside the keys change nothing.
    ramp.setKeys(keys, 3);
    ramp.setKeys(ramp.keyAt(1), 0);
    EXPECT_EQ(ramp.keyCount(), 0);
    ramp = redToBlue();
    float rgba[4];
    ramp.lookupColor(0.5, rgba, 1);
    ramp.setKeyColor(1, theGreen);
    ramp.setKeyColor(2, theRed);
    ramp.setKeyColor(-1, theRed);
    ramp.lookupColor(0.5, rgba, 1);
    const float redGreen[4] = {0.5f, 0.5f, 0, 1};
    expectRgba(rgba, redGreen, 1e-7, "after setKeyColor");
    ramp.setKeyBasis(0, UT_SPLINE_CONSTANT);
    ramp.setKeyBasis(5, UT_SPLINE_BEZIER);
    ramp.lookupColor(0.5, rgba, 1);
    expectRgba(rgba, theRed, 0, "after setKeyBasis");
    EXPECT_EQ(ramp.keyAt(1)->basis, UT_SPLINE_LINEAR);

    // Flags: set and cleared per key; the getters answer true outside the keys.
    ramp.setKeyFlags(1, false, true, false);
    EXPECT_FALSE(ramp.keyFlagBit0(1));
    EXPECT_TRUE(ramp.keyFlagBit1(1));
    EXPECT_FALSE(ramp.keyFlagBit2(1));
    EXPECT_TRUE(ramp.keyFlagBit0(0));
    ramp.setKeyFlags(7, false, false, false);
    EXPECT_TRUE(ramp.keyFlagBit0(7) && ramp.keyFlagBit1(-1) && ramp.keyFlagBit2(2));
}

// --- The POINTS text form --------------------------------------------------------------------------

namespace
{
bool loadText(UT_SplineRamp& ramp, const std::string& text)
{
    UT_IStream is(text.data(), int64_t(text.size()), false);
    return ramp.load(is);
}

/// The colours the ramp gives at 0 and at 1 are exactly those.
void expectEnds(const UT_SplineRamp& ramp, const float atZero[4], const float atOne[4])
{
    float rgba[4];
    ramp.lookupColor(0, rgba, 1);
    expectRgba(rgba, atZero, 0, "at 0");
    ramp.lookupColor(1, rgba, 1);
    expectRgba(rgba, atOne, 0, "at 1");
}
} // namespace

TEST(UT_SplineRamp, PointsTextForm)
{
    struct Case
    {
        const char* what;
        const char* text;
        bool ok;
        std::vector<float> positions; ///< the keys left behind, success or not
    };
    const Case cases[] = {
        {"three and four components",
         "POINTS\n1: 0 7 8 c(1, 0, 0)\n2: 1 0 0 c(0, 0, 1, 0.5)\n", true, {0, 1}},
        {"comments, blank lines and CR LF",
         "POINTS 2\r\n# a comment\r\n\r\n  1: 0 0 0 c(1, 0, 0, 1) # trailing\r\n"
         "2: 0.5 0 0 c(0, 1, 0, 1)\r\n   \r\n3: 1 0 0 c(0, 0, 1, 1)\r\n",
         true, {0, 0.5f, 1}},
        {"a POLYS section",
         "POINTS\n1: 0 0 0 c(1, 0, 0, 1)\n2: 1 0 0 c(0, 0, 1, 1)\nPOLYS\nEND skipped\nx\nEND\n",
         true, {0, 1}},
        {"a POLYS section without its END", "POINTS\n1: 0 0 0 c(1, 0, 0, 1)\nPOLYS\n", true,
         {0}},
        {"no points", "POINTS\n", true, {}},
        // The line reader gives comment lines at the end as one empty line.
        {"only comments", "POINTS\n# nothing\n", false, {}},
        {"not a POINTS line", "PONTS\n1: 0 0 0 c(1, 0, 0, 1)\n", false, {}},
        {"first point not at 0", "POINTS\n1: 0.1 0 0 c(1, 0, 0, 1)\n", false, {}},
        {"numbers skip", "POINTS\n1: 0 0 0 c(1, 0, 0, 1)\n3: 1 0 0 c(0, 0, 1, 1)\n", false,
         {0, 1}},
        {"positions decrease",
         "POINTS\n1: 0 0 0 c(1, 0, 0, 1)\n2: 0.6 0 0 c(0, 1, 0, 1)\n3: 0.4 0 0 c(0, 0, 1, 1)\n",
         false, {0, 0.4f, 0.6f}},
        {"a last point past 1", "POINTS\n1: 0 0 0 c(1, 0, 0, 1)\n2: 1.5 0 0 c(0, 0, 1, 1)\n",
         false, {0, 1}},
        {"comment lines after the last point",
         "POINTS\n1: 0 0 0 c(1, 0, 0, 1)\n2: 1 0 0 c(0, 0, 1, 1)\n# end\n", false, {0, 1}},
        {"a line of neither format", "POINTS\n1: 0 0 0 c(1, 0)\n", false, {}},
    };
    for (const Case& c : cases)
    {
        UT_SplineRamp ramp = taggedRamp({0.3, 0.7});
        ramp.setColorType(UT_ColorType::HSV);
        ramp.selectKey(1, false);
        EXPECT_EQ(loadText(ramp, c.text), c.ok) << c.what;
        EXPECT_EQ(positionsOf(ramp), c.positions) << c.what;
        EXPECT_EQ(ramp.colorType(), UT_ColorType::HSV) << c.what;
        EXPECT_EQ(selectionOf(ramp), Indexes()) << c.what;
        for (int i = 0; i < ramp.keyCount(); ++i)
        {
            EXPECT_EQ(ramp.keyAt(i)->basis, UT_SPLINE_LINEAR) << c.what;
            EXPECT_TRUE(ramp.keyFlagBit0(i) && ramp.keyFlagBit1(i) && ramp.keyFlagBit2(i));
        }
    }

    UT_SplineRamp ramp;
    ASSERT_TRUE(loadText(ramp, cases[0].text));
    const float first[4] = {1, 0, 0, 0}, second[4] = {0, 0, 1, 0.5f}; // first: alpha 0
    expectEnds(ramp, first, second);
}

TEST(UT_SplineRamp, PointsTextFormInADecimalCommaLocale)
{
    // A decimal comma would end each number at its point, and the line would not read.
    support::DecimalCommaLocale comma;
    if (!comma.active())
        GTEST_SKIP() << comma.reason();
    UT_SplineRamp ramp;
    ASSERT_TRUE(loadText(ramp, "POINTS\n1: 0 0.5 2.5e-1 c(1, 0.5, 0, 0.75)\n"
                               "2: 0.5 0 0 c(0, 1, 0, 1)\n3: 1 0 0 c(0, 0.25, 1)\n"));
    EXPECT_EQ(positionsOf(ramp), std::vector<float>({0, 0.5f, 1}));
    const float first[4] = {1, 0.5f, 0, 0.75f}, last[4] = {0, 0.25f, 1, 0}; // last: alpha 0
    expectEnds(ramp, first, last);
}

TEST(UT_SplineRamp, LoadsFiles)
{
    TestFolder folder;
    const std::string path = folder.path("ramp.txt");
    {
        std::ofstream out(path, std::ios::binary);
        out << "POINTS\n1: 0 0 0 c(0, 0, 0, 1)\n2: 0.25 0 0 c(1, 1, 1, 1)\n";
    }
    UT_SplineRamp ramp;
    ASSERT_TRUE(ramp.load(path.c_str()));
    EXPECT_EQ(positionsOf(ramp), std::vector<float>({0, 0.25f}));
    // A file that does not open leaves the ramp as it was.
    EXPECT_FALSE(ramp.load(folder.path("missing.txt").c_str()));
    EXPECT_EQ(ramp.keyCount(), 2);
}

// --- The JSON form ---------------------------------------------------------------------------------

TEST(UT_SplineRamp, ReadsTheJsonForm)
{
    struct Case
    {
        const char* what;
        const char* text;
        bool ok;
        std::vector<float> positions; ///< the keys left behind
        int colorType;                ///< after the read (HSV before it)
    };
    const int HSV = UT_ColorType::HSV, RGB = UT_ColorType::RGB, LAB = UT_ColorType::LAB;
    const Case cases[] = {
        {"two keys",
         R"({"colortype":"RGB","points":[2,{"t":0,"rgba":[1,0,0,1],"basis":"linear"},)"
         R"({"t":1,"rgba":[0,0,1,1],"basis":"constant"}]})",
         true, {0, 1}, RGB},
        {"capitalised member keys", R"({"colorType":"LAB","POINTS":[1,{"T":0.5,"RGBA":[1,1,1,1]}]})",
         true, {0.5f}, LAB},
        {"positions kept as read", R"({"points":[2,{"t":0.75},{"t":1.5}]})", true, {0.75f, 1.5f},
         HSV},
        {"an empty map", "{}", true, {}, HSV},
        {"members of other keys are skipped",
         R"({"x":{"a":[1,{"b":2}]},"points":[1,{"y":[3],"t":0.25,"z":"w"}],"n":null})", true,
         {0.25f}, HSV},
        {"a real count is truncated", R"({"points":[1.9,{"t":0}]})", true, {0}, HSV},
        {"a negative count counts as none", R"({"points":[-4]})", true, {}, HSV},
        {"too few key maps", R"({"points":[3,{"t":0},{"t":1}]})", false, {0, 1}, HSV},
        {"too many key maps", R"({"points":[1,{"t":0},{"t":1}]})", false, {0}, HSV},
        {"a huge count", R"({"points":[1152921504606846976,{"t":0}]})", false, {0}, HSV},
        {"a count that is not a number", R"({"points":["2",{"t":0}]})", false, {}, HSV},
        {"an infinite count", R"({"points":[inf]})", false, {}, HSV},
        {"three colour components", R"({"points":[1,{"t":0,"rgba":[1,0,0]}]})", false, {0}, HSV},
        {"five colour components", R"({"points":[1,{"t":0,"rgba":[1,0,0,1,1]}]})", false, {0},
         HSV},
        {"not a map", "[1,2]", false, {}, HSV},
        {"a string position", R"({"points":[1,{"t":"0"}]})", false, {0}, HSV},
        {"broken text", R"({"points":[1,{"t":0})", false, {0}, HSV},
    };
    for (const Case& c : cases)
    {
        UT_SplineRamp ramp = taggedRamp({0.3, 0.7});
        ramp.setColorType(HSV);
        ramp.selectKey(1, false);
        EXPECT_EQ(loadText(ramp, c.text), c.ok) << c.what;
        EXPECT_EQ(positionsOf(ramp), c.positions) << c.what;
        EXPECT_EQ(ramp.colorType(), c.colorType) << c.what;
        EXPECT_EQ(ramp.currentKey(), nullptr) << c.what;
        EXPECT_EQ(selectionOf(ramp), Indexes()) << c.what;
        for (int i = 0; i < ramp.keyCount(); ++i)
            EXPECT_TRUE(ramp.keyFlagBit0(i) && ramp.keyFlagBit1(i) && ramp.keyFlagBit2(i));
    }

    // Codes and colours come back; a basis name in other letter case gives linear.
    UT_SplineRamp ramp;
    ASSERT_TRUE(loadText(ramp, cases[0].text));
    EXPECT_EQ(ramp.keyAt(0)->basis, UT_SPLINE_LINEAR);
    EXPECT_EQ(ramp.keyAt(1)->basis, UT_SPLINE_CONSTANT);
    EXPECT_EQ(ramp.keyAt(1)->b, 1);
    ASSERT_TRUE(loadText(ramp, R"({"points":[2,{"t":0,"basis":"Bezier"},{"t":1,"basis":"bspline"}]})"));
    EXPECT_EQ(ramp.keyAt(0)->basis, UT_SPLINE_LINEAR);
    EXPECT_EQ(ramp.keyAt(1)->basis, UT_SPLINE_BSPLINE);
    // A key map without a colour is opaque black; lookups always answer.
    float rgba[4];
    ramp.lookupColor(0.5, rgba, 1);
    const float black[4] = {0, 0, 0, 1};
    expectRgba(rgba, black, 0, "no colours given");

    // The parser keeps the message of a failed read; the stream is marked failed.
    const std::string text = "[1]";
    UT_IStream is(text.data(), int64_t(text.size()), false);
    EXPECT_FALSE(ramp.load(is));
    EXPECT_TRUE(is.isFailed());
    UT_IStream again(text.data(), int64_t(text.size()), false);
    UT_JSONParser parser;
    parser.setStream(&again);
    EXPECT_FALSE(ramp.loadJSON(parser));
    ASSERT_GE(parser.errors().size(), 1);
    EXPECT_NE(std::string(parser.errors().valueAt(0).c_str()).find("Expected map object"),
              std::string::npos);
}

TEST(UT_SplineRamp, CurveSegmentsWithKeysAtNoPosition)
{
    // Positions read from a file can be infinite or NaN; the curve bases still answer.
    for (int code : {int(UT_SPLINE_BEZIER), int(UT_SPLINE_BSPLINE), int(UT_SPLINE_HERMITE)})
        for (float bad : {INFINITY, -INFINITY, NAN})
        {
            UT_SplineRampKey keys[4];
            for (int i = 0; i < 4; ++i)
                keys[i] = {i / 3.0f, float(i) / 3, 0, 0, 1, code, 7};
            keys[2].position = bad;
            UT_SplineRamp ramp;
            ramp.setKeys(keys, 4);
            for (double q : {0.1, 0.5, 0.9})
            {
                Rgba rgba = unset();
                ramp.lookupColor(q, rgba.c, 1);
                EXPECT_TRUE(written(rgba.c)) << code << " " << bad << " " << q;
                rgba = unset();
                ramp.evaluateColor(q, rgba.c, 1);
                EXPECT_TRUE(written(rgba.c)) << code << " " << bad << " " << q;
            }
        }
}

TEST(UT_SplineRamp, ReadsBinaryJson)
{
    // {"colortype":"HSV","points":[2,{"t":0,"rgba":<4 float32>,"basis":"linear"},
    //  {"t":1,"rgba":<4 float32>,"basis":"bezier"}]}, positions as float32 and the colours as
    // uniform float32 arrays.
    const std::string bytes(
        "\x7f\x4e\x53\x4a\x62\x7b\x27\x09\x63\x6f\x6c\x6f\x72\x74\x79\x70\x65\x27\x03\x48\x53\x56"
        "\x27\x06\x70\x6f\x69\x6e\x74\x73\x5b\x11\x02\x7b\x27\x01\x74\x19\x00\x00\x00\x00\x27\x04"
        "\x72\x67\x62\x61\x40\x19\x04\x00\x00\x80\x3f\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x80"
        "\x3f\x27\x05\x62\x61\x73\x69\x73\x27\x06\x6c\x69\x6e\x65\x61\x72\x7d\x7b\x27\x01\x74\x19"
        "\x00\x00\x80\x3f\x27\x04\x72\x67\x62\x61\x40\x19\x04\x00\x00\x00\x00\x00\x00\x00\x00\x00"
        "\x00\x80\x3f\x00\x00\x00\x3f\x27\x05\x62\x61\x73\x69\x73\x27\x06\x62\x65\x7a\x69\x65\x72"
        "\x7d\x5d\x7d",
        135);
    UT_SplineRamp ramp;
    UT_IStream is(bytes.data(), int64_t(bytes.size()), true);
    ASSERT_TRUE(ramp.load(is));
    EXPECT_EQ(ramp.colorType(), UT_ColorType::HSV);
    ASSERT_EQ(ramp.keyCount(), 2);
    const UT_SplineRampKey* second = ramp.keyAt(1);
    EXPECT_EQ(second->position, 1);
    const float got[4] = {second->r, second->g, second->b, second->a};
    expectRgba(got, theBlue, 0, "uniform colour");
    EXPECT_EQ(ramp.keyAt(0)->basis, UT_SPLINE_LINEAR);
    EXPECT_EQ(second->basis, UT_SPLINE_BEZIER);

    // Writing the ramp read gives the same bytes.
    std::ostringstream again;
    ramp.save(UT_OStreamTarget(again, true));
    EXPECT_TRUE(again.str() == bytes) << "binary JSON written differs from the document read";

    // The same document cut short fails and marks the stream.
    UT_IStream cut(bytes.data(), int64_t(bytes.size()) - 9, true);
    EXPECT_FALSE(ramp.load(cut));
    EXPECT_TRUE(cut.isFailed());
}

TEST(UT_SplineRamp, WritesTheJsonForm)
{
    UT_SplineRamp ramp;
    const float red[4] = {1, 0, 0, 1}, blue[4] = {0, 0, 1, 1};
    ramp.insertKey(0, red, UT_SPLINE_LINEAR);
    ramp.insertKey(1, blue, UT_SPLINE_CONSTANT);
    ramp.setKeyFlags(1, false, true, false);

    // Text JSON: every member in its order, parsed back by python's json module.
    std::ostringstream text;
    ASSERT_TRUE(ramp.save(text));
    const oracle::Result parsed = oracle::runPython(
        "import json,sys; d = json.loads(sys.stdin.read()); print(list(d), d['colortype'], "
        "json.dumps(d['points'], sort_keys=False))",
        text.str());
    ASSERT_TRUE(parsed.exited(0)) << text.str();
    EXPECT_EQ(parsed.output,
              "['colortype', 'points'] RGB [2, {\"t\": 0, \"rgba\": [1, 0, 0, 1], \"basis\": "
              "\"linear\"}, {\"t\": 1, \"rgba\": [0, 0, 1, 1], \"basis\": \"constant\"}]\n")
        << text.str();

    // Reading it back restores the keys, their codes and the colour type; the flags come
    // back set, as every read key's do.
    ramp.setColorType(UT_ColorType::HSV);
    std::ostringstream hsv;
    ASSERT_TRUE(ramp.save(hsv));
    const std::string hsvText = hsv.str();
    UT_SplineRamp back;
    UT_IStream is(hsvText.data(), int64_t(hsvText.size()), false);
    ASSERT_TRUE(back.load(is));
    EXPECT_EQ(back.colorType(), UT_ColorType::HSV);
    ASSERT_EQ(back.keyCount(), 2);
    for (int i = 0; i < 2; ++i)
    {
        const UT_SplineRampKey* a = ramp.keyAt(i);
        const UT_SplineRampKey* b = back.keyAt(i);
        EXPECT_EQ(std::make_tuple(a->position, a->r, a->g, a->b, a->a, a->basis),
                  std::make_tuple(b->position, b->r, b->g, b->b, b->a, b->basis));
        EXPECT_TRUE(back.keyFlagBit0(i) && back.keyFlagBit1(i) && back.keyFlagBit2(i));
    }
}

TEST(UT_SplineRamp, SavesThatLoseBytesFail)
{
    // /dev/full takes no byte, as a full disk: a small ramp fails only at the close, a large
    // one at a write; either way the save answers false. The same saves to a file answer true
    // and read back.
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "/dev/full is not there to write to";
    std::vector<double> many;
    for (int i = 0; i < 3000; ++i)
        many.push_back(i / 2999.0);
    struct Case
    {
        const char* name;
        UT_SplineRamp ramp;
    };
    const Case cases[] = {{"small", redToBlue()}, {"large", greyRamp(many, UT_SPLINE_LINEAR)}};
    TestFolder folder;
    for (const Case& c : cases)
    {
        EXPECT_FALSE(c.ramp.save("/dev/full")) << c.name;
        const std::string path = folder.path("ramp.json");
        ASSERT_TRUE(c.ramp.save(path.c_str())) << c.name;
        UT_SplineRamp back;
        ASSERT_TRUE(back.load(path.c_str())) << c.name;
        EXPECT_TRUE(back == c.ramp) << c.name;
    }
}

TEST(UT_SplineRamp, WritesBinaryJsonAndFiles)
{
    // A ramp with odd float32 values comes back bit for bit from binary JSON.
    UT_SplineRamp ramp;
    const float c0[4] = {0.1f, 0.2f, 0.3f, 1}, c1[4] = {1e-30f, 0.7f, 0.9f, 0.5f}, c2[4] = {};
    ramp.insertKey(0, c0, UT_SPLINE_BEZIER);
    ramp.insertKey(1.0 / 3.0, c1, UT_SPLINE_CATMULL_ROM);
    ramp.insertKey(1, c2, UT_SPLINE_LINEAR);
    std::ostringstream bytes;
    const UT_OStreamTarget target = ramp.save(UT_OStreamTarget(bytes, true));
    EXPECT_EQ(&target.stream(), &bytes);
    ASSERT_TRUE(bytes.good());
    const std::string binary = bytes.str();
    ASSERT_EQ(binary.compare(0, 5, "\x7fNSJb"), 0);
    UT_SplineRamp back;
    UT_IStream is(binary.data(), int64_t(binary.size()), true);
    ASSERT_TRUE(back.load(is));
    EXPECT_TRUE(back == ramp);

    // Files: written as text JSON, read back whole; a folder that does not exist answers false.
    TestFolder folder;
    const std::string path = folder.path("ramp.json");
    ASSERT_TRUE(ramp.save(path.c_str()));
    std::ifstream in(path);
    std::string first;
    in >> first;
    EXPECT_EQ(first.front(), '{');
    UT_SplineRamp fromFile;
    ASSERT_TRUE(fromFile.load(path.c_str()));
    EXPECT_TRUE(fromFile == ramp);
    EXPECT_FALSE(ramp.save(folder.path("missing/ramp.json").c_str()));

    // A stream that refuses the bytes fails the save and is marked failed.
    std::ostringstream closed;
    closed.setstate(std::ios_base::badbit);
    EXPECT_FALSE(ramp.save(closed));
    EXPECT_TRUE(closed.fail());
}
