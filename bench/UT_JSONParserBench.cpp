// Parsing JSON into events, counted by a handle that touches every value.
//
// The three documents of JSONBenchDocuments.h (numbers, log, nested).
//
// Each is parsed by UT_JSONParser from a memory stream, and by the peers' event interfaces:
// RapidJSON's SAX Reader, simdjson's on-demand parser walking every value, and nlohmann's
// sax_parse. Every reader counts the same events. The same data in binary JSON (strings as
// string tokens, integers in their narrowest width, reals as doubles, as the writer emits them)
// is parsed by UT_JSONParser too, and the numbers once more with the array stored as one
// uniform float64 array. Throughput is given in MB/s of the text document.
#include <UT/UT_IStream.h>
#include <UT/UT_JSONHandle.h>
#include <UT/UT_JSONParser.h>

#include "JSONBenchDocuments.h"

#include <benchmark/benchmark.h>

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unordered_map>

#if QUILLON_HAVE_RAPIDJSON
#include <rapidjson/reader.h>
#endif
#if QUILLON_HAVE_SIMDJSON
#include <simdjson.h>
#endif
#if QUILLON_HAVE_NLOHMANN
#include <nlohmann/json.hpp>
#endif

namespace
{
// --- Counting handles ---------------------------------------------------------------------------

/// What every reader tallies, so that no value goes unread.
struct Tally
{
    // Counts keys and the begin and end of containers as well as values: {"a":[1,true]} gives 7.
    int64_t events = 0;
    // Sum of the integers, with a boolean adding 0 or 1; the example above gives 2.
    int64_t integers = 0;
    double reals = 0.0;
    // Lengths of strings and keys together.
    int64_t bytes = 0;
};

// Each callback is a comma expression that updates the tally and then yields true, so nothing here
// ever asks for the parse to stop.
class CountingHandle : public UT_JSONHandle
{
public:
    Tally tally;
    bool onNull(UT_JSONParser&) override { return ++tally.events, true; }
    bool onBool(UT_JSONParser&, bool v) override { return tally.integers += v, ++tally.events, true; }
    bool onInt(UT_JSONParser&, int64_t v) override { return tally.integers += v, ++tally.events, true; }
    bool onReal(UT_JSONParser&, double v) override { return tally.reals += v, ++tally.events, true; }
    bool onString(UT_JSONParser&, const char*, int64_t n) override { return tally.bytes += n, ++tally.events, true; }
    bool onKey(UT_JSONParser&, const char*, int64_t n) override { return tally.bytes += n, ++tally.events, true; }
    bool onMapBegin(UT_JSONParser&) override { return ++tally.events, true; }
    bool onMapEnd(UT_JSONParser&) override { return ++tally.events, true; }
    bool onArrayBegin(UT_JSONParser&) override { return ++tally.events, true; }
    bool onArrayEnd(UT_JSONParser&) override { return ++tally.events, true; }
};

// --- Binary forms, written from the events of a text parse ------------------------------------------

class BinaryEncoder : public UT_JSONHandle
{
public:
    // The hex escape ends before the N, which is no hex digit, so the output starts with five
    // bytes. The callbacks append behind them.
    std::string out = "\x7FNSJb";
    /// Reals of a top-level array collected into one uniform float64 array.
    bool uniformReals = false;

