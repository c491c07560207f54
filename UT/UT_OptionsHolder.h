/// UT_OptionsHolder: the handle through which a whole option dictionary becomes a value, the
/// value of dictionary entries and the element of dictionary-array entries.
///
///     UT_Options inner;
///     inner.setInt64("depth", 3);
///     UT_OptionsHolder holder(inner);          // a shared copy of inner
///     UT_OptionsHolder other = holder;         // the same dictionary, one more reference
///     holder.options().entryCount();           // 1
///
/// A holder either borrows a dictionary that someone else owns and keeps alive, or shares one
/// through a reference count (std::shared_ptr; the last holder destroys it). Copying a holder
/// never copies the dictionary: every copy reads the same one. The empty holder holds nothing;
/// the sentinel holder (pointer value 1, hash 0xDEADBEEF) marks an empty slot where holders
/// serve as keys. Reads through either see the process-wide empty dictionary.
///
/// The dictionary hash is cached in the holder on first use. A change made to a shared
/// dictionary after that is not noticed by the holder: holders hand dictionaries around as
/// values that nobody changes any more.
///
/// Holders of one dictionary may be copied and destroyed on different threads; the dictionary
/// itself may be read by several threads only while nobody changes it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

class UT_Options;

class UT_OptionsHolder
{
public:
    /// The empty holder: no dictionary, hash 0.
    UT_OptionsHolder() noexcept = default;
    /// A new shared dictionary copied from options, made with its counts in one allocation.
    explicit UT_OptionsHolder(const UT_Options& options);

    /// A holder that refers to options without owning it: the dictionary must outlive the
    /// holder and every copy of it. Null gives the empty holder.
    static UT_OptionsHolder borrow(const UT_Options* options) noexcept;
    /// The sentinel holder. It holds no dictionary.
    static UT_OptionsHolder sentinel() noexcept;

    /// The same dictionary (borrowed or shared, one more reference) and the cached hash.
    UT_OptionsHolder(const UT_OptionsHolder& other) noexcept;
    UT_OptionsHolder(UT_OptionsHolder&& other) noexcept;
    /// Takes the new reference before it releases the old one.
    UT_OptionsHolder& operator=(const UT_OptionsHolder& other) noexcept;
    UT_OptionsHolder& operator=(UT_OptionsHolder&& other) noexcept;
    ~UT_OptionsHolder() = default;

    /// A copy that owns what it holds: a borrowed dictionary is replaced by a new shared copy
    /// of it; anything else is copied as by the copy constructor.
    UT_OptionsHolder ownedCopy() const;

    /// Becomes the empty holder, releasing its reference.
    void clear() noexcept;

    /// The held dictionary; the process-wide empty dictionary for the empty and the sentinel
    /// holder.
    const UT_Options& options() const noexcept;
    /// The held dictionary, or null for the empty and the sentinel holder.
    const UT_Options* get() const noexcept;

    bool isEmpty() const noexcept { return !myBorrowed && !myShared; }
    bool isSentinel() const noexcept;
    /// True when the dictionary is borrowed (not the sentinel).
    bool isBorrowed() const noexcept { return myBorrowed && !isSentinel(); }

    /// Exact comparison: the same dictionary (two empty holders included) is equal; a holder
    /// without a dictionary equals no other; two cached hashes that differ are unequal;
    /// otherwise the dictionaries compare with tolerance 0 (UT_Options::isEqual).
    bool operator==(const UT_OptionsHolder& other) const;
    bool operator!=(const UT_OptionsHolder& other) const { return !(*this == other); }
    /// The same without the hash test, comparing numbers within tolerance.
    bool isEqual(const UT_OptionsHolder& other, double tolerance) const;

    /// The dictionary hash (UT_Options::hash, 0 made 1), computed once and cached; 0 for the
    /// empty holder, which caches nothing.
    uint32_t hash() const;
    /// The cached hash, 0 when none is cached.
    uint32_t cachedHash() const noexcept { return myHash.load(std::memory_order_relaxed); }

private:
    /// The comparisons: the same pointer is equal, a holder without a dictionary equals no
    /// other, cached hashes that differ are unequal when byHashes is set, and otherwise the
    /// dictionaries decide under the tolerance.
    bool compare(const UT_OptionsHolder& other, double tolerance, bool byHashes) const;

    /// The dictionary pointer of the comparisons: the borrowed one, else the shared one; the
    /// sentinel's 1 and null as they are.
    const UT_Options* heldPointer() const noexcept
    {
        return myBorrowed ? myBorrowed : myShared.get();
    }

    const UT_Options* myBorrowed = nullptr;
    std::shared_ptr<UT_Options> myShared;
    /// Written without ordering by whichever thread computes it first: every thread computes
    /// the same value.
    mutable std::atomic<uint32_t> myHash{0};
};
