#include "UT_PackedBits.h"

#include "UT_BinaryEncoding.h"
#include "UT_BraceFormatter.h"
#include "UT_FormatArg.h"
#include "UT_FreeMemory.h"
#include "UT_IStream.h"
#include "UT_IStreamBuf.h"
#include "UT_VectorTypes.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <ostream>
#include <string>
#include <utility>

namespace
{
constexpr int64_t theWordBits = 64;
/// Counts above this are written as -1 and a 64-bit count.
constexpr int64_t theLargestShortCount = 0x40000000;
/// The binary writer byte-swaps at most this many words at a time (512 KiB).
constexpr int64_t theChunkWords = 65536;

/// 64 bits of the array starting at bit position pos, which may be negative; bits outside the
/// used words read as 0.
uint64_t bitsAt(const uint64_t* words, int64_t used, int64_t pos) noexcept
{
    if (pos <= -theWordBits)
        return 0;
    if (pos < 0)
        return used ? words[0] << -pos : 0;
    const int64_t w = pos >> 6;
    const int shift = int(pos & 63);
    const uint64_t low = w < used ? words[w] : 0;
    if (shift == 0)
        return low;
    const uint64_t high = w + 1 < used ? words[w + 1] : 0;
    return (low >> shift) | (high << (theWordBits - shift));
}

/// The digits of operator<<: bit size - 1 first, a blank after every 8th digit.
std::string highFirstDigits(const UT_PackedBits& bits)
{
    const int64_t n = bits.size();
    std::string text;
    text.reserve(size_t(n + n / 8));
    for (int64_t k = 0; k < n; ++k)
    {
        text += bits.getBit(n - 1 - k) ? '1' : '0';
        if ((k + 1) % 8 == 0)
            text += ' ';
    }
    return text;
}

/// The number of ones in n words, with the processor's population count when it has one.
[[gnu::target("popcnt")]] int64_t countWithPopcnt(const uint64_t* words, int64_t n) noexcept
{
    // Four sums side by side, so that the additions do not wait on each other.
    int64_t c0 = 0, c1 = 0, c2 = 0, c3 = 0;
    int64_t w = 0;
    for (; w + 4 <= n; w += 4)
    {
        c0 += __builtin_popcountll(words[w]);
        c1 += __builtin_popcountll(words[w + 1]);
        c2 += __builtin_popcountll(words[w + 2]);
        c3 += __builtin_popcountll(words[w + 3]);
    }
    for (; w < n; ++w)
        c0 += __builtin_popcountll(words[w]);
    return c0 + c1 + c2 + c3;
}

int64_t countPortably(const uint64_t* words, int64_t n) noexcept
{
    int64_t count = 0;
    for (int64_t w = 0; w < n; ++w)
        count += std::popcount(words[w]);
    return count;
}

int64_t countWords(const uint64_t* words, int64_t n) noexcept
{
    static const bool havePopcnt = __builtin_cpu_supports("popcnt");
    return havePopcnt ? countWithPopcnt(words, n) : countPortably(words, n);
}

/// The index of the first non-zero word from w on, or n; eight words per test.
int64_t firstNonZeroWord(const uint64_t* words, int64_t w, int64_t n) noexcept
{
    for (; w + 8 <= n; w += 8)
    {
        const uint64_t any = words[w] | words[w + 1] | words[w + 2] | words[w + 3] |
                             words[w + 4] | words[w + 5] | words[w + 6] | words[w + 7];
        if (any)
            break;
    }
    while (w < n && !words[w])
        ++w;
    return w;
}

} // namespace

// --- Construction ---------------------------------------------------------------------------

UT_PackedBits::UT_PackedBits(int64_t n)
{
    resize(n);
}

UT_PackedBits::UT_PackedBits(const UT_PackedBits& other)
{
    *this = other;
}

UT_PackedBits::UT_PackedBits(UT_PackedBits&& other) noexcept
    : myWords(std::exchange(other.myWords, nullptr)),
      mySize(std::exchange(other.mySize, 0)),
      myWordCount(std::exchange(other.myWordCount, 0))
{
}

UT_PackedBits::~UT_PackedBits()
{
    freeWords();
}

