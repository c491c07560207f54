// Tests of the colour value: the conversions between the six colour types against known values,
// python3's colorsys and independent CIE formulas; routes, round trips, type names and unknown
// type codes; then the arithmetic, measures, corrections, order, hash and generated colours.
#include <UT/UT_Color.h>

#include "../support/Oracle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// A plain aggregate of three floats in the order of the getters' outputs. With no other member and
// no padding, two of them can be compared byte by byte, as the in-place conversion test does.
struct Components
{
    float c[3];
};

// Goes through the public getter of the asked type, so it sees the conversion and whatever the
// getter does to the stored type too: an HSV colour stored with hue -30 reads out as 330. A code
// outside the six matches no case and gives three zeros.
Components readOut(const UT_Color& color, int type)
{
    Components r{};
    switch (type)
    {
    case UT_ColorType::HSL: color.getHSL(r.c[0], r.c[1], r.c[2]); break;
    case UT_ColorType::HSV: color.getHSV(r.c[0], r.c[1], r.c[2]); break;
    case UT_ColorType::RGB: color.getRGB(r.c[0], r.c[1], r.c[2]); break;
    case UT_ColorType::XYZ: color.getXYZ(r.c[0], r.c[1], r.c[2]); break;
    case UT_ColorType::LAB: color.getLAB(r.c[0], r.c[1], r.c[2]); break;
    case UT_ColorType::TMI: color.getTMI(r.c[0], r.c[1], r.c[2]); break;
    }
    return r;
}

// Returns the raw components without a getter, so a hue stored as -30 comes back as -30. Tests use
// this where they check what an operation left in the object, and readOut where they check what
// the colour means.
Components stored(const UT_Color& color)
{
    return {{color.getValue(0), color.getValue(1), color.getValue(2)}};
}

bool isHue(int type, int component)
{
    // Hue is the first component of HSL and HSV; in the other four types component 0 is an
    // ordinary linear value and must not be compared around a circle.
    return component == 0 && (type == UT_ColorType::HSL || type == UT_ColorType::HSV);
}

/// The distance of two values of a component, hues around the circle.
double distance(int type, int component, double a, double b)
{
    // Hues just either side of 0 would otherwise look almost a full turn apart. For 359.9 and 0.1
    // the plain difference is 359.8, the way round the other side is 360 - 359.8 = 0.2, and the
    // smaller one counts.
    const double d = std::fabs(a - b);
    return isHue(type, component) ? std::fmin(d, 360 - std::fmod(d, 360)) : d;
}

/// Per type: the tolerance of hues, of LAB (whose scale is 100) and of the others.
double tolerance(int type, int component)
{
    // The hue test has to come first: hues are in degrees and get the loosest limit, while the
    // saturation, lightness and value of the same types fall through to the 3e-6 used for
    // components on a scale of about 1.
    if (isHue(type, component))
        return 2e-3;
    return type == UT_ColorType::LAB ? 2e-4 : 3e-6;
}

std::string describe(const Components& c)
{
    std::ostringstream s;
    // Nine significant digits are enough to tell any two different floats apart, so a failure by
    // one rounding step is still visible in the message.
    s.precision(9);
    s << "(" << c.c[0] << ", " << c.c[1] << ", " << c.c[2] << ")";
    return s.str();
}

/// got against want rounded to float; a tolerance of 0 asks for the very float.
void expectNear(const Components& got, const double (&want)[3], double tol,
                const std::string& what)
{
    // The literals are doubles, while the getters return floats. Without the rounding a want of
    // 0.8 would differ from a correct 0.8f by about 1e-8 and fail at tolerance 0. A NaN in either
    // value fails at any tolerance.
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(got.c[i], float(want[i]), tol) << what << " component " << i << " of "
                                             << describe(got);
}

// --- Known values ----------------------------------------------------------------------------------

