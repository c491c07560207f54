/*
 * Tests UT_PackedBits by running its operations beside a second account of the same bits and
 * comparing the two. The expected values come from short bit strings written low bit first, from a
 * boost::dynamic_bitset updated in step with the array, or from Python scripts that recompute the
 * binary form and the hash. Small helpers convert between these forms, and expectSame compares an
 * array with its model down to the unused bits of its last words. Random data is drawn from fixed
 * seeds, so a failing run repeats exactly.
 */
#include <UT/UT_IStream.h>
#include <UT/UT_PackedBits.h>
#include <UT/UT_StringHolder.h>

#include "../support/Oracle.h"

#include <boost/dynamic_bitset.hpp>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace
{
using Model = boost::dynamic_bitset<uint64_t>;

// Character i becomes bit i, so "011" sets bits 1 and 2. The printed text runs the other way and
// shows the same array as 110.
UT_PackedBits fromString(const std::string& lowFirst)
{
    UT_PackedBits bits(int64_t(lowFirst.size()));
    for (size_t i = 0; i < lowFirst.size(); ++i)
        bits.setBit(int64_t(i), lowFirst[i] == '1');
    return bits;
}

// Copies through getBit alone, so the model does not depend on how the words are laid out.
Model modelOf(const UT_PackedBits& bits)
{
    Model m(size_t(bits.size()));
    for (int64_t i = 0; i < bits.size(); ++i)
        m[size_t(i)] = bits.getBit(i);
    return m;
}

/// Every bit against the model, and the bits beyond the size in every allocated word at 0.
void expectSame(const UT_PackedBits& bits, const Model& model)
{
    // A fatal assertion returns from this helper only, not from the test. A caller that must stop
    // as well wraps the call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(bits.size(), int64_t(model.size()));
    // More words than the size needs are accepted here, since removing bits may leave a block
    // larger than necessary.
    ASSERT_GE(bits.wordCount(), (bits.size() + 63) / 64);
    for (size_t i = 0; i < model.size(); ++i)
        ASSERT_EQ(bits.getBit(int64_t(i)), bool(model[i])) << "bit " << i;
    // With 70 bits in two words this looks at bits 70 to 127. A stray 1 there could show up as a
    // real bit after a later resize.
    for (int64_t i = bits.size(); i < bits.wordCount() * 64; ++i)
        ASSERT_EQ((bits.words()[i / 64] >> (i % 64)) & 1, 0u) << "bit " << i << " beyond the size";
}

std::string saved(const UT_PackedBits& bits, bool binary)
{
    std::ostringstream os;
    // A failed save is recorded but does not stop the test. The text written so far is still
    // returned and compared by the caller.
    EXPECT_EQ(bits.save(os, binary), 0);
    return os.str();
}

std::string formatted(const UT_PackedBits& bits)
{
    // The first call has no buffer and yields the full length. The second fills a string of just
    // that length and must report the same number.
    std::string text(UTbraceFormatValue(nullptr, 0, bits), '\0');
    EXPECT_EQ(UTbraceFormatValue(text.data(), text.size(), bits), text.size());
    return text;
}

TEST(UT_PackedBits, ResizeKeepsBitsAndClearsTheRest)
{
    UT_PackedBits bits;
    EXPECT_EQ(bits.words(), nullptr);
    bits.resize(70);
    EXPECT_EQ(bits.wordCount(), 2);
    EXPECT_TRUE(bits.allZeros());
    // With all 70 bits set, shrinking to 5 has to clear bits 5 to 63 of the word that stays, which
    // leaves 0x1F. Otherwise the old ones would return when the array grows again.
    bits.setAll(true);
    bits.resize(5);
    EXPECT_EQ(bits.wordCount(), 1);
    EXPECT_EQ(bits.words()[0], 0x1Fu);
    bits.resize(64); // same word: the new bits come in as 0
    EXPECT_EQ(bits.words()[0], 0x1Fu);
    bits.resize(200);
    EXPECT_EQ(bits.countOnes(), 5);
    bits.resize(0);
    EXPECT_EQ(bits.words(), nullptr);
    EXPECT_EQ(bits.wordCount(), 0);
}

TEST(UT_PackedBits, InsertAndRemoveEdges)
{
    // Low bit first, 101 with a 1 appended is 1011. The boost string for the same bits is 1101.
    UT_PackedBits bits = fromString("101");
    bits.insert(3, true); // appends
    bits.insert(5, true); // beyond the size: nothing
    bits.insert(-1, true);
    EXPECT_EQ(modelOf(bits), Model(std::string("1101"))); // boost strings are high bit first

    UT_PackedBits full(64);
    full.setAll(true);
    // The size equals the capacity of the one word, so appending needs a second. The new bit 64 is
    // 0 while bits 0 to 63 stay 1.
    full.insert(64, false);
    EXPECT_EQ(full.size(), 65);
    EXPECT_EQ(full.wordCount(), 2);
    // The 64 ones move from positions 0 to 63 up to 1 to 64, so the top one has to be carried into
    // the second word.
    full.insert(0, false); // every bit crosses into the next word
    EXPECT_EQ(full.findFirst(), 1);
    EXPECT_EQ(full.findLast(), 64);

    UT_PackedBits one = fromString("1");
    one.remove(1);
    one.remove(-1);
    EXPECT_EQ(one.size(), 1);
    one.remove(0);
    EXPECT_EQ(one.size(), 0);
    // With no bits both questions hold, as no bit contradicts either. The boost model in the
    // random test gives the same answers.
    EXPECT_TRUE(one.allZeros() && one.allOnes());
    EXPECT_EQ(one.findFirst(), -1);
}

TEST(UT_PackedBits, LogicWithAShorterArrayLeavesTheRestAlone)
{
    const UT_PackedBits shortMask = fromString("10"); // bit 0 set, bit 1 clear
    struct Case
    {
        const char* name;
        // A pointer to a member function, so that one loop body can run all four operators on the
        // same input.
        UT_PackedBits& (UT_PackedBits::*op)(const UT_PackedBits&);
        const char* want; // low bit first
    };
    // The mask reaches bits 0 and 1 only. And clears bit 1 and gives 1011; or changes nothing; xor
    // flips bit 0 and andNot clears it. The last two both give 0111 because the array starts as
    // all ones.
    const Case cases[] = {
        {"and", &UT_PackedBits::operator&=, "1011"},
        {"or", &UT_PackedBits::operator|=, "1111"},
        {"xor", &UT_PackedBits::operator^=, "0111"},
        {"andNot", &UT_PackedBits::andNot, "0111"},
    };
    for (const Case& c : cases)
    {
        UT_PackedBits bits = fromString("1111");
        (bits.*c.op)(shortMask);
        EXPECT_EQ(bits, fromString(c.want)) << c.name;
        // An empty operand shares no position with the array, so even and must not clear anything.
        UT_PackedBits unchanged = fromString("1011");
        (unchanged.*c.op)(UT_PackedBits());
        EXPECT_EQ(unchanged, fromString("1011")) << c.name << " with an empty array";
    }
    // A longer other: its bits beyond this size are ignored and stay out.
    UT_PackedBits bits = fromString("01");
    bits |= fromString("1111");
    EXPECT_EQ(bits, fromString("11"));
    // Looks at the raw word because equality alone might not notice bits 2 and 3 of the longer
    // operand left behind above the size.
    EXPECT_EQ(bits.words()[0], 3u);
}

TEST(UT_PackedBits, RotateAndSearches)
{
    UT_PackedBits bits = fromString("100");
    // A positive shift moves bits to higher positions: bit 0 goes to bit 1.
    bits.rotate(1);
    EXPECT_EQ(bits, fromString("010"));
    bits.rotate(-1);
    EXPECT_EQ(bits, fromString("100"));
    // Both shifts are multiples of the size 3, so each one is a full turn and the array comes back
    // unchanged.
    bits.rotate(3);
    bits.rotate(-300);
    EXPECT_EQ(bits, fromString("100"));
    UT_PackedBits empty;
    // Nothing is compared afterwards. The call only has to return for a size of 0, by which no
    // remainder can be taken.
    empty.rotate(5);
    EXPECT_EQ(UT_PackedBits(130).findFirst(), -1);
    EXPECT_EQ(UT_PackedBits(130).findLast(), -1);
}

TEST(UT_PackedBits, MoveAssignment)
{
    UT_PackedBits target = fromString("11");
    UT_PackedBits source = fromString("101");
    // The address is kept to show that the move hands over the block itself instead of copying the
    // bits.
    const uint64_t* block = source.words();
    target = std::move(source);
    EXPECT_EQ(target, fromString("101"));
    EXPECT_EQ(target.words(), block);
    EXPECT_EQ(source.size(), 0);
    EXPECT_EQ(source.words(), nullptr); // target held bits: its block was freed

    UT_PackedBits emptied = fromString("1");
    emptied.remove(0); // no bits, but a block
    // What the source receives depends on whether the target held bits, not on whether it had a
    // block. This target has size 0 but still owns one, so the two blocks change places.
    const uint64_t* old = emptied.words();
    UT_PackedBits other = fromString("01");
    emptied = std::move(other);
    EXPECT_EQ(other.words(), old); // handed over instead
    EXPECT_EQ(other.size(), 0);
}

TEST(UT_PackedBits, TextForms)
{
    UT_PackedBits eight(8);
    // Text output is high bit first, so bit 7 is the leading digit. A space follows the eighth
    // digit, while the three-digit case below has none.
    eight.setBit(7, true);
    eight.setBit(5, true);
    std::ostringstream os;
    os << eight;
    EXPECT_EQ(os.str(), "10100000 ");
    EXPECT_EQ(formatted(eight), "[10100000 ]");
    UT_StringHolder message;
    message.setFormatted("bits {}", eight);
    EXPECT_STREQ(message.c_str(), "bits [10100000 ]");
    EXPECT_EQ(formatted(fromString("011")), "[110]");
    EXPECT_EQ(formatted(UT_PackedBits()), "[]");
    // With a buffer that is too small the result is the number of characters written, 3, and not
    // the full length of 11 that a call without a buffer reports.
    char small[3];
    EXPECT_EQ(UTbraceFormatValue(small, sizeof(small), eight), 3u);
    EXPECT_EQ(std::string(small, 3), "[10");

    // Stream text: low bit first, 73 digits on the first line, 72 on the others.
    UT_PackedBits bits(75);
    // Bit 0 and 72 zeros fill the first line. Bits 73 and 74 go on the second as 01, followed by
    // the closing line break.
    bits.setBit(0, true);
    bits.setBit(74, true);
    EXPECT_EQ(saved(bits, false),
              "75 1" + std::string(72, '0') + "\n" + "01\n");
    EXPECT_EQ(saved(UT_PackedBits(), false), "0 \n");
    // The size is chosen so that the last line is exactly full. It gets its own break and then the
    // closing one, hence the two at the end.
    const std::string lines = saved(UT_PackedBits(73 + 72 * 2), false);
    EXPECT_EQ(lines, "217 " + std::string(73, '0') + "\n" + std::string(72, '0') + "\n" +
                         std::string(72, '0') + "\n\n");
}

/// The fixed cases and random bit strings of the sizes, low bit first.
std::vector<std::string> withRandomCases(std::vector<std::string> cases,
                                         std::initializer_list<int> sizes)
{
    std::mt19937 rng(3);
    for (int n : sizes)
    {
        std::string text;
        for (int i = 0; i < n; ++i)
            text += char('0' + rng() % 2);
        cases.push_back(text);
    }
    return cases;
}

/// One case per line, behind a letter that keeps the empty case apart.
std::string oracleInput(const std::vector<std::string>& cases)
{
    // The scripts split their input at white space, which would swallow a blank line and shift the
    // results against the cases. They strip the letter again with line[1:].
    std::string input;
    for (const std::string& c : cases)
        input += "b" + c + "\n";
    return input;
}

TEST(UT_PackedBits, BinaryFormMatchesAStructFixture)
{
    if (!oracle::pythonHas({}))
        GTEST_SKIP() << "python3 is not installed";
    // The oracle packs each case from its bit string: a big-endian count, then each 64-bit
    // word as its low and its high 32-bit half.
    const char* theOracle = R"(
import struct, sys
for line in sys.stdin.read().split():
    bits = line[1:]
    n = len(bits)
    out = struct.pack('>i', n)
    for w in range((n + 63) // 64):
        word = sum(1 << i for i, c in enumerate(bits[w * 64:(w + 1) * 64]) if c == '1')
        out += struct.pack('>II', word & 0xFFFFFFFF, word >> 32)
    print(out.hex())
)";
    // The sizes sit around word boundaries: 64 bits fill one word, 65 spill a single bit into a
    // second, 128 fill two, and 300 end 44 bits into the fifth.
    const std::vector<std::string> cases =
        withRandomCases({"", "1", std::string(64, '1')}, {65, 100, 128, 300});
    const oracle::Result r = oracle::runPython(theOracle, oracleInput(cases));
    ASSERT_TRUE(r.exited()) << r.output;
    std::istringstream want(r.output);
    for (const std::string& c : cases)
    {
        // The script prints one line per case in the same order. If a line is missing this stays
        // empty and the comparison fails, since even the empty array saves a count.
        std::string hex;
        want >> hex;
        std::string got;
        // The bytes are taken as unsigned because a negative char shifted right would index before
        // the digit table.
        for (unsigned char byte : saved(fromString(c), true))
        {
            static const char digits[] = "0123456789abcdef";
            got += digits[byte >> 4];
            got += digits[byte & 15];
        }
        EXPECT_EQ(got, hex) << c.size() << " bits";
    }
    // 65 bits: the count and four halves.
    EXPECT_EQ(saved(UT_PackedBits(65), true).size(), 4u + 4 * 4);
}

/// A stream that keeps its first bytes and counts the rest.
class CountingBuffer : public std::streambuf
{
public:
    std::string head;
    int64_t count = 0;

protected:
    // Reports all n characters as accepted although at most 16 are kept. A smaller result would
    // make the stream set its error state and the save would fail.
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        for (std::streamsize i = 0; i < n && head.size() < 16; ++i)
            head += s[i];
        count += n;
        return n;
    }
    // The buffer has no put area, so single characters arrive here. Returning the character
    // signals success.
    int_type overflow(int_type c) override
    {
        char ch = char(c);
        xsputn(&ch, 1);
        return c;
    }
};

