/// UT_Options: the typed option dictionary, a map from names to typed values in which
/// components keep named settings and hand them to each other.
///
///     UT_Options opts;
///     opts.setInt64("stream_buffer_size", 1 << 20).setBool("ascii", false);
///     int64_t size;
///     if (opts.fetchInt64("stream_buffer_size", size)) ...
///     for (const auto& option : opts)             // slot order
///         use(option.name(), option.entry());
///     for (ut_OptionsSortedIterator it(opts.begin()); !it.atEnd(); ++it)   // name order
///         use(it.name(), it.entry());
///
/// The dictionary owns one entry (UT_OptionEntry) per name and deletes it when it is replaced,
/// removed, cleared or the dictionary goes. A store under a name that is present replaces its
/// entry, whatever its type, and keeps the first key. A fetch answers false, and leaves the
/// output as it was, when the name is missing or its entry cannot be converted to the type
/// asked for.
///
/// The pairs live in one UT_OpenStringMap: slot order, the unsorted iteration order, depends
/// on the capacity and on the history of insertions and removals, so two equal dictionaries
/// may iterate differently (a copy keeps its own capacity). Writers that promise an order walk
/// the sorted view, which orders names by their unsigned bytes, a prefix first.
///
/// A slot may hold a name without an entry (setEntry with a null entry). hasEntry reports the
/// name; everything else treats it as missing: it is not counted by entryCount, not visited by
/// either iteration order, and lookups, copies, hashes, comparisons and accounting pass it by.
///
/// Changes made through setEntry and removeEntry are announced through the virtual hook
/// optionChanged while the notification flag is set (always, outside bulk operations);
/// assignment announces once, with a null name, whatever the flag.
///
/// A dictionary has no lock: one thread changes it at a time, and several may read it while
/// nobody changes it.
#pragma once

#include "UT_OpenStringMap.h"
#include "UT_OptionEntry.h"
#include "UT_StringArray.h"
#include "UT_StringHolder.h"

#include <cstdint>

class UT_Options
{
public:
    /// The table of names and their owned entries.
    using Table = UT_OpenStringMap<UT_OptionEntryPtr>;

    /// Visits the slots in slot order. Dereferencing gives the iterator itself, so that a
    /// range-for reads name() and entry() from it.
    class iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = iterator;
        using difference_type = std::ptrdiff_t;
        using pointer = const iterator*;
        using reference = const iterator&;

        iterator() = default;

        const UT_StringHolder& name() const { return mySlot->key(); }
        /// The entry, null for a name without one.
        const UT_OptionEntry* entry() const { return mySlot->value().get(); }
        /// The entry's type code; UT_OPTION_INVALID without an entry.
        UT_OptionType type() const
        {
            const UT_OptionEntry* e = entry();
            return e ? e->getType() : UT_OPTION_INVALID;
        }
        bool atEnd() const { return mySlot == myEnd; }

        const iterator& operator*() const { return *this; }
        const iterator* operator->() const { return this; }
        iterator& operator++()
        {
            ++mySlot;
            skipNamesWithoutEntry();
            return *this;
        }
        iterator operator++(int)
        {
            iterator old = *this;
            ++*this;
            return old;
        }
        friend bool operator==(const iterator& a, const iterator& b)
        {
            return a.mySlot == b.mySlot;
        }

    private:
        friend class UT_Options;
        iterator(Table::const_iterator slot, Table::const_iterator end) : mySlot(slot), myEnd(end)
        {
            skipNamesWithoutEntry();
        }
        void skipNamesWithoutEntry()
        {
            while (mySlot != myEnd && !mySlot->value())
                ++mySlot;
        }