TEST(UT_Color, KnownConversions)
{
    struct Case
    {
        // The colour is built from the first code and its three inputs, then read with the getter
        // of the second code. Equal codes are allowed and test the getter on its own stored type.
        int from;
        double in[3];
        int to;
        double out[3];
        double tol;
    };
    // Worked values: saturation 0.001 gives 0.001 · 255 + 0.5 = 0.755, which truncates to 0 and
    // makes a grey; 0.002 gives 1.01, which truncates to 1 and keeps the colour. LAB (4, 0, 0)
    // lies on the straight part of the lightness curve, Y = 4 · 27 / 24389 = 0.0044282. LAB (20,
    // 0, 300) drives the Z term negative, 36 / 116 - 300 / 200, and Z must come out as 0. Red in
    // TMI is (0 - 1, (1 - 0 + 0) / 2, 1 / 3).
    const Case cases[] = {
        // HSV to RGB: sectors, negative and wrapped hues.
        {UT_ColorType::HSV, {0, 1, 1}, UT_ColorType::RGB, {1, 0, 0}, 0},
        {UT_ColorType::HSV, {120, 1, 1}, UT_ColorType::RGB, {0, 1, 0}, 0},
        {UT_ColorType::HSV, {-120, 1, 1}, UT_ColorType::RGB, {0, 0, 1}, 0},
        {UT_ColorType::HSV, {360, 1, 1}, UT_ColorType::RGB, {1, 0, 0}, 0},
        {UT_ColorType::HSV, {720, 1, 1}, UT_ColorType::RGB, {1, 0, 0}, 0},
        {UT_ColorType::HSV, {-1e-30, 1, 1}, UT_ColorType::RGB, {1, 0, 0}, 0}, // wraps to 360
        {UT_ColorType::HSV, {30, 0.5, 0.8}, UT_ColorType::RGB, {0.8, 0.6, 0.4}, 1e-7},
        {UT_ColorType::HSV, {0, 2, 1}, UT_ColorType::RGB, {1, 0, 0}, 0}, // saturation capped at 1
        // The grey tests: s · 255 + 0.5 truncates to 0.
        {UT_ColorType::HSV, {200, 0.001, 0.5}, UT_ColorType::RGB, {0.5, 0.5, 0.5}, 0},
        {UT_ColorType::HSL, {200, 0.001, 0.3}, UT_ColorType::RGB, {0.3, 0.3, 0.3}, 0},
        {UT_ColorType::HSV, {200, 0.002, 0.5}, UT_ColorType::RGB, {0.499, 0.49966667, 0.5}, 1e-7},
        // HSL to RGB.
        {UT_ColorType::HSL, {0, 1, 0.5}, UT_ColorType::RGB, {1, 0, 0}, 0},
        {UT_ColorType::HSL, {240, 1, 0.25}, UT_ColorType::RGB, {0, 0, 0.5}, 0},
        {UT_ColorType::HSL, {-60, 1, 0.75}, UT_ColorType::RGB, {1, 0.5, 1}, 0},
        // RGB to HSV and HSL.
        {UT_ColorType::RGB, {1, 0, 0}, UT_ColorType::HSV, {0, 1, 1}, 0},
        {UT_ColorType::RGB, {1, 0, 0}, UT_ColorType::HSL, {0, 1, 0.5}, 0},
        {UT_ColorType::RGB, {0.5, 0.5, 0.5}, UT_ColorType::HSV, {0, 0, 0.5}, 0},
        {UT_ColorType::RGB, {0.5, 0.5, 0.5}, UT_ColorType::HSL, {0, 0, 0.5}, 0},
        {UT_ColorType::RGB, {1, 0, 1}, UT_ColorType::HSV, {300, 1, 1}, 0},
        {UT_ColorType::RGB, {0.2, 0.4, 0.8}, UT_ColorType::HSL, {220, 0.6, 0.5}, 1e-5},
        {UT_ColorType::RGB, {0, 0, 0}, UT_ColorType::HSV, {0, 0, 0}, 0},
        // XYZ and LAB against the white of illuminant C.
        {UT_ColorType::RGB, {1, 1, 1}, UT_ColorType::XYZ, {0.9807401, 0.9999999, 1.18232}, 1e-7},
        {UT_ColorType::RGB, {1, 1, 1}, UT_ColorType::LAB, {99.99999, 0.00003, -0.00001}, 1e-5},
        {UT_ColorType::LAB, {0, 0, 0}, UT_ColorType::XYZ, {0, 0, 0}, 0},
        {UT_ColorType::LAB, {100, 0, 0}, UT_ColorType::XYZ, {0.98074, 1, 1.18232}, 1e-7},
        {UT_ColorType::LAB, {20, 0, 300}, UT_ColorType::XYZ, {0.0293148, 0.0298905, 0}, 1e-7},
        {UT_ColorType::LAB, {4, 0, 0}, UT_ColorType::XYZ, {0.0043429, 0.0044282, 0.0052356}, 1e-7},
        // TMI.
        {UT_ColorType::RGB, {1, 0, 0}, UT_ColorType::TMI, {-1, 0.5, 0.333333}, 1e-6},
        {UT_ColorType::TMI, {-1, 0.5, 1.0 / 3}, UT_ColorType::RGB, {1, 0, 0}, 1e-7},
        // Reading out the stored type gives the components; only getHSV wraps its hue, once.
        {UT_ColorType::HSV, {-30, 0.5, 0.5}, UT_ColorType::HSV, {330, 0.5, 0.5}, 0},
        {UT_ColorType::HSV, {800, 0.5, 0.5}, UT_ColorType::HSV, {440, 0.5, 0.5}, 0},
        {UT_ColorType::HSL, {-30, 0.5, 0.5}, UT_ColorType::HSL, {-30, 0.5, 0.5}, 0},
        {UT_ColorType::RGB, {-2, 3, 40}, UT_ColorType::RGB, {-2, 3, 40}, 0},
    };
    for (const Case& c : cases)
    {
        const UT_Color color(c.from, c.in[0], c.in[1], c.in[2]);
        expectNear(readOut(color, c.to), c.out, c.tol,
                   std::string(UT_Color::typeName(c.from)) + " to " + UT_Color::typeName(c.to));
    }
}

TEST(UT_Color, NonFiniteInputs)
{
    float r, g, b;
    // A hue that is not a number has no sector; a grey needs no hue.
    UT_Color(UT_ColorType::HSV, NAN, 1, 1).getRGB(r, g, b);
    EXPECT_TRUE(std::isnan(r) && std::isnan(g) && std::isnan(b));
    UT_Color(UT_ColorType::HSV, INFINITY, 0, 0.25).getRGB(r, g, b);
    EXPECT_EQ(r, 0.25f);
    EXPECT_EQ(b, 0.25f);
    // The 0 · R term of RGB to XYZ carries a non-finite red into Z.
    float x, y, z;
    UT_Color(UT_ColorType::RGB, INFINITY, 0, 0).getXYZ(x, y, z);
    // Zero times infinity is NaN in IEEE arithmetic. Leaving out the zero-weighted term as a
    // simplification would give Z = 0 here and fail, though finite colours would not show the
    // difference.
    EXPECT_TRUE(std::isnan(z));
}

// --- Against independent implementations -----------------------------------------------------------

// For seeded random RGB colours (saturated enough that the hue is well defined), every colour
// type's components: HSV and HSL from colorsys, XYZ, LAB and TMI from their textbook formulas.
const char* const theSpacesOracle = R"PY(
import colorsys, random
rnd = random.Random(56)
WHITE = (0.98074, 1.0, 1.18232)
EPS, KAPPA = 216 / 24389, 24389 / 27
def f(t):
    return t ** (1 / 3) if t > EPS else (KAPPA * t + 16) / 116
n = 0
while n < 400:
    r, g, b = rnd.random(), rnd.random(), rnd.random()
    if max(r, g, b) < 0.2 or max(r, g, b) - min(r, g, b) < 0.1:
        continue
    n += 1
    h, l, s = colorsys.rgb_to_hls(r, g, b)
    hsl = (h * 360, s, l)
    h, s, v = colorsys.rgb_to_hsv(r, g, b)
    hsv = (h * 360, s, v)
    X = 0.6068909 * r + 0.1735011 * g + 0.200348 * b
    Y = 0.2989164 * r + 0.586599 * g + 0.1144845 * b
    Z = 0.0660957 * g + 1.1162243 * b
    fx, fy, fz = f(X / WHITE[0]), f(Y / WHITE[1]), f(Z / WHITE[2])
    lab = (116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz))
    tmi = (b - r, (r - 2 * g + b) / 2, (r + g + b) / 3)
    print(*[repr(x) for x in hsl + hsv + (r, g, b) + (X, Y, Z) + lab + tmi])
)PY";

