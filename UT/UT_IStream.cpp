/*
 * Turns bytes from a reference-counted source into binary values, text numbers, strings, lines and
 * sub-streams. Binary reads go through readBytes, which empties the source's window before asking
 * the source itself; text reads let the source scan for a token and then parse it. Two failure
 * states work together: the source's own error, and the stream's flag, which noteSourceError and
 * finishScan raise from it and which makes later reads return nothing until a seek or reopening
 * resets it. The typed read overloads choose binary or text by a mode flag that can be pushed and
 * popped.
 */
#include "UT_IStream.h"

#include "UT_ByteSwap.h"
#include "UT_ConvertArray.h"
#include "UT_CopyStream.h"
#include "UT_IStreamBuf.h"
#include "UT_MutableString.h"
#include "UT_NumberParse.h"
#include "UT_TextBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>

namespace
{
/// Requests of this size or more bypass an empty window.
constexpr int64_t theBypassBytes = 0x10000;
/// Strings up to this size are read into a block of their full length at once even when the
/// source cannot tell how much it holds; longer ones grow with the bytes that arrive.
constexpr int64_t theDirectBlockBytes = int64_t(1) << 20;
/// Stored values staged per step of a converting read.
constexpr int64_t theConvertChunk = 8192;

inline bool utIsWhite(int c)
{
    // The range 9 to 13 takes in tab, newline, vertical tab, form feed and carriage return,
    // whatever the locale. A value of -1, used for the end of input, is not white.
    return c == ' ' || (c >= 9 && c <= 13);
}

/// Big-endian to host order for count values of width bytes.
void utSwap(void* data, int64_t count, int width)
{
    const uint64_t n = static_cast<uint64_t>(count);
    // The pointer type chosen here only sets the swap width, so floats and halves are swapped as
    // raw bits. A width other than 2, 4 or 8 leaves the data as it is.
    if (width == 2)
        UTswapBytesInPlace(static_cast<uint16_t*>(data), n);
    else if (width == 4)
        UTswapBytesInPlace(static_cast<uint32_t*>(data), n);
    else if (width == 8)
        UTswapBytesInPlace(static_cast<uint64_t*>(data), n);
}

/// floor(x + 0.5), saturated to [lo, hi]; NaN gives 0.
template <typename I>
I utRound(double x)
{
    // Halves go upwards, not away from zero: 2.5 gives 3, while -2.5 gives -2.
    const double r = std::floor(x + 0.5);
    // NaN has to be caught first: both range tests below are false for it, and converting it to an
    // integer is undefined.
    if (std::isnan(r))
        return 0;
    // The minimum is a power of two and exact as a double. The 64-bit maximum is not, so the upper
    // bound is derived by negating the minimum and is tested with >=.
    constexpr double lo = static_cast<double>(std::numeric_limits<I>::min());
    constexpr double hi = -lo; // 2^31 or 2^63: the first value beyond the top
    if (r >= hi)
        return std::numeric_limits<I>::max();
    if (r < lo)
        return std::numeric_limits<I>::min();
    return static_cast<I>(r);
}

double utParseReal(const char* token)
{
    // The zero is what a token gives if the parser stores nothing.
    double x = 0;
    UTparseFloat(token, nullptr, &x, 0);
    return x;
}

template <typename I>
I utParseInteger(const char* token)
{
    // Most tokens are a sign and a few digits: read those here, as UTparseInteger would
    // (signed types clamp to their range), and leave every other form to it.
    if constexpr (std::is_signed_v<I>)
    {
        const char* p = token;
        const bool negative = *p == '-';
        p += negative || *p == '+';
        const char* digits = p;
        int64_t magnitude = 0;
        // Eighteen digits are at most 999999999999999999, below 2^63, so the sum cannot overflow.
        // A nineteenth digit stops the loop before the terminator, and the token goes to the
        // general parser.
        for (; *p >= '0' && *p <= '9' && p - digits < 18; ++p)
            magnitude = magnitude * 10 + (*p - '0');
        // At least one digit and nothing after the digits: a lone sign, "12abc" or "1.5" all fall
        // through to UTparseInteger.
        if (p > digits && *p == '\0')
        {
            const int64_t v = negative ? -magnitude : magnitude;
            // For int32, "3000000000" is read whole into the 64-bit value and then clamped to
            // 2147483647.
            return static_cast<I>(std::clamp<int64_t>(v, std::numeric_limits<I>::min(),
                                                      std::numeric_limits<I>::max()));
        }
    }
    // Unsigned types come straight here, since the quick path above is compiled for signed types
    // only.
    I value = 0;
    UTparseInteger(token, nullptr, &value, 10, 0);
    return value;
}

/// The int32 rule of the 16-bit, int32 and bool readers.
int32_t utTokenInt32(const char* token, bool isReal)
{
    return isReal ? utRound<int32_t>(utParseReal(token)) : utParseInteger<int32_t>(token);
}

/// Memory of a shared label, as its representation takes it.
int64_t utLabelBytes(const UT_StringHolder& label)
{
    const UT_StringHolderRep* rep = label.rep();
    if (!rep)
        return 0;
    // Kind 3 keeps its characters behind a 24-byte header; the others take a 32-byte block.
    if (rep->kind() == UT_StringHolderRep::KIND_INLINE)
        return 24 + rep->length() + 1;
    // A borrowed label's characters are not counted, only the block that refers to them.
    return 32 + (rep->kind() == UT_StringHolderRep::KIND_BORROWED ? 0 : rep->length() + 1);
}
} // namespace

