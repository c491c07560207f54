/// The shared string: the system's immutable text value.
///
/// A 16-byte handle {pointer, length word, hash word} that either shares a reference-counted
/// UT_StringHolderRep with other handles or borrows text that lives elsewhere (a string
/// constant, a text buffer, a slice of a larger text). Copying a shared handle costs one atomic
/// increment; comparing two handles usually stops at the lengths or the cached hashes.
///
/// Two classes share the one layout:
/// - UT_StringHandle, the base: built from text it only borrows (lookup keys, format arguments).
/// - UT_StringHolder: built from text it copies the text into a new representation and owns a
///   reference to it. A copy keeps the mode of its source (shared stays shared, borrowed stays
///   borrowed); a holder built from a handle always owns its text.
/// UT_StaticString is a string constant laid out as a borrowed handle with its hash computed at
/// compile time.
///
///     UT_StringHolder name("worker-7");        // owned copy, count 1
///     UT_StringHolder other = name;            // shares: count 2
///     if (other == "worker-7") ...             // borrows "worker-7" for the comparison
///     constexpr UT_StaticString theKey("env"); // hash 142457, fixed at compile time
///
/// An empty text is always the null handle: every constructor maps a null pointer or "" to it.
#pragma once

#include "UT_FormatArg.h"

#include <atomic>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iosfwd>
#include <new>
#include <type_traits>

class UT_MutableString;
class UT_OStreamRef;
class UT_StringHandle;
class UT_StringHolder;
class UT_TextBuffer;
class UT_TextSpan;

/// The shared, reference-counted representation behind a shared-mode handle.
///
/// Layout (the memory accounting of other modules relies on it):
///   offset  0  int32  reference count, changed only by atomic read-modify-write
///   offset  4  int32  storage kind, 0 to 3
///   offset  8  uint32 cached hash, 0 = not computed yet
///   offset 16  int64  length, not counting the terminating NUL
///   offset 24  kinds 0-2: pointer to the characters; kind 3: the characters and a NUL
/// Kinds 0-2 take a zero-filled 32-byte block, kind 3 one block of 24 + length + 1 bytes. Every
/// block comes from malloc or calloc and goes back through UTfreeMemory.
class UT_StringHolderRep
{
public:
    /// Where the characters live and what the last release frees.
    enum StorageKind : int32_t
    {
        KIND_BORROWED = 0,  ///< outside, not owned: only the representation block is freed
        KIND_NEW_ARRAY = 1, ///< outside, owned, from new[]: delete[] on the characters
        KIND_MALLOC = 2,    ///< outside, owned, from malloc: free on the characters
        KIND_INLINE = 3     ///< behind the header, in the same block
    };

    /// A representation of a NUL-terminated text (null reads as ""), with count 0 and hash 0.
    /// Kinds 0-2 keep the pointer (1 and 2 take ownership of it); kind 3 copies the text.
    /// Any other kind gives null.
    static UT_StringHolderRep* create(const char* text, int kind);

    /// The same for length characters whose hash may already be known (0 = not computed).
    /// Kind 3 copies the characters and appends a NUL.
    static UT_StringHolderRep* createCounted(const char* chars, int64_t length, int kind,
                                             uint32_t hash);

    /// A representation with room for length characters and a NUL, for the caller to fill
    /// through data() before the representation is stored in a handle. Kind 1 allocates the
    /// characters with new[], kind 2 with malloc, kind 3 inline; kind 0 and others give null.
    /// The NUL at data()[length] is already written.
    static UT_StringHolderRep* allocate(int64_t length, int kind);

    /// Drops one reference; the release that takes the count from 1 to 0 frees the
    /// representation as its kind says.
    void release() noexcept;

    /// Adds one reference (sequentially consistent).
    void addRef() noexcept { std::atomic_ref<int32_t>(myRefCount).fetch_add(1); }
    /// Adds n references at once, for a caller that hands them out one by one later (each to a
    /// handle made from the representation's bytes) and releases those it did not hand out.
    void addRefs(int32_t n) noexcept { std::atomic_ref<int32_t>(myRefCount).fetch_add(n); }

    /// The current count, read without taking part in any synchronisation of the holders.
    int32_t refCount() const noexcept
    {
        return std::atomic_ref<const int32_t>(myRefCount).load(std::memory_order_acquire);
    }

