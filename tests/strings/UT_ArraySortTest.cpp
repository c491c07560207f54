// Tests of the array's searching, sorting and set operations: the documented cases, and the
// sort, the set operations and the heap against the standard algorithms on random arrays.

#include <UT/UT_Array.h>
#include <UT/UT_StringHolder.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <random>
#include <vector>

namespace
{
// Gives -1, 0 or 1 from two comparisons. Subtracting would overflow for operands such as INT_MIN
// and 1, and the sort test below feeds values from the whole int range.
int byValue(const int* a, const int* b)
{
    return (*a > *b) - (*a < *b);
}

UT_Array<int> make(std::initializer_list<int> values)
{
    UT_Array<int> a;
    for (int v : values)
        a.append(v);
    return a;
}

// Copies the elements into a vector, which gtest can compare with a literal list and print on
// failure.
std::vector<int> values(const UT_Array<int>& a)
{
    return std::vector<int>(a.begin(), a.end());
}

TEST(UT_ArraySort, LinearSearches)
{
    UT_Array<int> a = make({4, 7, 4, 9});
    EXPECT_EQ(a.find(4), 0);
    // The second argument is the index to start from: from 1 the next 4 is at index 2, from 3
    // there is none left, and starting at the size, 4, is a plain miss.
    EXPECT_EQ(a.find(4, 1), 2);
    EXPECT_EQ(a.find(4, 3), -1);
    EXPECT_EQ(a.find(4, 4), -1);
    EXPECT_EQ(a.find(5), -1);

    // A miss of findMatch is the size, not -1.
    auto greater = [](const int* e, int v) { return *e > v; };
    EXPECT_EQ(a.findMatch(greater, 5), 1);
    EXPECT_EQ(a.findMatch(greater, 100), 4);

    // With true an equal element is looked for first, and the 7 at index 1 is answered without
    // appending. With false the search is skipped and a second 7 lands at index 4. 8 is absent, so
    // it is appended at 5 even with true.
    EXPECT_EQ(a.appendIfNew(7, true), 1);
    EXPECT_EQ(a.size(), 4);
    EXPECT_EQ(a.appendIfNew(7, false), 4);
    EXPECT_EQ(a.appendIfNew(8, true), 5);
    // Only the 4 at index 0 goes; the other one moves down from index 2 to 1.
    EXPECT_EQ(a.removeFirstEqual(4), 0);
    EXPECT_EQ(values(a), (std::vector<int>{7, 4, 9, 7, 8}));
    EXPECT_EQ(a.removeFirstEqual(42), -1);

    UT_Array<int> b = make({4, 7});
    EXPECT_TRUE(b.equalsBy(b, byValue));
    EXPECT_TRUE(b.equalsBy(make({4, 7}), byValue));
    EXPECT_FALSE(b.equalsBy(make({4, 8}), byValue));
    EXPECT_FALSE(b.equalsBy(make({4}), byValue));

    // Only neighbours are compared: one 1 and one 3 are dropped, while the 1 after the 2 stays
    // because it starts a new run.
    UT_Array<int> runs = make({1, 1, 2, 1, 3, 3});
    EXPECT_EQ(runs.removeAdjacentDuplicates(), 2);
    EXPECT_EQ(values(runs), (std::vector<int>{1, 2, 1, 3}));
}

TEST(UT_ArraySort, RemoveAdjacentDuplicatesReleasesStrings)
{
    UT_Array<UT_StringHolder> names;
    const UT_StringHolder a("a");
    for (const char* t : {"a", "a", "b", "a"})
        names.append(t[0] == 'a' ? a : UT_StringHolder(t));
    EXPECT_EQ(names.removeAdjacentDuplicates(), 1);
    ASSERT_EQ(names.size(), 3);
    EXPECT_EQ(names[0], "a");
    EXPECT_EQ(names[1], "b");
    EXPECT_EQ(names[2], "a");
    EXPECT_EQ(a.rep()->refCount(), 3); // the removed copy was released
}

TEST(UT_ArraySort, SortedSearchAndInsertion)
{
    UT_Array<int> a = make({1, 5, 9});
    // An equal element is already there, so its index is answered and nothing is inserted.
    // insertSorted does insert, and its answer of 1 puts the new 5 ahead of the old one.
    EXPECT_EQ(a.insertSortedUnique(5, byValue), 1);
    EXPECT_EQ(a.size(), 3);
    EXPECT_EQ(a.insertSorted(5, byValue), 1);
    EXPECT_EQ(values(a), (std::vector<int>{1, 5, 5, 9}));
    EXPECT_EQ(a.insertSortedUnique(0, byValue), 0);
    // After the 0 went in front the array has five elements, so 10 belongs at index 5, the end.
    EXPECT_EQ(a.insertSortedUnique(10, byValue), 5);
    EXPECT_EQ(values(a), (std::vector<int>{0, 1, 5, 5, 9, 10}));

    // findSorted gives the first of equal elements; searchSorted any of them.
    UT_Array<int> b = make({1, 5, 5, 5, 9});
    EXPECT_EQ(b.findSorted(5, byValue), 1);
    EXPECT_EQ(b.findSorted(4, byValue), -1);
    EXPECT_EQ(b.findSorted(10, byValue), -1);
    EXPECT_EQ(UT_Array<int>().findSorted(4, byValue), -1);
    const int64_t any = b.searchSorted(5, byValue);
    // The equal elements fill indexes 1 to 3. Which of them is hit depends on how the search
    // halves the range, so the test must not pin one.
    EXPECT_TRUE(any >= 1 && any <= 3);
    EXPECT_EQ(b.searchSorted(4, byValue), -1);
    EXPECT_EQ(UT_Array<int>().searchSorted(4, byValue), -1);

    // The key type may differ from the element type: search by a field.
    struct Entry
    {
        int key;
        char tag;
    };
    UT_Array<Entry> entries;
    for (int k : {2, 4, 6})
        entries.append({k, char('a' + k)});
    // findSorted calls the comparison with the element first and the key second; searchSorted
    // below passes the key first. With different types the lambda's parameters have to follow that
    // order to compile.
    EXPECT_EQ(entries.findSorted(4, [](const Entry* e, const int* k) { return byValue(&e->key, k); }),
              1);
    EXPECT_EQ(entries.searchSorted(6, [](const int* k, const Entry* e) { return byValue(k, &e->key); }),
              2);
}

TEST(UT_ArraySort, SortMatchesStdSort)
{
    // A fixed seed repeats the same arrays on every run, so a failure can be reproduced.
    std::mt19937 random(12345);
    // Sizes around the insertion-run bound, and values with many repeats and extremes: the
    // comparison is the sign of the order, never a difference.
    for (int n : {0, 1, 2, 3, 15, 16, 17, 33, 100, 1000, 20000})
    {
        for (int range : {3, 1000, INT_MAX})
        {
            UT_Array<int> a;
            std::vector<int> expected;
            // A range of 3 draws from 0 to 3 and gives long runs of equal values. INT_MAX draws
            // from INT_MIN upwards, where the difference of two values can overflow.
            std::uniform_int_distribution<int> pick(range == INT_MAX ? INT_MIN : 0, range);
            for (int i = 0; i < n; ++i)
            {
                const int v = pick(random);
                a.append(v);
                expected.push_back(v);
            }
            a.sort(byValue);
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(values(a), expected) << n << " " << range;
        }
    }

    // Already sorted, reversed and organ-pipe inputs.
    for (int shape = 0; shape < 3; ++shape)
    {
        UT_Array<int> a;
        std::vector<int> expected;
        for (int i = 0; i < 5000; ++i)
        {
            // Shape 0 rises from 0, shape 1 falls from 5000 to 1, and shape 2 rises to 2500 and
            // falls back to 1, so nearly every value occurs twice.
            const int v = shape == 0 ? i : shape == 1 ? 5000 - i : std::min(i, 5000 - i);
            a.append(v);
            expected.push_back(v);
        }
        a.sort(byValue);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(values(a), expected) << shape;
    }
}

TEST(UT_ArraySort, SortMovesStringsWithoutCopying)
{
    const char* words[] = {"pear", "apple", "fig", "kiwi", "plum", "date", "lime"};
    std::vector<UT_StringHolder> held;
    UT_Array<UT_StringHolder> a;
    for (int round = 0; round < 10; ++round)
    {
        for (const char* w : words)
        {
            // The round number makes all 70 strings distinct, and the vector keeps a second
            // reference to each so that its count can be read after the sort.
            held.emplace_back((w + std::to_string(round)).c_str());
            a.append(held.back());
        }
    }
    // An element duplicated over another during the sort would leave one count above 2 and another
    // below it, which the last loop would catch even where the order looks right.
    a.sort([](const UT_StringHolder* x, const UT_StringHolder* y) { return x->compare(*y); });
    for (int64_t i = 1; i < a.size(); ++i)
        EXPECT_LE(a[i - 1].compare(a[i]), 0);
    // Every representation is held by the vector and by exactly one element.
    for (const UT_StringHolder& h : held)
        EXPECT_EQ(h.rep()->refCount(), 2);
}

// Set operations on sorted runs with repeats, checked element for element against the
// standard algorithms: records compare by key only and carry which array they came from, so
// that the pairing of equivalent elements shows.
struct Tagged
{
    int key;
    int origin;
    // Compares the origin as well as the key. std::equal uses this operator, so a result with the
    // right keys taken from the wrong array still fails.
    bool operator==(const Tagged& o) const { return key == o.key && origin == o.origin; }
};

int byKey(const Tagged* a, const Tagged* b)
{
    return (a->key > b->key) - (a->key < b->key);
}

TEST(UT_ArraySort, SetOperationsMatchStdOnRandomArrays)
{
    std::mt19937 random(777);
    auto stdLess = [](const Tagged& a, const Tagged& b) { return a.key < b.key; };
    for (int round = 0; round < 300; ++round)
    {
        // Up to 12 elements over only 7 keys make repeats frequent, and a size of 0 covers empty
        // operands.
        std::uniform_int_distribution<int> size(0, 12), key(0, 6);
        std::vector<Tagged> x, y;
        for (int i = size(random); i > 0; --i)
            x.push_back({key(random), int(x.size())});
        for (int i = size(random); i > 0; --i)
            y.push_back({key(random), 100 + int(y.size())});
        std::stable_sort(x.begin(), x.end(), stdLess);
        std::stable_sort(y.begin(), y.end(), stdLess);
        UT_Array<Tagged> a(x.data(), x.data() + x.size());
        UT_Array<Tagged> b(y.data(), y.data() + y.size());

        // Runs one operation twice against the same expected result: into a separate destination,
        // then in place. A null destination tells the passed lambda to call the overload without
        // one.
        auto check = [&](auto setOperation, auto stdOperation, const char* name)
        {
            std::vector<Tagged> expected;
            stdOperation(x.begin(), x.end(), y.begin(), y.end(), std::back_inserter(expected),
                         stdLess);
            // Appended to a destination that already holds an element.
            UT_Array<Tagged> dest;
            dest.append({-1, -1});
            setOperation(a, &b, &dest);
            // The sizes must be settled first: the equal below has no end for its second range and
            // would read past a destination that is too short. The extra 1 is the element that was
            // there before.
            ASSERT_EQ(dest.size(), int64_t(expected.size()) + 1) << name << " round " << round;
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), dest.begin() + 1))
                << name << " round " << round;
            // In place.
            UT_Array<Tagged> inPlace(a);
            setOperation(inPlace, &b, nullptr);
            // Giving both ends makes a difference in length fail too.
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), inPlace.begin(), inPlace.end()))
                << name << " in place, round " << round;
        };
        // A function template such as std::set_union cannot be passed by name alone, so a generic
        // lambda wraps it. For a key held twice in x and three times in y, the union has both
        // records of x and then the last one of y.
        check(
            [](UT_Array<Tagged>& t, const UT_Array<Tagged>* o, UT_Array<Tagged>* d)
            { d ? t.uniteSorted(*o, *d, byKey) : t.uniteSorted(*o, byKey); },
            [](auto... args) { return std::set_union(args...); }, "unite");
        // Records come from the first array, as many as the smaller count: two against three gives
        // the two of x, with origins below 100.
        check(
            [](UT_Array<Tagged>& t, const UT_Array<Tagged>* o, UT_Array<Tagged>* d)
            { d ? t.intersectSorted(*o, *d, byKey) : t.intersectSorted(*o, byKey); },
            [](auto... args) { return std::set_intersection(args...); }, "intersect");
        // Each record of y cancels one of x with the same key, so three against one leaves the
        // last two of x.
        check(
            [](UT_Array<Tagged>& t, const UT_Array<Tagged>* o, UT_Array<Tagged>* d)
            { d ? t.subtractSorted(*o, *d, byKey) : t.subtractSorted(*o, byKey); },
            [](auto... args) { return std::set_difference(args...); }, "subtract");
        // Repeats count here as well: b is contained only if a has at least as many records for
        // each of its keys.
        EXPECT_EQ(a.containsSorted(b, byKey),
                  std::includes(x.begin(), x.end(), y.begin(), y.end(), stdLess))
            << "round " << round;
    }
}

