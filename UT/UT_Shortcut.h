/// Shortcut files (".lnk"): reading and writing the binary shell-link format.
///
/// A shortcut is a small binary file that names another file or folder. The search paths follow
/// shortcuts that stand in search folders, so a folder entry may be a shortcut to the real
/// folder. There is no shell-link service on this platform, so the library reads and writes
/// the file format itself: a header (with the target's file attributes, times and size) and the
/// link-information block that holds the target's path, in the system code page and in UTF-16.
/// A shortcut written here is read back exactly; one written elsewhere is read through the same
/// link-information block (a local path, or a network share and the path below it).
///
///     UT_ComScope* scope;
///     UT_ComScope::create(scope);
///     UTcreateShortcut(scope, "/home/me/tools.lnk", "/opt/tools");
///     UT_MutableString target;
///     bool isFolder;
///     if (UTresolveShortcut(scope, "/home/me/tools.lnk", target, false, &isFolder)) ...
///     UT_ComScope::destroy(scope);
///
/// The shortcut operations work only on a thread that has created a UT_ComScope (the shell's
/// rule, kept so that code written for it behaves the same). Nothing here keeps shared state.
#pragma once

#include <cstdint>

class UT_MutableString;
class UT_TextBuffer;

/// Marks a stretch of code that uses shortcuts on the calling thread. Creating the first scope of
/// a thread readies the thread (the readiness is per thread, not per scope, and stays after the
/// scope is destroyed).
class UT_ComScope
{
public:
    /// Allocates a scope into out and readies the calling thread unless it is ready already.
    static void create(UT_ComScope*& out);
    /// Frees the scope. The thread stays ready.
    static void destroy(UT_ComScope* scope);
    /// Whether the calling thread has been readied.
    static bool isThreadReady();

private:
    UT_ComScope() = default;
};

/// Writes a shortcut file at linkPath (replacing one that is there) that points at targetPath,
/// both UTF-8. The target's kind, times and size are recorded when it exists. False on a thread
/// without a scope, for an empty path and when the file cannot be written.
bool UTcreateShortcut(UT_ComScope* scope, const char* linkPath, const char* targetPath);

/// Reads the target of the shortcut file at linkPath into targetOut (UTF-8, every '\\' turned
/// into '/') and, when isDirectoryOut is given, whether the target is a folder. False, with
/// targetOut unchanged, on a thread without a scope, for an empty path, a file that cannot be
/// read, is not a well-formed shortcut or names no path. allowUI has no effect: nothing here
/// ever asks the user.
bool UTresolveShortcut(UT_ComScope* scope, const char* linkPath, UT_MutableString& targetOut,
                       bool allowUI, bool* isDirectoryOut = nullptr);

// --- The file format ---------------------------------------------------------------------------

/// What a shortcut records of its target.
struct UT_ShortcutTarget
{
    uint32_t attributes = 0;   ///< file attributes: 0x10 a folder, 0x20 a file, 0 unknown
    int64_t creationTime = 0;  ///< seconds since 1970, as are the next two
    int64_t accessTime = 0;
    int64_t writeTime = 0;
    uint64_t size = 0;         ///< in bytes; the file keeps the low 32 bits
};

/// Attribute bit of a folder.
inline constexpr uint32_t UT_SHORTCUT_ATTRIBUTE_DIRECTORY = 0x10;
/// Attribute bit that a plain file carries.
inline constexpr uint32_t UT_SHORTCUT_ATTRIBUTE_ARCHIVE = 0x20;

/// Appends the bytes of a shortcut to path (UTF-8, stored as it is) with what info says of the
/// target to out.
void UTencodeShortcut(const char* path, const UT_ShortcutTarget& info, UT_TextBuffer& out);

/// Decodes the size bytes of a shortcut file: its target path into pathOut (UTF-8, separators as
/// stored) and the target's attributes into attributesOut. False, with both unchanged, for bytes
/// that are not a complete, well-formed shortcut or that name no path.
bool UTdecodeShortcut(const void* bytes, int64_t size, UT_TextBuffer& pathOut,
                      uint32_t& attributesOut);
