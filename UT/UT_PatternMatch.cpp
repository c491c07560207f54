#include "UT_PatternMatch.h"

#include "UT_CharClass.h"
#include "UT_InlineArray.h"
#include "UT_MutableString.h"
#include "UT_PtrVector.h"
#include "UT_StringArray.h"
#include "UT_StringHolder.h"
#include "UT_TempBuffer.h"
#include "UT_TextBuffer.h"

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <strings.h>


namespace
{
/// A set of bytes, one bit each.
class ut_ByteSet
{
public:
    constexpr ut_ByteSet() noexcept = default;
    constexpr explicit ut_ByteSet(const char* chars) noexcept { add(chars); }

    constexpr void add(const char* chars) noexcept
    {
        for (; chars && *chars; ++chars)
        {
            const auto b = static_cast<unsigned char>(*chars);
            myBits[b >> 6] |= uint64_t(1) << (b & 63);
        }
    }

    constexpr bool has(char c) const noexcept
    {
        const auto b = static_cast<unsigned char>(c);
        return (myBits[b >> 6] >> (b & 63)) & 1;
    }

private:
    uint64_t myBits[4] = {};
};

constexpr ut_ByteSet theGlobSpecials("\\*?[");
constexpr ut_ByteSet theNoTerminators;

/// How a matcher reads its pattern.
struct ut_GlobRules
{
    const ut_ByteSet& special;     ///< the characters with a wildcard meaning
    const ut_ByteSet& terminators; ///< characters that end the pattern outside a set
    bool caseSensitive;
    bool pathMode;  ///< '?' and a single '*' never take '/'
    bool jumpByRun; ///< a star jumps to the next occurrence of the whole literal run behind it
};

/// What the wildcards of the attempt under way matched: the position of each '?' character
/// and the span of each '*', in pattern order. Positions rather than copies, so that
/// withdrawing a failed attempt is a truncation.
class ut_CaptureLog
{
public:
    struct Mark
    {
        int64_t chars = 0;
        int64_t stars = 0;
    };

    Mark mark() const { return {myChars.size(), myStars.size()}; }
    void restore(Mark m)
    {
        myChars.resize(m.chars);
        myStars.resize(m.stars);
    }
    void clear() { restore({}); }

    void addChar(const char* at) { myChars.append(at); }
    void addStar(const char* start, int64_t length) { myStars.append({start, length}); }

    void swap(ut_CaptureLog& other)
    {
        std::swap(myChars, other.myChars);
        std::swap(myStars, other.myStars);
    }

    /// Hands the captures to the record. With source, they are read from source at the
    /// offsets they have in matched (a copy of source of the same length).
    void deliver(UT_PatternCaptures& captures, const char* matched, const char* source) const
    {
        auto from = [&](const char* at) { return source ? source + (at - matched) : at; };
        for (const char* at : myChars)
            captures.addChar(*from(at));
        for (const Span& span : myStars)
            captures.addStar(from(span.start), span.length + 1);
    }

private:
    struct Span
    {
        const char* start;
        int64_t length;
    };
    UT_Array<const char*> myChars;
    UT_Array<Span> myStars;
};

/// One glob against one text. Two strategies:
/// - matchLinear, for every matcher without path mode: only the last star met can move. Each
///   star's text ends at the first place where the fixed atoms behind it match, so a later star
///   starts as early as any match could have it start, and it can take whatever an earlier star
///   would give up. When the last star runs out of places to end, nothing matches. Time is at
///   most pattern length times text length. It serves path mode too as long as the glob holds
///   no "**" and no set with a '/': then only a '/' of the pattern matches one of the text, the
///   k-th with the k-th, so a star ends at the next '/' at the latest and the stars before a
///   matched '/' are settled. On meeting either it gives up and leaves the answer to
///   matchPath.
/// - matchPath, for the other path-mode globs: a single star cannot take '/', so an earlier star
///   may have to give up text after all. It backtracks over a stack of stars and records, per
///   star after the first and per text position, that the rest of the pattern failed from
///   there, so that no such pair is tried twice.
/// Both try the places in the same order as plain recursion would and so find the same first
/// match, which fixes the captures.
class ut_GlobMatcher
{
public:
    ut_GlobMatcher(const ut_GlobRules& rules, const char* text, ut_CaptureLog* log)
        : myRules(rules), myText(text), myLog(log)
    {
    }

