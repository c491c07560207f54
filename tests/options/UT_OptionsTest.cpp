// The option dictionary: its table of names, life cycle, change notification, the two
// iteration orders, names without an entry, memory accounting, hash and comparison, and the
// conversions of its fetchers.
#include <UT/UT_Options.h>
#include <UT/UT_PrimeTable.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace
{
UT_OptionEntryPtr real(double x)
{
    return UT_OptionEntryPtr(new UT_OptionEntryImpl<double, UT_OPTION_FLOAT>(x));
}

/// A dictionary that records its change notifications ("*" for a null name).
class WatchedOptions : public UT_Options
{
public:
    using UT_Options::operator=;
    using UT_Options::setNotificationsEnabled;

    void optionChanged(const char* name) override { calls.push_back(name ? name : "*"); }

    std::vector<std::string> calls;
};

std::string textOf(const UT_StringHolder& s)
{
    return std::string(s.c_str() ? s.c_str() : "", size_t(s.length()));
}

uint64_t homeOf(const UT_Options& opts, const UT_StringHolder& key)
{
    return uint64_t(key.hash()) % opts.table().capacity();
}

/// Texts whose home slot in a table of the capacity is the one asked for.
std::vector<std::string> namesWithHome(uint64_t capacity, uint64_t home, int count,
                                       const char* prefix)
{
    std::vector<std::string> names;
    for (int i = 0; int(names.size()) < count; ++i)
    {
        std::string text = prefix + std::to_string(i);
        if (UT_StringHandle(text.c_str()).hash() % capacity == home)
            names.push_back(text);
    }
    return names;
}

int64_t slotOf(const UT_Options& opts, const char* name)
{
    const auto it = opts.table().find(name);
    return it == opts.table().end() ? -1 : int64_t(&*it - opts.table().slots());
}

/// The table's invariants: no wrap, homes never decrease inside a run, a key at or right of
/// its home with the slots between occupied (left of it only in the run that reaches the last
/// slot), a capacity of 1 or a prime of the table, never below the count.
void expectTableInvariants(const UT_Options& opts)
{
    const UT_Options::Table& table = opts.table();
    const int64_t capacity = int64_t(table.capacity());
    if (capacity == 0)
    {
        ASSERT_EQ(table.size(), 0u);
        return;
    }
    ASSERT_TRUE(capacity == 1 || UTprimeAbove(capacity - 1) == capacity) << capacity;
    ASSERT_GE(capacity, int64_t(table.size()));
    std::vector<int64_t> home(size_t(capacity), -1);
    uint64_t live = 0;
    for (int64_t i = 0; i < capacity; ++i)
        if (!table.slots()[i].key().isSentinel())
        {
            home[size_t(i)] = int64_t(homeOf(opts, table.slots()[i].key()));
            ++live;
        }
    ASSERT_EQ(live, table.size());
    auto occupied = [&](int64_t from, int64_t to)
    {
        for (int64_t j = from; j <= to; ++j)
            if (home[size_t(j)] < 0)
                return false;
        return true;
    };
    for (int64_t i = 0; i < capacity; ++i)
    {
        const int64_t h = home[size_t(i)];
        if (h < 0)
            continue;
        if (i > 0 && home[size_t(i - 1)] >= 0)
        {
            ASSERT_LE(home[size_t(i - 1)], h) << "homes decrease at slot " << i;
        }
        if (i >= h)
        {
            ASSERT_TRUE(occupied(h, i)) << "gap between home and slot " << i;
        }
        else
        {
            ASSERT_TRUE(occupied(i, capacity - 1)) << "slot " << i << " left of its home";
        }
    }
}
} // namespace

