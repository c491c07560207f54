#include "UT_EnvFile.h"

#include "UT_EnvControl.h"
#include "UT_FileUtil.h"
#include "UT_IStream.h"
#include "UT_MutableString.h"
#include "UT_NumberParse.h"
#include "UT_PackageExpand.h"
#include "UT_ProcessEnv.h"
#include "UT_SearchPath.h"
#include "UT_TextBuffer.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

namespace
{

std::atomic<bool> theMainFileRead{false};

std::mutex& ut_extraFilesLock()
{
    static std::mutex lock;
    return lock;
}

UT_StringArray& ut_extraFiles()
{
    static UT_StringArray files;
    return files;
}

/// A variable of the process environment read as a base-10 number (no number gives 0).
bool ut_numberIsSet(const char* name)
{
    const char* text = UTgetEnv(name);
    return text && UT_MutableString(text).parseInt32() != 0;
}

bool ut_allowOverride()
{
    return !ut_numberIsSet("QUILLON_NO_ENV_FILE_OVERRIDES");
}

constexpr const char* theTemplate =
    "#\n"
    "# Quillon Environment Settings\n"
    "#\n"
    "# The contents of this file are read into the environment\n"
    "# at startup.  They will override any existing entries in\n"
    "# the environment.\n"
    "#\n"
    "# The syntax is one entry per line as follows:\n"
    "#    VAR = VALUE\n"
    "#\n"
    "# Values may be quoted\n"
    "#    VAR = \"VALUE\"\n"
    "#\n"
    "# Values may be empty\n"
    "#    VAR = \n"
    "#\n"
    "\n"
    "# Example:\n"
    "#\n"
    "# QUILLON_NO_SPLASH = 1\n"
    "\n"
    "\n";

} // namespace

const char* UTenvFileTemplate()
{
    return theTemplate;
}

bool UTsetEnvFileValue(const char* name, const char* value,
                       std::unordered_set<std::string>& replaced)
{
    if (!value || !std::strchr(value, '&'))
        return UTsetEnv(name, value);
    std::string result;
    const char* start = value;
    for (const char* p = value;; ++p)
    {
        if (*p != ';' && *p != '\0')
            continue;
        if (p > start)
        {
            std::string entry(start, p - start);
            if (entry == "&" && replaced.insert(name).second)
                entry = UT_Package::expand(("${" + std::string(name) + "}").c_str(), true).c_str();
            if (!result.empty())
                result += ';';
            result += entry;
        }
        if (*p == '\0')
            break;
        start = p + 1;
    }
    return UTsetEnv(name, result.c_str());
}

bool UT_EnvControl::parseEnvironmentFile(const char* path, bool allowOverride)
{
    // Closed on every way out, std::bad_alloc included.
    const std::unique_ptr<FILE, int (*)(FILE*)> file(path ? UTfopen(path, "r") : nullptr, &std::fclose);
    if (!file)
        return false;
    std::unordered_set<std::string> replaced;
    UT_IStream in(file.get(), false);
    UT_TextBuffer line;
    UT_TextBuffer nameText;
    int64_t number = 0;
    while (const int64_t read = in.readLineSkippingComments(line, '#', true))
    {
        number += read;
        if (line.length() == 0)
            continue;
        const char* message = nullptr;
        const char* cursor = line.c_str();
        UT_MutableString name;
        UT_MutableString value;
        if (!nameText.takeToken(cursor, "="))
            message = "missing variable name while parsing line";
        else if (nameText.length() >= line.length())
            message = "missing '=' while parsing line";
        else
        {
            value.assign(cursor);
            value.collapseWhitespace(true);
            name.assign(nameText.c_str());
            name.collapseWhitespace(true);
            if (name.length() == 0)
                message = "missing variable name while parsing line";
            value.expandReferences();
            const char* text = value.c_str();
            const int64_t length = value.length();
            if (length > 0 && text[0] == '"')
            {
                if (text[length - 1] == '"') // a lone '"' both opens and closes
                    value.assign(length > 1 ? std::string(text + 1, length - 2).c_str() : "");
                else
                    message = "unbalanced quotes while parsing line";
            }
        }
        if (message)
        {
            std::fprintf(stderr, "%s:%d %s\n", path, static_cast<int>(number), message);
            std::fprintf(stderr, "%s: %s\n", path, line.c_str());
            continue;
        }
        if (!allowOverride && UTgetEnv(name.c_str()))
        {
            std::fprintf(stderr,
                         "Warning: variable %s cannot be overridden in quillon.env because "
                         "QUILLON_NO_ENV_FILE_OVERRIDES is set\n",
                         name.c_str());
            continue;
        }
        if (!UTsetEnvFileValue(name.c_str(), value.c_str(), replaced))
        {
            // Later lines would be read without the variable: the file is not read on.
            std::fprintf(stderr, "%s:%d cannot set variable %s: %s\n", path, static_cast<int>(number),
                         name.c_str(), std::strerror(errno));
            return false;
        }
    }
    return true;
}

void UT_EnvControl::loadMainEnvironmentFile()
{
    if (theMainFileRead.exchange(true))
        return;
    if (ut_numberIsSet("QUILLON_NO_ENV_FILE"))
        return;
    UT_MutableString folder;
    UTgetUserPreferenceDirectory(folder);
    if (folder.length() == 0)
        return; // no preference folder: no main file
    UT_TextBuffer path;
    path.appendFormatted("{}/quillon.env", folder.c_str());
    if (parseEnvironmentFile(path.c_str(), ut_allowOverride()))
        return;
    // Only where no file is: a file that failed to read (short of memory, say) stays the user's.
    if (FILE* out = UTfopen(path.c_str(), "wx"))
    {
        std::fputs(theTemplate, out);
        std::fclose(out);
    }
}

void UT_EnvControl::loadEnvironmentFiles()
{
    loadMainEnvironmentFile();
    const UT_StringArray files = extraEnvironmentFiles();
    const bool allowOverride = ut_allowOverride();
    for (const UT_StringHolder& file : files)
        parseEnvironmentFile(file.c_str(), allowOverride);
}

UT_StringArray UT_EnvControl::extraEnvironmentFiles()
{
    std::lock_guard<std::mutex> guard(ut_extraFilesLock());
    return ut_extraFiles();
}

void UT_EnvControl::setExtraEnvironmentFiles(const UT_StringArray& files)
{
    std::lock_guard<std::mutex> guard(ut_extraFilesLock());
    ut_extraFiles() = files;
}
