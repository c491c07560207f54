/*
 * Translates between the integer codes of the performance monitor and their display names, and
 * implements the recording switches. Code to name is a plain array read; name to code goes through
 * hash tables built from those same arrays, so the array order defines the codes in both
 * directions. Five tables are created by UTperfMonBuildNameTables() and published through atomic
 * pointers, and two more build themselves inside their lookup functions. UT_PerfMonRecordOptions
 * keeps its switches in an array indexed by its enum and decides with admits() whether an event is
 * wanted.
 */
#include "UT_PerfMonTypes.h"

#include "UT_OpenStringMap.h"

#include <atomic>
#include <mutex>

namespace
{
// The position of a name is its code, so these arrays must follow the enumerations in the header
// entry by entry: "Solve" at index 3 is UT_PERFMON_CATEGORY_SOLVE. A name inserted in the middle
// would shift every later code.
constexpr const char* theCategoryNames[] = {"General", "Cook",     "Tovik Cook", "Solve",
                                            "Draw",    "GPU Draw", "Script",     "Render"};
constexpr const char* theStatTypeNames[] = {"General", "Timed", "Memory"};
constexpr const char* theObjectTypeNames[] = {"Nodes",  "Viewports", "Scripts", "Renderer",
                                              "Frames", "Other",     "Panes"};
constexpr const char* theStatNames[] = {"cumulative_time", "self_time",         "event_count",
                                        "avg_time",        "min_time",          "max_time",
                                        "cumulative_memory", "self_memory"};
constexpr const char* theProfileKeyNames[] = {"name", "stats", "stat_definitions"};
// One kind per entry of theProfileKeyNames, in the same order: "stats" at index 1 has kind 2. A
// new key needs an entry in both arrays.
constexpr int32_t theProfileKeyKinds[] = {0, 2, 4};
constexpr const char* theStatDefinitionKeyNames[] = {"name", "category", "type", "is_diff"};
constexpr const char* theNodeKeyNames[] = {"name",         "path",  "type",    "icon",
                                           "global_stats", "stats", "children"};
constexpr int32_t theNodeKeyKinds[] = {0, 0, 0, 0, 2, 3, 4};

/// A name table: name to code, filled once and read-only afterwards, so that any thread may
/// read it without a lock. Keys carry their string hash from the insertion on.
using NameTable = UT_OpenStringMap<int32_t>;

template <size_t N> const NameTable* buildTable(const char* const (&names)[N])
{
    auto* table = new NameTable();
    for (size_t i = 0; i < N; ++i)
        table->insert(UT_StringHolder(names[i]), int32_t(i));
    return table;
}

/// The tables that the recorder's construction builds. Never freed: they live until the
/// process ends.
struct EagerTables
{
    std::atomic<const NameTable*> statTypes{nullptr};
    std::atomic<const NameTable*> categories{nullptr};
    std::atomic<const NameTable*> objectTypes{nullptr};
    std::atomic<const NameTable*> statNames{nullptr};
    std::atomic<const NameTable*> profileKeys{nullptr};
};

EagerTables& eagerTables()
{
    static EagerTables theTables; // trivially destructible members: never torn down
    return theTables;
}

template <size_t N>
void build(std::atomic<const NameTable*>& slot, const char* const (&names)[N])
{
    // The test and the store are separate steps, so callers must be serialised, which the mutex in
    // UTperfMonBuildNameTables() does. The release store pairs with the acquire load in lookup(),
    // so a reader that sees the pointer also sees the filled table.
    if (!slot.load(std::memory_order_acquire))
        slot.store(buildTable(names), std::memory_order_release);
}

int32_t lookup(const NameTable* table, const char* name)
{
    if (!table || !name)
        return -1;
    const auto found = table->find(UT_StringHandle(name));
    return found == table->end() ? -1 : found->value();
}

int32_t lookup(const std::atomic<const NameTable*>& slot, const char* name)
{
    return lookup(slot.load(std::memory_order_acquire), name);
}
} // namespace

const char* UTperfMonCategoryName(int32_t code)
{
    // The code indexes the array unchecked, so a -1 from a failed name lookup must not be passed
    // on to this or the other name functions.
    return theCategoryNames[code];
}

const char* UTperfMonStatTypeName(int32_t code)
{
    return theStatTypeNames[code];
}

const char* UTperfMonObjectTypeName(int32_t code)
{
    return theObjectTypeNames[code];
}

const char* UTperfMonStatNameText(int32_t code)
{
    return theStatNames[code];
}

const char* UTperfMonProfileKeyName(int32_t code)
{
    return theProfileKeyNames[code];
}

const char* UTperfMonStatDefinitionKeyName(int32_t code)
{
    return theStatDefinitionKeyNames[code];
}

