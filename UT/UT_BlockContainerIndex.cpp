/*
 * Finds the compressed chunk that holds an uncompressed position, and loads, stores and checks the
 * table behind that lookup. read only fills the fields; isConsistent is a separate step for the
 * caller to run before relying on them. Both the lookup and the check use totalSize, where
 * INT64_MAX stands for an overflow.
 */
#include "UT_BlockContainerIndex.h"

#include "UT_BinaryEncoding.h"
#include "UT_IStream.h"
#include "UT_IStreamBuf.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>

UT_BlockContainerIndex::UT_BlockContainerIndex(const UT_BlockContainerIndex& other)
    : myIndex(other.myIndex), myBlockSize(other.myBlockSize),
      myLastBlockSize(other.myLastBlockSize)
{
}

// myCount is left alone: the holders of this object still hold it after its contents change.
UT_BlockContainerIndex& UT_BlockContainerIndex::operator=(const UT_BlockContainerIndex& other)
{
    myIndex = other.myIndex;
    myBlockSize = other.myBlockSize;
    myLastBlockSize = other.myLastBlockSize;
    return *this;
}

void UT_BlockContainerIndex::unbumpRef() noexcept
{
    // fetch_sub returns the count before the drop, so 1 means the last holder. The acquire-release
    // order makes the other holders' earlier writes visible before the delete.
    if (myCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

void UT_BlockContainerIndex::popOffset()
{
    if (!myIndex.isEmpty())
        myIndex.popBack();
}

int64_t UT_BlockContainerIndex::totalSize() const
{
    int64_t total;
    if (__builtin_mul_overflow(myBlockSize, myIndex.size(), &total) ||
        __builtin_add_overflow(total, myLastBlockSize, &total))
        return INT64_MAX;
    return total;
}

int64_t UT_BlockContainerIndex::compressedOffset(int64_t pos) const
{
    if (pos < 0 || myBlockSize <= 0)
        return -1;
    const int64_t k = pos / myBlockSize;
    const int64_t entries = myIndex.size();
    // Only the last block can be short. With blocks of 100, one offset and a last block of 30,
    // position 125 gives k = 1 and myIndex[0], 130 stops here, and 250 gives k = 2, past the
    // entries.
    if (k == entries && pos >= totalSize())
        return -1;
    if (k == 0)
        return 0;
    return k <= entries ? myIndex[k - 1] : -1;
}

bool UT_BlockContainerIndex::isConsistent(int64_t dataLength) const
{
    if (myBlockSize <= 0 || myLastBlockSize < 0 || myLastBlockSize > myBlockSize)
        return false;
    if (totalSize() == INT64_MAX)
        return false;
    // Starting from 0 also rejects a first chunk of no bytes.
    int64_t previous = 0;
    for (int64_t end : myIndex)
    {
        if (end <= previous)
            return false;
        previous = end;
    }
    // The ends increase, so checking the last one covers them all.
    return previous <= dataLength;
}

bool UT_BlockContainerIndex::read(UT_IStream& stream, int64_t byteLength)
{
    if (byteLength < 16)
        return false;
    // The length comes from the file: it never sizes the array beyond what is there.
    UT_IStreamBuf& source = *stream.streamBuffer();
    const int64_t held = source.remainingSize();
    if (held >= 0 && byteLength > held + source.windowBytes())
        return false;
    // 24 bytes hold one offset and 16 hold none; a remainder below 8 is dropped.
    const int64_t count = byteLength / 8 - 2;
    UT_Array<int64_t> offsets;
    offsets.resize(count);
    int64_t sizes[2];
    if (stream.readBinaryInt64(offsets.data(), count) != count ||
        stream.readBinaryInt64(sizes, 2) != 2)
        return false;
    myIndex.swap(offsets);
    setSizes(sizes[0], sizes[1]);
    return true;
}

void UT_BlockContainerIndex::write(std::ostream& os) const
{
    // No count is stored: read derives it from the byte length and relies on this order.
    UTwriteBinary(os, myIndex.data(), myIndex.size());
    UTwriteBinary(os, &myBlockSize, 1);
    UTwriteBinary(os, &myLastBlockSize, 1);
}

void UT_BlockContainerIndex::dump(const char* label) const
{
    std::fprintf(stderr, "%s %p {\n", label, static_cast<const void*>(this));
    std::fprintf(stderr, "       myBlockSize: %" PRId64 "\n", myBlockSize);
    std::fprintf(stderr, "   myLastBlockSize: %" PRId64 "\n", myLastBlockSize);
    std::fprintf(stderr, "   myIndex[%d] = {", static_cast<int>(myIndex.size()));
    for (int64_t end : myIndex)
        std::fprintf(stderr, "%" PRId64 ", ", end);
    std::fprintf(stderr, "}\n}\n");
}
