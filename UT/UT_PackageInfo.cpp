#include "UT_PackageInfo.h"

#include "UT_JSONWriterTargets.h"
#include "UT_MutableString.h"
#include "UT_PackageExpand.h"
#include "UT_PackageManager.h"
#include "UT_ProcessEnv.h"

#include <functional>

namespace UT_Package
{

void collectEntryValues(const Entry& entry, EnvironmentMap& map)
{
    for (const Entry& child : entry.children)
        collectEntryValues(child, map);
    if (entry.name.length() == 0)
        return;
    UT_StringArray& texts = map[entry.name];
    for (const utils::Value& value : entry.values)
    {
        UT_TextBuffer text;
        utils::Value::toText(value, text);
        UT_MutableString expanded(text.c_str(), true);
        expandAndNormalize(expanded, false);
        texts.append(UT_StringHolder(expanded.c_str()));
    }
}

EnvironmentMap Package::environment() const
{
    EnvironmentMap map;
    for (const auto& setting : settings)
        for (const Entry& entry : setting->entries())
            collectEntryValues(entry, map);
    return map;
}

void writePackageInfo(UT_JSONWriter& writer, const Package& package)
{
    writer.writeKeyHolder(package.name);
    writer.openMap();
    if (package.version.length() > 0)
    {
        writer.writeKey("Version");
        writer.writeStringHolder(package.version);
    }
    writer.writeKey("Show");
    writer.writeBool(package.show);
    writer.writeKey("Locked");
    writer.writeBool(package.locked);
    writer.writeKey("Auto load");
    writer.writeBool(package.autoLoad);
    writer.writeKey("File path");
    writer.writeStringHolder(package.filePath);

    bool attributes = false;
    for (const auto& setting : package.settings)
    {
        if (!dynamic_cast<const Attrib*>(setting.get()))
            continue;
        if (!attributes)
        {
            writer.writeKey("Attributes");
            writer.openMap();
            attributes = true;
        }
        const UT_Array<utils::Value> values = setting->collectValues();
        if (values.size() == 0)
            continue;
        UT_TextBuffer text;
        utils::Value::toText(values[0], text);
        writer.writeKeyHolder(setting->key());
        writer.writeString(printableValue(setting->key().c_str(), text.c_str()));
    }
    if (attributes)
        writer.closeMap();

    writer.writeKey("Environment variables");
    writer.openMap();
    for (const auto& [name, texts] : package.environment())
    {
        const bool isPath = name == UT_StringHolder("path");
        writer.writeKey(isPath ? "QUILLON_PATH" : name.c_str());
        writer.openArray();
        for (const UT_StringHolder& text : texts)
            writer.writeString(printableValue(name.c_str(), text.c_str()));
        writer.closeArray();
    }
    writer.closeMap();

    const Log& log = package.ownLog();
    if (log.errors().size() > 0)
    {
        writer.writeKey("Errors");
        writer.writeStringArrayTexts(log.errors());
    }
    if (log.warnings().size() > 0)
    {
        writer.writeKey("Warnings");
        writer.writeStringArrayTexts(log.warnings());
    }
    writer.closeMap();
}

std::string packageInfo(const std::vector<std::string>& paths)
{
    return packageInfo(paths, Manager::instance());
}

std::string packageInfo(const std::vector<std::string>& paths, const Manager& manager)
{
    if (manager.packages().size() == 0)
        return "{}";
    UT_TextBuffer buffer;
    {
        ut_JSONWriterWorkBuffer writer(buffer);
        const std::function<void(UT_JSONWriter&, const Package&)> write = writePackageInfo;
        writer.openMap();
        if (paths.empty())
            for (const auto& package : manager.packages())
                write(writer, *package);
        else
            for (const std::string& path : paths)
                write(writer, manager.findPackage(path.c_str()));
        writer.closeMap();
    }
    return std::string(buffer.c_str(), buffer.length());
}

UT_StringHolder Variables::dump() const
{
    UT_TextBuffer out;
    out.appendFormatted("===Var info===\n");
    for (const auto& [name, info] : myVariables)
        out.appendFormatted("var={} value={} type={}\n", name,
                            printableValue(name.c_str(), myValues[info.slot].c_str()), info.type);
    out.appendFormatted("===Env Var values===\n");
    for (const auto& [name, info] : myVariables)
    {
        const char* value = UTgetEnv(name.c_str());
        out.appendFormatted("{} : {}\n", name, value ? printableValue(name.c_str(), value) : value);
    }
    return UT_StringHolder(std::move(out));
}

UT_StringHolder Variables::value(const char* name) const
{
    const VariableInfo* info = find(UT_StringHolder(name ? name : ""));
    return info ? myValues[info->slot] : UT_StringHolder();
}

UT_StringHolder Variables::environmentValue(const char* name) const
{
    if (!find(UT_StringHolder(name ? name : "")))
        return UT_StringHolder();
    const char* value = UTgetEnv(name);
    return value ? UT_StringHolder(value) : UT_StringHolder();
}

} // namespace UT_Package
