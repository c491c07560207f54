// The input stream's two hot paths.
//
// Binary: 100 MB of big-endian floats and int32s read from a file and from memory, in pieces of
// 1000 values (through the window) and of 250 000 values (past it), against a plain loop that
// reads the same pieces with fread (or memcpy) and turns each value with __builtin_bswap32.
//
// Text: a million number tokens scanned into doubles and into int32s, in one call and one value
// per call, against std::istringstream's operator>>.
#include <UT/UT_IStream.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <type_traits>
#include <unistd.h>
#include <vector>

namespace
{
// At 4 bytes each this makes 100 000 000 bytes. The read loops step by whole pieces until this
// count is reached, so a piece size has to divide it: 1000 gives 25 000 pieces and 250 000 gives
// 100.
constexpr int64_t theValues = 25 * 1000 * 1000; // 100 MB of 4-byte values
constexpr int64_t theTokens = 1000 * 1000;

/// The big-endian bytes of theValues floats, and the same in a private file.
struct BinaryData
{
    std::string bytes;
    std::string path;

    BinaryData()
    {
        bytes.resize(static_cast<size_t>(theValues) * 4);
        for (int64_t i = 0; i < theValues; ++i)
        {
            // Runs upward from -1000.0 in steps of a quarter. The int32 cases read the same bytes
            // as integers, so one buffer and one file serve both types.
            const float f = static_cast<float>(i) * 0.25f - 1000.0f;
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            // The first value, -1000.0f, has the bits 0xC47A0000; turned and stored on a
            // little-endian host it lies in the buffer as C4 7A 00 00.
            bits = __builtin_bswap32(bits);
            std::memcpy(&bytes[static_cast<size_t>(i) * 4], &bits, 4);
        }
        // A writable array, because mkstemp puts the name it chose in place of the X's.
        char name[] = "/tmp/quillon-istream-bench-XXXXXX";
        const int fd = mkstemp(name);
        // One write has to take the whole buffer; a short count is treated like an error, since
        // every case relies on the full length.
        if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            std::abort();
        close(fd);
        path = name;
    }
    // The object is a function static in binary(), so the file goes away at normal process exit,
    // after the last case has read it.
    ~BinaryData() { unlink(path.c_str()); }
};

BinaryData& binary()
{
    // Built on the first call and shared by all binary cases afterwards.
    static BinaryData data;
    return data;
}

// Reads the whole stream from its current position. The piece must have room for count values, and
// any T other than float is read as int32.
template <typename T>
void readAll(UT_IStream& in, std::vector<T>& piece, int64_t count)
{
    for (int64_t done = 0; done < theValues; done += count)
    {
        int64_t got;
        if constexpr (std::is_same_v<T, float>)
            got = in.readBinaryFloat32(piece.data(), count);
        else
            got = in.readBinaryInt32(piece.data(), count);
        // A short read would make the reported throughput too high, so it ends the run.
        if (got != count)
            std::abort();
        benchmark::DoNotOptimize(piece.data());
    }
}

/// The plain loop: a piece read, then each value turned.
template <typename T>
void swapPiece(T* values, int64_t count)
{
    uint32_t* words = reinterpret_cast<uint32_t*>(values);
    for (int64_t i = 0; i < count; ++i)
        words[i] = __builtin_bswap32(words[i]);
}

template <typename T>
void BM_File_UT(benchmark::State& state)
{
    const int64_t count = state.range(0);
    // Allocated once outside the loop, so that no iteration pays for the buffer.
    std::vector<T> piece(static_cast<size_t>(count));
    for (auto _ : state)
    {
        // Opened anew in each iteration so that reading starts at the first byte; opening and
        // closing are timed here as they are in the fread case.
        UT_IFStream in(binary().path.c_str());
        readAll(in, piece, count);
    }
    state.SetBytesProcessed(state.iterations() * theValues * 4);
}

template <typename T>
void BM_File_fread(benchmark::State& state)
{
    const int64_t count = state.range(0);
    std::vector<T> piece(static_cast<size_t>(count));
    for (auto _ : state)
    {
        FILE* file = std::fopen(binary().path.c_str(), "rb");
        for (int64_t done = 0; done < theValues; done += count)
        {
            // With items of 4 bytes fread returns a number of values, which compares directly with
            // count.
            if (std::fread(piece.data(), 4, static_cast<size_t>(count), file) != size_t(count))
                std::abort();
            swapPiece(piece.data(), count);
            benchmark::DoNotOptimize(piece.data());
        }
        std::fclose(file);
    }
    state.SetBytesProcessed(state.iterations() * theValues * 4);
}

template <typename T>
void BM_Memory_UT(benchmark::State& state)
{
    const int64_t count = state.range(0);
    std::vector<T> piece(static_cast<size_t>(count));
    // Taken before the loop, so a first call that builds the data stays outside the timing.
    const std::string& bytes = binary().bytes;
    for (auto _ : state)
    {
        UT_IStream in(bytes.data(), static_cast<int64_t>(bytes.size()), true);
        readAll(in, piece, count);
    }
    state.SetBytesProcessed(state.iterations() * theValues * 4);
}

template <typename T>
void BM_Memory_memcpy(benchmark::State& state)
{
    const int64_t count = state.range(0);
    std::vector<T> piece(static_cast<size_t>(count));
    const std::string& bytes = binary().bytes;
    for (auto _ : state)
    {
        for (int64_t done = 0; done < theValues; done += count)
        {
            // done counts values, hence the factor 4: with pieces of 1000 the second one starts at
            // byte 4000.
            std::memcpy(piece.data(), bytes.data() + done * 4, static_cast<size_t>(count) * 4);
            swapPiece(piece.data(), count);
            benchmark::DoNotOptimize(piece.data());
        }
    }
    state.SetBytesProcessed(state.iterations() * theValues * 4);
}

// Pieces that divide theValues: 4000 bytes go through the window, 1 MB past it.
constexpr int64_t theSmallPiece = 1000;
constexpr int64_t theLargePiece = 250000;

// Each registration gives two cases, one per piece size, and each UT case has a plain counterpart
// with the same type and sizes.
BENCHMARK(BM_File_UT<float>)->Arg(theSmallPiece)->Arg(theLargePiece)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_File_fread<float>)->Arg(theSmallPiece)->Arg(theLargePiece)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_File_UT<int32_t>)->Arg(theSmallPiece)->Arg(theLargePiece)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_File_fread<int32_t>)->Arg(theSmallPiece)->Arg(theLargePiece)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memory_UT<float>)->Arg(theSmallPiece)->Arg(theLargePiece)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memory_memcpy<float>)->Arg(theSmallPiece)->Arg(theLargePiece)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memory_UT<int32_t>)->Arg(theSmallPiece)->Arg(theLargePiece)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memory_memcpy<int32_t>)->Arg(theSmallPiece)->Arg(theLargePiece)->Unit(benchmark::kMillisecond);

