/*
 * Checks a hash map that owns its heap values, counts the uses of each key and, if asked to, gives
 * each key a small reusable id. Values offered to the map are counted by their constructor and
 * destructor, so a lost or doubly destroyed one shows up when the fixture tears down. The
 * single-threaded tests follow ids through adding, removing, compacting, sorting, rekeying and
 * copying. The last test runs the same calls from many threads, in phases parted by joins, so that
 * exact totals can be checked between phases.
 */
#include <UT/UT_IndexedHashMap.h>
#include <UT/UT_StringHolder.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
/// The stand-in value type: a number, ordered by it, that counts the live instances.
struct Payload
{
    // Atomic because the threaded test creates and destroys payloads on sixteen threads at once.
    static inline std::atomic<int> live{0};
    int64_t number;

    explicit Payload(int64_t n) : number(n) { ++live; }
    // A copy would lower the count on destruction without having raised it, so copying is ruled
    // out.
    Payload(const Payload&) = delete;
    ~Payload() { --live; }
    bool operator<(const Payload& other) const { return number < other.number; }
};

/// A policy that makes a payload from the key's length.
struct MakesPayload
{
    template <typename KEY, typename VALUE>
    static VALUE* create(const KEY& key)
    {
        // The number depends on the key alone: "name0" gives 5 and "name22" gives 6. A value made
        // here can thus be told from one that a test passed in.
        return new VALUE(key.length());
    }
};

using NameMap = UT_IndexedHashMapT<UT_StringHolder, Payload, ut_IndexedHashMapDeferNullAlloc>;
using MadeMap = UT_IndexedHashMapT<UT_StringHolder, Payload, MakesPayload>;

UT_StringHolder name(int i)
{
    return UT_StringHolder(("name" + std::to_string(i)).c_str());
}

class UT_IndexedHashMapTest : public ::testing::Test
{
protected:
    // The counter is static and outlives each test, so a failed test must not pass its remainder
    // on to the next.
    void SetUp() override { Payload::live = 0; }
    // Runs after the test body has returned and its local maps are destroyed, so anything but 0 is
    // a payload destroyed too seldom or too often.
    void TearDown() override { EXPECT_EQ(Payload::live, 0) << "payloads leaked or lost"; }
};

TEST_F(UT_IndexedHashMapTest, AddingAKeyTwiceCountsItsUses)
{
    NameMap map(true);
    auto* first = new Payload(1);
    // An id that is never handed out, which proves that add() wrote the result.
    int id = -7;
    EXPECT_EQ(map.add(UT_StringHolder("red"), first, &id), first);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(map.add(UT_StringHolder("red"), new Payload(2), &id), first);
    EXPECT_EQ(Payload::live, 1);                              // the second offer was destroyed
    // Offering the value that the entry already holds must count a use without destroying it, or
    // the map would keep a dangling pointer.
    EXPECT_EQ(map.add(UT_StringHolder("red"), first), first); // its own value stays
    EXPECT_EQ(id, 0);
    EXPECT_EQ(map.size(), 1);
    EXPECT_EQ(map.useCount(0), 3);
    EXPECT_EQ(map.find(UT_StringHolder("red")), first);

    // Three uses were counted, so two removes only lower the count to 1 and the third takes the
    // entry out. The fourth finds no key and also returns false, so false does not tell "still in
    // use" from "not there".
    EXPECT_FALSE(map.remove(UT_StringHolder("red")));
    EXPECT_FALSE(map.remove(UT_StringHolder("red")));
    EXPECT_TRUE(map.remove(UT_StringHolder("red")));
    EXPECT_FALSE(map.remove(UT_StringHolder("red")));
    EXPECT_EQ(map.size(), 0);
    EXPECT_EQ(Payload::live, 0);
}

