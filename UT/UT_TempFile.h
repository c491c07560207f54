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
/// Temporary names come in two kinds. UTmakeTempFile and UTcreateTemporaryFile create the file
/// at once, so nobody can take the name in between. The name functions (UTgetTempFileName,
/// UTtempFilePath) only hand out a name in the private folder: whoever creates the file should
/// create it exclusively (O_EXCL), as a name handed out may be taken meanwhile.
///
///     UT_MutableString spill;
///     UTtempFilePath(spill, "scene.tar.gz");   // ".../quillon_temp/qroot4242-0.tmp.tar.gz"
///
/// The folder texts (the temporary folders, the desktop and the documents folder) are built
/// once, under one lock, and kept for the life of the process: changing QUILLON_TEMP_DIR, TMPDIR
/// or HOME afterwards changes nothing.
#pragma once

#include <cstdio>

class UT_MutableString;
class UT_StringHolder;
class UT_TextBuffer;

/// The effective temporary folder: UTF-8 with '/' separators and no trailing separator. With
/// QUILLON_TEMP_DIR set, its value in that form (the folder is not created here); otherwise
/// UTdefaultTempDirectory. Never null. Safe from any thread.
const char* UTtempDirectory();

/// The system-based default: the system's temporary folder in the form of
/// UTnormalizeFolderText followed by "/quillon_temp" when that private folder could be created
/// or was already the user's own; otherwise the system folder itself. Never null.
const char* UTdefaultTempDirectory();

/// The user's desktop folder: XDG_DESKTOP_DIR of the user's folder settings
/// ($XDG_CONFIG_HOME/user-dirs.dirs, else ~/.config/user-dirs.dirs), else $HOME/Desktop, in the
/// form of UTnormalizeFolderText; "" when that folder does not exist. Never null.
const char* UTgetDesktopDirectory();

/// The user's documents folder: XDG_DOCUMENTS_DIR of the same settings, else $HOME/Documents;
/// UTdefaultTempDirectory when that folder does not exist. Never null.
const char* UTgetDocumentsDirectory();

/// A new malloc copy of a folder text in the cached form: one trailing '/' or backslash cut
/// (only one), every backslash turned into '/'. Null counts as "". The caller frees the result.
char* UTnormalizeFolderText(const char* text);

/// Reserves a unique file in folder: creates it empty (exclusively, mode 0600) under the name
/// folder + "/" + prefix + six random characters + ".tmp" and stores that name in out. A null
/// prefix means "qroot". The empty file stays on the disk. False, with out unchanged and errno
/// set, when the file cannot be created.
bool UTmakeTempFile(UT_MutableString& out, const char* folder, const char* prefix);

/// A fresh temporary file name in the effective temporary folder; see UTgetTempFileNameIn.
/// When the name cannot be reserved or the reserved file cannot be removed again, out is
/// cleared and the result is false.
bool UTgetTempFileName(UT_MutableString& out, const char* prefix, bool useUniqueId);

/// A fresh temporary file name in folder. With useUniqueId the name is folder + "/" + prefix +
/// "-" + the text form of a new UT_UniqueId; nothing is created and the result is true.
/// Otherwise a file is reserved with UTmakeTempFile and removed again: the result is whether the
/// reservation and the removal succeeded, and out keeps the name in both cases (it is unchanged
/// when nothing was reserved). A null prefix means "qroot".
bool UTgetTempFileNameIn(UT_MutableString& out, const char* folder, const char* prefix,
                         bool useUniqueId);

/// A new anonymous temporary file in the effective temporary folder, open for reading and
/// writing in binary mode. It has no name on the disk and vanishes when closed. Null, with
/// errno set, when it cannot be created.
FILE* UTcreateTemporaryFile();

/// A temporary path that no other call of this process hands out: the effective temporary folder
/// (when it is not empty), "/", "qroot<process id>-<n>.tmp" where n counts the calls of the
/// process from 0, and the extension of forName: everything from the first '.' of its last
/// component ("data/scene.tar.gz" gives ".tar.gz"; a name without a '.', or null, adds nothing).
/// The file itself is not created. A text buffer is replaced unless it is locked for writing.
void UTtempFilePath(UT_TextBuffer& result, const char* forName);
void UTtempFilePath(UT_MutableString& result, const char* forName);
void UTtempFilePath(UT_StringHolder& result, const char* forName);

/// The same; with makeFolder the effective temporary folder is first created (private, with its
/// missing parents) when it does not exist, and the result is empty when that fails.
void UTtempFilePath(UT_TextBuffer& result, bool makeFolder, const char* forName);
void UTtempFilePath(UT_MutableString& result, bool makeFolder, const char* forName);
void UTtempFilePath(UT_StringHolder& result, bool makeFolder, const char* forName);

/// Creates the folder part of a file path (the text before its last '/') with its missing
/// parents. True when there is no folder part or it exists afterwards.
bool UTmakeParentDirectory(const char* path);
