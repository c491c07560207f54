// The shared string against std::string: copying (copy and destroy) a short and a long text,
// and hashing a text (UT_StringHandle::hash on a fresh borrowed handle, so that it is computed
// every time) against std::hash. The argument is the text's length: 11 characters fit
// std::string's inline store, 200 do not.

#include <UT/UT_StringHolder.h>

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <string_view>

namespace
{
std::string makeText(int64_t length)
{
    std::string text;
    for (int64_t i = 0; i < length; ++i)
        text += static_cast<char>('a' + (i * 7) % 26);
    return text;
}

void BM_CopyHolder(benchmark::State& state)
{
    const UT_StringHolder source(makeText(state.range(0)).c_str());
    for (auto _ : state)
    {
        UT_StringHolder copy(source);
        benchmark::DoNotOptimize(copy);
    }
}

void BM_CopyStdString(benchmark::State& state)
{
    const std::string source = makeText(state.range(0));
    for (auto _ : state)
    {
        std::string copy(source);
        benchmark::DoNotOptimize(copy);
    }
}

void BM_HashHolder(benchmark::State& state)
{
    const std::string text = makeText(state.range(0));
    const char* chars = text.data();
    const auto length = static_cast<int64_t>(text.size());
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(chars);
        const UT_StringHandle key(chars, length);
        benchmark::DoNotOptimize(key.hash());
    }
    state.SetBytesProcessed(state.iterations() * length);
}

void BM_HashStd(benchmark::State& state)
{
    const std::string text = makeText(state.range(0));
    const char* chars = text.data();
    const std::hash<std::string_view> hasher;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(chars);
        benchmark::DoNotOptimize(hasher(std::string_view(chars, text.size())));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

/// The usual case in a map: the key's hash is already cached in its representation.
void BM_HashHolderCached(benchmark::State& state)
{
    const UT_StringHolder key(makeText(state.range(0)).c_str());
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(key);
        benchmark::DoNotOptimize(key.hash());
    }
}
} // namespace

BENCHMARK(BM_CopyHolder)->Arg(11)->Arg(200);
BENCHMARK(BM_CopyStdString)->Arg(11)->Arg(200);
BENCHMARK(BM_HashHolder)->Arg(11)->Arg(200)->Arg(4096);
BENCHMARK(BM_HashStd)->Arg(11)->Arg(200)->Arg(4096);
BENCHMARK(BM_HashHolderCached)->Arg(11)->Arg(200);

BENCHMARK_MAIN();
