// Saving and loading a profile of 100 000 nodes (1 000 groups of 99 objects under one type,
// each object with the eight statistics of one cooked event), beside RapidJSON reading the same
// file into a document and writing it back: the peer only parses and prints, while the profile
// also finishes, checks and rebuilds its tree.
#include <UT/UT_PerfMonJSONHandle.h>
#include <UT/UT_PerfMonProfile.h>
#include <UT/UT_PerfMonStats.h>
#include <UT/UT_PerfMonTimedEvent.h>
#include <UT/UT_StringArray.h>

#include <benchmark/benchmark.h>

#if QUILLON_HAVE_RAPIDJSON
#include <rapidjson/document.h>
#include <rapidjson/filereadstream.h>
#include <rapidjson/filewritestream.h>
#include <rapidjson/writer.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{
constexpr int theGroups = 1000;
constexpr int theItems = 99; // with the groups: 100 000 nodes below the type node

// The process id keeps two runs of the benchmark apart, and each caller passes a name of its own,
// so a timed save never overwrites the file that the load cases read.
std::string tempPath(const char* name)
{
    return "/tmp/perfmon_bench_" + std::to_string(getpid()) + "_" + name;
}

// Values are handed to the events instead of measured: item 0 gets 0.25 and item 98 gets 24.75,
// the same in each group, so each call feeds in the same data.
std::unique_ptr<UT_PerfMonProfile> makeProfile()
{
    auto p = std::make_unique<UT_PerfMonProfile>(1, "bench", nullptr);
    for (int g = 0; g < theGroups; ++g)
        for (int i = 0; i < theItems; ++i)
        {
            const std::string path = "/scene/g" + std::to_string(g) + "/item" + std::to_string(i);
            UT_PerfMonTimedEvent e(1, "Cook", path.c_str(), true, UT_PERFMON_CATEGORY_COOK,
                                   UT_PERFMON_OBJECT_NODES, nullptr, nullptr, i % 10);
            e.stopWithValue(0.25 * (i + 1));
            // The event lives on the stack and dies at the end of this pass, so the profile has to
            // take what it needs during the call.
            p->addEvent(&e);
        }
    p->totalStats();
    return p;
}

// The static initializer builds and writes the file once per process, on the first call; later
// calls only return the path, so the profile and RapidJSON read identical bytes.
const std::string& savedFile()
{
    static const std::string path = []
    {
        const std::string p = tempPath("saved.json");
        makeProfile()->saveJSON(p.c_str());
        // A handler for atexit is a plain function pointer, so its lambda can capture nothing and
        // needs the path in static storage. The string is constructed before the handler is
        // registered, and exit runs these in reverse, so the handler still finds it alive.
        static const std::string theRemoved = p;
        std::atexit([] { std::remove(theRemoved.c_str()); });
        return p;
    }();
    return path;
}

void BM_Profile_Save(benchmark::State& state)
{
    const std::unique_ptr<UT_PerfMonProfile> p = makeProfile();
    const std::string path = tempPath("save.json");
    for (auto _ : state)
        benchmark::DoNotOptimize(p->saveJSON(path.c_str()));
    std::remove(path.c_str());
}
BENCHMARK(BM_Profile_Save)->Unit(benchmark::kMillisecond);

void BM_Profile_Load(benchmark::State& state)
{
    const std::string& path = savedFile();
    // Declared outside the loop because each profile is given its address.
    const UT_PerfMonRecordOptions off(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    for (auto _ : state)
    {
        UT_PerfMonProfile p(2, nullptr, &off);
        UT_PerfMonJSONHandle reader(path.c_str(), &p);
        UT_StringArray errors;
        if (!reader.load(errors))
            state.SkipWithError("load failed");
        // Asking for the totals inside the loop makes them part of the measured load.
        benchmark::DoNotOptimize(p.totalStats());
    }
}
BENCHMARK(BM_Profile_Load)->Unit(benchmark::kMillisecond);

#if QUILLON_HAVE_RAPIDJSON
void BM_RapidJSON_WriteDocument(benchmark::State& state)
{
    rapidjson::Document doc;
    {
        FILE* f = std::fopen(savedFile().c_str(), "rb");
        char buffer[65536];
        rapidjson::FileReadStream in(f, buffer, sizeof(buffer));
        // ParseStream copies strings into the document, so the buffer and the file can go before
        // the timed loop starts.
        doc.ParseStream(in);
        std::fclose(f);
    }
    const std::string path = tempPath("rapid.json");
    for (auto _ : state)
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        char buffer[65536];
        rapidjson::FileWriteStream out(f, buffer, sizeof(buffer));
        rapidjson::Writer<rapidjson::FileWriteStream> writer(out);
        // The writer flushes its stream when the root value ends, so the last partly filled buffer
        // reaches the file before fclose.
        doc.Accept(writer);
        std::fclose(f);
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_RapidJSON_WriteDocument)->Unit(benchmark::kMillisecond);

void BM_RapidJSON_ReadDocument(benchmark::State& state)
{
    for (auto _ : state)
    {
        FILE* f = std::fopen(savedFile().c_str(), "rb");
        char buffer[65536];
        rapidjson::FileReadStream in(f, buffer, sizeof(buffer));
        rapidjson::Document doc;
        doc.ParseStream(in);
        std::fclose(f);
        benchmark::DoNotOptimize(doc.HasParseError());
    }
}
BENCHMARK(BM_RapidJSON_ReadDocument)->Unit(benchmark::kMillisecond);
#endif
} // namespace

BENCHMARK_MAIN();
