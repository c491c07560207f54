// Tests of the shared string: its layout and modes, the hash, equality and order, appending,
// handing text over as a malloc'd block, the storage kinds and shared use across threads.

#include <UT/UT_StringHolder.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <latch>
#include <sstream>
#include <random>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

namespace
{
/// The three words of a handle, read from its bytes.
struct RawWords
{
    const void* pointer;
    int32_t length;
    uint32_t hash;
};

RawWords raw(const UT_StringHandle& handle)
{
    RawWords words;
    std::memcpy(&words, static_cast<const void*>(&handle), sizeof(words));
    return words;
}

/// Overwrites a handle's words: only for borrowed or null values, which own nothing.
void setRaw(UT_StringHandle& handle, const void* pointer, int32_t length, uint32_t hash)
{
    const RawWords words{pointer, length, hash};
    std::memcpy(static_cast<void*>(&handle), &words, sizeof(words));
}

/// A pointer that is never read: tests of the long encoding only look at the words.
const char* const theFakeText = reinterpret_cast<const char*>(0x1000);
constexpr int64_t theLongUnit = int64_t(1) << 31;

/// The hash by its definition, one character at a time.
uint32_t referenceHash(const std::string& text)
{
    uint32_t h = 0;
    for (char c : text)
        h = h * 37 + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
    return text.empty() ? 0 : (h ? h : 1);
}

/// A holder that borrows text, as a copy of a borrowed holder would.
UT_StringHolder borrowedHolder(const char* text)
{
    UT_StringHolder holder;
    static_cast<UT_StringHandle&>(holder) = UT_StringHandle(text);
    return holder;
}

void expectNull(const UT_StringHandle& handle)
{
    const RawWords words = raw(handle);
    EXPECT_EQ(words.pointer, nullptr);
    EXPECT_EQ(words.length, 0);
    EXPECT_EQ(words.hash, 0u);
    EXPECT_EQ(handle.length(), 0);
    EXPECT_STREQ(handle.c_str(), "");
    EXPECT_EQ(handle.hash(), 0u);
    EXPECT_FALSE(handle.isSentinel());
}

constexpr UT_StaticString theEnvKey("env");
constexpr UT_StaticString thePathKey("path");
constexpr UT_StaticString theEmptyKey("");

static_assert(UT_StringHandle::computeHash("env", 3) == 142457);
static_assert(UT_StringHandle::computeHash("path", 4) == 5810325);
static_assert(UT_StringHandle::computeHash("amrnajaz", 8) == 1, "wraps to 0, stored as 1");
static_assert(UT_StringHandle::computeHash("", 0) == 0);
} // namespace

TEST(UT_StringHolder, LayoutIsSixteenBytes)
{
    EXPECT_EQ(sizeof(UT_StringHandle), 16u);
    EXPECT_EQ(sizeof(UT_StringHolder), 16u);
    EXPECT_EQ(sizeof(UT_StaticString), 16u);

    // Representation: count, kind, hash, length at 16, characters or pointer at 24.
    const char* text = "abcd";
    UT_StringHolderRep* inlined = UT_StringHolderRep::createCounted(text, 4, 3, 77);
    const char* bytes = reinterpret_cast<const char*>(inlined);
    int32_t count, kind;
    uint32_t hash;
    int64_t length;
    std::memcpy(&count, bytes, 4);
    std::memcpy(&kind, bytes + 4, 4);
    std::memcpy(&hash, bytes + 8, 4);
    std::memcpy(&length, bytes + 16, 8);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(kind, 3);
    EXPECT_EQ(hash, 77u);
    EXPECT_EQ(length, 4);
    EXPECT_STREQ(bytes + 24, "abcd");
    EXPECT_NE(bytes + 24, text);

    UT_StringHolderRep* outside = UT_StringHolderRep::create(text, 0);
    const char* pointer;
    std::memcpy(&pointer, reinterpret_cast<const char*>(outside) + 24, sizeof(pointer));
    EXPECT_EQ(pointer, text);

    // A fresh representation has count 0; storing it makes 1, the last release frees it.
    UT_StringHolder first, second;
    first.adoptRep(inlined);
    second.adoptRep(outside);
    EXPECT_EQ(inlined->refCount(), 1);
    EXPECT_EQ(first, "abcd");
    EXPECT_EQ(second.c_str(), text);
}

