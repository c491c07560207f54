/// UT_IStream: the input stream, and UT_IFStream, the input stream opened on a file name.
///
/// A stream reads from one byte source through a window of up to 64 KiB, and adds a mode
/// (binary or text), a label (normally the file name) and an error flag:
///
///     UT_IFStream in(path, true);
///     UT_TextBuffer line;
///     while (in.readUntilChar(line, '\n'))   // a CR before the newline is dropped
///         ...
///
/// A file that cannot be opened leaves a failed stream whose reads all return nothing. Reading
/// past the end of a file with readBytes marks the stream failed; the text reads only answer
/// false there. While failed, every read returns 0 or false and atEnd answers true.
///
/// Binary numbers are big-endian; in text mode numbers are read as tokens:
///
///     uint32_t words[4];
///     if (in.read(words, 4) != 4) ...   // binary: 16 bytes; text: four number tokens
///
/// This form reads files by name only, and of the typed reads only 32-bit integers; memory,
/// standard-stream and layered sources, the other types, strings and seeking come with the rest
/// of the stream layer. A stream is used by one thread at a time.
#pragma once

#include "UT_NonCopyable.h"
#include "UT_StringHolder.h"

#include <cstdint>
#include <cstdio>
#include <memory>

class UT_Options;
class UT_TextBuffer;

class UT_IStream : UT_NonCopyableNS::UT_NonCopyable
{
public:
    /// A binary stream on the file name (UTF-8); an empty or null name gives a stream without a
    /// source, which reads nothing. options may be null (the defaults); buffered streams read
    /// through the window, unbuffered ones read the file directly and their text reads find
    /// nothing.
    explicit UT_IStream(const char* name, const UT_Options* options = nullptr, bool buffered = true);
    virtual ~UT_IStream();

    /// Whether typed and string reads use the binary form (the default) or text.
    bool isBinary() const { return myBinary; }
    /// The error flag.
    bool isFailed() const { return myFailed; }
    /// Sets the error flag; nothing else is reported.
    void setFailed() { myFailed = true; }
    /// True when failed, false while the window holds unread bytes, else whether the source is
    /// at its end.
    bool atEnd() const;
    /// The label when it names a file, else "".
    const char* fileName() const;

    /// Copies up to n bytes into out and returns how many it copied. Requests of 64 KiB and more
    /// bypass the window once it is empty. A read that finds the end of the file marks the
    /// stream failed.
    int64_t readBytes(void* out, int64_t n);

    /// Replaces target by the bytes up to the next delimiter, which is consumed and not stored;
    /// with the newline as delimiter a carriage return before it is dropped as well. At the end
    /// of the input the text read so far counts as the last piece: true when anything was left
    /// to scan, false when nothing was.
    bool readUntilChar(UT_TextBuffer& target, char delimiter);

    /// Replaces target by everything left; false when nothing was left.
    bool readRemaining(UT_TextBuffer& target);

    /// Skips white space (bytes 9 to 13 and 32). False when failed, and when there is no input
    /// left at all, which marks the stream failed; true otherwise, also when the input ends
    /// while skipping.
    bool skipWhitespace();

    /// Reads n big-endian 32-bit values into out in host order and returns how many were
    /// complete; the bytes of an incomplete last value are copied but not counted.
    int64_t readBinaryInt32(int32_t* out, int64_t n);

    /// Reads up to n number tokens as unsigned 32-bit values, whatever the mode, and returns
    /// how many were read; a missing token ends the read. A real token (one with a point or an
    /// exponent) stores the low 32 bits of floor(x + 0.5) as a 64-bit integer (saturated), an
    /// integer token its decimal value (a negative one wrapped); a token that does not parse
    /// stores 0.
    int64_t readTextUInt32(uint32_t* out, int64_t n);

    /// readBinaryInt32 in binary mode, readTextUInt32 in text mode.
    int64_t read(uint32_t* out, int64_t n);

protected:
    /// A binary stream without a source.
    UT_IStream();

    /// Opens the file source on name: the stream is failed when it cannot be opened.
    void openSource(const char* name, bool buffered);
    /// Closes the file source; false, with the stream failed, when the close reported an error.
    bool closeSource();

    bool myBinary = true;

private:
    /// Refills the window from the file; false when nothing came (or the source has no window).
    /// requestEnd leaves the file's end indicator set when nothing came.
    bool refill(bool requestEnd);
    /// Reads from the file, bypassing the window; a read that yields nothing records an error.
    int64_t readDirect(void* out, int64_t n);
    /// Records the first error of the source with errno.
    void setSourceError();
    /// The next byte without consuming it, refilling an empty window; -1 when none comes.
    int peekByte(bool requestEnd);
    /// Replaces target by prefix and the letters and digits that follow; true when the
    /// prefix was not empty or a byte was taken.
    bool readAlnumWord(UT_TextBuffer& target, const char* prefix);
    /// Skips white space, then reads one number token into target: a sign and digits, points
    /// and exponents as a number scans them, or a word; a non-finite word ("inf", "nan",
    /// "1.#INF" and their kind) becomes the largest double in "%g" form. isReal tells whether
    /// the token holds a point or an exponent. False when no token could be read.
    bool readNumberToken(UT_TextBuffer& target, bool& isReal);

    FILE* myFile = nullptr;
    std::unique_ptr<char[]> myWindow;
    const char* myCur = nullptr;
    const char* myEnd = nullptr;
    UT_StringHolder myLabel;
    int myErrorNumber = 0;
    bool mySourceFailed = false;
    bool myBuffered = true;
    bool myFailed = false;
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

    /// Closes the current file (false, with the stream failed, when that fails), then opens
    /// name: the error flag is cleared, the mode set, and the result is whether it opened.
    bool open(const char* name, bool binary = true, const UT_Options* options = nullptr,
              bool buffered = true);
    /// Closes the file; false, with the stream failed, when the close reported an error.
    bool close();
};
