/*
 * Waits on groups of sockets in two forms, a poll set object and plain select sets, and both go
 * through one poll(2) wrapper that resumes after a signal. In a poll set, adding or replacing
 * kinds writes an entry's requested bits, a poll fills its returned bits, and the queries only
 * read those, so they describe the last poll made. The select form merges up to three caller sets
 * into a temporary pollfd array, waits on it, then shrinks each set to its ready handles.
 */
#include "UT_SocketPollSet.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace
{
// The kinds in this platform's poll bits. Requests ask for data and for room to write; the
// kernel adds errors and hang-ups on its own.
constexpr short theReadRequest = POLLIN;
constexpr short theWriteRequest = POLLOUT;
constexpr short theReadEvents = POLLIN | POLLRDNORM | POLLRDBAND;
constexpr short theWriteEvents = POLLOUT | POLLWRNORM;
constexpr short theErrorEvents = POLLERR | POLLNVAL;
constexpr short theHangUpEvents = POLLHUP | POLLRDHUP;

/// The requested events of a kind: nothing for errors, hang-ups and unknown values.
short utRequestOf(int32_t kind)
{
    if (kind == UT_SocketPollSet::theReadKind)
        return theReadRequest;
    if (kind == UT_SocketPollSet::theWriteKind)
        return theWriteRequest;
    return 0;
}

/// The returned events that report a kind; 0 for a value that is not a kind.
short utEventsOf(int32_t kind)
{
    switch (kind)
    {
    case UT_SocketPollSet::theReadKind:
        return theReadEvents;
    case UT_SocketPollSet::theWriteKind:
        return theWriteEvents;
    case UT_SocketPollSet::theErrorKind:
        return theErrorEvents;
    case UT_SocketPollSet::theHangUpKind:
        return theHangUpEvents;
    default:
        return 0;
    }
}

/// The four kind bits of returned events, over the upper bits of old.
uint8_t utKindBits(short events, uint8_t old)
{
    // Only the low four bits are rebuilt: old 0x53 with POLLIN and POLLHUP returned gives 0x50 |
    // 0x1 | 0x8 = 0x59.
    uint8_t kinds = old & 0xF0;
    if (events & theReadEvents)
        kinds |= 0x1;
    if (events & theWriteEvents)
        kinds |= 0x2;
    if (events & theErrorEvents)
        kinds |= 0x4;
    if (events & theHangUpEvents)
        kinds |= 0x8;
    return kinds;
}

} // namespace

int UTpollRestarting(pollfd* fds, nfds_t count, int32_t timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    // The deadline is fixed once, before the first wait, so that repeated signals cannot stretch
    // the total. For a negative time-out it is never read, and wait stays negative through every
    // restart.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int wait = timeoutMs;
    for (;;)
    {
        const int rc = ::poll(fds, count, wait);
        if (rc >= 0 || errno != EINTR)
            return rc;
        // What is left, rounded up: a wait that ends early would tell of a time-out too soon.
        if (timeoutMs > 0)
        {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            // With 100 ms asked and a signal after 40.3 ms, 59.7 ms are left and the next wait is
            // 60. The floor of 0 matters once the deadline has passed: a negative value would make
            // poll wait without limit, while 0 takes one last look and returns.
            wait = static_cast<int>(std::max<decltype(left)>(left, 0));
        }
    }
}

UT_SocketPollSet::UT_SocketPollSet(const UT_SocketPollSet& other)
    : myMode(other.myMode), mySetting(other.mySetting), myEntries(other.myEntries)
{
}

UT_SocketPollSet& UT_SocketPollSet::operator=(const UT_SocketPollSet& other)
{
    myMode = other.myMode;
    mySetting = other.mySetting;
    myEntries = other.myEntries;
    return *this;
}

int64_t UT_SocketPollSet::find(int32_t socket) const
{
    // Negative handles are refused everywhere, since poll(2) skips entries with a negative fd and
    // such an entry could never report anything.
    if (socket < 0)
        return -1;
    const int64_t n = myEntries.size();
    const pollfd* entries = myEntries.data();
    for (int64_t i = 0; i < n; ++i)
        if (entries[i].fd == socket)
            return i;
    return -1;
}

// Appending only after a failed find keeps one entry per handle, which find and remove rely on by
// stopping at the first match. The reference points into myEntries, so use it before anything else
// is appended or removed.
pollfd& UT_SocketPollSet::entryFor(int32_t socket)
{
    const int64_t i = find(socket);
    if (i >= 0)
        return myEntries[i];
    return myEntries[myEntries.append(pollfd{socket, 0, 0})];
}

bool UT_SocketPollSet::add(int32_t socket, int32_t kind)
{
    if (socket < 0)
        return false;
    entryFor(socket).events |= utRequestOf(kind);
    return true;
}