TEST_F(UT_IndexedHashMapTest, IdsAreHandedOutInOrderAndReusedOldestFirst)
{
    NameMap map(true);
    for (int i = 0; i < 3; ++i)
    {
        int id = -1;
        map.add(name(i), new Payload(i), &id);
        EXPECT_EQ(id, i);
    }
    EXPECT_TRUE(map.remove(name(1)));
    int id = -1;
    map.add(name(3), nullptr, &id);
    EXPECT_EQ(id, 1);
    // Counts the id slots, free ones included: it was 3 before the remove and is still 3 after id
    // 1 was reused.
    EXPECT_EQ(map.idCount(), 3);
    EXPECT_EQ(*map.keyById(1), name(3));

    // Freed in the order 2, 0, and handed out again in that order rather than smallest first. With
    // both taken, the next add has to open slot 3.
    EXPECT_TRUE(map.removeById(2));
    EXPECT_TRUE(map.removeById(0));
    map.add(name(4), nullptr, &id);
    EXPECT_EQ(id, 2);
    map.add(name(5), nullptr, &id);
    EXPECT_EQ(id, 0);
    map.add(name(6), nullptr, &id);
    EXPECT_EQ(id, 3);
    EXPECT_EQ(map.idCount(), 4);
}

TEST_F(UT_IndexedHashMapTest, NullValuesAndMapsWithoutIds)
{
    NameMap map(false);
    int id = 5;
    EXPECT_EQ(map.add(name(0), nullptr, &id), nullptr); // the policy creates nothing
    EXPECT_EQ(id, -1);
    map.add(name(1), new Payload(1), &id);
    EXPECT_EQ(id, -1);
    id = 5;
    // A null result does not mean that the key is absent: this entry exists and holds a null
    // value.
    EXPECT_EQ(map.find(name(0), id), nullptr);
    EXPECT_EQ(id, -1); // found: the entry's id
    EXPECT_EQ(map.idCount(), 0);
    EXPECT_EQ(map.valueById(0), nullptr);
    EXPECT_EQ(map.keyById(0), nullptr);
    EXPECT_EQ(map.rekey(0, name(9)), -1);

    UT_Array<int> ids;
    UT_Array<Payload*> values;
    EXPECT_EQ(map.collectIdsAndValues(ids, values), 2);
    EXPECT_EQ(ids.size(), 2);
    EXPECT_EQ(ids[0], -1);
    EXPECT_EQ(ids[1], -1);
    // True only if exactly one of the two values is null, so the check accepts the entries in
    // either order.
    EXPECT_EQ(values[0] == nullptr, values[1] != nullptr);
    UT_Array<int> fewIds;
    UT_Array<Payload*> few;
    EXPECT_EQ(map.collectIdsAndValues(fewIds, few, 1), 1);
    EXPECT_EQ(fewIds.size(), 1);
    EXPECT_EQ(map.collectIdsAndValues(fewIds, few, -3), 0);
}

TEST_F(UT_IndexedHashMapTest, BadIds)
{
    NameMap map(true);
    for (int i = 0; i < 3; ++i)
        map.add(name(i), new Payload(i));
    map.remove(name(1));
    // One id below the range, one freed, one just past the end and one far past it; all must fail
    // alike.
    for (int bad : {-1, 1, 3, 1000})
    {
        EXPECT_EQ(map.valueById(bad), nullptr) << bad;
        EXPECT_EQ(map.keyById(bad), nullptr) << bad;
        EXPECT_EQ(map.useCount(bad), 0) << bad;
        EXPECT_EQ(map.adjustUseCount(bad, 1), nullptr) << bad;
        EXPECT_FALSE(map.removeById(bad)) << bad;
        EXPECT_EQ(map.rekey(bad, name(7)), -1) << bad;
    }
    EXPECT_EQ(map.valueById(2)->number, 2);
}

TEST_F(UT_IndexedHashMapTest, UseCountAdjustments)
{
    NameMap map(true);
    Payload* value = map.add(name(0), new Payload(0));
    EXPECT_EQ(map.adjustUseCount(0, 2), value);
    EXPECT_EQ(map.useCount(0), 3);
    EXPECT_EQ(map.adjustUseCount(0, -5), value); // -2: only exactly 0 removes
    // -2 + 2 reaches 0, so the entry goes and its value is destroyed. The null result means that
    // the pointer held by the caller is no longer valid.
    EXPECT_EQ(map.adjustUseCount(0, 2), nullptr);
    EXPECT_EQ(map.size(), 0);
    EXPECT_EQ(map.valueById(0), nullptr);
}

