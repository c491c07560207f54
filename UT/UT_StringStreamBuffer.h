/// UT_StringStreamBuffer: a standard stream buffer whose characters live in a UT_TextBuffer.
///
/// Any code that writes to a std::ostream can build text (or binary bytes) in memory through it,
/// usually by way of UT_OStringStream; the result is read back with str(), a text buffer that
/// is NUL-terminated after the last character at every moment:
///
///     UT_OStringStream os;
///     os << "x=" << 5;
///     os.str().c_str();    // "x=5", length 3
///
/// What sets it apart from an ordinary string buffer:
///  - A position may be set beyond the end of the text. It is held as pending (the side's
///    window is empty at the start of the text), and a write there first fills the gap with
///    NUL bytes.
///  - The put window ends at the end of the text, never at the end of the capacity: characters
///    stored through it only overwrite, and every write that lengthens the text goes through
///    xsputn, which keeps the length and the terminator exact.
///  - A window covers at most 2,147,483,647 characters (the largest int); over longer texts it
///    starts up to 1,024 characters before the position (see windowFor).
///  - The text grows by its own rule: to 4,096, then by an eighth, a quarter or a half of the
///    capacity (see grownCapacity).
///
/// A side has a window only when the buffer was opened for that direction (std::ios_base::in,
/// std::ios_base::out); a side without one reads end of file, writes nothing and does not seek.
/// Texts up to 1,999 characters stay in the text buffer's inline store. A buffer belongs to one
/// thread at a time.
#pragma once

#include "UT_TextBuffer.h"

#include <algorithm>
#include <cstdint>
#include <streambuf>

class UT_StringStreamBuffer final : public std::streambuf
{
public:
    /// The largest window, in characters.
    static constexpr int64_t theWindowLimit = 2147483647;
    /// Characters a window over a longer text keeps before the position, for putting back.
    static constexpr int64_t thePutBackRoom = 1024;

    /// A window as offsets from the start of the text: [begin, end).
    struct Window
    {
        int64_t begin;
        int64_t end;
    };

    /// The window of a side placed at position (at most length) over a text of length
    /// characters: the whole text, unless the text is longer than theWindowLimit; then it
    /// starts thePutBackRoom characters before a position beyond thePutBackRoom (else at 0)
    /// and ends at the end of the text or theWindowLimit characters after its start, whichever
    /// comes first.
    static constexpr Window windowFor(int64_t length, int64_t position) noexcept
    {
        Window window{0, length};
        if (length <= theWindowLimit)
            return window;
        if (position > thePutBackRoom)
            window.begin = position - thePutBackRoom;
        window.end = std::min(length, window.begin + theWindowLimit);
        return window;
    }

    /// The capacity after growing from capacity for a write that needs room bytes (the text
    /// and its terminator): 4,096 from up to 4,095; then c + c / 8 below 1,048,576, c + c / 4
    /// below 8,388,608 and c + c / 2 beyond; never less than room.
    static constexpr int64_t grownCapacity(int64_t capacity, int64_t room) noexcept
    {
        int64_t next;
        if (capacity <= 4095)
            next = 4096;
        else if (capacity < 1048576)
            next = capacity + capacity / 8;
        else if (capacity < 8388608)
            next = capacity + capacity / 4;
        else
            next = capacity + capacity / 2;
        return std::max(next, room);
    }

    /// Builds the text, then the windows that mode asks for.
    ///  - text with length >= 0: a copy of exactly length bytes, NULs included; text with
    ///    length < 0: a copy of the NUL-terminated text. The capacity starts at 2,000 and
    ///    doubles until it exceeds the length.
    ///  - no text and length > 0: empty, with a capacity of at least length + 1; else empty.
    ///  - std::ios_base::in: a get window over the text, at position 0.
    ///  - std::ios_base::out: a put window at the end of the text, so that writing appends.
    /// Other mode bits are ignored: there is no truncating or at-end mode of its own.
    explicit UT_StringStreamBuffer(std::ios_base::openmode mode, const char* text = nullptr,
                                   int64_t length = -1);
    ~UT_StringStreamBuffer() override;

