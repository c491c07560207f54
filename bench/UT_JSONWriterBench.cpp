// Writing the three documents of JSONBenchDocuments.h (numbers, log, nested) from a value tree
// into memory: UT_JSONWriter writing a UT_JSONNode into a text buffer, pretty (tabs) and
// compact, and in binary; beside RapidJSON's Writer and PrettyWriter (tab indentation) over its
// Document, and nlohmann's dump() and dump(1, '\t'). Each library writes its own tree, built
// once from the same text outside the timing. Throughput is in MB/s of the source text.
//
// The writers alone: the documents' events, recorded once from the parser into a flat list,
// replayed into UT_JSONWriter (compact and pretty) and into RapidJSON's Writer and PrettyWriter,
// so that no tree walk is timed.
//
// The trees alone: a walk over each library's tree that reads what its writer reads (every
// node, every key and the text of every string) and writes nothing, the part of a tree write
// that the layout of the tree in memory decides.
#include <UT/UT_IStream.h>
#include <UT/UT_JSONHandle.h>
#include <UT/UT_JSONNode.h>
#include <UT/UT_JSONParser.h>
#include <UT/UT_JSONWriter.h>
#include <UT/UT_TextBuffer.h>

#include "JSONBenchDocuments.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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
// All three texts are generated on the first call, whichever index is asked for, and live until
// the program ends, so references to them stay valid. The index is used unchecked and must be 0
// (numbers), 1 (log) or 2 (nested).
const std::string& document(int doc)
{
    static const std::string docs[3] = {jsonbench::makeNumbers(), jsonbench::makeLog(), jsonbench::makeNested()};
    return docs[doc];
}

// Parses on first use and hands out the same tree afterwards. The flag is set without a lock,
// which is enough because no benchmark here is registered with several threads. Callers fetch the
// tree before their timing loop, or the parse would be timed.
const UT_JSONNode& tree(int doc)
{
    static UT_JSONNode trees[3];
    static bool built[3] = {};
    if (!built[doc])
    {
        // A failed parse ends the program, since figures taken over a partly filled tree would
        // look valid and mean nothing.
        if (!trees[doc].parseText(UT_StringHolder(document(doc).data(), int64_t(document(doc).size()))))
            std::abort();
        built[doc] = true;
    }
    return trees[doc];
}

// Shared body of the three tree-writing benchmarks, which differ in the two flags alone. Buffer
// and writer are made anew in each iteration, so their set-up and the buffer's growth are part of
// the time.
void writeOurs(benchmark::State& state, bool pretty, bool binary)
{
    const int doc = static_cast<int>(state.range(0));
    const UT_JSONNode& root = tree(doc);
    int64_t bytes = 0;
    for (auto _ : state)
    {
        UT_TextBuffer out;
        {
            // The inner scope destroys the writer before the buffer's length and text are read, so
            // anything it does on destruction is both finished and timed.
            std::unique_ptr<UT_JSONWriter> w(UTcreateJSONWriterBuffer(out));
            w->setPrettyPrint(pretty);
            w->setBinary(binary);
            if (!w->writeValue(root))
                state.SkipWithError("write failed");
        }
        // Overwritten in each iteration. The value that survives is the last one, which serves
        // because the same tree is written with the same settings every time.
        bytes = out.length();
        benchmark::DoNotOptimize(out.c_str());
    }
    // A plain counter, not a rate: an output of 25,000,000 bytes shows as 25, however many
    // iterations ran. It tells apart the output sizes that the throughput below leaves out.
    state.counters["out_MB"] = double(bytes) / 1e6;
    // Counts source bytes, not written ones, so a format with longer output gains no throughput
    // from its length. Ten iterations over a 2,000,000-byte text count 20,000,000 bytes, whether
    // pretty, compact or binary.
    state.SetBytesProcessed(state.iterations() * int64_t(document(doc).size()));
}

void BM_WriterPretty(benchmark::State& state) { writeOurs(state, true, false); }
void BM_WriterCompact(benchmark::State& state) { writeOurs(state, false, false); }
void BM_WriterBinary(benchmark::State& state) { writeOurs(state, false, true); }
// The range includes both ends, so each benchmark runs for 0, 1 and 2, exactly the indices that
// the document and tree arrays hold.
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