    bool matchLinear(const char* pattern);
    bool matchPath(const char* pattern);

    /// matchLinear in path mode gave up on reaching "**" or a set holding '/': the answer is
    /// matchPath's.
    bool needsBacktracking() const { return myNeedsBacktracking; }

private:
    struct Star
    {
        const char* rest;  ///< the pattern behind the star run
        const char* from;  ///< where the star's text begins
        const char* next;  ///< the next end to try
        const char* limit; ///< the last end allowed
        const char* end;   ///< the end being tried
        int64_t depth;     ///< stars met before this one
    };

    bool same(char a, char b) const
    {
        return a == b || (!myRules.caseSensitive && UTtoUpper(a) == UTtoUpper(b));
    }
    bool special(char c) const { return myRules.special.has(c); }
    bool endsPattern(char c) const { return c == '\0' || myRules.terminators.has(c); }

    const char* textEnd()
    {
        if (!myTextEnd)
            myTextEnd = myText + std::strlen(myText);
        return myTextEnd;
    }

    /// Matches the atom at p (not a star, not the end) against the character at t; the
    /// pattern behind the atom, or null.
    const char* matchAtom(const char* p, const char* t);

    /// The set at p (its '[') against c: the pattern behind its ']', or null.
    const char* matchSet(const char* p, char c) const;

    /// The first place in [from, limit] where the text behind a star may end, given the pattern
    /// rest behind the star: where the literal that starts rest occurs, else from itself. Null
    /// when there is none.
    const char* nextEnd(const char* rest, const char* from, const char* limit);

    const char* findChar(const char* from, const char* limit, char c) const;
    const char* findRun(const char* from, const char* limit, const char* run, size_t n) const;

    /// matchPath's way on after a failure, or (failed false) after a new star: the next end of
    /// the innermost star that has one, dropping the stars that have none. False when none
    /// is left.
    bool resume(const char*& p, const char*& t, bool failed);
    bool knownToFail(const Star& star, const char* end) const;
    void recordFailure(const Star& star);

    bool backtrackingNeeded()
    {
        myNeedsBacktracking = true;
        return false;
    }
    bool setHasSlash(const char* p) const
    {
        for (const char* m = p + 1; *m && *m != ']'; ++m)
        {
            if (*m == '/')
                return true;
        }
        return false;
    }

    const ut_GlobRules& myRules;
    const char* myText;
    bool myNeedsBacktracking = false;
    const char* myTextEnd = nullptr;
    ut_CaptureLog* myLog;

