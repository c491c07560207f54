/// UT_IStreamBuf: the byte source under an input stream (UT_IStream).
///
/// A source hands out bytes in two ways: a refill window, a span of bytes it has ready that
/// readers consume in place, and direct reads into the caller's memory. It counts references,
/// so that a stream and the sub-streams layered on it can share it, and it records the first
/// error it meets (errno and an optional text); later errors change nothing. A source that
/// decodes another one's bytes fails when that one fails, after the bytes before the failure,
/// unless the failure only says that the input ran out (a file read to its end).
///
///     UT_IStreamBuf* src = UT_IStreamBuf::memoryBuffer(bytes, n);   // one reference
///     UT_TextBuffer word;
///     while (src->readWhitespaceWord(word))
///         ...
///     src->unbumpRef();                                              // the last one frees it
///
/// The window is {windowStart, begin, cur, end}: windowStart is the source offset of begin,
/// -1 when there is no window; cur is the next unread byte. Reads of 64 KiB or more that find
/// the window empty bypass it and go straight to readDirect.
///
/// Kinds: null (reads nothing), memory (the caller's bytes, one window over the whole block),
/// range (a part of another source, through that source's own window), file by name, open
/// FILE, terminal lines, standard input streams, and the process's shared standard-input
/// source. The inflating (zlib, gzip), blosc, block-container and deciphering kinds build on
/// the same base.
///
/// The text scans (tokens, words, lines, number tokens) work on the window in place and append
/// to a UT_TextBuffer, which they clear first. While the target is locked they consume input
/// as usual and change nothing in it. A failed source answers false at once.
///
/// No locks: a source and everything layered on it belong to one thread at a time.
#pragma once

#include "UT_NonCopyable.h"

#include <cstdint>
#include <cstdio>
#include <iosfwd>

class UT_BlockContainerIndex;
class UT_IFStream;
class UT_Options;
class UT_TextBuffer;

class UT_IStreamBuf : UT_NonCopyableNS::UT_NonCopyable
{
public:
    // --- Factories: each returns a new source with one reference ------------------------------

    /// A source that reads nothing.
    static UT_IStreamBuf* nullBuffer();
    /// The caller's length bytes, not copied: they must outlive the source and stay unchanged.
    /// A null pointer reads as empty.
    static UT_IStreamBuf* memoryBuffer(const void* data, int64_t length);
    /// length bytes of source from offset on; the range holds a reference to source, whose
    /// read position it moves.
    static UT_IStreamBuf* rangeBuffer(UT_IStreamBuf* source, int64_t offset, int64_t length);
    /// The file of that name (UTF-8), opened with the options below (options may be null). A
    /// file that does not open gives a source that has recorded errno: every read answers 0,
    /// atEnd true, tell -1.
    ///
    ///   "stream_buffer_size"  int   window size when > 0 (default 65536)
    ///   "buffer_size"         int   > 0: a fully buffered FILE of that size; <= 0: unbuffered
    ///   "cache_mode"          text  "random" or "sequential": access hints to the system
    ///   "ascii"               bool  open in text mode
    static UT_IStreamBuf* fileBuffer(const char* name, const UT_Options* options, bool buffered);
    /// An open FILE, which the source never closes: stdin gives the shared standard-input
    /// source, a terminal a line source, any other file a file source.
    static UT_IStreamBuf* fileBuffer(FILE* file, bool buffered);
    /// A standard input stream, not owned: std::cin gives the shared standard-input source.
    /// The source takes no more of the stream than it holds ready, and gives unread bytes back
    /// to it when it is destroyed, so the stream can be read on afterwards.
    static UT_IStreamBuf* stdStreamBuffer(std::istream& is, bool buffered);
    /// The process's shared standard-input source (with one reference added for the caller),
    /// made on first use: a line source when the line mode is set (setStdinLineMode) or standard
    /// input is a terminal, else a file source. It lives to the end of the process.
    static UT_IStreamBuf* stdinBuffer();
    /// Makes the shared standard-input source line-based when it is first made.
    static void setStdinLineMode(bool lineMode);
    /// The zlib data (RFC 1950) from source's position on, inflated (UT_IZStream.h); the source
    /// gets one more reference.
    static UT_IStreamBuf* zlibBuffer(UT_IStreamBuf* source, bool buffered);
    /// The gzip data (RFC 1952) from source's position on, inflated (UT_IZStream.h): the header
    /// is read at once; the source gets one more reference.
    static UT_IStreamBuf* gzipBuffer(UT_IStreamBuf* source, bool buffered);
    /// The blosc chunks from source's position on, decompressed (UT_BloscStreamBuf.h). The
    /// source is borrowed, not counted: it must outlive the new source.
    static UT_IStreamBuf* bloscBuffer(UT_IStreamBuf* source, bool buffered);
    /// The uncompressed data of the block container in file (UT_BlockContainerReader.h), which
    /// must outlive the new source; a container that does not open reads nothing.
    static UT_IStreamBuf* blockContainerBuffer(UT_IFStream& file);
    /// A Blowfish stream (UT_BlowfishStream.h) read from source, deciphered with keyLength
    /// bytes of key: the source gets one more reference, and its header is read at once. A
    /// missing or damaged header reads as an empty stream. The key is not kept.
    static UT_IStreamBuf* blowfishBuffer(UT_IStreamBuf* source, const void* key,
                                         int64_t keyLength, bool buffered);

