/*
 * Finds package files in folders, loads them and applies the variables they yield to the
 * environment. `UT_EnvControl::loadPackages` builds the folder list and hands it to the one
 * `Manager`, whose load methods reset the variables and run `loadPackageFolders`. That function
 * works in passes: it reads, registers and processes the packages of its folders, then calls
 * itself for the folders and files they name. The passes of a load share the variables, the
 * disabled list, the log and the set of processed folders. Variables are applied only when a load
 * has read at least one package file.
 */
#include "UT_PackageManager.h"

#include "UT_DirHandle.h"
#include "UT_EnvControl.h"
#include "UT_FileStat.h"
#include "UT_MutableString.h"
#include "UT_PackageExpand.h"
#include "UT_PathUtil.h"
#include "UT_ProcessEnv.h"
#include "UT_SearchPath.h"

#include <cstdio>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace UT_Package
{

namespace
{

const Package& ut_emptyPackage()
{
    static const Package empty;
    return empty;
}

/// The text of an expanded entry, normalised.
UT_StringHolder ut_expandedFolder(const UT_StringHolder& folder)
{
    UT_StringHolder text = expand(folder.c_str(), false);
    UTnormalizePathHolder(text);
    return text;
}

bool ut_isJsonName(const char* name)
{
    // Only the last extension counts, and case matters: a.json passes, a.json.bak and a.JSON do
    // not.
    const char* dot = std::strrchr(name, '.');
    return dot && !std::strcmp(dot, ".json");
}

/// Sorts stably by name, then stably by process order: ascending order, names within one.
void ut_sortPackages(PackageList& list)
{
    // The later sort decides, and its stability keeps the name order among equals: b/1, a/2, a/1
    // becomes a/2, a/1, b/1 by name and then a/1, b/1, a/2 by process order.
    std::vector<std::shared_ptr<Package>> sorted(list.begin(), list.end());
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return compareByName(a, b) < 0; });
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return compareByProcessOrder(a, b) < 0; });
    for (size_t i = 0; i < sorted.size(); ++i)
        list[static_cast<int64_t>(i)] = std::move(sorted[i]);
}

void ut_appendAll(PackageList& to, const PackageList& from)
{
    for (const auto& package : from)
        to.append(package);
}

} // namespace

Manager& Manager::instance()
{
    static Manager manager;
    return manager;
}

Manager::Manager()
{
    myVariables.setLog(&myLog);
}

bool Manager::loadFolders(const UT_StringArray& folders)
{
    if (UTgetEnv("QUILLON_PACKAGE_SKIP"))
        return false;
    // The log is not cleared here, unlike in loadFile: loadPackages puts its folder warnings into
    // it before this call.
    myVariables.reset();
    bool loaded = false;
    NameSet processed;
    loadPackageFolders(folders, myPackages, UT_StringArray(), myVariables, myDisabledPackages,
                       myLog, loaded, processed);
    myVariables.report();
    return loaded;
}

void Manager::loadFoldersAndApply(const UT_StringArray& folders)
{
    if (loadFolders(folders))
        UT_EnvControl::applyVariables(myVariables);
}

bool Manager::loadFile(const char* path)
{
    myVariables.reset();
    myLog.clear();
    UT_StringArray folders;
    UT_StringArray files;
    splitPackageFile(path, folders, files);
    bool loaded = false;
    NameSet processed;
    loadPackageFolders(folders, myPackages, files, myVariables, myDisabledPackages, myLog, loaded,
                       processed);
    myVariables.report();
    return loaded;
}

// A package that the load disabled also comes back as an empty one, since findPackage searches
// only the list that disabled packages have left. The reference points at an object held by that
// list, so do not keep it across a change of the list.
const Package& Manager::loadAndApplyFile(const char* path)
{
    if (!loadFile(path))
    {
        static const Package empty;
        return empty;
    }
    UT_EnvControl::applyVariables(myVariables);
    return findPackage(path);
}

const Package& Manager::findPackage(const char* path) const
{
    // Matched by the path itself: two paths with one hash are still two packages.
    const UT_StringHolder wanted = expandedPath(UT_StringHolder(path ? path : ""), false);
    for (const auto& package : myPackages)
        if (package->filePath == wanted)
            return *package;
    return ut_emptyPackage();
}

const NameSet& builtinPackageFolders()
{
    // Built on the first call and kept, so a later change of QROOT has no effect here. With
    // QROOT=/q the set holds /q/packages and /q/packages/osmerf.
    static const NameSet folders = []
    {
        const char* root = UTgetEnv("QROOT");
        const std::string base = std::string(root ? root : "") + "/packages";
        NameSet set;
        set.insert(UT_StringHolder(base.c_str()));
        set.insert(UT_StringHolder((base + "/osmerf").c_str()));
        return set;
    }();
    return folders;
}

