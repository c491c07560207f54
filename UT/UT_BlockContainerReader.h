/// UT_BlockContainerReader: opens a block container (see UT_BlockContainerWriter) for reading
/// at random, in the positions of the uncompressed data.
///
///     UT_BlockContainerReader reader;
///     if (UT_IStream* in = reader.open(path))    // owned by the reader
///     {
///         in->seek(5 * 1048576 + 17);            // decompresses the sixth block only
///         in->readBytes(buffer, 100);
///     }
///
/// Or as a stream of its own on an open file: UT_IFStream::openSCFSubStream.
///
/// Opening reads the head magic, the header extension length, the footer and the index, and
/// trusts none of them: a file without "scf1" or "1fcs", too short for its footer, with a
/// negative header extension, an index length below 16, not a multiple of 8 or longer than
/// the file leaves room for, a block size of 0 or less, a last block outside 0 to the block
/// size, or end offsets that do not increase or point past the blocks does not open. Blocks
/// are checked as they are read (see ut_BloscStreamBuf): a damaged one fails the stream
/// ("Damaged blosc chunk") once every byte before it has been read; a seek clears the failure,
/// and the blocks around it still read.
#pragma once

#include "UT_NonCopyable.h"

#include <cstdint>
#include <memory>

class UT_BlockContainerIndex;
class UT_IFStream;
class UT_IStream;

class UT_BlockContainerReader : UT_NonCopyable
{
public:
    UT_BlockContainerReader();
    ~UT_BlockContainerReader();

    /// Opens the container in file, which the reader uses but does not own (it must outlive
    /// the reader's sub-streams), and answers the stream of its data; null when it does not
    /// open. An open container is closed first.
    UT_IStream* open(UT_IFStream& file);
    /// The same on a binary, buffered file stream of that name, which the reader owns.
    UT_IStream* open(const char* fileName);

    /// Reads the footer and the index of the open file stream into the shared index, and sets
    /// where the blocks end; false when either is missing or does not hold.
    bool readIndex();
    /// Reads the header extension length at the stream's position; true only for 0.
    bool checkHeaderExtension();
    /// Reads 4 bytes and compares them with the 4-byte tag.
    static bool checkTag(UT_IStream& stream, const char* tag);

    /// Hands the two sub-streams over to the caller's holders (what they held is destroyed)
    /// when the reader does not own its file; otherwise nothing changes. The blosc sub-stream
    /// reads the range sub-stream's source without holding it: let it go first.
    void releaseSubStreams(std::unique_ptr<UT_IStream>& blosc, std::unique_ptr<UT_IStream>& range);
    /// Lets the sub-streams and an owned file go; the index stays.
    void close();

    const UT_BlockContainerIndex& index() const { return *myIndex; }
    /// Where the blocks start and end in the file.
    int64_t dataStart() const { return myDataStart; }
    int64_t dataEnd() const { return myDataEnd; }

private:
    /// The open steps on myFile; false when the container does not hold.
    bool openSteps();

    UT_IFStream* myFile = nullptr;
    std::unique_ptr<UT_IStream> myRange;
    std::unique_ptr<UT_IStream> myBlosc;
    int64_t myDataStart = 0;
    int64_t myDataEnd = 0;
    UT_BlockContainerIndex* myIndex;
    int64_t myHeaderExtension = 0;
    bool myOwnsFile = false;
};