    // --- References -----------------------------------------------------------------------------

    void bumpRef() noexcept { ++myRefCount; }
    /// Drops one reference; the last one destroys the source.
    void unbumpRef();
    int64_t refCount() const noexcept { return myRefCount; }

    // --- Errors ---------------------------------------------------------------------------------

    bool isFailed() const noexcept { return myFailed; }
    /// errno when the first error was recorded.
    int errorNumber() const noexcept { return myErrorNumber; }
    /// Records an error unless one is recorded already: errno and a copy of text (may be null).
    void setErrorText(const char* text);
    /// The recorded text, else the runtime library's message for the recorded errno.
    const char* getErrorText() const;
    /// Whether the recorded error only says that the input ran out: a file source records one
    /// when a direct read meets the end of its file. The sources that decode or decipher this
    /// one's bytes take it as the end of their input (a stream cut short), not as damage.
    bool failedAtEnd() const noexcept { return myFailedAtEnd; }
    /// Forgets the recorded error, so that reading can start again (after a seek).
    void clearError();
    /// Records the error of another source (its errno and text, and whether it only says that
    /// the input ran out) as this one's.
    void recordErrorOf(const UT_IStreamBuf& other);
    /// Records the error of the source this one reads as this one's, unless it has none or
    /// its error only says that its input ran out; answers whether it had such an error. The
    /// decoding sources call it once every byte they could make before the failure is out.
    bool takeOverErrorOf(const UT_IStreamBuf& source);

    // --- The window -----------------------------------------------------------------------------

    bool isBuffered() const noexcept { return myBuffered; }
    /// Whether a window is in place (its start offset is known).
    bool hasWindow() const noexcept { return myWindowStart >= 0; }
    int64_t windowStart() const noexcept { return myWindowStart; }
    const char* windowBegin() const noexcept { return myBegin; }
    const char* windowCur() const noexcept { return myCur; }
    const char* windowEnd() const noexcept { return myEnd; }
    /// Unread bytes of the window.
    int64_t windowBytes() const noexcept { return myEnd - myCur; }
    /// Consumes n bytes of the window (n <= windowBytes()).
    void advance(int64_t n) noexcept { myCur += n; }
    /// Moves the read position to p, which lies in [begin, end].
    void setCursor(const char* p) noexcept { myCur = p; }
    /// Drops the window: no start offset, no bytes.
    void dropWindow() noexcept
    {
        myWindowStart = -1;
        myBegin = myCur = myEnd = nullptr;
    }
    /// The source offset of the next unread byte: inside the window when there is one, else
    /// tell().
    int64_t position();
    /// Whether the window holds the source offset (its end included).
    bool windowHolds(int64_t offset) const noexcept
    {
        return hasWindow() && offset >= myWindowStart && offset <= myWindowStart + (myEnd - myBegin);
    }
    /// Moves the read position to the source offset: inside the window when it holds it, else
    /// by seek after dropping the window. False when the seek fails.
    bool moveTo(int64_t offset);

