/// The base class of every memory cache, and the process-wide registry that asks them to give
/// memory back.
///
/// A cache registers itself when it is constructed and leaves the registry when it is destroyed.
/// Under memory pressure `reduceAll` asks every cache to free a share of the bytes wanted in
/// proportion to its size, in rounds, until enough was freed:
///
///     class ImageCache : public UT_Cache
///     {
///         const char* cacheName() const override { return "Images"; }
///         int64_t memoryUse() const override { return myBytes; }
///         int64_t reduceMemory(int64_t bytes) override { ... return freed; }
///     };
///
///     int64_t freed = UT_Cache::reduceAll(64 << 20);
///
/// Registration, removal and reduction are serialised by the registry's lock, and a cache's
/// operations are called under it: a cache must not create or destroy caches from within
/// memoryUse or reduceMemory. The registry unregisters a cache only in the base destructor, so
/// a cache that another thread may reduce must not be destroyed while a reduction can run.
#pragma once

#include <cstdint>

class UT_Cache
{
public:
    /// Registers the cache (last in the registry) and calls the change hook.
    UT_Cache();
    /// Unregisters the cache (the caches after it keep their order) and calls the change hook.
    virtual ~UT_Cache();

    UT_Cache(const UT_Cache&) = delete;
    UT_Cache& operator=(const UT_Cache&) = delete;

    /// The cache's name, for reports; the registry does not use it.
    virtual const char* cacheName() const = 0;
    /// Bytes the cache currently holds.
    virtual int64_t memoryUse() const = 0;
    /// Frees about that many bytes; returns the bytes freed.
    virtual int64_t reduceMemory(int64_t bytes) = 0;

    /// Optional limits a cache may offer; by default it has none.
    virtual bool hasFirstLimit() const { return false; }
    virtual int64_t firstLimit() const { return 0; }
    virtual void setFirstLimit(int64_t) {}
    virtual bool hasSecondLimit() const { return false; }
    virtual int64_t secondLimit() const { return 0; }
    virtual void setSecondLimit(int64_t) {}
    virtual bool extraFlag() const { return false; }

    /// Frees everything this cache holds, then asks the allocator to release its cached blocks.
    void freeAll();

    /// Frees up to bytes over all caches: in each round every cache that held memory in the
    /// first round, from the last registered to the first, is asked for
    /// ceil(need * use / total) bytes, where need is what is still wanted, use the cache's
    /// current use and total the use of all caches at the round's start. A cache that frees
    /// nothing is not asked again; at most 21 rounds. Then the allocator releases its cached
    /// blocks. Returns the bytes freed (0 when no cache was ever registered).
    static int64_t reduceAll(int64_t bytes);
};

/// A function the registry calls with its data after every registration and removal.
using UT_CacheRegistryHook = void (*)(void* data);

/// Stores the change hook (null for none) and its data.
void UTsetCacheRegistryHook(UT_CacheRegistryHook hook, void* data);
