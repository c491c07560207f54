/// UT_IZStream and UT_IGZStream: input streams that inflate zlib (RFC 1950) or gzip (RFC 1952)
/// data read from another input stream.
///
///     UT_IFStream file(path);
///     UT_IGZStream in(file);                       // the other stream's mode
///     while (in.readUntilChar(line, '\n'))
///         ...
///
/// The sources under them inflate on demand into the caller's memory or into a 64 KiB window
/// and count positions in inflated bytes. They deliver their data from the start: a forward
/// seek inflates up to the target, a backward one starts the inflater again where the
/// compressed data starts; seeks from the end fail.
///
/// The gzip source reads the header when it is made (the name, comment, extra field and header
/// check are skipped, the check not verified) and inflates the first member only; its trailer
/// (CRC and length) is not checked. Corrupt deflate data, and a zlib stream whose check does
/// not match, fail the stream with zlib's text for the error code ("data error") once every
/// byte inflated before it has been read, whatever the size of the reads: a read into the
/// caller's memory that meets the damage delivers the bytes before it and fails the stream, and
/// bytes still in the window are read first. A bad gzip header fails it at the first read with
/// "stream error". A source under them that fails (damage in a stream they inflate from) fails
/// them with its error in the same way, after every byte inflated before it; so does one that
/// fails before a gzip header could be read. Compressed data that stops early is not an error:
/// the stream delivers every byte inflated so far and then ends, so that a file still being
/// written can be read again later (seek back to 0); a file source's error at its end is such
/// a stop.
///
/// Reading these streams moves the other stream's position; all of them belong to one thread
/// at a time, and the other stream's source lives as long as either uses it.
#pragma once

#include "UT_IStream.h"

class UT_IZStream : public UT_IStream
{
public:
    /// Inflates the zlib data of stream's source, buffered, in stream's mode.
    explicit UT_IZStream(UT_IStream& stream);
};

class UT_IGZStream : public UT_IStream
{
public:
    /// Inflates the gzip data of stream's source, buffered, in stream's mode.
    explicit UT_IGZStream(UT_IStream& stream);
};