TEST(UT_ArraySort, SetOperationExamples)
{
    UT_Array<int> a = make({1, 3, 5});
    a.uniteSorted(make({3, 4}), byValue);
    EXPECT_EQ(values(a), (std::vector<int>{1, 3, 4, 5}));
    UT_Array<int> ones = make({1, 1});
    // The larger count is kept, 2 against 1, so the union neither adds a third 1 nor folds the two
    // together.
    ones.uniteSorted(make({1}), byValue);
    EXPECT_EQ(values(ones), (std::vector<int>{1, 1}));

    UT_Array<int> b = make({1, 1, 2});
    // 1 occurs twice and once, 2 once and twice; the smaller count is one for both.
    b.intersectSorted(make({1, 2, 2}), byValue);
    EXPECT_EQ(values(b), (std::vector<int>{1, 2}));
    UT_Array<int> c = make({1, 1, 2});
    // A single 1 removes a single 1, not the whole run.
    c.subtractSorted(make({1}), byValue);
    EXPECT_EQ(values(c), (std::vector<int>{1, 2}));

    EXPECT_TRUE(make({1, 2, 3}).containsSorted(UT_Array<int>(), byValue));
    EXPECT_FALSE(make({1, 2, 3}).containsSorted(make({2, 4}), byValue));
    // The one 2 can be matched only once, so the second 2 is missing.
    EXPECT_FALSE(make({1, 2}).containsSorted(make({2, 2}), byValue));

    // A destination that is one of the ranges receives the whole result.
    UT_Array<int> self = make({1, 2});
    // The union {1, 2, 3} is appended after the old {1, 2}, so the destination may grow while it
    // is also being read as a source.
    self.uniteSorted(make({2, 3}), self, byValue);
    EXPECT_EQ(values(self), (std::vector<int>{1, 2, 1, 2, 3}));
}

