/*
 * Makes the basic byte sources and reads, seeks and reports the state of what lies under them. A
 * source's fillBuffer supplies the windows that the base class hands to readers, while readDirect
 * bypasses the window; both move the same underlying position. That position therefore stands at
 * the end of the window, ahead of the reader's cursor, and tell, peek and relative seeks count
 * from there. A seek on the source itself expects the window to be dropped first. The range source
 * owns no bytes: it lends out slices of another source's window and moves that source's position.
 */
#include "UT_IStreamBufKinds.h"

#include "UT_FileUtil.h"
#include "UT_Options.h"
#include "UT_PathUtil.h"
#include "UT_TextBuffer.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <istream>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Read once, when stdinBuffer makes the shared source; a later change has no effect on it.
std::atomic<bool> theStdinLineMode{false};

// Maps every value but 0 and 1 to SEEK_END, so callers check the range of whence first.
int utSeekOrigin(int whence)
{
    return whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : SEEK_END;
}

/// The next byte of a FILE without consuming it, -1 at its end or without a file.
int utPeekFile(FILE* file)
{
    if (!file)
        return -1;
    const int c = UTfgetcThroughSignals(file);
    if (c == EOF)
        return -1;
    // One byte of push-back is guaranteed after a read. At the end nothing is pushed back, and the
    // end indicator that atEnd looks at stays set.
    std::ungetc(c, file);
    return c;
}

/// The 64-bit seek of the FILE kinds: a file at its end without an error is cleared first.
bool utSeekFile(FILE* file, int64_t pos, int whence)
{
    // clearerr wipes both indicators, so a standing read error is kept by not calling it. The end
    // indicator goes even when the seek then fails.
    if (std::feof(file) && !std::ferror(file))
        std::clearerr(file);
    // The range test runs before utSeekOrigin, which would take a whence of 7 for SEEK_END.
    return whence >= 0 && whence <= 2 && fseeko(file, pos, utSeekOrigin(whence)) >= 0;
}
} // namespace

// --- Factories -----------------------------------------------------------------------------------

UT_IStreamBuf* UT_IStreamBuf::nullBuffer()
{
    return new ut_NullStreamBuf;
}

UT_IStreamBuf* UT_IStreamBuf::memoryBuffer(const void* data, int64_t length)
{
    return new ut_MemoryStreamBuf(data, length);
}

UT_IStreamBuf* UT_IStreamBuf::rangeBuffer(UT_IStreamBuf* source, int64_t offset, int64_t length)
{
    return new ut_RangeStreamBuf(source, offset, length);
}

UT_IStreamBuf* UT_IStreamBuf::fileBuffer(const char* name, const UT_Options* options,
                                         bool buffered)
{
    return new ut_FilePtrStreamBuf(name, options, buffered);
}

UT_IStreamBuf* UT_IStreamBuf::fileBuffer(FILE* file, bool buffered)
{
    // Tested before the terminal check, so that standard input has one source and one window here,
    // even on a terminal. The buffered argument plays no part then: the shared source is buffered.
    if (file == stdin)
        return stdinBuffer();
    if (file && isatty(fileno(file)))
        return new ut_LineStreamBuf(file, buffered);
    // A null file also ends up here, and the constructor records the error.
    return new ut_FileStreamBuf(file, buffered, nullptr);
}

UT_IStreamBuf* UT_IStreamBuf::stdStreamBuffer(std::istream& is, bool buffered)
{
    if (&is == &std::cin)
        return stdinBuffer();
    return new ut_StreamStreamBuf(is, buffered);
}

UT_IStreamBuf* UT_IStreamBuf::stdinBuffer()
{
    // The process holds the first reference for good.
    static UT_IStreamBuf* const shared = []() -> UT_IStreamBuf*
    {
        const int fd = fileno(stdin);
        // The negative descriptor is tested before isatty is asked about it. Relaxed order is
        // enough because the flag guards no other data.
        if (theStdinLineMode.load(std::memory_order_relaxed) || fd < 0 || isatty(fd))
            return new ut_LineStreamBuf(stdin, true);
        return new ut_FileStreamBuf(stdin, true, nullptr);
    }();
    // The count starts at 1 for the process, so the first caller leaves it at 2, and balanced
    // unbumpRef calls cannot bring it to 0.
    shared->bumpRef();
    return shared;
}

