#include <UT/UT_OpenStringMap.h>
#include <UT/UT_PrimeTable.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
using IntMap = UT_OpenStringMap<int>;

template <typename TABLE>
uint64_t homeOf(const TABLE& table, const UT_StringHandle& key)
{
    return uint64_t(key.hash()) % table.capacity();
}

template <typename TABLE>
int64_t slotOf(const TABLE& table, typename TABLE::const_iterator it)
{
    return it == table.end() ? -1 : int64_t(&*it - table.slots());
}

/// Checks the order and position invariants and the count word against the slots. With
/// placedAt, entries of one home slot must also stand in the order in which they were placed.
template <typename TABLE>
void expectInvariants(const TABLE& table,
                      const std::function<uint64_t(const std::string&)>& placedAt = {})
{
    const uint64_t capacity = table.capacity();
    if (!capacity)
    {
        ASSERT_EQ(table.size(), 0u);
        return;
    }
    std::vector<int64_t> home(capacity, -1); // -1 marks a free slot
    uint64_t live = 0;
    for (uint64_t i = 0; i < capacity; ++i)
        if (!table.slots()[i].key().isSentinel())
        {
            home[i] = int64_t(homeOf(table, table.slots()[i].key()));
            ++live;
        }
    ASSERT_EQ(live, table.size());

    auto occupied = [&](int64_t from, int64_t to) { // inclusive
        for (int64_t j = from; j <= to; ++j)
            if (home[j] < 0)
                return false;
        return true;
    };
    for (int64_t i = 0; i < int64_t(capacity); ++i)
    {
        if (home[i] < 0)
            continue;
        if (i > 0 && home[i - 1] >= 0)
        {
            ASSERT_LE(home[i - 1], home[i]) << "home order broken at slot " << i;
            if (placedAt && home[i - 1] == home[i])
            {
                ASSERT_LT(placedAt(table.slots()[i - 1].key().c_str()),
                          placedAt(table.slots()[i].key().c_str()))
                    << "entries of home " << home[i] << " out of placement order at slot " << i;
            }
        }
        if (i >= home[i])
        {
            ASSERT_TRUE(occupied(home[i], i)) << "gap between home and slot " << i;
        }
        else
        {
            ASSERT_TRUE(occupied(i, int64_t(capacity) - 1))
                << "slot " << i << " stands below its home " << home[i]
                << " without a full run to the end";
        }
    }
}

/// Texts whose home slot in a table of the capacity is the one asked for.
std::vector<std::string> keysWithHome(uint64_t capacity, uint64_t home, int count,
                                      const std::string& prefix = "k")
{
    std::vector<std::string> keys;
    for (int i = 0; int(keys.size()) < count; ++i)
    {
        std::string text = prefix + std::to_string(i);
        if (UT_StringHandle(text.c_str()).hash() % capacity == home)
            keys.push_back(text);
    }
    return keys;
}

TEST(UTprimeTable, Edges)
{
    struct Case
    {
        int64_t n, above, below;
    };
    const Case cases[] = {
        {-7, 5, 5},
        {0, 5, 5},
        {4, 5, 5},
        {5, 11, 5},
        {6, 11, 5},
        {11, 17, 5},
        {12, 17, 11},
        {89, 107, 71},
        {90, 107, 89},
        {1211322300766, 1211322300767, 1009435250623},
        {1211322300767, 1211322300767, 1009435250623},
        {2000000000000, 2000000000000, 2000000000000},
        {INT64_MAX, INT64_MAX, INT64_MAX},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(UTprimeAbove(c.n), c.above) << c.n;
        EXPECT_EQ(UTprimeBelow(c.n), c.below) << c.n;
    }
}

TEST(UTprimeTable, WalksTheWholeTable)
{
    // Stepping up from 0 visits the 137 primes in order; stepping down from each retraces them.
    int count = 1;
    int64_t p = UTprimeAbove(0);
    for (int64_t next = UTprimeAbove(p); next != p; p = next, next = UTprimeAbove(p))
    {
        ++count;
        EXPECT_GT(next, p);
        EXPECT_EQ(UTprimeBelow(next), p);
    }
    EXPECT_EQ(count, 137);
    EXPECT_EQ(p, 1211322300767);
}

