#include "UT_RegularExpression.h"

#include "UT_PathUtil.h"
#include "UT_StringArray.h"
#include "UT_StringHolder.h"
#include "UT_TextBuffer.h"

#include <pthread.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>
#include <string>

// The engine's internal assertions report through the handler below, which turns them into
// the engine's own error, so that a pattern the engine mishandles fails instead of aborting.
#define BOOST_ENABLE_ASSERT_HANDLER
#include <boost/xpressive/xpressive_dynamic.hpp>

namespace boost
{
void assertion_failed(char const* expr, char const*, char const*, long)
{
    throw xpressive::regex_error(xpressive::regex_constants::error_internal, expr);
}

void assertion_failed_msg(char const* expr, char const*, char const*, char const*, long)
{
    throw xpressive::regex_error(xpressive::regex_constants::error_internal, expr);
}
} // namespace boost

namespace
{
namespace xp = boost::xpressive;
namespace rc = boost::xpressive::regex_constants;

// --- The guard ----------------------------------------------------------------------------------
//
// The engine recurses once per repetition of a group and backtracks by returning, so both its
// depth and its running time follow the text and the pattern. It moves through the text (and,
// when compiling, through the pattern) with our iterator, which counts the steps of one
// operation against a budget and checks, at every step, that the stack has not grown into the
// reserve; crossing either throws ut_RegexLimit, which unwinds the engine.

/// The stack the engine leaves alone: a margin for its frames between two steps, which grow
/// with the pattern, and for unwinding.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || !defined(__OPTIMIZE__)
constexpr int64_t theFrameScale = 4;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr int64_t theFrameScale = 4;
#else
constexpr int64_t theFrameScale = 1;
#endif
#else
constexpr int64_t theFrameScale = 1;
#endif

/// The thread sanitizer follows every call in a call stack of its own with room for some 64 000
/// frames, fewer than an ordinary stack holds of the engine's: there, one run uses at most this
/// much of the stack below where it starts.
#if defined(__SANITIZE_THREAD__)
constexpr int64_t theRunStackBudget = 4 << 20;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr int64_t theRunStackBudget = 4 << 20;
#else
constexpr int64_t theRunStackBudget = 0;
#endif
#else
constexpr int64_t theRunStackBudget = 0;
#endif

constexpr int64_t theReserveBase = 128 << 10;
constexpr int64_t theReservePerPatternByte = 256;

int64_t utStackReserve(int64_t patternLength)
{
    return theFrameScale * (theReserveBase + theReservePerPatternByte * patternLength);
}

struct ut_RegexLimit : UT_RegularExpression::LimitError
{
    using LimitError::LimitError;
};

/// The bounds of the calling thread's stack, read once per thread; null when unknown.
const char* utStackLow()
{
    struct Bounds
    {
        const char* low = nullptr;
        const char* high = nullptr;
        Bounds()
        {
            pthread_attr_t attr;
            if (pthread_getattr_np(pthread_self(), &attr) != 0)
                return;
            void* address = nullptr;
            size_t size = 0;
            if (pthread_attr_getstack(&attr, &address, &size) == 0)
            {
                low = static_cast<const char*>(address);
                high = low + size;
            }
            pthread_attr_destroy(&attr);
        }
    };
    static thread_local const Bounds theBounds;
    // A stack the thread was not started on (a coroutine's, say) is not checked.
    const char* here = static_cast<const char*>(__builtin_frame_address(0));
    if (here < theBounds.low || here >= theBounds.high)
        return nullptr;
    return theBounds.low;
}

thread_local bool theLastRunHitLimits = false;

/// Whether a number behind a '{' or a ',' in the pattern (a repeat count, or text that looks
/// like one) exceeds what the engine reads into an int without overflowing.
bool utHasHugeCount(const char* pattern, int64_t length)
{
    for (int64_t i = 1; i < length; ++i)
    {
        if (pattern[i - 1] != '{' && pattern[i - 1] != ',')
            continue;
        int64_t value = 0;
        for (int64_t j = i; j < length && pattern[j] >= '0' && pattern[j] <= '9'; ++j)
        {
            value = value * 10 + (pattern[j] - '0');
            if (value > INT_MAX)
                return true;
        }
    }
    return false;
}

/// The budget of one operation.
struct ut_RegexGuard
{
    int64_t stepsLeft;
    const char* floor; ///< the lowest frame address allowed, null: not checked

