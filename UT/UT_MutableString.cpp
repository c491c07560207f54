/*
 * Implements a NUL-terminated string whose characters are either its own malloc block or text
 * borrowed from elsewhere, with a flag word telling which. Editing methods get a block of their
 * own first, so borrowed characters are copied and not written to. New text mostly enters through
 * deepAssign or adoptMallocText, which let go of the old block, and growth goes through
 * reallocate, which may move the text. A source that may lie inside the string's own text is
 * therefore copied, or found again by its offset, before that block is freed or moved.
 */
#include "UT_MutableString.h"

#include "UT_BinaryEncoding.h"
#include "UT_CheckSaveStream.h"
#include "UT_FreeMemory.h"
#include "UT_IStream.h"
#include "UT_NumberParse.h"
#include "UT_NumberText.h"
#include "UT_PathUtil.h"
#include "UT_PtrVector.h"
#include "UT_Quoting.h"
#include "UT_StringHolder.h"
#include "UT_TextBuffer.h"
#include "UT_TextSpan.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <ostream>
#include <string>
#include <strings.h>

namespace
{
/// The static empty text that strings borrow for "no text".
char theEmptyText[1] = {0};

/// strdup that throws std::bad_alloc when the heap is exhausted.
char* ut_duplicate(const char* text)
{
    // The block has to come from the malloc family, since reallocate later hands it to realloc.
    char* copy = strdup(text);
    if (!copy)
        throw std::bad_alloc();
    return copy;
}

/// A malloc block of length + 1 bytes holding exactly length bytes of chars and a NUL.
char* ut_copyCounted(const char* chars, std::size_t length)
{
    char* block = static_cast<char*>(std::malloc(length + 1));
    if (!block)
        throw std::bad_alloc();
    // An empty source may come with a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (length > 0)
        std::memcpy(block, chars, length);
    block[length] = '\0';
    return block;
}

// Tells whether text points into the blockLength bytes at block, that is, whether a source would
// move or vanish along with the string's own characters. Callers pass length + 1 where a pointer
// to the closing NUL has to count as inside.
bool ut_startsInside(const char* text, const char* block, std::size_t blockLength)
{
    // std::less orders any two pointers, while the result of the built-in < is unspecified for
    // pointers into different arrays.
    const std::less<const char*> before;
    return !before(text, block) && before(text, block + blockLength);
}

/// White space wherever the string speaks of it: space and the bytes 9 to 13.
inline bool ut_isWhite(char c)
{
    return c == ' ' || (c >= 9 && c <= 13);
}

inline bool ut_isDigit(char c)
{
    return c >= '0' && c <= '9';
}

/// isalnum of the C locale: ASCII letters and digits only.
inline bool ut_isAlnum(char c)
{
    return ut_isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Folds ASCII letters only: 'A' (65) becomes 97, while bytes from 128 up come back unchanged.
inline int ut_lower(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

/// Where the run of characters that satisfy isMember at the end of text starts.
template <typename Predicate>
int64_t ut_trailingRunStart(const char* text, int64_t length, Predicate isMember)
{
    // For "ab12" and digits the index goes from 4 to 2. Without such a run it stays at length, and
    // a text made up of members gives 0.
    while (length > 0 && isMember(text[length - 1]))
        --length;
    return length;
}

inline int ut_compareN(const char* a, const char* b, int64_t n, bool caseSensitive)
{
    const auto count = static_cast<size_t>(n);
    return caseSensitive ? std::strncmp(a, b, count) : strncasecmp(a, b, count);
}

/// The characters that a span given as a prefix or suffix names: its length, or strlen of its
/// begin when it has no end or a negative length.
int64_t ut_affixLength(const UT_TextSpan& affix)
{
    if (!affix.end() || affix.end() < affix.begin())
        return static_cast<int64_t>(std::strlen(affix.begin()));
    return affix.length();
}
} // namespace

// --- Construction and assignment --------------------------------------------------------------

UT_MutableString::UT_MutableString(const char* text, bool deep, int32_t length)
    : myText(nullptr), myFlags(0)
{
    // A length of zero or more overrides deep: the block gets length + 1 bytes whatever the size
    // of the text. "abcdef" with 3 gives "abc"; "ab" with 5 gives "ab" in a block of six bytes.
    if (length >= 0)
    {
        char* block = static_cast<char*>(std::calloc(static_cast<std::size_t>(length) + 1, 1));
        if (!block)
            throw std::bad_alloc();
        // strncpy writes no NUL when the text fills all length characters; the zeroed last byte
        // from calloc ends it.
        if (text)
            std::strncpy(block, text, static_cast<std::size_t>(length));
        myText = block;
        return;
    }
    if (deep)
    {
        myText = text ? ut_duplicate(text) : nullptr;
        return;
    }
    // The cast only drops the const for storage: the borrowed flag makes editing methods copy
    // before they write. The caller's text must stay alive while this string refers to it.
    myText = const_cast<char*>(text);
    myFlags = theBorrowedFlag;
}

// A copy of an ordinary string borrows, even when the source owns its block, so the source's text
// must stay in place while the copy uses it. An always-deep source gives an independent duplicate
// and passes its flag on.
UT_MutableString::UT_MutableString(const UT_MutableString& other)
    : myText(nullptr), myFlags(other.myFlags & theAlwaysDeepFlag)
{
    if (other.isAlwaysDeep())
    {
        myText = other.myText ? ut_duplicate(other.myText) : nullptr;
        return;
    }
    myText = other.myText;
    myFlags |= theBorrowedFlag;
}

UT_MutableString::UT_MutableString(UT_MutableString&& other) noexcept
    : myText(other.myText), myFlags(other.myFlags)
{
    // Whatever the source had, owned or borrowed, is this string's now.
    other.myText = nullptr;
}

UT_MutableString::UT_MutableString(const UT_StringHolder& holder)
    : myText(nullptr), myFlags(theAlwaysDeepFlag)
{
    if (holder.length() > 0)
    {
        myText = ut_copyCounted(holder.c_str(), static_cast<std::size_t>(holder.length()));
        return;
    }
    // The static empty text gives a string that is empty but not null, without an allocation; the
    // borrowed flag keeps it from being freed.
    myText = theEmptyText;
    myFlags |= theBorrowedFlag;
}

UT_MutableString::UT_MutableString(const UT_TextSpan& span)
    : myText(ut_copyCounted(span.begin(), static_cast<std::size_t>(span.length()))),
      myFlags(theAlwaysDeepFlag)
{
}

// Always-deep is sticky: it is taken over from the source and never cleared here, and such a
// string duplicates the text. Otherwise this string borrows the source's characters and depends on
// them staying in place.
UT_MutableString& UT_MutableString::operator=(const UT_MutableString& other)
{
    if (this == &other)
        return *this;
    myFlags |= other.myFlags & theAlwaysDeepFlag;
    if (isAlwaysDeep())
    {
        deepAssign(other.myText);
        return *this;
    }
    // A copy assigned back to its origin: the text is already this string's own.
    if (other.myText == myText)
        return *this;
    freeOwned();
    myText = other.myText;
    myFlags |= theBorrowedFlag;
    return *this;
}

UT_MutableString& UT_MutableString::operator=(UT_MutableString&& other)
{
    if (this == &other)
        return *this;
    // Only an owned block can be taken over. For a source that borrows, copy assignment decides
    // between duplicating the text and borrowing the same characters.
    if (!other.isOwned())
        return *this = static_cast<const UT_MutableString&>(other);
    myFlags |= other.myFlags & theAlwaysDeepFlag;
    char* text = other.myText;
    other.myText = nullptr;
    adoptMallocText(text);
    return *this;
}

UT_MutableString& UT_MutableString::operator=(const char* text)
{
    // Assigning the string its own pointer must not reach freeOwned, which would release the very
    // text to be kept.
    if (text == myText)
        return *this;
    if (isAlwaysDeep())
    {
        deepAssign(text);
        return *this;
    }
    freeOwned();
    myText = const_cast<char*>(text);
    myFlags |= theBorrowedFlag;
    return *this;
}

UT_MutableString& UT_MutableString::operator=(const std::string& text)
{
    // Copies whatever the flags say, because a std::string's buffer can go away with its next
    // change. Text behind an inner NUL is lost, as deepAssign measures with strlen.
    deepAssign(text.c_str());
    return *this;
}

UT_MutableString& UT_MutableString::operator=(const UT_StringHolder& holder)
{
    // The copy is made first: the holder may borrow this string's own characters.
    char* copy = holder.length() > 0
                     ? ut_copyCounted(holder.c_str(), static_cast<std::size_t>(holder.length()))
                     : nullptr;
    freeOwned();
    if (copy)
    {
        myText = copy;
        myFlags &= ~theBorrowedFlag;
        return *this;
    }
    myText = theEmptyText;
    myFlags |= theBorrowedFlag;
    return *this;
}

void UT_MutableString::assign(const UT_TextSpan& span)
{
    // The copy is complete before the old block is freed, so the span may point into this string.
    adoptMallocText(ut_copyCounted(span.begin(), static_cast<std::size_t>(span.length())));
}

void UT_MutableString::assign(const char* text, int32_t length)
{
    if (!text)
        text = "";
    if (length < 0)
    {
        // An owned text that is already equal is left alone, which keeps its block and the
        // pointers into it valid.
        if (isOwned() && (text == myText || std::strcmp(text, myText) == 0))
            return;
        deepAssign(text);
        return;
    }
    // Copy first: the source may be this string's own text.
    adoptMallocText(ut_copyCounted(text, static_cast<std::size_t>(length)));
}

// Makes this string the owner of a copy of text, or null for null. An owned block is reused when
// the new text fits without wasting much room: with 10 current characters, new lengths from 5 to
// 10 stay in place, while 4 or 11 get a new block.
void UT_MutableString::deepAssign(const char* text)
{
    if (!text)
    {
        freeOwned();
        myText = nullptr;
        myFlags &= ~theBorrowedFlag;
        return;
    }
    if (isOwned())
    {
        if (text == myText)
            return;
        // Keep the block for a text of between half and the whole current length that does
        // not start inside it. Lengths compare as signed 32-bit values.
        const auto oldLength = static_cast<int32_t>(std::strlen(myText));
        const auto newLength = static_cast<int32_t>(std::strlen(text));
        // A source that starts inside the block could overlap the destination of the memcpy, so it
        // takes the route through a fresh copy.
        if (newLength >= oldLength / 2 && oldLength >= newLength &&
            !ut_startsInside(text, myText, static_cast<std::size_t>(oldLength)))
        {
            std::memcpy(myText, text, static_cast<std::size_t>(newLength) + 1);
            return;
        }
    }
    adoptMallocText(ut_duplicate(text));
}

void UT_MutableString::adopt(UT_StringHolder& holder)
{
    adoptMallocText(holder.releaseAsMallocString());
}

// Takes ownership of block, which must come from the malloc family or be null. When block is
// already the current text nothing is freed and only the flag changes.
void UT_MutableString::adoptMallocText(char* block) noexcept
{
    if (block != myText)
        freeOwned();
    myText = block;
    myFlags &= ~theBorrowedFlag;
}

UT_MutableString& UTemptyMutableString() noexcept
{
    // Constant-initialised: in place before any code runs, whatever the order of start-up.
    static constinit UT_MutableString theEmptyString(UT_MutableString::BorrowStatic{},
                                                     theEmptyText);
    return theEmptyString;
}

// Leaves myText pointing at the freed block, so the caller has to set it before anything reads it.
void UT_MutableString::freeOwned() noexcept
{
    if (isOwned())
        UTfreeMemory(myText);
}

// Afterwards myText is a non-null malloc block, which callers rely on when they index or
// reallocate it.
void UT_MutableString::makeOwnedOrEmpty()
{
    if (!myText)
    {
        myText = ut_duplicate("");
        myFlags &= ~theBorrowedFlag;
        return;
    }
    makeOwnedKeepNull();
}

// Leaves null as null, for callers that have ruled it out. A borrowed text is replaced by a copy
// and the original stays untouched, so pointers taken earlier into the text still lead to the
// original.
void UT_MutableString::makeOwnedKeepNull()
{
    if (myText && (myFlags & theBorrowedFlag))
    {
        myText = ut_duplicate(myText);
        myFlags &= ~theBorrowedFlag;
    }
}

// Here n counts characters, and one byte is added for the NUL. The text must be null or a malloc
// block, never a borrowed one; with null, as in printf, realloc acts as malloc. Pointers into the
// text have to be worked out again after this call.
void UT_MutableString::reallocate(int64_t n)
{
    void* block = std::realloc(myText, static_cast<std::size_t>(n) + 1);
    if (!block)
        throw std::bad_alloc();
    myText = static_cast<char*>(block);
}

// Hands the characters over and leaves this string null. The caller may free them only if the
// string owned them, which is why adoptBuffer makes the text owned first.
char* UT_MutableString::releaseText() noexcept
{
    char* text = myText;
    myText = nullptr;
    myFlags |= theBorrowedFlag;
    return text;
}

// --- Appending and prepending -------------------------------------------------------------------

void UT_MutableString::appendOwned(int64_t length, const char* s, int64_t count)
{
    // A source inside the block is found again by its offset once the block has moved.
    const bool inside = ut_startsInside(s, myText, static_cast<std::size_t>(length) + 1);
    const int64_t offset = inside ? s - myText : 0;
    // Appending "ab" to itself gives offset 0 and count 2: the block grows to five bytes, the
    // source is read from its new place and the text becomes "abab".
    reallocate(length + count);
    if (inside)
        s = myText + offset;
    std::memcpy(myText + length, s, static_cast<std::size_t>(count));
    myText[length + count] = '\0';
}

UT_MutableString& UT_MutableString::operator+=(const char* s)
{
    if (isEmpty())
    {
        // An empty string, null included, becomes an owned copy of s, so adding null to a null
        // string gives "" and not null.
        deepAssign(s ? s : "");
        return *this;
    }
    // A borrowed text is copied; a source that is (or lies in) the borrowed text stays valid
    // where it is.
    makeOwnedKeepNull();
    if (s)
        appendOwned(static_cast<int64_t>(std::strlen(myText)), s,
                    static_cast<int64_t>(std::strlen(s)));
    return *this;
}

UT_MutableString& UT_MutableString::operator+=(const UT_StringHolder& holder)
{
    const int64_t count = holder.length();
    if (count == 0)
        return *this;
    if (isEmpty())
    {
        assign(holder.c_str(), static_cast<int32_t>(count));
        return *this;
    }
    makeOwnedKeepNull();
    appendOwned(static_cast<int64_t>(std::strlen(myText)), holder.c_str(), count);
    return *this;
}

void UT_MutableString::append(char c)
{
    makeOwnedOrEmpty();
    const auto length = static_cast<int64_t>(std::strlen(myText));
    reallocate(length + 1);
    myText[length] = c;
    myText[length + 1] = '\0';
}

void UT_MutableString::append(const char* s, int64_t count)
{
    // Null or a count of zero changes nothing, while a negative count means up to the NUL.
    if (!s || count == 0)
        return;
    if (count < 0)
        count = static_cast<int64_t>(std::strlen(s));
    if (!myText)
    {
        assign(s, static_cast<int32_t>(count));
        return;
    }
    makeOwnedKeepNull();
    appendOwned(static_cast<int64_t>(std::strlen(myText)), s, count);
}

void UT_MutableString::prepend(char c)
{
    makeOwnedOrEmpty();
    const auto length = static_cast<int64_t>(std::strlen(myText));
    reallocate(length + 1);
    std::memmove(myText + 1, myText, static_cast<std::size_t>(length) + 1);
    myText[0] = c;
}

void UT_MutableString::prepend(const char* s)
{
    if (!s || !*s)
        return;
    makeOwnedOrEmpty();
    const auto length = static_cast<int64_t>(std::strlen(myText));
    const auto count = static_cast<int64_t>(std::strlen(s));
    // Tested after the text has become owned: a source in a formerly borrowed text lies in the
    // untouched original and needs no adjusting.
    const bool inside = ut_startsInside(s, myText, static_cast<std::size_t>(length) + 1);
    const int64_t offset = inside ? s - myText : 0;
    // When the tail "cd" of "abcd" is prepended, the text moves right by 2, the source is found at
    // 2 + 2 = 4, and the result is "cdabcd".
    reallocate(length + count);
    std::memmove(myText + count, myText, static_cast<std::size_t>(length) + 1);
    // A source inside the text has moved right with it.
    if (inside)
        s = myText + count + offset;
    std::memmove(myText, s, static_cast<std::size_t>(count));
}

// --- Editing ------------------------------------------------------------------------------------

int32_t UT_MutableString::replaceRange(int32_t pos, int32_t count, const char* s)
{
    // The result is the change in length: on "abcdef", pos 1, count 2 and "xyz" move the tail
    // "def" right by one, giving "axyzdef" and 1. A range outside the text changes nothing and
    // gives 0, as does a replacement of equal length. Null s deletes the range.
    const int64_t length = this->length();
    if (pos < 0 || count < 0 || int64_t(pos) + count > length)
        return 0;
    // A replacement taken from this string's own characters is copied aside first.
    const std::string held = s && isOwned() && ut_startsInside(s, myText, length + 1)
                                 ? std::string(s)
                                 : std::string();
    if (!held.empty())
        s = held.c_str();
    if (!s)
        s = "";
    makeOwnedOrEmpty();
    const auto n = static_cast<int64_t>(std::strlen(s));
    // Growing has to come before the tail moves, which needs the room; a text that shrinks keeps
    // its block.
    if (n > count)
        reallocate(length + n - count);
    if (n != count)
        std::memmove(myText + pos + n, myText + pos + count,
                     static_cast<std::size_t>(length - pos - count) + 1);
    std::memcpy(myText + pos, s, static_cast<std::size_t>(n));
    return static_cast<int32_t>(n - count);
}

int32_t UT_MutableString::replaceChar(char from, char to, bool all)
{
    // strchr would find the closing NUL, and overwriting that would leave the text without an end.
    if (from == '\0' || !myText)
        return 0;
    const char* first = std::strchr(myText, from);
    if (!first)
        return 0;
    // The hit is kept as an offset because makeOwnedOrEmpty may put the text elsewhere.
    const int64_t offset = first - myText;
    makeOwnedOrEmpty();
    // The end is fixed first: a NUL put in as to must not stop the search early.
    const auto length = static_cast<int64_t>(std::strlen(myText));
    int32_t replaced = 0;
    for (int64_t i = offset; i < length; ++i)
    {
        if (myText[i] != from)
            continue;
        myText[i] = to;
        ++replaced;
        if (!all)
            break;
    }
    return replaced;
}

// Hits are taken from left to right and replacements are not searched again: "aa" to "a" turns
// "aaaa" into "aa" and returns 2. A maxCount of 1 stops at "aaa"; zero or a negative value sets no
// limit, because the counter never equals it.
int32_t UT_MutableString::replaceText(const char* from, const char* to, int32_t maxCount)
{
    if (!from || !to || !myText || !*from || !std::strstr(myText, from))
        return 0;
    const auto fromLength = static_cast<int64_t>(std::strlen(from));
    const auto toLength = static_cast<int64_t>(std::strlen(to));
    UT_TextBuffer result;
    const char* rest = myText;
    int32_t replaced = 0;
    for (const char* hit; (hit = std::strstr(rest, from));)
    {
        result.append(rest, hit - rest);
        result.append(to, toLength);
        rest = hit + fromLength;
        if (++replaced == maxCount)
            break;
    }
    result.append(rest, static_cast<int64_t>(std::strlen(rest)));
    // The result was built aside, since from and to may point into this string; only here is the
    // old text replaced.
    result.handOverToMutableString(*this);
    return replaced;
}

// Copies a range into dest and returns its length. A count of 0, or one that passes the end, means
// the rest: "abcdef" with start 4 and count 10 gives "ef" and 2. When both strings share the same
// characters, nothing is done and 0 comes back.
int32_t UT_MutableString::substring(UT_MutableString& dest, int32_t start, int32_t count) const
{
    if (dest.myText == myText)
        return 0;
    // Cleared before the range is checked, so a start outside the text leaves dest null and not
    // with its old content.
    if (dest.myText)
        dest.clear();
    if (!myText || start < 0 || count < 0)
        return 0;
    const int64_t length = this->length();
    if (start >= length)
        return 0;
    if (count == 0 || start + int64_t(count) > length)
        count = static_cast<int32_t>(length - start);
    dest.assign(myText + start, count);
    return count;
}

void UT_MutableString::truncate(int64_t length)
{
    if (length < 0)
        return;
    // This comes before the comparison of lengths, so even a length past the end turns a borrowed
    // or null text into an owned one.
    makeOwnedOrEmpty();
    myText[std::min(length, this->length())] = '\0';
}

void UT_MutableString::stripTrailing(char c)
{
    const int64_t length = this->length();
    const int64_t cut = ut_trailingRunStart(c_str(), length, [c](char x) { return x == c; });
    // Truncating only when something has to go spares an unaffected borrowed text the copy.
    if (cut < length)
        truncate(cut);
}

void UT_MutableString::stripTrailingDigits()
{
    const int64_t length = this->length();
    const int64_t cut = ut_trailingRunStart(c_str(), length, ut_isDigit);
    if (cut < length)
        truncate(cut);
}

void UT_MutableString::stripTrailingWhitespace()
{
    const int64_t length = this->length();
    const int64_t cut = ut_trailingRunStart(c_str(), length, ut_isWhite);
    if (cut < length)
        truncate(cut);
}

// Returns whether anything was removed. A non-empty borrowed text ends up as an owned copy even
// when the result is false; an owned one is edited within its block.
bool UT_MutableString::trimWhitespace()
{
    if (isEmpty())
        return false;
    const int64_t length = this->length();
    int64_t begin = 0;
    while (begin < length && ut_isWhite(myText[begin]))
        ++begin;
    if (begin == length)
    {
        if (isOwned())
            myText[0] = '\0';
        else
            adoptMallocText(ut_duplicate(""));
        return true;
    }
    // For "  ab " begin is 2 and end is 4: two characters move to the front and the NUL goes to
    // index 2.
    const int64_t end = ut_trailingRunStart(myText, length, ut_isWhite);
    const bool removed = begin > 0 || end < length;
    if (!isOwned())
    {
        adoptMallocText(ut_copyCounted(myText + begin, static_cast<std::size_t>(end - begin)));
        return removed;
    }
    if (begin > 0)
        std::memmove(myText, myText + begin, static_cast<std::size_t>(end - begin));
    myText[end - begin] = '\0';
    return removed;
}

// Drops runs of white space, or with keepOneSpace leaves one space for a run between words: " a  b
// " becomes "a b", and "ab" without the flag. True means that white space was found, even if the
// text reads the same afterwards, as "a b" does.
bool UT_MutableString::collapseWhitespace(bool keepOneSpace)
{
    if (isEmpty())
        return false;
    makeOwnedKeepNull();
    int64_t read = 0;
    while (myText[read] && !ut_isWhite(myText[read]))
        ++read;
    if (!myText[read])
        return false;
    // Compact in place from the first white space on; the write position never passes the read
    // position.
    int64_t write = read;
    while (myText[read])
    {
        if (!ut_isWhite(myText[read]))
        {
            myText[write++] = myText[read++];
            continue;
        }
        const int64_t runStart = read;
        while (ut_isWhite(myText[read]))
            ++read;
        // The read position has passed the run by now, so a NUL there means that the run closed
        // the text.
        const bool atEdge = runStart == 0 || !myText[read];
        if (keepOneSpace && !atEdge)
            myText[write++] = ' ';
    }
    myText[write] = '\0';
    return true;
}

void UT_MutableString::backslashesToSlashes()
{
    // Searching first leaves a text without backslashes as it is, so a borrowed one is not copied
    // for nothing.
    if (!myText || !std::strchr(myText, '\\'))
        return;
    makeOwnedOrEmpty();
    for (char* c = myText; *c; ++c)
    {
        if (*c == '\\')
            *c = '/';
    }
}

// Characters other than ASCII letters, digits, '_' and those in allowed become '_'. Another '_'
// goes in front when the text then starts with a digit or an allowed character. "3d-x" without an
// allowed set gives "_3d_x" and 2 changes.
int32_t UT_MutableString::makeValidIdentifier(const char* allowed)
{
    if (!myText)
        return 0;
    int32_t changes = 0;
    for (int64_t i = 0; myText[i]; ++i)
    {
        const char c = myText[i];
        if (ut_isAlnum(c) || c == '_' || (allowed && std::strchr(allowed, c)))
            continue;
        // Copies at the first change at most, and the index stays valid because the copy holds the
        // same characters.
        makeOwnedKeepNull();
        myText[i] = '_';
        ++changes;
    }
    // An empty text starts with its NUL, which strchr finds in every allowed set.
    const char first = myText[0];
    if (ut_isDigit(first) || (allowed && std::strchr(allowed, first)))
    {
        prepend('_');
        ++changes;
    }
    return changes;
}

// --- Tests and comparison -----------------------------------------------------------------------

bool UT_MutableString::hasPrefix(const UT_TextSpan& prefix, bool caseSensitive) const
{
    // An empty text has no prefix, and an empty prefix matches no text, contrary to the usual
    // convention.
    if (isEmpty() || !prefix.begin())
        return false;
    const int64_t n = ut_affixLength(prefix);
    // An empty span names no character of its own: its begin is not read.
    if (n == 0 || *prefix.begin() == '\0' || length() < n)
        return false;
    return ut_compareN(myText, prefix.begin(), n, caseSensitive) == 0;
}

bool UT_MutableString::hasSuffix(const UT_TextSpan& suffix, bool caseSensitive) const
{
    if (isEmpty() || !suffix.begin())
        return false;
    const int64_t n = ut_affixLength(suffix);
    const int64_t length = this->length();
    if (n == 0 || *suffix.begin() == '\0' || length < n)
        return false;
    // Compares the last n characters: for "file.txt" and ".txt" the start is 8 - 4 = 4.
    return ut_compareN(myText + length - n, suffix.begin(), n, caseSensitive) == 0;
}

// The sign gives the order. With case the result is -1, 0 or 1; without it, the difference of the
// first unequal lower-cased bytes, so "ab" against "AD" gives -2. A null text equals an empty
// holder and sorts before a non-empty one.
int32_t UT_MutableString::compare(const UT_StringHolder& holder, bool caseSensitive) const
{
    const char* other = holder.c_str();
    const int64_t otherLength = holder.length();
    if (isEmpty() && otherLength == 0)
        return 0;
    if (!myText)
        return -1;
    // The holder's characters may be a slice: a read at its length gives the NUL.
    for (int64_t i = 0;; ++i)
    {
        const auto a = static_cast<unsigned char>(myText[i]);
        const auto b = i < otherLength ? static_cast<unsigned char>(other[i]) : 0;
        if (caseSensitive)
        {
            if (a != b)
                return a < b ? -1 : 1;
        }
        else if (const int difference = ut_lower(a) - ut_lower(b))
            return difference;
        // The two bytes are equal here, so a NUL means that both sides have ended; an inner NUL
        // ends the holder too.
        if (a == 0)
            return 0;
    }
}

bool UT_MutableString::looksLikeNumber(bool allowSpace, bool allowNoDigits,
                                       bool allowUnderscore) const
{
    return UT_TextSpan(myText).looksLikeNumber(allowSpace, allowNoDigits, allowUnderscore);
}

int32_t UT_MutableString::parseInt32() const
{
    int32_t value = 0;
    if (myText)
        UTparseInteger(myText, nullptr, &value, 10, 0);
    return value;
}

// --- Numbers ------------------------------------------------------------------------------------

void UT_MutableString::setFromInt(int64_t v)
{
    char digits[24];
    UTwriteDecimal(digits, v);
    assign(digits);
}

void UT_MutableString::setFromIntGrouped(int64_t v)
{
    // The longest result has a sign, 19 digits, 6 commas and a NUL, 27 characters in all.
    char text[32];
    int n = 0;
    // Negating in unsigned arithmetic also works for the smallest int64_t, whose magnitude 2^63
    // has no signed form.
    const uint64_t magnitude = v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v);
    if (v < 0)
        text[n++] = '-';
    // Zero is written here because the loop gives it no group: 0 is below even the last unit.
    if (magnitude == 0)
        text[n++] = '0';
    bool firstGroup = true;
    // For 1234567 the unit 1000000 gives "1,", 1000 gives "234," and 1 gives "567". Groups after
    // the first are padded with zeros, so 1005 reads "1,005".
    for (uint64_t unit = 1000000000000000000ull;; unit /= 1000)
    {
        if (magnitude >= unit)
        {
            const auto group = static_cast<unsigned>((magnitude / unit) % 1000);
            n += std::snprintf(text + n, sizeof(text) - n, firstGroup ? "%u" : "%03u", group);
            firstGroup = false;
            if (unit > 1)
                text[n++] = ',';
        }
        if (unit == 1)
            break;
    }
    text[n] = '\0';
    assign(text);
}

// --- Formatting and streams ---------------------------------------------------------------------

int32_t UT_MutableString::printf(const char* format, ...)
{
    // The old text goes only once the new one is made: it may be one of the arguments.
    char* old = isOwned() ? myText : nullptr;
    myText = nullptr;
    myFlags &= ~theBorrowedFlag;
    int64_t size = 256;
    // One byte is added by reallocate, so the block has exactly the size bytes that vsnprintf is
    // told about.
    reallocate(size - 1);
    if (!format)
    {
        myText[0] = '\0';
        UTfreeMemory(old);
        return 0;
    }
    va_list args;
    va_start(args, format);
    int written;
    while (true)
    {
        // Each attempt formats from its own copy: an argument list is used up by one pass.
        va_list attempt;
        va_copy(attempt, args);
        written = std::vsnprintf(myText, static_cast<std::size_t>(size), format, attempt);
        va_end(attempt);
        // The value returned is the length of the whole text without its NUL, so written == size
        // still lacks one byte. A result of 600 doubles 256 to 1024, and the next pass fits.
        if (written < 0 || written < size)
            break;
        while (size <= written)
            size *= 2;
        reallocate(size - 1);
    }
    va_end(args);
    UTfreeMemory(old);
    // After a formatting error the string is null; the old text has been released by then.
    if (written < 0)
    {
        UTfreeMemory(myText);
        myText = nullptr;
        return -1;
    }
    // Gives back the spare room; if realloc fails here, the larger block simply stays in use.
    if (void* fitted = std::realloc(myText, static_cast<std::size_t>(written) + 1))
        myText = static_cast<char*>(fitted);
    return written;
}

namespace
{
/// The text form of writeTo.
void utWriteText(std::ostream& os, const char* text)
{
    // Null and "" are written alike, as a pair of quotes, since otherwise nothing at all would
    // appear in the output.
    if (!text || !*text)
    {
        os.put('"');
        os.put('"');
        return;
    }
    const bool quoted = std::strpbrk(text, " \t\n\v\f") != nullptr;
    if (quoted)
        os.put('"');
    for (const char* c = text; *c; ++c)
        UTwriteEscapedChar(os, *c);
    if (quoted)
        os.put('"');
}
} // namespace

bool UT_MutableString::writeTo(std::ostream& os, bool binary) const
{
    if (binary)
        UTwriteLengthCString(os, myText, 16);
    else
        utWriteText(os, myText);
    return UTcheckSaveStream(os, "String Save", nullptr);
}

bool UT_MutableString::writeTo(UT_OStreamRef os, bool binary) const
{
    if (binary)
        UTwriteLengthCStringAlt(os, myText, 16);
    else
        utWriteText(os.stream(), myText);
    return UTcheckSaveStream(os, "String Save", nullptr);
}

bool UT_MutableString::readFrom(UT_IStream& is)
{
    // The old text goes before anything is read, so the string is null when no token can be had.
    freeOwned();
    myText = nullptr;
    if (is.isBinary())
        return is.readCString(*this, 16);
    UT_TextBuffer token;
    if (!is.readToken(token))
        return false;
    myText = strdup(token.c_str());
    myFlags &= ~theBorrowedFlag;
    return true;
}

std::ostream& operator<<(std::ostream& os, const UT_MutableString& text)
{
    text.writeTo(os, false);
    return os;
}

UT_OStreamRef operator<<(UT_OStreamRef os, const UT_MutableString& text)
{
    text.writeTo(os, false);
    return os;
}

// --- Words --------------------------------------------------------------------------------------

int32_t UT_MutableString::parseIntoArgs(UT_PtrVector& words, int32_t skip,
                                        const char* quoteChars, bool keepQuotes)
{
    words.setEntry(0, nullptr);
    if (!myText)
        return 0;
    // Words are cut by writing NULs into the text, so it must be this string's own. The pointers
    // stored in words lead into it and may go stale with the next change to the string.
    makeOwnedKeepNull();
    // Testing c keeps strchr from matching the NUL that ends quoteChars.
    auto isQuote = [quoteChars](char c) { return quoteChars && c && std::strchr(quoteChars, c); };

    // Words are written into the same characters, behind the read position.
    char* read = myText;
    char* write = myText;
    while (true)
    {
        while (ut_isWhite(*read))
            ++read;
        if (!*read)
            break;
        // The first skip words are parsed and compacted like the others, but not recorded.
        if (skip <= 0)
            words.setEntry(words.entries(), write);
        --skip;

        bool escaped = false;
        while (*read && !(ut_isWhite(*read) && !escaped))
        {
            const char c = *read;
            if (isQuote(c))
            {
                if (escaped)
                {
                    // The quote takes the place of the backslash written before it.
                    write[-1] = c;
                    escaped = false;
                    ++read;
                    continue;
                }
                // A quoted part joins the characters around it: ab"c d"e gives the single word abc
                // de. A quote that is not closed runs to the end of the text.
                ++read;
                if (keepQuotes)
                    *write++ = c;
                while (*read && *read != c)
                {
                    // Within quotes a backslash is dropped only in front of another backslash or
                    // of the quote in use; elsewhere it is kept.
                    if (read[0] == '\\' && (read[1] == '\\' || read[1] == c))
                    {
                        *write++ = read[1];
                        read += 2;
                        continue;
                    }
                    *write++ = *read++;
                }
                if (*read == c)
                {
                    if (keepQuotes)
                        *write++ = c;
                    ++read;
                }
                continue;
            }
            if (c == '\\')
            {
                // A pair of backslashes gives one.
                if (!escaped)
                    *write++ = c;
                escaped = !escaped;
                ++read;
                continue;
            }
            *write++ = c;
            escaped = false;
            ++read;
        }
        // The NUL may land on the white space that ended the word: look at it first.
        const bool more = *read != '\0';
        *write++ = '\0';
        if (!more)
            break;
        // Steps over the white space that ended the word; it may hold the NUL by now and would
        // look like the end of the text.
        ++read;
    }
    return words.entries();
}

int32_t UT_MutableString::parseIntoArgs(char** array, int32_t capacity, const char* quoteChars,
                                        bool keepQuotes)
{
    if (!array || capacity < 1)
        return 0;
    UT_PtrVector words;
    // One slot is kept for the null that ends the array: with capacity 4 and five words, the first
    // three are stored and 3 is returned, though all five have been cut in the text.
    const int32_t n = std::min(parseIntoArgs(words, 0, quoteChars, keepQuotes), capacity - 1);
    for (int32_t i = 0; i < n; ++i)
        array[i] = static_cast<char*>(words(i));
    array[n] = nullptr;
    return n;
}

int32_t UT_MutableString::splitInPlace(UT_PtrVector& words, const char* separators)
{
    if (isEmpty())
        return 0;
    makeOwnedKeepNull();
    return splitWritable(myText, words, separators);
}

// Cuts text at runs of separators and stores pointers into it, so text must be writable and
// outlive them. Leading, trailing and repeated separators give no empty words: ",a,,b" with ","
// gives "a" and "b".
int32_t UT_MutableString::splitWritable(char* text, UT_PtrVector& words, const char* separators)
{
    bool separator[256] = {};
    for (const char* s = separators; s && *s; ++s)
        separator[static_cast<unsigned char>(*s)] = true;
    auto isSeparator = [&separator](char c) { return separator[static_cast<unsigned char>(c)]; };

    bool first = true;
    char* p = text;
    while (true)
    {
        while (*p && isSeparator(*p))
            ++p;
        if (!*p)
            break;
        char* word = p;
        while (*p && !isSeparator(*p))
            ++p;
        words.setEntry(first ? 0 : words.entries(), word);
        first = false;
        if (!*p)
            break;
        *p++ = '\0';
    }
    // Without a word the vector was not touched, so its entry count says nothing about this text.
    return first ? 0 : words.entries();
}

// --- Path text --------------------------------------------------------------------------------

namespace
{
/// A root prefix of more than two characters ("op:", "file:") followed by several '/' takes all
/// but the last of them into the root, so that "file:///x" keeps "file://".
int64_t ut_extendRootOverSlashes(const char* path, int64_t root)
{
    if (root <= 2)
        return root;
    while (path[root] == '/' && path[root + 1] == '/')
        ++root;
    return root;
}
} // namespace

// Folds repeated '/' and resolves "." and "..": "/a//b/./../c" becomes "/a/c". False means that
// the path is not absolute or that ".." climbs above the root; in the second case the text may be
// partly rewritten already.
bool UT_MutableString::normalizeAbsolutePath(bool hostRules)
{
    makeOwnedOrEmpty();
    char* text = myText;
    int64_t root = 0;
    if (hostRules)
    {
        if (!UTisAbsolutePath(text))
            return false;
        for (char* c = text; *c; ++c)
        {
            if (*c == '\\')
                *c = '/';
        }
        root = UTpathRootPrefixLength(text);
    }
    else if (text[0] != '/')
        return false;

    if (!text[root])
        return true;
    if (hostRules)
        root = ut_extendRootOverSlashes(text, root);

    // The components are rewritten in place: the write position never passes the '/' that
    // precedes the component being read.
    int64_t write = root;
    int64_t read = root;
    while (true)
    {
        while (text[read] == '/')
            ++read;
        if (!text[read])
            break;
        const int64_t start = read;
        while (text[read] && text[read] != '/')
            ++read;
        const int64_t count = read - start;
        if (count == 1 && text[start] == '.')
            continue;
        if (count == 2 && text[start] == '.' && text[start + 1] == '.')
        {
            // Nothing is left to remove at the root: "/a/../.." fails at its second "..", after
            // the first has brought write back to 0.
            if (write == root)
                return false;
            // Back to the '/' that starts the last component written.
            do
                --write;
            while (text[write] != '/');
            continue;
        }
        text[write] = '/';
        std::memmove(text + write + 1, text + start, static_cast<std::size_t>(count));
        write += 1 + count;
    }
    // All components have cancelled out, as in "/a/..", and the root still needs its '/'.
    if (write == root)
        text[write++] = '/';
    text[write] = '\0';
    return true;
}

namespace
{
/// The ".." steps from the base component at from up to the end of the compared part: ".." for
/// that component and "/.." for every further '/' before the last compared character.
void ut_appendSteps(std::string& result, const char* base, int64_t from, int64_t comparedEnd)
{
    // In "/a/b/c", from 3 to the end 6, the '/' at 4 adds one step and gives "../..". The last
    // compared character is left out, so a trailing '/' adds none.
    result += "..";
    for (int64_t i = from; i < comparedEnd - 1; ++i)
    {
        if (base[i] == '/')
            result += "/..";
    }
}

void ut_appendRest(std::string& result, const char* rest)
{
    if (!*rest)
        return;
    if (*rest != '/')
        result += '/';
    result += rest;
}
} // namespace

// Skips the common start, turns the folders of base that are left into ".." and adds the rest of
// target. Null, or a path without '/' behind its root, gives an empty text; host roots that differ
// give target as it is. The paths are compared as they stand, so "." and ".." in them are not
// resolved.
void UT_MutableString::makeRelativePath(const char* base, const char* target, bool hostRules)
{
    if (!base || !target)
        return assign("", 0);
    int64_t baseRoot = hostRules ? UTpathRootPrefixLength(base) : 0;
    int64_t targetRoot = hostRules ? UTpathRootPrefixLength(target) : 0;
    if (base[baseRoot] != '/' || target[targetRoot] != '/')
        return assign("", 0);

    if (hostRules)
    {
        baseRoot = ut_extendRootOverSlashes(base, baseRoot);
        targetRoot = ut_extendRootOverSlashes(target, targetRoot);
        if (baseRoot != targetRoot ||
            strncasecmp(base, target, static_cast<std::size_t>(baseRoot)) != 0)
            return assign(target);
    }

    // With host rules a base without a trailing '/' names a file: its folder is compared.
    auto comparedEnd = static_cast<int64_t>(std::strlen(base));
    // For "/a/b/c" the end becomes 5, just behind the last '/', so the file name c adds no "..".
    if (hostRules && base[comparedEnd - 1] != '/')
        comparedEnd = std::strrchr(base, '/') - base + 1;

    int64_t b = baseRoot;
    int64_t t = targetRoot;
    // Records whether the shared start ended at a component boundary: "/ab" and "/abc" share three
    // characters but no component.
    bool lastEqualWasSlash = false;
    while (b < comparedEnd && target[t] && base[b] == target[t])
    {
        lastEqualWasSlash = base[b] == '/';
        ++b;
        ++t;
    }
    const bool baseDone = b == comparedEnd;
    const bool targetDone = !target[t];

    std::string result;
    if (baseDone && targetDone)
        result = ".";
    else if (targetDone && (lastEqualWasSlash || base[b] == '/'))
    {
        // The target is a folder above the base.
        if (!lastEqualWasSlash)
            ++b;
        if (b >= comparedEnd)
            result = ".";
        else
            ut_appendSteps(result, base, b, comparedEnd);
    }
    else if (baseDone && (lastEqualWasSlash || target[t] == '/'))
    {
        // The target lies below the base folder.
        const char* rest = target + t + (lastEqualWasSlash ? 0 : 1);
        if (!*rest)
            result = ".";
        else
        {
            if (hostRules)
                result = "./";
            result += rest;
        }
    }
    else
    {
        // The paths part: go back to the last '/' they share and climb from there.
        int64_t shared = b - 1;
        // Stops at the latest at the '/' behind the root, which both paths have. For "/a/b/c" and
        // "/a/d/e" without host rules shared is 2, the steps are "../.." and the rest is "d/e",
        // which makes "../../d/e".
        while (base[shared] != '/')
            --shared;
        ut_appendSteps(result, base, shared + 1, comparedEnd);
        ut_appendRest(result, target + targetRoot + (shared - baseRoot) + 1);
    }

    if (result.size() > 1 && result.back() == '/')
        result.pop_back();
    assign(result.c_str(), static_cast<int32_t>(result.size()));
}

// Afterwards the text is null, not "", and the always-deep flag is kept.
void UT_MutableString::clear() noexcept
{
    freeOwned();
    myText = nullptr;
    if (isAlwaysDeep())
        myFlags &= ~theBorrowedFlag;
    else
        myFlags |= theBorrowedFlag;
}

void UT_MutableString::splitDirectoryAndFile(UT_MutableString& directory,
                                             UT_MutableString& file) const
{
    // One string cannot take both parts, so it gets the whole text; if it is this string, nothing
    // changes.
    if (&directory == &file)
    {
        if (&directory == this)
            return;
        if (myText)
            directory.assign(myText);
        else
            directory.clear();
        return;
    }
    // A copy, since this string may be one of the outputs.
    const std::string text = c_str();
    const std::size_t slash = text.rfind('/');
    if (slash == std::string::npos)
    {
        directory.clear();
        if (text.empty())
            file.clear();
        else
            file.assign(text.c_str(), static_cast<int32_t>(text.size()));
        return;
    }
    // A '/' at index 0 is the root itself and is kept: "/x" gives "/" and "x", while "a/b" gives
    // "a" and "b".
    const std::size_t folderLength = slash > 0 ? slash : 1;
    directory.assign(text.c_str(), static_cast<int32_t>(folderLength));
    if (slash + 1 < text.size())
        file.assign(text.c_str() + slash + 1, static_cast<int32_t>(text.size() - slash - 1));
    else
        file.clear();
}

bool UT_MutableString::isRootedPath(bool hostRules) const
{
    if (!myText)
        return false;
    return hostRules ? UTisAbsolutePath(myText) : myText[0] == '/';
}

UT_MutableString UT_MutableString::pathWithoutExtension() const
{
    UT_MutableString result;
    // Makes copies of the result own their characters instead of borrowing from it.
    result.myFlags = theAlwaysDeepFlag;
    if (!myText)
        return result;
    const char* dot = std::strrchr(myText, '.');
    const char* slash = std::strrchr(myText, '/');
    // A '.' counts only when no '/' follows it: "a.b/c" comes back whole, and "x/y.tar.gz" gives
    // "x/y.tar".
    if (dot && (!slash || dot > slash))
    {
        // A text such as ".profile", whose only '.' comes first, leaves the result null.
        if (dot != myText)
            result.assign(myText, static_cast<int32_t>(dot - myText));
    }
    else
        result.deepAssign(myText);
    return result;
}

// The result points into this string's text and is valid only while that stays in place. "a/b"
// gives "b" and "a/" gives an empty text.
const char* UT_MutableString::fileName() const
{
    if (!myText)
        return nullptr;
    const char* slash = std::strrchr(myText, '/');
    return slash ? slash + 1 : myText;
}

void UT_MutableString::setToProgramName(const char* path, bool convertBackslashes)
{
    if (!path)
    {
        deepAssign(nullptr);
        return;
    }
    UT_MutableString work(path);
    if (convertBackslashes && std::strchr(path, '\\'))
        work.backslashesToSlashes();
    UT_MutableString name(work.fileName(), true);
    const char* dot = std::strrchr(name.c_str(), '.');
    // The comparison covers everything from the last '.', so "Tool.EXE" becomes "Tool" while
    // "a.exe.bak" stays whole.
    if (dot && strcasecmp(dot, ".exe") == 0)
        name.truncate(dot - name.c_str());
    deepAssign(name.c_str());
}

bool UTisProgramNamed(const char* path, const char* name, bool convertBackslashes)
{
    UT_MutableString program;
    program.setToProgramName(path, convertBackslashes);
    // Two nulls count as a match; null on one side only does not.
    if (!program.buffer() || !name)
        return !program.buffer() && !name;
    return strcasecmp(program.buffer(), name) == 0;
}

// --- Shared strings taking a mutable string's text ---------------------------------------------

void UT_StringHolder::adoptBuffer(UT_MutableString& text)
{
    if (text.isEmpty())
    {
        clear();
        return;
    }
    // The block passes to an owner that will free it, so a borrowed text has to be copied first.
    text.makeOwnedOrEmpty();
    // Measured before releaseText, which sets the text to null.
    const auto length = static_cast<int64_t>(std::strlen(text.myText));
    char* block = text.releaseText();
    // The representation frees the block with free() when its last reference goes.
    adoptRep(UT_StringHolderRep::createCounted(block, length, UT_StringHolderRep::KIND_MALLOC, 0));
}