TEST(UT_OpenStringMap, WithoutBlock)
{
    IntMap map;
    EXPECT_EQ(map.size(), 0u);
    EXPECT_EQ(map.capacity(), 0u);
    EXPECT_EQ(map.slots(), nullptr);
    EXPECT_TRUE(map.find("x") == map.end());
    EXPECT_TRUE(map.begin() == map.end());
    EXPECT_FALSE(map.erase("x"));
    map.clear();
    map.rehash(0);
    EXPECT_EQ(map.capacity(), 0u);
}

TEST(UT_OpenStringMap, CapacitiesOfCollidingInsertions)
{
    // Each new key is chosen so that its home slot is taken when it arrives.
    IntMap map;
    std::vector<uint64_t> capacities;
    int next = 0;
    while (map.size() < 600)
    {
        std::string text;
        do
            text = "c" + std::to_string(next++);
        while (map.capacity() &&
               map.slots()[homeOf(map, UT_StringHandle(text.c_str()))].key().isSentinel());
        ASSERT_TRUE(map.insert(UT_StringHolder(text.c_str()), 1).second);
        if (capacities.empty() || capacities.back() != map.capacity())
            capacities.push_back(map.capacity());
    }
    EXPECT_EQ(capacities, (std::vector<uint64_t>{1, 5, 11, 23, 47, 107, 239, 521, 1103, 2333}));
}

TEST(UT_OpenStringMap, FreeHomeSlotsFillTheBlock)
{
    IntMap map;
    map.insert(UT_StringHolder("a"), 0);
    map.insert(UT_StringHolder("b"), 0);
    ASSERT_EQ(map.capacity(), 5u);
    // Fill every free slot with a key whose home it is: no growth.
    for (uint64_t h = 0; h < 5; ++h)
    {
        if (!map.slots()[h].key().isSentinel())
            continue;
        const std::string text = keysWithHome(5, h, 1, "f")[0];
        map.insert(UT_StringHolder(text.c_str()), int(h));
        EXPECT_EQ(slotOf(map, map.find(text.c_str())), int64_t(h));
    }
    EXPECT_EQ(map.size(), 5u);
    EXPECT_EQ(map.capacity(), 5u);
    expectInvariants(map);

    // Present keys never grow it; the next absent key does.
    EXPECT_FALSE(map.insert(UT_StringHolder("a"), 9).second);
    EXPECT_EQ(map.capacity(), 5u);
    map["z"] = 1;
    EXPECT_EQ(map.capacity(), 17u); // 13 slots needed for 6 entries
    EXPECT_EQ(map.size(), 6u);
    expectInvariants(map);
}

TEST(UT_OpenStringMap, DisplacementAtTheEndOfTheBlockAndItsRepair)
{
    IntMap map;
    map.rehash(11);
    ASSERT_EQ(map.capacity(), 11u);
    const std::vector<std::string> last = keysWithHome(11, 10, 2, "x");
    const std::string below = keysWithHome(11, 9, 1, "y")[0];

    map.insert(UT_StringHolder(below.c_str()), 9);
    map.insert(UT_StringHolder(last[0].c_str()), 10);
    // A second key of the last home slot takes the last slot; the run below moves down.
    map.insert(UT_StringHolder(last[1].c_str()), 11);
    EXPECT_EQ(slotOf(map, map.find(below.c_str())), 8);
    EXPECT_EQ(slotOf(map, map.find(last[0].c_str())), 9); // found on the way down
    EXPECT_EQ(slotOf(map, map.find(last[1].c_str())), 10);
    EXPECT_EQ(map.find(last[0].c_str())->value(), 10);
    expectInvariants(map);

    // Erasing the slot above the displaced entry moves it up into the hole.
    auto next = map.erase(map.find(last[0].c_str()));
    EXPECT_EQ(slotOf(map, next), 10);
    EXPECT_EQ(slotOf(map, map.find(below.c_str())), 9);
    EXPECT_EQ(slotOf(map, map.find(last[1].c_str())), 10);
    EXPECT_TRUE(map.slots()[8].key().isSentinel());
    EXPECT_TRUE(map.find(last[0].c_str()) == map.end());
    expectInvariants(map);
}

