// Fuzzes reading a Blowfish stream: arbitrary bytes as the stream (header and cipher text),
// read, peeked and seeked by a program taken from the input.
//
// Input: one byte of key length (0 to 63, so that empty and over-long keys occur), the key,
// one byte of program length, the program (two bytes per operation), and the rest is the
// stream, read through a memory source by an input stream and by an unbuffered source of its
// own. Every byte delivered at plain offset p must be byte p of the cipher text deciphered
// block by block, and p must lie below both the header's length and the whole blocks present;
// a successful seek must land on its target. Read to its end once whole, once in small random
// pieces and once by text reads, a fresh stream gives the same bytes and the same verdict:
// every whole block up to the header's length, then a failure when the cipher text stops
// inside a block short of it; read inflated from a zlib stream of it that fails at a point the
// input picks, the whole blocks before that point and then zlib's error, when the stream needs
// bytes behind it.
#include "../tests/streams/Deflated.h"
#include "StreamFuzzSupport.h"

#include <UT/UT_BlowfishCipher.h>
#include <UT/UT_BlowfishStream.h>
#include <UT/UT_IBlowfishStream.h>
#include <UT/UT_IStream.h>
#include <UT/UT_IStreamBuf.h>
#include <UT/UT_IZStream.h>
#include <UT/UT_TextBuffer.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace
{
/// The stream in memory and the deciphering stream over it.
struct Deciphering
{
    UT_IStream outer;
    UT_IBlowfishStream in;

    Deciphering(const char* stream, int64_t size, const uint8_t* key, size_t keyLength)
        : outer(stream, size, true), in(outer, key, static_cast<int64_t>(keyLength), true)
    {
    }
    UT_IStream& stream() { return in; }
};

/// The stream inflated from a zlib stream of it, and the deciphering stream over that.
struct InflatedDeciphering
{
    std::string zlib;
    UT_IStream outer;
    UT_IZStream inflating;
    UT_IBlowfishStream in;

    InflatedDeciphering(std::string deflated, const uint8_t* key, size_t keyLength)
        : zlib(std::move(deflated)), outer(zlib.data(), static_cast<int64_t>(zlib.size()), true),
          inflating(outer), in(inflating, key, static_cast<int64_t>(keyLength), true)
    {
    }
    UT_IStream& stream() { return in; }
};

void check(bool ok)
{
    if (!ok)
        std::abort();
}

/// Checks that the got bytes at out, delivered from plain offset at, are the model's.
void checkBytes(const std::string& model, int64_t at, const char* out, int64_t got)
{
    check(got >= 0 && at >= 0);
    check(at + got <= static_cast<int64_t>(model.size()));
    check(std::memcmp(out, model.data() + at, static_cast<size_t>(got)) == 0);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t* end = data + size;
    if (size < 2)
        return 0;
    const size_t keyLength = std::min<size_t>(data[0] & 63, size - 1);
    const uint8_t* key = data + 1;
    const uint8_t* next = key + keyLength;
    if (next == end)
        return 0;
    const size_t programLength = std::min<size_t>(2 * (*next & 31), end - next - 1);
    const uint8_t* program = next + 1;
    const char* stream = reinterpret_cast<const char*>(program + programLength);
    const int64_t streamSize = end - reinterpret_cast<const uint8_t*>(stream);

    // The model: what the stream can deliver at most, deciphered.
    const UT_BlowfishCipher cipher(key, static_cast<int64_t>(keyLength));
    const int64_t stated = UTblowfishHeaderLength(stream, streamSize);
    std::string model;
    if (stated > 0)
    {
        const int64_t blocks = UTblowfishRoundDown(streamSize - UT_BLOWFISH_HEADER_SIZE);
        model.assign(stream + UT_BLOWFISH_HEADER_SIZE, static_cast<size_t>(blocks));
        cipher.decryptBuffer(model.data(), model.data(), blocks);
        model.resize(static_cast<size_t>(std::min(stated, blocks)));
    }

    const uint64_t seed = streamfuzz::seedOf(data, size);
    const streamfuzz::Reading whole = streamfuzz::requireSameAtEveryReadSize(
        [&] { return std::make_unique<Deciphering>(stream, streamSize, key, keyLength); }, seed);
    const int64_t cipherBytes = std::max<int64_t>(streamSize - UT_BLOWFISH_HEADER_SIZE, 0);
    // Cut inside a block that holds plain bytes the header promises.
    const bool cutInBlock = cipherBytes % 8 != 0 && UTblowfishRoundDown(cipherBytes) < stated;
    check(whole.bytes == model);
    check(whole.failed == cutInBlock);

    // Inflated from a zlib stream of it that fails after a number of bytes the input picks:
    // when the stream needs bytes behind that point, the whole blocks before it and then
    // zlib's error; otherwise what it gives from memory.
    const std::string bytes(stream, static_cast<size_t>(streamSize));
    const int64_t damagedAfter = static_cast<int64_t>(seed % static_cast<uint64_t>(streamSize + 1));
    const streamfuzz::Reading inflated = streamfuzz::requireSameAtEveryReadSize(
        [&]
        {
            return std::make_unique<InflatedDeciphering>(deflated::zlibOf(bytes, damagedAfter), key,
                                                         keyLength);
        },
        seed);
    const bool headerCame = damagedAfter >= UT_BLOWFISH_HEADER_SIZE;
    const int64_t blocksBefore =
        headerCame ? UTblowfishRoundDown(damagedAfter - UT_BLOWFISH_HEADER_SIZE) : 0;
    if (!headerCame || stated > blocksBefore)
    {
        const std::string before = model.substr(0, static_cast<size_t>(blocksBefore));
        check(inflated.failed && inflated.error == "data error" && inflated.bytes == before);
    }
    else
        check(inflated.bytes == whole.bytes && inflated.failed == whole.failed &&
              inflated.error == whole.error);

    // The stream under test, and an unbuffered source of its own over a second copy of the
    // outer source: both move their outer source's position as they read.
    UT_IStream outerStream(stream, streamSize, true);
    UT_IBlowfishStream in(outerStream, key, static_cast<int64_t>(keyLength), true);
    UT_IStreamBuf* outer = UT_IStreamBuf::memoryBuffer(stream, streamSize);
    UT_IStreamBuf* source =
        UT_IStreamBuf::blowfishBuffer(outer, key, static_cast<int64_t>(keyLength), false);
    outer->unbumpRef();

    char buffer[300];
    for (size_t i = 0; i + 1 < programLength; i += 2)
    {
        const int op = program[i] >> 4;
        const int arg = program[i + 1];
        const int64_t at = in.tell();
        switch (op)
        {
        case 0:
        case 1:
        case 2:
        {
            const int64_t got = in.readBytes(buffer, arg + 1);
            if (!in.isFailed() || got > 0)
                checkBytes(model, at, buffer, got);
            break;
        }
        case 3:
        {
            UT_TextBuffer line;
            in.readUntilChar(line, static_cast<char>(arg));
            break;
        }
        case 4:
        case 5:
        case 6:
        {
            const int whence = op - 4;
            const int64_t pos = (program[i] & 8 ? -arg : arg) * (program[i] & 4 ? 8 : 1);
            const int64_t base = whence == 0 ? 0 : whence == 1 ? at : std::max<int64_t>(stated, 0);
            if (in.seek(pos, whence))
                check(in.tell() == base + pos && in.tell() <= std::max<int64_t>(stated, 0));
            break;
        }
        case 7:
        {
            const int64_t from = source->tell();
            const int peeked = source->peek();
            const int64_t got = source->readDirect(buffer, arg + 1);
            checkBytes(model, from, buffer, got);
            check(peeked == (got > 0 ? static_cast<unsigned char>(buffer[0]) : -1) ||
                  source->isFailed());
            break;
        }
        case 8:
            source->seek(arg, program[i] & 3);
            break;
        default:
            in.atEnd();
            check(in.streamBuffer()->remainingSize() <= std::max<int64_t>(stated, 0));
            break;
        }
    }
    source->unbumpRef();
    return 0;
}