    // matchPath only.
    const char* myPattern = nullptr;
    UT_InlineArray<Star, 16> myStars;
    int64_t myMemoRow = 0;                   ///< bits per star: text positions
    std::unique_ptr<uint64_t[]> myMemoHeap;  ///< beyond the inline words
    uint64_t* myMemo = nullptr;
    uint64_t myMemoInline[64];
};

const char* ut_GlobMatcher::matchSet(const char* p, char c) const
{
    for (const char* m = p + 1; *m != ']'; ++m)
    {
        if (*m == '\0')
            return nullptr;
        if (c != '\0' && same(*m, c))
        {
            const char* close = std::strchr(m + 1, ']');
            return close ? close + 1 : nullptr;
        }
    }
    return nullptr;
}

const char* ut_GlobMatcher::matchAtom(const char* p, const char* t)
{
    const char c = *p;
    if (special(c))
    {
        switch (c)
        {
        case '\\':
        {
            // The next character literally; a backslash that ends the pattern is itself.
            const char next = p[1];
            if (next == '\0')
                return *t == '\\' ? p + 1 : nullptr;
            return *t != '\0' && same(next, *t) ? p + 2 : nullptr;
        }
        case '?':
            if (*t == '\0' || (myRules.pathMode && *t == '/'))
                return nullptr;
            if (myLog)
                myLog->addChar(t);
            return p + 1;
        case '[':
            return matchSet(p, *t);
        default:
            break;
        }
    }
    return *t != '\0' && same(c, *t) ? p + 1 : nullptr;
}

const char* ut_GlobMatcher::findChar(const char* from, const char* limit, char c) const
{
    const auto n = static_cast<size_t>(limit - from + 1);
    const char upper = UTtoUpper(c), lower = UTtoLower(c);
    if (myRules.caseSensitive || upper == lower)
        return static_cast<const char*>(std::memchr(from, c, n));
    const char* u = static_cast<const char*>(std::memchr(from, upper, n));
    const char* l = static_cast<const char*>(std::memchr(from, lower, u ? size_t(u - from) : n));
    return l ? l : u;
}

const char* ut_GlobMatcher::findRun(const char* from, const char* limit, const char* run,
                                    size_t n) const
{
    const auto room = static_cast<size_t>(limit - from + 1);
    if (myRules.caseSensitive)
        return static_cast<const char*>(memmem(from, room, run, n));
    for (const char* at = from; at + n <= limit + 1; ++at)
    {
        at = findChar(at, limit + 1 - n, run[0]);
        if (!at)
            return nullptr;
        if (strncasecmp(at, run, n) == 0)
            return at;
    }
    return nullptr;
}

const char* ut_GlobMatcher::nextEnd(const char* rest, const char* from, const char* limit)
{
    if (from > limit)
        return nullptr;
    const char first = *rest;
    if (special(first))
        return from;
    if (!myRules.jumpByRun)
        return findChar(from, limit, first);
    size_t n = 1;
    while (!endsPattern(rest[n]) && !special(rest[n]))
        ++n;
    return findRun(from, limit, rest, n);
}

bool ut_GlobMatcher::matchLinear(const char* p)
{
    const char* t = myText;
    const char* rest = nullptr; // the pattern behind the last star met, null before one
    const char* from = nullptr;
    const char* next = nullptr;
    const char* limit = nullptr; // the last place the star's text may end
    ut_CaptureLog::Mark mark;
    for (;;)
    {
        const char c = *p;
        if (endsPattern(c))
        {
            if (*t == '\0')
                return true;
        }
        else if (c == '*' && special(c))
        {
            const char* run = p;
            while (*p == '*')
                ++p;
            if (myRules.pathMode && p - run > 1)
                return backtrackingNeeded();
            // In path mode a single star ends at the next '/' at the latest.
            const char* slash = myRules.pathMode ? std::strchr(t, '/') : nullptr;
            if (endsPattern(*p))
            {
                if (myLog)
                    myLog->addStar(t, textEnd() - t);
                return !slash;
            }
            rest = p;
            from = next = t;
            limit = slash ? slash : textEnd();
            if (myLog)
                mark = myLog->mark();
        }
        else if (myRules.pathMode && c == '[' && setHasSlash(p))
            return backtrackingNeeded();
        else if (const char* behind = matchAtom(p, t))
        {
            // A '/' of the text pairs with this one of the pattern and with no other, so the
            // stars before it are settled.
            if (myRules.pathMode && *t == '/')
                rest = nullptr;
            p = behind;
            ++t;
            continue;
        }

        // A new star, or a failure behind the last one: its text ends at the next place.
        if (!rest)
            return false;
        const char* end = nextEnd(rest, next, limit);
        if (!end)
            return false;
        if (myLog)
        {
            myLog->restore(mark);
            myLog->addStar(from, end - from);
        }
        next = end + 1;
        p = rest;
        t = end;
    }
}

bool ut_GlobMatcher::knownToFail(const Star& star, const char* end) const
{
    if (!myMemo || star.depth == 0)
        return false;
    const int64_t bit = (star.depth - 1) * myMemoRow + (end - myText);
    return (myMemo[bit >> 6] >> (bit & 63)) & 1;
}

void ut_GlobMatcher::recordFailure(const Star& star)
{
    // The first star is reached once, by the one way through the atoms in front of it.
    if (star.depth == 0)
        return;
    if (!myMemo)
    {
        int64_t runs = 0;
        for (const char* c = myPattern; *c; ++c)
            runs += *c == '*' && c[1] != '*';
        myMemoRow = textEnd() - myText + 1;
        const int64_t words = ((runs - 1) * myMemoRow + 63) / 64;
        if (words <= int64_t(std::size(myMemoInline)))
            myMemo = myMemoInline;
        else
        {
            myMemoHeap.reset(new uint64_t[static_cast<size_t>(words)]);
            myMemo = myMemoHeap.get();
        }
        std::memset(myMemo, 0, static_cast<size_t>(words) * sizeof(uint64_t));
    }
    const int64_t bit = (star.depth - 1) * myMemoRow + (star.end - myText);
    myMemo[bit >> 6] |= uint64_t(1) << (bit & 63);
}

bool ut_GlobMatcher::resume(const char*& p, const char*& t, bool failed)
{
    while (!myStars.isEmpty())
    {
        Star& star = myStars.last();
        if (failed)
            recordFailure(star);
        failed = true;
        const char* end = star.next;
        while ((end = nextEnd(star.rest, end, star.limit)) && knownToFail(star, end))
            ++end;
        if (end)
        {
            star.end = end;
            star.next = end + 1;
            p = star.rest;
            t = end;
            return true;
        }
        myStars.resize(myStars.size() - 1);
    }
    return false;
}

bool ut_GlobMatcher::matchPath(const char* p)
{
    myPattern = p;
    const char* t = myText;
    for (;;)
    {
        const char c = *p;
        bool failed = true;
        if (c == '\0')
        {
            if (*t == '\0')
                return true;
        }
        else if (c == '*')
        {
            const char* rest = p;
            while (*rest == '*')
                ++rest;
            const bool single = rest - p == 1;
            if (*rest == '\0')
            {
                if (!single || !std::strchr(t, '/'))
                    return true;
            }
            else
            {
                const char* slash = single ? std::strchr(t, '/') : nullptr;
                myStars.append({rest, t, t, slash ? slash : textEnd(), nullptr, myStars.size()});
                failed = false;
            }
        }
        else if (!special(c))
        {
            // A literal, the most common atom, without the call.
            if (*t != '\0' && same(c, *t))
            {
                ++p;
                ++t;
                continue;
            }
        }
        else if (const char* behind = matchAtom(p, t))
        {
            p = behind;
            ++t;
            continue;
        }
        if (!resume(p, t, failed))
            return false;
    }
}

bool utMatchPatternList(const char* text, const char* patterns, bool caseSensitive,
                        const char* separators, bool* excluded, int* offset,
                        UT_PatternCaptures* captures)
{
    if (excluded)
        *excluded = false;
    if (offset)
        *offset = -1;
    if (!patterns)
        return false;
    ut_ByteSet special, ends;
    special.add("\\*?[");
    special.add(separators);
    ends.add(separators);
    const ut_GlobRules rules{special, ends, caseSensitive, false, true};

    // The captures of the item that decides so far, and the scratch of the one being tried.
    ut_CaptureLog deciding, trying;
    ut_CaptureLog* log = captures ? &trying : nullptr;
    bool result = false;
    bool decided = false;
    const char* p = patterns;
    for (;;)
    {
        while (*p && ends.has(*p))
            ++p;
        if (!*p)
            break;
        const char* item = p;
        const bool exclusion = *item == '^';
        const char* glob = exclusion ? item + 1 : item;
        const bool tried = exclusion ? result || (excluded && !*excluded) : !result || offset;
        if (tried)
        {
            if (log)
                log->clear();
            ut_GlobMatcher matcher(rules, text, log);
            if (matcher.matchLinear(glob))
            {
                result = !exclusion;
                if (excluded)
                    *excluded = exclusion;
                if (offset)
                    *offset = static_cast<int>(item - patterns);
                if (log)
                    deciding.swap(trying);
                decided = true;
            }
        }
        // The next item starts behind the next separator, whatever stands before it.
        p = glob;
        while (*p && !ends.has(*p))
            ++p;
    }
    if (captures && decided)
        deciding.deliver(*captures, nullptr, nullptr);
    return result;
}
} // namespace