TEST(UT_OpenStringMap, EqualHashesAndTheEmptyKey)
{
    // h = h * 37 + c: 'A' * 37 + 'a' == 'B' * 37 + '<'.
    ASSERT_EQ(UT_StringHandle("Aa").hash(), UT_StringHandle("B<").hash());
    IntMap map;
    map.insert(UT_StringHolder("Aa"), 1);
    map.insert(UT_StringHolder("B<"), 2);
    map.insert(UT_StringHolder(""), 3); // the null key is an ordinary key
    EXPECT_EQ(map.size(), 3u);
    EXPECT_EQ(map.find("Aa")->value(), 1);
    EXPECT_EQ(map.find("B<")->value(), 2);
    EXPECT_EQ(map.find("")->value(), 3);
    EXPECT_EQ(map.find(UT_StringHandle())->value(), 3);
    EXPECT_TRUE(map.find("Ab") == map.end());
    EXPECT_TRUE(map.find(UT_StringHandle::sentinel()) == map.end()); // never a key
    EXPECT_FALSE(map.insert(UT_StringHolder("B<"), 7).second);
    EXPECT_EQ(map["B<"], 2);
    EXPECT_EQ(map["new"], 0);
    EXPECT_EQ(map.size(), 4u);
}

TEST(UT_OpenStringMap, KeysShareAndRelease)
{
    UT_StringHolder key("shared key");
    {
        IntMap map;
        map.insert(key, 1);
        EXPECT_EQ(key.rep()->refCount(), 2);
        EXPECT_EQ(map.find("shared key")->key().rep(), key.rep());
        map.insert(key, 2); // present: no second reference
        EXPECT_EQ(key.rep()->refCount(), 2);
        map.erase("shared key");
        EXPECT_EQ(key.rep()->refCount(), 1);
        map.insert(key, 3);
        map.clear();
        EXPECT_EQ(key.rep()->refCount(), 1);
        EXPECT_EQ(map.capacity(), 1u); // clear keeps the block
        map.insert(key, 4);
        IntMap copy(map);
        EXPECT_EQ(key.rep()->refCount(), 3);
        EXPECT_EQ(copy.find("shared key")->value(), 4);
    }
    EXPECT_EQ(key.rep()->refCount(), 1);

    // Borrowed text becomes an owned copy.
    char text[] = "borrowed";
    IntMap map;
    map[UT_StringHandle(text)] = 5;
    UT_OpenStringSet set;
    set.insert(text);
    text[0] = 'X';
    EXPECT_EQ(map.find("borrowed")->value(), 5);
    EXPECT_TRUE(set.find("borrowed") != set.end());
    EXPECT_TRUE(set.find("Xorrowed") == set.end());
    EXPECT_NE(set.find("borrowed")->key().rep(), nullptr);
}

TEST(UT_OpenStringMap, CopyIntoStorageTheTableDoesNotOwn)
{
    IntMap source;
    for (int i = 0; i < 12; ++i)
        source.insert(UT_StringHolder(("c" + std::to_string(i)).c_str()), i);
    const UT_StringHolder probe("c3");
    const int32_t before = source.find(probe)->key().rep()->refCount();
    // The storage is a block the table must never free (here, part of a larger one). Under
    // ASan a free of it, or a read after its end, is reported.
    std::vector<unsigned char> storage(IntMap::blockBytes(source.capacity()) + 64);
    {
        IntMap copy;
        copy.copyInto(storage.data(), source);
        EXPECT_EQ(copy.size(), 12u);
        EXPECT_EQ(copy.capacity(), source.capacity());
        EXPECT_EQ(copy.find("c7")->value(), 7);
        EXPECT_EQ(source.find(probe)->key().rep()->refCount(), before + 1);
        expectInvariants(copy);
        copy.erase("c7");
        EXPECT_EQ(copy.size(), 11u);
        copy.clear();
        EXPECT_EQ(copy.size(), 0u);
        EXPECT_EQ(source.find(probe)->key().rep()->refCount(), before);
        copy.insert(probe, 33);
        EXPECT_EQ(copy.size(), 1u);
        EXPECT_EQ(copy.capacity(), source.capacity());
        // Growing leaves the storage for a block of the table's own.
        for (int i = 0; i < 40; ++i)
            copy.insert(UT_StringHolder(("g" + std::to_string(i)).c_str()), i);
        EXPECT_EQ(copy.size(), 41u);
        EXPECT_EQ(copy.find(probe)->value(), 33);
        expectInvariants(copy);
    }
    {
        // Destroyed while still in the storage: the keys are released, the storage kept.
        IntMap copy;
        copy.copyInto(storage.data(), source);
        IntMap moved(std::move(copy));
        EXPECT_EQ(moved.find("c11")->value(), 11);
    }
    EXPECT_EQ(source.find(probe)->key().rep()->refCount(), before);
    IntMap none;
    IntMap empty;
    none.copyInto(storage.data(), empty);
    EXPECT_EQ(none.capacity(), 0u);
}

