/// UT_KeywordTable: a keyword automaton together with the names and ids it was built from.
///
/// The automaton maps each name to the index of its entry (not to its id), so a lookup gives an
/// entry whose id is the answer; several names may share an id. The names of an id are indexed
/// too: the first name given for an id is its name.
///
///     UT_KeywordTable table{{2, "RGB"}, {1, "HSV"}, {0, "HSL"}};
///     table.findId("HSV");   // 1
///     table.findName(0);     // "HSL"
///     table.findId("hsv");   // -1: names match exactly
///
/// A table becomes dirty when an entry is added and clean after a rebuild; lookups rebuild a
/// dirty table first. Lookups of a clean table only read it and may run on many threads at once.
#pragma once

#include "UT_Array.h"
#include "UT_KeywordFSA.h"

#include <cstdint>
#include <initializer_list>

class UT_KeywordTable
{
public:
    /// One name and its id.
    struct Pair
    {
        int32_t id;
        const char* name;
    };

    /// Adds an entry (with a private copy of the name) for each pair up to the first one whose
    /// name is null, then builds the automaton.
    UT_KeywordTable(std::initializer_list<Pair> pairs);

    /// Frees the entries and the automaton.
    ~UT_KeywordTable();

    UT_KeywordTable(const UT_KeywordTable&) = delete;
    UT_KeywordTable& operator=(const UT_KeywordTable&) = delete;

    /// Builds the automaton from (entry name, entry index) pairs with not-found value -1 when the
    /// table is dirty; otherwise does nothing.
    void rebuild();

    /// The index of the entry with this exact name, or -1. Rebuilds a dirty table first.
    int32_t findEntry(const char* name);

    /// The id of the entry with this exact name, or -1 when there is none.
    int32_t findId(const char* name)
    {
        const int32_t entry = findEntry(name);
        return entry >= 0 ? myEntries[entry].id : -1;
    }

    /// The first name given for id, or null for an id that no entry carries.
    const char* findName(int32_t id) const
    {
        return id >= 0 && id < myNamesById.size() ? myNamesById[id] : nullptr;
    }

    int64_t entryCount() const { return myEntries.size(); }
    int32_t entryId(int64_t i) const { return myEntries[i].id; }
    const char* entryName(int64_t i) const { return myEntries[i].name; }
    bool isDirty() const { return myDirty; }
    const UT_KeywordFSA& automaton() const { return myFSA; }

private:
    struct Entry
    {
        int32_t id;
        char* name; ///< owned copy
    };

    UT_KeywordFSA myFSA;
    UT_Array<Entry> myEntries;         ///< in the order the pairs were given
    bool myDirty = false;              ///< the automaton must be rebuilt before a lookup
    UT_Array<const char*> myNamesById; ///< slot id: the first entry name with that id, or null
};
