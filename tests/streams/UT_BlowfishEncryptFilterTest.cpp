// The enciphering filter and the stream header: the bytes it frames, 64-bit plain lengths,
// pieces and their padding.
#include <UT/UT_BlowfishCipher.h>
#include <UT/UT_BlowfishEncryptFilter.h>
#include <UT/UT_BlowfishStream.h>
#include <UT/UT_CopyStream.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// The array includes the terminating NUL, so the length is sizeof minus one: 10 bytes for "filter
// key". Every cipher and filter here has to get the same length, or their outputs could not be
// compared.
const char theKey[] = "filter key";
constexpr int64_t theKeyLength = sizeof(theKey) - 1;

// Builds the expected header through the free function, so the filter's framing is held against
// it. The explicit size keeps the zero bytes of the length field, at which a plain C string would
// end.
std::string header(int64_t plainLength)
{
    char bytes[UT_BLOWFISH_HEADER_SIZE];
    UTblowfishWriteHeader(bytes, plainLength);
    return std::string(bytes, sizeof(bytes));
}

// Reference cipher text made by one call of the cipher, without filter or pieces. The output is
// sized to whole 8-byte blocks because the last block is padded: 9 plain bytes take 16.
std::string enciphered(const std::string& plain)
{
    const UT_BlowfishCipher cipher(theKey, theKeyLength);
    std::string out(static_cast<size_t>(UTblowfishRoundUp(static_cast<int64_t>(plain.size()))),
                    '\0');
    cipher.encryptBuffer(plain.data(), out.data(), static_cast<int64_t>(plain.size()));
    return out;
}
} // namespace

TEST(UT_BlowfishEncryptFilter, HeaderCarriesTheWholePlainLength)
{
    struct Case
    {
        int64_t length;
        const char* bytes;
    };
    // Ten bytes each: the marker 0xBF, the version 1, then the length in eight bytes, highest
    // first. 5000000000 is 0x12A05F200, so its fifth byte from the end is 01, which a 32-bit
    // length would lose.
    const Case cases[] = {
        {0, "\xBF\x01\x00\x00\x00\x00\x00\x00\x00\x00"},
        {13, "\xBF\x01\x00\x00\x00\x00\x00\x00\x00\x0D"},
        {int64_t(1) << 31, "\xBF\x01\x00\x00\x00\x00\x80\x00\x00\x00"},
        {5000000000, "\xBF\x01\x00\x00\x00\x01\x2A\x05\xF2\x00"},
        {0x0102030405060708, "\xBF\x01\x01\x02\x03\x04\x05\x06\x07\x08"},
    };
    UT_BlowfishEncryptFilter filter(theKey, theKeyLength);
    for (const Case& c : cases)
    {
        char buffer[16];
        // The fill value shows how far a write reaches: byte 10 must still hold 0x77 after a
        // header of ten bytes.
        std::memset(buffer, 0x77, sizeof(buffer));
        EXPECT_EQ(filter.writeHeader(buffer, sizeof(buffer), c.length), 10);
        EXPECT_EQ(std::string(buffer, 10), std::string(c.bytes, 10)) << c.length;
        EXPECT_EQ(buffer[10], 0x77);
        EXPECT_EQ(UTblowfishHeaderLength(buffer, 10), c.length);
        int version = 0;
        EXPECT_TRUE(UTblowfishHeaderVersion(buffer, 10, version));
        EXPECT_EQ(version, 1);
    }

    // One byte short of a header: the filter answers 0 and leaves the buffer's start as it was,
    // instead of writing a partial header.
    char small[9];
    std::memset(small, 0x77, sizeof(small));
    EXPECT_EQ(filter.writeHeader(small, sizeof(small), 13), 0);
    EXPECT_EQ(small[0], 0x77);
}

TEST(UT_BlowfishEncryptFilter, HeaderChecks)
{
    struct Case
    {
        std::string bytes;
        int64_t length;
        int version; // -1: no header
    };
    // Nine bytes or another first byte make both readers refuse the header, while bytes after the
    // tenth are ignored.
    const Case cases[] = {
        {header(77), 77, 1},
        {header(77).substr(0, 9), -1, -1},
        {"\xBE" + header(77).substr(1), -1, -1},
        // The version is reported, not checked.
        {header(5).replace(1, 1, "\x07"), 5, 7},
        {header(5) + "more", 5, 1},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(UTblowfishHeaderLength(c.bytes.data(), static_cast<int64_t>(c.bytes.size())),
                  c.length);
        // Starting from -1 lets the last comparison also prove that a refused header leaves the
        // caller's variable alone.
        int version = -1;
        EXPECT_EQ(
            UTblowfishHeaderVersion(c.bytes.data(), static_cast<int64_t>(c.bytes.size()), version),
            c.version >= 0);
        EXPECT_EQ(version, c.version);
    }
    int version = -1;
    EXPECT_FALSE(UTblowfishHeaderVersion(nullptr, 10, version));
    EXPECT_EQ(UTblowfishHeaderLength(nullptr, 10), -1);
}

