/// Search paths: the ordered folders in which the system looks for files of one kind.
///
/// There are 56 kinds, each tied to an environment variable and a default text. Kind 0 is the
/// main path (QUILLON_PATH); the others derive from it, or from each other, through '@', which
/// stands for every entry of the kind's base:
///
///     QUILLON_PATH="~/quillon;&"                 // "&": the main path's default list
///     QUILLON_SCRIPT_PATH="/mine;&"              // "&": the kind's default, here "@/scripts"
///     UT_MutableString found;
///     if (UT_SearchPath::get(0)->findFile("error/Common", found)) ...
///
/// The main path's default list is VELM, QUILLON_USER_PREF_DIR, QSITE/quillon19.0, QROOT/quillon
/// and QROOT/bin, each when set. Each piece of a variable (after "&" is replaced) passes, in
/// order: '@' (base entry + "/" + the rest for "@/...", each base entry for "@"), its first '^'
/// replaced by the kind's caret word, its first '=' by the VELM value, its references expanded
/// ($NAME, ${NAME}, a leading '~'). The result is an entry; a ".lnk" entry is replaced by the
/// shortcut's target; an entry that is an existing folder (the empty entry is "/") is one of the
/// directories that every lookup searches. Duplicates stay.
///
/// A kind is built once, on first use, under its own lock, and read without one afterwards. A
/// later change of its variable reaches it only through a rebuild; clearing, rebuilding and the
/// changing operations must not run while another thread reads the same path.
#pragma once

#include "UT_StringArray.h"
#include "UT_MutableString.h"

#include <cstdint>
#include <sys/types.h>
#include <unordered_set>

class UT_TextBuffer;

/// The folders a collection has listed, by device and inode, so that a folder reached twice
/// (through a link, or below two overlapping search folders) is listed once.
struct UT_VisitedFolderHash
{
    size_t operator()(const std::pair<dev_t, ino_t>& key) const noexcept
    {
        return std::hash<uint64_t>()(static_cast<uint64_t>(key.first) * 0x9e3779b97f4a7c15ull ^
                                     static_cast<uint64_t>(key.second));
    }
};
using UT_VisitedFolders = std::unordered_set<std::pair<dev_t, ino_t>, UT_VisitedFolderHash>;

class UT_SearchPath
{
public:
    /// The number of search-path kinds.
    static constexpr int theKindCount = 56;

    /// The kind's path (0 to 55), built on the first call: two threads asking at once build it
    /// once. Kept for the life of the process; never null.
    static UT_SearchPath* get(int kind);
    /// A copy of the kind's path that belongs to the caller.
    static UT_SearchPath* createCopy(int kind);

    /// A path of one's own: the settings are stored and the path built. For the variable
    /// QUILLON_DSO_PATH the caret word is the platform name, whatever is passed. A negative
    /// variableIndex takes the template as the text.
    UT_SearchPath(const char* defaultTemplate, int32_t variableIndex, const char* caretWord,
                  int32_t baseKind);

    /// Appends the entries that the settings give; expects empty lists.
    void build(const char* defaultTemplate, int32_t variableIndex, const char* caretWord,
               int32_t baseKind);
    /// build with the object's own value for a null text or a negative number; does not clear.
    void buildFrom(const char* defaultTemplate, int32_t variableIndex, const char* caretWord,
                   int32_t baseKind);
    /// Empties the three lists and reads the path map again from QUILLON_PATHMAP.
    void clear();
    /// clear, build with the object's own settings, then read the path map once more.
    void rebuild();
    /// Clears and builds a kind again under its lock, when it was built.
    static void rebuildKind(int kind);
    /// rebuildKind of every built kind, each base before the kinds built on it, then the path map
    /// is read again.
    static void rebuildAll();

    /// The lowest kind whose variable has exactly this name; theKindCount when none has.
    static int kindFromVariableName(const char* name);
    /// The name of the kind's variable; null when it has none.
    static const char* variableName(int kind);

    /// Normalises the folder and puts it first in the entries (and in the directories when it is
    /// an existing folder), with its condensed form, when asked, at the end of the condensed
    /// entries. False, changing nothing, when the directories hold it already.
    bool prependDirectory(const char* folder, bool withCondensed);
    /// Puts the folder first as it stands, with no test and no condensed form; its length.
    int prependDirectoryRaw(const char* folder);
    /// Normalises the folder and removes it from the directories, and its first equal text from
    /// the entries and the condensed entries; false when the directories do not hold it.
    bool removeDirectory(const char* folder);
    /// The folders of the user's own part of the path: each '@' piece of the default template
    /// against the user preference folder alone, or that folder itself when there is none.
    void userDirectories(UT_StringArray& out) const;

    /// Every entry the build produced, in order, existing or not.
    const UT_StringArray& entries() const { return myEntries; }
    /// The entries that are existing folders, in order: the list that lookups search.
    const UT_StringArray& directories() const { return myDirectories; }
    /// The condensed form of each entry ("$NAME/rest" where a folder variable leads it).
    const UT_StringArray& condensedEntries() const { return myCondensedEntries; }
    /// The length in bytes of the longest entry.
    int32_t maxEntryLength() const { return myMaxEntryLength; }

    int32_t variableIndex() const { return myVariableIndex; }
    int32_t baseKind() const { return myBaseKind; }
    const char* defaultTemplate() const { return myDefaultTemplate.c_str(); }
    const char* caretWord() const { return myCaretWord.c_str(); }

    // --- Lookups: a null name is the empty name ----------------------------------------------