UT_StringArray removeInvalidFolders(UT_StringArray& folders)
{
    UT_StringArray removed;
    // Runs from the back so that a removal does not shift entries still to be checked. The
    // returned texts are therefore in reverse order, and expanded, while the kept entries stay as
    // they were given.
    for (int64_t i = folders.size() - 1; i >= 0; --i)
    {
        const UT_StringHolder text = ut_expandedFolder(folders[i]);
        if (!UTisDirectory(text.c_str()))
        {
            folders.removeAt(i);
            removed.append(text);
        }
    }
    return removed;
}

void splitPackageFile(const char* path, UT_StringArray& folders, UT_StringArray& files)
{
    const UT_StringHolder expanded = expandedPath(UT_StringHolder(path ? path : ""), false);
    UT_MutableString whole(expanded.c_str(), true);
    UT_MutableString folder;
    UT_MutableString file;
    whole.splitDirectoryAndFile(folder, file);
    folders.append(UT_StringHolder(folder.c_str()));
    files.append(UT_StringHolder(file.c_str()));
}

int compareByName(const std::shared_ptr<Package>& a, const std::shared_ptr<Package>& b)
{
    const int order = std::strcmp(a->name.c_str(), b->name.c_str());
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

int compareByProcessOrder(const std::shared_ptr<Package>& a, const std::shared_ptr<Package>& b)
{
    return a->processOrder < b->processOrder ? -1 : a->processOrder > b->processOrder ? 1 : 0;
}

// The packages list may already hold packages of earlier loads: they are registered again, and
// processed again when enabled, but the folders they name are not followed again. An empty filter
// accepts every .json file. The loaded flag is only ever set to true, so the caller must clear it
// first; a file that is read sets it even when its package ends up disabled.
void loadPackageFolders(const UT_StringArray& folders, PackageList& packages,
                        const UT_StringArray& filter, Variables& variables,
                        PackageList& disabled, Log& log, bool& loaded, NameSet& processed)
{
    // 1. The packages of every folder, each folder's sorted by process order, then name.
    PackageList loadedNow;
    for (const UT_StringHolder& folder : folders)
    {
        const UT_StringHolder where = expandedPath(folder, true);
        if (!UTisDirectory(where.c_str()))
        {
            if (std::strcmp(where.c_str(), "."))
                log.warning("Package folder to process is invalid: {}", where);
            continue;
        }
        // This also ends the recursion: a package in /a that names /a as a package folder comes
        // back here and is skipped.
        if (processed.count(where))
        {
            log.warning("Folder was already processed {}", where);
            continue;
        }
        const bool builtin = builtinPackageFolders().count(where) > 0;
        UT_DirHandle* listing = UTopenDirectory(where.c_str());
        if (!listing)
            continue;
        PackageList local;
        while (UT_DirEntry* entry = UTreadDirectory(listing))
        {
            const char* fileName = entry->d_name;
            if (!ut_isJsonName(fileName))
                continue;
            if (filter.size() > 0 && filter.find(UT_StringHolder(fileName)) < 0)
                continue;
            auto package = std::make_shared<Package>(where, UT_StringHolder(fileName));
            UT_TextBuffer title;
            title.appendFormatted("Loading: {}", package->filePath);
            log.beginSection(title.c_str());
            local.append(package);
            package->parse();
            package->evaluate();
            // The package's log is copied as text at this moment, so the call has to come after
            // parse and evaluate.
            log.append(package->ownLog());
            // Marked only once a file has been taken from it, so a folder that gave no package may
            // be tried again in a later pass.
            processed.insert(where);
            if (builtin)
                package->locked = true;
            loaded = true;
        }
        UTcloseDirectory(listing);
        // Sorting stays within the folder: a package of order 9 in the first folder still comes
        // before one of order 1 in the second.
        ut_sortPackages(local);
        ut_appendAll(packages, local);
        ut_appendAll(loadedNow, local);
    }

    // 2. Registration of the whole pass.
    for (const auto& package : packages)
        package->registerPackage(variables);

    // 3. Load once: the first enabled load-once package of a name disables the others.
    for (const auto& keeper : packages)
    {
        // The enabled flag is read afresh, so a package disabled by an earlier keeper cannot
        // become a keeper itself; of two load-once packages with one name the first stays. An
        // ordinary package of that name is disabled even when it stands earlier in the list.
        if (!keeper->enabled || !keeper->loadOnce)
            continue;
        UT_TextBuffer title;
        title.appendFormatted("Processing load once: {}", keeper->filePath);
        log.beginSection(title.c_str());
        for (const auto& other : packages)
        {
            if (other == keeper || !other->enabled || other->name != keeper->name)
                continue;
            UT_TextBuffer message;
            message.appendFormatted("{} is already loaded, {} will be disabled.", other->name,
                                    other->filePath);
            log.add(Log::theWarningKey, message.c_str());
            other->enabled = false;
        }
    }

    // 4. Processing; packages that are not enabled move to the disabled list.
    const PackageList pass = packages;
    // Walks a copy, because the removals below would shift the list under the loop.
    for (const auto& package : pass)
    {
        if (package->enabled)
        {
            UT_TextBuffer title;
            title.appendFormatted("Processing: {}", package->filePath);
            log.beginSection(title.c_str());
            package->process(variables);
            continue;
        }
        for (int64_t i = 0; i < packages.size(); ++i)
            if (packages[i] == package)
            {
                packages.removeAt(i);
                break;
            }
        disabled.append(package);
    }

    // 5. The variables of the pass.
    if (packages.size() > 0)
        variables.resolve();

    // 6. The folders and files the packages of this pass name. Packages of earlier loads kept in
    // the list were followed when they were loaded.
    UT_StringArray referencedFolders;
    UT_StringArray referencedFiles;
    // Disabled packages have already left the list, so the paths they name are not followed.
    for (const auto& package : packages)
    {
        if (loadedNow.find(package) < 0)
            continue;
        for (const auto& setting : package->settings)
        {
            const bool isFolder = std::dynamic_pointer_cast<PackagePath>(setting) != nullptr;
            const bool isFile = std::dynamic_pointer_cast<PackageFile>(setting) != nullptr;
            if (!isFolder && !isFile)
                continue;
            for (const utils::Value& value : setting->collectValues())
            {
                UT_TextBuffer text;
                utils::Value::toText(value, text);
                (isFolder ? referencedFolders : referencedFiles)
                    .append(UT_StringHolder(text.c_str()));
            }
        }
    }

    // 7. and 8. Each in a later pass of its own.
    if (referencedFolders.size() > 0)
    {
        // A fresh list keeps the nested pass from registering and processing the packages of this
        // one a second time; its results join afterwards.
        PackageList more;
        loadPackageFolders(referencedFolders, more, UT_StringArray(), variables, disabled, log,
                           loaded, processed);
        ut_appendAll(packages, more);
    }
    // One pass for each file: its name becomes the filter for its folder, so the folder's other
    // packages are not loaded by it.
    for (const UT_StringHolder& file : referencedFiles)
    {
        UT_StringArray oneFolder;
        UT_StringArray oneFile;
        splitPackageFile(file.c_str(), oneFolder, oneFile);
        PackageList more;
        loadPackageFolders(oneFolder, more, oneFile, variables, disabled, log, loaded, processed);
        ut_appendAll(packages, more);
    }
}

} // namespace UT_Package

