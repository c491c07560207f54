/*
 * Keeps a growing, NUL-terminated byte text in a store inside the object until it needs more room,
 * then in a malloc block. Growth goes through ensureCapacity, which may move the block, so code
 * that reads from its own text keeps an offset rather than a pointer. lockForWrite gives outside
 * writers direct access; locks nest, and the last release can set the length. Quoting, escaping
 * and UTF conversion measure first, grow once and then write. The line readers fill the buffer and
 * splitLineWords cuts it in place, so word pointers last only while that text stays where it is.
 */
#include "UT_TextBuffer.h"

#include "UT_Array.h"
#include "UT_BraceFormatter.h"
#include "UT_FileUtil.h"
#include "UT_FreeMemory.h"
#include "UT_IStream.h"
#include "UT_MutableString.h"
#include "UT_NumberText.h"
#include "UT_OnceInitGuard.h"
#include "UT_ProcessEnv.h"
#include "UT_PtrVector.h"
#include "UT_RecursiveSRWLock.h"
#include "UT_StringHolder.h"
#include "UT_UTF8.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <new>
#include <ostream>
#include <string_view>
#include <sys/stat.h>

namespace
{
/// White space wherever the buffer speaks of it: bytes 9 to 13 and 32.
inline bool ut_isWhite(unsigned char c)
{
    return c == ' ' || (c >= 9 && c <= 13);
}

inline bool ut_isDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}
} // namespace

// --- Storage ------------------------------------------------------------------------------------

UT_TextBuffer::~UT_TextBuffer()
{
    // The inline store is part of the object, so only a heap block is given back.
    if (!isInline())
        UTfreeMemory(myData);
}

int64_t UT_TextBuffer::getMemoryUsage(bool inclusive) const noexcept
{
    // Counts the whole heap capacity rather than the text length. The inline store is already
    // within sizeof, so an inline text adds nothing, and gives 0 when the object itself is not to
    // be counted.
    int64_t bytes = inclusive ? static_cast<int64_t>(sizeof(*this)) : 0;
    if (!isInline())
        bytes += myCapacity;
    return bytes;
}

// Raises the capacity to exactly n bytes, the terminator included; rounding up is left to the
// callers. It never shrinks. Any growth may move the text, so pointers into the storage are stale
// afterwards.
void UT_TextBuffer::ensureCapacity(int64_t n)
{
    if (myCapacity >= n)
        return;
    char* block;
    if (isInline())
    {
        // n is above the inline size here; the max says so to the compiler.
        block = static_cast<char*>(std::malloc(static_cast<size_t>(std::max(n, theInlineSize))));
        // The whole inline store is copied, not just the current length, so bytes a writer has
        // placed beyond myLength under a lock survive the move. realloc does the same for a heap
        // block.
        if (block)
            std::memcpy(block, myInline, theInlineSize);
    }
    else
        block = static_cast<char*>(std::realloc(myData, static_cast<size_t>(n)));
    // myData still holds the old block at this point, so a failed allocation throws with the text
    // and the capacity unchanged.
    if (!block)
        throw std::bad_alloc();
    myData = block;
    myCapacity = n;
}

// Makes room for myLength bytes and the terminator. Callers raise myLength first and write the new
// bytes afterwards.
void UT_TextBuffer::growToFit()
{
    growToHold(myLength + 1);
}

void UT_TextBuffer::growToHold(int64_t total)
{
    // The doublings are summed up into one move of the block.
    int64_t capacity = myCapacity;
    // Growing from 128 bytes to hold 300 goes 128, 256, 512 and moves the block once. The loop
    // needs a capacity above 0 to end. When total already fits, the capacity stays as it is and
    // ensureCapacity returns at once.
    while (capacity < total)
        capacity *= 2;
    ensureCapacity(capacity);
}

// Opens the storage to an outside writer, with room for size bytes from offset and one more for
// the terminator. Each call needs its own release. A nested lock that asks for more room can move
// the block, which makes the pointer from the outer lock stale.
char* UT_TextBuffer::lockForWrite(int64_t offset, int64_t size)
{
    ++myLockCount;
    if (myCapacity < offset + size + 1)
        ensureCapacity(offset + size + 1);
    return myData + offset;
}

void UT_TextBuffer::releaseLock(bool recomputeLength)
{
    assert(myLockCount > 0 && "release without a lock");
    // Only the outermost release may change the length: an inner one just lowers the count, since
    // the outer writer may not have finished.
    if (--myLockCount > 0 || !recomputeLength)
        return;
    // The writer wrote a NUL; should it not have, the text stops at the end of the storage.
    myLength = static_cast<int64_t>(strnlen(myData, static_cast<size_t>(myCapacity)));
    // No NUL within the storage means the last byte has to give way to the terminator, so the text
    // loses that one byte.
    if (myLength == myCapacity)
        myData[--myLength] = '\0';
}