TEST(UT_Options, RandomSetsAndRemovalsAgainstStdMap)
{
    std::mt19937 random(53);
    std::vector<std::string> pool;
    for (int i = 0; i < 300; ++i)
        pool.push_back(i % 37 == 0 ? std::string() : "opt" + std::to_string(i * 7919 % 1009));
    UT_Options opts;
    std::map<std::string, int64_t> expected;
    for (int step = 0; step < 4000; ++step)
    {
        const std::string& name = pool[random() % pool.size()];
        const int op = int(random() % 10);
        if (op < 6)
        {
            const int64_t value = int64_t(random());
            opts.setInt64(name.c_str(), value);
            expected[name] = value;
        }
        else
        {
            opts.removeEntry(name.c_str());
            expected.erase(name);
        }
        ASSERT_NO_FATAL_FAILURE(expectTableInvariants(opts)) << "step " << step;
        ASSERT_EQ(opts.entryCount(), int64_t(expected.size()));
        if (step % 97 == 0)
        {
            for (const auto& [key, value] : expected)
            {
                int64_t got = -1;
                ASSERT_TRUE(opts.fetchInt64(key.c_str(), got)) << key;
                ASSERT_EQ(got, value) << key;
            }
            int64_t visited = 0;
            for (const auto& option : opts)
            {
                ++visited;
                ASSERT_EQ(expected.count(textOf(option.name())), 1u);
            }
            ASSERT_EQ(visited, opts.entryCount());
        }
    }
}

TEST(UT_Options, BucketGrowthAndPlacement)
{
    // Each new name is chosen so that its home slot is occupied when it arrives: 1, 5, 11, 23.
    UT_Options opts;
    std::vector<uint64_t> capacities;
    int next = 0;
    while (opts.entryCount() < 6)
    {
        std::string name;
        do
            name = "g" + std::to_string(next++);
        while (opts.table().capacity() &&
               opts.table().slots()[homeOf(opts, UT_StringHolder(name.c_str()))].key().isSentinel());
        opts.setInt64(name.c_str(), 1);
        if (capacities.empty() || capacities.back() != opts.table().capacity())
            capacities.push_back(opts.table().capacity());
    }
    EXPECT_EQ(capacities, (std::vector<uint64_t>{1, 5, 11, 23}));

    // A third name whose home slot is free takes it without growth, though 2n + 3 > 5.
    UT_Options small;
    small.setInt64("a", 0).setInt64("b", 0);
    ASSERT_EQ(small.table().capacity(), 5u);
    for (uint64_t h = 0; h < 5; ++h)
        if (small.table().slots()[h].key().isSentinel())
        {
            small.setInt64(namesWithHome(5, h, 1, "free")[0].c_str(), 2);
            break;
        }
    EXPECT_EQ(small.entryCount(), 3);
    EXPECT_EQ(small.table().capacity(), 5u);

    // With 5 buckets and no other entry, two names of home 4: the second takes slot 4 and moves
    // the first to slot 3, where a search that runs right off the end still finds it; erasing
    // the second moves the first back.
    UT_Options five;
    five.setInt64("a", 0).setInt64("b", 1);
    five.removeEntry("a");
    five.removeEntry("b");
    ASSERT_EQ(five.table().capacity(), 5u);
    const std::vector<std::string> four = namesWithHome(5, 4, 2, "f");
    five.setInt64(four[0].c_str(), 40);
    EXPECT_EQ(slotOf(five, four[0].c_str()), 4);
    five.setInt64(four[1].c_str(), 41);
    ASSERT_EQ(five.table().capacity(), 5u);
    EXPECT_EQ(slotOf(five, four[0].c_str()), 3);
    EXPECT_EQ(slotOf(five, four[1].c_str()), 4);
    int64_t value = 0;
    EXPECT_TRUE(five.fetchInt64(four[0].c_str(), value));
    EXPECT_EQ(value, 40);
    five.removeEntry(four[1].c_str());
    EXPECT_EQ(slotOf(five, four[0].c_str()), 4);
    expectTableInvariants(five);

    // The empty name is an ordinary key, never taken for a free slot; erasing the last entry
    // keeps the bucket count.
    UT_Options empty;
    empty.setInt64(UT_StringHolder(), 7);
    EXPECT_TRUE(empty.fetchInt64("", value));
    EXPECT_EQ(value, 7);
    EXPECT_EQ(empty.entryCount(), 1);
    empty.removeEntry("");
    EXPECT_EQ(empty.entryCount(), 0);
    EXPECT_EQ(empty.table().capacity(), 1u);
}

