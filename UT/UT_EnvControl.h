/// The environment control: the one process-wide object through which the library reads its
/// settings.
///
/// Every known environment variable has a row in one of the four tables of UT_EnvTables.h and
/// one typed value slot here: on/off and integer variables share `intValues`, float variables
/// have `floatValues` and string variables `stringValues` (null when a variable has no value).
/// The object is built once, by the library's start-up before main (or by the first reader,
/// whichever comes first), and loads every variable from the process environment into its slot.
/// A read is then one indexed load, with no lookup and no lock:
///
///     if (UT_EnvControl::getInt(ENV_QUILLON_VERBOSE_ERROR)) ...
///     const char* temp = UT_EnvControl::getString(ENV_QUILLON_TEMP_DIR);
///
/// Values change afterwards only through the update and set operations, which keep the process
/// environment in step. Code that changed the environment itself refreshes a slot with
///
///     UTsetEnv("QUILLON_MAXTHREADS", "4");
///     UT_EnvControl::updateVariable("QUILLON_MAXTHREADS", nullptr);
///
/// Value rules (the same for the load and for every update):
///  - on/off: exactly "0" gives 0 and exactly "1" gives 1; any other text (the empty text, "2",
///    "true", "01") gives the opposite of the default; QUILLON_EXPERIMENTAL is 1 only for its
///    fixed word;
///  - integer: "0x" or "0X" followed by at least one character reads base 16 from the third
///    character, anything else base 10; no digit gives 0; then clamped to the row's bounds;
///  - float: read, clamped and compared as a double (not-a-number stays as read), then stored
///    as the nearest float;
///  - string: the text is copied as it stands, without expanding references;
///  - an unset variable takes the row's default unclamped, so a default may lie outside the
///    bounds. An environment variable that holds the empty text counts as unset: this system
///    never stores empty values in the environment (writing one removes the variable).
///
/// The object has no lock: it is created while the process still has one thread, and readers
/// read the slots without synchronisation. A string value must not be kept across an update
/// that another thread may run.
#pragma once

#include "UT_EnvTables.h"
#include "UT_MutableString.h"
#include "UT_StringArray.h"

#include <atomic>
#include <cstdint>

namespace UT_Package
{
class Variables;
}

/// The table a variable belongs to.
enum UT_EnvKind : int32_t
{
    UT_ENV_KIND_BOOL = 0,
    UT_ENV_KIND_INT = 1,
    UT_ENV_KIND_FLOAT = 2,
    UT_ENV_KIND_STRING = 3,
};

class UT_EnvControl
{
public:
    /// Slots per kind; only the ranges UT_ENV_INT_SLOTS, UT_ENV_FLOAT_SLOTS and
    /// UT_ENV_STRING_SLOTS are used.
    static constexpr int32_t theSlotCount = 512;

    // --- Creation and reading -------------------------------------------------------------------

    /// The process-wide object. The first call allocates it, publishes the pointer and only then
    /// loads it, so that code run by the load which asks for the object gets this same one,
    /// holding the table defaults. Called by the library's start-up before main.
    static UT_EnvControl* instance()
    {
        UT_EnvControl* env = theInstance.load(std::memory_order_acquire);
        return env ? env : createInstance();
    }

    /// The slot of an on/off or integer variable (ENV_ index of UT_EnvIntIndex).
    static int32_t getInt(int32_t index) { return instance()->intValues[index]; }
    /// The slot of a float variable (UT_EnvFloatIndex).
    static float getFloat(int32_t index) { return instance()->floatValues[index]; }
    /// The slot of a string variable (UT_EnvStringIndex); null when the variable has no value.
    static const char* getString(int32_t index) { return instance()->stringValues[index]; }

    /// Sets the package log to a null text that it does not own. The value slots are filled by
    /// the load, not here.
    UT_EnvControl();
    /// Frees the string slots and the package log's text.
    ~UT_EnvControl();

    UT_EnvControl(const UT_EnvControl&) = delete;
    UT_EnvControl& operator=(const UT_EnvControl&) = delete;

    /// The first load: the full pass of readEnvironment, then the name map with the primary
    /// names of every row (aliases are not entered; when a name occurs twice, the first row
    /// entered keeps it).
    void initialize();

    // --- Updates --------------------------------------------------------------------------------

    /// Re-reads one variable of the object that instance() returns, found by its exact name
    /// through the name map, with the value rule of its table; a null value takes the process
    /// environment's. A non-null value is then also written into the process environment.
    /// False, changing nothing, for a name that no row carries (aliases included). A null name,
    /// or a call while the first load still runs, reloads every slot from the process
    /// environment (the partial pass) and gives false.
    static bool updateVariable(const char* name, const char* value);

    /// Sets one variable of this object: the first row with that name, searching the string,
    /// the integer, the float and then the on/off table, takes the value by its table's rule.
    /// NAME=value is always written into the process environment, also for a name that no table
    /// has; a null or empty value removes the variable there.
    void setVariable(const char* name, const char* value);

    // --- Environment files (UT_EnvFile.cpp) -------------------------------------------------------