// --- UT_PatternCaptures -------------------------------------------------------------------------

UT_PatternCaptures::UT_PatternCaptures(int32_t capacity, char* charBuffer,
                                       char** starTexts) noexcept
    : myCapacity(capacity), myCharBuffer(charBuffer), myCharCount(0), myStarTexts(starTexts),
      myStarCount(0), myCharText(nullptr), myStarArray(nullptr)
{
}

UT_PatternCaptures::UT_PatternCaptures(UT_StringHolder& charText, UT_StringArray& starArray)
    : myCapacity(0), myCharBuffer(nullptr), myCharCount(0), myStarTexts(nullptr), myStarCount(0),
      myCharText(&charText), myStarArray(&starArray)
{
    charText.clear();
    starArray.clear();
}

void UT_PatternCaptures::addChar(char c)
{
    if (myCharText)
    {
        *myCharText += UT_StringHandle(&c, 1);
        ++myCharCount;
        return;
    }
    if (myCharCount >= myCapacity || !myCharBuffer)
        return;
    myCharBuffer[myCharCount++] = c;
}

void UT_PatternCaptures::addStar(const char* start, int64_t lengthPlusOne)
{
    int64_t length = lengthPlusOne - 1;
    if (lengthPlusOne < 0)
        length = start ? static_cast<int64_t>(std::strlen(start)) : 0;
    if (length < 0 || !start)
        length = 0;
    if (myStarArray)
    {
        myStarArray->append(UT_StringHolder(start, length));
        ++myStarCount;
        return;
    }
    if (myStarCount >= myCapacity || !myStarTexts)
        return;
    char* copy = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
    if (!copy)
        return;
    if (length > 0)
        std::memcpy(copy, start, static_cast<size_t>(length));
    copy[length] = '\0';
    myStarTexts[myStarCount++] = copy;
}

