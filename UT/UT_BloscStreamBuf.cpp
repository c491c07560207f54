#include "UT_BloscStreamBuf.h"

#include "UT_BlockContainerIndex.h"

#include <blosc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr const char* theDamagedChunk = "Damaged blosc chunk";

/// Grows a malloc block to hold at least size bytes, keeping nothing of its contents; false,
/// with the block freed, when memory runs out.
bool utGrowStore(char*& store, int64_t& capacity, int64_t size)
{
    if (capacity >= size)
        return true;
    std::free(store);
    store = static_cast<char*>(std::malloc(static_cast<size_t>(size)));
    capacity = store ? size : 0;
    return store != nullptr;
}
} // namespace

UT_IStreamBuf* UT_IStreamBuf::bloscBuffer(UT_IStreamBuf* source, bool buffered)
{
    return new ut_BloscStreamBuf(source, buffered);
}

ut_BloscStreamBuf::ut_BloscStreamBuf(UT_IStreamBuf* source, bool buffered)
    : UT_IStreamBuf(buffered), mySource(source)
{
}

ut_BloscStreamBuf::~ut_BloscStreamBuf()
{
    std::free(myCompressed);
    for (Entry& entry : myCache)
        std::free(entry.store);
    if (myIndex)
        myIndex->unbumpRef();
}

void ut_BloscStreamBuf::setBlockIndex(UT_BlockContainerIndex* index)
{
    if (index)
        index->bumpRef();
    if (myIndex)
        myIndex->unbumpRef();
    myIndex = index;
    mySourceOffset = -1;
    mySequence = Load::loaded;
}

void ut_BloscStreamBuf::moveToFront(int i)
{
    const Entry entry = myCache[i];
    for (; i > 0; --i)
        myCache[i] = myCache[i - 1];
    myCache[0] = entry;
}

ut_BloscStreamBuf::Load ut_BloscStreamBuf::damaged()
{
    if (!takeOverErrorOf(*mySource))
        setErrorText(theDamagedChunk);
    return Load::damaged;
}

ut_BloscStreamBuf::Load ut_BloscStreamBuf::stoppedShort()
{
    // A container's blocks are all there (its index and footer follow them): a chunk that
    // stops inside them is damaged. Bare chunks stop short where their input was cut.
    if (myIndex || (mySource->isFailed() && !mySource->failedAtEnd()))
        return damaged();
    return Load::end;
}

ut_BloscStreamBuf::Load ut_BloscStreamBuf::load()
{
    if (myPosition < 0)
        return Load::end;
    for (int i = 0; i < 3; ++i)
    {
        const Entry& entry = myCache[i];
        if (entry.start <= myPosition && myPosition < entry.start + entry.size)
        {
            moveToFront(i);
            return Load::loaded;
        }
    }
    // The least recent entry is reused.
    moveToFront(2);
    myCache[0].size = 0;
    int64_t length;
    if (!myIndex)
    {
        // Chunks follow one another: behind one that did not load, where the next one starts
        // is unknown, and nothing more is read.
        if (mySequence == Load::damaged)
            return damaged();
        if (mySequence == Load::end)
            return Load::end;
        return decompressChunk(myPosition, BLOSC_MAX_BUFFERSIZE, -1, length);
    }
    const int64_t blockSize = myIndex->blockSize();
    const int64_t offset = myIndex->compressedOffset(myPosition);
    // Past the data (the index holds every offset inside it).
    if (blockSize <= 0 || offset < 0)
        return Load::end;
    // The source stands just after the chunk loaded last; it moves only when the chunk wanted
    // is not the one behind it.
    if (offset != mySourceOffset && !mySource->moveTo(offset))
    {
        mySourceOffset = -1;
        return damaged();
    }
    // A chunk holds its block: the last one, myLastBlockSize bytes. Every chunk but the last
    // ends where the index says the next one starts; the last one ends with the blocks.
    const int64_t chunkStart = myPosition - myPosition % blockSize;
    const int64_t block = chunkStart / blockSize;
    const bool last = block == myIndex->offsets().size();
    const int64_t blockBytes = last ? myIndex->lastBlockSize() : blockSize;
    const int64_t chunkBytes = last ? -1 : myIndex->offsets()[block] - offset;
    const Load loaded = decompressChunk(chunkStart, blockBytes, chunkBytes, length);
    mySourceOffset = length < 0 ? -1 : offset + length;
    return loaded;
}

