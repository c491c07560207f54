#include "UT_EnvControl.h"

#include "UT_FileUtil.h"
#include "UT_NumberParse.h"
#include "UT_PackageVariables.h"
#include "UT_PathUtil.h"
#include "UT_ProcessEnv.h"
#include "UT_StdioLimit.h"
#include "UT_StringHolder.h"
#include "UT_TempFile.h"
#include "UT_TextBuffer.h"

#include <boost/unordered_map.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <pwd.h>
#include <unistd.h>

std::atomic<UT_EnvControl*> UT_EnvControl::theInstance{nullptr};

namespace
{
/// Where the name map finds a variable: its table and its row number there.
struct ut_EnvNameEntry
{
    UT_EnvKind kind;
    int32_t row;
};

/// The name map, keyed by the rows' primary names. The keys borrow the tables' name texts,
/// which live as long as the program.
using ut_EnvNameMap = boost::unordered_map<UT_StringHandle, ut_EnvNameEntry>;

/// Created by the first load's end and kept until the process ends; null while the first load
/// runs.
ut_EnvNameMap* theNameMap = nullptr;

/// QUILLON_EXPERIMENTAL is on only while it holds exactly this word.
constexpr const char* theExperimentalWord = "pomvel";

/// Values that mark a slot no row has filled yet. The string sentinel is never a valid text,
/// so it must never be freed.
constexpr int32_t theIntSentinel = -399128;
constexpr float theFloatSentinel = -399128.0f;
char* const theStringSentinel = reinterpret_cast<char*>(1);

/// The bounds of the limit for simultaneously open standard streams.
constexpr int32_t theMinStreamLimit = 64;
constexpr int32_t theMaxStreamLimit = 8192;

/// Set by the first full load, which alone computes the run-time defaults.
bool theRunTimeDefaultsDone = false;

/// The version that names the preference folder, and the placeholder that stands for it.
constexpr const char* theVersionPlaceholder = "__QVER__";
constexpr const char* theVersion = "19.0";
/// The user name when the system cannot tell it.
constexpr const char* theFallbackUser = "nobody";
/// The operating system's name.
constexpr const char* theOsName = "Linux";

/// The value of a variable of the process environment, or null when it is unset. An empty
/// value counts as unset: the system never stores one (writing it removes the variable), so
/// one handed down by a parent process means nothing more than an unset variable.
const char* utEnvironmentValue(const char* name)
{
    const char* value = UTgetEnv(name);
    return value && *value ? value : nullptr;
}

char* utCopyText(const char* text)
{
    return text ? strdup(text) : nullptr;
}

void utFreeSlot(char* text)
{
    if (text != theStringSentinel)
        free(text);
}

/// The on/off value of a text.
int32_t utBoolValue(const UT_EnvBoolEntry& entry, const char* text)
{
    if (entry.index == ENV_QUILLON_EXPERIMENTAL)
        return std::strcmp(text, theExperimentalWord) == 0 ? 1 : 0;
    if (text[0] && !text[1])
    {
        if (text[0] == '0')
            return 0;
        if (text[0] == '1')
            return 1;
    }
    return entry.defaultValue == 0 ? 1 : 0;
}

/// The integer value of a text, before clamping.
int32_t utIntValue(const char* text)
{
    int32_t value = 0;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X') && text[2])
        UTparseInteger(text + 2, nullptr, &value, 16, 0);
    else
        UTparseInteger(text, nullptr, &value, 10, 0);
    return value;
}

/// The first row with that index, or null.
template <typename T> const T* utEntryByIndex(const T* table, int32_t index)
{
    for (const T* entry = table; entry->name; ++entry)
        if (entry->index == index)
            return entry;
    return nullptr;
}

/// The first on/off row with that index, else the first integer row.
const char* utIntEntryField(int32_t index, bool alias)
{
    if (const UT_EnvBoolEntry* entry = utEntryByIndex(UTenvBoolTable, index))
        return alias ? entry->alias : entry->name;
    if (const UT_EnvIntEntry* entry = utEntryByIndex(UTenvIntTable, index))
        return alias ? entry->alias : entry->name;
    return nullptr;
}

template <typename T> const char* utNameByIndex(const T* table, int32_t index)
{
    const T* entry = utEntryByIndex(table, index);
    return entry ? entry->name : nullptr;
}

template <typename T> const char* utAliasByIndex(const T* table, int32_t index)
{
    const T* entry = utEntryByIndex(table, index);
    return entry ? entry->alias : nullptr;
}

/// The row number of the first row with that name, or -1.
template <typename T> int32_t utRowByName(const T* table, const char* name)
{
    for (const T* entry = table; entry->name; ++entry)
        if (std::strcmp(entry->name, name) == 0)
            return static_cast<int32_t>(entry - table);
    return -1;
}

/// The string row of a slot index; the rows stand in index order, so this is the first.
UT_EnvStringEntry* utStringRow(int32_t index)
{
    for (UT_EnvStringEntry* entry = UTenvStringTable; entry->name; ++entry)
        if (entry->index == index)
            return entry;
    return nullptr;
}

/// Replaces the default of a string row by a copy of text, kept for the life of the process.
const char* utSetStringDefault(int32_t index, const std::string& text)
{
    UT_EnvStringEntry* entry = utStringRow(index);
    entry->defaultValue = strdup(text.c_str());
    return entry->defaultValue;
}

void utReplaceAll(std::string& text, const char* from, const char* to)
{
    const size_t length = std::strlen(from);
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + std::strlen(to)))
        text.replace(at, length, to);
}

