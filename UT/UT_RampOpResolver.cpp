/*
 * Keeps one process-wide resolver in an atomic pointer: installers swap it under a lock, and
 * queries load it and call through it.
 */
#include "UT_RampOpResolver.h"

#include "UT_RecursiveSRWLock.h"

#include <atomic>

namespace
{
UT_RecursiveSRWLock theResolverLock;
std::atomic<UT_RampOpResolver*> theResolver{nullptr};
} // namespace

UT_RampOpResolver::~UT_RampOpResolver() = default;

bool UT_RampOpResolver::resolve(void*, void*, void*, void*, void*, void*)
{
    return false;
}

void UTsetRampOpResolver(UT_RampOpResolver* resolver)
{
    UT_RecursiveLockScope scope(theResolverLock);
    // Relaxed is enough, as the lock already orders installers.
    UT_RampOpResolver* installed = theResolver.load(std::memory_order_relaxed);
    if (resolver == installed)
        return;
    // Pairs with the acquire load in UTresolveRampOp, so a query that sees the pointer also sees
    // the object's construction.
    theResolver.store(resolver, std::memory_order_release);
    delete installed;
}

bool UTresolveRampOp(void* a, void* b, void* c, void* d, void* e, void* f)
{
    UT_RampOpResolver* resolver = theResolver.load(std::memory_order_acquire);
    return resolver && resolver->resolve(a, b, c, d, e, f);
}