// --- Construction --------------------------------------------------------------------------------

UT_IStream::UT_IStream() : mySource(UT_IStreamBuf::nullBuffer()) {}

UT_IStream::UT_IStream(const char* name, const UT_Options* options, bool buffered)
    : mySource(nullptr)
{
    // A null or empty name skips openFileSource, so the label stays unset and is not marked as a
    // file name. The source starts as null because openFileSource releases any source it finds.
    if (name && *name)
        openFileSource(name, options, buffered);
    else
        mySource = UT_IStreamBuf::nullBuffer();
}

// No reference is added here although the destructor drops one: the stream takes over the
// reference the caller holds.
UT_IStream::UT_IStream(UT_IStreamBuf* source, bool binary) : myBinary(binary), mySource(source) {}

UT_IStream::UT_IStream(std::istream& is, bool binary, bool buffered)
    : myBinary(binary), mySource(UT_IStreamBuf::stdStreamBuffer(is, buffered))
{
}

UT_IStream::UT_IStream(const UT_TextBuffer& text, bool binary)
    : myBinary(binary), mySource(UT_IStreamBuf::memoryBuffer(text.c_str(), text.length()))
{
}

UT_IStream::UT_IStream(FILE* file, bool binary, bool buffered)
    : myBinary(binary), mySource(UT_IStreamBuf::fileBuffer(file, buffered))
{
}

UT_IStream::UT_IStream(const void* data, int64_t length, bool binary)
    : myBinary(binary), mySource(UT_IStreamBuf::memoryBuffer(data, length))
{
}

UT_IStream::~UT_IStream()
{
    // Drops only this stream's reference. A source built over this one that took its own
    // reference, as the deciphering source does, keeps it alive.
    mySource->unbumpRef();
}

void UT_IStream::openFileSource(const char* name, const UT_Options* options, bool buffered)
{
    // The new source is made before the old one is released, so if making it throws, the stream
    // still holds a valid source.
    UT_IStreamBuf* source = name && *name ? UT_IStreamBuf::fileBuffer(name, options, buffered)
                                          : UT_IStreamBuf::nullBuffer();
    if (mySource)
        mySource->unbumpRef();
    mySource = source;
    myLabel = name;
    myLabelNamesFile = true;
    // Assigned, not merged: a failure left from the previous source is forgotten, and a file that
    // did not open shows at once.
    myFailed = mySource->isFailed();
}

bool UT_IStream::closeSource()
{
    // Closing does not release the source; the reference stays until the stream is reopened or
    // destroyed, so mySource remains usable as a pointer.
    if (mySource->close())
        return true;
    // A close that returns false without a source error is reported to the caller but leaves the
    // stream's flag alone.
    if (mySource->isFailed())
        setFailed();
    return false;
}

// --- Mode, state and label -----------------------------------------------------------------------

void UT_IStream::pushBinaryFlag(bool binary)
{
    // The mode in force is saved, not the new one, so each pop brings back what held before the
    // matching push.
    myBinaryStack.append(myBinary);
    myBinary = binary;
}

void UT_IStream::popBinaryFlag()
{
    // A pop without a push keeps the current mode.
    if (myBinaryStack.isEmpty())
        return;
    myBinary = myBinaryStack.last() != 0;
    myBinaryStack.resize(myBinaryStack.size() - 1);
}

void UT_IStream::pushSectionName(const char* name)
{
    mySectionStack.append(name);
}

void UT_IStream::popSectionName()
{
    if (!mySectionStack.isEmpty())
        mySectionStack.resize(mySectionStack.size() - 1);
}

const char* UT_IStream::sectionName() const
{
    // Null means that no section is open.
    return mySectionStack.isEmpty() ? nullptr : mySectionStack.last();
}

bool UT_IStream::atEnd() const
{
    // A source that met damage under a read taken from it directly (readers that scan its
    // window) has not come to the end of its data: the stream fails with it.
    if (mySource->isFailed() && !mySource->failedAtEnd())
        myFailed = true;
    // A failed stream counts as ended, so loops that run until atEnd stop; callers tell the two
    // apart by the failure flag.
    if (myFailed)
        return true;
    // The source may already have met its end while filling the window, so unread window bytes
    // must be ruled out before its end flag is asked.
    if (mySource->windowBytes() > 0)
        return false;
    return mySource->atEnd();
}