TEST_F(UT_IndexedHashMapTest, CompactIds)
{
    NameMap map(true);
    for (int i = 0; i < 4; ++i)
        map.add(name(i), new Payload(i));
    UT_Array<int64_t> remap;
    // Without free ids there is nothing to move, which is reported as false with the remap left
    // empty.
    EXPECT_FALSE(map.compactIds(remap));
    EXPECT_EQ(remap.size(), 0);

    map.removeById(0);
    map.removeById(2);
    ASSERT_TRUE(map.compactIds(remap));
    ASSERT_EQ(remap.size(), 4);
    // Indexed by old id: freed ids 0 and 2 map to -1, while 1 becomes 0 and 3 becomes 1, so the
    // survivors keep their order.
    EXPECT_EQ(std::vector<int64_t>(remap.begin(), remap.end()),
              (std::vector<int64_t>{-1, 0, -1, 1}));
    EXPECT_EQ(map.idCount(), 2);
    EXPECT_EQ(*map.keyById(0), name(1));
    EXPECT_EQ(*map.keyById(1), name(3));
    int id = -1;
    map.find(name(3), id);
    // The id kept with the key must move along with the slot, or lookups by key and by id would
    // disagree.
    EXPECT_EQ(id, 1);
    map.add(name(9), nullptr, &id); // the free queue was emptied
    EXPECT_EQ(id, 2);
}

TEST_F(UT_IndexedHashMapTest, SortByValue)
{
    NameMap map(true);
    const int64_t numbers[] = {30, 10, 20};
    for (int i = 0; i < 3; ++i)
        map.add(name(i), new Payload(numbers[i]));
    map.add(name(3), nullptr); // a null value sorts first
    ASSERT_TRUE(map.sortByValue());
    EXPECT_EQ(map.valueById(0), nullptr);
    EXPECT_EQ(*map.keyById(0), name(3));
    EXPECT_EQ(map.valueById(1)->number, 10);
    EXPECT_EQ(map.valueById(2)->number, 20);
    EXPECT_EQ(map.valueById(3)->number, 30);
    int id = -1;
    // Sorting renumbers the entries: name0 holds 30, the largest value, and moves from id 0 to id
    // 3.
    map.find(name(0), id);
    EXPECT_EQ(id, 3);

    map.remove(name(1));
    // Removing name1 left a free id, and with such a gap the sort is refused and the ids stay as
    // they are.
    EXPECT_FALSE(map.sortByValue());
    EXPECT_EQ(map.valueById(3)->number, 30);
}

TEST_F(UT_IndexedHashMapTest, Rekey)
{
    NameMap map(true);
    for (int i = 0; i < 3; ++i)
        map.add(name(i), new Payload(i));
    map.add(name(0), nullptr); // name0 used twice
    // A new key keeps the id and the count.
    EXPECT_EQ(map.rekey(0, name(5), new Payload(50)), 0);
    EXPECT_EQ(map.find(name(0)), nullptr);
    EXPECT_EQ(map.valueById(0)->number, 50);
    EXPECT_EQ(map.useCount(0), 2);
    EXPECT_EQ(*map.keyById(0), name(5));
    // Onto a present key: the entries merge and the id goes free.
    EXPECT_EQ(map.rekey(0, name(2), new Payload(99)), 2);
    // The two uses of the moved entry are added to the one already at id 2. That entry keeps its
    // own value, so both 50 and the offered 99 must be destroyed, which the teardown check covers.
    EXPECT_EQ(map.useCount(2), 3);
    EXPECT_EQ(map.valueById(2)->number, 2);
    EXPECT_EQ(map.valueById(0), nullptr);
    EXPECT_EQ(map.size(), 2);
    int id = -1;
    map.add(name(7), nullptr, &id);
    EXPECT_EQ(id, 0);
}

TEST_F(UT_IndexedHashMapTest, ValueByIndexSkipsFreeIds)
{
    NameMap map(true);
    for (int i = 0; i < 4; ++i)
        map.add(name(i), new Payload(i));
    int id = -1;
    EXPECT_EQ(map.valueByIndex(5, &id), nullptr); // dense: id n, even out of range
    EXPECT_EQ(id, 5);
    map.removeById(0);
    map.removeById(1);
    id = -1;
    // With ids 0 and 1 free, an index counts only the used ids, so index 0 is id 2 and index 1 is
    // id 3.
    EXPECT_EQ(map.valueByIndex(0, &id)->number, 2);
    EXPECT_EQ(id, 2);
    EXPECT_EQ(map.valueByIndex(1, &id)->number, 3);
    id = -1;
    EXPECT_EQ(map.valueByIndex(2, &id), nullptr);
    EXPECT_EQ(id, -1);

    UT_Array<int> ids;
    UT_Array<Payload*> values;
    EXPECT_EQ(map.collectIdsAndValues(ids, values), 2);
    EXPECT_EQ(std::vector<int>(ids.begin(), ids.end()), (std::vector<int>{2, 3}));
    UT_Array<int> oneId;
    UT_Array<Payload*> one;
    EXPECT_EQ(map.collectIdsAndValues(oneId, one, 1), 1);
    EXPECT_EQ(one[0]->number, 2);
    UT_Array<Payload*> all;
    EXPECT_EQ(map.collectValues(all), 2);
}

