// Fuzzes the block container reader: containers written by the writer and then damaged at
// chosen bytes, or arbitrary bytes as the file, read at random by a program taken from the
// input through UT_IFStream::openSCFSubStream.
//
// Input: a mode byte (bit 0: write a container; bits 1-3: the block size, 16 << n; bits 4-6:
// the type size; bit 7: cut a chunk short instead of damaging bytes), a byte of damage count
// (up to 7, then 4 bytes of offset and 1 byte of value each), a byte of program length, the
// program (three bytes per operation), and the rest is the data to write (or the file itself).
// An undamaged container must give its data back byte for byte at every position, and one
// whose chunk was cut short, with the index moved to agree, every block before that chunk and
// then a failure; any file must give the same bytes at a position every time it is read
// there, and never more than the index's size. Read to its end once whole, once in small
// random pieces and once by text reads, a fresh container stream gives the same bytes and the
// same verdict, and so do the file's bytes after the head read as bare blosc chunks without an
// index, from memory and inflated from a zlib stream, whole or damaged.
#include "../tests/streams/Deflated.h"
#include "StreamFuzzSupport.h"

#include <UT/UT_BlockContainerWriter.h>
#include <UT/UT_IStream.h>
#include <UT/UT_IStreamBuf.h>
#include <UT/UT_IZStream.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>

namespace
{
void failCheck(const char* what, int line)
{
    std::fprintf(stderr, "check failed at line %d: %s\n", line, what);
    std::abort();
}
#define check(ok) ((ok) ? void(0) : failCheck(#ok, __LINE__))

/// The file the reader opens: a memory file, rewritten for every input.
struct MemoryFile
{
    int fd = memfd_create("container", 0);
    std::string path = "/proc/self/fd/" + std::to_string(fd);

    void replace(const std::string& bytes)
    {
        check(ftruncate(fd, 0) == 0);
        check(pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()));
    }
};

/// The container stream on the file.
struct Container
{
    UT_IFStream file;
    std::unique_ptr<UT_IStream> in;

    explicit Container(const std::string& path) : file(path.c_str()), in(file.openSCFSubStream()) {}
    UT_IStream& stream() { return *in; }
};

/// Bytes in memory read as blosc chunks one after the other.
struct Chunks
{
    UT_IStream outer;
    std::unique_ptr<UT_IStream> in;

    Chunks(const char* bytes, size_t size)
        : outer(bytes, static_cast<int64_t>(size), true), in(outer.openBloscSubStream())
    {
    }
    UT_IStream& stream() { return *in; }
};

/// Bytes read as blosc chunks one after the other, inflated from a zlib stream of them.
struct InflatedChunks
{
    std::string zlib;
    UT_IStream outer;
    UT_IZStream inflating;
    std::unique_ptr<UT_IStream> in;

    explicit InflatedChunks(std::string deflated)
        : zlib(std::move(deflated)), outer(zlib.data(), static_cast<int64_t>(zlib.size()), true),
          inflating(outer), in(inflating.openBloscSubStream())
    {
    }
    UT_IStream& stream() { return *in; }
};

int64_t bigEndian64(const std::string& bytes, size_t at)
{
    uint64_t v = 0;
    for (size_t i = 0; i < 8; ++i)
        v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
    return static_cast<int64_t>(v);
}

void setBigEndian64(std::string& bytes, size_t at, int64_t value)
{
    for (size_t i = 0; i < 8; ++i)
        bytes[at + i] = static_cast<char>(static_cast<uint64_t>(value) >> (56 - 8 * i));
}

/// Cuts bytes off the end of the chunk that a damage record picks in a container as the writer
/// wrote it, and moves the index with them, so that only the chunk's own header still claims
/// the bytes it had. Answers the chunk's block, -1 for a container without blocks.
int64_t cutChunk(std::string& bytes, const uint8_t* record)
{
    const int64_t indexLength = bigEndian64(bytes, bytes.size() - 12);
    const size_t indexStart = bytes.size() - 12 - static_cast<size_t>(indexLength);
    const int64_t entries = indexLength / 8 - 2;
    if (indexStart == 12)
        return -1;
    uint32_t pick;
    std::memcpy(&pick, record, 4);
    const int64_t block = pick % (entries + 1);
    const auto endOf = [&](int64_t k)
    { return k < entries ? 12 + bigEndian64(bytes, indexStart + 8 * k) : int64_t(indexStart); };
    const int64_t chunkEnd = endOf(block);
    const int64_t length = chunkEnd - (block == 0 ? 12 : endOf(block - 1));
    const int64_t n = 1 + int64_t(record[4] | (pick >> 24) << 8) % (length - 1);
    for (int64_t k = block; k < entries; ++k)
        setBigEndian64(bytes, indexStart + 8 * k, bigEndian64(bytes, indexStart + 8 * k) - n);
    bytes.erase(static_cast<size_t>(chunkEnd - n), static_cast<size_t>(n));
    return block;
}

/// The bytes first seen at each position: any later read must see the same.
struct Seen
{
    std::string bytes;
    std::string known; // 1 where bytes holds a byte

