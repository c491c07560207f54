#include "UT_Console.h"

#include "UT_Desktop.h"
#include "UT_DialogTemplate.h"
#include "UT_EnvControl.h"
#include "UT_ForkHandlers.h"
#include "UT_TextBuffer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>

namespace
{
/// Written from signal handlers, hence a lock-free atomic.
std::atomic<bool> theKeepOpen{true};
bool theSetupDone = false;
/// The standard streams were reopened on a terminal.
bool theOwnConsole = false;
UT_Console* theConsole = nullptr;
/// In a copy made by fork: the console of the parent, whose reader thread the copy does not
/// have. Kept, not closed: the parent's reader goes on reading the copy's output with its own.
UT_Console* theParentsConsole = nullptr;
/// QUILLON_CONSOLE_LINES, read on the first append of the process.
std::atomic<int32_t> theLineLimit{-1};
constexpr int theCreateNoWindow = 0x08000000;
constexpr const char* theTerminal = "/dev/tty";

/// "file(line): call failed - reason" on standard output.
void utReportFailure(int line, const char* call, int error)
{
    std::printf("%s(%d): %s failed - %s\n", "UT/UT_Console.cpp", line, call, std::strerror(error));
}

/// A descriptor at 3 or above: the standard ones that are closed are lowest free and would
/// otherwise be taken by the console's own pipe.
int utAboveStandard(int fd)
{
    if (fd < 0 || fd > 2)
        return fd;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    return moved;
}

bool utIsOpen(int fd)
{
    return fcntl(fd, F_GETFD) != -1;
}

/// Reopens the closed standard streams on the terminal, unbuffered; true when one was. The
/// streams keep their FILE objects: the terminal is opened first and put on the descriptor
/// (a freopen that fails would leave the stream closed for good).
bool utReopenOnTerminal(const bool usable[3])
{
    FILE* const streams[3] = {stdin, stdout, stderr};
    bool reopened = false;
    for (int fd = 0; fd < 3; ++fd)
    {
        if (usable[fd])
            continue;
        const int terminal = open(theTerminal, (fd == 0 ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
        if (terminal < 0)
            continue;
        if (terminal != fd)
        {
            dup2(terminal, fd);
            close(terminal);
        }
        else
            fcntl(fd, F_SETFD, 0);
        std::clearerr(streams[fd]);
        std::setvbuf(streams[fd], nullptr, _IONBF, 0);
        reopened = true;
    }
    return reopened;
}

int32_t utLineLimit()
{
    int32_t limit = theLineLimit.load(std::memory_order_relaxed);
    if (limit < 0)
    {
        limit = UT_EnvControl::getInt(ENV_QUILLON_CONSOLE_LINES);
        theLineLimit.store(limit, std::memory_order_relaxed);
    }
    return limit;
}

/// The text with every line break (LF, CR, CR LF or LF CR) written as CR LF; NUL bytes, which
/// the store cannot show, are left out. Counts the breaks into breaks.
std::string utConvertBreaks(const char* text, size_t length, int64_t& breaks)
{
    std::string out;
    out.reserve(length + length / 8 + 2);
    for (size_t i = 0; i < length; ++i)
    {
        const char c = text[i];
        if (c == '\0')
            continue;
        if (c != '\r' && c != '\n')
        {
            out += c;
            continue;
        }
        const char other = c == '\r' ? '\n' : '\r';
        if (i + 1 < length && text[i + 1] == other)
            ++i;
        out += "\r\n";
        ++breaks;
    }
    return out;
}
} // namespace

// --- Set-up --------------------------------------------------------------------------------

void UTsetupConsole()
{
    if (theSetupDone)
        return;
    UTinstallForkHandlers();
    theSetupDone = true;
    if (UT_EnvControl::getInt(ENV_QUILLON_DISABLE_CONSOLE))
        return;
    const bool usable[3] = {utIsOpen(0), utIsOpen(1), utIsOpen(2)};
    if (usable[0] && usable[1] && usable[2])
        return;

    // A console of its own: the terminal the process runs in, asked for or inherited.
    if (UT_EnvControl::getInt(ENV_QUILLON_TEXT_CONSOLE) ||
        !UT_EnvControl::getInt(ENV_QUILLON_WINDOW_CONSOLE))
    {
        if (utReopenOnTerminal(usable))
        {
            theOwnConsole = true;
            return;
        }
    }
    if (!usable[1] || !usable[2])
        theConsole = new UT_Console(!usable[1], !usable[2]);
}

void UTshutdownConsole()
{
    if (theSetupDone && theConsole)
    {
        theConsole->close();
        delete theConsole;
        theConsole = nullptr;
    }
    theSetupDone = false;
}

bool UThasOwnConsole()
{
    return theOwnConsole;
}

int UTchildProcessCreationFlags()
{
    return theSetupDone && !theOwnConsole ? theCreateNoWindow : 0;
}

void UTsetConsoleKeepOpen(bool keepOpen)
{
    theKeepOpen.store(keepOpen, std::memory_order_relaxed);
}

UT_Console* UTgetConsoleWindow()
{
    return theConsole;
}

// --- The console window ---------------------------------------------------------------------

UT_Console::UT_Console(bool redirectOutput, bool redirectError)
    : myRedirectOutput(redirectOutput), myRedirectError(redirectError)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
    {
        utReportFailure(__LINE__, "CreatePipe()", errno);
        return;
    }
    myReadEnd = utAboveStandard(ends[0]);
    myWriteEnd = utAboveStandard(ends[1]);
    if (myRedirectOutput)
        redirect(1);
    if (myRedirectError)
        redirect(2);

    myStopEvent = utAboveStandard(eventfd(0, EFD_CLOEXEC));
    try
    {
        if (myStopEvent < 0)
            throw std::system_error(errno, std::generic_category());
        myReader = std::thread(&UT_Console::readPipe, this);
    }
    catch (const std::system_error& failure)
    {
        utReportFailure(__LINE__, "CreateThread()", failure.code().value());
        UTsetConsoleKeepOpen(false);
        ::close(myReadEnd);
        myReadEnd = -1;
    }
}

UT_Console::~UT_Console()
{
    close();
}

void UT_Console::redirect(int fd)
{
    int& saved = fd == 1 ? mySavedOutput : mySavedError;
    saved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    // The descriptor itself is inherited by child processes, as the standard streams are.
    dup2(myWriteEnd, fd);
    FILE* stream = fd == 1 ? stdout : stderr;
    std::clearerr(stream);
    std::setvbuf(stream, nullptr, _IONBF, 0);
}

void UT_Console::restore(int fd, int& saved)
{
    if (saved >= 0)
    {
        dup2(saved, fd);
        ::close(saved);
        saved = -1;
        return;
    }
    // The stream had no destination before; the pipe has no reader now.
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0)
    {
        dup2(null, fd);
        ::close(null);
    }
}

