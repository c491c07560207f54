/*
 * Checks the array template, its inline-storage variant, the numeric array and the scratch buffer
 * through their public calls, comparing contents, exact capacities and block addresses after each
 * step. Ownership is observed from outside: elements that share a counter show releases, leaks and
 * hidden copies as wrong totals, and elements that own heap text show reads from storage already
 * freed. Small helpers turn arrays into strings or vectors, so that most expectations are plain
 * literals. The same ownership steps are then repeated with real shared strings, read through
 * their own reference counts. Exact counts and capacities are part of what is tested, so a change
 * to the growth rule or to the order of operations in a test means working the numbers out again.
 */
#include <UT/UT_Array.h>
#include <UT/UT_FreeMemory.h>
#include <UT/UT_InlineArray.h>
#include <UT/UT_StringHolder.h>
#include <UT/UT_TempBuffer.h>
#include <UT/UT_ValArray.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

namespace
{
/// A reference-counted handle like a shared string: copies share a count, the last release
/// drops it, a move leaves the source null, and the zero element is null. Every copy
/// construction is counted, so that relocation by copying would show.
struct Token
{
    // Only copy construction adds to this; copy assignment and moves do not. It is shared by all
    // tests and never reset, so a test takes its value first and compares against that.
    static inline int theCopies = 0;

    int* count = nullptr;

    Token() = default;
    explicit Token(int& c) : count(&c) { ++c; }
    Token(const Token& o) : count(o.count)
    {
        ++theCopies;
        if (count)
            ++*count;
    }
    Token(Token&& o) noexcept : count(std::exchange(o.count, nullptr)) {}
    // The new count is saved and raised before the old one is released. Under self-assignment
    // release() sets o.count to null as well, so reading it afterwards would lose the handle.
    Token& operator=(const Token& o)
    {
        int* shared = o.count;
        if (shared)
            ++*shared;
        release();
        count = shared;
        return *this;
    }
    Token& operator=(Token&& o) noexcept
    {
        if (this != &o)
        {
            release();
            count = std::exchange(o.count, nullptr);
        }
        return *this;
    }
    ~Token() { release(); }
    // Sets the handle to null after dropping its share, so a second call, such as the destructor
    // after an explicit release, does not count down twice.
    void release()
    {
        if (count)
            --*count;
        count = nullptr;
    }
};

/// An owned heap text: an element whose old bytes are garbage once the storage it was read from
/// has been freed (the address sanitizer reports such a read). The zero element is null.
struct Text
{
    char* s = nullptr;

    Text() = default;
    Text(const char* t) : s(strdup(t)) {}
    Text(const Text& o) : s(o.s ? strdup(o.s) : nullptr) {}
    Text(Text&& o) noexcept : s(std::exchange(o.s, nullptr)) {}
    // With copy assignment deleted and no move assignment declared, Text cannot be assigned at
    // all. Array operations used with it must construct elements in place or relocate their bytes,
    // or the tests stop compiling.
    Text& operator=(const Text&) = delete;
    ~Text() { std::free(s); }
    // Null and empty text both give "", so a test that must tell a null element apart looks at s
    // directly.
    std::string str() const { return s ? s : ""; }
};

std::string text(const UT_Array<char>& a)
{
    // An array without storage has a null data(), which must not reach the std::string
    // constructor, so an empty literal stands in for it.
    return std::string(a.data() ? a.data() : "", size_t(a.size()));
}

UT_Array<char> chars(const char* s)
{
    // The terminator is left out and the range constructor makes the capacity equal to the length,
    // so these arrays start full and the first insertion has to grow them.
    return UT_Array<char>(s, s + std::strlen(s));
}

std::vector<int> values(const UT_Array<int>& a)
{
    return std::vector<int>(a.begin(), a.end());
}

// Two 8-byte members without padding make 16 bytes, the element size used in the memory figures
// below.
struct Pair16
{
    int64_t key;
    double value;
};
} // namespace

// ---- Growth ---------------------------------------------------------------------------------

TEST(UT_ArrayTest, GrowthRuleSteps)
{
    // The table pins four bands: below 8 the next multiple of 4, from 8 to 127 the next multiple
    // of 16, from 128 to 1023 the next multiple of 128, and from 1024 on an eighth more. So 17
    // gives 32, 200 gives 256, and 1152 gives 1152 + 144 = 1296. The result is greater than the
    // input even when that is already a multiple, as 16 to 32 shows.
    const struct
    {
        int64_t from, to;
    } steps[] = {
        {0, 4},      {3, 4},      {4, 8},       {7, 8},       {8, 16},      {16, 32},
        {17, 32},    {120, 128},  {127, 128},   {128, 256},   {200, 256},   {1000, 1024},
        {1023, 1024}, {1024, 1152}, {1152, 1296}, {4096, 4608},
    };
    for (const auto& s : steps)
        EXPECT_EQ(UTarrayNextCapacity(s.from), s.to) << "from " << s.from;
}

TEST(UT_ArrayTest, SingleAppendsPassThroughTheCapacitySequence)
{
    // Each capacity is the rule applied to the one before. The eighth is rounded down: 1458 / 8 is
    // 182, which gives 1640. The last value, 2075, is the first that holds all 2000 elements.
    const std::vector<int64_t> expected = {4,   8,   16,  32,  48,   64,   80,   96,
                                           112, 128, 256, 384, 512,  640,  768,  896,
                                           1024, 1152, 1296, 1458, 1640, 1845, 2075};
    UT_Array<int> a;
    std::vector<int64_t> seen;
    for (int i = 0; i < 2000; ++i)
    {
        // append returns the index of the new element, which here equals the value appended.
        EXPECT_EQ(a.append(i), i);
        if (seen.empty() || seen.back() != a.capacity())
            seen.push_back(a.capacity());
    }
    EXPECT_EQ(seen, expected);
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(a[i], i);
}