bool UT_SocketPollSet::addMany(int32_t socket, const int32_t* kinds, int64_t count)
{
    // Tested before entryFor, so that an empty list does not leave a new entry behind.
    if (socket < 0 || count <= 0)
        return false;
    pollfd& entry = entryFor(socket);
    for (int64_t i = 0; i < count; ++i)
        entry.events |= utRequestOf(kinds[i]);
    return true;
}

bool UT_SocketPollSet::addMany(int32_t socket, std::initializer_list<int32_t> kinds)
{
    return addMany(socket, kinds.begin(), static_cast<int64_t>(kinds.size()));
}

bool UT_SocketPollSet::setKinds(int32_t socket, const int32_t* kinds, int64_t count)
{
    const int64_t i = find(socket);
    if (i < 0 || count <= 0)
        return false;
    short events = 0;
    for (int64_t k = 0; k < count; ++k)
        events |= utRequestOf(kinds[k]);
    // Only the requested bits change; the returned bits of the last poll stay readable. A list of
    // just error or hang-up kinds leaves 0 here, and the entry still reports both.
    myEntries[i].events = events;
    return true;
}

bool UT_SocketPollSet::setKinds(int32_t socket, std::initializer_list<int32_t> kinds)
{
    return setKinds(socket, kinds.begin(), static_cast<int64_t>(kinds.size()));
}

void UT_SocketPollSet::remove(int32_t socket)
{
    const int64_t i = find(socket);
    if (i >= 0)
        myEntries.removeAt(i);
}

int32_t UT_SocketPollSet::poll(int32_t timeoutMs)
{
    // Returns without sleeping, even for a negative time-out, so polling an empty set cannot serve
    // as a delay.
    if (myEntries.isEmpty())
        return 0;
    pollfd* entries = myEntries.data();
    const int64_t n = myEntries.size();
    const int rc = UTpollRestarting(entries, static_cast<nfds_t>(n), timeoutMs);
    if (rc <= 0)
        return rc;
    for (int64_t i = 0; i < n; ++i)
    {
        // The returned bits stay in place, so hasEvent with theErrorKind still finds the entry
        // with the closed handle: POLLNVAL counts as an error.
        if (entries[i].revents & POLLNVAL)
            return -1;
        // Such an entry already had a nonzero revents and was counted by poll, so the added bits
        // do not alter rc.
        if (entries[i].revents & POLLHUP)
            entries[i].revents |= POLLIN | POLLRDNORM;
    }
    return rc;
}

bool UT_SocketPollSet::hasEvent(int32_t socket, int32_t kind) const
{
    const int64_t i = find(socket);
    return i >= 0 && (myEntries[i].revents & utEventsOf(kind)) != 0;
}

bool UT_SocketPollSet::getResult(int32_t socket, UT_SocketPollResult& result) const
{
    result.handle = socket;
    const int64_t i = find(socket);
    if (i < 0)
    {
        // The upper bits survive here too: kinds 0xA3 becomes 0xA4.
        result.kinds = (result.kinds & 0xF0) | 0x4;
        return false;
    }
    result.kinds = utKindBits(myEntries[i].revents, result.kinds);
    return true;
}

bool UT_SocketPollSet::pollResults(UT_Array<UT_SocketPollResult>& results, int32_t timeoutMs)
{
    // The wait comes before the clear, so the caller's earlier results survive a time-out or
    // failure.
    if (poll(timeoutMs) < 1)
        return false;
    results.clear();
    for (const pollfd& entry : myEntries)
    {
        if (!entry.revents)
            continue;
        UT_SocketPollResult result;
        result.handle = entry.fd;
        result.kinds = utKindBits(entry.revents, 0);
        results.append(result);
    }
    return !results.isEmpty();
}

// ---------------------------------------------------------------------------------------------
// Select sets

void UTselectSetClear(UT_SelectSet& set)
{
    set.count = 0;
}

uint32_t UTselectSetAdd(UT_SelectSet& set, int32_t handle)
{
    for (uint32_t i = 0; i < set.count; ++i)
        if (set.handles[i] == handle)
            return i;
    // A result below theCapacity therefore means that the handle is in the set, whether it was new
    // or already there.
    if (set.count < UT_SelectSet::theCapacity)
        set.handles[set.count++] = handle;
    else
        return set.count;
    return set.count - 1;
}

void UTselectSetRemove(UT_SelectSet& set, int32_t handle)
{
    for (uint32_t i = 0; i < set.count; ++i)
    {
        if (set.handles[i] != handle)
            continue;
        // Shifting keeps the order: {5, 7, 9} without 7 becomes {5, 9}. One match is enough,
        // because UTselectSetAdd does not store a handle twice.
        for (uint32_t j = i + 1; j < set.count; ++j)
            set.handles[j - 1] = set.handles[j];
        --set.count;
        return;
    }
}