    ut_RegexGuard(int64_t textLength, int64_t patternLength)
        : stepsLeft(UT_RegularExpression::theBaseSteps +
                    UT_RegularExpression::theStepsPerChar * std::max<int64_t>(textLength, 0))
    {
        const char* low = utStackLow();
        floor = low ? low + utStackReserve(patternLength) : nullptr;
        if (low && theRunStackBudget > 0)
        {
            const char* here = static_cast<const char*>(__builtin_frame_address(0));
            floor = std::max(floor, here - std::min<int64_t>(theRunStackBudget, here - low));
        }
    }

    /// Throws once: the engine may still step while it unwinds.
    [[gnu::noinline, gnu::cold]] void stop(const char* why)
    {
        if (stopped)
            return;
        stopped = true;
        throw ut_RegexLimit(why);
    }

    void step()
    {
        if (--stepsLeft < 0)
            stop("the match took too many steps");
        checkStack();
    }

    void checkStack()
    {
        if (static_cast<const char*>(__builtin_frame_address(0)) < floor)
            stop("the match needs more stack than the thread has");
    }

    bool stopped = false;
};

/// A pointer into the text that reports every move to the operation's guard.
class ut_GuardedIterator
{
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    ut_GuardedIterator() = default;
    ut_GuardedIterator(const char* at, ut_RegexGuard* guard) : myAt(at), myGuard(guard) {}

    const char* base() const { return myAt; }

    reference operator*() const
    {
        if (myGuard)
            myGuard->checkStack();
        return *myAt;
    }
    reference operator[](difference_type n) const { return myAt[n]; }
    ut_GuardedIterator& operator++()
    {
        if (myGuard)
            myGuard->step();
        ++myAt;
        return *this;
    }
    ut_GuardedIterator operator++(int)
    {
        ut_GuardedIterator before = *this;
        ++*this;
        return before;
    }
    ut_GuardedIterator& operator--()
    {
        if (myGuard)
            myGuard->step();
        --myAt;
        return *this;
    }
    ut_GuardedIterator operator--(int)
    {
        ut_GuardedIterator before = *this;
        --*this;
        return before;
    }
    ut_GuardedIterator& operator+=(difference_type n)
    {
        myAt += n;
        return *this;
    }
    ut_GuardedIterator& operator-=(difference_type n)
    {
        myAt -= n;
        return *this;
    }
    // The whole random-access set, though the engine does not use every one of them.
    [[maybe_unused]] friend ut_GuardedIterator operator+(ut_GuardedIterator it, difference_type n)
    {
        return it += n;
    }
    [[maybe_unused]] friend ut_GuardedIterator operator+(difference_type n, ut_GuardedIterator it)
    {
        return it += n;
    }
    [[maybe_unused]] friend ut_GuardedIterator operator-(ut_GuardedIterator it, difference_type n)
    {
        return it -= n;
    }
    friend difference_type operator-(const ut_GuardedIterator& a, const ut_GuardedIterator& b)
    {
        return a.myAt - b.myAt;
    }
    // Every matcher of the engine compares its position with the ends or with a saved one,
    // also the ones that match nothing and so never move: comparisons are steps too.
    friend bool operator==(const ut_GuardedIterator& a, const ut_GuardedIterator& b)
    {
        if (a.myGuard)
            a.myGuard->step();
        return a.myAt == b.myAt;
    }
    [[maybe_unused]] friend auto operator<=>(const ut_GuardedIterator& a, const ut_GuardedIterator& b)
    {
        return a.myAt <=> b.myAt;
    }

private:
    const char* myAt = nullptr;
    ut_RegexGuard* myGuard = nullptr;
};

using ut_Regex = xp::basic_regex<ut_GuardedIterator>;
using ut_Match = xp::match_results<ut_GuardedIterator>;
using ut_SubMatch = xp::sub_match<ut_GuardedIterator>;

/// The text of a group as a new shared string; null when the group did not take part or
/// matched nothing.
UT_StringHolder utGroupText(const ut_SubMatch& group)
{
    if (!group.matched)
        return UT_StringHolder();
    return UT_StringHolder(group.first.base(), group.second.base() - group.first.base());
}

/// [first, stop) of a search: stop at the end of the text for a negative end, else at
/// text + end but never past the text's end. False when the range is empty of positions.
bool utSearchRange(const char* text, int64_t start, int64_t end, const char*& first,
                   const char*& stop)
{
    if (!text)
        return false;
    const auto length = static_cast<int64_t>(
        end < 0 ? std::strlen(text) : strnlen(text, static_cast<size_t>(end)));
    start = std::max<int64_t>(start, 0);
    if (start > length)
        return false;
    first = text + start;
    stop = text + length;
    return true;
}

/// Runs body, which matches under a guard; true as body says, false when the engine threw.
template <typename Body>
bool utGuarded(Body&& body)
{
    theLastRunHitLimits = false;
    try
    {
        return body();
    }
    catch (const ut_RegexLimit&)
    {
        theLastRunHitLimits = true;
        return false;
    }
    catch (const std::exception&)
    {
        return false;
    }
}
} // namespace