UT_PackedBits& UT_PackedBits::operator=(const UT_PackedBits& other)
{
    if (this == &other)
        return *this;
    resize(other.mySize);
    if (mySize)
        std::memcpy(myWords, other.myWords, size_t(usedWords()) * sizeof(uint64_t));
    return *this;
}

UT_PackedBits& UT_PackedBits::operator=(UT_PackedBits&& other) noexcept
{
    if (this == &other)
        return *this;
    if (mySize > 0)
        freeWords();
    swap(other);
    other.mySize = 0;
    return *this;
}

void UT_PackedBits::swap(UT_PackedBits& other) noexcept
{
    std::swap(myWords, other.myWords);
    std::swap(mySize, other.mySize);
    std::swap(myWordCount, other.myWordCount);
}

void UT_PackedBits::freeWords() noexcept
{
    UTfreeMemory(myWords);
    myWords = nullptr;
    mySize = 0;
    myWordCount = 0;
}

void UT_PackedBits::reallocateWords(int64_t count)
{
    void* block = myWords ? std::realloc(myWords, size_t(count) * sizeof(uint64_t))
                          : std::calloc(size_t(count), sizeof(uint64_t));
    if (!block)
        throw std::bad_alloc();
    myWords = static_cast<uint64_t*>(block);
    if (count > myWordCount)
        std::memset(myWords + myWordCount, 0, size_t(count - myWordCount) * sizeof(uint64_t));
    myWordCount = count;
}

// --- Size -----------------------------------------------------------------------------------

void UT_PackedBits::resize(int64_t n)
{
    if (n == mySize)
        return;
    if (n <= 0)
    {
        freeWords();
        return;
    }
    const int64_t words = (n + 63) >> 6;
    const int64_t oldSize = mySize;
    if (words > myWordCount)
    {
        // The added words come zeroed; the old last word is already clean above the old size.
        reallocateWords(words);
        mySize = n;
        return;
    }
    if (words < myWordCount)
        reallocateWords(words);
    mySize = n;
    if (n > oldSize)
        setRange(oldSize, n - oldSize, false);
    else
        clearUnusedBits();
}

void UT_PackedBits::insert(int64_t p, bool value)
{
    if (p < 0 || p > mySize)
        return;
    if (myWordCount < ((mySize + 1 + 63) >> 6))
        reallocateWords(myWordCount + 1);
    ++mySize;
    const int64_t wp = p >> 6;
    for (int64_t w = usedWords() - 1; w > wp; --w)
        myWords[w] = (myWords[w] << 1) | (myWords[w - 1] >> 63);
    const uint64_t below = (uint64_t(1) << (p & 63)) - 1;
    const uint64_t word = myWords[wp];
    myWords[wp] = (word & below) | ((word & ~below) << 1) | (uint64_t(value) << (p & 63));
}

void UT_PackedBits::remove(int64_t p)
{
    if (p < 0 || p >= mySize)
        return;
    const int64_t used = usedWords();
    const int64_t wp = p >> 6;
    // Each word takes bit 0 of the word above it before that word shifts.
    const uint64_t below = (uint64_t(1) << (p & 63)) - 1;
    const uint64_t word = myWords[wp];
    const uint64_t carry = wp + 1 < used ? myWords[wp + 1] << 63 : 0;
    myWords[wp] = (word & below) | ((word >> 1) & ~below) | carry;
    for (int64_t w = wp + 1; w < used; ++w)
        myWords[w] = (myWords[w] >> 1) | (w + 1 < used ? myWords[w + 1] << 63 : 0);
    --mySize;
}

// --- Whole array and ranges -----------------------------------------------------------------

void UT_PackedBits::setAll(bool value) noexcept
{
    if (mySize)
        std::memset(myWords, value ? 0xFF : 0, size_t(usedWords()) * sizeof(uint64_t));
    clearUnusedBits();
}

void UT_PackedBits::toggleAll() noexcept
{
    const int64_t used = usedWords();
    for (int64_t w = 0; w < used; ++w)
        myWords[w] = ~myWords[w];
    clearUnusedBits();
}

