/*
 * Compares, searches, cuts and splits a range of characters held as two pointers, myBegin and
 * myEnd, without copying the text or needing a NUL behind it. Searches that return a pointer
 * answer myEnd for no match; those that return an index answer theNotFound. Non-empty pieces that
 * are cut or split off point into the same text, so it must outlive them. The helpers in the
 * unnamed namespaces hold the shared rules on white space, signs, separator sets and bounded
 * comparison. Apart from the spans, UTappendCodePoints decodes the NUL-terminated UTF-8 of a
 * mutable string.
 */
#include "UT_TextSpan.h"

#include "UT_MutableString.h"
#include "UT_StringHolder.h"
#include "UT_TextBuffer.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <ostream>
#include <strings.h>

namespace
{
/// White space wherever a span speaks of it: space and the bytes 9 to 13.
inline bool ut_isWhite(char c)
{
    return c == ' ' || (c >= 9 && c <= 13);
}

inline bool ut_isDigit(char c)
{
    return c >= '0' && c <= '9';
}

inline bool ut_isSign(char c)
{
    return c == '+' || c == '-';
}

inline const char* ut_skipWhite(const char* p, const char* end)
{
    // The bound is tested before the character is read, since no NUL need stand at end.
    while (p < end && ut_isWhite(*p))
        ++p;
    return p;
}

/// Where the leading part of a number ends: white space first when skipWhitespace, then any
/// run of '+' and '-'.
inline const char* ut_skipLead(const char* p, const char* end, bool skipWhitespace)
{
    if (skipWhitespace)
        p = ut_skipWhite(p, end);
    // A whole run of signs is taken, so "+-5" leaves p at the '5'.
    while (p < end && ut_isSign(*p))
        ++p;
    return p;
}

inline int ut_compareN(const char* a, const char* b, int64_t n, bool caseSensitive)
{
    const auto count = static_cast<size_t>(n);
    // Both calls stop at a NUL that the two sides share, so whatever lies behind it does not count
    // even when n reaches further.
    return caseSensitive ? std::strncmp(a, b, count) : strncasecmp(a, b, count);
}

inline bool ut_inSet(const UT_TextSpan& set, char c)
{
    // The set is searched by its length, so a NUL inside it is an ordinary member.
    return std::memchr(set.begin(), c, static_cast<size_t>(set.length())) != nullptr;
}

/// A 256-entry membership table of the bytes of a NUL-terminated set (null is the empty set).
struct ut_ByteSet
{
    explicit ut_ByteSet(const char* set)
    {
        // The loop ends at the set's NUL, so NUL is never a member. The table is already all false
        // here, because member's initializer runs before this body.
        for (; set && *set; ++set)
            member[static_cast<unsigned char>(*set)] = true;
    }
    // The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed.
    bool operator()(char c) const { return member[static_cast<unsigned char>(c)]; }

    bool member[256] = {};
};

/// The first occurrence of the n-character separator lying wholly in [from, end), or null.
inline const char* ut_findSeparator(const char* from, const char* end, const char* separator,
                                    size_t n)
{
    const auto room = static_cast<size_t>(end - from);
    // Callers rule out n == 0 beforehand; one character takes the simpler memchr.
    if (n == 1)
        return static_cast<const char*>(std::memchr(from, separator[0], room));
    return static_cast<const char*>(memmem(from, room, separator, n));
}
} // namespace

UT_TextSpan::UT_TextSpan(const UT_StringHandle& text) noexcept
    : myBegin(text.c_str()), myEnd(text.c_str() + text.length())
{
}

UT_TextSpan::UT_TextSpan(const UT_TextBuffer& buffer) noexcept
    : myBegin(buffer.c_str()), myEnd(buffer.c_str() + buffer.length())
{
}

// --- Comparison ---------------------------------------------------------------------------------