TEST(UT_PackedBits, BinaryFormOfALargeCountAndFailedStreams)
{
    // 2^30 + 1 bits: -1 and a 64-bit count. The block is calloc'd and never written.
    const int64_t n = 0x40000001;
    UT_PackedBits large(n);
    large.setBit(n - 1, true);
    CountingBuffer buffer;
    std::ostream os(&buffer);
    ASSERT_EQ(large.save(os, true), 0);
    // The header takes 12 bytes and the 16777217 words take 8 each, 134217748 in all. That is why
    // the buffer counts the bytes instead of storing them.
    EXPECT_EQ(buffer.count, 12 + (n + 63) / 64 * 8);
    EXPECT_EQ(buffer.head.substr(0, 12),
              std::string("\xFF\xFF\xFF\xFF\x00\x00\x00\x00\x40\x00\x00\x01", 12));

    std::ostringstream failed;
    // The stream is already bad before the first write, so save has to report the stream state
    // with -1 in both forms.
    failed.setstate(std::ios_base::badbit);
    EXPECT_EQ(fromString("1").save(failed, true), -1);
    EXPECT_EQ(fromString("1").save(failed, false), -1);
}

/// Random bits of n positions, from a seed.
UT_PackedBits randomBits(int64_t n, unsigned seed)
{
    // The same size and seed give the same bits, so a test can rebuild an expected array instead
    // of keeping it.
    std::mt19937_64 rng(seed);
    UT_PackedBits bits(n);
    for (int64_t i = 0; i < n; ++i)
        bits.setBit(i, rng() & 1);
    return bits;
}

