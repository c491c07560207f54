/// UT_TextBuffer: the system's scratch text.
///
/// A growable byte buffer that is always NUL-terminated and starts in a 2000-byte store inside
/// the object, so that the usual text (a log line, a message, a path) never touches the heap.
/// Every log line of the server and most text that other modules assemble is built in one,
/// usually as a local variable:
///
///     UT_TextBuffer line;
///     line.appendFormatted("MQ server: registering client '{}'", name);
///     line.append("\n", 1);
///     std::cout << line;
///
/// Besides appending and formatting it offers a raw-write protocol (lockForWrite hands out a
/// writable pointer, a release takes the length back), quoting and backslash escaping, UTF-8 and
/// UTF-16 conversion, line and file reading, search and replace, and hand-over of its heap block
/// to a UT_StringHolder or a UT_MutableString without copying.
///
/// Layout: {data, capacity, length, lock count, inline store}. Heap blocks come from malloc, so
/// that a UT_StringHolderRep of storage kind 2 (or a mutable string) can take them over and free
/// them. Capacity doubles when an append outgrows it (2000, 4000, 8000, ...); lockForWrite and
/// ensureCapacity grow to exactly what they are asked for.
///
/// Lock protocol: while a raw write pointer is out (lock count above 0) the appending and editing
/// operations leave the text alone; each operation's comment says whether it does. The lock is
/// not a thread lock: a buffer is used by one thread at a time.
///
/// Unless a comment says otherwise, a text argument must not point into this buffer's own
/// storage.
#pragma once

#include "UT_FormatArg.h"

#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <iosfwd>

class UT_IStream;
class UT_MutableString;
class UT_PtrVector;
class UT_StringHolder;

class UT_TextBuffer
{
public:
    /// Bytes of the store inside the object.
    static constexpr int64_t theInlineSize = 2000;

    /// An empty text in the inline store: capacity 2000, length 0, not locked.
    UT_TextBuffer() noexcept : myData(myInline), myCapacity(theInlineSize) { myInline[0] = '\0'; }
    ~UT_TextBuffer();

    UT_TextBuffer(const UT_TextBuffer&) = delete;
    UT_TextBuffer& operator=(const UT_TextBuffer&) = delete;

    // --- Access --------------------------------------------------------------------------------

    /// The text, NUL-terminated; it may hold NUL bytes of its own before length().
    const char* c_str() const noexcept { return myData; }
    /// Bytes of text, not counting the terminator.
    int64_t length() const noexcept { return myLength; }
    /// Bytes available at c_str(); 2000 while the text is in the inline store.
    int64_t capacity() const noexcept { return myCapacity; }
    bool isEmpty() const noexcept { return myLength == 0; }
    /// True while a raw write pointer is out.
    bool isLocked() const noexcept { return myLockCount > 0; }
    /// True when the byte at length() is the terminator.
    bool isTerminated() const noexcept { return myData[myLength] == '\0'; }

    /// The object's own size when inclusive, else 0; plus the capacity of a heap block.
    int64_t getMemoryUsage(bool inclusive) const noexcept;

    // --- Growth and raw writing ----------------------------------------------------------------

    /// Makes the capacity at least n: exactly n when it has to grow. Leaving the inline store
    /// copies all 2000 bytes of it into the new block.
    void ensureCapacity(int64_t n);

    /// Doubles the capacity until it exceeds the length (room for the terminator).
    void growToFit();

    /// Hands out data + offset for writing up to size bytes and a NUL, growing exactly to
    /// offset + size + 1 when needed, and raises the lock count.
    char* lockForWrite(int64_t offset, int64_t size);

    /// Lowers the lock count. The release that brings it to 0 takes the length from the first
    /// NUL when recomputeLength is set; the writer must have written that NUL.
    void releaseLock(bool recomputeLength);

    /// Lowers the lock count. The release that brings it to 0 terminates the text at n and
    /// takes n as the length.
    void releaseLockWithLength(int64_t n);

