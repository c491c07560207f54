// UT_Color: the colour spaces, the arithmetic on colours and the generated colours.
//
// The conversions are ten formulas. Unless a formula says single precision, it widens its float
// inputs to double, computes in double and rounds each result to float; a route of several
// formulas stores each step's floats before the next step reads them, so that a read-out and
// an in-place conversion along the same route agree to the bit.
#include "UT_Color.h"

#include "UT_BraceFormatter.h"
#include "UT_ColorList.h"
#include "UT_ColorTypeTable.h"
#include "UT_IStream.h"
#include "UT_JSONNode.h"
#include "UT_JSONParser.h"
#include "UT_JSONWriter.h"
#include "UT_MutableString.h"
#include "UT_NumberParse.h"
#include "UT_SearchPath.h"
#include "UT_Spline.h"
#include "UT_SplineRamp.h"
#include "UT_TextBuffer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <ostream>
#include <strings.h>
#include <unistd.h>

namespace
{
/// A float triple, the currency between the formulas.
struct Triple
{
    // Which space the three slots belong to is known only to the formula at hand, so the order of
    // a chain such as xyzToRGB(labToXYZ(in)) is what keeps the values meaningful.
    float c[3];
};

// --- Tests shared by the formulas ------------------------------------------------------------------

/// Whether truncating x toward zero gives 0; NaN counts as 0, as any saturating conversion
/// gives it.
template <typename T>
bool truncatesToZero(T x)
{
    // Both comparisons are false for NaN, so the negation turns NaN into true. 0.9 and -0.5 give
    // true, 1 and -1 give false.
    return !(x >= 1 || x <= -1);
}

/// The grey test of the HSL and HSV decoders: s · 255 + 0.5, truncated toward zero, is not
/// positive.
bool isGreySaturation(double s)
{
    // The border lies at s = 0.5 / 255, about 0.00196: 0.001 gives 0.755 and is grey, 0.002 gives
    // 1.01 and is not. Negative and NaN saturations count as grey too, so the decoders never go on
    // with them.
    return !(s * 255 + 0.5 >= 1);
}

double max3(double a, double b, double c)
{
    // Only a strictly greater value replaces m. A NaN in b or c is therefore passed over, while a
    // NaN in a stays to the end.
    double m = a;
    if (b > m)
        m = b;
    if (c > m)
        m = c;
    return m;
}

double min3(double a, double b, double c)
{
    double m = a;
    if (b < m)
        m = b;
    if (c < m)
        m = c;
    return m;
}

// --- The formulas ----------------------------------------------------------------------------------

/// One channel of HSL to RGB: the ramp of the channel whose hue centre is x.
double hslChannel(double m1, double m2, double x)
{
    // Callers pass the hue shifted by 120, 0 or -120, so a hue of 0 to 360 arrives here between
    // -120 and 480 and one turn in either direction is enough.
    if (x > 360)
        x -= 360;
    if (x < 0)
        x += 360;
    // The channel climbs from m1 to m2 over the first 60 degrees, holds m2 up to 180, falls back
    // until 240 and rests at m1 for the remainder of the circle.
    if (x < 60)
        return m1 + (m2 - m1) * x / 60;
    if (x < 180)
        return m2;
    if (x < 240)
        return m1 + (m2 - m1) * (240 - x) / 60;
    return m1;
}

/// F1, HSL to RGB.
Triple hslToRGB(const Triple& in)
{
    const double h = in.c[0], s = in.c[1], l = in.c[2];
    // m2 is the largest channel and m1 = 2l - m2 the smallest, so l is always their midpoint. For
    // l = 0.75 and s = 1, m2 = 0.75 + 1 - 0.75 = 1 and m1 = 0.5.
    const double m2 = l <= 0.5 ? l * (1 + s) : l + s - l * s;
    // A grey result copies the lightness float unchanged and ignores the hue, so even a NaN hue
    // does no harm to a grey.
    if (isGreySaturation(s))
        return {{in.c[2], in.c[2], in.c[2]}};
    const double m1 = 2 * l - m2;
    // Pure red (0, 1, 0.5) has m1 = 0 and m2 = 1: red reads the ramp at 120 and gets 1, green at 0
    // gets 0, and blue at -120, which wraps to 240, gets 0.
    return {{float(hslChannel(m1, m2, h + 120)), float(hslChannel(m1, m2, h)),
             float(hslChannel(m1, m2, h - 120))}};
}

/// F2, HSV to RGB. A hue that is not finite has no sector: all three channels are NaN.
Triple hsvToRGB(const Triple& in)
{
    const double hue = in.c[0], s = in.c[1], v = in.c[2];
    if (isGreySaturation(s))
        return {{in.c[2], in.c[2], in.c[2]}};
    // fmod leaves a hue inside [0, 360) as it is; skipping it there saves most of the time.
    double h = hue;
    // The condition is negated so that a NaN hue, which fails both comparisons, also enters the
    // branch and is caught by the isnan test.
    if (!(hue >= 0 && hue < 360))
    {
        // fmod keeps the sign of its argument, so -30 stays -30 and needs the added turn to become
        // 330. An infinite hue gives NaN here.
        h = std::fmod(hue, 360.0);
        if (hue < 0 && h != 0)
            h += 360;
        if (h >= 360) // a tiny negative hue wraps to exactly 360
            h = 0;
        if (std::isnan(h))
            return {{NAN, NAN, NAN}};
    }
    // x runs from 1 up to, but not including, 7. Its whole part names the sector and f is the
    // position within it. Hue 90 gives x = 2.5, sector 2, f = 0.5; with s = v = 1 the picks (q, v,
    // p) are (0.5, 1, 0).
    const double x = h / 60 + 1;
    const double i = std::floor(x);
    const double f = x - i;
    // A saturation above 1 is cut to 1, as 1 - sat would otherwise turn negative and flip the sign
    // of the smallest channel.
    const double sat = s < 1 ? s : 1;
    // The channels of sector i are picked from (v, p, q, t) by a table rather than a branch,
    // which random hues would mispredict.
    const double values[4] = {v, (1 - sat) * v, (1 - f * sat) * v, (1 - (1 - f) * sat) * v};
    static constexpr uint8_t thePicks[6][3] = {
        {0, 3, 1}, // 1: (v, t, p)
        {2, 0, 1}, // 2: (q, v, p)
        {1, 0, 3}, // 3: (p, v, t)
        {1, 2, 0}, // 4: (p, q, v)
        {3, 1, 0}, // 5: (t, p, v)
        {0, 1, 2}, // 6: (v, p, q)
    };
    // i is 1-6 for every hue in [0, 360); the bounds only guard the table.
    const uint8_t* pick = thePicks[std::clamp(int(i), 1, 6) - 1];
    return {{float(values[pick[0]]), float(values[pick[1]]), float(values[pick[2]])}};
}

/// F3, RGB to HSL.
Triple rgbToHSL(const Triple& in)
{
    const double r = in.c[0], g = in.c[1], b = in.c[2];
    const double max = max3(r, g, b), min = min3(r, g, b);
    // The lightness is rounded to float before the choice of the saturation formula below, which
    // tests this float and not the double. Testing the double could pick the other arm right at
    // 0.5.
    const float l = float((max + min) / 2);
    // Equal channels leave d = 0, so this return also keeps the divisions by d below from being
    // reached with zero.
    if (max == min)
        return {{0, 0, l}};
    const double d = max - min;
    // The divisor is the largest spread possible at this lightness. (1, 0.5, 0.5) has l = 0.75 and
    // d = 0.5, so s = 0.5 / (2 - 1 - 0.5) = 1, which hslToRGB turns back into the same colour.
    const double s = l <= 0.5f ? d / (max + min) : d / (2 - max - min);
    // Each value is the channel's distance from the maximum as a share of the spread: 0 for the
    // largest channel, 1 for the smallest.
    const double rc = (max - r) / d, gc = (max - g) / d, bc = (max - b) / d;
    double x;
    if (r == max)
        x = bc - gc;
    else if (g == max)
        x = 2 + rc - bc;
    else
        x = 4 + gc - rc;
    // Only the red case can go negative. (1, 0, 0.5) gives x = 0.5 - 1 = -0.5, so -30 degrees, and
    // becomes 330.
    float h = float(x) * 60.0f;
    if (h < 0)
        h += 360.0f;
    // Adding 360 to a tiny negative hue can round to exactly 360, which has to read as 0 so that
    // the hue stays below a full turn.
    if (h == 360.0f)
        h = 0;
    return {{h, float(s), l}};
}

/// F4, RGB to HSV (without the hue wrap of the read-out).
Triple rgbToHSV(const Triple& in)
{
    // Widening to double keeps order and equality, so the extremes and the tests of which
    // channel holds them are taken on the floats, where they compile to min, max and flags.
    const float rf = in.c[0], gf = in.c[1], bf = in.c[2];
    const float maxf = std::max(std::max(rf, gf), bf), minf = std::min(std::min(rf, gf), bf);
    const double max = maxf, min = minf;
    const double d = max - min;
    // A maximum of 0 or less has no usable ratio and counts as saturation 0, which also avoids
    // dividing by zero for black.
    const float s = float(max > 0 ? d / max : 0);
    // The hue is dropped for a near-grey, but its small saturation is kept as computed. Past this
    // return d is not 0, because d = 0 would have made s = 0, so the division for the hue is
    // sound.
    if (truncatesToZero(s * 255.0f + 0.5f))
        return {{0, s, maxf}};
    // The six cases of the sector, as a table of (offset, sign, channel), picked without
    // branches, which random colours would mispredict:
    //   max = r: 0 5 + bc when min = g, else 1 1 - gc
    //   max = g: 2 1 + rc when min = b, else 3 3 - bc
    //   else:    4 3 + gc when min = r, else 5 5 - rc
    const int maxIsR = maxf == rf, maxIsG = !maxIsR & (maxf == gf), maxIsB = !maxIsR & !maxIsG;
    // Exactly one of the three max flags is set, with red winning ties over green and green over
    // blue. Each term then asks whether the smallest channel is the first of that case's two
    // candidates.
    const int minFirst = (maxIsR & (minf == gf)) | (maxIsG & (minf == bf)) | (maxIsB & (minf == rf));
    // Red yields sector 0 or 1, green 2 or 3, and blue 2 + 2 = 4 or 5. The three tables below are
    // indexed by this number and must be changed together.
    const int sector = 2 * !maxIsR + 2 * maxIsB + !minFirst;
    static constexpr double theOffsets[6] = {5, 1, 1, 3, 3, 5};
    static constexpr double theSigns[6] = {1, -1, 1, -1, 1, -1};
    static constexpr uint8_t theChannels[6] = {2, 1, 0, 2, 1, 0};
    const double channel = in.c[theChannels[sector]];
    // (0.2, 0.4, 0.8) has its maximum in blue and its minimum in red, so sector 4 applies: 3 +
    // (0.8 - 0.4) / 0.6 = 3.667, which is a hue of 220.
    double h = theOffsets[sector] + theSigns[sector] * ((max - channel) / d);
    h = h * 60;
    // Pure red takes sector 0 and arrives as 5 + 1 = 6, a full 360 degrees, which is folded to 0
    // here.
    if (h == 360)
        h = 0;
    return {{float(h), s, maxf}};
}

/// F5, RGB to XYZ, single precision, summed left to right (the 0 · R term is evaluated, so a
/// non-finite red reaches Z).
Triple rgbToXYZ(const Triple& in)
{
    const float r = in.c[0], g = in.c[1], b = in.c[2];
    // The rows add up to about 0.98074, 1 and 1.18232, so RGB white lands on the very white that
    // xyzToLAB divides by. Changing one matrix without the other constants would tint the neutrals
    // in LAB.
    return {{0.1735011f * g + 0.6068909f * r + 0.200348f * b,
             0.586599f * g + 0.2989164f * r + 0.1144845f * b,
             0.0f * r + 0.0660957f * g + 1.1162243f * b}};
}

/// F6, XYZ to RGB, single precision, summed left to right.
Triple xyzToRGB(const Triple& in)
{
    const float x = in.c[0], y = in.c[1], z = in.c[2];
    // These are the rounded coefficients of the inverse of rgbToXYZ, so a round trip returns the
    // colour only up to rounding. Negative channels are possible and are left in place.
    return {{1.9099962f * x - 0.5324542f * y - 0.2882091f * z,
             1.999171f * y - 0.9846663f * x - 0.0283082f * z,
             0.0583056f * x - 0.1183781f * y + 0.8975535f * z}};
}

constexpr double theLabEpsilon = 0.008856451679035631; // 216 / 24389
constexpr double theLabKappa = 903.2962962962963;      // 24389 / 27

double labF(double t)
{
    // The two arms meet at the threshold: the linear one gives (8 + 16) / 116 = 0.2069, as does
    // the cube root. The linear arm also takes negative t, for which pow with a fractional
    // exponent would give NaN.
    return t > theLabEpsilon ? std::pow(t, 0.3333333333333333) : (theLabKappa * t + 16) / 116;
}

/// F7, XYZ to LAB, against the white (0.98074, 1, 1.18232).
Triple xyzToLAB(const Triple& in)
{
    // The factors are 1 / 0.98074 and 1 / 1.18232; the white's Y is 1 and needs none. White makes
    // all three values 1, hence L = 100 and a = b = 0.
    const double fx = labF(in.c[0] * 1.0196382323551605);
    const double fy = labF(in.c[1]);
    const double fz = labF(in.c[2] * 0.8457947087083023);
    return {{float(116 * fy - 16), float(500 * (fx - fy)), float(200 * (fy - fz))}};
}

/// The inverse of labF for X and Z.
double labFInverse(double f)
{
    // Comparing the cube, not f, applies the same threshold as labF and so selects the matching
    // arm. f = 16 / 116 comes back as 0, and smaller f as a negative value.
    const double cube = std::pow(f, 3.0);
    return cube > theLabEpsilon ? cube : (116 * f - 16) / theLabKappa;
}

/// Negative values become 0; NaN goes through.
double notNegative(double x)
{
    return x < 0 ? 0 : x;
}

/// F8, LAB to XYZ.
Triple labToXYZ(const Triple& in)
{
    const double l = in.c[0], a = in.c[1], b = in.c[2];
    // The switch at 8 is the same point as theLabEpsilon, since theLabKappa times theLabEpsilon is
    // 8.
    const double y = l > 8 ? std::pow((l + 16) / 116, 3.0) : l / theLabKappa;
    // Both arms equal (l + 16) / 116 apart from rounding, because y is l / theLabKappa in the
    // linear range.
    const double fy = y > theLabEpsilon ? (l + 16) / 116 : (theLabKappa * y + 16) / 116;
    const double fx = a / 500 + fy;
    const double fz = fy - b / 200;
    // Negative results are cut before the white's factors are applied, so X, Y and Z never leave
    // here below 0, whatever L, a and b were.
    return {{float(notNegative(labFInverse(fx)) * 0.98074), float(notNegative(y)),
             float(notNegative(labFInverse(fz)) * 1.18232)}};
}

/// F9, RGB to TMI.
Triple rgbToTMI(const Triple& in)
{
    const double r = in.c[0], g = in.c[1], b = in.c[2];
    // Red (1, 0, 0) becomes (-1, 0.5, 0.3333): blue minus red, half of red and blue against twice
    // the green, and the mean of the three. tmiToRGB undoes it: 0.3333 + 0.5 + 0.1667 = 1 for red.
    return {{float(b - r), float((r - 2 * g + b) * 0.5), float((r + g + b) / 3)}};
}

/// F10, TMI to RGB.
Triple tmiToRGB(const Triple& in)
{
    const double t = in.c[0], m = in.c[1], i = in.c[2];
    return {{float(i - t * 0.5 + m / 3), float(i - 2 * m / 3), float(t * 0.5 + i + m / 3)}};
}

bool isKnownType(int32_t type)
{
    // The range test needs the type ids to be consecutive from HSL to TMI. The text load() relies
    // on the same order when it takes an index of its name table as the id.
    return type >= UT_ColorType::HSL && type <= UT_ColorType::TMI;
}

void store(const Triple& t, float& c1, float& c2, float& c3)
{
    c1 = t.c[0];
    c2 = t.c[1];
    c3 = t.c[2];
}

/// The C library's random generator cut to 15 bits (0-32767), the range the random colour
/// pickers are written for; glibc's own range is 31 bits.
int utRand15()
{
    static_assert(RAND_MAX == 0x7FFFFFFF, "the 15 bits are the top of a 31-bit rand()");
    // The largest result is 0x7FFFFFFF >> 16 = 32767. rand() has one state for the whole process,
    // so every call here also advances the sequence that other users of rand() see.
    return std::rand() >> 16;
}

/// The primary and secondary colours that the distinct-colour picker works from.
constexpr float theReferenceColors[6][3] = {
    {0, 0, 1}, // blue
    {0, 1, 0}, // green
    {0, 1, 1}, // cyan
    {1, 0, 0}, // red
    {1, 0, 1}, // magenta
    {1, 1, 0}, // yellow
};
} // namespace

