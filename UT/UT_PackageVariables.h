/// UT_Package::Variables: the environment variables that configuration packages assign.
///
///     UT_Package::Variables vars;
///     vars.setLog(&managerLog);
///     vars.add("PATH", utils::Value("/opt/tools/bin"), UT_Package::SystemPathList, 2);
///     vars.add("QUILLON_PATH", utils::Value("$HOME/q"), UT_Package::SearchPath, 1);
///     vars.resolve();   // inherit, order by references, write into the process environment
///     vars.report();    // "Resolved variables:" section of the log
///
/// Path lists combine repeated assignments by method (1 append, 2 prepend, 3 replace) and keep a
/// trailing separator after every assignment; a plain variable is replaced and keeps the text it
/// lost in its history. The system's own search paths (QUILLON_PATH and the search-path kinds)
/// separate entries with ';'. System path lists (PATH, PYTHONPATH, PXR_PLUGINPATH_NAME) are
/// read by every child process, so they separate with ':' as the platform does.
///
/// Not thread-safe: one loader thread uses a record at a time.
#pragma once

#include "UT_PackageValue.h"
#include "UT_StringArray.h"
#include "UT_StringHolder.h"

#include <boost/unordered_map.hpp>
#include <boost/unordered_set.hpp>
#include <cstdint>

namespace UT_Package
{

class Log;

enum VariableType : int32_t
{
    SystemPathList = 0,
    SearchPath = 1,
    Plain = 2,
};

/// The entry separator of a path list of the given type: ':' for system path lists, ';' for
/// the system's own search paths (and plain values, which are normalised entry by entry).
char listSeparatorFor(int32_t type) noexcept;

struct VariableInfo
{
    int32_t type = Plain;
    int32_t slot = 0;
    int32_t package = -1;
    UT_StringArray history;
};

using NameSet = boost::unordered_set<UT_StringHolder>;
using NameGraph = boost::unordered_map<UT_StringHolder, NameSet>;

class Variables
{
public:
    Variables() = default;
    Variables(const Variables&) = delete;
    Variables& operator=(const Variables&) = delete;

    void setLog(Log* log) noexcept { myLog = log; }
    Log* log() const noexcept { return myLog; }

    NameSet& registeredPackages() noexcept { return myRegisteredPackages; }
    const NameSet& registeredPackages() const noexcept { return myRegisteredPackages; }
    UT_StringArray& packageFolders() noexcept { return myPackageFolders; }
    const UT_StringArray& packageFolders() const noexcept { return myPackageFolders; }
    const UT_StringArray& values() const noexcept { return myValues; }

    /// The variable's record, or null when no assignment created it.
    const VariableInfo* find(const UT_StringHolder& name) const;
    /// The name of a slot, or null for a slot without one.
    UT_StringHolder slotName(int32_t slot) const;
    const UT_StringArray& errors() const noexcept { return myErrors; }
    const UT_StringArray& resolved() const noexcept { return myResolved; }

    /// Empties every member but the log.
    void reset();

    /// One assignment of a package.
    void add(const UT_StringHolder& name, const utils::Value& value, int32_t type, int32_t method);
    /// Joins a string value into the path list of slot by method; true when the slot changed.
    bool applyMethod(const UT_StringHolder& name, const utils::Value& value, int32_t method,
                     int32_t slot);

    /// Path lists inherit the process environment's text, references are ordered, cycles are
    /// reported, and every other variable is expanded and written into the environment.
    void resolve();

    /// Walks the references of text for the variable current: places current (after the unset
    /// variables it refers to) in order and answers true, unless the text's last reference
    /// closed a cycle.
    bool collectReferences(const UT_StringHolder& current, const char* text,
                           UT_StringArray& order, NameGraph& graph, NameGraph& cycles);
    /// The reference walk alone: fills unresolved with the unset names text refers to; true
    /// when the last reference did not close a cycle.
    bool checkReferences(const UT_StringHolder& current, const char* text,
                         UT_StringArray& unresolved, NameGraph& graph, NameGraph& cycles);

    /// Expands value and writes it into the process environment as a variable of type.
    void applyToEnvironment(const UT_StringHolder& name, UT_StringHolder& value, int32_t type);

    /// "===Var info===" with a "var=.. value=.. type=.." line per variable, then "===Env Var
    /// values===" with the process environment's value of each; secrets print as "***".
    UT_StringHolder dump() const;
    /// A copy of the variable's slot text; null when no package set the name.
    UT_StringHolder value(const char* name) const;
    /// The process environment's value of a package variable; null when unset or not one.
    UT_StringHolder environmentValue(const char* name) const;

    /// The "Resolved variables:" section of the log. Values of variables that hold secrets are
    /// printed as "***".
    void report();

private:
    Log* myLog = nullptr;
    NameSet myRegisteredPackages;
    UT_StringArray myPackageFolders;
    UT_StringArray myValues;
    boost::unordered_map<UT_StringHolder, VariableInfo> myVariables;
    boost::unordered_map<int32_t, UT_StringHolder> mySlotNames;
    NameSet myUnsupported;
    UT_StringArray myErrors;
    UT_StringArray myResolved;
};

/// Name tests (null counts as the empty name); names compare as exact texts.
bool isSystemPathVariable(const char* name);
bool isSearchPathVariable(const char* name);
bool isUnsupportedVariable(const char* name);

/// True when the variable's value must not be printed: names holding TOKEN, PASSWD, PASSWORD,
/// SECRET or CREDENTIAL (any case), and values that are URLs with a user part ("scheme://user@"
/// or "scheme://user:password@").
bool isSecretValue(const char* name, const char* value);
/// The value as it may be printed: "***" for a secret, the value otherwise.
const char* printableValue(const char* name, const char* value);

} // namespace UT_Package