TEST(UT_StringHolder, HashTable)
{
    struct Case
    {
        std::string text;
        uint32_t hash;
    };
    const Case cases[] = {
        {"env", 142457},
        {"path", 5810325},
        {"amrnajaz", 1},              // the sum wraps to exactly 0
        {std::string("\0", 1), 1},    // a NUL counts: 0 becomes 1
        {"\x01\xDB", 1},              // 1 * 37 + (-37): characters above 127 are negative
        {"\xFF", 0xFFFFFFFFu},        // -1
        {std::string("a\0b", 3), 132891},
        {"", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        const UT_StringHandle borrowed(c.text.data(), static_cast<int64_t>(c.text.size()));
        const UT_StringHolder owned(c.text.data(), static_cast<int64_t>(c.text.size()));
        EXPECT_EQ(referenceHash(c.text), c.hash);
        EXPECT_EQ(borrowed.hash(), c.hash);
        EXPECT_EQ(owned.hash(), c.hash);
        // The second call answers from the cache with the same value.
        EXPECT_EQ(borrowed.hash(), c.hash);
        EXPECT_EQ(owned.hash(), c.hash);
        if (!c.text.empty())
        {
            EXPECT_EQ(raw(borrowed).hash, c.hash) << "a short borrowed handle caches its hash";
            EXPECT_EQ(owned.rep()->cachedHash(), c.hash) << "a representation caches its hash";
        }
    }
}

TEST(UT_StringHolder, HashMatchesDefinitionAtEveryLength)
{
    // The hash takes four characters per step; every length and remainder must agree with
    // the one-character definition.
    std::mt19937 random(12345);
    for (int length = 0; length < 70; ++length)
    {
        std::string text(static_cast<size_t>(length), '\0');
        for (char& c : text)
            c = static_cast<char>(random());
        EXPECT_EQ(UT_StringHandle::computeHash(text.data(), length), referenceHash(text))
            << "length " << length;
    }
}

TEST(UT_StringHolder, StaticStringIsAConstantBorrowedHandle)
{
    RawWords words = raw(theEnvKey);
    EXPECT_STREQ(static_cast<const char*>(words.pointer), "env");
    EXPECT_EQ(words.length, 3);
    EXPECT_EQ(words.hash, 142457u) << "computed at compile time";
    EXPECT_EQ(raw(thePathKey).hash, 5810325u);
    EXPECT_EQ(theEnvKey.hash(), UT_StringHolder("env").hash());
    expectNull(theEmptyKey);

    // Usable where a handle is expected; the owning conversion keeps the known hash.
    const UT_StringHandle& asHandle = theEnvKey;
    EXPECT_EQ(asHandle, UT_StringHolder("env"));
    const UT_StringHolder owned(theEnvKey);
    ASSERT_NE(owned.rep(), nullptr);
    EXPECT_EQ(owned.rep()->cachedHash(), 142457u);
    EXPECT_NE(owned.c_str(), theEnvKey.c_str());
}

TEST(UT_StringHolder, NullEmptyAndSentinel)
{
    expectNull(UT_StringHandle());
    expectNull(UT_StringHandle(nullptr));
    expectNull(UT_StringHandle(""));
    expectNull(UT_StringHandle("abc", 0));
    expectNull(UT_StringHolder());
    expectNull(UT_StringHolder(nullptr));
    expectNull(UT_StringHolder(""));
    expectNull(UT_StringHolder("abc", 0));
    expectNull(UT_StringHolder(UT_StringHandle("")));
    UT_StringHolder assigned("x");
    assigned = "";
    expectNull(assigned);

    const UT_StringHandle sentinel = UT_StringHandle::sentinel();
    const RawWords words = raw(sentinel);
    EXPECT_EQ(words.pointer, reinterpret_cast<const void*>(1));
    EXPECT_EQ(words.length, 0);
    EXPECT_EQ(words.hash, 0xDEADBEEFu);
    EXPECT_TRUE(sentinel.isSentinel());
    EXPECT_EQ(sentinel.length(), 0);
    EXPECT_STREQ(sentinel.c_str(), "");
    EXPECT_EQ(sentinel.hash(), 0u);

    // Copies and the owning conversion keep the sentinel.
    EXPECT_TRUE(UT_StringHandle(sentinel).isSentinel());
    EXPECT_TRUE(UT_StringHolder(sentinel).isSentinel());

    // An empty representation (a formatted empty text) equals null; the sentinel equals
    // only the sentinel.
    UT_StringHolder emptyRep;
    emptyRep.adoptRep(UT_StringHolderRep::create("", 3));
    ASSERT_NE(emptyRep.rep(), nullptr);
    EXPECT_EQ(emptyRep.length(), 0);
    EXPECT_EQ(emptyRep.hash(), 0u);
    EXPECT_EQ(UT_StringHandle(), emptyRep);
    EXPECT_NE(UT_StringHandle(), sentinel);
    EXPECT_NE(sentinel, emptyRep);
    EXPECT_EQ(sentinel, UT_StringHandle::sentinel());
    EXPECT_EQ(UT_StringHandle(), UT_StringHolder());
}

TEST(UT_StringHolder, LongBorrowedEncoding)
{
    struct Case
    {
        int64_t length;
        int32_t lengthWord;
        uint32_t hashWord;
    };
    const Case cases[] = {
        {theLongUnit - 1, 0x7FFFFFFF, 0},        // the longest short borrow
        {theLongUnit, -1, 0},                    // exactly 2^31
        {theLongUnit + 5, -1, 5},
        {3 * theLongUnit + 0x7FFFFFFF, -3, 0x7FFFFFFF},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.length);
        UT_StringHandle handle(theFakeText, c.length);
        RawWords words = raw(handle);
        EXPECT_EQ(words.pointer, theFakeText);
        EXPECT_EQ(words.length, c.lengthWord);
        EXPECT_EQ(words.hash, c.hashWord);
        EXPECT_EQ(handle.length(), c.length);
        EXPECT_EQ(handle.c_str(), theFakeText);

        // A copy borrows the same text with the same words.
        UT_StringHandle copy(handle);
        words = raw(copy);
        EXPECT_EQ(words.pointer, theFakeText);
        EXPECT_EQ(words.length, c.lengthWord);
        EXPECT_EQ(words.hash, c.hashWord);
        EXPECT_EQ(copy.rep(), nullptr);
    }

    // Equality decides on pointer and length alone here, without reading the text.
    const UT_StringHandle a(theFakeText, theLongUnit);
    EXPECT_EQ(a, UT_StringHandle(theFakeText, theLongUnit));
    EXPECT_NE(a, UT_StringHandle(theFakeText, theLongUnit + 1));
    EXPECT_NE(a, UT_StringHandle(theFakeText, theLongUnit - 1));
    EXPECT_NE(a, UT_StringHandle(theFakeText, 2 * theLongUnit));
}

