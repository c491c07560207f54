/// Console set-up for programs whose standard streams may have no destination.
///
/// A program started without a console (detached, or with its standard streams closed) would
/// lose what it writes. UTsetupConsole, run once by such a program, checks the three standard
/// descriptors and gives the closed ones a destination: the controlling terminal when there is
/// one, and otherwise the console window, UT_Console.
///
///     UTsetupConsole();              // at start
///     UTsetConsoleKeepOpen(false);   // from a fatal-signal path: do not hold the exit
///     UTshutdownConsole();           // from the exit path
///
/// This system has no windows: UT_Console is the window's text model without the window. Its
/// descriptors 1 and 2 (as asked) write into a pipe that a reader thread drains into a line
/// store, which keeps at most QUILLON_CONSOLE_LINES lines (256 unless set; 64 to 65535) and
/// 31872 characters, dropping the oldest lines first. Every line break (a line feed, a carriage
/// return, or either pair of the two) is stored as carriage return and line feed. Mark lines
/// ("-- N " padded with '-' to 80 characters) number the places the user wants to find again;
/// Clear empties the store and starts the numbering at 1 again.
///
/// Code that starts child processes asks UTchildProcessCreationFlags whether they are to be
/// started without console windows of their own.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

class DialogTemplate;
class UT_TextBuffer;

/// Once per process: when a standard descriptor is closed, gives it a destination. Nothing with
/// QUILLON_DISABLE_CONSOLE on or when all three are open. Otherwise, with QUILLON_TEXT_CONSOLE
/// on or QUILLON_WINDOW_CONSOLE off, the closed streams are reopened, unbuffered, on the
/// controlling terminal (/dev/tty) when it can be opened: the process then has its own console.
/// Failing that, when standard output or standard error is closed, the console window is made
/// for those two that are closed.
void UTsetupConsole();

/// Called by the exit path: ends the console window's reader after it has taken in what was
/// written, puts back the standard descriptors it replaced (one that was closed before goes to
/// /dev/null), frees the window, and clears the set-up flag. Without a window it only clears
/// the flag.
void UTshutdownConsole();

/// Whether UTsetupConsole reopened streams on a terminal.
bool UThasOwnConsole();

/// CREATE_NO_WINDOW (0x08000000) when the console set-up has run and the process got no
/// console of its own; otherwise 0.
int UTchildProcessCreationFlags();

/// Sets the keep-open flag (true at start), which says whether the exit may wait until the
/// user has closed the console window. A window that the user could close does not exist here,
/// so the exit never waits; the flag is kept for the signal path that clears it. Safe to call
/// from a signal handler.
void UTsetConsoleKeepOpen(bool keepOpen);

class UT_Console;

/// The console window made by UTsetupConsole, or null.
UT_Console* UTgetConsoleWindow();

/// The console window's text model, fed through a pipe by a reader thread.
class UT_Console
{
public:
    /// The store's limit on characters: the text control's limit of 32000 less 128.
    static constexpr int64_t theCharacterLimit = 32000 - 128;
    /// The reader takes at most this many bytes at a time.
    static constexpr int32_t theChunkSize = 1024;
    /// Mark lines are padded to this many characters.
    static constexpr int32_t theMarkWidth = 80;

    /// Creates the pipe, points descriptor 1 and/or 2 at it (keeping duplicates of the old
    /// ones, unbuffered streams) and starts the reader. A failure of the pipe or the thread is
    /// printed on standard output ("%s(%d): %s failed - %s\n"); the object then shows nothing.
    UT_Console(bool redirectOutput, bool redirectError);
    /// Closes the console when that has not been done.
    ~UT_Console();

    UT_Console(const UT_Console&) = delete;
    UT_Console& operator=(const UT_Console&) = delete;

    /// Adds text to the store: line breaks become carriage return and line feed, and the
    /// oldest lines go while the store holds more lines than the line limit (a last line
    /// without a break counts, an empty one after the last break does not) or more characters
    /// than the character limit.
    void appendText(const char* text);
    /// Appends the next mark line: "-- N " padded with '-' to 80 characters and a line break.
    void mark();
    /// Empties the store; the next mark line is number 1.
    void clear();
    /// Lets the reader take in what was written, ends it and puts back the descriptors it
    /// replaced. Later calls do nothing.
    void close();

    /// The console window's dialog template: a resizable, minimizable popup with caption and
    /// system menu, centred, titled "Quillon Console", 345 by 120 at (0, 0), no controls, font
    /// "Tahoma" at fontSize points (9 on screens below 109 dots per inch, else 12).
    static void buildDialogTemplate(DialogTemplate& dialog, uint16_t fontSize);

    /// The store's text, lines ending in carriage return and line feed.
    void copyText(UT_TextBuffer& out) const;
    /// The lines in the store, counted as appendText counts them.
    int64_t lineCount() const;
    /// The number the next mark line gets.
    int32_t markNumber() const;

private:
    void readPipe();
    /// Takes one chunk from the pipe into the store; false at the end of the pipe.
    bool readChunk();
    void redirect(int fd);
    void restore(int fd, int& saved);
    void dropFirstLine();
    /// lineCount without the lock.
    int64_t heldLines() const;

    mutable std::mutex myLock;
    std::string myText;
    int64_t myBreaks = 0;
    int32_t myMarkNumber = 1;

    std::thread myReader;
    int myReadEnd = -1;
    int myWriteEnd = -1;
    /// Tells the reader to finish.
    int myStopEvent = -1;
    int mySavedOutput = -1;
    int mySavedError = -1;
    bool myRedirectOutput;
    bool myRedirectError;
    bool myClosed = false;
};