TEST(UT_PackedBits, LoadReadsWhatSaveWrites)
{
    // Several arrays back to back in one stream, in both forms, over memory (which knows its
    // size) and over a standard stream (which does not); loading into a used array replaces it.
    const int64_t sizes[] = {0, 1, 63, 64, 65, 217, 5000};
    for (const bool binary : {true, false})
    {
        // The arrays follow each other without a separator of their own. Each load must stop
        // exactly where its array ends, or the next count is read from the wrong place.
        std::string data;
        for (const int64_t n : sizes)
            data += saved(randomBits(n, unsigned(n)), binary);
        for (const bool viaStream : {false, true})
        {
            std::istringstream standard(data);
            // The standard stream is declared first and so outlives the reader built on top of it.
            std::unique_ptr<UT_IStream> in(
                viaStream ? new UT_IStream(standard, binary)
                          : new UT_IStream(data.data(), int64_t(data.size()), binary));
            // Starts with bits set, so the first load, of size 0, has to empty the array.
            UT_PackedBits bits = fromString("1111");
            for (const int64_t n : sizes)
            {
                ASSERT_TRUE(bits.load(*in)) << n << (binary ? " binary" : " text");
                expectSame(bits, modelOf(randomBits(n, unsigned(n))));
            }
            EXPECT_FALSE(bits.load(*in)) << "nothing left";
        }
    }

    // Text: blanks and carriage returns between digits are skipped; anything else fails, and
    // so does a missing count.
    const struct
    {
        // The expected bits are null in the rows that fail, and are read only where ok is true.
        const char* text;
        bool ok;
        const char* bits;
    } texts[] = {
        {"5 10\r\n1 01\r\n", true, "10101"},
        {"  3 111", true, "111"},
        {"3 1x1\n", false, nullptr},
        {"3 11", false, nullptr},
        {"x y", true, ""}, // a word reads as the count 0, as every text number does
        {"", false, nullptr},
    };
    for (const auto& t : texts)
    {
        UT_IStream in(t.text, int64_t(std::strlen(t.text)), false);
        UT_PackedBits bits;
        EXPECT_EQ(bits.load(in), t.ok) << t.text;
        if (t.ok)
        {
            EXPECT_TRUE(bits == fromString(t.bits)) << t.text;
        }
    }

    // Binary: bits beyond the count in the last word are dropped; a short word fails.
    const std::string stray("\0\0\0\x03" "\xFF\xFF\xFF\xFF" "\xFF\xFF\xFF\xFF", 12);
    // The count says 3 and the word is all ones, so only 111 may remain. The second stream ends
    // after 10 bytes, two short of a whole word.
    UT_IStream strayIn(stray.data(), 12, true);
    UT_PackedBits three;
    ASSERT_TRUE(three.load(strayIn));
    expectSame(three, modelOf(fromString("111")));
    UT_IStream shortIn(stray.data(), 10, true);
    EXPECT_FALSE(three.load(shortIn));
}