void UT_IStreamBuf::setStdinLineMode(bool lineMode)
{
    theStdinLineMode.store(lineMode, std::memory_order_relaxed);
}

// --- Null ----------------------------------------------------------------------------------------

void ut_NullStreamBuf::fillBuffer(int64_t& start, const char*& begin, const char*& end, bool)
{
    start = -1;
    begin = end = nullptr;
}

// --- Memory --------------------------------------------------------------------------------------

ut_MemoryStreamBuf::ut_MemoryStreamBuf(const void* data, int64_t size)
    : UT_IStreamBuf(true), myData(data ? static_cast<const char*>(data) : ""),
      mySize(data ? std::max<int64_t>(size, 0) : 0)
{
    // The whole block is the first window.
    refillBuffer(false);
}

// Reads from myPosition, which a refill has moved to the end of the block; bytes still in the
// window are not seen here. With 10 bytes and myPosition at 4, a request for 8 copies 6 and leaves
// the end flag alone; the next request finds nothing and sets it.
int64_t ut_MemoryStreamBuf::readDirect(void* out, int64_t n)
{
    if (n <= 0)
        return 0;
    if (myPosition >= mySize)
    {
        myEndFlag = true;
        return 0;
    }
    if (n == 1)
    {
        *static_cast<char*>(out) = myData[myPosition++];
        return 1;
    }
    const int64_t take = std::min(n, mySize - myPosition);
    std::memcpy(out, myData + myPosition, static_cast<size_t>(take));
    myPosition += take;
    return take;
}

int ut_MemoryStreamBuf::peek()
{
    // Looks behind the window, not at its cursor: while the window covers the rest of the block
    // the answer is -1, even with unread bytes in it.
    return myPosition < mySize ? static_cast<unsigned char>(myData[myPosition]) : -1;
}

// Lends the caller's block itself, without a copy, from myPosition to its end. With 10 bytes and
// myPosition at 4 the window starts at 4 and holds 6 bytes; a further refill gives an empty window
// that starts at 10.
void ut_MemoryStreamBuf::fillBuffer(int64_t& start, const char*& begin, const char*& end,
                                    bool requestEnd)
{
    if (requestEnd && myPosition >= mySize)
        myEndFlag = true;
    start = myPosition;
    begin = myData + myPosition;
    end = myData + mySize;
    myPosition = mySize;
}

bool ut_MemoryStreamBuf::seek(int64_t pos, int whence)
{
    int64_t target = -1;
    if (whence == 0)
        target = pos;
    else if (whence == 1)
        target = myPosition + pos;
    else if (whence == 2)
        target = mySize + pos;
    // The offset just past the last byte is a valid target. In a block of 10, (-3, 2) goes to 7,
    // while (1, 2) gives 11 and fails, leaving myPosition where it was.
    if (whence < 0 || whence > 2 || target < 0 || target > mySize)
    {
        setErrorText(nullptr);
        myEndFlag = true;
        return false;
    }
    myPosition = target;
    myEndFlag = false;
    return true;
}

// --- Range ---------------------------------------------------------------------------------------

ut_RangeStreamBuf::ut_RangeStreamBuf(UT_IStreamBuf* source, int64_t offset, int64_t length)
    : UT_IStreamBuf(true), mySource(source), myRangeStart(offset),
      myRangeEnd(offset + std::max<int64_t>(length, 0)), myRemaining(std::max<int64_t>(length, 0))
{
    // Held until the destructor, because the windows of the range point into the source's memory.
    mySource->bumpRef();
    if (moveSource(offset, offset, false))
        return;
    // A start the source could not reach because it failed (an inflating source that meets
    // damage before it): the range fails with the source's error.
    myRemaining = 0;
    // A start that is refused without a recorded error gives an empty range that has not failed.
    if (mySource->isFailed())
        recordErrorOf(*mySource);
}

