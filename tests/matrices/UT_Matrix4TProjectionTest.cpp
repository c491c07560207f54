#include <UT/UT_Matrix4T.h>

#include <tests/support/ElementCompare.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ios>
#include <sstream>
#include <streambuf>

namespace
{
template <typename T>
class UT_Matrix4TProjectionTyped : public ::testing::Test
{
};
using Reals = ::testing::Types<float, double>;
TYPED_TEST_SUITE(UT_Matrix4TProjectionTyped, Reals);

/// The row vector (x, y, z, 1) through M.
template <typename T>
UT_Vector4T<double> clip(const UT_Matrix4T<T>& m, double x, double y, double z)
{
    return UT_Vector4T<double>(UTvectorTimesMatrix(UT_Vector4T<double>(x, y, z, 1), m));
}

struct Camera
{
    double zoom, width, aspect, pixelAspect, near, far;
    double x0, x1, y0, y1;
};

const Camera theCameras[] = {
    {1, 2, 1, 1, 0, 1, 0, 1, 0, 1},
    {2.5, 0.036, 1.5, 1.1, 0.1, 1000, 0, 1, 0, 1},
    {0.7, 4, 0.75, 1, 2, 20, 0.5, 1, 0.5, 1},
    {1.2, 1, 16.0 / 9, 1, 0.5, 50, 0.1, 0.6, 0.25, 0.9},
};

TYPED_TEST(UT_Matrix4TProjectionTyped, OrthographicMapsTheViewBoxToTheUnitCube)
{
    using T = TypeParam;
    const double tol = std::is_same_v<T, float> ? 1e-5 : 1e-12;
    for (const Camera& c : theCameras)
    {
        UT_Matrix4T<T> m(7.0);
        m.orthographic(c.zoom, c.width, c.aspect, c.pixelAspect, c.near, c.far, c.x0, c.x1, c.y0,
                       c.y1);
        // The full view is width/zoom across and 1/(aspect·pixelAspect) of that high; the
        // window takes fractions of it from the lower left.
        const double fullW = c.width / c.zoom, fullH = fullW / (c.aspect * c.pixelAspect);
        const double left = -fullW / 2 + c.x0 * fullW, right = -fullW / 2 + c.x1 * fullW;
        const double bottom = -fullH / 2 + c.y0 * fullH, top = -fullH / 2 + c.y1 * fullH;
        const UT_Vector4T<double> low = clip(m, left, bottom, c.near);
        const UT_Vector4T<double> high = clip(m, right, top, c.far);
        EXPECT_NEAR(low.x(), -1, tol);
        EXPECT_NEAR(low.y(), -1, tol);
        EXPECT_NEAR(low.z(), 0, tol);
        EXPECT_NEAR(high.x(), 1, tol * 1e3);
        EXPECT_NEAR(high.y(), 1, tol * 1e3);
        EXPECT_NEAR(high.z(), 1, tol);
        EXPECT_EQ(low.w(), 1);
        for (unsigned k : {1u, 2u, 3u, 4u, 6u, 7u, 8u, 9u, 11u})
            EXPECT_TRUE(m.data()[k] == 0 && !std::signbit(m.data()[k])) << k;
    }

    // The unit camera gives the identity, its translation -0.
    UT_Matrix4T<T> m;
    m.orthographic(1, 2, 1, 1, 0, 1, 0, 1, 0, 1);
    EXPECT_TRUE(sameElements(m, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -0.0, -0.0, -0.0, 1}));
    // A quarter window starts at the centre.
    m.orthographic(1, 2, 1, 1, 0, 1, 0.5, 1, 0.5, 1);
    EXPECT_EQ(m(3, 0), -1);
    EXPECT_EQ(m(3, 1), -1);
    EXPECT_EQ(m(0, 0), 2);
}

TEST(UT_Matrix4TProjectionTest, OrthographicOfOneAspectRatio)
{
    for (const Camera& c : theCameras)
    {
        UT_Matrix4T<float> two, one;
        two.orthographic(c.zoom, c.width, c.aspect, c.pixelAspect, c.near, c.far, c.x0, c.x1, c.y0,
                         c.y1);
        one.orthographic(c.zoom, c.width, c.aspect * c.pixelAspect, c.near, c.far, c.x0, c.x1, c.y0,
                         c.y1);
        EXPECT_EQ(std::memcmp(&one, &two, sizeof one), 0);
        // Computed in double, rounded once into the float matrix.
        UT_Matrix4T<double> wide;
        wide.orthographic(c.zoom, c.width, c.aspect, c.pixelAspect, c.near, c.far, c.x0, c.x1, c.y0,
                          c.y1);
        for (int k = 0; k < 16; ++k)
            EXPECT_EQ(two.data()[k], float(wide.data()[k]));
    }
}

