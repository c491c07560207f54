// The open-addressing string map against std::unordered_map, absl::flat_hash_map and
// tsl::robin_map: insert into a fresh table, find of present keys (hit), find of absent keys
// (miss) and erase of every key, over 1M short keys (6 to 14 characters, so that std::string
// keeps them inline) and over 4096 keys, a table that stays in the cache as the library's
// dictionaries do. Keys are inserted in one random order and looked up and erased in another.
//
// Our keys are UT_StringHolders. The lookup keys are holders of their own (not the stored
// ones, so that equality compares the text) whose hashes are cached after the first pass, as
// the library's keys are; BM_FindHitBorrowed looks up with handles that borrow the text and
// hash it on every call, as the peers do.
//
// Counters: ns_per_op is the time per key; bytes_per_entry is the heap growth of building the
// table divided by the key count; for our map the key representations are added, although the
// table shares them with the caller.
//
// Compare the best of several repetitions on a shared machine, e.g.
//     bench_UT_OpenStringMapBench --benchmark_repetitions=5
//         --benchmark_enable_random_interleaving=true
#include <UT/UT_OpenStringMap.h>

#include <benchmark/benchmark.h>

#if QUILLON_HAVE_ABSL
#include <absl/container/flat_hash_map.h>
#endif
#if QUILLON_HAVE_ROBIN_MAP
#include <tsl/robin_map.h>
#endif