ut_RangeStreamBuf::~ut_RangeStreamBuf()
{
    mySource->unbumpRef();
}

// target is the absolute offset in the source, used to look into its window; pos is what seek gets
// if the window does not hold it, counted from the source's own position when relative is set.
// Callers work out both beforehand, since dropping the window loses the unread count.
bool ut_RangeStreamBuf::moveSource(int64_t target, int64_t pos, bool relative)
{
    if (mySource->windowHolds(target))
    {
        mySource->setCursor(mySource->windowBegin() + (target - mySource->windowStart()));
        return true;
    }
    mySource->dropWindow();
    return mySource->seek(pos, relative ? 1 : 0);
}

// Passes on a slice of the source's window without copying it. The slice is valid as long as the
// source keeps that window, so refilling or moving the source behind the range's back spoils it.
void ut_RangeStreamBuf::fillBuffer(int64_t& start, const char*& begin, const char*& end,
                                   bool requestEnd)
{
    start = -1;
    begin = end = nullptr;
    if (myRemaining <= 0)
    {
        myEndFlag |= requestEnd;
        return;
    }
    // Refills an empty source window and no other, because unread bytes there come first in the
    // range.
    if (mySource->windowBytes() == 0 && mySource->isBuffered() && !mySource->isFailed())
        mySource->refillBuffer(false);
    if (mySource->isFailed())
        recordErrorOf(*mySource);
    // With 50 unread bytes in the source and 20 left in the range, the slice is 20 bytes; the
    // other 30 stay unread in the source's window.
    const int64_t take = std::min(mySource->windowBytes(), myRemaining);
    if (take > 0)
    {
        begin = mySource->windowCur();
        end = begin + take;
        mySource->advance(take);
    }
    myRemaining -= take;
    if (requestEnd && take == 0)
        myEndFlag = true;
    // The source has already been advanced over the slice, so its length is taken off again. For a
    // range from offset 100 and a first slice of 20, tell answers 20 and the window starts at 0.
    start = tell() - take;
}

int64_t ut_RangeStreamBuf::readDirect(void* out, int64_t n)
{
    if (n <= 0)
        return 0;
    // With 30 bytes left, a request for 100 asks the source for 30 and then sets the end flag, as
    // 30 is short of 100. A request for exactly 30 does not set it.
    const int64_t want = std::min(n, myRemaining);
    const int64_t got = want > 0 ? mySource->read(out, want) : 0;
    myRemaining -= got;
    // Short: the range or its source has ended, or the source failed, and then so does the
    // range, as the refills do. At its end the range asks nothing of the source, and fails for
    // nothing behind it.
    if (got < n)
        myEndFlag = true;
    if (want > 0 && mySource->isFailed())
        recordErrorOf(*mySource);
    return got;
}

int ut_RangeStreamBuf::peek()
{
    if (myRemaining <= 0)
        return -1;
    // The source's own peek looks past its window, so the window's next byte has to be tried
    // first.
    if (mySource->windowBytes() > 0)
        return static_cast<unsigned char>(*mySource->windowCur());
    return mySource->peek();
}

int64_t ut_RangeStreamBuf::tell()
{
    // Counts from the start of the range. Since refills advance the source over the whole slice,
    // this is the end of the range's window, not the reader's place in it.
    return mySource->position() - myRangeStart;
}