const char* UT_IStream::fileName() const
{
    return myLabelNamesFile ? myLabel.c_str() : "";
}

bool UT_IStream::sourceName(UT_TextBuffer& target) const
{
    return mySource->sourceName(target);
}

int UT_IStream::osFileNumber() const
{
    return mySource->osFileNumber();
}

int UT_IStream::reservedQuery() const
{
    return mySource->reservedQuery();
}

int64_t UT_IStream::bytesUsed(bool inclusive) const
{
    // The stacks are counted by capacity, not by the entries in use.
    return utLabelBytes(myLabel) + mySource->bytesUsed(true) +
           (inclusive ? int64_t(sizeof(*this)) : 0) + 4 * myBinaryStack.capacity() +
           8 * mySectionStack.capacity();
}

int64_t UT_IStream::remainingBytes() const
{
    const int64_t held = mySource->remainingSize();
    // Window bytes have already left the source and must be added back: 100 unread in the window
    // and 900 held by the source give 1000. A negative size from the source means unknown and
    // becomes -1.
    return held < 0 ? -1 : held + mySource->windowBytes();
}

void UT_IStream::setStdinLineMode(bool lineMode)
{
    UT_IStreamBuf::setStdinLineMode(lineMode);
}

void UT_IStream::noteSourceError()
{
    // Takes up every source error, including one that only says the input ran out, whereas
    // finishScan lets that kind pass after a successful scan.
    if (mySource->isFailed())
        setFailed();
}

bool UT_IStream::finishScan(bool result)
{
    // Damage met behind the bytes a scan delivered fails the stream with them, so that the
    // read that met it says so and atEnd does not pass for a clean end. An error that only says
    // the input ran out (a file read to its end) fails the read that finds nothing.
    if (mySource->isFailed() && (!result || !mySource->failedAtEnd()))
        setFailed();
    // The result passes through unchanged, so a scan can return true with its data while the
    // stream is already marked failed.
    return result;
}

// --- Position ------------------------------------------------------------------------------------

int64_t UT_IStream::tell() const
{
    return mySource->position();
}

bool UT_IStream::seek(int64_t pos, int whence)
{
    myFailed = false;
    UT_IStreamBuf& source = *mySource;
    // Past a window a source that met damage keeps what it knows of it (an end flag, an error
    // it has yet to hand out) until its own seek starts it over: moving inside the window alone
    // would leave the damage looking like the end of the data.
    const bool damaged = source.isFailed() && !source.failedAtEnd();
    // Must follow the damage test above, which reads the error cleared here.
    source.clearError();
    // Offsets from the end (whence 2) need the source's length and so go to the source.
    if (!damaged && source.hasWindow() && (whence == 0 || whence == 1))
    {
        // With a window that starts at 1000 and holds 500 bytes, a seek to 1200 gives 200, and
        // only the cursor moves. For a relative seek the cursor's place in the window is the base:
        // at 100, a move of -50 gives 50.
        const int64_t inWindow = whence == 1 ? (source.windowCur() - source.windowBegin()) + pos
                                             : pos - source.windowStart();
        // The window's end itself is allowed; it leaves no unread bytes, and the next read
        // refills.
        if (inWindow >= 0 && inWindow <= source.windowEnd() - source.windowBegin())
        {
            source.setCursor(source.windowBegin() + inWindow);
            return true;
        }
    }
    // The source stands at the end of its window.
    if (whence == 1)
        pos -= source.windowBytes();
    // The unread count used just above is gone after this call, so the order matters. With 300
    // bytes unread, a relative move of 1000 reaches the source as 700. The old window must not
    // survive the seek, as its bytes belong to the old position.
    source.dropWindow();
    if (!source.seek(pos, whence))
        setFailed();
    return !myFailed;
}

// --- Binary reads --------------------------------------------------------------------------------

int64_t UT_IStream::readBytes(void* out, int64_t n)
{
    if (myFailed || n <= 0)
        return 0;
    UT_IStreamBuf& source = *mySource;
    char* to = static_cast<char*>(out);
    int64_t copied = 0;
    // An error the source already carries fails this read before anything is copied, even if the
    // window still has bytes.
    if (source.isFailed())
    {
        setFailed();
        return 0;
    }
    // Shortcut for single bytes already in the window. The source is not called, so there is no
    // new error to pick up.
    if (n == 1 && source.windowBytes() > 0)
    {
        *to = *source.windowCur();
        source.advance(1);
        return 1;
    }
    if (!source.isBuffered())
        copied = source.readDirect(to, n);
    else
    {
        while (copied < n)
        {
            int64_t have = source.windowBytes();
            if (have == 0)
            {
                // Large remainders go straight to the caller's memory. With 10000 bytes in the
                // window and 100000 asked for, the window is copied first, and the other 90000,
                // being at least 65536, are read directly.
                if (n - copied >= theBypassBytes)
                {
                    source.dropWindow();
                    break;
                }
                // A failed refill is not yet the end of the read: the direct read below asks once
                // more for the rest. In the deciphering source, for one, it is that direct read
                // which sets the end flag, since a fill without an end request does not.
                if (!source.refillBuffer(false))
                    break;
                have = source.windowBytes();
            }
            const int64_t take = std::min(have, n - copied);
            std::memcpy(to + copied, source.windowCur(), static_cast<size_t>(take));
            source.advance(take);
            copied += take;
        }
        if (copied < n)
            copied += source.readDirect(to + copied, n - copied);
    }
    // Comes after the copying, so bytes that arrived before an error are still counted and
    // returned while the stream is marked failed.
    noteSourceError();
    return copied;
}

