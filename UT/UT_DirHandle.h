/// Directory streams: POSIX-style folder listings by UTF-8 path.
///
///     if (UT_DirHandle* dir = UTopenDirectory(folder))
///     {
///         while (UT_DirEntry* entry = UTreadDirectory(dir))
///         {
///             if (strcmp(entry->d_name, "..") == 0)
///                 continue;
///             ...
///         }
///         UTcloseDirectory(dir);
///     }
///
/// A folder reached through a symbolic link is listed at the link's target. The first entry is
/// always ".."; "." is never returned; the order of the others is the file system's. Links
/// inside the folder are returned like any other entry (UTgetFileAttributes marks them).
///
/// A handle belongs to the caller from open to close and to one thread at a time. The entry
/// record and its name are reused by every read: an entry is valid until the next read or the
/// close.
#pragma once

#include "UT_FileStat.h"

/// The entry record of a read: the name of the current entry, in UTF-8.
struct UT_DirEntry
{
    const char* d_name;
};

/// An open directory stream (opaque).
struct UT_DirHandle;

/// Opens a listing of a folder ("" and null mean "/"). Null, with errno set, for a missing
/// path, a file, or a folder that cannot be read.
UT_DirHandle* UTopenDirectory(const char* path);

/// The next entry, or null at the end of the folder, on a failure, and for a null handle.
UT_DirEntry* UTreadDirectory(UT_DirHandle* handle);

/// Ends the listing and frees the handle; null is ignored.
void UTcloseDirectory(UT_DirHandle* handle);

/// The status of the current entry, as the listing sees it: a link is described itself, but
/// counts as a folder when it leads to one. path is the entry's full path and serves only its
/// name. accessTime, size and modificationTime come from the entry, changeTime is its creation
/// time (the status change time where the file system keeps none); the permission bits are left
/// as they are. Kind: 2 for a folder, or when path without a drive prefix is empty, "/" or a
/// backslash; then, by the text from path's last '.' in any case, 1 for ".exe", ".cmd", ".bat" or
/// ".com" (also over 2) and 3 for ".lnk"; else 0. Returns 0; -1 with errno ENOENT for a null
/// handle or when no entry is current, -1 with errno when the entry is gone; 2 for a null record.
int UTstatDirectoryEntry(UT_DirHandle* handle, const char* path, UT_FileStat* stat);
