/// The performance monitor's vocabulary: event categories, statistic types, object types and
/// statistic names with their display names, and the thirteen recording switches with which a
/// profile or an event listener says which events it takes.
///
///     UTperfMonCategoryName(UT_PERFMON_CATEGORY_COOK);           // "Cook"
///     UTperfMonObjectTypeFromName("Frames");                     // 4 once the tables exist
///     UT_PerfMonRecordOptions options;                           // the defaults
///     options.admits(UT_PERFMON_CATEGORY_DRAW, UT_PERFMON_STAT_TIMED,
///                    UT_PERFMON_OBJECT_VIEWPORTS);               // true: viewport is on
///
/// Names are compared exactly. The name-to-code tables are built once (by the recorder's
/// constructor, through UTperfMonBuildNameTables) and are read-only afterwards; before they
/// exist a name-to-code lookup answers -1.
#pragma once

#include <cstdint>

enum UT_PerfMonCategory : int32_t
{
    UT_PERFMON_CATEGORY_GENERAL = 0,
    UT_PERFMON_CATEGORY_COOK = 1,
    UT_PERFMON_CATEGORY_TOVIK_COOK = 2,
    UT_PERFMON_CATEGORY_SOLVE = 3,
    UT_PERFMON_CATEGORY_DRAW = 4,
    UT_PERFMON_CATEGORY_GPU_DRAW = 5,
    UT_PERFMON_CATEGORY_SCRIPT = 6,
    UT_PERFMON_CATEGORY_RENDER = 7,
};

enum UT_PerfMonStatType : int32_t
{
    UT_PERFMON_STAT_GENERAL = 0, ///< no measurement of its own (message events)
    UT_PERFMON_STAT_TIMED = 1,   ///< milliseconds
    UT_PERFMON_STAT_MEMORY = 2,  ///< bytes
};

enum UT_PerfMonObjectType : int32_t
{
    UT_PERFMON_OBJECT_NODES = 0,
    UT_PERFMON_OBJECT_VIEWPORTS = 1,
    UT_PERFMON_OBJECT_SCRIPTS = 2,
    UT_PERFMON_OBJECT_RENDERER = 3,
    UT_PERFMON_OBJECT_FRAMES = 4,
    UT_PERFMON_OBJECT_OTHER = 5,
    UT_PERFMON_OBJECT_PANES = 6,
};

enum UT_PerfMonStatName : int32_t
{
    UT_PERFMON_CUMULATIVE_TIME = 0,
    UT_PERFMON_SELF_TIME = 1,
    UT_PERFMON_EVENT_COUNT = 2,
    UT_PERFMON_AVG_TIME = 3,
    UT_PERFMON_MIN_TIME = 4,
    UT_PERFMON_MAX_TIME = 5,
    UT_PERFMON_CUMULATIVE_MEMORY = 6,
    UT_PERFMON_SELF_MEMORY = 7,
};

/// Keys of the outermost level of a saved profile.
enum UT_PerfMonProfileKey : int32_t
{
    UT_PERFMON_PROFILE_KEY_NAME = 0,
    UT_PERFMON_PROFILE_KEY_STATS = 1,
    UT_PERFMON_PROFILE_KEY_STAT_DEFINITIONS = 2,
};

/// Keys of one statistic definition of a saved profile.
enum UT_PerfMonStatDefinitionKey : int32_t
{
    UT_PERFMON_STAT_DEFINITION_KEY_NAME = 0,
    UT_PERFMON_STAT_DEFINITION_KEY_CATEGORY = 1,
    UT_PERFMON_STAT_DEFINITION_KEY_TYPE = 2,
    UT_PERFMON_STAT_DEFINITION_KEY_IS_DIFF = 3,
};

/// Keys of one object node of a saved profile's statistics tree.
enum UT_PerfMonNodeKey : int32_t
{
    UT_PERFMON_NODE_KEY_NAME = 0,
    UT_PERFMON_NODE_KEY_PATH = 1,
    UT_PERFMON_NODE_KEY_TYPE = 2,
    UT_PERFMON_NODE_KEY_ICON = 3,
    UT_PERFMON_NODE_KEY_GLOBAL_STATS = 4,
    UT_PERFMON_NODE_KEY_STATS = 5,
    UT_PERFMON_NODE_KEY_CHILDREN = 6,
};

/// Code-to-name lookups: the constant name of a code of the enumeration (not checked).
const char* UTperfMonCategoryName(int32_t code);
const char* UTperfMonStatTypeName(int32_t code);
const char* UTperfMonObjectTypeName(int32_t code);
const char* UTperfMonStatNameText(int32_t code);
const char* UTperfMonProfileKeyName(int32_t code);
const char* UTperfMonStatDefinitionKeyName(int32_t code);
const char* UTperfMonNodeKeyName(int32_t code);