TEST_F(UT_IndexedHashMapTest, CopyFromTakesKeysIdsCountsAndFreeIds)
{
    MadeMap source(true);
    for (int i = 0; i < 5; ++i)
        source.add(name(i * 11), new Payload(100 + i));
    source.add(name(22), nullptr);
    // Freed as 3 and then 1, out of numeric order, so that the copy can be seen to keep the
    // queue's order.
    source.removeById(3);
    source.removeById(1);

    MadeMap copy(false);
    copy.add(name(1)); // replaced
    copy.copyFrom(source);
    EXPECT_TRUE(copy.keepsIds());
    EXPECT_EQ(copy.size(), 3);
    EXPECT_EQ(copy.idCount(), 5);
    EXPECT_EQ(copy.find(name(1)), nullptr);
    for (int id : {0, 2, 4})
    {
        EXPECT_EQ(*copy.keyById(id), *source.keyById(id));
        EXPECT_EQ(copy.useCount(id), source.useCount(id));
        // The value comes from the policy (the key's length), not from the source.
        EXPECT_EQ(copy.valueById(id)->number, copy.keyById(id)->length());
    }
    EXPECT_EQ(copy.useCount(2), 2);
    int id = -1;
    copy.add(name(77), nullptr, &id);
    EXPECT_EQ(id, 3); // the free ids in the source's order
    copy.add(name(78), nullptr, &id);
    EXPECT_EQ(id, 1);
    // Copying a map onto itself must not clear it first: the three copied entries and the two
    // added since are still there.
    copy.copyFrom(copy);
    EXPECT_EQ(copy.size(), 5);

    MadeMap withoutIds(false);
    withoutIds.add(name(0));
    copy.copyFrom(withoutIds); // nothing to copy without ids
    EXPECT_EQ(copy.size(), 0);
    EXPECT_FALSE(copy.keepsIds());
}

TEST_F(UT_IndexedHashMapTest, ClearAndMemoryUsage)
{
    NameMap map(true);
    const int64_t empty = map.getMemoryUsage(true);
    for (int i = 0; i < 1000; ++i)
        map.add(name(i), new Payload(i));
    for (int i = 0; i < 10; ++i)
        map.removeById(i);
    const int64_t full = map.getMemoryUsage(true);
    EXPECT_GT(full, empty + 1000 * int64_t(sizeof(ut_IndexedHashEntry)));
    EXPECT_EQ(map.getMemoryUsage(false), map.getTableMemoryUsage(false) +
                                             map.getIdTableMemoryUsage(false) +
                                             map.getFreeIdsMemoryUsage(false));
    // Ten removed ids wait in the queue, each costing one int.
    EXPECT_EQ(map.getFreeIdsMemoryUsage(false), 10 * int64_t(sizeof(int)));
    map.clear();
    EXPECT_EQ(map.size(), 0);
    EXPECT_EQ(map.idCount(), 0);
    EXPECT_EQ(map.getFreeIdsMemoryUsage(false), 0);
    int id = -1;
    map.add(name(5), nullptr, &id);
    EXPECT_EQ(id, 0);
}

