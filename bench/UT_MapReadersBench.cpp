// Readers that take a JSON map from outside key by key, in the map's order: an option
// dictionary filled from an untyped map (UT_Options::loadJSONValue), and a package file read
// by its package (UT_Package::Package::parse), once with every key an attribute of the package
// and once with every key a variable of one named object in "env". Each is timed at 1 000 and
// at 100 000 keys; a reader that costs each key the same wherever it stands shows about the
// same ns_per_key at both sizes (a large map's tables no longer fit the processor's caches).
//
// The keys are names of 6 to 14 letters, digits and '_' drawn at random (numbered 0), or one
// word followed by the numbers 0, 1, 2, ... (numbered 1). The string hash of numbered names
// differs in steps of 1, 37, 37^2 ... between neighbours, so the string tables that hold them
// (the key set of the JSON read, a map's index, the dictionary) see runs of occupied slots
// that grow with the number of keys; random names show the readers' own cost.
//
// The option maps are read from JSON text once, before the timing, as a dictionary from
// outside arrives, and the dictionaries filled are dropped outside it; the package files are
// read from disk on every run, as the loader reads them, and the package is dropped inside.
#include <UT/UT_JSONNode.h>
#include <UT/UT_JSONReader.h>
#include <UT/UT_Options.h>
#include <UT/UT_Package.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{
namespace fs = std::filesystem;

/// count distinct names: word followed by its number, or drawn at random after word's first
/// letter (which keeps them clear of the package file's own keys, all lower case).
std::vector<std::string> names(const std::string& word, int64_t count, bool numbered)
{
    std::vector<std::string> out;
    if (numbered)
    {
        for (int64_t i = 0; i < count; ++i)
            out.push_back(word + std::to_string(i));
        return out;
    }
    static const char theChars[] = "abcdefghijklmnopqrstuvwxyz_0123456789";
    std::mt19937_64 rng(9);
    std::set<std::string> seen;
    while (static_cast<int64_t>(out.size()) < count)
    {
        std::string name(1, word[0]);
        name.resize(6 + rng() % 9);
        for (size_t i = 1; i < name.size(); ++i)
            name[i] = theChars[rng() % (sizeof(theChars) - 1)];
        if (seen.insert(name).second)
            out.push_back(std::move(name));
    }
    return out;
}

/// A value of one of the plain JSON kinds, cycling with i.
std::string plainValue(int64_t i)
{
    switch (i % 4)
    {
    case 0:
        return std::to_string(i * 7);
    case 1:
        return std::to_string(i) + ".25";
    case 2:
        return i % 8 == 2 ? "true" : "false";
    default:
        return "\"text " + std::to_string(i) + "\"";
    }
}

/// {"k0": v0, "k1": v1, ...}: plain values of every kind, or texts naming folders.
std::string flatMap(const std::vector<std::string>& keys, bool folderValues)
{
    std::string json = "{";
    for (size_t i = 0; i < keys.size(); ++i)
    {
        json += i ? ",\n\"" : "\"";
        json += keys[i] + "\": ";
        json += folderValues ? "\"/opt/v" + std::to_string(i) + "\"" : plainValue(int64_t(i));
    }
    return json + "}";
}

void perKey(benchmark::State& state, int64_t keys)
{
    state.counters["ns_per_key"] = benchmark::Counter(
        static_cast<double>(keys), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

/// The tree of each untyped map, read once.
const UT_JSONNodeMap& untypedMap(int64_t count, bool numbered)
{
    static std::map<std::pair<int64_t, bool>, std::unique_ptr<UT_JSONNode>> theTrees;
    std::unique_ptr<UT_JSONNode>& tree = theTrees[{count, numbered}];
    if (!tree)
    {
        const std::string json = flatMap(names("option_", count, numbered), false);
        UT_JSONReader reader(json.data(), static_cast<int64_t>(json.size()));
        tree = std::make_unique<UT_JSONNode>();
        if (!tree->readFrom(reader.parser(), nullptr, false) || !tree->asMap())
            std::abort();
    }
    return *tree->asMap();
}

void BM_OptionsLoadUntypedMap(benchmark::State& state)
{
    const int64_t count = state.range(0);
    const UT_JSONNodeMap& map = untypedMap(count, state.range(1));
    // Each timed stretch fills dictionaries of 100 000 keys in all, so that the pause around
    // dropping them costs both sizes the same share.
    std::vector<std::unique_ptr<UT_Options>> filled(std::max<int64_t>(1, 100000 / count));
    for (auto _ : state)
    {
        for (std::unique_ptr<UT_Options>& options : filled)
        {
            options = std::make_unique<UT_Options>();
            options->loadJSONValue(map, true, false, false);
        }
        state.PauseTiming();
        bool whole = true;
        for (std::unique_ptr<UT_Options>& options : filled)
        {
            whole = whole && options->entryCount() == count;
            options.reset();
        }
        state.ResumeTiming();
        if (!whole)
        {
            state.SkipWithError("an entry is missing");
            break;
        }
    }
    perKey(state, count * static_cast<int64_t>(filled.size()));
}

/// A private folder holding the package files, removed at exit.
struct ut_PackageFiles
{
    fs::path root;
    ut_PackageFiles()
    {
        char pattern[] = "/tmp/quillon-map-readers-XXXXXX";
        if (!mkdtemp(pattern))
            std::abort();
        root = pattern;
    }
    ~ut_PackageFiles()
    {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

/// Writes the file once into the private folder; answers its name.
std::string packageFile(const std::string& name, const std::string& json)
{
    static ut_PackageFiles theFiles;
    if (!fs::exists(theFiles.root / name))
        std::ofstream(theFiles.root / name) << json;
    return (theFiles.root / name).string();
}

void readPackage(benchmark::State& state, const std::string& path, int64_t count, int64_t settings)
{
    const fs::path file(path);
    const UT_StringHolder folder(file.parent_path().c_str());
    const UT_StringHolder name(file.filename().c_str());
    for (auto _ : state)
    {
        UT_Package::Package package(folder, name);
        package.parse();
        if (package.settings.size() != settings || package.ownLog().hasErrors())
        {
            state.SkipWithError("the package was not read whole");
            break;
        }
        benchmark::DoNotOptimize(package);
    }
    perKey(state, count);
}

/// Every key a generic attribute of the package: numbers, texts and bools (a bool is no
/// attribute value: its key gives a warning, and a setting without entries all the same).
void BM_PackageAttributes(benchmark::State& state)
{
    const int64_t count = state.range(0);
    const bool numbered = state.range(1);
    const std::string path = packageFile(
        "attributes" + std::to_string(count) + (numbered ? "n" : "r") + ".json",
        flatMap(names("attribute_", count, numbered), false));
    readPackage(state, path, count, count);
}

/// "env" holding one named object: its keys are tried as conditions, then read as variables.
void BM_PackageNamedObject(benchmark::State& state)
{
    const int64_t count = state.range(0);
    const bool numbered = state.range(1);
    const std::string path = packageFile(
        "named" + std::to_string(count) + (numbered ? "n" : "r") + ".json",
        "{\"env\": [" + flatMap(names("QBENCH_", count, numbered), true) + "]}");
    readPackage(state, path, count, 1);
}

void sizes(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"keys", "numbered"})->ArgsProduct({{1000, 100000}, {0, 1}})->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_OptionsLoadUntypedMap)->Apply(sizes);
BENCHMARK(BM_PackageAttributes)->Apply(sizes);
BENCHMARK(BM_PackageNamedObject)->Apply(sizes);
} // namespace

BENCHMARK_MAIN();
