/// User, computer and folder queries: who is logged on, what the machine is called, where the
/// user's and the machine's data folders are, and the library's storage folder inside them.
///
///     UT_StringHolder user, computer;
///     UTgetUserName(user);              // "Ada Lovelace", or "ada" without a full name
///     UTgetComputerName(computer);      // "render07.studio.example"
///     UT_TextBuffer store;
///     UTgetStorageDirectory(store, 0, UT_StringHolder("cache"));
///                                       // "/home/ada/.local/share/Tamsel/storage/cache"
///
/// Answers are UTF-8; failures are reported by the results alone, nothing is printed.
#pragma once

#include <cstdint>

class UT_StringHolder;
class UT_TextBuffer;

/// A known-folder identifier: the GUID that names a folder of the user or of the machine.
struct UT_KnownFolderId
{
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];

    bool operator==(const UT_KnownFolderId&) const = default;
};

/// The machine's application data, shared by its users: /var/lib.
inline constexpr UT_KnownFolderId UT_FOLDERID_PROGRAM_DATA = {
    0x62AB5D82, 0xFDC1, 0x4DC3, {0xA9, 0xDD, 0x07, 0x0D, 0x1D, 0x49, 0x5D, 0x97}};
/// The user's application data: $XDG_DATA_HOME when it holds an absolute path, else
/// ~/.local/share (the home from $HOME, else from the user database).
inline constexpr UT_KnownFolderId UT_FOLDERID_ROAMING_APP_DATA = {
    0x3EB685DB, 0x65F9, 0x4CF6, {0xA0, 0x3A, 0xE3, 0xEF, 0x65, 0x72, 0x9F, 0x3D}};

/// The effective user's name from the user database: the full name (the first field of the
/// GECOS text) when there is one, else the login name; at most 1999 bytes each. out is emptied
/// first; false, with out empty, when the user has no entry (or both names are too long).
bool UTgetUserName(UT_StringHolder& out);

/// The machine's fully qualified name: the host name, made canonical by the resolver when it
/// knows the name (as "hostname -f" does), else the host name as it is. out is emptied first;
/// false, with out empty, when the host name cannot be read.
bool UTgetComputerName(UT_StringHolder& out);

/// The path of a known folder, without a trailing '/'. On success out is emptied (unless
/// locked) and receives the path. False, out unchanged, for an identifier this system does not
/// know, or when the folder does not exist.
bool UTgetKnownFolderPath(const UT_KnownFolderId& folder, UT_TextBuffer& out);

/// The library's storage folder: the machine's application data for scope 1, the user's for
/// any other scope, followed by "/Tamsel/storage/" and the name ("Default" when it is null or
/// empty). out starts empty and stays so when the data folder is not found. Nothing is
/// created.
void UTgetStorageDirectory(UT_TextBuffer& out, int32_t scope, const UT_StringHolder& name);
