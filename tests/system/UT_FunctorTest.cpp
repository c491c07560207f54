#include <UT/UT_Functor.h>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <type_traits>

namespace
{
/// A callable that counts its live copies.
struct Counted
{
    static inline int live = 0;
    int value;
    explicit Counted(int v) : value(v) { ++live; }
    Counted(const Counted& other) : value(other.value) { ++live; }
    ~Counted() { --live; }
    int operator()(int x) const { return value + x; }
};

struct Adder
{
    int base = 10;
    int add(int a, int b) { return base + a + b; }
};

int multiply(int a, int b)
{
    return a * b;
}
} // namespace

TEST(UT_Functor, CopiesOwnTheirHandlers)
{
    {
        UT_Functor1<int, int> f(Counted(5));
        EXPECT_EQ(Counted::live, 1);
        EXPECT_EQ(f(2), 7);
        UT_Functor1<int, int> copy(f);
        EXPECT_EQ(Counted::live, 2);
        EXPECT_NE(copy.impl(), f.impl());
        EXPECT_EQ(copy(3), 8);

        const UT_FunctorImpl1<int, int>* before = f.impl();
        UT_Functor1<int, int>& self = f;
        f = self; // itself: unchanged
        EXPECT_EQ(f.impl(), before);

        UT_Functor1<int, int> empty;
        copy = empty; // empties the destination
        EXPECT_TRUE(copy.isEmpty());
        EXPECT_EQ(Counted::live, 1);

        EXPECT_EQ(f.impl()->memoryUsage(false), 0);
        EXPECT_EQ(f.impl()->memoryUsage(true),
                  static_cast<int64_t>(sizeof(UT_FunctorHandler1<int, int, Counted>)));
    }
    EXPECT_EQ(Counted::live, 0);
}

TEST(UT_Functor, TwoArgumentHandlers)
{
    Adder adder;
    const UT_Functor2<int, int, int> member(&adder, &Adder::add);
    const UT_Functor2<int, int, int> function(multiply);
    const UT_Functor2<int, int, int> lambda([&adder](int a, int b) { return adder.base - a - b; });
    adder.base = 20; // the member handler and the lambda see the object, not a copy
    EXPECT_EQ(member(1, 2), 23);
    EXPECT_EQ(function(3, 4), 12);
    EXPECT_EQ(lambda(1, 2), 17);
    UT_Functor2<int, int, int> copy = member;
    EXPECT_EQ(copy(0, 0), 20);
    copy = function;
    EXPECT_EQ(copy(5, 5), 25);
}

TEST(UT_Functor, CloneOutlivesItsSource)
{
    // A job body captures its operands by reference; a clone copies the references, so it
    // still works on the same operands after the handler it came from is gone.
    int scale = 2, offset = 1;
    auto* original = new UT_Functor1<int, int>([&scale, &offset](int x) { return scale * x + offset; });
    const std::unique_ptr<UT_FunctorImpl1<int, int>> clone(original->impl()->clone());
    delete original;
    scale = 10;
    EXPECT_EQ(clone->invoke(3), 31);
    EXPECT_EQ(clone->memoryUsage(false), 0);

    // Only callables of the functor's signature make handlers.
    static_assert(std::is_constructible_v<UT_Functor1<int, int>, int (*)(int)>);
    static_assert(!std::is_constructible_v<UT_Functor1<int, int>, int>);
    static_assert(!std::is_constructible_v<UT_Functor2<int, int, int>, int (*)(int)>);
}
