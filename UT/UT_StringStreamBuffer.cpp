/*
 * Runs a std::streambuf over the characters of myText, with separate get and put positions held as
 * offsets from the start of the text. placeGet and placePut turn an offset into stream pointers
 * covering a window of the text, and the read, write and seek paths go through them to move a
 * side. An offset beyond the text is kept as pending, with an empty window, so the next character
 * access comes back to the virtual methods. Pointers go stale when the text's block moves, so
 * offsets must be taken before growth and placed again after it.
 */
#include "UT_StringStreamBuffer.h"

#include <climits>
#include <cstring>

UT_StringStreamBuffer::UT_StringStreamBuffer(std::ios_base::openmode mode, const char* text,
                                             int64_t length)
{
    // A negative length means text is null-terminated. With null text, a positive length only
    // reserves room and the text stays empty.
    if (text)
    {
        const int64_t n = length >= 0 ? length : static_cast<int64_t>(std::strlen(text));
        if (n > 0)
            myText.append(text, n);
    }
    else if (length > 0)
        myText.ensureCapacity(length + 1);
    // The first placement of a side is what gives it its window.
    if (mode & std::ios_base::in)
        placeGet(0);
    // Writing starts at the end: with "abc", reads begin at 0 and writes at 3.
    if (mode & std::ios_base::out)
        placePut(myText.length());
}

UT_StringStreamBuffer::~UT_StringStreamBuffer() = default;

int64_t UT_StringStreamBuffer::getPosition() const noexcept
{
    if (!hasGetWindow())
        return -1;
    // While a position is pending the pointers sit at the start of the text, so subtracting them
    // would give 0 instead of the real offset.
    return myPendingGet >= 0 ? myPendingGet : gptr() - myText.c_str();
}

int64_t UT_StringStreamBuffer::putPosition() const noexcept
{
    if (!hasPutWindow())
        return -1;
    return myPendingPut >= 0 ? myPendingPut : pptr() - myText.c_str();
}

void UT_StringStreamBuffer::setGetPosition(int64_t position)
{
    if (hasGetWindow() && position >= 0)
        placeGet(position);
}

void UT_StringStreamBuffer::setPutPosition(int64_t position)
{
    if (hasPutWindow() && position >= 0)
        placePut(position);
}

void UT_StringStreamBuffer::placeGet(int64_t position)
{
    char* const data = textData();
    const int64_t length = myText.length();
    // A position equal to the length is still placed, not pending. With 5 characters, 5 is placed
    // and 6 is pending.
    if (position > length)
    {
        myPendingGet = position;
        setg(data, data, data);
        return;
    }
    myPendingGet = -1;
    const Window window = windowFor(length, position);
    setg(data + window.begin, data + position, data + window.end);
}

void UT_StringStreamBuffer::placePut(int64_t position)
{
    char* const data = textData();
    const int64_t length = myText.length();
    if (position > length)
    {
        // The empty put area sends the next single character to overflow, and from there xsputn
        // can fill the gap.
        myPendingPut = position;
        setp(data, data);
        return;
    }
    myPendingPut = -1;
    const Window window = windowFor(length, position);
    // setp leaves the put pointer at the window's beginning, so it must then be stepped forward to
    // position.
    setp(data + window.begin, data + window.end);
    // The window rule keeps the step within an int.
    pbump(static_cast<int>(position - window.begin));
}

void UT_StringStreamBuffer::grow(int64_t room)
{
    // The positions are taken before the block moves; pending ones stay pending.
    const int64_t get = getPosition();
    const int64_t put = putPosition();
    myText.ensureCapacity(grownCapacity(myText.capacity(), room));
    if (get >= 0)
        placeGet(get);
    if (put >= 0)
        placePut(put);
}

std::streamsize UT_StringStreamBuffer::xsputn(const char* s, std::streamsize n)
{
    if (appendAtEnd(s, n))
        return n;
    // A buffer opened without std::ios_base::out takes nothing.
    if (!hasPutWindow() || n < 0)
        return 0;
    const int64_t p = putPosition();
    // Keeps both p + n and the later e + 1 from overflowing.
    if (n > INT64_MAX - 1 - p)
        return 0;
    const int64_t e = p + n;
    const int64_t length = myText.length();
    // The extra one is room for the terminator.
    if (e > length && myText.capacity() < e + 1)
    {
        // The characters may be this text's own, which growing moves.
        const char* const data = myText.c_str();
        const bool own = n > 0 && s >= data && s < data + myText.capacity();
        const int64_t offset = s - data;
        grow(e + 1);
        if (own)
            s = myText.c_str() + offset;
    }
    char* const out = myText.lockForWrite(0, e);
    // Writing past the end fills the gap with zeros. With length 5, position 8 and n 3, bytes 5 to
    // 7 are cleared, 8 to 10 are written and the length becomes 11.
    if (p > length)
        std::memset(out + length, 0, static_cast<size_t>(p - length));
    // Source and destination can overlap when s points into this text, hence memmove.
    if (n > 0)
        std::memmove(out + p, s, static_cast<size_t>(n));
    myText.releaseLockWithLength(std::max(length, e));
    // A longer text widens the get window; a pending get position it reached becomes placed.
    if (hasGetWindow() && e > length)
        placeGet(getPosition());
    placePut(e);
    return n;
}

