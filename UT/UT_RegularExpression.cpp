#include "UT_RegularExpression.h"

#include "UT_PathUtil.h"
#include "UT_RegularExpressionBound.h"
#include "UT_StringArray.h"
#include "UT_StringHolder.h"
#include "UT_TextBuffer.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <iterator>
#include <locale>
#include <mutex>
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

/// What the runs of one thread keep: the outcome of the last one, and the bounds of the
/// thread's stack, read on first use. Plain data, so that reaching it costs no initialisation
/// check.
struct ut_ThreadRuns
{
    bool hitLimits;
    bool alwaysGuarded;
    int64_t steps;
    bool stackRead;
    const char* stackLow;
    const char* stackHigh;
};

// The library is loaded with the program, so its thread data sits in the static block, reached
// without a call.
thread_local ut_ThreadRuns theRuns __attribute__((tls_model("initial-exec")));

/// Takes the bounds of the calling thread's stack beside the outcome of its runs, once, so
/// that every run reads them from there.
[[gnu::noinline, gnu::cold]] void utReadStack(ut_ThreadRuns& runs)
{
    runs.stackRead = true;
    UT_RegularExpressionBound::threadStack(runs.stackLow, runs.stackHigh);
}

/// The lowest address of the calling thread's stack; null when unknown.
inline const char* utStackLow()
{
    ut_ThreadRuns& runs = theRuns;
    if (!runs.stackRead) [[unlikely]]
        utReadStack(runs);
    // A stack the thread was not started on (a coroutine's, say) is not checked.
    const char* here = static_cast<const char*>(__builtin_frame_address(0));
    if (here < runs.stackLow || here >= runs.stackHigh)
        return nullptr;
    return runs.stackLow;
}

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
using ut_Work = UT_RegularExpressionBound::Work;

/// The stack one engine frame of the bound takes at most, times theFrameScale: measured at up
/// to 65 bytes optimised, 100 under the thread sanitizer, 180 under the address sanitizer
/// optimised, 260 unoptimised and 570 unoptimised under the address sanitizer (an
/// alternation's frame).
constexpr double theBytesPerFrame = 256;

/// Records the steps a guarded run took, also when the guard stops it.
struct ut_StepRecord
{
    const ut_RegexGuard& guard;
    const int64_t budget;

    explicit ut_StepRecord(const ut_RegexGuard& g) : guard(g), budget(g.stepsLeft) {}
    ~ut_StepRecord() { theRuns.steps = budget - std::max<int64_t>(guard.stepsLeft, -1); }
};

/// The results of a match or search, kept per thread and kind of iterator: the engine keeps a
/// stack of group states in them, which is then made once per thread rather than at every call.
/// What a call finds is read out before the call returns.
template <typename Iterator>
xp::match_results<Iterator>& utResults()
{
    thread_local xp::match_results<Iterator> theResults __attribute__((tls_model("initial-exec")));
    return theResults;
}

const char* utBase(const char* at)
{
    return at;
}

const char* utBase(const ut_GuardedIterator& at)
{
    return at.base();
}

/// A group as it is found: its place, and whether it took part.
struct ut_Group
{
    const char* begin;
    const char* end;
    bool matched;
};

template <typename SubMatch>
ut_Group utGroup(const SubMatch& group)
{
    return {utBase(group.first), utBase(group.second), group.matched};
}

/// The text of a group as a new shared string; null when the group did not take part or
/// matched nothing.
UT_StringHolder utGroupText(const ut_Group& group)
{
    if (!group.matched)
        return UT_StringHolder();
    return UT_StringHolder(group.begin, group.end - group.begin);
}

/// What a run that only says whether it finds takes of the groups: nothing.
constexpr size_t theNoGroups = size_t(-1);