// --- Single patterns ----------------------------------------------------------------------------

bool UTglobMatch(const char* text, const char* pattern, bool caseSensitive, bool pathMode)
{
    if (!text || !pattern)
        return false;
    const ut_GlobRules rules{theGlobSpecials, theNoTerminators,
                             caseSensitive, pathMode, false};
    ut_GlobMatcher matcher(rules, text, nullptr);
    const bool matched = matcher.matchLinear(pattern);
    if (matcher.needsBacktracking())
        return matcher.matchPath(pattern);
    return matched;
}

bool UThasPatternChars(const char* text)
{
    return text && std::strpbrk(text, " ,?*[") != nullptr;
}

bool UThasWildcards(const char* text)
{
    return text && std::strpbrk(text, "?*") != nullptr;
}

// --- Pattern lists ------------------------------------------------------------------------------

bool UTmatchPatternItem(const char* text, const char* pattern, bool caseSensitive,
                        const char* specialSet, const char* terminators,
                        UT_PatternCaptures* captures, const char* captureSource)
{
    if (!pattern)
        return false;
    ut_ByteSet special, ends;
    special.add(specialSet ? specialSet : "\\*?[");
    ends.add(terminators);
    const ut_GlobRules rules{special, ends, caseSensitive, false, true};
    ut_CaptureLog log;
    ut_GlobMatcher matcher(rules, text ? text : "", captures ? &log : nullptr);
    if (!matcher.matchLinear(pattern))
        return false;
    if (captures)
        log.deliver(*captures, text, captureSource);
    return true;
}

bool UTmatchPatternList(const UT_MutableString& text, const char* patterns, bool caseSensitive,
                        const char* separators, bool* excluded, int* offset,
                        UT_PatternCaptures* captures)
{
    return utMatchPatternList(text.c_str(), patterns, caseSensitive, separators, excluded, offset,
                              captures);
}

bool UTmatchPatternListSimple(const UT_MutableString& text, const char* patterns,
                              bool caseSensitive, char separator)
{
    const char separators[2] = {separator, '\0'};
    return utMatchPatternList(text.c_str(), patterns, caseSensitive, separators, nullptr, nullptr,
                              nullptr);
}

bool UTmatchPatternListCapture(const UT_MutableString& text, const char* patterns,
                               int capacity, char* charBuffer, int* charCount, char** starTexts,
                               int* starCount, bool caseSensitive, const char* separators)
{
    UT_PatternCaptures captures(capacity, charBuffer, starTexts);
    const bool matched = utMatchPatternList(text.c_str(), patterns, caseSensitive, separators,
                                            nullptr, nullptr, &captures);
    if (charCount)
        *charCount = captures.charCount();
    if (starCount)
        *starCount = captures.starCount();
    return matched;
}

// --- Mutable string members ---------------------------------------------------------------------

namespace
{
/// The pattern with a star on either side, in a stack buffer of 256 bytes or on the heap. A
/// null pattern gives null.
class ut_StarWrapped
{
public:
    explicit ut_StarWrapped(const char* pattern)
        : myLength(pattern ? std::strlen(pattern) : 0), myText(static_cast<int64_t>(myLength) + 3)
    {
        if (!pattern)
            return;
        char* out = myText.data();
        out[0] = '*';
        std::memcpy(out + 1, pattern, myLength);
        out[myLength + 1] = '*';
        out[myLength + 2] = '\0';
        myPattern = out;
    }