// Each line printed by the script describes one colour in all six types, 18 numbers in the order
// of the type codes. Type t therefore starts at t · 3: RGB, code 2, is at 6 to 8 and TMI, code 5,
// at 15 to 17. Any of the six can serve as the input and any as the expected result, which covers
// all 36 pairs.
TEST(UT_Color, EveryPairAgreesWithOracles)
{
    if (!oracle::pythonHas({"colorsys"}))
        GTEST_SKIP() << "python3 is not available";
    const oracle::Result result = oracle::runPython(theSpacesOracle);
    ASSERT_TRUE(result.exited()) << result.output;
    std::istringstream lines(result.output);
    std::vector<std::vector<double>> samples;
    for (std::string line; std::getline(lines, line);)
    {
        std::istringstream words(line);
        std::vector<double> values(18);
        for (double& v : values)
            words >> v;
        // Reading the last number may set the end-of-file flag, which does not make the stream
        // false; a missing or unreadable number does. Without this check a short line would leave
        // zeros in the sample and be reported as a wrong conversion.
        ASSERT_TRUE(words) << line;
        samples.push_back(values);
    }
    // The comparisons run over whatever was parsed, so an empty output would pass without testing
    // anything if the count were not fixed here.
    ASSERT_EQ(samples.size(), 400u);

    for (const std::vector<double>& s : samples)
        for (int from = 0; from < 6; ++from)
        {
            const UT_Color color(from, s[from * 3], s[from * 3 + 1], s[from * 3 + 2]);
            for (int to = 0; to < 6; ++to)
            {
                const Components got = readOut(color, to);
                for (int i = 0; i < 3; ++i)
                {
                    // The circular distance is needed since a hue near 0 may be computed as just
                    // below 360 on one side and just above 0 on the other. A NaN read-out makes
                    // the comparison false and fails as well.
                    const double d = distance(to, i, got.c[i], s[to * 3 + i]);
                    ASSERT_LE(d, tolerance(to, i))
                        << UT_Color::typeName(from) << " to " << UT_Color::typeName(to)
                        << " component " << i << ": " << describe(got) << " against "
                        << s[to * 3] << " " << s[to * 3 + 1] << " " << s[to * 3 + 2];
                }
            }
        }
}

// RGB to XYZ and back are single precision sums taken left to right; numpy's float32 scalars
// compute the same sums and must agree to the bit.
const char* const theSinglePrecisionOracle = R"PY(
import sys
import numpy as np
f = np.float32
def dot(c, v):
    return (f(c[0]) * v[0] + f(c[1]) * v[1]) + f(c[2]) * v[2]
for line in sys.stdin:
    r, g, b = (f(float.fromhex(w)) for w in line.split())
    x = dot((0.1735011, 0.6068909, 0.200348), (g, r, b))
    y = dot((0.586599, 0.2989164, 0.1144845), (g, r, b))
    z = dot((0.0, 0.0660957, 1.1162243), (r, g, b))
    # back, reading the same three numbers as X, Y, Z
    R = dot((1.9099962, -0.5324542, -0.2882091), (r, g, b))
    G = dot((1.999171, -0.9846663, -0.0283082), (g, r, b))
    B = dot((0.0583056, -0.1183781, 0.8975535), (r, g, b))
    print(*[float(v).hex() for v in (x, y, z, R, G, B)])
)PY";

// The same three numbers serve twice: as RGB to be turned into XYZ, and as XYZ to be turned into
// RGB. Both results are compared for equality, so evaluating the sums in double, or adding the
// terms in another order, can fail here even when the result is just as accurate.
TEST(UT_Color, XYZFormulasAreSinglePrecision)
{
    if (!oracle::pythonHas({"numpy"}))
        GTEST_SKIP() << "python3-numpy is not installed";
    std::mt19937 rng(56);
    // The range goes below 0 and above 1, so a conversion that clamped its input or its result
    // would be caught.
    std::uniform_real_distribution<float> unit(-0.5f, 1.5f);
    std::vector<Components> inputs(2000);
    std::ostringstream input;
    // Hexadecimal notation carries each float to the script without decimal rounding, and the
    // script answers in the same notation. With decimal text at the default precision the two
    // sides would start from different inputs and exact agreement would be impossible.
    input << std::hexfloat;
    for (Components& c : inputs)
    {
        for (float& v : c.c)
            v = unit(rng);
        input << double(c.c[0]) << " " << double(c.c[1]) << " " << double(c.c[2]) << "\n";
    }
    const oracle::Result result = oracle::runPython(theSinglePrecisionOracle, input.str());
    ASSERT_TRUE(result.exited()) << result.output;
    std::istringstream lines(result.output);
    for (const Components& c : inputs)
    {
        // One answer holds six words: X, Y, Z from the forward sums, then R, G, B from the
        // backward ones, hence the offset of 3 below. The answers must come in the order of the
        // inputs, as nothing else ties them together.
        std::string words[6];
        for (std::string& w : words)
            lines >> w;
        ASSERT_TRUE(lines);
        const Components xyz = readOut(UT_Color(UT_ColorType::RGB, c.c[0], c.c[1], c.c[2]),
                                       UT_ColorType::XYZ);
        const Components rgb = readOut(UT_Color(UT_ColorType::XYZ, c.c[0], c.c[1], c.c[2]),
                                       UT_ColorType::RGB);
        for (int i = 0; i < 3; ++i)
        {
            ASSERT_EQ(xyz.c[i], std::strtof(words[i].c_str(), nullptr)) << describe(c);
            ASSERT_EQ(rgb.c[i], std::strtof(words[3 + i].c_str(), nullptr)) << describe(c);
        }
    }
}

// --- Routes and round trips ------------------------------------------------------------------------

