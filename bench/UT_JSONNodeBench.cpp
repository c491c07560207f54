// Building a JSON value tree from the three documents of JSONBenchDocuments.h (numbers, log,
// nested): UT_JSONNode read through the parser from a memory stream, beside RapidJSON's
// Document (its default in-situ-free parse with the memory-pool allocator) and nlohmann::json.
// Throughput is in MB/s of the text; each case also reports the bytes the finished tree holds
// (taken once outside the timing): what malloc counts in use (its own mapped blocks too), and
// the growth of the resident set while the tree is built, which also counts memory a reader
// maps for itself; bytes_per_node is the larger of the two per value node. The *Free cases time
// the freeing of a finished tree alone (its build is left out), in MB/s of the text it was read
// from.
#include <UT/UT_IStream.h>
#include <UT/UT_JSONNode.h>
#include <UT/UT_JSONParser.h>
#include <UT/UT_MemoryUsage.h>

#include "JSONBenchDocuments.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#if QUILLON_HAVE_RAPIDJSON
#include <rapidjson/document.h>
#endif
#if QUILLON_HAVE_NLOHMANN
#include <nlohmann/json.hpp>
#endif

namespace
{
const std::string& document(int doc)
{
    static const std::string docs[3] = {jsonbench::makeNumbers(), jsonbench::makeLog(), jsonbench::makeNested()};
    return docs[doc];
}

/// Value nodes of a tree (keys not counted), the same for every reader.
int64_t countNodes(const UT_JSONNode& node)
{
    int64_t n = 1;
    if (const UT_JSONNodeArray* array = node.asArray())
        for (int64_t i = 0; i < array->size(); ++i)
            n += countNodes(*array->at(i));
    else if (const UT_JSONNodeMap* map = node.asMap())
        for (int64_t i = 0; i < map->size(); ++i)
            n += countNodes(*map->at(i));
    return n;
}

int64_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<int64_t>(info.uordblks + info.hblkhd);
}

/// Builds one tree with build, keeps it while the heap and the resident set are measured, and
/// reports both beside the node count.
template <typename Build>
void measureTree(benchmark::State& state, Build build, int64_t nodes)
{
    malloc_trim(0);
    const int64_t heap = heapInUse();
    const int64_t rss = static_cast<int64_t>(UTgetMemoryUsage());
    auto tree = build();
    const int64_t heapTree = heapInUse() - heap;
    const int64_t rssTree = static_cast<int64_t>(UTgetMemoryUsage()) - rss;
    benchmark::DoNotOptimize(tree);
    state.counters["nodes"] = static_cast<double>(nodes);
    state.counters["heap_MB"] = static_cast<double>(heapTree) / 1e6;
    state.counters["rss_MB"] = static_cast<double>(rssTree) / 1e6;
    state.counters["bytes_per_node"] = static_cast<double>(std::max(heapTree, rssTree)) / static_cast<double>(nodes);
}

std::unique_ptr<UT_JSONNode> buildOurs(const std::string& data)
{
    auto node = std::make_unique<UT_JSONNode>();
    UT_IStream in(data.data(), static_cast<int64_t>(data.size()), false);
    UT_JSONParser parser;
    if (!node->readFrom(parser, &in, false))
        std::abort();
    return node;
}

/// Frees trees that build made, timing the free alone.
template <typename Build>
void measureFree(benchmark::State& state, Build build, const std::string& data)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        auto tree = build(data);
        benchmark::DoNotOptimize(tree.get());
        state.ResumeTiming();
        tree.reset();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}

void BM_OursTreeFree(benchmark::State& state)
{
    measureFree(state, buildOurs, document(static_cast<int>(state.range(0))));
}

void BM_OursTree(benchmark::State& state)
{
    const int doc = static_cast<int>(state.range(0));
    const std::string& data = document(doc);
    int64_t nodes = 0;
    for (auto _ : state)
    {
        auto tree = buildOurs(data);
        benchmark::DoNotOptimize(tree.get());
        state.PauseTiming();
        if (!nodes)
            nodes = countNodes(*tree);
        tree.reset();
        state.ResumeTiming();
    }
    measureTree(state, [&] { return buildOurs(data); }, nodes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}

#if QUILLON_HAVE_RAPIDJSON
std::unique_ptr<rapidjson::Document> buildRapid(const std::string& data)
{
    auto d = std::make_unique<rapidjson::Document>();
    d->Parse(data.data(), data.size());
    if (d->HasParseError())
        std::abort();
    return d;
}

void BM_RapidJSONDocument(benchmark::State& state)
{
    const int doc = static_cast<int>(state.range(0));
    const std::string& data = document(doc);
    for (auto _ : state)
    {
        auto tree = buildRapid(data);
        benchmark::DoNotOptimize(tree.get());
        state.PauseTiming();
        tree.reset();
        state.ResumeTiming();
    }
    measureTree(state, [&] { return buildRapid(data); }, countNodes(*buildOurs(data)));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}

void BM_RapidJSONDocumentFree(benchmark::State& state)
{
    measureFree(state, buildRapid, document(static_cast<int>(state.range(0))));
}
#endif

#if QUILLON_HAVE_NLOHMANN
std::unique_ptr<nlohmann::json> buildNlohmann(const std::string& data)
{
    return std::make_unique<nlohmann::json>(nlohmann::json::parse(data));
}

void BM_NlohmannJson(benchmark::State& state)
{
    const int doc = static_cast<int>(state.range(0));
    const std::string& data = document(doc);
    for (auto _ : state)
    {
        auto tree = buildNlohmann(data);
        benchmark::DoNotOptimize(tree.get());
        state.PauseTiming();
        tree.reset();
        state.ResumeTiming();
    }
    measureTree(state, [&] { return buildNlohmann(data); }, countNodes(*buildOurs(data)));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}

void BM_NlohmannJsonFree(benchmark::State& state)
{
    measureFree(state, buildNlohmann, document(static_cast<int>(state.range(0))));
}
#endif

void documentNames(benchmark::internal::Benchmark* b)
{
    b->ArgName("doc")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
}

/// The free cases take a fixed count of trees: a free that is over in microseconds would
/// otherwise have the benchmark build thousands of trees, untimed, to time it.
void freedDocuments(benchmark::internal::Benchmark* b)
{
    documentNames(b);
    b->Iterations(20);
}
} // namespace

BENCHMARK(BM_OursTree)->Apply(documentNames);
#if QUILLON_HAVE_RAPIDJSON
BENCHMARK(BM_RapidJSONDocument)->Apply(documentNames);
#endif
#if QUILLON_HAVE_NLOHMANN
BENCHMARK(BM_NlohmannJson)->Apply(documentNames);
#endif
BENCHMARK(BM_OursTreeFree)->Apply(freedDocuments);
#if QUILLON_HAVE_RAPIDJSON
BENCHMARK(BM_RapidJSONDocumentFree)->Apply(freedDocuments);
#endif
#if QUILLON_HAVE_NLOHMANN
BENCHMARK(BM_NlohmannJsonFree)->Apply(freedDocuments);
#endif

BENCHMARK_MAIN();