    const char* pattern() const { return myPattern; }

private:
    size_t myLength;
    UT_TempBuffer<char> myText;
    const char* myPattern = nullptr;
};

/// A character that ends a whole word of search: white space, control characters,
/// punctuation other than '_', and bytes that are not printable.
inline bool ut_isWordBoundary(char c)
{
    return !(UTisAlnum(c) || c == '_');
}

inline int ut_compare(const char* a, const char* b, bool caseSensitive)
{
    return caseSensitive ? std::strcmp(a, b) : strcasecmp(a, b);
}

inline int ut_compareN(const char* a, const char* b, size_t n, bool caseSensitive)
{
    return caseSensitive ? std::strncmp(a, b, n) : strncasecmp(a, b, n);
}

/// matchPathPattern for a pattern without wildcards or escapes.
bool utMatchPlainPath(const char* text, const char* pattern, bool caseSensitive, bool* prune)
{
    const size_t textLength = std::strlen(text);
    const size_t patternLength = std::strlen(pattern);
    if (pattern[0] == '/')
    {
        if (prune)
            *prune = textLength == 0 || textLength > patternLength ||
                     ut_compareN(text, pattern, textLength, caseSensitive) != 0;
        return ut_compare(text, pattern, caseSensitive) == 0;
    }
    if (textLength == 0)
        return false;
    if (ut_compare(text, pattern, caseSensitive) == 0)
        return true;
    // A relative pattern names the last components of the path: "/" + pattern ends the text.
    if (textLength < patternLength + 1)
        return false;
    const char* tail = text + textLength - patternLength - 1;
    return *tail == '/' && ut_compare(tail + 1, pattern, caseSensitive) == 0;
}

/// Whether a walk below the rooted text may skip everything under it: whether no path below
/// it can match the rooted wildcard pattern, judged on the pattern cut to the text's depth.
bool utPruneBelow(const char* text, const char* pattern, bool caseSensitive)
{
    std::string copy(pattern);
    const size_t doubleStar = copy.find("**");
    const bool hasDoubleStar = doubleStar != std::string::npos;
    if (hasDoubleStar)
        copy.resize(doubleStar + 2);
    const std::string throughDoubleStar = copy;
    int64_t depth = 0;
    for (const char* c = text; *c; ++c)
        depth += *c == '/';
    // Cut at the (depth + 1)-th '/': the pattern's components down to the text's depth.
    size_t cut = std::string::npos;
    int64_t seen = 0;
    for (size_t i = 0; i < copy.size(); ++i)
    {
        if (copy[i] == '/' && ++seen == depth + 1)
        {
            cut = i;
            break;
        }
    }
    if (cut != std::string::npos)
    {
        copy.resize(cut);
        return !UTglobMatch(text, copy.c_str(), caseSensitive, true);
    }
    if (hasDoubleStar)
        return !UTglobMatch(text, throughDoubleStar.c_str(), caseSensitive, true);
    return true;
}
} // namespace

bool UT_MutableString::globMatch(const char* pattern, bool caseSensitive) const
{
    return UTglobMatch(myText, pattern, caseSensitive, false);
}

bool UT_MutableString::globMatchNoCase(const char* pattern) const
{
    return UTglobMatch(myText, pattern, false, false);
}

bool UT_MutableString::contains(const char* pattern, bool caseSensitive) const
{
    const ut_StarWrapped wrapped(pattern);
    return UTglobMatch(myText, wrapped.pattern(), caseSensitive, false);
}

bool UT_MutableString::search(const char* word, bool wholeWord, bool useGlob) const
{
    if (!myText || !word)
        return false;
    if (wholeWord)
    {
        if (!*myText || !*word)
            return false;
        const size_t n = std::strlen(word);
        for (const char* at = std::strstr(myText, word); at; at = std::strstr(at + 1, word))
        {
            const bool before = at == myText || ut_isWordBoundary(at[-1]);
            const bool after = at[n] == '\0' || ut_isWordBoundary(at[n]);
            if (before && after)
                return true;
        }
        return false;
    }
    if (!useGlob)
        return std::strstr(myText, word) != nullptr;
    const ut_StarWrapped wrapped(word);
    return UTglobMatch(myText, wrapped.pattern(), true, false);
}