/// Seeded colours of every type: the representations of random RGB colours (some outside
/// 0-1) and random components of each type as they come.
std::vector<UT_Color> sampleColors()
{
    // The fixed seed makes a failing colour come back on the next run. Within one emplace_back
    // call the order in which the arguments draw their numbers is left open by C++, so samples may
    // differ between compilers; the test using them compares each colour with its own read-out and
    // does not depend on particular values.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(0, 1), wide(-0.5f, 1.5f), hue(-400, 800),
        lab(-120, 120);
    std::vector<UT_Color> colors;
    for (int n = 0; n < 300; ++n)
    {
        // Every third round, beginning with round 0, draws from -0.5 to 1.5, so 100 of the 300 RGB
        // colours may leave the unit range. Each round adds six representations and four free
        // colours, 3000 in all.
        const bool inRange = n % 3 != 0;
        const float r = inRange ? unit(rng) : wide(rng);
        const float g = inRange ? unit(rng) : wide(rng);
        const float b = inRange ? unit(rng) : wide(rng);
        for (int type = 0; type < 6; ++type)
        {
            UT_Color c(UT_ColorType::RGB, r, g, b);
            c.convert(type);
            colors.push_back(c);
        }
        // Hues from -400 to 800 include some more than a full turn away from the usual range,
        // which a single wrap does not bring back into 0-360.
        colors.emplace_back(UT_ColorType::HSV, hue(rng), wide(rng), wide(rng));
        colors.emplace_back(UT_ColorType::HSL, hue(rng), wide(rng), wide(rng));
        colors.emplace_back(UT_ColorType::LAB, 100 * unit(rng), lab(rng), lab(rng));
        colors.emplace_back(UT_ColorType::TMI, wide(rng), wide(rng), wide(rng));
    }
    return colors;
}

TEST(UT_Color, InPlaceConversionFollowsTheReadOuts)
{
    for (const UT_Color& color : sampleColors())
        for (int to = 0; to < 6; ++to)
        {
            UT_Color converted(color);
            converted.convert(to);
            ASSERT_EQ(converted.getType(), to);
            // Converting to the type a colour already has must leave it alone, so the raw values
            // are the reference there. The read-out would be the wrong one for HSV: its getter
            // turns -30 into 330, while convert keeps -30.
            const Components want = to == color.getType() ? stored(color) : readOut(color, to);
            const Components got = stored(converted);
            // Comparing bytes is stricter than comparing floats in one way, since 0 and -0 differ,
            // and more lenient in another, since a NaN matches the same NaN. Out-of-range samples
            // can produce either, and the in-place route must reproduce it exactly.
            ASSERT_EQ(std::memcmp(&got, &want, sizeof(got)), 0)
                << UT_Color::typeName(color.getType()) << " " << describe(stored(color))
                << " to " << UT_Color::typeName(to) << ": " << describe(got) << " against "
                << describe(want);
        }
    // The named converters and convert agree; a colour of the target type keeps its values.
    UT_Color hsv(UT_ColorType::HSV, -30, 0.5, 0.5);
    hsv.convertToHSV();
    EXPECT_EQ(hsv.getValue(0), -30);
    UT_Color tmi(UT_ColorType::TMI, 0.1, 0.2, 0.3), lab(UT_ColorType::LAB, 50, 10, -20);
    tmi.convertToHSV();
    lab.convertToTMI();
    EXPECT_EQ(tmi.getType(), UT_ColorType::HSV);
    EXPECT_EQ(lab.getType(), UT_ColorType::TMI);
}

TEST(UT_Color, RoundTripsReturnTheInput)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> unit(0, 1);
    for (int n = 0; n < 500; ++n)
    {
        const float r = unit(rng), g = unit(rng), b = unit(rng);
        for (int from = 0; from < 6; ++from)
        {
            UT_Color start(UT_ColorType::RGB, r, g, b);
            start.convert(from);
            // The reference is taken after the first conversion, so its own rounding does not
            // count. What is measured is the trip from this type to the other and back.
            const Components in = stored(start);
            // Hue and saturation are loose where the colour has little or none of them.
            const double chroma = std::fmax(r, std::fmax(g, b)) - std::fmin(r, std::fmin(g, b));
            for (int to = 0; to < 6; ++to)
            {
                UT_Color c(start);
                c.convert(to);
                c.convert(from);
                const Components out = stored(c);
                for (int i = 0; i < 3; ++i)
                {
                    // Near grey, hue and saturation come from a tiny difference of channels and
                    // are mostly rounding error, so those two are skipped below a chroma of 0.01.
                    // The third component is still checked.
                    if ((from == UT_ColorType::HSL || from == UT_ColorType::HSV) && i < 2 &&
                        chroma < 0.01)
                        continue;
                    const bool polar = from == UT_ColorType::HSL || from == UT_ColorType::HSV;
                    // A small error in one channel moves the hue by about 60 degrees times that
                    // error divided by the chroma, so the limit grows as colours get greyer: 6e-4
                    // degrees at a chroma of 0.5 and 0.03 at 0.01. Saturation is treated in the
                    // same way with a smaller factor. LAB is looser than the rest because its
                    // scale is about 100.
                    const double tol = polar && i == 0   ? 3e-4 / chroma
                                       : polar && i == 1 ? 1e-5 / chroma
                                       : from == UT_ColorType::LAB ? 1e-3
                                                                   : 2e-6;
                    ASSERT_LE(distance(from, i, out.c[i], in.c[i]), tol)
                        << UT_Color::typeName(from) << " through " << UT_Color::typeName(to)
                        << ": " << describe(in) << " came back as " << describe(out);
                }
            }
        }
    }
}

// --- Names and unknown codes -----------------------------------------------------------------------

TEST(UT_Color, TypeNames)
{
    // The lookup ignores case but needs the whole name: a trailing space or an extra letter, as in
    // "HSLA", makes it unknown. Unknown, empty and null names all give RGB, code 2, so a caller
    // can't tell a misspelt name from a real "RGB" by the result.
    const struct
    {
        const char* name;
        int type;
    } names[] = {{"HSL", 0}, {"HSV", 1}, {"hsv", 1}, {"Hsv", 1}, {"RGB", 2}, {"XYZ", 3},
                 {"lab", 4}, {"tMi", 5}, {"cmyk", 2}, {"", 2},   {"HSV ", 2}, {"HSLA", 2}};
    for (const auto& n : names)
        EXPECT_EQ(UT_Color::typeFromName(n.name), n.type) << n.name;
    EXPECT_EQ(UT_Color::typeFromName(nullptr), UT_ColorType::RGB);

    const char* const byCode[] = {"HSL", "HSV", "RGB", "XYZ", "LAB", "TMI"};
    for (int type = 0; type < 6; ++type)
        EXPECT_STREQ(UT_Color::typeName(type), byCode[type]);
    for (int type : {-1, 6, 7, 1 << 30})
        EXPECT_STREQ(UT_Color::typeName(type), "RGB");
}