void utSkip(const ut_Group&) {}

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
    theRuns.hitLimits = false;
    try
    {
        return body();
    }
    catch (const ut_RegexLimit&)
    {
        theRuns.hitLimits = true;
        return false;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

/// The stack the engine's parser takes per level of nested groups at most, times theFrameScale
/// (measured at 1250 bytes optimised, 4200 unoptimised under the address sanitizer).
constexpr int64_t theParseBytesPerLevel = 2048;

/// Whether a pattern whose groups nest that deep may be read through plain pointers: the
/// stack holds the parser's recursion beside the reserve. (A bounded pattern nests 64 groups
/// deep at most and takes a time linear in its length.)
bool utParsesPlainly(int nesting, int64_t patternLength)
{
    const char* low = utStackLow();
    if (!low)
        return true;
    const int64_t bytes = (nesting + 1) * theParseBytesPerLevel * theFrameScale;
    if (theRunStackBudget > 0 && bytes > theRunStackBudget)
        return false;
    const char* here = static_cast<const char*>(__builtin_frame_address(0));
    return bytes + utStackReserve(patternLength) <= here - low;
}

/// Compiles pattern for iterators of type Iterator with the character rules of locale. A
/// pattern the bound read through is read through plain pointers where the stack holds its
/// nesting; any other through a guarded iterator, since the parser recurses once per nested
/// group.
template <typename Iterator>
xp::basic_regex<Iterator> utCompile(const char* pattern, int64_t length,
                                    rc::syntax_option_type flags,
                                    const xp::regex_traits<char>& traits,
                                    const UT_RegularExpressionBound& bound)
{
    xp::regex_compiler<Iterator> compiler(traits);
    if (bound.readThrough() && utParsesPlainly(bound.nesting(), length))
        return compiler.compile(pattern, pattern + length, flags);
    ut_RegexGuard guard(length, length);
    const ut_GuardedIterator begin(pattern, &guard), end(pattern + length, &guard);
    return compiler.compile(begin, end, flags);
}
} // namespace

/// The compiled expression in the forms its runs take. A pattern whose worst case the bound
/// keeps within the guard's budget runs on plain pointers, as fast as the engine goes, for the
/// texts (and stacks) the bound allows; every other run goes through the guarded iterator.
struct UT_RegularExpression::Compiled
{
    rc::syntax_option_type flags;
    int64_t patternLength;
    UT_RegularExpressionBound bound;
    xp::cregex plain;
    bool hasPlain = false;
    bool valid = false;
    /// The stack of plain runs: stackBase + stackPerChar n for a text of n characters where the
    /// frames make a line, and the reserve kept below them.
    bool linearFrames = false;
    double stackBase = 0;
    double stackPerChar = 0;
    double reserve = 0;
    /// The guarded form: compiled with the rest for a pattern without a plain form, else on the
    /// first run that needs it, from the pattern and the locale of the plain form.
    std::string pattern;
    std::locale locale;
    mutable std::atomic<bool> guardedReady{false};
    mutable std::mutex guardedLock;
    mutable ut_Regex guarded;

    const ut_Regex& guardedExpression() const
    {
        if (!guardedReady.load(std::memory_order_acquire))
        {
            const std::lock_guard<std::mutex> lock(guardedLock);
            if (!guardedReady.load(std::memory_order_relaxed))
            {
                guarded = utCompile<ut_GuardedIterator>(pattern.data(), patternLength, flags,
                                                        xp::regex_traits<char>(locale), bound);
                guardedReady.store(true, std::memory_order_release);
            }
        }
        return guarded;
    }

    /// A run of work over length characters may go on plain pointers: the bound holds it
    /// within the budget, and the stack below holds its deepest call path beside the reserve
    /// that guarded runs keep too.
    bool runsPlain(ut_Work work, int64_t length) const
    {
        if (!hasPlain || theRuns.alwaysGuarded || length > bound.longestText(work))
            return false;
        const char* low = utStackLow();
        // A stack of unknown bounds: the guard would not check it either.
        if (!low)
            return true;
        const double bytes = stackBytes(length);
        if (theRunStackBudget > 0 && bytes > double(theRunStackBudget))
            return false;
        const char* here = static_cast<const char*>(__builtin_frame_address(0));
        return bytes + reserve <= double(here - low);
    }