    /// A new window from fillBuffer; false when failed or unbuffered, else whether it holds
    /// bytes. requestEnd asks the kind to note the end of its input when nothing comes.
    bool refillBuffer(bool requestEnd);

    // --- Reading --------------------------------------------------------------------------------

    /// Copies up to n bytes through the window and returns how many it copied.
    int64_t read(void* out, int64_t n);
    /// Reads a 10-byte Blowfish stream header through the window and answers the plain length
    /// it holds; -1 when fewer than 10 bytes came or they do not start with its marker.
    int64_t readHeaderLength();
    /// Reads and discards n bytes in chunks of up to 1024 through readDirect; true when every
    /// chunk came in full (the bytes read so far stay consumed). 0 reads nothing and is true.
    bool skip(int64_t n);
    /// Hands out up to maxBytes of the window without copying (refilling once when it is empty)
    /// and consumes them: first and last bound them, and the answer is the new read position;
    /// 0, with first and last null, when nothing is available.
    const char* nextChunk(const char*& first, const char*& last, int64_t maxBytes);

    /// The bytes the source still holds beyond its window, -1 when it cannot tell. Readers
    /// check lengths read from the data against it before they allocate.
    virtual int64_t remainingSize() { return -1; }

    // --- Text scanning --------------------------------------------------------------------------
    //
    // White space is the bytes 9 to 13 and 32. Stop bytes are left unread unless said otherwise.

    /// Skips white space. With both out-parameters, every newline skipped adds 1 to lineCount
    /// and sets lastLineStart to the offset just after it. False only when there is no input at
    /// all; true when the input ends while skipping.
    bool skipBlanks(int64_t* lineCount = nullptr, int64_t* lastLineStart = nullptr);
    /// White space skipped, then the bytes up to the next white space; false when none.
    bool readWhitespaceWord(UT_TextBuffer& target);
    /// The bytes of a word, no white space skipped: stops before white space and before
    /// '"' ',' '/' 'X' '[' ']' '{' '}' (capital X only). isReal tells whether it holds '.', 'E'
    /// or 'e'. False when nothing was taken.
    bool readWord(UT_TextBuffer& target, bool& isReal);
    /// The bytes up to delimiter, which is consumed and not stored; with '\n' a carriage return
    /// before it is dropped too. At the end of the input what was read counts: true when there
    /// was any input left, false when none.
    bool readUntil(UT_TextBuffer& target, char delimiter);
    /// Everything left; false when nothing was.
    bool readRemaining(UT_TextBuffer& target);
    /// Everything left with CR LF pairs turned into LF.
    bool readRemainingText(UT_TextBuffer& target);
    /// prefix, then the letters and digits that follow; true when the prefix was not empty or a
    /// byte was taken.
    bool readAlnumWord(UT_TextBuffer& target, const char* prefix);
    /// White space skipped, then a bare token (up to white space) or a double-quoted string
    /// (the quotes dropped); backslash escapes are decoded in both. False at the end of the
    /// input and for a quoted string that does not end (its text stays in target).
    bool readQuotedToken(UT_TextBuffer& target);
    /// At a backslash: consumes it and the escape behind it, appending what it stands for:
    ///
    ///     \" \' \\ -> the character    \0 -> NUL    \b \f \n \r \t \v -> 8 12 10 13 9 11
    ///     \xHH -> one byte             \uHHHH -> two bytes, high first (no other encoding)
    ///     \ and any other byte -> both as they are; a backslash at the end -> a backslash
    ///
    /// A \x or \u whose digits are not all hex digits appends nothing.
    void decodeEscape(UT_TextBuffer& target);
    /// White space skipped, then one number token: an optional sign, then digits with at most
    /// one point and one exponent (its sign included), or a word of letters and digits. The
    /// non-finite words ("inf", "nan", "1.#INF", "-1.#IND", "nan(ind)"...) become the largest
    /// double in "%g" form after their sign. isReal tells whether a point (after the first byte)
    /// or an exponent was seen. The token is only scanned, not checked. False when no token
    /// could be read.
    bool readNumberToken(UT_TextBuffer& target, bool& isReal);

