/// File status and the file-attribute tests the library asks all the time.
///
/// UT_FileStat is the library's view of one file's status; UTstatPath fills it from a UTF-8
/// path. The attribute functions answer with the attribute bits of the library's file model
/// (directory, hidden, read-only, link), which the file utilities, temporary folders, access
/// checks and search paths test:
///
///     UT_FileStat status;
///     if (UTstatPath("logs/", &status) == 0 && status.kind == UT_FileStat::KIND_DIRECTORY) ...
///     if (UTisDirectory(path)) ...           // also true for a link to a folder
///
/// The attributes describe the entry itself: a symbolic link is UT_FILE_ATTRIBUTE_REPARSE_POINT,
/// with UT_FILE_ATTRIBUTE_DIRECTORY when it leads to a folder, so a dangling link exists but is
/// no folder. Hidden means a name that begins with '.'. The status of UTstatPath follows links.
///
/// Results follow the runtime's conventions: 0 or -1 with errno set; no error manager.
#pragma once

#include <cstdint>

/// One file's status; all times in seconds since 1970, negative ones stored as 0.
struct UT_FileStat
{
    enum Kind : int32_t
    {
        KIND_REGULAR = 0,    ///< a regular file (or anything that is not one of the others)
        KIND_EXECUTABLE = 1, ///< a file its owner may execute
        KIND_DIRECTORY = 2,  ///< a folder
        KIND_SHORTCUT = 3    ///< a shortcut: a file whose name ends in ".lnk", in any case
    };

    int32_t kind = KIND_REGULAR;
    int64_t size = 0;             ///< in bytes
    int64_t accessTime = 0;       ///< last access
    int64_t changeTime = 0;       ///< status change (for directory entries: creation)
    int64_t modificationTime = 0; ///< last write
    int32_t permissions = 0777;   ///< the permission bits of the mode (mode & 0777)
};

/// Attribute bits of UTgetFileAttributes.
inline constexpr uint32_t UT_FILE_ATTRIBUTE_READONLY = 0x1; ///< no write permission bit set
inline constexpr uint32_t UT_FILE_ATTRIBUTE_HIDDEN = 0x2;   ///< the name begins with '.'
inline constexpr uint32_t UT_FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr uint32_t UT_FILE_ATTRIBUTE_NORMAL = 0x80; ///< alone: none of the others applies
inline constexpr uint32_t UT_FILE_ATTRIBUTE_REPARSE_POINT = 0x400; ///< a symbolic link
/// The answer for a path that does not exist (errno tells why).
inline constexpr uint32_t UT_INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

/// The status of a UTF-8 path, following links. Returns 2 and leaves the record untouched for a
/// null or empty path or a null record; otherwise 0 with the record filled, or -1 with errno.
/// A letter followed by ':' gets a '/' ("C:" names "C:/"); trailing '/' are removed, except
/// from a three-character path whose second character is ':' ("C:/" stays) and except the last
/// one of a path made only of '/' (the root). Kind: 2 for a folder; else 1 when the owner may
/// execute it; else 3 when the text from the last '.' is ".lnk" in any case; else 0.
int UTstatPath(const char* path, UT_FileStat* stat);

/// The status of an open descriptor: the fields of UTstatPath without the shortcut test (there
/// is no name). 0, or -1 with errno; 2 for a null record.
int UTstatFileNumber(int fd, UT_FileStat* stat);

/// The attribute bits of a path, or UT_INVALID_FILE_ATTRIBUTES with errno set when it does not
/// exist (null and "" do not). An existing path always has at least one bit.
uint32_t UTgetFileAttributes(const char* path);

/// Whether the path exists (a dangling link does). An empty or null path means "/".
bool UTfileExists(const char* path);

/// Whether the path is an existing folder or a link to one. An empty or null path means "/".
bool UTisDirectory(const char* path);

/// Whether the path is not empty, exists and is not a folder.
bool UTisRegularFile(const char* path);

/// Whether the entry name of a folder listing is hidden: false for a null or empty name, true
/// for a name that begins with '.', otherwise whether folder + "/" + name exists with the
/// hidden attribute. An empty or null folder gives "/" + name.
bool UTisHiddenEntry(const char* folder, const char* name);
