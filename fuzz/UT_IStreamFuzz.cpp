// Fuzzes the input stream's typed and string readers. The first byte gives the length of a
// program; the program's bytes pick the reads (binary and text numbers, compact-length strings,
// tokens, words, lines, packed bits) and the rest of the input is the data they read.
//
// The program runs three times: over a memory stream, over a range sub-stream of one, and over
// a standard stream whose buffer hands out a few bytes at a time (a source that cannot tell its
// size, with windows of every size). Every read must answer within what was asked, and the three
// transcripts must agree until a length field is refused: the window cuts never change a result.
// A last run adds seeks over the memory stream. Read to its end once whole, once in small
// random pieces and once by text reads, each of the three (the range one longer than the data)
// gives the same bytes and the same verdict.
#include "StreamFuzzSupport.h"

#include <UT/UT_IStream.h>
#include <UT/UT_MutableString.h>
#include <UT/UT_PackedBits.h>
#include <UT/UT_StringHolder.h>
#include <UT/UT_TextBuffer.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <memory>
#include <streambuf>
#include <string>

namespace
{
void check(bool ok)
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

/// The data in memory, read whole, through a range longer than it, or through a standard
/// stream that hands it out a few bytes at a time.
struct Source
{
    enum Kind { memory, range, standard };

    Trickle trickle;
    std::istream stdStream;
    UT_IStream outer;
    std::unique_ptr<UT_IStream> in;

