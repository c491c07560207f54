/*
 * Couples the parser to one stream at a time, borrowed from the caller or made here over memory. A
 * replaced stream goes through dropStream, and the parser is then given the new pointer or null.
 */
#include "UT_JSONReader.h"

#include "UT_IStream.h"
#include "UT_JSONNode.h"
#include "UT_JSONWriter.h"

#include <memory>

UT_JSONReader::UT_JSONReader() = default;

UT_JSONReader::UT_JSONReader(UT_IStream& stream)
{
    setStream(&stream);
}

UT_JSONReader::UT_JSONReader(const UT_JSONNode& node)
{
    bool written;
    {
        std::unique_ptr<UT_JSONWriter> writer(UTcreateJSONWriterBuffer(myScratch));
        written = node.writeTo(*writer);
    }
    if (!written)
        myScratch.clear();
    myStream = new UT_IStream(myScratch, false);
    myOwnsStream = true;
    myParser.setStream(myStream);
}

UT_JSONReader::UT_JSONReader(const void* data, int64_t length)
{
    setStream(nullptr);
    myStream = new UT_IStream(data, length, true);
    myOwnsStream = true;
    myParser.setStream(myStream);
}

UT_JSONReader::~UT_JSONReader()
{
    close();
}

// Leaves the parser holding the old pointer, so setStream and close reset it straight afterwards.
void UT_JSONReader::dropStream()
{
    if (!myScratch.isLocked())
        myScratch.clear();
    if (myOwnsStream)
        delete myStream;
    // Resetting both members lets close run again from the destructor without deleting the stream
    // twice.
    myStream = nullptr;
    myOwnsStream = false;
}

void UT_JSONReader::setStream(UT_IStream* stream)
{
    dropStream();
    myStream = stream;
    myParser.setStream(stream);
}

void UT_JSONReader::close()
{
    dropStream();
    myParser.setStream(nullptr);
}
