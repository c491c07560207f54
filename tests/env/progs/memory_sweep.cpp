// Child program for configuration reads short of memory, each with every allocation failing in
// turn:
//   memory_sweep package FOLDER       a package file, read from memory and from disk
//   memory_sweep environment FOLDER   an environment file, and one variable set
// The files are written into FOLDER, which the caller owns.
// Prints what went wrong (nothing when all is well) and exits 0 when nothing did, 77 where
// allocations cannot be made to fail.
#include "../../support/FailingAllocation.h"

#include <UT/UT_EnvControl.h>
#include <UT/UT_JSONNode.h>
#include <UT/UT_Package.h>
#include <UT/UT_ProcessEnv.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
const char* const thePackage = R"({
    "env": [
        {"QTEST_OOM_ONE": "text"},
        {"QTEST_OOM_LIST": ["/x", "/y"]},
        {"var": "PATH", "method": "append", "value": ["/a", "/b"]},
        {"var": "QTEST_OOM_V", "value": "$QTEST_OOM_ONE/v"}
    ],
    "path": "/p",
    "package_path": ["/more", "/most"],
    "version": "1.5",
    "load_package_once": true,
    "show": false,
    "custom": {"nested": [1, 2, {"deep": "x"}]}
})";

/// What the package holds after its parse: its settings with their entries' texts, sorted, and
/// its log.
std::string describe(const UT_Package::Package& package)
{
    std::string out =
        "version " + std::string(package.version.c_str() ? package.version.c_str() : "") + "\n";
    for (const auto& setting : package.settings)
        out += std::string("setting ") + setting->key().c_str() + "\n";
    std::vector<std::string> values;
    for (const auto& [name, texts] : package.environment())
    {
        std::string line = name.c_str();
        for (const UT_StringHolder& text : texts)
            line += std::string(" '") + (text.c_str() ? text.c_str() : "") + "'";
        values.push_back(line);
    }
    std::sort(values.begin(), values.end());
    for (const std::string& line : values)
        out += line + "\n";
    return out + package.ownLog().text(false).c_str();
}

const char* const theVariables[] = {"QTEST_OOM_A", "QTEST_OOM_B", "QTEST_OOM_C", "QTEST_OOM_D",
                                    "QTEST_OOM_SET"};

void unsetVariables()
{
    for (const char* name : theVariables)
        UTunsetEnv(name);
}

std::string variables()
{
    std::string out;
    for (const char* name : theVariables)
    {
        const char* value = UTgetEnv(name);
        out += std::string(name) + "=" + (value ? value : "<unset>") + "\n";
    }
    return out;
}

/// Reads the package from memory and from its file in folder.
void sweepPackage(failingAllocation::Sweep& sweep, const std::string& folder)
{
    std::ofstream(folder + "/tools.json") << thePackage;
    std::unique_ptr<UT_Package::Package> package;
    const auto fresh = [&]
    {
        package = std::make_unique<UT_Package::Package>(UT_StringHolder(folder.c_str()),
                                                        UT_StringHolder("tools.json"));
    };
    const auto result = [&] { return describe(*package); };
    // A package answers through its log: errors there are its false.
    sweep.run(
        "package from memory",
        [&]
        {
            package->parseText(thePackage,
                               static_cast<int64_t>(std::char_traits<char>::length(thePackage)));
            return !package->ownLog().hasErrors();
        },
        result, fresh);
    sweep.run(
        "package file",
        [&]
        {
            package->parse();
            return !package->ownLog().hasErrors();
        },
        result, fresh);
    package.reset();
}

/// Reads an environment file in folder, and sets one variable.
void sweepEnvironment(failingAllocation::Sweep& sweep, const std::string& folder)
{
    const std::string file = folder + "/test.env";
    // Later lines read the variables that earlier ones set.
    std::ofstream(file) << "QTEST_OOM_A = first\n"
                           "QTEST_OOM_B = \"$QTEST_OOM_A and more\"   # a comment\n"
                           "QTEST_OOM_C = x;&;y\n"
                           "QTEST_OOM_D = ${QTEST_OOM_B}/d\n";
    sweep.run(
        "environment file", [&] { return UT_EnvControl::parseEnvironmentFile(file.c_str(), true); },
        variables, unsetVariables);
    const std::string longValue(3000, 'v');
    sweep.run(
        "one variable", [&] { return UTsetEnv("QTEST_OOM_SET", longValue.c_str()); }, variables,
        unsetVariables);
    unsetVariables();
}
} // namespace

int main(int argc, char** argv)
{
    const std::string group = argc > 2 ? argv[1] : "";
    if (group != "package" && group != "environment")
    {
        std::printf("usage: memory_sweep package|environment FOLDER\n");
        return 2;
    }
    if (!failingAllocation::available())
        return failingAllocation::unavailable();
    failingAllocation::Sweep sweep;
    // A JSON node destroyed before it was made meets a container at a wild address, and ends
    // the process, on every run.
    failingAllocation::fillFreshBlocks(UT_JSONNode::KIND_ARRAY);
    if (group == "package")
        sweepPackage(sweep, argv[2]);
    else
        sweepEnvironment(sweep, argv[2]);
    return sweep.exitCode();
}