    /// The text: its characters, NUL-terminated at its length (embedded NULs allowed).
    const UT_TextBuffer& str() const noexcept { return myText; }

    /// Place a side at position: within the text its window covers the text and its current
    /// pointer is at position; beyond the end the position is pending. Nothing happens to a
    /// side that has no window, nor for a negative position.
    void setGetPosition(int64_t position);
    void setPutPosition(int64_t position);

    /// A side's position: its pending position, or its current pointer's offset from the start
    /// of the text; -1 for a side without a window.
    int64_t getPosition() const noexcept;
    int64_t putPosition() const noexcept;

    bool hasGetWindow() const noexcept { return eback() != nullptr; }
    bool hasPutWindow() const noexcept { return pbase() != nullptr; }

protected:
    /// Writes c through xsputn; end of file writes nothing. Returns c, or end of file when
    /// nothing was written.
    int_type overflow(int_type c) override;

    /// Steps the get side back over c when c is the character before the position; end of
    /// file otherwise (and always for c = end of file).
    int_type pbackfail(int_type c) override;

    /// -1 without a get window, 0 while the get position is pending, else the characters left
    /// in the get window.
    std::streamsize showmanyc() override;

    /// The character at the get position (as 0 to 255), placing the window there; end of file
    /// without a get window, at the end of the text and while the position is pending.
    int_type underflow() override;

    /// Copies up to n characters from the get position and moves it on: -1 without a get
    /// window, 0 while the position is pending.
    std::streamsize xsgetn(char* s, std::streamsize n) override;

    /// Writes n characters at the put position, filling a gap behind the end with NULs,
    /// growing the text as needed, and returns n. 0 without a put window.
    std::streamsize xsputn(const char* s, std::streamsize n) override;

    /// Moves the sides that which asks for and that have a window: a target below 0 moves
    /// nothing; one beyond the end becomes pending. Returns the put side's target when it
    /// moved, else the get side's, else -1. Both sides move relative to their own positions.
    pos_type seekoff(off_type offset, std::ios_base::seekdir direction,
                     std::ios_base::openmode which) override;

    /// Sets the sides that which asks for and that have a window to position; -1 for a
    /// negative position or when no side moved.
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

private:
    /// The text's characters. The windows write into them directly.
    char* textData() noexcept { return const_cast<char*>(myText.c_str()); }

    /// The window placement of each side, for a side that has its window (or is being given
    /// it by the constructor) and a position >= 0.
    void placeGet(int64_t position);
    void placePut(int64_t position);

    /// Appends n characters when the put side is at the end of the text and they fit the
    /// capacity: the common case of xsputn and overflow, done without the general steps.
    /// False when the write needs them.
    bool appendAtEnd(const char* s, int64_t n)
    {
        const int64_t length = myText.length();
        char* const end = textData() + length;
        if (myPendingPut >= 0 || pptr() != end || epptr() != end || n <= 0 ||
            n >= myText.capacity() - length || length + n > theWindowLimit)
            return false;
        // Nothing moves, so the characters may be the text's own.
        myText.append(s, n);
        char* const data = textData();
        setp(data, data + length + n);
        pbump(static_cast<int>(length + n));
        if (hasGetWindow())
            placeGet(getPosition());
        return true;
    }

    /// Grows the block for room bytes and places the windows again, since the block may move.
    void grow(int64_t room);

    /// The target of a seek on one side, or -1 when the direction is unknown or the target
    /// is negative or out of range.
    int64_t seekTarget(int64_t position, off_type offset, std::ios_base::seekdir direction) const
        noexcept;

    UT_TextBuffer myText;
    /// The get position while it lies beyond the end of the text, else -1.
    int64_t myPendingGet = -1;
    /// The same for the put position.
    int64_t myPendingPut = -1;
};
