/// UT_JSONReader: a JSON parser bundled with the stream it reads.
///
///     UT_JSONReader reader(data, size);          // binary or text JSON in memory
///     UT_JSONNode value;
///     value.readFrom(reader.parser(), nullptr, false);
///
/// The reader owns its parser and its scratch buffer, and the stream only when it made it (over
/// memory); a stream it is given stays the caller's. One thread at a time.
#pragma once

#include "UT_JSONParser.h"
#include "UT_NonCopyable.h"
#include "UT_TextBuffer.h"

#include <cstdint>

class UT_IStream;
class UT_JSONNode;

class UT_JSONReader : UT_NonCopyableNS::UT_NonCopyable
{
public:
    /// No stream yet: setStream gives one.
    UT_JSONReader();
    /// Reads stream, which stays the caller's.
    explicit UT_JSONReader(UT_IStream& stream);
    /// Reads the node written out as JSON text into the scratch buffer (empty when the writing
    /// fails), through a stream of its own.
    explicit UT_JSONReader(const UT_JSONNode& node);
    /// Reads length bytes at data through a stream of its own, in binary mode; the bytes are
    /// borrowed and must outlive the reader.
    UT_JSONReader(const void* data, int64_t length);
    ~UT_JSONReader();

    /// Empties the scratch buffer (unless it is locked), drops a stream of its own and reads
    /// stream (not owned; null detaches).
    void setStream(UT_IStream* stream);
    /// The same without a new stream: the reader and its parser are left without one.
    void close();

    UT_JSONParser& parser() { return myParser; }
    UT_IStream* stream() const { return myStream; }
    /// Text the reader keeps for a stream it reads from memory.
    UT_TextBuffer& scratch() { return myScratch; }

private:
    void dropStream();

    UT_JSONParser myParser;
    UT_TextBuffer myScratch;
    UT_IStream* myStream = nullptr;
    bool myOwnsStream = false;
};
