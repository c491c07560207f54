/// UT_SocketPollSet: waiting on several sockets at once, and the fixed-size select sets.
///
/// A poll set holds one entry per socket handle with the kinds of events asked for; a poll
/// waits until one of them is ready (or the time-out passes) and afterwards each entry's
/// events can be asked for by kind. Every wait of the sockets (a connect with a time-out,
/// waiting for input, an accept with a time-out) uses a short-lived set on the stack; the
/// performance monitor's listener keeps one with its listening socket and every connection.
///
///     UT_SocketPollSet set;
///     set.add(listener, UT_SocketPollSet::theReadKind);
///     set.add(connection, UT_SocketPollSet::theReadKind);
///     if (set.poll(100) > 0 && set.hasEvent(connection, UT_SocketPollSet::theReadKind))
///         ...   // data, or the peer hung up: the next read sees the end of the stream
///
/// Event kinds are bit values: 1 readable, 2 writable, 4 error, 8 hang-up. Errors and hang-ups
/// are always reported, so kinds 4 and 8 ask for nothing; a hang-up also reads as readable, so
/// that a reader waiting for data learns of the closed stream by reading it.
///
/// Sets of up to 96 sockets live entirely in the object: the wait paths never allocate.
///
/// The select sets are the older form: up to 64 handles in a plain array and a wait on up to
/// three of them (read, write, error), which leaves in each set the handles that are ready.
#pragma once

#include "UT_InlineArray.h"

#include <cstdint>
#include <initializer_list>

#include <poll.h>
#include <sys/time.h>

/// One entry's outcome of a poll: which kinds it reported, for which socket.
struct UT_SocketPollResult
{
    /// Bit 0 readable, bit 1 writable, bit 2 error, bit 3 hang-up. The upper four bits are
    /// left as they were by every operation that sets the kinds.
    uint8_t kinds = 0;
    /// The socket handle, -1 for none.
    int32_t handle = -1;

    bool isReadable() const { return kinds & 0x1; }
    bool isWritable() const { return kinds & 0x2; }
    bool hasError() const { return kinds & 0x4; }
    bool hasHangUp() const { return kinds & 0x8; }
};

class UT_SocketPollSet
{
public:
    /// The event kinds.
    static constexpr int32_t theReadKind = 1;
    static constexpr int32_t theWriteKind = 2;
    static constexpr int32_t theErrorKind = 4;
    static constexpr int32_t theHangUpKind = 8;

    /// Entries that fit in the object itself.
    static constexpr int64_t theInlineEntries = 96;

    /// An empty set in the inline storage. The mode and setting are kept and copied, nothing
    /// else: every caller passes 0 and 0.
    explicit UT_SocketPollSet(uint8_t mode = 0, int32_t setting = 0) noexcept
        : myMode(mode), mySetting(setting)
    {
    }

    UT_SocketPollSet(const UT_SocketPollSet& other);
    /// Copies mode, setting and every entry (requested and returned events).
    UT_SocketPollSet& operator=(const UT_SocketPollSet& other);

    /// Adds the requested events of kind to the socket's entry, appending the entry (with no
    /// requested events) when the socket is not in the set yet. Kinds 4 and 8, and any other
    /// value, add the socket without adding requested events. False for a negative handle.
    bool add(int32_t socket, int32_t kind);
    /// As add, with every kind of the list; false for a negative handle or an empty list.
    bool addMany(int32_t socket, std::initializer_list<int32_t> kinds);
    bool addMany(int32_t socket, const int32_t* kinds, int64_t count);

    /// Replaces the requested events of a socket already in the set by those of the kinds.
    /// False when the socket is not in the set or the list is empty.
    bool setKinds(int32_t socket, std::initializer_list<int32_t> kinds);
    bool setKinds(int32_t socket, const int32_t* kinds, int64_t count);

    /// Removes the socket's entry; later entries move up, in order. Nothing for a socket that
    /// is not in the set.
    void remove(int32_t socket);