    Source(Kind kind, const char* bytes, int64_t n)
        : trickle(bytes, static_cast<size_t>(n)), stdStream(&trickle), outer(bytes, n, true)
    {
        if (kind == range)
            in.reset(outer.openRangeSubStream(0, n + 100));
        else if (kind == standard)
            in = std::make_unique<UT_IStream>(stdStream, true);
    }
    UT_IStream& stream() { return in ? *in : outer; }
};

/// Runs the program over the stream; returns the transcript of what the reads gave. Stops at
/// a refused or failed length field when stopAtStrings.
std::string run(UT_IStream& in, const uint8_t* program, size_t length, int64_t dataSize,
                bool seeks)
{
    std::string out;
    auto note = [&out](int64_t v) { out += std::to_string(v) + ","; };
    UT_TextBuffer text;
    char bytes[64];
    for (size_t pc = 0; pc < length; ++pc)
    {
        const uint8_t op = program[pc];
        const int64_t n = op >> 5;
        switch (op & 31)
        {
        case 0:
            note(in.readBytes(bytes, n * 9));
            break;
        case 1:
        {
            int16_t v[8];
            note(in.read(v, n));
            break;
        }
        case 2:
        {
            int32_t v[8];
            const int64_t got = in.read(v, n);
            check(got >= 0 && got <= n);
            note(got);
            for (int64_t i = 0; i < got; ++i)
                note(v[i]);
            break;
        }
        case 3:
        {
            int64_t v[8];
            note(in.read(v, n));
            break;
        }
        case 4:
        {
            double v[8];
            const int64_t got = in.read(v, n);
            note(got);
            for (int64_t i = 0; i < got; ++i)
                out += std::to_string(v[i]) + ",";
            break;
        }
        case 5:
        {
            Imath::half v[8];
            note(in.read(v, n));
            break;
        }
        case 6:
        {
            float v[8];
            note(in.readBinaryFloat16AsFloat32(v, n));
            double w[8];
            note(in.readBinaryFloat32AsFloat64(w, n));
            break;
        }
        case 7:
        {
            int64_t v[8];
            note(in.readBinaryInt32AsInt64(v, n));
            int32_t w[8];
            note(in.readBinaryInt64AsInt32(w, n));
            break;
        }
        case 8:
        case 9:
        {
            static const int theWidths[] = {8, 16, 32, 64};
            int64_t got = -2;
            char* block = in.readLengthPrefixed(got, theWidths[n & 3], (n & 4) != 0);
            if (!block)
            {
                check(got == -1);
                return out + "refused";
            }
            check(got >= 0 && got <= dataSize);
            if (n & 4)
                check(block[got] == '\0');
            out += std::string(block, static_cast<size_t>(got)) + ",";
            std::free(block);
            break;
        }
        case 10:
        {
            UT_StringHolder holder;
            if (!in.readStringHolderInMode(holder, (n & 1) != 0))
                return out + "refused";
            out += std::string(holder.c_str(), static_cast<size_t>(holder.length())) + ",";
            break;
        }
        case 11:
        {
            std::string s;
            if (!in.readStdString(s, (n & 1) != 0))
                return out + "refused";
            out += s + ",";
            break;
        }
        case 12:
        {
            UT_MutableString s;
            if (!in.readStringInMode(s, (n & 1) != 0))
                return out + "refused";
            out += s.toStdString() + ",";
            break;
        }
        case 13:
            note(in.readToken(text));
            out += std::string(text.c_str(), static_cast<size_t>(text.length())) + ",";
            break;
        case 14:
        {
            bool real = false;
            note(in.readWord(text, real));
            note(real);
            out += text.c_str();
            break;
        }
        case 15:
            note(in.readWhitespaceWord(text));
            out += text.c_str();
            break;
        case 16:
            note(in.readUntilChar(text, static_cast<char>("\n;, "[n & 3])));
            out += std::string(text.c_str(), static_cast<size_t>(text.length())) + ",";
            break;
        case 17:
            note(in.readLineSkippingComments(text, '#', (n & 1) != 0));
            out += text.c_str();
            break;
        case 18:
            note(in.readWordSkippingComments(text, '#'));
            out += text.c_str();
            break;
        case 19:
            note(in.checkToken((n & 1) ? "end" : "1"));
            break;
        case 20:
            note(in.skipWhitespace());
            break;
        case 21:
        {
            uint32_t v[8];
            note(in.readTextUInt32(v, n));
            bool b[8];
            note(in.readTextBool(b, n));
            Imath::half h[8];
            note(in.readTextFloat16(h, n));
            break;
        }
        case 22:
        {
            uint64_t v[8];
            note(in.readTextUInt64(v, n));
            uint16_t w[8];
            note(in.readTextUInt16(w, n));
            break;
        }
        case 23:
            note(in.readRemainingText(text));
            out += std::string(text.c_str(), static_cast<size_t>(text.length())) + ",";
            break;
        case 25:
        {
            UT_PackedBits bits;
            in.pushBinaryFlag((n & 1) != 0);
            const bool ok = bits.load(in);
            in.popBinaryFlag();
            if (!ok)
                return out + "refused";
            check(bits.size() <= 8 * dataSize);
            note(bits.size());
            note(bits.countOnes());
            break;
        }
        case 24:
            if (seeks)
                note(in.seek(static_cast<int64_t>(n * 5) - 7, n % 3));
            break;
        default:
            note(in.isFailed());
            break;
        }
        const int64_t at = in.tell();
        check(at == -1 || (at >= 0 && at <= dataSize));
    }
    return out;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 100000)
        return 0;
    const size_t length = std::min<size_t>(data[0], size - 1);
    const uint8_t* program = data + 1;
    const char* bytes = reinterpret_cast<const char*>(data + 1 + length);
    const int64_t n = static_cast<int64_t>(size - 1 - length);

    UT_IStream memory(bytes, n, true);
    const std::string a = run(memory, program, length, n, false);

    UT_IStream whole(bytes, n, true);
    std::unique_ptr<UT_IStream> range(whole.openRangeSubStream(0, n));
    const std::string b = run(*range, program, length, n, false);
    check(a == b);

    Trickle trickle(bytes, static_cast<size_t>(n));
    std::istream standard(&trickle);
    {
        UT_IStream viaStream(standard, true);
        const std::string c = run(viaStream, program, length, n, false);
        // The stream source cannot refuse a length by the size it holds: it reads until the
        // data ends. The transcripts agree up to that point.
        const size_t refused = a.find("refused");
        if (refused == std::string::npos)
            check(a == c);
        else
            check(c.compare(0, refused, a, 0, refused) == 0);
    }

    UT_IStream seeking(bytes, n, true);
    run(seeking, program, length, n, true);

    for (Source::Kind kind : {Source::memory, Source::range, Source::standard})
    {
        const streamfuzz::Reading read = streamfuzz::requireSameAtEveryReadSize(
            [&] { return std::make_unique<Source>(kind, bytes, n); },
            streamfuzz::seedOf(data, size));
        check(!read.failed && read.bytes == std::string(bytes, static_cast<size_t>(n)));
    }
    return 0;
}