// Ends a lock when the writer knows the length, which spares the search for a NUL and lets the
// text hold NUL bytes. A length passed to an inner release is dropped; the outermost one counts.
void UT_TextBuffer::releaseLockWithLength(int64_t n)
{
    assert(myLockCount > 0 && "release without a lock");
    assert(n >= 0 && n < myCapacity && "length beyond the storage");
    if (--myLockCount > 0)
        return;
    // The assertions vanish in builds with NDEBUG, so the clamp still keeps the terminator inside
    // the storage.
    myLength = std::clamp<int64_t>(n, 0, myCapacity - 1);
    myData[myLength] = '\0';
}

void UT_TextBuffer::swapStorage(UT_TextBuffer& other) noexcept
{
    // A text in an inline store is copied into the other object's store; a heap block changes
    // owner as it is.
    const bool thisInline = isInline();
    // Both states and both heap pointers are taken before anything is assigned, because the
    // assignments to myData below overwrite what they are read from.
    const bool otherInline = other.isInline();
    char* const thisHeap = thisInline ? nullptr : myData;
    char* const otherHeap = otherInline ? nullptr : other.myData;
    if (thisInline && otherInline)
    {
        char scratch[theInlineSize];
        std::memcpy(scratch, myInline, theInlineSize);
        std::memcpy(myInline, other.myInline, theInlineSize);
        std::memcpy(other.myInline, scratch, theInlineSize);
    }
    else if (thisInline)
        std::memcpy(other.myInline, myInline, theInlineSize);
    else if (otherInline)
        std::memcpy(myInline, other.myInline, theInlineSize);
    // An inline text must be addressed through the object that now holds it. Swapping the pointers
    // alone would leave each object pointing into the other one.
    myData = otherInline ? myInline : otherHeap;
    other.myData = thisInline ? other.myInline : thisHeap;
    std::swap(myCapacity, other.myCapacity);
    std::swap(myLength, other.myLength);
    // The lock count travels with the text and its capacity, so the object that receives a locked
    // text is the one to be released.
    std::swap(myLockCount, other.myLockCount);
}

// --- Appending and setting ----------------------------------------------------------------------

void UT_TextBuffer::appendGrowing(const void* bytes, int64_t n)
{
    if (isLocked() || n <= 0)
        return;
    // The bytes may be this buffer's own, which growing moves.
    const bool own = pointsIntoStorage(bytes);
    const int64_t offset = own ? static_cast<const char*>(bytes) - myData : 0;
    char* end = extendBy(n);
    if (own)
        bytes = myData + offset;
    std::memmove(end, bytes, static_cast<size_t>(n));
}

void UT_TextBuffer::insert(int64_t pos, const char* bytes, int64_t n)
{
    if (isLocked() || pos < 0 || !bytes || n <= 0)
        return;
    // A position at or behind the end turns into a plain append; a negative one was already
    // refused above.
    if (pos >= myLength)
        return append(bytes, n);
    if (pointsIntoStorage(bytes))
    {
        // Moving the tail would move the bytes as well: insert a copy.
        UT_TextBuffer copy;
        copy.append(bytes, n);
        return insert(pos, copy.myData, n);
    }
    // The tail is measured before extendBy changes the length. Inserting 2 bytes at position 1 of
    // "abcd" moves the 3 bytes "bcd" to position 3, then fills positions 1 and 2.
    const int64_t tail = myLength - pos;
    extendBy(n);
    // The old and the new place of the tail may overlap, which memmove allows and memcpy does not.
    std::memmove(myData + pos + n, myData + pos, static_cast<size_t>(tail));
    std::memcpy(myData + pos, bytes, static_cast<size_t>(n));
}

int UT_TextBuffer::printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = vprintf(format, args);
    va_end(args);
    return result;
}

// Replaces the text with the formatted one by printing into the present storage and trying again
// with more room until it fits. With a capacity of 256 the room is 240; a result of 500 raises the
// room to 960 and the capacity to 1024, and the second attempt fits. Returns the printer's count,
// or the length of the partial text when the printer fails.
int UT_TextBuffer::vprintf(const char* format, va_list args)
{
    int64_t room = myCapacity - 16;
    for (;;)
    {
        myLength = room;
        myData[room - 1] = '\0'; // bounds the text should the printer fail
        // Every attempt consumes its own copy of the arguments.
        va_list attempt;
        va_copy(attempt, args);
        const int result = std::vsnprintf(myData, static_cast<size_t>(room), format, attempt);
        va_end(attempt);
        if (result < 0)
        {
            // Not a lack of room: keep what the printer produced.
            myLength = static_cast<int64_t>(std::strlen(myData));
            return static_cast<int>(myLength);
        }
        if (result < room)
        {
            // The length is taken up to the first NUL while the result is the printer's own count.
            // A zero printed through %c makes them differ: "a%cb" returns 3 but leaves a text of
            // length 1.
            myLength = static_cast<int64_t>(std::strlen(myData));
            return result;
        }
        // The printer tells how much it needs: double the room past it, then the capacity past
        // the room, and format again.
        while (room <= result)
            room *= 2;
        int64_t capacity = myCapacity;
        while (capacity <= room)
            capacity *= 2;
        ensureCapacity(capacity);
    }
}

int UT_TextBuffer::appendPrintf(const char* format, ...)
{
    // Formatting goes to a separate buffer, so arguments that point into this text stay readable
    // until the result is appended.
    UT_TextBuffer formatted;
    va_list args;
    va_start(args, format);
    const int result = formatted.vprintf(format, args);
    va_end(args);
    append(formatted.myData, formatted.myLength);
    return result;
}