#include <algorithm>
#include <malloc.h>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace
{
constexpr size_t theLargeCount = 1 << 20;
constexpr size_t theSmallCount = 1 << 12;

/// The keys of one table size.
struct Keys
{
    std::vector<std::string> texts;       ///< stored keys, in insertion order
    std::vector<std::string> lookupTexts; ///< the same texts in lookup order
    std::vector<std::string> missTexts;   ///< texts that are never stored
    std::vector<UT_StringHolder> holders; ///< texts as holders
    std::vector<UT_StringHolder> lookups; ///< lookupTexts as holders of their own
    std::vector<UT_StringHolder> misses;  ///< missTexts as holders
    double holderBytes = 0;               ///< heap per key representation
};

size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

std::string randomText(std::mt19937_64& rng)
{
    static const char theChars[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
    std::string text(6 + rng() % 9, ' ');
    for (char& c : text)
        c = theChars[rng() % (sizeof(theChars) - 1)];
    return text;
}

std::vector<UT_StringHolder> holdersOf(const std::vector<std::string>& texts)
{
    std::vector<UT_StringHolder> holders;
    holders.reserve(texts.size());
    for (const std::string& text : texts)
        holders.emplace_back(text.c_str());
    for (const UT_StringHolder& h : holders)
        h.hash();
    return holders;
}

const Keys& keys(size_t n)
{
    static std::map<size_t, std::unique_ptr<Keys>> theKeys;
    std::unique_ptr<Keys>& k = theKeys[n];
    if (k)
        return *k;
    k = std::make_unique<Keys>();
    std::mt19937_64 rng(1234 + n);
    std::unordered_set<std::string> seen;
    while (k->texts.size() < n)
    {
        std::string text = randomText(rng);
        if (seen.insert(text).second)
            k->texts.push_back(text);
    }
    while (k->missTexts.size() < n)
    {
        std::string text = randomText(rng);
        if (seen.insert(text).second)
            k->missTexts.push_back(text);
    }
    k->lookupTexts = k->texts;
    std::shuffle(k->lookupTexts.begin(), k->lookupTexts.end(), rng);

    const size_t before = heapInUse();
    k->holders = holdersOf(k->texts);
    k->holderBytes = double(heapInUse() - before) / double(n) - double(sizeof(UT_StringHolder));
    k->lookups = holdersOf(k->lookupTexts);
    k->misses = holdersOf(k->missTexts);
    return *k;
}

/// Our map, through the calls the benchmarks make.
struct Ours
{
    using Map = UT_OpenStringMap<uint64_t>;
    static void insert(Map& m, const Keys& k, size_t i) { m.insert(k.holders[i], i); }
    static bool findHit(const Map& m, const Keys& k, size_t i)
    {
        return m.find(k.lookups[i]) != m.end();
    }
    static bool findMiss(const Map& m, const Keys& k, size_t i)
    {
        return m.find(k.misses[i]) != m.end();
    }
    static void erase(Map& m, const Keys& k, size_t i) { m.erase(k.lookups[i]); }
    static double keyBytes(const Keys& k) { return k.holderBytes; }
};

/// A peer keyed by std::string.
template <typename MAP>
struct Peer
{
    using Map = MAP;
    static void insert(Map& m, const Keys& k, size_t i) { m.emplace(k.texts[i], i); }
    static bool findHit(const Map& m, const Keys& k, size_t i)
    {
        return m.find(k.lookupTexts[i]) != m.end();
    }
    static bool findMiss(const Map& m, const Keys& k, size_t i)
    {
        return m.find(k.missTexts[i]) != m.end();
    }
    static void erase(Map& m, const Keys& k, size_t i) { m.erase(k.lookupTexts[i]); }
    static double keyBytes(const Keys&) { return 0; }
};

using StdMap = Peer<std::unordered_map<std::string, uint64_t>>;
#if QUILLON_HAVE_ABSL
using AbslMap = Peer<absl::flat_hash_map<std::string, uint64_t>>;
#endif
#if QUILLON_HAVE_ROBIN_MAP
using RobinMap = Peer<tsl::robin_map<std::string, uint64_t>>;
#endif

template <typename C>
std::unique_ptr<typename C::Map> build(const Keys& k)
{
    auto map = std::make_unique<typename C::Map>();
    for (size_t i = 0; i < k.texts.size(); ++i)
        C::insert(*map, k, i);
    return map;
}

/// One table per contender and size, built once for the lookups, and its heap use per entry
/// (measured here only: reading the heap's statistics walks its free lists).
template <typename C>
const typename C::Map& builtMap(const Keys& k, double& bytesPerEntry)
{
    static std::map<const Keys*, std::pair<std::unique_ptr<typename C::Map>, double>> theMaps;
    auto it = theMaps.find(&k);
    if (it == theMaps.end())
    {
        const size_t before = heapInUse();
        auto map = build<C>(k);
        const double bytes =
            double(heapInUse() - before) / double(k.texts.size()) + C::keyBytes(k);
        it = theMaps.emplace(&k, std::make_pair(std::move(map), bytes)).first;
    }
    bytesPerEntry = it->second.second;
    return *it->second.first;
}

void setCounters(benchmark::State& state, size_t n, double bytesPerEntry)
{
    state.counters["ns_per_op"] = benchmark::Counter(
        double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["bytes_per_entry"] = bytesPerEntry;
}

template <typename C>
void BM_Insert(benchmark::State& state)
{
    const Keys& k = keys(size_t(state.range(0)));
    double bytes = 0;
    builtMap<C>(k, bytes);
    for (auto _ : state)
    {
        auto map = build<C>(k);
        state.PauseTiming();
        map.reset();
        state.ResumeTiming();
    }
    setCounters(state, k.texts.size(), bytes);
}

/// Looks every stored key up (hit) or as many absent ones (miss).
template <typename C, bool HIT>
void find(benchmark::State& state)
{
    const Keys& k = keys(size_t(state.range(0)));
    double bytes = 0;
    const auto& map = builtMap<C>(k, bytes);
    const size_t n = k.texts.size();
    for (auto _ : state)
    {
        size_t found = 0;
        for (size_t i = 0; i < n; ++i)
            found += HIT ? C::findHit(map, k, i) : C::findMiss(map, k, i);
        if (found != (HIT ? n : 0))
            state.SkipWithError("a lookup went wrong");
        benchmark::DoNotOptimize(found);
    }
    setCounters(state, n, bytes);
}

template <typename C>
void BM_FindHit(benchmark::State& state)
{
    find<C, true>(state);
}

template <typename C>
void BM_FindMiss(benchmark::State& state)
{
    find<C, false>(state);
}

template <typename C>
void BM_Erase(benchmark::State& state)
{
    const Keys& k = keys(size_t(state.range(0)));
    double bytes = 0;
    builtMap<C>(k, bytes);
    const size_t n = k.texts.size();
    for (auto _ : state)
    {
        state.PauseTiming();
        auto map = build<C>(k);
        state.ResumeTiming();
        for (size_t i = 0; i < n; ++i)
            C::erase(*map, k, i);
        state.PauseTiming();
        if (!map->empty())
            state.SkipWithError("keys were left");
        map.reset();
        state.ResumeTiming();
    }
    setCounters(state, n, bytes);
}

/// Lookups with borrowed text, hashed on every call.
void BM_FindHitBorrowed(benchmark::State& state)
{
    const Keys& k = keys(size_t(state.range(0)));
    double bytes = 0;
    const auto& map = builtMap<Ours>(k, bytes);
    const size_t n = k.texts.size();
    for (auto _ : state)
    {
        size_t found = 0;
        for (const std::string& text : k.lookupTexts)
            found += map.find(UT_StringHandle(text.data(), int64_t(text.size()))) != map.end();
        if (found != n)
            state.SkipWithError("a stored key was not found");
        benchmark::DoNotOptimize(found);
    }
    setCounters(state, n, bytes);
}

void sizes(benchmark::internal::Benchmark* b)
{
    b->Arg(theLargeCount)->Arg(theSmallCount)->Unit(benchmark::kMicrosecond)->UseRealTime();
}

#define QUILLON_MAP_BENCHMARKS(C)                                                                 \
    BENCHMARK_TEMPLATE(BM_Insert, C)->Apply(sizes);                                               \
    BENCHMARK_TEMPLATE(BM_FindHit, C)->Apply(sizes);                                              \
    BENCHMARK_TEMPLATE(BM_FindMiss, C)->Apply(sizes);                                             \
    BENCHMARK_TEMPLATE(BM_Erase, C)->Apply(sizes)

QUILLON_MAP_BENCHMARKS(Ours);
BENCHMARK(BM_FindHitBorrowed)->Apply(sizes);
QUILLON_MAP_BENCHMARKS(StdMap);
#if QUILLON_HAVE_ABSL
QUILLON_MAP_BENCHMARKS(AbslMap);
#endif
#if QUILLON_HAVE_ROBIN_MAP
QUILLON_MAP_BENCHMARKS(RobinMap);
#endif
} // namespace

BENCHMARK_MAIN();