int UT_TextSpan::compare(const UT_TextSpan& other, bool caseSensitive) const noexcept
{
    // The same range is equal without reading it, which also settles two spans whose ends are all
    // null.
    if (myBegin == other.myBegin && myEnd == other.myEnd)
        return 0;
    const int64_t len = length();
    const int64_t otherLen = other.length();
    // Only the shared length is compared first; the lengths break a tie. "ab" against "abc" agrees
    // over 2 characters and gives -1.
    const int64_t m = std::min(len, otherLen);
    if (m > 0)
    {
        if (!caseSensitive && (!myBegin || !other.myBegin))
        {
            if (!myBegin != !other.myBegin)
                return myBegin ? 1 : -1;
        }
        else if (const int r = ut_compareN(myBegin, other.myBegin, m, caseSensitive))
            return r;
    }
    if (len == otherLen)
        return 0;
    // The lengths decide by their sign: a difference of 2^31 or more would not fit an int.
    return len < otherLen ? -1 : 1;
}

// Compares the span with the first n characters of text. A longer span that agrees over those n
// counts as equal: "abcdef" against "abc" with n = 3 gives 0.
int UT_TextSpan::compareLeading(const char* text, int64_t n, bool caseSensitive) const noexcept
{
    if (n < 0)
        return 1;
    if (!text || !*text)
        return isEmpty() ? 0 : 1;
    const int64_t len = length();
    const int64_t m = std::min(len, n);
    int r = 0;
    if (m > 0)
        r = myBegin ? ut_compareN(myBegin, text, m, caseSensitive) : -1;
    if (len > n || r != 0 || len == n)
        return r;
    // The span agrees but is shorter than n, so the result is the negative shortfall: length 2
    // with n = 5 gives -3. The clamp keeps a huge shortfall within int.
    return static_cast<int>(std::max<int64_t>(len - n, INT_MIN));
}

namespace
{
/// How many characters startsWith and endsWith compare (n < 0: strlen of text), or -1 when
/// the answer is false without comparing: an empty span (whose begin may hold no character of
/// its own) or one starting with a NUL, a null or empty text, or more characters than the
/// span holds.
int64_t ut_affixCount(const UT_TextSpan& span, const char* text, int64_t n)
{
    if (span.isEmpty() || !span.begin() || *span.begin() == '\0' || !text || !*text)
        return -1;
    if (n < 0)
        n = static_cast<int64_t>(std::strlen(text));
    // An explicit n of 0 passes through, so both affix tests then compare nothing and answer true.
    return n > span.length() ? -1 : n;
}
} // namespace

bool UT_TextSpan::startsWith(const char* text, bool caseSensitive, int64_t n) const noexcept
{
    n = ut_affixCount(*this, text, n);
    return n >= 0 && ut_compareN(myBegin, text, n, caseSensitive) == 0;
}

bool UT_TextSpan::endsWith(const char* text, bool caseSensitive, int64_t n) const noexcept
{
    n = ut_affixCount(*this, text, n);
    // ut_affixCount has made sure that n is at most the span's length, so myEnd - n does not fall
    // before myBegin.
    return n >= 0 && ut_compareN(myEnd - n, text, n, caseSensitive) == 0;
}

// --- Searching ----------------------------------------------------------------------------------

const char* UT_TextSpan::findChar(char c, const char* from) const noexcept
{
    // from == myEnd is allowed and finds nothing, so a caller can go on from hit + 1 until myEnd
    // comes back.
    if (from < myBegin || from >= myEnd)
        return myEnd;
    const void* hit = std::memchr(from, c, static_cast<size_t>(myEnd - from));
    return hit ? static_cast<const char*>(hit) : myEnd;
}

const char* UT_TextSpan::findLastChar(char c, const char* from) const noexcept
{
    if (from < myBegin || from >= myEnd)
        return myEnd;
    // The + 1 includes the character at from itself. In "a/b/c" with from at index 3, four bytes
    // are searched and the '/' at 3 is the hit.
    const void* hit = memrchr(myBegin, c, static_cast<size_t>(from - myBegin + 1));
    return hit ? static_cast<const char*>(hit) : myEnd;
}