    /// The stack a plain run over length characters takes at most.
    double stackBytes(int64_t length) const
    {
        const double n = static_cast<double>(length);
        if (linearFrames) [[likely]]
            return stackBase + stackPerChar * n;
        return bound.frames(length) * theBytesPerFrame * double(theFrameScale);
    }

    /// Reads stackBytes off the bound's frames once, as a line where they make one.
    void measureFrames()
    {
        const UT_RegularExpressionBound::Polynomial& frames = bound.framePolynomial();
        const double scale = theBytesPerFrame * double(theFrameScale);
        linearFrames = !frames.unbounded && frames.degree <= 1;
        stackBase = frames.coefficients[0] * scale;
        stackPerChar = frames.coefficients[1] * scale;
        reserve = double(utStackReserve(patternLength));
    }

    /// Calls body(begin, end, expression) over [first, stop) on plain pointers or guarded
    /// iterators, as runsPlain says.
    template <typename Body>
    bool run(ut_Work work, const char* first, const char* stop, Body&& body) const
    {
        theRuns.steps = 0;
        if (runsPlain(work, stop - first))
            return body(first, stop, plain);
        const ut_Regex& expression = guardedExpression();
        ut_RegexGuard guard(stop - first, patternLength);
        const ut_StepRecord record(guard);
        return body(ut_GuardedIterator(first, &guard), ut_GuardedIterator(stop, &guard),
                    expression);
    }

    /// A whole-text match (work theMatch) or a search over [first, stop); when it finds, hands
    /// every group from firstGroup on to take.
    template <typename Take>
    bool find(ut_Work work, const char* first, const char* stop, size_t firstGroup,
              Take&& take) const
    {
        return run(work, first, stop,
                   [&](auto begin, auto end, const auto& expression)
                   {
                       auto& found = utResults<decltype(begin)>();
                       if (!(work == UT_RegularExpressionBound::theMatch
                                 ? xp::regex_match(begin, end, found, expression)
                                 : xp::regex_search(begin, end, found, expression)))
                           return false;
                       for (size_t i = firstGroup; i < found.size(); ++i)
                           take(utGroup(found[i]));
                       return true;
                   });
    }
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
        auto compiled = std::make_unique<Compiled>();
        compiled->flags = caseSensitive ? rc::ECMAScript : rc::icase;
        compiled->patternLength = length;
        // The character rules of the global locale as it is now, for the bound and both forms.
        const xp::regex_traits<char> traits{std::locale()};
        if (compiled->bound.read(pattern, caseSensitive, traits))
        {
            compiled->plain = utCompile<const char*>(pattern, length, compiled->flags, traits,
                                                     compiled->bound);
            // The bound read the groups the engine did, or it read another pattern.
            compiled->hasPlain = compiled->plain.regex_id() != nullptr &&
                                 compiled->plain.mark_count() ==
                                     static_cast<size_t>(compiled->bound.captureCount());
        }
        if (compiled->hasPlain)
        {
            compiled->measureFrames();
            compiled->pattern.assign(pattern, static_cast<size_t>(length));
            compiled->locale = traits.getloc();
        }
        else
        {
            compiled->guarded = utCompile<ut_GuardedIterator>(pattern, length, compiled->flags,
                                                              traits, compiled->bound);
            compiled->guardedReady.store(true, std::memory_order_relaxed);
        }
        compiled->valid = (compiled->hasPlain ? compiled->plain.regex_id()
                                              : compiled->guarded.regex_id()) != nullptr;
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
    return myCompiled && myCompiled->valid;
}

bool UT_RegularExpression::lastRunHitLimits()
{
    return theRuns.hitLimits;
}

int64_t UT_RegularExpression::lastRunSteps()
{
    return theRuns.steps;
}

void UT_RegularExpression::guardEveryRun(bool always)
{
    theRuns.alwaysGuarded = always;
}

// --- Matching the whole text --------------------------------------------------------------------

