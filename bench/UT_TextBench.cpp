// Text building: a log-like line formatted into a text buffer with the "{}" formatter, against
// fmt (format_to into a memory_buffer) and snprintf; and text-buffer appends against
// std::string appends.
#include <UT/UT_StringHolder.h>
#include <UT/UT_TextBuffer.h>

#include <benchmark/benchmark.h>

#ifdef QUILLON_HAVE_FMT
#include <fmt/format.h>
#endif

#include <cstdio>
#include <string>

namespace
{
/// Values that change from line to line, as a log's would.
struct LineValues
{
    static constexpr int theCount = 64;
    double seconds[theCount];
    int ids[theCount];

    LineValues()
    {
        for (int i = 0; i < theCount; ++i)
        {
            // The product is at most 63 * 7919 = 498897, which fits an int. The modulo scatters
            // the values and the second term adds a slow rise: i = 1 gives 7.919 + 0.3 = 8.219, i
            // = 13 gives 2.947 + 3.9 = 6.847. All stay below 119, so the field width of 10 always
            // pads.
            seconds[i] = 0.001 * (i * 7919 % 100000) + i * 0.3;
            // The product is unsigned, so it wraps instead of overflowing, and % binds before +.
            // For i = 1, 2654435761 % 1048575 = 492436, and adding 4096 gives 496532, which prints
            // as 79394.
            ids[i] = 0x1000 + i * 2654435761u % 0xFFFFF;
        }
    }
};

const LineValues theValues;
const char* const theClient = "worker-node-17";
const UT_StringHolder theQueue("queue/reports/daily");

void BM_LogLine_TextBuffer(benchmark::State& state)
{
    int i = 0;
    for (auto _ : state)
    {
        // Built and destroyed in every pass, so the buffer's set-up and release are part of the
        // time, as in the fmt case.
        UT_TextBuffer line;
        line.appendFormatted("{} {:>10.3f} {:x} {}", theClient, theValues.seconds[i],
                             theValues.ids[i], theQueue);
        benchmark::DoNotOptimize(line.c_str());
        i = (i + 1) % LineValues::theCount;
    }
}
BENCHMARK(BM_LogLine_TextBuffer);

#ifdef QUILLON_HAVE_FMT
void BM_LogLine_Fmt(benchmark::State& state)
{
    // Borrows the characters of theQueue, which lives as long as the program. Made once, so the
    // loop does not include building the view.
    const fmt::string_view queue(theQueue.c_str(), static_cast<size_t>(theQueue.length()));
    int i = 0;
    for (auto _ : state)
    {
        fmt::memory_buffer line;
        fmt::format_to(std::back_inserter(line), "{} {:>10.3f} {:x} {}", theClient,
                       theValues.seconds[i], theValues.ids[i], queue);
        // format_to writes no terminator, so the raw data is passed on here, not a C string.
        benchmark::DoNotOptimize(line.data());
        i = (i + 1) % LineValues::theCount;
    }
}
BENCHMARK(BM_LogLine_Fmt);
#endif

void BM_LogLine_Snprintf(benchmark::State& state)
{
    int i = 0;
    for (auto _ : state)
    {
        // The longest line is 14 + 1 + 10 + 1 + 6 + 1 + 19 = 52 characters, so snprintf never has
        // to cut it.
        char line[256];
        std::snprintf(line, sizeof(line), "%s %10.3f %x %s", theClient, theValues.seconds[i],
                      theValues.ids[i], theQueue.c_str());
        benchmark::DoNotOptimize(line);
        i = (i + 1) % LineValues::theCount;
    }
}
BENCHMARK(BM_LogLine_Snprintf);

/// Appends state.range(0) pieces of 16 bytes to a fresh text: short texts stay in the inline
/// store, long ones grow.
void BM_Append_TextBuffer(benchmark::State& state)
{
    const int64_t pieces = state.range(0);
    const char piece[] = "0123456789abcdef";
    for (auto _ : state)
    {
        UT_TextBuffer text;
        for (int64_t p = 0; p < pieces; ++p)
        {
            // A compiler barrier on each turn, so that the appends are not merged into one larger
            // copy.
            benchmark::DoNotOptimize(piece);
            // The array holds 17 bytes; a length of 16 leaves out its terminator.
            text.append(piece, 16);
        }
        benchmark::DoNotOptimize(text.c_str());
    }
    state.SetBytesProcessed(state.iterations() * pieces * 16);
}
// The totals are 128, 1600 and 65536 bytes per pass.
BENCHMARK(BM_Append_TextBuffer)->Arg(8)->Arg(100)->Arg(4096);

void BM_Append_StdString(benchmark::State& state)
{
    const int64_t pieces = state.range(0);
    const char piece[] = "0123456789abcdef";
    for (auto _ : state)
    {
        std::string text;
        for (int64_t p = 0; p < pieces; ++p)
        {
            benchmark::DoNotOptimize(piece);
            text.append(piece, 16);
        }
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(state.iterations() * pieces * 16);
}
BENCHMARK(BM_Append_StdString)->Arg(8)->Arg(100)->Arg(4096);

/// The same with a text that is reused: cleared, not rebuilt.
void BM_AppendReused_TextBuffer(benchmark::State& state)
{
    const char piece[] = "0123456789abcdef";
    // Declared outside the loop, so building and destroying the text is not measured. A pass
    // writes 1600 bytes, as the fresh-text case does with 100 pieces.
    UT_TextBuffer text;
    for (auto _ : state)
    {
        text.clear();
        for (int p = 0; p < 100; ++p)
        {
            benchmark::DoNotOptimize(piece);
            text.append(piece, 16);
        }
        benchmark::DoNotOptimize(text.c_str());
    }
}
BENCHMARK(BM_AppendReused_TextBuffer);

void BM_AppendReused_StdString(benchmark::State& state)
{
    const char piece[] = "0123456789abcdef";
    std::string text;
    for (auto _ : state)
    {
        // The usual standard libraries keep the capacity on clear, so the string grows in the
        // first pass and later passes only copy.
        text.clear();
        for (int p = 0; p < 100; ++p)
        {
            benchmark::DoNotOptimize(piece);
            text.append(piece, 16);
        }
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_AppendReused_StdString);
} // namespace

BENCHMARK_MAIN();
