// The decompressing sources against the libraries they call.
//
// Inflate: 200 MB of word-like text, compressed once with zlib's deflate (as zlib and as gzip
// data), read back through UT_IZStream and UT_IGZStream in pieces of 4 KiB (through the window)
// and of 1 MiB (straight into the caller's memory), against zlib's inflate of the same bytes
// into a 1 MiB buffer.
//
// Container: a 1 GB block container of floats (1 MiB blocks, typesize 4, level 9), written to a
// private file when the benchmark first needs it and deleted at exit. Each iteration reads
// 4 KiB at 256 random positions through the container reader's stream, against pread of the
// same chunks (where the reader's index places them) and blosc_decompress_ctx with one thread.
#include <UT/UT_BlockContainerIndex.h>
#include <UT/UT_BlockContainerReader.h>
#include <UT/UT_BlockContainerWriter.h>
#include <UT/UT_IStream.h>
#include <UT/UT_IZStream.h>

#include <benchmark/benchmark.h>
#include <blosc.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// Must stay below 4 GiB: deflateAll and inflateDirect hand whole sizes to zlib's 32-bit avail_in
// and avail_out in one go.
constexpr int64_t theTextBytes = 200 * 1000 * 1000;
// Keep this a multiple of theBlockSize. ContainerFile writes only whole blocks (here 1024), while
// the random positions are drawn from this full size.
constexpr int64_t theContainerBytes = int64_t(1) << 30;
constexpr int64_t theBlockSize = int64_t(1) << 20;
constexpr int theRandomReads = 256;
constexpr int64_t theReadSize = 4096;

// A linear congruential step modulo 2^64 that advances the caller's state, so a fixed seed repeats
// the same sequence. The low bits of such a generator have short periods, so the top 31 bits are
// returned; results are therefore below 2^31, which covers every position in the 1 GiB container.
uint64_t nextRandom(uint64_t& state)
{
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return state >> 33;
}

