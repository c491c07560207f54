/*
 * Rewrites a path that starts with a known folder so that it starts with a variable reference
 * instead. One prefix test decides for every entry point whether a folder leads the path. The
 * general form runs it over parallel arrays of values and names, drops blocked names and keeps the
 * longest match; the JOB form passes it a single pair. The two VELM forms call the prefix test
 * directly, so the block list does not affect them.
 */
#include "UT_PathCondense.h"

#include "UT_EnvControl.h"
#include "UT_MutableString.h"
#include "UT_PatternMatch.h"
#include "UT_ProcessEnv.h"
#include "UT_TextBuffer.h"

#include <cstring>
#include <string>
#include <strings.h>

namespace
{
/// Whether the block list names the variable: ',' and ' ' separate its globs, matched with case,
/// and a '^' glob excludes again.
bool ut_isBlocked(const char* blockList, const char* name)
{
    if (!blockList || !*blockList || !name)
        return false;
    return UTmatchPatternList(UT_MutableString(name), blockList, true, ", ", nullptr, nullptr,
                              nullptr);
}
} // namespace

void UT_PathVariableSet::fill()
{
    UT_EnvControl::instance();
    // Shares its index with names and values; -1 sends an entry to the process environment under
    // its fixed name.
    const int32_t controlled[] = {ENV_QUILLON_USER_PREF_DIR, ENV_HOME, -1, -1, -1,
                                  ENV_QUILLON_TEMP_DIR, ENV_QROOT};
    const char* fixedNames[] = {nullptr, nullptr, "VELM", "JOB", "QSITE", nullptr, nullptr};
    for (int i = 0; i < theCount; ++i)
    {
        if (controlled[i] >= 0)
        {
            names[i] = UT_EnvControl::stringVariableName(controlled[i]);
            values[i] = UT_EnvControl::getString(controlled[i]);
        }
        else
        {
            names[i] = fixedNames[i];
            values[i] = UTgetEnv(fixedNames[i]);
        }
    }
}

int UTpathPrefixLength(const char* value, const char* path, int pathLength)
{
    if (!value || !*value || !path)
        return 0;
    const size_t n = std::strlen(value);
    // Rejecting longer values here keeps the comparison below from reading past the end of the
    // path.
    if (n > static_cast<size_t>(pathLength < 0 ? 0 : pathLength))
        return 0;
    // A match must end at a folder boundary: "/home/me" leads "/home/me/a" but not "/home/menu",
    // where path[8] is 'n'.
    if (n < static_cast<size_t>(pathLength) && path[n] != '/')
        return 0;
    const bool caseSensitive = UT_EnvControl::getInt(ENV_QUILLON_CASE_SENSITIVE_FS) != 0;
    const int equal = caseSensitive ? std::memcmp(path, value, n) : strncasecmp(path, value, n);
    return equal == 0 ? static_cast<int>(n) : 0;
}

bool UTcondensePath(UT_TextBuffer& out, const char* path, const char* const* values,
                    const char* const* names, int count)
{
    if (!path || !*path)
        return false;
    const int length = static_cast<int>(std::strlen(path));
    const char* blockList = UT_EnvControl::getString(ENV_QUILLON_CONDENSE_BLOCKLIST);
    int winner = -1;
    int winnerLength = 0;
    for (int i = 0; i < count; ++i)
    {
        if (ut_isBlocked(blockList, names[i]))
            continue;
        const int n = UTpathPrefixLength(values[i], path, length);
        // Strictly greater, so a length of 0 never wins and a tie keeps the earlier entry. For
        // "/home/me/shot/a.txt", HOME "/home/me" scores 8 and JOB "/home/me/shot" 13, which gives
        // "$JOB/a.txt".
        if (n > winnerLength)
        {
            winner = i;
            winnerLength = n;
        }
    }
    if (winner < 0)
    {
        // When path is out's own text, out already holds the result, and clearing it would destroy
        // the source of the copy.
        if (path != out.c_str())
        {
            out.clear();
            out.append(path, length);
        }
        return false;
    }
    // The rest is copied aside first: path may be out's own text.
    std::string result = "$";
    result += names[winner] ? names[winner] : "";
    result.append(path + winnerLength);
    out.clear();
    out.append(result.data(), static_cast<int64_t>(result.size()));
    return true;
}

bool UTcondenseDocumentPath(UT_MutableString& path)
{
    const int n = UTpathPrefixLength(UTgetEnv("VELM"), path.c_str(), static_cast<int>(path.length()));
    if (n == 0)
        return false;
    const std::string result = std::string("$VELM") + (path.c_str() + n);
    path.assign(result.c_str());
    return true;
}

bool UTcondenseDocumentPathInBuffer(UT_TextBuffer& text)
{
    const int n = UTpathPrefixLength(UTgetEnv("VELM"), text.c_str(), static_cast<int>(text.length()));
    if (n == 0)
        return false;
    // Only the n matched bytes go, so the text keeps its '/' after the inserted name.
    text.removeRange(0, n);
    text.insert(0, "$VELM", 5);
    return true;
}

bool UTcondenseJobPath(UT_MutableString& path)
{
    const char* values[] = {UTgetEnv("JOB")};
    const char* names[] = {"JOB"};
    UT_TextBuffer out;
    if (!UTcondensePath(out, path.c_str(), values, names, 1))
        return false;
    path.assign(out.c_str());
    return true;
}