TEST(UT_StringHolder, EqualityOfBorrowsSharingTheirFirstCharacter)
{
    // Two borrows that start at the same character are the same text only when their lengths
    // agree as well: "abc" and its prefix "ab" are different texts.
    const char text[] = "abc";
    const UT_StringHandle abc(text, 3);
    const UT_StringHandle ab(text, 2);
    EXPECT_NE(abc, ab);
    EXPECT_NE(ab, abc);
    EXPECT_FALSE(abc == ab);
    EXPECT_EQ(abc, UT_StringHandle(text, 3));
    EXPECT_EQ(ab, UT_StringHandle("ab"));
    constexpr UT_StaticString theABC("abc");
    EXPECT_NE(UT_StringHandle(theABC.c_str(), 1), theABC);
}

TEST(UT_StringHolder, EqualityRejectsOnKnownHashesWithoutReading)
{
    // Equal lengths, different known hashes: unequal, and the (unreadable) characters are
    // never touched.
    UT_StringHandle first, second;
    setRaw(first, theFakeText, 5, 111);
    setRaw(second, theFakeText + 64, 5, 222);
    EXPECT_NE(first, second);
    EXPECT_EQ(raw(first).hash, 111u);

    // Equal text, one hash known and one not: the characters decide.
    const UT_StringHandle hashed("same text");
    hashed.hash();
    const UT_StringHolder unhashed("same text");
    ASSERT_EQ(unhashed.rep()->cachedHash(), 0u);
    EXPECT_EQ(hashed, unhashed);
    EXPECT_EQ(unhashed.rep()->cachedHash(), 0u) << "equality never computes a hash";

    // Equal hashes (both known) still compare the characters.
    const UT_StringHolder a("same text"), b("same texT");
    a.hash();
    b.hash();
    EXPECT_NE(a, b);
    EXPECT_EQ(a, UT_StringHolder("same text"));
    // NUL bytes are text like any other.
    EXPECT_NE(UT_StringHolder("a\0b", 3), UT_StringHolder("a\0c", 3));
    EXPECT_EQ(UT_StringHolder("a\0b", 3), UT_StringHandle("a\0b", 3));
}

TEST(UT_StringHolder, CompareTable)
{
    struct Case
    {
        UT_StringHandle left;
        UT_StringHandle right;
        int sign;
    };
    const Case cases[] = {
        {"abc", "abd", -1},
        {"abd", "abc", 1},
        {"ab", "abc", -1},
        {"abc", "ab", 1},
        {"abc", "abc", 0},
        {UT_StringHandle(), "", 0},
        {UT_StringHandle(), "a", -1},
        {"a", UT_StringHandle(), 1},
        {UT_StringHandle::sentinel(), UT_StringHandle(), 0},
        {"\xFF", "a", 1}, // bytes order as unsigned values
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.left.c_str()) + " vs " + c.right.c_str());
        const int order = UT_StringHolder(c.left).compare(c.right);
        EXPECT_EQ((order > 0) - (order < 0), c.sign);
    }
    // The memcmp result is returned as it is (called through a pointer, so that the compiler
    // cannot fold it to -1); length differences give exactly -1 and 1.
    int (*volatile runtimeMemcmp)(const void*, const void*, size_t) = std::memcmp;
    EXPECT_EQ(UT_StringHolder("a").compare("c"), runtimeMemcmp("a", "c", 1));
    EXPECT_EQ(UT_StringHolder("ab").compare("abcdef"), -1);
    EXPECT_EQ(UT_StringHolder("abcdef").compare("ab"), 1);
}

