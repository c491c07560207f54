/*
 * Turns arrays of numbers and strings into big-endian bytes, and reads the numbers back from a
 * FILE. Element writes to a stream, converted or not, end in utWriteStream; FILE writes run their
 * own copy of its chunk loop so that they can add up what fwrite reports. The converting templates
 * put a stage in front: a typed stack buffer is filled with stored values, which the byte-level
 * writers then reverse into a second buffer. Nothing is kept between calls, and no element count
 * or type is stored, so a reader must know both.
 */
#include "UT_BinaryEncoding.h"

#include "UT_ByteSwap.h"
#include "UT_ConvertArray.h"
#include "UT_FileUtil.h"
#include "UT_StringHolder.h"

#include <algorithm>
#include <cstring>
#include <ostream>

namespace
{
/// Arrays of more than this many elements go out in chunks of it.
constexpr int64_t theChunkElements = 10240;
/// Bytes of the widest chunk: the scratch copy on the stack.
constexpr int64_t theChunkBytes = theChunkElements * 8;

// Callers test the width here before they multiply or divide by it. The limit of 8 also keeps a
// full chunk within theChunkBytes.
bool utIsElementWidth(int width)
{
    return width == 1 || width == 2 || width == 4 || width == 8;
}

/// Byte-reverses count elements of width 2, 4 or 8 from from into to, which is aligned for
/// the width and may be from itself. A source that is not aligned (the kernels take any bytes)
/// is copied into place first.
void utReverse(void* to, const void* from, int64_t count, int width)
{
    const uint64_t n = static_cast<uint64_t>(count);
    if (to != from && reinterpret_cast<uintptr_t>(from) % unsigned(width) != 0)
    {
        std::memmove(to, from, static_cast<size_t>(count * width));
        // Both pointers now name the aligned copy, so the kernels below run in place, as they do
        // for UTreadBinaryElements.
        from = to;
    }
    // Width 1 matches no branch: the reader passes it through here, and its bytes stay as they
    // are.
    if (width == 2)
        UTswapBytesCopy(static_cast<uint16_t*>(to), static_cast<const uint16_t*>(from), n);
    else if (width == 4)
        UTswapBytesCopy(static_cast<uint32_t*>(to), static_cast<const uint32_t*>(from), n);
    else if (width == 8)
        UTswapBytesCopy(static_cast<uint64_t*>(to), static_cast<const uint64_t*>(from), n);
}

/// The one write of the stream targets: count elements, reversed through a scratch copy in
/// chunks, a single element through a local.
void utWriteStream(std::ostream& os, const void* data, int64_t count, int width)
{
    // A rejected call leaves the stream's state alone, so the caller cannot tell it from a write
    // of nothing.
    if (count <= 0 || !utIsElementWidth(width))
        return;
    const auto* bytes = static_cast<const char*>(data);
    // Single bytes have no order to reverse, so they go straight from the caller's memory in one
    // write, whatever the count.
    if (width == 1)
    {
        os.write(bytes, static_cast<std::streamsize>(count));
        return;
    }
    if (count == 1)
    {
        // Aligned for the widest element, as utReverse requires of its target.
        alignas(8) char single[8];
        utReverse(single, bytes, 1, width);
        os.write(single, width);
        return;
    }
    alignas(16) char scratch[theChunkBytes];
    for (int64_t done = 0; done < count;)
    {
        // 25000 elements of width 4 go out as 10240, 10240 and 4520 elements, the last piece being
        // 18080 bytes. The stream is not tested between pieces: once it has failed, write does
        // nothing more and the error state stays for the caller.
        const int64_t piece = std::min(theChunkElements, count - done);
        utReverse(scratch, bytes + done * width, piece, width);
        os.write(scratch, static_cast<std::streamsize>(piece * width));
        done += piece;
    }
}

/// Converts count values of memory type M into the stored type S a chunk at a time, handing
/// each chunk to write(stored, n).
template <typename S, typename M, typename Write>
void utConvertInChunks(const M* values, int64_t count, Write&& write)
{
    if (count <= 0)
        return;
    // 80 KiB would hold 20480 floats, but the cap of theChunkElements below makes it 10240 for
    // every stored type. A converted piece therefore fits one chunk of the byte writers, which do
    // not split it again.
    constexpr int64_t chunk = theChunkBytes / int64_t(sizeof(S));
    S stored[std::min(chunk, theChunkElements)];
    constexpr int64_t room = sizeof(stored) / sizeof(S);
    for (int64_t done = 0; done < count;)
    {
        const int64_t piece = std::min(room, count - done);
        UTconvertArray(stored, values + done, size_t(piece));
        // The buffer is refilled for the next piece, so write must be finished with the values
        // when it returns.
        write(stored, piece);
        done += piece;
    }
}

/// The prefix of a compact-length string: its stages and the length, big-endian, into out;
/// returns the number of bytes.
int utLengthPrefix(unsigned char* out, int64_t length, int startWidth)
{
    int n = 0;
    // Appends the low bytes of v, highest first, by shifting, so the host's byte order plays no
    // part: put(0x012C, 2) appends 01 2C.
    auto put = [&](uint64_t v, int bytes)
    {
        for (int i = bytes - 1; i >= 0; --i)
            out[n++] = static_cast<unsigned char>(v >> (8 * i));
    };
    // Without this, -1 would pass the first test below and go out as FF, which a reader takes for
    // the escape.
    if (length < 0)
        length = 0;
    // A length of 300 starting at 8 bits fails this test, leaves the escape FF and fits the next
    // stage: FF 01 2C.
    if (length < 254 && startWidth <= 8)
    {
        put(uint64_t(length), 1);
        return n;
    }
    if (startWidth <= 8)
        put(0xFF, 1);
    // 0xFFFE already moves on, although only 0xFFFF escapes: starting at 16 bits it becomes FF FF
    // 00 00 FF FE.
    if (length < 0xFFFE && startWidth <= 16)
    {
        put(uint64_t(length), 2);
        return n;
    }
    if (startWidth <= 16)
        put(0xFFFF, 2);
    if (length < 0xFFFFFFFE && startWidth <= 32)
    {
        put(uint64_t(length), 4);
        return n;
    }
    if (startWidth <= 32)
        put(0xFFFFFFFF, 4);
    // Reached directly when startWidth is above 32. Coming through every stage takes 1 + 2 + 4 + 8
    // = 15 bytes, the size of the caller's prefix array.
    put(uint64_t(length), 8);
    return n;
}

// The prefix is already in byte order, so it goes to the target directly and not through
// utWriteStream.
template <typename Target>
void utWriteLengthString(Target& os, const char* bytes, int64_t length, int startWidth)
{
    // Every stage is an element of its own width, written as the element writers write one.
    unsigned char prefix[15];
    const int n = utLengthPrefix(prefix, length, startWidth);
    os.write(reinterpret_cast<const char*>(prefix), n);
    if (length > 0 && bytes)
        os.write(bytes, static_cast<std::streamsize>(length));
}
} // namespace