TEST(UT_Color, UnknownTypeIsEveryType)
{
    // A colour with a code outside the six has no conversion to go through, so each getter hands
    // back its components unchanged, apart from the hue wrap that getHSV applies to whatever it
    // returns.
    const UT_Color odd(7, -30, 0.25, 0.5);
    for (int to = 0; to < 6; ++to)
    {
        const Components got = readOut(odd, to);
        EXPECT_EQ(got.c[0], to == UT_ColorType::HSV ? 330 : -30) << to;
        EXPECT_EQ(got.c[1], 0.25f);
        EXPECT_EQ(got.c[2], 0.5f);
    }
    UT_Color c(odd);
    c.convert(7);
    // An unknown target is ignored, whether it equals the stored code, as 7 does, or not, as 102
    // does. Neither call changes the type or the values.
    c.convert(UT_ColorType::RGB + 100);
    EXPECT_EQ(c.getType(), 7);
    c.convertToLAB(); // relabelled only
    EXPECT_EQ(c.getType(), UT_ColorType::LAB);
    EXPECT_EQ(c.getValue(0), -30);
    EXPECT_EQ(c.getValue(2), 0.5f);
}

TEST(UT_Color, ConstructionAndArrayConverters)
{
    const UT_Color black;
    EXPECT_EQ(black.getType(), UT_ColorType::RGB);
    EXPECT_EQ(black.getValue(0), 0);
    const UT_Color typed(UT_ColorType::LAB);
    EXPECT_EQ(typed.getType(), UT_ColorType::LAB);
    EXPECT_EQ(typed.getValue(2), 0);

    UT_Color c;
    c.assignTMI(1, 2, 3);
    EXPECT_EQ(c.getType(), UT_ColorType::TMI);
    c.setRGB(UT_Vector3T<double>(0.1, 0.2, 0.3));
    EXPECT_EQ(c.getType(), UT_ColorType::RGB);
    EXPECT_EQ(c.getValue(0), 0.1f); // stored as float
    c.setRGB(UT_Vector3T<float>(0.5f, 0.25f, 0.125f));
    EXPECT_EQ(c.getValue(2), 0.125f);

    // The array converters work in place on the first three elements and take the length as their
    // second argument. The fourth element is there to show that a longer array is not written past
    // the colour. Hue -120 is the same as 240, so the result is blue, (0, 0, 1).
    double v[4] = {-120, 1, 1, 99};
    UTconvertHSVtoRGB(v, 2); // too short: nothing happens
    EXPECT_EQ(v[0], -120);
    UTconvertHSVtoRGB(v, 4);
    EXPECT_EQ(v[0], 0);
    EXPECT_EQ(v[2], 1);
    EXPECT_EQ(v[3], 99);

    double rgb[3] = {0.1, 0.7, 0.4};
    UTconvertRGBtoHSV(rgb, 3);
    // Green is largest and the chroma is 0.7 - 0.1 = 0.6, so the hue is 60 · (2 + (0.4 - 0.1) /
    // 0.6) = 150 and the saturation 0.6 / 0.7 = 0.857142857.
    EXPECT_NEAR(rgb[0], 150, 1e-4);
    EXPECT_NEAR(rgb[1], 0.857142857, 1e-7);
    EXPECT_EQ(rgb[2], double(0.7f)); // the values go through floats

    double tmi[3] = {0.1, 0.7, 0.4};
    UTconvertRGBtoTMI(tmi, 3);
    // The three TMI values are 0.4 - 0.1 = 0.3, (0.1 - 2 · 0.7 + 0.4) / 2 = -0.45 and the mean
    // 0.4. The call below converts this same array back, so it relies on this result still being
    // in place.
    EXPECT_NEAR(tmi[0], 0.3, 1e-7);
    EXPECT_NEAR(tmi[1], -0.45, 1e-7);
    UTconvertTMItoRGB(tmi, 3);
    EXPECT_NEAR(tmi[0], 0.1, 1e-7);
    EXPECT_NEAR(tmi[1], 0.7, 1e-7);
    EXPECT_NEAR(tmi[2], 0.4, 1e-7);
}

// --- Arithmetic ------------------------------------------------------------------------------------

TEST(UT_Color, ArithmeticWorksInRGBAndKeepsTheType)
{
    const UT_Color a(UT_ColorType::RGB, 0.2, 0.4, 0.6), tenth(UT_ColorType::RGB, 0.1, 0.1, 0.1);
    UT_Color sum(a);
    sum += tenth;
    expectNear(stored(sum), {0.3, 0.5, 0.7}, 1e-7, "RGB +=");

    for (int type = 0; type < 6; ++type)
    {
        // The same colour goes in under each type and must give the same RGB result, which shows
        // that the operators don't add or multiply the stored components: adding 0.1 to a hue
        // would hardly change the colour. The wider tolerance allows for the conversions there and
        // back.
        UT_Color c(a);
        c.convert(type);
        c += tenth;
        EXPECT_EQ(c.getType(), type);
        expectNear(readOut(c, UT_ColorType::RGB), {0.3, 0.5, 0.7}, 2e-6, "+= in type");

        UT_Color d(a);
        d.convert(type);
        d -= tenth;
        expectNear(readOut(d, UT_ColorType::RGB), {0.1, 0.3, 0.5}, 2e-6, "-= in type");

        UT_Color p(a);
        p.convert(type);
        p *= UT_Color(UT_ColorType::RGB, 0.5, 2, 1);
        expectNear(readOut(p, UT_ColorType::RGB), {0.1, 0.8, 0.6}, 2e-6, "*= in type");

        UT_Color l(UT_ColorType::RGB, 0, 0, 0);
        l.convert(type);
        l.lerp(UT_Color(UT_ColorType::RGB, 1, 1, 1), 0.5);
        EXPECT_EQ(l.getType(), type);
        expectNear(readOut(l, UT_ColorType::RGB), {0.5, 0.5, 0.5}, 2e-6, "lerp in type");
    }

    // A colour of an unknown type ends in the working type.
    UT_Color odd(9, 0.1, 0.2, 0.3);
    // The components of the unknown type are taken as RGB as they stand, giving 0.1 + 0.1 and so
    // on. There is no way to convert back to code 9, so the result keeps the RGB label.
    odd += tenth;
    EXPECT_EQ(odd.getType(), UT_ColorType::RGB);
    expectNear(stored(odd), {0.2, 0.3, 0.4}, 1e-7, "unknown +=");

    // addHSV adds the read-outs in HSV without wrapping the hue.
    UT_Color hsv(UT_ColorType::HSV, 300, 0.5, 0.5);
    hsv.addHSV(UT_Color(UT_ColorType::HSV, 100, 0.25, 0.25));
    EXPECT_EQ(hsv.getType(), UT_ColorType::HSV);
    expectNear(stored(hsv), {400, 0.75, 0.75}, 0, "addHSV");
    UT_Color red(UT_ColorType::RGB, 1, 0, 0);
    // Red reads out as HSV (0, 1, 1); adding (120, 0, 0) gives (120, 1, 1), which is green, and
    // the sum is then turned back into RGB.
    red.addHSV(UT_Color(UT_ColorType::HSV, 120, 0, 0));
    EXPECT_EQ(red.getType(), UT_ColorType::RGB);
    expectNear(stored(red), {0, 1, 0}, 1e-6, "addHSV from RGB");
}

