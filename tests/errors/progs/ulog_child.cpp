// Child program for the universal-log tests: makes the default sink (QUILLON_DEFAULT_LOG_SOURCES
// is set by the test), reports what it connected to and what it captured, then ends with a
// large write after the library's exit callbacks ran ("exit": through UTexitProcess) or from
// an atexit handler on the way out of main ("return").
#include <UT/UT_Exit.h>
#include <UT/UT_StringArray.h>
#include <UT/UT_UniversalLogInMemorySink.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
class NullSource : public UT_UniversalLogSource
{
};

/// Written after the exit callbacks: far more than a pipe holds.
void writeTail()
{
    std::string line(99, 'x');
    line += '\n';
    for (int i = 0; i < 3000; ++i)
        std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputs("tail\n", stdout);
}

bool hasMessage(UT_UniversalLogInMemorySink& sink, const char* source, const char* message)
{
    for (int64_t i = 0; i < sink.getEntryCount(); ++i)
    {
        UT_UniversalLogEntry entry = sink.getEntry(i);
        if (entry.sourcename == source && entry.message == message)
            return true;
    }
    return false;
}
} // namespace

int main(int argc, char** argv)
{
    // A hang on the way out fails the test instead of stopping it.
    alarm(30);
    const bool viaExit = argc > 1 && std::strcmp(argv[1], "exit") == 0;

    UT_UniversalLogSource::registerSourceFactory("Rendering", [] { return new NullSource; });
    std::shared_ptr<UT_UniversalLogInMemorySink> sink = UT_UniversalLogInMemorySink::defaultSink(true, false);
    if (!sink)
    {
        std::puts("no default sink");
        return 1;
    }
    if (UT_UniversalLogInMemorySink::defaultSink(false, true) != sink)
        std::puts("a second default sink");
    UT_UniversalLogSource::registerSourceFactory("STANDARD late", [] { return new NullSource; });

    UT_StringArray names;
    sink->getConnectedSources(names);
    std::vector<std::string> sorted;
    for (const UT_StringHolder& name : names)
        sorted.emplace_back(name.c_str());
    std::sort(sorted.begin(), sorted.end());
    std::string line = "connected:";
    for (const std::string& name : sorted)
        line += " [" + name + "]";
    std::puts(line.c_str());

    std::fputs("probe-out\n", stdout);
    std::fputs("probe-err\n", stderr);
    bool captured = false;
    for (int i = 0; i < 5000 && !captured; ++i)
    {
        captured = hasMessage(*sink, "Standard Output", "probe-out") &&
                   hasMessage(*sink, "Standard Error", "probe-err");
        if (!captured)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::puts(captured ? "captured" : "not captured");

    std::atexit(writeTail);
    if (viaExit)
        UTexitProcess(0);
    return 0;
}
