/// UT_OStrStream: a std::ostream that writes into one contiguous byte buffer, the caller's or
/// its own growing one.
///
///     char line[80];
///     UT_OStrStream os(line, sizeof(line));   // fixed: keeps what fits, then turns bad
///     os << "frame " << 12;                   // os.size() == 8, nothing written after it
///
///     UT_OStrStream grow;                     // owned: 8192 bytes, grown on demand
///     grow.write(bytes, n);                   // grow.data() holds them, grow.size() >= n
///
/// The size is the written extent, the highest position any write reached; seeks move within
/// 0..size and later writes overwrite from there. An owned stream starts with one NUL byte at
/// position 0, so that its data reads as an empty text until something is written. The buffer
/// is not NUL-terminated otherwise.
///
/// UT_OStrStreamBuf keeps no put area: every byte arrives through overflow or xsputn, which
/// keep the size and position exact. A fixed buffer writes what fits of a bulk write and
/// answers the shorter count; a single byte that does not fit is refused, which sets the
/// stream's bad state.
#pragma once

#include "UT_NonCopyable.h"

#include <cstdint>
#include <ostream>
#include <streambuf>

class UT_OStrStreamBuf : public std::streambuf, UT_NonCopyableNS::UT_NonCopyable
{
public:
    /// The capacity of the default owned buffer.
    static constexpr int64_t theDefaultCapacity = 8192;

    /// Over capacity bytes at bytes, not owned and never grown (a null buffer holds nothing).
    UT_OStrStreamBuf(char* bytes, int64_t capacity);
    /// An owned buffer of theDefaultCapacity bytes.
    UT_OStrStreamBuf();
    /// An owned buffer of capacity bytes, at least 1.
    explicit UT_OStrStreamBuf(int64_t capacity);
    /// Frees the buffer when it is owned.
    ~UT_OStrStreamBuf() override;

    /// The storage; the first size() bytes are the written ones.
    char* data() const noexcept { return myBuffer; }
    /// The written extent.
    int64_t size() const noexcept { return mySize; }
    /// Where the next byte goes.
    int64_t position() const noexcept { return myPosition; }
    /// Bytes available before the buffer has to grow.
    int64_t capacity() const noexcept { return myCapacity; }
    /// Whether the buffer belongs to this object and may grow.
    bool ownsBuffer() const noexcept { return myOwns; }

protected:
    /// Writes c at the position; end-of-file, or a byte that does not fit, is refused.
    int_type overflow(int_type c) override;
    /// Writes n bytes at the position, or what fits of them, and answers the count written.
    std::streamsize xsputn(const char* bytes, std::streamsize n) override;
    /// Moves the position to offset from the start, the position or the size; a target
    /// outside 0..size answers -1 and moves nothing. The direction of the mode plays no part.
    pos_type seekoff(off_type offset, std::ios_base::seekdir direction,
                     std::ios_base::openmode mode) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode mode) override;

private:
    /// Makes room for n bytes: true when there is room (after growing an owned buffer to
    /// max(n, capacity + capacity / 8)), false when a fixed buffer is too small or growing
    /// failed.
    bool reserve(int64_t n);
    /// Moves the position on by n written bytes and raises the size to it.
    void advance(int64_t n) noexcept;

    int64_t myCapacity;
    int64_t mySize = 0;
    int64_t myPosition = 0;
    bool myOwns;
    char* myBuffer;
};

class UT_OStrStream : public std::ostream, UT_NonCopyableNS::UT_NonCopyable
{
public:
    /// Over capacity bytes at bytes, not owned; nothing is written.
    UT_OStrStream(char* bytes, int64_t capacity);
    /// An owned buffer of UT_OStrStreamBuf::theDefaultCapacity bytes, holding one NUL byte at
    /// position 0.
    UT_OStrStream();
    /// An owned buffer of capacity bytes (at least 1), holding one NUL byte at position 0.
    explicit UT_OStrStream(int64_t capacity);
    ~UT_OStrStream() override;

    /// The stream's buffer.
    UT_OStrStreamBuf* rdbuf() const noexcept { return const_cast<UT_OStrStreamBuf*>(&myBuffer); }
    /// The buffer's storage, written extent and position; see UT_OStrStreamBuf.
    char* data() const noexcept { return myBuffer.data(); }
    int64_t size() const noexcept { return myBuffer.size(); }
    int64_t position() const noexcept { return myBuffer.position(); }

private:
    /// Writes the NUL that an owned stream starts with and returns to position 0.
    void writeStartNul();

    UT_OStrStreamBuf myBuffer;
};
