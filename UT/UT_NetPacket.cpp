/*
 * Moves integers, plain bytes and length-prefixed blocks over a socket, with an optional buffer
 * for each direction and a work buffer for compressed input. The block and string reads go through
 * readBlockInto to readBuffered, which hands out held bytes first and turns to read for the rest;
 * read does the waiting and spends the caller's time budget. Writes collect in writeBuffered and
 * leave through write when the buffer fills or flush is called, so a sender has to flush before it
 * waits for an answer. Declared lengths come from the peer, so memory is made in pieces as bytes
 * arrive.
 */
#include "UT_NetPacket.h"

#include "UT_Array.h"
#include "UT_Clock.h"
#include "UT_NetSocket.h"
#include "UT_TextBuffer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <zlib.h>

namespace
{
/// Attempts without progress before a direct write gives up, and the pause between attempts.
constexpr int theWriteAttempts = 50;
constexpr int theWritePauseMs = 100;

/// The first piece a growing read asks for; later pieces are as large as what came so far.
constexpr uint32_t theFirstPiece = 1u << 16;

/// No deflate stream inflates to more than 1032 times its size (a 258-byte match costs at
/// least two bits), so a declared length above that is refused before room is made for it.
constexpr uint64_t theInflateRatioLimit = 1032;

// The largest int32_t: socket counts and the results of readBuffered are signed, with -1 kept for
// a refused size. The writing side uses the same limit.
constexpr uint32_t theLargestRead = 0x7FFFFFFF;

/// The size of the next piece of a read of n bytes of which done have come.
uint32_t utNextPiece(uint64_t done, uint64_t n)
{
    // For n = 200000 the pieces are 65536, 65536 and 68928 bytes. Room thus grows with what has
    // really come, and a large declared length alone reserves little.
    return static_cast<uint32_t>(std::min<uint64_t>(n - done, std::max<uint64_t>(theFirstPiece, done)));
}

int64_t utMicrosecondsBetween(const UT_TimeVal& from, const UT_TimeVal& to)
{
    // The microsecond part may be negative and the seconds make up for it: from 1 s 900000 to 2 s
    // 100000 gives 1000000 - 800000 = 200000.
    return (to.seconds - from.seconds) * 1000000 + (to.microseconds - from.microseconds);
}
} // namespace

UT_NetPacket::UT_NetPacket(uint32_t writeBufferSize, uint32_t readBufferSize)
{
    // A failed allocation is not reported. The start pointer is then null, and writeBuffered tests
    // it and goes straight to the socket, as readBuffered does for its own buffer.
    if (writeBufferSize > 0 && (myWriteStart = static_cast<char*>(std::malloc(writeBufferSize))))
    {
        myWriteCursor = myWriteStart;
        myWriteEnd = myWriteStart + writeBufferSize;
    }
    if (readBufferSize > 0 && (myReadStart = static_cast<char*>(std::malloc(readBufferSize))))
    {
        // The unread bytes lie between cursor and filled, so equal pointers mean that nothing is
        // held.
        myReadCursor = myReadFilled = myReadStart;
        myReadEnd = myReadStart + readBufferSize;
    }
}

UT_NetPacket::~UT_NetPacket()
{
    // Bytes still in the write buffer are dropped, as there is no socket here to send them to;
    // flush must come before destruction.
    std::free(myWork);
    std::free(myWriteStart);
    std::free(myReadStart);
}

int64_t UT_NetPacket::memoryBytes(bool inclusive) const
{
    int64_t bytes = inclusive ? static_cast<int64_t>(sizeof(*this)) : 0;
    bytes += myWorkCapacity;
    bytes += myWriteEnd - myWriteStart;
    bytes += myReadEnd - myReadStart;
    return bytes;
}

// ---------------------------------------------------------------------------------------------
// Reads