    // --- Operations of the kinds ----------------------------------------------------------------

    /// Gives a block-container index to the kinds that read by it; others ignore it.
    virtual void setBlockIndex(UT_BlockContainerIndex* index);
    /// Reads up to n bytes into out, bypassing the window; returns how many came.
    virtual int64_t readDirect(void* out, int64_t n) = 0;
    /// The next byte (0 to 255) without consuming it, or -1.
    virtual int peek() = 0;
    /// Closes what the source opened; false when that failed.
    virtual bool close();
    /// Replaces target by the name of what the source reads; false when it has none.
    virtual bool sourceName(UT_TextBuffer& target);
    virtual int reservedQuery();
    /// The operating system's file descriptor, or -1.
    virtual int osFileNumber();
    /// Bytes of memory used: the object when inclusive, its error text and what the kind
    /// allocated.
    virtual int64_t bytesUsed(bool inclusive) const;
    /// The source offset of the next byte after the window, or -1.
    virtual int64_t tell() = 0;
    /// Moves the source: whence 0 from the start, 1 from the current source position (the end
    /// of the window), 2 from the end. The window must be dropped first.
    virtual bool seek(int64_t pos, int whence) = 0;
    /// Whether the source has met the end of its input.
    virtual bool atEnd() = 0;

protected:
    explicit UT_IStreamBuf(bool buffered) noexcept : myBuffered(buffered) {}
    virtual ~UT_IStreamBuf();

    /// Records an error that only says that the input ran out (failedAtEnd), unless an error
    /// is recorded already.
    void setEndOfInputError();
    /// The bytes of the recorded error text with its terminator.
    int64_t errorTextBytes() const;
    /// bytesUsed of a kind whose object takes objectSize bytes and that allocates nothing.
    int64_t usedBytes(bool inclusive, int64_t objectSize) const
    {
        return (inclusive ? objectSize : 0) + errorTextBytes();
    }

    /// Produces a new window: the offset of its first byte (-1 when unknown) and its bounds.
    virtual void fillBuffer(int64_t& start, const char*& begin, const char*& end,
                            bool requestEnd) = 0;

private:
    /// The next byte of the window, refilling it when empty; -1 when none comes.
    int lookAhead(bool requestEnd)
    {
        if (myCur < myEnd || refillBuffer(requestEnd))
            return static_cast<unsigned char>(*myCur);
        return -1;
    }
    /// The next byte, consumed: from the window, refilled when empty, else by readDirect.
    int takeByte();
    /// The non-finite tail of readNumberToken: target becomes the largest double after sign.
    static void setLargestDouble(UT_TextBuffer& target, const char* sign);
    /// Skips white space for the scans; false when no byte is left.
    bool skipSpace(bool requestEndFirst);

    int64_t myWindowStart = -1;
    const char* myBegin = nullptr;
    const char* myCur = nullptr;
    const char* myEnd = nullptr;
    char* myErrorText = nullptr;
    int64_t myRefCount = 1;
    int myErrorNumber = 0;
    bool myFailed = false;
    bool myFailedAtEnd = false;
    const bool myBuffered;
};
