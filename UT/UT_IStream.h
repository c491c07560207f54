/// UT_IStream: the input stream, through which every reader of files, memory or other streams
/// reads; UT_IFStream, the input stream opened on a file name.
///
/// A stream holds one reference to a byte source (UT_IStreamBuf) and adds a mode (binary or
/// text), a label (normally the file name) and an error flag:
///
///     UT_IFStream in(path, false);             // text mode
///     int32_t size[2];
///     if (in.read(size, 2) != 2) ...           // two number tokens
///     UT_TextBuffer line;
///     while (in.readUntilChar(line, '\n'))     // a CR before the newline is dropped
///         ...
///
/// Binary numbers are big-endian; strings are stored behind the compact length prefix of
/// UT_BinaryEncoding. In text mode numbers are number tokens. read() picks the form by the
/// mode; the readBinary and readText families ignore it.
///
/// Once a read fails the stream is failed: every later read returns 0 or false and atEnd
/// answers true, until a seek (or a successful UT_IFStream::open) clears the flag. A seek
/// clears the flag, not the damage: a read that reaches the damage again fails again. Reading
/// past the end of a file marks the stream failed; memory, range and decompressing sources only
/// come to their end. Damaged data fails a decompressing or deciphering stream at every read
/// size and by every kind of read (binary, line, word, token, the rest), with the read that
/// meets it whatever that read returns, and a stream over a failing stream fails with its
/// error; data that stops short ends.
///
/// Sub-streams read a part of this stream's source (openRangeSubStream), inflate it (zlib,
/// gzip), decompress blosc chunks or a block container; streams that decompress or decipher
/// another stream's source are built on the constructor that takes a source. A stream, its
/// source and its sub-streams are used by one thread at a time.
#pragma once

#include "UT_InlineArray.h"
#include "UT_NonCopyable.h"
#include "UT_StringHolder.h"

#include <Imath/half.h>

#include <cstdint>
#include <cstdio>
#include <iosfwd>
#include <string>

class UT_IStreamBuf;
class UT_MutableString;
class UT_Options;
class UT_StreamBufferFilter;
class UT_TextBuffer;

class UT_IStream : UT_NonCopyableNS::UT_NonCopyable
{
public:
    // --- Construction ---------------------------------------------------------------------------

    /// A binary stream on the file of that name (UTF-8), opened with the options of
    /// UT_IStreamBuf::fileBuffer (null: the defaults). An empty or null name gives a stream
    /// that reads nothing; a file that does not open gives a failed stream. Buffered streams
    /// read through the window; unbuffered ones read the file directly, and their text reads
    /// find nothing.
    explicit UT_IStream(const char* name, const UT_Options* options = nullptr,
                        bool buffered = true);
    /// Takes over one reference of source, which must not be null.
    UT_IStream(UT_IStreamBuf* source, bool binary);
    /// A standard input stream, not owned (std::cin reads through the shared standard-input
    /// source). Unread bytes go back to the stream when this stream is destroyed.
    UT_IStream(std::istream& is, bool binary, bool buffered = true);
    /// The buffer's current text, not copied: it must outlive the stream and stay unchanged.
    UT_IStream(const UT_TextBuffer& text, bool binary);
    /// An open FILE, never closed here: stdin reads through the shared standard-input source, a
    /// terminal one line per window.
    UT_IStream(FILE* file, bool binary, bool buffered = true);
    /// length bytes of memory, not copied: they must outlive the stream and stay unchanged.
    /// A length written as the literal 0 would pick the file-name constructor (0 is also a null
    /// options pointer): pass a typed length, or use the constructor from a source.
    UT_IStream(const void* data, int64_t length, bool binary);
    virtual ~UT_IStream();

    // --- Mode, state and label ------------------------------------------------------------------

    /// Whether typed and string reads use the binary form (the default) or text.
    bool isBinary() const { return myBinary; }
    /// Saves the mode and sets binary; popBinaryFlag restores the last saved mode (nothing when
    /// none is saved).
    void pushBinaryFlag(bool binary);
    void popBinaryFlag();
    /// A stack of section names, for readers that report where they are (not owned).
    void pushSectionName(const char* name);
    void popSectionName();
    const char* sectionName() const;