TEST(UT_BlowfishEncryptFilter, StreamsAreTheHeaderAndPaddedBlocks)
{
    // The sizes cover an empty text, a padded block, whole blocks, one full 64 KiB piece, and a
    // text of two pieces. 100003 bytes go as 65536 and 34467; the result equals a single
    // encipherment only if padding is added to the last piece alone.
    for (size_t n : {size_t(0), size_t(13), size_t(16), size_t(65536), size_t(100003)})
    {
        std::string plain(n, '\0');
        for (size_t i = 0; i < n; ++i)
            plain[i] = static_cast<char>(i * 31 + 7);
        UT_BlowfishEncryptFilter filter(theKey, theKeyLength);
        std::ostringstream out;
        EXPECT_TRUE(UTwriteFiltered(out, plain.data(), n, &filter));
        const std::string stream = out.str();
        ASSERT_EQ(static_cast<int64_t>(stream.size()), UTblowfishStreamSize(int64_t(n))) << n;
        EXPECT_EQ(stream.substr(0, 10), header(static_cast<int64_t>(n)));
        EXPECT_EQ(stream.substr(10), enciphered(plain)) << n;
    }
    EXPECT_EQ(UTblowfishStreamSize(13), 26);
    EXPECT_EQ(UTblowfishStreamSize(0), 10);
}

// A source longer than 2 GiB is mocked by one that ends early: the header still tells the
// length the copy was asked for, whole.
TEST(UT_BlowfishEncryptFilter, CopiesFrameLengthsBeyond32Bits)
{
    // 3221225477 is above the largest signed 32-bit value, so a length narrowed on its way to the
    // header would show.
    const uint64_t claimed = (uint64_t(3) << 30) + 5;
    std::istringstream in(std::string(20, 'x'));
    UT_BlowfishEncryptFilter filter(theKey, theKeyLength);
    std::ostringstream out;
    EXPECT_TRUE(UTcopyStream(in, out, claimed, &filter));
    const std::string stream = out.str();
    // The 20 bytes that arrive are padded to 24, behind the 10 of the header.
    ASSERT_EQ(stream.size(), 10u + 24u);
    EXPECT_EQ(UTblowfishHeaderLength(stream.data(), 10), int64_t(claimed));
    EXPECT_EQ(stream.substr(10), enciphered(std::string(20, 'x')));
}

TEST(UT_BlowfishEncryptFilter, PiecesAndTheirPadding)
{
    UT_BlowfishEncryptFilter filter(theKey, theKeyLength);
    struct Aligned
    {
        int64_t n;
        int64_t aligned;
    };
    // Rounds toward zero to a multiple of 8. The negative row tells this from rounding down, which
    // would turn -9 into -16.
    for (const Aligned& a : {Aligned{65536, 65536}, Aligned{65535, 65528}, Aligned{7, 0},
                             Aligned{0, 0}, Aligned{-9, -8}})
        EXPECT_EQ(filter.alignedSize(a.n), a.aligned) << a.n;

    // Nine bytes grow to 16 in place, so the capacity has to cover the padded size. With 12 the
    // filter refuses before it changes a byte, and the same buffer can be used again with 16.
    char buffer[16] = "123456789";
    EXPECT_EQ(filter.process(buffer, 9, 12), -1) << "no room for the padding";
    EXPECT_EQ(std::string(buffer), "123456789");
    EXPECT_EQ(filter.process(buffer, 9, 16), 16);
    EXPECT_EQ(std::string(buffer, 16), enciphered("123456789"));
    EXPECT_EQ(filter.process(buffer, 0, 0), 0);
    // The padding is already part of the last processed piece, so nothing remains for a trailer.
    EXPECT_EQ(filter.writeTrailer(buffer, 16), 0);

    // The flag adds the size of the filter object itself to the count.
    EXPECT_EQ(filter.bytesUsed(false), 4168);
    EXPECT_EQ(filter.bytesUsed(true), 4168 + int64_t(sizeof(UT_BlowfishEncryptFilter)));
}