struct UT_RegularExpression::Compiled
{
    ut_Regex expression;
    int64_t patternLength;
};

UT_RegularExpression::UT_RegularExpression() = default;
UT_RegularExpression::~UT_RegularExpression() = default;

// --- Compiling ----------------------------------------------------------------------------------

bool UT_RegularExpression::compile(const char* pattern, bool caseSensitive)
{
    myErrorText.clear();
    if (!pattern)
        return isValid();
    const auto length = static_cast<int64_t>(std::strlen(pattern));
    if (length > theMaxPatternLength)
    {
        myErrorText.deepAssign("the pattern is longer than 4096 bytes");
        return isValid();
    }
    if (utHasHugeCount(pattern, length))
    {
        myErrorText.deepAssign("a repeat count is larger than 2147483647");
        return isValid();
    }
    try
    {
        // The pattern is read through a guarded iterator too: the parser recurses once per
        // nested group.
        ut_RegexGuard guard(length, length);
        const ut_GuardedIterator begin(pattern, &guard), end(pattern + length, &guard);
        const rc::syntax_option_type flags = caseSensitive ? rc::ECMAScript : rc::icase;
        auto compiled = std::make_unique<Compiled>();
        compiled->expression = ut_Regex::compile(begin, end, flags);
        compiled->patternLength = length;
        myCompiled = std::move(compiled);
    }
    catch (const ut_RegexLimit&)
    {
        myErrorText.deepAssign("the pattern is nested too deeply");
    }
    catch (const xp::regex_error& error)
    {
        myErrorText.deepAssign(error.what());
    }
    return isValid();
}

bool UT_RegularExpression::compileGlob(const char* glob, bool caseSensitive, bool shellDialect)
{
    UT_TextBuffer expression;
    if (!convertGlob(expression, glob, shellDialect))
        return false;
    return compile(expression.c_str(), caseSensitive);
}

bool UT_RegularExpression::isValid() const
{
    return myCompiled && myCompiled->expression.regex_id() != nullptr;
}

bool UT_RegularExpression::lastRunHitLimits()
{
    return theLastRunHitLimits;
}

// --- Matching the whole text --------------------------------------------------------------------

bool UT_RegularExpression::match(const UT_TextSpan& span) const
{
    if (!isValid() || span.isEmpty())
        return false;
    return utGuarded([&]
    {
        ut_RegexGuard guard(span.length(), myCompiled->patternLength);
        return xp::regex_match(ut_GuardedIterator(span.begin(), &guard),
                               ut_GuardedIterator(span.end(), &guard), myCompiled->expression);
    });
}

bool UT_RegularExpression::match(const UT_TextSpan& span, UT_Array<UT_TextSpan>& groups) const
{
    if (!isValid() || span.isEmpty())
        return false;
    return utGuarded([&]
    {
        ut_RegexGuard guard(span.length(), myCompiled->patternLength);
        ut_Match found;
        if (!xp::regex_match(ut_GuardedIterator(span.begin(), &guard),
                             ut_GuardedIterator(span.end(), &guard), found,
                             myCompiled->expression))
            return false;
        for (size_t i = 1; i < found.size(); ++i)
            groups.append(UT_TextSpan(found[i].first.base(), found[i].second.base()));
        return true;
    });
}

bool UT_RegularExpression::match(const char* text) const
{
    if (!text || !isValid())
        return false;
    const char* end = text + std::strlen(text);
    return utGuarded([&]
    {
        ut_RegexGuard guard(end - text, myCompiled->patternLength);
        return xp::regex_match(ut_GuardedIterator(text, &guard), ut_GuardedIterator(end, &guard),
                               myCompiled->expression);
    });
}

