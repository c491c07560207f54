#include "UT_IZStream.h"

#include "UT_IStreamBuf.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace
{
/// The source that inflates a zlib stream read from another source. Direct reads inflate
/// straight into the caller's memory; the window is the output store.
class ut_ZLibStreamBuf : public UT_IStreamBuf
{
public:
    /// Takes a reference to source; the compressed data starts at its current position.
    ut_ZLibStreamBuf(UT_IStreamBuf* source, bool buffered);
    ~ut_ZLibStreamBuf() override;

    int64_t readDirect(void* out, int64_t n) override;
    int peek() override;
    int64_t tell() override { return myPosition; }
    /// Forward by inflating, backward by rewind; whence 2 fails.
    bool seek(int64_t pos, int whence) override;
    bool atEnd() override { return myEndFlag; }
    int64_t bytesUsed(bool inclusive) const override { return usedBytes(inclusive, sizeof(*this)); }

    /// Prepares the inflater for the data at the source's position; false when it could not.
    virtual bool initStream();
    /// Starts over: the source back at the start of the compressed data, nothing delivered.
    virtual bool rewind();

protected:
    void fillBuffer(int64_t& start, const char*& begin, const char*& end,
                    bool requestEnd) override;

    /// Moves the source to offset and resets the inflater and the position.
    bool restart(int64_t offset);
    /// Moves the source's read position to the absolute offset (UT_IStreamBuf::moveTo) and
    /// forgets an error the source recorded.
    bool moveSource(int64_t offset);

    static constexpr int64_t theStoreSize = 65536;

    UT_IStreamBuf* mySource;
    z_stream myInflater;
    /// The source position where this source was made.
    int64_t myCompressedStart;
    /// Inflated bytes delivered so far.
    int64_t myPosition = 0;
    /// The byte peek answered and no read has taken yet, or -1.
    int64_t myPushback = -1;
    /// Bytes the last refill of the input store brought.
    int64_t myLastInput = 0;
    bool myEndFlag = false;
    /// The inflater was prepared (initStream succeeded).
    bool myReady = false;
    /// The inflater met the end of the compressed stream: nothing more is asked of the source.
    bool myStreamEnded = false;
    /// An inflate error not recorded yet: the bytes inflated before it are handed out first.
    /// Z_ERRNO: the source failed.
    int myPendingError = Z_OK;
    unsigned char myInput[theStoreSize];
    char myOutput[theStoreSize];

private:
    /// Inflates up to n bytes into out and answers how many came; stops at the end of the
    /// stream, when the source gives nothing more, and at an error, which it keeps pending.
    int64_t inflateInto(char* out, int64_t n);
    /// Hands out up to n bytes, the pushback byte first: what readDirect and fillBuffer share.
    int64_t deliver(char* out, int64_t n);
    /// Records the pending inflate error (or the header's failure) as the source's error; when
    /// the input stopped because the source under it failed (Z_ERRNO), that source's error.
    void recordPendingError();
};

/// The zlib source behind a gzip header.
class ut_GZipStreamBuf : public ut_ZLibStreamBuf
{
public:
    using ut_ZLibStreamBuf::ut_ZLibStreamBuf;

    /// Reads the gzip header, then prepares a raw inflater for the deflate data behind it.
    bool initStream() override;
    /// Starts over at the deflate data behind the header.
    bool rewind() override;

private:
    /// Reads and drops n bytes, in pieces of up to 256; false when fewer came.
    bool skipBytes(int64_t n);
    /// Reads up to and including a NUL; false when the input ends first.
    bool skipText();

    /// The source position just after the header.
    int64_t myDataStart = 0;
};

// --- zlib ----------------------------------------------------------------------------------------

ut_ZLibStreamBuf::ut_ZLibStreamBuf(UT_IStreamBuf* source, bool buffered)
    : UT_IStreamBuf(buffered), mySource(source), myCompressedStart(source->position())
{
    std::memset(&myInflater, 0, sizeof(myInflater));
    mySource->bumpRef();
}

ut_ZLibStreamBuf::~ut_ZLibStreamBuf()
{
    if (myReady)
        inflateEnd(&myInflater);
    mySource->unbumpRef();
}

bool ut_ZLibStreamBuf::initStream()
{
    myReady = inflateInit(&myInflater) == Z_OK;
    return myReady;
}

int64_t ut_ZLibStreamBuf::inflateInto(char* out, int64_t n)
{
    // zlib counts output space in 32 bits: large requests go in pieces.
    constexpr int64_t thePiece = int64_t(1) << 30;
    int64_t done = 0;
    while (done < n && !myStreamEnded && myPendingError == Z_OK)
    {
        const uInt room = static_cast<uInt>(std::min(n - done, thePiece));
        myInflater.next_out = reinterpret_cast<Bytef*>(out + done);
        myInflater.avail_out = room;
        bool stop = false;
        while (myInflater.avail_out > 0)
        {
            bool drained = false;
            if (myInflater.avail_in == 0)
            {
                myLastInput = mySource->isFailed() ? 0 : mySource->read(myInput, theStoreSize);
                if (myLastInput > 0)
                {
                    myInflater.next_in = myInput;
                    myInflater.avail_in = static_cast<uInt>(myLastInput);
                }
                else
                {
                    // No more input, but zlib may still hold bits it took in when the output
                    // space ran out last time: they are inflated before the read stops.
                    myLastInput = 0;
                    drained = true;
                }
            }
            const uInt space = myInflater.avail_out;
            const int result = inflate(&myInflater, Z_NO_FLUSH);
            if (result == Z_STREAM_END)
            {
                myStreamEnded = true;
                break;
            }
            if (drained && (result == Z_BUF_ERROR || (result == Z_OK && myInflater.avail_out == space)))
            {
                // Input that stops because the source failed is damage, not a stream cut
                // short: the source's error follows the bytes inflated before it.
                if (mySource->isFailed() && !mySource->failedAtEnd())
                    myPendingError = Z_ERRNO;
                stop = true;
                break;
            }
            if (result != Z_OK)
            {
                myPendingError = result;
                stop = true;
                break;
            }
        }
        done += room - myInflater.avail_out;
        if (stop)
            break;
    }
    return done;
}

int64_t ut_ZLibStreamBuf::deliver(char* out, int64_t n)
{
    if (n <= 0)
        return 0;
    int64_t got = 0;
    if (myPushback >= 0)
    {
        *out = static_cast<char>(myPushback);
        myPushback = -1;
        got = 1;
    }
    if (got < n && myReady && myPendingError == Z_OK)
        got += inflateInto(out + got, n - got);
    if (got < n)
        myEndFlag = true;
    myPosition += got;
    return got;
}

void ut_ZLibStreamBuf::recordPendingError()
{
    // A header that did not read, and input that stopped because the source failed: the
    // source's error when it still holds one.
    if (!myReady || myPendingError == Z_ERRNO)
    {
        if (!takeOverErrorOf(*mySource))
            setErrorText(zError(myReady ? Z_ERRNO : Z_STREAM_ERROR));
    }
    else if (myPendingError != Z_OK)
        setErrorText(zError(myPendingError));
}

int64_t ut_ZLibStreamBuf::readDirect(void* out, int64_t n)
{
    const int64_t got = deliver(static_cast<char*>(out), n);
    // The bytes inflated before an error are in the caller's memory already: the error counts
    // from this read on, whatever its size.
    if (got < n)
        recordPendingError();
    return got;
}

void ut_ZLibStreamBuf::fillBuffer(int64_t& start, const char*& begin, const char*& end,
                                  bool requestEnd)
{
    const int64_t got = deliver(myOutput, theStoreSize);
    // The stream layer hands out nothing more from a source with an error, so an error met
    // behind the bytes of this window waits for the refill that finds them all read.
    if (got == 0)
        recordPendingError();
    if (got != 0 || !requestEnd)
        myEndFlag = false;
    start = myPosition - got;
    begin = myOutput;
    end = myOutput + got;
}

int ut_ZLibStreamBuf::peek()
{
    if (myPushback >= 0)
        return static_cast<int>(myPushback);
    unsigned char byte;
    if (readDirect(&byte, 1) != 1)
        return -1;
    --myPosition;
    myPushback = byte;
    return byte;
}

bool ut_ZLibStreamBuf::seek(int64_t pos, int whence)
{
    int64_t target;
    if (whence == 0)
        target = pos;
    else if (whence != 1 || __builtin_add_overflow(myPosition, pos, &target))
        return false;
    if (target < myPosition && !rewind())
        return false;
    char scratch[1024];
    while (myPosition < target)
    {
        const int64_t want = std::min<int64_t>(sizeof(scratch), target - myPosition);
        if (readDirect(scratch, want) != want)
            return false;
    }
    myEndFlag = myPosition != target;
    return myPosition == target;
}

bool ut_ZLibStreamBuf::moveSource(int64_t offset)
{
    if (!mySource->moveTo(offset))
        return false;
    // A file source records an error when a read meets its end, which every pass to the end
    // of the compressed data does; moved back, it can be read again.
    mySource->clearError();
    return true;
}

bool ut_ZLibStreamBuf::restart(int64_t offset)
{
    if (!moveSource(offset) || inflateReset(&myInflater) != Z_OK)
        return false;
    myInflater.next_in = nullptr;
    myInflater.avail_in = 0;
    myLastInput = 0;
    myPosition = 0;
    myPushback = -1;
    myEndFlag = false;
    myStreamEnded = false;
    myPendingError = Z_OK;
    return true;
}

bool ut_ZLibStreamBuf::rewind()
{
    return restart(myCompressedStart);
}

// --- gzip ----------------------------------------------------------------------------------------

bool ut_GZipStreamBuf::skipBytes(int64_t n)
{
    char scratch[256];
    while (n > 0)
    {
        const int64_t piece = std::min<int64_t>(n, sizeof(scratch));
        if (mySource->read(scratch, piece) != piece)
            return false;
        n -= piece;
    }
    return true;
}

bool ut_GZipStreamBuf::skipText()
{
    char byte;
    do
    {
        if (mySource->read(&byte, 1) != 1)
            return false;
    } while (byte != '\0');
    return true;
}

bool ut_GZipStreamBuf::initStream()
{
    // ID1 ID2 CM FLG, then MTIME (4), XFL and OS.
    unsigned char head[4];
    if (mySource->read(head, 4) != 4 || head[0] != 0x1F || head[1] != 0x8B || head[2] != 8 ||
        head[3] >= 32 || !skipBytes(6))
        return false;
    const unsigned flags = head[3];
    if (flags & 4) // FEXTRA: a little-endian length and that many bytes
    {
        unsigned char length[2];
        if (mySource->read(length, 2) != 2 || !skipBytes(length[0] | (length[1] << 8)))
            return false;
    }
    if ((flags & 8) && !skipText()) // FNAME
        return false;
    if ((flags & 16) && !skipText()) // FCOMMENT
        return false;
    if ((flags & 2) && !skipBytes(2)) // FHCRC, not verified
        return false;
    myDataStart = mySource->position();
    myReady = inflateInit2(&myInflater, -MAX_WBITS) == Z_OK;
    return myReady;
}

bool ut_GZipStreamBuf::rewind()
{
    return restart(myDataStart);
}
} // namespace

UT_IStreamBuf* UT_IStreamBuf::zlibBuffer(UT_IStreamBuf* source, bool buffered)
{
    auto* zlib = new ut_ZLibStreamBuf(source, buffered);
    zlib->initStream();
    return zlib;
}

UT_IStreamBuf* UT_IStreamBuf::gzipBuffer(UT_IStreamBuf* source, bool buffered)
{
    auto* gzip = new ut_GZipStreamBuf(source, buffered);
    gzip->initStream();
    return gzip;
}

UT_IZStream::UT_IZStream(UT_IStream& stream)
    : UT_IStream(UT_IStreamBuf::zlibBuffer(stream.streamBuffer(), true), stream.isBinary())
{
}

UT_IGZStream::UT_IGZStream(UT_IStream& stream)
    : UT_IStream(UT_IStreamBuf::gzipBuffer(stream.streamBuffer(), true), stream.isBinary())
{
}
