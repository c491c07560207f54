#include "UT_SearchPath.h"

#include "UT_EnvControl.h"
#include "UT_FileStat.h"
#include "UT_MutableString.h"
#include "UT_PathUtil.h"
#include "UT_ProcessEnv.h"
#include "UT_SpinLock.h"
#include "UT_TextBuffer.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
/// The built main path and the lock held while it is built.
std::atomic<UT_SearchPath*> theMainPath{nullptr};
constinit UT_SpinLock theMainPathLock;

/// The major and minor version in the site folder name "QSITE/quillon19.0".
constexpr const char* theSiteVersion = "19.0";

inline bool ut_isWhite(unsigned char c)
{
    return c == ' ' || (c >= 9 && c <= 13);
}

/// Appends one piece of a list: trailing separators cut (never the first character), then
/// white space trimmed at both ends.
void ut_appendPiece(UT_StringArray& out, const char* piece, size_t length)
{
    while (length > 1 && (piece[length - 1] == '/' || piece[length - 1] == '\\'))
        --length;
    while (length > 0 && ut_isWhite(static_cast<unsigned char>(*piece)))
    {
        ++piece;
        --length;
    }
    while (length > 0 && ut_isWhite(static_cast<unsigned char>(piece[length - 1])))
        --length;
    out.append(UT_StringHolder(piece, static_cast<int64_t>(length)));
}

/// Replaces the first occurrence of c in text by replacement (nothing for null).
void ut_replaceFirst(std::string& text, char c, const char* replacement)
{
    const size_t at = text.find(c);
    if (at != std::string::npos)
        text.replace(at, 1, replacement ? replacement : "");
}

std::string ut_withForwardSlashes(const char* text)
{
    std::string result = text;
    for (char& c : result)
        if (c == '\\')
            c = '/';
    return result;
}
} // namespace

void UTsplitPathList(const char* text, UT_StringArray& out, const char* defaultText)
{
    if (!text)
        return;
    for (const char* piece = text; *piece;)
    {
        const char* end = std::strchr(piece, ';');
        const size_t length = end ? static_cast<size_t>(end - piece) : std::strlen(piece);
        if (length > 0)
        {
            if (defaultText && length == 1 && *piece == '&')
                UTsplitPathList(defaultText, out, nullptr);
            else
                ut_appendPiece(out, piece, length);
        }
        if (!end)
            break;
        piece = end + 1;
    }
}

UT_SearchPath::UT_SearchPath(int32_t variableIndex) : myVariableIndex(variableIndex)
{
    build();
}

UT_SearchPath* UT_SearchPath::get(int kind)
{
    if (kind != 0)
        return nullptr;
    UT_SearchPath* path = theMainPath.load(std::memory_order_acquire);
    if (path)
        return path;
    theMainPathLock.lock();
    path = theMainPath.load(std::memory_order_relaxed);
    if (!path)
    {
        path = new UT_SearchPath(ENV_QUILLON_PATH);
        theMainPath.store(path, std::memory_order_release);
    }
    theMainPathLock.unlock();
    return path;
}

void UT_SearchPath::rebuildKind(int kind)
{
    if (kind != 0)
        return;
    theMainPathLock.lock();
    if (UT_SearchPath* path = theMainPath.load(std::memory_order_relaxed))
        path->rebuild();
    theMainPathLock.unlock();
}

void UT_SearchPath::clear()
{
    myDirectories.clear();
    myEntries.clear();
    myMaxEntryLength = 0;
}

void UT_SearchPath::rebuild()
{
    clear();
    build();
}

void UT_SearchPath::appendDefaultDirectories()
{
    if (const char* velm = UTgetEnv("VELM"))
        myEntries.append(UT_StringHolder(velm));
    if (const char* preferences = UT_EnvControl::getString(ENV_QUILLON_USER_PREF_DIR))
        myEntries.append(UT_StringHolder(preferences));
    if (const char* site = UTgetEnv("QSITE"))
        myEntries.append(UT_StringHolder((std::string(site) + "/quillon" + theSiteVersion).c_str()));
    if (const char* root = UT_EnvControl::getString(ENV_QROOT))
    {
        myEntries.append(UT_StringHolder((std::string(root) + "/quillon").c_str()));
        myEntries.append(UT_StringHolder((std::string(root) + "/bin").c_str()));
    }
}

void UT_SearchPath::appendExpandedPiece(const char* piece)
{
    std::string text = piece;
    ut_replaceFirst(text, '^', nullptr);
    ut_replaceFirst(text, '=', UTgetEnv("VELM"));
    UT_TextBuffer expanded;
    expanded.expandReferences(text.c_str(), nullptr, nullptr, true, true);
    myEntries.append(UT_StringHolder(expanded));
}

void UT_SearchPath::build()
{
    const int64_t first = myEntries.size();
    const char* value = UT_EnvControl::getString(myVariableIndex);
    if (!value)
        appendDefaultDirectories();
    else
    {
        UT_StringArray pieces;
        UTsplitPathList(value, pieces, nullptr);
        for (const UT_StringHolder& piece : pieces)
        {
            if (std::strcmp(piece.c_str(), "&") == 0)
                appendDefaultDirectories();
            else
                appendExpandedPiece(piece.c_str());
        }
    }

    // The folder test sees the entry before its backslashes are turned.
    for (int64_t i = first; i < myEntries.size(); ++i)
        if (UTisDirectory(myEntries[i].c_str()))
            myDirectories.append(myEntries[i]);

    myMaxEntryLength = 0;
    for (UT_StringHolder& entry : myEntries)
    {
        if (std::strchr(entry.c_str(), '\\'))
            entry = ut_withForwardSlashes(entry.c_str()).c_str();
        myMaxEntryLength = std::max(myMaxEntryLength, static_cast<int32_t>(entry.length()));
    }
    for (UT_StringHolder& folder : myDirectories)
        if (std::strchr(folder.c_str(), '\\'))
            folder = ut_withForwardSlashes(folder.c_str()).c_str();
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

bool UTresolveRelativePath(const char* path, UT_MutableString& out)
{
    const char* text = path ? path : "";
    if (UTisAbsolutePath(text))
    {
        out.assign(text);
        return true;
    }
    const char* slash = std::strrchr(text, '/');
    if (!slash)
    {
        char current[4096];
        if (!UTgetCurrentDirectory(current, sizeof(current)))
            return false;
        std::string result = current;
        if (result.empty() || result.back() != '/')
            result += '/';
        result += text;
        out.assign(result.c_str());
        return true;
    }

    // The folder is resolved as entering it would: it must be a folder that may be entered,
    // and realpath follows its links and "." and ".." parts as the system does. The current
    // folder of the process is never changed, so other threads' relative paths stay right.
    const std::string folder(text, static_cast<size_t>(slash - text));
    struct stat status;
    if (stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        faccessat(AT_FDCWD, folder.c_str(), X_OK, AT_EACCESS) != 0)
        return false;
    char* resolved = realpath(folder.c_str(), nullptr);
    if (!resolved)
        return false;
    std::string result = resolved;
    std::free(resolved);
    // The root resolves to "/", which the file part's own '/' follows.
    if (result == "/")
        result.clear();
    result += slash;
    out.assign(result.c_str());
    return true;
}