// --- Text tokens -------------------------------------------------------------------------------

const std::string& textTokens(bool reals)
{
    // Both texts are built on the first call, whichever one is asked for, and then kept for all
    // token cases.
    static const std::string ints = []
    {
        std::string t;
        // The index is 64 bits wide because i * 7919 reaches about 7.9 billion. The values lie
        // between -1000000 and 1000000, starting with -1000000 and -992081, and every sixteenth
        // token ends a line.
        for (int64_t i = 0; i < theTokens; ++i)
            t += std::to_string((i * 7919) % 2000001 - 1000000) + (i % 16 == 15 ? "\n" : " ");
        return t;
    }();
    static const std::string doubles = []
    {
        std::string t;
        char buffer[32];
        for (int64_t i = 0; i < theTokens; ++i)
        {
            // Gives values from -600 to about 770, for example -600 and then -491.5097, so the
            // tokens differ in length and some have no decimal point.
            std::snprintf(buffer, sizeof(buffer), "%.9g", (i * 7919 % 100003) * 0.0137 - 600.0);
            t += buffer;
            t += i % 16 == 15 ? "\n" : " ";
        }
        return t;
    }();
    return reals ? doubles : ints;
}

template <typename T>
void BM_Tokens_UT(benchmark::State& state)
{
    const std::string& text = textTokens(std::is_same_v<T, double>);
    const bool oneByOne = state.range(0) != 0;
    std::vector<T> values(theTokens);
    for (auto _ : state)
    {
        UT_IStream in(text.data(), static_cast<int64_t>(text.size()), false);
        int64_t got = 0;
        // Each read returns how many values it stored, so the sum over single reads and the result
        // of the one large read meet the same check below.
        if (oneByOne)
            for (int64_t i = 0; i < theTokens; ++i)
                got += in.read(&values[static_cast<size_t>(i)], 1);
        else
            got = in.read(values.data(), theTokens);
        if (got != theTokens)
            std::abort();
        benchmark::DoNotOptimize(values.data());
    }
    state.SetItemsProcessed(state.iterations() * theTokens);
}

template <typename T>
void BM_Tokens_istream(benchmark::State& state)
{
    const std::string& text = textTokens(std::is_same_v<T, double>);
    std::vector<T> values(theTokens);
    for (auto _ : state)
    {
        // The constructor copies the text into the stream's own buffer, and that copy is part of
        // the timed work.
        std::istringstream in(text);
        for (int64_t i = 0; i < theTokens; ++i)
            in >> values[static_cast<size_t>(i)];
        // A failed extraction leaves the fail state set, so one test after the loop covers all the
        // tokens.
        if (!in)
            std::abort();
        benchmark::DoNotOptimize(values.data());
    }
    state.SetItemsProcessed(state.iterations() * theTokens);
}

// Argument 0 reads all tokens in one call, 1 makes a call per token. The istream cases have no
// such choice and take no argument.
BENCHMARK(BM_Tokens_UT<double>)->ArgName("oneByOne")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tokens_istream<double>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tokens_UT<int32_t>)->ArgName("oneByOne")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tokens_istream<int32_t>)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
