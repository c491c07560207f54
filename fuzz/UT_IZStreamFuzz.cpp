// Fuzzes the inflating streams: arbitrary bytes as zlib or gzip data, read, peeked and seeked
// by a program taken from the input, checked against zlib's own inflate of the same bytes.
//
// Input: a mode byte (bit 0: gzip, else zlib), one byte of program length, the program (two
// bytes per operation), and the rest is the compressed data. For gzip the header check flag
// is cleared first, since the stream skips the check and zlib verifies it. The model is what
// zlib inflates from the whole input in one call (windowBits 15, or 31 for gzip) and whether
// it stopped at an error. Every byte the stream delivers at position p must be byte p of the
// model; a stream read to its end without failing must have delivered all of it, and one
// whose model ended in an error must fail there; a successful seek lands on its target. Read
// to its end once whole, once in small random pieces and once by text reads, a fresh stream
// gives the same bytes and the same verdict, and they are the model's.
#include "StreamFuzzSupport.h"

#include <UT/UT_IStream.h>
#include <UT/UT_IStreamBuf.h>
#include <UT/UT_IZStream.h>
#include <UT/UT_TextBuffer.h>

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace
{
void failCheck(const char* what, int line)
{
    std::fprintf(stderr, "check failed at line %d: %s\n", line, what);
    std::abort();
}
#define check(ok) ((ok) ? void(0) : failCheck(#ok, __LINE__))

struct Model
{
    std::string bytes;
    bool error = false;
};

Model inflateAll(const std::string& input, bool gzip)
{
    Model model;
    z_stream z{};
    if (inflateInit2(&z, gzip ? 31 : 15) != Z_OK)
        std::abort();
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    z.avail_in = static_cast<uInt>(input.size());
    model.bytes.resize(1 << 16);
    for (;;)
    {
        z.next_out = reinterpret_cast<Bytef*>(model.bytes.data()) + z.total_out;
        z.avail_out = static_cast<uInt>(model.bytes.size() - z.total_out);
        const int result = inflate(&z, Z_NO_FLUSH);
        if (result == Z_STREAM_END)
            break;
        if (result != Z_OK && result != Z_BUF_ERROR)
        {
            model.error = true;
            break;
        }
        if (z.avail_out > 0)
            break; // the input ran out
        model.bytes.resize(model.bytes.size() * 2);
    }
    model.bytes.resize(z.total_out);
    // gzip: a trailer that does not match is not checked by the stream.
    if (gzip && model.error && z.msg &&
        (!std::strcmp(z.msg, "incorrect data check") || !std::strcmp(z.msg, "incorrect length check")))
        model.error = false;
    inflateEnd(&z);
    return model;
}

/// The input in memory and the inflating stream over it.
struct Inflating
{
    UT_IStream outer;
    std::unique_ptr<UT_IStream> in;

    Inflating(const std::string& input, bool gzip)
        : outer(input.data(), static_cast<int64_t>(input.size()), true),
          in(gzip ? outer.openGZipSubStream() : outer.openZLibSubStream())
    {
    }
    UT_IStream& stream() { return *in; }
};

void checkBytes(const Model& model, int64_t at, const char* out, int64_t got)
{
    check(got >= 0 && at >= 0);
    check(at + got <= static_cast<int64_t>(model.bytes.size()));
    check(std::memcmp(out, model.bytes.data() + at, static_cast<size_t>(got)) == 0);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const bool gzip = data[0] & 1;
    const size_t programLength = std::min<size_t>(2 * (data[1] & 31), size - 2);
    const uint8_t* program = data + 2;
    std::string input(reinterpret_cast<const char*>(program + programLength),
                      size - 2 - programLength);
    if (gzip && input.size() > 3)
        input[3] = static_cast<char>(input[3] & ~2);
    const Model model = inflateAll(input, gzip);
    const int64_t total = static_cast<int64_t>(model.bytes.size());

    // Every read size alike, and the model's bytes: all of them, or all before the damage. A
    // gzip header this stream refuses may be one zlib still waits on.
    const streamfuzz::Reading whole = streamfuzz::requireSameAtEveryReadSize(
        [&] { return std::make_unique<Inflating>(input, gzip); }, streamfuzz::seedOf(data, size));
    if (!whole.failed)
        check(!model.error && whole.bytes == model.bytes);
    else if (model.error)
        check(whole.bytes == model.bytes);
    else
        check(gzip && total == 0 && whole.bytes.empty());

    Inflating inflating(input, gzip);
    UT_IStream* in = inflating.in.get();
    char buffer[70000];
    for (size_t i = 0; i + 1 < programLength; i += 2)
    {
        const int op = program[i] >> 5;
        const int arg = program[i + 1] | (program[i] & 31) << 8;
        const int64_t at = in->tell();
        switch (op)
        {
        case 0:
        case 1:
        {
            const int64_t want = op == 0 ? arg % 300 + 1 : std::min<int64_t>(arg * 9, sizeof(buffer));
            const int64_t got = in->readBytes(buffer, want);
            checkBytes(model, at, buffer, got);
            break;
        }
        case 2:
        {
            UT_TextBuffer line;
            in->readUntilChar(line, static_cast<char>(arg));
            break;
        }
        case 3:
        {
            UT_IStreamBuf& source = *in->streamBuffer();
            const int64_t from = source.tell();
            const int peeked = source.peek();
            check(peeked == -1 || (from < total && peeked == static_cast<unsigned char>(model.bytes[from])));
            break;
        }
        case 4:
        case 5:
        case 6:
        {
            const int whence = op - 4;
            const int64_t pos = (program[i] & 16 ? -1 : 1) * int64_t(arg & 0xFFF) * 37;
            if (in->seek(pos, whence))
                check(whence != 2 && in->tell() == (whence == 0 ? 0 : at) + pos && in->tell() <= total);
            break;
        }
        default:
            in->atEnd();
            break;
        }
    }

    // From the start to the end: everything the model holds, and a failure where it failed.
    if (!in->seek(0))
        return 0;
    int64_t read = 0;
    for (int64_t got; (got = in->readBytes(buffer, sizeof(buffer))) > 0; read += got)
        checkBytes(model, read, buffer, got);
    if (!in->isFailed())
    {
        check(!model.error);
        check(read == total);
    }
    else
        check(model.error || (gzip && total == 0));
    return 0;
}
