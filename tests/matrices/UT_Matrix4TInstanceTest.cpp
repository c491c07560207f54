// 4x4 instance transforms and their direct inverses, and the scale along a direction.

#include <UT/UT_Matrix4T.h>
#include <UT/UT_QuaternionT.h>

#include <gtest/gtest.h>

#include <random>

namespace
{
template <typename T>
void expectNear(const UT_Matrix4T<T>& a, const UT_Matrix4T<T>& b, double tol)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(double(a(i, j)), double(b(i, j)), tol) << "element " << i << ", " << j;
}

/// p·M for a point (x, y, z, 1).
template <typename T>
UT_Vector3T<T> apply(const UT_Matrix4T<T>& m, const UT_Vector3T<T>& p)
{
    T r[3];
    for (int j = 0; j < 3; ++j)
        r[j] = p.x() * m(0, j) + p.y() * m(1, j) + p.z() * m(2, j) + m(3, j);
    return UT_Vector3T<T>(r[0], r[1], r[2]);
}

using V3 = UT_Vector3T<double>;
using Q = UT_QuaternionT<double>;
} // namespace

TEST(UT_Matrix4TInstance, Examples)
{
    const V3 P(1, 2, 3), N(0, 0, 1);
    UT_Matrix4T<double> m, inv;
    m.instance(P, N, 1.0, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(m, UT_Matrix4T<double>(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1));
    inv.instanceInverse(P, N, 1.0, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(inv, UT_Matrix4T<double>(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, -2, -3, 1));

    // A pivot at (1, 0, 0) is moved to the origin.
    const V3 pivot(1, 0, 0), zero(0, 0, 0);
    m.instance(zero, N, 1.0, nullptr, nullptr, nullptr, nullptr, nullptr, &pivot);
    const V3 moved = apply(m, pivot);
    EXPECT_EQ(moved.x(), 0);
    EXPECT_EQ(moved.y(), 0);
    EXPECT_EQ(moved.z(), 0);

    // The identity orient with scales: diagonal (2, 4, 6, 1) and its inverse.
    const V3 S(1, 2, 3);
    const Q unit(0, 0, 0, 1);
    m.instance(zero, N, 2.0, &S, nullptr, nullptr, nullptr, &unit);
    EXPECT_EQ(m, UT_Matrix4T<double>(2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 6, 0, 0, 0, 0, 1));
    inv.instanceInverse(zero, N, 2.0, &S, nullptr, nullptr, nullptr, &unit);
    expectNear(inv, UT_Matrix4T<double>(0.5, 0, 0, 0, 0, 0.25, 0, 0, 0, 0, 1.0 / 6, 0, 0, 0, 0, 1),
               1e-16);

    // An orient of (almost) zero length counts as absent: N decides.
    const V3 down(0, 0, -1);
    UT_Matrix4T<double> plain;
    plain.instance(zero, down, 1.0, nullptr, nullptr, nullptr, nullptr, nullptr);
    for (Q tiny : {Q(0, 0, 0, 0), Q(0, 0, 0, 0.001)})
    {
        m.instance(zero, down, 1.0, nullptr, nullptr, nullptr, nullptr, &tiny);
        EXPECT_EQ(m, plain);
    }
    // A usable orient overrides N and up.
    const Q quarter(0, 0, 0.70710678118654752, 0.70710678118654752); // +90° about z
    const V3 up(1, 0, 0);
    m.instance(zero, down, 1.0, nullptr, &up, nullptr, nullptr, &quarter);
    const V3 x = apply(m, V3(1, 0, 0));
    EXPECT_NEAR(x.x(), 0, 1e-15);
    EXPECT_NEAR(x.y(), 1, 1e-15);
}

TEST(UT_Matrix4TInstance, InverseUndoesTheTransform)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-2, 2);
    auto vec = [&] { return V3(u(rng), u(rng), u(rng)); };
    auto quat = [&] { return Q(u(rng), u(rng), u(rng), u(rng)); };
    for (int k = 0; k < 200; ++k)
    {
        const V3 P = vec(), N = vec(), up = vec(), trans = vec(), pivot = vec();
        const V3 S(1 + u(rng) * 0.4, 0.5, 2);
        const Q rot = quat(), orient = quat();
        const int mask = k % 32;
        const V3* pS = mask & 1 ? &S : nullptr;
        const V3* pUp = mask & 2 ? &up : nullptr;
        const Q* pRot = mask & 4 ? &rot : nullptr;
        const V3* pTrans = mask & 8 ? &trans : nullptr;
        const Q* pOrient = mask & 16 ? &orient : nullptr;
        UT_Matrix4T<double> f, inv;
        f.instance(P, N, 1.5, pS, pUp, pRot, pTrans, pOrient, &pivot);
        inv.instanceInverse(P, N, 1.5, pS, pUp, pRot, pTrans, pOrient, &pivot);
        // The shortest arc of the 3x3 orientation uses single-precision half turns.
        const double tol = pOrient || pUp ? 1e-11 : 2e-6;
        expectNear(f * inv, UT_Matrix4T<double>(1.0), tol);
        // The pivot lands on P + trans.
        const V3 at = apply(f, pivot);
        const V3 target = pTrans ? P + trans : P;
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(at(j), target(j), 1e-12);
    }
    // Float matrix, double arguments and the other way round.
    const UT_Vector3T<float> Pf(1, 2, 3), Nf(0.3f, 0.4f, -0.2f), Sf(1, 2, 4);
    const UT_QuaternionT<float> of(0.1f, 0.2f, 0.3f, 0.9f);
    UT_Matrix4T<double> fd, id;
    fd.instance(Pf, Nf, 2.0, &Sf, nullptr, nullptr, nullptr, &of);
    id.instanceInverse(Pf, Nf, 2.0, &Sf, nullptr, nullptr, nullptr, &of);
    expectNear(fd * id, UT_Matrix4T<double>(1.0), 1e-6);
    UT_Matrix4T<float> ff, fi;
    ff.instance(V3(1, 2, 3), V3(0, 1, 0), 2.0f, nullptr, nullptr, nullptr, nullptr, nullptr);
    fi.instanceInverse(V3(1, 2, 3), V3(0, 1, 0), 2.0f, nullptr, nullptr, nullptr, nullptr, nullptr);
    expectNear(ff * fi, UT_Matrix4T<float>(1.0), 1e-6);
}

