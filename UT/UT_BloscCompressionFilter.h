/// UT_BloscCompressionFilter: the output filter of the block container writer: it cuts what
/// goes through it into blocks of blockSize bytes, compresses each with blosc (LZ4) and passes
/// the chunks on, keeping the index of where each one ends.
///
///     boost::iostreams::filtering_ostream out;
///     out.push(UT_BloscCompressionFilter(4, 1048576, 9, true));
///     out.push(target);
///     out << data;
///     out.pop();                              // closes: the last, partial block goes out
///
/// Only whole blocks are compressed until the chain is closed; the close compresses what is
/// left and sets the index's sizes (see UT_BlockContainerWriter for the file around it). A
/// compression that fails prints "Problem compressing, blosc returned: " and blosc's answer on
/// standard error; that block is lost and the filter throws std::ios_base::failure, which makes
/// the filtering stream bad.
#pragma once

#include "UT_Array.h"
#include "UT_BlockContainerIndex.h"

#include <boost/iostreams/categories.hpp>
#include <boost/iostreams/write.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ios>

class UT_BloscCompressionFilter
{
public:
    typedef char char_type;
    struct category : boost::iostreams::multichar_output_filter_tag,
                      boost::iostreams::closable_tag
    {
    };

    /// typesize is handed to blosc's shuffle; the stores are made at the first write.
    UT_BloscCompressionFilter(int64_t typesize, int64_t blockSize, int32_t level, bool shuffle)
        : myTypesize(typesize), myBlockSize(blockSize), myLevel(level), myShuffle(shuffle)
    {
    }
    virtual ~UT_BloscCompressionFilter() = default;

    /// Takes all n bytes, passing on every block they complete.
    template <typename Sink>
    std::streamsize write(Sink& sink, const char* data, std::streamsize n);

    /// The output side (out, or in and out): compresses and passes on what is pending and sets
    /// the index's sizes. The input side alone does nothing.
    template <typename Sink>
    void close(Sink& sink, std::ios_base::openmode which = std::ios_base::out);

    /// Compresses the pending bytes into the compressed store and answers the compressed size,
    /// or -1 (with the message printed); nothing is pending afterwards.
    int64_t compressPending();

    const UT_BlockContainerIndex& index() const { return myIndex; }

private:
    /// Makes the stores on the first write; throws when the block size is not positive.
    void makeStores();
    /// Passes size bytes of the compressed store on to sink, as long as it takes them.
    template <typename Sink>
    void put(Sink& sink, int64_t size);
    /// Reports a failed compression to the chain.
    [[noreturn]] static void fail();

    int64_t myTypesize;
    int64_t myBlockSize;
    int32_t myLevel;
    bool myShuffle;
    UT_Array<char> myBlockStore;
    UT_Array<char> myCompressedStore;
    /// Bytes waiting in the block store.
    int64_t myPending = 0;
    /// Compressed bytes passed on so far.
    int64_t myTotal = 0;
    UT_BlockContainerIndex myIndex;
};

template <typename Sink>
void UT_BloscCompressionFilter::put(Sink& sink, int64_t size)
{
    const char* data = myCompressedStore.data();
    for (int64_t done = 0; done < size;)
    {
        const std::streamsize wrote =
            boost::iostreams::write(sink, data + done, static_cast<std::streamsize>(size - done));
        if (wrote <= 0)
            return; // the target failed; its own state tells
        done += wrote;
    }
}

template <typename Sink>
std::streamsize UT_BloscCompressionFilter::write(Sink& sink, const char* data, std::streamsize n)
{
    if (myBlockStore.isEmpty())
        makeStores();
    for (std::streamsize taken = 0; taken < n;)
    {
        const int64_t piece = std::min<int64_t>(myBlockSize - myPending, n - taken);
        std::memcpy(myBlockStore.data() + myPending, data + taken, static_cast<size_t>(piece));
        myPending += piece;
        taken += piece;
        if (myPending < myBlockSize)
            continue;
        const int64_t size = compressPending();
        if (size < 0)
            fail();
        put(sink, size);
        myTotal += size;
        myIndex.appendOffset(myTotal);
    }
    return n;
}

template <typename Sink>
void UT_BloscCompressionFilter::close(Sink& sink, std::ios_base::openmode which)
{
    if (!(which & std::ios_base::out))
        return;
    if (myPending > 0)
    {
        const int64_t last = myPending;
        const int64_t size = compressPending();
        myIndex.setSizes(myBlockSize, last);
        if (size < 0)
            fail();
        put(sink, size);
        myTotal += size;
        return;
    }
    if (!myIndex.offsets().isEmpty())
    {
        // The last full block ends the data: where it ends is not stored.
        myIndex.popOffset();
        myIndex.setSizes(myBlockSize, myBlockSize);
        return;
    }
    myIndex.setSizes(myBlockSize, 0);
}
