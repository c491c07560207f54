/*
 * Turns a JSON package file into a list of settings, evaluates them and applies them to the shared
 * Variables. parse and parseText both end in parseTree, which fills the list and gathers messages
 * in the package's own log. evaluate comes next, since the enabled, show, loadOnce and
 * processOrder fields are adjusted from evaluated values. registerPackage then publishes the name,
 * and process checks required and recommended names against that registry, so the packages they
 * name have to be registered before process runs.
 */
#include "UT_Package.h"

#include "UT_JSONNode.h"
#include "UT_PackageVariables.h"
#include "UT_ProcessEnv.h"

#include <cstring>
#include <new>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace UT_Package
{

namespace
{

/// The file name of path without its extension: the extension is cut from the last '.' of
/// the last path part, then what follows the last '/' is kept.
UT_StringHolder ut_packageName(const char* path)
{
    // Cutting the extension first leaves the slash position valid: "/p/my.tools.json" has its last
    // slash at 2 and last dot at 11, becomes "/p/my.tools" and then "my.tools". In "/p.d/tools"
    // the dot lies before the slash, so nothing is cut and the name is "tools".
    std::string text(path ? path : "");
    const size_t slash = text.rfind('/');
    const size_t dot = text.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        text.erase(dot);
    if (slash != std::string::npos && slash < text.size())
        text.erase(0, slash + 1);
    return UT_StringHolder(text.c_str());
}

} // namespace

// Builds a package without a file. It starts disabled, and evaluate can only switch enabled off,
// so registerPackage and process do nothing for it.
Package::Package() : Setting(UT_StringHolder(), nullptr, nullptr)
{
    myLog = &myOwnLog;
    enabled = false;
}

Package::Package(const UT_StringHolder& folderText, const UT_StringHolder& fileName)
    : Setting(UT_StringHolder(), nullptr, nullptr)
{
    myLog = &myOwnLog;
    if (folderText.length() > 0 && fileName.length() > 0)
    {
        folder = folderText;
        filePath.setFormatted("{}/{}", folderText, fileName);
        name = ut_packageName(filePath.c_str());
        pathHash = filePath.length() > 0 ? filePath.hash() : 0;
    }
}

Package::~Package()
{
    myReader.setStream(nullptr);
    myStream.close();
}

void Package::parse()
{
    if (filePath.length() == 0)
        return;
    if (!myStream.open(filePath.c_str(), true))
    {
        // A file that does not open gives no settings and no message. One that the system
        // opens when asked directly had no stream for want of memory: that is no empty
        // package.
        const int fd = ::open(filePath.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        ::close(fd);
        throw std::bad_alloc();
    }
    myReader.setStream(&myStream);
    UT_JSONNode root;
    const bool ok = root.readFrom(myReader.parser(), nullptr, false);
    parseTree(ok, root, myReader.parser().errors());
    myReader.setStream(nullptr);
    myStream.close();
}

// Uses a reader of its own, leaving the member stream and reader untouched, and hands over the
// errors before that reader closes.
void Package::parseText(const char* data, int64_t length)
{
    UT_JSONReader reader(data, length);
    UT_JSONNode root;
    const bool ok = root.readFrom(reader.parser(), nullptr, false);
    parseTree(ok, root, reader.parser().errors());
    reader.close();
}

void Package::parseTree(bool readOk, const UT_JSONNode& root, const UT_StringArray& readerErrors)
{
    const UT_JSONNodeMap* map = root.kind() == UT_JSONNode::KIND_MAP ? root.asMap() : nullptr;
    // Well-formed JSON whose root is not a map, such as [1, 2], is reported like a failed read and
    // yields no settings.
    if (!readOk || !map)
    {
        UT_StringHolder message;
        message.setFormatted("Syntax error in {}", filePath);
        myOwnLog.add(Log::theErrorKey, message.c_str());
        myOwnLog.setHasErrors(true);
        for (int64_t i = 0; i < readerErrors.size(); ++i)
            if (readerErrors[i].length() > 0)
            {
                myOwnLog.add(Log::theErrorKey, readerErrors[i].c_str());
                myOwnLog.setHasErrors(true);
            }
        return;
    }

    static const UT_StringHolder envKey("env");
    // env is added ahead of this file's other keys, whatever its position, so evaluate and process
    // reach it before them; the loop below skips it.
    if (const UT_JSONNode* env = map->find(envKey))
        settingStep(std::make_shared<Environ>(envKey, env, myLog));

    // Each position's key comes from its node (keyAt), not from a search of the index, which
    // would walk all of it for every position.
    for (int64_t i = 0; i < map->size(); ++i)
    {
        const ut_JSONKeyAlias alias = map->keyAt(i);
        const UT_StringHolder& key = alias.holder();
        const UT_JSONNode* value = map->at(i);
        const char* text = key.c_str() ? key.c_str() : "";
        // version produces no setting: its text is stored directly, and a value of another kind,
        // such as the number 2, leaves it empty. Keys not named here become Attrib settings, among
        // them those that evaluate and process look up by name.
        if (!std::strcmp(text, "path"))
            settingStep(std::make_shared<Path>(key, value, myLog));
        else if (!std::strcmp(text, "package_path"))
            settingStep(std::make_shared<PackagePath>(key, value, myLog));
        else if (!std::strcmp(text, "package_file"))
            settingStep(std::make_shared<PackageFile>(key, value, myLog));
        else if (!std::strcmp(text, "env"))
            continue;
        else if (!std::strcmp(text, "version"))
            version = value->kind() == UT_JSONNode::KIND_STRING
                          ? UT_StringHolder(value->stringText())
                          : UT_StringHolder();
        else
            settingStep(std::make_shared<Attrib>(key, value, myLog));
    }
}

void Package::settingStep(std::shared_ptr<Setting> setting)
{
    // The scratch log is cleared first so that only messages from this parse are copied into the
    // package's log.
    setting->scratchLog().clear();
    setting->parse();
    myOwnLog.append(setting->scratchLog());
    setting->setJson(nullptr); // the tree lives only while the file parses
    settings.append(std::move(setting));
}

void Package::evaluate()
{
    // The variable belongs to the whole process, so packages have to be evaluated one after
    // another for each to see its own folder.
    UTsetEnv("QUILLON_PACKAGE_PATH", folder.c_str());
    for (int64_t i = 0; i < settings.size(); ++i)
        settings[i]->evaluate();
    UTunsetEnv("QUILLON_PACKAGE_PATH");

    // The flags are read in a second pass, once every setting has been evaluated. Only the first
    // value of the first entry counts, and one of an unexpected type changes nothing.
    for (int64_t i = 0; i < settings.size(); ++i)
    {
        const Setting& setting = *settings[i];
        if (setting.entries().size() == 0 || setting.entries()[0].values.size() == 0)
            continue;
        const utils::Value& value = setting.entries()[0].values[0];
        const char* key = setting.key().c_str() ? setting.key().c_str() : "";
        const bool* flag = value.get<bool>();
        if (!std::strcmp(key, "enable"))
        {
            if (flag && !*flag)
            {
                myOwnLog.warning("{} is marked as disabled.", name);
                enabled = false;
            }
        }
        else if (!std::strcmp(key, "load_package_once"))
        {
            if (flag && *flag)
                loadOnce = true;
        }
        else if (!std::strcmp(key, "show"))
        {
            if (flag && !*flag)
                show = false;
        }
        else if (!std::strcmp(key, "process_order"))
        {
            if (const int64_t* order = value.get<int64_t>())
                processOrder = *order;
        }
    }
}

void Package::registerPackage(Variables& variables)
{
    if (enabled)
        variables.registeredPackages().insert(name);
}

void Package::process(Variables& variables)
{
    if (!enabled)
        return;
    variables.packageFolders().append(folder);
    Log* managerLog = variables.log();

    for (int64_t i = 0; i < settings.size(); ++i)
    {
        const Setting& setting = *settings[i];
        const char* key = setting.key().c_str() ? setting.key().c_str() : "";
        const bool isRequired = !std::strcmp(key, "requires");
        if ((!isRequired && std::strcmp(key, "recommends")) || setting.entries().size() == 0)
            continue;
        bool failed = false;
        const UT_Array<utils::Value> names = setting.collectValues();
        // All names of one setting are checked before giving up: if a and b are required and
        // neither is registered, both are reported.
        for (int64_t n = 0; n < names.size(); ++n)
        {
            // A package name is a text; a number or bool from a condition names none.
            const std::string* wanted = names[n].get<std::string>();
            if (!wanted ||
                variables.registeredPackages().count(UT_StringHolder(wanted->c_str())))
                continue;
            UT_StringHolder message;
            if (isRequired)
            {
                message.setFormatted("Package {} is required by {} but is missing or disabled.",
                                     wanted->c_str(), name);
                if (managerLog)
                {
                    managerLog->add(Log::theErrorKey, message.c_str());
                    managerLog->setHasErrors(true);
                }
                failed = true;
            }
            else
            {
                message.setFormatted("The recommended package {} for {} is missing or disabled.",
                                     wanted->c_str(), name);
                myOwnLog.add(Log::theWarningKey, message.c_str());
                if (managerLog)
                    managerLog->add(Log::theWarningKey, message.c_str());
            }
        }
        // A missing requirement ends the call before any setting's own process runs, and later
        // settings are not checked; a missing recommendation only warns.
        if (isRequired && failed)
        {
            if (managerLog)
            {
                UT_StringHolder message;
                message.setFormatted("Package {} will be disabled.", name);
                managerLog->add(Log::theErrorKey, message.c_str());
                managerLog->setHasErrors(true);
            }
            return;
        }
    }

    // Reached only when no required name was missing.
    for (int64_t i = 0; i < settings.size(); ++i)
        settings[i]->process(variables);
}

} // namespace UT_Package