    int kind() const noexcept { return myKind; }
    int64_t length() const noexcept { return myLength; }

    /// The cached hash, or 0 when it has not been computed yet.
    uint32_t cachedHash() const noexcept
    {
        return std::atomic_ref<const uint32_t>(myHash).load(std::memory_order_relaxed);
    }

    /// The hash of the text, computed on first use and cached; 0 for an empty text.
    uint32_t hash() noexcept;

    /// The characters (null only for a kind 0-2 representation built without text).
    const char* chars() const noexcept
    {
        return myKind == KIND_INLINE ? inlineChars() : myData;
    }

    /// The characters for writing, between allocate() and the first store into a handle.
    char* data() noexcept { return myKind == KIND_INLINE ? inlineChars() : myData; }

    UT_StringHolderRep(const UT_StringHolderRep&) = delete;
    UT_StringHolderRep& operator=(const UT_StringHolderRep&) = delete;

private:
    friend class UT_StringHolder;

    /// Offset of the inline characters of kind 3 (they take the place of the pointer).
    static constexpr std::size_t theInlineOffset = 24;

    /// A kind-3 representation holding a copy of length characters (room for them when chars
    /// is null), with count 0.
    static UT_StringHolderRep* createInline(const char* chars, int64_t length, uint32_t hash);

    /// A kind 0-2 representation of characters outside the block, with count 0.
    static UT_StringHolderRep* createOutside(char* chars, int64_t length, int kind,
                                             uint32_t hash);

    // The characters are addressed as bytes of the block: a kind-3 block may end before the
    // pointer field would.
    char* inlineChars() noexcept { return reinterpret_cast<char*>(this) + theInlineOffset; }
    const char* inlineChars() const noexcept
    {
        return reinterpret_cast<const char*>(this) + theInlineOffset;
    }

    int32_t myRefCount;
    int32_t myKind;
    uint32_t myHash;
    int64_t myLength;
    char* myData; ///< kinds 0-2 only; kind 3 keeps its characters here instead
};

/// The base handle: reads, compares and hashes text in any mode; built from text it borrows.
///
/// Fields, in order: pointer; signed 32-bit length word; unsigned 32-bit hash word.
///   length word 0    shared: pointer 0 = null, 1 = sentinel, else a UT_StringHolderRep;
///                    the hash word is 0 (0xDEADBEEF in the sentinel) and never read;
///                    keys inside a UT_OpenStringMap keep their hash there
///   length word > 0  short borrowed: pointer to the text; hash word caches its hash
///   length word < 0  long borrowed (2^31 bytes or more): length word -(length >> 31), hash
///                    word length & 0x7FFFFFFF; the hash is never cached
/// The handle is a plain value: one handle is not used by two threads at once. Distinct handles
/// that share a representation may be copied and destroyed on any threads.
class UT_StringHandle
{
public:
    /// The null handle: no text; reads as "", length 0, hash 0.
    constexpr UT_StringHandle() noexcept = default;

    /// Borrows a NUL-terminated text (no copy); a null pointer or "" gives null.
    UT_StringHandle(const char* text) noexcept
    {
        if (text)
            setBorrowed(text, static_cast<int64_t>(std::strlen(text)));
    }

    /// Borrows length characters (no copy); a null pointer or a length of 0 gives null.
    UT_StringHandle(const char* chars, int64_t length) noexcept
    {
        if (chars)
            setBorrowed(chars, length);
    }

    /// Borrows the text of a buffer (no copy); an empty buffer gives null. The handle is valid
    /// only while the buffer is unchanged.
    UT_StringHandle(const UT_TextBuffer& buffer) noexcept;

    UT_StringHandle(const UT_StringHandle& other) noexcept
        : myPointer(other.myPointer), myLength(other.myLength), myHash(other.myHash)
    {
        if (isShared())
            rep()->addRef();
    }

    UT_StringHandle(UT_StringHandle&& other) noexcept
        : myPointer(other.myPointer), myLength(other.myLength), myHash(other.myHash)
    {
        other.setNull();
    }

    UT_StringHandle& operator=(const UT_StringHandle& other) noexcept
    {
        // Take the new reference before dropping the old one: both may be the same.
        if (other.isShared())
            other.rep()->addRef();
        releaseValue();
        copyFields(other);
        return *this;
    }

