// Shared pieces of the JSON parser fuzz targets: a transcript of one parse (events, messages,
// final state and position) over three kinds of source, and a handle that drives nested skips.
#pragma once

#include <UT/UT_IStream.h>
#include <UT/UT_IStreamBuf.h>
#include <UT/UT_JSONHandle.h>
#include <UT/UT_JSONParser.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <streambuf>
#include <string>

namespace jsonfuzz
{
inline void check(bool ok)
{
    if (!ok)
        std::abort();
}

/// A buffer over the data that hands out pieces of 1 to 7 bytes.
class Trickle : public std::streambuf
{
public:
    Trickle(const char* data, size_t size) : myData(data), mySize(size) {}

protected:
    int_type underflow() override
    {
        if (gptr() && gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        if (myPos >= mySize)
            return traits_type::eof();
        const size_t piece = std::min<size_t>(1 + myPos % 7, mySize - myPos);
        char* at = const_cast<char*>(myData + myPos);
        setg(const_cast<char*>(myData), at, at + piece);
        myPos += piece;
        return traits_type::to_int_type(*at);
    }

private:
    const char* myData;
    size_t mySize;
    size_t myPos = 0;
};

/// A source over the data that knows its offsets and its size: windows of 1 to 7 bytes, or none at all
/// (unbuffered: peek and direct reads only).
class FuzzSource : public UT_IStreamBuf
{
public:
    FuzzSource(const char* data, size_t size, bool buffered)
        : UT_IStreamBuf(buffered), myData(data), mySize(static_cast<int64_t>(size))
    {
    }
    int64_t readDirect(void* out, int64_t n) override
    {
        const int64_t take = std::max<int64_t>(0, std::min(n, mySize - myPos));
        std::memcpy(out, myData + myPos, static_cast<size_t>(take));
        myPos += take;
        myEnd |= take < n;
        return take;
    }
    int peek() override { return myPos < mySize ? static_cast<unsigned char>(myData[myPos]) : -1; }
    int64_t tell() override { return myPos; }
    bool seek(int64_t pos, int whence) override
    {
        const int64_t target = whence == 0 ? pos : whence == 1 ? myPos + pos : mySize + pos;
        if (target < 0 || target > mySize)
            return false;
        myPos = target;
        myEnd = false;
        return true;
    }
    bool atEnd() override { return myEnd; }
    /// Like a memory stream, the source knows what it holds, so that a length beyond the data
    /// is refused at the same place.
    int64_t remainingSize() override { return mySize - myPos; }

protected:
    void fillBuffer(int64_t& start, const char*& begin, const char*& end, bool requestEnd) override
    {
        const int64_t take = std::min<int64_t>(1 + myPos % 7, mySize - myPos);
        start = myPos;
        begin = myData + myPos;
        end = begin + take;
        myPos += take;
        myEnd |= take == 0 && requestEnd;
    }

private:
    const char* myData;
    int64_t mySize;
    int64_t myPos = 0;
    bool myEnd = false;
};

/// Writes every event into a transcript; answers false after a number of events when asked.
class Recorder : public UT_JSONHandle
{
public:
    std::string out;
    int64_t stopAfter = -1;