    bool onNull(UT_JSONParser&) override { return put(0x00), true; }
    bool onBool(UT_JSONParser&, bool v) override { return put(v ? 0x31 : 0x30), true; }
    // Takes the first width that holds the value. On a little-endian host 100 becomes 11 64 and
    // 300 becomes 12 2C 01.
    bool onInt(UT_JSONParser& parser, int64_t v) override
    {
        // A uniform array has a single element type, so integers among the reals are stored as
        // doubles too.
        if (uniformReals)
            return onReal(parser, static_cast<double>(v));
        if (v >= INT8_MIN && v <= INT8_MAX)
            return put(0x11), raw(static_cast<int8_t>(v)), true;
        if (v >= INT16_MIN && v <= INT16_MAX)
            return put(0x12), raw(static_cast<int16_t>(v)), true;
        // The lower bound leaves out -2147483648, which therefore takes the eight-byte form below.
        if (v >= -2147483647 && v <= 2147483647)
            return put(0x13), raw(static_cast<int32_t>(v)), true;
        return put(0x14), raw(v), true;
    }
    bool onReal(UT_JSONParser&, double v) override
    {
        // The bytes are held back in myReals, because the element count has to stand before them
        // and is known only at the end of the array.
        if (uniformReals)
            return myReals.append(reinterpret_cast<const char*>(&v), 8), ++myCount, true;
        return put(0x1A), raw(v), true;
    }
    bool onString(UT_JSONParser&, const char* s, int64_t n) override { return shared(s, n), true; }
    bool onKey(UT_JSONParser&, const char* s, int64_t n) override { return shared(s, n), true; }
    bool onMapBegin(UT_JSONParser&) override { return put(0x7B), true; }
    bool onMapEnd(UT_JSONParser&) override { return put(0x7D), true; }
    // In uniform mode this yields true without writing anything; the array's marker follows in
    // onArrayEnd.
    bool onArrayBegin(UT_JSONParser&) override { return uniformReals || (put(0x5B), true); }
    // Uniform mode expects a document that is one flat array of numbers. There is no nesting level
    // to tell an inner array from the outer one, and other values would go straight to out, ahead
    // of the collected reals.
    bool onArrayEnd(UT_JSONParser&) override
    {
        if (!uniformReals)
            return put(0x5D), true;
        // The order is fixed: array marker, element type, element count, then the bare values with
        // no type byte of their own.
        put(0x40), put(0x1A), length(static_cast<uint64_t>(myCount));
        out += myReals;
        return true;
    }

private:
    void put(int byte) { out += static_cast<char>(byte); }
    template <typename T>
    void raw(T v)
    {
        // Copies the value as it lies in memory, so the output has the byte order of the host.
        out.append(reinterpret_cast<const char*>(&v), sizeof v);
    }
    // Up to 240 the length is its own single byte, which keeps it apart from the markers F2, F4
    // and F8 that announce wider ones. 240 is written as F0 and 241 as F2 F1 00 on a little-endian
    // host; 65535 already takes the four-byte form.
    void length(uint64_t n)
    {
        if (n <= 0xF0)
            put(static_cast<int>(n));
        else if (n < 0xFFFF)
            put(0xF2), raw(static_cast<uint16_t>(n));
        else if (n < 0xFFFFFFFF)
            put(0xF4), raw(static_cast<uint32_t>(n));
        else
            put(0xF8), raw(n);
    }
    /// The first use defines a token, every use refers to it.
    void shared(const char* s, int64_t n)
    {
        // The size is taken before the insertion, so new strings get the ids 0, 1, 2 and so on,
        // while a known string keeps its id. Keys and string values share this one table.
        auto [it, added] = myTokens.try_emplace(std::string(s, static_cast<size_t>(n)), myTokens.size());
        if (added)
        {
            // The first string of a document, if it is "id", gives 2B 00 02 69 64 and then the
            // reference 26 00; each later use is only 26 00.
            put(0x2B), length(it->second), length(static_cast<uint64_t>(n));
            out.append(s, static_cast<size_t>(n));
        }
        put(0x26), length(it->second);
    }

    // Belongs to one encoder, so ids start again at 0 for each document.
    std::unordered_map<std::string, uint64_t> myTokens;
    std::string myReals;
    // Number of doubles in myReals, not of bytes.
    int64_t myCount = 0;
};

std::string toBinary(const std::string& text, bool uniformReals)
{
    UT_IStream in(text.data(), static_cast<int64_t>(text.size()), false);
    UT_JSONParser parser;
    BinaryEncoder encoder;
    // Has to be set before the parse, as the callbacks consult it from the first event on.
    encoder.uniformReals = uniformReals;
    if (!parser.parseValue(&encoder, &in))
    {
        for (const UT_StringHolder& e : parser.errors())
            std::fprintf(stderr, "%s\n", e.c_str());
        std::abort();
    }
    return encoder.out;
}

// Members are initialised in the order of their declaration, and the binary forms are made from
// text, so text has to stay first.
struct Documents
{
    std::string text[3] = {jsonbench::makeNumbers(), jsonbench::makeLog(), jsonbench::makeNested()};
    std::string binary[3] = {toBinary(text[0], false), toBinary(text[1], false), toBinary(text[2], false)};
    std::string uniformNumbers = toBinary(text[0], true);
};

const Documents& documents()
{
    // Every case calls this before its timing loop, so generating and encoding the documents is
    // not measured.
    static const Documents docs;
    return docs;
}

// Takes the size of the text even when a binary form was parsed, so the rates compare per
// document: a 10 MB text whose binary form is parsed in 10 ms counts as 1000 MB/s. The event count
// lets the readers be checked against each other.
void finish(benchmark::State& state, const Tally& tally, int doc)
{
    benchmark::DoNotOptimize(tally.reals);
    state.counters["events"] = static_cast<double>(tally.events);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(documents().text[doc].size()));
}