bool UT_MutableString::matchPathPattern(const char* pattern, bool caseSensitive,
                                        bool* prune) const
{
    if (prune)
        *prune = false;
    if (!pattern)
        return !myText;
    const char* text = c_str();
    if (!std::strpbrk(pattern, "*[?\\"))
        return utMatchPlainPath(text, pattern, caseSensitive, prune);
    if (UTglobMatch(text, pattern, caseSensitive, true))
        return true;
    if (pattern[0] == '/')
    {
        if (prune && text[0] == '/')
            *prune = utPruneBelow(text, pattern, caseSensitive);
        return false;
    }
    if (pattern[0] == '*' && pattern[1] == '*')
        return false;
    // A relative pattern matches the last components of a path.
    const std::string below = std::string("**/") + pattern;
    return UTglobMatch(text, below.c_str(), caseSensitive, true);
}

bool UT_MutableString::matchPatternVector(const UT_PtrVector& patterns, bool defaultResult) const
{
    if (!myText)
        return defaultResult;
    for (int32_t i = patterns.entries() - 1; i >= 0; --i)
    {
        const char* pattern = static_cast<const char*>(patterns(i));
        if (!pattern)
            continue;
        const bool exclusion = pattern[0] == '^';
        if (UTglobMatch(myText, exclusion ? pattern + 1 : pattern, true, false))
            return !exclusion;
    }
    return defaultResult;
}

bool UT_MutableString::matchPatternListCapture(const char* patterns, UT_StringHolder& charCaptures,
                                               UT_StringArray& starCaptures, bool caseSensitive,
                                               const char* separators) const
{
    UT_PatternCaptures captures(charCaptures, starCaptures);
    return utMatchPatternList(c_str(), patterns, caseSensitive, separators, nullptr, nullptr,
                              &captures);
}

// --- Wildcard replacement in the text buffer ----------------------------------------------------

namespace
{
/// The captures of one replacement: the '?' bytes and the '*' texts, freed at the end.
struct ut_ReplacementCaptures
{
    static constexpr int theCapacity = 256;
    char chars[theCapacity];
    char* stars[theCapacity];
    int charCount = 0;
    int starCount = 0;

    ~ut_ReplacementCaptures()
    {
        for (int i = 0; i < starCount; ++i)
            std::free(stars[i]);
    }
};

/// Reads the "(n)" behind a wildcard of a replacement into counter and moves at past it.
/// False for a '(' without its ')'.
bool utReadCaptureIndex(const char*& at, int64_t& counter)
{
    const char* close = std::strchr(at, ')');
    if (!close)
        return false;
    const char* digit = at + 1;
    const bool negative = *digit == '-';
    if (*digit == '-' || *digit == '+')
        ++digit;
    int64_t value = 0;
    for (; UTisDigit(*digit) && value < (int64_t(1) << 40); ++digit)
        value = value * 10 + (*digit - '0');
    counter = negative ? -value : value;
    at = close + 1;
    return true;
}
} // namespace

bool UT_TextBuffer::expandWildcardReplacement(const char* replacement, const char* text,
                                              const char* patterns)
{
    clear();
    if (!replacement)
        return true;
    if (!std::strpbrk(replacement, "*?"))
    {
        append(replacement, static_cast<int64_t>(std::strlen(replacement)));
        return true;
    }
    ut_ReplacementCaptures captures;
    const bool matched = UTmatchPatternListCapture(
        UT_MutableString(text), patterns, ut_ReplacementCaptures::theCapacity, captures.chars,
        &captures.charCount, captures.stars, &captures.starCount, true, ", ");
    if (!matched)
    {
        append(replacement, static_cast<int64_t>(std::strlen(replacement)));
        return true;
    }
    // Each wildcard of the replacement takes the next capture of its kind; "*(n)" and "?(n)"
    // choose the capture first. A counter stays at the last capture once it gets there.
    int64_t nextStar = 0, nextChar = 0;
    for (const char* at = replacement; *at;)
    {
        const char c = *at++;
        if (c != '*' && c != '?')
        {
            append(c);
            continue;
        }
        const bool star = c == '*';
        int64_t& counter = star ? nextStar : nextChar;
        if (*at == '(' && !utReadCaptureIndex(at, counter))
            return false;
        const int64_t count = star ? captures.starCount : captures.charCount;
        if (counter < 0 || counter >= count)
            continue;
        if (star)
            append(captures.stars[counter], static_cast<int64_t>(std::strlen(captures.stars[counter])));
        else if (captures.chars[counter] != '\0')
            append(captures.chars[counter]);
        if (counter + 1 < count)
            ++counter;
    }
    return true;
}