    /// Writing in place behind the text, for writers that add many short pieces: appendRoom
    /// makes room for n more bytes and the terminator, growing by doubling as the appends do,
    /// and answers where they go; appendWritten then takes the bytes up to end (at most n of
    /// them) into the text and terminates it. Nothing changes in between. Not for a locked
    /// buffer, whose raw writer owns that room.
    ///
    ///     char* p = buffer.appendRoom(24);
    ///     p = std::to_chars(p, p + 24, value).ptr;
    ///     buffer.appendWritten(p);
    char* appendRoom(int64_t n)
    {
        assert(myLockCount == 0 && "writing in place while locked");
        if (myCapacity <= myLength + n)
            growToHold(myLength + n + 1);
        return myData + myLength;
    }
    void appendWritten(char* end)
    {
        assert(end >= myData + myLength && end < myData + myCapacity && "not behind the text");
        *end = '\0';
        myLength = end - myData;
    }

    /// Empties the text (length 0, first byte NUL), unless locked.
    void clear() noexcept
    {
        if (isLocked())
            return;
        myLength = 0;
        myData[0] = '\0';
    }

    // --- Appending and setting -----------------------------------------------------------------

    /// Appends n bytes, NUL bytes included. The bytes may lie in this buffer. Ignored while
    /// locked.
    void append(const void* bytes, int64_t n)
    {
        // The usual case, inline: the bytes fit behind the text, so nothing moves.
        // The fields are read once: the stores below may alias them as far as the compiler
        // knows.
        char* const data = myData;
        const int64_t length = myLength + n;
        if (myLockCount == 0 && n > 0 && length < myCapacity)
        {
            std::memmove(data + myLength, bytes, static_cast<size_t>(n));
            data[length] = '\0';
            myLength = length;
            return;
        }
        appendGrowing(bytes, n);
    }

    /// Appends one byte. Ignored while locked.
    void append(char c)
    {
        char* const data = myData;
        const int64_t length = myLength;
        if (myLockCount == 0 && length + 1 < myCapacity)
        {
            data[length] = c;
            data[length + 1] = '\0';
            myLength = length + 1;
            return;
        }
        appendGrowing(&c, 1);
    }

    /// Inserts n bytes at pos: nothing when pos < 0, bytes is null or n <= 0; a pos past the end
    /// appends. The bytes may lie in this buffer. Ignored while locked.
    void insert(int64_t pos, const char* bytes, int64_t n);

    /// Replaces the text by printf-style output, growing until it fits; returns the printer's
    /// character count, or on a printer error the length of what it produced. Does not consult
    /// the lock.
    int printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int vprintf(const char* format, va_list args) __attribute__((format(printf, 2, 0)));

    /// Appends printf-style output (formatted in a temporary buffer) and returns its count.
    /// While locked nothing is appended, but the count is still returned.
    int appendPrintf(const char* format, ...) __attribute__((format(printf, 2, 3)));

    /// Appends the "{}"-formatted text (see UT_BraceFormatter) and returns the number of bytes
    /// appended; the buffer grows at most once. While locked: 0, nothing appended. No argument
    /// may be this buffer's own text.
    ///
    ///     buffer.appendFormatted("tcp://{}:{}", address, port);
    template <typename... Args>
    int64_t appendFormatted(const char* format, const Args&... args)
    {
        if constexpr (sizeof...(Args) == 0)
            return appendFormattedArgs(format, nullptr, 0);
        else
        {
            const UT_FormatArg list[] = {UT_FormatArg(args)...};
            return appendFormattedArgs(format, list, sizeof...(Args));
        }
    }

    /// The engine's front end: appends format filled with count prepared arguments.
    int64_t appendFormattedArgs(const char* format, const UT_FormatArg* args, uint64_t count);

    /// Appends the text, in double quotes when force is set or the text holds a space, tab,
    /// line feed, vertical tab or form feed, with a backslash before every double quote and
    /// backslash. A null or empty text appends "". Ignored while locked.
    void appendQuoted(const char* text, bool force);

    /// Appends n bytes with C-style escapes (\0 \t \n \r \" \\ and \xhh for other bytes below
    /// 32 and above 126), in double quotes when force is set, n is 0, or a byte is a space, a
    /// control byte, 127 or above, a backslash or a double quote. A null text appends "".
    /// Ignored while locked.
    void appendEscaped(const char* text, int64_t n, bool force);
    /// The same for a NUL-terminated text.
    void appendEscaped(const char* text, bool force);
    /// Not provided: an int64 count without force would silently convert to force.
    void appendEscaped(const char* text, int64_t n) = delete;