TEST(UT_StringHolder, BorrowedAndSharedModes)
{
    char text[] = "client-1";
    const UT_StringHandle borrowed(text);
    EXPECT_EQ(borrowed.c_str(), text) << "a handle borrows";
    EXPECT_EQ(borrowed.rep(), nullptr);

    const UT_StringHolder owned(text);
    ASSERT_NE(owned.rep(), nullptr);
    EXPECT_NE(owned.c_str(), text) << "a holder copies";
    EXPECT_EQ(owned.rep()->kind(), UT_StringHolderRep::KIND_INLINE);
    EXPECT_EQ(owned.rep()->refCount(), 1);
    EXPECT_EQ(raw(owned).length, 0);
    EXPECT_EQ(raw(owned).hash, 0u);

    {
        // A copy of a shared holder shares; a handle copied from it shares as well.
        const UT_StringHolder copy(owned);
        const UT_StringHandle handleCopy(owned);
        EXPECT_EQ(copy.rep(), owned.rep());
        EXPECT_EQ(handleCopy.rep(), owned.rep());
        EXPECT_EQ(owned.rep()->refCount(), 3);
    }
    EXPECT_EQ(owned.rep()->refCount(), 1);

    // A copy of a borrowed holder borrows the same text.
    const UT_StringHolder borrowing = borrowedHolder(text);
    const UT_StringHolder borrowingCopy(borrowing);
    EXPECT_EQ(borrowingCopy.c_str(), text);
    EXPECT_EQ(borrowingCopy.rep(), nullptr);

    // The owning conversion copies borrowed text (with the hash it already knows), and the
    // copy outlives the text.
    borrowed.hash();
    const UT_StringHolder independent(borrowed);
    const UT_StringHolder unhashed(UT_StringHandle(text, 6));
    std::memset(text, 'x', sizeof(text) - 1);
    EXPECT_STREQ(independent.c_str(), "client-1");
    EXPECT_EQ(independent.rep()->cachedHash(), UT_StringHandle("client-1").hash());
    EXPECT_STREQ(unhashed.c_str(), "client");
    EXPECT_EQ(unhashed.rep()->cachedHash(), 0u);
    EXPECT_EQ(borrowingCopy, "xxxxxxxx") << "the borrow sees the text change";

    // A holder converted from a shared handle shares it.
    const UT_StringHandle sharedHandle(owned);
    const UT_StringHolder fromShared(sharedHandle);
    EXPECT_EQ(fromShared.rep(), owned.rep());
}

TEST(UT_StringHolder, AssignmentMoveAndClear)
{
    UT_StringHolder a("first");
    UT_StringHolderRep* firstRep = a.rep();
    UT_StringHolder keep(a);

    // Moving takes the 16 bytes and leaves the source null.
    UT_StringHolder moved(std::move(a));
    expectNull(a);
    EXPECT_EQ(moved.rep(), firstRep);
    EXPECT_EQ(firstRep->refCount(), 2);

    // Move assignment releases the target's old value.
    UT_StringHolder other("second");
    moved = std::move(other);
    EXPECT_EQ(firstRep->refCount(), 1);
    EXPECT_EQ(moved, "second");
    expectNull(other);
    moved = std::move(moved);
    EXPECT_EQ(moved, "second");

    // Copy assignment to itself and between holders of one representation.
    keep = keep;
    EXPECT_EQ(firstRep->refCount(), 1);
    UT_StringHolder alias(keep);
    alias = keep;
    EXPECT_EQ(firstRep->refCount(), 2);
    alias = moved;
    EXPECT_EQ(firstRep->refCount(), 1);

    // Assigning a holder its own characters: the copy is made before the release.
    keep = keep.c_str();
    EXPECT_EQ(keep, "first");
    keep = nullptr;
    expectNull(keep);

    // A handle assigned to a holder becomes an owned copy.
    char text[] = "borrowed";
    UT_StringHolder fromHandle;
    fromHandle = UT_StringHandle(text);
    EXPECT_NE(fromHandle.c_str(), text);
    EXPECT_EQ(fromHandle, "borrowed");

    // clear releases a representation; a borrowed holder just forgets its text.
    UT_StringHolder shared("shared"), sharer(shared);
    sharer.clear();
    expectNull(sharer);
    EXPECT_EQ(shared.rep()->refCount(), 1);
    UT_StringHolder borrowing = borrowedHolder(text);
    borrowing.clear();
    expectNull(borrowing);
    EXPECT_STREQ(text, "borrowed");
}