// Appends brace-formatted text and returns how many bytes were added, or 0 under a lock. The
// optimistic first pass writes behind the old text; one byte is held back from it for the
// terminator.
int64_t UT_TextBuffer::appendFormattedArgs(const char* format, const UT_FormatArg* args,
                                           uint64_t count)
{
    if (isLocked())
        return 0;
    // Usually the text fits behind the old one: format it there at once. Only when the room
    // ran out is it measured, the buffer grown once and the text written again.
    UT_FormatOutput out{myData + myLength, static_cast<uint64_t>(myCapacity - myLength - 1)};
    int64_t n = static_cast<int64_t>(UT_BraceFormatter().formatToBuffer(out, format, args, count));
    // An exact fit also leaves no room and cannot be told from a text that was cut, so it takes
    // the measuring path as well.
    if (out.room() == 0)
    {
        UT_FormatOutput measure{nullptr, UT_FormatOutput::theUnbounded};
        n = static_cast<int64_t>(UT_BraceFormatter().formatToBuffer(measure, format, args, count));
        // The start is kept as an index because growToFit may move the block, and growToFit works
        // from myLength, which is why the length is raised before the text is written. The final
        // pass overwrites the partial output of the first.
        const int64_t start = myLength;
        myLength += n;
        growToFit();
        UT_FormatOutput write{myData + start, static_cast<uint64_t>(n)};
        UT_BraceFormatter().formatToBuffer(write, format, args, count);
        myData[myLength] = '\0';
        return n;
    }
    myLength += n;
    myData[myLength] = '\0';
    return n;
}

// Appends the text with a backslash before each double quote and backslash, and puts quotes around
// it when it holds white space or force is set. Null and empty text become a pair of quotes, so
// that they remain visible as a word.
void UT_TextBuffer::appendQuoted(const char* text, bool force)
{
    if (isLocked())
        return;
    if (!text || !*text)
        return append("\"\"", 2);
    const char* const own = pointsIntoStorage(text) ? text : nullptr;
    const int64_t offset = own ? text - myData : 0;
    bool quote = force;
    int64_t length = 0;
    int64_t escapes = 0;
    // One pass settles the exact size before anything is written. For the text a "b the length is
    // 4, with 1 escape and 2 quotes, so 7 bytes are added. A double quote alone is escaped but
    // does not call for surrounding quotes.
    for (; text[length]; ++length)
    {
        const char c = text[length];
        quote |= c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f';
        escapes += c == '"' || c == '\\';
    }
    char* out = extendBy(length + escapes + (quote ? 2 : 0));
    if (own)
        text = myData + offset;
    if (quote)
        *out++ = '"';
    for (int64_t i = 0; i < length; ++i)
    {
        if (text[i] == '"' || text[i] == '\\')
            *out++ = '\\';
        *out++ = text[i];
    }
    if (quote)
        *out++ = '"';
}

namespace
{
/// The escape text of every byte value: one NUL-terminated entry each, all in one block.
struct ut_EscapeTable
{
    const char* entry[256];
    uint8_t length[256];
    // The longest entry is a backslash, an x and two hex digits, which with its NUL takes 5 bytes.
    char text[256 * 5];
};

UT_RecursiveSRWLock theEscapeTableLock;
std::atomic<const ut_EscapeTable*> theEscapeTable{nullptr};

const ut_EscapeTable* ut_buildEscapeTable()
{
    static const char theHexDigits[] = "0123456789abcdef";
    auto* table = new ut_EscapeTable;
    char* out = table->text;
    for (int c = 0; c < 256; ++c)
    {
        table->entry[c] = out;
        const char* special = c == 0      ? "\\0"
                              : c == '\t' ? "\\t"
                              : c == '\n' ? "\\n"
                              : c == '\r' ? "\\r"
                              : c == '"'  ? "\\\""
                              : c == '\\' ? "\\\\"
                                          : nullptr;
        char* start = out;
        if (special)
            out = stpcpy(out, special);
        else if (c >= 32 && c <= 126)
            *out++ = static_cast<char>(c);
        else
        {
            *out++ = '\\';
            *out++ = 'x';
            *out++ = theHexDigits[c >> 4];
            *out++ = theHexDigits[c & 15];
        }
        table->length[c] = static_cast<uint8_t>(out - start);
        *out++ = '\0';
    }
    return table;
}

/// The process-wide table, built on first use and never freed.
const ut_EscapeTable& ut_escapeTable()
{
    // The guard fills in table when another call has already published one; otherwise this call
    // builds it while the guard is held. The table is complete before setPublish, so readers do
    // not meet a half-filled one.
    const ut_EscapeTable* table;
    UT_OnceInitGuard<const ut_EscapeTable*> guard(theEscapeTableLock, theEscapeTable, table);
    if (guard.needsInit())
    {
        table = ut_buildEscapeTable();
        guard.setPublish();
    }
    return *table;
}

// Must agree with ut_buildEscapeTable: a byte that passes as plain here is copied as one byte, so
// its table length has to be 1, or the size measured in appendEscaped would not match what is
// written.
inline bool ut_needsEscape(unsigned char c)
{
    return c < 32 || c > 126 || c == '"' || c == '\\';
}
} // namespace

