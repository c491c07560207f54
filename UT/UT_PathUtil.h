/// Path classification and path rewriting.
///
/// The rules by which the library decides what kind of path a text is (explicit, rooted,
/// absolute, only a root) and the operations that rewrite paths: making them absolute or
/// relative, normalising them, and cutting trailing components. Paths are UTF-8 with '/' as
/// separator; backslashes are accepted on input.
///
/// Root prefixes are text rules and hold on every platform: a drive ("C:", any character
/// followed by ':'), a network path beginning with two separators, "op:", "file:" (or "file:C:")
/// and the registered prefixes (UTaddPathPrefix).
///
///     UTpathRootPrefixLength("file:C:/x")   // 7
///     UTisAbsolutePath("C:x")               // false: relative to drive C's current folder
///     UT_MutableString p("docs/a.txt");
///     UTmakeAbsolutePath(p, "C:/work");     // "C:/work/docs/a.txt"
///     UT_MutableString q("./x/../..");
///     UTnormalizePath(q);                   // "../"
///
/// Classifying takes no lock: the registered prefixes are published whole, so registering one
/// is safe beside threads that classify paths. The current directory is process-wide: a
/// relative path resolved by one thread sees another thread's change of directory.
#pragma once

#include "UT_StringArray.h"
#include "UT_StringHolder.h"

class UT_MutableString;
class UT_TextBuffer;

/// The registered root prefixes, in the order they were added, as they stand now (a copy).
/// Prefixes compare case-sensitively; an empty one is skipped.
UT_StringArray UTpathPrefixList();

/// Registers a root prefix unless the same text is registered already; true when it was added.
/// The path map registers every source it maps; a host program may register its own. Safe
/// while other threads classify paths: they see the prefix from some moment on.
bool UTaddPathPrefix(const char* prefix);

/// Takes a registered prefix off the list; false when it was not there. Safe while other
/// threads classify paths: a classification already under way may still count it.
bool UTremovePathPrefix(const char* prefix);

// --- Classification: null and empty text give false or 0 -------------------------------------

/// True for a path that begins with "//" or two backslashes, has ':' as its second character,
/// begins with '/', "./" or "../". The search paths take such a path as it is.
bool UTisExplicitPath(const char* path);

/// True for a path that begins with '/', "./" or "../".
bool UTisDotRelativePath(const char* path);

/// The length of the root prefix, by the first rule that applies: "op:" 3; "file:" 7 when the
/// seventh character is ':' (file:C:), else 5; a ':' second 2 (the first character is not
/// checked); a registered prefix its length; "//" or two backslashes 1; otherwise 0.
int UTpathRootPrefixLength(const char* path);

/// True when the character after the root prefix is '/', when the path is only a root prefix,
/// or when a backslash follows a drive or a network start ("C:\x", two backslashes then a
/// name). So C:/x, //host/x, op:/x, /x and C: are absolute; C:x, op:x, x and a single backslash
/// followed by x are not.
bool UTisAbsolutePath(const char* path);

/// True when nothing but a root prefix and separators is left: /, C:, C:/, C: followed by a
/// backslash, op:, op:/ and // are roots; //host is not.
bool UTisRootPath(const char* path);

// --- Rewriting --------------------------------------------------------------------------------

/// Makes a relative path absolute against base (or the current directory when base is null or
/// empty) and normalises the result as an absolute path. A path that begins with a registered
/// prefix, an empty path and an absolute path are not joined. Root prefixes that differ leave
/// the path as it is ("C:foo" against "D:/x"), except that "file:" takes a drive base
/// ("file:x.txt" against "C:/dir" gives "file:C:/dir/x.txt"). A bare drive result gets a '/'.
/// The path is also left as it is when the current directory cannot be read, and keeps the
/// joined text unnormalised when a ".." in it climbs above the root.
void UTmakeAbsolutePath(UT_MutableString& path, const char* base = nullptr);
void UTmakeAbsolutePath(UT_StringHolder& path, const char* base = nullptr);

/// Replaces an absolute path by its form relative to base (or to the current directory), with
/// the host rules of UT_MutableString::makeRelativePath: "." when equal, ".." for every step
/// up, root prefixes compared ignoring case. A relative path, and any path against a non-empty
/// base that is not absolute, is left as it is; so is a path whose ".." climbs above its root,
/// and any path when the current directory cannot be read.
void UTmakeRelativePath(UT_MutableString& path, const char* base = nullptr);
void UTmakeRelativePath(UT_StringHolder& path, const char* base = nullptr);

/// Cleans a path in place without resolving it against anything: backslashes become '/', the
/// head (up to the first '/' and the '/' run behind it) stays as it is, later '/' runs collapse,
/// "." components go and ".." removes the component before it. The first component is never
/// removed, and a ".." with nothing before it stays, a head of "./" becoming "../". The text is
/// made owned (null becomes "").
///
///     a/b/../c -> a/c       a/./b//c/ -> a/b/c     ./x/../.. -> ../      a/.. stays
///     ../../x stays         //host/share/../x -> //host/x
void UTnormalizePath(UT_MutableString& path);
void UTnormalizePathHolder(UT_StringHolder& path);

/// The current directory with '/' separators. With a buffer (size > 0) the text goes there and
/// the buffer is returned; size 0 or less gives null. Without one a new malloc block of 513
/// bytes is returned, which the caller frees. Null when the directory cannot be read (too long
/// for the buffer, removed).
char* UTgetCurrentDirectory(char* buffer, int size);

/// The short form of an existing path into out, as UTF-8. Linux keeps no separate short names,
/// so the short form of an existing path is the path itself. A path that does not exist (or
/// null or "") leaves out empty and gives false. path may be out's own text.
bool UTconvertToShortPath(UT_TextBuffer& out, const char* path);

/// Cuts the last count components of a text in place: count times, cut at the last '/' or
/// backslash after the first character, or empty the text when there is none. A trailing
/// separator ends a component: "a/b/" with count 1 gives "a/b". A count of 0 or less changes
/// nothing.
void UTstripPathComponents(char* path, int count);
