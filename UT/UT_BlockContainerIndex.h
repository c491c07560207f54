/// UT_BlockContainerIndex: where each block of a block container ends, and the block sizes.
///
/// A block container ("scf1" ... "1fcs") cuts its data into blocks of myBlockSize
/// uncompressed bytes (the last one holds myLastBlockSize) and compresses each one on its own.
/// The index keeps, for every block but the last, the offset where its compressed chunk ends,
/// counted from the start of the blocks; block k + 1 starts where block k ends and block 0 at 0:
///
///     UT_BlockContainerIndex index;
///     index.appendOffset(4711);                  // block 0 is 4711 bytes compressed
///     index.setSizes(1048576, 100);              // two blocks: 1 MiB and 100 bytes
///     index.compressedOffset(1048576 + 5);       // 4711: block 1 starts there
///     index.compressedOffset(1048576 + 100);     // -1: past the data
///
/// The stored form is every end offset, then myBlockSize, then myLastBlockSize, each a
/// big-endian int64; byteLength is its size.
///
/// A shared index (the container reader and its decompressing source hold one) is made with
/// new and counted with bumpRef and unbumpRef, which are atomic; the last release frees it. An
/// index held by value (the compression filter's) is never counted.
#pragma once

#include "UT_Array.h"

#include <atomic>
#include <cstdint>
#include <iosfwd>

class UT_IStream;

class UT_BlockContainerIndex
{
public:
    UT_BlockContainerIndex() = default;
    /// Copies the offsets and sizes; the copy has no holders.
    UT_BlockContainerIndex(const UT_BlockContainerIndex& other);
    UT_BlockContainerIndex& operator=(const UT_BlockContainerIndex& other);

    /// Adds a holder of an index made with new.
    void bumpRef() noexcept { myCount.fetch_add(1, std::memory_order_relaxed); }
    /// Drops a holder; the last one deletes the index.
    void unbumpRef() noexcept;

    // --- Building -------------------------------------------------------------------------------

    void appendOffset(int64_t offset) { myIndex.append(offset); }
    /// Drops the last end offset; nothing when there is none.
    void popOffset();
    void setSizes(int64_t blockSize, int64_t lastBlockSize)
    {
        myBlockSize = blockSize;
        myLastBlockSize = lastBlockSize;
    }

    // --- Queries --------------------------------------------------------------------------------

    /// The offset, counted from the start of the blocks, of the compressed block that holds the
    /// uncompressed byte pos; -1 for pos < 0, at or past the uncompressed size, or when the
    /// block size is not positive.
    int64_t compressedOffset(int64_t pos) const;
    /// compressedOffset of the byte n before the end of the data.
    int64_t compressedOffsetFromEnd(int64_t n) const { return compressedOffset(totalSize() - n); }
    /// The uncompressed size: myBlockSize per end offset plus myLastBlockSize (the largest
    /// int64 when that does not fit).
    int64_t totalSize() const;
    /// The size of the stored form: 8 bytes per end offset and 16 for the two sizes.
    int64_t byteLength() const { return 8 * myIndex.size() + 16; }

    int64_t blockSize() const { return myBlockSize; }
    int64_t lastBlockSize() const { return myLastBlockSize; }
    const UT_Array<int64_t>& offsets() const { return myIndex; }

    /// Whether the index can describe blocks stored in dataLength bytes: a positive block size,
    /// a last block of 0 to myBlockSize bytes, end offsets that increase and stay within
    /// dataLength, and an uncompressed size that fits in 64 bits. A reader trusts nothing else.
    bool isConsistent(int64_t dataLength) const;

    // --- Stored form ----------------------------------------------------------------------------

    /// Reads the stored form of byteLength bytes: byteLength / 8 - 2 end offsets, then the two
    /// sizes. False, with the index unchanged, when byteLength is below 16, when it is longer
    /// than what the stream still holds (when its source can tell), or when a value is missing.
    bool read(UT_IStream& stream, int64_t byteLength);
    /// Writes the stored form.
    void write(std::ostream& os) const;
    /// Prints the sizes and every end offset to standard error, headed by label and the index's
    /// address.
    void dump(const char* label) const;

private:
    std::atomic<int32_t> myCount{0};
    UT_Array<int64_t> myIndex;
    int64_t myBlockSize = 0;
    int64_t myLastBlockSize = 0;
};