template <typename OP>
void UT_PackedBits::applyToRange(int64_t start, int64_t count, OP op) noexcept
{
    if (start >= mySize)
        return;
    const int64_t first = std::max<int64_t>(start, 0);
    // start + count computed without overflow.
    const __int128 end128 = std::min<__int128>(__int128(start) + count, mySize);
    if (end128 <= first)
        return;
    const int64_t end = int64_t(end128);
    const int64_t firstWord = first >> 6;
    const int64_t lastWord = (end - 1) >> 6;
    const uint64_t firstMask = ~uint64_t(0) << (first & 63);
    const uint64_t lastMask = ~uint64_t(0) >> (63 - ((end - 1) & 63));
    if (firstWord == lastWord)
    {
        myWords[firstWord] = op(myWords[firstWord], firstMask & lastMask);
        return;
    }
    myWords[firstWord] = op(myWords[firstWord], firstMask);
    for (int64_t w = firstWord + 1; w < lastWord; ++w)
        myWords[w] = op(myWords[w], ~uint64_t(0));
    myWords[lastWord] = op(myWords[lastWord], lastMask);
}

void UT_PackedBits::setRange(int64_t start, int64_t count, bool value) noexcept
{
    if (value)
        applyToRange(start, count, [](uint64_t w, uint64_t m) { return w | m; });
    else
        applyToRange(start, count, [](uint64_t w, uint64_t m) { return w & ~m; });
}

void UT_PackedBits::toggleRange(int64_t start, int64_t count) noexcept
{
    applyToRange(start, count, [](uint64_t w, uint64_t m) { return w ^ m; });
}

void UT_PackedBits::clearUnusedBits() noexcept
{
    if (mySize & 63)
        myWords[usedWords() - 1] &= lastWordMask();
}

// --- Logic with another array ---------------------------------------------------------------

template <typename OP>
UT_PackedBits& UT_PackedBits::combine(const UT_PackedBits& other, OP op,
                                      bool padWithOnes) noexcept
{
    if (other.mySize == 0)
        return *this;
    if (other.mySize >= mySize)
    {
        const int64_t used = usedWords();
        for (int64_t w = 0; w < used; ++w)
            myWords[w] = op(myWords[w], other.myWords[w]);
        clearUnusedBits();
        return *this;
    }
    // A shorter other: its last word counts only over its valid bits. Its bits beyond its size
    // are 0, which leaves this array's bits there alone for OR, XOR and AND-NOT; AND pads them
    // with ones.
    const int64_t used = other.usedWords();
    for (int64_t w = 0; w + 1 < used; ++w)
        myWords[w] = op(myWords[w], other.myWords[w]);
    const uint64_t pad = padWithOnes ? ~other.lastWordMask() : 0;
    myWords[used - 1] = op(myWords[used - 1], other.myWords[used - 1] | pad);
    return *this;
}

UT_PackedBits& UT_PackedBits::operator&=(const UT_PackedBits& other) noexcept
{
    return combine(other, [](uint64_t a, uint64_t b) { return a & b; }, true);
}

UT_PackedBits& UT_PackedBits::operator|=(const UT_PackedBits& other) noexcept
{
    return combine(other, [](uint64_t a, uint64_t b) { return a | b; }, false);
}

UT_PackedBits& UT_PackedBits::operator^=(const UT_PackedBits& other) noexcept
{
    return combine(other, [](uint64_t a, uint64_t b) { return a ^ b; }, false);
}

UT_PackedBits& UT_PackedBits::andNot(const UT_PackedBits& other) noexcept
{
    return combine(other, [](uint64_t a, uint64_t b) { return a & ~b; }, false);
}

// --- Tests, counts and searches -------------------------------------------------------------

bool UT_PackedBits::operator==(const UT_PackedBits& other) const noexcept
{
    if (mySize != other.mySize)
        return false;
    const int64_t used = usedWords();
    if (used == 0)
        return true;
    if (std::memcmp(myWords, other.myWords, size_t(used - 1) * sizeof(uint64_t)) != 0)
        return false;
    return ((myWords[used - 1] ^ other.myWords[used - 1]) & lastWordMask()) == 0;
}

bool UT_PackedBits::intersects(const UT_PackedBits& other) const noexcept
{
    const int64_t used = std::min(usedWords(), other.usedWords());
    for (int64_t w = 0; w < used; ++w)
        if (myWords[w] & other.myWords[w])
            return true;
    return false;
}