    UT_StringHandle& operator=(UT_StringHandle&& other) noexcept
    {
        if (this == &other)
            return *this;
        releaseValue();
        copyFields(other);
        other.setNull();
        return *this;
    }

    constexpr ~UT_StringHandle()
    {
        // A constant (UT_StaticString) is never shared; its destruction may be evaluated at
        // compile time, where the pointer test below is not allowed.
        if (std::is_constant_evaluated())
            return;
        releaseValue();
    }

    /// The sentinel {pointer 1, length word 0, hash word 0xDEADBEEF} that marks an empty slot
    /// of an open-addressing string map. It reads as the empty text.
    static UT_StringHandle sentinel() noexcept
    {
        return UT_StringHandle(reinterpret_cast<const void*>(1), 0, theSentinelHash);
    }

    /// True for the sentinel (all three fields are tested).
    bool isSentinel() const noexcept
    {
        return pointerValue() == 1 && myLength == 0 && myHash == theSentinelHash;
    }

    /// The number of characters; 0 for null and the sentinel.
    int64_t length() const noexcept
    {
        if (myLength > 0)
            return myLength;
        if (myLength < 0)
            return longLength();
        return isShared() ? rep()->length() : 0;
    }

    /// The characters: the borrowed pointer (not NUL-terminated when the borrowed text is a
    /// slice), or the representation's characters; "" for null and the sentinel.
    const char* c_str() const noexcept
    {
        if (myLength != 0)
            return static_cast<const char*>(myPointer);
        if (!isShared())
            return "";
        const char* chars = rep()->chars();
        return chars ? chars : "";
    }

    /// The string hash of the text (see computeHash); 0 for an empty text. A shared
    /// representation and a short borrowed handle cache it, also through a const handle.
    uint32_t hash() const noexcept
    {
        if (myLength > 0)
        {
            if (myHash == 0)
                myHash = computeHash(static_cast<const char*>(myPointer), myLength);
            return myHash;
        }
        if (myLength < 0)
            return computeHash(static_cast<const char*>(myPointer), longLength());
        return isShared() ? rep()->hash() : 0;
    }

    /// Text equality. Rejects on the lengths and on hashes already known on both sides before
    /// it compares characters; it never computes a hash. Null equals any empty text but never
    /// the sentinel.
    bool operator==(const UT_StringHandle& other) const noexcept;
    bool operator!=(const UT_StringHandle& other) const noexcept { return !(*this == other); }

    /// Whether the text ends with the first length characters of suffix (length < 0: all of
    /// them), compared by strncmp or, not caseSensitive, ignoring ASCII case. False for a null,
    /// sentinel or empty handle, a null or empty suffix, or a length beyond the text's.
    bool endsWith(const char* suffix, bool caseSensitive = true, int64_t length = -1) const;

    /// The representation in shared mode, else null (null, sentinel and borrowed handles).
    UT_StringHolderRep* rep() const noexcept
    {
        return isShared() ? static_cast<UT_StringHolderRep*>(const_cast<void*>(myPointer))
                          : nullptr;
    }

    /// The string hash of length characters: h = h * 37 + c over the characters taken as
    /// signed 8-bit values, in wrapping 32-bit arithmetic, from h = 0; a result of 0 becomes 1,
    /// so that 0 always means "not computed". NUL bytes count like any other. An empty text
    /// (or a null pointer) gives 0.
    static constexpr uint32_t computeHash(const char* chars, int64_t length) noexcept;

    /// Destroys count consecutive handles in place.
    template <std::derived_from<UT_StringHandle> T>
    static void destroyRange(T* handles, int64_t count) noexcept
    {
        for (int64_t i = 0; i < count; ++i)
            handles[i].~T();
    }

    /// Copy-constructs count handles from source into raw storage at destination.
    template <std::derived_from<UT_StringHandle> T>
    static void copyRange(T* destination, const T* source, int64_t count) noexcept
    {
        for (int64_t i = 0; i < count; ++i)
            new (destination + i) T(source[i]);
    }

protected:
    static constexpr uint32_t theSentinelHash = 0xDEADBEEF;
    /// Borrowed texts of this length or more use the long encoding.
    static constexpr int64_t theLongLength = int64_t(1) << 31;

    constexpr UT_StringHandle(const void* pointer, int32_t lengthWord, uint32_t hashWord) noexcept
        : myPointer(pointer), myLength(lengthWord), myHash(hashWord)
    {
    }

