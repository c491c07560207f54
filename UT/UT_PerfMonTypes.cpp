#include "UT_PerfMonTypes.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string_view>
#include <unordered_map>

namespace
{
constexpr const char* theCategoryNames[] = {"General", "Cook",     "Tovik Cook", "Solve",
                                            "Draw",    "GPU Draw", "Script",     "Render"};
constexpr const char* theStatTypeNames[] = {"General", "Timed", "Memory"};
constexpr const char* theObjectTypeNames[] = {"Nodes",  "Viewports", "Scripts", "Renderer",
                                              "Frames", "Other",     "Panes"};
constexpr const char* theStatNames[] = {"cumulative_time", "self_time",         "event_count",
                                        "avg_time",        "min_time",          "max_time",
                                        "cumulative_memory", "self_memory"};
constexpr const char* theProfileKeyNames[] = {"name", "stats", "stat_definitions"};
constexpr int32_t theProfileKeyKinds[] = {0, 2, 4};
constexpr const char* theStatDefinitionKeyNames[] = {"name", "category", "type", "is_diff"};
constexpr const char* theNodeKeyNames[] = {"name",         "path",  "type",    "icon",
                                           "global_stats", "stats", "children"};
constexpr int32_t theNodeKeyKinds[] = {0, 0, 0, 0, 2, 3, 4};

/// A name table: name to code, filled once and read-only afterwards.
using NameTable = std::unordered_map<std::string_view, int32_t>;

struct Tables
{
    std::atomic<const NameTable*> statTypes{nullptr};
    std::atomic<const NameTable*> categories{nullptr};
    std::atomic<const NameTable*> objectTypes{nullptr};
    std::atomic<const NameTable*> statNames{nullptr};
    std::atomic<const NameTable*> profileKeys{nullptr};
    std::atomic<const NameTable*> statDefinitionKeys{nullptr};
    std::atomic<const NameTable*> nodeKeys{nullptr};
};

Tables& tables()
{
    static Tables theTables; // trivially destructible members: never torn down
    return theTables;
}

template <size_t N>
void build(std::atomic<const NameTable*>& slot, const char* const (&names)[N])
{
    if (slot.load(std::memory_order_acquire))
        return;
    auto* table = new NameTable();
    table->max_load_factor(1.0f);
    for (size_t i = 0; i < N; ++i)
        (*table)[names[i]] = int32_t(i);
    slot.store(table, std::memory_order_release);
}

std::mutex& buildLock()
{
    static std::mutex theBuildLock;
    return theBuildLock;
}

/// build under the build lock: the on-demand tables may be looked up by two threads at once.
template <size_t N>
void buildLocked(std::atomic<const NameTable*>& slot, const char* const (&names)[N])
{
    if (slot.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> hold(buildLock());
    build(slot, names);
}

int32_t lookup(const std::atomic<const NameTable*>& slot, const char* name)
{
    const NameTable* table = slot.load(std::memory_order_acquire);
    if (!table || !name)
        return -1;
    const auto found = table->find(name);
    return found == table->end() ? -1 : found->second;
}
} // namespace

const char* UTperfMonCategoryName(int32_t code)
{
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

int32_t UTperfMonCategoryFromName(const char* name)
{
    return lookup(tables().categories, name);
}

int32_t UTperfMonStatTypeFromName(const char* name)
{
    return lookup(tables().statTypes, name);
}

int32_t UTperfMonObjectTypeFromName(const char* name)
{
    return lookup(tables().objectTypes, name);
}

int32_t UTperfMonStatFromName(const char* name)
{
    return lookup(tables().statNames, name);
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

int32_t UTperfMonProfileKeyFromName(const char* name)
{
    return lookup(tables().profileKeys, name);
}

int32_t UTperfMonStatDefinitionKeyFromName(const char* name)
{
    buildLocked(tables().statDefinitionKeys, theStatDefinitionKeyNames);
    return lookup(tables().statDefinitionKeys, name);
}

int32_t UTperfMonNodeKeyFromName(const char* name)
{
    buildLocked(tables().nodeKeys, theNodeKeyNames);
    return lookup(tables().nodeKeys, name);
}

void UTperfMonBuildNameTables()
{
    std::lock_guard<std::mutex> hold(buildLock());
    Tables& t = tables();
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
    for (int32_t k = COOK; k <= FRAMES; ++k)
        if (mySwitches[k])
            return true;
    return false;
}

bool UT_PerfMonRecordOptions::admits(int32_t c, int32_t s, int32_t o) const
{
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
