/// UT_Package::Manager: finds configuration packages in folders and loads them.
///
///     UT_StringArray folders;
///     folders.append(UT_StringHolder("$QROOT/packages"));
///     if (UT_Package::Manager::instance().loadFolders(folders))
///         ...  // the manager's variables hold what the packages set
///     const UT_Package::Package& p = UT_Package::Manager::instance().findPackage(path);
///
/// A load reads every "*.json" file of each folder, sorts a folder's packages by process order
/// (then name), registers all packages of the pass, disables load-once duplicates, processes the
/// enabled ones, resolves the variables, then follows the folders and files the packages name
/// in a later pass of their own. Messages go to the manager's package log.
///
/// The manager has no lock: one thread at a time (the start-up load runs before any other).
#pragma once

#include "UT_Package.h"
#include "UT_PackageLog.h"
#include "UT_PackageVariables.h"

#include <memory>

namespace UT_Package
{

using PackageList = UT_Array<std::shared_ptr<Package>>;

class Manager
{
public:
    static Manager& instance();

    Manager();
    Manager(const Manager&) = delete;
    Manager& operator=(const Manager&) = delete;

    /// Loads the packages of the folders (unless QUILLON_PACKAGE_SKIP is set) and reports the
    /// variables; true when some package file was loaded.
    bool loadFolders(const UT_StringArray& folders);
    /// loadFolders, then the variables applied to the environment control.
    void loadFoldersAndApply(const UT_StringArray& folders);
    /// Loads one package file (variables and log start empty); true when it was loaded.
    bool loadFile(const char* path);
    /// loadFile, then the variables applied; the package loaded, or an empty package.
    const Package& loadAndApplyFile(const char* path);
    /// The first loaded package whose file path equals the expanded, normalised path; an empty
    /// package (not enabled, no path) when none has it.
    const Package& findPackage(const char* path) const;

    PackageList& packages() noexcept { return myPackages; }
    const PackageList& packages() const noexcept { return myPackages; }
    PackageList& disabledPackages() noexcept { return myDisabledPackages; }
    Variables& variables() noexcept { return myVariables; }
    Log& log() noexcept { return myLog; }

private:
    PackageList myPackages;
    PackageList myDisabledPackages;
    Variables myVariables;
    Log myLog;
};

/// The folders whose packages are locked: "$QROOT/packages" and "$QROOT/packages/osmerf".
const NameSet& builtinPackageFolders();

/// The loader: the packages of folders (only the files of filter, when it is not empty) into
/// packages, then those of the folders and files they name.
void loadPackageFolders(const UT_StringArray& folders, PackageList& packages,
                        const UT_StringArray& filter, Variables& variables,
                        PackageList& disabled, Log& log, bool& loaded, NameSet& processed);

/// Removes the entries that are not folders once expanded and normalised; answers their
/// expanded texts, the last entry first.
UT_StringArray removeInvalidFolders(UT_StringArray& folders);

/// Appends the folder part of the expanded, normalised path to folders and its file part to
/// files.
void splitPackageFile(const char* path, UT_StringArray& folders, UT_StringArray& files);

int compareByName(const std::shared_ptr<Package>& a, const std::shared_ptr<Package>& b);
int compareByProcessOrder(const std::shared_ptr<Package>& a, const std::shared_ptr<Package>& b);

} // namespace UT_Package
