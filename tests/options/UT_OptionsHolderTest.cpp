// The dictionary holder: empty, shared, borrowed and sentinel holders, the owning copy, the
// exact and tolerant comparisons, the cached hash, and copies made on several threads.
#include <UT/UT_Options.h>
#include <UT/UT_OptionsHolder.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
UT_Options withReal(const char* name, double value)
{
    UT_Options opts;
    opts.setEntry(name, UT_OptionEntryPtr(new UT_OptionEntryImpl<double, UT_OPTION_FLOAT>(value)));
    return opts;
}
} // namespace

TEST(UT_OptionsHolder, KindsOfHolders)
{
    const UT_OptionsHolder empty, otherEmpty;
    const UT_OptionsHolder ofEmpty{UT_Options()};
    const UT_OptionsHolder sentinel = UT_OptionsHolder::sentinel();
    EXPECT_TRUE(empty == otherEmpty);
    EXPECT_FALSE(empty == ofEmpty);
    EXPECT_FALSE(ofEmpty == empty);
    EXPECT_FALSE(sentinel == empty);
    EXPECT_TRUE(sentinel == UT_OptionsHolder::sentinel());
    EXPECT_EQ(empty.options().entryCount(), 0);
    EXPECT_EQ(ofEmpty.options().entryCount(), 0);
    EXPECT_EQ(sentinel.options().entryCount(), 0);
    EXPECT_EQ(&empty.options(), &sentinel.options()); // the one process-wide empty dictionary
    EXPECT_EQ(empty.get(), nullptr);
    EXPECT_EQ(sentinel.get(), nullptr);
    EXPECT_EQ(sentinel.cachedHash(), 0xDEADBEEFu);

    // A holder made from a dictionary holds its own copy; copies share it.
    UT_Options source = withReal("x", 1.5);
    UT_OptionsHolder shared(source);
    source.clear();
    EXPECT_EQ(shared.options().entryCount(), 1);
    UT_OptionsHolder copy = shared;
    EXPECT_EQ(copy.get(), shared.get());
    shared.clear();
    EXPECT_TRUE(shared.isEmpty());
    EXPECT_EQ(copy.options().entryCount(), 1); // the last holder keeps it alive
    EXPECT_EQ(copy.ownedCopy().get(), copy.get());

    // A borrowed dictionary is read in place; its owning copy is a new shared one.
    UT_Options owned = withReal("y", 2.0);
    const UT_OptionsHolder borrowed = UT_OptionsHolder::borrow(&owned);
    EXPECT_TRUE(borrowed.isBorrowed());
    EXPECT_EQ(borrowed.get(), &owned);
    UT_OptionsHolder keeper = borrowed.ownedCopy();
    EXPECT_FALSE(keeper.isBorrowed());
    EXPECT_NE(keeper.get(), &owned);
    EXPECT_TRUE(keeper == borrowed);
    owned.clear();
    EXPECT_EQ(keeper.options().entryCount(), 1);
    EXPECT_EQ(borrowed.options().entryCount(), 0);
    EXPECT_TRUE(UT_OptionsHolder::borrow(nullptr).isEmpty());

    // Assignment, self-assignment and moves.
    UT_OptionsHolder target = UT_OptionsHolder(withReal("z", 3.0));
    target = target;
    EXPECT_EQ(target.options().entryCount(), 1);
    target = keeper;
    EXPECT_EQ(target.get(), keeper.get());
    UT_OptionsHolder moved = std::move(target);
    EXPECT_EQ(moved.get(), keeper.get());
    EXPECT_TRUE(target.isEmpty());
}

TEST(UT_OptionsHolder, ComparisonAndCachedHash)
{
    const UT_OptionsHolder a(withReal("x", 1.0)), b(withReal("x", 1.0)), c(withReal("x", 1.25));
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == c);
    EXPECT_TRUE(a.isEqual(c, 0.5));
    EXPECT_FALSE(a.isEqual(c, 0.1));
    EXPECT_FALSE(a.isEqual(UT_OptionsHolder(), 1.0));

    // The hash is the dictionary's, made non-zero and cached; copies carry it.
    EXPECT_EQ(UT_OptionsHolder().hash(), 0u);
    EXPECT_EQ(a.cachedHash(), 0u);
    const uint32_t h = a.hash();
    EXPECT_EQ(h, a.options().hash() ? a.options().hash() : 1u);
    EXPECT_EQ(a.cachedHash(), h);
    EXPECT_EQ(UT_OptionsHolder(a).cachedHash(), h);
    EXPECT_EQ(b.hash(), h);

    // Cached hashes that differ decide without a look at the dictionaries, so a stale hash
    // is what the holder goes by.
    UT_Options changing = withReal("x", 1.0);
    const UT_OptionsHolder live = UT_OptionsHolder::borrow(&changing);
    const uint32_t before = live.hash();
    changing.setEntry("x", UT_OptionEntryPtr(new UT_OptionEntryImpl<double, UT_OPTION_FLOAT>(2.0)));
    EXPECT_EQ(live.hash(), before);
    const UT_OptionsHolder two(withReal("x", 2.0));
    EXPECT_TRUE(live == two); // two's hash is not cached yet: the dictionaries decide
    two.hash();
    EXPECT_FALSE(live == two);
    EXPECT_TRUE(live.isEqual(two, 0.0));
}

TEST(UT_OptionsHolder, CopiesOnSeveralThreads)
{
    const UT_OptionsHolder original(withReal("x", 1.0));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&original]
            {
                std::vector<UT_OptionsHolder> copies;
                for (int i = 0; i < 2000; ++i)
                {
                    copies.push_back(original);
                    if (copies.size() > 16)
                        copies.erase(copies.begin());
                    EXPECT_EQ(copies.back().options().entryCount(), 1);
                    EXPECT_NE(copies.back().hash(), 0u);
                }
            });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(original.options().entryCount(), 1);
}
