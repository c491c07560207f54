// Capture throughput: 100 MB of 100-byte lines written into a captured pipe and turned into
// entries by the reader thread (each line an entry to a sink that counts bytes), against a
// plain loop that reads the same bytes from a pipe without looking at them, in 64 KiB and in
// the capture's 4 KiB reads.

#include <UT/UT_PipeCapture.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{
constexpr int64_t theTotal = 100 * 1000 * 1000;
constexpr int theLine = 100;

/// A block of whole lines of theLine bytes.
std::string lineBlock()
{
    std::string line(theLine - 1, 'x');
    line += '\n';
    std::string block;
    for (int i = 0; i < 640; ++i)
        block += line;
    return block;
}

void writeTotal(int fd)
{
    static const std::string block = lineBlock();
    for (int64_t left = theTotal; left > 0;)
    {
        const size_t n = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(block.size())));
        const ssize_t written = write(fd, block.data(), n);
        if (written <= 0)
            return;
        left -= written;
    }
}

class CountingSink : public UT_UniversalLogSink
{
public:
    void writeEntry(const UT_UniversalLogEntry& entry) override
    {
        bytes.fetch_add(entry.message.length() + 1, std::memory_order_relaxed);
    }
    std::atomic<int64_t> bytes{0};
};

void BM_CaptureThroughput(benchmark::State& state)
{
    const UT_StringHolder name("Capture Benchmark");
    UT_UniversalLogSource::registerSourceFactory(name, [] { return new UT_UniversalLogSource; });
    CountingSink sink;
    UT_UniversalLogSource::attachSink(name, &sink);
    for (auto _ : state)
    {
        sink.bytes = 0;
        UT_PipeCapture capture;
        UT_NamedPipe::createPair(capture.writeEnd(), capture.readEnd(), true);
        capture.setOwner(UT_UniversalLogSource::findSource(name));
        capture.setActive(true);
        std::thread writer(writeTotal, capture.writeHandle());
        // Looked at once a millisecond, so that the counter's cache line stays with the reader.
        while (sink.bytes.load(std::memory_order_relaxed) < theTotal)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        writer.join();
        UTunregisterPipeCapture(&capture);
    }
    UT_UniversalLogSource::detachSink(name, &sink);
    state.SetBytesProcessed(state.iterations() * theTotal);
}
BENCHMARK(BM_CaptureThroughput)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_PlainReadLoop(benchmark::State& state)
{
    const size_t chunkSize = static_cast<size_t>(state.range(0));
    std::string chunk(chunkSize, '\0');
    for (auto _ : state)
    {
        int fds[2];
        if (pipe(fds) != 0)
            state.SkipWithError("pipe");
        std::thread writer(writeTotal, fds[1]);
        int64_t got = 0;
        for (ssize_t n; got < theTotal && (n = read(fds[0], chunk.data(), chunkSize)) > 0;)
            got += n;
        writer.join();
        close(fds[0]);
        close(fds[1]);
        benchmark::DoNotOptimize(got);
    }
    state.SetBytesProcessed(state.iterations() * theTotal);
}
BENCHMARK(BM_PlainReadLoop)->Arg(65536)->Arg(4096)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