TEST_F(UT_IndexedHashMapTest, SixteenThreadsAddFindAndRemoveAtOnce)
{
    constexpr int theThreads = 16;
    constexpr int theKeys = 600;
    constexpr int theRounds = 3;
    std::vector<UT_StringHolder> keys;
    for (int k = 0; k < theKeys; ++k)
        keys.push_back(name(k));

    NameMap map(true);
    std::atomic<int> wrong{0};
    auto adder = [&](int t)
    {
        for (int round = 0; round < theRounds; ++round)
        {
            for (int i = 0; i < theKeys; ++i)
            {
                // 7 shares no factor with 600, so i * 7 visits every key once per round, and t *
                // 131 shifts each thread's start.
                const int k = (i * 7 + t * 131) % theKeys; // every thread in its own order
                int id = -1;
                Payload* value = map.add(keys[size_t(k)], new Payload(k), &id);
                // Reading through the pointer and the id is valid here because nothing is removed
                // until all the adders have been joined.
                if (!value || value->number != k || id < 0 || map.valueById(id) != value ||
                    *map.keyById(id) != keys[size_t(k)])
                    ++wrong;
                // Whatever another thread has added, a find of it is whole.
                const int other = (k * 13 + 5) % theKeys;
                int otherId = -1;
                const Payload* found = map.find(keys[size_t(other)], otherId);
                if (found && (found->number != other || otherId < 0))
                    ++wrong;
            }
        }
    };
    // Meanwhile a reader walks the ids published so far: each has its slot written.
    std::atomic<bool> adding{true};
    std::thread reader(
        [&]
        {
            while (adding)
            {
                const int count = map.idCount();
                for (int id = 0; id < count; ++id)
                    if (!map.keyById(id) || !map.valueByIndex(id))
                        ++wrong;
            }
        });
    std::vector<std::thread> threads;
    for (int t = 0; t < theThreads; ++t)
        threads.emplace_back(adder, t);
    for (std::thread& t : threads)
        t.join();
    threads.clear();
    // Has to come before the join, since the reader loops until it sees this flag.
    adding = false;
    reader.join();
    EXPECT_EQ(wrong, 0);
    ASSERT_EQ(map.size(), theKeys);
    ASSERT_EQ(map.idCount(), theKeys); // no id handed out twice
    std::set<int> ids;
    for (int k = 0; k < theKeys; ++k)
    {
        int id = -1;
        ASSERT_NE(map.find(keys[size_t(k)], id), nullptr);
        ids.insert(id);
        // 16 threads times 3 rounds make 48 uses per key, whichever thread's payload was kept.
        EXPECT_EQ(map.useCount(id), theThreads * theRounds);
    }
    EXPECT_EQ(int(ids.size()), theKeys);
    // Of the 28800 payloads offered, one per key survives.
    EXPECT_EQ(Payload::live, theKeys);

    // Every use is taken back at once; exactly one remove per key reports the removal.
    std::atomic<int> removed{0};
    auto remover = [&](int t)
    {
        for (int round = 0; round < theRounds; ++round)
            for (int i = 0; i < theKeys; ++i)
                removed += map.remove(keys[size_t((i * 11 + t * 17) % theKeys)]);
    };
    for (int t = 0; t < theThreads; ++t)
        threads.emplace_back(remover, t);
    for (std::thread& t : threads)
        t.join();
    threads.clear();
    EXPECT_EQ(removed, theKeys);
    EXPECT_EQ(map.size(), 0);
    EXPECT_EQ(map.getFreeIdsMemoryUsage(false), theKeys * int64_t(sizeof(int)));

    // New keys from all threads take the freed ids, each once.
    std::vector<std::vector<int>> taken(theThreads);
    for (int t = 0; t < theThreads; ++t)
        threads.emplace_back(
            [&, t]
            {
                // Stepping by the thread count gives each thread its own keys: thread 0 takes 0,
                // 16, 32 and so on.
                for (int k = t; k < theKeys; k += theThreads)
                {
                    int id = -1;
                    map.add(name(theKeys + k), nullptr, &id);
                    // No lock is needed: the outer vector already has its full size and each
                    // thread appends only to its own list.
                    taken[size_t(t)].push_back(id);
                }
            });
    for (std::thread& t : threads)
        t.join();
    std::set<int> reused;
    for (const std::vector<int>& list : taken)
        reused.insert(list.begin(), list.end());
    // 600 distinct ids with smallest 0 and largest 599 can only be each old id once, so no id was
    // given to two threads and no new slot was opened.
    EXPECT_EQ(int(reused.size()), theKeys);
    EXPECT_EQ(*reused.begin(), 0);
    EXPECT_EQ(*reused.rbegin(), theKeys - 1);
    EXPECT_EQ(map.idCount(), theKeys);
}
} // namespace