/// The name of the user the process runs as, from the user database.
std::string utUserName()
{
    struct passwd entry;
    struct passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(geteuid(), &entry, buffer, sizeof(buffer), &found) == 0 && found &&
        found->pw_name && *found->pw_name)
        return found->pw_name;
    return theFallbackUser;
}

/// The preference folder: QUILLON_OVERRIDE_PREF_DIR as it stands; else QUILLON_USER_PREF_DIR
/// when it names the version (or its placeholder); else the folder "quillon" + version in the
/// home folder. Backslashes become '/' and the placeholder the version, except in the override.
std::string utPreferenceFolder(const char* homeDefault)
{
    if (const char* override = utEnvironmentValue("QUILLON_OVERRIDE_PREF_DIR"))
        return override;
    const char* name = utStringRow(ENV_QUILLON_USER_PREF_DIR)->name;
    std::string folder;
    if (const char* given = utEnvironmentValue(name))
    {
        if (std::strstr(given, theVersionPlaceholder) || std::strstr(given, theVersion))
            folder = given;
        else
            std::fprintf(stderr, "EnvControl: %s missing %s, ignored.\n", name,
                         theVersionPlaceholder);
    }
    if (folder.empty())
    {
        const char* home = utEnvironmentValue("HOME");
        folder = std::string(home ? home : homeDefault ? homeDefault : "") + "/quillon" +
                 theVersionPlaceholder;
    }
    utReplaceAll(folder, "\\", "/");
    utReplaceAll(folder, theVersionPlaceholder, theVersion);
    return folder;
}

/// Computes the defaults that only the running system can tell: the user, the home, preference,
/// temporary and desktop folders and the operating system, into the string table's default
/// column. USER, HOME and QUILLON_TEMP_DIR are exported when the environment lacks them.
void utComputeRunTimeDefaults()
{
    std::string user = utUserName();
    for (char& c : user)
        if (c == ' ')
            c = '_';
    utSetStringDefault(ENV_USER, user);
    const char* home = utSetStringDefault(ENV_HOME, UTgetDocumentsDirectory());
    utSetStringDefault(ENV_QUILLON_USER_PREF_DIR, utPreferenceFolder(home));
    utSetStringDefault(ENV_QUILLON_TEMP_DIR, UTdefaultTempDirectory());
    utSetStringDefault(ENV_QUILLON_DESKTOP_DIR, UTgetDesktopDirectory());
    utSetStringDefault(ENV_QUILLON_OS, theOsName);

    for (const int32_t index : {ENV_USER, ENV_HOME, ENV_QUILLON_TEMP_DIR})
    {
        const UT_EnvStringEntry* entry = utStringRow(index);
        if (!utEnvironmentValue(entry->name))
            UTsetEnv(entry->name, entry->defaultValue);
    }
}

/// Replaces a slot's text by a copy of text.
void utReplaceSlot(char*& slot, const char* text)
{
    char* copy = utCopyText(text);
    utFreeSlot(slot);
    slot = copy;
}

/// Enters every row of one table into the name map; a name already there keeps its entry.
template <typename T> void utEnterRows(ut_EnvNameMap& map, const T* table, UT_EnvKind kind)
{
    for (const T* entry = table; entry->name; ++entry)
        map.emplace(UT_StringHandle(entry->name),
                    ut_EnvNameEntry{kind, static_cast<int32_t>(entry - table)});
}
} // namespace

// --- Creation ---------------------------------------------------------------------------------