    bool contains(int32_t socket) const { return find(socket) >= 0; }
    bool isEmpty() const { return myEntries.isEmpty(); }
    /// Drops every entry (heap storage, once taken, is kept).
    void clear() { myEntries.clear(); }

    /// Waits up to timeoutMs (negative: without limit) for an asked event on any entry.
    /// Returns the number of entries with events, 0 on time-out, negative on failure, and -1
    /// as soon as an entry names a handle that is not open. An empty set returns 0 at once.
    /// An entry that hung up is marked readable too. A signal during the wait does not end it.
    int32_t poll(int32_t timeoutMs);

    /// Whether the socket's entry reported an event of kind after the last poll. False for a
    /// socket not in the set and for a value that is not one of the four kinds.
    bool hasEvent(int32_t socket, int32_t kind) const;

    /// Sets result's handle and its four kind bits from the socket's returned events and
    /// returns true; for a socket not in the set the result reads error only and the answer
    /// is false.
    bool getResult(int32_t socket, UT_SocketPollResult& result) const;

    /// Polls as poll does. When that reports nothing (or fails, or an entry names a closed
    /// handle) returns false and leaves results untouched. Otherwise results is emptied and
    /// receives, in entry order, one result for each entry with events; returns whether
    /// anything was appended.
    bool pollResults(UT_Array<UT_SocketPollResult>& results, int32_t timeoutMs);

    /// The entries in order, each {handle, requested events, returned events} with this
    /// platform's poll bits.
    const UT_Array<pollfd>& entries() const { return myEntries; }

    uint8_t mode() const { return myMode; }
    int32_t setting() const { return mySetting; }

private:
    /// The index of the socket's entry, or -1.
    int64_t find(int32_t socket) const;
    /// The socket's entry, appended with no requested events when absent.
    pollfd& entryFor(int32_t socket);

    uint8_t myMode;
    int32_t mySetting;
    UT_InlineArray<pollfd, theInlineEntries> myEntries;
};

/// poll(2) that a signal does not cut short: after an interruption it waits only for what is left
/// of the time-out (negative: without limit), so that it ends neither later than its deadline nor
/// earlier. poll's own answer otherwise. Every wait of the sets goes through it.
int UTpollRestarting(pollfd* fds, nfds_t count, int32_t timeoutMs);

// ---------------------------------------------------------------------------------------------
// Select sets

/// A select set: up to 64 socket handles, in the order they were added.
struct UT_SelectSet
{
    static constexpr uint32_t theCapacity = 64;

    uint32_t count = 0;
    int32_t handles[theCapacity];
};

/// Empties the set.
void UTselectSetClear(UT_SelectSet& set);
/// Appends the handle when it is absent and the set has room; returns its index, or the count
/// (64) when the set is full and the handle is not in it.
uint32_t UTselectSetAdd(UT_SelectSet& set, int32_t handle);
/// Removes the handle; the later handles move up.
void UTselectSetRemove(UT_SelectSet& set, int32_t handle);
bool UTselectSetContains(const UT_SelectSet& set, int32_t handle);

/// Waits until a handle of the read set is readable, one of the write set writable or one of
/// the error set has an exceptional condition (a failed connect, urgent data), or the time-out
/// passes (null: without limit). Any set may be null. Each given set is left holding only its
/// ready handles. Returns the number of ready handles counted over all sets, 0 on time-out,
/// -1 on failure (a handle that is not open gives -1 with errno EBADF and leaves the sets
/// alone; a negative time-out gives -1 with EINVAL). count, the classic highest handle + 1, is
/// not needed and not read. Handles are not limited by the size of the system's own fd_set.
int32_t UTselectWait(int32_t count, UT_SelectSet* readSet, UT_SelectSet* writeSet,
                     UT_SelectSet* errorSet, const timeval* timeout);
/// As above with the time-out in milliseconds: seconds = ms / 1000, microseconds =
/// ms * 1000 modulo 1000000.
int32_t UTselectWait(int32_t count, UT_SelectSet* readSet, UT_SelectSet* writeSet,
                     UT_SelectSet* errorSet, int32_t timeoutMs);