int32_t UT_NetPacket::read(UT_NetSocket& socket, void* destination, int32_t n, int32_t* budget,
                           int32_t* status)
{
    // The loop ends when n bytes have come, the budget is spent, the socket fails or the peer
    // closes. Bytes received before that are still counted, so callers compare the result with n.
    int32_t localStatus;
    int32_t& result = status ? *status : localStatus;
    result = 0;
    if (n <= 0)
        return 0;

    // The budget is kept in microseconds here, so that reads shorter than a millisecond still
    // spend it; the caller's figure is rounded up while time is left and 0 once it is spent.
    const bool limited = budget && *budget >= 0;
    // A null or negative budget means no time limit.
    int64_t leftUs = limited ? int64_t(*budget) * 1000 : 0;
    char* to = static_cast<char*>(destination);
    int32_t total = 0;
    while (total < n)
    {
        // Rounding up keeps the last part of a millisecond a real wait: 400 us left waits 1 ms
        // instead of 0.
        const int32_t waitMs = limited ? static_cast<int32_t>((leftUs + 999) / 1000) : -1;
        UT_TimeVal before, after;
        UTcurrentTimeval(&before);
        int32_t received = 0;
        errno = 0;
        result = socket.read(to + total, n - total, &received, waitMs);
        // Saved at once because the clock call below may change errno. It was cleared before the
        // read, so a nonzero value belongs to this read.
        const int savedErrno = errno;
        total += received;
        bool stop = false;
        if (limited)
        {
            UTcurrentTimeval(&after);
            // A budget of 5 ms starts as 5000 us; a read that took 1200 us leaves 3800, which goes
            // back to the caller as 4 ms.
            leftUs -= utMicrosecondsBetween(before, after);
            *budget = leftUs > 0 ? static_cast<int32_t>((leftUs + 999) / 1000) : 0;
            // Tested after the read, so a budget of 0 still gets one attempt without waiting.
            stop = leftUs <= 0;
        }
        if (result == UT_NET_SOCKET_WOULD_BLOCK)
        {
            if (!stop)
                socket.waitReadable(1);
        }
        else if (result != 0)
        {
            if (savedErrno != 0)
            {
                errno = savedErrno;
                std::perror("UT_NetPacket::read");
            }
            stop = true;
        }
        else if (received == 0)
            stop = true; // the peer closed
        if (stop)
            break;
    }
    return total;
}

int32_t UT_NetPacket::readBuffered(UT_NetSocket& socket, void* destination, uint32_t n,
                                   int32_t* budget, int32_t* status)
{
    // With a capacity of 4096, 100 bytes held and n = 300, the first 100 are copied and a refill
    // is tried. If 1000 bytes come, the next round copies 200 and keeps 800; if only 50 come, they
    // are copied and read waits for the other 150.
    int32_t localStatus;
    int32_t& result = status ? *status : localStatus;
    if (n > theLargestRead)
    {
        result = UT_NET_SOCKET_ERROR;
        return -1;
    }
    if (!myReadStart)
        return read(socket, destination, static_cast<int32_t>(n), budget, &result);

    result = 0;
    char* to = static_cast<char*>(destination);
    const uint32_t capacity = static_cast<uint32_t>(myReadEnd - myReadStart);
    uint32_t done = 0;
    while (done < n)
    {
        const uint32_t held = std::min<uint32_t>(static_cast<uint32_t>(myReadFilled - myReadCursor), n - done);
        std::memcpy(to + done, myReadCursor, held);
        myReadCursor += held;
        done += held;
        const uint32_t rest = n - done;
        if (rest == 0)
            break;
        // A rest that would fill the buffer goes directly to the destination and saves a copy. The
        // held bytes are used up by now, so the order of the stream is kept.
        if (rest >= capacity)
        {
            done += static_cast<uint32_t>(read(socket, to + done, static_cast<int32_t>(rest), budget, &result));
            break;
        }
        // Refill with what is waiting, without waiting for more.
        int32_t received = 0;
        result = socket.read(myReadStart, static_cast<int32_t>(capacity), &received, 0);
        myReadCursor = myReadStart;
        myReadFilled = myReadStart + received;
        if (static_cast<uint32_t>(received) >= rest)
            continue;
        std::memcpy(to + done, myReadCursor, static_cast<size_t>(received));
        myReadCursor += received;
        done += static_cast<uint32_t>(received);
        // read first sets the status to 0, so a would-block from the refill, which is normal
        // there, does not reach the caller.
        done += static_cast<uint32_t>(read(socket, to + done, static_cast<int32_t>(n - done), budget, &result));
        break;
    }
    return static_cast<int32_t>(done);
}