int64_t UT_IStream::readSwapped(void* out, int64_t n, int width)
{
    if (n <= 0)
        return 0;
    // The cap keeps the byte count from overflowing. The division drops a cut value: 10 bytes at
    // width 4 count as 2 values, and the 2 odd bytes are consumed and lie in out unswapped.
    const int64_t count = readBytes(out, std::min<int64_t>(n, INT64_MAX / width) * width) / width;
    utSwap(out, count, width);
    return count;
}

int64_t UT_IStream::readBinaryInt16(int16_t* out, int64_t n)
{
    return readSwapped(out, n, 2);
}

int64_t UT_IStream::readBinaryInt16(uint16_t* out, int64_t n)
{
    return readSwapped(out, n, 2);
}

int64_t UT_IStream::readBinaryInt32(int32_t* out, int64_t n)
{
    return readSwapped(out, n, 4);
}

int64_t UT_IStream::readBinaryInt32(uint32_t* out, int64_t n)
{
    return readSwapped(out, n, 4);
}

int64_t UT_IStream::readBinaryInt64(int64_t* out, int64_t n)
{
    return readSwapped(out, n, 8);
}

int64_t UT_IStream::readBinaryInt64(uint64_t* out, int64_t n)
{
    return readSwapped(out, n, 8);
}

int64_t UT_IStream::readBinaryInt64(long long* out, int64_t n)
{
    // A separate overload because long long and int64_t are different types where int64_t is long,
    // even at the same size.
    return readSwapped(out, n, 8);
}

int64_t UT_IStream::readBinaryFloat16(Imath::half* out, int64_t n)
{
    return readSwapped(out, n, 2);
}

int64_t UT_IStream::readBinaryFloat32(float* out, int64_t n)
{
    return readSwapped(out, n, 4);
}

int64_t UT_IStream::readBinaryFloat64(double* out, int64_t n)
{
    return readSwapped(out, n, 8);
}

template <typename S, typename D>
int64_t UT_IStream::readConverted(D* out, int64_t n)
{
    // Small reads stage on the stack; large ones in bounded heap steps.
    constexpr int64_t inlineCount = 256 / int64_t(sizeof(S));
    // 256 bytes of stack: 128 halves, 64 four-byte values or 32 eight-byte values.
    S room[inlineCount];
    std::unique_ptr<S[]> heap;
    S* stored = room;
    int64_t step = inlineCount;
    if (n > inlineCount)
    {
        // Large reads reuse one heap block of at most 8192 stored values, so a huge n does not
        // size the allocation.
        step = std::min(n, theConvertChunk);
        heap.reset(new S[static_cast<size_t>(step)]);
        stored = heap.get();
    }
    int64_t total = 0;
    while (total < n)
    {
        const int64_t want = std::min(step, n - total);
        const int64_t got = readSwapped(stored, want, int(sizeof(S)));
        // Converts only the values that came, so elements of out past the returned total are left
        // untouched.
        UTconvertArray(out + total, stored, static_cast<size_t>(got));
        total += got;
        // A short step means the source ended or failed; another round would gain nothing.
        if (got < want)
            break;
    }
    return total;
}

int64_t UT_IStream::readBinaryInt32AsInt64(int64_t* out, int64_t n)
{
    return readConverted<int32_t>(out, n);
}

int64_t UT_IStream::readBinaryInt64AsInt32(int32_t* out, int64_t n)
{
    return readConverted<int64_t>(out, n);
}

int64_t UT_IStream::readBinaryFloat32AsFloat64(double* out, int64_t n)
{
    return readConverted<float>(out, n);
}

int64_t UT_IStream::readBinaryFloat64AsFloat32(float* out, int64_t n)
{
    return readConverted<double>(out, n);
}

int64_t UT_IStream::readBinaryFloat16AsFloat32(float* out, int64_t n)
{
    return readConverted<Imath::half>(out, n);
}

// --- Text number reads ---------------------------------------------------------------------------

template <typename Store>
int64_t UT_IStream::readTokens(int64_t n, Store&& store)
{
    if (myFailed || n <= 0)
        return 0;
    UT_TextBuffer token;
    int64_t count = 0;
    // The count is tested before the scan, so no token beyond the n-th is taken from the source.
    for (bool isReal; count < n && mySource->readNumberToken(token, isReal); ++count)
        store(token.c_str(), isReal, count);
    // The values already stored stay valid and counted even if this marks the stream failed.
    noteSourceError();
    return count;
}