TEST(UT_Options, LifeCycleAndNotifications)
{
    WatchedOptions opts;
    EXPECT_EQ(opts.entryCount(), 0);
    EXPECT_EQ(opts.table().slots(), nullptr);
    EXPECT_EQ(opts.getMemoryUsage(false), 0);

    opts.setInt64("a", 1).setBool("b", true);
    opts.removeEntry("missing");
    opts.removeEntry("a");
    EXPECT_EQ(opts.calls, (std::vector<std::string>{"a", "b", "a"}));

    // Off, the setters and removal say nothing; assignment always says "*" once, the flag
    // stays as it was, and assigning to itself says nothing.
    opts.calls.clear();
    opts.setNotificationsEnabled(false);
    opts.setInt64("c", 3);
    opts.removeEntry("c");
    EXPECT_TRUE(opts.calls.empty());
    opts = static_cast<const UT_Options&>(opts);
    EXPECT_TRUE(opts.calls.empty());
    opts = UT_Options();
    EXPECT_EQ(opts.calls, (std::vector<std::string>{"*"}));
    opts.setInt64("d", 4);
    EXPECT_EQ(opts.calls.size(), 1u);
    opts.setNotificationsEnabled(true);

    // Clear keeps the block and the bucket count, and says nothing.
    opts.calls.clear();
    const uint64_t buckets = opts.table().capacity();
    opts.clear();
    EXPECT_EQ(opts.entryCount(), 0);
    EXPECT_EQ(opts.table().capacity(), buckets);
    EXPECT_NE(opts.table().slots(), nullptr);
    EXPECT_TRUE(opts.calls.empty());

    // A copy keeps its own buckets: its slot order may differ, its contents do not.
    UT_Options source;
    for (int i = 0; i < 20; ++i)
        source.setInt64(("n" + std::to_string(i)).c_str(), i);
    WatchedOptions copy;
    copy.setInt64("old", 0);
    copy = source;
    EXPECT_EQ(copy.calls, (std::vector<std::string>{"old", "*"}));
    EXPECT_EQ(copy.entryCount(), 20);
    EXPECT_FALSE(copy.hasEntry("old"));
    EXPECT_TRUE(copy.isEqual(source, 0.0));
    UT_Options constructed(source);
    EXPECT_TRUE(constructed.isEqual(source, 0.0));
}