// Appends n bytes with control, non-ASCII, double quote and backslash bytes in escaped form. NUL
// bytes within n are escaped too and do not end the text. Null, and a length of 0 or less, give an
// empty pair of quotes.
void UT_TextBuffer::appendEscaped(const char* text, int64_t n, bool force)
{
    if (isLocked())
        return;
    if (!text)
        return append("\"\"", 2);
    const ut_EscapeTable& table = ut_escapeTable();
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    bool quote = force || n <= 0;
    int64_t size = 0;
    for (int64_t i = 0; i < n; ++i)
    {
        // A blank calls for surrounding quotes but is not escaped itself. The four bytes a, blank,
        // b and line feed measure 5 bytes, as the line feed takes two, and the quotes bring the
        // total to 7.
        quote |= bytes[i] <= 32 || bytes[i] >= 127 || bytes[i] == '"' || bytes[i] == '\\';
        size += table.length[bytes[i]];
    }
    const char* const own = pointsIntoStorage(text) ? text : nullptr;
    const int64_t offset = own ? text - myData : 0;
    char* out = extendBy(size + (quote ? 2 : 0));
    if (own)
        bytes = reinterpret_cast<const unsigned char*>(myData + offset);
    if (quote)
        *out++ = '"';
    // Runs of plain bytes are copied whole; the others come from the table.
    int64_t i = 0;
    while (i < n)
    {
        // Each round copies one run of plain bytes, possibly empty, and then the escaped bytes
        // behind it. The inner loop leaves i on the next plain byte or at n, so the outer loop
        // always moves on.
        int64_t run = i;
        while (run < n && !ut_needsEscape(bytes[run]))
            ++run;
        std::memcpy(out, bytes + i, static_cast<size_t>(run - i));
        out += run - i;
        for (i = run; i < n && ut_needsEscape(bytes[i]); ++i)
        {
            std::memcpy(out, table.entry[bytes[i]], table.length[bytes[i]]);
            out += table.length[bytes[i]];
        }
    }
    if (quote)
        *out++ = '"';
}

void UT_TextBuffer::appendEscaped(const char* text, bool force)
{
    appendEscaped(text, text ? static_cast<int64_t>(std::strlen(text)) : 0, force);
}

void UT_TextBuffer::appendMemorySize(int64_t bytes)
{
    if (isLocked())
        return;
    char text[64];
    UTmemorySizeText(text, bytes, 0);
    append(text, static_cast<int64_t>(std::strlen(text)));
}

void UT_TextBuffer::appendFirstWord(const char* text)
{
    if (isLocked() || !text)
        return;
    // The terminator does not count as white space, so both scans stop at the end of the text.
    // From "  foo bar" the word "foo" is appended; a blank text appends zero bytes.
    while (ut_isWhite(static_cast<unsigned char>(*text)))
        ++text;
    const char* end = text;
    while (*end && !ut_isWhite(static_cast<unsigned char>(*end)))
        ++end;
    append(text, end - text);
}

// Replaces the text with leading tabs and the blanks left over: 10 columns at a tab width of 4
// give two tabs and two blanks.
void UT_TextBuffer::setIndentation(int64_t columns, int64_t tabWidth)
{
    if (isLocked())
        return;
    // A width of 0 or less would break the division below. With width 1 each column becomes a tab
    // and no blanks remain.
    if (tabWidth < 2)
        tabWidth = 1;
    clear();
    const int64_t tabs = columns / tabWidth;
    const int64_t blanks = columns % tabWidth;
    if (tabs > 0)
        std::memset(extendBy(tabs), '\t', static_cast<size_t>(tabs));
    if (blanks >= 1 && blanks <= 7)
        std::memset(extendBy(blanks), ' ', static_cast<size_t>(blanks));
}

void UT_TextBuffer::setFromInt(int64_t v)
{
    clear();
    // The longest 64-bit decimal, sign included, takes 20 characters, so the requested room
    // suffices for any value. The release sets the length the writer reports and puts the
    // terminator behind it.
    char* out = lockForWrite(0, 65);
    releaseLockWithLength(UTwriteDecimal(out, v));
}

void UT_TextBuffer::setFromUInt(uint64_t v)
{
    clear();
    char* out = lockForWrite(0, 65);
    releaseLockWithLength(UTwriteDecimal(out, v));
}

// --- Conversion, hand-over and copying ----------------------------------------------------------

