/// Parallel loops over index ranges, the way the sparse unit splits its rows and values over
/// the task scheduler's threads.
///
/// A body is a callable with a const call operator that takes a `UT_BlockedRange<int64_t>` and
/// handles the indices [begin(), end()) of the piece it is given. The loops hold it by
/// reference and call it concurrently on disjoint pieces:
///
///     UTparallelLoop(UT_BlockedRange<int64_t>(0, rows), [&](const UT_BlockedRange<int64_t>& r)
///     {
///         for (int64_t row = r.begin(); row < r.end(); ++row)
///             out[row] = rowSum(row);
///     }, 0, 64);                        // subscription ratio 0: pieces of at most 64 rows
///
/// `UTparallelLoop` calls the body once, in the caller, with the caller's own range when one
/// worker thread is allowed, when the range holds no more than the minimum grain, or when
/// threading is off on the calling thread. Otherwise it halves the range until a piece is no
/// larger than both the range's grain and a coarse grain: the minimum grain, or with a
/// subscription ratio r >= 1 at least size / (r * threads), which makes about r to 2r pieces
/// per worker thread. Pieces run on the task scheduler (the caller helps), each under a task
/// record of its own while the performance monitor records thread tasks or the caller asks.
///
/// `UTparallelLoopEachNumber` hands the numbers 0 .. n-1 out one at a time, from a shared
/// counter, to one task per worker thread; `UTparallelLoopIfLarge` is the call rule of the
/// unit's operations (a direct call below 1000 items). An exception thrown by a body cancels
/// the pieces that have not started and leaves the loop in the calling thread; every thread's
/// current task record is then what it was before.
#pragma once

#include "UT_Performance.h"
#include "UT_Thread.h"
#include "UT_ThreadLimits.h"
#include "UT_ThreadTaskRecord.h"

#include <tbb/parallel_for.h>
#include <tbb/parallel_sort.h>
#include <tbb/partitioner.h>

#include <algorithm>
#include <atomic>
#include <cstdint>

/// The half-open index range [myBegin, myEnd) of a loop or of one of its pieces, with the size
/// below which a piece is not split further.
template <typename T> class UT_BlockedRange
{
public:
    using value_type = T;

    UT_BlockedRange(T begin, T end, T grainSize = 1)
        : myEnd(end), myBegin(begin), myGrainSize(grainSize)
    {
    }

    T begin() const { return myBegin; }
    T end() const { return myEnd; }
    T grainsize() const { return myGrainSize; }
    /// end - begin; meaningful only for a range that is not empty.
    T size() const { return myEnd - myBegin; }
    /// Whether begin is not below end.
    bool empty() const { return !(myBegin < myEnd); }

protected:
    /// One past the last index.
    T myEnd;
    /// The first index.
    T myBegin;
    /// A piece of at most this many indices is not split further.
    T myGrainSize;
};

/// The range the task scheduler splits: a blocked range with a second split limit. A body that
/// takes the blocked range receives its pieces unchanged, as the base.
template <typename RANGE> class UT_CoarsenedRange : public RANGE
{
public:
    using value_type = typename RANGE::value_type;

    UT_CoarsenedRange(const RANGE& range, value_type coarseGrainSize)
        : RANGE(range), myCoarseGrainSize(coarseGrainSize)
    {
    }

    /// The splitting constructor: other goes on with [begin, middle), this takes [middle, end),
    /// middle = begin + (end - begin) / 2; both keep both grain sizes.
    UT_CoarsenedRange(UT_CoarsenedRange& other, tbb::split)
        : RANGE(other), myCoarseGrainSize(other.myCoarseGrainSize)
    {
        // The width of a non-empty range always fits unsigned, even where end - begin would
        // overflow; for every other range the halving is the signed one.
        const value_type middle =
            other.myBegin + value_type((uint64_t(other.myEnd) - uint64_t(other.myBegin)) / 2);
        this->myBegin = middle;
        other.myEnd = middle;
    }

    value_type coarseGrainSize() const { return myCoarseGrainSize; }

    /// Split while the size exceeds both grains, all three taken as unsigned 64-bit numbers.
    bool is_divisible() const
    {
        const uint64_t size = uint64_t(this->myEnd) - uint64_t(this->myBegin);
        return size > uint64_t(this->myGrainSize) && size > uint64_t(myCoarseGrainSize);
    }

private:
    /// The loop's own split limit, worked out from its size, ratio and minimum grain.
    value_type myCoarseGrainSize;
};

