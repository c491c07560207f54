/// Search paths: the ordered folders in which the system looks for files of one kind.
///
/// The main path (kind 0) is built on first use from QUILLON_PATH, a ';'-separated list in
/// which a piece "&" stands for the default folders; without QUILLON_PATH it is the default
/// list alone: VELM, the user preference folder, QSITE's "quillon19.0", then QROOT's "quillon"
/// and "bin". Only the entries that are existing folders are searched:
///
///     UT_MutableString found;
///     if (UT_SearchPath::get(0)->findFile("kestrup.exe", found)) run(found.c_str());
///
/// This form builds the main path only, and takes the pieces as they stand: in a piece the first
/// '^' is dropped and the first '=' becomes VELM's value, but no path map, no reference
/// expansion and no shortcut files apply. A built path stays as it is for the life of the
/// process and is read without a lock.
#pragma once

#include "UT_MutableString.h"
#include "UT_StringArray.h"

#include <cstdint>

class UT_SearchPath
{
public:
    /// The kind's path, built on the first call; kind 0 (the main path) is the only kind of this
    /// form, and every other kind gives null.
    static UT_SearchPath* get(int kind);

    /// The first regular file of that name: an explicit path ("/x", "./x", "../x", "C:...") is
    /// tested as it is; any other name is tried in each folder in order. On a hit out holds the
    /// path; on a miss out is null. When name is out's own text, only whether it is an explicit
    /// path of an existing file is answered and out is left alone.
    bool findFile(const char* name, UT_MutableString& out) const;

    /// Every entry the build produced, existing or not, with '/' separators.
    const UT_StringArray& entries() const { return myEntries; }
    /// The entries that are existing folders, in order: the folders every lookup searches.
    const UT_StringArray& directories() const { return myDirectories; }

private:
    UT_SearchPath() = default;

    /// Fills the lists of the main path.
    void buildMainPath();
    /// Appends the default folders of the main path to the entries.
    void appendDefaultDirectories();

    UT_StringArray myEntries;
    UT_StringArray myDirectories;
};

/// Appends the pieces of a ';'-separated list to out. Empty pieces are dropped; a piece that
/// is exactly "&" is replaced by the pieces of defaultText (when given; one level deep);
/// otherwise trailing '/' and '\' are cut (never the first character) and white space is
/// trimmed at both ends.
void UTsplitPathList(const char* text, UT_StringArray& out, const char* defaultText);
