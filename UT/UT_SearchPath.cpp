#include "UT_SearchPath.h"

#include "UT_EnvControl.h"
#include "UT_FileStat.h"
#include "UT_OnceInitGuard.h"
#include "UT_PathUtil.h"
#include "UT_ProcessEnv.h"

#include <cctype>
#include <cstring>
#include <string>

namespace
{
UT_RecursiveSRWLock theMainPathLock;
std::atomic<UT_SearchPath*> theMainPath{nullptr};

bool utIsBlank(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

/// One piece of a list: trailing separators cut, then blanks trimmed.
std::string utCleanPiece(const char* begin, const char* end)
{
    while (end - begin > 1 && (end[-1] == '/' || end[-1] == '\\'))
        --end;
    while (begin < end && utIsBlank(*begin))
        ++begin;
    while (end > begin && utIsBlank(end[-1]))
        --end;
    return std::string(begin, end);
}

/// The first occurrence of c in text replaced by with (removed when with is null).
void utReplaceFirst(std::string& text, char c, const char* with)
{
    const size_t at = text.find(c);
    if (at != std::string::npos)
        text.replace(at, 1, with ? with : "");
}

void utToForwardSlashes(std::string& text)
{
    for (char& c : text)
        if (c == '\\')
            c = '/';
}
} // namespace

void UTsplitPathList(const char* text, UT_StringArray& out, const char* defaultText)
{
    if (!text)
        return;
    for (const char* piece = text; *piece;)
    {
        const char* end = std::strchr(piece, ';');
        if (!end)
            end = piece + std::strlen(piece);
        if (end != piece)
        {
            if (defaultText && end - piece == 1 && *piece == '&')
                UTsplitPathList(defaultText, out, nullptr);
            else
            {
                const std::string clean = utCleanPiece(piece, end);
                out.append(UT_StringHolder(clean.c_str(), static_cast<int64_t>(clean.size())));
            }
        }
        piece = *end ? end + 1 : end;
    }
}

UT_SearchPath* UT_SearchPath::get(int kind)
{
    if (kind != 0)
        return nullptr;
    UT_SearchPath* path;
    UT_OnceInitGuard<UT_SearchPath*> guard(theMainPathLock, theMainPath, path);
    if (guard.needsInit())
    {
        path = new UT_SearchPath;
        path->buildMainPath();
        guard.setPublish();
    }
    return path;
}

void UT_SearchPath::appendDefaultDirectories()
{
    if (const char* velm = UTgetEnv("VELM"))
        myEntries.append(UT_StringHolder(velm));
    if (const char* preferences = UT_EnvControl::getString(ENV_QUILLON_USER_PREF_DIR))
        myEntries.append(UT_StringHolder(preferences));
    if (const char* site = UTgetEnv("QSITE"))
        myEntries.append(UT_StringHolder((std::string(site) + "/quillon19.0").c_str()));
    if (const char* root = UT_EnvControl::getString(ENV_QROOT))
    {
        myEntries.append(UT_StringHolder((std::string(root) + "/quillon").c_str()));
        myEntries.append(UT_StringHolder((std::string(root) + "/bin").c_str()));
    }
}

void UT_SearchPath::buildMainPath()
{
    const char* value = UT_EnvControl::getString(ENV_QUILLON_PATH);
    if (!value)
        appendDefaultDirectories();
    else
    {
        UT_StringArray pieces;
        UTsplitPathList(value, pieces, nullptr);
        const char* velm = UTgetEnv("VELM");
        for (const UT_StringHolder& piece : pieces)
        {
            if (std::strcmp(piece.c_str(), "&") == 0)
            {
                appendDefaultDirectories();
                continue;
            }
            // The main path has no caret word: the first '^' goes; the first '=' is VELM.
            std::string entry = piece.c_str();
            utReplaceFirst(entry, '^', nullptr);
            utReplaceFirst(entry, '=', velm);
            myEntries.append(UT_StringHolder(entry.c_str(), static_cast<int64_t>(entry.size())));
        }
    }
    for (UT_StringHolder& entry : myEntries)
    {
        // The folder test sees the entry before its separators are turned.
        const bool folder = UTisDirectory(entry.c_str());
        std::string text = entry.c_str();
        utToForwardSlashes(text);
        entry = UT_StringHolder(text.c_str(), static_cast<int64_t>(text.size()));
        if (folder)
            myDirectories.append(entry);
    }
}

bool UT_SearchPath::findFile(const char* name, UT_MutableString& out) const
{
    if (name && name == out.buffer())
        return UTisExplicitPath(name) && UTisRegularFile(name);
    const std::string wanted = name ? name : "";
    if (UTisExplicitPath(wanted.c_str()))
    {
        if (!UTisRegularFile(wanted.c_str()))
        {
            out.clear();
            return false;
        }
        out.assign(wanted.c_str());
        return true;
    }
    for (const UT_StringHolder& folder : myDirectories)
    {
        const std::string candidate = std::string(folder.c_str()) + "/" + wanted;
        if (UTisRegularFile(candidate.c_str()))
        {
            out.assign(candidate.c_str());
            return true;
        }
    }
    out.clear();
    return false;
}