// --- Kernels -----------------------------------------------------------------------------------

std::ostream& UTwriteBinaryElements(std::ostream& os, const void* data, int64_t count, int width)
{
    utWriteStream(os, data, count, width);
    return os;
}

UT_OStreamRef UTwriteBinaryElements(UT_OStreamRef os, const void* data, int64_t count, int width)
{
    utWriteStream(os.stream(), data, count, width);
    return os;
}

int64_t UTwriteBinaryElements(FILE* file, const void* data, int64_t count, int width)
{
    if (count <= 0 || !utIsElementWidth(width))
        return 0;
    const auto* bytes = static_cast<const char*>(data);
    // With an item size of 1, fwrite's count of items is the count of elements.
    if (width == 1)
        return static_cast<int64_t>(std::fwrite(bytes, 1, size_t(count), file));
    alignas(16) char scratch[theChunkBytes];
    int64_t written = 0;
    for (int64_t done = 0; done < count;)
    {
        const int64_t piece = std::min(theChunkElements, count - done);
        utReverse(scratch, bytes + done * width, piece, width);
        // fwrite counts items of width bytes, so an element cut off by a failure is not included.
        written += static_cast<int64_t>(std::fwrite(scratch, size_t(width), size_t(piece), file));
        done += piece;
    }
    return written;
}

int64_t UTreadBinaryElements(FILE* file, void* data, int64_t count, int width)
{
    if (count <= 0 || !utIsElementWidth(width))
        return 0;
    // Read as bytes: an element that a signal cuts in two is read on whole, where a read of
    // whole elements would report it unread and lose its first part.
    const size_t bytes = UTfreadThroughSignals(data, size_t(width) * size_t(count), file);
    // Ten bytes at width 4 give 2 elements; the last 2 bytes stay in data, unreversed and
    // uncounted.
    const int64_t got = static_cast<int64_t>(bytes / size_t(width));
    // The reversal is in place and typed, so data must be aligned for the width.
    utReverse(data, data, got, width);
    return got;
}

// --- Converting pairs --------------------------------------------------------------------------

template <typename Stored, typename Memory>
    requires UT_BinaryConversion<Stored, Memory>
std::ostream& UTwriteBinaryConverted(std::ostream& os, const Memory* values, int64_t count)
{
    utConvertInChunks<Stored>(values, count, [&](const Stored* stored, int64_t n)
                              { utWriteStream(os, stored, n, int(sizeof(Stored))); });
    return os;
}