bool ut_RangeStreamBuf::seek(int64_t pos, int whence)
{
    // A seek starts reading over, as the stream's own does: the source's error goes with the
    // range's (an inflating source that meets its damage again records it again).
    mySource->clearError();
    bool moved;
    if (whence == 0 || whence == 2)
    {
        // Whence 2 counts from the end of the range, not of the source: for the range 100 to 150,
        // a pos of -10 leads to offset 140.
        const int64_t target = (whence == 0 ? myRangeStart : myRangeEnd) + pos;
        moved = moveSource(target, target, false);
    }
    else if (whence == 1)
    {
        // The source stands at the end of its window: a relative seek counts from there.
        const int64_t target = mySource->position() + pos;
        // The unread bytes are taken off because the source's seek starts from its window's end.
        // If the window ends at 200 with 30 unread, the position is 170; a pos of 50 aims at 220,
        // which is 20 from 200.
        moved = moveSource(target, pos - mySource->windowBytes(), true);
    }
    else
        moved = false;
    if (!moved)
    {
        // A source that failed on the way (an inflating one seeks by reading) says why.
        if (mySource->isFailed())
            recordErrorOf(*mySource);
        else
            setErrorText(nullptr);
        return false;
    }
    const int64_t p = mySource->position();
    // Landing before the range is an error, and the source stays where it went. Emptying the range
    // keeps later reads from handing out bytes in front of it.
    if (p < myRangeStart)
    {
        setErrorText(nullptr);
        myRemaining = 0;
        myEndFlag = true;
        return false;
    }
    // Landing past the end succeeds with nothing left to read. For the range 100 to 150, offset
    // 150 leaves the end flag clear and 151 sets it.
    myRemaining = p < myRangeEnd ? myRangeEnd - p : 0;
    myEndFlag = p > myRangeEnd;
    return true;
}

int64_t ut_RangeStreamBuf::remainingSize()
{
    const int64_t held = mySource->remainingSize();
    if (held < 0)
        return myRemaining;
    // The source's answer leaves out its window, so those bytes are added: 100 beyond the window
    // and 20 in it limit a range with 500 left to 120. When the source cannot tell, the range's
    // own length serves as the upper limit.
    return std::min(myRemaining, held + mySource->windowBytes());
}

// --- Open FILE -----------------------------------------------------------------------------------

ut_FileStreamBuf::ut_FileStreamBuf(FILE* file, bool buffered, const UT_Options* options)
    : UT_IStreamBuf(buffered), myFile(file), myStore(myInlineStore)
{
    // errno still comes from the failed open when ut_FilePtrStreamBuf passes in the result of
    // openFile.
    if (!myFile)
        setErrorText(nullptr);
    int64_t size;
    if (options && options->fetchInt64("stream_buffer_size", size) && size > 0)
    {
        // Smaller sizes stay in the inline store and merely limit how much of it a refill uses.
        if (size > theInlineSize)
        {
            myHeapStore.reset(new char[static_cast<size_t>(size)]);
            myStore = myHeapStore.get();
        }
        myBufferSize = size;
    }
}

void ut_FileStreamBuf::fillBuffer(int64_t& start, const char*& begin, const char*& end,
                                  bool requestEnd)
{
    start = -1;
    begin = end = myStore;
    if (!myFile)
        return;
    // An empty read with requestEnd is the one case that keeps the end indicator, and so lets
    // atEnd answer true after a refill.
    const size_t count = UTfreadThroughSignals(myStore, static_cast<size_t>(myBufferSize), myFile);
    // Clearing the indicators lets a later read see data that arrives meanwhile.
    if (count > 0 || !requestEnd)
        std::clearerr(myFile);
    // The FILE now stands behind the bytes read, so the count is taken off. A pipe has no offset:
    // its bytes come with a start of -1.
    const int64_t at = ftello(myFile);
    start = at >= 0 ? at - static_cast<int64_t>(count) : -1;
    end = myStore + count;
}

int64_t ut_FileStreamBuf::readDirect(void* out, int64_t n)
{
    if (!myFile || n <= 0)
        return 0;
    const size_t count = UTfreadThroughSignals(out, static_cast<size_t>(n), myFile);
    // A short read is a success here. With 100 bytes left, a request for 150 returns 100 and
    // records nothing; the next one returns 0 and records the end of the input.
    if (count > 0)
        return static_cast<int64_t>(count);
    // At the end of the file the error only says that the input ran out.
    if (std::ferror(myFile))
        setErrorText(nullptr);
    else
        setEndOfInputError();
    return 0;
}

int ut_FileStreamBuf::peek()
{
    return utPeekFile(myFile);
}

