/// UT_StringArray: the array of shared strings, and natural-order comparison.
///
/// A UT_Array of UT_StringHolder elements, with the UT_Array layout {data, capacity, size} and
/// its growth rule, plus what only makes sense for text: search by text, joining with
/// separators, sorting in byte or natural order with sorted search and insertion, a hash and a
/// common prefix. The server keeps lists of names in it, the environment code search-path
/// entries and package names, and option dictionaries store string arrays as values.
///
///     UT_StringArray names;
///     names.append("file10");
///     names.append("File2");
///     names.append("file9");
///     names.sort(true, true);                  // File2, file9, file10
///     UT_TextBuffer text;
///     names.join(", ", " and ", text);         // "File2, file9 and file10"
///
/// Copies of elements share their representations (a borrowed holder stays borrowed); every
/// element the array drops is released; new elements that an operation creates are null.
/// Ordering reads each element as the text up to its first NUL (null and the sentinel read as
/// ""), and never past the element's length.
///
/// Natural order (UTcompareNatural) compares numbers inside names by value: 'file9' before
/// 'file10'. Texts equal by value fall back to the first character difference seen anywhere:
/// 'a01' before 'a1'.
#pragma once

#include "UT_Array.h"
#include "UT_StringHolder.h"

#include <cstdint>

class UT_IStream;
class UT_MutableString;
class UT_TextBuffer;

class UT_StringArray : public UT_Array<UT_StringHolder>
{
public:
    using UT_Array<UT_StringHolder>::UT_Array;
    using UT_Array<UT_StringHolder>::sort;
    using UT_Array<UT_StringHolder>::findSorted;
    using UT_Array<UT_StringHolder>::insertSorted;

    UT_StringArray() noexcept = default;

    /// One owned copy per string of a null-terminated sequence, up to its first null pointer
    /// (an empty string gives a null element); a null sequence gives an empty array.
    explicit UT_StringArray(const char* const* strings);

    /// Capacity = size = the source's size; the elements share their representations.
    UT_StringArray(const UT_StringArray& other) = default;
    UT_StringArray(UT_StringArray&& other) = default;
    UT_StringArray& operator=(const UT_StringArray& other) = default;
    UT_StringArray& operator=(UT_StringArray&& other) = default;

    /// Appends the holder, moved, leaving the source null.
    void emplaceBack(UT_StringHolder&& holder) { append(std::move(holder)); }

    /// A copy of the element at index (shared), or null when index is outside 0 .. size-1.
    UT_StringHolder valueAt(int64_t index) const
    {
        return indexInRange(index) ? myData[index] : UT_StringHolder();
    }

    /// The same object, or the same size with equal elements pair by pair.
    bool operator==(const UT_StringArray& other) const;
    bool operator!=(const UT_StringArray& other) const { return !(*this == other); }

    /// The number of leading characters that every element shares with the first; 0 for an
    /// empty array or when any element is null or the sentinel.
    int64_t commonPrefixLength() const;

    /// The exclusive-or of the elements' hashes (computing and caching them): the same for the
    /// same strings in any order; 0 for an empty array.
    uint32_t hash() const;

    /// Reads a count, then that many strings, in the stream's own mode: binary, a big-endian
    /// int64 and compact-length strings from 16 bits on; text, a number token and one token per
    /// string. A count that cannot be read, or is negative, answers false with the array
    /// unchanged. Otherwise the array is emptied and the strings appended as they are read;
    /// false at the first string that cannot be read, the strings before it kept. The count
    /// reserves room only for as many strings as the stream still holds bytes for.
    bool load(UT_IStream& is);

    // --- Joining ---------------------------------------------------------------------------------

    /// The elements' texts in order, separator between two of them and lastSeparator between
    /// the last two; a null element contributes no text but keeps its separator; a null or
    /// empty separator adds nothing. The text buffer forms append to what the buffer holds; the
    /// mutable string forms replace its text (an empty array gives an owned "").
    ///
    ///     ["a", "b", "c"] with ", " and " and "   ->  "a, b and c"
    ///     [null, "b"] with "+"                    ->  "+b"
    void join(const char* separator, const char* lastSeparator, UT_TextBuffer& out) const;
    void join(const char* separator, UT_TextBuffer& out) const;
    void join(const char* separator, const char* lastSeparator, UT_MutableString& out) const;
    void join(const char* separator, UT_MutableString& out) const;

    // --- Ordering --------------------------------------------------------------------------------

    /// Sorts the elements (unstable): natural selects UTcompareNatural (case-sensitive, without
    /// negatives or character sets), otherwise byte order (unsigned bytes, the shorter text
    /// first); descending reverses either.
    void sort(bool ascending, bool natural);

    /// The index of an element equal to text under the order of sort(ascending, natural), which
    /// the array must already be in; -1 when there is none.
    int64_t findSorted(const UT_StringHandle& text, bool ascending, bool natural) const;

    /// Inserts an owned copy of text (null for null or empty text) at its place in the order of
    /// sort(ascending, natural), in front of an equal element the search meets, and returns
    /// its index.
    int64_t insertSorted(const UT_StringHandle& text, bool ascending, bool natural);
};

/// Natural-order comparison of two NUL-terminated texts: negative, zero or positive (only the
/// sign means anything). A null text sorts before any other, two nulls are equal. Digit runs
/// (and, with allowNegative, a '-' followed by a digit) compare by value; other characters by
/// their signed byte values, or by their lower-case forms when not caseSensitive. firstChars
/// are characters that sort before all others and lastChars after all others, in the order
/// they are listed; either may be null. Texts that are equal by value are ordered by the
/// first character difference met anywhere.
///
///     UTcompareNatural("file9", "file10", true, false) < 0
///     UTcompareNatural("a01", "a1", true, false) < 0
///     UTcompareNatural("x-5", "x-3", true, true) < 0      // and > 0 without negatives
int UTcompareNatural(const char* a, const char* b, bool caseSensitive, bool allowNegative,
                     const char* firstChars, const char* lastChars);
int UTcompareNatural(const char* a, const char* b, bool caseSensitive, bool allowNegative);

/// UTcompareNatural with '.' sorting before every other character, no negatives.
int UTcompareNaturalDotsFirst(const char* a, const char* b, bool caseSensitive);

/// qsort callbacks over an array of NUL-terminated string pointers: each receives pointers to
/// two elements. NoCase is UTcompareNaturalDotsFirst without case; the other is
/// UTcompareNatural case-sensitive, without negatives or character sets.
int UTqsortCompareNaturalNoCase(const void* a, const void* b);
int UTqsortCompareNatural(const void* a, const void* b);
