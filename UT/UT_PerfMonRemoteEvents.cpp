/*
 * Reads and writes one performance event as six length-prefixed blocks in a fixed order: stat
 * type, category, frame, event name, object type, value. Each block is a 4-byte big-endian length,
 * a flag byte and then either the raw bytes or a 4-byte compressed size with a zlib stream. The
 * reader pulls bytes from a source and gives up at the first short read or refused length; the
 * writer appends to a byte vector. Both sides must keep the same order, since no block says which
 * field it holds.
 */
#include "UT_PerfMonRemoteEvents.h"

#include <zlib.h>

#include <cstring>

namespace
{

uint32_t bigEndian32(const unsigned char* p)
{
    // Each byte is widened before its shift, so a top byte of 128 or more does not run into a sign
    // bit.
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

void putBigEndian32(uint32_t v, std::vector<unsigned char>& out)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(v >> shift));
}

/// Reads one data block of length bytes into dest (room for length bytes).
bool readBlock(UT_PerfMonRemoteSource& source, uint32_t length, unsigned char* dest,
               std::vector<unsigned char>& scratch)
{
    unsigned char flags;
    if (!source.readExact(&flags, 1))
        return false;
    // Only the lowest bit is looked at; clear means length raw bytes follow.
    if (!(flags & 1))
        return source.readExact(dest, length);

    unsigned char sizeBytes[4];
    if (!source.readExact(sizeBytes, 4))
        return false;
    const uint32_t size = bigEndian32(sizeBytes);
    // No compressed stream is empty, and none may be longer than what it inflates to.
    if (size == 0 || size > length)
        return false;
    scratch.resize(size);
    if (!source.readExact(scratch.data(), size))
        return false;
    uLongf inflated = length;
    // uncompress fails when the stream holds more than length bytes; the comparison also turns
    // down one that ends early.
    return uncompress(dest, &inflated, scratch.data(), size) == Z_OK && inflated == length;
}

bool readText(UT_PerfMonRemoteSource& source, std::string& text,
              std::vector<unsigned char>& scratch)
{
    unsigned char lengthBytes[4];
    if (!source.readExact(lengthBytes, 4))
        return false;
    const uint32_t length = bigEndian32(lengthBytes);
    // Checked before the resize, so a bad prefix cannot cause a huge allocation.
    if (length == 0 || length > UT_PerfMonRemoteRecord::theMaxTextLength)
        return false;
    text.resize(length);
    if (!readBlock(source, length, reinterpret_cast<unsigned char*>(text.data()), scratch))
        return false;
    // Lookups see the text up to its first NUL.
    text.resize(strnlen(text.data(), length));
    return true;
}

bool readNumber(UT_PerfMonRemoteSource& source, uint32_t expected, unsigned char* bytes,
                std::vector<unsigned char>& scratch)
{
    unsigned char lengthBytes[4];
    // The announced length must equal expected before readBlock writes, because bytes is a fixed
    // array of just that size.
    return source.readExact(lengthBytes, 4) && bigEndian32(lengthBytes) == expected &&
           readBlock(source, expected, bytes, scratch);
}

void writeBlock(const unsigned char* bytes, size_t length, bool compress,
                std::vector<unsigned char>& out)
{
    putBigEndian32(static_cast<uint32_t>(length), out);
    uLongf size = compressBound(length);
    std::vector<unsigned char> packed;
    if (compress)
    {
        packed.resize(size);
        // A failed compression clears the flag, which sends the block down the raw path below.
        compress = compress2(packed.data(), &size, bytes, length, Z_DEFAULT_COMPRESSION) == Z_OK;
    }
    // The compressed size may not exceed the length: data that do not shrink go as they are.
    if (!compress || size > length)
    {
        out.push_back(0);
        out.insert(out.end(), bytes, bytes + length);
        return;
    }
    out.push_back(1);
    putBigEndian32(static_cast<uint32_t>(size), out);
    out.insert(out.end(), packed.data(), packed.data() + size);
}

void writeText(const std::string& text, bool compress, std::vector<unsigned char>& out)
{
    writeBlock(reinterpret_cast<const unsigned char*>(text.data()), text.size(), compress, out);
}

} // namespace

bool UTperfMonReadRemoteRecord(UT_PerfMonRemoteSource& source, UT_PerfMonRemoteRecord& record)
{
    std::vector<unsigned char> scratch;
    unsigned char frame[4];
    unsigned char value[8];
    // On failure the text fields read so far have already been overwritten, while frame and value
    // keep their old contents.
    if (!readText(source, record.statType, scratch) ||
        !readText(source, record.category, scratch) || !readNumber(source, 4, frame, scratch) ||
        !readText(source, record.eventName, scratch) ||
        !readText(source, record.objectType, scratch) || !readNumber(source, 8, value, scratch))
        return false;
    record.frame = static_cast<int32_t>(bigEndian32(frame));
    // The high word comes first, and the bits are copied unconverted: 1.0 arrives as 3F F0 and six
    // zero bytes.
    const uint64_t bits = uint64_t(bigEndian32(value)) << 32 | bigEndian32(value + 4);
    std::memcpy(&record.value, &bits, sizeof bits);
    return true;
}

void UTperfMonWriteRemoteRecord(const UT_PerfMonRemoteRecord& record, bool compress,
                                std::vector<unsigned char>& out)
{
    unsigned char frame[4];
    unsigned char value[8];
    // A negative frame survives the trip through unsigned: -1 is sent as four FF bytes and cast
    // back when read.
    const uint32_t f = static_cast<uint32_t>(record.frame);
    uint64_t bits;
    std::memcpy(&bits, &record.value, sizeof bits);
    for (int i = 0; i < 4; ++i)
        frame[i] = static_cast<unsigned char>(f >> (24 - 8 * i));
    for (int i = 0; i < 8; ++i)
        value[i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
    writeText(record.statType, compress, out);
    writeText(record.category, compress, out);
    writeBlock(frame, 4, compress, out);
    writeText(record.eventName, compress, out);
    writeText(record.objectType, compress, out);
    writeBlock(value, 8, compress, out);
}