int64_t UT_IStream::readTextInt16(int16_t* out, int64_t n)
{
    // The int32 value is cut to its low 16 bits, not clamped: "70000" is stored as 4464.
    return readTokens(n, [out](const char* t, bool real, int64_t i)
                      { out[i] = static_cast<int16_t>(utTokenInt32(t, real)); });
}

int64_t UT_IStream::readTextUInt16(uint16_t* out, int64_t n)
{
    return readTokens(n,
                      [out](const char* t, bool real, int64_t i)
                      {
                          // Reals go through the int32 rule, so that a negative one wraps in a
                          // defined way: "-1.0" becomes 65535. Whole tokens are parsed as unsigned
                          // and then cut to 16 bits.
                          out[i] = static_cast<uint16_t>(real ? uint32_t(utRound<int32_t>(utParseReal(t)))
                                                              : utParseInteger<uint32_t>(t));
                      });
}

int64_t UT_IStream::readTextInt32(int32_t* out, int64_t n)
{
    return readTokens(n, [out](const char* t, bool real, int64_t i) { out[i] = utTokenInt32(t, real); });
}

int64_t UT_IStream::readTextUInt32(uint32_t* out, int64_t n)
{
    return readTokens(n,
                      [out](const char* t, bool real, int64_t i)
                      {
                          // Rounding through int64 keeps the upper half of the range:
                          // "3000000000.0" arrives whole, where the int32 rule would stop at
                          // 2147483647. Values outside the range wrap, so "-1.0" gives 4294967295.
                          out[i] = real ? static_cast<uint32_t>(utRound<int64_t>(utParseReal(t)))
                                        : utParseInteger<uint32_t>(t);
                      });
}

int64_t UT_IStream::readTextInt64(int64_t* out, int64_t n)
{
    // The real marker is ignored and the token goes to the integer parser as text. Going through a
    // double here would lose digits beyond 2^53.
    return readTokens(n, [out](const char* t, bool, int64_t i) { out[i] = utParseInteger<int64_t>(t); });
}

int64_t UT_IStream::readTextUInt64(uint64_t* out, int64_t n)
{
    return readTokens(n, [out](const char* t, bool, int64_t i) { out[i] = utParseInteger<uint64_t>(t); });
}

int64_t UT_IStream::readTextFloat32(float* out, int64_t n)
{
    return readTokens(n, [out](const char* t, bool, int64_t i)
                      { out[i] = static_cast<float>(utParseReal(t)); });
}

int64_t UT_IStream::readTextFloat64(double* out, int64_t n)
{
    return readTokens(n, [out](const char* t, bool, int64_t i) { out[i] = utParseReal(t); });
}

int64_t UT_IStream::readTextFloat16(Imath::half* out, int64_t n)
{
    // The text is narrowed in two steps, double to float and then float to half, and the resulting
    // bits are stored without another conversion.
    return readTokens(n, [out](const char* t, bool, int64_t i)
                      { out[i].setBits(UTfloatToHalfBits(static_cast<float>(utParseReal(t)))); });
}

int64_t UT_IStream::readTextBool(bool* out, int64_t n)
{
    // Reals are rounded before the test: "0.4" is false and "0.5" is true, but "-0.5" rounds up to
    // 0 and is false.
    return readTokens(n, [out](const char* t, bool real, int64_t i) { out[i] = utTokenInt32(t, real) != 0; });
}

int64_t UT_IStream::read(int16_t* out, int64_t n)
{
    // The mode is looked at on each call, so pushing or popping it between two reads changes how
    // the second one reads.
    return myBinary ? readBinaryInt16(out, n) : readTextInt16(out, n);
}

int64_t UT_IStream::read(uint16_t* out, int64_t n)
{
    return myBinary ? readBinaryInt16(out, n) : readTextUInt16(out, n);
}

int64_t UT_IStream::read(int32_t* out, int64_t n)
{
    return myBinary ? readBinaryInt32(out, n) : readTextInt32(out, n);
}

int64_t UT_IStream::read(uint32_t* out, int64_t n)
{
    return myBinary ? readBinaryInt32(out, n) : readTextUInt32(out, n);
}

int64_t UT_IStream::read(int64_t* out, int64_t n)
{
    return myBinary ? readBinaryInt64(out, n) : readTextInt64(out, n);
}

int64_t UT_IStream::read(uint64_t* out, int64_t n)
{
    return myBinary ? readBinaryInt64(out, n) : readTextUInt64(out, n);
}

int64_t UT_IStream::read(Imath::half* out, int64_t n)
{
    return myBinary ? readBinaryFloat16(out, n) : readTextFloat16(out, n);
}

int64_t UT_IStream::read(float* out, int64_t n)
{
    return myBinary ? readBinaryFloat32(out, n) : readTextFloat32(out, n);
}