namespace
{
/// Decodes one UTF-16 character at p (swapping the bytes of each unit when asked) and moves p
/// behind it; false at a zero unit. Unpaired surrogates give U+FFFD.
bool ut_decodeUTF16(const char16_t*& p, bool swapped, uint32_t& cp)
{
    // Byte order is settled here for each unit, so the surrogate tests and the test for the end
    // work on corrected values.
    auto unit = [swapped](char16_t u) -> uint32_t
    { return swapped ? static_cast<uint16_t>((u << 8) | (u >> 8)) : u; };
    const uint32_t first = unit(p[0]);
    if (first == 0)
        return false;
    ++p;
    cp = first;
    if (first < 0xD800 || first > 0xDFFF)
        return true;
    // The replacement character is set first and stays unless a valid pair follows. A low
    // surrogate in first place returns with it at once.
    cp = 0xFFFD;
    if (first > 0xDBFF)
        return true;
    // Reading one more unit stays within a terminated text, as first was not the terminator. A
    // unit that does not complete the pair is not consumed; the next call decodes it, or finds the
    // end there.
    const uint32_t second = unit(p[0]);
    if (second >= 0xDC00 && second <= 0xDFFF)
    {
        // The pair 0xD83D, 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        cp = 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00);
        ++p;
    }
    return true;
}

inline void ut_storeUnit(char*& out, uint32_t unit)
{
    const char16_t u = static_cast<char16_t>(unit);
    // The output is a char pointer with no promise of alignment for a 16-bit unit, hence memcpy
    // rather than a cast.
    std::memcpy(out, &u, sizeof(u));
    out += sizeof(u);
}
} // namespace

// Fills the buffer with UTF-16 in the machine's byte order, without a byte order mark. The first
// pass counts bytes and the second writes them, so utf8 must not lie in this buffer, whose text is
// overwritten as the source is read.
void UT_TextBuffer::convertUTF8ToUTF16(const char* utf8)
{
    if (isLocked())
        return;
    if (!utf8 || !*utf8)
    {
        // Two zero bytes form a full UTF-16 terminator, though the length of an empty text stays
        // 0.
        myLength = 0;
        myData[0] = myData[1] = '\0';
        return;
    }
    const auto* start = reinterpret_cast<const unsigned char*>(utf8);
    int64_t bytes = 0;
    uint32_t cp;
    for (const unsigned char* p = start; UTdecodeUTF8(p, cp);)
        bytes += cp > 0xFFFF ? 4 : 2;
    // The length includes the two-byte terminator. The letter A followed by U+1F600 takes 2 + 4
    // bytes and gives a length of 8; growToFit adds room for the single NUL behind that.
    myLength = bytes + 2;
    growToFit();
    char* out = myData;
    for (const unsigned char* p = start; UTdecodeUTF8(p, cp);)
    {
        if (cp <= 0xFFFF)
            ut_storeUnit(out, cp);
        else
        {
            // U+1F600 less 0x10000 is 0xF600: its upper bits give 0xD83D and its low ten bits give
            // 0xDE00. Taking the low bits from cp itself works because 0x10000 has none of them
            // set.
            ut_storeUnit(out, 0xD800 | ((cp - 0x10000) >> 10));
            ut_storeUnit(out, 0xDC00 | (cp & 0x3FF));
        }
    }
    ut_storeUnit(out, 0);
    myData[myLength] = '\0';
}

void UT_TextBuffer::convertUTF16ToUTF8(const char16_t* utf16)
{
    if (isLocked())
        return;
    if (!utf16 || utf16[0] == 0)
        return clear();
    bool swapped = false;
    // A leading byte order mark is dropped. Read as 0xFFFE, it shows that the units have the other
    // byte order, so both passes swap them. Without a mark the machine's order is assumed.
    if (utf16[0] == 0xFEFF)
        ++utf16;
    else if (utf16[0] == 0xFFFE)
    {
        swapped = true;
        ++utf16;
    }
    int64_t bytes = 0;
    uint32_t cp;
    for (const char16_t* p = utf16; ut_decodeUTF16(p, swapped, cp);)
        bytes += static_cast<int64_t>(UTencodeUTF8(nullptr, 0, cp));
    myLength = bytes;
    growToFit();
    char* out = myData;
    for (const char16_t* p = utf16; ut_decodeUTF16(p, swapped, cp);)
        out += UTencodeUTF8(out, 4, cp);
    myData[myLength] = '\0';
}

void UT_TextBuffer::lowerCase() noexcept
{
    // Works on ASCII letters only and ignores the locale, so the bytes of multi-byte UTF-8
    // characters stay untouched.
    for (int64_t i = 0; i < myLength; ++i)
        if (myData[i] >= 'A' && myData[i] <= 'Z')
            myData[i] = static_cast<char>(myData[i] + ('a' - 'A'));
}

void UT_TextBuffer::upperCase() noexcept
{
    for (int64_t i = 0; i < myLength; ++i)
        if (myData[i] >= 'a' && myData[i] <= 'z')
            myData[i] = static_cast<char>(myData[i] - ('a' - 'A'));
}

// Passes the text to target and leaves this buffer empty. An inline text has to be copied, since
// its bytes belong to this object; a heap block is handed over without copying.
void UT_TextBuffer::handOverToHolder(UT_StringHolder& target)
{
    if (isInline())
    {
        target.adoptRep(myLength > 0 ? UT_StringHolderRep::createCounted(
                                           myData, myLength, UT_StringHolderRep::KIND_INLINE, 0)
                                     : nullptr);
        return clear();
    }
    myData[myLength] = '\0';
    if (myLength > 0)
        target.adoptRep(UT_StringHolderRep::createCounted(myData, myLength,
                                                          UT_StringHolderRep::KIND_MALLOC, 0));
    else
    {
        target.clear();
        // No holder takes an empty heap block, so it is freed here, before resetToInline forgets
        // the pointer.
        UTfreeMemory(myData);
    }
    resetToInline();
}

