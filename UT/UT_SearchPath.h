/// Search paths: the ordered folders in which the system looks for files of one kind.
///
/// Kind 0 is the main path, built from QUILLON_PATH, or from the default list when that is unset
/// (VELM, QUILLON_USER_PREF_DIR, QSITE/quillon19.0, QROOT/quillon and QROOT/bin, each when
/// set). A piece "&" of QUILLON_PATH stands for the default list:
///
///     QUILLON_PATH="~/quillon;&"
///     const UT_SearchPath* path = UT_SearchPath::get(0);
///     for (const UT_StringHolder& folder : path->directories()) ...   // the existing folders
///
/// Each piece of the variable has its first '^' removed (the main path has no caret word), its
/// first '=' replaced by the VELM value and its references expanded ($NAME, ${NAME}, a leading
/// '~'); it is then an entry, and an entry that is an existing folder is one of the directories
/// that lookups search. Entries use '/' as separator.
///
/// So far only the main path is built; get answers null for every other kind. Lookups:
///
///     UT_MutableString found;
///     if (UT_SearchPath::get(0)->findFile("kestrup.exe", found)) run(found.c_str());
///
/// A built path is read without a lock. It changes only through clear and the rebuilds, which
/// must not run while another thread reads it.
#pragma once

#include "UT_StringArray.h"

#include <cstdint>

class UT_MutableString;

class UT_SearchPath
{
public:
    /// The number of search-path kinds.
    static constexpr int theKindCount = 56;

    /// The path of a kind, built on the first call (two threads asking at once build it once)
    /// and kept for the life of the process. Null for a kind that is not built here yet.
    static UT_SearchPath* get(int kind);

    /// Clears a kind that was built and builds it again from the current settings; a kind never
    /// built stays unbuilt.
    static void rebuildKind(int kind);

    /// Empties the entry and directory lists.
    void clear();
    /// clear, then build again from the current settings.
    void rebuild();

    /// Every entry the build produced, in order, existing or not (an entry may be empty).
    const UT_StringArray& entries() const { return myEntries; }
    /// The entries that are existing folders, in order: the list that lookups search.
    const UT_StringArray& directories() const { return myDirectories; }
    /// The length in bytes of the longest entry.
    int32_t maxEntryLength() const { return myMaxEntryLength; }

    /// The first regular file of that name (null taken as ""): an explicit path ("/x", "./x",
    /// "../x", "C:...", "//host/...") is tested as it stands; any other name is tried in each
    /// folder of directories in order, as folder + "/" + name. On a hit out holds the path; on a
    /// miss out is null. When name is out's own text, only whether it is an explicit path of an
    /// existing file is answered and out is left as it is.
    bool findFile(const char* name, UT_MutableString& out) const;

    UT_SearchPath(const UT_SearchPath&) = delete;
    UT_SearchPath& operator=(const UT_SearchPath&) = delete;

private:
    explicit UT_SearchPath(int32_t variableIndex);

    void build();
    /// Appends the default list of the main path to the entries.
    void appendDefaultDirectories();
    /// Appends a piece of a variable's value as an entry, after its '^', '=' and reference steps.
    void appendExpandedPiece(const char* piece);

    int32_t myVariableIndex;
    int32_t myMaxEntryLength = 0;
    UT_StringArray myDirectories;
    UT_StringArray myEntries;
};

/// Appends the pieces of a ';'-separated list to out. Empty pieces (leading, trailing or repeated
/// ';') give none. With a defaultText, a piece that is exactly "&" is replaced by the pieces of
/// defaultText (an "&" among those stays). Every other piece loses its trailing '/' and '\'
/// (never its first character: "/" stays "/"), then its leading and trailing white space; a
/// blank piece gives an empty entry. There is no quoting: every ';' separates.
///
///     ";;a;;b;" -> a, b      " a " -> a      "a/ " -> "a/"      "x;&" with default "p;q" -> x, p, q
void UTsplitPathList(const char* text, UT_StringArray& out, const char* defaultText);

/// The absolute form of a path, into out. An absolute path is copied. For a path with a folder
/// part, the folder is resolved as the system does when entering it (".", ".." and links are
/// followed) and the file part after the last '/' is appended; false, with out unchanged, when
/// the folder cannot be entered. A bare name gets the current folder and '/' in front. The
/// current folder itself is never changed.
///
///     "sub/f.txt" -> "/work/sub/f.txt" (current folder /work)     "missing/f.txt" -> false
bool UTresolveRelativePath(const char* path, UT_MutableString& out);