int64_t UT_IStream::read(double* out, int64_t n)
{
    return myBinary ? readBinaryFloat64(out, n) : readTextFloat64(out, n);
}

// --- Strings -------------------------------------------------------------------------------------

char* UT_IStream::readBlock(int64_t length, bool addTerminator)
{
    // A length from the data never sizes the block beyond what the source still holds.
    const int64_t held = remainingBytes();
    // Refused before anything is allocated or read. This path does not mark the stream failed; the
    // null result is the only sign.
    if (held >= 0 && length > held)
        return nullptr;
    // Leaves room for the terminator, so the size passed to malloc cannot overflow.
    if (length > INT64_MAX - 1)
        return nullptr;
    const int64_t terminator = addTerminator ? 1 : 0;
    // When the source cannot tell its size, the claimed length is not trusted with memory: at most
    // 1 MiB is taken before data has arrived.
    int64_t capacity = held >= 0 ? length : std::min(length, theDirectBlockBytes);
    char* block = static_cast<char*>(std::malloc(static_cast<size_t>(capacity + terminator)));
    if (!block)
        return nullptr;
    for (int64_t filled = 0; filled < length;)
    {
        if (filled == capacity)
        {
            // Grows only once the block is full of data that really came: a length of 5 MiB goes
            // through 1, 2, 4 and 5 MiB.
            capacity = std::min(length, 2 * capacity);
            char* grown =
                static_cast<char*>(std::realloc(block, static_cast<size_t>(capacity + terminator)));
            if (!grown)
            {
                // A failed realloc leaves the old block allocated, so it has to be freed here.
                std::free(block);
                return nullptr;
            }
            block = grown;
        }
        const int64_t want = capacity - filled;
        const int64_t got = readBytes(block + filled, want);
        filled += got;
        // A string that comes short is dropped whole; the bytes read for it stay consumed.
        if (got < want)
        {
            std::free(block);
            return nullptr;
        }
    }
    if (addTerminator)
        block[length] = '\0';
    return block;
}

char* UT_IStream::readLengthPrefixed(int64_t& length, int startWidth, bool addTerminator)
{
    // Stays -1 on every failing path, so a length of 0 or more goes only with a returned block.
    length = -1;
    unsigned char b[8];
    auto field = [&](int bytes, uint64_t& value)
    {
        if (readBytes(b, bytes) != bytes)
            return false;
        value = 0;
        // The most significant byte comes first: 01 2C gives 300.
        for (int i = 0; i < bytes; ++i)
            value = value << 8 | b[i];
        return true;
    };
    uint64_t value = 0;
    bool known = false;
    // A field with all bits set means that the length follows in the next wider field. Starting at
    // 8 bits, the byte 05 means 5, while FF 01 2C means 300. A larger startWidth skips the narrow
    // fields, so it must match the one used in writing.
    if (startWidth <= 8)
    {
        if (!field(1, value))
            return nullptr;
        known = value != 0xFF;
    }
    if (!known && startWidth <= 16)
    {
        if (!field(2, value))
            return nullptr;
        known = value != 0xFFFF;
    }
    if (!known && startWidth <= 32)
    {
        if (!field(4, value))
            return nullptr;
        known = value != 0xFFFFFFFF;
    }
    // The 8-byte field has no escape value; one with the top bit set would be negative as a signed
    // length and is refused.
    if (!known && (!field(8, value) || static_cast<int64_t>(value) < 0))
        return nullptr;

    const int64_t n = static_cast<int64_t>(value);
    // An empty string still returns a block, because null means failure. The single zero byte also
    // makes it a terminated string when no terminator was asked for.
    char* block = n == 0 ? static_cast<char*>(std::calloc(1, 1)) : readBlock(n, addTerminator);
    if (block)
        length = n;
    return block;
}

bool UT_IStream::readCString(UT_MutableString& str, int startWidth)
{
    int64_t length;
    char* block = readLengthPrefixed(length, startWidth, true);
    // On failure str keeps its old text, whereas the holder readers clear theirs first.
    if (!block)
        return false;
    str.adoptMallocText(block);
    return true;
}

namespace
{
/// The holder takes over a malloc block of length characters (length > 0).
void utAdoptBlock(UT_StringHolder& str, char* block, int64_t length)
{
    str.adoptRep(
        UT_StringHolderRep::createCounted(block, length, UT_StringHolderRep::KIND_MALLOC, 0));
}
} // namespace

bool UT_IStream::readStringHolder(UT_StringHolder& str, int startWidth)
{
    str.clear();
    int64_t length;
    char* block = readLengthPrefixed(length, startWidth, true);
    if (!block)
        return false;
    // The text ends at the first zero byte: a stored length of 5 holding "ab", a zero and "cd"
    // gives "ab". readStringHolderInMode keeps all 5 characters.
    const int64_t text = static_cast<int64_t>(std::strlen(block));
    // utAdoptBlock needs a length above 0, so an empty text frees its block here and leaves the
    // holder cleared.
    if (text == 0)
        std::free(block);
    else
        utAdoptBlock(str, block, text);
    return true;
}