int64_t ut_FileStreamBuf::tell()
{
    return myFile ? ftello(myFile) : -1;
}

bool ut_FileStreamBuf::seek(int64_t pos, int whence)
{
    if (!myFile)
        return false;
    if (utSeekFile(myFile, pos, whence))
        return true;
    setErrorText(nullptr);
    return false;
}

bool ut_FileStreamBuf::atEnd()
{
    // The indicator is set by a read that runs into the end, so a file read exactly to its last
    // byte is not yet at its end.
    return !myFile || std::feof(myFile);
}

int64_t ut_FileStreamBuf::remainingSize()
{
    if (!myFile)
        return 0;
    struct stat st;
    const int fd = fileno(myFile);
    // Pipes and terminals have no size to compare with, hence -1 for anything but a regular file.
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    const int64_t at = ftello(myFile);
    // The FILE stands at the end of the window, so the window's bytes are not counted. A position
    // beyond the file's size gives 0.
    return at < 0 ? -1 : std::max<int64_t>(0, st.st_size - at);
}

int64_t ut_FileStreamBuf::bytesUsed(bool inclusive) const
{
    // The inline store is part of the object's size; a heap store is added when there is one.
    return usedBytes(inclusive, sizeof(*this)) + (myHeapStore ? myBufferSize : 0);
}

// --- File by name --------------------------------------------------------------------------------

const char* ut_FilePtrStreamBuf::openMode(const UT_Options* options)
{
    // Text mode wins over cache_mode: with both options set, no access hint is given.
    bool ascii = false;
    if (options && options->fetchBool("ascii", ascii) && ascii)
        return "rt";
    UT_StringHolder mode;
    if (options && options->fetchString("cache_mode", mode))
    {
        if (mode == "random")
            return "rbR";
        if (mode == "sequential")
            return "rbS";
    }
    return "rb";
}

FILE* ut_FilePtrStreamBuf::openFile(const char* name, const UT_Options* options)
{
    // The mode string also carries the hint: mode[2] is R or S, or the terminator for "rb" and
    // "rt", which skips the advice below.
    const char* mode = openMode(options);
    // glibc has no R and S letters: the same hints go to the kernel.
    FILE* file = UTfopen(name, mode[1] == 't' ? "r" : "rb");
    if (file && mode[2])
    {
        const int saved = errno;
        // Offset 0 with length 0 covers the whole file. It is only advice, so the result is
        // ignored and errno is put back.
        posix_fadvise(fileno(file), 0, 0,
                      mode[2] == 'R' ? POSIX_FADV_RANDOM : POSIX_FADV_SEQUENTIAL);
        errno = saved;
    }
    return file;
}

ut_FilePtrStreamBuf::ut_FilePtrStreamBuf(const char* name, const UT_Options* options,
                                         bool buffered)
    : ut_FileStreamBuf(openFile(name, options), buffered, options), myName(name)
{
    // Runs after the base constructor has recorded the errno of a failed open, so work on the path
    // cannot disturb it.
    UTmakeAbsolutePath(myName);
    int64_t size;
    // setvbuf has to come before the first read of the FILE, which is why the option is handled in
    // the constructor.
    if (!myFile || !options || !options->fetchInt64("buffer_size", size))
        return;
    if (size <= 0)
    {
        std::setvbuf(myFile, nullptr, _IONBF, 0);
        return;
    }
    myVBuffer = static_cast<char*>(std::malloc(static_cast<size_t>(size)));
    if (myVBuffer && std::setvbuf(myFile, myVBuffer, _IOFBF, static_cast<size_t>(size)) == 0)
    {
        myVBufferSize = size;
        return;
    }
    // If the allocation or setvbuf fails, the file keeps the runtime library's buffering. The
    // pointer is cleared so that the destructor does not free it again.
    std::free(myVBuffer);
    myVBuffer = nullptr;
}

ut_FilePtrStreamBuf::~ut_FilePtrStreamBuf()
{
    // Closed before the buffer is freed, since the FILE uses that memory until fclose returns.
    // After close() the pointer is null and nothing is closed twice.
    if (myFile)
        std::fclose(myFile);
    std::free(myVBuffer);
}

