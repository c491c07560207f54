#include "UT_BlockContainerReader.h"

#include "UT_BlockContainerIndex.h"
#include "UT_IStream.h"
#include "UT_IStreamBuf.h"

#include <cstring>

namespace
{
constexpr int64_t theFooterSize = 12; // L and "1fcs"
constexpr int64_t theHeaderSize = 12; // "scf1" and H

/// The block container's stream source: the uncompressed data of a container in an open file
/// stream, through a reader of its own. A container that did not open reads nothing.
class ut_scStreamBuf : public UT_IStreamBuf
{
public:
    explicit ut_scStreamBuf(UT_IFStream& file) : UT_IStreamBuf(true)
    {
        myBlosc = myReader.open(file);
    }

    int64_t readDirect(void* out, int64_t n) override
    {
        const int64_t got = myBlosc ? myBlosc->readBytes(out, n) : 0;
        // The bytes before a damaged block are in the caller's memory: the failure counts
        // from this read on.
        if (got < n)
            takeOverFailure();
        return got;
    }
    int peek() override;
    int64_t tell() override { return myBlosc ? myBlosc->tell() : -1; }
    bool seek(int64_t pos, int whence) override { return myBlosc && myBlosc->seek(pos, whence); }
    /// A failed blosc sub-stream is at its end, but this source is not until it has taken the
    /// failure over: a read after the bytes before the damage does that.
    bool atEnd() override
    {
        return !myBlosc || isFailed() || (myBlosc->atEnd() && !myBlosc->isFailed());
    }
    int64_t remainingSize() override;
    int64_t bytesUsed(bool inclusive) const override { return usedBytes(inclusive, sizeof(*this)); }

protected:
    void fillBuffer(int64_t& start, const char*& begin, const char*& end, bool) override
    {
        const int64_t got = myBlosc ? myBlosc->readBytes(myStore, sizeof(myStore)) : 0;
        // The stream layer hands out nothing more from a failed source: a damaged block met
        // behind the bytes of this window fails the refill that finds them all read.
        if (got == 0)
            takeOverFailure();
        start = got > 0 ? tell() - got : -1;
        begin = myStore;
        end = myStore + got;
    }

private:
    /// A damaged block fails the blosc sub-stream: this source fails with its error.
    void takeOverFailure()
    {
        if (myBlosc)
            takeOverErrorOf(*myBlosc->streamBuffer());
    }

    UT_BlockContainerReader myReader;
    UT_IStream* myBlosc = nullptr;
    char myStore[65536];
};

int ut_scStreamBuf::peek()
{
    if (!myBlosc || myBlosc->isFailed())
        return -1;
    UT_IStreamBuf& source = *myBlosc->streamBuffer();
    if (source.windowBytes() == 0 && !source.refillBuffer(false))
        return -1;
    return static_cast<unsigned char>(*source.windowCur());
}

int64_t ut_scStreamBuf::remainingSize()
{
    if (!myBlosc)
        return 0;
    UT_IStreamBuf& source = *myBlosc->streamBuffer();
    const int64_t held = source.remainingSize();
    return held < 0 ? -1 : held + source.windowBytes();
}
} // namespace

UT_IStreamBuf* UT_IStreamBuf::blockContainerBuffer(UT_IFStream& file)
{
    return new ut_scStreamBuf(file);
}

// --- Reader --------------------------------------------------------------------------------------

UT_BlockContainerReader::UT_BlockContainerReader() : myIndex(new UT_BlockContainerIndex)
{
    myIndex->bumpRef();
}

UT_BlockContainerReader::~UT_BlockContainerReader()
{
    close();
    myIndex->unbumpRef();
}

UT_IStream* UT_BlockContainerReader::open(UT_IFStream& file)
{
    close();
    // A fresh index: the old one may still be shared by sub-streams handed out before.
    myIndex->unbumpRef();
    myIndex = new UT_BlockContainerIndex;
    myIndex->bumpRef();
    myHeaderExtension = 0;
    myFile = &file;
    if (openSteps())
        return myBlosc.get();
    myBlosc.reset();
    myRange.reset();
    return nullptr;
}

UT_IStream* UT_BlockContainerReader::open(const char* fileName)
{
    auto* file = new UT_IFStream(fileName, true, nullptr, true);
    UT_IStream* blosc = open(*file);
    myOwnsFile = true;
    return blosc;
}

bool UT_BlockContainerReader::checkTag(UT_IStream& stream, const char* tag)
{
    char bytes[4];
    return stream.readBytes(bytes, 4) == 4 && std::memcmp(bytes, tag, 4) == 0;
}

bool UT_BlockContainerReader::checkHeaderExtension()
{
    int64_t length;
    return myFile && myFile->readBinaryInt64(&length, 1) == 1 && length == 0;
}

bool UT_BlockContainerReader::openSteps()
{
    UT_IFStream& file = *myFile;
    int64_t headerExtension;
    if (!checkTag(file, "scf1") || file.readBinaryInt64(&headerExtension, 1) != 1 ||
        headerExtension < 0)
        return false;
    myHeaderExtension = headerExtension;
    if (!readIndex())
        return false;
    myDataStart = theHeaderSize + myHeaderExtension;
    myRange.reset(file.openRangeSubStream(myDataStart, myDataEnd - myDataStart));
    myBlosc.reset(myRange->openBloscSubStream());
    myBlosc->streamBuffer()->setBlockIndex(myIndex);
    return true;
}

bool UT_BlockContainerReader::readIndex()
{
    if (!myFile)
        return false;
    UT_IFStream& file = *myFile;
    if (!file.seek(-theFooterSize, 2))
        return false;
    const int64_t footer = file.tell();
    int64_t byteLength;
    if (footer < 0 || file.readBinaryInt64(&byteLength, 1) != 1 || !checkTag(file, "1fcs"))
        return false;
    // The index lies between the header and the footer.
    if (myHeaderExtension > footer - theHeaderSize || byteLength < 16 || byteLength % 8 != 0 ||
        byteLength > footer - theHeaderSize - myHeaderExtension)
        return false;
    if (!file.seek(footer - byteLength, 0))
        return false;
    myDataEnd = file.tell();
    return myIndex->read(file, byteLength) &&
           myIndex->isConsistent(myDataEnd - theHeaderSize - myHeaderExtension);
}

void UT_BlockContainerReader::releaseSubStreams(std::unique_ptr<UT_IStream>& blosc,
                                                std::unique_ptr<UT_IStream>& range)
{
    if (myOwnsFile)
        return;
    blosc = std::move(myBlosc);
    range = std::move(myRange);
}

void UT_BlockContainerReader::close()
{
    // The blosc source borrows the range's source: it goes first.
    myBlosc.reset();
    myRange.reset();
    if (myOwnsFile)
        delete myFile;
    myFile = nullptr;
    myOwnsFile = false;
}