TEST(UT_StringHolder, Append)
{
    const UT_StringHolder other("tail");

    // Appending null or the sentinel changes nothing.
    UT_StringHolder unchanged("head");
    UT_StringHolderRep* headRep = unchanged.rep();
    unchanged += UT_StringHandle();
    unchanged += UT_StringHandle::sentinel();
    EXPECT_EQ(unchanged.rep(), headRep);
    EXPECT_EQ(unchanged, "head");

    // Appending to null or the sentinel shares the other's representation (no new block).
    UT_StringHolder fromNull;
    fromNull += other;
    EXPECT_EQ(fromNull.rep(), other.rep());
    EXPECT_EQ(other.rep()->refCount(), 2);
    UT_StringHolder fromSentinel(UT_StringHandle::sentinel());
    fromSentinel += other;
    EXPECT_EQ(fromSentinel.rep(), other.rep());

    // ... and copies borrowed text: the result is never borrowed.
    char text[] = "borrowed";
    UT_StringHolder fromBorrowed;
    fromBorrowed += UT_StringHandle(text);
    ASSERT_NE(fromBorrowed.rep(), nullptr);
    EXPECT_NE(fromBorrowed.c_str(), text);

    // Two texts join into a new representation; the old one is released.
    UT_StringHolder joined(other);
    EXPECT_EQ(other.rep()->refCount(), 4);
    joined += UT_StringHandle("-end");
    EXPECT_EQ(joined, "tail-end");
    EXPECT_EQ(joined.c_str()[joined.length()], '\0');
    EXPECT_NE(joined.rep(), other.rep());
    EXPECT_EQ(joined.rep()->refCount(), 1);
    EXPECT_EQ(other.rep()->refCount(), 3);
    EXPECT_EQ(raw(joined).length, 0);

    // A borrowed holder that is appended to becomes an owned one.
    UT_StringHolder borrowing = borrowedHolder(text);
    borrowing += other;
    EXPECT_EQ(borrowing, "borrowedtail");
    EXPECT_NE(borrowing.rep(), nullptr);

    // Appending a holder to itself doubles its text.
    UT_StringHolder twice("ab");
    twice += twice;
    EXPECT_EQ(twice, "abab");
    twice += twice;
    EXPECT_EQ(twice, "abababab");
    EXPECT_EQ(twice.length(), 8);
}

TEST(UT_StringHolder, ReleaseAsMallocString)
{
    // The only holder of a kind-2 representation hands over the very block.
    char* block = strdup("heap text");
    UT_StringHolder sole;
    sole.adoptRep(UT_StringHolderRep::createCounted(block, 9, 2, 0));
    char* result = sole.releaseAsMallocString();
    EXPECT_EQ(result, block);
    EXPECT_STREQ(result, "heap text");
    expectNull(sole);
    std::free(result);

    // A shared kind-2 representation is copied; the other holder keeps its text.
    UT_StringHolder first;
    first.adoptRep(UT_StringHolderRep::create(strdup("shared"), 2));
    UT_StringHolder second(first);
    result = first.releaseAsMallocString();
    EXPECT_NE(result, second.c_str());
    EXPECT_STREQ(result, "shared");
    EXPECT_EQ(second, "shared");
    EXPECT_EQ(second.rep()->refCount(), 1);
    expectNull(first);
    std::free(result);

    // Kind 3 is copied and released.
    UT_StringHolder inlined("inline");
    result = inlined.releaseAsMallocString();
    EXPECT_STREQ(result, "inline");
    expectNull(inlined);
    std::free(result);

    // Borrowed text is copied over exactly its length.
    UT_StringHolder slice = borrowedHolder("abc");
    static_cast<UT_StringHandle&>(slice) = UT_StringHandle("abcdef", 3);
    result = slice.releaseAsMallocString();
    EXPECT_STREQ(result, "abc");
    std::free(result);

    UT_StringHolder null;
    EXPECT_EQ(null.releaseAsMallocString(), nullptr);
    UT_StringHolder sentinel(UT_StringHandle::sentinel());
    EXPECT_EQ(sentinel.releaseAsMallocString(), nullptr);
    expectNull(sentinel);
}