    /// Appends a byte count as a size with two decimals and a unit ("1.50 MB"). Ignored while
    /// locked.
    void appendMemorySize(int64_t bytes);

    // Defined in UT_TimeFormat.cpp, whose header describes the conversions and the duration
    // text.
    /// Replaces the text with the time formatted by format (the seconds form as local time);
    /// returns the number of conversions. Ignored while locked (0).
    int32_t formatTime(const char* format, const tm& time);
    int32_t formatTime(const char* format, time_t time);
    /// Appends the duration of seconds as [h:]m:ss[.hh]: the hours when forceHours or there
    /// are any (then the minutes with two digits), else the minutes when forceMinutes or
    /// there are any; the hundredths when forceFraction or they are not 0. Ignored while
    /// locked.
    void appendDuration(double seconds, bool forceHours, bool forceMinutes, bool forceFraction);
    /// The same, replacing the text.
    void formatDuration(double seconds, bool forceHours, bool forceMinutes, bool forceFraction);

    /// Appends the first word of text (the run of non-white-space bytes after its leading white
    /// space); nothing for a null or blank text. Ignored while locked.
    void appendFirstWord(const char* text);

    /// Makes the text columns / tabWidth tabs and columns % tabWidth blanks; a tab width below
    /// 2 counts as 1. Ignored while locked.
    void setIndentation(int64_t columns, int64_t tabWidth);

    /// Makes the text the decimal form of v. While locked the old text is not cleared and the
    /// length is left to the outer release.
    void setFromInt(int64_t v);
    void setFromUInt(uint64_t v);

    // --- Conversion, hand-over and copying -----------------------------------------------------

    /// Replaces the contents by the UTF-16 code units (native byte order) of a UTF-8 text and a
    /// zero unit; the length counts the zero unit's two bytes. A null or empty text gives
    /// length 0 and two NUL bytes. Overlong forms, surrogates and values above U+10FFFF become
    /// U+FFFD; a byte that cannot start a sequence, or a missing continuation byte, ends the
    /// conversion. Ignored while locked.
    void convertUTF8ToUTF16(const char* utf8);

    /// Replaces the text by the UTF-8 form of a zero-terminated UTF-16 text. A leading 0xFEFF
    /// is skipped; a leading 0xFFFE is skipped and the rest read byte-swapped; unpaired
    /// surrogates become U+FFFD. Ignored while locked.
    void convertUTF16ToUTF8(const char16_t* utf16);

    /// Changes the ASCII letters of the text. Does not consult the lock.
    void lowerCase() noexcept;
    void upperCase() noexcept;

    /// Gives the text to target, replacing its value: a heap block is adopted without copying
    /// (a kind-2 representation) and the buffer returns to its inline store; text in the inline
    /// store is copied. An empty text leaves target null. The buffer ends empty.
    void handOverToHolder(UT_StringHolder& target);

    /// Gives the text to target, replacing its text: a heap block is taken over without
    /// copying (the buffer returns to its inline store), text in the inline store is copied and
    /// the buffer cleared. The target ends owning its text. Does not consult the lock.
    void handOverToMutableString(UT_MutableString& target);

    /// Gives target an owned copy of the text (of at most 2^31 - 1 bytes).
    void copyToMutableString(UT_MutableString& target) const;

    /// Copies min(size - 1, length) bytes and a NUL to dest (nothing when size < 1).
    void copyToCString(char* dest, int64_t size) const noexcept;

    /// Writes exactly length() bytes, embedded NULs included.
    friend std::ostream& operator<<(std::ostream& os, const UT_TextBuffer& buffer);

    // --- Editing and searching -----------------------------------------------------------------

    /// Removes count bytes from start: a negative start shortens the count by as much and
    /// starts at 0; a range past the end stops there. Ignored while locked.
    void removeRange(int64_t start, int64_t count);

    /// Replaces the occurrences of search (left to right, not overlapping), at most maxCount of
    /// them when maxCount >= 1, and returns how many were replaced. Does not consult the lock.
    int replaceText(const char* search, const char* replacement, int maxCount);

    /// Cuts the text at the first c that is outside single or double quotes and not behind a
    /// backslash; returns whether it found one. Does not consult the lock.
    bool cutAtUnquotedChar(char c) noexcept;

