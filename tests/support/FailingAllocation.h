// Allocations that fail on demand, for child programs that check how a read behaves when memory
// runs out: the program's malloc family (and so operator new) and the scalable allocator's
// malloc are replaced by ones that count the calling thread's allocations and fail the chosen
// ones, and a sweep runs a read with each of its allocations failing in turn.
//
//     int main()
//     {
//         if (!failingAllocation::available())
//             return failingAllocation::unavailable();
//         failingAllocation::Sweep sweep;
//         sweep.run("parse", [] { return UT_JSONNode().parseText(text); });
//         return sweep.exitCode();   // 0 when every failure answered false or std::bad_alloc
//     }
//
// This header defines malloc, calloc, realloc, the aligned allocations and scalable_malloc: it
// belongs in exactly one source of a child program, never in a suite. In sanitizer builds it
// defines none of them (the sanitizers own the allocator) and available() is false.
#pragma once

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <malloc.h>
#include <new>
#include <string>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define FAILING_ALLOCATION_AVAILABLE 0
#else
#define FAILING_ALLOCATION_AVAILABLE 1
#endif

namespace failingAllocation
{
/// Which allocations of an armed thread fail: none, only the chosen one, or the chosen one and
/// every one after it.
enum class Mode
{
    none,
    only,
    from,
};

/// The calling thread's state; thread-local so that other threads of the library allocate as
/// usual while a read is swept.
struct ThreadState
{
    Mode mode = Mode::none;
    int64_t chosen = 0;
    int64_t counted = 0;
    int64_t failed = 0;
};

inline thread_local ThreadState theThread;

/// True when this allocation of the calling thread is to fail.
inline bool failNow() noexcept
{
    ThreadState& t = theThread;
    if (t.mode == Mode::none)
        return false;
    const int64_t n = ++t.counted;
    if (n == t.chosen || (t.mode == Mode::from && n > t.chosen))
    {
        ++t.failed;
        return true;
    }
    return false;
}

/// Counts the calling thread's allocations from 1 and fails allocation n (and, in Mode::from,
/// every later one).
inline void arm(Mode mode, int64_t n) noexcept
{
    theThread = ThreadState{mode, n, 0, 0};
}

/// Stops failing; answers the allocations counted since arm.
inline int64_t disarm() noexcept
{
    theThread.mode = Mode::none;
    return theThread.counted;
}

/// The allocations that failed since arm.
inline int64_t failures() noexcept
{
    return theThread.failed;
}

/// The word fresh blocks are filled with, while a thread is armed, once fillFreshBlocks asked
/// for it (as glibc's perturbation does with a byte): code that uses memory before it wrote it
/// then meets the same bytes on every run, not what the block last held.
inline uint32_t theFillWord = 0;
inline bool theFilling = false;

inline void fillFreshBlocks(uint32_t word) noexcept
{
    theFillWord = word;
    theFilling = true;
}

/// Fills bytes [from, to) of a block just made (null: none) when asked to; answers the block.
inline void* fresh(void* block, size_t from, size_t to) noexcept
{
    if (!block || !theFilling || theThread.mode == Mode::none)
        return block;
    unsigned char* const bytes = static_cast<unsigned char*>(block);
    for (size_t i = from; i < to; ++i)
        bytes[i] = static_cast<unsigned char>(theFillWord >> (8 * (i % 4)));
    return block;
}

inline bool available() noexcept
{
    return FAILING_ALLOCATION_AVAILABLE;
}

/// The exit of a program where allocations cannot be made to fail: says why, and answers the
/// code on which its test is skipped.
inline int unavailable()
{
    std::printf("the sanitizers own the allocator\n");
    return 77;
}

/// Runs reads with their allocations failing in turn and writes what went wrong on standard
/// output. A read answers true with its whole result, false, or lets std::bad_alloc out; true
/// with another result than the read gives without failures is partial data. A read that ends
/// the process instead (std::terminate in a destructor, a write through a null) is reported by
/// the signal handler with the run it was in.
class Sweep
{
public:
    /// A read, answering true or false; the text that stands for its result, taken afterwards
    /// with nothing failing; what makes the next read start afresh.
    using Read = std::function<bool()>;
    using Result = std::function<std::string()>;
    using Reset = std::function<void()>;

    Sweep()
    {
        theSweep = this;
        std::signal(SIGABRT, reportEnd);
        std::signal(SIGSEGV, reportEnd);
        // A read that hangs is a failure too.
        alarm(120);
    }
    ~Sweep() { theSweep = nullptr; }

