/*
 * Keeps one process-wide list of live caches and spreads a request for memory over them.
 * Construction and destruction edit the list and then run the hook, and a reduction walks it, all
 * under one lock. The reduction works in rounds: it sums the current use, asks each remaining
 * candidate for a proportional share, and repeats with whatever is still wanted.
 */
#include "UT_Cache.h"

#include "UT_Array.h"
#include "UT_OnceInitGuard.h"
#include "UT_TBBProxy.h"

#include <cmath>
#include <cstdint>

namespace
{
/// At most this many rounds of one reduction.
constexpr int theMaxRounds = 21;

// Recursive, since the constructor and destructor already hold it when utRegistry hands it to the
// init guard.
UT_RecursiveSRWLock theRegistryLock;
// Never deleted, so caches with static lifetime can still unregister during process exit.
std::atomic<UT_Array<UT_Cache*>*> theRegistry{nullptr};
UT_CacheRegistryHook theHook = nullptr;
void* theHookData = nullptr;

/// The registry, created on first use.
UT_Array<UT_Cache*>& utRegistry()
{
    UT_Array<UT_Cache*>* registry;
    UT_OnceInitGuard<UT_Array<UT_Cache*>*> guard(theRegistryLock, theRegistry, registry);
    if (guard.needsInit())
    {
        registry = new UT_Array<UT_Cache*>;
        guard.setPublish();
    }
    return *registry;
}

/// A share as a byte count; a share beyond the range (a cache that grew meanwhile) saturates.
int64_t utSaturate(double share)
{
    // The bound lies just under 2^63 (about 9.22e18); converting a larger double to int64_t would
    // be undefined.
    return share < 9.2e18 ? static_cast<int64_t>(share) : INT64_MAX;
}

/// Calls the change hook; the caller holds the registry lock.
void utRegistryChanged()
{
    if (theHook)
        theHook(theHookData);
}
} // namespace

UT_Cache::UT_Cache()
{
    UT_RecursiveLockScope scope(theRegistryLock);
    utRegistry().append(this);
    utRegistryChanged();
}

UT_Cache::~UT_Cache()
{
    UT_RecursiveLockScope scope(theRegistryLock);
    UT_Array<UT_Cache*>& registry = utRegistry();
    for (int64_t i = 0; i < registry.size(); ++i)
    {
        if (registry[i] == this)
        {
            registry.removeAt(i);
            break;
        }
    }
    utRegistryChanged();
}

void UT_Cache::freeAll()
{
    reduceMemory(memoryUse());
    UTreleaseAllocatorMemory();
}

int64_t UT_Cache::reduceAll(int64_t bytes)
{
    UT_RecursiveLockScope scope(theRegistryLock);
    UT_Array<UT_Cache*>* registry = theRegistry.load(std::memory_order_acquire);
    if (!registry)
        return 0;

    int64_t freed = 0;
    UT_Array<UT_Cache*> candidates;
    for (int round = 0; freed < bytes;)
    {
        const int64_t need = bytes - freed;
        int64_t total = 0;
        for (UT_Cache* cache : *registry)
        {
            const int64_t use = cache->memoryUse();
            total += use;
            // Candidates are fixed in round 0: a cache that fills up later counts towards total
            // but is not asked.
            if (round == 0 && use != 0)
                candidates.append(cache);
        }
        // A zero total would make the share below divide by zero.
        if (candidates.isEmpty() || total == 0)
            break;

        // Runs backwards so that removeAt(i) shifts only entries already visited.
        for (int64_t i = candidates.size() - 1; i >= 0; --i)
        {
            const double use = static_cast<double>(candidates[i]->memoryUse());
            // Rounded up so that small caches still give something: need 10 with uses 1 and 2 asks
            // for 4 and 7.
            const double share = std::ceil(static_cast<double>(need) * (use / static_cast<double>(total)));
            const int64_t got = candidates[i]->reduceMemory(utSaturate(share));
            if (got != 0)
                freed += got;
            else
                candidates.removeAt(i);
        }
        if (++round >= theMaxRounds || candidates.isEmpty())
            break;
    }
    UTreleaseAllocatorMemory();
    return freed;
}

void UTsetCacheRegistryHook(UT_CacheRegistryHook hook, void* data)
{
    UT_RecursiveLockScope scope(theRegistryLock);
    theHook = hook;
    theHookData = data;
}
