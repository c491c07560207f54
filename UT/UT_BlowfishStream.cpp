/*
 * Packs and reads back the 10-byte header of a Blowfish stream byte by byte, so the result does
 * not depend on the machine's byte order or on the buffer's alignment.
 */
#include "UT_BlowfishStream.h"

namespace
{
inline bool utHasMarker(const unsigned char* bytes, int64_t length) noexcept
{
    return bytes && length >= UT_BLOWFISH_HEADER_SIZE && bytes[0] == UT_BLOWFISH_MARKER;
}
} // namespace

void UTblowfishWriteHeader(void* out, int64_t plainLength) noexcept
{
    unsigned char* bytes = static_cast<unsigned char*>(out);
    bytes[0] = UT_BLOWFISH_MARKER;
    bytes[1] = UT_BLOWFISH_VERSION;
    const uint64_t length = static_cast<uint64_t>(plainLength);
    // The shift falls from 56 to 0, so a length of 13 gives seven zero bytes and then 13.
    for (int i = 0; i < 8; ++i)
        bytes[2 + i] = static_cast<unsigned char>(length >> (56 - 8 * i));
}

int64_t UTblowfishHeaderLength(const void* bytes, int64_t length) noexcept
{
    const unsigned char* b = static_cast<const unsigned char*>(bytes);
    // This test also covers a null pointer, so nothing is read before it.
    if (!utHasMarker(b, length))
        return -1;
    uint64_t plain = 0;
    for (int i = 0; i < 8; ++i)
        plain = (plain << 8) | b[2 + i];
    return static_cast<int64_t>(plain);
}

bool UTblowfishHeaderVersion(const void* bytes, int64_t length, int& version) noexcept
{
    const unsigned char* b = static_cast<const unsigned char*>(bytes);
    if (!utHasMarker(b, length))
        return false;
    version = b[1];
    return true;
}
