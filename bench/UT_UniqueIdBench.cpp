// Unique identifiers against libuuid: generating, formatting and parsing one million
// identifiers per iteration. libuuid's time-based generator is the nearest kind to ours (ours
// is a fixed per-process prefix and a counter); its random generator is shown as well.

#include <UT/UT_MutableString.h>
#include <UT/UT_TextBuffer.h>
#include <UT/UT_UniqueId.h>

#include <benchmark/benchmark.h>

#include <vector>

#if QUILLON_HAVE_LIBUUID
#include <uuid/uuid.h>
#endif

namespace
{
// Reported times are in milliseconds per iteration, so with a million identifiers in each, the
// figure also reads as nanoseconds per identifier: 25 ms means 25 ns.
constexpr int theCount = 1000000;

void BM_Generate_UT(benchmark::State& state)
{
    for (auto _ : state)
        for (int i = 0; i < theCount; ++i)
        {
            UT_UniqueId id = UT_UniqueId::generate();
            // Makes the compiler treat the identifier as used, so the work that produces it can't
            // be dropped as dead.
            benchmark::DoNotOptimize(id);
        }
}

void BM_Format_UT(benchmark::State& state)
{
    // One string serves every call, so its own construction and destruction stay outside the
    // timing.
    UT_MutableString text;
    for (auto _ : state)
        for (int i = 0; i < theCount; ++i)
        {
            // Built from constants and the loop index, so the timing covers construction and
            // formatting but not generate(). Only the last word changes from call to call.
            UT_UniqueId(0x5F3A09C2, 0x1092, 0x6650A1C3, static_cast<uint32_t>(i)).format(text);
            benchmark::DoNotOptimize(text.c_str());
        }
}

void BM_FormatTextBuffer_UT(benchmark::State& state)
{
    UT_TextBuffer text;
    for (auto _ : state)
        for (int i = 0; i < theCount; ++i)
        {
            UT_UniqueId(0x5F3A09C2, 0x1092, 0x6650A1C3, static_cast<uint32_t>(i)).format(text);
            benchmark::DoNotOptimize(text.c_str());
        }
}

void BM_Parse_UT(benchmark::State& state)
{
    // The texts are made before the timed loop, so only parsing is measured. Each is parsed 1000
    // times per iteration, as the index wraps at 1000.
    std::vector<UT_MutableString> texts(1000);
    for (size_t i = 0; i < texts.size(); ++i)
        UT_UniqueId::generate().format(texts[i]);
    for (auto _ : state)
        for (int i = 0; i < theCount; ++i)
        {
            UT_UniqueId id;
            // Both the returned result and the parsed identifier are kept alive, so neither half
            // of the work can be removed.
            benchmark::DoNotOptimize(id.parse(texts[i % 1000].c_str()));
            benchmark::DoNotOptimize(id);
        }
}

#if QUILLON_HAVE_LIBUUID
void BM_GenerateTime_libuuid(benchmark::State& state)
{
    uuid_t id;
    for (auto _ : state)
        for (int i = 0; i < theCount; ++i)
        {
            uuid_generate_time(id);
            benchmark::DoNotOptimize(id);
        }
}

void BM_GenerateRandom_libuuid(benchmark::State& state)
{
    uuid_t id;
    for (auto _ : state)
        for (int i = 0; i < theCount; ++i)
        {
            uuid_generate_random(id);
            benchmark::DoNotOptimize(id);
        }
}

void BM_Format_libuuid(benchmark::State& state)
{
    uuid_t id;
    uuid_generate_time(id);
    // Room for 32 hex digits, 4 hyphens and the terminating null that uuid_unparse_upper writes.
    char text[37];
    for (auto _ : state)
        for (int i = 0; i < theCount; ++i)
        {
            // The cast keeps the low 8 bits, so the texts repeat every 256 calls: i = 255 stores
            // 255 and i = 256 stores 0.
            id[15] = static_cast<unsigned char>(i);
            uuid_unparse_upper(id, text);
            benchmark::DoNotOptimize(text);
        }
}

void BM_Parse_libuuid(benchmark::State& state)
{
    // Same count and cycling as in BM_Parse_UT, with 37 characters for each text and its null.
    std::vector<std::vector<char>> texts(1000, std::vector<char>(37));
    for (auto& t : texts)
    {
        uuid_t id;
        uuid_generate_time(id);
        uuid_unparse_upper(id, t.data());
    }
    for (auto _ : state)
        for (int i = 0; i < theCount; ++i)
        {
            uuid_t id;
            benchmark::DoNotOptimize(uuid_parse(texts[i % 1000].data(), id));
            benchmark::DoNotOptimize(id);
        }
}
#endif
} // namespace

BENCHMARK(BM_Generate_UT)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Format_UT)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormatTextBuffer_UT)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse_UT)->Unit(benchmark::kMillisecond);
#if QUILLON_HAVE_LIBUUID
BENCHMARK(BM_GenerateTime_libuuid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GenerateRandom_libuuid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Format_libuuid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse_libuuid)->Unit(benchmark::kMillisecond);
#endif

BENCHMARK_MAIN();