// --- Type names --------------------------------------------------------------------------------------

int UT_Color::typeFromName(const char* name)
{
    UT_KeywordTable& table = UTcolorTypeTable();
    if (name)
    {
        const int32_t id = table.findId(name);
        if (id >= 0)
            return id;
    }
    // A name that is not found as written gets a second try in upper case, so "hsv" is looked up
    // as "HSV". A name unknown both ways is no error and becomes RGB.
    UT_TextBuffer upper;
    if (name)
        upper.append(name, int64_t(std::strlen(name)));
    upper.upperCase();
    const int32_t id = table.findId(upper.c_str());
    return id >= 0 ? id : UT_ColorType::RGB;
}

const char* UT_Color::typeName(int type)
{
    const char* name = UTcolorTypeTable().findName(type);
    // An id without a name is reported as RGB, so print(), both save() forms and the formatter can
    // use the result without a null test.
    return name ? name : "RGB";
}

// --- Read-outs ---------------------------------------------------------------------------------------
// RGB is the hub: every other read-out is the RGB read-out followed by one formula, except that
// XYZ and LAB convert into each other directly.

void UT_Color::getRGB(float& r, float& g, float& b) const
{
    // The components are copied before anything is written, and store() runs only after the
    // formulas are done, so an output may refer to one of this colour's own components.
    const Triple in{{myC[0], myC[1], myC[2]}};
    switch (myType)
    {
    case UT_ColorType::HSL: return store(hslToRGB(in), r, g, b);
    case UT_ColorType::HSV: return store(hsvToRGB(in), r, g, b);
    case UT_ColorType::XYZ: return store(xyzToRGB(in), r, g, b);
    // LAB has no formula of its own to RGB: it passes through XYZ, and that intermediate result is
    // rounded to float.
    case UT_ColorType::LAB: return store(xyzToRGB(labToXYZ(in)), r, g, b);
    case UT_ColorType::TMI: return store(tmiToRGB(in), r, g, b);
    // RGB and ids outside the known range both come out as stored. The other read-outs treat an
    // unknown id the same way.
    default: return store(in, r, g, b);
    }
}