template <typename Stored, typename Memory>
    requires UT_BinaryConversion<Stored, Memory>
UT_OStreamRef UTwriteBinaryConverted(UT_OStreamRef os, const Memory* values, int64_t count)
{
    UTwriteBinaryConverted<Stored>(os.stream(), values, count);
    return os;
}

template <typename Stored, typename Memory>
    requires UT_BinaryConversion<Stored, Memory>
int64_t UTwriteBinaryConverted(FILE* file, const Memory* values, int64_t count)
{
    int64_t written = 0;
    utConvertInChunks<Stored>(values, count, [&](const Stored* stored, int64_t n)
                              { written += UTwriteBinaryElements(file, stored, n, sizeof(Stored)); });
    return written;
}

template <typename Stored, typename Memory>
    requires UT_BinaryConversion<Stored, Memory>
int64_t UTreadBinaryConverted(FILE* file, Memory* values, int64_t count)
{
    // Unlike the writers, this fills all 80 KiB: 10240 doubles, 20480 floats or 40960 halves. The
    // reversal happens inside stored, so no second buffer is needed.
    constexpr int64_t room = theChunkBytes / int64_t(sizeof(Stored));
    Stored stored[room];
    int64_t total = 0;
    while (total < count)
    {
        const int64_t want = std::min(room, count - total);
        const int64_t got = UTreadBinaryElements(file, stored, want, int(sizeof(Stored)));
        // Only the values that arrived are converted; elements of values past the returned total
        // keep their contents.
        UTconvertArray(values + total, stored, size_t(got));
        total += got;
        // At the end of the file every further read would give 0, and total would never reach
        // count.
        if (got < want)
            break;
    }
    return total;
}

// The template bodies are in this source file, so other files can link only to the pairs
// instantiated here. A new pair needs a line below as well as a clause in UT_BinaryConversion.
#define UT_BINARY_CONVERSION(S, M)                                                               \
    template std::ostream& UTwriteBinaryConverted<S, M>(std::ostream&, const M*, int64_t);     \
    template UT_OStreamRef UTwriteBinaryConverted<S, M>(UT_OStreamRef, const M*, int64_t);     \
    template int64_t UTwriteBinaryConverted<S, M>(FILE*, const M*, int64_t);                   \
    template int64_t UTreadBinaryConverted<S, M>(FILE*, M*, int64_t);
UT_BINARY_CONVERSION(int32_t, int64_t)
UT_BINARY_CONVERSION(int64_t, int32_t)
UT_BINARY_CONVERSION(float, double)
UT_BINARY_CONVERSION(double, float)
UT_BINARY_CONVERSION(Imath::half, float)
#undef UT_BINARY_CONVERSION

// --- Compact-length strings --------------------------------------------------------------------

std::ostream& UTwriteLengthString(std::ostream& os, const char* bytes, int64_t length,
                                  int startWidth)
{
    utWriteLengthString(os, bytes, length, startWidth);
    return os;
}

UT_OStreamRef UTwriteLengthStringAlt(UT_OStreamRef os, const char* bytes, int64_t length,
                                     int startWidth)
{
    utWriteLengthString(os.stream(), bytes, length, startWidth);
    return os;
}

std::ostream& UTwriteLengthCString(std::ostream& os, const char* text, int startWidth)
{
    const int64_t length = text ? static_cast<int64_t>(std::strlen(text)) : 0;
    return UTwriteLengthString(os, text, length, startWidth);
}

UT_OStreamRef UTwriteLengthCStringAlt(UT_OStreamRef os, const char* text, int startWidth)
{
    UTwriteLengthCString(os.stream(), text, startWidth);
    return os;
}

std::ostream& UTwriteLengthStringHolder(std::ostream& os, const UT_StringHolder& holder,
                                        int startWidth)
{
    // The length comes from the holder, without a scan of the text for its end.
    return UTwriteLengthString(os, holder.c_str(), holder.length(), startWidth);
}

// Repeats the stage tests of utLengthPrefix, so the two must change together. Each comparison adds
// the bytes of an escape stage that was passed: 70000 starting at 16 bits takes 4 + 2 + 0 bytes of
// prefix, 70006 in all.
uint64_t UTlengthStringSize(uint64_t length, int startWidth)
{
    uint64_t prefix;
    if (length < 254 && startWidth <= 8)
        prefix = 1;
    else if (length < 0xFFFE && startWidth <= 16)
        prefix = 2 + (startWidth <= 8);
    else if (length < 0xFFFFFFFE && startWidth <= 32)
        prefix = 4 + 2 * (startWidth <= 16) + (startWidth <= 8);
    else
        prefix = 8 + 4 * (startWidth <= 32) + 2 * (startWidth <= 16) + (startWidth <= 8);
    return prefix + length;
}
