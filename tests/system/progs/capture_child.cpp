// A process that captures a pipe while it ends, for the pipe-capture tests. Modes:
//   exit     ends through UTexitProcess(0) with a capture registered
//   return   ends by returning 0 from main with a capture registered
// It prints "captured <line>" for every entry and "done" just before it ends.
#include <UT/UT_Exit.h>
#include <UT/UT_PipeCapture.h>
#include <UT/UT_UniversalLog.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace
{
class PrintingSink : public UT_UniversalLogSink
{
public:
    void writeEntry(const UT_UniversalLogEntry& entry) override
    {
        std::printf("captured %s\n", entry.message.c_str());
        std::fflush(stdout);
        ++myCount;
    }
    std::atomic<int> myCount{0};
};
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    UT_UniversalLogSource::registerSourceFactory("Capture Child", [] { return new UT_UniversalLogSource; });
    // Outlives main: the reader may still run while the process ends.
    PrintingSink& sink = *new PrintingSink;
    UT_UniversalLogSource::attachSink("Capture Child", &sink);

    // Left registered on purpose: the exit path has to stop the reader.
    UT_PipeCapture* capture = new UT_PipeCapture;
    if (!UT_NamedPipe::createPair(capture->writeEnd(), capture->readEnd(), true))
        return 3;
    capture->setOwner(UT_UniversalLogSource::findSource("Capture Child"));
    capture->setActive(true);
    capture->writeEnd().write("line\n", 5);
    for (int i = 0; i < 5000 && sink.myCount.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::printf("done\n");
    std::fflush(stdout);
    if (std::strcmp(argv[1], "exit") == 0)
        UTexitProcess(0);
    return 0;
}