void UT_Color::getHSL(float& h, float& s, float& l) const
{
    if (myType == UT_ColorType::HSL || !isKnownType(myType))
        return store({{myC[0], myC[1], myC[2]}}, h, s, l);
    Triple rgb;
    getRGB(rgb.c);
    store(rgbToHSL(rgb), h, s, l);
}

void UT_Color::getHSV(float& h, float& s, float& v) const
{
    if (myType == UT_ColorType::HSV || !isKnownType(myType))
        store({{myC[0], myC[1], myC[2]}}, h, s, v);
    else if (myType == UT_ColorType::RGB)
        store(rgbToHSV({{myC[0], myC[1], myC[2]}}), h, s, v);
    else
    {
        // HSL, XYZ, LAB and TMI reach HSV by way of RGB. A hue held in HSL is therefore recomputed
        // and is lost when the colour is grey.
        Triple rgb;
        getRGB(rgb.c);
        store(rgbToHSV(rgb), h, s, v);
    }
    // One turn is added or taken away, for a stored HSV hue as well: -30 reads as 330 and 400 as
    // 40, while 800 reads as 440. Exactly 360 is left alone.
    if (h < 0)
        h += 360.0f;
    else if (h > 360)
        h -= 360.0f;
}

void UT_Color::getXYZ(float& x, float& y, float& z) const
{
    if (myType == UT_ColorType::XYZ || !isKnownType(myType))
        return store({{myC[0], myC[1], myC[2]}}, x, y, z);
    if (myType == UT_ColorType::LAB)
        return store(labToXYZ({{myC[0], myC[1], myC[2]}}), x, y, z);
    Triple rgb;
    getRGB(rgb.c);
    store(rgbToXYZ(rgb), x, y, z);
}

void UT_Color::getLAB(float& l, float& a, float& b) const
{
    if (myType == UT_ColorType::LAB || !isKnownType(myType))
        return store({{myC[0], myC[1], myC[2]}}, l, a, b);
    // For an RGB colour this makes two steps, RGB to XYZ and XYZ to LAB. HSL, HSV and TMI first go
    // through RGB inside getXYZ().
    Triple xyz;
    getXYZ(xyz.c[0], xyz.c[1], xyz.c[2]);
    store(xyzToLAB(xyz), l, a, b);
}

void UT_Color::getTMI(float& t, float& m, float& i) const
{
    if (myType == UT_ColorType::TMI || !isKnownType(myType))
        return store({{myC[0], myC[1], myC[2]}}, t, m, i);
    Triple rgb;
    getRGB(rgb.c);
    store(rgbToTMI(rgb), t, m, i);
}

// --- In-place conversion -----------------------------------------------------------------------------

void UT_Color::convertWith(int32_t type, ReadOut readOut)
{
    // A colour of an unknown type has no formula to leave by, so it is only relabelled and keeps
    // its three numbers.
    if (myType != type && isKnownType(myType))
    {
        // The read-out goes to a local array and myType changes last, because the read-out still
        // depends on the old type and the old components.
        float c[3];
        (this->*readOut)(c[0], c[1], c[2]);
        myC[0] = c[0];
        myC[1] = c[1];
        myC[2] = c[2];
    }
    myType = type;
}

void UT_Color::convert(int type)
{
    // A target id that the switch does not know leaves both the components and the type as they
    // were. storeResult() and setLightness() depend on this method for the way back.
    if (type == myType)
        return;
    switch (type)
    {
    case UT_ColorType::HSL: return convertToHSL();
    case UT_ColorType::HSV: return convertToHSV();
    case UT_ColorType::RGB: return convertToRGB();
    case UT_ColorType::XYZ: return convertToXYZ();
    case UT_ColorType::LAB: return convertToLAB();
    case UT_ColorType::TMI: return convertToTMI();
    default: return;
    }
}

// --- Arithmetic --------------------------------------------------------------------------------------

void UT_Color::storeResult(int32_t workingType, int32_t oldType, float c1, float c2, float c3)
{
    // oldType is taken by value. Callers pass myType itself, and a reference would already hold
    // workingType by the time it is compared below.
    myType = workingType;
    myC[0] = c1;
    myC[1] = c2;
    myC[2] = c3;
    // If the old type was unknown there is nothing to go back to, and the colour stays in the
    // working type.
    if (isKnownType(oldType) && oldType != workingType)
        convert(oldType);
}