TYPED_TEST(UT_Matrix4TProjectionTyped, PerspectiveMapsTheFrustumToTheUnitSquare)
{
    using T = TypeParam;
    const double tol = std::is_same_v<T, float> ? 1e-5 : 1e-12;
    for (const Camera& c : theCameras)
    {
        UT_Matrix4T<T> m(7.0);
        m.perspective(c.zoom, c.aspect, c.pixelAspect, c.near, c.far, c.x0, c.x1, c.y0, c.y1);
        // The camera looks down -z; at distance d the full view is d/zoom across.
        for (double d : {1.0, 3.5, 40.0})
        {
            const double fullW = d / c.zoom, fullH = fullW / (c.aspect * c.pixelAspect);
            const UT_Vector4T<double> low =
                clip(m, -fullW / 2 + c.x0 * fullW, -fullH / 2 + c.y0 * fullH, -d);
            const UT_Vector4T<double> high =
                clip(m, -fullW / 2 + c.x1 * fullW, -fullH / 2 + c.y1 * fullH, -d);
            EXPECT_NEAR(low.w(), d, tol * d);
            EXPECT_NEAR(low.x() / low.w(), -1, tol * 1e2);
            EXPECT_NEAR(low.y() / low.w(), -1, tol * 1e2);
            EXPECT_NEAR(high.x() / high.w(), 1, tol * 1e2);
            EXPECT_NEAR(high.y() / high.w(), 1, tol * 1e2);
            // Depth before the division: z over the depth range, less near over it.
            EXPECT_NEAR(low.z(), (-d - c.near) / (c.far - c.near), tol * (1 + d));
        }
        EXPECT_EQ(m(2, 3), -1);
        EXPECT_EQ(m(3, 3), 0);
    }

    // A zoom of 0 and an empty depth range take 1e15 as their reciprocal.
    UT_Matrix4T<T> m;
    m.perspective(0, 1, 1, 2, 2, 0, 1, 0, 1);
    EXPECT_EQ(m(0, 0), T(2 * (1 / 1e15)));
    EXPECT_EQ(m(2, 2), T(1e15));
    EXPECT_EQ(m(3, 2), T(-2 * 1e15));
    // A tiny negative range gives +1e15 as well.
    m.perspective(1, 1, 1, 1, 1 - 1e-16, 0, 1, 0, 1);
    EXPECT_EQ(m(2, 2), T(1e15));
    // The quarter window shifts by its centre.
    m.perspective(1, 1, 1, 0, 1, 0.5, 1, 0.5, 1);
    EXPECT_EQ(m(2, 0), 1);
    EXPECT_EQ(m(2, 1), 1);
}

TEST(UT_Matrix4TProjectionTest, OuterProductUpdate)
{
    UT_Matrix4T<double> m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    const UT_Matrix4T<double> before = m;
    m.outerProductUpdate(0.0, UT_Vector4T<double>(1, 2, 3, 4), UT_Vector4T<double>(5, 6, 7, 8));
    EXPECT_EQ(m, before);
    m.outerProductUpdate(2.0, UT_Vector4T<float>(1, 0, 0, 0), UT_Vector4T<float>(1, 0, 0, 0));
    EXPECT_TRUE(sameElements(m, {3, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
    m = before;
    m.outerProductUpdate(-1.0, UT_Vector4T<double>(1, 2, 0, 0), UT_Vector4T<double>(0, 0, 1, 3));
    EXPECT_TRUE(sameElements(m, {1, 2, 2, 1, 5, 6, 5, 2, 9, 10, 11, 12, 13, 14, 15, 16}));

    // A float matrix with double vectors adds in double and rounds once: 1 + (2^-24 + 2^-50)
    // rounds up to 1 + 2^-23, where float arithmetic would meet the tie 1 + 2^-24 and keep 1.
    const double b = 0x1p-24 + 0x1p-50;
    UT_Matrix4T<float> f(1.0);
    f.outerProductUpdate(1.0f, UT_Vector4T<double>(1, 0, 0, 0), UT_Vector4T<double>(b, 0, 0, 0));
    EXPECT_EQ(f(0, 0), 1 + 0x1p-23f);
    f = UT_Matrix4T<float>(1.0);
    f.outerProductUpdate(1.0f, UT_Vector4T<float>(1, 0, 0, 0),
                         UT_Vector4T<float>(float(b), 0, 0, 0));
    EXPECT_EQ(f(0, 0), 1);
    // ... but s·a is rounded to float first: 1 + 2^-30 becomes 1, and -1 + 1·1 is 0.
    f = UT_Matrix4T<float>(-1.0);
    f.outerProductUpdate(1.0f, UT_Vector4T<double>(1 + 0x1p-30, 0, 0, 0),
                         UT_Vector4T<double>(1, 0, 0, 0));
    EXPECT_EQ(f(0, 0), 0);
    // A double matrix with float vectors computes in double.
    UT_Matrix4T<double> d(0.0);
    d.outerProductUpdate(0.1, UT_Vector4T<float>(0.1f, 0, 0, 0), UT_Vector4T<float>(3, 0, 0, 0));
    EXPECT_EQ(d(0, 0), 0.1 * double(0.1f) * 3);
}

TEST(UT_Matrix4TProjectionTest, WriteValues)
{
    std::ostringstream os;
    os.precision(3);
    UT_Matrix4T<double>(1.0).writeValues(os);
    EXPECT_EQ(os.str(), "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1");
    EXPECT_EQ(os.precision(), 3);

    std::ostringstream digits;
    UT_Matrix4T<double>(0.1).writeValues(digits);
    digits << '|';
    UT_Matrix4T<float>(0.1).writeValues(digits);
    EXPECT_EQ(digits.str().substr(0, 20), "0.10000000000000001 ");
    EXPECT_EQ(digits.str().substr(digits.str().find('|'), 21), "|0.10000000149011612 ");

    // The precision comes back when the stream throws.
    struct Refusing : std::streambuf
    {
    } refusing;
    std::ostream failing(&refusing);
    failing.exceptions(std::ios::badbit);
    failing.precision(4);
    EXPECT_THROW(UT_Matrix4T<float>(1.0).writeValues(failing), std::ios_base::failure);
    EXPECT_EQ(failing.precision(), 4);
}
} // namespace