    bool onNull(UT_JSONParser&) override { return add("n"); }
    bool onBool(UT_JSONParser&, bool v) override { return add(v ? "t" : "f"); }
    bool onInt(UT_JSONParser&, int64_t v) override { return add("i" + std::to_string(v)); }
    bool onReal(UT_JSONParser&, double v) override
    {
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        return add("r" + std::to_string(bits));
    }
    bool onString(UT_JSONParser&, const char* s, int64_t n) override
    {
        check(n >= 0 && (n == 0 || s));
        return add("s" + std::to_string(n) + ":" + std::string(s, static_cast<size_t>(n)));
    }
    bool onKey(UT_JSONParser&, const char* s, int64_t n) override
    {
        check(n >= 0 && (n == 0 || s));
        return add("k" + std::to_string(n) + ":" + std::string(s, static_cast<size_t>(n)));
    }
    bool onMapBegin(UT_JSONParser&) override { return add("{"); }
    bool onMapEnd(UT_JSONParser&) override { return add("}"); }
    bool onArrayBegin(UT_JSONParser&) override { return add("["); }
    bool onArrayEnd(UT_JSONParser&) override { return add("]"); }

private:
    bool add(const std::string& event)
    {
        if (stopAfter >= 0 && myCount >= stopAfter)
            return false;
        ++myCount;
        // Keep the transcript bounded: long documents compare by their first events.
        if (out.size() < (1 << 16))
            out += event + ",";
        return true;
    }
    int64_t myCount = 0;
};

/// One parse of the data as a transcript. Feeds: 0 a memory stream, 1 a source with windows of
/// 1 to 7 bytes, 2 an unbuffered source, 3 a standard stream handing out 1 to 7 bytes, 4 an
/// unbuffered standard stream. Standard streams cannot tell offsets: with brief, their
/// transcript leaves out the messages and positions.
inline std::string transcript(const char* data, size_t size, int feed, int64_t stopAfter, bool brief)
{
    Trickle trickle(data, size);
    std::istream is(&trickle);
    UT_IStream* in = nullptr;
    switch (feed)
    {
    case 0:
        in = new UT_IStream(data, static_cast<int64_t>(size), false);
        break;
    case 1:
    case 2:
        in = new UT_IStream(new FuzzSource(data, size, feed == 1), false);
        break;
    default:
        in = new UT_IStream(is, false, feed == 3);
        break;
    }
    UT_JSONParser parser;
    Recorder handle;
    handle.stopAfter = stopAfter;
    parser.setStream(in);
    const bool ok = parser.parseValue(&handle);
    check(parser.depth() >= 0 && parser.line() >= 0);
    std::string out = handle.out + (ok ? "|ok|" : "|no|") + std::to_string(parser.state()) + "|";
    if (!brief)
    {
        const int64_t offset = parser.streamOffset();
        // -1 only where the source cannot tell (an empty memory stream reads as the null one).
        check(offset == in->tell() && offset >= -1 && offset <= static_cast<int64_t>(size));
        out += std::to_string(offset) + "|";
        for (const UT_StringHolder& e : parser.errors())
            out += std::string(e.c_str()) + "|";
    }
    delete in;
    return out;
}

/// The feeds agree; with stopAfter a false answer at some event is driven too.
inline void parseAll(const char* data, size_t size)
{
    const int64_t stopAfter = size > 0 && static_cast<unsigned char>(data[size - 1]) < 16
                                  ? static_cast<unsigned char>(data[size - 1])
                                  : -1;
    const std::string first = transcript(data, size, 0, stopAfter, false);
    check(transcript(data, size, 1, stopAfter, false) == first);
    check(transcript(data, size, 2, stopAfter, false) == first);
    const std::string brief = transcript(data, size, 0, stopAfter, true);
    check(transcript(data, size, 3, stopAfter, true) == brief);
    check(transcript(data, size, 4, stopAfter, true) == brief);
}

/// Takes maps and scalars, skips every key's value through the parser and rejects arrays:
/// nested parses from inside a handle, and non-fatal handle errors.
class Skipper : public UT_JSONHandleError
{
public:
    bool onNull(UT_JSONParser&) override { return true; }
    bool onBool(UT_JSONParser&, bool) override { return true; }
    bool onInt(UT_JSONParser&, int64_t) override { return true; }
    bool onReal(UT_JSONParser&, double) override { return true; }
    bool onString(UT_JSONParser&, const char*, int64_t) override { return true; }
    bool onMapBegin(UT_JSONParser&) override { return true; }
    bool onMapEnd(UT_JSONParser&) override { return true; }
    bool onKeyHolder(UT_JSONParser& parser, const UT_StringHolder& key) override
    {
        const std::string kept(key.c_str(), static_cast<size_t>(key.length()));
        const bool ok = skipUnexpectedKey(parser, key.c_str());
        // The key stays valid while its value is skipped.
        check(kept == std::string(key.c_str(), static_cast<size_t>(key.length())));
        return ok;
    }
};

inline void parseSkipping(const char* data, size_t size)
{
    UT_IStream in(data, static_cast<int64_t>(size), false);
    UT_JSONParser parser;
    Skipper handle;
    parser.parseValue(&handle, &in);
}
} // namespace jsonfuzz
