/// UT_RegularExpressionBound: the worst case of a regular expression, read from its pattern
/// before the engine compiles it, so that an expression whose every run is cheap can run on
/// plain pointers instead of under the guard that counts the steps of the others
/// (UT_RegularExpression.h).
///
///     UT_RegularExpressionBound bound;
///     bound.read("[a-z]+_[0-9]+\\.(cpp|h)", true, std::locale());    // true
///     bound.longestText(UT_RegularExpressionBound::theSearch);        // some 400 characters
///     bound.read("(a+)+b", true, std::locale());                      // false: exponential
///
/// The engine backtracks: every element of a pattern calls the rest of the pattern once for
/// each way it can end (its exits) and takes the rest's work once for each exit. The bound
/// follows the pattern's structure and counts, for each element, its own work, its exits and
/// the engine frames it keeps on the call stack, as polynomials in the length n of the text:
/// a sequence multiplies the exits of its elements, an alternation adds them, a repeat of one
/// character exits at most n + 1 times, a repeated group whose body exits at most once per
/// start repeats at most 2n + 2 times (an empty repetition is never followed by another), and
/// a repeated group whose body can end in several ways has no bound (that is the exponential
/// case, as in "(a+)+b", "(x+x+)+y" and "(a|aa)+c"). Two facts keep common patterns near
/// linear: of the exits of a repeat of one character, only the one at the end of its run can
/// go on into a rest that begins with characters the repeat does not take ("[a-z]+_",
/// "([^/]*/)*"); and of an alternation whose branches begin with characters no other branch
/// begins with, only one branch gets past its first character. Character sets are taken from
/// the same character rules the engine compiles with.
///
/// The bound is sound rather than tight: a pattern the reader does not know every part of
/// (backreferences, recursion, independent groups, modifiers, octal and hex escapes, named
/// classes such as "[[:alpha:]]", "{0}", groups nested deeper than 64) is not bounded, and runs
/// of it stay under the guard. So do runs over texts longer than longestText.
///
/// The reader recurses once per nested group (some 560 bytes of stack a level, 64 levels at
/// most): before each group it makes sure that the thread's stack still has room for the
/// level, else it gives up on the pattern as on a form it does not know, so that reading never
/// overflows a small stack. The engine's guard, which compiles such a pattern, keeps a larger
/// reserve of its own.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <locale>

namespace boost::xpressive
{
template <typename Char>
struct cpp_regex_traits;
}

class UT_RegularExpressionBound
{
public:
    /// What a run does: one whole-text match, one search (an attempt at every position), or
    /// the engine's iteration over every match, which tries each position at most twice.
    enum Work
    {
        theMatch,
        theSearch,
        theSearchAll,
        theWorkCount
    };

    /// The guard's steps (moves and comparisons of the text position) one visit of an engine
    /// element takes at most.
    static constexpr double theStepsPerVisit = 4;

    /// A polynomial in the text length with non-negative coefficients, or no bound at all.
    struct Polynomial
    {
        static constexpr int theMaxDegree = 4;
        std::array<double, theMaxDegree + 1> coefficients{};
        int degree = 0; ///< no coefficient above it is other than 0
        bool unbounded = false;

        /// The value at length n; infinite when unbounded.
        double at(double n) const
        {
            if (unbounded)
                return std::numeric_limits<double>::infinity();
            double value = coefficients[degree];
            for (int i = degree - 1; i >= 0; --i)
                value = value * n + coefficients[i];
            return value;
        }
    };

    /// Reads pattern as the engine would compile it (ECMAScript syntax, case-insensitive
    /// unless caseSensitive, the character rules of locale). True when it is bounded; false,
    /// leaving every run to the guard, for a pattern with a form the reader does not know,
    /// groups nested deeper than the calling thread's stack has room for, an exponential worst
    /// case, or a syntax error (which the engine reports).
    bool read(const char* pattern, bool caseSensitive, const std::locale& locale);
    /// The same with the character rules the engine compiles with.
    bool read(const char* pattern, bool caseSensitive,
              const boost::xpressive::cpp_regex_traits<char>& traits);

    /// The last read bounded the pattern.
    bool isBounded() const { return myBounded; }

    /// The capture groups the last read counted (the engine's own count must agree).
    int captureCount() const { return myCaptures; }

    /// The last read went through the whole pattern: it has only forms the reader knows,
    /// bounded or not.
    bool readThrough() const { return myReadThrough; }

    /// How deep the groups of a pattern read through nest (64 at most): the engine's parser
    /// recurses that deep, and takes a time linear in the pattern's length.
    int nesting() const { return myNesting; }

    /// The longest text a run of work may take on plain pointers: its bound stays within the
    /// guard's step budget (UT_RegularExpression::theBaseSteps + theStepsPerChar per character)
    /// up to this length. -1 when no length does, or the pattern is not bounded. Worked out on
    /// first use, also from several threads at once.
    int64_t longestText(Work work) const;

    /// The most guard steps a run of work over length characters can take; infinite when the
    /// pattern is not bounded.
    double steps(Work work, int64_t length) const;

    /// The most engine frames a run over length characters keeps on the call stack at once.
    double frames(int64_t length) const { return myFrames.at(static_cast<double>(length)); }
    const Polynomial& framePolynomial() const { return myFrames; }

    /// The bounds [low, high) of the calling thread's stack, read once per thread; both null
    /// when they cannot be read. The reader keeps clear of the low end, and so does the guard.
    static void threadStack(const char*& low, const char*& high);

private:
    std::array<Polynomial, theWorkCount> mySteps{};
    Polynomial myFrames;
    static constexpr int64_t theNotYet = -2;
    mutable std::array<std::atomic<int64_t>, theWorkCount> myLongest{};
    int myCaptures = 0;
    int myNesting = 0;
    bool myReadThrough = false;
    bool myBounded = false;
};
