/// UT_BlowfishCipher: the Blowfish block cipher (64-bit blocks, 16 rounds, keys of up to 448
/// bits), applied block by block with no chaining.
///
/// A block is 8 bytes read as two 32-bit words, most significant byte first. Buffers are
/// processed block by block; a final partial block is padded with zero bytes:
///
///     UT_BlowfishCipher cipher(key, keyLength);
///     int64_t n = cipher.encryptBuffer(plain, out, 13);   // 16: two blocks, the last padded
///     cipher.decryptBuffer(out, out, n);                  // the 13 bytes, then three zeros
///
/// The key only feeds the tables made at construction; the cipher keeps no copy of it and
/// wipes its tables when it is destroyed. A cipher is used by one thread at a time.
#pragma once

#include "UT_NonCopyable.h"

#include <cstdint>

/// The cipher's block size in bytes.
inline constexpr int64_t UT_BLOWFISH_BLOCK_SIZE = 8;

/// n rounded up to a multiple of the block size (n >= 0).
constexpr int64_t UTblowfishRoundUp(int64_t n) noexcept
{
    return (n + UT_BLOWFISH_BLOCK_SIZE - 1) & ~(UT_BLOWFISH_BLOCK_SIZE - 1);
}

/// n rounded down to a multiple of the block size, towards zero.
constexpr int64_t UTblowfishRoundDown(int64_t n) noexcept
{
    return n - n % UT_BLOWFISH_BLOCK_SIZE;
}

class UT_BlowfishCipher : UT_NonCopyableNS::UT_NonCopyable
{
public:
    /// Keys longer than this use their first theMaxKeyLength bytes.
    static constexpr int64_t theMaxKeyLength = 56;
    /// Words of the tables: the P-array, then the four S-boxes of 256 words each.
    static constexpr int thePWords = 18;
    static constexpr int theSWords = 4 * 256;

    /// Builds the tables from keyLength bytes of key. An empty key (length 0 or less, or a
    /// null pointer) mixes nothing into the P-array: the tables are then those of the key
    /// schedule run on the initial tables alone.
    UT_BlowfishCipher(const void* key, int64_t keyLength);
    /// Overwrites the tables with zeros before freeing them.
    ~UT_BlowfishCipher();

    /// Enciphers or deciphers one 8-byte block; in and out may be the same memory.
    void encryptBlock(const void* in, void* out) const noexcept;
    void decryptBlock(const void* in, void* out) const noexcept;

    /// Enciphers count bytes of in into out and answers the padded count (count rounded up to
    /// 8; 0 when count <= 0). A final partial block is copied into a block of zeros first, so
    /// out must hold the padded count; in and out may be the same memory.
    int64_t encryptBuffer(const void* in, void* out, int64_t count) const noexcept;
    /// Deciphers count rounded up to 8 bytes, block by block: a final partial block is read and
    /// written whole, so both buffers must hold the rounded-up count. Answers whether count was
    /// a multiple of 8 (a negative count deciphers nothing and is false).
    bool decryptBuffer(const void* in, void* out, int64_t count) const noexcept;

    /// The tables' 4168 bytes, plus the object's own 16 when inclusive.
    int64_t bytesUsed(bool inclusive) const noexcept;

    /// The initial tables, before any key: the fractional hexadecimal digits of pi, thePWords
    /// words of P-array followed by the S-boxes in order.
    static const uint32_t* initialTables() noexcept;

private:
    /// The 18 words of the P-array, owned; the S-boxes follow it in the same block.
    uint32_t* myP;
    /// The four S-boxes, 256 words each, one after the other.
    uint32_t* myS;
};
