/*
 * Frames blosc blocks as a container: opening writes the header straight to the target, then
 * stacks the compression filter and a sink on it. Data passes through that chain, which shares the
 * target with the framing. Closing must drain the chain before the index and footer follow the
 * last block.
 */
#include "UT_BlockContainerWriter.h"

#include "UT_BinaryEncoding.h"
#include "UT_BlockContainerIndex.h"
#include "UT_BloscCompressionFilter.h"
#include "UT_OFStream.h"
#include "UT_OStreamSink.h"

#include <boost/iostreams/filtering_stream.hpp>

#include <ostream>


struct UT_BlockContainerWriter::Chain
{
    boost::iostreams::filtering_ostream stream;
};

UT_BlockContainerWriter::UT_BlockContainerWriter(int64_t typesize, int64_t blockSize,
                                                 int32_t level)
    : myBlockSize(blockSize), myTypesize(typesize), myLevel(level)
{
}

UT_BlockContainerWriter::~UT_BlockContainerWriter()
{
    try
    {
        close();
    }
    catch (...)
    {
    }
}

std::ostream& UT_BlockContainerWriter::open(std::ostream& target)
{
    if (myOpen)
        close();
    myTarget = &target;
    const int64_t headerExtension = 0;
    target.write("scf1", 4);
    UTwriteBinary(target, &headerExtension, 1);
    myChain = std::make_unique<Chain>();
    myChain->stream.push(UT_BloscCompressionFilter(myTypesize, myBlockSize, myLevel, true));
    myChain->stream.push(UT_OStreamSink{&target});
    myChain->stream.set_auto_close(true);
    myOpen = true;
    return myChain->stream;
}

std::ostream& UT_BlockContainerWriter::open(const char* fileName)
{
    // Must come before the assignment below, which destroys the previous file stream while an open
    // chain would still write to it.
    if (myOpen)
        close();
    myOwnedTarget = std::make_unique<UT_OFStream>(fileName, std::ios_base::out | std::ios_base::trunc, 1);
    return open(*myOwnedTarget);
}

bool UT_BlockContainerWriter::close()
{
    if (!myOpen)
        return true;
    // Cleared first, so that if a later step throws, the destructor's close returns at once
    // instead of running on a half-closed chain.
    myOpen = false;
    bool ok = true;
    UT_BlockContainerIndex index;
    try
    {
        // Closes the chain (the filter compresses what is pending) and takes the target off.
        myChain->stream.pop();
    }
    catch (...)
    {
        ok = false;
    }
    // The chain holds its own copy of the filter, so the index is taken from there, before the
    // reset destroys it. The pop removed only the sink, which leaves the filter as component 0.
    if (const auto* filter = myChain->stream.component<UT_BloscCompressionFilter>(0))
        index = filter->index();
    ok = ok && !myChain->stream.bad();
    myChain.reset();

    std::ostream& target = *myTarget;
    const int64_t byteLength = index.byteLength();
    index.write(target);
    UTwriteBinary(target, &byteLength, 1);
    target.write("1fcs", 4);
    target.flush();
    ok = ok && target.good();
    if (myOwnedTarget)
    {
        myOwnedTarget->close();
        ok = ok && !myOwnedTarget->fail();
        myOwnedTarget.reset();
    }
    myTarget = nullptr;
    return ok;
}
