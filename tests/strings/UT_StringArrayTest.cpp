// Tests of the string array and natural-order comparison: the documented orderings and joins,
// natural order against GNU sort -V on a fixture list, byte order on bytes above 127, and
// sorted search and insertion on random arrays.

#include <UT/UT_BinaryEncoding.h>
#include <UT/UT_IStream.h>
#include <UT/UT_MutableString.h>
#include <UT/UT_StringArray.h>
#include <UT/UT_TextBuffer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace
{
UT_StringArray make(std::initializer_list<const char*> texts)
{
    UT_StringArray a;
    for (const char* t : texts)
        a.append(UT_StringHolder(t));
    return a;
}

std::vector<std::string> texts(const UT_StringArray& a)
{
    std::vector<std::string> out;
    for (const UT_StringHolder& h : a)
        out.emplace_back(h.c_str(), static_cast<size_t>(h.length()));
    return out;
}

int sign(int v)
{
    return (v > 0) - (v < 0);
}

TEST(UT_StringArray, NaturalComparison)
{
    struct Case
    {
        const char* a;
        const char* b;
        bool caseSensitive;
        bool allowNegative;
        int expected;
    };
    const Case cases[] = {
        {"file9", "file10", true, false, -1},
        {"file10", "file10", true, false, 0},
        {"a01", "a1", true, false, -1},       // equal by value: the tie '0' - '1'
        {"a1", "a01", true, false, 1},
        {"a1b", "a01c", true, false, -1},     // the later difference wins over the tie
        {"1a", "ab", true, false, -1},        // a number never equals a non-number
        {"x-5", "x-3", true, true, -1},
        {"x-5", "x-3", true, false, 1},       // '5' against '3' after the common "x-"
        {"-5", "5", true, true, -1},
        {"+5", "+3", true, true, 1},          // '+' never starts a number
        {"File2", "file9", true, false, -1},  // 'F' before 'f'
        {"File2", "file9", false, false, -1},
        {"abc", "ABC", false, false, 1},      // equal apart from case: the tie 'a' - 'A'
        {"ab", "abc", true, false, -1},
        {"", "", true, false, 0},
        {"", "a", true, false, -1},
        {"a", "", true, false, 1},
        // Runs beyond int64 clamp to the same value and then walk digit by digit.
        {"n99999999999999999999", "n99999999999999999998", true, false, 1},
        {"n9223372036854775807", "n99999999999999999999", true, false, -1},
        {"v123456789012345678", "v123456789012345679", true, false, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sign(UTcompareNatural(c.a, c.b, c.caseSensitive, c.allowNegative)), c.expected)
            << c.a << " vs " << c.b;

    EXPECT_EQ(UTcompareNatural(nullptr, nullptr, true, false), 0);
    EXPECT_LT(UTcompareNatural(nullptr, "a", true, false), 0);
    EXPECT_GT(UTcompareNatural("a", nullptr, true, false), 0);

    // Character sets: members of firstChars before everything else, of lastChars after,
    // two members by their places in the set.
    EXPECT_LT(UTcompareNaturalDotsFirst(".hidden", "alpha", true), 0);
    EXPECT_LT(UTcompareNatural("a_b", "a0", true, false, "_", nullptr), 0);
    EXPECT_GT(UTcompareNatural("a-b", "a_b", true, false, "_-", nullptr), 0);
    EXPECT_GT(UTcompareNatural("a~", "az", true, false, nullptr, "~"), 0);
    EXPECT_LT(UTcompareNatural("az", "a~", true, false, nullptr, "~"), 0);

    const char* names[] = {"b10", ".x", "B2", "b9", "a"};
    std::qsort(names, 5, sizeof(names[0]), UTqsortCompareNaturalNoCase);
    EXPECT_EQ(std::vector<std::string>(names, names + 5),
              (std::vector<std::string>{".x", "a", "B2", "b9", "b10"}));
    std::qsort(names, 5, sizeof(names[0]), UTqsortCompareNatural);
    EXPECT_EQ(std::vector<std::string>(names, names + 5),
              (std::vector<std::string>{".x", "B2", "a", "b9", "b10"}));
}

TEST(UT_StringArray, SortInFourOrders)
{
    UT_StringArray a = make({"file10", "File2", "file9"});
    a.sort(true, true);
    EXPECT_EQ(texts(a), (std::vector<std::string>{"File2", "file9", "file10"}));
    a.sort(true, false);
    EXPECT_EQ(texts(a), (std::vector<std::string>{"File2", "file10", "file9"}));
    a.sort(false, false);
    EXPECT_EQ(texts(a), (std::vector<std::string>{"file9", "file10", "File2"}));

    UT_StringArray b = make({"a2", "a10"});
    b.sort(false, true);
    EXPECT_EQ(texts(b), (std::vector<std::string>{"a10", "a2"}));

    // Byte order takes bytes as unsigned: 0xE9 after 'z'; the natural order compares signed
    // bytes, so there it comes first. Null elements read as "" and sort first.
    UT_StringArray c = make({"z", "\xE9t\xE9", "a"});
    c.append(UT_StringHolder());
    c.sort(true, false);
    EXPECT_EQ(texts(c), (std::vector<std::string>{"", "a", "z", "\xE9t\xE9"}));
    c.sort(true, true);
    EXPECT_EQ(texts(c), (std::vector<std::string>{"", "\xE9t\xE9", "a", "z"}));
}

TEST(UT_StringArray, OrderStopsAtNulAndAtTheLength)
{
    // Borrowed slices of one text: each element ends at its length, not at a NUL of the text.
    const char text[] = "abcab\0x";
    UT_StringArray a;
    a.append(UT_StringHolder(UT_StringHandle(text, 3)));     // "abc" borrowed into a copy
    UT_StringHandle ab(text + 3, 2);                          // "ab", followed by a NUL
    UT_StringHandle abNul(text + 3, 4);                       // "ab\0x": reads as "ab"
    UT_StringHandle a1(text, 1);                              // "a", followed by 'b'
    EXPECT_EQ(a.insertSorted(ab, true, false), 0);
    EXPECT_EQ(a.insertSorted(a1, true, false), 0);
    EXPECT_EQ(texts(a), (std::vector<std::string>{"a", "ab", "abc"}));
    EXPECT_EQ(a.findSorted(abNul, true, false), 1);
    EXPECT_EQ(a.findSorted(abNul, true, true), 1);
    EXPECT_EQ(a.findSorted(UT_StringHandle(text, 2), true, true), 1);
    EXPECT_EQ(a.findSorted("abd", true, false), -1);
    EXPECT_EQ(UT_StringArray().findSorted("a", true, false), -1);
}

TEST(UT_StringArray, SortsRandomBytesAsTheirTextsUpToANul)
{
    // Bytes that matter to the orders (NUL, '0'..'9', 0x80, 0xFF) in texts short enough to
    // sit in a sort key and long enough not to.
    std::mt19937 random(17);
    const char alphabet[] = {'\0', '1', '9', '0', 'a', 'A', '\x80', '\xFF', 'z', '-'};
    std::uniform_int_distribution<int> pick(0, 9), length(0, 40);
    UT_StringArray a;
    for (int i = 0; i < 2000; ++i)
    {
        std::string bytes;
        for (int n = length(random); n > 0; --n)
            bytes += alphabet[pick(random)];
        a.append(UT_StringHolder(bytes.data(), int64_t(bytes.size())));
    }
    auto text = [](const UT_StringHolder& h) { return std::string(h.c_str()); }; // up to a NUL
    for (bool ascending : {true, false})
    {
        UT_StringArray bytes(a);
        bytes.sort(ascending, false);
        for (int64_t i = 1; i < bytes.size(); ++i)
        {
            // std::string compares its chars as unsigned bytes.
            const int c = text(bytes[i - 1]).compare(text(bytes[i]));
            EXPECT_TRUE(ascending ? c <= 0 : c >= 0) << i;
        }
        UT_StringArray natural(a);
        natural.sort(ascending, true);
        for (int64_t i = 1; i < natural.size(); ++i)
        {
            const int c = UTcompareNatural(text(natural[i - 1]).c_str(), text(natural[i]).c_str(),
                                           true, false);
            EXPECT_TRUE(ascending ? c <= 0 : c >= 0) << i;
        }
    }
}

TEST(UT_StringArray, NaturalOrderAgreesWithSortV)
{
    // The list was sorted once by GNU sort -V (coreutils 9.1, LC_ALL=C): names of letters and
    // digit runs without leading zeros, so that no two names tie.
    std::ifstream fixture(QUILLON_TEST_SOURCE_DIR "/data/natural_order.txt");
    ASSERT_TRUE(fixture) << "fixture missing";
    std::vector<std::string> expected;
    for (std::string line; std::getline(fixture, line);)
        expected.push_back(line);
    ASSERT_EQ(expected.size(), 2000u);

    std::vector<std::string> shuffled = expected;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(5));
    UT_StringArray names;
    for (const std::string& s : shuffled)
        names.append(UT_StringHolder(s.c_str()));
    names.sort(true, true);
    EXPECT_EQ(texts(names), expected);

    names.sort(false, true);
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(texts(names), expected);
}

TEST(UT_StringArray, SortedSearchAndInsertionOnRandomArrays)
{
    std::mt19937 random(31);
    std::uniform_int_distribution<int> length(0, 4), letter(0, 2), digit(0, 11);
    for (bool natural : {false, true})
    {
        for (bool ascending : {false, true})
        {
            UT_StringArray a;
            for (int i = 0; i < 300; ++i)
            {
                std::string s;
                for (int n = length(random); n > 0; --n)
                    s += letter(random) == 0 ? char('0' + digit(random) % 10) : char('a' + letter(random));
                EXPECT_GE(a.insertSorted(s.c_str(), ascending, natural), 0);
            }
            ASSERT_EQ(a.size(), 300);
            // Distinct texts never compare equal in either order, so the sorted order is unique:
            // the insertions must have built exactly it.
            UT_StringArray sorted(a);
            sorted.sort(ascending, natural);
            EXPECT_EQ(texts(a), texts(sorted));
            for (int64_t i = 0; i < a.size(); ++i)
            {
                const int64_t found = a.findSorted(a[i], ascending, natural);
                ASSERT_GE(found, 0);
                EXPECT_EQ(a[found], a[i]);
            }
            EXPECT_EQ(a.findSorted("zzzz", ascending, natural), -1);
        }
    }
}

TEST(UT_StringArray, FindInsertAndSummaries)
{
    UT_StringArray a = make({"x", "b", "y", "b"});
    EXPECT_EQ(a.find("b", 2), 3);
    EXPECT_EQ(a.find("b"), 1);
    EXPECT_EQ(a.find("b", 4), -1);
    EXPECT_EQ(a.valueAt(2), "y");
    EXPECT_EQ(a.valueAt(4).length(), 0);
    EXPECT_EQ(a.valueAt(-1).length(), 0);

    UT_StringArray sorted = make({"a", "b", "c"});
    const UT_StringHolder oldB = sorted[1];
    EXPECT_EQ(sorted.insertSorted("b", true, false), 1);
    EXPECT_EQ(texts(sorted), (std::vector<std::string>{"a", "b", "b", "c"}));
    EXPECT_EQ(sorted[2].rep(), oldB.rep()); // inserted in front of the one already there
    EXPECT_EQ(sorted.insertSorted(nullptr, true, false), 0);
    EXPECT_EQ(sorted[0].length(), 0);

    EXPECT_EQ(make({"abc", "abd", "ab"}).commonPrefixLength(), 2);
    EXPECT_EQ(make({"abc"}).commonPrefixLength(), 3);
    EXPECT_EQ(make({"abc", "xyz"}).commonPrefixLength(), 0);
    EXPECT_EQ(UT_StringArray().commonPrefixLength(), 0);
    UT_StringArray withNull = make({"abc", "abd"});
    withNull.append(UT_StringHolder());
    EXPECT_EQ(withNull.commonPrefixLength(), 0);

    EXPECT_EQ(make({"one", "two", "three"}).hash(), make({"three", "one", "two"}).hash());
    EXPECT_EQ(make({"one"}).hash(), UT_StringHolder("one").hash());
    EXPECT_NE(make({"one", "two"}).hash(), make({"one", "tw0"}).hash());
    EXPECT_EQ(UT_StringArray().hash(), 0u);

    EXPECT_EQ(a, make({"x", "b", "y", "b"}));
    EXPECT_EQ(a, a);
    EXPECT_NE(a, make({"x", "b", "y"}));
    EXPECT_NE(a, make({"x", "b", "y", "c"}));
}

TEST(UT_StringArray, ConstructionCopiesAndMoves)
{
    const char* list[] = {"one", "", "three", nullptr, "never"};
    UT_StringArray a(list);
    ASSERT_EQ(a.size(), 3);
    EXPECT_EQ(a[0], "one");
    EXPECT_EQ(a[1].length(), 0);
    EXPECT_EQ(a[2], "three");
    EXPECT_TRUE(UT_StringArray(static_cast<const char* const*>(nullptr)).isEmpty());

    UT_StringArray copy(a);
    EXPECT_EQ(copy.capacity(), 3);
    EXPECT_EQ(copy[0].rep(), a[0].rep());
    EXPECT_EQ(a[0].rep()->refCount(), 2);

    UT_StringHolder moved("moved");
    copy.emplaceBack(std::move(moved));
    EXPECT_EQ(moved.length(), 0);
    EXPECT_EQ(copy.last(), "moved");
    // An element of the array appended to it while it grows.
    copy.append(copy[0]);
    EXPECT_EQ(copy.last(), "one");
    copy.changeCapacity(0);
    EXPECT_EQ(a[0].rep()->refCount(), 1);
}

TEST(UT_StringArray, Join)
{
    struct Case
    {
        std::vector<const char*> elements; // null stands for a null element
        const char* separator;
        const char* last;
        const char* expected;
    };
    const Case cases[] = {
        {{"a", "b", "c"}, ", ", " and ", "a, b and c"},
        {{"a", "b"}, ", ", " and ", "a and b"},
        {{"a"}, ", ", " and ", "a"},
        {{}, ", ", " and ", ""},
        {{nullptr, "b"}, "+", "+", "+b"},
        {{"a", nullptr, nullptr}, "/", "/", "a//"},
        {{"a", "b", "c"}, nullptr, "-", "ab-c"},
        {{"a", "b", "c"}, ",", "", "a,bc"},
    };
    for (const Case& c : cases)
    {
        UT_StringArray a;
        for (const char* e : c.elements)
            a.append(UT_StringHolder(e));

        UT_TextBuffer buffer;
        buffer.append("<", 1);
        a.join(c.separator, c.last, buffer);
        EXPECT_EQ(std::string(buffer.c_str()), std::string("<") + c.expected);

        UT_MutableString joined("old", true);
        a.join(c.separator, c.last, joined);
        EXPECT_STREQ(joined.buffer(), c.expected);
        EXPECT_FALSE(joined.isBorrowed());
    }
    // Borrowed elements are taken whole by their length.
    const char text[] = "abcdef";
    UT_StringArray slices;
    slices.append(UT_StringHolder(UT_StringHandle(text, 2)));
    slices.append(UT_StringHolder(UT_StringHandle(text + 4, 2)));
    UT_MutableString out;
    slices.join("-", out);
    EXPECT_STREQ(out.buffer(), "ab-ef");

    // A join longer than the buffer's inline store hands its heap block over.
    UT_StringArray many;
    for (int i = 0; i < 500; ++i)
        many.append(UT_StringHolder("word"));
    UT_MutableString longText;
    many.join(" ", longText);
    EXPECT_EQ(longText.length(), 500 * 5 - 1);
}
TEST(UT_StringArray, LoadInBothModes)
{
    // Binary: a big-endian count, then compact-length strings from 16 bits on.
    auto binary = [](int64_t count, std::initializer_list<const char*> texts)
    {
        std::ostringstream os;
        const int64_t swapped = int64_t(__builtin_bswap64(uint64_t(count)));
        os.write(reinterpret_cast<const char*>(&swapped), 8);
        for (const char* t : texts)
            UTwriteLengthStringHolder(os, t ? UT_StringHolder(t) : UT_StringHolder(), 16);
        return os.str();
    };
    const struct
    {
        std::string data;
        bool binary;
        bool ok;
        std::vector<std::string> strings;
    } cases[] = {
        {binary(3, {"alpha", nullptr, "gamma"}), true, true, {"alpha", "", "gamma"}},
        {binary(3, {"alpha", "beta"}), true, false, {"alpha", "beta"}},
        {binary(0, {}), true, true, {}},
        {binary(1LL << 60, {"a", "b"}), true, false, {"a", "b"}},
        {"3 alpha beta gamma", false, true, {"alpha", "beta", "gamma"}},
        {"3 alpha beta", false, false, {"alpha", "beta"}},
        {"1000000000000 x", false, false, {"x"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.data);
        UT_IStream in(c.data.data(), int64_t(c.data.size()), c.binary);
        UT_StringArray a = make({"old"});
        EXPECT_EQ(a.load(in), c.ok);
        ASSERT_EQ(a.size(), int64_t(c.strings.size()));
        for (size_t i = 0; i < c.strings.size(); ++i)
            EXPECT_EQ(std::string(a[int64_t(i)].c_str()), c.strings[i]);
        // The count reserves no more than the stream's bytes could hold.
        EXPECT_LE(a.capacity(), std::max<int64_t>(int64_t(c.data.size()), 1));
    }

    // A count that cannot be read, or a negative one, leaves the array as it was.
    for (const std::string& bad : {binary(-1, {"x"}), std::string("\x00\x01", 2)})
    {
        UT_IStream in(bad.data(), int64_t(bad.size()), true);
        UT_StringArray a = make({"old"});
        EXPECT_FALSE(a.load(in));
        ASSERT_EQ(a.size(), 1);
        EXPECT_STREQ(a[0].c_str(), "old");
    }
    UT_IStream text("-2 x y", 6, false);
    UT_StringArray a = make({"old"});
    EXPECT_FALSE(a.load(text));
    EXPECT_EQ(a.size(), 1);

    // A stream that cannot tell its size still reads every string.
    std::ostringstream many;
    const int64_t count = int64_t(__builtin_bswap64(uint64_t(3000)));
    many.write(reinterpret_cast<const char*>(&count), 8);
    for (int i = 0; i < 3000; ++i)
        UTwriteLengthStringHolder(many, UT_StringHolder(std::to_string(i).c_str()), 16);
    std::istringstream unsized(many.str());
    UT_IStream stream(unsized, true);
    EXPECT_EQ(stream.remainingBytes(), -1);
    UT_StringArray all;
    EXPECT_TRUE(all.load(stream));
    ASSERT_EQ(all.size(), 3000);
    EXPECT_STREQ(all[2999].c_str(), "2999");
}
} // namespace