const char* UT_TextSpan::findText(const char* text, const char* from) const noexcept
{
    if (from < myBegin || from >= myEnd || !text)
        return myEnd;
    const size_t n = std::strlen(text);
    if (n == 0)
        return from;
    // A match must end by myEnd; text that would run past the span does not count.
    const char* hit = ut_findSeparator(from, myEnd, text, n);
    return hit ? hit : myEnd;
}

int64_t UT_TextSpan::findFirstOf(const UT_TextSpan& set, int64_t offset) const noexcept
{
    // A negative offset means the start. The result is still counted from myBegin, not from
    // offset.
    offset = std::max<int64_t>(offset, 0);
    const int64_t len = length();
    if (offset >= len || set.isEmpty())
        return theNotFound;
    for (int64_t i = offset; i < len; ++i)
    {
        if (ut_inSet(set, myBegin[i]))
            return i;
    }
    return theNotFound;
}

int64_t UT_TextSpan::findFirstNotOf(const UT_TextSpan& set, int64_t offset) const noexcept
{
    offset = std::max<int64_t>(offset, 0);
    const int64_t len = length();
    if (offset >= len)
        return theNotFound;
    // No character belongs to an empty set, so the first one looked at is the answer.
    if (set.isEmpty())
        return offset;
    for (int64_t i = offset; i < len; ++i)
    {
        if (!ut_inSet(set, myBegin[i]))
            return i;
    }
    return theNotFound;
}

int64_t UT_TextSpan::findLastOf(const UT_TextSpan& set, int64_t position) const noexcept
{
    if (position < 0 || isEmpty() || set.isEmpty())
        return theNotFound;
    // A position behind the end is drawn back to the last character, so any large value searches
    // the whole span. The signed index lets the loop end at -1.
    for (int64_t i = std::min(position, length() - 1); i >= 0; --i)
    {
        if (ut_inSet(set, myBegin[i]))
            return i;
    }
    return theNotFound;
}

int64_t UT_TextSpan::findLastNotOf(const UT_TextSpan& set, int64_t position) const noexcept
{
    if (position < 0 || isEmpty())
        return theNotFound;
    const int64_t start = std::min(position, length() - 1);
    if (set.isEmpty())
        return start;
    for (int64_t i = start; i >= 0; --i)
    {
        if (!ut_inSet(set, myBegin[i]))
            return i;
    }
    return theNotFound;
}

// --- Cutting ------------------------------------------------------------------------------------

UT_TextSpan UT_TextSpan::trim(const char* characters, bool front, bool back) const noexcept
{
    if (!characters || !*characters || isEmpty())
        return *this;
    // strchr finds the set's own terminator, so a NUL in the span is a member.
    const char* b = myBegin;
    const char* e = myEnd;
    if (front)
    {
        while (b < e && std::strchr(characters, *b))
            ++b;
    }
    if (back)
    {
        // The test against b, not myBegin, keeps the ends from crossing when the front pass has
        // already taken everything.
        while (e > b && std::strchr(characters, e[-1]))
            --e;
    }
    return {b, e};
}

void UT_TextSpan::dropFront(int64_t n) noexcept
{
    if (n < 0)
        return;
    // Comparing with the length first keeps the pointer from being moved past the end; dropping
    // too much leaves an empty span at myEnd.
    myBegin = n >= length() ? myEnd : myBegin + n;
}

void UT_TextSpan::dropBack(int64_t n) noexcept
{
    if (n < 0)
        return;
    myEnd = n >= length() ? myBegin : myEnd - n;
}