TEST(UT_Color, ScaleAndLightness)
{
    // Scaling acts on the stored type: HSV and TMI change just their third component, so hue and
    // saturation survive, while RGB scales all three. For XYZ the check is made in RGB, where
    // doubling must double each channel, as the two are linked by a linear map.
    UT_Color hsv(UT_ColorType::HSV, 30, 1, 0.8);
    hsv.scale(0.5);
    expectNear(stored(hsv), {30, 1, 0.4}, 0, "HSV scale");
    UT_Color rgb(UT_ColorType::RGB, 0.4, 0.2, 0.1);
    rgb.scale(0.5);
    expectNear(stored(rgb), {0.2, 0.1, 0.05}, 0, "RGB scale");
    UT_Color tmi(UT_ColorType::TMI, 0.4, 0.2, 0.1);
    tmi.scale(2);
    expectNear(stored(tmi), {0.4, 0.2, 0.2}, 0, "TMI scale");
    UT_Color xyz(UT_ColorType::RGB, 0.4, 0.2, 0.1);
    xyz.convertToXYZ();
    xyz.scale(2);
    EXPECT_EQ(xyz.getType(), UT_ColorType::XYZ);
    expectNear(readOut(xyz, UT_ColorType::RGB), {0.8, 0.4, 0.2}, 1e-6, "XYZ scale");

    UT_Color c(UT_ColorType::HSL, 120, 0.5, 0.5);
    // The lightness meant is the L of LAB on its 0-100 scale, not the third HSL component. The
    // colour passes through LAB and comes back as HSL, so it is read out as LAB to check it.
    c.setLightness(30);
    EXPECT_EQ(c.getType(), UT_ColorType::HSL);
    float l, a, b;
    c.getLAB(l, a, b);
    EXPECT_NEAR(l, 30, 1e-4);
}

TEST(UT_Color, MeasuresOrderAndHash)
{
    const UT_Color c(UT_ColorType::RGB, 0.2, 0.4, 0.6);
    // The sum is made in single precision and widened at the end. Computing it in double would
    // give a slightly different number and fail this exact comparison.
    EXPECT_EQ(c.getLuminance(), double(0.299f * 0.2f + 0.587f * 0.4f + 0.114f * 0.6f));
    EXPECT_NEAR(c.getLuminance709(), 0.2126 * 0.2 + 0.7152 * 0.4 + 0.0722 * 0.6, 1e-7);
    EXPECT_NEAR(UT_Color(UT_ColorType::HSV, 0, 0, 1).getLuminance(), 1, 1e-6);

    const UT_Color half(UT_ColorType::RGB, 0.5, 0.5, 0.5);
    // The two cases bracket the default tolerance: a difference of 5e-6 still counts as equal and
    // 2e-5 no longer does. Colours of different types are compared by their RGB values, as the HSL
    // grey shows.
    EXPECT_TRUE(half.isEqual(UT_Color(UT_ColorType::RGB, 0.500005, 0.5, 0.5)));
    EXPECT_FALSE(half.isEqual(UT_Color(UT_ColorType::RGB, 0.50002, 0.5, 0.5)));
    EXPECT_FALSE(half.isEqual(UT_Color(UT_ColorType::RGB, 0.5, 0.5, NAN)));
    EXPECT_TRUE(half.isEqual(UT_Color(UT_ColorType::HSL, 0, 0, 0.5)));

    // Lexicographic on the RGB read-outs; a NaN pair ends the comparison with false.
    const struct
    {
        double a[3], b[3];
        bool less;
    } order[] = {
        {{0.1, 0.9, 0.9}, {0.2, 0, 0}, true},     {{0.2, 0, 0}, {0.1, 0.9, 0.9}, false},
        {{0.5, 0.1, 0.9}, {0.5, 0.2, 0}, true},   {{0.5, 0.5, 0.1}, {0.5, 0.5, 0.2}, true},
        {{0.5, 0.5, 0.5}, {0.5, 0.5, 0.5}, false}, {{NAN, 0, 0}, {0.5, 1, 1}, false},
        {{0.5, 1, 1}, {NAN, 0, 0}, false},        {{0.5, NAN, 0}, {0.5, 1, 1}, false},
    };
    // Colours with a NaN can compare false in both directions, as the two cases with a NaN red
    // show, without being equal. Such values don't form the strict ordering that std::sort or
    // std::set require.
    for (const auto& o : order)
        EXPECT_EQ(UT_Color(UT_ColorType::RGB, o.a[0], o.a[1], o.a[2]) <
                      UT_Color(UT_ColorType::RGB, o.b[0], o.b[1], o.b[2]),
                  o.less)
            << o.a[0] << " " << o.a[1] << " " << o.a[2];
    // Blue has red 0, which is below 0.01, so it comes first; the stored hue of 240 plays no part
    // in the order.
    EXPECT_TRUE(UT_Color(UT_ColorType::HSV, 240, 1, 1) < UT_Color(UT_ColorType::RGB, 0.01, 0, 0));

    EXPECT_EQ(UT_Color(UT_ColorType::RGB, 0, 0, 0).hash(), 0x8660F8D2u);
    EXPECT_EQ(UT_Color(UT_ColorType::RGB, 1, 0, 0).hash(), 0x12C58903u);
    EXPECT_EQ(UT_Color(UT_ColorType::RGB, 1, 1, 1).hash(), 0xEC79985Au);
    EXPECT_EQ(UT_Color(UT_ColorType::HSV, 0, 1, 1).hash(), 0x12C58903u); // hashed as RGB
    // The four lowest bits of each component are ignored, the fifth is not.
    float g = 0.5f;
    uint32_t bits;
    // 0.5f has the bits 0x3F000000. Setting the four lowest gives 0x3F00000F, which must hash the
    // same; adding 1 carries into the fifth bit, 0x3F000010, and must change the hash. Tiny
    // differences across such a boundary thus still give different hashes, even where isEqual
    // holds.
    std::memcpy(&bits, &g, 4);
    bits |= 0xF;
    std::memcpy(&g, &bits, 4);
    EXPECT_EQ(UT_Color(UT_ColorType::RGB, 0.25, g, 1).hash(),
              UT_Color(UT_ColorType::RGB, 0.25, 0.5, 1).hash());
    bits += 1;
    std::memcpy(&g, &bits, 4);
    EXPECT_NE(UT_Color(UT_ColorType::RGB, 0.25, g, 1).hash(),
              UT_Color(UT_ColorType::RGB, 0.25, 0.5, 1).hash());
}

