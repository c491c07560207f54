/*
 * Hands out bytes, words, lines and number tokens from a window between myCur and myEnd, which
 * refillBuffer has the concrete source fill through fillBuffer, and keeps the source's reference
 * count and first error. The scans append the run they walked over and then refill, so a token may
 * span windows; the append has to come first because the refill replaces the window. Scans such as
 * readWord and readQuotedToken pass a true refill flag while an end of input there would make them
 * fail. read and takeByte turn to readDirect when the window gives nothing. After an error refills
 * fail until clearError.
 */
#include "UT_IStreamBuf.h"

#include "UT_BlowfishStream.h"
#include "UT_NumberWrite.h"
#include "UT_PlatformUtil.h"
#include "UT_TextBuffer.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cfloat>
#include <cstdlib>
#include <cstring>

namespace
{
/// Requests of this size or more bypass an empty window.
constexpr int64_t theBypassBytes = 0x10000;
/// Piece size of skip.
constexpr int64_t theSkipChunk = 1024;

// Bytes 9 to 13 are tab, line feed, vertical tab, form feed and carriage return; the fixed range
// keeps the scans independent of the process locale, unlike isspace.
inline bool utIsWhite(unsigned char c)
{
    return c == ' ' || (c >= 9 && c <= 13);
}

inline bool utIsDigit(int c)
{
    return c >= '0' && c <= '9';
}

/// The classes of readWord: 0 part of the word, 1 part of it and marks it real, 2 white space
/// (stop), 3 punctuation that stops it.
struct ut_WordClasses
{
    unsigned char table[256] = {};
    constexpr ut_WordClasses()
    {
        for (unsigned char c : {'.', 'E', 'e'})
            table[c] = 1;
        for (int c = 9; c <= 13; ++c)
            table[c] = 2;
        table[' '] = 2;
        // The capital X stops a word too: from "3X4" readWord takes "3" and leaves the X unread.
        for (unsigned char c : {'"', ',', '/', 'X', '[', ']', '{', '}'})
            table[c] = 3;
    }
};
constexpr ut_WordClasses theWordClasses;

// Answers -1 for a byte that is no hex digit and also for the -1 of takeByte at the end of input,
// so decodeEscape needs one check for both.
int utHexValue(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

// --- References and errors ----------------------------------------------------------------------

UT_IStreamBuf::~UT_IStreamBuf()
{
    std::free(myErrorText);
}

// The last release deletes the object, so the caller must not touch it afterwards, and the object
// must have come from new.
void UT_IStreamBuf::unbumpRef()
{
    if (--myRefCount == 0)
        delete this;
}

void UT_IStreamBuf::setErrorText(const char* text)
{
    // The first error wins: later ones are ignored until clearError. This also means that
    // myErrorText is null when it is set below, so no earlier text leaks.
    if (myFailed)
        return;
    myFailed = true;
    // errno is saved before strdup, which may change it.
    myErrorNumber = errno;
    myErrorText = text ? strdup(text) : nullptr;
}

const char* UT_IStreamBuf::getErrorText() const
{
    return myErrorText ? myErrorText : std::strerror(myErrorNumber);
}

// Marks a failure that is only the end of the input. The extra flag lets takeOverErrorOf tell it
// from real damage.
void UT_IStreamBuf::setEndOfInputError()
{
    if (myFailed)
        return;
    setErrorText(nullptr);
    myFailedAtEnd = true;
}

void UT_IStreamBuf::recordErrorOf(const UT_IStreamBuf& other)
{
    if (myFailed)
        return;
    const int saved = errno;
    // setErrorText takes its number from errno, so the other source's number is put there for the
    // call and the caller's errno is restored afterwards.
    errno = other.myErrorNumber;
    setErrorText(other.myErrorText);
    errno = saved;
    myFailedAtEnd = other.myFailedAtEnd;
}

// For a source built on another one: a real error below is copied and answered with true, while an
// end of input below is not an error here and gives false.
bool UT_IStreamBuf::takeOverErrorOf(const UT_IStreamBuf& source)
{
    if (!source.myFailed || source.myFailedAtEnd)
        return false;
    recordErrorOf(source);
    return true;
}

// The text pointer must become null after the free, since the destructor and the next clearError
// free it again. The window is left as it is.
void UT_IStreamBuf::clearError()
{
    std::free(myErrorText);
    myErrorText = nullptr;
    myErrorNumber = 0;
    myFailed = false;
    myFailedAtEnd = false;
}

// --- Base behaviour of the kinds -----------------------------------------------------------------

void UT_IStreamBuf::setBlockIndex(UT_BlockContainerIndex*) {}

bool UT_IStreamBuf::close()
{
    return true;
}

bool UT_IStreamBuf::sourceName(UT_TextBuffer&)
{
    return false;
}

int UT_IStreamBuf::reservedQuery()
{
    return 0;
}

int UT_IStreamBuf::osFileNumber()
{
    return -1;
}

int64_t UT_IStreamBuf::errorTextBytes() const
{
    return myErrorText ? static_cast<int64_t>(std::strlen(myErrorText)) + 1 : 0;
}

int64_t UT_IStreamBuf::bytesUsed(bool inclusive) const
{
    // sizeof counts the base class alone, so a derived class has to add its own members and
    // buffers.
    return (inclusive ? int64_t(sizeof(*this)) : 0) + errorTextBytes();
}

// --- Window and reading -------------------------------------------------------------------------

int64_t UT_IStreamBuf::position()
{
    // myWindowStart is the source offset of myBegin: with a window that starts at 4096 and 10
    // bytes consumed, the position is 4106.
    if (hasWindow())
        return myWindowStart + (myCur - myBegin);
    return tell();
}

bool UT_IStreamBuf::moveTo(int64_t offset)
{
    if (windowHolds(offset))
    {
        myCur = myBegin + (offset - myWindowStart);
        return true;
    }
    // The old window must go before the seek, or later reads would still deliver its bytes as if
    // they lay at the new offset.
    dropWindow();
    return seek(offset, 0);
}

// Replaces the window, so pointers into the old one must not be used afterwards. False means that
// no byte is available: failed, unbuffered, or nothing filled in.
bool UT_IStreamBuf::refillBuffer(bool requestEnd)
{
    if (myFailed || !myBuffered)
        return false;
    fillBuffer(myWindowStart, myBegin, myEnd, requestEnd);
    myCur = myBegin;
    return myCur < myEnd;
}

int64_t UT_IStreamBuf::read(void* out, int64_t n)
{
    if (myFailed || n <= 0)
        return 0;
    char* to = static_cast<char*>(out);
    if (n == 1 && myCur < myEnd)
    {
        *to = *myCur++;
        return 1;
    }
    if (!myBuffered)
        return readDirect(to, n);
    int64_t copied = 0;
    while (copied < n)
    {
        if (myCur == myEnd)
        {
            // The remainder decides, not the request: for 100000 bytes with 300 in the window, the
            // last 99700 go straight into the caller's memory, but for 70000 with 5000 in the
            // window the remaining 65000 are below 65536 and go through a refill.
            if (n - copied >= theBypassBytes)
            {
                dropWindow();
                return copied + readDirect(to + copied, n - copied);
            }
            if (myFailed || !refillBuffer(false))
                break;
        }
        const int64_t take = std::min<int64_t>(myEnd - myCur, n - copied);
        std::memcpy(to + copied, myCur, static_cast<size_t>(take));
        myCur += take;
        copied += take;
    }
    // Reached after a refill that gave nothing; the source is asked directly for the rest.
    if (copied < n)
        copied += readDirect(to + copied, n - copied);
    return copied;
}

int64_t UT_IStreamBuf::readHeaderLength()
{
    char header[UT_BLOWFISH_HEADER_SIZE];
    const int64_t got = read(header, UT_BLOWFISH_HEADER_SIZE);
    return UTblowfishHeaderLength(header, got);
}

// Reads and discards below the window, whose unread bytes are neither used nor counted. 2500 bytes
// go as 1024, 1024 and 452; a short piece gives false, with the bytes before it already consumed.
bool UT_IStreamBuf::skip(int64_t n)
{
    char scratch[theSkipChunk];
    while (n > 0)
    {
        const int64_t piece = std::min(n, theSkipChunk);
        if (readDirect(scratch, piece) < piece)
            return false;
        n -= piece;
    }
    return true;
}

// Lends up to maxBytes of the window without copying and counts them as consumed. The piece may be
// shorter than asked, as it ends with the window, and its pointers hold only until the next
// refill.
const char* UT_IStreamBuf::nextChunk(const char*& first, const char*& last, int64_t maxBytes)
{
    if (maxBytes <= 0 || (myCur == myEnd && !refillBuffer(false)))
    {
        first = last = nullptr;
        return nullptr;
    }
    first = myCur;
    myCur += std::min<int64_t>(maxBytes, myEnd - myCur);
    last = myCur;
    return myCur;
}

int UT_IStreamBuf::takeByte()
{
    // The cast keeps byte 0xFF at 255, distinct from the -1 that means no byte.
    if (myCur < myEnd || refillBuffer(false))
        return static_cast<unsigned char>(*myCur++);
    unsigned char b;
    return readDirect(&b, 1) == 1 ? b : -1;
}

// --- Text scanning -------------------------------------------------------------------------------

bool UT_IStreamBuf::skipSpace(bool requestEndFirst)
{
    for (bool first = true;; first = false)
    {
        while (myCur < myEnd && utIsWhite(static_cast<unsigned char>(*myCur)))
            ++myCur;
        // True promises that myCur points at an unread byte that is not white space; callers
        // dereference it without a further check.
        if (myCur < myEnd)
            return true;
        if (!refillBuffer(first && requestEndFirst))
            return false;
    }
}

bool UT_IStreamBuf::skipBlanks(int64_t* lineCount, int64_t* lastLineStart)
{
    if (myFailed)
        return false;
    if (myCur == myEnd && !refillBuffer(true))
        return false;
    const bool counting = lineCount && lastLineStart;
    do
    {
        for (; myCur < myEnd && utIsWhite(static_cast<unsigned char>(*myCur)); ++myCur)
        {
            if (counting && *myCur == '\n')
            {
                // The line start is the offset just after the newline: a newline at index 4 of a
                // window that starts at 100 gives 105.
                ++*lineCount;
                *lastLineStart = myWindowStart + (myCur + 1 - myBegin);
            }
        }
    } while (myCur == myEnd && refillBuffer(false));
    // True also when the input ended during the skipping; false is kept for a source that had
    // nothing to give at the start.
    return true;
}

bool UT_IStreamBuf::readWhitespaceWord(UT_TextBuffer& target)
{
    if (myFailed)
        return false;
    target.clear();
    if (myCur == myEnd && !refillBuffer(true))
        return false;
    if (!skipSpace(true))
        return false;
    bool appended = false;
    do
    {
        const char* start = myCur;
        while (myCur < myEnd && !utIsWhite(static_cast<unsigned char>(*myCur)))
            ++myCur;
        target.append(start, myCur - start);
        appended |= myCur > start;
        if (myCur < myEnd)
            break;
    } while (refillBuffer(!appended));
    return appended;
}

// Does not skip leading white space: if the first byte is a stop byte, the answer is false and the
// byte stays unread. "12.5,7" gives "12.5", marked real, with the comma next; any word with an e
// in it, such as "step", is marked real as well.
bool UT_IStreamBuf::readWord(UT_TextBuffer& target, bool& isReal)
{
    isReal = false;
    if (myFailed)
        return false;
    target.clear();
    bool appended = false;
    while (myCur < myEnd || refillBuffer(!appended))
    {
        const char* start = myCur;
        for (unsigned char k; myCur < myEnd && (k = theWordClasses.table[static_cast<unsigned char>(*myCur)]) < 2; ++myCur)
            isReal |= k == 1;
        target.append(start, myCur - start);
        appended |= myCur > start;
        if (myCur < myEnd)
            break;
    }
    return appended;
}

bool UT_IStreamBuf::readUntil(UT_TextBuffer& target, char delimiter)
{
    if (myFailed)
        return false;
    target.clear();
    bool scanned = false;
    while (myCur < myEnd || refillBuffer(!scanned))
    {
        // Set once there is a byte to look at, so an empty line gives true with an empty target,
        // and a last line without its delimiter still counts.
        scanned = true;
        const char* found =
            static_cast<const char*>(std::memchr(myCur, delimiter, static_cast<size_t>(myEnd - myCur)));
        if (!found)
        {
            target.append(myCur, myEnd - myCur);
            myCur = myEnd;
            continue;
        }
        target.append(myCur, found - myCur);
        myCur = found + 1;
        // The carriage return is looked for in target, not in the window, because it may have been
        // the last byte of the previous window.
        if (delimiter == '\n' && target.length() > 0 && target.c_str()[target.length() - 1] == '\r')
            target.removeRange(target.length() - 1, 1);
        return true;
    }
    return scanned;
}

bool UT_IStreamBuf::readRemaining(UT_TextBuffer& target)
{
    if (myFailed)
        return false;
    target.clear();
    if (!myBuffered)
    {
        bool took = false;
        for (char b; readDirect(&b, 1) == 1; took = true)
            target.append(b);
        return took;
    }
    bool appended = false;
    while (myCur < myEnd || refillBuffer(!appended))
    {
        target.append(myCur, myEnd - myCur);
        myCur = myEnd;
        appended = true;
    }
    return appended;
}

bool UT_IStreamBuf::readRemainingText(UT_TextBuffer& target)
{
    const bool result = readRemaining(target);
    if (target.isLocked() || target.isEmpty())
        return result;
    // CR LF to LF in place; the text only shrinks.
    char* text = target.lockForWrite(0, 0);
    const int64_t n = target.length();
    int64_t w = 0;
    for (int64_t r = 0; r < n; ++r)
    {
        // Only the return directly before a newline goes: CR CR LF becomes CR LF, and a return at
        // the very end stays.
        if (text[r] == '\r' && r + 1 < n && text[r + 1] == '\n')
            continue;
        text[w++] = text[r];
    }
    target.releaseLockWithLength(w);
    return result;
}

// Appends letters and digits after prefix and leaves the stopping byte unread. A non-empty prefix
// makes the result true even when no byte follows it.
bool UT_IStreamBuf::readAlnumWord(UT_TextBuffer& target, const char* prefix)
{
    if (myFailed)
        return false;
    target.clear();
    const int64_t prefixLength = prefix ? static_cast<int64_t>(std::strlen(prefix)) : 0;
    target.append(prefix, prefixLength);
    bool took = false;
    while (myCur < myEnd || refillBuffer(!took && prefixLength == 0))
    {
        const char* start = myCur;
        while (myCur < myEnd && std::isalnum(static_cast<unsigned char>(*myCur)))
            ++myCur;
        target.append(start, myCur - start);
        took |= myCur > start;
        if (myCur < myEnd)
            break;
    }
    return prefixLength > 0 || took;
}

// Expects the backslash to be the next byte. Going through takeByte lets an escape straddle two
// windows.
void UT_IStreamBuf::decodeEscape(UT_TextBuffer& target)
{
    takeByte(); // the backslash
    const int c = takeByte();
    switch (c)
    {
    case -1:
        target.append('\\');
        return;
    case '"':
    case '\'':
    case '\\':
        target.append(static_cast<char>(c));
        return;
    case '0':
        target.append('\0');
        return;
    case 'b':
        target.append('\b');
        return;
    case 'f':
        target.append('\f');
        return;
    case 'n':
        target.append('\n');
        return;
    case 'r':
        target.append('\r');
        return;
    case 't':
        target.append('\t');
        return;
    case 'v':
        target.append('\v');
        return;
    case 'x':
    case 'u':
    {
        const int digits = c == 'x' ? 2 : 4;
        int value[4];
        bool valid = true;
        // The digits are all taken even after a bad one, so an invalid escape adds nothing to
        // target.
        for (int i = 0; i < digits; ++i)
        {
            value[i] = utHexValue(takeByte());
            valid &= value[i] >= 0;
        }
        if (!valid)
            return;
        // The four-digit form stores two raw bytes, high one first, not UTF-8: the digits 0041
        // give the bytes 0x00 and 0x41.
        target.append(static_cast<char>(value[0] * 16 + value[1]));
        if (digits == 4)
            target.append(static_cast<char>(value[2] * 16 + value[3]));
        return;
    }
    default:
        // An unknown escape keeps its backslash and its character.
        target.append('\\');
        target.append(static_cast<char>(c));
        return;
    }
}

bool UT_IStreamBuf::readQuotedToken(UT_TextBuffer& target)
{
    if (myFailed || !myBuffered)
        return false;
    target.clear();
    if (!skipSpace(true))
        return false;
    const bool quoted = *myCur == '"';
    if (quoted)
        ++myCur;
    // The answer if the input ends inside the token: a bare token is complete there, a quoted one
    // lacks its closing quote.
    const bool result = !quoted;
    while (myCur < myEnd || refillBuffer(!result))
    {
        const char* start = myCur;
        if (quoted)
        {
            while (myCur < myEnd && *myCur != '\\' && *myCur != '"')
                ++myCur;
        }
        else
        {
            while (myCur < myEnd && *myCur != '\\' && !utIsWhite(static_cast<unsigned char>(*myCur)))
                ++myCur;
        }
        target.append(start, myCur - start);
        if (myCur == myEnd)
            continue;
        if (*myCur == '\\')
        {
            decodeEscape(target);
            continue;
        }
        // The closing quote is consumed, while the white space after a bare token stays unread.
        if (quoted)
            ++myCur;
        return true;
    }
    return result;
}

// Stands in for infinities and NaN: with sign "-" the target becomes "-1.79769e+308".
void UT_IStreamBuf::setLargestDouble(UT_TextBuffer& target, const char* sign)
{
    // "%g" as in the C locale, whatever locale the process has: the token is read as a number.
    char digits[32];
    const uint64_t n = UTwriteFloat(digits, sizeof(digits), DBL_MAX, 6, UT_FLOAT_GENERAL, 0);
    target.clear();
    target.append(sign, int64_t(std::strlen(sign)));
    target.append(digits, int64_t(n));
}

bool UT_IStreamBuf::readNumberToken(UT_TextBuffer& target, bool& isReal)
{
    isReal = false;
    if (myFailed)
        return false;
    if (!skipSpace(true))
        return false;
    int c = static_cast<unsigned char>(*myCur);
    char sign[2] = {0, 0};
    if (c == '+' || c == '-')
    {
        sign[0] = static_cast<char>(c);
        ++myCur;
        // The sign may have been the last byte of the window, so the next byte is fetched with
        // lookAhead instead of read at myCur.
        c = lookAhead(false);
    }
    if (!utIsDigit(c) && c != '.' && c != '+' && c != '-')
    {
        // A word: handed on as it is, unless it names a non-finite value.
        if (!readAlnumWord(target, ""))
            return false;
        if (!UTisNonFiniteText(target.c_str()))
            return true;
        // Consumes a suffix in parentheses, as in "nan(0x1)", so that it is not read as the next
        // token; without the closing one the read fails.
        if (lookAhead(false) == '(')
        {
            for (int b;;)
            {
                if ((b = takeByte()) < 0)
                    return false;
                if (b == ')')
                    break;
            }
        }
        setLargestDouble(target, sign);
        isReal = true;
        return true;
    }

    target.clear();
    if (sign[0])
        target.append(sign[0]);

    // state 1: the token began with the digit 1; 2: a point followed it with only digits
    // between, where "1.#INF" and its kind may come; 1000: neither. The bytes taken are
    // appended a run at a time, c with the first.
    int state = c == '1' ? 1 : 0;
    bool pointSeen = false, exponentSeen = false, afterExponent = false;
    const char* start = myCur++;
    for (;;)
    {
        bool stop = false;
        for (; myCur < myEnd; ++myCur)
        {
            const char b = *myCur;
            if (utIsDigit(b))
            {
                afterExponent = false;
                continue;
            }
            if (b == '.')
            {
                state = state == 1 ? 2 : 1000;
                // A second point, or one after an exponent, starts the next token: "1.5.2" gives
                // "1.5" and leaves ".2".
                if (exponentSeen || pointSeen)
                {
                    stop = true;
                    break;
                }
                isReal = pointSeen = true;
                afterExponent = false;
                continue;
            }
            if (b == 'E' || b == 'e')
            {
                state = 1000;
                isReal = true;
                if (exponentSeen)
                {
                    stop = true;
                    break;
                }
                exponentSeen = afterExponent = true;
                continue;
            }
            if (b == '+' || b == '-')
            {
                state = 1000;
                // A sign belongs to the token only directly after the exponent letter: "1e-5" is
                // one token, "3-4" gives "3" and then "-4".
                if (!afterExponent)
                {
                    stop = true;
                    break;
                }
                afterExponent = false;
                continue;
            }
            if (b == '#')
            {
                if (state != 2)
                    continue;
                // "1.#INF" and its kind: the word after the '#' decides.
                ++myCur;
                // readAlnumWord clears target, so the prefix puts back the part already scanned.
                if (!readAlnumWord(target, sign[0] == '-' ? "-1.#" : "1.#"))
                    return false;
                if (UTisNonFiniteText(target.c_str()))
                {
                    setLargestDouble(target, sign);
                    isReal = true;
                }
                return true;
            }
            stop = true;
            break;
        }
        target.append(start, myCur - start);
        // When no more input comes, what was gathered is a complete token, so "42" at the very end
        // is returned with true.
        if (stop || !refillBuffer(false))
            return true;
        start = myCur;
    }
}