bool UT_RegularExpression::match(const char* text, UT_StringArray& groups) const
{
    if (!text || !isValid())
        return false;
    const char* end = text + std::strlen(text);
    return utGuarded([&]
    {
        ut_RegexGuard guard(end - text, myCompiled->patternLength);
        ut_Match found;
        if (!xp::regex_match(ut_GuardedIterator(text, &guard), ut_GuardedIterator(end, &guard),
                             found, myCompiled->expression))
            return false;
        for (size_t i = 1; i < found.size(); ++i)
            groups.append(utGroupText(found[i]));
        return true;
    });
}

// --- Searching ----------------------------------------------------------------------------------

bool UT_RegularExpression::search(const char* text, int64_t start, int64_t end) const
{
    const char *first, *stop;
    if (!isValid() || !utSearchRange(text, start, end, first, stop))
        return false;
    return utGuarded([&]
    {
        ut_RegexGuard guard(stop - first, myCompiled->patternLength);
        return xp::regex_search(ut_GuardedIterator(first, &guard),
                                ut_GuardedIterator(stop, &guard), myCompiled->expression);
    });
}

bool UT_RegularExpression::search(const char* text, UT_Array<Offsets>& offsets, int64_t start,
                                  int64_t end) const
{
    offsets.clear();
    const char *first, *stop;
    if (!isValid() || !utSearchRange(text, start, end, first, stop))
        return false;
    utGuarded([&]
    {
        ut_RegexGuard guard(stop - first, myCompiled->patternLength);
        ut_Match found;
        if (!xp::regex_search(ut_GuardedIterator(first, &guard), ut_GuardedIterator(stop, &guard),
                              found, myCompiled->expression))
            return false;
        for (size_t i = 0; i < found.size(); ++i)
            offsets.append({found[i].first.base() - text, found[i].second.base() - text});
        return true;
    });
    return !offsets.isEmpty();
}

bool UT_RegularExpression::search(const char* text, UT_StringArray& groups, int64_t start,
                                  int64_t end) const
{
    const char *first, *stop;
    if (!isValid() || !utSearchRange(text, start, end, first, stop))
        return false;
    return utGuarded([&]
    {
        ut_RegexGuard guard(stop - first, myCompiled->patternLength);
        ut_Match found;
        if (!xp::regex_search(ut_GuardedIterator(first, &guard), ut_GuardedIterator(stop, &guard),
                              found, myCompiled->expression))
            return false;
        for (size_t i = 0; i < found.size(); ++i)
            groups.append(utGroupText(found[i]));
        return true;
    });
}

bool UT_RegularExpression::searchAll(const char* text, UT_StringArray& matches, int64_t start,
                                     int64_t end) const
{
    matches.clear();
    const char *from, *stop;
    if (!isValid() || !utSearchRange(text, start, end, from, stop) || from == stop)
        return false;
    utGuarded([&]
    {
        // The engine's own iteration, as replace uses: only the first search takes its start as
        // the start of the input, so anchors and word boundaries see the text before later
        // ones; an empty match is followed by a non-empty one at the same place if there is
        // one, else by the search one character on.
        ut_RegexGuard guard(stop - from, myCompiled->patternLength);
        xp::regex_iterator<ut_GuardedIterator> match(ut_GuardedIterator(from, &guard),
                                                     ut_GuardedIterator(stop, &guard),
                                                     myCompiled->expression);
        for (const xp::regex_iterator<ut_GuardedIterator> none; match != none; ++match)
        {
            const ut_Match& found = *match;
            // The range ends where an empty match at its very end would be.
            if (found[0].first.base() == stop && found[0].second.base() == stop)
                break;
            for (size_t i = 0; i < found.size(); ++i)
                matches.append(utGroupText(found[i]));
        }
        return true;
    });
    return !matches.isEmpty();
}

// --- Splitting and replacing --------------------------------------------------------------------