TEST(UT_ArraySort, HeapAgreesWithStdHeap)
{
    UT_Array<int> heap;
    for (int v : {3, 9, 1, 7})
        heap.heapPush(v, byValue);
    std::vector<int> popped;
    // The element that byValue orders last comes out first, so the values are popped in falling
    // order.
    while (!heap.isEmpty())
        popped.push_back(heap.heapPop(byValue));
    EXPECT_EQ(popped, (std::vector<int>{9, 7, 3, 1}));

    std::mt19937 random(99);
    std::uniform_int_distribution<int> pick(-50, 50);
    UT_Array<int> ours;
    std::vector<int> theirs;
    for (int i = 0; i < 500; ++i)
    {
        const int v = pick(random);
        const int64_t at = ours.heapPush(v, byValue);
        // heapPush answers the index where the new value settled after moving up, not the end of
        // the array.
        EXPECT_EQ(ours[at], v);
        theirs.push_back(v);
        std::push_heap(theirs.begin(), theirs.end());
        // Pushing places elements exactly as push_heap does.
        ASSERT_EQ(values(ours), theirs) << "push " << i;
    }
    while (!theirs.empty())
    {
        std::pop_heap(theirs.begin(), theirs.end());
        // pop_heap moves the largest value to the back, where it must be read before pop_back
        // drops it.
        EXPECT_EQ(ours.heapPop(byValue), theirs.back());
        theirs.pop_back();
        std::vector<int> rest = values(ours);
        // After a pop only the heap property is required, not the same layout as the standard
        // heap, since several arrangements are valid.
        EXPECT_TRUE(std::is_heap(rest.begin(), rest.end()));
    }
}

TEST(UT_ArraySort, HeapOfStringsKeepsCounts)
{
    const UT_StringHolder b("b");
    UT_Array<UT_StringHolder> heap;
    auto order = [](const UT_StringHolder* x, const UT_StringHolder* y) { return x->compare(*y); };
    for (const char* t : {"c", "a", "d"})
        heap.heapPush(UT_StringHolder(t), order);
    // The heap stores its own reference, so the count of b is 2 until that element is popped.
    heap.heapPush(b, order);
    EXPECT_EQ(heap.heapPop(order), "d");
    EXPECT_EQ(heap.heapPop(order), "c");
    EXPECT_EQ(heap.heapPop(order), "b");
    // The popped holder was a temporary that ended with the statement above. A count still at 2
    // would mean the heap kept a reference in a slot it had given up.
    EXPECT_EQ(b.rep()->refCount(), 1);
    EXPECT_EQ(heap.heapPop(order), "a");
    EXPECT_TRUE(heap.isEmpty());
}
} // namespace
