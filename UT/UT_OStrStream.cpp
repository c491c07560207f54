#include "UT_OStrStream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace
{
/// A new owned block of capacity bytes; null when it cannot be had.
char* utAllocate(int64_t capacity)
{
    return static_cast<char*>(std::malloc(static_cast<size_t>(capacity)));
}
} // namespace

UT_OStrStreamBuf::UT_OStrStreamBuf(char* bytes, int64_t capacity)
    : myCapacity(bytes ? std::max<int64_t>(capacity, 0) : 0), myOwns(false), myBuffer(bytes)
{
}

UT_OStrStreamBuf::UT_OStrStreamBuf() : UT_OStrStreamBuf(theDefaultCapacity) {}

UT_OStrStreamBuf::UT_OStrStreamBuf(int64_t capacity)
    : myCapacity(std::max<int64_t>(capacity, 1)), myOwns(true), myBuffer(utAllocate(myCapacity))
{
    // Without its block the buffer starts empty; a write tries to grow it again.
    if (!myBuffer)
        myCapacity = 0;
}

UT_OStrStreamBuf::~UT_OStrStreamBuf()
{
    if (myOwns)
        std::free(myBuffer);
}

bool UT_OStrStreamBuf::reserve(int64_t n)
{
    if (myCapacity >= n)
        return true;
    if (!myOwns)
        return false;
    const int64_t grown = std::max(n, myCapacity + myCapacity / 8);
    char* bigger = static_cast<char*>(std::realloc(myBuffer, static_cast<size_t>(grown)));
    if (!bigger)
        return false;
    myBuffer = bigger;
    myCapacity = grown;
    return true;
}

void UT_OStrStreamBuf::advance(int64_t n) noexcept
{
    myPosition += n;
    mySize = std::max(mySize, myPosition);
}

UT_OStrStreamBuf::int_type UT_OStrStreamBuf::overflow(int_type c)
{
    if (traits_type::eq_int_type(c, traits_type::eof()) || !reserve(myPosition + 1))
        return traits_type::eof();
    myBuffer[myPosition] = traits_type::to_char_type(c);
    advance(1);
    return c;
}

std::streamsize UT_OStrStreamBuf::xsputn(const char* bytes, std::streamsize n)
{
    if (n <= 0)
        return 0;
    int64_t count = n;
    // Beyond what memory could ever hold, a request only takes what already fits.
    const bool fits = count <= std::numeric_limits<int64_t>::max() / 2 - myPosition;
    if (!fits || !reserve(myPosition + count))
        count = std::min(count, myCapacity - myPosition);
    if (count <= 0)
        return 0;
    std::memcpy(myBuffer + myPosition, bytes, static_cast<size_t>(count));
    advance(count);
    return count;
}

UT_OStrStreamBuf::pos_type UT_OStrStreamBuf::seekoff(off_type offset,
                                                     std::ios_base::seekdir direction,
                                                     std::ios_base::openmode)
{
    const pos_type refused(off_type(-1));
    int64_t base;
    if (direction == std::ios_base::beg)
        base = 0;
    else if (direction == std::ios_base::cur)
        base = myPosition;
    else if (direction == std::ios_base::end)
        base = mySize;
    else
        return refused;
    // base is in 0..size, so the target is in range exactly when the offset keeps it there.
    if (offset < -base || offset > mySize - base)
        return refused;
    myPosition = base + offset;
    return pos_type(off_type(myPosition));
}

UT_OStrStreamBuf::pos_type UT_OStrStreamBuf::seekpos(pos_type position,
                                                     std::ios_base::openmode mode)
{
    return seekoff(off_type(position), std::ios_base::beg, mode);
}

// The buffer is built after the stream base, so it is installed once it exists.
UT_OStrStream::UT_OStrStream(char* bytes, int64_t capacity)
    : std::ostream(nullptr), myBuffer(bytes, capacity)
{
    std::ostream::rdbuf(&myBuffer);
}

UT_OStrStream::UT_OStrStream() : std::ostream(nullptr)
{
    std::ostream::rdbuf(&myBuffer);
    writeStartNul();
}

UT_OStrStream::UT_OStrStream(int64_t capacity) : std::ostream(nullptr), myBuffer(capacity)
{
    std::ostream::rdbuf(&myBuffer);
    writeStartNul();
}

UT_OStrStream::~UT_OStrStream() = default;

void UT_OStrStream::writeStartNul()
{
    put('\0');
    seekp(0);
}
