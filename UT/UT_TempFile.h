/// Temporary folders and temporary files.
///
/// Where the library puts its temporary files and how it creates them. The effective temporary
/// folder is the value of QUILLON_TEMP_DIR when that is set, and otherwise a private sub-folder
/// "quillon_temp" of the system's temporary folder ($TMPDIR, else /tmp); it is exported to the
/// process environment as TEMP.
///
///     const char* folder = UTtempDirectory();   // "/tmp/quillon_temp"
///     FILE* scratch = UTcreateTemporaryFile();  // gone from the disk once closed
///
/// The system's temporary folder is shared by every user of the machine, so the private
/// sub-folder is created 0700 and used only when it is a real folder (not a link) owned by the
/// user; otherwise the system folder itself serves. Every temporary file is created exclusively
/// (a name that exists, a link included, is never opened) with mode 0600.
///
/// The folder texts are built once, under one lock, and kept for the life of the process:
/// changing QUILLON_TEMP_DIR or TMPDIR afterwards changes nothing.
#pragma once

#include <cstdio>

class UT_MutableString;

/// The effective temporary folder: UTF-8 with '/' separators and no trailing separator. With
/// QUILLON_TEMP_DIR set, its value in that form (the folder is not created here); otherwise
/// UTdefaultTempDirectory. Never null. Safe from any thread.
const char* UTtempDirectory();

/// The system-based default: the system's temporary folder in the form of
/// UTnormalizeFolderText followed by "/quillon_temp" when that private folder could be created
/// or was already the user's own; otherwise the system folder itself. Never null.
const char* UTdefaultTempDirectory();

/// A new malloc copy of a folder text in the cached form: one trailing '/' or backslash cut
/// (only one), every backslash turned into '/'. Null counts as "". The caller frees the result.
char* UTnormalizeFolderText(const char* text);

/// Reserves a unique file in folder: creates it empty (exclusively, mode 0600) under the name
/// folder + "/" + prefix + six random characters + ".tmp" and stores that name in out. A null
/// prefix means "qroot". The empty file stays on the disk. False, with out unchanged and errno
/// set, when the file cannot be created.
bool UTmakeTempFile(UT_MutableString& out, const char* folder, const char* prefix);

/// A new anonymous temporary file in the effective temporary folder, open for reading and
/// writing in binary mode. It has no name on the disk and vanishes when closed. Null, with
/// errno set, when it cannot be created.
FILE* UTcreateTemporaryFile();
