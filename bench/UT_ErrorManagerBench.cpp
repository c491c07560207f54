// Error reporting: reporting an error and clearing the manager again, 1M times on one thread
// and 1M times on each of 8 threads with a manager of its own, beside the floor of the same
// allocations (a record with a copied message) pushed into a vector and freed. Then the two
// roads a report may take besides: 1M records held by an open collection block for a sink of
// "Node Errors" (the block closed and opened again every 1 000), and 1M error-log messages
// taken over by a callback.

#include <UT/UT_ErrorLog.h>
#include <UT/UT_ErrorManager.h>
#include <UT/UT_UniversalLogErrorManagerSource.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr int64_t theReports = 1000000;
constexpr int theThreads = 8;

void reportAndClear(int64_t count)
{
    UT_ScopedErrorManager scope;
    for (int64_t i = 0; i < count; ++i)
    {
        UTreportError("Common", 4, "/some/path/to/a/file.txt");
        scope.clear();
    }
}

/// What a report cannot avoid: one record and one copied message, kept and freed.
struct FloorRecord
{
    const char* type;
    std::unique_ptr<char[]> message;
    int32_t code, severity;
};

void floorReportAndClear(int64_t count)
{
    std::vector<std::unique_ptr<FloorRecord>> records;
    const char* message = "/some/path/to/a/file.txt";
    for (int64_t i = 0; i < count; ++i)
    {
        auto record = std::make_unique<FloorRecord>();
        record->type = "Common";
        const size_t n = std::strlen(message) + 1;
        record->message.reset(new char[n]);
        std::memcpy(record->message.get(), message, n);
        record->code = 4;
        record->severity = 4;
        records.push_back(std::move(record));
        benchmark::DoNotOptimize(records.data());
        records.clear();
    }
}

template <void (*Run)(int64_t)> void onThreads(int threads)
{
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([] { Run(theReports); });
    for (std::thread& worker : workers)
        worker.join();
}

void BM_ReportAndClear1M(benchmark::State& state)
{
    for (auto _ : state)
        reportAndClear(theReports);
    state.SetItemsProcessed(state.iterations() * theReports);
}
BENCHMARK(BM_ReportAndClear1M)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReportAndClear1MOn8Threads(benchmark::State& state)
{
    for (auto _ : state)
        onThreads<reportAndClear>(theThreads);
    state.SetItemsProcessed(state.iterations() * theReports * theThreads);
}
BENCHMARK(BM_ReportAndClear1MOn8Threads)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Floor1M(benchmark::State& state)
{
    for (auto _ : state)
        floorReportAndClear(theReports);
    state.SetItemsProcessed(state.iterations() * theReports);
}
BENCHMARK(BM_Floor1M)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Floor1MOn8Threads(benchmark::State& state)
{
    for (auto _ : state)
        onThreads<floorReportAndClear>(theThreads);
    state.SetItemsProcessed(state.iterations() * theReports * theThreads);
}
BENCHMARK(BM_Floor1MOn8Threads)->Unit(benchmark::kMillisecond)->UseRealTime();

/// Counts what it is sent, so that the sink costs next to nothing.
class CountingSink : public UT_UniversalLogSink
{
public:
    ~CountingSink() override { disconnectFromAllSources(); }
    void writeEntry(const UT_UniversalLogEntry&) override { ++count; }
    int64_t count = 0;
};

void BM_ReportInABlock1M(benchmark::State& state)
{
    constexpr int64_t theBlockSize = 1000;
    CountingSink sink;
    sink.connectToSource(UT_UniversalLogErrorManagerSource::sourceName());
    UT_ErrorManager manager;
    manager.setNoErrorLog(true);
    manager.setContextProvider([] { return UT_StringHolder("/obj/node1"); });
    for (auto _ : state)
        for (int64_t i = 0; i < theReports; i += theBlockSize)
        {
            UTopenErrorLogBlock();
            for (int64_t j = 0; j < theBlockSize; ++j)
            {
                manager.reportError("Common", 4, "/some/path/to/a/file.txt", nullptr);
                manager.clear();
            }
            UTcloseErrorLogBlock();
        }
    state.SetItemsProcessed(state.iterations() * theReports);
    if (sink.count != state.iterations() * theReports)
        state.SkipWithError("entries lost");
}
BENCHMARK(BM_ReportInABlock1M)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PrintTakenByACallback1M(benchmark::State& state)
{
    class Taker : public UT_ErrorLog::ErrorCallback
    {
    public:
        Taker() { UT_ErrorLog::addErrorCallback(this); }
        bool onMessage(int32_t, const char*, const char*) override { return true; }
    };
    const int32_t verbosity = UT_ErrorLog::getVerbosity();
    UT_ErrorLog::setVerbosity(0);
    Taker taker;
    for (auto _ : state)
        for (int64_t i = 0; i < theReports; ++i)
            UT_ErrorLog::printErrorAlways("Unable to open %s", "/some/path/to/a/file.txt");
    UT_ErrorLog::setVerbosity(verbosity);
    state.SetItemsProcessed(state.iterations() * theReports);
}
BENCHMARK(BM_PrintTakenByACallback1M)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