bool ut_FilePtrStreamBuf::close()
{
    if (!myFile)
        return true;
    const int result = std::fclose(myFile);
    // Cleared whatever the result: a FILE may not be used after fclose, even one that reported an
    // error.
    myFile = nullptr;
    if (result == 0)
        return true;
    setErrorText(nullptr);
    return false;
}

bool ut_FilePtrStreamBuf::sourceName(UT_TextBuffer& target)
{
    target.clear();
    target.append(myName.c_str(), myName.length());
    return true;
}

int ut_FilePtrStreamBuf::osFileNumber()
{
    return myFile ? fileno(myFile) : -1;
}

int64_t ut_FilePtrStreamBuf::bytesUsed(bool inclusive) const
{
    // Asks the base for its share without the object, because sizeof(*this) already includes the
    // base part.
    return ut_FileStreamBuf::bytesUsed(false) + (inclusive ? int64_t(sizeof(*this)) : 0) +
           myName.length() + 1 + myVBufferSize;
}

// --- Lines ---------------------------------------------------------------------------------------

ut_LineStreamBuf::ut_LineStreamBuf(FILE* file, bool buffered)
    : UT_IStreamBuf(buffered), myFile(file)
{
}

void ut_LineStreamBuf::fillBuffer(int64_t& start, const char*& begin, const char*& end,
                                  bool requestEnd)
{
    start = -1;
    begin = end = myStore;
    if (!myFile)
        return;
    // Taken before the first byte is read, so it needs no correction by the count; a terminal has
    // no offset and gives -1.
    start = ftello(myFile);
    int64_t stored = 0;
    // Stops after a newline, which is kept in the window, or when the store is full; a longer line
    // arrives in several windows.
    while (stored < theStoreSize)
    {
        const int c = UTfgetcThroughSignals(myFile);
        if (c == EOF)
        {
            // Bytes read before an error or the end still go out as a window. The end indicator
            // stays when requestEnd is set and nothing came; after an unfinished last line it is
            // cleared, so the next refill tries again.
            if (std::ferror(myFile))
                setErrorText(nullptr);
            else if (stored > 0 || !requestEnd)
                std::clearerr(myFile);
            break;
        }
        myStore[stored++] = static_cast<char>(c);
        if (c == '\n')
            break;
    }
    end = myStore + stored;
}

int64_t ut_LineStreamBuf::readDirect(void* out, int64_t n)
{
    if (!myFile || n <= 0)
        return 0;
    const size_t count = UTfreadThroughSignals(out, static_cast<size_t>(n), myFile);
    // Unlike the file source, any short read records an error here, and the bytes that did come
    // are still returned.
    if (static_cast<int64_t>(count) == n)
        return n;
    // At the end of the file the error only says that the input ran out.
    if (std::ferror(myFile))
        setErrorText(nullptr);
    else
        setEndOfInputError();
    return static_cast<int64_t>(count);
}

int ut_LineStreamBuf::peek()
{
    return utPeekFile(myFile);
}

int64_t ut_LineStreamBuf::tell()
{
    return myFile ? ftello(myFile) : -1;
}

bool ut_LineStreamBuf::seek(int64_t pos, int whence)
{
    if (myFile && utSeekFile(myFile, pos, whence))
        return true;
    setErrorText(nullptr);
    return false;
}

bool ut_LineStreamBuf::atEnd()
{
    return !myFile || std::feof(myFile);
}

// --- Standard streams ----------------------------------------------------------------------------

ut_StreamStreamBuf::ut_StreamStreamBuf(std::istream& is, bool buffered)
    : UT_IStreamBuf(buffered), myStream(is)
{
}