    /// The error flag.
    bool isFailed() const { return myFailed; }
    /// Sets the error flag; nothing else is reported.
    void setFailed() { myFailed = true; }
    /// True when failed, false while the window holds unread bytes, else whether the source has
    /// met its end. A source that has met damage marks the stream failed here: atEnd never
    /// passes for the clean end of damaged data.
    bool atEnd() const;

    /// Sets the label (shared).
    void setSourceName(const UT_StringHolder& name) { myLabel = name; }
    /// The label when it names a file and is not empty, else "".
    const char* fileName() const;
    /// The name the source knows itself by; false when it has none.
    bool sourceName(UT_TextBuffer& target) const;
    /// The source's file descriptor, -1 when it has none.
    int osFileNumber() const;
    int reservedQuery() const;
    /// Memory used: the label, the source and the stacks, and this object when inclusive.
    virtual int64_t bytesUsed(bool inclusive) const;

    /// The bytes left to read when the source can tell (memory, ranges, regular files), else
    /// -1. Readers check counts read from the data against it before they allocate.
    int64_t remainingBytes() const;
    /// The source, for readers that work on its window (the stream keeps its reference).
    UT_IStreamBuf* streamBuffer() const { return mySource; }

    /// Makes the shared standard-input source read one line per window. Takes effect when the
    /// source is first made.
    static void setStdinLineMode(bool lineMode);

    // --- Position -------------------------------------------------------------------------------

    /// The offset of the next byte, -1 when the source cannot tell.
    int64_t tell() const;
    /// Moves the read position: whence 0 from the start, 1 from the current position, 2 from
    /// the end. Clears the error flags first; a target the source refuses marks the stream
    /// failed. Targets inside the window move there without asking the source, unless the
    /// source has met damage: then the source moves itself, so that a read that reaches the
    /// damage again fails again. Returns not failed.
    bool seek(int64_t pos, int whence = 0);

    // --- Binary reads ---------------------------------------------------------------------------

    /// Copies up to n bytes into out and returns how many it copied. Requests of 64 KiB and
    /// more bypass the window once it is empty.
    int64_t readBytes(void* out, int64_t n);

    /// Read n big-endian values into out in host order and return how many were complete; the
    /// bytes of an incomplete last value are copied but not counted.
    int64_t readBinaryInt16(int16_t* out, int64_t n);
    int64_t readBinaryInt16(uint16_t* out, int64_t n);
    int64_t readBinaryInt32(int32_t* out, int64_t n);
    int64_t readBinaryInt32(uint32_t* out, int64_t n);
    int64_t readBinaryInt64(int64_t* out, int64_t n);
    int64_t readBinaryInt64(uint64_t* out, int64_t n);
    int64_t readBinaryInt64(long long* out, int64_t n);
    int64_t readBinaryFloat16(Imath::half* out, int64_t n);
    int64_t readBinaryFloat32(float* out, int64_t n);
    int64_t readBinaryFloat64(double* out, int64_t n);

    /// Read n stored values of one type and convert them: int32 sign-extended, int64 to its low
    /// 32 bits, float exactly to double, double rounded to float, half exactly to float.
    /// Return the number of complete stored values.
    int64_t readBinaryInt32AsInt64(int64_t* out, int64_t n);
    int64_t readBinaryInt64AsInt32(int32_t* out, int64_t n);
    int64_t readBinaryFloat32AsFloat64(double* out, int64_t n);
    int64_t readBinaryFloat64AsFloat32(float* out, int64_t n);
    int64_t readBinaryFloat16AsFloat32(float* out, int64_t n);

    // --- Text number reads ----------------------------------------------------------------------
    //
    // Each reads up to n number tokens and returns how many it stored; a missing token ends the
    // read, a token that does not parse stores 0. Integer readers round a real token (one with a
    // point or an exponent) to floor(x + 0.5), saturated to the intermediate type (NaN gives 0):
    // int32 for the 16-bit, int32 and bool readers, int64 for the uint32 reader, whose low bits
    // are kept. The 64-bit readers parse the token as an integer (2.5 gives 2).

    int64_t readTextInt16(int16_t* out, int64_t n);
    int64_t readTextUInt16(uint16_t* out, int64_t n);
    int64_t readTextInt32(int32_t* out, int64_t n);
    int64_t readTextUInt32(uint32_t* out, int64_t n);
    int64_t readTextInt64(int64_t* out, int64_t n);
    int64_t readTextUInt64(uint64_t* out, int64_t n);
    int64_t readTextFloat32(float* out, int64_t n);
    int64_t readTextFloat64(double* out, int64_t n);
    /// Through float, then the library's half rule (a zero of either sign gives +0).
    int64_t readTextFloat16(Imath::half* out, int64_t n);
    /// value != 0 after the int32 rule.
    int64_t readTextBool(bool* out, int64_t n);

