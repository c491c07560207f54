// The cipher against the published vectors, the openssl command, libcrypto and tables computed
// here from pi.
#include "../support/Oracle.h"

#include <UT/UT_BlowfishCipher.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#if QUILLON_HAVE_LIBCRYPTO
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/blowfish.h>
#endif

namespace
{
using Bytes = std::vector<unsigned char>;

// Takes two digits at a time, so "0AFF" gives 10 and 255. An odd last digit is dropped, and
// writing the condition as i + 1 keeps an empty string from wrapping the unsigned size.
Bytes fromHex(const std::string& hex)
{
    Bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Upper case, because the results are compared as text with vectors written in upper case.
std::string toHex(const unsigned char* bytes, size_t n)
{
    std::string out;
    char two[3];
    for (size_t i = 0; i < n; ++i)
    {
        std::snprintf(two, sizeof(two), "%02X", bytes[i]);
        out += two;
    }
    return out;
}

std::string toHex(const Bytes& bytes)
{
    return toHex(bytes.data(), bytes.size());
}

// The generator is passed by reference, so successive calls continue one sequence. The standard
// fixes the output of mt19937 for a given seed, so a failing key comes back on every run.
Bytes randomBytes(std::mt19937& rng, size_t n)
{
    Bytes out(n);
    for (unsigned char& b : out)
        b = static_cast<unsigned char>(rng());
    return out;
}

// The output needs room for whole 8-byte blocks, since encryptBuffer pads the last one: 9 bytes of
// plain text need 16.
Bytes encrypt(const UT_BlowfishCipher& cipher, const Bytes& plain)
{
    Bytes out(static_cast<size_t>(UTblowfishRoundUp(static_cast<int64_t>(plain.size()))));
    cipher.encryptBuffer(plain.data(), out.data(), static_cast<int64_t>(plain.size()));
    return out;
}
} // namespace

TEST(UT_BlowfishCipher, PublishedVectors)
{
    struct Case
    {
        const char* key;
        const char* plain;
        const char* cipher;
    };
    const Case cases[] = {
        {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
        {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
    };
    for (const Case& c : cases)
    {
        const Bytes key = fromHex(c.key);
        const UT_BlowfishCipher cipher(key.data(), static_cast<int64_t>(key.size()));
        const Bytes plain = fromHex(c.plain);
        unsigned char block[8];
        cipher.encryptBlock(plain.data(), block);
        EXPECT_EQ(toHex(block, 8), c.cipher) << c.key;
        // Source and target are the same array, so this also checks that a block can be deciphered
        // in place.
        cipher.decryptBlock(block, block);
        EXPECT_EQ(toHex(block, 8), c.plain) << c.key;
    }
}

// An empty key mixes nothing into the P-array, exactly as a key of zero bytes would.
TEST(UT_BlowfishCipher, EmptyKeyActsAsZeroKey)
{
    const unsigned char zeros[8] = {};
    // Lengths of zero and below both count as an empty key. The expected block is the first
    // published vector, the one for eight zero bytes.
    for (int64_t length : {int64_t(0), int64_t(-3)})
    {
        const UT_BlowfishCipher cipher(zeros, length);
        unsigned char block[8];
        cipher.encryptBlock(zeros, block);
        EXPECT_EQ(toHex(block, 8), "4EF997456198DD78") << length;
    }
    // A null key with a positive length must count as empty too, without being read.
    const UT_BlowfishCipher none(nullptr, 8);
    unsigned char block[8];
    none.encryptBlock(zeros, block);
    EXPECT_EQ(toHex(block, 8), "4EF997456198DD78");
}

TEST(UT_BlowfishCipher, KeysBeyond56BytesUseTheirFirst56)
{
    std::mt19937 rng(60);
    const Bytes key = randomBytes(rng, 60);
    const Bytes plain = randomBytes(rng, 64);
    const UT_BlowfishCipher full(key.data(), 60);
    const UT_BlowfishCipher first(key.data(), 56);
    // Byte 56 must still matter: without this key, a cipher that cut keys off at a smaller length
    // would pass the first comparison.
    const UT_BlowfishCipher shorter(key.data(), 55);
    EXPECT_EQ(encrypt(full, plain), encrypt(first, plain));
    EXPECT_NE(encrypt(shorter, plain), encrypt(first, plain));
}

TEST(UT_BlowfishCipher, BuffersPadTheirLastBlockWithZeros)
{
    std::mt19937 rng(9);
    const Bytes key = randomBytes(rng, 16);
    const UT_BlowfishCipher cipher(key.data(), 16);
    const Bytes plain = randomBytes(rng, 9);

    // The 0xEE filler makes any byte that encryptBuffer leaves unwritten show up. The call returns
    // the padded size, 16 for 9 bytes.
    Bytes out(16, 0xEE);
    EXPECT_EQ(cipher.encryptBuffer(plain.data(), out.data(), 9), 16);
    unsigned char block[8];
    cipher.encryptBlock(plain.data(), block);
    EXPECT_EQ(toHex(out.data(), 8), toHex(block, 8));
    // The initializer names one byte and the language sets the other seven to zero, which is the
    // padded block expected.
    const unsigned char last[8] = {plain[8]};
    cipher.encryptBlock(last, block);
    EXPECT_EQ(toHex(out.data() + 8, 8), toHex(block, 8));

    // In place, the same bytes come out.
    Bytes inPlace = plain;
    // Bytes 9 to 15 hold 0x55, beyond the count of 9. The result equals out only if they are
    // replaced by zeros before the block is enciphered.
    inPlace.resize(16, 0x55);
    EXPECT_EQ(cipher.encryptBuffer(inPlace.data(), inPlace.data(), 9), 16);
    EXPECT_EQ(inPlace, out);

    // Deciphering a count that is not whole blocks still works on the whole last block.
    Bytes back(16);
    // The count 9 is rounded up to 16 and both blocks are deciphered, so the target needs room for
    // 16 bytes; false only reports that the count was not a multiple of 8.
    EXPECT_FALSE(cipher.decryptBuffer(out.data(), back.data(), 9));
    Bytes expected = plain;
    // The padding stays in the deciphered data, so a caller has to keep the true length itself.
    expected.resize(16, 0);
    EXPECT_EQ(back, expected);
    EXPECT_TRUE(cipher.decryptBuffer(out.data(), back.data(), 16));
    EXPECT_EQ(back, expected);

    // A count of zero is valid and does nothing, while -8 is refused although it is a multiple of
    // 8.
    EXPECT_EQ(cipher.encryptBuffer(plain.data(), out.data(), 0), 0);
    EXPECT_TRUE(cipher.decryptBuffer(out.data(), back.data(), 0));
    EXPECT_FALSE(cipher.decryptBuffer(out.data(), back.data(), -8));

    // 18 + 4 * 256 = 1042 table words of 4 bytes make 4168; passing true adds 16.
    EXPECT_EQ(cipher.bytesUsed(false), 4168);
    EXPECT_EQ(cipher.bytesUsed(true), 4184);
}

// openssl pads or cuts every key to 16 bytes, so the keys here are 16 bytes long.
TEST(UT_BlowfishCipher, AgreesWithTheOpensslCommand)
{
    if (!oracle::have("openssl"))
        GTEST_SKIP() << "openssl is not installed";
    std::mt19937 rng(16);
    for (int round = 0; round < 6; ++round)
    {
        const Bytes key = randomBytes(rng, 16);
        // Lengths run from 16 to 56 bytes in steps of 8, because -nopad accepts whole blocks only.
        const Bytes plain = randomBytes(rng, 16 + 8 * round);
        // Blowfish comes from the legacy provider. Naming a provider stops openssl from loading
        // the default one by itself, so that is named as well.
        const oracle::Result r =
            oracle::run({"openssl", "enc", "-bf-ecb", "-nopad", "-K", toHex(key), "-provider",
                         "legacy", "-provider", "default"},
                        std::string(plain.begin(), plain.end()));
        // Only the first round may skip; once openssl has enciphered something, a later failure is
        // a real one.
        if (round == 0 && !r.exited())
            GTEST_SKIP() << "openssl has no Blowfish here (its legacy provider is missing)";
        ASSERT_TRUE(r.exited());
        const UT_BlowfishCipher cipher(key.data(), 16);
        EXPECT_EQ(toHex(encrypt(cipher, plain)),
                  toHex(reinterpret_cast<const unsigned char*>(r.output.data()), r.output.size()))
            << toHex(key);
    }
}

TEST(UT_BlowfishCipher, AgreesWithLibcryptoForEveryKeyLength)
{
#if QUILLON_HAVE_LIBCRYPTO
    std::mt19937 rng(56);
    // Keys shorter than the 72 bytes of the P-array are repeated over it, so each length lines up
    // differently with the 32-bit words.
    for (int length = 1; length <= 56; ++length)
    {
        const Bytes key = randomBytes(rng, static_cast<size_t>(length));
        // Nine blocks: the buffers cipher several side by side, and single ones after them.
        const Bytes plain = randomBytes(rng, 72);
        BF_KEY reference;
        BF_set_key(&reference, length, key.data());
        Bytes expected(plain.size());
        // BF_ecb_encrypt handles a single 8-byte block per call, hence the loop over the buffer.
        for (size_t at = 0; at < plain.size(); at += 8)
            BF_ecb_encrypt(plain.data() + at, expected.data() + at, &reference, BF_ENCRYPT);

        const UT_BlowfishCipher cipher(key.data(), length);
        const Bytes ours = encrypt(cipher, plain);
        EXPECT_EQ(toHex(ours), toHex(expected)) << "key of " << length << " bytes";
        Bytes back(plain.size());
        EXPECT_TRUE(cipher.decryptBuffer(ours.data(), back.data(), 72));
        EXPECT_EQ(back, plain) << "key of " << length << " bytes";
    }
#else
    GTEST_SKIP() << "libssl-dev (libcrypto) is not installed";
#endif
}

// pi's fraction by Machin's formula in integers, 32 bits to a word.
TEST(UT_BlowfishCipher, InitialTablesArePiDigits)
{
    if (!oracle::pythonHas())
        GTEST_SKIP() << "python3 is not installed";
    // Fixed-point arithmetic with 64 extra low bits, which absorb the rounding of the many integer
    // divisions and are shifted away at the end. Subtracting 3 leaves the fraction, printed from
    // its highest word down. The series stops when a term reaches zero.
    const std::string script = R"(
def arctan_inv(x, one):
    total = term = one // x
    n, sign = 1, -1
    while term:
        term //= x * x
        total += sign * (term // (2 * n + 1))
        sign, n = -sign, n + 1
    return total
words = 18 + 4 * 256
one = 1 << (32 * words + 64)
pi = 16 * arctan_inv(5, one) - 4 * arctan_inv(239, one)
fraction = (pi - 3 * one) >> 64
print(''.join('%08X' % ((fraction >> (32 * (words - 1 - i))) & 0xFFFFFFFF) for i in range(words)))
)";
    const oracle::Result r = oracle::runPython(script);
    ASSERT_TRUE(r.exited()) << r.output;
    const int words = UT_BlowfishCipher::thePWords + UT_BlowfishCipher::theSWords;
    std::string ours;
    char word[9];
    // The P-array's words come first and the S-boxes' follow in the same table, so one index
    // covers all 1042 in the order of the digits.
    for (int i = 0; i < words; ++i)
    {
        std::snprintf(word, sizeof(word), "%08X", UT_BlowfishCipher::initialTables()[i]);
        ours += word;
    }
    // The newline is the one that print adds.
    EXPECT_EQ(ours + "\n", r.output);
}