ut_StreamStreamBuf::~ut_StreamStreamBuf()
{
    // The window came out of the stream's own buffer: what is left unread goes back there.
    std::streambuf* buffer = myStream.rdbuf();
    const int64_t unread = windowBytes();
    if (!buffer || unread <= 0)
        return;
    int64_t back = 0;
    // Steps back inside the stream's buffer until it reaches the front of what that buffer holds;
    // the rest goes by a relative seek. With 10 bytes unread and 4 stepped back, the seek is by
    // -6.
    while (back < unread && buffer->sungetc() != std::char_traits<char>::eof())
        ++back;
    if (back < unread)
        buffer->pubseekoff(back - unread, std::ios::cur, std::ios::in);
    // Unread bytes lie ahead again, so the end flag no longer holds; the other flags stay.
    myStream.clear(myStream.rdstate() & ~std::ios::eofbit);
}

bool ut_StreamStreamBuf::checkFailed()
{
    // A read that runs into the end sets the fail and end flags together, which counts as the end
    // of the input. The fail flag without the end flag, or the bad flag, is an error.
    if (!myStream.bad() && !(myStream.fail() && !myStream.eof()))
        return false;
    setErrorText(nullptr);
    return true;
}

void ut_StreamStreamBuf::fillBuffer(int64_t& start, const char*& begin, const char*& end,
                                    bool requestEnd)
{
    start = -1;
    begin = end = myStore;
    if (checkFailed())
        return;
    // What can be set at this point belongs to the end of the input; clearing it lets a stream
    // that has grown be read on.
    myStream.clear();
    std::streambuf* buffer = myStream.rdbuf();
    std::streamsize got = 0;
    if (buffer)
    {
        std::streamsize ready = buffer->in_avail();
        // An in_avail of 0 means unknown: sgetc makes the buffer fetch data without consuming it,
        // and may wait for it. At least 1 is assumed afterwards, since a byte was just seen. A
        // negative answer means no input and skips the read.
        if (ready == 0 && buffer->sgetc() != std::char_traits<char>::eof())
            ready = std::max<std::streamsize>(buffer->in_avail(), 1);
        // Taking no more than is ready avoids waiting for a full store and keeps the window within
        // what the stream had at hand, so the destructor can step back over it.
        if (ready > 0)
            got = buffer->sgetn(myStore, std::min<std::streamsize>(ready, theStoreSize));
    }
    if (got <= 0)
    {
        if (requestEnd)
            myStream.setstate(std::ios::eofbit);
        return;
    }
    end = myStore + got;
    // A seek by 0 serves as a query of the offset behind the bytes taken; streams that cannot seek
    // answer -1.
    const int64_t at = buffer->pubseekoff(0, std::ios::cur, std::ios::in);
    start = at >= 0 ? at - got : -1;
}

int64_t ut_StreamStreamBuf::readDirect(void* out, int64_t n)
{
    if (isFailed() || n <= 0)
        return 0;
    myStream.read(static_cast<char*>(out), static_cast<std::streamsize>(n));
    const int64_t got = myStream.gcount();
    // Called for the error it may record. A read cut short by the end of the stream records none,
    // unlike in the FILE sources.
    checkFailed();
    return got;
}

int ut_StreamStreamBuf::peek()
{
    const int c = myStream.peek();
    if (c != std::char_traits<char>::eof())
        return c;
    checkFailed();
    return -1;
}

int64_t ut_StreamStreamBuf::tell()
{
    // A direct read that met the end leaves the fail flag set, so the offset is unknown until a
    // refill or a seek clears it.
    if (myStream.fail() || !myStream.rdbuf())
        return -1;
    return myStream.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in);
}

bool ut_StreamStreamBuf::seek(int64_t pos, int whence)
{
    // seekg does nothing while the fail flag is set, so the flags left by an earlier end must go
    // first. A bad stream keeps its flag, and the seek fails.
    if (!myStream.bad())
        myStream.clear();
    if (whence >= 0 && whence <= 2)
    {
        const std::ios::seekdir dir =
            whence == 0 ? std::ios::beg : whence == 1 ? std::ios::cur : std::ios::end;
        myStream.seekg(pos, dir);
        if (!myStream.fail())
            return true;
    }
    setErrorText(nullptr);
    return false;
}

bool ut_StreamStreamBuf::atEnd()
{
    return myStream.eof();
}
