// The server's entry function: options, signal callbacks, log-file redirection, start, banner,
// connection file and the wait for the end of the running state.
#include "TOVIKN_mqMain.h"

#include "TOVIKN_MQLog.h"
#include "TOVIKN_MQRelay.h"

#include <UT/UT_Args.h>
#include <UT/UT_Clock.h>
#include <UT/UT_Exit.h>
#include <UT/UT_FileUtil.h>
#include <UT/UT_MutableString.h>
#include <UT/UT_NumberParse.h>
#include <UT/UT_Signal.h>
#include <UT/UT_SignalPlatform.h>
#include <UT/UT_StringHolder.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace
{
/// The options: i, p, n, l, g, c and t take one word, w three, r and s none.
constexpr const char* theOptionSpecification = "i:p:n:l:g:c:w:::rst:";

constexpr int32_t theDefaultConnections = 1024;
constexpr int32_t theDefaultLogLevel = 1;
constexpr int32_t theMaxLogLevel = 3;
constexpr uint32_t theMaxPort = 65535;

/// In the system's signal numbering (UT_Signal.h). Hang-up, interrupt, quit, kill and terminate
/// stop the server; kill cannot be caught, and the handler set installs 1, 2, 3 and 15.
constexpr int theForceStopSignals[] = {1, 2, 3, 9, 15};
/// Faults end the process at once; the handler set installs 4 (illegal instruction), 8
/// (arithmetic fault), 11 (segmentation fault) and 22 (abort), the others have no handler.
constexpr int theFatalSignals[] = {4, 5, 22, 7, 8, 10, 11, 12};

const char* const theUsageFormat = "Usage:\t%s [-i ip] [-p port]\n"
                                   "\t\t[-n max_connections]\n"
                                   "\t\t[-l log_level] [-c connection_file]\n"
                                   "\t\t[-g log_file]\n"
                                   "\t\t[-w port max_connections urlpath]\n"
                                   "\t\t[-t max_idle_seconds]\n"
                                   "\t\t[-r]\n"
                                   "\t\t[-s]\n\n";

const char* const theUsageHelp[] = {
    "Lightweight message queue server that uses request-reply",
    "over TCP. Uses a push-pull message mechanism where messages are",
    "pushed by any client and pulled by other clients.",
    "",
    "If the -i option is provided, the server will use it as the IP address",
    "for the client endpoint. Not specifying or using * results in server",
    "automatically using the IP assigned to it. E.g. -i 127.0.0.1",
    "",
    "If the -p option is provided, the server will be run on the specified",
    "port. Otherwise, the program will automatically scan for the first",
    "available port.",
    "",
    "The -n option specifies the maximum number of connections. If it is",
    "not specified, the maximum number of connections will default to 1024.",
    "",
    "The -l option specifies the log level. The log levels are:",
    "0 - None, 1 - Errors, 2 - Warnings, 3 - All. If this option is not",
    "provided, the log level will be set to 1 (Errors).",
    "",
    "If the -c option is provided, the server will write a connection",
    "details file to the specified path.",
    "",
    "If the -w option is provided, a HTTP server will also be started",
    "at specified port, with max connections, and url relative path ",
    "(e.g. '-w 5001 64 report/prog1' will listen at",
    "http://127.0.0.1:5001/report/prog1 with 64 max connections).",
    "",
    "If the -s option is provided, then this will run as a persistent",
    "server (e.g. service) which means it cannot be remotely shutdown",
    "nor will it timeout when no clients are connected.",
    "",
    "If the -g option is provided, the server will direct all logging to the",
    "specified file by redirecting stdout and stderr.",
    "",
    "If the -r option is provided, the server will use round robin load",
    "balancing when sending messages to clients with the same name.",
    "",
};

/// The one server of the process; the force-stop callback reads it from another thread.
std::atomic<TOVIKN_MQRelay*> theServer{nullptr};

/// Set by the main thread once it is done with the start, the banner and the connection file
/// (or the start failed), just before its wait. Until then the force stop leaves the server
/// alone: the main thread is still writing and reading the fields that a stop changes.
std::atomic<bool> theStartupDone{false};

void finishStartup()
{
    theStartupDone.store(true, std::memory_order_release);
}

/// Who ends the process: the main thread after its normal stop (or a failed start), or the
/// force-stop callback. The first to claim it decides the exit code; the other waits for the
/// end, so that a force stop that makes the main loop return still exits with 1.
enum ExitOwner : int
{
    EXIT_UNCLAIMED = 0,
    EXIT_BY_MAIN = 1,
    EXIT_BY_FORCE_STOP = 2
};
std::atomic<int> theExitOwner{EXIT_UNCLAIMED};

bool claimExit(ExitOwner owner)
{
    int unclaimed = EXIT_UNCLAIMED;
    return theExitOwner.compare_exchange_strong(unclaimed, owner);
}

/// The thread that lost the claim waits here until the other one has ended the process.
[[noreturn]] void waitForExit()
{
    for (;;)
        UTsleep(1000);
}

/// A decimal option value: leading blanks, a sign and digits, clamped to the int32 range; 0
/// when the text holds no number.
int32_t decimalArgument(const char* text)
{
    int32_t value = 0;
    UTparseInteger(text, nullptr, &value, 10, 0);
    return value;
}

/// A floating-point option value; 0 when the text holds no number.
double floatArgument(const char* text)
{
    double value = 0;
    UTparseFloat(text, nullptr, &value, 0);
    return value;
}

/// A count truncated toward zero and held in the int32 range (NaN gives 0).
int32_t truncatedCount(double value)
{
    if (!(value == value))
        return 0;
    if (value >= 2147483647.0)
        return INT32_MAX;
    if (value <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(std::trunc(value));
}

/// The -g option: the folder of the log file is created, standard output is appended to the
/// file and standard error writes to the same descriptor. The first line in the file names it.
void redirectToLogFile(const char* path)
{
    UT_MutableString fullPath(path);
    UT_MutableString folder;
    UT_MutableString file;
    fullPath.splitDirectoryAndFile(folder, file);
    UTmakeDirectoryPath(folder.c_str(), 0777, false);

    if (!std::freopen(path, "a", stdout))
    {
        std::fprintf(stderr, "The specified log file \"%s\" cannot be opened.\n", path);
        UTexitProcess(1);
    }
    dup2(fileno(stdout), fileno(stderr));
    std::printf("Logging to: %s\n", path);
    // Error lines go straight to the descriptor; this line must come before them.
    std::fflush(stdout);
}

/// A failed start: the server releases what it created and the process ends with the code.
[[noreturn]] void exitAfterFailedStart(TOVIKN_MQRelay* server, int32_t code)
{
    finishStartup();
    server->stop();
    if (!claimExit(EXIT_BY_MAIN))
        waitForExit();
    std::exit(code);
}
} // namespace

TOVIKN_MQRelay* TOVIKN_getServer()
{
    return theServer.load(std::memory_order_acquire);
}

void TOVIKN_setServer(TOVIKN_MQRelay* server)
{
    TOVIKN_MQRelay* previous = theServer.exchange(server, std::memory_order_acq_rel);
    if (!previous || previous == server)
        return;
    previous->stop();
    delete previous;
}

void TOVIKN_printUsage(const UT_Args& args)
{
    std::fprintf(stderr, theUsageFormat, args.argumentAt(0));
    for (const char* line : theUsageHelp)
        std::fprintf(stderr, "%s\n", line);
    UTexitProcess(1);
}

void TOVIKN_onForceStop()
{
    // The main thread has already finished its own stop and is ending the process with 0.
    if (!claimExit(EXIT_BY_FORCE_STOP))
        waitForExit();
    std::fputs("Force stopping server!\n", stdout);
    std::fflush(stdout);
    // Stop a running server. Until the main thread has started and announced it, and in any
    // state but running (an idle shutdown or a kill just accepted, a stop under way), the main
    // thread is on its way to its own stop: wait until that is done before the process ends.
    while (TOVIKN_MQRelay* server = TOVIKN_getServer())
    {
        if (!theStartupDone.load(std::memory_order_acquire))
        {
            UTsleep(10);
            continue;
        }
        const int32_t state = server->state();
        if (state == TOVIKN_RELAY_STOPPED)
            break;
        if (state == TOVIKN_RELAY_RUNNING)
            server->stop();
        else
            UTsleep(10);
    }
    UTexitProcess(1);
}

void TOVIKN_onFatalSignal()
{
    // Inside a fault handler the stream's lock and buffer cannot be trusted: the text goes
    // straight to the descriptor (every log line and the banner were flushed when written), and
    // the exit leaves at once.
    if (UTisInFaultHandler())
        UTwriteSignalSafe(STDOUT_FILENO, "Fatal error!\n");
    else
    {
        std::fputs("Fatal error!\n", stdout);
        std::fflush(stdout);
    }
    UTexitProcess(1);
}

namespace
{
/// Everything between installing the signal callbacks and removing them: the options, the
/// start, the banner, the wait and the stop.
void runServer(UT_Args& args, int argc, char** argv)
{
    UT_StringHolder address("*");

    args.setArguments(argc, argv);
    args.parseOptions(theOptionSpecification);
    // Left-over words, or a word with a letter the option string lacks. An option that ran out
    // of words (count -1) counts as not given.
    if (args.argc() > 1)
        TOVIKN_printUsage(args);

    if (args.found('i'))
        address = UT_StringHolder(args.optionArgument('i', 0));

    int32_t port = 0;
    if (args.found('p'))
    {
        port = decimalArgument(args.optionArgument('p', 0));
        if (static_cast<uint32_t>(port) > theMaxPort)
        {
            std::fprintf(stderr, "Bad port: %d. Expected between %d and %d\n", port, 0,
                         static_cast<int>(theMaxPort));
            TOVIKN_printUsage(args);
        }
    }

    int32_t connections = theDefaultConnections;
    if (args.found('n'))
    {
        connections = decimalArgument(args.optionArgument('n', 0));
        // One connection passes here and is refused by the server's start (406).
        if (connections <= 0)
        {
            std::fprintf(stderr, "Bad max connections: %d.\n", connections);
            TOVIKN_printUsage(args);
        }
    }

    if (args.found('g'))
        redirectToLogFile(args.optionArgument('g', 0));

    int32_t logLevel = theDefaultLogLevel;
    if (args.found('l'))
    {
        logLevel = decimalArgument(args.optionArgument('l', 0));
        if (static_cast<uint32_t>(logLevel) > theMaxLogLevel)
        {
            std::fprintf(stderr, "Log level must be between 0 and 3: %d.\n", logLevel);
            TOVIKN_printUsage(args);
        }
    }
    TOVIKN_setLogLevel(logLevel);

    const bool persistent = args.found('s') != 0;
    const bool oneMessagePerPull = args.found('r') != 0;

    TOVIKN_setServer(new TOVIKN_MQRelay());
    TOVIKN_MQRelay* server = TOVIKN_getServer();
    if (oneMessagePerPull)
        server->setDeliverAll(false);

    if (int32_t code = server->start(address, port, connections, persistent))
        exitAfterFailedStart(server, code);

    // A persistent server never shuts down for idleness.
    if (!persistent && args.found('t'))
        server->setIdleLimit(static_cast<float>(floatArgument(args.optionArgument('t', 0))));

    if (args.found('w'))
    {
        const int32_t httpPort = decimalArgument(args.optionArgument('w', 0));
        const int32_t httpConnections = truncatedCount(floatArgument(args.optionArgument('w', 1)));
        const UT_StringHolder urlPath(args.optionArgument('w', 2));
        if (int32_t code = server->startHTTP(urlPath, httpPort, httpConnections))
            exitAfterFailedStart(server, code);
    }

    const UT_StringHolder banner = server->formatBanner();
    std::printf("%s\n", banner.c_str());
    std::fflush(stdout);

    if (args.found('c'))
        server->writeConnectionFile(UT_StringHolder(args.optionArgument('c', 0)));

    finishStartup();
    server->runMainLoop();
    server->stop();
    // A force stop that ended the running state ends the process itself, with 1.
    if (!claimExit(EXIT_BY_MAIN))
        waitForExit();
}
} // namespace

int TOVIKN_mqMain(int argc, char** argv)
{
    UT_Args args;
    {
        UT_SignalHandlerSet forceStopSet(theForceStopSignals, std::size(theForceStopSignals),
                                         UT_SignalCallback(TOVIKN_onForceStop), 0);
        UT_SignalHandlerSet fatalSet(theFatalSignals, std::size(theFatalSignals),
                                     UT_SignalCallback(TOVIKN_onFatalSignal), 0);
        runServer(args, argc, argv);
        // The fatal set goes first, then the force-stop set.
    }
    // No callback reads the server any more.
    TOVIKN_setServer(nullptr);
    return 0;
}