// --- Ours ---------------------------------------------------------------------------------------------

void parseOurs(benchmark::State& state, const std::string& data, int doc)
{
    Tally tally;
    for (auto _ : state)
    {
        // Stream, parser and handle are new in each iteration, so their construction is timed and
        // the tally covers exactly one pass over the document.
        UT_IStream in(data.data(), static_cast<int64_t>(data.size()), false);
        UT_JSONParser parser;
        CountingHandle handle;
        if (!parser.parseValue(&handle, &in))
            std::abort();
        tally = handle.tally;
    }
    finish(state, tally, doc);
}

void BM_OursText(benchmark::State& state)
{
    const int doc = static_cast<int>(state.range(0));
    parseOurs(state, documents().text[doc], doc);
}

// Uses the same call as the text case and passes no word about the format; only the data differs.
void BM_OursBinary(benchmark::State& state)
{
    const int doc = static_cast<int>(state.range(0));
    parseOurs(state, documents().binary[doc], doc);
}

void BM_OursBinaryUniform(benchmark::State& state)
{
    // The uniform form exists for the numbers alone, hence the fixed index 0 for the text size.
    parseOurs(state, documents().uniformNumbers, 0);
}

// --- RapidJSON ----------------------------------------------------------------------------------------

#if QUILLON_HAVE_RAPIDJSON
struct RapidHandler : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, RapidHandler>
{
    Tally tally;
    bool Null() { return ++tally.events, true; }
    bool Bool(bool v) { return tally.integers += v, ++tally.events, true; }
    // RapidJSON chooses the callback by sign and size, for example Uint for 5 and Int for -5. All
    // four integer callbacks add to the same sum, so the choice does not show in the tally.
    bool Int(int v) { return tally.integers += v, ++tally.events, true; }
    bool Uint(unsigned v) { return tally.integers += v, ++tally.events, true; }
    bool Int64(int64_t v) { return tally.integers += v, ++tally.events, true; }
    bool Uint64(uint64_t v) { return tally.integers += static_cast<int64_t>(v), ++tally.events, true; }
    bool Double(double v) { return tally.reals += v, ++tally.events, true; }
    // The length is that of the unescaped string, and the flag that asks for a copy is ignored
    // because only the length is used.
    bool String(const char*, rapidjson::SizeType n, bool) { return tally.bytes += n, ++tally.events, true; }
    bool Key(const char*, rapidjson::SizeType n, bool) { return tally.bytes += n, ++tally.events, true; }
    bool StartObject() { return ++tally.events, true; }
    bool EndObject(rapidjson::SizeType) { return ++tally.events, true; }
    bool StartArray() { return ++tally.events, true; }
    bool EndArray(rapidjson::SizeType) { return ++tally.events, true; }
};

void BM_RapidJSONSax(benchmark::State& state)
{
    const int doc = static_cast<int>(state.range(0));
    const std::string& data = documents().text[doc];
    Tally tally;
    for (auto _ : state)
    {
        rapidjson::Reader reader;
        RapidHandler handler;
        // Works from a pointer and a length, and the parse leaves the text unchanged, so every
        // iteration can read the same string.
        rapidjson::MemoryStream ms(data.data(), data.size());
        if (reader.Parse(ms, handler).IsError())
            std::abort();
        tally = handler.tally;
    }
    finish(state, tally, doc);
}
#endif

// --- simdjson --------------------------------------------------------------------------------------------