TEST(UT_OpenStringMap, OwnedValuesAreDestroyedWithTheirSlots)
{
    // One machine word that counts its own destruction.
    struct Owned
    {
        int* deaths = nullptr;
        Owned() = default;
        explicit Owned(int* d) : deaths(d) {}
        Owned(Owned&& o) noexcept : deaths(std::exchange(o.deaths, nullptr)) {}
        Owned& operator=(Owned&& o) noexcept
        {
            std::swap(deaths, o.deaths);
            return *this;
        }
        ~Owned()
        {
            if (deaths)
                ++*deaths;
        }
    };
    int deaths = 0;
    {
        UT_OpenStringMap<Owned> map;
        for (int i = 0; i < 40; ++i)
            map.insert(UT_StringHolder(std::to_string(i).c_str()), Owned(&deaths));
        EXPECT_EQ(deaths, 0); // growth moves values without destroying them
        map.insert(UT_StringHolder("7"), Owned(&deaths));
        EXPECT_EQ(deaths, 1); // the offered value of a present key
        map.erase("8");
        EXPECT_EQ(deaths, 2);
        map.rehash(200);
        EXPECT_EQ(deaths, 2);
    }
    EXPECT_EQ(deaths, 41);
}

TEST(UT_OpenStringMap, Rehash)
{
    IntMap map;
    for (int i = 0; i < 20; ++i)
        map.insert(UT_StringHolder(("r" + std::to_string(i)).c_str()), i);
    const uint64_t capacity = map.capacity();
    std::vector<std::string> order;
    for (auto& entry : map)
        order.push_back(entry.key().c_str());

    map.rehash(capacity); // nothing happens
    std::vector<std::string> again;
    for (auto& entry : map)
        again.push_back(entry.key().c_str());
    EXPECT_EQ(again, order);

    map.rehash(3); // fewer slots than entries: the entry count
    EXPECT_EQ(map.capacity(), 20u);
    expectInvariants(map);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(map.find(("r" + std::to_string(i)).c_str())->value(), i);

    map.reserve(30); // 61 slots needed: the prime above max(61, 40)
    EXPECT_EQ(map.capacity(), 71u);
    map.reserve(10);
    EXPECT_EQ(map.capacity(), 71u);
    expectInvariants(map);

    map.rehash(0);
    EXPECT_EQ(map.capacity(), 0u);
    EXPECT_EQ(map.size(), 0u);
    EXPECT_EQ(map.slots(), nullptr);
}

/// When each entry was placed: a new key is placed last, and a rehash (growth too) places every
/// entry again in the old slot order.
class PlacementOrder
{
public:
    /// Call before an operation that may place entries.
    void before(const IntMap& map)
    {
        myOrder.clear();
        for (auto& entry : map)
            myOrder.push_back(entry.key().c_str());
        myCapacity = map.capacity();
    }

    /// Call after it: rehashed tells an explicit rehash, added a key that was placed.
    void after(const IntMap& map, bool rehashed, const std::string* added = nullptr)
    {
        if (rehashed || map.capacity() != myCapacity)
            for (const std::string& key : myOrder)
                myStamp[key] = myClock++;
        if (added)
            myStamp[*added] = myClock++;
    }

    uint64_t operator()(const std::string& key) const { return myStamp.at(key); }

private:
    std::unordered_map<std::string, uint64_t> myStamp;
    std::vector<std::string> myOrder;
    uint64_t myCapacity = 0;
    uint64_t myClock = 0;
};