UT_Color& UT_Color::operator+=(const UT_Color& other)
{
    // Both operands are read out before anything is stored, so adding a colour to itself works.
    // The sum is not limited to 0 to 1, and the result keeps the left operand's type whatever type
    // the right one has.
    float a[3], b[3];
    getRGB(a);
    other.getRGB(b);
    storeResult(UT_ColorType::RGB, myType, a[0] + b[0], a[1] + b[1], a[2] + b[2]);
    return *this;
}

UT_Color& UT_Color::operator-=(const UT_Color& other)
{
    float a[3], b[3];
    getRGB(a);
    other.getRGB(b);
    storeResult(UT_ColorType::RGB, myType, a[0] - b[0], a[1] - b[1], a[2] - b[2]);
    return *this;
}

UT_Color& UT_Color::operator*=(const UT_Color& other)
{
    float a[3], b[3];
    getRGB(a);
    other.getRGB(b);
    storeResult(UT_ColorType::RGB, myType, a[0] * b[0], a[1] * b[1], a[2] * b[2]);
    return *this;
}

void UT_Color::addHSV(const UT_Color& other)
{
    float a[3], b[3];
    getHSV(a[0], a[1], a[2]);
    other.getHSV(b[0], b[1], b[2]);
    // The hue sum is not wrapped here: 200 + 200 is kept as 400 in an HSV colour. A colour of
    // another known type is converted back through hsvToRGB, which folds it to 40.
    storeResult(UT_ColorType::HSV, myType, a[0] + b[0], a[1] + b[1], a[2] + b[2]);
}

void UT_Color::lerp(const UT_Color& other, double t)
{
    float a[3], b[3];
    getRGB(a);
    other.getRGB(b);
    float mixed[3];
    // t is not limited, so values outside 0 to 1 extrapolate. From 0.2 to 0.6 at t = 0.25 the
    // result is 0.2 + 0.4 * 0.25 = 0.3.
    for (int i = 0; i < 3; ++i)
        mixed[i] = float(a[i] + (double(b[i]) - a[i]) * t);
    storeResult(UT_ColorType::RGB, myType, mixed[0], mixed[1], mixed[2]);
}

void UT_Color::scale(double k)
{
    // In these three spaces the last component alone carries the brightness, so it is scaled in
    // place, which spares the round trip and leaves the other two components untouched to the bit.
    if (myType == UT_ColorType::HSL || myType == UT_ColorType::HSV || myType == UT_ColorType::TMI)
    {
        myC[2] = float(myC[2] * k);
        return;
    }
    float c[3];
    getRGB(c);
    storeResult(UT_ColorType::RGB, myType, float(c[0] * k), float(c[1] * k), float(c[2] * k));
}

void UT_Color::setLightness(double lightness)
{
    // The type must be saved before convertToLAB() replaces it. The lightness is on LAB's scale,
    // where white is 100, not 1.
    const int32_t oldType = myType;
    convertToLAB();
    myC[0] = float(lightness);
    convert(oldType);
}

// --- Measures, order and hash ------------------------------------------------------------------------

double UT_Color::getLuminance() const
{
    float c[3];
    getRGB(c);
    // The weights add up to 1, so white measures 1. The sum is formed in float and widened on
    // return, unlike the variant below, which works in double.
    return 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2];
}

double UT_Color::getLuminance709() const
{
    float c[3];
    getRGB(c);
    return 0.7152 * c[1] + 0.2126 * c[0] + 0.0722 * c[2];
}

bool UT_Color::isEqual(const UT_Color& other) const
{
    float a[3], b[3];
    getRGB(a);
    other.getRGB(b);
    // The comparison is negated so that a NaN difference makes the colours unequal. The types are
    // not compared: an HSV red equals an RGB red.
    for (int i = 0; i < 3; ++i)
        if (!(std::fabs(a[i] - b[i]) <= 1e-05f))
            return false;
    return true;
}

bool UT_Color::operator<(const UT_Color& other) const
{
    float a[3], b[3];
    getRGB(a);
    other.getRGB(b);
    for (int i = 0; i < 3; ++i)
    {
        // The order is lexicographic by red, green and blue, and exact: it does not use the
        // tolerance of isEqual(), so two colours equal there may still be ordered here.
        if (a[i] < b[i])
            return true;
        if (!(a[i] == b[i])) // greater, or unordered
            return false;
    }
    return false;
}

uint32_t UT_Color::hash() const
{
    // The shifts and sums rely on uint32_t wrapping modulo 2^32. Changing a constant changes every
    // hash value.
    const auto mix = [](uint32_t a)
    {
        a += ~(a << 16);
        a ^= a >> 5;
        a *= 9;
        a ^= a >> 13;
        a += ~(a << 9);
        return a;
    };
    // The XOR with a shift by 17 folds the upper 15 bits into the lower ones, so that tables
    // indexed by the low bits also feel the high ones.
    const auto join = [](uint32_t h, uint32_t v) { return h ^ v ^ ((h ^ v) >> 17); };
    float c[3];
    getRGB(c);
    uint32_t bits[3];
    std::memcpy(bits, c, sizeof(bits));
    // Clearing the lowest four bits of each float puts 16 neighbouring values into one cell, which
    // hides rounding noise inside a cell.
    for (uint32_t& b : bits)
        b &= ~uint32_t(0xF);
    uint32_t h = join(0, mix(bits[0]));
    h = join(mix(h), mix(bits[1]));
    return join(mix(h), mix(bits[2]));
}

// --- Corrections -------------------------------------------------------------------------------------

namespace
{
/// Gamma within 1e-5 (as a float) of 1, or not positive, corrects nothing.
bool correctsNothing(double gamma)
{
    // Besides skipping needless work, this test keeps a gamma of 0 away from the division 1 /
    // gamma in both callers.
    return gamma <= 0 || std::fabs(gamma - 1) <= 9.999999747378752e-06;
}
} // namespace

UT_Color UT_Color::getGammaCorrected(double gamma) const
{
    UT_Color result(*this);
    if (correctsNothing(gamma))
        return result;
    const float p = float(1 / gamma);
    float c[3];
    getRGB(c);
    // The power is applied to RGB, and the copy is then brought back to this colour's own type.
    // With gamma 2, p is 0.5 and a channel of 0.25 becomes 0.5.
    result.storeResult(UT_ColorType::RGB, myType, powf(c[0], p), powf(c[1], p), powf(c[2], p));
    return result;
}

void UT_Color::gammaCorrect(double gamma)
{
    if (correctsNothing(gamma))
        return;
    const float p = float(1 / gamma);
    float c[3];
    getRGB(c);
    // RGB is passed as the old type as well, so a corrected colour stays in RGB, unlike the copy
    // made by getGammaCorrected(). When nothing is corrected, the type is unchanged.
    storeResult(UT_ColorType::RGB, UT_ColorType::RGB, powf(c[0], p), powf(c[1], p), powf(c[2], p));
}

void UT_Color::reduceContrast(double k)
{
    *this = getReducedContrast(k);
}

UT_Color UT_Color::getReducedContrast(double k) const
{
    float c[3];
    getRGB(c);
    double out[3];
    // Each channel moves towards 0.5 by the share k of its distance: with k = 0.25, 0.9 becomes
    // 0.8 and 0.1 becomes 0.2. k = 1 makes everything mid-grey. The result is RGB whatever the
    // source type was.
    for (int i = 0; i < 3; ++i)
        out[i] = c[i] > 0.5 ? c[i] - (c[i] - 0.5) * k : c[i] + (0.5 - c[i]) * k;
    return UT_Color(UT_ColorType::RGB, out[0], out[1], out[2]);
}

namespace
{
/// Limits x to [lo, hi]; NaN stays.
void clampTo(float& x, float lo, float hi)
{
    if (x < lo)
        x = lo;
    else if (x > hi)
        x = hi;
}
} // namespace