void UT_TextBuffer::handOverToMutableString(UT_MutableString& target)
{
    if (isInline())
    {
        target.assign(myData, static_cast<int32_t>(std::min<int64_t>(myLength, INT32_MAX)));
        return clear();
    }
    myData[myLength] = '\0';
    // The target takes over the block itself, which has to come from malloc; ensureCapacity sees
    // to that. The reset that follows keeps the destructor here from freeing it a second time.
    target.adoptMallocText(myData);
    resetToInline();
}

void UT_TextBuffer::copyToMutableString(UT_MutableString& target) const
{
    // The target's length is a 32-bit number, so a text beyond INT32_MAX bytes is copied only up
    // to that limit.
    target.assign(myData, static_cast<int32_t>(std::min<int64_t>(myLength, INT32_MAX)));
}

void UT_TextBuffer::copyToCString(char* dest, int64_t size) const noexcept
{
    if (!dest || size < 1)
        return;
    // One byte is set aside for the terminator: "hello" copied into 4 bytes becomes "hel". With a
    // size of 1 only the terminator is written.
    const int64_t n = std::min(size - 1, myLength);
    std::memcpy(dest, myData, static_cast<size_t>(n));
    dest[n] = '\0';
}

std::ostream& operator<<(std::ostream& os, const UT_TextBuffer& buffer)
{
    // An unformatted write passes NUL bytes through and ignores a field width set on the stream.
    return os.write(buffer.myData, static_cast<std::streamsize>(buffer.myLength));
}

// --- Editing and searching ----------------------------------------------------------------------

void UT_TextBuffer::removeRange(int64_t start, int64_t count)
{
    if (isLocked())
        return;
    if (start < 0)
    {
        // The part of the range before the text uses up its share of the count: start -2 with
        // count 5 removes the first 3 bytes.
        count += start;
        start = 0;
    }
    if (count <= 0 || start >= myLength)
        return;
    // Limiting the count by subtraction avoids forming start + count, which could overflow for a
    // huge count meant as "to the end".
    count = std::min(count, myLength - start);
    std::memmove(myData + start, myData + start + count,
                 static_cast<size_t>(myLength - start - count));
    myLength -= count;
    myData[myLength] = '\0';
}

// Replaces matches from left to right without searching the inserted text again: in "aaa",
// replacing "aa" by "b" gives "ba". The result is built in a second buffer, so search and
// replacement may point into this one. Returns the number of replacements; without a match the
// text is left alone.
int UT_TextBuffer::replaceText(const char* search, const char* replacement, int maxCount)
{
    if (myLength == 0 || !search || !replacement || !*search)
        return 0;
    const std::string_view text(myData, static_cast<size_t>(myLength));
    const std::string_view pattern(search);
    const int64_t replacementLength = static_cast<int64_t>(std::strlen(replacement));
    UT_TextBuffer result;
    int replaced = 0;
    size_t from = 0;
    for (size_t at = text.find(pattern); at != std::string_view::npos;
         at = text.find(pattern, from))
    {
        result.append(myData + from, static_cast<int64_t>(at - from));
        result.append(replacement, replacementLength);
        from = at + pattern.size();
        // The count starts at 1 here, so a maxCount of 0 or less is never met and sets no limit.
        if (++replaced == maxCount)
            break;
    }
    if (replaced == 0)
        return 0;
    result.append(myData + from, myLength - static_cast<int64_t>(from));
    // The old storage goes to result and is released with it on return.
    swapStorage(result);
    return replaced;
}

// Cuts the text at the first c outside single or double quotes and tells whether there was one.
// Cutting at # turns a "#" # b into a "#" followed by a blank. A quote that is never closed
// protects the rest of the text.
bool UT_TextBuffer::cutAtUnquotedChar(char c) noexcept
{
    char quote = 0;
    bool escaped = false;
    for (int64_t i = 0; i < myLength; ++i)
    {
        const char b = myData[i];
        if (escaped)
        {
            // The byte behind a backslash is inert, and escapes nothing itself.
            escaped = false;
            continue;
        }
        if (quote)
        {
            // Only the kind of quote that opened the section closes it, so an apostrophe within
            // double quotes is ordinary text.
            if (b == quote)
                quote = 0;
        }
        else if (b == c)
        {
            myData[i] = '\0';
            myLength = i;
            return true;
        }
        else if (b == '"' || b == '\'')
            quote = b;
        escaped = b == '\\';
    }
    return false;
}