int64_t UT_NetPacket::readGrowing(UT_NetSocket& socket, UT_TextBuffer& text, int64_t offset,
                                  uint32_t n, int32_t* budget, int32_t* status)
{
    // Gives the number of bytes that came, which may be short of n, or -1 when text cannot grow.
    uint64_t done = 0;
    while (done < n)
    {
        const uint32_t piece = utNextPiece(done, n);
        const int64_t at = offset + static_cast<int64_t>(done);
        try
        {
            // One byte beyond the piece leaves room for a terminator.
            text.ensureCapacity(at + piece + 1);
        }
        catch (const std::bad_alloc&)
        {
            return -1;
        }
        char* to = text.lockForWrite(at, piece);
        // A refused size (-1) counts as 0 bytes here, so it ends the loop as a short piece and
        // cannot move the text's length back.
        const int32_t got = std::max(readBuffered(socket, to, piece, budget, status), 0);
        text.releaseLockWithLength(at + got);
        done += static_cast<uint32_t>(got);
        if (static_cast<uint32_t>(got) < piece)
            break;
    }
    return static_cast<int64_t>(done);
}

bool UT_NetPacket::readText(UT_NetSocket& socket, UT_TextBuffer& text, uint32_t n,
                            int32_t* budget, int32_t* status)
{
    // Appends to text. True does not promise n bytes: a closed or timed-out connection also gives
    // true, with the text grown by what came.
    int32_t localStatus;
    int32_t& result = status ? *status : localStatus;
    if (n > theLargestRead)
    {
        result = UT_NET_SOCKET_ERROR;
        return false;
    }
    const int64_t before = text.length();
    if (readGrowing(socket, text, before, n, budget, &result) >= 0)
        return true;
    // Cuts off the pieces appended before memory ran out. Their bytes are already taken from the
    // socket and are not put back.
    text.lockForWrite(before, 0);
    text.releaseLockWithLength(before);
    return false;
}

int32_t UT_NetPacket::readInt32(UT_NetSocket& socket, int32_t* budget, int32_t* status)
{
    // A result of 0 stands for a sent zero as well as for a short read.
    unsigned char field[4];
    if (readBuffered(socket, field, sizeof(field), budget, status) < 4)
        return 0;
    return static_cast<int32_t>(UTreadNetworkOrder32(field));
}

uint32_t UT_NetPacket::readString(UT_NetSocket& socket, UT_TextBuffer& text, int32_t* budget,
                                  int32_t* status)
{
    unsigned char field[4];
    if (readBuffered(socket, field, sizeof(field), budget, status) < 4)
        return 0;
    const uint32_t length = UTreadNetworkOrder32(field);
    if (length == 0)
        return 0;
    // Cleared only once a block is due: a short or zero length field leaves text as it was, while
    // a failing block leaves it empty.
    text.clear();
    if (!readBlockInto(socket, nullptr, &text, length, budget, status))
    {
        text.clear();
        return 0;
    }
    return length;
}

bool UT_NetPacket::readBlock(UT_NetSocket& socket, void* destination, uint32_t length,
                             int32_t* budget, int32_t* status)
{
    // The caller has already read the length field, and destination must have room for length
    // bytes.
    return readBlockInto(socket, static_cast<char*>(destination), nullptr, length, budget, status);
}

bool UT_NetPacket::readData(UT_NetSocket& socket, void* destination, uint32_t length,
                            int32_t* budget)
{
    return readBlock(socket, destination, length, budget, nullptr);
}

bool UT_NetPacket::readDataText(UT_NetSocket& socket, UT_TextBuffer& text, uint32_t length,
                                int32_t* budget, int32_t* status)
{
    text.clear();
    if (readBlockInto(socket, nullptr, &text, length, budget, status))
        return true;
    text.clear();
    return false;
}

bool UT_NetPacket::readBlockInto(UT_NetSocket& socket, char* fixed, UT_TextBuffer* text,
                                 uint32_t length, int32_t* budget, int32_t* status)
{
    // Exactly one of fixed and text is given. A length over the limit is refused before anything
    // is read, so the stream then still stands at the flag byte.
    if (length > myMaxLength)
        return false;
    uint8_t flag = 0;
    if (readBuffered(socket, &flag, 1, budget, status) < 1)
        return false;
    if (flag & theCompressedFlag)
        return readCompressed(socket, fixed, text, length, budget, status);
    // The comparison is made in 64 bits, so the -1 of a refused size cannot equal a length of
    // 0xFFFFFFFF.
    if (!text)
        return readBuffered(socket, fixed, length, budget, status) == int64_t(length);
    if (readGrowing(socket, *text, 0, length, budget, status) != int64_t(length))
        return false;
    // Terminated behind the block; the text ends at its first NUL.
    text->lockForWrite(0, length)[length] = '\0';
    text->releaseLock(true);
    return true;
}