    /// The binary read in binary mode, the text read in text mode.
    int64_t read(int16_t* out, int64_t n);
    int64_t read(uint16_t* out, int64_t n);
    int64_t read(int32_t* out, int64_t n);
    int64_t read(uint32_t* out, int64_t n);
    int64_t read(int64_t* out, int64_t n);
    int64_t read(uint64_t* out, int64_t n);
    int64_t read(Imath::half* out, int64_t n);
    int64_t read(float* out, int64_t n);
    int64_t read(double* out, int64_t n);

    // --- Strings --------------------------------------------------------------------------------

    /// A compact-length string whose prefix begins at startWidth bits (8, 16, 32 or 64): a
    /// block from malloc (free it with free) of length bytes, plus a NUL when addTerminator;
    /// length 0 gives a one-byte block holding NUL. Null, with length -1, when the prefix or
    /// the bytes are not all there, when the length is negative, when it is larger than what
    /// the source still holds (when the source can tell; nothing is consumed after the prefix
    /// then) and when memory runs out. The block grows with the bytes that arrive, so a length
    /// field never sizes it beyond the data.
    char* readLengthPrefixed(int64_t& length, int startWidth, bool addTerminator);
    /// A compact-length string, terminated, that str takes over (its old text freed). On
    /// failure str is unchanged.
    bool readCString(UT_MutableString& str, int startWidth);
    /// The same into a holder, cleared first: its text ends at the first NUL, and an empty text
    /// leaves it null.
    bool readStringHolder(UT_StringHolder& str, int startWidth);
    /// Binary: a compact-length string from 16 bits on, NUL bytes kept; text: one token
    /// (readToken). The mode is set for the call. On failure str is emptied.
    bool readStdString(std::string& str, bool binary);
    /// The same into a holder, cleared first: binary keeps NUL bytes and a length of 0 leaves
    /// it null; text copies a non-empty token.
    bool readStringHolderInMode(UT_StringHolder& str, bool binary);
    /// UT_MutableString::readFrom with the mode set for the call.
    bool readStringInMode(UT_MutableString& str, bool binary);

    // --- Text reads -----------------------------------------------------------------------------
    //
    // A failed stream answers false at once; a read that fails because the source reported an
    // error marks the stream failed, and so does one that delivers the text before damage. The
    // scans are those of UT_IStreamBuf.

    /// White space skipped, a bare or double-quoted token with backslash escapes decoded.
    bool readToken(UT_TextBuffer& target);
    /// White space skipped, the bytes up to the next white space.
    bool readWhitespaceWord(UT_TextBuffer& target);
    /// A word by UT_IStreamBuf::readWord's byte classes; isReal when it holds '.', 'E' or 'e'.
    bool readWord(UT_TextBuffer& target, bool& isReal);
    /// Replaces target by the bytes up to the next delimiter, which is consumed and not stored;
    /// with the newline as delimiter a carriage return before it is dropped as well. At the end
    /// of the input the text read so far counts as the last piece: true when anything was left
    /// to scan, false when nothing was.
    bool readUntilChar(UT_TextBuffer& target, char delimiter);
    /// Replaces target by everything left; false when nothing was left.
    bool readRemaining(UT_TextBuffer& target);
    /// The same with CR LF pairs turned into LF.
    bool readRemainingText(UT_TextBuffer& target);

    /// Reads lines (leading white space and blank lines skipped) until one is not empty and
    /// returns the number of lines read, 0 at the end of the input. A line that begins with
    /// commentChar counts as empty; with stripTrailingComment the line is cut at the first
    /// commentChar outside quotes.
    int64_t readLineSkippingComments(UT_TextBuffer& target, char commentChar,
                                     bool stripTrailingComment);
    /// Reads white-space delimited words, skipping those that begin with commentChar together
    /// with the rest of their line; true at the first other word, false at the end.
    bool readWordSkippingComments(UT_TextBuffer& target, char commentChar);
    /// Skips white space (bytes 9 to 13 and 32). False when failed, and when there is no input
    /// left at all, which marks the stream failed; true otherwise, also when the input ends
    /// while skipping.
    bool skipWhitespace();
    /// White space skipped, the text must come next, followed by white space or the end of the
    /// input; else the stream is marked failed and the answer is false.
    bool checkToken(const char* text);
    /// The same match of a whole word, as the tagged matrix records read their tag.
    bool matchWord(const char* word) { return checkToken(word); }