bool UT_RegularExpression::split(const UT_TextSpan& span, UT_Array<UT_TextSpan>& pieces,
                                 int maxCount) const
{
    pieces.clear();
    if (!isValid() || span.isEmpty())
        return false;
    utGuarded([&]
    {
        ut_RegexGuard guard(span.length(), myCompiled->patternLength);
        xp::regex_token_iterator<ut_GuardedIterator> piece(
            ut_GuardedIterator(span.begin(), &guard), ut_GuardedIterator(span.end(), &guard),
            myCompiled->expression, -1);
        for (const xp::regex_token_iterator<ut_GuardedIterator> end; piece != end; ++piece)
        {
            if (maxCount != 0 && pieces.size() >= maxCount)
                break;
            pieces.append(UT_TextSpan(piece->first.base(), piece->second.base()));
        }
        return true;
    });
    return !pieces.isEmpty();
}

bool UT_RegularExpression::split(const char* text, UT_StringArray& pieces, int maxCount) const
{
    UT_Array<UT_TextSpan> spans;
    const bool found = split(UT_TextSpan(text), spans, maxCount);
    pieces.clear();
    for (const UT_TextSpan& span : spans)
        pieces.append(UT_StringHolder(span));
    return found;
}

bool UT_RegularExpression::replace(UT_TextBuffer& out, const char* text, const char* format,
                                   int maxCount, bool copyOnNoMatch) const
{
    auto copyWhole = [&]
    {
        if (!copyOnNoMatch)
            return;
        out.clear();
        if (text && *text)
            out.append(text, static_cast<int64_t>(std::strlen(text)));
    };
    if (!text || !isValid())
    {
        copyWhole();
        return false;
    }
    const char* end = text + std::strlen(text);
    ut_RegexGuard guard(end - text, myCompiled->patternLength);
    const ut_GuardedIterator last(end, &guard);
    xp::regex_iterator<ut_GuardedIterator> match(ut_GuardedIterator(text, &guard), last,
                                                 myCompiled->expression);
    const xp::regex_iterator<ut_GuardedIterator> none;
    if (match == none)
    {
        copyWhole();
        return false;
    }
    const char* copied = text;
    std::string replacement;
    for (int replaced = 0; match != none; ++match)
    {
        const ut_Match& found = *match;
        const char* matchBegin = found[0].first.base();
        out.append(copied, matchBegin - copied);
        replacement.clear();
        found.format(std::back_inserter(replacement), format ? format : "");
        if (!replacement.empty())
            out.append(replacement.data(), static_cast<int64_t>(replacement.size()));
        copied = found[0].second.base();
        if (maxCount != 0 && ++replaced >= maxCount)
            break;
    }
    out.append(copied, end - copied);
    return true;
}

bool UT_RegularExpression::replace(UT_TextBuffer& out, const char* text, const char* format,
                                   bool replaceAll, bool copyOnNoMatch) const
{
    return replace(out, text, format, replaceAll ? 0 : 1, copyOnNoMatch);
}

// --- Globs --------------------------------------------------------------------------------------

bool UT_RegularExpression::convertGlob(UT_TextBuffer& out, const char* glob, bool shellDialect)
{
    if (!glob || !*glob)
        return false;
    auto put = [&out](const char* text) { out.append(text, static_cast<int64_t>(std::strlen(text))); };
    const bool rooted = shellDialect ? glob[0] == '/' : UTisAbsolutePath(glob);
    put(rooted ? "^" : "^([^/]*/)*");
    int braces = 0;
    for (const char* at = glob; *at; ++at)
    {
        const char c = *at;
        switch (c)
        {
        case '$':
        case '+':
        case '.':
        case '^':
            out.append('\\');
            out.append(c);
            break;
        case '%':
            shellDialect ? put("[^/]*") : out.append(c);
            break;
        case '(':
        case ')':
            if (!shellDialect)
                out.append('\\');
            out.append(c);
            break;
        case '*':
            if (at[1] == '*')
            {
                put(".*");
                ++at;
            }
            else
                put(shellDialect ? ".*" : "[^/]*");
            break;
        case '?':
            out.append('.');
            break;
        case '[':
            if (at[1] == '!' || at[1] == '^')
            {
                put("[^");
                ++at;
            }
            else
                out.append('[');
            break;
        case '\\':
            out.append('\\');
            if (at[1])
                out.append(*++at);
            break;
        case '{':
            ++braces;
            out.append('(');
            break;
        case '}':
            --braces;
            out.append(')');
            break;
        case ',':
            out.append(braces > 0 ? '|' : ',');
            break;
        default:
            out.append(c);
            break;
        }
    }
    out.append('$');
    return true;
}