bool UT_PackedBits::allZeros() const noexcept
{
    const int64_t used = usedWords();
    return firstNonZeroWord(myWords, 0, used) == used;
}

bool UT_PackedBits::allOnes() const noexcept
{
    const int64_t used = usedWords();
    if (used == 0)
        return true;
    for (int64_t w = 0; w + 1 < used; ++w)
        if (~myWords[w])
            return false;
    return (myWords[used - 1] & lastWordMask()) == lastWordMask();
}

int64_t UT_PackedBits::countOnes() const noexcept
{
    const int64_t used = usedWords();
    if (used == 0)
        return 0;
    return countWords(myWords, used - 1) + std::popcount(myWords[used - 1] & lastWordMask());
}

int64_t UT_PackedBits::findFirst() const noexcept
{
    const int64_t used = usedWords();
    const int64_t w = firstNonZeroWord(myWords, 0, used);
    return w < used ? (w << 6) + std::countr_zero(myWords[w]) : -1;
}

int64_t UT_PackedBits::findLast() const noexcept
{
    for (int64_t w = usedWords() - 1; w >= 0; --w)
        if (myWords[w])
            return (w << 6) + 63 - std::countl_zero(myWords[w]);
    return -1;
}

void UT_PackedBits::rotate(int64_t shift)
{
    if (mySize == 0)
        return;
    const int64_t s = ((shift % mySize) + mySize) % mySize;
    if (s == 0)
        return;
    // Bit j goes to j + s when that is below the size, else to j + s - size: the array moved up
    // by s, OR the array moved down by size - s.
    const int64_t used = usedWords();
    uint64_t* rotated = static_cast<uint64_t*>(std::malloc(size_t(used) * sizeof(uint64_t)));
    if (!rotated)
        throw std::bad_alloc();
    for (int64_t w = 0; w < used; ++w)
        rotated[w] = bitsAt(myWords, used, (w << 6) - s) |
                     bitsAt(myWords, used, (w << 6) + mySize - s);
    std::memcpy(myWords, rotated, size_t(used) * sizeof(uint64_t));
    UTfreeMemory(rotated);
    clearUnusedBits();
}

uint32_t UT_PackedBits::hash() const noexcept
{
    uint32_t h1 = uint32_t(mySize);
    uint32_t h2 = 0;
    const int64_t used = usedWords();
    if (used >= 2)
    {
        for (int64_t w = 0; w + 1 < used; ++w)
            h1 ^= uint32_t(myWords[w] >> 32) ^ uint32_t(myWords[w]);
        const uint32_t low = uint32_t(myWords[used - 1]);
        const int valid = int(((mySize - 1) & 63) + 1);
        for (int bit = valid - 1; bit >= 0; --bit)
            h2 = (h2 << 1) | (bit < 32 ? low & (uint32_t(1) << bit) : 0);
    }
    return UT_ElementHash::mix32(h1) ^ UT_ElementHash::mix32(h2);
}

// --- Stream forms ---------------------------------------------------------------------------

int UT_PackedBits::save(std::ostream& os, bool binary) const
{
    return binary ? saveBinary(os) : saveText(os);
}

int UT_PackedBits::saveText(std::ostream& os) const
{
    os << mySize << ' ';
    char chunk[4096];
    size_t length = 0;
    for (int64_t i = 0; i < mySize; ++i)
    {
        chunk[length++] = getBit(i) ? '1' : '0';
        if (i && i % 72 == 0)
            chunk[length++] = '\n';
        if (length + 2 > sizeof(chunk))
        {
            os.write(chunk, std::streamsize(length));
            length = 0;
            if (os.fail())
                return -1;
        }
    }
    chunk[length++] = '\n';
    os.write(chunk, std::streamsize(length));
    return os.fail() ? -1 : 0;
}