ut_BloscStreamBuf::Load ut_BloscStreamBuf::decompressChunk(int64_t chunkStart, int64_t maxBytes,
                                                           int64_t maxLength, int64_t& length)
{
    length = -1;
    const int64_t headerBytes = mySource->read(myHeader, theHeaderSize);
    // Nothing taken, the source stands where it stood: a later read may still find a chunk
    // there.
    if (headerBytes == 0)
        return stoppedShort();
    // Once any byte of a chunk is taken, a chunk that does not load ends the sequence.
    const auto refused = [this](Load verdict)
    {
        if (!myIndex)
            mySequence = verdict;
        return verdict;
    };
    if (headerBytes != theHeaderSize)
        return refused(stoppedShort());
    size_t nbytes, cbytes, blocksize;
    blosc_cbuffer_sizes(myHeader, &nbytes, &cbytes, &blocksize);
    // The sizes come from the data: a chunk is at least its header, holds something and no
    // more than maxBytes (with an index, exactly its block), and is no longer than blosc makes
    // them. blosc reads them as signed 32-bit numbers: a negative one arrives sign-extended.
    const int64_t holds = int64_t(nbytes);
    if (holds <= 0 || holds > maxBytes || (myIndex && holds != maxBytes) ||
        cbytes < size_t(theHeaderSize) || cbytes > size_t(BLOSC_MAX_BUFFERSIZE) + theHeaderSize)
        return refused(damaged());
    // A chunk that claims more bytes than the index gives it would read on into the next one
    // and decompress that as its own tail.
    if (maxLength >= 0 && int64_t(cbytes) > maxLength)
        return refused(damaged());
    // No longer than what the source holds: a body that cannot come stops short.
    const int64_t body = int64_t(cbytes) - theHeaderSize;
    const int64_t held = mySource->remainingSize();
    if (held >= 0 && body > held + mySource->windowBytes())
        return refused(stoppedShort());
    // Room for a whole blosc block as well, so that the next chunks fit too. Memory that
    // cannot be had fails the read.
    Entry& entry = myCache[0];
    if ((myCompressedCapacity < int64_t(cbytes) &&
         !utGrowStore(myCompressed, myCompressedCapacity,
                      std::max<int64_t>(int64_t(cbytes),
                                        int64_t(std::min(blocksize, nbytes)) + theHeaderSize))) ||
        !utGrowStore(entry.store, entry.capacity, int64_t(nbytes)))
    {
        setErrorText(nullptr);
        return refused(Load::damaged);
    }
    std::memcpy(myCompressed, myHeader, theHeaderSize);
    if (mySource->read(myCompressed + theHeaderSize, body) != body)
        return refused(stoppedShort());
    length = int64_t(cbytes);
    ++myDecompressions;
    // Room for the chunk's own size, not the store's: blosc takes or refuses a damaged chunk
    // by the room it is given, and the store's capacity depends on what it held before.
    const int size = blosc_decompress_ctx(myCompressed, entry.store, nbytes, 1);
    if (size <= 0)
    {
        entry.size = 0;
        return refused(damaged());
    }
    entry.size = size;
    entry.start = chunkStart;
    mySequence = Load::loaded;
    return Load::loaded;
}

int64_t ut_BloscStreamBuf::readDirect(void* out, int64_t n)
{
    // Failed: the damage stays until a seek.
    if (n <= 0 || isFailed())
        return 0;
    char* to = static_cast<char*>(out);
    int64_t copied = 0;
    while (copied < n && load() == Load::loaded)
    {
        const Entry& entry = myCache[0];
        const int64_t avail = entry.start + entry.size - myPosition;
        if (avail <= 0)
            break;
        const int64_t take = std::min(avail, n - copied);
        std::memcpy(to + copied, entry.store + (myPosition - entry.start),
                    static_cast<size_t>(take));
        myPosition += take;
        copied += take;
    }
    if (copied < n)
        myEndFlag = true;
    return copied;
}

void ut_BloscStreamBuf::fillBuffer(int64_t& start, const char*& begin, const char*& end,
                                   bool requestEnd)
{
    if (load() == Load::loaded)
    {
        const Entry& entry = myCache[0];
        if (myPosition < entry.start + entry.size)
        {
            // The chunk itself is the window.
            start = myPosition;
            begin = entry.store + (myPosition - entry.start);
            end = entry.store + entry.size;
            myPosition = entry.start + entry.size;
            return;
        }
    }
    start = -1;
    begin = end = nullptr;
    if (requestEnd)
        myEndFlag = true;
}

bool ut_BloscStreamBuf::seek(int64_t pos, int whence)
{
    if (!myIndex)
        return false;
    int64_t base;
    if (whence == 0)
        base = 0;
    else if (whence == 1)
        base = myPosition;
    else if (whence == 2)
        base = myIndex->totalSize();
    else
        return false;
    int64_t target;
    if (__builtin_add_overflow(base, pos, &target))
        return false;
    myPosition = target;
    myEndFlag = false;
    // Reading starts over, as the stream's own seek does: the source's error goes too.
    mySource->clearError();
    return true;
}

int64_t ut_BloscStreamBuf::remainingSize()
{
    if (!myIndex)
        return -1;
    return std::max<int64_t>(0, myIndex->totalSize() - std::max<int64_t>(myPosition, 0));
}