// Takes the next token from cursor and moves cursor past the one separator behind it. Further
// separators are skipped by the next call, so "a,,b" split at commas gives "a" and "b" with no
// empty token between them.
bool UT_TextBuffer::takeToken(const char*& cursor, UT_MutableString separators)
{
    if (!cursor)
        return false;
    const char* set = separators.c_str();
    // The test for zero comes first because strchr also finds the terminator of the set, which
    // would let the scan run past the end of the input.
    auto isSeparator = [set](char c) { return c && std::strchr(set, c); };
    while (isSeparator(*cursor))
        ++cursor;
    if (!*cursor)
        return false;
    // The old text is dropped only once a token is certain, so a false result leaves it in place.
    clear();
    for (; *cursor && !isSeparator(*cursor); ++cursor)
        append(*cursor);
    if (*cursor)
        ++cursor;
    return true;
}

int UT_TextBuffer::countOccurrences(const char* sub) const noexcept
{
    if (!sub || !*sub || myLength == 0)
        return 0;
    const std::string_view text(myData, static_cast<size_t>(myLength));
    int count = 0;
    // The search resumes one byte behind the start of a match, so overlapping matches count: "aaa"
    // holds "aa" twice, although replaceText would replace it only once.
    for (size_t at = text.find(sub); at != std::string_view::npos; at = text.find(sub, at + 1))
        ++count;
    return count;
}

int UT_TextBuffer::removeChars(const char* set) noexcept
{
    if (!set || !*set)
        return 0;
    bool inSet[256] = {};
    for (const char* s = set; *s; ++s)
        inSet[static_cast<unsigned char>(*s)] = true;
    int64_t kept = 0;
    for (int64_t i = 0; i < myLength; ++i)
        if (!inSet[static_cast<unsigned char>(myData[i])])
            myData[kept++] = myData[i];
    const int removed = static_cast<int>(myLength - kept);
    myLength = kept;
    myData[myLength] = '\0';
    return removed;
}

bool UT_TextBuffer::stripLeadingWhitespace() noexcept
{
    int64_t n = 0;
    while (n < myLength && ut_isWhite(static_cast<unsigned char>(myData[n])))
        ++n;
    if (n == 0)
        return false;
    // Under a lock the white space stays, but the result still reports that there was some.
    if (!isLocked())
        removeRange(0, n);
    return true;
}

bool UT_TextBuffer::stripTrailingWhitespace() noexcept
{
    const int64_t old = myLength;
    while (myLength > 0 && ut_isWhite(static_cast<unsigned char>(myData[myLength - 1])))
        --myLength;
    myData[myLength] = '\0';
    return myLength != old;
}

bool UT_TextBuffer::stripTrailingDigits() noexcept
{
    const int64_t old = myLength;
    while (myLength > 0 && ut_isDigit(static_cast<unsigned char>(myData[myLength - 1])))
        --myLength;
    myData[myLength] = '\0';
    return myLength != old;
}

// Drops the blank lines at the end but keeps the line break of the last line with content, and any
// blanks before it. "ab  " followed by three line breaks keeps the first break and has length 5.
// Returns a pointer to the last byte that is not white space, the start of a text that is all
// white space, or null for an empty one.
char* UT_TextBuffer::trimTrailingBlankLines() noexcept
{
    if (myLength == 0)
        return nullptr;
    int64_t last = myLength - 1;
    while (last >= 0 && ut_isWhite(static_cast<unsigned char>(myData[last])))
        --last;
    // The search takes the first line break behind the content. If there is none, the trailing
    // blanks stay and the length does not change.
    const void* lineBreak = std::memchr(myData + last + 1, '\n',
                                        static_cast<size_t>(myLength - last - 1));
    if (lineBreak)
    {
        // The length follows the terminator, so that later appends land behind the kept
        // line break.
        myLength = static_cast<const char*>(lineBreak) - myData + 1;
        myData[myLength] = '\0';
    }
    return last >= 0 ? myData + last : myData;
}

// --- Reading ------------------------------------------------------------------------------------

bool UT_TextBuffer::readFile(const char* path)
{
    if (isLocked())
        return false;
    FILE* file = UTfopen(path, "rb");
    if (!file)
        return false;
    // Only a regular file has a size to seek to: a directory would report a huge one.
    struct stat status;
    off_t size = -1;
    if (fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode) &&
        fseeko(file, 0, SEEK_END) == 0)
        size = ftello(file);
    if (size < 0 || fseeko(file, 0, SEEK_SET) != 0)
    {
        std::fclose(file);
        return false;
    }
    // The file goes behind the text already held.
    const int64_t old = myLength;
    const int64_t length = old + size;
    // Taking at least the next step of UTarrayNextCapacity keeps repeated small files from moving
    // the block each time.
    if (myCapacity < length + 1)
        ensureCapacity(std::max(length + 1, UTarrayNextCapacity(myCapacity)));
    const size_t read = std::fread(myData + old, 1, static_cast<size_t>(size), file);
    std::fclose(file);
    // A short read keeps the bytes that did arrive, terminated, while the result is false.
    myLength = old + static_cast<int64_t>(read);
    myData[myLength] = '\0';
    return static_cast<off_t>(read) == size;
}

namespace
{
constexpr int theLinePieceSize = 4096;
}