void UT_Color::clamp()
{
    switch (myType)
    {
    case UT_ColorType::HSL:
    case UT_ColorType::HSV:
        // The hue is wrapped, not cut: 370 becomes 10 and -30 becomes 330. fmodf keeps the sign,
        // hence the added turn.
        myC[0] = fmodf(myC[0], 360.0f);
        if (myC[0] < 0)
            myC[0] += 360.0f;
        clampTo(myC[1], 0, 1);
        clampTo(myC[2], 0, 1);
        return;
    case UT_ColorType::RGB:
        for (float& c : myC)
            clampTo(c, 0, 1);
        return;
    case UT_ColorType::XYZ:
        for (float& c : myC)
            clampTo(c, 0, 1000);
        return;
    // Only the lightness has limits here; the two colour axes keep their values, negative ones
    // included.
    case UT_ColorType::LAB: clampTo(myC[0], 0, 100); return;
    case UT_ColorType::TMI:
        clampTo(myC[0], -1, 1);
        clampTo(myC[1], -1, 1);
        clampTo(myC[2], 0, 1);
        return;
    default:
        clampTo(myC[1], 0, 1);
        clampTo(myC[2], 0, 1);
        return;
    }
}

// --- Generated colours -------------------------------------------------------------------------------

const UT_Color& UT_Color::fixedColor(int i)
{
    // The table is built on the first call, and that construction is thread-safe by the language.
    // The returned reference stays valid until static objects are destroyed at exit. An index
    // outside 0 to 16 gives entry 0, black.
    static const UT_Color theColors[17] = {
        {UT_ColorType::RGB, 0, 0, 0},       {UT_ColorType::RGB, 0, 0, 1},
        {UT_ColorType::RGB, 0, 1, 0},       {UT_ColorType::RGB, 1, 0, 0},
        {UT_ColorType::RGB, 0, 1, 1},       {UT_ColorType::RGB, 1, 0, 1},
        {UT_ColorType::RGB, 1, 1, 0},       {UT_ColorType::RGB, 1, 1, 1},
        {UT_ColorType::RGB, .1f, .1f, .1f}, {UT_ColorType::RGB, .2f, .2f, .2f},
        {UT_ColorType::RGB, .3f, .3f, .3f}, {UT_ColorType::RGB, .4f, .4f, .4f},
        {UT_ColorType::RGB, .5f, .5f, .5f}, {UT_ColorType::RGB, .6f, .6f, .6f},
        {UT_ColorType::RGB, .7f, .7f, .7f}, {UT_ColorType::RGB, .8f, .8f, .8f},
        {UT_ColorType::RGB, .9f, .9f, .9f},
    };
    return theColors[i >= 0 && i < 17 ? i : 0];
}

void UT_Color::indexColor(int64_t i, float& r, float& g, float& b)
{
    // Each index moves the hue by about 291.25 degrees: 0 is red at 0, 1 lies at 291.25, 2 at
    // 222.49. A negative index gives a negative hue, which hsvToRGB wraps.
    const float hue = float(std::fmod(double(i) * 180 * 1.618033988749895, 360.0));
    UT_Color(UT_ColorType::HSV, hue, 1, 1).getRGB(r, g, b);
}

UT_Color UT_Color::indexColor(int64_t i)
{
    float r, g, b;
    indexColor(i, r, g, b);
    return UT_Color(UT_ColorType::RGB, r, g, b);
}

UT_Color UT_Color::fromTemperature(double kelvin)
{
    // The fit works in hundreds of kelvin and has its joint at 66. The tests also guard the
    // functions: pow sees a base above 6 and no log gets an argument of 0 or less. 6500 K gives t
    // = 65 and about (1, 0.997, 0.981).
    const double t = kelvin / 100;
    const double r = t <= 66 ? 1 : 1.292936186 * std::pow(t - 60, -0.1332047592);
    const double g = t <= 66 ? 0.390081578 * (t <= 0 ? 0 : std::log(t)) - 0.631841443
                             : 1.129890861 * std::pow(t - 60, -0.0755148492);
    const double b = t >= 66 ? 1 : t <= 19 ? 0 : 0.543206789 * std::log(t - 10) - 1.196254089;
    // The channels are not limited here. At 0 kelvin and below green is -0.63, so a caller that
    // needs 0 to 1 has to clamp.
    return UT_Color(UT_ColorType::RGB, r, g, b);
}

// --- Array converters --------------------------------------------------------------------------------

namespace
{
/// v[0..2] as a colour of type from, read out through readOut.
void convertArray(double* v, int n, int32_t from, void (UT_Color::*readOut)(float&, float&, float&) const)
{
    // An array shorter than three is left untouched; in a longer one only the first three values
    // change. The values pass through float, so doubles lose their extra digits.
    if (n < 3)
        return;
    float out[3];
    (UT_Color(from, v[0], v[1], v[2]).*readOut)(out[0], out[1], out[2]);
    for (int i = 0; i < 3; ++i)
        v[i] = out[i];
}
} // namespace

void UTconvertHSVtoRGB(double* v, int n)
{
    convertArray(v, n, UT_ColorType::HSV, &UT_Color::getRGB);
}

void UTconvertRGBtoHSV(double* v, int n)
{
    convertArray(v, n, UT_ColorType::RGB, &UT_Color::getHSV);
}

void UTconvertRGBtoTMI(double* v, int n)
{
    convertArray(v, n, UT_ColorType::RGB, &UT_Color::getTMI);
}

void UTconvertTMItoRGB(double* v, int n)
{
    convertArray(v, n, UT_ColorType::TMI, &UT_Color::getRGB);
}

// --- Random colours ----------------------------------------------------------------------------------

void UTrandomizeColorBrightness(float rgb[3])
{
    // Components at 0 are not counted and stay 0, since each is multiplied by its old value. This
    // keeps the hue family of a primary or secondary colour.
    int positive = 0;
    for (int i = 0; i < 3; ++i)
        positive += rgb[i] > 0;
    // The shared base is divided among the positive components; with none there is nothing to
    // brighten, and a division by 0 would turn black into NaN.
    if (positive == 0)
        return;
    // The base lies between 0.25 and 1 before the division. Even shared by three components it is
    // at least 0.083, more than the jitter of 0.05, so the factor below never turns negative.
    const float base = (float(utRand15()) / 32767.0f * 0.75f + 0.25f) / float(positive);
    const float weights[3] = {0.299f, 0.587f, 0.114f};
    for (int i = 0; i < 3; ++i)
    {
        // Three numbers are drawn here in every run, also for components that are 0, so a colour
        // that is not skipped uses four draws.
        float c = (float(utRand15()) / 32767.0f * 0.1f - 0.05f + base) * rgb[i];
        // Dividing by the luminance weight lifts dark primaries more. Pure blue has at least 0.2 /
        // 0.114 = 1.75 and is always cut to 1, while pure red can go down to 0.2 / 0.299 = 0.67.
        c = c / weights[i];
        rgb[i] = c > 1 ? 1 : c;
    }
}

void UTpickDistinctColor(const float* previous, unsigned index, float rgb[3])
{
    // Each of the six reference colours occurs twice, so twelve successive indices without a
    // previous colour spread evenly: blue, yellow, cyan, red, green, magenta and so on.
    static constexpr int theFirstChoices[12] = {0, 5, 2, 3, 1, 4, 5, 0, 3, 2, 4, 1};
    // For each reference colour, three that stand apart from it.
    static constexpr int theContrasts[6][3] = {
        {5, 3, 1}, // blue: yellow, red, green
        {4, 3, 0}, // green: magenta, red, blue
        {3, 4, 5}, // cyan: red, magenta, yellow
        {2, 1, 0}, // red: cyan, green, blue
        {1, 5, 2}, // magenta: green, yellow, cyan
        {0, 2, 3}, // yellow: blue, cyan, red
    };
    int choice;
    if (!previous)
        choice = theFirstChoices[index % 12];
    else
    {
        int nearest = 0;
        // Only a reference closer than 1 counts as nearest. Black and white are not closer than 1
        // to any of them, so they keep nearest = 0 and are answered with blue's contrasts.
        float nearestDistance = 1.0f;
        for (int j = 0; j < 6; ++j)
        {
            float sum = 0;
            for (int i = 0; i < 3; ++i)
            {
                const float d = previous[i] - theReferenceColors[j][i];
                sum += d * d;
            }
            const float distance = std::sqrt(sum);
            if (distance < nearestDistance)
            {
                nearest = j;
                nearestDistance = distance;
            }
        }
        const int r1 = utRand15();
        const int r2 = utRand15();
        // The second draw selects which bits of the first one decide. r1 = 20 and r2 = 18 give 20
        // >> 2 = 5 and 5 % 3 = 2, the third contrast.
        choice = theContrasts[nearest][(r1 >> (r2 % 16)) % 3];
    }
    for (int i = 0; i < 3; ++i)
        rgb[i] = theReferenceColors[choice][i];
    UTrandomizeColorBrightness(rgb);
}

