// Universal-log posting: the cost of a post that nobody listens to (a generic post under a
// registered name without sinks, and the live-source check that other posters make), and 1M
// entries posted from 8 threads into the in-memory sink, directly and through a generic source,
// against the floor of the same copies appended to one vector under one mutex.

#include <UT/UT_UniversalLogInMemorySink.h>
#include <UT/UT_UniversalLogSources.h>

#include <benchmark/benchmark.h>

#include <mutex>
#include <thread>
#include <vector>

namespace
{
constexpr int theThreads = 8;
constexpr int64_t theEntries = 1000000;

UT_UniversalLogEntry sampleEntry()
{
    return UT_UniversalLogEntry("Generic Logging", "a message of ordinary length, one line of text", "", 0, 0);
}

void BM_GenericPostWithoutSink(benchmark::State& state)
{
    const UT_StringHolder name("Python Logging");
    const UT_UniversalLogEntry entry = sampleEntry();
    for (auto _ : state)
        UT_UniversalLogGenericSource::post(entry, name);
}
BENCHMARK(BM_GenericPostWithoutSink);

void BM_FindSourceWithoutSink(benchmark::State& state)
{
    const UT_StringHolder name("Standard Error");
    for (auto _ : state)
        benchmark::DoNotOptimize(UT_UniversalLogSource::findSource(name));
}
BENCHMARK(BM_FindSourceWithoutSink);

/// Runs post(thread) for theEntries / theThreads entries on each of theThreads threads.
template <typename Post>
void onThreads(Post post)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < theThreads; ++t)
        threads.emplace_back([&post] {
            const UT_UniversalLogEntry entry = sampleEntry();
            for (int64_t i = 0; i < theEntries / theThreads; ++i)
                post(entry);
        });
    for (std::thread& thread : threads)
        thread.join();
}

void BM_InMemorySink8Threads(benchmark::State& state)
{
    for (auto _ : state)
    {
        UT_UniversalLogInMemorySink sink;
        onThreads([&sink](const UT_UniversalLogEntry& entry) { sink.writeEntry(entry); });
        state.PauseTiming();
        if (sink.getEntryCount() != theEntries)
            state.SkipWithError("entries lost");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * theEntries);
}
BENCHMARK(BM_InMemorySink8Threads)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_InMemorySinkGenericPost8Threads(benchmark::State& state)
{
    const UT_StringHolder name("Generic Logging");
    for (auto _ : state)
    {
        UT_UniversalLogInMemorySink sink;
        sink.connectToSource(name);
        onThreads([&name](const UT_UniversalLogEntry& entry) { UT_UniversalLogGenericSource::post(entry, name); });
        state.PauseTiming();
        if (sink.getEntryCount() != theEntries)
            state.SkipWithError("entries lost");
        sink.disconnectFromAllSources();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * theEntries);
}
BENCHMARK(BM_InMemorySinkGenericPost8Threads)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MutexVector8Threads(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::mutex lock;
        std::vector<UT_UniversalLogEntry> entries;
        onThreads([&](const UT_UniversalLogEntry& entry) {
            std::lock_guard<std::mutex> scope(lock);
            entries.push_back(entry);
        });
        benchmark::DoNotOptimize(entries.data());
    }
    state.SetItemsProcessed(state.iterations() * theEntries);
}
BENCHMARK(BM_MutexVector8Threads)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