    uintptr_t pointerValue() const noexcept { return reinterpret_cast<uintptr_t>(myPointer); }

    /// Shared mode with a representation (not null, not the sentinel).
    bool isShared() const noexcept { return myLength == 0 && pointerValue() > 1; }

    /// Null or the sentinel: shared mode without a representation.
    bool isNullOrSentinel() const noexcept { return myLength == 0 && pointerValue() <= 1; }

    int64_t longLength() const noexcept
    {
        return (-static_cast<int64_t>(myLength) << 31) + myHash;
    }

    /// The hash known without computing one: the hash word of a short borrowed handle, the
    /// cached hash of a representation, else 0.
    uint32_t knownHash() const noexcept
    {
        if (myLength > 0)
            return myHash;
        return isShared() ? rep()->cachedHash() : 0;
    }

    void setNull() noexcept
    {
        myPointer = nullptr;
        myLength = 0;
        myHash = 0;
    }

    /// Takes over a representation whose count already includes this handle's reference.
    void setShared(UT_StringHolderRep* rep) noexcept
    {
        myPointer = rep;
        myLength = 0;
        myHash = 0;
    }

    void setBorrowed(const char* chars, int64_t length) noexcept
    {
        if (length <= 0)
            return setNull();
        myPointer = chars;
        if (length < theLongLength)
        {
            myLength = static_cast<int32_t>(length);
            myHash = 0;
            return;
        }
        myLength = static_cast<int32_t>(-(length >> 31));
        myHash = static_cast<uint32_t>(length & 0x7FFFFFFF);
    }

    void copyFields(const UT_StringHandle& other) noexcept
    {
        myPointer = other.myPointer;
        myLength = other.myLength;
        myHash = other.myHash;
    }

    /// Drops this handle's reference, if it holds one. The fields are left as they were.
    void releaseValue() noexcept
    {
        if (isShared())
            rep()->release();
    }

private:
    friend class UT_StringHolder;
    // The open-addressing tables keep a slot key's hash in the hash word of a shared key, which
    // a shared handle otherwise leaves unread, so that probing never visits a representation.
    template <typename>
    friend class ut_OpenStringTable;

    const void* myPointer = nullptr;
    int32_t myLength = 0;
    mutable uint32_t myHash = 0;
};

static_assert(sizeof(UT_StringHandle) == 16, "the handle is {pointer, int32, uint32}");

/// A string constant laid out exactly as a short borrowed handle {text, length, hash}, with
/// the hash computed at compile time, so that hashing it never writes. It can be passed
/// wherever a UT_StringHandle is expected.
///
///     constexpr UT_StaticString theEnvKey("env");   // length 3, hash 142457
class UT_StaticString : public UT_StringHandle
{
public:
    /// The text must be a constant that lives for the whole program (a string literal).
    consteval UT_StaticString(const char* text)
        : UT_StringHandle(constantLength(text) ? text : nullptr,
                          static_cast<int32_t>(constantLength(text)),
                          computeHash(text, constantLength(text)))
    {
    }

private:
    static consteval int64_t constantLength(const char* text)
    {
        int64_t length = 0;
        while (text && text[length])
            ++length;
        return length;
    }
};

static_assert(sizeof(UT_StaticString) == sizeof(UT_StringHandle));

/// The owning string: built from text it copies it into a new representation.
///
///     UT_StringHolder key(handle);   // a borrowed key becomes an owned one
///     key += UT_StringHandle("/x");  // a new representation with both texts
///     char* text = key.releaseAsMallocString();   // the caller frees it; key is now null
class UT_StringHolder : public UT_StringHandle
{
public:
    constexpr UT_StringHolder() noexcept = default;

    /// An owned copy of a NUL-terminated text; a null pointer or "" gives null.
    UT_StringHolder(const char* text);

    /// An owned copy of length characters; a null pointer or a length of 0 gives null.
    UT_StringHolder(const char* chars, int64_t length);

    /// The owning conversion: null stays null, the sentinel stays the sentinel, a shared handle
    /// is shared, and borrowed text is copied into a new representation (keeping the hash a
    /// short borrowed handle already computed).
    UT_StringHolder(const UT_StringHandle& handle);

