/// The targets of UT_JSONWriter: a named file and a caller's stream, either compressed on the
/// fly with gzip or the block container, a JSON value and a caller's text buffer. The factories of
/// UT_JSONWriter.h make them.
///
/// Gzip output is zlib's default level, window 15, memory level 8, default strategy, no name,
/// no comment and modification time 0, through a 4096-byte compressor buffer; the block
/// container has 1 MiB blocks of typesize 4 at level 9. Both are finished only when the writer
/// is deleted: the gzip trailer, then the container's last block, index and end marker, then
/// the file is closed. Deleting reports nothing; a file target's close answers whether all of
/// it reached the file.
#pragma once

#include "UT_BlockContainerWriter.h"
#include "UT_JSONWriter.h"
#include "UT_TextBuffer.h"

#include <cstdint>
#include <iosfwd>
#include <memory>

class UT_JSONNode;
class UT_OFStream;

/// The stream under a file or stream target, with its compression: where sinkBytes writes.
class ut_JSONCompressingSink
{
public:
    /// target must outlive the sink; compression as for the factories.
    ut_JSONCompressingSink(std::ostream& target, int compression);
    ~ut_JSONCompressingSink();

    /// True for no bytes; otherwise whether the stream written (the compressing one, or the
    /// target) has not failed, and with compression whether the target has not failed either on
    /// the compressed bytes that reached it so far.
    bool write(const char* data, int64_t length);
    /// Writes the gzip trailer or the container's end; true when that went well and the target
    /// has not failed on any byte so far (bytes it buffers may still fail as it closes).
    bool finish();

private:
    struct Gzip;

    std::ostream& myTarget;
    /// 1 while a gzip chain is attached.
    int32_t myGzipInUse = 0;
    std::unique_ptr<Gzip> myGzip;
    std::ostream* myCompressing = nullptr;
    UT_BlockContainerWriter myContainer;
};

/// A writer on a named file, which it opens and owns.
class ut_JSONWriterFilename : public UT_JSONWriter
{
public:
    ut_JSONWriterFilename(const char* fileName, int compression);
    ~ut_JSONWriterFilename() override;

    /// Ends the compressed stream and closes the file, as deleting the writer does, and answers
    /// whether every byte reached the file: false when a write, the end of the compressed
    /// stream or the close (which flushes the last bytes) failed. Once; nothing is written after.
    bool close();

protected:
    bool sinkBytes(const char* data, int64_t length) override;

private:
    std::unique_ptr<UT_OFStream> myFile;
    std::unique_ptr<ut_JSONCompressingSink> mySink;
};

/// A writer on a caller's stream, not owned.
class ut_JSONWriterStream : public UT_JSONWriter
{
public:
    ut_JSONWriterStream(std::ostream& os, int compression);
    ~ut_JSONWriterStream() override;

protected:
    bool sinkBytes(const char* data, int64_t length) override;

private:
    ut_JSONCompressingSink mySink;
};

/// A writer that collects its text and, when deleted, reads it into the caller's node (not
/// owned) as UT_JSONNode::readFrom does; a text that does not parse leaves the node as a failed
/// read leaves it, and is not reported. The writer puts its bytes into the text itself.
class ut_JSONWriterValue final : public UT_JSONWriter
{
public:
    explicit ut_JSONWriterValue(UT_JSONNode& node) : myNode(node) { setDirectTarget(myText); }
    ~ut_JSONWriterValue() override;

protected:
    bool sinkBytes(const char* data, int64_t length) override
    {
        myText.append(data, length);
        return true;
    }

private:
    UT_JSONNode& myNode;
    UT_TextBuffer myText;
};

/// A writer that appends to a caller's text buffer, not owned. The writer puts its bytes into
/// the buffer itself.
class ut_JSONWriterWorkBuffer final : public UT_JSONWriter
{
public:
    explicit ut_JSONWriterWorkBuffer(UT_TextBuffer& buffer) : myBuffer(buffer) { setDirectTarget(buffer); }

protected:
    bool sinkBytes(const char* data, int64_t length) override
    {
        myBuffer.append(data, length);
        return true;
    }

private:
    UT_TextBuffer& myBuffer;
};