namespace UT_ParallelLoopDetail
{
/// The coarse grain with which UTparallelLoop cuts a range of `size` indices into pieces for
/// `threads` worker threads, or -1 when the body runs once in the caller instead. A negative
/// minimum grain, sign-extended and taken unsigned, exceeds every size: always serial.
int64_t coarseGrain(uint64_t size, int32_t threads, int subscriptionRatio, int minGrainSize);

// The scheduler hands tasks from thread to thread inside its own library, which the thread
// sanitizer does not see. These edges tell it that what the caller did before the loop happens
// before every piece (`start`), and every piece before the caller's return (`done`). Pieces
// get no edges among themselves, so races between pieces are still reported.
#if defined(__SANITIZE_THREAD__)
#define UT_PARALLEL_LOOP_EDGES 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define UT_PARALLEL_LOOP_EDGES 1
#endif
#endif

#if defined(UT_PARALLEL_LOOP_EDGES)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);

class ut_PieceEdges
{
public:
    ut_PieceEdges(const void* start, const void* done) : myStart(start), myDone(done) {}
    void handOut() const { __tsan_release(const_cast<void*>(myStart)); }
    void takeOver() const { __tsan_acquire(const_cast<void*>(myStart)); }
    void finish() const { __tsan_release(const_cast<void*>(myDone)); }
    void collect() const { __tsan_acquire(const_cast<void*>(myDone)); }

private:
    const void* myStart;
    const void* myDone;
};
#else
class ut_PieceEdges
{
public:
    ut_PieceEdges(const void*, const void*) {}
    void handOut() const {}
    void takeOver() const {}
    void finish() const {}
    void collect() const {}
};
#endif

/// Marks one piece: taken over on entry, finished on the way out, also when the body throws.
class ut_PieceScope
{
public:
    explicit ut_PieceScope(const ut_PieceEdges& edges) : myEdges(edges) { myEdges.takeOver(); }
    ~ut_PieceScope() { myEdges.finish(); }
    ut_PieceScope(const ut_PieceScope&) = delete;
    ut_PieceScope& operator=(const ut_PieceScope&) = delete;

private:
    const ut_PieceEdges& myEdges;
};

} // namespace UT_ParallelLoopDetail

/// The plain loop wrapper: hands each piece to the caller's body.
template <typename RANGE, typename BODY>
class ut_TaskBody : private UT_ParallelLoopDetail::ut_PieceEdges
{
public:
    ut_TaskBody(const BODY& body, const UT_ParallelLoopDetail::ut_PieceEdges& edges)
        : UT_ParallelLoopDetail::ut_PieceEdges(edges), myBody(body)
    {
    }

    template <typename PIECE> void operator()(const PIECE& piece) const
    {
        const UT_ParallelLoopDetail::ut_PieceScope scope(*this);
        myBody(static_cast<const RANGE&>(piece));
    }

private:
    const BODY& myBody;
};

/// The loop wrapper that runs each piece under a task record of its own, whose parent is the
/// record that was current on the thread that started the loop.
template <typename RANGE, typename BODY>
class ut_TaskScopedBody : private UT_ParallelLoopDetail::ut_PieceEdges
{
public:
    ut_TaskScopedBody(const BODY& body, UT_ThreadTaskRecord* parent,
                      const UT_ParallelLoopDetail::ut_PieceEdges& edges)
        : UT_ParallelLoopDetail::ut_PieceEdges(edges), myBody(body), myParent(parent)
    {
    }

    template <typename PIECE> void operator()(const PIECE& piece) const
    {
        const UT_ParallelLoopDetail::ut_PieceScope scope(*this);
        const UT_ThreadTaskScope record(myParent);
        myBody(static_cast<const RANGE&>(piece));
    }

private:
    const BODY& myBody;
    UT_ThreadTaskRecord* myParent;
};

/// The body of UTparallelLoopEachNumber's pieces: each takes the next number from the shared
/// counter and calls the body on [k, k+1), until all of [0, myEnd) are taken. The piece's own
/// indices are not used.
template <typename T, typename BODY> class ut_ForEachNumberBody
{
public:
    ut_ForEachNumberBody(const BODY& body, std::atomic<int64_t>* counter, int64_t end)
        : myBody(body), myCounter(counter), myEnd(end)
    {
    }

    void operator()(const UT_BlockedRange<T>&) const
    {
        for (int64_t k = myCounter->fetch_add(1); k < myEnd; k = myCounter->fetch_add(1))
            myBody(UT_BlockedRange<T>(T(k), T(k + 1), 1));
    }

private:
    const BODY& myBody;
    /// Shared by all pieces of one call; changed only by atomic fetch-and-add.
    std::atomic<int64_t>* myCounter;
    /// The count of numbers.
    int64_t myEnd;
};

