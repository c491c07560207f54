/*
 * Owns private copies of the names and feeds the automaton entry indices instead of ids, so a
 * match leads back to its entry.
 */
#include "UT_KeywordTable.h"

#include <cstdlib>
#include <cstring>
#include <vector>

UT_KeywordTable::UT_KeywordTable(std::initializer_list<Pair> pairs)
{
    for (const Pair& pair : pairs)
    {
        if (!pair.name)
            break;
        char* name = strdup(pair.name);
        myEntries.append({pair.id, name});
        myDirty = true;
        // A negative id gets no slot in myNamesById, yet its entry stays findable by name.
        if (pair.id < 0)
            continue;
        if (pair.id >= myNamesById.size())
            myNamesById.resize(pair.id + 1);
        // The slot borrows the entry's copy, and a later name with the same id leaves it alone:
        // {2, "a"}, {2, "b"} keeps "a".
        if (!myNamesById[pair.id])
            myNamesById[pair.id] = name;
    }
    rebuild();
}

UT_KeywordTable::~UT_KeywordTable()
{
    for (Entry& entry : myEntries)
        free(entry.name);
    myEntries.clear();
    myNamesById.clear();
    myFSA.clear();
    myDirty = true;
}

void UT_KeywordTable::rebuild()
{
    if (!myDirty)
        return;
    std::vector<UT_KeywordFSA::Pair> pairs;
    pairs.reserve(static_cast<size_t>(myEntries.size()));
    for (int64_t i = 0; i < myEntries.size(); ++i)
        pairs.push_back({myEntries[i].name, static_cast<int32_t>(i)});
    myFSA.build(static_cast<int>(pairs.size()), pairs.data(), -1);
    myDirty = false;
}

int32_t UT_KeywordTable::findEntry(const char* name)
{
    rebuild();
    return name ? myFSA.lookup(name) : -1;
}
