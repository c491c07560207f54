/// UT_BlowfishEncryptFilter: the output filter that writes a Blowfish stream.
///
/// Copied through this filter, a plain text becomes the format of UT_BlowfishStream.h: the
/// header, then the text enciphered in 8-byte blocks, the last one padded with zeros. It takes
/// pieces whose size is a multiple of 8 (alignedSize), the last one possibly partial:
///
///     UT_BlowfishEncryptFilter filter(key, keyLength);
///     UTwriteFiltered(os, plain, n, &filter);   // UTblowfishStreamSize(n) bytes
///
/// The key only feeds the cipher's tables and is not kept.
#pragma once

#include "UT_BlowfishCipher.h"
#include "UT_StreamBufferFilter.h"

#include <cstdint>

class UT_BlowfishEncryptFilter : public UT_StreamBufferFilter
{
public:
    UT_BlowfishEncryptFilter(const void* key, int64_t keyLength);
    ~UT_BlowfishEncryptFilter() override;

    /// n rounded down to a multiple of 8.
    int64_t alignedSize(int64_t n) const override;
    /// Writes the 10-byte header for plainLength bytes and answers 10; with a capacity below
    /// 10 writes nothing and answers 0.
    int64_t writeHeader(char* buffer, int64_t capacity, int64_t plainLength) override;
    /// Enciphers the count bytes in place, padding a partial last block with zeros, and
    /// answers the padded count. When the padding does not fit in capacity the buffer is left
    /// as it is and the answer is -1.
    int64_t process(char* buffer, int64_t count, int64_t capacity) override;
    /// No trailer: 0.
    int64_t writeTrailer(char* buffer, int64_t capacity) override;

    /// The cipher's tables, plus the filter's own size when inclusive.
    virtual int64_t bytesUsed(bool inclusive) const;

private:
    UT_BlowfishCipher myCipher;
    /// Whether the last piece filled its blocks; a partial piece ends the stream.
    bool myLastBlockFull = true;
};
