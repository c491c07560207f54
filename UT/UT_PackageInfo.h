/// Package information: the loaded packages described as JSON, for tools and users.
///
///     std::string all = UT_Package::packageInfo({});                     // every package
///     std::string one = UT_Package::packageInfo({"/opt/pkgs/tools.json"});
///
/// Each package is a key (its name) holding "Version", "Show", "Locked", "Auto load", "File
/// path", "Attributes", "Environment variables", "Errors" and "Warnings". With no package
/// loaded the text is "{}". Values of variables that hold secrets are written as "***".
#pragma once

#include "UT_Package.h"

#include <string>
#include <vector>

class UT_JSONWriter;

namespace UT_Package
{

class Manager;

std::string packageInfo(const std::vector<std::string>& paths);
/// The same over a given manager.
std::string packageInfo(const std::vector<std::string>& paths, const Manager& manager);
/// One key and map of the package JSON.
void writePackageInfo(UT_JSONWriter& writer, const Package& package);
/// The texts of entry and its nested entries (those first), expanded, under their names.
void collectEntryValues(const Entry& entry, EnvironmentMap& map);

} // namespace UT_Package