TEST(UT_StringHolder, StorageKindsAndTheirRelease)
{
    // Each kind is freed as its table says; a wrong free shows up under the address
    // sanitizer, a missing one as a leak.
    {
        // Kind 0: the characters are not owned and outlive the representation.
        std::string outside = "not owned";
        UT_StringHolder holder;
        holder.adoptRep(UT_StringHolderRep::create(outside.c_str(), 0));
        EXPECT_EQ(holder.c_str(), outside.c_str());
        EXPECT_EQ(holder.length(), 9);
        holder.clear();
        EXPECT_EQ(outside, "not owned");
    }
    {
        // Kind 1: characters from new[], freed with delete[].
        char* chars = new char[4];
        std::memcpy(chars, "new", 4);
        UT_StringHolder holder;
        holder.adoptRep(UT_StringHolderRep::createCounted(chars, 3, 1, 0));
        EXPECT_EQ(holder.c_str(), chars);
        EXPECT_EQ(holder.hash(), UT_StringHandle("new").hash());
    }
    {
        // Kind 2: characters from malloc, freed with free.
        UT_StringHolder holder;
        holder.adoptRep(UT_StringHolderRep::create(strdup("malloc"), 2));
        EXPECT_EQ(holder, "malloc");
    }

    // The factory: unknown kinds give null; a known hash is kept; counts start at 0.
    EXPECT_EQ(UT_StringHolderRep::create("x", 4), nullptr);
    EXPECT_EQ(UT_StringHolderRep::create("x", -1), nullptr);
    EXPECT_EQ(UT_StringHolderRep::createCounted("x", 1, 7, 0), nullptr);
    EXPECT_EQ(UT_StringHolderRep::allocate(5, 0), nullptr);
    EXPECT_EQ(UT_StringHolderRep::allocate(5, 9), nullptr);

    // Without characters a representation holds the empty text, whatever length was given.
    for (int kind = 0; kind <= 3; ++kind)
    {
        UT_StringHolder empty;
        empty.adoptRep(UT_StringHolderRep::createCounted(nullptr, 5, kind, 0));
        EXPECT_EQ(empty.length(), 0);
        EXPECT_STREQ(empty.c_str(), "");
        EXPECT_EQ(empty, UT_StringHandle());
        // The sole holder of a malloc-kind representation hands over its block as it is,
        // here none; the other kinds give a copy of the empty text.
        char* copy = empty.releaseAsMallocString();
        if (kind == UT_StringHolderRep::KIND_MALLOC)
            EXPECT_EQ(copy, nullptr);
        else
            EXPECT_STREQ(copy, "");
        std::free(copy);
    }

    for (int kind = 1; kind <= 3; ++kind)
    {
        SCOPED_TRACE(kind);
        UT_StringHolderRep* rep = UT_StringHolderRep::allocate(5, kind);
        ASSERT_NE(rep, nullptr);
        EXPECT_EQ(rep->refCount(), 0);
        EXPECT_EQ(rep->kind(), kind);
        EXPECT_EQ(rep->length(), 5);
        EXPECT_EQ(rep->cachedHash(), 0u);
        EXPECT_EQ(rep->data()[5], '\0');
        std::memcpy(rep->data(), "hello", 5);
        UT_StringHolder holder;
        holder.adoptRep(rep);
        EXPECT_EQ(holder, "hello");
        EXPECT_EQ(rep->refCount(), 1);

        UT_StringHolderRep* counted = UT_StringHolderRep::createCounted(
            kind == 3 ? "hi" : strdup("hi"), 2, kind == 1 ? 2 : kind, 4321);
        EXPECT_EQ(counted->refCount(), 0);
        EXPECT_EQ(counted->cachedHash(), 4321u);
        holder.adoptRep(counted);
        EXPECT_EQ(holder.hash(), 4321u) << "a known hash is trusted";
    }

    // Adopting null leaves the holder null and releases the old value.
    UT_StringHolder holder("old");
    holder.adoptRep(nullptr);
    expectNull(holder);
}

TEST(UT_StringHolder, CopyAndDestroyRanges)
{
    const UT_StringHolder source[3] = {UT_StringHolder("a"), borrowedHolder("b"),
                                       UT_StringHolder()};
    alignas(UT_StringHolder) unsigned char storage[sizeof(source)];
    auto* copies = reinterpret_cast<UT_StringHolder*>(storage);
    UT_StringHandle::copyRange(copies, source, 3);
    EXPECT_EQ(source[0].rep()->refCount(), 2);
    EXPECT_EQ(copies[0].rep(), source[0].rep());
    EXPECT_EQ(copies[1].c_str(), source[1].c_str());
    expectNull(copies[2]);
    UT_StringHandle::destroyRange(copies, 3);
    EXPECT_EQ(source[0].rep()->refCount(), 1);
}

TEST(UT_StringHolder, StdAndBoostHashUseTheStringHash)
{
    EXPECT_EQ(std::hash<UT_StringHolder>()(UT_StringHolder("env")), 142457u);
    EXPECT_EQ(std::hash<UT_StringHandle>()(theEnvKey), 142457u);
    EXPECT_EQ(hash_value(thePathKey), 5810325u);
    std::unordered_set<UT_StringHolder> names{"alpha", "beta"};
    EXPECT_EQ(names.count(UT_StringHolder("beta")), 1u);
    EXPECT_EQ(names.count(UT_StringHolder("gamma")), 0u);
}

