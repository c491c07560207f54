#include "UT_BinaryEncoding.h"

#include <algorithm>
#include <cstring>
#include <ostream>

namespace
{
/// Bytes of the byte-reversed copy, on the stack: arrays go out in pieces of this size.
constexpr int64_t theScratchBytes = 4096;

/// Reverses each width-byte element of from into to.
void utReverseElements(const unsigned char* from, unsigned char* to, int64_t count, int width)
{
    for (int64_t i = 0; i < count; ++i, from += width, to += width)
        for (int b = 0; b < width; ++b)
            to[b] = from[width - 1 - b];
}

void utWriteReversed(std::ostream& os, const unsigned char* data, int64_t count, int width)
{
    unsigned char scratch[theScratchBytes];
    const int64_t perPiece = theScratchBytes / width;
    for (int64_t done = 0; done < count;)
    {
        const int64_t piece = std::min(perPiece, count - done);
        utReverseElements(data + done * width, scratch, piece, width);
        os.write(reinterpret_cast<const char*>(scratch), static_cast<std::streamsize>(piece * width));
        done += piece;
    }
}
} // namespace

std::ostream& UTwriteBinaryElements(std::ostream& os, const void* data, int64_t count, int width)
{
    if (count <= 0 || (width != 1 && width != 2 && width != 4 && width != 8))
        return os;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    if (width == 1)
        return os.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(count));
    if (count == 1)
    {
        unsigned char single[8];
        utReverseElements(bytes, single, 1, width);
        return os.write(reinterpret_cast<const char*>(single), width);
    }
    utWriteReversed(os, bytes, count, width);
    return os;
}

std::ostream& UTwriteBinary(std::ostream& os, const int32_t* values, int64_t count)
{
    return UTwriteBinaryElements(os, values, count, 4);
}

std::ostream& UTwriteBinary(std::ostream& os, const uint32_t* values, int64_t count)
{
    return UTwriteBinaryElements(os, values, count, 4);
}

std::ostream& UTwriteBinary(std::ostream& os, const int64_t* values, int64_t count)
{
    return UTwriteBinaryElements(os, values, count, 8);
}

std::ostream& UTwriteBinary(std::ostream& os, const uint64_t* values, int64_t count)
{
    return UTwriteBinaryElements(os, values, count, 8);
}

std::ostream& UTwriteBinary(std::ostream& os, const float* values, int64_t count)
{
    return UTwriteBinaryElements(os, values, count, 4);
}

std::ostream& UTwriteBinary(std::ostream& os, const double* values, int64_t count)
{
    return UTwriteBinaryElements(os, values, count, 8);
}
