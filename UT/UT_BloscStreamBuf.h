/// ut_BloscStreamBuf: the source that decompresses a sequence of blosc chunks read from
/// another source, for UT_IStream::openBloscSubStream and the block container.
///
/// Without a block index the chunks are read one after the other, each starting where the
/// previous one ended, and the source cannot seek. With the index of a block container
/// (setBlockIndex) it reads at random: the chunk that holds a position is found through the
/// index, and the source is moved only when it does not stand there already (the chunk
/// follows the one decompressed last). The three chunks decompressed last stay in memory, so
/// that reads moving back and forth between neighbours do not decompress again.
///
/// A damaged chunk fails the source ("Damaged blosc chunk") once every byte before it has been
/// read, whatever the size of the reads: a header whose sizes are impossible (no data, fewer
/// than 16 bytes, more than blosc makes, with an index other than its block holds), a chunk
/// that does not decompress, and with an index a chunk that cannot be reached, that stops
/// short inside the blocks, which the index and footer behind them show to be whole, or whose
/// header claims more bytes than the index gives it (it would read on into the next). A source
/// that fails under it fails this one with its error instead. So no read goes past the index's
/// uncompressed size.
///
/// Without an index, chunks that stop because the input ends (a header or body cut short, a
/// body longer than the source still holds) end the data cleanly after the whole chunks before,
/// like a zlib stream cut short; no bytes at all where the next header would start end it as
/// well, and a source that simply had no more bytes may be read on later. A chunk that did not
/// load ends the data for good, since where the next one starts is not known. With an index, a
/// position past the data reads nothing; seeking back lets reads go on.
///
/// The source is borrowed, not counted: it must outlive this one. The index is shared and
/// counted.
#pragma once

#include "UT_IStreamBuf.h"

#include <cstdint>

class ut_BloscStreamBuf : public UT_IStreamBuf
{
public:
    explicit ut_BloscStreamBuf(UT_IStreamBuf* source, bool buffered);
    ~ut_BloscStreamBuf() override;

    /// Shares index (null: none), releasing the one held before.
    void setBlockIndex(UT_BlockContainerIndex* index) override;
    int64_t readDirect(void* out, int64_t n) override;
    /// Always -1: the source does not look ahead.
    int peek() override { return -1; }
    int64_t tell() override { return myPosition; }
    /// Only with an index: whence 2 counts from the index's uncompressed size. The target is
    /// not checked; a position past the data reads nothing. The source's error is cleared.
    bool seek(int64_t pos, int whence) override;
    bool atEnd() override { return myEndFlag; }
    /// With an index, the uncompressed bytes it places after the position; else -1.
    int64_t remainingSize() override;

    /// How many chunks the source has decompressed so far.
    int64_t chunksDecompressed() const { return myDecompressions; }

protected:
    void fillBuffer(int64_t& start, const char*& begin, const char*& end,
                    bool requestEnd) override;

private:
    /// What loading a chunk came to.
    enum class Load
    {
        loaded,
        /// Nothing more: past the data, or bare chunks whose input ended.
        end,
        /// The chunk is damaged, or the source failed: the error is recorded.
        damaged,
    };

    /// A decompressed chunk: start is the uncompressed offset of its first byte.
    struct Entry
    {
        char* store = nullptr;
        int64_t capacity = 0;
        int64_t size = 0;
        int64_t start = 0;
    };

    /// Makes the chunk that holds the position entry 0 of the cache, decompressing it when no
    /// entry holds it.
    Load load();
    /// Records the source's error, else that the chunk is damaged.
    Load damaged();
    /// A chunk that stops short: damaged with an index or when the source failed, else the end
    /// of bare chunks cut short.
    Load stoppedShort();
    /// Moves the cache entry at i to the front, those before it one place back.
    void moveToFront(int i);
    /// Reads and decompresses the chunk at the source's position into entry 0, whose data
    /// starts at chunkStart; a chunk that says it holds more than maxBytes (with an index,
    /// other than maxBytes), or that it is longer than maxLength compressed bytes (>= 0: the
    /// index's length for it), is refused. length is the chunk's compressed size once all of
    /// it was read, else -1.
    Load decompressChunk(int64_t chunkStart, int64_t maxBytes, int64_t maxLength,
                         int64_t& length);

    static constexpr int64_t theHeaderSize = 16;

    UT_IStreamBuf* mySource;
    bool myEndFlag = false;
    char myHeader[theHeaderSize];
    char* myCompressed = nullptr;
    int64_t myCompressedCapacity = 0;
    Entry myCache[3];
    /// The uncompressed read position.
    int64_t myPosition = 0;
    /// With an index, the compressed offset where the source stands (just after the chunk
    /// loaded last), -1 when it may stand anywhere.
    int64_t mySourceOffset = -1;
    UT_BlockContainerIndex* myIndex = nullptr;
    int64_t myDecompressions = 0;
    /// Without an index: loaded while the source stands at the start of a chunk; once a chunk
    /// was taken in part or whole and did not load, what that came to, for good.
    Load mySequence = Load::loaded;
};
