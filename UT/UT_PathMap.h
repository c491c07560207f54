/// The path map: folders of another machine read from folders of this one.
///
/// A process-wide list of mappings from a source folder prefix to a target folder. Lookups on
/// the search paths pass a single name through it first, so a name that begins with a mapped
/// source folder is read from the target folder instead. The map is read from QUILLON_PATHMAP,
/// a dictionary text of source and target paths, and every mapping added or removed here is
/// written back to that variable, so that the environment control and child processes see it:
///
///     QUILLON_PATHMAP="{'/mnt/proj':'/data/proj'}"
///     UT_StringHolder mapped;
///     if (UTmapPath(mapped, "/mnt/proj/shots/a.exr")) ...   // "/data/proj/shots/a.exr"
///
/// A mapping is used only while its source does not exist here and its target is an existing
/// folder, both tested when the mapping is made. Sources compare ignoring case unless a mapping
/// was added as case-sensitive, and a source matches only a whole leading folder.
///
/// The map is created once; mapping reads it without a lock, so parsing, adding and removing
/// (and clearing a search path, which re-reads the variable) must not run while another thread
/// maps a path.
#pragma once

#include "UT_Array.h"
#include "UT_RecursiveSRWLock.h"
#include "UT_StringHolder.h"

#include <cstdint>

class UT_MutableString;
class UT_TextBuffer;

/// One mapping.
struct UT_PathMapEntry
{
    UT_StringHolder source; ///< the folder prefix to replace, without trailing '/'
    UT_StringHolder target; ///< the folder put in its place, without trailing '/'
    uint8_t active = 0;        ///< used for mapping
    uint8_t caseSensitive = 0; ///< the source compares byte for byte
    uint8_t sourceExists = 0;  ///< the source existed when the entry was made

    /// When active and the path is the source or continues it with '/': out becomes the target
    /// followed by the rest of the path, and the result is true.
    bool match(UT_StringHolder& out, const char* path) const;
};

class UT_PathMap
{
public:
    /// The process-wide map, created on first use with the mappings of QUILLON_PATHMAP.
    static UT_PathMap* instance();

    /// Replaces every entry by the pairs of a dictionary text; null reads QUILLON_PATHMAP from
    /// the environment control. An unreadable text is reported as an error and leaves the map
    /// empty; a value that is not a string is reported as a warning and skipped.
    void parse(const char* text);

    /// Adds a mapping, or gives an existing source (same bytes) the new target and recomputes
    /// whether it is active. True when an entry was appended. Does not sort.
    bool addEntry(const char* source, const char* target, bool caseSensitive);

    /// Removes the entry whose source equals the text byte for byte; false when none does.
    bool removeEntry(const char* source);

    /// Orders the entries so that of two sources one of which leads the other without regard to
    /// case, the longer comes first.
    void sortEntries();

    /// The first entry that matches decides; false, with out untouched, when none does.
    bool map(UT_StringHolder& out, const char* path) const;

    /// Replaces out's text by the map as a dictionary text: "{}" when empty; otherwise each pair
    /// as "source":"target" (backslash before '"' and '\'), separated by ','. The pretty form puts
    /// each pair on its own indented line and notes why an entry is not active.
    void dump(UT_TextBuffer& out, bool pretty) const;

    /// Writes the compact dump into QUILLON_PATHMAP (or removes it when there are no entries)
    /// and lets the environment control read it again.
    void storeInEnvironment();

    /// Cuts every trailing '/' of a text that ends in one; a text left empty becomes "/".
    static void stripTrailingSlashes(UT_StringHolder& text);

    int64_t entryCount() const { return myEntries.size(); }
    const UT_PathMapEntry& entry(int64_t i) const { return myEntries[i]; }

    UT_PathMap(const UT_PathMap&) = delete;
    UT_PathMap& operator=(const UT_PathMap&) = delete;

private:
    UT_PathMap() = default;

    UT_RecursiveSRWLock myLock; ///< held while sorting
    UT_Array<UT_PathMapEntry> myEntries;
};

/// Maps a path through the process-wide map; out is set only when it was mapped.
bool UTmapPath(UT_StringHolder& out, const char* path);
/// Maps the string's text; on success the string takes the mapped text.
bool UTmapPathInPlace(UT_MutableString& path);
/// Adds or replaces a mapping, sorts, and stores the map in QUILLON_PATHMAP.
void UTaddPathMapping(const char* source, const char* target, bool caseSensitive);
/// Removes the mapping of exactly this source (the text is not normalised) and stores the map;
/// false when there was none.
bool UTremovePathMapping(const char* source);
/// Parses the text, or QUILLON_PATHMAP for null, into the process-wide map.
void UTreloadPathMap(const char* text);
/// The dump of the process-wide map.
void UTdumpPathMap(UT_TextBuffer& out, bool pretty);
/// Registers a mapped source as a root prefix, so path tests take it as rooted; an equal text
/// registered already is not added twice. Registration is never undone.
void UTregisterPathRootPrefix(const char* source);