/// Erases the entries that pick chooses while iterating; each entry must be visited once.
void eraseWhileIterating(IntMap& map, std::unordered_map<std::string, int>& model,
                         const std::function<bool(const std::string&)>& pick)
{
    std::multiset<std::string> visited;
    for (auto it = map.begin(); it != map.end();)
    {
        const std::string key = it->key().c_str();
        visited.insert(key);
        if (pick(key))
        {
            model.erase(key);
            it = map.erase(it);
        }
        else
            ++it;
    }
    std::multiset<std::string> want;
    for (auto& [key, value] : model)
        want.insert(key);
    for (const std::string& key : visited)
        if (!model.count(key))
            want.insert(key);
    ASSERT_EQ(visited, want);
}

TEST(UT_OpenStringMap, RandomOperationsAgainstUnorderedMap)
{
    // Small key pools keep clusters long and the blocks small, so that runs often reach the end
    // of the block and full blocks occur; the large pool drives growth.
    for (int pool : {6, 12, 40, 400})
    {
        // The large pool costs the most per step and needs fewer runs to reach its cases.
        const unsigned seeds = pool < 400 ? 6 : 2;
        for (unsigned seed = 1; seed <= seeds; ++seed)
        {
            SCOPED_TRACE("pool " + std::to_string(pool) + " seed " + std::to_string(seed));
            std::mt19937 rng(seed * 7919 + unsigned(pool));
            IntMap map;
            std::unordered_map<std::string, int> model;
            PlacementOrder placed;
            for (int step = 0; step < 2000; ++step)
            {
                const std::string key = "key" + std::to_string(rng() % unsigned(pool));
                const int op = int(rng() % 100);
                placed.before(map);
                if (op < 55)
                {
                    const int value = int(rng());
                    const bool added = model.emplace(key, value).second;
                    auto [it, inserted] = map.insert(UT_StringHolder(key.c_str()), value);
                    ASSERT_EQ(inserted, added);
                    ASSERT_EQ(it->value(), model[key]);
                    placed.after(map, false, added ? &key : nullptr);
                }
                else if (op < 90)
                {
                    ASSERT_EQ(map.erase(key.c_str()), model.erase(key) == 1);
                }
                else if (op < 96)
                {
                    eraseWhileIterating(map, model,
                                        [&](const std::string&) { return rng() % 3 == 0; });
                }
                else if (op < 98)
                {
                    const uint64_t slots = rng() % (2 * model.size() + 3);
                    const bool rebuilds = slots != map.capacity();
                    map.rehash(slots);
                    if (slots == 0) // releases every entry
                        model.clear();
                    placed.after(map, rebuilds);
                }
                else
                {
                    const bool added = !model.count(key);
                    map[key.c_str()] += 1;
                    model[key] += 1;
                    placed.after(map, false, added ? &key : nullptr);
                }
                ASSERT_NO_FATAL_FAILURE(expectInvariants(map, placed));
                ASSERT_EQ(map.size(), model.size());
                for (auto& [k, v] : model)
                {
                    auto it = map.find(k.c_str());
                    ASSERT_TRUE(it != map.end()) << k;
                    ASSERT_EQ(it->value(), v);
                }
                const std::string absent = "absent" + std::to_string(rng() % 8);
                ASSERT_TRUE(map.find(absent.c_str()) == map.end());
            }
            // Erasing everything while iterating ends empty with the capacity unchanged.
            const uint64_t capacity = map.capacity();
            eraseWhileIterating(map, model, [](const std::string&) { return true; });
            EXPECT_EQ(map.size(), 0u);
            EXPECT_EQ(map.capacity(), capacity);
        }
    }
}

TEST(UT_OpenStringSet, RandomOperationsKeepTheInvariants)
{
    std::mt19937 rng(5);
    UT_OpenStringSet set;
    std::set<std::string> model;
    for (int step = 0; step < 4000; ++step)
    {
        const std::string key = "s" + std::to_string(rng() % 50);
        if (rng() % 2)
            ASSERT_EQ(set.insert(key.c_str()).second, model.insert(key).second);
        else
            ASSERT_EQ(set.erase(key.c_str()), model.erase(key) == 1);
        ASSERT_NO_FATAL_FAILURE(expectInvariants(set));
    }
    std::set<std::string> keys;
    for (auto& slot : set)
        keys.insert(slot.key().c_str());
    EXPECT_EQ(keys, model);
}
} // namespace