bool UTselectSetContains(const UT_SelectSet& set, int32_t handle)
{
    for (uint32_t i = 0; i < set.count; ++i)
        if (set.handles[i] == handle)
            return true;
    return false;
}

namespace
{
// What each set of a select wait reports: readable also on hang-up and error (the next read
// tells which), writable also on error, and exceptional conditions are errors and urgent data.
constexpr short theSelectRead = POLLIN | POLLRDNORM | POLLRDBAND | POLLHUP | POLLERR;
constexpr short theSelectWrite = POLLOUT | POLLWRNORM | POLLERR;
constexpr short theSelectError = POLLPRI | POLLERR;

/// Appends an entry per handle of set with the requests, sharing one entry per handle.
void utAddSelectSet(UT_InlineArray<pollfd, 3 * UT_SelectSet::theCapacity>& fds,
                    const UT_SelectSet* set, short request)
{
    if (!set)
        return;
    for (uint32_t i = 0; i < set->count && i < UT_SelectSet::theCapacity; ++i)
    {
        const int32_t handle = set->handles[i];
        bool found = false;
        for (pollfd& entry : fds)
        {
            if (entry.fd == handle)
            {
                // A handle in the read and write sets gets one entry asking POLLIN | POLLOUT.
                // utKeepReady looks only at the first entry of a handle, so a second one would go
                // unseen.
                entry.events |= request;
                found = true;
                break;
            }
        }
        if (!found)
            fds.append(pollfd{handle, request, 0});
    }
}

/// Keeps in set the handles whose entry reports one of events; returns how many stayed.
int32_t utKeepReady(const UT_Array<pollfd>& fds, UT_SelectSet* set, short events)
{
    if (!set)
        return 0;
    uint32_t kept = 0;
    for (uint32_t i = 0; i < set->count && i < UT_SelectSet::theCapacity; ++i)
    {
        const int32_t handle = set->handles[i];
        for (const pollfd& entry : fds)
        {
            if (entry.fd == handle)
            {
                if (entry.revents & events)
                    set->handles[kept++] = handle;
                break;
            }
        }
    }
    set->count = kept;
    return static_cast<int32_t>(kept);
}
} // namespace

int32_t UTselectWait(int32_t, UT_SelectSet* readSet, UT_SelectSet* writeSet,
                     UT_SelectSet* errorSet, const timeval* timeout)
{
    int32_t timeoutMs = -1;
    if (timeout)
    {
        if (timeout->tv_sec < 0 || timeout->tv_usec < 0)
        {
            errno = EINVAL;
            return -1;
        }
        // Microseconds round up, so that a short wait does not become a mere look: 1 µs gives 1
        // ms, and 1 s with 500 µs gives 1001 ms. Longer waits than INT32_MAX ms are cut to that.
        const int64_t ms =
            static_cast<int64_t>(timeout->tv_sec) * 1000 + (timeout->tv_usec + 999) / 1000;
        timeoutMs = ms > INT32_MAX ? INT32_MAX : static_cast<int32_t>(ms);
    }

    UT_InlineArray<pollfd, 3 * UT_SelectSet::theCapacity> fds;
    utAddSelectSet(fds, readSet, POLLIN);
    utAddSelectSet(fds, writeSet, POLLOUT);
    utAddSelectSet(fds, errorSet, POLLPRI);

    // With no handles at all this still sleeps for the time-out, unlike UT_SocketPollSet::poll. On
    // a time-out the code runs on, and the zero revents empty every given set.
    const int rc = UTpollRestarting(fds.data(), static_cast<nfds_t>(fds.size()), timeoutMs);
    if (rc < 0)
        return -1;
    // All entries are checked before any set is shrunk, so a failing call leaves the caller's sets
    // fit for another wait.
    for (const pollfd& entry : fds)
    {
        if (entry.revents & POLLNVAL)
        {
            errno = EBADF;
            return -1;
        }
    }
    // A handle counts once per set it stays in: POLLERR on a handle given in all three sets adds
    // 3.
    return utKeepReady(fds, readSet, theSelectRead) + utKeepReady(fds, writeSet, theSelectWrite) +
           utKeepReady(fds, errorSet, theSelectError);
}

int32_t UTselectWait(int32_t count, UT_SelectSet* readSet, UT_SelectSet* writeSet,
                     UT_SelectSet* errorSet, int32_t timeoutMs)
{
    timeval timeout;
    timeout.tv_sec = timeoutMs / 1000;
    // 2500 ms gives 2 s and 500000 µs; the 64-bit product keeps large values from overflowing. A
    // negative time-out makes at least one field negative (-500 gives 0 s and -500000 µs), so it
    // fails with EINVAL instead of waiting without limit.
    timeout.tv_usec = static_cast<suseconds_t>((static_cast<int64_t>(timeoutMs) * 1000) % 1000000);
    return UTselectWait(count, readSet, writeSet, errorSet, &timeout);
}