void UT_Console::close()
{
    if (myClosed)
        return;
    myClosed = true;
    if (myReader.joinable())
    {
        const uint64_t one = 1;
        while (write(myStopEvent, &one, sizeof(one)) < 0 && errno == EINTR)
        {
        }
        myReader.join();
    }
    if (myStopEvent >= 0)
        ::close(myStopEvent);
    if (myWriteEnd >= 0)
        ::close(myWriteEnd);
    if (myWriteEnd >= 0 && myRedirectOutput)
        restore(1, mySavedOutput);
    if (myWriteEnd >= 0 && myRedirectError)
        restore(2, mySavedError);
    myStopEvent = myWriteEnd = -1;
}

bool UT_Console::readChunk()
{
    char chunk[theChunkSize + 1];
    ssize_t n;
    while ((n = read(myReadEnd, chunk, theChunkSize)) < 0 && errno == EINTR)
    {
    }
    if (n <= 0)
        return false;
    chunk[n] = '\0';
    // Zero bytes end a text: the pieces between them are appended one after another.
    for (ssize_t start = 0; start < n; start += static_cast<ssize_t>(std::strlen(chunk + start)) + 1)
        if (chunk[start])
            appendText(chunk + start);
    return true;
}

void UT_Console::readPipe()
{
    pollfd waits[2] = {{myReadEnd, POLLIN, 0}, {myStopEvent, POLLIN, 0}};
    for (;;)
    {
        if (poll(waits, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            break;
        }
        if (waits[1].revents)
        {
            // Finish: take in what the writers have put into the pipe so far.
            pollfd pending = {myReadEnd, POLLIN, 0};
            while (poll(&pending, 1, 0) > 0 && readChunk())
            {
            }
            break;
        }
        if (waits[0].revents && !readChunk())
            break;
    }
    ::close(myReadEnd);
    myReadEnd = -1;
}

// --- The store ------------------------------------------------------------------------------

void UT_Console::dropFirstLine()
{
    const size_t end = myText.find("\r\n");
    if (end == std::string::npos)
    {
        myText.clear();
        return;
    }
    myText.erase(0, end + 2);
    --myBreaks;
}

void UT_Console::appendText(const char* text)
{
    if (!text)
        return;
    int64_t breaks = 0;
    const std::string converted = utConvertBreaks(text, std::strlen(text), breaks);
    const int32_t limit = utLineLimit();

    std::lock_guard<std::mutex> hold(myLock);
    myText += converted;
    myBreaks += breaks;
    while (!myText.empty() &&
           (heldLines() > limit || static_cast<int64_t>(myText.size()) > theCharacterLimit))
        dropFirstLine();
}

void UT_Console::mark()
{
    int32_t number;
    {
        std::lock_guard<std::mutex> hold(myLock);
        number = myMarkNumber++;
    }
    char line[theMarkWidth + 32];
    int length = std::snprintf(line, sizeof(line), "-- %d ", number);
    while (length < theMarkWidth)
        line[length++] = '-';
    line[length++] = '\n';
    line[length] = '\0';
    appendText(line);
}

void UT_Console::clear()
{
    std::lock_guard<std::mutex> hold(myLock);
    myText.clear();
    myBreaks = 0;
    myMarkNumber = 1;
}

void UT_Console::buildDialogTemplate(DialogTemplate& dialog, uint16_t fontSize)
{
    using D = DialogTemplate;
    dialog.setHeader(D::theStylePopup | D::theStyleCaption | D::theStyleSysMenu |
                         D::theStyleThickFrame | D::theStyleMinimizeBox | D::theStyleCenter |
                         D::theStyleSetFont | D::theStyleNoFailCreate | D::theStyle3DLook,
                     0, 0, 0, 345, 120, "Quillon Console", fontSize, "Tahoma");
}

void UT_Console::copyText(UT_TextBuffer& out) const
{
    std::lock_guard<std::mutex> hold(myLock);
    out.clear();
    out.append(myText.data(), static_cast<int64_t>(myText.size()));
}

int64_t UT_Console::heldLines() const
{
    const bool openLine = !myText.empty() && myText.back() != '\n';
    return myBreaks + (openLine ? 1 : 0);
}

int64_t UT_Console::lineCount() const
{
    std::lock_guard<std::mutex> hold(myLock);
    return heldLines();
}

int32_t UT_Console::markNumber() const
{
    std::lock_guard<std::mutex> hold(myLock);
    return myMarkNumber;
}

void UTforkStepConsole(UT_ForkStep step)
{
    if (step != UT_ForkStep::CHILD || !theConsole)
        return;
    // Closing it would stop the parent's reader: the stop event and the pipe are shared, and
    // the parent's next write into the pipe would find no reader.
    theParentsConsole = theConsole;
    theConsole = nullptr;
}