UT_EnvControl* UT_EnvControl::createInstance()
{
    UT_EnvControl* env = new UT_EnvControl;
    theInstance.store(env, std::memory_order_release);
    env->initialize();
    return env;
}

UT_EnvControl::UT_EnvControl() : packageLog(nullptr, false) {}

UT_EnvControl::~UT_EnvControl()
{
    freeStringSlots();
}

void UT_EnvControl::initialize()
{
    readEnvironment(true);

    auto* map = new ut_EnvNameMap;
    map->reserve(UT_ENV_BOOL_ROWS + UT_ENV_INT_ROWS + UT_ENV_FLOAT_ROWS + UT_ENV_STRING_ROWS);
    utEnterRows(*map, UTenvBoolTable, UT_ENV_KIND_BOOL);
    utEnterRows(*map, UTenvIntTable, UT_ENV_KIND_INT);
    utEnterRows(*map, UTenvFloatTable, UT_ENV_KIND_FLOAT);
    utEnterRows(*map, UTenvStringTable, UT_ENV_KIND_STRING);
    theNameMap = map;
}

void UT_EnvControl::freeStringSlots()
{
    for (int32_t i = 0; i < UT_ENV_STRING_SLOTS; ++i)
    {
        utFreeSlot(stringValues[i]);
        stringValues[i] = nullptr;
    }
}

// --- Value rules ------------------------------------------------------------------------------

void UT_EnvControl::parseBool(int32_t row, const char* text)
{
    const UT_EnvBoolEntry& entry = UTenvBoolTable[row];
    if (!text)
        text = utEnvironmentValue(entry.name);
    intValues[entry.index] = text ? utBoolValue(entry, text) : entry.defaultValue;
}

void UT_EnvControl::parseInt(int32_t row, const char* text)
{
    const UT_EnvIntEntry& entry = UTenvIntTable[row];
    if (!text)
        text = utEnvironmentValue(entry.name);
    if (!text)
    {
        intValues[entry.index] = entry.defaultValue;
        return;
    }
    int32_t value = utIntValue(text);
    if (value <= entry.minValue)
        value = entry.minValue;
    else if (value >= entry.maxValue)
        value = entry.maxValue;
    intValues[entry.index] = value;
}

void UT_EnvControl::parseFloat(int32_t row, const char* text)
{
    const UT_EnvFloatEntry& entry = UTenvFloatTable[row];
    if (!text)
        text = utEnvironmentValue(entry.name);
    if (!text)
    {
        floatValues[entry.index] = static_cast<float>(entry.defaultValue);
        return;
    }
    double value = 0.0;
    UTparseFloat(text, nullptr, &value, 0);
    // Not-a-number fails both tests and is stored as read. Every row has finite bounds, so an
    // infinity is always clamped and the narrowing below never overflows.
    if (value <= entry.minValue)
        value = entry.minValue;
    else if (value >= entry.maxValue)
        value = entry.maxValue;
    floatValues[entry.index] = static_cast<float>(value);
}

void UT_EnvControl::parseString(int32_t row, const char* text)
{
    const UT_EnvStringEntry& entry = UTenvStringTable[row];
    if (!text)
        text = utEnvironmentValue(entry.name);
    if (!text)
        text = entry.defaultValue;
    // Copy before freeing: the text may be the slot's own.
    char* copy = utCopyText(text);
    utFreeSlot(stringValues[entry.index]);
    stringValues[entry.index] = copy;
}

// --- Updates ----------------------------------------------------------------------------------

bool UT_EnvControl::updateVariable(const char* name, const char* value)
{
    UT_EnvControl* env = instance();
    if (!name || !theNameMap)
    {
        env->freeStringSlots();
        env->readEnvironment(false);
        return false;
    }

    auto found = theNameMap->find(UT_StringHandle(name));
    if (found == theNameMap->end())
        return false;

    const int32_t row = found->second.row;
    switch (found->second.kind)
    {
    case UT_ENV_KIND_BOOL:
        env->parseBool(row, value);
        break;
    case UT_ENV_KIND_INT:
        env->parseInt(row, value);
        break;
    case UT_ENV_KIND_FLOAT:
        env->parseFloat(row, value);
        break;
    case UT_ENV_KIND_STRING:
        env->parseString(row, value);
        // The value may have been the slot's old text, freed just now: the copy is the same text.
        if (value)
            value = env->stringValues[UTenvStringTable[row].index];
        break;
    }
    if (value)
        UTsetEnv(name, value);
    return true;
}

