// Building 10 MB of text in memory with short writes: UT_OStringStream against
// std::ostringstream and fmt::memory_buffer. Two mixes: words, separators and integers (the
// numbers go through each library's own integer formatting), and words and separators alone,
// which shows the cost of the writes themselves.
#include <UT/UT_OStringStream.h>

#include <benchmark/benchmark.h>

#ifdef QUILLON_HAVE_FMT
#include <fmt/format.h>
#endif

#include <cstring>
#include <sstream>
#include <string>

namespace
{
// Measures the throughput of many short writes into a growing memory buffer. The word lengths and
// the record count are worked out once, during static initialization, so the timed loops need
// neither strlen nor a digit count. Both stream classes run through the same two templates, while
// the fmt loops repeat those steps with the buffer's own calls. Every iteration starts with an
// empty stream or buffer, so its growth and release are part of the time.
constexpr size_t theTotal = 10 * 1000 * 1000;

/// Short words of 1 to 12 characters, as keys and names in a text form are.
const char* const theWords[] = {"id",        "name",   "x",     "position", "colour",
                                "weight",    "a",      "value", "timestamp", "ok",
                                "reference", "status", "node",  "port",      "mq"};
constexpr int theWordCount = sizeof(theWords) / sizeof(theWords[0]);

size_t theLengths[theWordCount];
// The flag exists to run the loop that fills theLengths. It must stay above theRecords, whose
// initializer reads the lengths: variables here are initialized in order of definition, and
// lengths still at zero would make the record count too high.
const bool theLengthsReady = []
{
    for (int i = 0; i < theWordCount; ++i)
        theLengths[i] = std::strlen(theWords[i]);
    return true;
}();

int numberOf(unsigned i)
{
    // The unsigned product may wrap without harm, and the remainder keeps the result in 0 to
    // 999999, so one to six digits: 1 gives 7919, 127 gives 5713.
    return static_cast<int>(i * 7919u % 1000000u);
}

/// The records of the mixed writes that make theTotal characters.
const unsigned theRecords = []
{
    // Adds up the exact size of each record, with 1 for '=' and 2 for the separator: "id=0, " is 6
    // characters, "name=7919, " is 11. The sum passes theTotal by less than one record. Any change
    // to what writeMixed writes must be made here too.
    size_t written = 0;
    unsigned i = 0;
    for (; written < theTotal; ++i)
        written += theLengths[i % theWordCount] + 1 + std::to_string(numberOf(i)).size() + 2;
    return i;
}();

/// One record: word '=' number ", " (about 14 characters); the numbers change as they go.
template <typename Stream>
void writeMixed(Stream& os)
{
    // Runs to a fixed count because the digits written by the stream operator are not known here
    // without formatting the number a second time.
    for (unsigned i = 0; i < theRecords; ++i)
    {
        const int w = static_cast<int>(i % theWordCount);
        os.write(theWords[w], static_cast<std::streamsize>(theLengths[w]));
        os.put('=');
        os << numberOf(i);
        os.write(", ", 2);
    }
}

/// Words and separators only.
template <typename Stream>
size_t writeText(Stream& os)
{
    size_t written = 0;
    for (unsigned i = 0; written < theTotal; ++i)
    {
        const int w = static_cast<int>(i % theWordCount);
        os.write(theWords[w], static_cast<std::streamsize>(theLengths[w]));
        // A newline follows the first word and then every seventh, a space the others; both are
        // one character, so the count below holds either way.
        os.put(i % 7 == 0 ? '\n' : ' ');
        written += theLengths[w] + 1;
    }
    // The result can exceed theTotal by a few characters, as the last word is written whole.
    return written;
}

void BM_Mixed_UT_OStringStream(benchmark::State& state)
{
    for (auto _ : state)
    {
        UT_OStringStream os;
        writeMixed(os);
        benchmark::DoNotOptimize(os.str().c_str());
    }
    // Uses the nominal theTotal; the small excess of the last record is left out of the rate.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * theTotal));
}
BENCHMARK(BM_Mixed_UT_OStringStream)->Unit(benchmark::kMillisecond);

void BM_Mixed_std_ostringstream(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::ostringstream os;
        writeMixed(os);
        // For the standard stream str() returns a copy of the whole text, so that copy is timed as
        // well. The temporary lives until the end of the statement, which keeps the pointer valid
        // for the call.
        benchmark::DoNotOptimize(os.str().data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * theTotal));
}
BENCHMARK(BM_Mixed_std_ostringstream)->Unit(benchmark::kMillisecond);

void BM_Text_UT_OStringStream(benchmark::State& state)
{
    for (auto _ : state)
    {
        UT_OStringStream os;
        benchmark::DoNotOptimize(writeText(os));
        benchmark::DoNotOptimize(os.str().c_str());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * theTotal));
}
BENCHMARK(BM_Text_UT_OStringStream)->Unit(benchmark::kMillisecond);

void BM_Text_std_ostringstream(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::ostringstream os;
        benchmark::DoNotOptimize(writeText(os));
        benchmark::DoNotOptimize(os.str().data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * theTotal));
}
BENCHMARK(BM_Text_std_ostringstream)->Unit(benchmark::kMillisecond);

#ifdef QUILLON_HAVE_FMT
void BM_Mixed_fmt_memory_buffer(benchmark::State& state)
{
    for (auto _ : state)
    {
        fmt::memory_buffer out;
        for (unsigned i = 0; i < theRecords; ++i)
        {
            const int w = static_cast<int>(i % theWordCount);
            // This append takes a begin and an end pointer, not a length.
            out.append(theWords[w], theWords[w] + theLengths[w]);
            out.push_back('=');
            // The appender writes the digits straight onto the end of the buffer, with no string
            // in between.
            fmt::format_to(fmt::appender(out), "{}", numberOf(i));
            out.append(std::string_view(", "));
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * theTotal));
}
BENCHMARK(BM_Mixed_fmt_memory_buffer)->Unit(benchmark::kMillisecond);

void BM_Text_fmt_memory_buffer(benchmark::State& state)
{
    for (auto _ : state)
    {
        fmt::memory_buffer out;
        size_t written = 0;
        // Same words, separators and stop condition as writeText, so the two must be changed
        // together to stay comparable.
        for (unsigned i = 0; written < theTotal; ++i)
        {
            const int w = static_cast<int>(i % theWordCount);
            out.append(theWords[w], theWords[w] + theLengths[w]);
            out.push_back(i % 7 == 0 ? '\n' : ' ');
            written += theLengths[w] + 1;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * theTotal));
}
BENCHMARK(BM_Text_fmt_memory_buffer)->Unit(benchmark::kMillisecond);
#endif
} // namespace

BENCHMARK_MAIN();