void UT_EnvControl::loadPackages()
{
    using namespace UT_Package;
    // Set first, since the lines below read the variable back to build the folder.
    UTsetEnv("QUILLON_USER_PREF_DIR", stringValues[ENV_QUILLON_USER_PREF_DIR]);

    UT_StringArray folders;
    {
        const char* pref = UTgetEnv("QUILLON_USER_PREF_DIR");
        folders.append(UT_StringHolder((std::string(pref ? pref : "") + "/packages").c_str()));
    }
    if (const char* site = UTgetEnv("QSITE"))
    {
        // With QSITE=/site this gives /site/quillon19.0/packages.
        UT_StringHolder folder;
        folder.setFormatted("{}/quillon{}/packages", site, "19.0");
        folders.append(folder);
    }
    // The returned list is dropped, so a missing preference or site folder goes unreported, while
    // invalid entries of QUILLON_PACKAGE_DIR are collected below for a warning.
    removeInvalidFolders(folders);

    UT_StringArray invalid;
    if (const char* dirs = UTgetEnv("QUILLON_PACKAGE_DIR"))
    {
        UT_StringArray entries;
        UTsplitPathList(dirs, entries, nullptr);
        for (int64_t i = entries.size() - 1; i >= 0; --i)
        {
            UT_StringHolder text = expand(entries[i].c_str(), false);
            UTnormalizePathHolder(text);
            if (!UTisDirectory(text.c_str()))
            {
                entries.removeAt(i);
                invalid.append(text);
            }
        }
        for (const UT_StringHolder& entry : entries)
            folders.append(entry);
    }
    {
        // Added without a check; if it is no directory, loadPackageFolders logs that. Being last,
        // it is read after the preference, site and listed folders.
        const char* root = UTgetEnv("QROOT");
        folders.append(UT_StringHolder((std::string(root ? root : "") + "/packages").c_str()));
    }

    Manager& manager = Manager::instance();
    Log& log = manager.log();
    log.setVerbose(UTgetEnv("QUILLON_PACKAGE_VERBOSE") != nullptr);
    for (const UT_StringHolder& text : invalid)
        log.warning("Package folder is invalid: '{}'", text);

    if (manager.loadFolders(folders))
        applyVariables(manager.variables());
    for (const auto& package : manager.packages())
        package->autoLoad = true;

    if (log.hasErrors() || log.verbose())
    {
        packageLog += log.text(true);
        printPackageLog();
    }
}

void UT_EnvControl::printPackageLog() const
{
    // The text goes in as an argument, so a '%' in a path or message is not read as a format
    // directive.
    if (packageLog.length() > 0)
        std::fprintf(stderr, "%s", packageLog.c_str());
}