TEST(UT_ArrayTest, CapacityOperations)
{
    UT_Array<int> a;
    // ensureCapacity takes the larger of the request and the rule's next step, and does nothing
    // when there is room already. From 4 the step is 8, so the later request for 100 wins.
    a.ensureCapacity(3);
    EXPECT_EQ(a.capacity(), 4); // the rule's next step is more than asked for
    a.ensureCapacity(2);
    EXPECT_EQ(a.capacity(), 4);
    a.ensureCapacity(100);
    EXPECT_EQ(a.capacity(), 100); // the request is more than the rule's step
    // raiseCapacity never lowers the capacity and raises it to the exact request: 101 here, where
    // the rule's step from 100 would be 112.
    a.raiseCapacity(50);
    EXPECT_EQ(a.capacity(), 100);
    a.raiseCapacity(101);
    EXPECT_EQ(a.capacity(), 101);

    a.resize(10);
    a.changeCapacity(6); // below the size: the size follows
    EXPECT_EQ(a.capacity(), 6);
    EXPECT_EQ(a.size(), 6);
    a.changeCapacity(0);
    EXPECT_EQ(a.data(), nullptr);
    EXPECT_EQ(a.capacity(), 0);
    EXPECT_EQ(a.size(), 0);
}

TEST(UT_ArrayTest, ResizeIsExactAndZeroFills)
{
    UT_Array<int> a;
    a.append(5);
    a.resize(10);
    EXPECT_EQ(a.capacity(), 10); // exactly, not by the growth rule
    EXPECT_EQ(values(a), (std::vector<int>{5, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // A negative size counts as 0, and shrinking keeps the block.
    a.resize(-5);
    EXPECT_EQ(a.size(), 0);
    EXPECT_EQ(a.capacity(), 10);

    UT_Array<int> b(8, 8);
    b.resizeWithGrowth(10); // the rule's step from 8 is more than asked for
    EXPECT_EQ(b.capacity(), 16);
    EXPECT_EQ(b.size(), 10);
    // growTo only ever enlarges and shrinkTo only ever reduces. A target on the wrong side of the
    // size, or a negative one for shrinkTo, changes nothing.
    b.growTo(5);
    EXPECT_EQ(b.size(), 10);
    b.growTo(12);
    EXPECT_EQ(b.size(), 12);
    b.shrinkTo(-1);
    b.shrinkTo(20);
    EXPECT_EQ(b.size(), 12);
    b.shrinkTo(3);
    EXPECT_EQ(b.size(), 3);

    UT_Array<int> c(8, 8);
    // Writing to index 10 of 8 elements makes the size 11, with index 9 zero-filled. The capacity
    // follows the growth rule, from 8 to 16. An index inside the size, as with 2 below, only
    // returns the element.
    c.elementAutoGrow(10) = 7;
    EXPECT_EQ(c.size(), 11);
    EXPECT_EQ(c.capacity(), 16);
    EXPECT_EQ(c[9], 0);
    EXPECT_EQ(c[10], 7);
    c.elementAutoGrow(2) = 1;
    EXPECT_EQ(c.size(), 11);
}

// ---- Construction and assignment ------------------------------------------------------------

TEST(UT_ArrayTest, Construction)
{
    UT_Array<int> empty;
    EXPECT_EQ(empty.data(), nullptr);
    EXPECT_EQ(empty.capacity(), 0);
    EXPECT_EQ(empty.size(), 0);

    UT_Array<int> roomOnly(5);
    EXPECT_EQ(roomOnly.capacity(), 5);
    EXPECT_EQ(roomOnly.size(), 0);
    EXPECT_EQ(UT_Array<int>(0).data(), nullptr);

    UT_Array<int> sized(3, 8); // the size is cut to the capacity
    EXPECT_EQ(sized.capacity(), 3);
    EXPECT_EQ(values(sized), (std::vector<int>{0, 0, 0}));
    UT_Array<UT_Array<int>> arrays(4, 4); // an array of empty arrays
    EXPECT_EQ(arrays.size(), 4);
    EXPECT_EQ(arrays[3].data(), nullptr);

    UT_Array<int> grown;
    for (int i = 0; i < 5; ++i)
        grown.append(i);
    UT_Array<int> copy(grown);
    EXPECT_EQ(copy.capacity(), 5); // capacity = the source's size, not its capacity 8
    EXPECT_EQ(values(copy), values(grown));
    EXPECT_EQ(UT_Array<int>(empty).data(), nullptr);

    const int raw[] = {4, 5, 6};
    UT_Array<int> range(raw, raw + 3);
    EXPECT_EQ(range.capacity(), 3);
    EXPECT_EQ(values(range), (std::vector<int>{4, 5, 6}));
}

TEST(UT_ArrayTest, MoveTakesAHeapBlock)
{
    UT_Array<int> a;
    a.append(1);
    a.append(2);
    int* block = a.data();
    // The equal block address shows that the header alone changed hands: no element was touched,
    // and the capacity of 4 came along with the block.
    UT_Array<int> b(std::move(a));
    EXPECT_EQ(b.data(), block);
    EXPECT_EQ(b.capacity(), 4);
    EXPECT_EQ(a.data(), nullptr);
    EXPECT_EQ(a.capacity(), 0);
    EXPECT_EQ(a.size(), 0);

    UT_Array<int> c;
    c.append(9);
    c = std::move(b);
    EXPECT_EQ(c.data(), block);
    EXPECT_EQ(values(c), (std::vector<int>{1, 2}));
    EXPECT_EQ(b.size(), 0);
    // Self-move must keep the contents; releasing the old block before checking for the same
    // object would lose them.
    c = std::move(c);
    EXPECT_EQ(values(c), (std::vector<int>{1, 2}));
}

TEST(UT_ArrayTest, CopyAssignment)
{
    int x = 0, y = 0;
    UT_Array<Token> a;
    a.append(Token(x));
    a.append(Token(x));
    UT_Array<Token> b;
    b.append(Token(y));
    // x goes from 2 to 4 because b now holds copies of both elements. b keeps its capacity of 4
    // from its first append, since assignment raises the capacity only when it is too small.
    b = a;
    EXPECT_EQ(x, 4);
    EXPECT_EQ(y, 0); // the old element was released
    EXPECT_EQ(b.capacity(), 4);
    b = b;
    EXPECT_EQ(x, 4);
    UT_Array<Token> c;
    c = a;
    EXPECT_EQ(c.capacity(), 2); // raised exactly to the source's size
    const Token more[] = {Token(y), Token(y), Token(y)};
    // c held two shares of x, which takes x from 6 back to 4. y ends at 6: three in the source
    // array and three copies in c.
    c.assign(more, more + 3);
    EXPECT_EQ(x, 4);
    EXPECT_EQ(y, 6);
    EXPECT_EQ(c.capacity(), 3);
}

// ---- Inline storage -------------------------------------------------------------------------

TEST(UT_ArrayTest, InlineStorageIsNeverFreedNorTakenForAHeapBlock)
{
    int x = 0;
    {
        UT_InlineArray<Token, 4> a;
        Token* room = a.data();
        // Pins the layout: the inline room starts 24 bytes after the start of the object, directly
        // behind the header. Adding a member to the header would break this.
        EXPECT_EQ(reinterpret_cast<char*>(room), reinterpret_cast<char*>(&a) + 24);
        EXPECT_FALSE(a.isHeapBuffer());
        EXPECT_EQ(a.capacity(), 4);
        for (int i = 0; i < 4; ++i)
            a.append(Token(x));
        EXPECT_EQ(a.data(), room); // four fit without an allocation
        EXPECT_EQ(x, 4);

        // Two of the four elements are dropped and released at once, so x falls from 4 to 2 while
        // the capacity stays 4.
        a.changeCapacity(2); // inline room never shrinks: only the size follows
        EXPECT_EQ(x, 2);
        EXPECT_EQ(a.capacity(), 4);
        a.changeCapacity(0);
        EXPECT_EQ(x, 0);
        EXPECT_EQ(a.data(), room);
        EXPECT_EQ(a.capacity(), 4);
        EXPECT_EQ(a.size(), 0);

        // The fifth element no longer fits the inline room of 4, so the array moves to a heap
        // block of the rule's next size, 8.
        for (int i = 0; i < 5; ++i)
            a.append(Token(x));
        EXPECT_TRUE(a.isHeapBuffer());
        EXPECT_EQ(a.capacity(), 8);
        EXPECT_EQ(x, 5);
        a.changeCapacity(0); // a heap block is freed; the array does not return inline
        EXPECT_EQ(a.data(), nullptr);
        EXPECT_EQ(x, 0);
        // The capacity is 0 after the block was freed, so this append allocates the rule's first
        // step of 4 on the heap, although the inline room would hold four as well.
        a.append(Token(x));
        EXPECT_TRUE(a.isHeapBuffer());
        EXPECT_EQ(a.capacity(), 4);
    }
    EXPECT_EQ(x, 0);

    UT_Array<int> plain;
    EXPECT_TRUE(plain.isHeapBuffer()); // nothing behind a plain header is inline
    plain.append(1);
    EXPECT_TRUE(plain.isHeapBuffer());
    // The returned block belongs to the caller and not to the array, so it has to be given back
    // through UTfreeMemory.
    int* block = plain.allocateStorage(1);
    EXPECT_NE(block, nullptr);
    UTfreeMemory(block);
}

TEST(UT_ArrayTest, MovingOutOfInlineStorageMovesElements)
{
    int x = 0;
    UT_InlineArray<Token, 8> a;
    for (int i = 0; i < 3; ++i)
        a.append(Token(x));
    Token* room = a.data();
    // Taken after the appends and compared at the end of the moves, so that a single element
    // copied on the way, whether between inline rooms or onto the heap, would show.
    const int copies = Token::theCopies;

    UT_Array<Token> b(std::move(a));
    EXPECT_NE(b.data(), room);
    EXPECT_EQ(b.capacity(), 3); // exactly the source's size
    EXPECT_EQ(b.size(), 3);
    EXPECT_EQ(a.size(), 0);
    EXPECT_EQ(a.data(), room); // the source keeps its room
    EXPECT_EQ(x, 3);

    UT_InlineArray<Token, 8> c(std::move(b)); // a heap block changes hands
    EXPECT_TRUE(c.isHeapBuffer());
    EXPECT_EQ(c.size(), 3);
    UT_InlineArray<Token, 8> d;
    d.append(Token(x));
    a.append(Token(x));
    a.append(Token(x));
    // The element d held is released and two arrive from a, so x goes from 6 to 5: three in c and
    // two in d. Inline rooms cannot change hands, so the elements themselves move, and a is left
    // empty.
    d = std::move(a); // from an inline source into an inline target
    EXPECT_FALSE(d.isHeapBuffer());
    EXPECT_EQ(d.size(), 2);
    EXPECT_EQ(a.size(), 0);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(Token::theCopies, copies);

    UT_InlineArray<Token, 8> e(d);
    EXPECT_FALSE(e.isHeapBuffer());
    EXPECT_EQ(x, 7);
}

TEST(UT_ArrayTest, SwapWithInlineStorageExchangesContents)
{
    UT_InlineArray<int, 4> a;
    a.append(1);
    a.append(2);
    UT_Array<int> b;
    for (int i = 10; i < 16; ++i)
        b.append(i);
    int* bBlock = b.data();

    // Exchanging the headers alone would leave b pointing into a's inline room, which dies with a.
    // So a takes over b's block, while b gets the two elements in a heap block of its own.
    a.swap(b);
    EXPECT_EQ(values(a), (std::vector<int>{10, 11, 12, 13, 14, 15}));
    EXPECT_EQ(values(b), (std::vector<int>{1, 2}));
    EXPECT_EQ(a.data(), bBlock);
    EXPECT_TRUE(b.isHeapBuffer()); // b never points into a's room
    EXPECT_NE(reinterpret_cast<char*>(b.data()), reinterpret_cast<char*>(&a) + 24);

    UT_Array<int> c;
    c.append(7);
    int* cBlock = c.data();
    b.swap(c); // two heap arrays exchange their headers
    EXPECT_EQ(b.data(), cBlock);
    EXPECT_EQ(values(c), (std::vector<int>{1, 2}));
}

// ---- Adding ---------------------------------------------------------------------------------

TEST(UT_ArrayTest, AppendOwnElementWhileFull)
{
    UT_Array<Text> s;
    for (const char* t : {"alpha", "beta", "gamma", "delta"})
        s.append(Text(t));
    ASSERT_EQ(s.size(), s.capacity());
    // The argument refers to the block that growth replaces. The text must come out whole, so the
    // element has to be found again in the new storage or the old block kept until it has been
    // read.
    s.append(s[1]);
    ASSERT_EQ(s.size(), 5);
    EXPECT_EQ(s[4].str(), "beta");
    for (int i = 0; i < 3; ++i)
        s.append(s.last());
    ASSERT_EQ(s.size(), s.capacity());
    // Eight elements fill the capacity of 8, so this append relocates as well. The move has to
    // empty the slot in the new storage: s[0] must read null there, or two elements would own the
    // same text.
    s.append(std::move(s[0]));
    EXPECT_EQ(s.last().str(), "alpha");
    EXPECT_EQ(s[0].s, nullptr);

    int x = 0, y = 0;
    UT_Array<Token> t;
    t.append(Token(x));
    t.append(Token(y));
    t.append(Token(y));
    t.append(Token(y));
    t.append(t[0]);
    EXPECT_EQ(t[4].count, &x);
    EXPECT_EQ(x, 2);
    EXPECT_EQ(y, 3);
}

TEST(UT_ArrayTest, InsertTable)
{
    const struct
    {
        const char* before;
        int64_t index;
        const char* after;
    } cases[] = {
        {"abc", 0, "Xabc"}, {"abc", 1, "aXbc"}, {"abc", 3, "abcX"},
        {"", 0, "X"},       {"abcd", 2, "abXcd"}, // full: grows
    };
    for (const auto& c : cases)
    {
        UT_Array<char> a = chars(c.before);
        EXPECT_EQ(a.insert('X', c.index), c.index);
        EXPECT_EQ(text(a), c.after) << c.before << " at " << c.index;
    }

    UT_Array<int> past;
    for (int v : {1, 2, 3})
        past.append(v);
    // Inserting past the end first fills the gap with zeros: with size 3 and index 7, slots 3 to 6
    // become 0 and the size becomes 8.
    EXPECT_EQ(past.insert(9, 7), 7);
    EXPECT_EQ(values(past), (std::vector<int>{1, 2, 3, 0, 0, 0, 0, 9}));

    UT_Array<int> zeros;
    for (int v : {1, 2, 3})
        zeros.append(v);
    EXPECT_EQ(zeros.insertZero(1), 1);
    EXPECT_EQ(zeros.insertZeros(0, 2), 0);
    EXPECT_EQ(values(zeros), (std::vector<int>{0, 0, 1, 0, 2, 3}));
    // The size is 6, so slots 6 and 7 are gap and slots 8 and 9 are the two zeros asked for, ten
    // elements in all.
    EXPECT_EQ(zeros.insertZeros(8, 2), 8);
    EXPECT_EQ(values(zeros), (std::vector<int>{0, 0, 1, 0, 2, 3, 0, 0, 0, 0}));
}

TEST(UT_ArrayTest, InsertOwnElement)
{
    // Full arrays, so that the storage moves; the element lies after, before and at the index,
    // or past the end of an insert beyond the size.
    const struct
    {
        int64_t from, index;
        const char* after;
    } cases[] = {
        {3, 0, "dabcd"}, {0, 2, "abacd"}, {1, 1, "abbcd"}, {2, 6, "abcd\0\0c"},
    };
    for (const auto& c : cases)
    {
        UT_Array<Text> a;
        for (const char* t : {"a", "b", "c", "d"})
            a.append(Text(t));
        ASSERT_EQ(a.size(), a.capacity());
        // An element at or after the index shifts up by one while its reference still names the
        // old place. For from 3 and index 0, "d" ends in slot 4 and its copy in slot 0; reading
        // the old address would give the wrong text or freed memory.
        a.insert(a[c.from], c.index);
        std::string joined;
        // A null element is shown as one NUL character, so that gaps count in the comparison. The
        // expected string is therefore built with an explicit length, 7 for the case with a gap of
        // two.
        for (const Text& t : a)
            joined += t.s ? t.str() : std::string(1, '\0');
        EXPECT_EQ(joined, std::string(c.after, c.index == 6 ? 7 : 5))
            << "from " << c.from << " to " << c.index;
    }

    int x = 0, y = 0;
    UT_Array<Token> t;
    t.append(Token(x));
    t.append(Token(y));
    // There is room for a third element, so only the shift matters here: the source moves from
    // slot 1 to slot 2, and it is slot 2 that must be emptied.
    t.insert(std::move(t[1]), 0); // by move: the source slot is left null
    EXPECT_EQ(t[0].count, &y);
    EXPECT_EQ(t[2].count, nullptr);
    EXPECT_EQ(y, 1);
}

TEST(UT_ArrayTest, AppendingSequences)
{
    UT_Array<int> a;
    for (int v : {1, 2, 3, 4})
        a.append(v);
    a.appendElements(a.data() + 1, 2); // from the array itself, which must grow
    EXPECT_EQ(values(a), (std::vector<int>{1, 2, 3, 4, 2, 3}));
    EXPECT_EQ(a.capacity(), 8);
    // A null pointer is accepted when the count is 0.
    a.appendElements(nullptr, 0);

    a.appendCopies(a[0], 3); // grows again: 9 elements
    EXPECT_EQ(values(a), (std::vector<int>{1, 2, 3, 4, 2, 3, 1, 1, 1}));
    a.appendCopies(5, 0);
    a.appendCopies(5, -2);
    EXPECT_EQ(a.size(), 9);

    UT_Array<int> b;
    b.append(7);
    // The array appends itself, so the number of elements to copy must be fixed before the size
    // changes. appendAll returns the new size, 2 and then 4, unlike append, which returns an
    // index.
    EXPECT_EQ(b.appendAll(b), 2);
    EXPECT_EQ(b.appendAll(b), 4);
    EXPECT_EQ(values(b), (std::vector<int>{7, 7, 7, 7}));
    EXPECT_EQ(b.appendAll(a), 13);

    int x = 0;
    UT_Array<Token> c, d;
    c.append(Token(x));
    d.append(Token(x));
    d.append(Token(x));
    const int copies = Token::theCopies;
    // The elements move without copies and without a change in the counts, and the source is left
    // empty, so each share still has one owner.
    EXPECT_EQ(c.absorb(d), 3);
    EXPECT_EQ(d.size(), 0);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(Token::theCopies, copies);

    UT_Array<int> z;
    z.append(4);
    EXPECT_EQ(z.appendZero(), 1);
    EXPECT_EQ(values(z), (std::vector<int>{4, 0}));
}

// ---- Reference counts -----------------------------------------------------------------------

TEST(UT_ArrayTest, ReferenceCountsBalanceAcrossGrowthRemovalAndRotation)
{
    int counts[3] = {0, 0, 0};
    {
        UT_Array<Token> a;
        const int copies = Token::theCopies;
        for (int i = 0; i < 3000; ++i)
        {
            Token t(counts[i % 3]);
            // Appending a named object copies it, and t gives up its own share at the end of each
            // pass. That leaves one share per stored element and exactly one counted copy per
            // append.
            a.append(t);
        }
        // Growth relocates by bytes: only the 3000 appends copied.
        EXPECT_EQ(Token::theCopies - copies, 3000);
        EXPECT_EQ(counts[0] + counts[1] + counts[2], 3000);
        EXPECT_EQ(counts[0], 1000);

        a.removeAt(0);              // one of counts[0]
        // An index outside the array gives -1 and changes nothing, so neither of these two calls
        // affects the counts below.
        EXPECT_EQ(a.removeAt(-1), -1);
        EXPECT_EQ(a.removeAt(a.size()), -1);
        a.popBack();                // one of counts[2]
        a.eraseRange(10, 16);       // two of each
        // 3000 less 1, 1 and 6 is 2992. Per counter that is 1000 - 1 - 2 = 997 for the first, 1000
        // - 2 = 998 for the second and 997 again for the third.
        EXPECT_EQ(a.size(), 2992);
        EXPECT_EQ(counts[0], 997);
        EXPECT_EQ(counts[1], 998);
        EXPECT_EQ(counts[2], 997);

        const int before = Token::theCopies;
        a.rotate(1);
        a.rotate(-7);
        a.rotate(1000);
        a.reverse();
        EXPECT_EQ(Token::theCopies, before);
        EXPECT_EQ(counts[0] + counts[1] + counts[2], 2992);

        a.changeCapacity(100); // exactly the dropped elements are released
        EXPECT_EQ(counts[0] + counts[1] + counts[2], 100);
        a.resize(50);
        EXPECT_EQ(counts[0] + counts[1] + counts[2], 50);
        a.resize(60); // new elements are null
        EXPECT_EQ(counts[0] + counts[1] + counts[2], 50);
        EXPECT_EQ(a[59].count, nullptr);
        // The value is an element of the array that is being overwritten, so its share must last
        // through the whole pass. Afterwards all 60 elements, the ten null ones included, share
        // that one counter.
        a.assignAll(a[0]);
        EXPECT_EQ(*a[0].count, 60);
    }
    EXPECT_EQ(counts[0] + counts[1] + counts[2], 0);
}

TEST(UT_ArrayTest, EraseReleasesExactlyTheRemovedElements)
{
    int c[6] = {};
    UT_Array<Token> a;
    for (int& n : c)
        a.append(Token(n));
    // The range is half-open: indices 2 and 3 go, and the elements from 4 on close the gap without
    // their counts changing. An equal start and end, as below, removes nothing.
    a.eraseRange(2, 4);
    EXPECT_EQ(std::vector<int>(c, c + 6), (std::vector<int>{1, 1, 0, 0, 1, 1}));
    ASSERT_EQ(a.size(), 4);
    EXPECT_EQ(a[2].count, &c[4]);
    EXPECT_EQ(a[3].count, &c[5]);
    a.eraseRange(1, 1);
    EXPECT_EQ(a.size(), 4);
    a.eraseRange(0, 4);
    EXPECT_EQ(std::vector<int>(c, c + 6), (std::vector<int>(6, 0)));
}

// ---- Rearranging ----------------------------------------------------------------------------

TEST(UT_ArrayTest, RotateTable)
{
    // A positive n brings the last n elements to the front, a negative one sends the first -n to
    // the end. n is taken modulo the size, so 4 on three elements acts like 1. The empty array
    // must be handled before that division.
    const struct
    {
        const char* before;
        int64_t n;
        const char* after;
    } cases[] = {
        {"abc", 1, "cab"},       {"abc", -1, "bca"},      {"abc", 0, "abc"},
        {"abc", 3, "abc"},       {"abc", 4, "cab"},       {"abc", -4, "bca"},
        {"abc", 2, "bca"},       {"", 5, ""},             {"abcdefg", 5, "cdefgab"},
        {"abcdefg", -5, "fgabcde"},
    };
    for (const auto& c : cases)
    {
        UT_Array<char> a = chars(c.before);
        a.rotate(c.n);
        EXPECT_EQ(text(a), c.after) << c.before << " by " << c.n;
    }

    // Larger than the temporary block's room on the stack.
    UT_Array<int64_t> big;
    std::vector<int64_t> ref;
    for (int64_t i = 0; i < 200; ++i)
    {
        big.append(i);
        ref.push_back(i);
    }
    // 60 elements of 8 bytes are 480 bytes. The rotation by -150 equals one by 50, which still
    // takes 400 bytes.
    big.rotate(60);
    std::rotate(ref.begin(), ref.end() - 60, ref.end());
    big.rotate(-150);
    std::rotate(ref.begin(), ref.begin() + 150, ref.end());
    EXPECT_EQ(std::vector<int64_t>(big.begin(), big.end()), ref);
}

TEST(UT_ArrayTest, RelocateRangeTable)
{
    const struct
    {
        int64_t from, to, count;
        const char* after;
    } cases[] = {
        {2, 5, 3, "abfghcdeij"}, // forwards
        {5, 2, 3, "abfghcdeij"}, // backwards: "fgh" moves to 2
        {-3, 4, 2, "cdefabghij"}, // from below 0 counts as 0
        {4, -1, 1, "eabcdfghij"}, // to below 0 counts as 0
        {8, 0, 5, "ijabcdefgh"}, // count cut to size - from
        {0, 9, 3, "defghijabc"}, // to lowered so that to + count <= size
        {3, 3, 2, "abcdefghij"}, // same place
        {1, 4, 0, "abcdefghij"}, // nothing to move
        {12, 0, 2, "abcdefghij"}, // from past the end
    };
    for (const auto& c : cases)
    {
        UT_Array<char> a = chars("abcdefghij");
        // The target is the index the range has after the move, not a gap in the old order. With
        // 2, 5, 3 the letters "cde" are lifted out of "abfghij" and put back at index 5, which
        // gives "abfghcdeij".
        a.relocateRange(c.from, c.to, c.count);
        EXPECT_EQ(text(a), c.after) << c.from << " -> " << c.to << " x" << c.count;
    }
}

TEST(UT_ArrayTest, MoveRangeOut)
{
    int c[5] = {};
    UT_Array<Token> a;
    for (int& n : c)
        a.append(Token(n));
    int old = 0;
    UT_Array<Token> dest;
    dest.append(Token(old));
    const int copies = Token::theCopies;

    a.moveRangeOut(1, 3, dest);
    EXPECT_EQ(old, 0); // what dest held before is released
    ASSERT_EQ(dest.size(), 2);
    EXPECT_EQ(dest[0].count, &c[1]);
    EXPECT_EQ(dest[1].count, &c[2]);
    ASSERT_EQ(a.size(), 3);
    EXPECT_EQ(a[1].count, &c[3]);
    EXPECT_EQ(std::vector<int>(c, c + 5), (std::vector<int>(5, 1))); // nothing destroyed
    EXPECT_EQ(Token::theCopies, copies);

    // With the array as its own destination, the elements outside the range are what it held
    // before, so c[0] and c[4] are released and c[3] alone remains.
    a.moveRangeOut(1, 2, a); // into itself: only the range stays
    ASSERT_EQ(a.size(), 1);
    EXPECT_EQ(a[0].count, &c[3]);
    EXPECT_EQ(std::vector<int>(c, c + 5), (std::vector<int>{0, 1, 1, 1, 0}));
}

TEST(UT_ArrayTest, ReverseAndAssignAll)
{
    const struct
    {
        const char* before;
        const char* after;
    } cases[] = {{"", ""}, {"a", "a"}, {"ab", "ba"}, {"abcde", "edcba"}};
    for (const auto& c : cases)
    {
        UT_Array<char> a = chars(c.before);
        a.reverse();
        EXPECT_EQ(text(a), c.after);
    }
    UT_Array<char> b = chars("xyz");
    b.assignAll(b[1]);
    EXPECT_EQ(text(b), "yyy");
}

// ---- Accessors and iteration ----------------------------------------------------------------

TEST(UT_ArrayTest, AccessorsAndMemoryUse)
{
    UT_Array<Pair16> a;
    for (int i = 0; i < 5; ++i)
        a.append({i, i * 0.5});
    // Memory is counted by capacity, not by size: five appends leave room for 8 elements of 16
    // bytes. Passing true adds the 24 bytes of the header.
    EXPECT_EQ(a.getMemoryUsage(), 8 * 16);
    EXPECT_EQ(a.getMemoryUsage(true), 8 * 16 + 24);
    EXPECT_EQ(a.last().key, 4);
    EXPECT_TRUE(a.indexInRange(4));
    EXPECT_FALSE(a.indexInRange(5));
    EXPECT_FALSE(a.indexInRange(-1));
    EXPECT_EQ(a.indexOf(&a[3]), 3);
    EXPECT_EQ(a.indexOf(a.data() + 5), -1); // past the live elements, inside the capacity
    EXPECT_EQ(a.indexOf(a.data() - 1), -1);
    const Pair16 outside{};
    EXPECT_EQ(a.indexOf(&outside), -1);
    EXPECT_FALSE(a.isEmpty());
    a.clear();
    EXPECT_TRUE(a.isEmpty());
    EXPECT_EQ(a.capacity(), 8);

    int64_t external[4] = {1, 2, 3, 4};
    UT_Array<int64_t> view;
    // The view starts with size 2 and capacity 4 on the caller's block, so the append writes to
    // external[2] without allocating. The storage must be forgotten before the view is destroyed,
    // or the array would free memory on the stack.
    view.useExternalStorage(external, 2, 4);
    const int64_t second = view[1];
    view.append(9);
    view.forgetStorage(); // the block stays the caller's
    EXPECT_EQ(second, 2);
    EXPECT_EQ(external[2], 9);
    EXPECT_EQ(view.data(), nullptr);
    EXPECT_EQ(view.size(), 0);
}

TEST(UT_ArrayTest, ForwardAndReverseIterators)
{
    UT_Array<int> a;
    for (int v : {10, 20, 30, 40})
        a.append(v);

    // The reverse iterator stands one past the element it yields: at the start its position is 4
    // and it reads index 3. Adding moves it towards the front, so r[3] is the first element.
    auto r = a.rbegin();
    EXPECT_EQ(*r, 40); // the element before its position
    EXPECT_EQ(r[1], 30);
    EXPECT_EQ(r[3], 10);
    ++r;
    EXPECT_EQ(*r, 30);
    EXPECT_EQ(*r++, 30);
    EXPECT_EQ(*r, 20);
    EXPECT_EQ(*--r, 30);
    EXPECT_EQ(*(r + 2), 10);
    EXPECT_EQ((r + 3) - r, 3);
    EXPECT_TRUE((r + 3).atEnd());
    EXPECT_TRUE(r + 3 == a.rend());
    EXPECT_TRUE(a.rbegin() < a.rend());
    std::vector<int> backwards(a.rbegin(), a.rend());
    EXPECT_EQ(backwards, (std::vector<int>{40, 30, 20, 10}));

    auto f = a.begin();
    EXPECT_EQ(f[2], 30);
    EXPECT_EQ((f + 3) - a.begin(), 3); // the distance from the start
    EXPECT_EQ(*(a.end() - 1), 40);
    EXPECT_FALSE(f.atEnd());
    EXPECT_TRUE(a.end().atEnd());
    UT_Array<int>::const_iterator cf = f + 1;
    EXPECT_EQ(*cf, 20);
    EXPECT_EQ(std::accumulate(a.begin(), a.end(), 0), 100);

    // removeAt also takes an iterator; it returns the index that was removed and closes the gap.
    EXPECT_EQ(a.removeAt(a.begin() + 1), 1);
    EXPECT_EQ(values(a), (std::vector<int>{10, 30, 40}));

    // Sorting upwards through reverse iterators puts the smallest value at the back, so the array
    // reads downwards from the front.
    std::sort(a.rbegin(), a.rend()); // random access in the reverse direction too
    EXPECT_EQ(values(a), (std::vector<int>{40, 30, 10}));

    UT_Array<int> empty;
    EXPECT_TRUE(empty.begin() == empty.end());
    EXPECT_TRUE(empty.rbegin().atEnd());
}

// ---- Numeric arrays and scratch buffers -----------------------------------------------------

namespace
{
/// Runs a body once with the SIMD kernels switched off and once switched on.
template <typename F>
void withAndWithoutSimd(F body)
{
    // The switch is global, so its old value is put back for the tests that follow. A failed
    // ASSERT inside the body returns only from the lambda, so the restore is still reached.
    const bool saved = UTsimdEnabled;
    for (bool on : {false, true})
    {
        UTsimdEnabled = on;
        body(on);
    }
    UTsimdEnabled = saved;
}
} // namespace

TEST(UT_ValArrayTest, FillNegativeZeroWritesPositiveZeroBits)
{
    withAndWithoutSimd(
        [](bool simd)
        {
            UT_ValArray<float> a(13, 13);
            a.fill(2.0f);
            // The array is filled with 2 first, so zero bits can only come from this call. The
            // check compares bits because -0.0f == 0.0f is true and would hide a sign bit left
            // set.
            a.fill(-0.0f);
            for (float v : a)
                ASSERT_EQ(std::bit_cast<uint32_t>(v), 0u) << "simd " << simd;
            UT_ValArray<double> d(5, 5);
            d.fill(-1.0);
            d.fill(-0.0);
            for (double v : d)
                ASSERT_EQ(std::bit_cast<uint64_t>(v), 0u);
        });
}

TEST(UT_ValArrayTest, FillAtEveryPhase)
{
    withAndWithoutSimd(
        [](bool simd)
        {
            alignas(16) float room[32];
            for (int phase = 0; phase < 4; ++phase)
                for (int64_t n : {0, 1, 2, 3, 4, 5, 7, 9, 17})
                {
                    std::fill(std::begin(room), std::end(room), 7.0f);
                    // room is aligned to 16 bytes, so phase is the number of floats before the
                    // next such boundary: phase 1 starts at index 3, phase 3 at index 1. The
                    // longest run ends before index 20, which leaves untouched floats behind it to
                    // reveal an overrun.
                    float* start = room + (4 - phase) % 4;
                    {
                        UT_ValArray<float> a;
                        a.useExternalStorage(start, n);
                        a.fill(-1.5f);
                        a.forgetStorage(); // the room is not the array's to free
                    }
                    for (int i = 0; i < 32; ++i)
                    {
                        const bool inside = room + i >= start && room + i < start + n;
                        ASSERT_EQ(room[i], inside ? -1.5f : 7.0f)
                            << "simd " << simd << " phase " << phase << " n " << n << " at " << i;
                    }
                }
        });

    UT_ValArray<int64_t> ints(3, 3);
    ints.fill(-4);
    EXPECT_EQ(std::vector<int64_t>(ints.begin(), ints.end()), (std::vector<int64_t>(3, -4)));
    // Filling an array that has no storage must write nothing, as its data pointer is null.
    UT_ValArray<float> empty;
    empty.fill(1.0f);
    EXPECT_EQ(empty.size(), 0);
}

TEST(UT_TempBufferTest, InnerRoomOrHeap)
{
    // The limit is in bytes, so it falls at a different count for each type: 32 of 8 bytes, 64 of
    // 4 or 256 of 1 just fit, and one more goes to the heap.
    EXPECT_FALSE(UT_TempBuffer<int64_t>(32).isHeapBuffer()); // 256 bytes of room
    EXPECT_TRUE(UT_TempBuffer<int64_t>(33).isHeapBuffer());
    EXPECT_FALSE(UT_TempBuffer<int32_t>(64).isHeapBuffer());
    EXPECT_TRUE(UT_TempBuffer<int32_t>(65).isHeapBuffer());
    EXPECT_FALSE(UT_TempBuffer<char>(256).isHeapBuffer());
    EXPECT_TRUE(UT_TempBuffer<char>(257).isHeapBuffer());
    EXPECT_FALSE((UT_TempBuffer<char, 8>(8).isHeapBuffer()));
    // A negative count is treated as 0.
    EXPECT_EQ(UT_TempBuffer<int>(-3).size(), 0);

    UT_TempBuffer<int64_t> big(1000);
    EXPECT_EQ(big.size(), 1000);
    for (int64_t i = 0; i < big.size(); ++i)
        big[i] = i;
    EXPECT_EQ(big.data()[999], 999);
}

// ---- Shared-string elements -----------------------------------------------------------------

namespace
{
int32_t refs(const UT_StringHolder& h)
{
    // A null string has no shared block and counts as 0, which lets the totals below leave null
    // elements out.
    return h.rep() ? h.rep()->refCount() : 0;
}

std::string joined(const UT_Array<UT_StringHolder>& a)
{
    std::string s;
    // Null strings appear as an underscore, so gaps and moved-from slots can be seen in the
    // expected text.
    for (const UT_StringHolder& h : a)
        s += h.rep() ? h.c_str() : "_";
    return s;
}

UT_Array<UT_StringHolder> holders(const char* letters)
{
    UT_Array<UT_StringHolder> a;
    for (const char* p = letters; *p; ++p)
        a.append(UT_StringHolder(p, 1));
    return a;
}
} // namespace

TEST(UT_ArrayStringTest, ReferenceCountsBalanceAcrossGrowthRemovalAndRotation)
{
    // These three handles hold one share each throughout, which is the constant 3 in the sums
    // below and the 1 left for each at the end.
    const UT_StringHolder names[3] = {"alpha", "beta", "gamma"};
    {
        UT_Array<UT_StringHolder> a;
        for (int i = 0; i < 3000; ++i)
            a.append(names[i % 3]);
        EXPECT_EQ(a.capacity(), 3322); // ... 2075, 2334, 2625, 2953, 3322
        EXPECT_EQ(refs(names[0]), 1001);
        EXPECT_EQ(refs(names[1]), 1001);
        EXPECT_EQ(refs(names[2]), 1001);

        a.removeAt(0);        // alpha
        a.popBack();          // gamma
        a.eraseRange(10, 16); // two of each
        EXPECT_EQ(refs(names[0]), 998);
        EXPECT_EQ(refs(names[1]), 999);
        EXPECT_EQ(refs(names[2]), 998);

        a.rotate(1);
        a.rotate(-1000);
        a.relocateRange(5, 2000, 300);
        a.reverse();
        // The inserted copy of an own element adds one share and removeAt drops it again, so the
        // total stays at 2992 + 3.
        a.insert(a[17], 3);
        a.removeAt(3);
        EXPECT_EQ(refs(names[0]) + refs(names[1]) + refs(names[2]), 2992 + 3);

        a.changeCapacity(100); // exactly the dropped elements are released
        EXPECT_EQ(refs(names[0]) + refs(names[1]) + refs(names[2]), 100 + 3);
        a.resize(120); // new elements are null
        EXPECT_EQ(a[119].rep(), nullptr);
        EXPECT_EQ(refs(names[0]) + refs(names[1]) + refs(names[2]), 100 + 3);

        UT_Array<UT_StringHolder> taken;
        a.moveRangeOut(0, 50, taken); // moved, neither copied nor released
        EXPECT_EQ(refs(names[0]) + refs(names[1]) + refs(names[2]), 100 + 3);
        // Counted before the fill, since the shares of beta held by taken stay alive beside the 70
        // in a and the one in names.
        const int32_t takenBeta = int32_t(std::count(taken.begin(), taken.end(), names[1]));
        a.assignAll(names[1]); // 70 elements: 50 copies and 20 nulls become beta
        EXPECT_EQ(refs(names[1]), 1 + 70 + takenBeta);
    }
    EXPECT_EQ(refs(names[0]), 1);
    EXPECT_EQ(refs(names[1]), 1);
    EXPECT_EQ(refs(names[2]), 1);
}

TEST(UT_ArrayStringTest, OwnElementsWhileTheStorageMoves)
{
    UT_Array<UT_StringHolder> a = holders("abcd");
    ASSERT_EQ(a.capacity(), 4);
    a.append(a[0]); // full: the storage moves before the copy is taken
    EXPECT_EQ(joined(a), "abcda");
    EXPECT_EQ(refs(a[0]), 2);

    UT_Array<UT_StringHolder> b = holders("abcd");
    b.insert(b[3], 0);
    EXPECT_EQ(joined(b), "dabcd");
    EXPECT_EQ(refs(b[0]), 2);
    b.insert(b[1], 9); // past the end: null strings fill the gap
    EXPECT_EQ(joined(b), "dabcd____a");
    EXPECT_EQ(refs(b[1]), 2);

    UT_Array<UT_StringHolder> c = holders("abcd");
    c.append(std::move(c[1])); // by move: the source slot becomes null
    EXPECT_EQ(joined(c), "a_cdb");
    EXPECT_EQ(refs(c[4]), 1);
    // With 5 elements in room for 8, four more force growth while the value still refers to slot
    // 0. The count must end at 5: the original and four copies.
    c.appendCopies(c[0], 4);
    EXPECT_EQ(joined(c), "a_cdbaaaa");
    EXPECT_EQ(refs(c[0]), 5);
}

TEST(UT_ArrayStringTest, RotateEraseAndMoveOutOfInlineStorage)
{
    UT_Array<UT_StringHolder> r = holders("abc");
    r.rotate(1);
    EXPECT_EQ(joined(r), "cab");
    r.rotate(-1);
    r.rotate(-1);
    EXPECT_EQ(joined(r), "bca");
    for (const UT_StringHolder& h : r)
        EXPECT_EQ(refs(h), 1);

    UT_Array<UT_StringHolder> e = holders("abcdef");
    // These outside copies add one share each. After the erase c and d are down to that share,
    // while f, shifted from slot 5 to slot 3, keeps both.
    const UT_StringHolder c = e[2], d = e[3], f = e[5];
    e.eraseRange(2, 4);
    EXPECT_EQ(joined(e), "abef");
    EXPECT_EQ(refs(c), 1); // only the outside copies remain
    EXPECT_EQ(refs(d), 1);
    EXPECT_EQ(refs(f), 2);

    UT_InlineArray<UT_StringHolder, 4> in;
    in.append(c);
    in.append(d);
    // The inline strings have to be carried over one by one, yet the counts stay at 2: one share
    // for the outside handle and one for out, with none left behind in the source.
    UT_Array<UT_StringHolder> out(std::move(in));
    EXPECT_EQ(joined(out), "cd");
    EXPECT_EQ(in.size(), 0);
    EXPECT_EQ(refs(c), 2);
    EXPECT_EQ(refs(d), 2);
}