// --- Text form ----------------------------------------------------------------------------------

namespace
{
constexpr const char* theFallbackColorFile = "/usr/lib/X11/rgb.txt";

/// The named colours behind one-word texts: made on the first lookup that finds a colour file
/// and kept (never freed, so lookups during exit stay safe). Null while no file is found.
const UT_ColorList* utNamedColors()
{
    static std::atomic<const UT_ColorList*> theList{nullptr};
    // The mutex is allocated and never destroyed for the same reason as the list: a lookup during
    // exit must still find it usable.
    static std::mutex& theLock = *new std::mutex;
    // The acquire load pairs with the release store below, so a thread that sees the pointer also
    // sees the finished list and needs no lock.
    if (const UT_ColorList* list = theList.load(std::memory_order_acquire))
        return list;
    std::lock_guard<std::mutex> guard(theLock);
    // Another thread may have built the list while this one waited, so the pointer is read again.
    // The lock already orders the accesses, which is why a relaxed load is enough.
    if (const UT_ColorList* list = theList.load(std::memory_order_relaxed))
        return list;
    UT_TextBuffer path;
    if (!UT_SearchPath::get(0)->findFileToBuffer("rgb.txt", path))
    {
        // Failure is not remembered: while neither file is found, every lookup repeats the search,
        // so a colour file that appears later is still picked up.
        if (access(theFallbackColorFile, R_OK) != 0)
            return nullptr;
        path.clear();
        path.append(theFallbackColorFile, int64_t(std::strlen(theFallbackColorFile)));
    }
    const UT_ColorList* list = new UT_ColorList(path.c_str());
    theList.store(list, std::memory_order_release);
    return list;
}

double utWordValue(const char* word)
{
    // The value starts at 0, so a word for which the parser stores nothing counts as 0.
    double value = 0;
    UTparseFloat(word, nullptr, &value, 0);
    return value;
}
} // namespace

void UT_Color::setFromText(const char* text)
{
    if (!text)
        return;
    if (text[0] == '#' || text[0] == '%')
    {
        // Digits that do not scan leave their component 0.
        if (text[0] == '#')
        {
            unsigned r = 0, g = 0, b = 0;
            // Each field takes at most two hex digits: "#FF8000" scans as 255, 128 and 0 and
            // becomes (1, 0.502, 0). Anything after the sixth digit is ignored.
            std::sscanf(text + 1, "%02X%02X%02X", &r, &g, &b);
            assignRGB(r / 255.0, g / 255.0, b / 255.0);
        }
        else
        {
            int r = 0, g = 0, b = 0;
            // Here each component is up to three decimal digits on the 0 to 255 scale, so
            // "%255128000" is the same colour. Values above 255 are not cut and give components
            // above 1.
            std::sscanf(text + 1, "%03d%03d%03d", &r, &g, &b);
            assignRGB(r / 255.0, g / 255.0, b / 255.0);
        }
        return;
    }

    // The splitting works on a copy, so the original text stays whole for the name lookup. Word
    // counts other than 1, 3 and 4 leave the colour as it is.
    UT_MutableString copy(text);
    char* words[5];
    const int n = copy.parseIntoArgs(words, 5, "\"'", false);
    if (n == 1)
    {
        // Without a colour file a name changes nothing, so the previous colour stays.
        if (const UT_ColorList* list = utNamedColors())
            *this = list->getColor(text);
    }
    else if (n == 3)
        assignRGB(utWordValue(words[0]), utWordValue(words[1]), utWordValue(words[2]));
    else if (n == 4)
    {
        static constexpr struct
        {
            const char* word;
            int32_t type;
        } theTypeWords[] = {{"rgb", UT_ColorType::RGB},
                            {"hsv", UT_ColorType::HSV},
                            {"hsl", UT_ColorType::HSL},
                            {"xyz", UT_ColorType::XYZ},
                            {"lab", UT_ColorType::LAB}};
        // The type word is matched without regard to case. One that is not in the table, "tmi"
        // included, is read as RGB.
        int32_t type = UT_ColorType::RGB;
        for (const auto& w : theTypeWords)
            if (strcasecmp(words[0], w.word) == 0)
                type = w.type;
        assign(type, utWordValue(words[1]), utWordValue(words[2]), utWordValue(words[3]));
    }
}

uint64_t UTbraceFormatValue(char* buffer, uint64_t size, const UT_Color& c)
{
    const UT_FormatArg args[4] = {UT_FormatArg(UT_Color::typeName(c.getType())),
                                  UT_FormatArg(double(c.getValue(0))),
                                  UT_FormatArg(double(c.getValue(1))),
                                  UT_FormatArg(double(c.getValue(2)))};
    // With a null buffer the given size is ignored and the output counts as unbounded.
    UT_FormatOutput out(buffer, buffer ? size : UT_FormatOutput::theUnbounded);
    return UT_BraceFormatter().formatToBuffer(out, "{0}: {1}, {2}, {3}", args);
}

// --- Stream form --------------------------------------------------------------------------------

namespace
{
// The eight characters have no terminating zero, so sizeof gives exactly the number of bytes
// written and compared.
constexpr char theStreamTag[8] = {'U', 'T', '_', 'C', 'o', 'l', 'o', 'r'};

bool utWriteBigEndian(std::ostream& os, uint32_t bits)
{
    // The bytes are taken by shifts, highest first, so the file looks the same on hosts of either
    // byte order: 1 is stored as 0, 0, 0, 1.
    const char bytes[4] = {char(bits >> 24), char(bits >> 16), char(bits >> 8), char(bits)};
    os.write(bytes, 4);
    return !os.fail();
}
} // namespace

std::ostream& UT_Color::print(std::ostream& os) const
{
    // The numbers follow the precision set on the stream, so the text form may round them, while
    // the binary form keeps every bit.
    return os << typeName(myType) << ' ' << myC[0] << ' ' << myC[1] << ' ' << myC[2];
}

int UT_Color::save(std::ostream& os, bool binary) const
{
    if (!binary)
    {
        os << "UT_Color ";
        print(os) << " \n";
        return os.rdstate() == std::ios_base::goodbit ? 0 : -1;
    }
    // A binary colour takes 24 bytes: the tag of 8, the type id and three floats of 4 bytes each.
    // load() reads them in the same order.
    os.write(theStreamTag, sizeof(theStreamTag));
    if (os.fail() || !utWriteBigEndian(os, uint32_t(myType)))
        return -1;
    for (float c : myC)
    {
        uint32_t bits;
        std::memcpy(&bits, &c, 4);
        if (!utWriteBigEndian(os, bits))
            return -1;
    }
    return 0;
}

std::ostream& operator<<(std::ostream& os, const UT_Color& c)
{
    c.save(os, false);
    return os;
}