void UT_EnvControl::applyVariables(const UT_Package::Variables& variables)
{
    UT_EnvControl* env = instance();
    const UT_StringArray& values = variables.values();
    for (int64_t slot = 0; slot < values.size(); ++slot)
    {
        const UT_StringHolder name = variables.slotName(static_cast<int32_t>(slot));
        if (name.length() > 0)
            env->setVariable(name.c_str(), values[slot].c_str());
    }
}

void UT_EnvControl::setVariable(const char* name, const char* value)
{
    if (!name)
        return;
    int32_t row;
    if ((row = utRowByName(UTenvStringTable, name)) >= 0)
    {
        parseString(row, value);
        // The value may have been the slot's old text, freed just now: the copy is the same text.
        if (value)
            value = stringValues[UTenvStringTable[row].index];
    }
    else if ((row = utRowByName(UTenvIntTable, name)) >= 0)
        parseInt(row, value);
    else if ((row = utRowByName(UTenvFloatTable, name)) >= 0)
        parseFloat(row, value);
    else if ((row = utRowByName(UTenvBoolTable, name)) >= 0)
        parseBool(row, value);
    UTsetEnv(name, value);
}

void UT_EnvControl::setBoolDefault(int32_t index, int32_t value)
{
    UT_EnvControl* env = instance();
    for (UT_EnvBoolEntry* entry = UTenvBoolTable; entry->name; ++entry)
    {
        if (entry->index != index)
            continue;
        const int32_t oldDefault = entry->defaultValue;
        entry->defaultValue = value;
        if (env->intValues[index] == oldDefault && !utEnvironmentValue(entry->name))
            env->intValues[index] = value;
        return;
    }
}

void UT_EnvControl::setString(int32_t index, const char* value)
{
    UT_EnvControl* env = instance();
    for (const UT_EnvStringEntry* entry = UTenvStringTable; entry->name; ++entry)
    {
        if (entry->index != index)
            continue;
        env->parseString(static_cast<int32_t>(entry - UTenvStringTable), value);
        UTsetEnv(entry->name, env->stringValues[index]);
        return;
    }
}

// --- Names and aliases ------------------------------------------------------------------------

const char* UT_EnvControl::intVariableName(int32_t index)
{
    return utIntEntryField(index, false);
}

const char* UT_EnvControl::intVariableAlias(int32_t index)
{
    return utIntEntryField(index, true);
}

const char* UT_EnvControl::floatVariableName(int32_t index)
{
    return utNameByIndex(UTenvFloatTable, index);
}

const char* UT_EnvControl::floatVariableAlias(int32_t index)
{
    return utAliasByIndex(UTenvFloatTable, index);
}

const char* UT_EnvControl::stringVariableName(int32_t index)
{
    return utNameByIndex(UTenvStringTable, index);
}

const char* UT_EnvControl::stringVariableAlias(int32_t index)
{
    return utAliasByIndex(UTenvStringTable, index);
}

// --- The load ---------------------------------------------------------------------------------

int32_t UT_EnvControl::readEnvironment(bool full)
{
    if (full && !theRunTimeDefaultsDone)
    {
        theRunTimeDefaultsDone = true;
        utComputeRunTimeDefaults();
    }

    // Before a reload the caller has freed the texts; on the first load there are none.
    for (char*& text : stringValues)
        text = nullptr;
    applyDefaults();
    const UT_EnvStringEntry* prefRow = utStringRow(ENV_QUILLON_USER_PREF_DIR);
    const char* prefFolder = prefRow->defaultValue;
    // A folder that cannot be made shows later, when the environment file's template cannot
    // be written.
    UTcreateDirectories(prefFolder, 0777);
    readTables(full);

    // A temporary folder other than the system's default must exist: without one the process
    // cannot go on. The folders made for it are the user's alone, like every temporary folder.
    const UT_EnvStringEntry* tempRow = utStringRow(ENV_QUILLON_TEMP_DIR);
    const char* temp = stringValues[ENV_QUILLON_TEMP_DIR];
    if (temp && (!tempRow->defaultValue || std::strcmp(temp, tempRow->defaultValue) != 0) &&
        !UTmakeDirectoryPath(temp, 0700, true))
    {
        std::fprintf(stderr, "EnvControl: Failed to create path for QUILLON_TEMP_DIR='%s'\n", temp);
        std::abort();
    }

    // The preference folder stays the one computed at start-up (or the override), whatever the
    // variable says by now.
    char*& pref = stringValues[ENV_QUILLON_USER_PREF_DIR];
    if (prefFolder && (!pref || std::strcmp(pref, prefFolder) != 0))
    {
        const char* override = utEnvironmentValue("QUILLON_OVERRIDE_PREF_DIR");
        utReplaceSlot(pref, override ? override : prefFolder);
    }

    if (char* user = stringValues[ENV_USER])
        for (char* c = user; *c; ++c)
            if (*c == ' ')
                *c = '_';

    for (const int32_t index : {ENV_QUILLON_USER_PREF_DIR, ENV_QUILLON_DESKTOP_DIR, ENV_QUILLON_OS})
        UTsetEnv(utStringRow(index)->name, stringValues[index]);

    int32_t limit = intValues[ENV_QUILLON_MAX_DESCRIPTORS];
    if (limit <= theMinStreamLimit)
        limit = theMinStreamLimit;
    else if (limit >= theMaxStreamLimit)
        limit = theMaxStreamLimit;
    return UTsetMaxOpenStreams(limit);
}