bool UT_NetPacket::readCompressed(UT_NetSocket& socket, char* fixed, UT_TextBuffer* text,
                                  uint32_t length, int32_t* budget, int32_t* status)
{
    unsigned char field[4];
    if (readBuffered(socket, field, sizeof(field), budget, status) < 4)
        return false;
    const uint32_t compressed = UTreadNetworkOrder32(field);
    // Compressed data may not be longer than the block itself, and 10 compressed bytes can stand
    // for at most 10320. The product is taken in 64 bits so that it cannot wrap.
    if (compressed > length || length > uint64_t(compressed) * theInflateRatioLimit)
        return false;

    // The compressed bytes go to the work buffer, or to a block of their own when the
    // destination lies in the work buffer, which may move as it grows.
    const bool intoWork = fixed && myWork && fixed < myWork + myWorkCapacity && fixed + length > myWork;
    // Freed at the end of the method. Later failures therefore only clear arrived or leave
    // inflated false and do not return early.
    char* own = nullptr;
    uint32_t ownCapacity = 0;
    auto reserve = [&](uint32_t n) -> char* {
        if (!intoWork)
            return growWorkBuffer(n) ? myWork : nullptr;
        if (n > ownCapacity)
        {
            char* grown = static_cast<char*>(std::realloc(own, n));
            if (!grown)
                return nullptr;
            own = grown;
            ownCapacity = n;
        }
        return own;
    };
    bool arrived = true;
    for (uint32_t got = 0; got < compressed && arrived;)
    {
        const uint32_t piece = utNextPiece(got, compressed);
        // Fetched again for each piece, because growing may move the block; realloc keeps the
        // bytes already stored.
        char* store = reserve(got + piece);
        arrived = store && readBuffered(socket, store + got, piece, budget, status) == int32_t(piece);
        got += piece;
    }

    bool inflated = false;
    if (arrived)
    {
        // Without compressed bytes nothing was reserved and the store may be null, so zlib gets a
        // valid pointer instead.
        static const Bytef theNoInput = 0;
        const Bytef* source = compressed == 0 ? &theNoInput : reinterpret_cast<const Bytef*>(intoWork ? own : myWork);
        char* to = fixed;
        if (text)
        {
            try
            {
                text->ensureCapacity(int64_t(length) + 1);
                to = text->lockForWrite(0, length);
            }
            catch (const std::bad_alloc&)
            {
                to = nullptr;
            }
        }
        if (to)
        {
            uLongf produced = length;
            // Output is bounded by length, so longer data fails inside zlib; shorter data passes
            // there and is caught by the comparison of produced.
            inflated = uncompress(reinterpret_cast<Bytef*>(to), &produced, source, compressed) == Z_OK &&
                       produced == length;
        }
        if (text && to)
        {
            // On failure the terminator goes to the front, so that half-inflated bytes do not show
            // as text.
            to[inflated ? length : 0] = '\0';
            text->releaseLock(true);
        }
    }
    std::free(own);
    return inflated;
}

// ---------------------------------------------------------------------------------------------
// Writes

bool UT_NetPacket::write(UT_NetSocket& socket, const void* bytes, int32_t n)
{
    // True only when all n bytes were taken by the socket; on false some of them may already be
    // sent.
    const char* from = static_cast<const char*>(bytes);
    int32_t remaining = n;
    int attempts = theWriteAttempts;
    while (remaining > 0 && attempts > 0)
    {
        int32_t written = 0;
        errno = 0;
        const int32_t result = socket.write(from, remaining, &written);
        if (result == UT_NET_SOCKET_WOULD_BLOCK)
        {
            UTsleep(theWritePauseMs);
            continue;
        }
        if (result != 0)
        {
            if (errno != 0)
                std::perror("UT_NetPacket::write");
            break;
        }
        if (written > 0)
        {
            from += written;
            remaining -= written;
            attempts = theWriteAttempts;
            continue;
        }
        // A successful write of zero bytes uses up one attempt: 50 of them without progress, 100
        // ms apart, give up after about five seconds. Any written byte restores all 50.
        UTsleep(theWritePauseMs);
        --attempts;
    }
    return remaining == 0;
}