    /// Reads the next token of the text at cursor: skips the bytes of separators, makes this
    /// buffer's text the bytes up to the next separator or the end (appends are skipped while
    /// locked) and moves cursor past that one separator. False, with the buffer unchanged, when
    /// only separators were left.
    ///
    ///     "  one,two" with " ,": "one" (cursor at "two"), then "two", then false
    bool takeToken(const char*& cursor, UT_MutableString separators);

    /// The number of places where sub occurs, overlapping ones included; 0 for a null or empty
    /// sub.
    int countOccurrences(const char* sub) const noexcept;

    /// Removes every byte that occurs in set and returns how many. Does not consult the lock.
    int removeChars(const char* set) noexcept;

    /// Removes the leading white space (bytes 9 to 13 and 32); returns whether there was any,
    /// also while locked, when nothing changes.
    bool stripLeadingWhitespace() noexcept;

    /// Remove the trailing white space or the trailing digits; return whether there were any.
    /// They do not consult the lock.
    bool stripTrailingWhitespace() noexcept;
    bool stripTrailingDigits() noexcept;

    /// Cuts trailing white space that holds a line break just behind its first line break, so
    /// that the text keeps one. Returns the last byte that is not white space, the start when
    /// every byte is white space, null for an empty text. Does not consult the lock.
    char* trimTrailingBlankLines() noexcept;

    /// Makes the text replacement with its wildcards filled from what the wildcards of the
    /// pattern list patterns (separated by ", ", see UTmatchPatternList) matched in text: each
    /// '*' takes the next '*' capture and each '?' the next '?' byte (at most 256 of each);
    /// "*(n)" and "?(n)" first move to capture n (0 the first, optional sign). A counter stays at
    /// its last capture once there, so further wildcards repeat it; one outside the captures
    /// adds nothing. Without wildcards in replacement, or when text does not match, the text is
    /// replacement as it stands. False for a '(' without its ')', which ends the expansion.
    /// Appends are ignored while locked.
    ///
    ///     "*-?.png" for "IMG_1_2.jpg" against "*_?.jpg" -> "IMG_1-2.png"
    ///     "?(1)?(0)*" for "ab.c" against "??.*" -> "bac"
    bool expandWildcardReplacement(const char* replacement, const char* text,
                                   const char* patterns);

    // --- Reference expansion -------------------------------------------------------------------
    //
    // Defined in UT_ReferenceExpansion.cpp, whose header describes the ':' modifiers.

    /// Looks up the value of a variable for expandReferences: the value, or null when the name
    /// is not defined. The text stays the callback's; it is copied before the next call.
    using ReferenceLookup = const char* (*)(const char* name, void* userData);

    /// Gives the text that replaces a backquoted command (its text between the backquotes,
    /// backslashes kept), or null for none. The text stays the callback's.
    using CommandCallback = const char* (*)(const char* commandText, void* userData);

    /// Replaces the contents by text with its shell-style references expanded, and returns the
    /// number of expansions made (braced references inside braces included). Ignored while
    /// locked, apart from the count; a null text gives 0.
    ///  - With expandVariables, $NAME (letters, digits, '_') and ${TEXT}, whose TEXT (nested
    ///    braces counted) is expanded first and then used as the name; braces nested deeper
    ///    than 16 levels are used as they stand. The value comes from lookup (null:
    ///    UTenvironmentLookup); a name without a value makes the reference vanish. A '$' before
    ///    anything else stays; an unclosed "${" copies the rest of the text as it stands and
    ///    ends the expansion.
    ///  - A ':' modifier chain right behind a plain $NAME (not a braced one) is applied to the
    ///    value (UT_MutableString::applyModifiers), unless the on/off variable
    ///    QUILLON8_COMPATIBILITY is on, when it is ordinary text.
    ///  - $F followed by digits is F padded to that width (at most 256): a signed number keeps
    ///    its sign first and gets '0's behind it, a value that starts with a digit gets '0's,
    ///    any other spaces. The modifiers apply to the padded value.
    ///  - With expandTilde, a '~' at the start or after white space, not followed by a letter or
    ///    digit, becomes the HOME value of the environment control (unchanged when it has none).
    ///  - With a command callback, a backquoted command is replaced by the callback's text (the
    ///    command vanishes for null); a command without its closing backquote still runs, and
    ///    the expansion ends behind it. Without one, backquotes are ordinary characters.
    ///  - A backslash before '$', '~', '`' or an apostrophe makes that character literal and
    ///    goes; two backslashes give one; any other backslash stays.
    ///  - Unless expandInComments, "//" up to the line end and "/*" up to "*/" are copied as they
    ///    stand.
    ///
    ///     "${A}B" with A = "1" -> "1B"    "$UNSET/x" -> "/x"    "\$A" -> "$A"
    ///     "$F4" with F = 7 -> "0007"      "~/x" with HOME = "/home/u" -> "/home/u/x"
    ///     "$P:t:r" with P = "/a/b/c.tar.gz" -> "c.tar"
    int expandReferencesFull(const char* text, ReferenceLookup lookup, CommandCallback command,
                             void* userData, bool expandVariables, bool expandTilde,
                             bool expandInComments);

