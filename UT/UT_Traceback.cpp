#include "UT_Traceback.h"

#include "UT_StringHolder.h"
#include "UT_TextBuffer.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cxxabi.h>
#include <dirent.h>
#include <elfutils/libdwfl.h>
#include <execinfo.h>
#include <mutex>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace
{
constexpr const char* theBeginMarker = "-- TRACEBACK BEGIN --\n";
constexpr const char* theEndMarker = "-- TRACEBACK END --\n";
/// The frame bound of another process's traceback: at most 126 frames per thread.
constexpr int theProcessFrameBound = 128;
/// Frames a thread of this process copies in its signal handler.
constexpr int theMaxSignalFrames = 1024;
/// How long another thread of this process has to answer.
constexpr long theAnswerNanoseconds = 100L * 1000 * 1000;

/// One frame: its program counter, and whether that is the address of the instruction itself
/// (the frame a context was taken in) rather than a return address just after a call.
struct utFrame
{
    uint64_t pc;
    bool exact;
};

int utThreadId()
{
    return static_cast<int>(syscall(SYS_gettid));
}

// --- Symbols ------------------------------------------------------------------------------------

/// The modules of one process with their symbols and lines, read through libdw; made for each
/// traceback, as the process's modules change.
class utSymbols
{
public:
    explicit utSymbols(int pid) : myPid(pid)
    {
        static const Dwfl_Callbacks theCallbacks = {
            dwfl_linux_proc_find_elf, dwfl_standard_find_debuginfo, nullptr, nullptr};
        myDwfl = dwfl_begin(&theCallbacks);
        if (!myDwfl)
        {
            myError = static_cast<unsigned long>(dwfl_errno());
            return;
        }
        const int result = dwfl_linux_proc_report(myDwfl, pid);
        dwfl_report_end(myDwfl, nullptr, nullptr);
        if (result != 0)
        {
            myError = static_cast<unsigned long>(result < 0 ? dwfl_errno() : result);
            dwfl_end(myDwfl);
            myDwfl = nullptr;
        }
    }
    ~utSymbols()
    {
        if (myDwfl)
            dwfl_end(myDwfl);
    }
    utSymbols(const utSymbols&) = delete;
    utSymbols& operator=(const utSymbols&) = delete;

    bool ok() const { return myDwfl != nullptr; }
    unsigned long error() const { return myError; }
    Dwfl* dwfl() const { return myDwfl; }
    int pid() const { return myPid; }

    /// Stops the other process's threads one at a time for dwfl_getthreads; once per session.
    bool attach()
    {
        if (!myAttached)
            myAttached = dwfl_linux_proc_attach(myDwfl, myPid, false) == 0;
        return myAttached;
    }

    /// Appends one frame line.
    void appendFrame(UT_TextBuffer& out, const utFrame& frame, bool addresses) const
    {
        // A return address lies just after its call: the call itself is one byte before.
        const Dwarf_Addr at = frame.exact || frame.pc == 0 ? frame.pc : frame.pc - 1;
        Dwfl_Module* module = dwfl_addrmodule(myDwfl, at);

        Dwfl_Line* line = module ? dwfl_module_getsrc(module, at) : nullptr;
        Dwarf_Addr lineAddress = 0;
        int lineNumber = 0;
        const char* file = line ? dwfl_lineinfo(line, &lineAddress, &lineNumber, nullptr,
                                                nullptr, nullptr)
                                : nullptr;
        if (file)
        {
            if (addresses)
                out.appendPrintf("0x%08llx ", static_cast<unsigned long long>(lineAddress));
            out.appendPrintf("%s(%lu)", utLastComponent(file),
                             static_cast<unsigned long>(lineNumber));
        }
        else
            out.appendPrintf("+0x%08llx", static_cast<unsigned long long>(frame.pc));

        if (const char* name = module ? dwfl_module_addrname(module, at) : nullptr; name && *name)
        {
            int status = -1;
            char* plain = abi::__cxa_demangle(name, nullptr, nullptr, &status);
            const char* shown = status == 0 && plain ? plain : name;
            out.append(" [", 2);
            out.append(shown, static_cast<int64_t>(std::strlen(shown)));
            out.append("]", 1);
            std::free(plain);
        }

        if (module)
        {
            const char* path =
                dwfl_module_info(module, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
            if (path && *path)
            {
                out.append(" ", 1);
                out.append(path, static_cast<int64_t>(std::strlen(path)));
            }
        }
        out.append("\n", 1);
    }

    /// Appends the frame lines, at most frameBound - 2 of them; a frame without a program
    /// counter makes no line.
    void appendFrames(UT_TextBuffer& out, const std::vector<utFrame>& frames, int frameBound,
                      bool addresses) const
    {
        int counter = 2;
        for (const utFrame& frame : frames)
        {
            if (counter++ >= frameBound)
                break;
            if (frame.pc != 0)
                appendFrame(out, frame, addresses);
        }
    }

private:
    static const char* utLastComponent(const char* path)
    {
        if (const char* slash = std::strrchr(path, '/'))
            return slash + 1;
        if (const char* backslash = std::strrchr(path, '\\'))
            return backslash + 1;
        return path;
    }

    Dwfl* myDwfl = nullptr;
    int myPid;
    unsigned long myError = 0;
    bool myAttached = false;
};

// --- The calling thread ---------------------------------------------------------------------------

/// The calling thread's frames from the caller of this function on (skip more frames above
/// that), or from the frame a context was taken in.
__attribute__((noinline)) std::vector<utFrame> utOwnFrames(const ucontext_t* context, int skip)
{
    std::vector<void*> pcs(theMaxSignalFrames);
    const int count = backtrace(pcs.data(), static_cast<int>(pcs.size()));
    // The caller's frame is the one this function returns into (a wrapper of the walk, such
    // as a sanitizer's, may add frames of its own above it).
    const void* caller = __builtin_return_address(0);
    int first = 1;
    while (first < count && pcs[first] != caller)
        ++first;
    if (first == count)
        first = 1;
    first += skip;
    uint64_t contextPc = 0;
    if (context)
    {
        contextPc = static_cast<uint64_t>(context->uc_mcontext.gregs[REG_RIP]);
        first = count;
        for (int i = 0; i < count; ++i)
            if (reinterpret_cast<uint64_t>(pcs[i]) == contextPc)
            {
                first = i;
                break;
            }
    }
    std::vector<utFrame> frames;
    // A context whose frame the walk did not pass still has its own instruction.
    if (context && first == count)
        frames.push_back({contextPc, true});
    for (int i = first; i < count; ++i)
        frames.push_back({reinterpret_cast<uint64_t>(pcs[i]), context && i == first});
    return frames;
}

// --- Other threads of this process ---------------------------------------------------------------

/// One request to another thread of the process to copy its frames in a signal handler.
/// States: idle, asked, copying (the handler took the request), copied, given up (the asker
/// stopped waiting; a late handler then does nothing).
struct utThreadRequest
{
    enum State : int
    {
        IDLE,
        ASKED,
        COPYING,
        COPIED,
        GIVEN_UP
    };
    std::atomic<int> state{IDLE};
    std::atomic<int> tid{0};
    void* pcs[theMaxSignalFrames];
    int count = 0;
    uint64_t contextPc = 0;
    sem_t copied;
};

utThreadRequest theRequest;
/// One request at a time.
std::mutex theRequestLock;
std::once_flag theHandlerInstalled;

int utCaptureSignal()
{
    return SIGRTMIN + 6;
}

void utCaptureHandler(int, siginfo_t*, void* context)
{
    const int savedErrno = errno;
    int asked = utThreadRequest::ASKED;
    if (theRequest.tid.load() == utThreadId() &&
        theRequest.state.compare_exchange_strong(asked, utThreadRequest::COPYING))
    {
        theRequest.count = backtrace(theRequest.pcs, theMaxSignalFrames);
        theRequest.contextPc =
            static_cast<uint64_t>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
        theRequest.state.store(utThreadRequest::COPIED);
        sem_post(&theRequest.copied);
    }
    errno = savedErrno;
}

void utInstallCaptureHandler()
{
    sem_init(&theRequest.copied, 0, 0);
    // The first walk loads the unwinder, which a signal handler must not have to do.
    void* warm[4];
    backtrace(warm, 4);
    struct sigaction action = {};
    action.sa_sigaction = utCaptureHandler;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(utCaptureSignal(), &action, nullptr);
}

/// Waits for the handler's copy; false when the thread did not answer in time.
bool utAwaitCopy()
{
    timespec until;
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_nsec += theAnswerNanoseconds;
    if (until.tv_nsec >= 1000000000L)
    {
        until.tv_sec += 1;
        until.tv_nsec -= 1000000000L;
    }
    for (;;)
    {
        if (sem_timedwait(&theRequest.copied, &until) == 0)
            return true;
        if (errno == EINTR)
            continue;
        int asked = utThreadRequest::ASKED;
        if (theRequest.state.compare_exchange_strong(asked, utThreadRequest::GIVEN_UP))
            return false;
        // The handler has taken the request: its copy comes at once.
        while (sem_wait(&theRequest.copied) != 0 && errno == EINTR)
        {
        }
        return true;
    }
}

/// The frames of another thread of this process, from the instruction it was stopped at;
/// false when it did not answer.
bool utSiblingFrames(int tid, std::vector<utFrame>& frames)
{
    std::call_once(theHandlerInstalled, utInstallCaptureHandler);
    std::lock_guard<std::mutex> hold(theRequestLock);
    theRequest.tid.store(tid);
    theRequest.state.store(utThreadRequest::ASKED);
    bool copied = false;
    if (syscall(SYS_tgkill, getpid(), tid, utCaptureSignal()) == 0)
        copied = utAwaitCopy();
    if (copied)
    {
        // Drop the handler's own frames: the thread's frames start at its instruction.
        int first = 0;
        while (first < theRequest.count &&
               reinterpret_cast<uint64_t>(theRequest.pcs[first]) != theRequest.contextPc)
            ++first;
        if (first == theRequest.count)
            first = 0;
        for (int i = first; i < theRequest.count; ++i)
            frames.push_back({reinterpret_cast<uint64_t>(theRequest.pcs[i]), i == first});
    }
    theRequest.tid.store(0);
    theRequest.state.store(utThreadRequest::IDLE);
    return copied;
}

// --- Threads of another process ------------------------------------------------------------------

int utCollectFrame(Dwfl_Frame* frame, void* arg)
{
    auto* frames = static_cast<std::vector<utFrame>*>(arg);
    Dwarf_Addr pc = 0;
    bool activation = false;
    if (!dwfl_frame_pc(frame, &pc, &activation))
        return DWARF_CB_ABORT;
    frames->push_back({pc, activation});
    return frames->size() >= static_cast<size_t>(theMaxSignalFrames) ? DWARF_CB_ABORT
                                                                      : DWARF_CB_OK;
}

/// The frames of a thread of another process; false when it cannot be stopped.
bool utForeignFrames(utSymbols& symbols, int tid, std::vector<utFrame>& frames)
{
    if (!symbols.attach())
        return false;
    dwfl_getthread_frames(symbols.dwfl(), tid, utCollectFrame, &frames);
    return !frames.empty();
}

/// The thread ids of a process, from /proc; false when they cannot be listed.
bool utListThreads(int pid, std::vector<int>& tids)
{
    if (pid <= 0)
        return false;
    char folder[64];
    std::snprintf(folder, sizeof(folder), "/proc/%d/task", pid);
    DIR* tasks = opendir(folder);
    if (!tasks)
        return false;
    while (const dirent* entry = readdir(tasks))
    {
        char* end = nullptr;
        const long id = std::strtol(entry->d_name, &end, 10);
        if (end != entry->d_name && *end == '\0' && id > 0)
            tids.push_back(static_cast<int>(id));
    }
    closedir(tasks);
    std::sort(tids.begin(), tids.end());
    return true;
}

/// The frames of any thread: the caller's own, a sibling's or another process's. Not inlined:
/// the caller's own frames start two frames above it.
__attribute__((noinline)) bool utThreadFrames(utSymbols& symbols, int tid, const ucontext_t* context,
                    std::vector<utFrame>& frames)
{
    if (symbols.pid() != getpid())
        return utForeignFrames(symbols, tid, frames);
    if (tid == utThreadId())
    {
        // Skip this function and the public caller above it.
        frames = utOwnFrames(context, 2);
        return true;
    }
    return utSiblingFrames(tid, frames);
}

bool utOtherThreads(UT_TextBuffer& out, utSymbols& symbols, int exclude, int frameBound,
                    bool addresses)
{
    std::vector<int> tids;
    if (!utListThreads(symbols.pid(), tids))
        return false;
    for (int tid : tids)
    {
        if (tid == exclude)
            continue;
        std::vector<utFrame> frames;
        if (!utThreadFrames(symbols, tid, nullptr, frames))
            continue;
        out.appendPrintf("OTHER THREAD %lu\n", static_cast<unsigned long>(tid));
        symbols.appendFrames(out, frames, frameBound, addresses);
    }
    return true;
}

void utAppendSymbolError(UT_TextBuffer& out, const utSymbols& symbols)
{
    out.appendPrintf("SymInitialize returned error: %lu\n", symbols.error());
}

// --- Categories -------------------------------------------------------------------------------

std::mutex theCategoryLock;

std::unordered_set<UT_StringHolder>& utCategories()
{
    static std::unordered_set<UT_StringHolder>* theCategories =
        new std::unordered_set<UT_StringHolder>();
    return *theCategories;
}
} // namespace

// --- UT_Traceback -------------------------------------------------------------------------------

UT_Traceback::UT_Traceback(FILE* output) : myOutput(output) {}

void UT_Traceback::buildTraceback(UT_TextBuffer& out, const ucontext_t* context,
                                  const char* title, bool markers) const
{
    // Taken first, so that the walk starts in this function and not in the symbol reading.
    std::vector<utFrame> frames = utOwnFrames(context, 0);
    out.clear();
    if (markers)
        out.append(theBeginMarker, static_cast<int64_t>(std::strlen(theBeginMarker)));
    if (title)
        out.appendPrintf("Traceback from %s\n", title);
    utSymbols symbols(getpid());
    if (!symbols.ok())
        utAppendSymbolError(out, symbols);
    else
    {
        const int self = utThreadId();
        const bool addresses = myFlags & theAddressesFlag;
        out.appendPrintf("CURRENT THREAD %lu\n", static_cast<unsigned long>(self));
        symbols.appendFrames(out, frames, myFrameLimit + 2, addresses);
        if (myFlags & theAllThreadsFlag)
            utOtherThreads(out, symbols, self, myFrameLimit + 2, addresses);
    }
    if (markers)
        out.append(theEndMarker, static_cast<int64_t>(std::strlen(theEndMarker)));
}

void UT_Traceback::printTraceback(const char* title, bool markers) const
{
    printTraceback(nullptr, title, markers);
}

void UT_Traceback::printTraceback(const ucontext_t* context, const char* title,
                                  bool markers) const
{
    UT_TextBuffer text;
    buildTraceback(text, context, title, markers);
    std::fprintf(myOutput, "%s", text.c_str());
}

void UT_Traceback::printTracebackIfEnabled(const char* category, const char* title,
                                           bool markers) const
{
    if (isCategoryEnabled(category))
        printTraceback(nullptr, title, markers);
}

void UT_Traceback::enableCategory(const char* name, bool on)
{
    if (!name)
        return;
    std::lock_guard<std::mutex> hold(theCategoryLock);
    if (on)
        utCategories().insert(UT_StringHolder(name));
    else
        utCategories().erase(UT_StringHolder(name));
}

bool UT_Traceback::isCategoryEnabled(const char* name)
{
    if (!name)
        return false;
    std::lock_guard<std::mutex> hold(theCategoryLock);
    return utCategories().count(UT_StringHolder(name)) != 0;
}

// --- Threads and processes ---------------------------------------------------------------------

bool UTtracebackThread(UT_TextBuffer& out, int pid, int tid, const ucontext_t* context,
                       int frameBound, bool addresses)
{
    utSymbols symbols(pid);
    if (!symbols.ok())
        return false;
    std::vector<utFrame> frames;
    if (utThreadFrames(symbols, tid, context, frames))
        symbols.appendFrames(out, frames, frameBound, addresses);
    return true;
}

bool UTtracebackOtherThreads(UT_TextBuffer& out, int pid, int excludeThreadId, int frameBound,
                             bool addresses)
{
    utSymbols symbols(pid);
    return symbols.ok() && utOtherThreads(out, symbols, excludeThreadId, frameBound, addresses);
}

bool UTtracebackProcess(UT_TextBuffer& out, int pid, bool markers)
{
    if (markers)
        out.append(theBeginMarker, static_cast<int64_t>(std::strlen(theBeginMarker)));
    bool result = false;
    utSymbols symbols(pid);
    if (!symbols.ok())
        utAppendSymbolError(out, symbols);
    else
        result = utOtherThreads(out, symbols, 0, theProcessFrameBound, false);
    if (markers)
        out.append(theEndMarker, static_cast<int64_t>(std::strlen(theEndMarker)));
    return result;
}

// --- Stack sizes --------------------------------------------------------------------------------

int64_t UTstackExtent()
{
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0)
        return -1;
    void* base = nullptr;
    size_t size = 0, guard = 0;
    pthread_attr_getstack(&attributes, &base, &size);
    pthread_attr_getguardsize(&attributes, &guard);
    pthread_attr_destroy(&attributes);
    return static_cast<int64_t>(size + guard) - 1;
}

int64_t UTstackCommittedSize()
{
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0)
        return 0;
    void* base = nullptr;
    size_t size = 0;
    pthread_attr_getstack(&attributes, &base, &size);
    pthread_attr_destroy(&attributes);
    volatile char here = 0;
    const auto top = reinterpret_cast<uintptr_t>(base) + size;
    const auto at = reinterpret_cast<uintptr_t>(&here);
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t used = top > at ? top - at : 0;
    return static_cast<int64_t>((used + page - 1) / page * page);
}