    void note(int64_t at, const char* data, int64_t n)
    {
        check(at >= 0 && n >= 0);
        if (n > 0 && bytes.size() < static_cast<size_t>(at + n))
        {
            bytes.resize(static_cast<size_t>(at + n));
            known.resize(static_cast<size_t>(at + n), 0);
        }
        for (int64_t i = 0; i < n; ++i)
        {
            const size_t p = static_cast<size_t>(at + i);
            if (known[p])
                check(bytes[p] == data[i]);
            bytes[p] = data[i];
            known[p] = 1;
        }
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static MemoryFile file;
    const uint8_t* end = data + size;
    if (size < 3)
        return 0;
    const bool write = data[0] & 1;
    const int64_t blockSize = int64_t(16) << ((data[0] >> 1) & 7);
    const int64_t typesize = ((data[0] >> 4) & 7) + 1;
    const uint8_t* next = data + 1;
    const size_t damageCount = *next++ & 7;
    const size_t damages = std::min<size_t>(damageCount, (end - next) / 5);
    const uint8_t* damage = next;
    next += 5 * damages;
    if (next == end)
        return 0;
    const size_t operations = *next++ & 63;
    const size_t programLength = std::min<size_t>(3 * operations, end - next);
    const uint8_t* program = next;
    const std::string payload(reinterpret_cast<const char*>(program + programLength),
                              static_cast<size_t>(end - program - programLength));

    std::string bytes = payload;
    if (write)
    {
        std::ostringstream out;
        UT_BlockContainerWriter writer(typesize, blockSize, 5);
        std::ostream& os = writer.open(out);
        os.write(payload.data(), static_cast<std::streamsize>(payload.size()));
        check(writer.close());
        bytes = out.str();
    }
    // Mode bit 7 with a written container: its one damage is a chunk cut short.
    const int64_t cutBlock = write && (data[0] & 0x80) && damages > 0 ? cutChunk(bytes, damage) : -1;
    for (size_t i = 0; i < damages && !bytes.empty() && cutBlock < 0; ++i)
    {
        uint32_t offset;
        std::memcpy(&offset, damage + 5 * i, 4);
        bytes[offset % bytes.size()] = static_cast<char>(damage[5 * i + 4]);
    }
    const bool intact = write && damages == 0;
    file.replace(bytes);

    const uint64_t seed = streamfuzz::seedOf(data, size);
    const streamfuzz::Reading whole = streamfuzz::requireSameAtEveryReadSize(
        [&] { return std::make_unique<Container>(file.path); }, seed);
    if (intact)
        check(!whole.failed && whole.bytes == payload);
    // A chunk shorter than its header says fails the stream before any of its bytes.
    if (cutBlock >= 0)
        check(whole.failed && whole.error == "Damaged blosc chunk" &&
              whole.bytes == payload.substr(0, static_cast<size_t>(cutBlock * blockSize)));
    const size_t head = std::min<size_t>(12, bytes.size());
    const streamfuzz::Reading bare = streamfuzz::requireSameAtEveryReadSize(
        [&] { return std::make_unique<Chunks>(bytes.data() + head, bytes.size() - head); }, seed);
    // The same chunks inflated from a zlib stream (which cannot tell its size) read alike; from
    // one damaged at a point the input picks, alike up to the damage, where zlib's error fails
    // them unless they end before it.
    const std::string chunks = bytes.substr(head);
    const streamfuzz::Reading inflated = streamfuzz::requireSameAtEveryReadSize(
        [&] { return std::make_unique<InflatedChunks>(deflated::zlibOf(chunks)); }, seed);
    check(inflated.bytes == bare.bytes && inflated.failed == bare.failed &&
          inflated.error == bare.error);
    const int64_t damagedAfter = static_cast<int64_t>(seed % (chunks.size() + 1));
    const streamfuzz::Reading damagedRead = streamfuzz::requireSameAtEveryReadSize(
        [&] { return std::make_unique<InflatedChunks>(deflated::zlibOf(chunks, damagedAfter)); },
        seed);
    const bool sameAsBare = damagedRead.bytes == bare.bytes && damagedRead.failed == bare.failed &&
                            damagedRead.error == bare.error;
    check(sameAsBare || (damagedRead.failed && damagedRead.error == "data error" &&
                         bare.bytes.compare(0, damagedRead.bytes.size(), damagedRead.bytes) == 0));

    UT_IFStream stream(file.path.c_str());
    std::unique_ptr<UT_IStream> in(stream.openSCFSubStream());
    const int64_t limit = in->streamBuffer()->remainingSize();
    if (intact)
        check(limit == static_cast<int64_t>(payload.size()));
    Seen seen;
    char buffer[5000];
    for (size_t i = 0; i + 2 < programLength; i += 3)
    {
        const int op = program[i] >> 6;
        const int64_t arg = program[i + 1] | program[i + 2] << 8 | int64_t(program[i] & 63) << 16;
        if (op == 3)
        {
            in->seek(-(arg % 1000), 2);
            continue;
        }
        const int64_t pos = op == 0 ? arg : op == 1 ? arg % 4096 : arg % (2 * blockSize + 1);
        if (!in->seek(pos))
            continue;
        const int64_t want = static_cast<int64_t>(program[i + 1] % 97) * 50 + 1;
        const int64_t got = in->readBytes(buffer, want);
        check(got >= 0 && got <= want);
        check(got == 0 || pos + got <= limit);
        seen.note(pos, buffer, got);
        if (intact)
        {
            const int64_t expected =
                std::max<int64_t>(0, std::min<int64_t>(want, static_cast<int64_t>(payload.size()) - pos));
            check(got == expected);
            check(std::memcmp(buffer, payload.data() + pos, static_cast<size_t>(got)) == 0);
        }
    }

    // The whole data from the start, in pieces.
    if (!in->seek(0))
        return 0;
    int64_t at = 0;
    for (int64_t got; (got = in->readBytes(buffer, sizeof(buffer))) > 0; at += got)
        seen.note(at, buffer, got);
    if (intact)
        check(at == static_cast<int64_t>(payload.size()) && seen.bytes == payload);
    return 0;
}
