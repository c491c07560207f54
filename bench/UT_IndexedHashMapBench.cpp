// The indexed hash map against tbb::concurrent_hash_map over the same keys (UT_StringHolders
// with their cached hash) at 1, 4 and 16 threads sharing 64K keys. Each step of each thread
// adds one use of a key, finds another and takes the use back. Two workloads (the argument):
//   0 interning: every key is present beforehand, so the steps only count uses up and down;
//   1 churn: the map starts empty, so nearly every step creates an entry and destroys it again
//     (with ids: an id taken from the free queue and given back).
// The peer keeps a use count per key in the same way, without ids, key copies or virtual
// operations; our map runs with ids (as the colour list keeps them) and without.
//
// Counters: ns_per_op is the wall time per step of all threads together (three map operations);
// bytes_per_entry is the estimated memory of a map holding the 64K keys, per key, from one
// model of both tables (a bucket: lock and pointer; a node: pointer, lock, key and mapped
// value), with our entry records, id slots and key copies added. Both tables allocate through
// oneTBB's allocator, which the heap's own statistics do not see.
//
// Compare the best of several repetitions on a shared machine, e.g.
//     bench_UT_IndexedHashMapBench --benchmark_repetitions=5
#include <UT/UT_IndexedHashMap.h>
#include <UT/UT_StringHolder.h>

#include <benchmark/benchmark.h>
#include <tbb/concurrent_hash_map.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr size_t theKeyCount = 1 << 16;
constexpr int theStepsPerIteration = 1024;
/// The heap block of a key copy (a new UT_StringHolder) with its allocator header.
constexpr double theKeyCopyBytes = 32;

const std::vector<UT_StringHolder>& keys()
{
    static const std::vector<UT_StringHolder> theKeys = []
    {
        std::vector<UT_StringHolder> k;
        for (size_t i = 0; i < theKeyCount; ++i)
            k.emplace_back(("colour_" + std::to_string(i * 2654435761u % 1000003)).c_str());
        for (const UT_StringHolder& h : k)
            h.hash();
        return k;
    }();
    return theKeys;
}

struct Value
{
    int64_t number = 0;
    bool operator<(const Value& other) const { return number < other.number; }
};

using Ours = UT_IndexedHashMapT<UT_StringHolder, Value, ut_IndexedHashMapDeferNullAlloc>;

struct HolderCompare
{
    static size_t hash(const UT_StringHolder& k) { return k.hash(); }
    static bool equal(const UT_StringHolder& a, const UT_StringHolder& b) { return a == b; }
};
using Peer = tbb::concurrent_hash_map<UT_StringHolder, int32_t, HolderCompare>;

struct OursOps
{
    using Map = Ours;
    static void add(Map& m, const UT_StringHolder& key) { m.add(key); }
    static void find(const Map& m, const UT_StringHolder& key)
    {
        int id;
        benchmark::DoNotOptimize(m.find(key, id));
    }
    static void remove(Map& m, const UT_StringHolder& key) { m.remove(key); }
    static double bytesPerEntry(const Map& m)
    {
        return double(m.getMemoryUsage(false)) / double(m.size()) + theKeyCopyBytes;
    }
};

struct PeerOps
{
    using Map = Peer;
    static void add(Map& m, const UT_StringHolder& key)
    {
        Peer::accessor a;
        m.insert(a, key);
        ++a->second;
    }
    static void find(const Map& m, const UT_StringHolder& key)
    {
        Peer::const_accessor a;
        benchmark::DoNotOptimize(m.find(a, key));
    }
    static void remove(Map& m, const UT_StringHolder& key)
    {
        Peer::accessor a;
        if (m.find(a, key) && --a->second == 0)
            m.erase(a);
    }
    static double bytesPerEntry(const Map& m)
    {
        const double bucket = 2 * sizeof(void*);
        const double node = 2 * sizeof(void*) + sizeof(Peer::value_type);
        return (double(m.bucket_count()) * bucket + double(m.size()) * node) / double(m.size());
    }
};

std::unique_ptr<Ours> theOurs;
std::unique_ptr<Peer> thePeer;
double theBytes = 0;

template <typename OPS>
typename OPS::Map& map()
{
    if constexpr (std::is_same_v<OPS, OursOps>)
        return *theOurs;
    else
        return *thePeer;
}

/// Makes the maps for a run; the interning workload fills them first (one use per key).
template <typename OPS, bool KEEP_IDS>
void setUp(const benchmark::State& state)
{
    theOurs = std::make_unique<Ours>(KEEP_IDS);
    thePeer = std::make_unique<Peer>();
    auto& m = map<OPS>();
    for (const UT_StringHolder& key : keys())
        OPS::add(m, key);
    theBytes = OPS::bytesPerEntry(m);
    if (state.range(0) == 1)
        for (const UT_StringHolder& key : keys())
            OPS::remove(m, key);
}

void tearDown(const benchmark::State&)
{
    theOurs.reset();
    thePeer.reset();
}

template <typename OPS>
void run(benchmark::State& state)
{
    auto& m = map<OPS>();
    const std::vector<UT_StringHolder>& k = keys();
    std::mt19937 rng(unsigned(state.thread_index() * 7919 + 1));
    for (auto _ : state)
    {
        for (int step = 0; step < theStepsPerIteration; ++step)
        {
            const uint32_t r = rng();
            const UT_StringHolder& key = k[r % theKeyCount];
            OPS::add(m, key);
            OPS::find(m, k[(r >> 16) % theKeyCount]);
            OPS::remove(m, key);
        }
    }
    if (state.thread_index() == 0)
    {
        // The iterations of a threaded run are counted over all its threads.
        state.counters["ns_per_op"] = benchmark::Counter(
            double(theStepsPerIteration),
            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
        state.counters["bytes_per_entry"] = theBytes;
    }
}

void BM_IndexedHashMapWithIds(benchmark::State& state)
{
    run<OursOps>(state);
}
void BM_IndexedHashMapWithoutIds(benchmark::State& state)
{
    run<OursOps>(state);
}
void BM_ConcurrentHashMap(benchmark::State& state)
{
    run<PeerOps>(state);
}

void configure(benchmark::internal::Benchmark* b)
{
    b->ArgName("churn")->Arg(0)->Arg(1)->Threads(1)->Threads(4)->Threads(16)->UseRealTime();
}

BENCHMARK(BM_IndexedHashMapWithIds)
    ->Setup(setUp<OursOps, true>)
    ->Teardown(tearDown)
    ->Apply(configure);
BENCHMARK(BM_IndexedHashMapWithoutIds)
    ->Setup(setUp<OursOps, false>)
    ->Teardown(tearDown)
    ->Apply(configure);
BENCHMARK(BM_ConcurrentHashMap)->Setup(setUp<PeerOps, false>)->Teardown(tearDown)->Apply(configure);
} // namespace

BENCHMARK_MAIN();