bool UT_Color::load(UT_IStream& is)
{
    if (is.isBinary())
    {
        char tag[sizeof(theStreamTag)];
        // A short read or a foreign tag fails before any member is touched, though the bytes are
        // already consumed from the stream.
        if (is.readBytes(tag, sizeof(tag)) != int64_t(sizeof(tag)) ||
            std::memcmp(tag, theStreamTag, sizeof(tag)) != 0)
            return false;
        return is.readBinaryInt32(&myType, 1) == 1 && is.readBinaryFloat32(myC, 3) == 3;
    }
    if (is.isFailed() || !is.checkToken("UT_Color"))
        return false;
    UT_TextBuffer word;
    if (!is.readWhitespaceWord(word))
        return false;
    // The index in this table is the type id. Names must match exactly, and an unknown one fails
    // the load, whereas typeFromName() ignores case and falls back to RGB.
    static constexpr const char* theNames[] = {"HSL", "HSV", "RGB", "XYZ", "LAB", "TMI"};
    int32_t type = -1;
    for (int32_t i = 0; i < 6; ++i)
        if (std::strcmp(word.c_str(), theNames[i]) == 0)
            type = i;
    if (type < 0)
        return false;
    // The type is set before the numbers are read, so when they fail the method returns false with
    // the new type already in place.
    myType = type;
    return is.readTextFloat32(myC, 3) == 3;
}

// --- JSON form ----------------------------------------------------------------------------------

bool UT_Color::save(UT_JSONWriter& w) const
{
    // The map has the keys "type" and "data", the latter an array of three floats. The chain stops
    // at the first write that fails, which leaves the map open.
    if (!w.openMap() || !w.writeKey("type") || !w.writeString(typeName(myType)) ||
        !w.writeKey("data") || !w.writeUniformFloat32(3, myC))
        return false;
    return w.closeMap();
}

bool UT_Color::save(UT_JSONNode& node) const
{
    // Whatever the node held before is dropped first, so a failure further down leaves it with a
    // partial map, not its old value.
    node.becomeEmptyMap();
    UT_JSONNodeMap* map = node.asMap();
    if (map->setString(UT_StringHolder("type"), UT_StringHolder(typeName(myType))) < 0)
        return false;
    UT_JSONNodeArray* data = map->addArray(UT_StringHolder("data"));
    if (!data)
        return false;
    for (float c : myC)
        data->append(new UT_JSONNode(double(c)));
    return true;
}

bool UT_Color::load(UT_JSONParser& p)
{
    // The keys may come in any order and in any case, and a key that is absent leaves its member
    // unchanged. Loading into a default colour therefore gives defaults for the gaps.
    for (UT_JSONParser::ContainerCursor map(p, true); map.valid(); map.finish())
    {
        UT_TextBuffer key;
        if (!p.scanKeyText(key))
            return false;
        key.lowerCase();
        if (std::strcmp(key.c_str(), "type") == 0)
        {
            UT_TextBuffer name;
            if (!p.scanStringText(name))
                return false;
            myType = typeFromName(name.c_str());
        }
        else if (std::strcmp(key.c_str(), "data") == 0)
        {
            // A value that is no array is skipped (the parser has said so), so that the keys
            // after it are still read.
            bool error = false;
            if (!p.openArray(error))
            {
                if (!p.skipValue())
                    return false;
                continue;
            }
            int n = 0;
            while (!p.closeArray(error))
            {
                double value;
                if (error || !p.scanFloat64(value))
                    return false;
                if (n < 3)
                    myC[n] = float(value);
                else if (n == 3)
                    p.reportNonFatal("Too many values found for color data");
                // n stops at 4, so a surplus is reported once: with five values the first three
                // are stored, the fourth causes the message and the fifth is read silently.
                if (n < 4)
                    ++n;
            }
            if (error)
                return false;
            // Too few values are not a failure: those read have already replaced their components,
            // and the others keep their former values.
            if (n < 3)
                p.reportNonFatal("Too few values found for color data");
        }
        else
        {
            // An unknown key must have its value skipped too, or the parser would take that value
            // for the next key.
            p.reportNonFatal("Unknown token '%s' for color", key.c_str());
            if (!p.skipValue())
                return false;
        }
    }
    return true;
}

// --- Colour schemes -----------------------------------------------------------------------------

namespace
{
double utClamp01(double x) { return x < 0 ? 0 : (x > 1 ? 1 : x); }
float utClamp01(float x) { return x < 0 ? 0 : (x > 1 ? 1 : x); }

struct ut_RampKey
{
    double position;
    float r, g, b, a;
};

UT_SplineRamp* utNewRamp(std::initializer_list<ut_RampKey> keys, int basis)
{
    // The ramp is allocated here and handed to the caller, who has to delete it.
    UT_SplineRamp* ramp = new UT_SplineRamp;
    for (const ut_RampKey& k : keys)
    {
        const float rgba[4] = {k.r, k.g, k.b, k.a};
        ramp->insertKey(k.position, rgba, basis);
    }
    return ramp;
}
} // namespace

void UT_Color::schemeColor(int scheme, double x, float& r, float& g, float& b)
{
    const double xc = utClamp01(x);
    switch (scheme)
    {
    case UT_ColorScheme::INFRA_RED:
    {
        // The hue falls from about 252 at x = 0 (blue) through 126 at 0.5 (green) to 0 at x = 1
        // (red).
        const double scale = double(0.7f);
        UT_Color(UT_ColorType::HSV, (scale - scale * xc) * 360, 1, 1).getRGB(r, g, b);
        return;
    }
    case UT_ColorScheme::WHITE_TO_RED:
        r = 1, g = float(1 - xc), b = float(1 - xc);
        return;
    case UT_ColorScheme::GRAYSCALE:
        r = g = b = float(xc);
        return;
    case UT_ColorScheme::BLACKBODY:
        // From the unclamped position: each channel rises over its own third.
        r = utClamp01(float(3 * x));
        // At x = 0.5 the three values are 1.5, 0.5 and -0.5, which are cut to (1, 0.5, 0), an
        // orange.
        g = utClamp01(float(3 * x - 1));
        b = utClamp01(float(3 * x - 2));
        return;
    case UT_ColorScheme::TWO_TONE:
        // x = 0.25 gives (0, 0.5, 1) and x = 0.75 gives (1, 0.5, 0). Exactly 0.5 is a colour of
        // its own, magenta. As x is not clamped beforehand, each arm limits it itself.
        if (x < 0.5)
            r = 0, g = float(1 - 2 * std::max(0.0, x)), b = 1;
        else if (x > 0.5)
            r = 1, g = float((std::min(1.0, x) - 0.5) * 2), b = 0;
        else
            r = 1, g = 0, b = 1;
        return;
    default:
        r = g = b = float(x);
        return;
    }
}

const char* UT_Color::schemeName(int scheme)
{
    switch (scheme)
    {
    case UT_ColorScheme::WHITE_TO_RED: return "White to Red";
    case UT_ColorScheme::GRAYSCALE: return "Grayscale";
    case UT_ColorScheme::BLACKBODY: return "Blackbody";
    case UT_ColorScheme::TWO_TONE: return "Two-Tone";
    default: return "Infra-Red";
    }
}