bool UT_TextBuffer::readLine(std::istream& is)
{
    using Traits = std::istream::traits_type;
    // At the end of the input the previous text stays untouched.
    if (!is.good() || Traits::eq_int_type(is.peek(), Traits::eof()))
        return false;
    // An empty line needs its own path: istream::get marks the stream failed when the delimiter
    // comes first and nothing is stored.
    if (is.peek() == '\n')
    {
        clear();
        is.get();
        return !is.fail();
    }
    const auto room = static_cast<std::streamsize>(std::min<int64_t>(myCapacity, INT32_MAX));
    // get terminates what it stored even when the stream fails part way: the length follows,
    // so that a partly read line stays as the text.
    const bool read = static_cast<bool>(is.get(myData, room, '\n'));
    myLength = static_cast<int64_t>(std::strlen(myData));
    if (!read)
        return false;
    char piece[theLinePieceSize];
    while (!is.eof())
    {
        // Looking ahead before each further piece avoids that same failure when the line ended
        // exactly where the last piece did.
        const auto next = is.peek();
        if (next == '\n' || Traits::eq_int_type(next, Traits::eof()))
            break;
        if (!is.get(piece, theLinePieceSize, '\n'))
            return false;
        append(piece, is.gcount());
    }
    // At the end of the input the stream is not asked again (that would mark it failed).
    if (!is.eof() && is.peek() == '\n')
        is.get();
    // Makes lines ending in "\r\n" and "\n" read alike. This comes after the loop because a '\r'
    // at the end of a piece may still have text behind it.
    if (myLength > 0 && myData[myLength - 1] == '\r')
        myData[--myLength] = '\0';
    return true;
}

bool UT_TextBuffer::readLine(FILE* file)
{
    if (!file || std::feof(file) || std::ferror(file))
        return false;
    clear();
    const int room = static_cast<int>(std::min<int64_t>(myCapacity, INT32_MAX));
    // A signal that comes while the read waits on a pipe or a terminal does not end it.
    if (!UTfgetsThroughSignals(myData, room, file))
    {
        // After a read error fgets may have stored bytes without a terminator.
        myData[0] = '\0';
        return false;
    }
    myLength = static_cast<int64_t>(std::strlen(myData));
    char piece[theLinePieceSize];
    // fgets keeps the line break, so a text that does not end in one either filled the storage or
    // is the last line of the file. Such a last line still counts as read; the next call then
    // returns false.
    while (!std::feof(file) && (myLength == 0 || myData[myLength - 1] != '\n'))
    {
        if (!UTfgetsThroughSignals(piece, theLinePieceSize, file))
            break;
        const auto n = static_cast<int64_t>(std::strlen(piece));
        if (n == 0)
            break;
        append(piece, n);
    }
    // The '\n' has to go first, as the '\r' stands before it.
    if (myLength > 0 && myData[myLength - 1] == '\n')
        myData[--myLength] = '\0';
    if (myLength > 0 && myData[myLength - 1] == '\r')
        myData[--myLength] = '\0';
    return true;
}

// Cuts the held line into words in place and tells whether there were any. The words point into
// this buffer, so they become invalid once its text is changed, moved or destroyed.
bool UT_TextBuffer::splitLineWords(UT_PtrVector& words, int* lineCounter,
                                   const char* commentChars, const char* separators)
{
    if (myCapacity < 1)
        ensureCapacity(1);
    // Locked while the words are cut, so that nothing moves the text under the pointers.
    ++myLockCount;
    if (commentChars)
    {
        // The text is cut at the first comment character wherever it stands, even within quotes.
        // Only a NUL is written; myLength keeps the length of the whole line.
        if (char* comment = std::strpbrk(myData, commentChars))
            *comment = '\0';
    }
    // Lines without words count too, which keeps the number in step with the input.
    if (lineCounter)
        ++*lineCounter;
    const int32_t found = UT_MutableString::splitWritable(myData, words, separators);
    --myLockCount;
    return found > 0;
}

bool UT_TextBuffer::readLineWords(std::istream* is, UT_PtrVector& words, int* lineCounter,
                                  const char* commentChars, const char* separators)
{
    if (!is)
        return false;
    // Clears the first entry so that, when the input has already ended, it does not keep a pointer
    // from an earlier line.
    words.setEntry(0, nullptr);
    // Lines that yield no words are passed over: two blank lines before a line with words raise
    // the counter by 3 in a single call. False means that reading stopped before a line with words
    // was found.
    while (readLine(*is))
    {
        if (splitLineWords(words, lineCounter, commentChars, separators))
            return true;
    }
    return false;
}

bool UT_TextBuffer::readLineWords(FILE* file, UT_PtrVector& words, int* lineCounter,
                                  const char* commentChars, const char* separators)
{
    if (!file)
        return false;
    words.setEntry(0, nullptr);
    while (readLine(file))
    {
        if (splitLineWords(words, lineCounter, commentChars, separators))
            return true;
    }
    return false;
}

bool UT_TextBuffer::readLineWords(UT_IStream* is, UT_PtrVector& words, int* lineCounter,
                                  const char* commentChars, const char* separators)
{
    if (!is)
        return false;
    words.setEntry(0, nullptr);
    // The stream fills this buffer itself, so the '\r' handling of readLine does not apply here.
    while (is->readUntilChar(*this, '\n'))
    {
        if (splitLineWords(words, lineCounter, commentChars, separators))
            return true;
    }
    return false;
}
