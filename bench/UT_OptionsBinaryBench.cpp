// Saving and loading the binary form of a dictionary of 100 000 mixed entries (ints, bools,
// floats, strings, vector3s, float arrays of 4), to and from memory. The JSON form's figures
// belong beside these once that form exists. per_entry is the time per entry.
#include <UT/UT_IStream.h>
#include <UT/UT_Options.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <sstream>
#include <string>

namespace
{
constexpr int theCount = 100000;

UT_Options mixed()
{
    UT_Options opts;
    const double four[] = {1.5, 2.5, 3.5, 4.5};
    for (int i = 0; i < theCount; ++i)
    {
        const UT_StringHolder name(("option_" + std::to_string(i)).c_str());
        switch (i % 6)
        {
        case 0: opts.setInt64(name, i); break;
        case 1: opts.setBool(name, i & 8); break;
        case 2: opts.setFloat(name, i * 0.5); break;
        case 3: opts.setString(name, UT_StringHolder(("text " + std::to_string(i)).c_str())); break;
        case 4: opts.setVector3(name, i, 1, 2); break;
        default: opts.setFloatArray(name, four, 4); break;
        }
    }
    return opts;
}

// Seconds per entry (shown with an SI prefix: 150n is 150 ns).
void report(benchmark::State& state)
{
    state.counters["per_entry"] =
        benchmark::Counter(double(theCount) * double(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_SaveBinary(benchmark::State& state)
{
    const UT_Options opts = mixed();
    for (auto _ : state)
    {
        std::ostringstream os;
        benchmark::DoNotOptimize(opts.saveBinary("bench", os));
        benchmark::DoNotOptimize(os.str().size());
    }
    report(state);
}

void BM_LoadBinary(benchmark::State& state)
{
    std::ostringstream os;
    mixed().saveBinary("bench", os);
    const std::string bytes = os.str();
    UT_Options opts;
    for (auto _ : state)
    {
        UT_IStream is(bytes.data(), int64_t(bytes.size()), true);
        benchmark::DoNotOptimize(opts.loadBinary("bench", is));
    }
    report(state);
}
} // namespace

BENCHMARK(BM_SaveBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadBinary)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