TEST(UT_StringHolder, SharedCopiesAcrossThreads)
{
    // Threads copy and destroy handles of one representation at the same time; each change
    // of the count is atomic, so it ends where it started.
    constexpr int theThreads = 4;
    constexpr int theRounds = 20000;
    const UT_StringHolder original("shared between threads");
    std::vector<std::thread> threads;
    std::latch start(theThreads);
    for (int t = 0; t < theThreads; ++t)
    {
        threads.emplace_back(
            [&start, mine = UT_StringHolder(original)]
            {
                start.arrive_and_wait();
                std::vector<UT_StringHolder> copies;
                for (int i = 0; i < theRounds; ++i)
                {
                    copies.push_back(mine);
                    UT_StringHandle handle(copies.back());
                    EXPECT_EQ(handle.hash(), mine.hash());
                    if (copies.size() == 16)
                        copies.clear();
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(original.rep()->refCount(), 1);
    EXPECT_EQ(original, "shared between threads");
}

TEST(UT_StringHolder, LastReleaseRacesAcrossThreads)
{
    // Several threads drop the last references at once: exactly one of them frees the
    // representation (a second free or a leak shows up under the sanitizers).
    constexpr int theThreads = 4;
    for (int round = 0; round < 200; ++round)
    {
        std::vector<UT_StringHolder> copies;
        {
            UT_StringHolder text("last one out");
            copies.assign(theThreads, text);
            ASSERT_EQ(text.rep()->refCount(), theThreads + 1);
        }
        std::latch start(theThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < theThreads; ++t)
            threads.emplace_back(
                [&start, &copies, t]
                {
                    start.arrive_and_wait();
                    copies[static_cast<size_t>(t)].clear();
                });
        for (std::thread& thread : threads)
            thread.join();
    }
}

TEST(UT_StringHolder, ReadsOneWordFromAStandardStream)
{
    // Each read takes one word and leaves the rest in the stream; at the end the holder is
    // null and the stream fails, so that a read loop ends.
    std::istringstream in("  first\tsecond\n third  ");
    UT_StringHolder a("old"), b, c, d("old");
    in >> a >> b;
    EXPECT_STREQ(a.c_str(), "first");
    EXPECT_STREQ(b.c_str(), "second");
    std::string rest;
    std::getline(in, rest);
    EXPECT_EQ(rest, "");
    in >> c;
    EXPECT_STREQ(c.c_str(), "third");
    EXPECT_TRUE(in);
    in >> d;
    EXPECT_FALSE(in);
    EXPECT_EQ(d.length(), 0);

    std::vector<std::string> words;
    std::istringstream many("x y z");
    for (UT_StringHolder w; many >> w;)
        words.emplace_back(w.c_str());
    EXPECT_EQ(words, (std::vector<std::string>{"x", "y", "z"}));
}

TEST(UT_StringHolder, TrimWhitespace)
{
    struct Case
    {
        const char* text;
        const char* trimmed; // null: the holder ends null
        bool changed;
    };
    const Case cases[] = {
        {"  a b  ", "a b", true}, {"ab", "ab", false},     {"   ", nullptr, true},
        {"a\v", "a\v", false},    {"\r\n\tx\f\t", "x\f", true}, {"", nullptr, false},
    };
    for (const Case& c : cases)
    {
        UT_StringHolder holder(c.text);
        const UT_StringHolderRep* before = holder.rep();
        EXPECT_EQ(holder.trimWhitespace(), c.changed) << c.text;
        if (!c.trimmed)
            expectNull(holder);
        else
            EXPECT_STREQ(holder.c_str(), c.trimmed);
        if (!c.changed)
        {
            EXPECT_EQ(holder.rep(), before) << "nothing to trim keeps the representation";
        }
    }

    // A holder that shares its representation gets a new one; the other keeps the old text.
    UT_StringHolder a(" x ");
    const UT_StringHolder b(a);
    EXPECT_TRUE(a.trimWhitespace());
    EXPECT_STREQ(a.c_str(), "x");
    EXPECT_STREQ(b.c_str(), " x ");
    EXPECT_EQ(b.rep()->refCount(), 1);
}

TEST(UT_StringHolder, CaseChangesShareWhenNothingChanges)
{
    const UT_StringHolder upper("ABC");
    const UT_StringHolder same = upper.toUpper();
    EXPECT_EQ(same.rep(), upper.rep());
    EXPECT_EQ(upper.rep()->refCount(), 2);

    const UT_StringHolder mixed("aBc-9z");
    const UT_StringHolder up = mixed.toUpper();
    ASSERT_NE(up.rep(), nullptr);
    EXPECT_NE(up.rep(), mixed.rep());
    EXPECT_EQ(up.rep()->kind(), UT_StringHolderRep::KIND_MALLOC);
    EXPECT_STREQ(up.c_str(), "ABC-9Z");
    EXPECT_EQ(up.length(), 6);
    EXPECT_STREQ(mixed.toLower().c_str(), "abc-9z");
    EXPECT_STREQ(mixed.c_str(), "aBc-9z");

    // A borrowed text already in the case asked for stays borrowed.
    const char* text = "lower";
    const UT_StringHolder borrowed = borrowedHolder(text);
    const UT_StringHolder lower = borrowed.toLower();
    EXPECT_EQ(lower.c_str(), text);
    EXPECT_EQ(lower.rep(), nullptr);
    EXPECT_STREQ(borrowed.toUpper().c_str(), "LOWER");

    expectNull(UT_StringHolder().toUpper());
    // Bytes above 127 are not letters.
    EXPECT_STREQ(UT_StringHolder("\xc3\xa9t\xc3\xa9").toUpper().c_str(), "\xc3\xa9T\xc3\xa9");
}

TEST(UT_StringHolder, CollapseWhitespaceAndValidIdentifiers)
{
    UT_StringHolder spaced(" a  \tb ");
    EXPECT_TRUE(spaced.collapseWhitespace(true));
    EXPECT_STREQ(spaced.c_str(), "a b");
    EXPECT_EQ(spaced.rep()->kind(), UT_StringHolderRep::KIND_MALLOC);
    UT_StringHolder joined(" a  \tb ");
    EXPECT_TRUE(joined.collapseWhitespace(false));
    EXPECT_STREQ(joined.c_str(), "ab");
    UT_StringHolder blank(" \t ");
    EXPECT_TRUE(blank.collapseWhitespace(true));
    expectNull(blank);
    UT_StringHolder plain("ab");
    const UT_StringHolderRep* before = plain.rep();
    EXPECT_FALSE(plain.collapseWhitespace(true));
    EXPECT_EQ(plain.rep(), before);

    // Borrowed text is read, never written.
    char text[] = "  x  y ";
    UT_StringHolder borrowed = borrowedHolder(text);
    EXPECT_TRUE(borrowed.collapseWhitespace(true));
    EXPECT_STREQ(borrowed.c_str(), "x y");
    EXPECT_STREQ(text, "  x  y ");

    const UT_StringHolder valid("view_3");
    const UT_StringHolder same = valid.makeValidIdentifier("");
    EXPECT_EQ(same.rep(), valid.rep());
    const UT_StringHolder bad("3d-view");
    EXPECT_STREQ(bad.makeValidIdentifier("").c_str(), "_3d_view");
    EXPECT_STREQ(bad.c_str(), "3d-view");
    EXPECT_STREQ(UT_StringHolder("a.b-c").makeValidIdentifier(".").c_str(), "a.b_c");
}

TEST(UT_StringHolder, EndsWith)
{
    struct Case
    {
        const char* text;
        const char* suffix;
        bool caseSensitive;
        int64_t length;
        bool expected;
    };
    const Case cases[] = {
        {"file.TXT", ".TXT", true, -1, true},   {"file.TXT", ".txt", true, -1, false},
        {"file.TXT", ".txt", false, -1, true},  {"file.txt", ".txtX", true, 4, true},
        {"txt", "file.txt", true, -1, false},   {"txt", "txt", true, -1, true},
        {"abc", "", true, -1, false},           {"abc", nullptr, true, -1, false},
        {"", "a", true, -1, false},             {nullptr, "a", true, -1, false},
        {"abc", "c", true, 0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UT_StringHolder(c.text).endsWith(c.suffix, c.caseSensitive, c.length),
                  c.expected)
            << (c.text ? c.text : "(null)") << " / " << (c.suffix ? c.suffix : "(null)");
    // A borrowed slice compares its own characters, not what follows them.
    const char* text = "name.cpp.bak";
    EXPECT_TRUE(UT_StringHandle(text, 8).endsWith(".cpp"));
    EXPECT_FALSE(UT_StringHandle(text, 8).endsWith(".bak"));
}

TEST(UT_StringHolder, MatchesRegexAndWritesToStreams)
{
    const UT_StringHolder name("client-17");
    EXPECT_TRUE(name.matchesRegex("client-[0-9]+"));
    EXPECT_FALSE(name.matchesRegex("client")) << "the whole text must match";
    EXPECT_FALSE(name.matchesRegex("CLIENT-17")) << "case-sensitive";
    EXPECT_FALSE(name.matchesRegex("client-(")) << "a pattern that does not compile";
    EXPECT_FALSE(name.matchesRegex(nullptr));
    EXPECT_TRUE(UT_StringHolder().matchesRegex("a*")) << "null is the empty text";
    EXPECT_FALSE(UT_StringHolder().matchesRegex("a+"));

    std::ostringstream out;
    out << UT_StringHolder("plain") << '|' << UT_StringHolder("two words") << '|'
        << UT_StringHolder("q\"b\\") << '|' << UT_StringHolder("a \"q\"") << '|'
        << UT_StringHolder();
    EXPECT_EQ(out.str(), R"(plain|"two words"|q\"b\\|"a \"q\""|"")");
}