    /// expandReferencesFull with variables and no command callback.
    int expandReferences(const char* text, ReferenceLookup lookup, void* userData,
                         bool expandTilde, bool expandInComments);

    // --- Reading -------------------------------------------------------------------------------

    /// Appends the contents of the file at path (UTF-8); false when locked, when the file
    /// cannot be opened or measured, or when fewer bytes than its size could be read (what was
    /// read is kept).
    bool readFile(const char* path);

    /// Replaces the text by the next line, without its line break and a final carriage return.
    /// False at the end of input or on a stream error; a partly read line stays. Signals that
    /// come while a FILE's read waits (on a pipe, a terminal) neither end nor shorten the line.
    bool readLine(std::istream& is);
    bool readLine(FILE* file);

    /// Reads lines until one holds a word and splits it in place at the separator bytes, runs of
    /// them counting as one; words (emptied first) gets pointers to the words, which point into
    /// this buffer and stay valid until it next changes. A line is first cut at its first byte
    /// of commentChars (when given), and every line read adds one to *lineCounter (when given).
    /// False for a null source and at the end of the input.
    bool readLineWords(std::istream* is, UT_PtrVector& words, int* lineCounter,
                       const char* commentChars, const char* separators);
    bool readLineWords(FILE* file, UT_PtrVector& words, int* lineCounter,
                       const char* commentChars, const char* separators);
    /// The input stream reads its lines with readUntilChar at '\n'.
    bool readLineWords(UT_IStream* is, UT_PtrVector& words, int* lineCounter,
                       const char* commentChars, const char* separators);

private:
    /// append when the text must grow (or the buffer is locked). Out of line: the rare case.
    void appendGrowing(const void* bytes, int64_t n);

    /// Doubles the capacity until it holds total bytes. Out of line: the rare case.
    void growToHold(int64_t total);

    /// Sets the length, grows for it and terminates: the common tail of the appends. Returns
    /// the position of the old end.
    char* extendBy(int64_t n)
    {
        const int64_t oldLength = myLength;
        myLength += n;
        if (myCapacity < myLength + 1)
            growToFit();
        myData[myLength] = '\0';
        return myData + oldLength;
    }

    bool isInline() const noexcept { return myData == myInline; }
    bool pointsIntoStorage(const void* p) const noexcept
    {
        const char* c = static_cast<const char*>(p);
        return c >= myData && c < myData + myCapacity;
    }

    /// Goes back to the inline store, empty, without freeing anything.
    void resetToInline() noexcept
    {
        myData = myInline;
        myCapacity = theInlineSize;
        myLength = 0;
        myInline[0] = '\0';
    }

    /// Cuts the line just read at its comment, counts it and splits it into words, under the
    /// lock so that the word pointers stay on this storage. Returns whether it held a word.
    bool splitLineWords(UT_PtrVector& words, int* lineCounter, const char* commentChars,
                        const char* separators);

    /// Exchanges storage, capacity, length and lock count; inline texts are copied across.
    void swapStorage(UT_TextBuffer& other) noexcept;

    char* myData;
    int64_t myCapacity;
    int64_t myLength = 0;
    int32_t myLockCount = 0;
    /// Aligned as a heap block is, for block copies into it and for the UTF-16 units that
    /// convertUTF8ToUTF16 leaves in it.
    alignas(16) char myInline[theInlineSize];
};

/// The default lookup of UT_TextBuffer::expandReferences: UTgetEnv of the name; userData is not
/// used.
const char* UTenvironmentLookup(const char* name, void* userData);
