/*
 * Adapts the block cipher to an output filter that works in its caller's buffer: the header goes
 * out in the clear, each piece is then enciphered where it lies, and nothing follows the last
 * block.
 */
#include "UT_BlowfishEncryptFilter.h"

#include "UT_BlowfishStream.h"

UT_BlowfishEncryptFilter::UT_BlowfishEncryptFilter(const void* key, int64_t keyLength)
    : myCipher(key, keyLength)
{
}

UT_BlowfishEncryptFilter::~UT_BlowfishEncryptFilter() = default;

int64_t UT_BlowfishEncryptFilter::alignedSize(int64_t n) const
{
    return UTblowfishRoundDown(n);
}

int64_t UT_BlowfishEncryptFilter::writeHeader(char* buffer, int64_t capacity, int64_t plainLength)
{
    myLastBlockFull = true;
    if (capacity < UT_BLOWFISH_HEADER_SIZE)
        return 0;
    UTblowfishWriteHeader(buffer, plainLength);
    return UT_BLOWFISH_HEADER_SIZE;
}

int64_t UT_BlowfishEncryptFilter::process(char* buffer, int64_t count, int64_t capacity)
{
    // Tested before the cipher runs, because padding writes past count: 13 bytes become 16, so a
    // capacity of 15 is refused.
    if (count > 0 && UTblowfishRoundUp(count) > capacity)
        return -1;
    myLastBlockFull = count % UT_BLOWFISH_BLOCK_SIZE == 0;
    return myCipher.encryptBuffer(buffer, buffer, count);
}

int64_t UT_BlowfishEncryptFilter::writeTrailer(char*, int64_t)
{
    return 0;
}

int64_t UT_BlowfishEncryptFilter::bytesUsed(bool inclusive) const
{
    return myCipher.bytesUsed(false) + (inclusive ? static_cast<int64_t>(sizeof(*this)) : 0);
}