    /// The first regular file of the name. When name is out's own text, only whether it is an
    /// explicit path of an existing file is answered and out stays as it is. Otherwise the name
    /// goes through the path map; an explicit name ("/x", "./x", "../x", "C:...", "//...") is
    /// tested as it stands, any other in each directory in order as folder + "/" + name. out
    /// holds the hit, or is emptied on a miss.
    bool findFileToBuffer(const char* name, UT_TextBuffer& out) const;
    /// The same for a folder (asked about its own text: an explicit path of an existing folder).
    bool findDirectoryToBuffer(const char* name, UT_TextBuffer& out) const;
    /// findFileToBuffer into a string, which is null on a miss.
    bool findFile(const char* name, UT_MutableString& out) const;
    /// findDirectoryToBuffer into a string, which is null on a miss.
    bool findDirectory(const char* name, UT_MutableString& out) const;
    /// findFile, with the name as given (not mapped) in out on a miss.
    bool findFileOrName(UT_MutableString& out, const char* name) const;
    /// findFileToBuffer, with the name as given in out on a miss.
    bool findFileOrNameToBuffer(UT_TextBuffer& out, const char* name) const;
    /// findDirectory of the mapped name, with the mapped name in out on a miss.
    bool findDirectoryOrName(UT_MutableString& out, const char* name) const;
    /// Appends every directory's regular file of the (mapped) name, in order; how many.
    int findAllFiles(const char* name, UT_StringArray& out) const;
    /// Appends every directory's folder of the (mapped) name, in order; how many.
    int findAllDirectories(const char* name, UT_StringArray& out) const;
    /// The first folder + "/" + name that is a regular file, folders in the outer loop and names
    /// in the inner one; no mapping. out is left as it is on a miss.
    bool findFirstFile(UT_MutableString& out, const UT_StringArray& names) const;
    /// The same for a folder.
    bool findFirstDirectory(UT_MutableString& out, const UT_StringArray& names) const;
    /// Makes the path relative to the last directory of the kind that leads it (tried from the
    /// last to the first); false, with the path unchanged, when none does.
    static bool stripDirectoryPrefix(UT_MutableString& path, int kind);
    /// The same against the longest directory of the kind that leads the path.
    static bool stripLongestDirectoryPrefix(UT_MutableString& path, int kind);

    // --- File collection ------------------------------------------------------------------------

    /// Appends to out every entry whose extension (the text from its last '.', with the dot,
    /// compared ignoring case) is in the list, from each directory in order, as a full path or
    /// a bare name. With recurse, subfolders are listed too, breadth first, except hidden ones
    /// and those named "backup"; a collected entry is never entered. With avoidRevisits a folder
    /// reached twice (by device and inode) is listed once. Returns out's whole size.
    int collectFiles(const UT_Array<UT_StringHolder>& extensions, bool fullPaths,
                     UT_StringArray& out, bool recurse, bool avoidRevisits) const;
    int collectFilesWithExtension(const char* extension, bool fullPaths, UT_StringArray& out,
                                  bool recurse, bool avoidRevisits) const;
    /// As collectFiles below folder + "/" + subfolder of each directory; the extensions must be
    /// sorted ignoring case (UTsortExtensions).
    int collectFilesInSubfolder(const UT_Array<UT_StringHolder>& sortedExtensions,
                                const char* subfolder, bool fullPaths, UT_StringArray& out,
                                bool recurse, bool avoidRevisits) const;
    int collectFilesInSubfolderWithExtension(const char* extension, const char* subfolder,
                                             bool fullPaths, UT_StringArray& out, bool recurse,
                                             bool avoidRevisits) const;

    UT_SearchPath(const UT_SearchPath&) = delete;
    UT_SearchPath& operator=(const UT_SearchPath&) = delete;

private:
    UT_SearchPath() = default;

    /// Appends the default list of the main path to the entries.
    void appendDefaultDirectories();
    /// Appends the entries one piece gives: '@' against base, then appendExpanded.
    void appendPiece(const char* piece, const UT_StringArray* base, const char* caretWord,
                     const char* velm, UT_StringArray& out) const;
    template <typename Test>
    bool findToBuffer(const char* name, UT_TextBuffer& out, Test test) const;
    template <typename Test>
    int findAll(const char* name, UT_StringArray& out, Test test) const;
    template <typename Test>
    bool findFirst(UT_MutableString& out, const UT_StringArray& names, Test test) const;

    int32_t myVariableIndex = -1;
    UT_MutableString myDefaultTemplate;
    UT_MutableString myCaretWord;
    int32_t myBaseKind = 0;
    int32_t myMaxEntryLength = 0;
    UT_StringArray myDirectories;
    UT_StringArray myEntries;
    UT_StringArray myCondensedEntries;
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
/// followed) and the file part from the last '/' on is appended; false, with out unchanged, when
/// the folder cannot be entered. A bare name gets the current folder and '/' in front. The
/// current folder itself is never changed.
///
///     "sub/f.txt" -> "/work/sub/f.txt" (current folder /work)     "missing/f.txt" -> false
bool UTresolveRelativePath(const char* path, UT_MutableString& out);

/// The QUILLON_USER_PREF_DIR value held by the environment control (null when unset).
void UTgetUserPreferenceDirectory(UT_MutableString& out);

/// Sorts an extension list ignoring case, as the collection's halving search expects.
void UTsortExtensions(UT_Array<UT_StringHolder>& extensions);

/// Lists one folder tree into out (see UT_SearchPath::collectFiles); extensions sorted ignoring
/// case. visited may be null. Without it a folder is still not entered when it is one of its own
/// ancestors on the walk (a link cycle), so every walk ends.
void UTcollectFilesByExtension(const UT_SearchPath* path, const UT_Array<UT_StringHolder>& extensions,
                               const char* folder, bool fullPaths, bool recurse, UT_StringArray& out,
                               UT_VisitedFolders* visited);