    /// Reads a Blowfish stream header from the source (UT_IStreamBuf::readHeaderLength).
    int64_t readHeaderLength();

    /// Copies size bytes of this stream into target through filter (null: none), in binary
    /// mode whatever the stream's mode; see UTcopyStream. False at once when target is not
    /// good or this stream is failed. The copy ends early, counted as done, when this stream
    /// comes to its end.
    bool copyToStream(std::ostream& target, uint64_t size, UT_StreamBufferFilter* filter);

    // --- Sub-streams ----------------------------------------------------------------------------

    // Each answers a new stream, owned by the caller, with this stream's mode and label, over
    // this stream's source; reading it moves this stream's position.

    /// length bytes of the source from offset on.
    UT_IStream* openRangeSubStream(int64_t offset, int64_t length);
    /// The zlib data from the current position on, inflated (see UT_IZStream).
    UT_IStream* openZLibSubStream();
    /// The gzip data from the current position on, inflated (see UT_IGZStream).
    UT_IStream* openGZipSubStream();
    /// The blosc chunks from the current position on, decompressed one after the other (see
    /// ut_BloscStreamBuf). Its source borrows this stream's: this stream must outlive it.
    UT_IStream* openBloscSubStream();

protected:
    /// A binary stream without a source: the null source.
    UT_IStream();

    /// Replaces the source by a file source on name: label, mode and error flag as the file
    /// constructors set them. Closes nothing.
    void openFileSource(const char* name, const UT_Options* options, bool buffered);
    /// Closes the source; false, with the stream failed when the source reports an error, when
    /// the close fails.
    bool closeSource();
    /// A new stream over source (its reference taken over) with this stream's mode and label.
    UT_IStream* subStream(UT_IStreamBuf* source) const;

    bool myBinary = true;

private:
    /// The common ending of a read: a source that has failed marks the stream failed.
    void noteSourceError();
    /// The text-read wrapper: answers result. The stream is marked failed when the source
    /// reports damage, whatever the result, and when it reports any error after a scan that
    /// found nothing.
    bool finishScan(bool result);
    /// readBytes of n values of width w, byte-reversed in place; the count of whole values.
    int64_t readSwapped(void* out, int64_t n, int width);
    /// readSwapped of the stored type S, then each value converted into out.
    template <typename S, typename D>
    int64_t readConverted(D* out, int64_t n);
    /// The text reads: each number token handed to store(token, isReal, index).
    template <typename Store>
    int64_t readTokens(int64_t n, Store&& store);
    /// A memory block of length bytes (+ terminator), filled from the stream.
    char* readBlock(int64_t length, bool addTerminator);

    UT_InlineArray<int32_t, 4> myBinaryStack;
    UT_Array<const char*> mySectionStack;
    UT_IStreamBuf* mySource;
    UT_StringHolder myLabel;
    /// atEnd sets it too, for a source that failed under a read taken from it directly.
    mutable bool myFailed = false;
    bool myLabelNamesFile = false;
};

class UT_IFStream : public UT_IStream
{
public:
    /// A stream without a file; open gives it one.
    UT_IFStream() = default;
    /// A stream on the file name in the given mode; see UT_IStream.
    explicit UT_IFStream(const char* name, bool binary = true, const UT_Options* options = nullptr,
                         bool buffered = true);

    /// Closes the current file (false, with the stream failed when that fails), then opens
    /// name: the error flag is cleared, the mode set, and the result is whether it opened.
    bool open(const char* name, bool binary = true, const UT_Options* options = nullptr,
              bool buffered = true);
    /// Closes the file; false, with the stream failed, when the close reported an error.
    bool close();

    /// A new stream (owned by the caller) over the uncompressed data of the block container in
    /// this file (see UT_BlockContainerReader), with this stream's mode and label; it reads
    /// nothing when the container does not open. This stream must outlive it.
    UT_IStream* openSCFSubStream();
};