bool UT_IStream::readStdString(std::string& str, bool binary)
{
    pushBinaryFlag(binary);
    bool ok = false;
    if (binary)
    {
        int64_t length;
        if (char* block = readLengthPrefixed(length, 16, false))
        {
            // The string makes its own copy with the stored length, so no terminator is needed,
            // zero bytes survive, and the block is freed right after.
            str.assign(block, static_cast<size_t>(length));
            std::free(block);
            ok = true;
        }
    }
    else
    {
        UT_TextBuffer token;
        ok = readToken(token);
        if (ok)
            str.assign(token.c_str(), static_cast<size_t>(token.length()));
    }
    popBinaryFlag();
    // Covers both modes: a failed read never leaves the old text in str.
    if (!ok)
        str.clear();
    return ok;
}

bool UT_IStream::readStringHolderInMode(UT_StringHolder& str, bool binary)
{
    str.clear();
    if (binary)
    {
        int64_t length;
        char* block = readLengthPrefixed(length, 16, true);
        // Lengths start with the 16-bit field here, as in readStdString; the mode argument alone
        // decides, and the stream's own mode is not touched.
        if (!block)
            return false;
        if (length == 0)
            std::free(block);
        else
            utAdoptBlock(str, block, length);
        return true;
    }
    UT_TextBuffer token;
    if (!readToken(token))
        return false;
    if (token.length() > 0)
        str = UT_StringHolder(token.c_str(), token.length());
    return true;
}

bool UT_IStream::readStringInMode(UT_MutableString& str, bool binary)
{
    pushBinaryFlag(binary);
    // The string reads itself from this stream, so the wanted mode is set on the stream around the
    // call.
    const bool ok = str.readFrom(*this);
    popBinaryFlag();
    return ok;
}

// --- Text reads ----------------------------------------------------------------------------------

bool UT_IStream::readToken(UT_TextBuffer& target)
{
    // A failed stream does not touch the source or the target; the other scanning reads below
    // follow the same pattern.
    return !myFailed && finishScan(mySource->readQuotedToken(target));
}

bool UT_IStream::readWhitespaceWord(UT_TextBuffer& target)
{
    return !myFailed && finishScan(mySource->readWhitespaceWord(target));
}

bool UT_IStream::readWord(UT_TextBuffer& target, bool& isReal)
{
    // Set before the failure test so that the caller gets a defined value even when nothing is
    // scanned.
    isReal = false;
    return !myFailed && finishScan(mySource->readWord(target, isReal));
}

bool UT_IStream::readUntilChar(UT_TextBuffer& target, char delimiter)
{
    return !myFailed && finishScan(mySource->readUntil(target, delimiter));
}

bool UT_IStream::readRemaining(UT_TextBuffer& target)
{
    return !myFailed && finishScan(mySource->readRemaining(target));
}

bool UT_IStream::readRemainingText(UT_TextBuffer& target)
{
    return !myFailed && finishScan(mySource->readRemainingText(target));
}

int64_t UT_IStream::readLineSkippingComments(UT_TextBuffer& target, char commentChar,
                                             bool stripTrailingComment)
{
    if (myFailed)
        return 0;
    int64_t lines = 0;
    while (mySource->skipBlanks() && mySource->readUntil(target, '\n'))
    {
        // Counts every line taken, including those passed over, so that a caller can keep a line
        // number. With '#', the lines "# a" and "x = 1 # b" return 2 and deliver the second.
        ++lines;
        if (target.length() > 0 && target.c_str()[0] == commentChar)
            target.clear();
        // Both blank lines and the comment lines just cleared go round again.
        if (target.isEmpty())
            continue;
        if (stripTrailingComment)
            target.cutAtUnquotedChar(commentChar);
        finishScan(true);
        return lines;
    }
    finishScan(false);
    // Can be above 0 although no line was delivered, when only comments or empty lines were left.
    return lines;
}

bool UT_IStream::readWordSkippingComments(UT_TextBuffer& target, char commentChar)
{
    if (myFailed)
        return false;
    UT_IStreamBuf& source = *mySource;
    while (source.readWhitespaceWord(target))
    {
        if (target.c_str()[0] != commentChar)
            return finishScan(true);
        target.clear();
        // The rest of the commented line, through its newline.
        for (;;)
        {
            // Input that ends inside a comment leaves this loop only; the next word scan then
            // finds nothing, and the method returns false.
            if (source.windowBytes() == 0 && !source.refillBuffer(false))
                break;
            const char* cur = source.windowCur();
            const void* nl = std::memchr(cur, '\n', static_cast<size_t>(source.windowBytes()));
            if (nl)
            {
                source.setCursor(static_cast<const char*>(nl) + 1);
                break;
            }
            // No newline in this window, so all of it belongs to the comment, which may stretch
            // over several windows.
            source.advance(source.windowBytes());
        }
    }
    return finishScan(false);
}