bool UT_RegularExpression::match(const UT_TextSpan& span) const
{
    if (!isValid() || span.isEmpty())
        return false;
    return utGuarded([&]
    {
        return myCompiled->find(UT_RegularExpressionBound::theMatch, span.begin(), span.end(),
                                theNoGroups, utSkip);
    });
}

bool UT_RegularExpression::match(const UT_TextSpan& span, UT_Array<UT_TextSpan>& groups) const
{
    if (!isValid() || span.isEmpty())
        return false;
    return utGuarded([&]
    {
        return myCompiled->find(UT_RegularExpressionBound::theMatch, span.begin(), span.end(), 1,
                                [&](const ut_Group& group)
                                { groups.append(UT_TextSpan(group.begin, group.end)); });
    });
}

bool UT_RegularExpression::match(const char* text) const
{
    if (!text || !isValid())
        return false;
    return utGuarded([&]
    {
        return myCompiled->find(UT_RegularExpressionBound::theMatch, text,
                                text + std::strlen(text), theNoGroups, utSkip);
    });
}

bool UT_RegularExpression::match(const char* text, UT_StringArray& groups) const
{
    if (!text || !isValid())
        return false;
    return utGuarded([&]
    {
        return myCompiled->find(UT_RegularExpressionBound::theMatch, text,
                                text + std::strlen(text), 1,
                                [&](const ut_Group& group) { groups.append(utGroupText(group)); });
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
        return myCompiled->find(UT_RegularExpressionBound::theSearch, first, stop, theNoGroups,
                                utSkip);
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
        return myCompiled->find(UT_RegularExpressionBound::theSearch, first, stop, 0,
                                [&](const ut_Group& group)
                                { offsets.append({group.begin - text, group.end - text}); });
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
        return myCompiled->find(UT_RegularExpressionBound::theSearch, first, stop, 0,
                                [&](const ut_Group& group) { groups.append(utGroupText(group)); });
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
        return myCompiled->run(
            UT_RegularExpressionBound::theSearchAll, from, stop,
            [&](auto begin, auto last, const auto& expression)
            {
                using Iterator = xp::regex_iterator<decltype(begin)>;
                for (Iterator match(begin, last, expression), none; match != none; ++match)
                {
                    const auto& found = *match;
                    // The range ends where an empty match at its very end would be.
                    if (utBase(found[0].first) == stop && utBase(found[0].second) == stop)
                        break;
                    for (size_t i = 0; i < found.size(); ++i)
                        matches.append(utGroupText(utGroup(found[i])));
                }
                return true;
            });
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
        return myCompiled->run(
            UT_RegularExpressionBound::theSearchAll, span.begin(), span.end(),
            [&](auto begin, auto last, const auto& expression)
            {
                using Iterator = xp::regex_token_iterator<decltype(begin)>;
                for (Iterator piece(begin, last, expression, -1), end; piece != end; ++piece)
                {
                    if (maxCount != 0 && pieces.size() >= maxCount)
                        break;
                    pieces.append(UT_TextSpan(utBase(piece->first), utBase(piece->second)));
                }
                return true;
            });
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
    const bool replaced = myCompiled->run(
        UT_RegularExpressionBound::theSearchAll, text, end,
        [&](auto begin, auto last, const auto& expression)
        {
            using Iterator = xp::regex_iterator<decltype(begin)>;
            Iterator match(begin, last, expression);
            const Iterator none;
            if (match == none)
                return false;
            const char* copied = text;
            std::string replacement;
            for (int count = 0; match != none; ++match)
            {
                const auto& found = *match;
                const char* matchBegin = utBase(found[0].first);
                out.append(copied, matchBegin - copied);
                replacement.clear();
                found.format(std::back_inserter(replacement), format ? format : "");
                if (!replacement.empty())
                    out.append(replacement.data(), static_cast<int64_t>(replacement.size()));
                copied = utBase(found[0].second);
                if (maxCount != 0 && ++count >= maxCount)
                    break;
            }
            out.append(copied, end - copied);
            return true;
        });
    if (!replaced)
        copyWhole();
    return replaced;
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
