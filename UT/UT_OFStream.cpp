#include "UT_OFStream.h"

// The stream part is set up first with the (not yet opened) buffer member, so that rdbuf is
// never null; setting up a stream does not touch its buffer.
UT_OFStream::UT_OFStream(const char* path, std::ios_base::openmode mode, int fileType)
    : std::ostream(&myBuffer)
{
    if (!myBuffer.open(path, mode | std::ios_base::out, fileType))
        setstate(std::ios_base::failbit);
}

void UT_OFStream::close()
{
    if (!myBuffer.close())
        setstate(std::ios_base::failbit);
}

bool UT_OFStream::closeWritten()
{
    const bool written = good();
    close();
    return written && !fail();
}
