/// Keyed shared-memory segments that several processes open by the same 64-bit key.
///
/// The backend follows the familiar get/attach/detach/control model. A registry shared by the
/// processes of one user records every attachment (key, name, size, address, owning process),
/// so that a second process finds a segment by its key and entries of processes that have
/// ended are purged by the next process that uses the registry:
///
///     int64_t id = UTshmGet(42, 100, UT_IPC_CREAT | 0777);    // creates or opens key 42
///     void* block = UTshmAttach(id);                           // (void*)-1 on failure
///     ...
///     UTshmDetach(block);                                      // the last detach ends it
///
/// UT_SharedMem wraps one segment; the interrupt manager exchanges its status block with the
/// progress dialog through it.
///
/// Linux: segments are POSIX shared-memory objects. They are private to the user: the
/// registry is "/QuillonSHMData.<uid>" and a segment "/QuillonSHM<key>.<uid>", both created
/// exclusively with mode 0600, and an object that another user owns, or that others may read
/// or write, is never opened. The registry's table is checked on every use: entries that cannot
/// be right (a name that does not match the key, a negative size, no owner, no end within the
/// table) are dropped, so a damaged registry is repaired rather than trusted.
///
/// Registry layout (65535 bytes): 72-byte entries from offset 0, ending at the first entry whose
/// handle is 0, with room for 909 (one of them the end entry); the lock word at offset 65512.
/// Entry: name[32] "QuillonSHM%lld" of the key, int64 key, int64 handle of the owning process,
/// int32 size, 4 unused bytes, the owner's mapped address (0 until attached), int32 process id,
/// 4 unused bytes. The lock word holds the id of the process that holds it (0 when free), so
/// that a process that ended while holding it does not stop the others.
#pragma once

#include "UT_MutableString.h"

#include <cstdint>

/// Flags of UTshmGet; the permission bits (0777) are accepted and ignored.
inline constexpr int UT_IPC_CREAT = 0x200;
inline constexpr int UT_IPC_EXCL = 0x400;

/// Finds the first registry entry for the key and opens its segment, or, with UT_IPC_CREAT,
/// creates the segment (size bytes plus one) when the key has none. Returns the segment id (the
/// new entry's handle) or -1 with errno: EEXIST with both UT_IPC_CREAT and UT_IPC_EXCL for a
/// key that exists, ENOENT without UT_IPC_CREAT for one that does not, ENOSPC when the registry
/// is full, EACCES for an object this user does not own alone, EINVAL for a negative size.
int64_t UTshmGet(int64_t key, int size, int flags);

/// Maps the segment of an id this process got, stores the address in its entry and returns
/// it; (void*)-1 when the id is not this process's or the mapping fails.
void* UTshmAttach(int64_t id);

/// Unmaps the segment mapped at address by this process, closes its handle and removes its
/// entry; the segment itself ends with the last entry of its key. 0, or -1 (EINVAL) when no
/// entry of this process has that address.
int UTshmDetach(const void* address);

/// Removal and the other control commands are not supported: always -1 (EINVAL). A segment ends
/// when the last process holding it detaches.
int UTshmControl(int64_t id, int command);

/// projectId plus the low 32 bits of the file's creation time in seconds (its status-change
/// time where the file system keeps no creation time), in 32-bit unsigned arithmetic;
/// projectId itself when the file does not exist.
int64_t UTfileKey(const char* path, int projectId);

/// One shared-memory segment, found by a key given directly or derived from a file.
class UT_SharedMem
{
public:
    /// No path, project id 0, no key yet (the key 0 is used unless one is set).
    explicit UT_SharedMem(int size);
    /// The key given directly.
    UT_SharedMem(int64_t key, int size);
    /// The key derived from the file's identity and the project id, on first use.
    UT_SharedMem(const char* path, int size, int projectId);
    /// Detaches when attached; a creator (size > 0) also asks for removal.
    virtual ~UT_SharedMem();

    UT_SharedMem(const UT_SharedMem&) = delete;
    UT_SharedMem& operator=(const UT_SharedMem&) = delete;

    /// The mapped segment: the current address when attached; otherwise derives the key when
    /// needed, gets the segment (creating it when the size is above 0; with allowExisting
    /// false, a segment that exists already is an error) and attaches. Null on failure.
    virtual void* getMemory(bool allowExisting);

    /// Detaches; false with errno EINVAL when not attached.
    bool detach();
    /// Detaches, then asks the backend to remove the segment, which it never does: false.
    bool detachAndRemove();

    /// Each refused (false) while attached.
    bool setKey(int64_t key);
    bool setPath(const char* path, int projectId);
    bool setSize(int size);

    int64_t key() const { return myKey; }
    int size() const { return mySize; }
    int64_t segmentId() const { return mySegmentId; }
    void* address() const { return myAddress; }
    bool isAttached() const { return myAddress != nullptr; }

protected:
    UT_MutableString myPath; ///< file whose identity yields the key; empty when given directly
    int32_t myProjectId = 0;
    int32_t mySize = 0;       ///< > 0 creates when missing; <= 0 only attaches
    int64_t myKey = -1;       ///< -1: not derived yet
    int64_t mySegmentId = -1; ///< -1: none
    void* myAddress = nullptr;
};

/// For the library's own tests.
namespace UT_SharedMemTesting
{
/// Uses another registry object name (e.g. "/QuillonSHMTest.123"); only before the process's
/// first use of shared memory. The name actually used gets ".<uid>" appended.
void useRegistryName(const char* name);
/// The registry object name in use.
const char* registryName();
/// The POSIX object name of a key's segment.
void segmentName(int64_t key, char* out, int size);
/// The number of registry entries for the key (after the purge every use begins with); -1
/// when the registry cannot be opened.
int entryCount(int64_t key);
/// The number of live entries in the registry.
int totalEntries();
/// Checks and repairs a registry image of 65535 bytes in place, as every use does; returns the
/// number of entries dropped. Entries of processes that ended are not purged here.
int repairRegistry(unsigned char* image);
} // namespace UT_SharedMemTesting