// Takes the writer type as a parameter so that the plain and the pretty writer share one loop. The
// root pushes its events into the writer through Accept, which walks the tree recursively.
template <typename Writer>
void writeRapid(benchmark::State& state, bool tabs)
{
    const int doc = static_cast<int>(state.range(0));
    const rapidjson::Document& root = rapidTree(doc);
    for (auto _ : state)
    {
        rapidjson::StringBuffer out;
        Writer w(out);
        // The plain Writer has no SetIndent, so the call must be discarded at compile time; an
        // ordinary if would not compile for that type. Without the call a PrettyWriter keeps its
        // default indentation of four spaces per level.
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
        // No error check is needed here: parse throws on malformed text, so the flag below is not
        // set for a failed document.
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
        // The string is created and freed within the iteration, so its allocation is timed, as the
        // output buffers of the other libraries are. Without arguments dump() writes everything on
        // one line.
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
// --- The trees alone ------------------------------------------------------------------------------

/// What a writer reads of a node and its descendants, folded into a number.
uint64_t readTree(const UT_JSONNode& node, UT_Array<const UT_StringHolder*>& keys)
{
    // Containers are tried first, then strings; whatever is left is read as an integer at the end.
    // The sum is unsigned, so overflow wraps harmlessly: its value matters less than the reads
    // needed to form it.
    if (const UT_JSONNodeArray* array = node.asArray())
    {
        uint64_t sum = 0;
        for (int64_t i = 0; i < array->size(); ++i)
            sum += readTree(*array->at(i), keys);
        return sum;
    }
    if (const UT_JSONNodeMap* map = node.asMap())
    {
        // The key list is one stack shared by the whole recursion, and this is where the current
        // map's part begins. If a root map has 2 keys, it uses slots 0 and 1; a child map with 3
        // keys starts at 2 and uses slots 2 to 4.
        const int64_t first = keys.size();
        // The loop below relies on this call adding one pointer per entry, in the order in which
        // at(i) delivers the values.
        uint64_t sum = uint64_t(map->appendKeyPointers(keys));
        for (int64_t i = 0; i < map->size(); ++i)
        {
            // The slot is looked up by index on every pass, because the recursive call below may
            // grow the list and move its storage. A null pointer adds nothing to the sum. Reading
            // the first character as well as the length makes the walk touch the text itself: "ab"
            // adds 2 + 97 = 99.
            if (const UT_StringHolder* key = keys[first + i])
                sum += uint64_t(key->length()) + uint8_t(key->c_str()[0]);
            sum += readTree(*map->at(i), keys);
        }
        // Gives the slots back to the caller's level. The parent's indices lie below this point
        // and stay valid; without the cut the list would grow to hold the keys of the whole tree
        // instead of those on the current path.
        keys.shrinkTo(first);
        return sum;
    }
    if (const UT_StringHolder* text = node.asStringHolder())
        return uint64_t(text->length()) + uint8_t(text->c_str()[0]);
    return uint64_t(node.toInt64());
}

void BM_ReadTree(benchmark::State& state)
{
    const int doc = static_cast<int>(state.range(0));
    const UT_JSONNode& root = tree(doc);
    for (auto _ : state)
    {
        // Made anew for each walk, so the growth of the key list is timed as part of the reading.
        UT_Array<const UT_StringHolder*> keys;
        // The sum has to be consumed, or the compiler could drop a walk whose result nobody uses.
        benchmark::DoNotOptimize(readTree(root, keys));
    }
    state.SetBytesProcessed(state.iterations() * int64_t(document(doc).size()));
}
BENCHMARK(BM_ReadTree)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

#if QUILLON_HAVE_RAPIDJSON
// Counterpart of readTree that folds in the same things: member count, length and first byte of
// keys and strings, and the scalar values. Names sit beside their values in a RapidJSON object, so
// no separate key list is needed.
uint64_t readRapidTree(const rapidjson::Value& value)
{
    if (value.IsArray())
    {
        uint64_t sum = 0;
        for (const rapidjson::Value& element : value.GetArray())
            sum += readRapidTree(element);
        return sum;
    }
    if (value.IsObject())
    {
        uint64_t sum = value.MemberCount();
        for (const auto& member : value.GetObject())
            sum += member.name.GetStringLength() + uint8_t(member.name.GetString()[0]) + readRapidTree(member.value);
        return sum;
    }
    if (value.IsString())
        return value.GetStringLength() + uint8_t(value.GetString()[0]);
    return value.IsInt64() ? uint64_t(value.GetInt64()) : uint64_t(value.IsDouble() ? value.GetDouble() : 0);
}

void BM_RapidJSONReadDocument(benchmark::State& state)
{
    const int doc = static_cast<int>(state.range(0));
    const rapidjson::Document& root = rapidTree(doc);
    for (auto _ : state)
        benchmark::DoNotOptimize(readRapidTree(root));
    state.SetBytesProcessed(state.iterations() * int64_t(document(doc).size()));
}
BENCHMARK(BM_RapidJSONReadDocument)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
#endif

// --- The writers alone ----------------------------------------------------------------------------

/// One event of a document; strings point into the list's text.
struct Event
{
    enum Type : uint8_t { NUL, BOOL, INT, REAL, STRING, KEY, MAP_BEGIN, MAP_END, ARRAY_BEGIN, ARRAY_END } type;
    // Holds the value of an INT, and 0 or 1 for a BOOL; it stays 0 for the other types.
    int64_t integer = 0;
    double real = 0;
    // An offset and not a pointer, because the text is still growing while events are recorded and
    // may move when it reallocates.
    int64_t at = 0;
    int64_t length = 0;
};

// Receives the parser's callbacks and stores them in arrival order. Nesting is kept solely by the
// begin and end events, so a replay must go through the list from front to back without skipping
// any.
struct EventList : UT_JSONHandle
{
    std::vector<Event> events;
    std::string text;

    bool add(Event::Type type)
    {
        events.push_back(Event{type});
        return true;
    }
    bool addText(Event::Type type, const char* s, int64_t n)
    {
        Event e{type};
        // The offset must be taken before the append. Key "id" followed by string "abc" gives
        // offsets 0 and 2 with lengths 2 and 3, packed in the text as "idabc".
        e.at = int64_t(text.size());
        e.length = n;
        text.append(s, size_t(n));
        events.push_back(e);
        return true;
    }
    bool onNull(UT_JSONParser&) override { return add(Event::NUL); }
    bool onBool(UT_JSONParser&, bool v) override
    {
        add(Event::BOOL);
        // add() has just pushed this event, so back() is the one to complete; the same holds for
        // integers and reals.
        events.back().integer = v;
        return true;
    }
    bool onInt(UT_JSONParser&, int64_t v) override
    {
        add(Event::INT);
        events.back().integer = v;
        return true;
    }
    bool onReal(UT_JSONParser&, double v) override
    {
        add(Event::REAL);
        events.back().real = v;
        return true;
    }
    bool onString(UT_JSONParser&, const char* s, int64_t n) override { return addText(Event::STRING, s, n); }
    bool onKey(UT_JSONParser&, const char* s, int64_t n) override { return addText(Event::KEY, s, n); }
    bool onMapBegin(UT_JSONParser&) override { return add(Event::MAP_BEGIN); }
    bool onMapEnd(UT_JSONParser&) override { return add(Event::MAP_END); }
    bool onArrayBegin(UT_JSONParser&) override { return add(Event::ARRAY_BEGIN); }
    bool onArrayEnd(UT_JSONParser&) override { return add(Event::ARRAY_END); }
};

const EventList& eventList(int doc)
{
    static EventList lists[3];
    static bool built[3] = {};
    if (!built[doc])
    {
        UT_IStream in(document(doc).data(), int64_t(document(doc).size()), false);
        UT_JSONParser parser;
        // The list is passed as the handler and fills up during this call. A failure ends the
        // program, as a list cut short would replay as an unbalanced document.
        if (!parser.parseValue(&lists[doc], &in))
            std::abort();
        built[doc] = true;
    }
    return lists[doc];
}

// Feeds the recorded events to the writer one call at a time. The loop over the list and the
// switch are part of the time, as they are in replayRapid, so the two remain comparable.
void replayOurs(benchmark::State& state, bool pretty)
{
    const int doc = static_cast<int>(state.range(0));
    const EventList& list = eventList(doc);
    for (auto _ : state)
    {
        UT_TextBuffer out;
        {
            std::unique_ptr<UT_JSONWriter> w(UTcreateJSONWriterBuffer(out));
            w->setPrettyPrint(pretty);
            // One base pointer serves the whole replay: the list is complete and const by now, so
            // its text no longer moves.
            const char* text = list.text.data();
            for (const Event& e : list.events)
            {
                switch (e.type)
                {
                case Event::NUL: w->writeNull(); break;
                case Event::BOOL: w->writeBool(e.integer != 0); break;
                case Event::INT: w->writeInt64(e.integer); break;
                case Event::REAL: w->writeFloat64(e.real); break;
                case Event::STRING: w->writeString(text + e.at, e.length ? e.length : -1); break;
                case Event::KEY: w->writeKey(text + e.at, e.length ? e.length : -1); break;
                case Event::MAP_BEGIN: w->openMap(); break;
                case Event::MAP_END: w->closeMap(); break;
                case Event::ARRAY_BEGIN: w->openArray(); break;
                case Event::ARRAY_END: w->closeArray(); break;
                }
            }
        }
        // Read after the writer's scope has closed, as in writeOurs.
        benchmark::DoNotOptimize(out.c_str());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(document(doc).size()));
}

void BM_ReplayWriterCompact(benchmark::State& state) { replayOurs(state, false); }
void BM_ReplayWriterPretty(benchmark::State& state) { replayOurs(state, true); }
BENCHMARK(BM_ReplayWriterCompact)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplayWriterPretty)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

#if QUILLON_HAVE_RAPIDJSON
template <typename Writer>
void replayRapid(benchmark::State& state)
{
    const int doc = static_cast<int>(state.range(0));
    const EventList& list = eventList(doc);
    for (auto _ : state)
    {
        rapidjson::StringBuffer out;
        Writer w(out);
        // Unlike writeRapid this takes no flag: any writer type other than the plain one is set to
        // one tab per level, matching the pretty replay of UT_JSONWriter.
        if constexpr (!std::is_same_v<Writer, rapidjson::Writer<rapidjson::StringBuffer>>)
            w.SetIndent('\t', 1);
        const char* text = list.text.data();
        for (const Event& e : list.events)
        {
            switch (e.type)
            {
            case Event::NUL: w.Null(); break;
            case Event::BOOL: w.Bool(e.integer != 0); break;
            case Event::INT: w.Int64(e.integer); break;
            case Event::REAL: w.Double(e.real); break;
            // SizeType is 32 bits wide unless RapidJSON is configured otherwise, so a single
            // string or key must be shorter than 4 GiB for the cast to keep its length.
            case Event::STRING: w.String(text + e.at, rapidjson::SizeType(e.length)); break;
            case Event::KEY: w.Key(text + e.at, rapidjson::SizeType(e.length)); break;
            case Event::MAP_BEGIN: w.StartObject(); break;
            case Event::MAP_END: w.EndObject(); break;
            case Event::ARRAY_BEGIN: w.StartArray(); break;
            case Event::ARRAY_END: w.EndArray(); break;
            }
        }
        benchmark::DoNotOptimize(out.GetString());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(document(doc).size()));
}

void BM_ReplayRapidJSONWriter(benchmark::State& state) { replayRapid<rapidjson::Writer<rapidjson::StringBuffer>>(state); }
void BM_ReplayRapidJSONPrettyWriter(benchmark::State& state)
{
    replayRapid<rapidjson::PrettyWriter<rapidjson::StringBuffer>>(state);
}
BENCHMARK(BM_ReplayRapidJSONWriter)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplayRapidJSONPrettyWriter)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
#endif
} // namespace

// Stands outside the unnamed namespace because it defines main, which must be visible to the
// linker. The benchmarks above have registered themselves during static initialisation by the time
// it runs.
BENCHMARK_MAIN();