UT_SplineRamp* UT_Color::createSchemeRamp(int scheme)
{
    switch (scheme)
    {
    case UT_ColorScheme::INFRA_RED:
    {
        UT_SplineRamp* ramp = new UT_SplineRamp;
        // Five samples are needed because the ramp blends linearly in RGB: with the two ends
        // alone, blue would fade to red through purple and never reach cyan, green or yellow. The
        // keys have hues of about 252, 189, 126, 63 and 0.
        for (double position : {0.0, 0.25, 0.5, 0.75, 1.0})
        {
            float rgba[4] = {0, 0, 0, 1};
            schemeColor(UT_ColorScheme::INFRA_RED, position, rgba[0], rgba[1], rgba[2]);
            ramp->insertKey(position, rgba, UT_SPLINE_LINEAR);
        }
        return ramp;
    }
    case UT_ColorScheme::WHITE_TO_RED:
        return utNewRamp({{0, 1, 1, 1, 1}, {1, 1, 0, 0, 1}}, UT_SPLINE_LINEAR);
    case UT_ColorScheme::GRAYSCALE:
        return utNewRamp({{0, 0, 0, 0, 1}, {1, 1, 1, 1, 1}}, UT_SPLINE_LINEAR);
    case UT_ColorScheme::BLACKBODY:
        // The inner keys sit where schemeColor() has one channel full and the next still at 0, so
        // linear blending follows it up to the rounding of the thirds.
        return utNewRamp({{0, 0, 0, 0, 1}, {0.33333, 1, 0, 0, 1}, {0.66667, 1, 1, 0, 1},
                          {1, 1, 1, 1, 1}},
                         UT_SPLINE_LINEAR);
    case UT_ColorScheme::TWO_TONE:
        // A ramp cannot jump, so the break at 0.5 is drawn as two very steep pieces around the
        // magenta key.
        return utNewRamp({{0, 0, 1, 1, 1}, {0.4999, 0, 0, 1, 1}, {0.5, 1, 0, 1, 1},
                          {0.5001, 1, 0, 0, 1}, {1, 1, 1, 0, 1}},
                         UT_SPLINE_LINEAR);
    default:
        return utNewRamp({{0, 1, 0.5f, 0.5f, 1}}, UT_SPLINE_LINEAR);
    }
}

UT_SplineRamp* UT_Color::createPresetRamp(int preset)
{
    switch (preset)
    {
    // In presets 0 to 5 alpha has the same value as the grey, so black keys are also fully
    // transparent. The scheme ramps keep alpha at 1.
    case 0: return utNewRamp({{0, 0, 0, 0, 0}, {1, 1, 1, 1, 1}}, UT_SPLINE_LINEAR);
    case 1: return utNewRamp({{0, 1, 1, 1, 1}, {1, 0, 0, 0, 0}}, UT_SPLINE_LINEAR);
    case 2:
        return utNewRamp({{0, 0, 0, 0, 0}, {0.5, 1, 1, 1, 1}, {1, 0, 0, 0, 0}},
                         UT_SPLINE_MONOTONECUBIC);
    case 3:
        return utNewRamp({{0, 1, 1, 1, 1}, {0.5, 0, 0, 0, 0}, {1, 1, 1, 1, 1}},
                         UT_SPLINE_MONOTONECUBIC);
    case 4:
        return utNewRamp({{0, 0, 0, 0, 0}, {0.49999, 0, 0, 0, 0}, {0.50001, 1, 1, 1, 1},
                          {1, 1, 1, 1, 1}},
                         UT_SPLINE_LINEAR);
    case 5:
        return utNewRamp({{0, 0, 0, 0, 0}, {0.0001, 1, 1, 1, 1}, {0.9999, 1, 1, 1, 1},
                          {1, 0, 0, 0, 0}},
                         UT_SPLINE_LINEAR);
    default: return utNewRamp({{0, 1, 0.5f, 0.5f, 1}}, UT_SPLINE_LINEAR);
    }
}

// --- Black bodies -------------------------------------------------------------------------------

void UT_Color::blackbodyChromaticity(float kelvin, float& x, float& y, float& z)
{
    const float t = kelvin;
    if (t < 1667)
    {
        // The line runs from (0.73469, 0.26531) at 0 kelvin to (0.56464, 0.40289) at 1667, where
        // the cubic below gives the same x, so there is no visible step. Negative temperatures
        // count as 0.
        const float v = std::max(t / 1667.0f, 0.0f);
        x = 0.73469f - 0.17005104f * v;
        y = 0.137577f * v + 0.26531f;
        z = 0.0324743f * v + 3.92832e-21f;
    }
    else if (t > 25000)
    {
        // The blend covers 25000 to 1000000 kelvin, and beyond that v stays 1 and the chromaticity
        // no longer changes.
        const float v = std::min((t - 25000.0f) / 975000.0f, 1.0f);
        x = 0.252473f - 0.013658002f * v;
        y = 0.252255f - 0.013162985f * v;
        z = 0.026820987f * v + 0.495272f;
    }
    else
    {
        // The cubic-spline fit of the Planckian locus in CIE 1931 xy.
        const float u = 1000.0f / t;
        const float u2 = u * u;
        const float u3 = u2 * u;
        if (t <= 4000)
            x = -0.2661239f * u3 + -0.234358f * u2 + 0.8776956f * u + 0.17991f;
        else
            x = -3.025847f * u3 + 2.1070378f * u2 + 0.2226347f * u + 0.24039f;
        float t0, t1, t2, t3;
        if (t <= 2222)
            t0 = -1.1063814f, t1 = -1.3481102f, t2 = 2.1855583f, t3 = -0.20219684f;
        else if (t <= 4000)
            t0 = -0.9549476f, t1 = -1.3741859f, t2 = 2.09137f, t3 = -0.16748866f;
        else
            t0 = 3.081758f, t1 = -5.873387f, t2 = 3.7511299f, t3 = -0.37001482f;
        const float x2 = x * x;
        const float x3 = x2 * x;
        // y is a cubic in x, not in the temperature, so x has to be final before this line. z then
        // completes the sum to 1.
        y = t1 * x2 + t0 * x3 + t2 * x + t3;
        z = 1 - x - y;
    }
    // After this scaling the weighted sum of x, y and z is 1 / pi, about 0.318, for every
    // temperature. The outputs therefore no longer add up to 1; the caller multiplies them by the
    // brightness it wants.
    const float k = 1.0f / ((0.3086f * x + 0.6094f * y + 0.082f * z) * 3.1415927f);
    x *= k;
    y *= k;
    z *= k;
}

void UT_Color::buildBlackbodyRamp(UT_SplineRamp& ramp, float scale, float exposure,
                                  float maxTemperature, int keys, bool toneMap)
{
    if (keys < 1)
        return;
    constexpr float theStefanBoltzmann = 5.6703733e-08f;
    auto logOrZero = [](float q) { return q > 0 ? std::log(q) : 0.0f; };
    auto fourth = [](float v) { return v * v * v * v; };

    // Exposure counts in powers of two. It and the scale act only when toneMap is set; the plain
    // branch uses the temperature alone.
    const float e = std::pow(2.0f, exposure);
    const float g = logOrZero(theStefanBoltzmann * fourth(5800.0f * scale) + 1);
    // A scale of 0 makes g 0: the keys are then black instead of 0 · ∞.
    const float h = g != 0 ? 580.0f / g : 0.0f;
    // Five keys up to 10000 give steps of 2500, so the first key is at 0 and the last at the
    // maximum. A single key has no step and stays at temperature 0.
    const float step = keys > 1 ? maxTemperature / float(keys - 1) : 0.0f;
    float temperature = 0;
    for (int i = 0; i < keys; ++i, temperature += step)
    {
        float x, y, z;
        blackbodyChromaticity(temperature, x, y, z);
        float t;
        if (toneMap)
        {
            const float w = 0.6094f * y + 0.3086f * x + 0.082f * z;
            const float l =
                logOrZero(theStefanBoltzmann * fourth(temperature * scale) + 1) * h;
            const float a = l * w * 0.025915725f;
            // With exposure 0, e is 1 and the bracket cancels against a + 1, leaving a * l / 568.
            // At 0 kelvin l and a are both 0, so the first key is black.
            t = (e * a + 1) * a / ((a + 1) * 568.0f) * l;
        }
        else
            t = float(double(theStefanBoltzmann * fourth(temperature)) * 1e-06);
        float rgba[4] = {0, 0, 0, 1};
        UT_Color(UT_ColorType::XYZ, x * t, y * t, z * t).getRGB(rgba[0], rgba[1], rgba[2]);
        // The position comes from i and so ends at exactly 1, while the temperature is summed up
        // in float. Keys already in the ramp are not removed here, and channels above 1 go in
        // uncut.
        ramp.insertKey(keys > 1 ? double(i) / double(keys - 1) : 0.0, rgba, UT_SPLINE_LINEAR);
    }
}