TEST(UT_PackedBits, LoadCountsNeverSizeTheWordsBeyondTheData)
{
    // 2^40 bits claimed, a few bytes there: refused by a stream that knows its size, and read
    // in growing pieces (that fail when the data ends) by one that does not.
    const std::string huge("\xFF\xFF\xFF\xFF" "\0\0\x01\0\0\0\0\0" "0123456789abcdef", 28);
    // The count asks for 2^34 words while 16 bytes follow. The literal is split before the digits
    // because an octal escape would otherwise take in the ones after it.
    UT_IStream known(huge.data(), int64_t(huge.size()), true);
    UT_PackedBits bits;
    EXPECT_FALSE(bits.load(known));
    EXPECT_EQ(bits.size(), 0) << "refused before anything was sized";
    std::istringstream unknownData(huge);
    UT_IStream unknown(unknownData, true);
    EXPECT_FALSE(bits.load(unknown));
    // The size after a failed load is left open; only the memory is bounded, here at 65536 words
    // or 512 KiB.
    EXPECT_LE(bits.wordCount(), 65536);

    // A count whose word count does not fit is no data either.
    const std::string widest("\xFF\xFF\xFF\xFF" "\x7F\xFF\xFF\xFF\xFF\xFF\xFF\xF0" "01234567", 20);
    // The count is 2^63 - 16, so rounding up by adding 63 would overflow a signed 64-bit integer.
    // The text below does the same with 2^63 - 8.
    UT_IStream widestIn(widest.data(), int64_t(widest.size()), true);
    EXPECT_FALSE(bits.load(widestIn));
    const std::string widestText = "9223372036854775800 1";
    UT_IStream widestTextIn(widestText.data(), int64_t(widestText.size()), false);
    EXPECT_FALSE(bits.load(widestTextIn));

    // The same 2^40 bits as text, with only four digits behind the count.
    const std::string text = "1099511627776 0101";
    UT_IStream knownText(text.data(), int64_t(text.size()), false);
    EXPECT_FALSE(bits.load(knownText));
    std::istringstream unknownText(text);
    UT_IStream unknownTextIn(unknownText, false);
    EXPECT_FALSE(bits.load(unknownTextIn));
    EXPECT_LE(bits.wordCount(), 65536);

    // Arrays larger than the first piece grow to their full size when the data is there.
    const UT_PackedBits large = randomBits(5000000, 11);
    for (const bool binary : {true, false})
    {
        std::istringstream data(saved(large, binary));
        UT_IStream in(data, binary);
        UT_PackedBits back;
        ASSERT_TRUE(back.load(in)) << (binary ? "binary" : "text");
        EXPECT_TRUE(back == large) << (binary ? "binary" : "text");
        EXPECT_EQ(back.wordCount(), (5000000 + 63) / 64);
    }
}

