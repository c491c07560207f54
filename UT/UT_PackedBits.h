/// UT_PackedBits: a resizable array of bits, 64 to a word.
///
/// Bit i lives in word i / 64 at bit i % 64 (bit 0 the least significant). Every operation works
/// on whole words: logic with another array, ranges, counts, searches, a rotation and a hash.
/// The JSON reader fills one through resize and the words; the rest is library surface.
///
///     UT_PackedBits bits(70);       // two zeroed words
///     bits.setRange(3, 10, true);   // bits 3..12
///     bits &= mask;                 // a shorter mask leaves the bits beyond it alone
///     bits.countOnes();             // 10, or fewer after the mask
///     std::cout << bits;            // 70 digits from bit 69 down, a blank after every 8th
///
/// Invariant: every bit at a position at or above the size inside the allocated words is 0;
/// the counts, comparisons and intersections rely on it, and every operation keeps it.
///
/// The words are one heap block (calloc, realloc; given back through UTfreeMemory) that the
/// array owns. An array is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>

class UT_IStream;

class UT_PackedBits
{
public:
    /// No bits and no words.
    UT_PackedBits() noexcept = default;

    /// n zeroed bits (no block for n <= 0).
    explicit UT_PackedBits(int64_t n);

    UT_PackedBits(const UT_PackedBits& other);
    UT_PackedBits(UT_PackedBits&& other) noexcept;
    ~UT_PackedBits();

    /// Takes other's size and bits (resize, then a copy of the used words).
    UT_PackedBits& operator=(const UT_PackedBits& other);

    /// Takes other's block; other ends without bits. When this array held bits its block is
    /// freed, otherwise it passes to other.
    UT_PackedBits& operator=(UT_PackedBits&& other) noexcept;

    void swap(UT_PackedBits& other) noexcept;

    // --- Layout ---------------------------------------------------------------------------------

    /// The number of bits.
    int64_t size() const noexcept { return mySize; }
    /// The number of allocated words: at least the ⌈size / 64⌉ in use.
    int64_t wordCount() const noexcept { return myWordCount; }
    /// The words (null without a block). Writers keep the bits beyond the size 0.
    uint64_t* words() noexcept { return myWords; }
    const uint64_t* words() const noexcept { return myWords; }

    bool getBit(int64_t i) const noexcept { return (myWords[i >> 6] >> (i & 63)) & 1; }
    void setBit(int64_t i, bool value) noexcept
    {
        const uint64_t bit = uint64_t(1) << (i & 63);
        myWords[i >> 6] = value ? myWords[i >> 6] | bit : myWords[i >> 6] & ~bit;
    }

    // --- Size -----------------------------------------------------------------------------------

    /// Sets the size to n bits; new bits are 0. n <= 0 frees the block. The block is
    /// reallocated to exactly ⌈n / 64⌉ words when it has another number of words.
    void resize(int64_t n);

    /// Inserts one bit before position p (p = size appends); the bits from p up move up by one.
    /// Positions outside 0 ... size change nothing.
    void insert(int64_t p, bool value);

    /// Removes bit p; the bits above it move down by one. The block keeps its words. Positions
    /// outside 0 ... size - 1 change nothing.
    void remove(int64_t p);

    // --- Whole array and ranges -----------------------------------------------------------------

    void setAll(bool value) noexcept;
    void toggleAll() noexcept;

    /// Sets bits max(start, 0) ... min(size, start + count) - 1; an empty clipped range changes
    /// nothing.
    void setRange(int64_t start, int64_t count, bool value) noexcept;
    /// Inverts the same clipped range.
    void toggleRange(int64_t start, int64_t count) noexcept;

    /// Clears the bits above the size in the last word in use.
    void clearUnusedBits() noexcept;

    // --- Logic with another array ---------------------------------------------------------------
    // Over the positions both arrays hold. A longer other has its bits beyond this size ignored;
    // a shorter one leaves this array's bits beyond its size as they were (for AND as if it were
    // padded with ones). An empty other changes nothing.