int UT_PackedBits::saveBinary(std::ostream& os) const
{
    if (mySize <= theLargestShortCount)
    {
        const int32_t count = int32_t(mySize);
        UTwriteBinary(os, &count, 1);
    }
    else
    {
        const int32_t escape = -1;
        UTwriteBinary(os, &escape, 1);
        UTwriteBinary(os, &mySize, 1);
    }
    if (os.fail())
        return -1;

    const int64_t used = usedWords();
    if (used == 0)
        return 0;
    const int64_t chunkWords = std::min(used, theChunkWords);
    uint64_t* scratch = static_cast<uint64_t*>(std::malloc(size_t(chunkWords) * sizeof(uint64_t)));
    if (!scratch)
        throw std::bad_alloc();
    int result = 0;
    for (int64_t done = 0; done < used; done += chunkWords)
    {
        // The halves swapped, so that the big-endian word carries its low half first.
        const int64_t n = std::min(chunkWords, used - done);
        for (int64_t i = 0; i < n; ++i)
            scratch[i] = std::rotl(myWords[done + i], 32);
        if (UTwriteBinary(os, scratch, n).fail())
        {
            result = -1;
            break;
        }
    }
    UTfreeMemory(scratch);
    return result;
}

bool UT_PackedBits::load(UT_IStream& is)
{
    return is.isBinary() ? loadBinary(is) : loadText(is);
}

bool UT_PackedBits::loadBinary(UT_IStream& is)
{
    int32_t shortCount;
    if (is.readBinaryInt32(&shortCount, 1) != 1)
        return false;
    int64_t count = shortCount;
    if (shortCount == -1 && is.readBinaryInt64(&count, 1) != 1)
        return false;
    // Counts whose word count cannot even be formed are no data.
    if (count > INT64_MAX - theWordBits)
        return false;
    const int64_t words = count > 0 ? (count + theWordBits - 1) / theWordBits : 0;
    const int64_t held = is.remainingBytes();
    if (held >= 0 && words > held / 8)
        return false;
    // Without a known size the words grow as they arrive, from one chunk on.
    resize(held >= 0 ? count : std::min(count, theChunkWords * theWordBits));
    for (int64_t done = 0; done < words;)
    {
        if (done == usedWords())
            resize(std::min(count, 2 * mySize));
        const int64_t n = usedWords() - done;
        if (is.readBinaryInt64(myWords + done, n) != n)
            return false;
        // Each word was stored as its low half, then its high half.
        for (int64_t i = done; i < done + n; ++i)
            myWords[i] = std::rotl(myWords[i], 32);
        done += n;
    }
    clearUnusedBits();
    return true;
}

bool UT_PackedBits::loadText(UT_IStream& is)
{
    int64_t count;
    if (is.readTextInt64(&count, 1) != 1 || count > INT64_MAX - theWordBits)
        return false;
    // Every bit takes a digit of its own.
    const int64_t held = is.remainingBytes();
    if (held >= 0 && count > held)
        return false;
    if (count != mySize)
        resize(held >= 0 ? count : std::min(count, theChunkWords * theWordBits));

    UT_IStreamBuf& source = *is.streamBuffer();
    auto next = [&source]() -> int
    {
        if (source.windowBytes() > 0 || source.refillBuffer(false))
        {
            const int c = static_cast<unsigned char>(*source.windowCur());
            source.advance(1);
            return c;
        }
        char c;
        return source.readDirect(&c, 1) == 1 ? static_cast<unsigned char>(c) : -1;
    };
    for (int64_t i = 0; i < count;)
    {
        const int c = next();
        if (c == ' ' || c == '\n' || c == '\r')
            continue;
        if (c != '0' && c != '1')
        {
            if (source.isFailed())
                is.setFailed();
            return false;
        }
        if (i == mySize)
            resize(std::min(count, 2 * mySize));
        setBit(i++, c == '1');
    }
    for (int c; (c = next()) >= 0 && c != '\n' && c != '\r';)
    {
    }
    return true;
}

std::ostream& operator<<(std::ostream& os, const UT_PackedBits& bits)
{
    const std::string digits = highFirstDigits(bits);
    return os.write(digits.data(), std::streamsize(digits.size()));
}

size_t UTbraceFormatValue(char* buffer, size_t size, const UT_PackedBits& bits)
{
    const std::string digits = highFirstDigits(bits);
    const UT_FormatArg args[] = {UT_FormatArg(digits)};
    UT_FormatOutput out(buffer, buffer ? size : UT_FormatOutput::theUnbounded);
    return size_t(UT_BraceFormatter().formatToBuffer(out, "[{}]", args));
}
