// Saving and loading a dictionary of 100 000 mixed entries (ints, bools, floats, strings,
// vector3s, float arrays of 4), to and from memory: the binary records, and the typed JSON form
// in text and in binary JSON. per_entry is the time per entry.
//
// Peer (when nlohmann-json is installed): the same typed JSON text written from, and read into,
// a std::map of std::variant values.
#include <UT/UT_IStream.h>
#include <UT/UT_JSONReader.h>
#include <UT/UT_JSONWriter.h>
#include <UT/UT_Options.h>

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#if QUILLON_HAVE_NLOHMANN
#include <nlohmann/json.hpp>
#endif

namespace
{
// Times encoding and decoding of one generated dictionary in memory streams and strings. mixed
// builds the library's dictionary and peerMixed the same names and values for the peer. The load
// benchmarks encode their input once before the clock runs, and savedJSON supplies the text for
// the peer's load too, so both sides parse the same bytes. Of the 100000 entries, the first four
// types get 16667 each and the last two 16666.
constexpr int theCount = 100000;

// The index is part of the name, so no entry replaces another and the result has exactly theCount
// entries, which the check in BM_LoadJSON depends on. For i = 10 the remainder is 4, so option_10
// is the vector (10, 1, 2).
UT_Options mixed()
{
    UT_Options opts;
    const double four[] = {1.5, 2.5, 3.5, 4.5};
    for (int i = 0; i < theCount; ++i)
    {
        const UT_StringHolder name(("option_" + std::to_string(i)).c_str());
        switch (i % 6)
        {
        case 0: opts.setInt64(name, i); break;
        // Bit 3 of the index varies among these entries, so both values occur: 1 and 7 store
        // false, 13 stores true.
        case 1: opts.setBool(name, i & 8); break;
        case 2: opts.setFloat(name, i * 0.5); break;
        case 3: opts.setString(name, UT_StringHolder(("text " + std::to_string(i)).c_str())); break;
        case 4: opts.setVector3(name, i, 1, 2); break;
        default: opts.setFloatArray(name, four, 4); break;
        }
    }
    return opts;
}

// Seconds per entry (shown with an SI prefix: 150n is 150 ns).
void report(benchmark::State& state)
{
    // For example, 100 passes in 1.5 s are 10 million entries, or 150 ns each.
    state.counters["per_entry"] =
        benchmark::Counter(double(theCount) * double(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_SaveBinary(benchmark::State& state)
{
    const UT_Options opts = mixed();
    for (auto _ : state)
    {
        // A new stream per pass, so that each save starts from empty output and does not append to
        // the last one.
        std::ostringstream os;
        benchmark::DoNotOptimize(opts.saveBinary("bench", os));
        // str() copies the whole output, and that copy is part of the measured time.
        benchmark::DoNotOptimize(os.str().size());
    }
    report(state);
}

void BM_LoadBinary(benchmark::State& state)
{
    std::ostringstream os;
    mixed().saveBinary("bench", os);
    const std::string bytes = os.str();
    // Shared by all passes: the first load meets an empty dictionary, the later ones what the
    // previous load left.
    UT_Options opts;
    for (auto _ : state)
    {
        // Built anew in each pass so that reading starts at the first byte. The length is passed
        // explicitly because binary records may contain zero bytes.
        UT_IStream is(bytes.data(), int64_t(bytes.size()), true);
        benchmark::DoNotOptimize(opts.loadBinary("bench", is));
    }
    report(state);
}

std::string savedJSON(const UT_Options& opts, bool binary)
{
    std::ostringstream os;
    std::unique_ptr<UT_JSONWriter> w(UTcreateJSONWriterStream(os, binary, 0));
    opts.saveJSON(*w);
    // Destroys the writer before the text is taken, so that anything it writes on destruction is
    // included. It must also go before the stream it writes to.
    w.reset();
    return os.str();
}

void BM_SaveJSON(benchmark::State& state)
{
    // The registered argument: 0 selects text, 1 binary JSON.
    const bool binary = state.range(0);
    const UT_Options opts = mixed();
    for (auto _ : state)
        benchmark::DoNotOptimize(savedJSON(opts, binary).size());
    report(state);
}

void BM_LoadJSON(benchmark::State& state)
{
    // Encoded once, outside the loop, in the form the argument selects.
    const std::string bytes = savedJSON(mixed(), state.range(0));
    UT_Options opts;
    for (auto _ : state)
    {
        UT_JSONReader reader(bytes.data(), int64_t(bytes.size()));
        benchmark::DoNotOptimize(opts.loadJSON(reader.parser(), true));
    }
    // The result of each load is only handed to DoNotOptimize, so this count is what reveals a
    // failed load. It sees the dictionary as it stands after the last pass.
    if (opts.entryCount() != theCount)
        state.SkipWithError("the load lost entries");
    report(state);
}

#if QUILLON_HAVE_NLOHMANN
using PeerValue = std::variant<int64_t, bool, double, std::string, std::array<double, 3>,
                               std::vector<double>>;
using PeerOptions = std::map<std::string, PeerValue>;

// Must mirror mixed case by case, or the two sides would do different work. The casts select the
// variant alternative, and its index later selects the type name.
PeerOptions peerMixed()
{
    PeerOptions opts;
    for (int i = 0; i < theCount; ++i)
    {
        const std::string name = "option_" + std::to_string(i);
        switch (i % 6)
        {
        case 0: opts[name] = int64_t(i); break;
        case 1: opts[name] = bool(i & 8); break;
        case 2: opts[name] = i * 0.5; break;
        case 3: opts[name] = "text " + std::to_string(i); break;
        case 4: opts[name] = std::array<double, 3>{double(i), 1, 2}; break;
        default: opts[name] = std::vector<double>{1.5, 2.5, 3.5, 4.5}; break;
        }
    }
    return opts;
}

// Indexed by the variant's index(), so the order must match the alternatives of PeerValue: index 4
// is the array of three doubles, written as "vector3". Reorder or extend both together.
constexpr const char* thePeerTypes[] = {"int", "bool", "float", "string", "vector3", "floatarray"};

// Building the document tree and printing it are both timed, since the peer has no direct path
// from the map to text.
void BM_PeerNlohmannSaveJSON(benchmark::State& state)
{
    const PeerOptions opts = peerMixed();
    for (auto _ : state)
    {
        nlohmann::json doc = nlohmann::json::object();
        for (const auto& [name, value] : opts)
        {
            // Indexing adds a null value under the new name; the first assignment to a key of it
            // turns it into an object.
            nlohmann::json& entry = doc[name];
            entry["type"] = thePeerTypes[value.index()];
            // The lambda is instantiated for each alternative, so every value is stored as its own
            // JSON kind; the array and the vector become JSON arrays.
            std::visit([&](const auto& v) { entry["value"] = v; }, value);
        }
        benchmark::DoNotOptimize(doc.dump(8).size());
    }
    report(state);
}

void BM_PeerNlohmannLoadJSON(benchmark::State& state)
{
    const std::string text = savedJSON(mixed(), false);
    PeerOptions opts;
    for (auto _ : state)
    {
        // Releasing the previous pass's entries happens on the clock.
        opts.clear();
        const nlohmann::json doc = nlohmann::json::parse(text);
        for (const auto& [name, entry] : doc.items())
        {
            // get_ref refers to the string inside doc without copying it, which is valid because
            // doc lives until the end of the pass. at throws if the key is missing.
            const std::string& type = entry.at("type").get_ref<const std::string&>();
            const nlohmann::json& v = entry.at("value");
            // The names have to match those the library writes. Whatever is not listed falls to
            // the last branch and is read as an array of doubles.
            if (type == "int")
                opts[name] = v.get<int64_t>();
            else if (type == "bool")
                opts[name] = v.get<bool>();
            else if (type == "float")
                opts[name] = v.get<double>();
            else if (type == "string")
                opts[name] = v.get<std::string>();
            else if (type == "vector3")
                opts[name] = v.get<std::array<double, 3>>();
            else
                opts[name] = v.get<std::vector<double>>();
        }
    }
    if (opts.size() != theCount)
        state.SkipWithError("the load lost entries");
    report(state);
}
#endif
} // namespace

BENCHMARK(BM_SaveBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadBinary)->Unit(benchmark::kMillisecond);
// Each Arg registers a separate run, labelled binary:0 and binary:1, and arrives as
// state.range(0).
BENCHMARK(BM_SaveJSON)->ArgName("binary")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadJSON)->ArgName("binary")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
#if QUILLON_HAVE_NLOHMANN
BENCHMARK(BM_PeerNlohmannSaveJSON)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerNlohmannLoadJSON)->Unit(benchmark::kMillisecond);
#endif
BENCHMARK_MAIN();