        Table::const_iterator mySlot;
        Table::const_iterator myEnd;
    };

    /// An empty dictionary (no slot block), notifications on.
    UT_Options() = default;
    /// An empty dictionary assigned from other: see operator=.
    UT_Options(const UT_Options& other);
    /// Clears this dictionary (keeping its slot block), then copies every entry of other in
    /// other's slot order, each a clone, and calls optionChanged(nullptr) once, also when the
    /// notification flag is off. The flag is not copied. Assigning a dictionary to itself does
    /// nothing.
    UT_Options& operator=(const UT_Options& other);
    virtual ~UT_Options();

    /// Deletes every entry and releases every name; keeps the slot block. Announces nothing.
    void clear();

    /// The number of entries; names without one are not counted.
    int64_t entryCount() const { return int64_t(myTable.size()) - myNamesWithoutEntry; }

    /// Bytes held: this object when inclusive, the slot block (capacity times the slot size)
    /// and every entry with its value (UT_OptionEntry::getMemoryUsage, inclusive). Names are
    /// not counted.
    virtual int64_t getMemoryUsage(bool inclusive) const;

    /// Called after a change with the changed name's text, or with null when any option may
    /// have changed. Does nothing here; derived dictionaries watch their settings through it.
    virtual void optionChanged(const char* name);

    /// The first slot that holds an entry (end() when there is none); advancing moves to the
    /// next such slot in slot order.
    iterator begin() const { return iterator(myTable.begin(), myTable.end()); }
    iterator end() const { return iterator(myTable.end(), myTable.end()); }
    /// The table itself, for readers that need slot positions.
    const Table& table() const { return myTable; }

    // --- Lookup and change ----------------------------------------------------------------------

    /// True when the name has a slot (with or without an entry).
    bool hasEntry(const UT_StringHandle& name) const
    {
        return myTable.find(name) != myTable.end();
    }
    /// The name's entry; null when it is missing or has none.
    const UT_OptionEntry* getEntry(const UT_StringHandle& name) const
    {
        const auto it = myTable.find(name);
        return it == myTable.end() ? nullptr : it->value().get();
    }
    /// The type code of the name's entry; UT_OPTION_INVALID when there is none.
    UT_OptionType getType(const UT_StringHandle& name) const
    {
        const UT_OptionEntry* e = getEntry(name);
        return e ? e->getType() : UT_OPTION_INVALID;
    }

    /// Stores entry under the name, deleting the entry the name held; then, while the
    /// notification flag is set, calls optionChanged with the name. A null entry leaves the
    /// name without an entry. Returns this dictionary.
    UT_Options& setEntry(const UT_StringHandle& name, UT_OptionEntryPtr entry);
    /// Removes the name and deletes its entry; then, while the flag is set, calls
    /// optionChanged with the name. A missing name changes and calls nothing.
    void removeEntry(const UT_StringHandle& name);

    /// Stores an int entry; returns this dictionary.
    UT_Options& setInt64(const UT_StringHandle& name, int64_t value);
    /// Stores a bool entry; returns this dictionary.
    UT_Options& setBool(const UT_StringHandle& name, bool value);
    /// Stores a string entry sharing the holder's text; returns this dictionary.
    UT_Options& setString(const UT_StringHandle& name, const UT_StringHolder& value);

    /// int entries as they are, bool entries as 1 or 0, an intarray's first element.
    bool fetchInt64(const UT_StringHandle& name, int64_t& value) const;
    /// As fetchInt64, then the low 32 bits.
    bool fetchInt(const UT_StringHandle& name, int32_t& value) const;
    /// int entries give value != 0, bool entries their value, string and raw string entries
    /// true when their text is not empty, an intarray its first element != 0.
    bool fetchBool(const UT_StringHandle& name, bool& value) const;
    /// String and raw string entries only; value shares the text.
    bool fetchString(const UT_StringHandle& name, UT_StringHolder& value) const;

    // --- Hash and comparison --------------------------------------------------------------------

    /// A hash of the names and entries that does not depend on their order: W32 of the entry
    /// count, then for each entry the exclusive-or of W32(name hash ^ entry hash).
    uint32_t hash() const;
    /// True when both hold the same names, each with an entry that compares equal under the
    /// tolerance (UT_OptionEntry::isEqual).
    bool isEqual(const UT_Options& other, double tolerance) const;

protected:
    /// The notification flag: setEntry and removeEntry announce only while it is set. Bulk
    /// operations clear it while they store and set it again at their end.
    bool notificationsEnabled() const { return myNotify; }
    void setNotificationsEnabled(bool on) { myNotify = on; }

private:
    Table myTable;
    /// Slots whose name has no entry (setEntry with null): rare, so 0 lets setEntry skip a
    /// second lookup.
    int64_t myNamesWithoutEntry = 0;
    bool myNotify = true;
};

/// The entries of a dictionary in name order: names compared by their unsigned bytes, a name
/// that is a prefix of another first. The view is built once, from a begin iterator, and
/// borrows the entries: the dictionary must not change while it exists.
///
///     for (ut_OptionsSortedIterator it(opts.begin()); !it.atEnd(); ++it)
///         write(it.name(), it.entry());
class ut_OptionsSortedIterator
{
public:
    /// The sorted view of every entry from begin to the dictionary's end.
    explicit ut_OptionsSortedIterator(UT_Options::iterator begin);

    bool atEnd() const { return myPosition >= myOrder.size(); }
    ut_OptionsSortedIterator& operator++()
    {
        ++myPosition;
        return *this;
    }

    /// The number of names in the view.
    int64_t size() const { return myOrder.size(); }
    const UT_StringHolder& name() const { return myNames[current()]; }
    /// The entry, null for a name without one.
    const UT_OptionEntry* entry() const { return myEntries[current()]; }
    /// The entry's type code; UT_OPTION_INVALID without an entry.
    UT_OptionType type() const
    {
        const UT_OptionEntry* e = entry();
        return e ? e->getType() : UT_OPTION_INVALID;
    }

private:
    /// Where the current name sits in the table order.
    int32_t current() const { return myOrder[myPosition]; }

    UT_StringArray myNames;                 ///< the names in table order
    UT_Array<const UT_OptionEntry*> myEntries; ///< their entries, borrowed
    UT_Array<int32_t> myOrder;              ///< indices into both, by name
    int64_t myPosition = 0;                 ///< position in myOrder
};
