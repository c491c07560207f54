/// UT_BlockContainerWriter: writes a block container, the system's file form for large data
/// that must stay randomly readable after compression.
///
///     UT_BlockContainerWriter writer(4, 1048576, 9);    // what the JSON writer uses
///     std::ostream& out = writer.open(path);
///     out.write(data, size);
///     if (!writer.close()) ...                         // the index and footer are written here
///
/// The file: "scf1", a big-endian int64 header extension length H (always 0), the blocks (one
/// blosc chunk per blockSize bytes of data, the last one partial), the index of where each
/// block but the last ends (UT_BlockContainerIndex), its byte length L as an int64, and "1fcs".
/// Data written to the stream that open hands back is buffered and compressed a block at a
/// time (UT_BloscCompressionFilter: LZ4, byte shuffle over typesize-byte items, one thread).
///
/// The destructor closes an open container without letting any failure escape.
#pragma once

#include "UT_NonCopyable.h"

#include <cstdint>
#include <iosfwd>
#include <memory>

class UT_OFStream;

class UT_BlockContainerWriter : UT_NonCopyable
{
public:
    UT_BlockContainerWriter(int64_t typesize, int64_t blockSize, int32_t level);
    ~UT_BlockContainerWriter();

    /// Writes the header to target and answers the stream to write the data into; target must
    /// outlive the writer's close. An open container is closed first.
    std::ostream& open(std::ostream& target);
    /// The same on a file of that name, written in binary mode, which the writer owns. A file
    /// that does not open leaves a failed target: every write is lost and close answers false.
    std::ostream& open(const char* fileName);
    /// Compresses what is pending, writes the index and the footer and lets the target go (a
    /// file is closed). True when every byte reached the target; true when not open.
    bool close();

    bool isOpen() const { return myOpen; }

private:
    struct Chain;

    bool myOpen = false;
    int64_t myBlockSize;
    int64_t myTypesize;
    int32_t myLevel;
    std::unique_ptr<Chain> myChain;
    std::ostream* myTarget = nullptr;
    std::unique_ptr<UT_OFStream> myOwnedTarget;
};