/// deflate of data with the given window bits (15: zlib, 31: gzip), at level 6.
std::string deflateAll(const std::string& data, int windowBits)
{
    // The zeroed struct leaves zalloc, zfree and opaque null, which tells zlib to use its default
    // allocator.
    z_stream z{};
    if (deflateInit2(&z, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        std::abort();
    // deflateBound needs the initialised stream, since the bound depends on its settings and
    // wrapper. With that much room a single Z_FINISH call can complete, so any result other than
    // Z_STREAM_END is a real failure.
    std::string out(deflateBound(&z, data.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END)
        std::abort();
    // Cuts off the unused part of the bound, so size() is the exact compressed length the readers
    // are given.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

struct TextData
{
    std::string zlib;
    std::string gzip;

    // Both streams are made from the same text, which is local and freed on return; only the
    // compressed forms stay in memory.
    TextData()
    {
        static const char* const words[] = {"queue", "message", "server", "client", "reply",
                                            "post", "job", "worker", "status", "timeout",
                                            "retry", "payload", "header", "channel"};
        std::string text;
        // The slack covers the last step's overshoot: a word of at most 7 letters, 5 digits and a
        // separator add 13 bytes, so the text ends at 200,000,012 bytes at most and is never
        // reallocated.
        text.reserve(theTextBytes + 64);
        uint64_t state = 12345;
        while (int64_t(text.size()) < theTextBytes)
        {
            // One draw decides word, number and separator. For r = 55: 55 % 14 = 13 picks
            // "channel", 55 % 5 = 0 appends "55", and 55 % 11 = 0 ends with a newline.
            const uint64_t r = nextRandom(state);
            text += words[r % 14];
            if (r % 5 == 0)
                text += std::to_string(r % 100000);
            text += r % 11 == 0 ? '\n' : ' ';
        }
        // The exact length matters because the readers compare their totals with theTextBytes.
        text.resize(theTextBytes);
        zlib = deflateAll(text, 15);
        gzip = deflateAll(text, 31);
    }
};

// Built on the first call, which the benchmarks make before their timed loop, so generating and
// compressing the text is not measured.
TextData& textData()
{
    static TextData data;
    return data;
}

void readThrough(benchmark::State& state, bool gzip)
{
    const std::string& compressed = gzip ? textData().gzip : textData().zlib;
    const int64_t piece = state.range(0);
    std::vector<char> out(static_cast<size_t>(piece));
    for (auto _ : state)
    {
        // A stream is used up by one pass, so each iteration builds the memory stream and the
        // decompressor anew, and their setup is part of the time.
        UT_IStream memory(compressed.data(), int64_t(compressed.size()), true);
        int64_t total = 0;
        if (gzip)
        {
            UT_IGZStream in(memory);
            // Zero and negative results both end the loop; an error therefore shows up as a total
            // that is too small.
            for (int64_t got; (got = in.readBytes(out.data(), piece)) > 0;)
                total += got;
        }
        else
        {
            UT_IZStream in(memory);
            for (int64_t got; (got = in.readBytes(out.data(), piece)) > 0;)
                total += got;
        }
        if (total != theTextBytes)
            state.SkipWithError("short inflate");
        benchmark::DoNotOptimize(out.data());
    }
    // Counts decompressed bytes, so the rates of all inflate cases compare directly.
    state.SetBytesProcessed(state.iterations() * theTextBytes);
}

void BM_InflateZlibSource(benchmark::State& state) { readThrough(state, false); }
void BM_InflateGzipSource(benchmark::State& state) { readThrough(state, true); }

void inflateDirect(benchmark::State& state, bool gzip)
{
    const std::string& compressed = gzip ? textData().gzip : textData().zlib;
    std::vector<char> out(theBlockSize);
    for (auto _ : state)
    {
        z_stream z{};
        // The window bits must match those given to deflateAll: 31 is 15 plus 16, which selects
        // the gzip wrapper.
        if (inflateInit2(&z, gzip ? 31 : 15) != Z_OK)
            std::abort();
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
        z.avail_in = static_cast<uInt>(compressed.size());
        int64_t total = 0;
        int result = Z_OK;
        // Each round overwrites the same buffer from its start. The text takes 190 full buffers
        // and a last one of 770,560 bytes, where inflate returns Z_STREAM_END; an error code
        // leaves the loop too and is caught below.
        while (result == Z_OK)
        {
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = static_cast<uInt>(out.size());
            result = inflate(&z, Z_NO_FLUSH);
            total += int64_t(out.size()) - z.avail_out;
        }
        inflateEnd(&z);
        if (result != Z_STREAM_END || total != theTextBytes)
            state.SkipWithError("zlib inflate failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * theTextBytes);
}

void BM_InflateZlibDirect(benchmark::State& state) { inflateDirect(state, false); }
void BM_InflateGzipDirect(benchmark::State& state) { inflateDirect(state, true); }

// The Arg value arrives as state.range(0), the piece size. The direct cases take none, as their
// buffer is fixed.
BENCHMARK(BM_InflateZlibSource)->Arg(4096)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InflateZlibDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InflateGzipSource)->Arg(4096)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InflateGzipDirect)->Unit(benchmark::kMillisecond);

// --- Container -----------------------------------------------------------------------------------

/// The container file, written on first use and removed at exit; the random positions.
struct ContainerFile
{
    std::string path;
    // Drawn once and shared, so both container benchmarks read the same places in the same order.
    std::vector<int64_t> positions;

    ContainerFile()
    {
        // A writable array, because mkstemp replaces the X characters in place; path is taken from
        // it afterwards.
        char name[] = "/tmp/quillon-container-bench-XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0)
            std::abort();
        // Only the reserved name is needed: the writer opens the file again by path.
        close(fd);
        path = name;
        UT_BlockContainerWriter writer(4, theBlockSize, 9);
        std::ostream& out = writer.open(path.c_str());
        std::vector<float> values(theBlockSize / 4);
        uint64_t state = 777;
        for (int64_t block = 0; block < theContainerBytes / theBlockSize; ++block)
        {
            // A ramp in steps of 0.125 that restarts every 4096 values, plus noise of 0 to 7:
            // element 4100 is 0.5 plus its noise. The generator runs on across blocks, so they do
            // not simply repeat.
            for (size_t i = 0; i < values.size(); ++i)
                values[i] = float(int64_t(i) % 4096) * 0.125f + float(nextRandom(state) % 8);
            out.write(reinterpret_cast<const char*>(values.data()), theBlockSize);
        }
        if (!writer.close())
            std::abort();
        uint64_t pick = 99;
        // The modulus keeps each position at least theReadSize bytes before the end, so a full
        // read always fits.
        for (int i = 0; i < theRandomReads; ++i)
            positions.push_back(int64_t(nextRandom(pick) % uint64_t(theContainerBytes - theReadSize)));
    }
    ~ContainerFile() { std::remove(path.c_str()); }
};

// The first caller pays for writing the file, before its timed loop; later callers get the same
// object, whose destructor runs at normal exit.
ContainerFile& containerFile()
{
    static ContainerFile file;
    return file;
}

void BM_ContainerRandomReads(benchmark::State& state)
{
    const ContainerFile& file = containerFile();
    UT_BlockContainerReader reader;
    UT_IStream* in = reader.open(file.path.c_str());
    if (!in)
    {
        state.SkipWithError("container did not open");
        return;
    }
    std::vector<char> out(theReadSize);
    for (auto _ : state)
    {
        for (int64_t at : file.positions)
        {
            if (!in->seek(at) || in->readBytes(out.data(), theReadSize) != theReadSize)
                state.SkipWithError("short read");
            benchmark::DoNotOptimize(out.data());
        }
    }
    // An item is one 4 KiB read, so the reported rate is reads per second.
    state.SetItemsProcessed(state.iterations() * theRandomReads);
}

void BM_ContainerRandomReadsBlosc(benchmark::State& state)
{
    const ContainerFile& file = containerFile();
    UT_BlockContainerReader reader;
    if (!reader.open(file.path.c_str()))
    {
        state.SkipWithError("container did not open");
        return;
    }
    // The reader serves here only for the chunk layout; the data is read through a separate
    // descriptor.
    const UT_BlockContainerIndex& index = reader.index();
    const int64_t dataStart = reader.dataStart();
    const int64_t dataEnd = reader.dataEnd();
    const int fd = open(file.path.c_str(), O_RDONLY);
    // Blosc's output never exceeds the source size plus BLOSC_MAX_OVERHEAD, so any chunk of one
    // block fits.
    std::vector<char> compressed(theBlockSize + BLOSC_MAX_OVERHEAD);
    std::vector<char> block(theBlockSize);
    std::vector<char> out(theReadSize);
    for (auto _ : state)
    {
        for (int64_t at : file.positions)
        {
            // Position 5,000,000 falls in block 4, at 805,696 bytes into it.
            const int64_t k = at / theBlockSize;
            // The index omits chunk 0, which starts at 0, and counts from dataStart. Chunk 3 thus
            // runs from offsets()[2] to offsets()[3]; a chunk with no following entry ends where
            // the data ends.
            const int64_t begin = k == 0 ? 0 : index.offsets()[k - 1];
            const int64_t end = k < index.offsets().size() ? index.offsets()[k] : dataEnd - dataStart;
            const ssize_t want = ssize_t(end - begin);
            // Adding dataStart turns the relative offset into a file offset. Decompression runs
            // only after a complete read, and a result of zero or less counts as failure.
            if (pread(fd, compressed.data(), size_t(want), dataStart + begin) != want ||
                blosc_decompress_ctx(compressed.data(), block.data(), block.size(), 1) <= 0)
                state.SkipWithError("blosc read failed");
            std::memcpy(out.data(), block.data() + at % theBlockSize, theReadSize);
            benchmark::DoNotOptimize(out.data());
        }
    }
    close(fd);
    state.SetItemsProcessed(state.iterations() * theRandomReads);
}

BENCHMARK(BM_ContainerRandomReads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContainerRandomReadsBlosc)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