    /// An owned copy of a buffer's text; an empty buffer gives null. The buffer is unchanged.
    UT_StringHolder(const UT_TextBuffer& buffer);

    /// An owned copy of a span's characters; an empty span gives null.
    UT_StringHolder(const UT_TextSpan& span);

    /// Takes the buffer's text over (UT_TextBuffer::handOverToHolder): a heap block without
    /// copying. The buffer ends empty.
    UT_StringHolder(UT_TextBuffer&& buffer);

    /// Copies keep the mode of the source: shared text is shared, borrowed text stays borrowed.
    UT_StringHolder(const UT_StringHolder& other) noexcept = default;
    UT_StringHolder(UT_StringHolder&& other) noexcept = default;
    UT_StringHolder& operator=(const UT_StringHolder& other) noexcept = default;
    UT_StringHolder& operator=(UT_StringHolder&& other) noexcept = default;

    /// Replaces the value by an owned copy of a NUL-terminated text (null or "" gives null).
    /// The copy is made before the old value is released, so the text may be this holder's own.
    UT_StringHolder& operator=(const char* text);

    /// Appends the other text. Appending null or the sentinel changes nothing; appending to
    /// null or the sentinel shares (or copies) the other; otherwise a new representation holds
    /// both texts. The other side may be this holder itself.
    UT_StringHolder& operator+=(const UT_StringHandle& other);

    /// Replaces the value by the buffer's text, taken over as by the constructor from a
    /// UT_TextBuffer&&. The buffer ends empty.
    void assignFromTextBuffer(UT_TextBuffer& buffer);

    /// Replaces the value by the "{}"-formatted text (see UT_BraceFormatter) and returns its
    /// length. The result is never null: an empty or null format leaves an empty text. The
    /// arguments may refer to this holder's own text.
    ///
    ///     message.setFormatted("Spamming log entry {}", counter);
    template <typename... Args>
    int64_t setFormatted(const char* format, const Args&... args)
    {
        if constexpr (sizeof...(Args) == 0)
            return setFormattedArgs(format, nullptr, 0);
        else
        {
            const UT_FormatArg list[] = {UT_FormatArg(args)...};
            return setFormattedArgs(format, list, sizeof...(Args));
        }
    }

    /// The front end of setFormatted: format filled with count prepared arguments.
    int64_t setFormattedArgs(const char* format, const UT_FormatArg* args, uint64_t count);

    /// Three-way order: memcmp over the shorter length (a non-zero result is returned as it
    /// is), then the shorter text first. Null and the sentinel read as "".
    int compare(const UT_StringHandle& other) const noexcept;

    /// Hands the text over as a block that the caller gives back with free (or UTfreeMemory).
    /// The only holder of a kind-2 representation gives its very block, without a copy; any
    /// other text is copied. Null and the sentinel give null. The holder ends null.
    char* releaseAsMallocString();

    /// Drops the value (releasing a shared representation); the holder ends null.
    void clear() noexcept
    {
        releaseValue();
        setNull();
    }

    /// Takes over a mutable string's text without copying it. An empty or null text leaves
    /// this holder null. Otherwise the string is made to own its text (a borrowed text is
    /// copied first), the old value is released, a new malloc-kind representation (count 1)
    /// takes the string's block, and the string is left with a null, borrowed text.
    /// Defined with UT_MutableString.
    void adoptBuffer(UT_MutableString& text);

    // --- Text operations ------------------------------------------------------------------------
    //
    // The text never changes in place: an operation either gives a new holder or gives this one
    // a new representation. When nothing changes, the text keeps (or the result shares) the old
    // representation and nothing is allocated.

    /// Removes leading and trailing ' ', '\t', '\n' and '\r' (not '\v' or '\f'); returns
    /// whether anything went. A text of white space only becomes null.
    bool trimWhitespace();

    /// UT_MutableString::collapseWhitespace over the text: the ends trimmed, inner runs of white
    /// space made one space (keepOneSpace) or removed. Returns that operation's result; an
    /// empty result leaves the holder null.
    bool collapseWhitespace(bool keepOneSpace);

    /// The text as UT_MutableString::makeValidIdentifier(allowedCharacters) would change it;
    /// this holder is unchanged. A text that is valid already gives a copy of this holder.
    UT_StringHolder makeValidIdentifier(const char* allowedCharacters) const;