TEST(UT_PackedBits, HashMatchesAnIndependentModel)
{
    if (!oracle::pythonHas({}))
        GTEST_SKIP() << "python3 is not installed";
    // The model mixes two 32-bit values. The first starts as the bit count and takes in both
    // halves of each word but the last; the second is folded from the low half of the last word.
    // With fewer than two words only the count matters, so arrays of equal size hash alike there.
    const char* theOracle = R"(
import sys
M = 0xFFFFFFFF
def mix(x):
    x = (x + (~(x << 16) & M)) & M
    x ^= x >> 5
    x = (x + (x << 3)) & M
    x ^= x >> 13
    x = (x + (~(x << 9) & M)) & M
    x ^= x >> 17
    return x
for line in sys.stdin.read().split():
    bits = line[1:]
    n = len(bits)
    words = [sum(1 << i for i, c in enumerate(bits[w * 64:(w + 1) * 64]) if c == '1')
             for w in range((n + 63) // 64)]
    h1, h2 = n & M, 0
    if len(words) >= 2:
        for w in words[:-1]:
            h1 ^= (w >> 32) ^ (w & M)
        low = words[-1] & M
        k = (n - 1) % 64 + 1
        for bit in range(k - 1, -1, -1):
            h2 = ((h2 * 2) | (low & (1 << bit))) & M
    print(mix(h1) ^ mix(h2))
)";
    // The three fixed cases and 64 have at most one word. The others vary how many bits the last
    // word holds: 1 for 65, 26 for 90, 33 for 97, 64 for 128 and 8 for 200.
    const std::vector<std::string> cases =
        withRandomCases({"", "1", "0101"}, {64, 65, 90, 97, 128, 200});
    const oracle::Result r = oracle::runPython(theOracle, oracleInput(cases));
    ASSERT_TRUE(r.exited()) << r.output;
    std::istringstream want(r.output);
    for (const std::string& c : cases)
    {
        uint64_t hash = 0;
        want >> hash;
        EXPECT_EQ(fromString(c).hash(), hash) << c.size() << " bits";
    }
}

UT_PackedBits randomBits(std::mt19937& rng, int64_t maxSize)
{
    // The size runs from 0 to maxSize inclusive, and about a third of the bits are set. The draws
    // come from the caller's generator, so adding or removing one changes every later step of that
    // seed.
    UT_PackedBits bits(int64_t(rng() % uint64_t(maxSize + 1)));
    for (int64_t i = 0; i < bits.size(); ++i)
        bits.setBit(i, rng() % 3 == 0);
    return bits;
}

/// The logic operators on the model: over the positions both hold, as the class describes.
void modelCombine(Model& m, const Model& other, int op)
{
    // Stops at the shorter length, so positions of m that the other lacks keep their value.
    // Boost's own operators need equal sizes and cannot serve here.
    for (size_t i = 0; i < m.size() && i < other.size(); ++i)
    {
        switch (op)
        {
        case 0: m[i] = m[i] & other[i]; break;
        case 1: m[i] = m[i] | other[i]; break;
        case 2: m[i] = m[i] ^ other[i]; break;
        default: m[i] = m[i] & !other[i]; break;
        }
    }
}

TEST(UT_PackedBits, RandomOperationsAgainstDynamicBitset)
{
    for (unsigned seed = 1; seed <= 8; ++seed)
    {
        // Names the seed in a failure message, so that the failing sequence can be run again.
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        UT_PackedBits bits;
        Model model;
        for (int step = 0; step < 1500; ++step)
        {
            // Taken before the operation, because the model updates below need the old size.
            const int64_t size = bits.size();
            // Runs from -2 to size + 2 and so covers appending at the size as well as positions
            // outside on both sides, which must change nothing.
            const int64_t p = int64_t(rng() % uint64_t(size + 5)) - 2;
            const bool v = rng() % 2;
            switch (rng() % 12)
            {
            case 0:
            {
                const int64_t n = int64_t(rng() % 300);
                bits.resize(n);
                model.resize(size_t(n), false);
                break;
            }
            case 1:
                bits.insert(p, v);
                if (p >= 0 && p <= size)
                {
                    // The model grows by one and then shifts from the top down, so each bit is
                    // copied before it is overwritten. Removal shifts upwards from p for the same
                    // reason.
                    model.push_back(false);
                    for (int64_t i = size; i > p; --i)
                        model[size_t(i)] = model[size_t(i - 1)];
                    model[size_t(p)] = v;
                }
                break;
            case 2:
                bits.remove(p);
                if (p >= 0 && p < size)
                {
                    for (int64_t i = p; i + 1 < size; ++i)
                        model[size_t(i)] = model[size_t(i + 1)];
                    model.pop_back();
                }
                break;
            case 3:
                v ? bits.setAll(true) : bits.toggleAll();
                v ? model.set() : model.flip();
                break;
            case 4:
            case 5:
            {
                // Start and count each run from -10 to size + 10, which gives negative counts and
                // ranges that stick out at either end.
                const int64_t start = int64_t(rng() % uint64_t(size + 21)) - 10;
                const int64_t count = int64_t(rng() % uint64_t(size + 21)) - 10;
                const bool toggle = rng() % 2;
                toggle ? bits.toggleRange(start, count) : bits.setRange(start, count, v);
                // The end is computed from the unclipped start: a start of -3 with a count of 5
                // touches only bits 0 and 1. A negative count touches none.
                for (int64_t i = std::max<int64_t>(start, 0); i < size && i < start + count; ++i)
                    model[size_t(i)] = toggle ? !model[size_t(i)] : v;
                break;
            }
            case 6:
            case 7:
            {
                const int op = int(rng() % 4);
                const UT_PackedBits other = randomBits(rng, 300);
                Model otherModel = modelOf(other);
                if (otherModel.size() == model.size())
                {
                    // Equal sizes: boost's own operators.
                    const Model before = model;
                    op == 0 ? model &= otherModel
                    : op == 1 ? model |= otherModel
                    : op == 2 ? model ^= otherModel
                              : model -= otherModel;
                    // Repeats the operation with modelCombine and compares it with boost's result.
                    // This checks the helper itself, which is the only reference when the sizes
                    // differ.
                    Model check = before;
                    modelCombine(check, otherModel, op);
                    ASSERT_EQ(check, model);
                }
                else
                    modelCombine(model, otherModel, op);
                op == 0 ? bits &= other : op == 1 ? bits |= other : op == 2 ? bits ^= other
                                                                            : bits.andNot(other);
                // Computed after the operation, so it describes the array as it now stands. After
                // andNot, for instance, no common bit can be left.
                bool overlap = false;
                for (size_t i = 0; i < model.size() && i < otherModel.size(); ++i)
                    overlap |= model[i] && otherModel[i];
                ASSERT_EQ(bits.intersects(other), overlap);
                break;
            }
            case 8:
            {
                const int64_t shift = int64_t(rng() % 1000) - 500;
                bits.rotate(shift);
                if (size)
                {
                    // The rotation reads from a copy, since writing in place would overwrite bits
                    // that are still to be moved.
                    const Model before = model;
                    // A C++ remainder keeps the sign of the dividend, so the size is added. With
                    // shift -7 and size 5 it goes from -2 to 3, and bit 0 lands on bit 3.
                    const int64_t s = ((shift % size) + size) % size;
                    for (int64_t j = 0; j < size; ++j)
                        model[size_t((j + s) % size)] = before[size_t(j)];
                }
                break;
            }
            default:
                // Reached for three of the twelve draws. An empty array has no position to set and
                // is left alone.
                if (size)
                {
                    const int64_t i = int64_t(rng() % uint64_t(size));
                    bits.setBit(i, v);
                    model[size_t(i)] = v;
                }
                break;
            }
            // Without the wrapper a mismatch would end only the helper, and the remaining steps
            // would go on from a state already known to differ.
            ASSERT_NO_FATAL_FAILURE(expectSame(bits, model));
            ASSERT_EQ(bits.countOnes(), int64_t(model.count()));
            ASSERT_EQ(bits.countZeros(), int64_t(model.size() - model.count()));
            ASSERT_EQ(bits.allZeros(), model.none());
            ASSERT_EQ(bits.allOnes(), model.all());
            // Boost reports npos when no bit is set, where the array reports -1.
            const int64_t first = model.any() ? int64_t(model.find_first()) : -1;
            ASSERT_EQ(bits.findFirst(), first);
            int64_t last = -1;
            // Walks through the set bits and keeps the last one, so -1 remains when there is none.
            for (size_t i = model.find_first(); i != Model::npos; i = model.find_next(i))
                last = int64_t(i);
            ASSERT_EQ(bits.findLast(), last);
            UT_PackedBits copy(bits);
            ASSERT_TRUE(copy == bits);
            if (bits.size())
            {
                // Flipping one bit of the copy must make the two unequal. That would fail if the
                // copy shared its words with the original or if the comparison overlooked a
                // position.
                copy.toggleRange(int64_t(rng() % uint64_t(bits.size())), 1);
                ASSERT_FALSE(copy == bits);
            }
        }
    }
}
} // namespace