// --- Corrections -----------------------------------------------------------------------------------

TEST(UT_Color, GammaAndContrast)
{
    const UT_Color quarter(UT_ColorType::RGB, 0.25, 0.25, 1);
    // A gamma of 0 or below, or one very close to 1, means no correction. The in-place form then
    // returns before converting, which the type shows: it stays HSV, whereas a real correction
    // leaves RGB behind.
    for (double gamma : {1.0, 1.000001, 0.999995, 0.0, -2.0})
    {
        const UT_Color same = quarter.getGammaCorrected(gamma);
        expectNear(stored(same), {0.25, 0.25, 1}, 0, "no correction");
        UT_Color inPlace(UT_ColorType::HSV, 10, 0.5, 0.5);
        inPlace.gammaCorrect(gamma);
        EXPECT_EQ(inPlace.getType(), UT_ColorType::HSV) << gamma;
    }
    // Each RGB channel is raised to 1 / gamma: 0.25 to the power 1/2 is 0.5, and 1 stays 1.
    expectNear(stored(quarter.getGammaCorrected(2)), {0.5, 0.5, 1}, 0, "gamma 2");
    expectNear(stored(quarter.getGammaCorrected(1.00002)), {0.2500069, 0.2500069, 1}, 1e-7,
               "just outside the band");

    UT_Color hsl(quarter);
    hsl.convertToHSL();
    // The two forms differ in the type they leave: the copying one converts its result back to the
    // source type, the in-place one ends in RGB. Code that goes on using the stored components
    // after gammaCorrect has to allow for that.
    const UT_Color corrected = hsl.getGammaCorrected(2);
    EXPECT_EQ(corrected.getType(), UT_ColorType::HSL);
    expectNear(readOut(corrected, UT_ColorType::RGB), {0.5, 0.5, 1}, 1e-6, "gamma in HSL");
    hsl.gammaCorrect(2);
    EXPECT_EQ(hsl.getType(), UT_ColorType::RGB);
    expectNear(stored(hsl), {0.5, 0.5, 1}, 1e-6, "gammaCorrect");

    UT_Color c(UT_ColorType::HSV, 0, 1, 1); // red
    // Each channel moves towards 0.5 by the given share: with 0.5, red's 1 becomes 0.75 and its
    // zeros 0.25; with 1 all three land on 0.5. Both forms give RGB whatever the source type, and
    // the copying one leaves its source as it was.
    const UT_Color reduced = c.getReducedContrast(0.5);
    EXPECT_EQ(c.getType(), UT_ColorType::HSV);
    EXPECT_EQ(reduced.getType(), UT_ColorType::RGB);
    expectNear(stored(reduced), {0.75, 0.25, 0.25}, 0, "getReducedContrast");
    c.reduceContrast(1);
    expectNear(stored(c), {0.5, 0.5, 0.5}, 0, "reduceContrast");
    EXPECT_EQ(c.getType(), UT_ColorType::RGB);
}

TEST(UT_Color, ClampPerType)
{
    const struct
    {
        int type;
        double in[3], out[3];
    } cases[] = {
        {UT_ColorType::LAB, {150, -40, 90}, {100, -40, 90}},
        {UT_ColorType::LAB, {-5, 300, -300}, {0, 300, -300}},
        {UT_ColorType::XYZ, {2, 3, -1}, {2, 3, 0}},
        {UT_ColorType::XYZ, {2000, 0, 0}, {1000, 0, 0}},
        {UT_ColorType::TMI, {-2, -0.5, 1.5}, {-1, -0.5, 1}},
        {UT_ColorType::TMI, {3, 2, -1}, {1, 1, 0}},
        {UT_ColorType::HSV, {-30, 2, 0.5}, {330, 1, 0.5}},
        {UT_ColorType::HSL, {750, -1, 1.5}, {30, 0, 1}},
        {UT_ColorType::HSL, {-750, 0.5, 0.5}, {330, 0.5, 0.5}},
        {UT_ColorType::RGB, {-0.5, 0.5, 1.5}, {0, 0.5, 1}},
        {7, {-30, 2, -1}, {-30, 1, 0}},
    };
    // The limits depend on the type: L of LAB stays in 0-100 and its other two components are
    // free; XYZ stays in 0-1000; TMI in -1 to 1 twice, then 0-1. Hues are wrapped by whole turns
    // rather than cut, so 750 becomes 30 and -750 becomes 330. An unknown type has its first
    // component left alone and the other two held to 0-1.
    for (const auto& c : cases)
    {
        UT_Color color(c.type, c.in[0], c.in[1], c.in[2]);
        color.clamp();
        EXPECT_EQ(color.getType(), c.type);
        expectNear(stored(color), c.out, 1e-5, UT_Color::typeName(c.type));
    }
}

// --- Generated colours -----------------------------------------------------------------------------