    UT_PackedBits& operator&=(const UT_PackedBits& other) noexcept;
    UT_PackedBits& operator|=(const UT_PackedBits& other) noexcept;
    UT_PackedBits& operator^=(const UT_PackedBits& other) noexcept;
    /// this &= ~other.
    UT_PackedBits& andNot(const UT_PackedBits& other) noexcept;

    // --- Tests, counts and searches -------------------------------------------------------------

    /// Equal sizes and equal bits; two empty arrays are equal.
    bool operator==(const UT_PackedBits& other) const noexcept;
    bool operator!=(const UT_PackedBits& other) const noexcept { return !(*this == other); }

    /// Whether some position holds a 1 in both arrays.
    bool intersects(const UT_PackedBits& other) const noexcept;

    /// Every bit 0 (or 1); both true for an empty array.
    bool allZeros() const noexcept;
    bool allOnes() const noexcept;

    int64_t countOnes() const noexcept;
    int64_t countZeros() const noexcept { return mySize - countOnes(); }

    /// The index of the lowest (highest) 1 bit; -1 when there is none.
    int64_t findFirst() const noexcept;
    int64_t findLast() const noexcept;

    /// Cyclic shift: bit j moves to position (j + shift) mod size.
    void rotate(int64_t shift);

    /// A 32-bit hash of the size and the bits (arrays of at most 64 bits hash by their size).
    uint32_t hash() const noexcept;

    // --- Stream forms ---------------------------------------------------------------------------

    /// Writes the array and returns 0, or -1 when the stream failed.
    ///
    /// Text: the size in decimal, " ", the digits of bits 0 ... size - 1 with a "\n" after each
    /// digit whose index is a non-zero multiple of 72, and a final "\n".
    /// Binary (big-endian): the size as a 32-bit count up to 0x40000000, beyond that -1 and a
    /// 64-bit count; then each used word as its low and its high 32-bit half.
    int save(std::ostream& os, bool binary) const;

    /// Reads the form save writes, in the stream's mode; false on a failed read and, in text,
    /// at a character other than a digit, " ", "\n" or "\r". The text form's trailing newline
    /// is consumed. A count from the stream never sizes the words beyond what the stream still
    /// holds: a stream that cannot tell gets words that grow as the bits arrive.
    bool load(UT_IStream& is);

private:
    /// The number of words that hold bits: ⌈size / 64⌉.
    int64_t usedWords() const noexcept { return (mySize + 63) >> 6; }
    /// The valid bits of the last used word (all ones when the size is a multiple of 64).
    uint64_t lastWordMask() const noexcept
    {
        return (mySize & 63) ? (uint64_t(1) << (mySize & 63)) - 1 : ~uint64_t(0);
    }

    /// Reallocates the block to exactly count words (count > 0), zeroing the words it adds.
    void reallocateWords(int64_t count);
    void freeWords() noexcept;

    /// Applies a word operation over the positions both arrays hold (see the logic operators).
    template <typename OP>
    UT_PackedBits& combine(const UT_PackedBits& other, OP op, bool padWithOnes) noexcept;
    /// Applies a word operation to the bits of a clipped range.
    template <typename OP>
    void applyToRange(int64_t start, int64_t count, OP op) noexcept;

    int saveText(std::ostream& os) const;
    int saveBinary(std::ostream& os) const;
    bool loadText(UT_IStream& is);
    bool loadBinary(UT_IStream& is);

    uint64_t* myWords = nullptr;
    int64_t mySize = 0;
    int64_t myWordCount = 0;
};

/// The digits "0" and "1" from bit size - 1 down to bit 0, with " " after every 8th digit.
std::ostream& operator<<(std::ostream& os, const UT_PackedBits& bits);

/// The "{}" form: "[" and the digits of operator<< and "]". Returns the whole length with a null
/// buffer, else writes at most size characters and returns the number written.
size_t UTbraceFormatValue(char* buffer, size_t size, const UT_PackedBits& bits);
