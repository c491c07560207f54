// g++ 12 takes the std::string appends of boost's gzip header for overlapping copies of
// impossible sizes (a known false -Wrestrict); the warning is placed in the standard headers,
// so it is turned off before any of them.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

#include "UT_JSONWriterTargets.h"

#include "UT_JSONNode.h"
#include "UT_JSONReader.h"
#include "UT_OFStream.h"
#include "UT_OStreamSink.h"

#include <boost/iostreams/filter/gzip.hpp>
#include <boost/iostreams/filtering_stream.hpp>

#include <ostream>

namespace
{
enum
{
    theNoCompression = 0,
    theGzip = 1,
    theBlockContainer = 2,
};
} // namespace

struct ut_JSONCompressingSink::Gzip
{
    boost::iostreams::filtering_ostream chain;
};

ut_JSONCompressingSink::ut_JSONCompressingSink(std::ostream& target, int compression)
    : myTarget(target), myContainer(4, 1048576, 9)
{
    if (compression == theBlockContainer)
    {
        myCompressing = &myContainer.open(target);
        return;
    }
    if (compression != theGzip)
        return;
    namespace io = boost::iostreams;
    myGzip = std::make_unique<Gzip>();
    const io::gzip_params params(io::gzip::default_compression, io::gzip::deflated, 15, 8,
                                 io::gzip::default_strategy, "", "", 0);
    myGzip->chain.push(io::gzip_compressor(params, 4096));
    myGzip->chain.push(UT_OStreamSink{&target});
    myGzip->chain.set_auto_close(true);
    myCompressing = &myGzip->chain;
    myGzipInUse = 1;
}

ut_JSONCompressingSink::~ut_JSONCompressingSink()
{
    finish();
}

bool ut_JSONCompressingSink::write(const char* data, int64_t length)
{
    if (length <= 0)
        return true;
    if (!myCompressing)
    {
        myTarget.write(data, static_cast<std::streamsize>(length));
        return !myTarget.fail();
    }
    // Compressed bytes reach the target a buffer at a time: a target that failed on an earlier
    // one (a full disk) fails this write too.
    myCompressing->write(data, static_cast<std::streamsize>(length));
    return !myCompressing->fail() && !myTarget.fail();
}

bool ut_JSONCompressingSink::finish()
{
    bool ended = true;
    if (myGzipInUse)
    {
        // Closing the chain flushes the compressor and writes the trailer.
        try
        {
            myGzip->chain.reset();
        }
        catch (...)
        {
            ended = false;
        }
        myGzip.reset();
        myGzipInUse = 0;
        myCompressing = nullptr;
    }
    ended = myContainer.close() && ended;
    myCompressing = nullptr;
    return ended && !myTarget.fail();
}

// --- File ----------------------------------------------------------------------------------------

ut_JSONWriterFilename::ut_JSONWriterFilename(const char* fileName, int compression)
    : myFile(std::make_unique<UT_OFStream>(fileName ? fileName : "",
                                           std::ios_base::out | std::ios_base::trunc, 1)),
      mySink(std::make_unique<ut_JSONCompressingSink>(*myFile, compression))
{
}

ut_JSONWriterFilename::~ut_JSONWriterFilename()
{
    // The compressed stream ends before the file closes.
    mySink.reset();
    myFile.reset();
}

bool ut_JSONWriterFilename::close()
{
    const bool ended = mySink->finish();
    return myFile->closeWritten() && ended;
}

bool ut_JSONWriterFilename::sinkBytes(const char* data, int64_t length)
{
    return mySink->write(data, length);
}

// --- Stream --------------------------------------------------------------------------------------

ut_JSONWriterStream::ut_JSONWriterStream(std::ostream& os, int compression)
    : mySink(os, compression)
{
}

ut_JSONWriterStream::~ut_JSONWriterStream()
{
    mySink.finish();
}

bool ut_JSONWriterStream::sinkBytes(const char* data, int64_t length)
{
    return mySink.write(data, length);
}

// --- Value ---------------------------------------------------------------------------------------

ut_JSONWriterValue::~ut_JSONWriterValue()
{
    // Binary text is told by its marker.
    UT_JSONReader reader(myText.c_str(), myText.length());
    myNode.readFrom(reader.parser(), nullptr, false);
}

// --- Factories -----------------------------------------------------------------------------------

UT_JSONWriter* UTcreateJSONWriterFile(const char* fileName, bool binary, int compression)
{
    auto* writer = new ut_JSONWriterFilename(fileName, compression);
    if (binary)
        writer->setBinary(true);
    return writer;
}

UT_JSONWriter* UTcreateJSONWriterStream(std::ostream& os, bool binary, int compression)
{
    auto* writer = new ut_JSONWriterStream(os, compression);
    if (binary)
        writer->setBinary(true);
    return writer;
}

UT_JSONWriter* UTcreateJSONWriterBuffer(UT_TextBuffer& buffer)
{
    return new ut_JSONWriterWorkBuffer(buffer);
}

UT_JSONWriter* UTcreateJSONWriterValue(UT_JSONNode& node)
{
    return new ut_JSONWriterValue(node);
}
