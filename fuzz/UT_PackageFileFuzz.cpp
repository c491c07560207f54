// Fuzzes reading a package file: the input is the file's JSON text. The package is parsed,
// evaluated, registered and processed into a variables record, whose references are then
// resolved into the process environment (restored afterwards) and reported.
//
// Checks: a syntax error leaves the package without settings but enabled; "env" comes first
// when present; every path-list slot that was assigned ends with its separator before
// resolving; no resolved name is circular; the report runs on whatever the file gave.
#include <UT/UT_Package.h>
#include <UT/UT_PackageVariables.h>
#include <UT/UT_ProcessEnv.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>

namespace
{

void check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    UT_Package::Package package(UT_StringHolder("/fuzz/pkgs"), UT_StringHolder("fuzz.json"));
    package.parseText(reinterpret_cast<const char*>(data), static_cast<int64_t>(size));
    if (package.ownLog().hasErrors() && package.settings.size() == 0)
        check(package.enabled);
    for (int64_t i = 1; i < package.settings.size(); ++i)
        check(std::strcmp(package.settings[i]->key().c_str(), "env") != 0);
    package.evaluate();

    UT_Package::Log log;
    UT_Package::Variables vars;
    vars.setLog(&log);
    package.registerPackage(vars);
    package.process(vars);

    std::map<std::string, std::optional<std::string>> saved;
    for (int64_t s = 0; s < vars.values().size(); ++s)
    {
        const UT_StringHolder name = vars.slotName(static_cast<int32_t>(s));
        if (name.length() == 0)
            continue;
        const UT_Package::VariableInfo* info = vars.find(name);
        check(info && info->slot == s);
        if (info->type != UT_Package::Plain)
        {
            const UT_StringHolder& text = vars.values()[s];
            check(text.length() > 0 &&
                  text.c_str()[text.length() - 1] == UT_Package::listSeparatorFor(info->type));
        }
        const char* value = UTgetEnv(name.c_str());
        saved.emplace(name.c_str(), value ? std::optional<std::string>(value) : std::nullopt);
    }

    vars.resolve();
    const std::string prefix = "Circular reference detected: ";
    for (const UT_StringHolder& error : vars.errors())
        for (const UT_StringHolder& name : vars.resolved())
        {
            // "Circular reference detected: K, V": K, circular, was not written.
            const std::string text = error.c_str();
            const std::string lead = prefix + name.c_str() + ", ";
            const bool plain = !std::strstr(name.c_str(), ", ") &&
                               text.find(", ", lead.size()) == std::string::npos;
            check(!plain || text.compare(0, lead.size(), lead) != 0);
        }
    vars.resolve(); // a later pass of the same load
    log.setVerbose(true);
    vars.report();

    for (const auto& [name, value] : saved)
    {
        if (value)
            UTsetEnv(name.c_str(), value->c_str());
        else
            UTunsetEnv(name.c_str());
    }
    return 0;
}