TEST(UT_Matrix4TInstance, ScaleAlong)
{
    UT_Matrix4T<double> m(1.0);
    m(3, 0) = 5; // the translation row is scaled too: the scale acts after M
    V3 d(2, 0, 0);
    m.scaleAlong(d, 3.0, true);
    EXPECT_EQ(m, UT_Matrix4T<double>(3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 15, 0, 0, 1));
    EXPECT_EQ(d.x(), 1);
    UT_Matrix4T<float> f(1.0);
    UT_Vector3T<float> e(2, 0, 0);
    f.scaleAlong(e, 3.0f, false);
    EXPECT_EQ(f(0, 0), 9); // 1 + (3 - 1)·4
    EXPECT_EQ(e.x(), 2);
    // A unit diagonal direction: the component along it scales, the rest stays.
    UT_Matrix4T<double> g(1.0);
    V3 diag(1, 1, 0);
    g.scaleAlong(diag, 2.0, true);
    const V3 along = apply(g, V3(1, 1, 0)), across = apply(g, V3(1, -1, 0));
    EXPECT_NEAR(along.x(), 2, 1e-15);
    EXPECT_NEAR(along.y(), 2, 1e-15);
    EXPECT_NEAR(across.x(), 1, 1e-15);
    EXPECT_NEAR(across.y(), -1, 1e-15);
}