#if QUILLON_HAVE_SIMDJSON
void walk(simdjson::ondemand::value value, Tally& tally)
{
    using namespace simdjson;
    // Counts a scalar, or the beginning of an object or array; the end of a container is counted
    // after its loop. This matches the separate begin and end events of the other readers.
    ++tally.events;
    switch (value.type())
    {
    case ondemand::json_type::object:
        for (auto field : value.get_object())
        {
            // The on-demand parser only moves forward, so the key is read before the value is
            // walked. It is unescaped to give the same byte count as the other readers.
            tally.bytes += static_cast<int64_t>(field.unescaped_key().value().size());
            ++tally.events;
            walk(field.value(), tally);
        }
        ++tally.events;
        break;
    case ondemand::json_type::array:
        for (auto element : value.get_array())
            walk(element.value(), tally);
        ++tally.events;
        break;
    case ondemand::json_type::number:
        // The two kinds go to different sums, so the type is asked for before the number is
        // converted. A conversion that fails throws, where the other readers abort.
        if (value.get_number_type() == ondemand::number_type::floating_point_number)
            tally.reals += value.get_double();
        else
            tally.integers += value.get_int64();
        break;
    case ondemand::json_type::string:
        tally.bytes += static_cast<int64_t>(value.get_string().value().size());
        break;
    case ondemand::json_type::boolean:
        tally.integers += value.get_bool();
        break;
    case ondemand::json_type::null:
        break;
    }
}

void BM_SimdjsonOnDemand(benchmark::State& state)
{
    const int doc = static_cast<int>(state.range(0));
    // Copies the text with the extra room behind it that simdjson needs for reading in wide
    // blocks. The copy is made once, outside the timing.
    const simdjson::padded_string data(documents().text[doc]);
    // Kept across iterations, so its internal buffers are reused, unlike the parsers of the other
    // cases, which are made anew each time.
    simdjson::ondemand::parser parser;
    Tally tally;
    for (auto _ : state)
    {
        // walk adds to the tally it is given, so without this reset the counts would grow with the
        // number of iterations.
        tally = Tally();
        simdjson::ondemand::document d = parser.iterate(data);
        walk(d.get_value(), tally);
    }
    finish(state, tally, doc);
}
#endif

// --- nlohmann ---------------------------------------------------------------------------------------------

#if QUILLON_HAVE_NLOHMANN
struct NlohmannHandler : nlohmann::json_sax<nlohmann::json>
{
    Tally tally;
    bool null() override { return ++tally.events, true; }
    bool boolean(bool v) override { return tally.integers += v, ++tally.events, true; }
    bool number_integer(number_integer_t v) override { return tally.integers += v, ++tally.events, true; }
    // nlohmann reports non-negative integers here and negative ones through number_integer; both
    // add to the same sum.
    bool number_unsigned(number_unsigned_t v) override
    {
        return tally.integers += static_cast<int64_t>(v), ++tally.events, true;
    }
    bool number_float(number_float_t v, const string_t&) override { return tally.reals += v, ++tally.events, true; }
    bool string(string_t& s) override { return tally.bytes += static_cast<int64_t>(s.size()), ++tally.events, true; }
    // JSON text has no binary values, so this is not reached, but the base class requires an
    // override.
    bool binary(binary_t&) override { return true; }
    bool key(string_t& s) override { return tally.bytes += static_cast<int64_t>(s.size()), ++tally.events, true; }
    bool start_object(std::size_t) override { return ++tally.events, true; }
    bool end_object() override { return ++tally.events, true; }
    bool start_array(std::size_t) override { return ++tally.events, true; }
    bool end_array() override { return ++tally.events, true; }
    // Returning false makes sax_parse return false, which leads to the abort in the benchmark.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

void BM_NlohmannSax(benchmark::State& state)
{
    const int doc = static_cast<int>(state.range(0));
    const std::string& data = documents().text[doc];
    Tally tally;
    for (auto _ : state)
    {
        NlohmannHandler handler;
        if (!nlohmann::json::sax_parse(data.begin(), data.end(), &handler))
            std::abort();
        tally = handler.tally;
    }
    finish(state, tally, doc);
}
#endif

void documentNames(benchmark::internal::Benchmark* b)
{
    // The argument is the index into the arrays of Documents: 0 numbers, 1 log, 2 nested.
    b->ArgName("doc")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
}
} // namespace

BENCHMARK(BM_OursText)->Apply(documentNames);
BENCHMARK(BM_OursBinary)->Apply(documentNames);
// Registered without an argument, as the function does not read one, and so it sets its time unit
// itself.
BENCHMARK(BM_OursBinaryUniform)->Unit(benchmark::kMillisecond);
#if QUILLON_HAVE_RAPIDJSON
BENCHMARK(BM_RapidJSONSax)->Apply(documentNames);
#endif
#if QUILLON_HAVE_SIMDJSON
BENCHMARK(BM_SimdjsonOnDemand)->Apply(documentNames);
#endif
#if QUILLON_HAVE_NLOHMANN
BENCHMARK(BM_NlohmannSax)->Apply(documentNames);
#endif

BENCHMARK_MAIN();
