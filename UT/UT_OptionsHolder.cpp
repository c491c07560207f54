#include "UT_OptionsHolder.h"

#include "UT_Options.h"

#include <cstdint>

namespace
{
/// The sentinel's pointer value and hash, the convention of the string holder.
const UT_Options* sentinelPointer()
{
    return reinterpret_cast<const UT_Options*>(uintptr_t(1));
}
constexpr uint32_t theSentinelHash = 0xDEADBEEF;

/// The dictionary every empty and sentinel holder reads. Never destroyed, so that reads
/// during the process's exit still find it.
const UT_Options& emptyOptions()
{
    static const UT_Options* const theEmpty = new UT_Options();
    return *theEmpty;
}
} // namespace

UT_OptionsHolder::UT_OptionsHolder(const UT_Options& options)
    : myShared(std::make_shared<UT_Options>(options))
{
}

UT_OptionsHolder UT_OptionsHolder::borrow(const UT_Options* options) noexcept
{
    UT_OptionsHolder holder;
    holder.myBorrowed = options;
    return holder;
}

UT_OptionsHolder UT_OptionsHolder::sentinel() noexcept
{
    UT_OptionsHolder holder;
    holder.myBorrowed = sentinelPointer();
    holder.myHash.store(theSentinelHash, std::memory_order_relaxed);
    return holder;
}

UT_OptionsHolder::UT_OptionsHolder(const UT_OptionsHolder& other) noexcept
    : myBorrowed(other.myBorrowed), myShared(other.myShared), myHash(other.cachedHash())
{
}

UT_OptionsHolder::UT_OptionsHolder(UT_OptionsHolder&& other) noexcept
    : myBorrowed(other.myBorrowed), myShared(std::move(other.myShared)), myHash(other.cachedHash())
{
    other.myBorrowed = nullptr;
    other.myHash.store(0, std::memory_order_relaxed);
}

UT_OptionsHolder& UT_OptionsHolder::operator=(const UT_OptionsHolder& other) noexcept
{
    // shared_ptr assignment takes the new reference before it drops the old one.
    myBorrowed = other.myBorrowed;
    myShared = other.myShared;
    myHash.store(other.cachedHash(), std::memory_order_relaxed);
    return *this;
}

UT_OptionsHolder& UT_OptionsHolder::operator=(UT_OptionsHolder&& other) noexcept
{
    if (this == &other)
        return *this;
    myBorrowed = other.myBorrowed;
    myShared = std::move(other.myShared);
    myHash.store(other.cachedHash(), std::memory_order_relaxed);
    other.myBorrowed = nullptr;
    other.myHash.store(0, std::memory_order_relaxed);
    return *this;
}

UT_OptionsHolder UT_OptionsHolder::ownedCopy() const
{
    if (!isBorrowed())
        return *this;
    UT_OptionsHolder copy(*myBorrowed);
    copy.myHash.store(cachedHash(), std::memory_order_relaxed);
    return copy;
}

void UT_OptionsHolder::clear() noexcept
{
    myBorrowed = nullptr;
    myShared.reset();
    myHash.store(0, std::memory_order_relaxed);
}

bool UT_OptionsHolder::isSentinel() const noexcept
{
    return myBorrowed == sentinelPointer();
}

const UT_Options* UT_OptionsHolder::get() const noexcept
{
    if (isSentinel())
        return nullptr;
    return heldPointer();
}

const UT_Options& UT_OptionsHolder::options() const noexcept
{
    const UT_Options* held = get();
    return held ? *held : emptyOptions();
}

bool UT_OptionsHolder::operator==(const UT_OptionsHolder& other) const
{
    return compare(other, 0.0, true);
}

bool UT_OptionsHolder::isEqual(const UT_OptionsHolder& other, double tolerance) const
{
    return compare(other, tolerance, false);
}

bool UT_OptionsHolder::compare(const UT_OptionsHolder& other, double tolerance,
                               bool byHashes) const
{
    const UT_Options* a = heldPointer();
    const UT_Options* b = other.heldPointer();
    if (a == b)
        return true;
    if (!a || !b || a == sentinelPointer() || b == sentinelPointer())
        return false;
    if (byHashes)
    {
        const uint32_t ha = cachedHash();
        const uint32_t hb = other.cachedHash();
        if (ha && hb && ha != hb)
            return false;
    }
    return a->isEqual(*b, tolerance);
}

uint32_t UT_OptionsHolder::hash() const
{
    if (const uint32_t h = cachedHash())
        return h;
    const UT_Options* held = get();
    if (!held)
        return 0;
    uint32_t h = held->hash();
    if (h == 0)
        h = 1;
    myHash.store(h, std::memory_order_relaxed);
    return h;
}