void UT_EnvControl::applyDefaults()
{
    for (int32_t i = 0; i < UT_ENV_INT_SLOTS; ++i)
        intValues[i] = theIntSentinel;
    for (int32_t i = 0; i < UT_ENV_FLOAT_SLOTS; ++i)
        floatValues[i] = theFloatSentinel;
    // The slots without a variable stay null, so that the sentinel never reaches a release.
    for (int32_t i = 0; i < UT_ENV_STRING_SLOTS; ++i)
        stringValues[i] = UTenvStringIndexHasVariable(i) ? theStringSentinel : nullptr;

    for (const UT_EnvBoolEntry* entry = UTenvBoolTable; entry->name; ++entry)
        intValues[entry->index] = entry->defaultValue;
    for (const UT_EnvIntEntry* entry = UTenvIntTable; entry->name; ++entry)
        intValues[entry->index] = entry->defaultValue;
    for (const UT_EnvStringEntry* entry = UTenvStringTable; entry->name; ++entry)
        stringValues[entry->index] = utCopyText(entry->defaultValue);
    for (const UT_EnvFloatEntry* entry = UTenvFloatTable; entry->name; ++entry)
        floatValues[entry->index] = static_cast<float>(entry->defaultValue);

    for (int32_t i = 0; i < UT_ENV_INT_SLOTS; ++i)
        if (UTenvIntIndexHasVariable(i) && intValues[i] == theIntSentinel)
            std::fprintf(stderr, "EnvControl: missing int %d\n", i);
    for (int32_t i = 0; i < UT_ENV_FLOAT_SLOTS; ++i)
        if (floatValues[i] == theFloatSentinel)
            std::fprintf(stderr, "EnvControl: missing float %d\n", i);
    for (int32_t i = 0; i < UT_ENV_STRING_SLOTS; ++i)
        if (UTenvStringIndexHasVariable(i) && stringValues[i] == theStringSentinel)
            std::fprintf(stderr, "EnvControl: missing string %d\n", i);
}

void UT_EnvControl::readTables(bool full)
{
    UTstartupProcessEnvironment();
    // The packages see the defaults and write both the slots and the environment; the
    // environment files see what the packages exported; the tables below see both.
    if (full)
        loadPackages();
    loadEnvironmentFiles();

    for (int32_t row = 0; UTenvBoolTable[row].name; ++row)
        parseBool(row, nullptr);
    for (int32_t row = 0; UTenvIntTable[row].name; ++row)
        parseInt(row, nullptr);
    for (int32_t row = 0; UTenvStringTable[row].name; ++row)
    {
        parseString(row, nullptr);
        if (full)
            normalizeStringValue(row);
    }
    for (int32_t row = 0; UTenvFloatTable[row].name; ++row)
        parseFloat(row, nullptr);
}

void UT_EnvControl::normalizeStringValue(int32_t row)
{
    const UT_EnvStringEntry& entry = UTenvStringTable[row];
    if (!utEnvironmentValue(entry.name))
        return;
    char*& slot = stringValues[entry.index];
    bool changed = false;
    if (std::strchr(slot, ' '))
    {
        UT_TextBuffer shortForm;
        if (UTconvertToShortPath(shortForm, slot))
        {
            utReplaceSlot(slot, shortForm.c_str());
            changed = true;
        }
    }
    for (char* c = slot; *c; ++c)
    {
        if (*c == '\\')
        {
            *c = '/';
            changed = true;
        }
    }
    if (changed)
        UTsetEnv(entry.name, slot);
}
