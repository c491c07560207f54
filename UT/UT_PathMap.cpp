/*
 * Rewrites a path that begins with a mapped source folder so that it points into the target
 * folder. Control runs from the free functions at the end through the one shared map: parsing or
 * adding fills the entry list, sorting puts longer sources ahead of their own leading parts, and a
 * lookup takes the first active entry that fits. Since lookups depend on that order, whoever
 * appends an entry has to sort before paths are mapped again. Adding or removing through the free
 * functions also writes the list back to the environment, while reloading only reads.
 */
#include "UT_PathMap.h"

#include "UT_EnvControl.h"
#include "UT_ErrorLog.h"
#include "UT_FileAccess.h"
#include "UT_FileStat.h"
#include "UT_MutableString.h"
#include "UT_Options.h"
#include "UT_PathUtil.h"
#include "UT_ProcessEnv.h"
#include "UT_SpinLock.h"
#include "UT_TextBuffer.h"

#include <atomic>
#include <cctype>
#include <cstring>
#include <string>
#include <strings.h>

namespace
{
std::atomic<UT_PathMap*> theMap{nullptr};
// Constant initialisation makes the lock usable even from constructors of other static objects.
constinit UT_SpinLock theMapCreationLock;

bool ut_isExistingFolder(const char* path)
{
    UT_FileStat status;
    return UTstatPath(path, &status) == 0 && status.kind == UT_FileStat::KIND_DIRECTORY;
}

/// Compares two texts as unsigned bytes after folding ASCII letters to lower case; a text that
/// leads the other compares less.
int ut_compareFolded(const UT_StringHolder& a, const UT_StringHolder& b)
{
    // std::tolower is undefined for negative values other than EOF, so bytes above 127 must be
    // read as unsigned.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(a.c_str());
    const unsigned char* q = reinterpret_cast<const unsigned char*>(b.c_str());
    const int64_t n = std::min(a.length(), b.length());
    for (int64_t i = 0; i < n; ++i)
    {
        const int x = std::tolower(p[i]);
        const int y = std::tolower(q[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.length() < b.length() ? -1 : (a.length() > b.length() ? 1 : 0);
}

// Gives 0 only for equal length and equal bytes, which is what addEntry relies on to recognise an
// existing source.
int ut_compareBytes(const UT_StringHolder& a, const UT_StringHolder& b)
{
    const int64_t n = std::min(a.length(), b.length());
    const int c = std::memcmp(a.c_str(), b.c_str(), static_cast<size_t>(n));
    if (c != 0)
        return c < 0 ? -1 : 1;
    return a.length() < b.length() ? -1 : (a.length() > b.length() ? 1 : 0);
}

} // namespace

bool UT_PathMapEntry::match(UT_StringHolder& out, const char* path) const
{
    if (!active || !path)
        return false;
    const size_t n = static_cast<size_t>(source.length());
    // This test keeps memcmp and the read of path[n] inside the path's text.
    if (std::strlen(path) < n)
        return false;
    const int equal = caseSensitive ? std::memcmp(path, source.c_str(), n)
                                    : strncasecmp(path, source.c_str(), n);
    // The source must end at a component boundary: for "/mnt/proj" n is 9, so "/mnt/project/a" has
    // 'e' at path[9] and is refused, while "/mnt/proj/a" has '/' there and passes.
    if (equal != 0 || (path[n] != '\0' && path[n] != '/'))
        return false;
    out = UT_StringHolder((std::string(target.c_str(), static_cast<size_t>(target.length())) + (path + n)).c_str());
    return true;
}

UT_PathMap* UT_PathMap::instance()
{
    // The acquire pairs with the release store below, so a thread that sees the pointer also sees
    // the parsed entries.
    UT_PathMap* map = theMap.load(std::memory_order_acquire);
    if (map)
        return map;
    theMapCreationLock.lock();
    // Another thread may have created the map while this one waited for the lock, hence the second
    // look.
    map = theMap.load(std::memory_order_relaxed);
    if (!map)
    {
        map = new UT_PathMap;
        // Runs before the pointer is published and with the lock held, so nothing reached from
        // parse may call instance().
        map->parse(nullptr);
        theMap.store(map, std::memory_order_release);
    }
    theMapCreationLock.unlock();
    return map;
}

void UT_PathMap::parse(const char* text)
{
    myEntries.clear();
    // Only null falls back to the variable; an empty text leaves the map empty.
    if (!text)
        text = UT_EnvControl::getString(ENV_QUILLON_PATHMAP);
    if (!text || !*text)
        return;

    // The dump writes a backslash before each backslash and double quote, in sources as in
    // targets: the names are read with those escapes, the values always are.
    UT_Options options;
    if (!options.loadFromDictString(text, true))
    {
        UT_ErrorLog::printError("QUILLON_PATHMAP: Error parsing dictionary '%s'", text);
        return;
    }
    for (const auto& item : options)
    {
        UT_StringHolder target;
        if (!options.fetchString(item.name(), target))
        {
            UT_ErrorLog::printWarning("QUILLON_PATHMAP: Expected string value for key %s",
                                      item.name().c_str());
            continue;
        }
        // The dictionary carries just source and target, so mappings read here ignore case.
        addEntry(item.name().c_str(), target.c_str(), false);
    }
    sortEntries();
}

bool UT_PathMap::addEntry(const char* source, const char* target, bool caseSensitive)
{
    UT_StringHolder from(source ? source : "");
    UT_StringHolder to(target ? target : "");
    stripTrailingSlashes(from);
    stripTrailingSlashes(to);
    const bool targetIsFolder = ut_isExistingFolder(to.c_str());
    for (UT_PathMapEntry& entry : myEntries)
    {
        // Both sides are already stripped, so "/mnt/proj/" finds the entry of "/mnt/proj"; sources
        // that differ in case stay separate entries.
        if (ut_compareBytes(entry.source, from) != 0)
            continue;
        entry.target = to;
        // Only the target is tested afresh; sourceExists and caseSensitive keep the values from
        // when the entry was made.
        entry.active = !entry.sourceExists && targetIsFolder;
        return false;
    }
    UT_PathMapEntry entry;
    entry.source = from;
    entry.target = to;
    // Mode 0 asks for existence alone, so a plain file at the source also keeps the mapping
    // inactive.
    entry.sourceExists = UTaccess(from.c_str(), 0) == 0;
    entry.active = !entry.sourceExists && targetIsFolder;
    entry.caseSensitive = caseSensitive;
    myEntries.append(std::move(entry));
    // Inactive mappings are registered too; from then on UTmakeAbsolutePath leaves paths beginning
    // with this source unjoined.
    UTregisterPathRootPrefix(from.c_str());
    return true;
}

bool UT_PathMap::removeEntry(const char* source)
{
    const char* text = source ? source : "";
    for (int64_t i = 0; i < myEntries.size(); ++i)
    {
        // strcmp stops at the first null byte, so the length test rejects a source that has more
        // text behind one.
        if (std::strcmp(myEntries[i].source.c_str(), text) == 0 &&
            myEntries[i].source.length() == static_cast<int64_t>(std::strlen(text)))
        {
            myEntries.removeAt(i);
            return true;
        }
    }
    return false;
}

void UT_PathMap::sortEntries()
{
    // Descending order of the sources folded to one case: a source that leads another without
    // regard to case sorts after it, so the longer one is tried first whatever the case of
    // either (a byte-wise order would try "s:/proj" before "S:/proj/sub"). Equal folded sources
    // fall back to descending bytes, then descending targets.
    UT_RecursiveLockScope scope(myLock);
    myEntries.sort(
        [](const UT_PathMapEntry* a, const UT_PathMapEntry* b)
        {
            // Swapped arguments give descending order: "/mnt/proj/sub" comes before "/mnt/proj".
            if (const int c = ut_compareFolded(b->source, a->source))
                return c;
            if (const int c = ut_compareBytes(b->source, a->source))
                return c;
            return ut_compareBytes(b->target, a->target);
        });
}

bool UT_PathMap::map(UT_StringHolder& out, const char* path) const
{
    // Inactive entries never match, so a shorter active source can still apply behind a longer
    // inactive one.
    for (const UT_PathMapEntry& entry : myEntries)
        if (entry.match(out, path))
            return true;
    return false;
}

void UT_PathMap::dump(UT_TextBuffer& out, bool pretty) const
{
    out.clear();
    if (myEntries.isEmpty())
    {
        out.append("{}", 2);
        return;
    }
    out.append('{');
    if (pretty)
        out.append('\n');
    for (int64_t i = 0; i < myEntries.size(); ++i)
    {
        const UT_PathMapEntry& entry = myEntries[i];
        if (pretty)
            out.append("  ", 2);
        out.appendQuoted(entry.source.c_str(), true);
        out.append(':');
        out.appendQuoted(entry.target.c_str(), true);
        // The comma goes before the note, because the note fills the rest of the line.
        if (i + 1 < myEntries.size())
            out.append(',');
        if (pretty && !entry.active)
        {
            // When the source exists and the target is missing as well, only the source is
            // reported.
            const char* why = entry.sourceExists ? " # Not active. Source path exists."
                                                 : " # Not active. Target path not found.";
            out.append(why, static_cast<int64_t>(std::strlen(why)));
        }
        if (pretty)
            out.append('\n');
    }
    out.append('}');
}

void UT_PathMap::storeInEnvironment()
{
    if (myEntries.isEmpty())
        UTunsetEnv("QUILLON_PATHMAP");
    else
    {
        UT_TextBuffer text;
        // The compact form leaves out the notes and line breaks of the pretty one.
        dump(text, false);
        UTsetEnv("QUILLON_PATHMAP", text.c_str());
    }
    UT_EnvControl::updateVariable("QUILLON_PATHMAP", nullptr);
}

void UT_PathMap::stripTrailingSlashes(UT_StringHolder& text)
{
    int64_t n = text.length();
    if (n == 0 || text.c_str()[n - 1] != '/')
        return;
    while (n > 0 && text.c_str()[n - 1] == '/')
        --n;
    // "a//" becomes "a", while "//" runs down to n == 0 and becomes "/".
    text = n == 0 ? UT_StringHolder("/") : UT_StringHolder(text.c_str(), n);
}

bool UTmapPath(UT_StringHolder& out, const char* path)
{
    return UT_PathMap::instance()->map(out, path);
}

bool UTmapPathInPlace(UT_MutableString& path)
{
    // A separate holder takes the result, so the string being read stays unchanged until the
    // mapping has succeeded.
    UT_StringHolder mapped;
    if (!UT_PathMap::instance()->map(mapped, path.c_str()))
        return false;
    path.assign(mapped.c_str());
    return true;
}

void UTaddPathMapping(const char* source, const char* target, bool caseSensitive)
{
    UT_PathMap* map = UT_PathMap::instance();
    // A replaced target needs no sort, since sources are unique and alone decide the order.
    if (map->addEntry(source, target, caseSensitive))
        map->sortEntries();
    map->storeInEnvironment();
}

bool UTremovePathMapping(const char* source)
{
    UT_PathMap* map = UT_PathMap::instance();
    // Without a removal the variable is not rewritten.
    if (!map->removeEntry(source))
        return false;
    map->storeInEnvironment();
    return true;
}

void UTreloadPathMap(const char* text)
{
    UT_PathMap::instance()->parse(text);
}

void UTdumpPathMap(UT_TextBuffer& out, bool pretty)
{
    UT_PathMap::instance()->dump(out, pretty);
}

void UTregisterPathRootPrefix(const char* source)
{
    // An empty source is never registered as a prefix.
    if (source && *source)
        UTaddPathPrefix(source);
}