const char* UTperfMonNodeKeyName(int32_t code)
{
    return theNodeKeyNames[code];
}

int32_t UTperfMonProfileKeyKind(int32_t code)
{
    return theProfileKeyKinds[code];
}

int32_t UTperfMonNodeKeyKind(int32_t code)
{
    return theNodeKeyKinds[code];
}

int32_t UTperfMonCategoryFromName(const char* name)
{
    return lookup(eagerTables().categories, name);
}

int32_t UTperfMonStatTypeFromName(const char* name)
{
    return lookup(eagerTables().statTypes, name);
}

int32_t UTperfMonObjectTypeFromName(const char* name)
{
    return lookup(eagerTables().objectTypes, name);
}

int32_t UTperfMonStatFromName(const char* name)
{
    return lookup(eagerTables().statNames, name);
}

int32_t UTperfMonProfileKeyFromName(const char* name)
{
    return lookup(eagerTables().profileKeys, name);
}

// The two key tables of the profile reader build themselves on their first lookup, before the
// null test; the local statics make that first build safe when several threads look up at once.

int32_t UTperfMonStatDefinitionKeyFromName(const char* name)
{
    static const NameTable* const theTable = buildTable(theStatDefinitionKeyNames);
    return lookup(theTable, name);
}

int32_t UTperfMonNodeKeyFromName(const char* name)
{
    static const NameTable* const theTable = buildTable(theNodeKeyNames);
    return lookup(theTable, name);
}

void UTperfMonBuildNameTables()
{
    // Serialises the check and store of each slot; a second call finds the slots filled and builds
    // nothing. Lookups do not take this lock.
    static std::mutex theBuildLock;
    std::lock_guard<std::mutex> hold(theBuildLock);
    EagerTables& t = eagerTables();
    build(t.statTypes, theStatTypeNames);
    build(t.categories, theCategoryNames);
    build(t.objectTypes, theObjectTypeNames);
    build(t.statNames, theStatNames);
    build(t.profileKeys, theProfileKeyNames);
}

// --- Recording switches ----------------------------------------------------------------------------

UT_PerfMonRecordOptions::UT_PerfMonRecordOptions()
    : UT_PerfMonRecordOptions(1, 1, 1, 1, 0, 1, 1, 1, 1, 0, 1, 0, 1)
{
}

// The initialiser list must follow the order of the Switch enumeration, since the accessors index
// by it.
UT_PerfMonRecordOptions::UT_PerfMonRecordOptions(uint8_t cook, uint8_t tovikCook, uint8_t solve,
                                                 uint8_t draw, uint8_t gpuDraw, uint8_t viewport,
                                                 uint8_t pane, uint8_t script, uint8_t render,
                                                 uint8_t threadTasks, uint8_t frames,
                                                 uint8_t memory, uint8_t errors)
    : mySwitches{cook,   tovikCook,   solve,  draw,   gpuDraw, viewport, pane,
                 script, render, threadTasks, frames, memory,  errors}
{
}

bool UT_PerfMonRecordOptions::anyEventSwitchOn() const
{
    // The range includes THREAD_TASKS, so options with that switch alone also answer true.
    for (int32_t k = COOK; k <= FRAMES; ++k)
        if (mySwitches[k])
            return true;
    return false;
}

bool UT_PerfMonRecordOptions::admits(int32_t c, int32_t s, int32_t o) const
{
    // Any one matching clause is enough. A draw event on a viewport falls to the viewport switch,
    // because the draw clause wants nodes. A memory event on frames in category General passes
    // with either the frames or the memory switch, and a General event on panes passes even with
    // the pane switch off, through the last clause.
    const bool nodes = o == UT_PERFMON_OBJECT_NODES;
    return (c == UT_PERFMON_CATEGORY_COOK && cook()) ||
           (c == UT_PERFMON_CATEGORY_TOVIK_COOK && tovikCook()) ||
           (c == UT_PERFMON_CATEGORY_SOLVE && solve()) ||
           (c == UT_PERFMON_CATEGORY_DRAW && nodes && draw()) ||
           (c == UT_PERFMON_CATEGORY_GPU_DRAW && nodes && gpuDraw()) ||
           (o == UT_PERFMON_OBJECT_VIEWPORTS && viewport()) ||
           (o == UT_PERFMON_OBJECT_PANES && pane()) ||
           (c == UT_PERFMON_CATEGORY_SCRIPT && script()) ||
           (c == UT_PERFMON_CATEGORY_RENDER && render()) ||
           (c == UT_PERFMON_CATEGORY_GENERAL && o == UT_PERFMON_OBJECT_FRAMES && frames()) ||
           (s == UT_PERFMON_STAT_MEMORY && memory()) ||
           (c == UT_PERFMON_CATEGORY_GENERAL && o != UT_PERFMON_OBJECT_FRAMES);
}