    /// The main environment file on the first call of the process, then every extra file.
    static void loadEnvironmentFiles();
    /// The main file alone, once per process (the same once-flag as loadEnvironmentFiles). The
    /// template is written where no main file exists.
    static void loadMainEnvironmentFile();
    /// Reads one environment file into the process environment; false when it cannot be
    /// opened, and when a variable cannot be set (the system is short of memory): the reading
    /// stops at that line, with a message on standard error, and the earlier lines stay set.
    /// Short of memory elsewhere, std::bad_alloc comes out.
    static bool parseEnvironmentFile(const char* path, bool allowOverride);
    /// A copy of the extra environment-file list, and its replacement.
    static UT_StringArray extraEnvironmentFiles();
    static void setExtraEnvironmentFiles(const UT_StringArray& files);

    // --- Packages (UT_PackageManager.cpp) ---------------------------------------------------------

    /// The start-up package scan: the preference, site, QUILLON_PACKAGE_DIR and QROOT package
    /// folders loaded by the package manager, their variables applied, every package marked
    /// auto load, and the manager's log appended to packageLog and printed on standard error
    /// when it holds an error or QUILLON_PACKAGE_VERBOSE is set.
    void loadPackages();
    /// Writes packageLog to standard error when it is not empty.
    void printPackageLog() const;

    /// Sets every named variable of a package load by name (setVariable on the object that
    /// instance() returns), in slot order, with its slot's text, resolved or not.
    static void applyVariables(const UT_Package::Variables& variables);

    /// Replaces the default of the first on/off row with that index. The slot follows when it
    /// still holds the old default and the variable is not set in the process environment.
    static void setBoolDefault(int32_t index, int32_t value);

    /// Sets the string slot with that index by the string rule (a null value takes the process
    /// environment's, then the default) and writes NAME=slot text into the process environment
    /// (a null slot removes the variable).
    static void setString(int32_t index, const char* value);

    /// Store one value of the row with that row number (not slot index) of the on/off, integer
    /// or float table; a null text takes the process environment's value, and an unset variable
    /// the row's default.
    void parseBool(int32_t row, const char* text);
    void parseInt(int32_t row, const char* text);
    void parseFloat(int32_t row, const char* text);

    // --- Names and aliases by slot index (null when no row carries the index, or has no alias)

    /// The on/off table is searched first, then the integer table.
    static const char* intVariableName(int32_t index);
    static const char* intVariableAlias(int32_t index);
    static const char* floatVariableName(int32_t index);
    static const char* floatVariableAlias(int32_t index);
    static const char* stringVariableName(int32_t index);
    static const char* stringVariableAlias(int32_t index);

    // --- The load -------------------------------------------------------------------------------

    /// One load. The first full load of the process first computes the run-time defaults of
    /// USER, HOME, QUILLON_USER_PREF_DIR, QUILLON_TEMP_DIR, QUILLON_DESKTOP_DIR and QUILLON_OS
    /// (kept in the string table's default column) and exports USER, HOME and QUILLON_TEMP_DIR
    /// where the environment lacks them. Every load then clears the string slots, writes every
    /// default (applyDefaults), creates the preference folder, reads the tables (readTables),
    /// creates a QUILLON_TEMP_DIR other than the default (ending the process when it cannot),
    /// puts the preference folder back into its slot, turns blanks of USER into '_', exports
    /// QUILLON_USER_PREF_DIR, QUILLON_DESKTOP_DIR and QUILLON_OS, and sets the limit for
    /// simultaneously open standard streams to QUILLON_MAX_DESCRIPTORS clamped to [64, 8192],
    /// which it returns. full is set for the first load of the process only.
    int32_t readEnvironment(bool full);

    /// Fills every used slot with a sentinel, writes the table defaults (on/off, integer, string,
    /// float rows) and reports on standard error each slot that no row filled.
    void applyDefaults();

    /// Runs the once-per-process environment start-up, the package scan (full only) and the
    /// environment files, then reads the on/off, integer, string and float rows, in this order,
    /// from the process environment. On the full load a string value that the environment set
    /// takes its short form when it holds a blank, and '/' for every backslash; a value so
    /// changed is written back into the environment.
    void readTables(bool full);

    // --- Slots ----------------------------------------------------------------------------------

    int32_t intValues[theSlotCount] = {};  ///< on/off and integer variables
    float floatValues[theSlotCount] = {};  ///< float variables
    char* stringValues[theSlotCount] = {}; ///< owned strdup texts, null = no value
    UT_MutableString packageLog;           ///< text the package scan appends to

private:
    /// Allocates, publishes and loads the object (the slow path of instance()).
    static UT_EnvControl* createInstance();

    /// The string rule for the row with that row number: the given text, else the process
    /// environment's value, else the default (or null) is copied into the slot.
    void parseString(int32_t row, const char* text);

    /// Frees every string slot and leaves it null.
    void freeStringSlots();

    /// The full load's rewrite of the string row with that row number (see readTables).
    void normalizeStringValue(int32_t row);

    static std::atomic<UT_EnvControl*> theInstance;
};