    /// The text with every ASCII letter lower (upper) case. A text with nothing to change gives
    /// a copy of this holder, shared or borrowed as this one is.
    UT_StringHolder toLower() const;
    UT_StringHolder toUpper() const;

    /// Whether the whole text (up to a NUL inside it; null as "") matches the regular
    /// expression, compiled case-sensitively (UT_RegularExpression); false for a pattern that
    /// does not compile.
    bool matchesRegex(const char* pattern) const;

    /// Makes a representation fresh from UT_StringHolderRep's factory (count 0) the value:
    /// its count becomes 1 and the old value is released. A null representation gives null.
    void adoptRep(UT_StringHolderRep* rep) noexcept
    {
        if (rep)
            rep->addRef();
        releaseValue();
        if (rep)
            setShared(rep);
        else
            setNull();
    }

private:
    /// A kind-3 copy of length characters with count 1, for this holder to own.
    static UT_StringHolderRep* ownedCopy(const char* chars, int64_t length, uint32_t hash);
};

static_assert(sizeof(UT_StringHolder) == 16, "a holder adds no fields to the handle");

// --- Inline definitions -----------------------------------------------------------------------

constexpr uint32_t UT_StringHandle::computeHash(const char* chars, int64_t length) noexcept
{
    if (!chars || length <= 0)
        return 0;
    // Characters count as signed 8-bit values, widened to 32 bits and then wrapped.
    auto c = [chars](int64_t i) constexpr
    { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(chars[i]))); };
    constexpr uint32_t p1 = 37, p2 = p1 * 37, p3 = p2 * 37, p4 = p3 * 37;
    uint32_t h = 0;
    int64_t i = 0;
    // Four characters per step give the same sum as four single steps, with a shorter chain
    // of dependent multiplications.
    for (; i + 4 <= length; i += 4)
        h = h * p4 + c(i) * p3 + c(i + 1) * p2 + c(i + 2) * p1 + c(i + 3);
    for (; i < length; ++i)
        h = h * p1 + c(i);
    return h ? h : 1;
}

inline uint32_t UT_StringHolderRep::hash() noexcept
{
    uint32_t h = cachedHash();
    if (h)
        return h;
    h = UT_StringHandle::computeHash(chars(), myLength);
    // Two threads that compute it at once store the same value.
    if (h)
        std::atomic_ref<uint32_t>(myHash).store(h, std::memory_order_relaxed);
    return h;
}

inline bool UT_StringHandle::operator==(const UT_StringHandle& other) const noexcept
{
    const int64_t len = length();
    if (len != other.length())
        return false;
    // The same pointer is the same text only with the same length: two borrows of "abc" and
    // "ab" start at the same character.
    if (myPointer == other.myPointer)
        return true;
    if (len == 0)
        return isSentinel() == other.isSentinel();
    const uint32_t h = knownHash();
    const uint32_t otherHash = other.knownHash();
    if (h && otherHash && h != otherHash)
        return false;
    return std::memcmp(c_str(), other.c_str(), static_cast<std::size_t>(len)) == 0;
}

inline UT_FormatArg::UT_FormatArg(const UT_StringHandle& text) noexcept : myKind(KIND_COUNTED)
{
    myValue.s = text.c_str();
    myAux.length = text.length();
}

/// Writes the text in the text form of UT_MutableString::writeTo: as it is, or in double quotes
/// when it holds white space, with a backslash before every double quote and backslash; an
/// empty text as "". Returns the stream.
std::ostream& operator<<(std::ostream& os, const UT_StringHandle& text);
UT_OStreamRef operator<<(UT_OStreamRef os, const UT_StringHandle& text);

/// Reads one white-space delimited word of is into str, which it replaces (null when no word
/// came; the stream's failbit is set then, as the standard extractors do). Bytes after the
/// word stay in the stream.
std::istream& operator>>(std::istream& is, UT_StringHolder& str);

/// Boost's unordered containers find the string hash through this.
inline std::size_t hash_value(const UT_StringHandle& text) noexcept
{
    return text.hash();
}

template <>
struct std::hash<UT_StringHandle>
{
    std::size_t operator()(const UT_StringHandle& text) const noexcept { return text.hash(); }
};

template <>
struct std::hash<UT_StringHolder>
{
    std::size_t operator()(const UT_StringHandle& text) const noexcept { return text.hash(); }
};