UT_StringStreamBuffer::int_type UT_StringStreamBuffer::overflow(int_type c)
{
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::eof();
    const char ch = traits_type::to_char_type(c);
    if (appendAtEnd(&ch, 1))
        return c;
    return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
}

UT_StringStreamBuffer::int_type UT_StringStreamBuffer::underflow()
{
    if (!hasGetWindow())
        return traits_type::eof();
    const int64_t position = getPosition();
    if (position > myText.length())
        return traits_type::eof();
    // Placing the same position again derives a new window, so reading continues when the old
    // window ended before the text did. At the end of the text the window stays empty and the
    // result is eof.
    placeGet(position);
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    return traits_type::eof();
}

UT_StringStreamBuffer::int_type UT_StringStreamBuffer::pbackfail(int_type c)
{
    if (!hasGetWindow())
        return traits_type::eof();
    const int64_t q = getPosition() - 1;
    // Steps back only if the preceding character equals c; the text is never changed here.
    if (q < 0 || q >= myText.length() ||
        !traits_type::eq_int_type(traits_type::to_int_type(myText.c_str()[q]), c))
        return traits_type::eof();
    placeGet(q);
    return c;
}

std::streamsize UT_StringStreamBuffer::showmanyc()
{
    if (!hasGetWindow())
        return -1;
    if (myPendingGet >= 0)
        return 0;
    // Counts what is left in the current window, which can be less than what is left in the text.
    return egptr() - gptr();
}

std::streamsize UT_StringStreamBuffer::xsgetn(char* s, std::streamsize n)
{
    if (!hasGetWindow())
        return -1;
    if (myPendingGet >= 0)
        return 0;
    const int64_t position = getPosition();
    // With 5 characters, position 3 and n 10, k is 2. A zero or negative n gives no characters.
    const int64_t k = std::min<int64_t>(n, myText.length() - position);
    if (k <= 0)
        return 0;
    // Reads are not limited by the window.
    std::memcpy(s, myText.c_str() + position, static_cast<size_t>(k));
    placeGet(position + k);
    return k;
}

// Returns a negative value for a refused seek, whether from an unknown direction, an overflow or a
// target before the start. With 5 characters, offset -2 from the end gives 3.
int64_t UT_StringStreamBuffer::seekTarget(int64_t position, off_type offset,
                                          std::ios_base::seekdir direction) const noexcept
{
    int64_t base;
    if (direction == std::ios_base::beg)
        base = 0;
    else if (direction == std::ios_base::cur)
        base = position;
    else if (direction == std::ios_base::end)
        base = myText.length();
    else
        return -1;
    int64_t target;
    if (__builtin_add_overflow(base, static_cast<int64_t>(offset), &target))
        return -1;
    return target;
}

UT_StringStreamBuffer::pos_type UT_StringStreamBuffer::seekoff(off_type offset,
                                                               std::ios_base::seekdir direction,
                                                               std::ios_base::openmode which)
{
    // Each side seeks from its own position. With get at 2 and put at 5, moving both by 1 from cur
    // gives 3 and 6, and the put result, 6, is returned.
    pos_type result = pos_type(off_type(-1));
    if ((which & std::ios_base::in) && hasGetWindow())
    {
        const int64_t target = seekTarget(getPosition(), offset, direction);
        if (target >= 0)
        {
            placeGet(target);
            result = pos_type(off_type(target));
        }
    }
    if ((which & std::ios_base::out) && hasPutWindow())
    {
        const int64_t target = seekTarget(putPosition(), offset, direction);
        if (target >= 0)
        {
            placePut(target);
            result = pos_type(off_type(target));
        }
    }
    return result;
}

UT_StringStreamBuffer::pos_type UT_StringStreamBuffer::seekpos(pos_type position,
                                                               std::ios_base::openmode which)
{
    const int64_t target = static_cast<int64_t>(off_type(position));
    if (target < 0)
        return pos_type(off_type(-1));
    bool moved = false;
    // Targets past the end are accepted and become pending. The call fails only if the target is
    // negative or no requested side is open.
    if ((which & std::ios_base::in) && hasGetWindow())
    {
        placeGet(target);
        moved = true;
    }
    if ((which & std::ios_base::out) && hasPutWindow())
    {
        placePut(target);
        moved = true;
    }
    return moved ? position : pos_type(off_type(-1));
}