bool UT_IStream::skipWhitespace()
{
    if (myFailed)
        return false;
    // Having no byte at all to look at is a failure here. Blanks that run up to the end are not:
    // the method then returns true.
    if (mySource->windowBytes() == 0 && !mySource->refillBuffer(true))
    {
        setFailed();
        return false;
    }
    mySource->skipBlanks();
    noteSourceError();
    return true;
}

bool UT_IStream::checkToken(const char* text)
{
    if (myFailed)
        return false;
    UT_IStreamBuf& source = *mySource;
    if (source.windowBytes() == 0 && !source.refillBuffer(true))
    {
        setFailed();
        return false;
    }
    source.skipBlanks();
    auto next = [&source]() -> int
    {
        if (source.windowBytes() == 0 && !source.refillBuffer(false))
            return -1;
        // Looks without consuming. The unsigned cast keeps a byte of 0xFF apart from the -1 that
        // marks the end.
        return static_cast<unsigned char>(*source.windowCur());
    };
    // A null text is treated as empty, which leaves only the test of the following character.
    for (const char* t = text ? text : ""; *t; ++t)
    {
        if (next() != static_cast<unsigned char>(*t))
        {
            // The characters matched so far stay consumed; there is no step back to the start of
            // the token.
            setFailed();
            return false;
        }
        source.advance(1);
    }
    const int after = next();
    // The token must stand alone: "end" does not match "endif". The white character after it stays
    // unread, and the end of input is accepted only while the source shows no error.
    if (after >= 0 ? utIsWhite(after) : !source.isFailed())
        return true;
    setFailed();
    return false;
}

// --- Blowfish headers and copies ------------------------------------------------------------------

int64_t UT_IStream::readHeaderLength()
{
    // Goes straight to the source and neither tests nor sets the stream's failure flag.
    return mySource->readHeaderLength();
}

bool UT_IStream::copyToStream(std::ostream& target, uint64_t size, UT_StreamBufferFilter* filter)
{
    if (!target.good() || myFailed)
    {
        target.flush();
        return false;
    }
    // Captures nothing; the stream comes in through the context pointer, which is why this is
    // passed along in the call below.
    const auto readPiece = [](void* context, char* out, int64_t n, bool& ended)
    {
        UT_IStream& in = *static_cast<UT_IStream*>(context);
        const int64_t got = in.readBytes(out, n);
        // Asked after the read, so it covers both the end of the data and a failure, for which
        // atEnd is true as well.
        ended = in.atEnd();
        return got;
    };
    // The mode comes back also when a target with exceptions enabled throws.
    struct BinaryForCopy
    {
        UT_IStream& in;
        explicit BinaryForCopy(UT_IStream& stream) : in(stream) { in.pushBinaryFlag(true); }
        ~BinaryForCopy() { in.popBinaryFlag(); }
    } binary(*this);
    return UTcopyPieces(target, size, filter, readPiece, this);
}

// --- Sub-streams ---------------------------------------------------------------------------------

UT_IStream* UT_IStream::subStream(UT_IStreamBuf* source) const
{
    // The new stream takes over the source's reference and belongs to the caller. It starts with
    // this stream's current mode and label, but not with its saved modes, sections or failure
    // flag.
    auto* sub = new UT_IStream(source, myBinary);
    sub->myLabel = myLabel;
    sub->myLabelNamesFile = myLabelNamesFile;
    return sub;
}

UT_IStream* UT_IStream::openRangeSubStream(int64_t offset, int64_t length)
{
    return subStream(UT_IStreamBuf::rangeBuffer(mySource, offset, length));
}

UT_IStream* UT_IStream::openZLibSubStream()
{
    return subStream(UT_IStreamBuf::zlibBuffer(mySource, true));
}

UT_IStream* UT_IStream::openGZipSubStream()
{
    return subStream(UT_IStreamBuf::gzipBuffer(mySource, true));
}

UT_IStream* UT_IStream::openBloscSubStream()
{
    return subStream(UT_IStreamBuf::bloscBuffer(mySource, true));
}

// --- File streams --------------------------------------------------------------------------------

UT_IFStream::UT_IFStream(const char* name, bool binary, const UT_Options* options, bool buffered)
    : UT_IStream(name, options, buffered)
{
    // Set in the body because the base constructor that takes a name has no mode argument.
    myBinary = binary;
}

bool UT_IFStream::open(const char* name, bool binary, const UT_Options* options, bool buffered)
{
    // If closing fails, the old source, label and mode all stay in place and the new file is not
    // tried.
    if (!closeSource())
        return false;
    myBinary = binary;
    openFileSource(name, options, buffered);
    return !isFailed();
}

bool UT_IFStream::close()
{
    return closeSource();
}

UT_IStream* UT_IFStream::openSCFSubStream()
{
    // Built from the stream object itself, where the other sub-streams are built from its source.
    return subStream(UT_IStreamBuf::blockContainerBuffer(*this));
}