    /// Reads once with nothing failing, then with allocation n failing alone and with every
    /// allocation from n on failing, for n from 1 until a run meets no failure. reset, when
    /// given, runs before each read (it may allocate); result gives the text the answers of
    /// true are compared by.
    void run(const char* name, const Read& read, const Result& result = {}, const Reset& reset = {})
    {
        enter(name, Mode::none, 0);
        if (reset)
            reset();
        arm(Mode::only, 0); // counts and fails nothing: there is no allocation 0
        const bool wholeAnswer = read();
        const int64_t count = disarm();
        const std::string whole = result ? result() : std::string();
        if (!wholeAnswer)
            return problem(name, "the read answers false with nothing failing");
        if (count == 0)
            return problem(name, "the read allocates nothing: nothing to fail");
        for (Mode mode : {Mode::only, Mode::from})
            for (int64_t n = 1;; ++n)
            {
                enter(name, mode, n);
                if (reset)
                    reset();
                bool answer = false;
                arm(mode, n);
                try
                {
                    answer = read();
                }
                catch (const std::bad_alloc&)
                {
                }
                disarm();
                if (failures() == 0)
                {
                    // Past the read's last allocation: the read ran whole.
                    if (!answer)
                        problem(name, "the read answers false with nothing failing");
                    break;
                }
                if (answer && result && result() != whole)
                    problem(myRun, "true with partial data");
            }
    }

    /// Writes the line "name: what" and makes the exit code 1.
    void problem(const char* name, const std::string& what)
    {
        std::printf("%s: %s\n", name, what.c_str());
        std::fflush(stdout);
        ++myProblems;
    }

    /// Names the work that follows for the signal handler, when it is no read of run.
    void during(const char* what) { std::snprintf(myRun, sizeof myRun, "%s", what); }

    /// 0 when every read ran and every failure was answered well, 1 otherwise.
    int exitCode() const { return myProblems ? 1 : 0; }

private:
    /// Names the run that starts, for the signal handler.
    void enter(const char* name, Mode mode, int64_t n)
    {
        if (mode == Mode::none)
            std::snprintf(myRun, sizeof myRun, "%s with nothing failing", name);
        else
            std::snprintf(myRun, sizeof myRun, "%s with allocation %lld failing%s", name,
                          static_cast<long long>(n),
                          mode == Mode::from ? " and every later one" : "");
    }

    static void reportEnd(int signal)
    {
        if (Sweep* sweep = theSweep)
        {
            const char* what = signal == SIGABRT ? ": the process ended (abort)\n"
                                                 : ": the process ended (segmentation fault)\n";
            [[maybe_unused]] ssize_t n = write(1, sweep->myRun, std::strlen(sweep->myRun));
            n = write(1, what, std::strlen(what));
        }
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }

    static inline Sweep* theSweep = nullptr;
    char myRun[256] = {};
    int myProblems = 0;
};
} // namespace failingAllocation

#if FAILING_ALLOCATION_AVAILABLE
// glibc's own allocator under the names it keeps for replacements like this one.
extern "C" void* __libc_malloc(size_t size) noexcept;
extern "C" void* __libc_calloc(size_t count, size_t size) noexcept;
extern "C" void* __libc_realloc(void* block, size_t size) noexcept;
extern "C" void* __libc_memalign(size_t alignment, size_t size) noexcept;
extern "C" void __libc_free(void* block) noexcept;

extern "C" void* malloc(size_t size) noexcept
{
    if (failingAllocation::failNow())
    {
        errno = ENOMEM;
        return nullptr;
    }
    return failingAllocation::fresh(__libc_malloc(size), 0, size);
}

extern "C" void* calloc(size_t count, size_t size) noexcept
{
    if (failingAllocation::failNow())
    {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_calloc(count, size);
}

extern "C" void* realloc(void* block, size_t size) noexcept
{
    if (size && failingAllocation::failNow())
    {
        errno = ENOMEM;
        return nullptr;
    }
    const size_t kept = block ? malloc_usable_size(block) : 0;
    return failingAllocation::fresh(__libc_realloc(block, size), kept, size);
}

extern "C" void free(void* block) noexcept
{
    __libc_free(block);
}

extern "C" void* memalign(size_t alignment, size_t size) noexcept
{
    if (failingAllocation::failNow())
    {
        errno = ENOMEM;
        return nullptr;
    }
    return failingAllocation::fresh(__libc_memalign(alignment, size), 0, size);
}

extern "C" void* aligned_alloc(size_t alignment, size_t size) noexcept
{
    return memalign(alignment, size);
}

extern "C" int posix_memalign(void** out, size_t alignment, size_t size) noexcept
{
    if (failingAllocation::failNow())
        return ENOMEM;
    void* block = failingAllocation::fresh(__libc_memalign(alignment, size), 0, size);
    if (!block)
        return ENOMEM;
    *out = block;
    return 0;
}

namespace failingAllocation
{
/// The scalable allocator's own malloc, found once before anything is armed.
inline void* (*const theScalableMalloc)(size_t) =
    reinterpret_cast<void* (*)(size_t)>(dlsym(RTLD_NEXT, "scalable_malloc"));
} // namespace failingAllocation

extern "C" void* scalable_malloc(size_t size)
{
    if (failingAllocation::failNow())
    {
        errno = ENOMEM;
        return nullptr;
    }
    void* const block =
        failingAllocation::theScalableMalloc ? failingAllocation::theScalableMalloc(size) : nullptr;
    return failingAllocation::fresh(block, 0, size);
}
#endif