bool UT_NetPacket::writeBuffered(UT_NetSocket& socket, const void* bytes, int32_t n)
{
    if (n < 0)
        return false;
    const int64_t capacity = myWriteEnd - myWriteStart;
    // Pending bytes go out first so that the order is kept; then a large piece, or any piece when
    // there is no buffer, is written directly.
    if (!myWriteStart || n >= capacity)
        return flush(socket) && write(socket, bytes, n);

    // With a capacity of 8, 6 bytes pending and n = 5, two bytes fill the buffer, all 8 are sent
    // and 3 stay pending. True therefore means accepted, not yet sent.
    const char* from = static_cast<const char*>(bytes);
    int32_t left = n;
    while (left > 0)
    {
        const int32_t take = std::min<int32_t>(left, static_cast<int32_t>(myWriteEnd - myWriteCursor));
        std::memcpy(myWriteCursor, from, static_cast<size_t>(take));
        myWriteCursor += take;
        from += take;
        left -= take;
        // A full buffer is sent at once, so there is room for at least one byte on entry and each
        // round moves forward.
        if (myWriteCursor == myWriteEnd)
        {
            myWriteCursor = myWriteStart;
            if (!write(socket, myWriteStart, static_cast<int32_t>(capacity)))
                return false;
        }
    }
    return true;
}

bool UT_NetPacket::flush(UT_NetSocket& socket)
{
    if (myWriteCursor == myWriteStart)
        return true;
    const int32_t pending = static_cast<int32_t>(myWriteCursor - myWriteStart);
    // Rewound before the write, so the pending bytes are gone even when it fails and a later flush
    // does not send them twice.
    myWriteCursor = myWriteStart;
    return write(socket, myWriteStart, pending);
}

bool UT_NetPacket::writeText(UT_NetSocket& socket, const UT_TextBuffer& text)
{
    // Sends the bare bytes, without length field, flag or terminator, so the reader must know the
    // length by other means.
    if (text.length() > theLargestRead)
        return false;
    return writeBuffered(socket, text.c_str(), static_cast<int32_t>(text.length()));
}

uint32_t UT_NetPacket::writeData(UT_NetSocket& socket, const void* bytes, uint32_t length)
{
    if (length > theLargestRead)
        return 0;
    // The block goes out uncompressed as length, zero flag and bytes, the layout readString takes
    // apart. It may stay in the write buffer until a flush, and a failure can leave part of it
    // sent.
    unsigned char field[4];
    UTwriteNetworkOrder32(length, field);
    const unsigned char flag = 0;
    if (!writeBuffered(socket, field, sizeof(field)) || !writeBuffered(socket, &flag, 1) ||
        !writeBuffered(socket, bytes, static_cast<int32_t>(length)))
        return 0;
    return length + theBlockHeaderSize;
}

// ---------------------------------------------------------------------------------------------
// Work buffer

bool UT_NetPacket::growWorkBuffer(uint32_t n)
{
    if (myWorkCapacity >= n)
        return true;
    const int64_t next = std::min<int64_t>(UTarrayNextCapacity(myWorkCapacity), UINT32_MAX);
    // Takes the usual array growth step, or n when that is larger, so repeated small requests do
    // not reallocate each time. The step is capped because the capacity is a 32-bit value.
    const uint32_t capacity = std::max<uint32_t>(n, static_cast<uint32_t>(next));
    char* grown = static_cast<char*>(std::realloc(myWork, capacity));
    if (!grown)
        return false;
    // Replaced only after success: a failed realloc leaves the old block and its capacity valid.
    // Pointers into the old block are no longer usable after growth.
    myWork = grown;
    myWorkCapacity = capacity;
    return true;
}

void UT_NetPacket::reserveWorkBuffer(uint32_t n, bool exact)
{
    if (myWorkCapacity < n)
    {
        // A failure to grow is not reported; the capacity then simply stays below n.
        growWorkBuffer(n);
        return;
    }
    if (!exact || myWorkCapacity == n)
        return;
    // Freed explicitly, since what realloc does with size 0 depends on the implementation.
    if (n == 0)
    {
        std::free(myWork);
        myWork = nullptr;
        myWorkCapacity = 0;
        return;
    }
    // Shrinking drops the bytes from n on. If it fails, the larger block and its capacity stay in
    // use.
    if (char* shrunk = static_cast<char*>(std::realloc(myWork, n)))
    {
        myWork = shrunk;
        myWorkCapacity = n;
    }
}