/// Runs the body over the range: once in the caller when parallel work would not pay, else on
/// the task scheduler in pieces (see the top of this file). Returns when every piece has run;
/// an empty range never calls the body.
template <typename BODY>
void UTparallelLoop(const UT_BlockedRange<int64_t>& range, const BODY& body, int subscriptionRatio,
                    int minGrainSize, bool forceTaskScope = false)
{
    using Range = UT_BlockedRange<int64_t>;
    const int32_t threads = UTmaxWorkerThreads();
    const uint64_t size = uint64_t(range.end()) - uint64_t(range.begin());
    if (size == 0)
        return;
    const int64_t coarse =
        threads == 1 || !UTthreadingEnabledHere()
            ? -1
            : UT_ParallelLoopDetail::coarseGrain(size, threads, subscriptionRatio, minGrainSize);
    if (coarse < 0)
    {
        body(range);
        return;
    }

    const UT_CoarsenedRange<Range> pieces(range, coarse);
    const UT_ParallelLoopDetail::ut_PieceEdges edges(&body, &range);
    struct Collect
    {
        const UT_ParallelLoopDetail::ut_PieceEdges& edges;
        ~Collect() { edges.collect(); }
    } const collect{edges};
    edges.handOut();
    if (forceTaskScope || UTperfRecordingThreadTasks())
        tbb::parallel_for(
            pieces, ut_TaskScopedBody<Range, BODY>(body, UTgetCurrentThreadTaskRecord(), edges),
            tbb::simple_partitioner());
    else
        tbb::parallel_for(pieces, ut_TaskBody<Range, BODY>(body, edges), tbb::simple_partitioner());
}

/// Calls the body once with the range, in the caller.
template <typename BODY> void UTserialLoop(const UT_BlockedRange<int64_t>& range, const BODY& body)
{
    body(range);
}

/// Calls the body on [k, k+1) for every k in [0, n), with the numbers handed out in increasing
/// order to one task per worker thread. With one worker thread, or with threading off and n
/// no more than the worker threads, the body is called once on [0, n) instead; with threading
/// off and more numbers, once per number in order in the caller.
template <typename BODY> void UTparallelLoopEachNumber(uint64_t n, const BODY& body)
{
    using Range = UT_BlockedRange<int64_t>;
    const int32_t threads = UTmaxWorkerThreads();
    if (n == 0)
        return;
    if (threads == 1)
    {
        body(Range(0, int64_t(n), 1));
        return;
    }
    if (n <= uint64_t(threads))
    {
        UTparallelLoop(Range(0, int64_t(n), 1), body, 0, 1, false);
        return;
    }
    std::atomic<int64_t> counter{0};
    UTparallelLoop(Range(0, threads, 1),
                   ut_ForEachNumberBody<int64_t, BODY>(body, &counter, int64_t(n)), 0, 1, false);
}

/// The call rule of the unit's operations: below 1000 counted items (the range's size unless
/// the operation counts something else, such as rows for a loop over stored values) the body
/// runs directly on the whole range; otherwise through UTparallelLoop without a forced scope.
template <typename BODY>
void UTparallelLoopIfLarge(const UT_BlockedRange<int64_t>& range, const BODY& body,
                           int subscriptionRatio, int minGrainSize, int64_t count)
{
    if (count < 1000)
    {
        body(range);
        return;
    }
    UTparallelLoop(range, body, subscriptionRatio, minGrainSize, false);
}

template <typename BODY>
void UTparallelLoopIfLarge(const UT_BlockedRange<int64_t>& range, const BODY& body,
                           int subscriptionRatio, int minGrainSize)
{
    UTparallelLoopIfLarge(range, body, subscriptionRatio, minGrainSize, range.size());
}

/// Sorts [first, last) by less: on the task scheduler when threading is on in the calling
/// thread, else a serial sort.
template <typename ITERATOR, typename LESS>
void UTparallelSort(ITERATOR first, ITERATOR last, const LESS& less)
{
#if defined(UT_PARALLEL_LOOP_EDGES)
    // The scheduler's sort moves elements between its tasks in code the thread sanitizer sees
    // while their hand-off happens in code it does not, so every move would read as a race;
    // sanitized builds sort serially, which gives the same order.
    const bool parallel = false;
#else
    const bool parallel = UTthreadingEnabledHere();
#endif
    if (!parallel)
    {
        std::sort(first, last, less);
        return;
    }
    tbb::parallel_sort(first, last, less);
}