TEST(UT_Options, SortedViewOrdersNamesByUnsignedBytes)
{
    UT_Options opts;
    opts.setInt64("b", 1).setInt64("\xC3" "a", 2).setInt64("a", 3).setInt64("ab", 4);
    opts.setString("Z", "z");
    std::vector<std::string> names;
    std::vector<UT_OptionType> types;
    for (ut_OptionsSortedIterator it(opts.begin()); !it.atEnd(); ++it)
    {
        names.push_back(textOf(it.name()));
        types.push_back(it.type());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Z", "a", "ab", "b", "\xC3" "a"}));
    EXPECT_EQ(types.front(), UT_OPTION_STRING);
    EXPECT_EQ(types.back(), UT_OPTION_INT);

    const UT_Options none;
    EXPECT_TRUE(ut_OptionsSortedIterator(none.begin()).atEnd());
    EXPECT_TRUE(none.begin() == none.end());
}

TEST(UT_Options, NamesWithoutAnEntryCountAsMissing)
{
    WatchedOptions opts;
    opts.setInt64("kept", 5);
    opts.setEntry("hollow", nullptr);
    opts.setInt64("gone", 1);
    opts.setEntry("gone", nullptr);
    EXPECT_EQ(opts.calls, (std::vector<std::string>{"kept", "hollow", "gone", "gone"}));
    EXPECT_TRUE(opts.hasEntry("hollow"));
    EXPECT_EQ(opts.entryCount(), 1);
    EXPECT_EQ(opts.getEntry("hollow"), nullptr);
    EXPECT_EQ(opts.getType("hollow"), UT_OPTION_INVALID);
    int64_t value = -1;
    EXPECT_FALSE(opts.fetchInt64("hollow", value));
    EXPECT_EQ(value, -1);

    // Neither order visits them; copies, hashes, comparisons and accounting pass them by.
    int visited = 0;
    for (const auto& option : opts)
    {
        ++visited;
        EXPECT_EQ(textOf(option.name()), "kept");
    }
    EXPECT_EQ(visited, 1);
    ut_OptionsSortedIterator sorted(opts.begin());
    EXPECT_EQ(sorted.size(), 1);
    UT_Options plain;
    plain.setInt64("kept", 5);
    EXPECT_TRUE(opts.isEqual(plain, 0.0));
    EXPECT_TRUE(plain.isEqual(opts, 0.0));
    EXPECT_EQ(opts.hash(), plain.hash());
    UT_Options copy(opts);
    EXPECT_EQ(copy.entryCount(), 1);
    EXPECT_FALSE(copy.hasEntry("hollow"));
    EXPECT_EQ(opts.getMemoryUsage(false) - int64_t(opts.table().capacity() * sizeof(UT_Options::Table::Slot)),
              opts.getEntry("kept")->getMemoryUsage(true));

    // Filling the name again, or removing it, keeps the count right.
    opts.setInt64("hollow", 2);
    EXPECT_EQ(opts.entryCount(), 2);
    opts.removeEntry("gone");
    EXPECT_EQ(opts.entryCount(), 2);
    EXPECT_FALSE(opts.hasEntry("gone"));
    opts.setEntry("hollow", nullptr);
    opts.clear();
    EXPECT_EQ(opts.entryCount(), 0);
    opts.setInt64("x", 1);
    EXPECT_EQ(opts.entryCount(), 1);
}

TEST(UT_Options, MemoryUsageCountsWhatEntriesHold)
{
    UT_Options opts;
    const int64_t base = int64_t(sizeof(UT_Options));
    EXPECT_EQ(opts.getMemoryUsage(true), base);

    UT_ValArray<int64_t> ints;
    for (int64_t i = 0; i < 3; ++i)
        ints.append(i);
    ints.changeCapacity(3);
    UT_OptionInt64Array entry(ints);
    EXPECT_EQ(entry.getMemoryUsage(false), 3 * 8);
    EXPECT_EQ(entry.getMemoryUsage(true), int64_t(sizeof(entry)) + 3 * 8);
    // The clone has the template instance's class, yet reports the same storage.
    UT_OptionEntryPtr clone;
    entry.clone(clone);
    EXPECT_EQ(clone->getMemoryUsage(true), entry.getMemoryUsage(true));

    opts.setEntry("ints", UT_OptionEntryPtr(new UT_OptionInt64Array(ints)));
    opts.setString("text", "a string long enough to own its characters");
    UT_Options inner;
    inner.setInt64("depth", 1);
    opts.setEntry("dict", UT_OptionEntryPtr(new UT_OptionDict(UT_OptionsHolder(inner))));
    int64_t expected = base + int64_t(opts.table().capacity() * sizeof(UT_Options::Table::Slot));
    for (const auto& option : opts)
        expected += option.entry()->getMemoryUsage(true);
    EXPECT_EQ(opts.getMemoryUsage(true), expected);
    EXPECT_GT(opts.getEntry("text")->getMemoryUsage(false), 42);
    EXPECT_EQ(opts.getEntry("dict")->getMemoryUsage(false), inner.getMemoryUsage(true));

    // A copy reports what its source reports.
    UT_Options copy;
    copy = opts;
    EXPECT_EQ(copy.getMemoryUsage(true) - int64_t(copy.table().capacity() * sizeof(UT_Options::Table::Slot)),
              opts.getMemoryUsage(true) - int64_t(opts.table().capacity() * sizeof(UT_Options::Table::Slot)));
}

TEST(UT_Options, HashAndComparisonIgnoreOrder)
{
    UT_Options forward, backward;
    const char* names[] = {"alpha", "beta", "gamma", "delta", "", "epsilon"};
    for (int i = 0; i < 6; ++i)
        forward.setEntry(names[i], real(i * 0.5));
    for (int i = 5; i >= 0; --i)
        backward.setEntry(names[i], real(i * 0.5));
    EXPECT_EQ(forward.hash(), backward.hash());
    EXPECT_TRUE(forward.isEqual(backward, 0.0));

    backward.setEntry("beta", real(0.5 + 1e-9));
    EXPECT_FALSE(forward.isEqual(backward, 0.0));
    EXPECT_TRUE(forward.isEqual(backward, 1e-6));
    backward.removeEntry("beta");
    backward.setEntry("other", real(0.5));
    EXPECT_FALSE(forward.isEqual(backward, 1.0));
    EXPECT_NE(forward.hash(), backward.hash());
    backward.removeEntry("other");
    EXPECT_FALSE(forward.isEqual(backward, 1.0)); // counts differ
    EXPECT_FALSE(backward.isEqual(forward, 1.0));

    // W32 of the count, then W32(name hash ^ entry hash) for each entry.
    UT_Options one;
    one.setBool("a", true);
    const uint32_t nameHash = UT_StringHolder("a").hash();
    EXPECT_EQ(one.hash(), UT_ElementHash::mix32(1) ^
                              UT_ElementHash::mix32(nameHash ^ one.getEntry("a")->hash()));
    EXPECT_EQ(UT_Options().hash(), UT_ElementHash::mix32(0));
}

TEST(UT_Options, FetchConversions)
{
    UT_Options opts;
    opts.setInt64("int", 1LL << 40).setBool("yes", true).setBool("no", false);
    opts.setString("text", "random").setString("empty", UT_StringHolder());
    opts.setInt64("zero", 0);
    EXPECT_EQ(opts.entryCount(), 6);

    const struct
    {
        const char* name;
        bool int64Ok;
        int64_t int64Value;
        bool boolOk;
        bool boolValue;
        bool stringOk;
    } cases[] = {
        {"int", true, 1LL << 40, true, true, false},
        {"zero", true, 0, true, false, false},
        {"yes", true, 1, true, true, false},
        {"no", true, 0, true, false, false},
        {"text", false, 0, true, true, true},
        {"empty", false, 0, true, false, true},
        {"missing", false, 0, false, false, false},
    };
    for (const auto& c : cases)
    {
        int64_t i = -7;
        EXPECT_EQ(opts.fetchInt64(c.name, i), c.int64Ok) << c.name;
        EXPECT_EQ(i, c.int64Ok ? c.int64Value : -7) << c.name << ": left as it was on failure";
        bool b = true;
        EXPECT_EQ(opts.fetchBool(c.name, b), c.boolOk) << c.name;
        if (c.boolOk)
        {
            EXPECT_EQ(b, c.boolValue) << c.name;
        }
        UT_StringHolder s("kept");
        EXPECT_EQ(opts.fetchString(c.name, s), c.stringOk) << c.name;
        if (!c.stringOk)
        {
            EXPECT_STREQ(s.c_str(), "kept");
        }
        EXPECT_EQ(opts.hasEntry(c.name), c.boolOk) << c.name;
    }

    // fetchInt keeps the low 32 bits; a store replaces the entry whatever its type.
    int32_t low = 0;
    opts.setInt64("wide", 0x1FFFFFFFE);
    EXPECT_TRUE(opts.fetchInt("wide", low));
    EXPECT_EQ(low, -2);
    opts.setString("int", "now text");
    EXPECT_EQ(opts.getType("int"), UT_OPTION_STRING);
    UT_StringHolder text;
    EXPECT_TRUE(opts.fetchString("int", text));
    EXPECT_STREQ(text.c_str(), "now text");
    EXPECT_EQ(opts.entryCount(), 7);
    EXPECT_EQ(opts.getType("missing"), UT_OPTION_INVALID);
}
