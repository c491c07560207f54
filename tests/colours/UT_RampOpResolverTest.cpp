// Tests of the process-wide ramp resolver hook: no answer without a resolver, arguments passed
// through unchanged, replacement destroying the old resolver but never the one reinstalled.
#include <UT/UT_RampOpResolver.h>

#include <gtest/gtest.h>

namespace
{
struct Recorder : UT_RampOpResolver
{
    explicit Recorder(int* destroyed) : myDestroyed(destroyed) {}
    ~Recorder() override { ++*myDestroyed; }

    bool resolve(void* a, void* b, void* c, void* d, void* e, void* f) override
    {
        void* args[6] = {a, b, c, d, e, f};
        for (int i = 0; i < 6; ++i)
            mySeen[i] = args[i];
        return a != nullptr;
    }

    int* myDestroyed;
    void* mySeen[6] = {};
};
} // namespace

TEST(UT_RampOpResolver, InstallsReplacesAndPassesThrough)
{
    UTsetRampOpResolver(nullptr);
    int v[6];
    EXPECT_FALSE(UTresolveRampOp(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]));

    UT_RampOpResolver plain;
    EXPECT_FALSE(plain.resolve(&v[0], nullptr, nullptr, nullptr, nullptr, nullptr));

    int firstGone = 0, secondGone = 0;
    auto* first = new Recorder(&firstGone);
    UTsetRampOpResolver(first);
    UTsetRampOpResolver(first); // the same resolver again: nothing is destroyed
    EXPECT_EQ(firstGone, 0);
    EXPECT_TRUE(UTresolveRampOp(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]));
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(first->mySeen[i], &v[i]) << i;
    EXPECT_FALSE(UTresolveRampOp(nullptr, &v[1], nullptr, nullptr, nullptr, nullptr));

    auto* second = new Recorder(&secondGone);
    UTsetRampOpResolver(second);
    EXPECT_EQ(firstGone, 1);
    EXPECT_TRUE(UTresolveRampOp(&v[5], nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(second->mySeen[0], &v[5]);

    UTsetRampOpResolver(nullptr);
    EXPECT_EQ(secondGone, 1);
    EXPECT_FALSE(UTresolveRampOp(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]));
}
