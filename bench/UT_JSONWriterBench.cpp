// Writing the three documents of JSONBenchDocuments.h (numbers, log, nested) from a value tree
// into memory: UT_JSONWriter writing a UT_JSONNode into a text buffer, pretty (tabs) and
// compact, and in binary; beside RapidJSON's Writer and PrettyWriter (tab indentation) over its
// Document, and nlohmann's dump() and dump(1, '\t'). Each library writes its own tree, built
// once from the same text outside the timing. Throughput is in MB/s of the source text.
#include <UT/UT_JSONNode.h>
#include <UT/UT_JSONWriter.h>
#include <UT/UT_TextBuffer.h>

#include "JSONBenchDocuments.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#if QUILLON_HAVE_RAPIDJSON
#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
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

const UT_JSONNode& tree(int doc)
{
    static UT_JSONNode trees[3];
    static bool built[3] = {};
    if (!built[doc])
    {
        if (!trees[doc].parseText(UT_StringHolder(document(doc).data(), int64_t(document(doc).size()))))
            std::abort();
        built[doc] = true;
    }
    return trees[doc];
}

void writeOurs(benchmark::State& state, bool pretty, bool binary)
{
    const int doc = static_cast<int>(state.range(0));
    const UT_JSONNode& root = tree(doc);
    int64_t bytes = 0;
    for (auto _ : state)
    {
        UT_TextBuffer out;
        {
            std::unique_ptr<UT_JSONWriter> w(UTcreateJSONWriterBuffer(out));
            w->setPrettyPrint(pretty);
            w->setBinary(binary);
            if (!w->writeValue(root))
                state.SkipWithError("write failed");
        }
        bytes = out.length();
        benchmark::DoNotOptimize(out.c_str());
    }
    state.counters["out_MB"] = double(bytes) / 1e6;
    state.SetBytesProcessed(state.iterations() * int64_t(document(doc).size()));
}

void BM_WriterPretty(benchmark::State& state) { writeOurs(state, true, false); }
void BM_WriterCompact(benchmark::State& state) { writeOurs(state, false, false); }
void BM_WriterBinary(benchmark::State& state) { writeOurs(state, false, true); }
BENCHMARK(BM_WriterPretty)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriterCompact)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriterBinary)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

#if QUILLON_HAVE_RAPIDJSON
const rapidjson::Document& rapidTree(int doc)
{
    static rapidjson::Document trees[3];
    static bool built[3] = {};
    if (!built[doc])
    {
        trees[doc].Parse(document(doc).data(), document(doc).size());
        if (trees[doc].HasParseError())
            std::abort();
        built[doc] = true;
    }
    return trees[doc];
}

template <typename Writer>
void writeRapid(benchmark::State& state, bool tabs)
{
    const int doc = static_cast<int>(state.range(0));
    const rapidjson::Document& root = rapidTree(doc);
    for (auto _ : state)
    {
        rapidjson::StringBuffer out;
        Writer w(out);
        if constexpr (!std::is_same_v<Writer, rapidjson::Writer<rapidjson::StringBuffer>>)
            if (tabs)
                w.SetIndent('\t', 1);
        root.Accept(w);
        benchmark::DoNotOptimize(out.GetString());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(document(doc).size()));
}

void BM_RapidJSONPrettyWriter(benchmark::State& state)
{
    writeRapid<rapidjson::PrettyWriter<rapidjson::StringBuffer>>(state, true);
}
void BM_RapidJSONWriter(benchmark::State& state) { writeRapid<rapidjson::Writer<rapidjson::StringBuffer>>(state, false); }
BENCHMARK(BM_RapidJSONPrettyWriter)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RapidJSONWriter)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
#endif

#if QUILLON_HAVE_NLOHMANN
const nlohmann::json& nlohmannTree(int doc)
{
    static nlohmann::json trees[3];
    static bool built[3] = {};
    if (!built[doc])
    {
        trees[doc] = nlohmann::json::parse(document(doc));
        built[doc] = true;
    }
    return trees[doc];
}

void dumpNlohmann(benchmark::State& state, bool pretty)
{
    const int doc = static_cast<int>(state.range(0));
    const nlohmann::json& root = nlohmannTree(doc);
    for (auto _ : state)
    {
        std::string out = pretty ? root.dump(1, '\t') : root.dump();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(document(doc).size()));
}

void BM_NlohmannDumpPretty(benchmark::State& state) { dumpNlohmann(state, true); }
void BM_NlohmannDump(benchmark::State& state) { dumpNlohmann(state, false); }
BENCHMARK(BM_NlohmannDumpPretty)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannDump)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
#endif
} // namespace

BENCHMARK_MAIN();