/// Kind lookups of the profile and node keys: 0 for the text members, 2, 3 or 4 for the
/// others (the code is not checked).
int32_t UTperfMonProfileKeyKind(int32_t code);
int32_t UTperfMonNodeKeyKind(int32_t code);

/// Name-to-code lookups: the code, or -1 for null, for a name not in the table and while the
/// table has not been built. The statistic definition and node key tables build themselves on
/// their first lookup; the others are built by UTperfMonBuildNameTables.
int32_t UTperfMonCategoryFromName(const char* name);
int32_t UTperfMonStatTypeFromName(const char* name);
int32_t UTperfMonObjectTypeFromName(const char* name);
int32_t UTperfMonStatFromName(const char* name);
int32_t UTperfMonProfileKeyFromName(const char* name);
int32_t UTperfMonStatDefinitionKeyFromName(const char* name);
int32_t UTperfMonNodeKeyFromName(const char* name);

/// Builds the name tables of statistic types, categories, object types, statistic names and
/// profile keys, each once, in that order. Safe to call from several threads.
void UTperfMonBuildNameTables();

/// Thirteen one-byte switches (0 off, anything else on), in this order.
class UT_PerfMonRecordOptions
{
public:
    enum Switch : int32_t
    {
        COOK = 0,
        TOVIK_COOK = 1,
        SOLVE = 2,
        DRAW = 3,
        GPU_DRAW = 4,
        VIEWPORT = 5,
        PANE = 6,
        SCRIPT = 7,
        RENDER = 8,
        THREAD_TASKS = 9,
        FRAMES = 10,
        MEMORY = 11,
        ERRORS = 12,
        SWITCH_COUNT = 13,
    };

    /// gpuDraw, threadTasks and memory off, every other switch on.
    UT_PerfMonRecordOptions();
    UT_PerfMonRecordOptions(const UT_PerfMonRecordOptions&) = default;
    UT_PerfMonRecordOptions& operator=(const UT_PerfMonRecordOptions&) = default;
    UT_PerfMonRecordOptions(uint8_t cook, uint8_t tovikCook, uint8_t solve, uint8_t draw,
                            uint8_t gpuDraw, uint8_t viewport, uint8_t pane, uint8_t script,
                            uint8_t render, uint8_t threadTasks, uint8_t frames, uint8_t memory,
                            uint8_t errors);

    /// The byte of switch k (0 to 12).
    uint8_t value(int32_t k) const { return mySwitches[k]; }
    void setValue(int32_t k, uint8_t on) { mySwitches[k] = on; }

    uint8_t cook() const { return mySwitches[COOK]; }
    uint8_t tovikCook() const { return mySwitches[TOVIK_COOK]; }
    uint8_t solve() const { return mySwitches[SOLVE]; }
    uint8_t draw() const { return mySwitches[DRAW]; }
    uint8_t gpuDraw() const { return mySwitches[GPU_DRAW]; }
    uint8_t viewport() const { return mySwitches[VIEWPORT]; }
    uint8_t pane() const { return mySwitches[PANE]; }
    uint8_t script() const { return mySwitches[SCRIPT]; }
    uint8_t render() const { return mySwitches[RENDER]; }
    uint8_t threadTasks() const { return mySwitches[THREAD_TASKS]; }
    uint8_t frames() const { return mySwitches[FRAMES]; }
    uint8_t memory() const { return mySwitches[MEMORY]; }
    uint8_t errors() const { return mySwitches[ERRORS]; }
    void setCook(uint8_t on) { mySwitches[COOK] = on; }
    void setTovikCook(uint8_t on) { mySwitches[TOVIK_COOK] = on; }
    void setSolve(uint8_t on) { mySwitches[SOLVE] = on; }
    void setDraw(uint8_t on) { mySwitches[DRAW] = on; }
    void setGpuDraw(uint8_t on) { mySwitches[GPU_DRAW] = on; }
    void setViewport(uint8_t on) { mySwitches[VIEWPORT] = on; }
    void setPane(uint8_t on) { mySwitches[PANE] = on; }
    void setScript(uint8_t on) { mySwitches[SCRIPT] = on; }
    void setRender(uint8_t on) { mySwitches[RENDER] = on; }
    void setThreadTasks(uint8_t on) { mySwitches[THREAD_TASKS] = on; }
    void setFrames(uint8_t on) { mySwitches[FRAMES] = on; }
    void setMemory(uint8_t on) { mySwitches[MEMORY] = on; }
    void setErrors(uint8_t on) { mySwitches[ERRORS] = on; }

    /// Whether any of the switches 0 to 10 is on (memory and errors are not consulted).
    bool anyEventSwitchOn() const;
    /// Whether these switches take an event of that category, statistic type and object type.
    /// Events of category General on any object type but Frames are always taken; threadTasks
    /// and errors take no part.
    bool admits(int32_t category, int32_t statType, int32_t objectType) const;

private:
    uint8_t mySwitches[SWITCH_COUNT];
};