UT_TextSpan UT_TextSpan::substring(int64_t start, int64_t count) const noexcept
{
    const int64_t len = length();
    if (count <= 0)
        return {};
    if (start < 0)
    {
        // A negative start counts from the end. In "abcdef", start -2 becomes 4 and a count of 10
        // is cut to 2, giving "ef"; start -7 gives an empty span.
        if (start < -len)
            return {};
        start += len;
    }
    else if (start >= len)
        return {};
    // Taking the minimum against what is left avoids adding start and count, which could overflow
    // for a very large count.
    const int64_t n = std::min(count, len - start);
    return {myBegin + start, myBegin + start + n};
}

UT_TextSpan UT_TextSpan::firstToken(const char* separators) const noexcept
{
    const ut_ByteSet separator(separators);
    const char* p = myBegin;
    while (p < myEnd && separator(*p))
        ++p;
    // With nothing but separators the empty token sits at myEnd, so its end still tells the caller
    // where scanning stopped.
    if (p == myEnd)
        return {myEnd, myEnd};
    const char* q = p;
    while (q < myEnd && !separator(*q))
        ++q;
    return {p, q};
}

// --- Number syntax ------------------------------------------------------------------------------

bool UT_TextSpan::looksLikeInteger(bool skipWhitespace) const noexcept
{
    if (isEmpty())
        return false;
    // No digit is demanded, so signs alone pass. White space is skipped only before the signs and
    // behind the digits: "- 5" fails.
    const char* p = ut_skipLead(myBegin, myEnd, skipWhitespace);
    while (p < myEnd && ut_isDigit(*p))
        ++p;
    if (skipWhitespace)
        p = ut_skipWhite(p, myEnd);
    return p == myEnd;
}

bool UT_TextSpan::looksLikeNumber(bool skipWhitespace, bool acceptNoDigits,
                                  bool allowUnderscore) const noexcept
{
    if (isEmpty())
        return false;
    const char* p = ut_skipLead(myBegin, myEnd, skipWhitespace);
    bool digit = false, point = false, exponent = false;
    // Where a sign may stand: right behind the exponent letter or behind such a sign.
    const char* signPlace = nullptr;
    // A NUL inside the span ends the number there, and what follows it is not judged.
    for (; p < myEnd && *p; ++p)
    {
        const char c = *p;
        if (ut_isDigit(c))
            digit = true;
        else if (c == '.')
        {
            if (point || exponent)
                return false;
            point = true;
        }
        else if (c == 'e' || c == 'E')
        {
            if (exponent)
                return false;
            exponent = true;
            signPlace = p + 1;
        }
        else if (ut_isSign(c))
        {
            // In "1e+-5" each sign stands at signPlace and moves it on by one; in "1-2" signPlace
            // is still null, so the '-' fails.
            if (p != signPlace)
                return false;
            signPlace = p + 1;
        }
        else if (c == '_')
        {
            // An underscore needs a digit somewhere before it: "1_000" can pass, "_1" cannot.
            if (!allowUnderscore || !digit)
                return false;
        }
        else if (ut_isWhite(c))
        {
            if (!skipWhitespace)
                return false;
            for (; p < myEnd && *p; ++p)
            {
                if (!ut_isWhite(*p))
                    return false;
            }
            // Needed when the inner loop stopped at a NUL: the outer ++p would otherwise step over
            // it and judge the characters behind.
            break;
        }
        else
            return false;
    }
    // A digit counts wherever it stands, before or behind the exponent letter.
    return digit || acceptNoDigits;
}

// --- Splitting ----------------------------------------------------------------------------------