TEST(UT_Color, GeneratedColors)
{
    const double fixed[17][3] = {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {0, 1, 1},
                                 {1, 0, 1}, {1, 1, 0}, {1, 1, 1}};
    for (int i = 0; i < 17; ++i)
    {
        const UT_Color& c = UT_Color::fixedColor(i);
        EXPECT_EQ(c.getType(), UT_ColorType::RGB);
        // The table spells out eight colours and its other rows are unused zeros. From index 8 on
        // the expected colour is a grey in steps of a tenth: 8 gives 0.1 and 16 gives 0.9.
        const double grey = i < 8 ? -1 : double(float((i - 7) / 10.0));
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(c.getValue(k), float(i < 8 ? fixed[i][k] : grey)) << i;
    }
    // Addresses are compared because the function returns a reference to a shared entry: repeated
    // calls give the same object, and the indexes 17 and -1 give that of entry 0.
    EXPECT_EQ(&UT_Color::fixedColor(3), &UT_Color::fixedColor(3));
    EXPECT_EQ(&UT_Color::fixedColor(17), &UT_Color::fixedColor(0));
    EXPECT_EQ(&UT_Color::fixedColor(-1), &UT_Color::fixedColor(0));

    expectNear(stored(UT_Color::indexColor(0)), {1, 0, 0}, 0, "index 0");
    // Each index steps the hue by 180 times the golden ratio, about 291.246 degrees, taken modulo
    // a full turn at full saturation and value.
    const double hue = std::fmod(1 * 180 * 1.618033988749895, 360);
    EXPECT_NEAR(hue, 291.24611797498107, 1e-12);
    float h, s, v;
    UT_Color::indexColor(1).getHSV(h, s, v);
    EXPECT_NEAR(h, hue, 1e-3);
    EXPECT_NEAR(s, 1, 1e-6);
    float r, g, b;
    UT_Color::indexColor(1, r, g, b);
    expectNear(stored(UT_Color::indexColor(1)), {r, g, b}, 0, "both forms");
    // Huge indexes stay on the circle (the product is taken in double precision).
    UT_Color::indexColor(int64_t(1) << 62).getHSV(h, s, v);
    EXPECT_TRUE(h >= 0 && h <= 360 && s == 1 && v == 1);

    // The formulas work on the temperature divided by 100, here 66, and the results are not
    // clamped: green is 0.390081578 · ln 66 - 0.631841443, about 1.0025, and at temperature 0 it
    // is negative. Above 66 red and green are powers of that number less 60, so 40000 gives 400 -
    // 60 = 340; blue uses the number less 10, so 3000 gives 20.
    const UT_Color warm = UT_Color::fromTemperature(6600);
    EXPECT_EQ(warm.getValue(0), 1);
    EXPECT_EQ(warm.getValue(2), 1);
    EXPECT_NEAR(warm.getValue(1), 0.390081578 * std::log(66.0) - 0.631841443, 1e-6);
    EXPECT_EQ(UT_Color::fromTemperature(1900).getValue(2), 0);
    EXPECT_NEAR(UT_Color::fromTemperature(1000).getValue(1), 0.2663, 1e-4);
    EXPECT_NEAR(UT_Color::fromTemperature(0).getValue(1), -0.631841443, 1e-7); // ln t taken as 0
    const UT_Color hot = UT_Color::fromTemperature(40000);
    EXPECT_NEAR(hot.getValue(0), 1.292936186 * std::pow(340.0, -0.1332047592), 1e-6);
    EXPECT_NEAR(hot.getValue(1), 1.129890861 * std::pow(340.0, -0.0755148492), 1e-6);
    EXPECT_NEAR(UT_Color::fromTemperature(3000).getValue(2),
                0.543206789 * std::log(20.0) - 1.196254089, 1e-6);
}

/// Which components are positive, as three bits.
int positiveMask(const float rgb[3])
{
    // Red is worth 4, green 2 and blue 1, so yellow is 6, cyan 3 and magenta 5. The mask names the
    // reference colour a random brightness was applied to, whatever that brightness is.
    return (rgb[0] > 0) << 2 | (rgb[1] > 0) << 1 | (rgb[2] > 0);
}

TEST(UT_Color, RandomColors)
{
    std::srand(56);
    // Brightness: each positive component gets base + jitter over its luminance weight, at most 1.
    for (int n = 0; n < 200; ++n)
    {
        // Just the positive components are redrawn. The bounds are the lowest and highest sums
        // divided by the weight of the channel: 0.551 / 0.299 is above 1, so red is capped at 1,
        // while green reaches at most 0.551 / 0.587, about 0.94.
        float rgb[3] = {1, 1, 0};
        UTrandomizeColorBrightness(rgb);
        EXPECT_EQ(rgb[2], 0);
        EXPECT_GE(rgb[0], 0.074f / 0.299f);
        EXPECT_LE(rgb[0], 1);
        EXPECT_GE(rgb[1], 0.074f / 0.587f);
        EXPECT_LE(rgb[1], 0.551f / 0.587f);
    }
    float black[3] = {0, 0, -1};
    UTrandomizeColorBrightness(black);
    EXPECT_EQ(black[0], 0);
    EXPECT_EQ(black[1], 0);
    EXPECT_EQ(black[2], -1);

    // Without a previous colour the index picks the reference: 13 is entry 1, yellow.
    const int firstMasks[12] = {1, 6, 3, 4, 2, 5, 6, 1, 4, 3, 5, 2};
    // The indexes include both ends of the table and two past it: 13 and 24 must pick the same
    // entries as 1 and 0.
    for (unsigned index : {0u, 1u, 5u, 11u, 13u, 24u})
    {
        float rgb[3];
        UTpickDistinctColor(nullptr, index, rgb);
        EXPECT_EQ(positiveMask(rgb), firstMasks[index % 12]) << index;
    }

    // After a colour near a reference comes one of that reference's three contrasts, and
    // over many picks each of them.
    const struct
    {
        float previous[3];
        std::set<int> masks;
    } series[] = {
        {{0.1f, 0.1f, 0.9f}, {6, 4, 2}}, // blue: yellow, red, green
        {{0.9f, 0.2f, 0.1f}, {3, 2, 1}}, // red: cyan, green, blue
        {{0.5f, 0.5f, 0.5f}, {6, 4, 2}}, // as far from all: the first, blue
        {{9, 9, 9}, {6, 4, 2}},          // none closer than 1: blue
    };
    for (const auto& s : series)
    {
        std::set<int> seen;
        // The exact set is compared, so a mask that never turns up fails as well as one that
        // doesn't belong. If the three contrasts are equally likely, the chance that 100 picks
        // miss one of them is about 1 in 10 to the power 17.
        for (int n = 0; n < 100; ++n)
        {
            float rgb[3];
            UTpickDistinctColor(s.previous, 0, rgb);
            seen.insert(positiveMask(rgb));
        }
        EXPECT_EQ(seen, s.masks) << s.previous[0] << " " << s.previous[1] << " " << s.previous[2];
    }
}
} // namespace
