#include "UT_StringArray.h"

#include "UT_FreeMemory.h"
#include "UT_IStream.h"
#include "UT_MutableString.h"
#include "UT_NumberParse.h"
#include "UT_TextBuffer.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace
{
// --- Natural order ------------------------------------------------------------------------------
//
// One walk serves NUL-terminated texts (unbounded) and holder texts, which may be slices of a
// larger text: those are bounded by their length, and a read at the bound gives the NUL.

template <bool BOUNDED>
inline signed char ut_charAt(const char* p, const char* end)
{
    if constexpr (BOUNDED)
    {
        if (p >= end)
            return 0;
    }
    return static_cast<signed char>(*p);
}

inline bool ut_isDigit(int c)
{
    return c >= '0' && c <= '9';
}

/// The lower-case form as the C locale gives it: only ASCII letters change.
inline int ut_lower(signed char c)
{
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

template <bool BOUNDED>
inline bool ut_startsNumber(const char* p, const char* end, bool allowNegative)
{
    const signed char c = ut_charAt<BOUNDED>(p, end);
    if (ut_isDigit(c))
        return true;
    return allowNegative && c == '-' && ut_isDigit(ut_charAt<BOUNDED>(p + 1, end));
}

/// A number read from a text: its value and where its digits end.
struct ut_Number
{
    int64_t value;
    const char* end;
    bool exact; ///< read without clamping, so equal values of equal runs are equal texts
};

/// Digit runs of 19 digits or more, which may not fit: the clamping parser reads them.
template <bool BOUNDED>
[[gnu::noinline]] ut_Number ut_readLongNumber(const char* p, const char* end)
{
    ut_Number number;
    number.end = BOUNDED ? end : nullptr;
    number.exact = false;
    UTparseInteger(p, &number.end, &number.value, 10, 0);
    return number;
}

/// The number at p, a digit run with an optional '-', valued as UTparseInteger reads it in
/// base 10 (clamped to the int64 range).
template <bool BOUNDED>
[[gnu::always_inline]] inline ut_Number ut_readNumber(const char* p, const char* end)
{
    // Up to 18 digits cannot overflow: the common case stays out of the parser.
    const char* q = p;
    const bool negative = *q == '-';
    if (negative)
        ++q;
    int64_t value = 0;
    const char* digits = q;
    for (signed char c; q - digits < 18 && ut_isDigit(c = ut_charAt<BOUNDED>(q, end)); ++q)
        value = value * 10 + (c - '0');
    if (q - digits == 18 && ut_isDigit(ut_charAt<BOUNDED>(q, end)))
        return ut_readLongNumber<BOUNDED>(p, end);
    return {negative ? -value : value, q, true};
}

/// The order that a character set gives two characters: members before non-members (sign
/// 1) or after them (sign -1), two members by their places in the set; 0 when the set does not
/// decide.
inline int ut_setOrder(const char* set, signed char a, signed char b, int sign)
{
    const char* inA = std::strchr(set, a);
    const char* inB = std::strchr(set, b);
    if (inA && !inB)
        return -sign;
    if (inB && !inA)
        return sign;
    if (inA && inB && inA != inB)
        return static_cast<int>(inA - inB);
    return 0;
}

/// PLAIN instances are the sort's order: case-sensitive, no negatives, no character sets,
/// whatever the arguments say.
template <bool BOUNDED, bool PLAIN>
int ut_compareNatural(const char* a, const char* aEnd, const char* b, const char* bEnd,
                      bool caseSensitiveArgument, bool allowNegativeArgument,
                      const char* firstCharsArgument, const char* lastCharsArgument)
{
    const bool caseSensitive = PLAIN || caseSensitiveArgument;
    const bool allowNegative = !PLAIN && allowNegativeArgument;
    const char* firstChars = PLAIN ? nullptr : firstCharsArgument;
    const char* lastChars = PLAIN ? nullptr : lastCharsArgument;
    // The first character difference seen anywhere decides between texts equal by value.
    int tie = 0;
    while (true)
    {
        signed char ca = ut_charAt<BOUNDED>(a, aEnd);
        signed char cb = ut_charAt<BOUNDED>(b, bEnd);
        if (ca == 0)
            return cb != 0 ? -1 : tie;
        if (cb == 0)
            return 1;
        if (firstChars)
        {
            if (const int order = ut_setOrder(firstChars, ca, cb, 1))
                return order;
        }
        if (lastChars)
        {
            if (const int order = ut_setOrder(lastChars, ca, cb, -1))
                return order;
        }
        // Equal characters that cannot start a number, where no set decides: step on.
        if (ca == cb && !ut_isDigit(ca) && !(allowNegative && ca == '-') && !firstChars &&
            !lastChars)
        {
            ++a;
            ++b;
            continue;
        }
        if (tie == 0)
            tie = ca - cb;

        if (ut_startsNumber<BOUNDED>(a, aEnd, allowNegative) &&
            ut_startsNumber<BOUNDED>(b, bEnd, allowNegative))
        {
            const ut_Number na = ut_readNumber<BOUNDED>(a, aEnd);
            const ut_Number nb = ut_readNumber<BOUNDED>(b, bEnd);
            if (na.value != nb.value)
                return na.value < nb.value ? -1 : 1;
            // The walk below would only step over both digit runs: when a difference is
            // noted already, or when the runs are the same text (equal values that were not
            // clamped, in runs of the same length).
            if (tie != 0 || (na.exact && nb.exact && na.end - a == nb.end - b))
            {
                a = na.end;
                b = nb.end;
                continue;
            }
            // Equal values: walk both digit runs, noting the first difference.
            ++a;
            ++b;
            while (true)
            {
                ca = ut_charAt<BOUNDED>(a, aEnd);
                cb = ut_charAt<BOUNDED>(b, bEnd);
                if (tie == 0)
                    tie = ca - cb;
                if (ut_isDigit(ca))
                {
                    ++a;
                    if (ut_isDigit(cb))
                        ++b;
                }
                else if (ut_isDigit(cb))
                    ++b;
                else
                    break;
            }
            continue;
        }

        const int difference = caseSensitive ? ca - cb : ut_lower(ca) - ut_lower(cb);
        if (difference != 0)
            return difference;
        ++a;
        ++b;
    }
}

/// Natural order of two elements (case-sensitive, no negatives, no character sets).
inline int ut_compareNaturalHolders(const UT_StringHandle& a, const UT_StringHandle& b)
{
    const char* ta = a.c_str();
    const char* tb = b.c_str();
    return ut_compareNatural<true, true>(ta, ta + a.length(), tb, tb + b.length(), true, false,
                                         nullptr, nullptr);
}

/// Byte order of two texts of known length: unsigned bytes, the shorter text first, a NUL
/// ending a text. Eight bytes at a time while both have them.
[[gnu::always_inline]] inline int ut_compareBytes(const char* a, int64_t la, const char* b,
                                                  int64_t lb)
{
    static_assert(std::endian::native == std::endian::little, "the first byte is the lowest");
    constexpr uint64_t ones = 0x0101010101010101ull;
    constexpr uint64_t highs = 0x8080808080808080ull;
    const int64_t m = std::min(la, lb);
    int64_t i = 0;
    for (; i + 8 <= m; i += 8)
    {
        uint64_t wa, wb;
        std::memcpy(&wa, a + i, 8);
        std::memcpy(&wb, b + i, 8);
        // The lowest byte that differs, or that is a NUL of a (exact for the lowest one).
        const uint64_t events = (wa ^ wb) | ((wa - ones) & ~wa & highs);
        if (events)
        {
            i += __builtin_ctzll(events) >> 3;
            const auto ca = static_cast<unsigned char>(a[i]);
            const auto cb = static_cast<unsigned char>(b[i]);
            return ca == cb ? 0 : ca < cb ? -1 : 1;
        }
    }
    for (; i < m; ++i)
    {
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[i]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (ca == 0)
            return 0;
    }
    if (la == lb)
        return 0;
    if (la < lb)
        return b[la] == 0 ? 0 : -1;
    return a[lb] == 0 ? 0 : 1;
}

inline int ut_compareBytes(const UT_StringHandle& a, const UT_StringHandle& b)
{
    return ut_compareBytes(a.c_str(), a.length(), b.c_str(), b.length());
}

/// The comparison of sort(ascending, natural) between two handles.
inline int ut_compareOrdered(const UT_StringHandle& a, const UT_StringHandle& b, bool ascending,
                             bool natural)
{
    const UT_StringHandle& first = ascending ? a : b;
    const UT_StringHandle& second = ascending ? b : a;
    return natural ? ut_compareNaturalHolders(first, second) : ut_compareBytes(first, second);
}

// --- Sorting by keys ---------------------------------------------------------------------------
//
// The sort reads each element's text once into a key that the comparisons use: a text of up
// to 23 bytes is copied into the key itself, so that comparing two such keys reads nothing
// else; a longer one is kept as its begin and end. The key also notes whether a NUL lies
// within the text's length: without one, byte order is plain memcmp. The keys are sorted, and
// then the holders are put in the keys' order by their bytes, so no representation is copied
// or counted.

constexpr int64_t theKeyChars = 23;
constexpr int64_t theFarKey = 31;
constexpr int64_t theNulMark = 32;
constexpr int theSlotBits = 6;

struct ut_SortKey
{
    union
    {
        char chars[theKeyChars + 1]; ///< a short text, zero behind it
        struct
        {
            const char* begin;
            const char* end;
        } far; ///< a longer text where it lies
    };
    /// The element's index times 64, plus theNulMark for a text with a NUL inside, plus the
    /// short text's length or theFarKey.
    int64_t slot;

    ut_SortKey() = default;
    ut_SortKey(const UT_StringHandle& element, int64_t index)
    {
        const char* text = element.c_str();
        const int64_t length = element.length();
        slot = (index << theSlotBits) +
               (std::memchr(text, 0, static_cast<size_t>(length)) ? theNulMark : 0);
        if (length <= theKeyChars)
        {
            std::memset(chars, 0, sizeof(chars));
            if (length > 0)
                std::memcpy(chars, text, static_cast<size_t>(length));
            slot += length;
            return;
        }
        far.begin = text;
        far.end = text + length;
        slot += theFarKey;
    }

    int64_t index() const { return slot >> theSlotBits; }
    bool hasNul() const { return slot & theNulMark; }
    bool isFar() const { return (slot & 31) == theFarKey; }
    const char* begin() const { return isFar() ? far.begin : chars; }
    const char* end() const { return isFar() ? far.end : chars + (slot & 31); }
};

static_assert(sizeof(ut_SortKey) == 32, "a key is two words of text and a slot");

inline int ut_compareByteKeys(const ut_SortKey& a, const ut_SortKey& b)
{
    const char* ta = a.begin();
    const char* tb = b.begin();
    const int64_t la = a.end() - ta;
    const int64_t lb = b.end() - tb;
    if (a.hasNul() || b.hasNul())
        return ut_compareBytes(ta, la, tb, lb);
    if (const int r = std::memcmp(ta, tb, static_cast<size_t>(std::min(la, lb))))
        return r < 0 ? -1 : 1;
    return (la > lb) - (la < lb);
}

inline int ut_compareNaturalKeys(const ut_SortKey& a, const ut_SortKey& b)
{
    return ut_compareNatural<true, true>(a.begin(), a.end(), b.begin(), b.end(), true, false,
                                         nullptr, nullptr);
}

} // namespace

int UTcompareNatural(const char* a, const char* b, bool caseSensitive, bool allowNegative,
                     const char* firstChars, const char* lastChars)
{
    if (!a)
        return b ? -1 : 0;
    if (!b)
        return 1;
    return ut_compareNatural<false, false>(a, nullptr, b, nullptr, caseSensitive, allowNegative,
                                           firstChars, lastChars);
}

int UTcompareNatural(const char* a, const char* b, bool caseSensitive, bool allowNegative)
{
    return UTcompareNatural(a, b, caseSensitive, allowNegative, nullptr, nullptr);
}

int UTcompareNaturalDotsFirst(const char* a, const char* b, bool caseSensitive)
{
    return UTcompareNatural(a, b, caseSensitive, false, ".", nullptr);
}

int UTqsortCompareNaturalNoCase(const void* a, const void* b)
{
    return UTcompareNaturalDotsFirst(*static_cast<const char* const*>(a),
                                     *static_cast<const char* const*>(b), false);
}

int UTqsortCompareNatural(const void* a, const void* b)
{
    return UTcompareNatural(*static_cast<const char* const*>(a),
                            *static_cast<const char* const*>(b), true, false);
}

// --- UT_StringArray -----------------------------------------------------------------------------

UT_StringArray::UT_StringArray(const char* const* strings)
{
    if (!strings)
        return;
    for (; *strings; ++strings)
        append(UT_StringHolder(*strings));
}

bool UT_StringArray::operator==(const UT_StringArray& other) const
{
    if (this == &other)
        return true;
    if (mySize != other.mySize)
        return false;
    for (int64_t i = 0; i < mySize; ++i)
    {
        if (myData[i] != other.myData[i])
            return false;
    }
    return true;
}

bool UT_StringArray::load(UT_IStream& is)
{
    const bool binary = is.isBinary();
    int64_t count;
    if ((binary ? is.readBinaryInt64(&count, 1) : is.readTextInt64(&count, 1)) != 1 || count < 0)
        return false;

    // A string takes at least its 2-byte prefix (binary) or a 1-byte token (text). A stream
    // that cannot tell its size gets a first block of modest size, grown as strings arrive.
    constexpr int64_t theUnknownSizeReserve = 1024;
    const int64_t held = is.remainingBytes();
    const int64_t room = held >= 0 ? (binary ? held / 2 : held) : theUnknownSizeReserve;
    changeCapacity(std::min(count, room));
    clear();

    for (int64_t i = 0; i < count; ++i)
    {
        UT_StringHolder text;
        if (!is.readStringHolderInMode(text, binary))
            return false;
        append(std::move(text));
    }
    return true;
}

int64_t UT_StringArray::commonPrefixLength() const
{
    if (mySize == 0)
        return 0;
    for (int64_t i = 0; i < mySize; ++i)
    {
        if (myData[i].length() == 0)
            return 0;
    }
    const char* first = myData[0].c_str();
    int64_t prefix = myData[0].length();
    for (int64_t i = 1; i < mySize && prefix > 0; ++i)
    {
        const char* text = myData[i].c_str();
        const int64_t n = std::min(prefix, myData[i].length());
        int64_t k = 0;
        while (k < n && text[k] == first[k])
            ++k;
        prefix = k;
    }
    return prefix;
}

uint32_t UT_StringArray::hash() const
{
    uint32_t h = 0;
    for (int64_t i = 0; i < mySize; ++i)
        h ^= myData[i].hash();
    return h;
}

void UT_StringArray::join(const char* separator, const char* lastSeparator,
                          UT_TextBuffer& out) const
{
    const int64_t separatorLength = separator ? static_cast<int64_t>(std::strlen(separator)) : 0;
    const int64_t lastLength = lastSeparator ? static_cast<int64_t>(std::strlen(lastSeparator)) : 0;
    for (int64_t i = 0; i < mySize; ++i)
    {
        const UT_StringHolder& element = myData[i];
        if (element.length() > 0)
            out.append(element.c_str(), element.length());
        if (i < mySize - 2)
            out.append(separator, separatorLength);
        else if (i == mySize - 2)
            out.append(lastSeparator, lastLength);
    }
}

void UT_StringArray::join(const char* separator, UT_TextBuffer& out) const
{
    join(separator, separator, out);
}

void UT_StringArray::join(const char* separator, const char* lastSeparator,
                          UT_MutableString& out) const
{
    UT_TextBuffer text;
    join(separator, lastSeparator, text);
    text.handOverToMutableString(out);
}

void UT_StringArray::join(const char* separator, UT_MutableString& out) const
{
    join(separator, separator, out);
}

void UT_StringArray::sort(bool ascending, bool natural)
{
    if (mySize < 2)
        return;
    UT_Array<ut_SortKey> keys(mySize);
    for (int64_t i = 0; i < mySize; ++i)
        keys.append(ut_SortKey(myData[i], i));

    // Four instances, so that each inner comparison is inlined.
    using Key = const ut_SortKey*;
    if (natural && ascending)
        keys.sort([](Key a, Key b) { return ut_compareNaturalKeys(*a, *b); });
    else if (natural)
        keys.sort([](Key a, Key b) { return ut_compareNaturalKeys(*b, *a); });
    else if (ascending)
        keys.sort([](Key a, Key b) { return ut_compareByteKeys(*a, *b); });
    else
        keys.sort([](Key a, Key b) { return ut_compareByteKeys(*b, *a); });

    // The holders move into the keys' order by their bytes.
    const size_t bytes = static_cast<size_t>(mySize) * sizeof(UT_StringHolder);
    auto* ordered = static_cast<unsigned char*>(UTarrayAllocate(bytes));
    for (int64_t i = 0; i < mySize; ++i)
        std::memcpy(ordered + i * sizeof(UT_StringHolder),
                    static_cast<const void*>(myData + keys[i].index()),
                    sizeof(UT_StringHolder));
    std::memcpy(static_cast<void*>(myData), ordered, bytes);
    UTfreeMemory(ordered);
}

int64_t UT_StringArray::findSorted(const UT_StringHandle& text, bool ascending,
                                   bool natural) const
{
    return searchSorted(text, [ascending, natural](const UT_StringHandle* key,
                                                   const UT_StringHolder* element)
                        { return ut_compareOrdered(*key, *element, ascending, natural); });
}

int64_t UT_StringArray::insertSorted(const UT_StringHandle& text, bool ascending, bool natural)
{
    return insertSorted(UT_StringHolder(text),
                        [ascending, natural](const UT_StringHolder* a, const UT_StringHolder* b)
                        { return ut_compareOrdered(*a, *b, ascending, natural); });
}