UT_Array<UT_TextSpan> UT_TextSpan::splitAt(const char* separator, int32_t maxParts) const
{
    UT_Array<UT_TextSpan> pieces;
    // Cases that cannot be cut give the whole span as one piece, so the result is never empty.
    if (isEmpty() || !separator || !*separator || maxParts <= 1)
    {
        pieces.append(*this);
        return pieces;
    }
    const size_t n = std::strlen(separator);
    const char* start = myBegin;
    // At most maxParts - 1 cuts are made and the last piece keeps the rest uncut: "a,b,c" with
    // maxParts 2 gives "a" and "b,c". Neighbouring separators give empty pieces: "a,,b" gives "a",
    // "" and "b".
    for (int32_t cuts = 0; cuts < maxParts - 1; ++cuts)
    {
        const char* hit = ut_findSeparator(start, myEnd, separator, n);
        if (!hit)
            break;
        pieces.append(UT_TextSpan(start, hit));
        start = hit + n;
    }
    pieces.append(UT_TextSpan(start, myEnd));
    return pieces;
}

void UT_TextSpan::splitAt(UT_Array<UT_TextSpan>& out, const char* separator,
                          int32_t maxParts) const
{
    // The pieces are complete before out is replaced, so this span may itself be an element of
    // out.
    out = splitAt(separator, maxParts);
}

UT_Array<UT_TextSpan> UT_TextSpan::splitAtAnyOf(const char* separators) const
{
    UT_Array<UT_TextSpan> pieces;
    // Unlike splitAt, an empty span or set gives no pieces at all.
    if (isEmpty() || !separators || !*separators)
        return pieces;
    const ut_ByteSet separator(separators);
    const char* p = myBegin;
    while (true)
    {
        // Runs of separators are skipped as one, so no piece is empty: ",a,,b," gives "a" and "b".
        while (p < myEnd && separator(*p))
            ++p;
        if (p == myEnd)
            return pieces;
        const char* q = p;
        while (q < myEnd && !separator(*q))
            ++q;
        pieces.append(UT_TextSpan(p, q));
        p = q;
    }
}

void UT_TextSpan::splitAtAnyOf(UT_Array<UT_TextSpan>& out, const char* separators) const
{
    out = splitAtAnyOf(separators);
}

std::ostream& operator<<(std::ostream& os, const UT_TextSpan& span)
{
    // write is unformatted: it ignores the stream's width and passes NULs through.
    return os.write(span.begin(), static_cast<std::streamsize>(span.length()));
}

// --- Decoding -----------------------------------------------------------------------------------

void UTappendCodePoints(const UT_MutableString& text, UT_Array<int32_t>& codePoints)
{
    // Read as unsigned so that the tests on the lead byte work for values from 0x80 up.
    const auto* p = reinterpret_cast<const unsigned char*>(text.buffer());
    if (!p)
        return;
    while (*p)
    {
        const unsigned char lead = *p;
        if (lead < 0x80)
        {
            codePoints.append(lead);
            ++p;
            continue;
        }
        // The lead byte fixes how many bytes follow, its own payload bits and the smallest value
        // that needs this length. Any other lead ends the decoding, and code points already
        // appended stay.
        int follow;
        uint32_t value, smallest;
        if ((lead & 0xE0) == 0xC0)
        {
            follow = 1;
            value = lead & 0x1F;
            smallest = 0x80;
        }
        else if ((lead & 0xF0) == 0xE0)
        {
            follow = 2;
            value = lead & 0x0F;
            smallest = 0x800;
        }
        else if ((lead & 0xF8) == 0xF0)
        {
            follow = 3;
            value = lead & 0x07;
            smallest = 0x10000;
        }
        else
            return;
        // A NUL is not a continuation byte, so the walk never reads past the text.
        for (int k = 1; k <= follow; ++k)
        {
            if ((p[k] & 0xC0) != 0x80)
                return;
            // Each continuation byte adds six bits: C3 A9 starts with 3 and becomes 3 * 64 + 41 =
            // 233.
            value = (value << 6) | (p[k] & 0x3F);
        }
        // A well-formed sequence with a forbidden value (overlong, surrogate or too large) becomes
        // one U+FFFD and decoding goes on: C0 80 gives 0, below 0x80.
        if (value < smallest || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF)
            value = 0xFFFD;
        codePoints.append(static_cast<int32_t>(value));
        p += follow + 1;
    }
}
