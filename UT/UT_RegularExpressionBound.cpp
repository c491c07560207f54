#include "UT_RegularExpressionBound.h"

#include "UT_RegularExpression.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <boost/xpressive/traits/cpp_regex_traits.hpp>

#include <pthread.h>

namespace
{
/// A set of the 256 characters, one bit each.
struct ut_CharSet
{
    std::array<uint64_t, 4> words{};

    bool test(unsigned c) const { return (words[c >> 6] >> (c & 63)) & 1; }
    void set(unsigned c) { words[c >> 6] |= uint64_t(1) << (c & 63); }
    void setAll() { words = {~uint64_t(0), ~uint64_t(0), ~uint64_t(0), ~uint64_t(0)}; }
    bool none() const { return (words[0] | words[1] | words[2] | words[3]) == 0; }

    ut_CharSet& operator|=(const ut_CharSet& other)
    {
        for (int i = 0; i < 4; ++i)
            words[i] |= other.words[i];
        return *this;
    }
    friend ut_CharSet operator|(ut_CharSet a, const ut_CharSet& b) { return a |= b; }
    friend ut_CharSet operator&(ut_CharSet a, const ut_CharSet& b)
    {
        for (int i = 0; i < 4; ++i)
            a.words[i] &= b.words[i];
        return a;
    }
    friend ut_CharSet operator~(ut_CharSet a)
    {
        for (uint64_t& word : a.words)
            word = ~word;
        return a;
    }
};

/// Groups nested deeper than this are not read (the reader recurses once per group).
constexpr int theMaxNesting = 64;
/// A group is read only where this much of the thread's stack is left below it: room for the
/// group's level (560 bytes optimised, 830 unoptimised under the address sanitizer), for the
/// deepest calls the reader makes inside a level (the character rules of a bracket, under
/// 2 KiB) and for a signal's frame.
constexpr int64_t theStackRoomPerGroup = 16 << 10;
/// Repeat counts up to this are counted as they stand, larger ones as the text's length.
constexpr unsigned theSmallCount = 64;
constexpr unsigned theNoMaximum = std::numeric_limits<unsigned>::max();
constexpr double theInfinity = std::numeric_limits<double>::infinity();

// --- Polynomials in the text length -------------------------------------------------------
//
// An element's costs are polynomials of degree 3 at most (a search adds one more at the end);
// one of a higher degree is no bound at all, its coefficients infinite. Their coefficients are
// never negative, so that each is a non-decreasing function of the length.

struct ut_Poly
{
    std::array<double, 4> c{};
};

ut_Poly utConstant(double value)
{
    return {{value, 0, 0, 0}};
}

/// a + b n
ut_Poly utLinear(double a, double b)
{
    return {{a, b, 0, 0}};
}

ut_Poly utUnbounded()
{
    return {{theInfinity, theInfinity, theInfinity, theInfinity}};
}

bool utIsUnbounded(const ut_Poly& p)
{
    return p.c[0] == theInfinity;
}

ut_Poly operator+(const ut_Poly& a, const ut_Poly& b)
{
    return {{a.c[0] + b.c[0], a.c[1] + b.c[1], a.c[2] + b.c[2], a.c[3] + b.c[3]}};
}

ut_Poly operator+(const ut_Poly& a, double b)
{
    return {{a.c[0] + b, a.c[1], a.c[2], a.c[3]}};
}

bool utIsConstant(const ut_Poly& p)
{
    return p.c[1] == 0 && p.c[2] == 0 && p.c[3] == 0;
}

/// times a constant that is not negative
ut_Poly operator*(const ut_Poly& a, double b)
{
    return {{a.c[0] * b, a.c[1] * b, a.c[2] * b, a.c[3] * b}};
}

ut_Poly operator*(const ut_Poly& a, const ut_Poly& b)
{
    if (utIsUnbounded(a) || utIsUnbounded(b))
        return utUnbounded();
    if (utIsConstant(b))
        return a * b.c[0];
    if (utIsConstant(a))
        return b * a.c[0];
    // A degree beyond the largest kept: no use bounding it.
    if (a.c[1] * b.c[3] + a.c[2] * (b.c[2] + b.c[3]) + a.c[3] * (b.c[1] + b.c[2] + b.c[3]) > 0)
        return utUnbounded();
    return {{a.c[0] * b.c[0], a.c[0] * b.c[1] + a.c[1] * b.c[0],
             a.c[0] * b.c[2] + a.c[1] * b.c[1] + a.c[2] * b.c[0],
             a.c[0] * b.c[3] + a.c[1] * b.c[2] + a.c[2] * b.c[1] + a.c[3] * b.c[0]}};
}

/// A bound of both: with non-negative coefficients, the larger coefficient of each degree.
ut_Poly utMax(const ut_Poly& a, const ut_Poly& b)
{
    return {{std::max(a.c[0], b.c[0]), std::max(a.c[1], b.c[1]), std::max(a.c[2], b.c[2]),
             std::max(a.c[3], b.c[3])}};
}

bool utIsOne(const ut_Poly& p)
{
    return p.c[0] == 1 && p.c[1] == 0 && p.c[2] == 0 && p.c[3] == 0;
}

/// (a + b n) p in the stored form, which has room for one degree more.
UT_RegularExpressionBound::Polynomial utStored(const ut_Poly& p, double a = 1, double b = 0)
{
    UT_RegularExpressionBound::Polynomial stored;
    if (utIsUnbounded(p))
    {
        stored.unbounded = true;
        return stored;
    }
    for (int i = 0; i < 4; ++i)
    {
        stored.coefficients[i] += a * p.c[i];
        stored.coefficients[i + 1] += b * p.c[i];
    }
    for (int i = 0; i <= UT_RegularExpressionBound::Polynomial::theMaxDegree; ++i)
        if (stored.coefficients[i] != 0)
            stored.degree = i;
    return stored;
}

// --- What an element of a pattern costs ---------------------------------------------------
//
// Every element is matched with a continuation, the rest of the pattern. Its work counts the
// visits of engine elements inside it while every call of the continuation fails (a success
// only ends the run sooner); its exits count those calls. An element followed by a rest costs
// its own work and the rest's work once per exit.

struct ut_Cost
{
    // Made field by field (a constructor of its own: not cleared as a whole first).
    ut_Cost() {}

    ut_Poly work;
    ut_Poly exits = utConstant(1);
    ut_Poly frames; ///< engine frames on the call stack at the deepest
    /// What a path through the element reads first. Known: every path that goes past the
    /// element's start without failing reads a character of first before it calls the
    /// continuation, unless the element is nullable: then as many as emptyExits paths call it
    /// without reading. When the next character is not in first, the element's work is at most
    /// failWork.
    bool firstKnown = true;
    bool nullable = false;
    ut_CharSet first;
    double failWork = 0;
    double emptyExits = 0;
    /// A repeat of one character of the set first: of its exits only one can be followed by a
    /// character outside the set, the one at the end of its run.
    bool repeatsOneChar = false;
};

// The functions below set a cost in place, a new one or the one they change: the reader keeps
// its costs where it makes them.

/// Nothing at all: an empty sequence.
void utSetEmpty(ut_Cost& cost)
{
    cost.nullable = true;
    cost.emptyExits = 1;
}

/// One character of the set cost.first.
void utSetChar(ut_Cost& cost)
{
    cost.work = utConstant(1);
    cost.frames = utConstant(1);
    cost.failWork = 1;
}

/// "^", "$", "\b", "\B": read nothing, exit at most once.
void utSetAssertion(ut_Cost& cost)
{
    cost.work = utConstant(1);
    cost.frames = utConstant(1);
    cost.nullable = true;
    cost.failWork = 1;
    cost.emptyExits = 1;
}

/// How many times a repeat with that maximum can go round over a text of length n, when one
/// round takes a character at least.
ut_Poly utRounds(unsigned maximum, double perChar, double extra)
{
    if (maximum <= theSmallCount)
        return utConstant(maximum);
    return utLinear(extra, perChar);
}

/// One character of the set cost.first, from minimum to maximum times, greedy or lazy: it
/// takes the run of the set's characters one by one (up to the maximum) and calls the rest at
/// every count from the minimum up.
void utSetCharRepeat(ut_Cost& cost, unsigned minimum, unsigned maximum)
{
    const ut_Poly rounds = utRounds(maximum, 1, 0);
    cost.work = rounds * 2 + 2;
    cost.exits = rounds + 1;
    cost.frames = utConstant(2);
    cost.failWork = 2;
    cost.nullable = minimum == 0;
    cost.emptyExits = cost.nullable ? 1 : 0;
    cost.repeatsOneChar = true;
}

/// Makes the body's cost that of the group repeated from minimum to maximum times. The engine
/// recurses once per round and stops a round that took nothing when the round before it took
/// nothing too, so a path has at most 2n + 2 rounds (n taking something, each maybe followed
/// by an empty one), n + 1 when the body always takes something. A body with one exit per
/// start makes one path with an exit at every round; a body with more makes as many paths as
/// its exits multiply over the rounds, bounded only for a small maximum.
void utRepeatGroup(ut_Cost& cost, unsigned minimum, unsigned maximum)
{
    const ut_Poly rounds = cost.nullable ? utRounds(maximum, 2, 2) : utRounds(maximum, 1, 1);
    ut_Poly boundaries;
    if (utIsOne(cost.exits))
        boundaries = rounds + 1;
    else if (maximum <= theSmallCount)
    {
        ut_Poly power = utConstant(1);
        boundaries = utConstant(1);
        for (unsigned i = 0; i < maximum && !utIsUnbounded(boundaries); ++i)
        {
            power = power * cost.exits;
            boundaries = boundaries + power;
        }
    }
    else
        boundaries = utUnbounded();

    // Each round: the hidden group's start and end, the repeat's end; the repeat's start and
    // the optional wrapper of a repeat from zero once.
    cost.work = boundaries * (cost.work + 4) + 4;
    cost.exits = boundaries;
    cost.frames = rounds * (cost.frames + 4) + 4;
    cost.firstKnown = cost.firstKnown && !cost.nullable;
    cost.failWork += 4;
    cost.nullable = minimum == 0 || cost.nullable;
    cost.emptyExits = cost.nullable ? 1 : 0;
    cost.repeatsOneChar = false;
}

/// Makes the content's cost that of a capture group: its start and end marks around it.
void utCapture(ut_Cost& cost)
{
    cost.work = cost.work + 2;
    cost.frames = cost.frames + 2;
    cost.failWork += 1;
    cost.repeatsOneChar = false;
}

/// Makes the content's cost that of a look-ahead or look-behind: the content runs with a
/// continuation that ends it at once; its groups are saved and restored around it, a
/// look-behind first steps back over its width.
void utLookAround(ut_Cost& cost, double marks, double width)
{
    cost.work = cost.work + cost.exits + (2 * marks + width + 2);
    cost.exits = utConstant(1);
    cost.frames = cost.frames + 3;
    cost.firstKnown = false;
    cost.nullable = true;
    cost.failWork = 0;
    cost.emptyExits = 1;
    cost.repeatsOneChar = false;
}

/// Makes element's cost that of element followed by rest.
void utFollow(ut_Cost& element, const ut_Cost& rest)
{
    if (element.repeatsOneChar && rest.firstKnown && !rest.nullable &&
        (element.first & rest.first).none())
    {
        // Only the exit at the end of the run can go on into the rest; the others stop at the
        // rest's first character.
        element.work = element.work + element.exits * rest.failWork + rest.work;
        element.exits = rest.exits;
    }
    else
    {
        element.work = element.work + element.exits * rest.work;
        element.exits = element.exits * rest.exits;
    }
    element.frames = element.frames + rest.frames;
    element.repeatsOneChar = false;
    // What it reads first is the element's, and the rest's too where the element reads nothing.
    if (!element.nullable)
        return;
    element.firstKnown = element.firstKnown && rest.firstKnown;
    element.first |= rest.first;
    element.failWork = element.failWork + element.emptyExits * rest.failWork;
    element.emptyExits = element.emptyExits * rest.emptyExits;
    element.nullable = rest.nullable;
}

/// The alternation tries its branches in turn, each followed by the rest.
void utSetAlternation(ut_Cost& cost, const ut_Cost* first, size_t count)
{
    if (count == 1)
    {
        cost = *first;
        return;
    }
    const ut_Cost* const end = first + count;
    bool disjoint = true;
    ut_CharSet seen;
    cost.work = utConstant(1);
    cost.exits = utConstant(0);
    cost.failWork = 1;
    for (const ut_Cost* branch = first; branch != end; ++branch)
    {
        disjoint = disjoint && branch->firstKnown && !branch->nullable &&
                   (seen & branch->first).none();
        seen |= branch->first;
        cost.firstKnown = cost.firstKnown && branch->firstKnown;
        cost.nullable = cost.nullable || branch->nullable;
        cost.failWork += branch->failWork + 1;
        cost.emptyExits += branch->nullable ? branch->emptyExits : 0;
        cost.frames = utMax(cost.frames, branch->frames);
    }
    cost.first = seen;
    cost.frames = cost.frames + 2;
    if (disjoint)
    {
        // A character begins at most one branch: the others stop at it.
        ut_Poly widest;
        for (const ut_Cost* branch = first; branch != end; ++branch)
        {
            cost.work = cost.work + (branch->failWork + 1);
            widest = utMax(widest, branch->work);
            cost.exits = utMax(cost.exits, branch->exits);
        }
        cost.work = cost.work + widest;
        return;
    }
    for (const ut_Cost* branch = first; branch != end; ++branch)
    {
        cost.work = cost.work + branch->work + 1;
        cost.exits = cost.exits + branch->exits;
    }
}

// --- Reading the pattern ------------------------------------------------------------------
//
// The grammar is the engine's ECMAScript syntax, read only as far as it is sure to read it as
// the engine does; anything else makes the pattern unbounded.

/// The set of the characters whose flag is 1 (flags are 0 or 1). Eight flags at a time make a
/// byte: multiplied by 2^56 + 2^49 + ... + 2^7, the flag of byte i lands on bit 56 + i, and no
/// two products meet.
ut_CharSet utSetOfFlags(const std::array<unsigned char, 256>& flags)
{
    ut_CharSet set;
    for (int word = 0; word < 4; ++word)
    {
        uint64_t bits = 0;
        for (int i = 7; i >= 0; --i)
        {
            uint64_t eight;
            std::memcpy(&eight, flags.data() + word * 64 + i * 8, 8);
            bits = bits << 8 | (eight * 0x0102040810204080ULL) >> 56;
        }
        set.words[word] = bits;
    }
    return set;
}

/// Sets the characters from .. to (as signed chars, the engine's order of them) in set.
void utSetRange(ut_CharSet& set, int from, int to)
{
    const int low = static_cast<unsigned char>(from), high = static_cast<unsigned char>(to);
    if (low > high)
    {
        // From the negative chars across 0: two pieces.
        utSetRange(set, 0, to);
        utSetRange(set, from, -1);
        return;
    }
    for (int c = low; c <= high; ++c)
        set.set(c);
}

// --- The thread's stack ------------------------------------------------------------------

/// The bounds of the calling thread's stack, read on first use. Plain data, so that reaching
/// it costs no initialisation check.
struct ut_ThreadStack
{
    bool read;
    const char* low;
    const char* high;
};

thread_local ut_ThreadStack theThreadStack __attribute__((tls_model("initial-exec")));

[[gnu::noinline, gnu::cold]] void utReadThreadStack(ut_ThreadStack& stack)
{
    stack.read = true;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
        return;
    void* address = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attr, &address, &size) == 0)
    {
        stack.low = static_cast<const char*>(address);
        stack.high = stack.low + size;
    }
    pthread_attr_destroy(&attr);
}

/// The lowest frame address a group may be read at; null when it is not checked: on a stack
/// of unknown bounds, or one the thread was not started on (a coroutine's, say).
const char* utGroupFloor()
{
    const char *low, *high;
    UT_RegularExpressionBound::threadStack(low, high);
    const char* here = static_cast<const char*>(__builtin_frame_address(0));
    if (here < low || here >= high)
        return nullptr;
    return low + theStackRoomPerGroup;
}

class ut_BoundReader
{
public:
    ut_BoundReader(const char* pattern, bool icase,
                   const boost::xpressive::cpp_regex_traits<char>& traits)
        : myAt(pattern), myEnd(pattern + std::strlen(pattern)), myLength(myEnd - pattern),
          myIcase(icase), myTraits(traits),
          // Every group slot of the engine but the whole match's comes from a '(': a capture
          // group or a repeated group.
          myMarks(static_cast<double>(std::count(myAt, myEnd, '(')) + 1),
          myGroupFloor(utGroupFloor())
    {
        // Each pending cost is an element or a branch, which takes a character of the pattern
        // at least, or a group's: the stack never moves while the reader points into it.
        myPending.reserve(static_cast<size_t>(myLength) + theMaxNesting + 2);
    }

    /// The whole pattern; false when it is not read to its end.
    bool readPattern(ut_Cost& cost)
    {
        return alternation(cost, 0) && myAt == myEnd;
    }

    int captures() const { return myCaptures; }
    int deepest() const { return myDeepest; }
    double length() const { return static_cast<double>(myLength); }

private:
    // The branches of an alternation and the elements of a sequence wait on one stack for the
    // reader to fold them, each level above the ones it encloses. Costs are made in place.

    /// A new cost on the stack; null when it is full, which the pattern's length rules out.
    ut_Cost* pending()
    {
        if (myPending.size() == myPending.capacity())
            return nullptr;
        return &myPending.emplace_back();
    }

    /// Sets cost, a new one.
    bool alternation(ut_Cost& cost, int nesting)
    {
        if (!sequence(cost, nesting))
            return false;
        if (myAt == myEnd || *myAt != '|')
            return true;
        const size_t base = myPending.size();
        ut_Cost* first = pending();
        if (!first)
            return false;
        *first = cost;
        while (myAt < myEnd && *myAt == '|')
        {
            ++myAt;
            ut_Cost* branch = pending();
            if (!branch || !sequence(*branch, nesting))
                return false;
        }
        cost = ut_Cost();
        utSetAlternation(cost, myPending.data() + base, myPending.size() - base);
        myPending.resize(base);
        return true;
    }

    /// Sets cost, a new one. The first element is read into it, the others onto the stack, and
    /// each takes the one after it, from the last to the first.
    bool sequence(ut_Cost& cost, int nesting)
    {
        if (myAt == myEnd || *myAt == '|' || *myAt == ')')
        {
            utSetEmpty(cost);
            return true;
        }
        if (!element(cost, nesting))
            return false;
        const size_t base = myPending.size();
        while (myAt < myEnd && *myAt != '|' && *myAt != ')')
        {
            ut_Cost* next = pending();
            if (!next || !element(*next, nesting))
                return false;
        }
        for (; myPending.size() > base + 1; myPending.pop_back())
            utFollow(myPending[myPending.size() - 2], myPending.back());
        if (myPending.size() > base)
        {
            utFollow(cost, myPending.back());
            myPending.pop_back();
        }
        return true;
    }

    /// An atom and its quantifier.
    bool element(ut_Cost& cost, int nesting)
    {
        const char c = *myAt;
        if (c == '*' || c == '+' || c == '?' || c == '{')
            return false;
        if (c == '^' || c == '$')
        {
            ++myAt;
            utSetAssertion(cost);
            return !startsQuantifier();
        }
        if (c == '(')
            return group(cost, nesting);
        bool assertion = false;
        if (!charAtom(cost.first, assertion))
            return false;
        if (assertion)
        {
            utSetAssertion(cost);
            return !startsQuantifier();
        }
        const char* before = myAt;
        unsigned minimum = 1, maximum = 1;
        if (!quantifier(minimum, maximum))
            return false;
        if (myAt == before)
            utSetChar(cost);
        else
            utSetCharRepeat(cost, minimum, maximum);
        return true;
    }

    bool group(ut_Cost& cost, int nesting)
    {
        if (nesting >= theMaxNesting || !hasRoomForGroup())
            return false;
        myDeepest = std::max(myDeepest, nesting + 1);
        ++myAt;
        enum { capture, plain, lookahead, lookbehind } kind = capture;
        if (myAt < myEnd && *myAt == '?')
        {
            ++myAt;
            if (myAt < myEnd && *myAt == ':')
                kind = plain;
            else if (myAt < myEnd && (*myAt == '=' || *myAt == '!'))
                kind = lookahead;
            else if (myEnd - myAt >= 2 && myAt[0] == '<' && (myAt[1] == '=' || myAt[1] == '!'))
                kind = lookbehind;
            else
                return false;
            myAt += kind == lookbehind ? 2 : 1;
        }
        else
            ++myCaptures;
        // The engine reads an empty group apart from the others.
        if (myAt < myEnd && *myAt == ')')
            return false;
        if (!alternation(cost, nesting + 1) || myAt == myEnd || *myAt != ')')
            return false;
        ++myAt;
        if (kind == lookahead || kind == lookbehind)
        {
            utLookAround(cost, myMarks, kind == lookbehind ? length() : 0);
            return !startsQuantifier();
        }
        if (kind == capture)
            utCapture(cost);
        unsigned minimum = 1, maximum = 1;
        if (!quantifier(minimum, maximum))
            return false;
        if (minimum == 1 && maximum == 1)
        {
            cost.repeatsOneChar = false;
            return true;
        }
        utRepeatGroup(cost, minimum, maximum);
        return true;
    }

    /// The stack below the caller holds one more level of groups.
    bool hasRoomForGroup() const
    {
        return static_cast<const char*>(__builtin_frame_address(0)) >= myGroupFloor;
    }

    /// A literal, ".", a class escape or a bracket: one character of set. Or an escape that
    /// is an assertion ("\b", "\B").
    bool charAtom(ut_CharSet& set, bool& assertion)
    {
        const char c = *myAt;
        if (c == '.')
        {
            ++myAt;
            set.setAll();
            return true;
        }
        if (c == '[')
        {
            ++myAt;
            return bracket(set);
        }
        if (c != '\\')
        {
            ++myAt;
            literalSet(c, set);
            return true;
        }
        if (++myAt == myEnd)
            return false;
        const char x = *myAt++;
        if (x == 'b' || x == 'B')
        {
            assertion = true;
            return true;
        }
        // "\<" and "\>" are word assertions of the engine's own.
        if (x == '<' || x == '>')
            return false;
        char literal = 0;
        bool isClass = false;
        if (!escape(x, literal, isClass, set))
            return false;
        if (!isClass)
            literalSet(literal, set);
        return true;
    }

    /// The escapes read the same inside and outside brackets: the classes \d \s \w and their
    /// complements (into set), control characters and escaped punctuation (into literal).
    bool escape(char x, char& literal, bool& isClass, ut_CharSet& set)
    {
        if (std::strchr("dswDSW", x))
        {
            isClass = true;
            set = classSet(x);
            return true;
        }
        static const char theControls[] = "n\nt\tr\rf\fv\v";
        for (const char* at = theControls; *at; at += 2)
        {
            if (*at == x)
            {
                literal = at[1];
                return true;
            }
        }
        const auto u = static_cast<unsigned char>(x);
        const bool alphanumeric =
            (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
        if (u >= 128 || u < ' ' || alphanumeric)
            return false;
        literal = x;
        return true;
    }

    /// [...] after its '['. Literal characters, ranges between them, class escapes; a '-' at
    /// the start or before the ']' is literal. A leading ']', a '[' (named classes), a '^'
    /// after the start and a '-' anywhere else are left to the guard.
    bool bracket(ut_CharSet& set)
    {
        bool invert = false;
        if (myAt < myEnd && *myAt == '^')
        {
            invert = true;
            ++myAt;
        }
        if (myAt < myEnd && *myAt == ']')
            return false;
        ut_CharSet listed, classes;
        for (bool firstItem = true;; firstItem = false)
        {
            if (myAt == myEnd)
                return false;
            const char c = *myAt;
            if (c == ']')
            {
                ++myAt;
                break;
            }
            if (c == '[' || c == '^')
                return false;
            if (c == '-')
            {
                if (!firstItem && !(myEnd - myAt >= 2 && myAt[1] == ']'))
                    return false;
                listed.set('-');
                ++myAt;
                continue;
            }
            char low = 0;
            bool isClass = false;
            ut_CharSet classMembers;
            if (!bracketItem(low, isClass, classMembers))
                return false;
            if (isClass)
            {
                classes |= classMembers;
                continue;
            }
            if (!(myEnd - myAt >= 3 && myAt[0] == '-' && myAt[1] != ']'))
            {
                listed.set(static_cast<unsigned char>(low));
                continue;
            }
            ++myAt;
            // The engine reads ":]" as the end of a named class, not as a range's end.
            if (myAt[0] == ':' && myEnd - myAt >= 2 && myAt[1] == ']')
                return false;
            char high = 0;
            if (!bracketItem(high, isClass, classMembers) || isClass)
                return false;
            const int from = static_cast<signed char>(low), to = static_cast<signed char>(high);
            if (from > to)
                return false;
            utSetRange(listed, from, to);
        }
        // The engine keeps the listed characters in lower case and looks up a character's
        // lower case when it ignores case; classes it asks of the character as it stands.
        if (myIcase)
        {
            std::array<unsigned char, 256> lowered{}, members;
            for (int c = 0; c < 256; ++c)
                if (listed.test(c))
                    lowered[lower()[c]] = 1;
            for (int c = 0; c < 256; ++c)
                members[c] = lowered[lower()[c]];
            listed = utSetOfFlags(members);
        }
        set = listed | classes;
        if (invert)
            set = ~set;
        return true;
    }

    bool bracketItem(char& literal, bool& isClass, ut_CharSet& classMembers)
    {
        const char c = *myAt++;
        if (c == '[')
            return false;
        if (c != '\\')
        {
            literal = c;
            return true;
        }
        if (myAt == myEnd)
            return false;
        const char x = *myAt++;
        // Inside brackets "\b" is the backspace character.
        if (x == 'b')
        {
            literal = '\b';
            return true;
        }
        return escape(x, literal, isClass, classMembers);
    }

    /// A quantifier after an atom, if any: "*", "+", "?", "{m}", "{m,}", "{m,n}", each maybe
    /// lazy ('?' after it). False for one the reader does not take ("{0}", a malformed brace,
    /// a quantifier after a quantifier).
    bool quantifier(unsigned& minimum, unsigned& maximum)
    {
        if (myAt == myEnd)
            return true;
        switch (*myAt)
        {
        case '*':
            minimum = 0, maximum = theNoMaximum, ++myAt;
            break;
        case '+':
            minimum = 1, maximum = theNoMaximum, ++myAt;
            break;
        case '?':
            minimum = 0, maximum = 1, ++myAt;
            break;
        case '{':
            ++myAt;
            if (!count(minimum))
                return false;
            maximum = minimum;
            if (myAt < myEnd && *myAt == ',')
            {
                ++myAt;
                maximum = theNoMaximum;
                if (myAt < myEnd && *myAt != '}' && !count(maximum))
                    return false;
            }
            if (myAt == myEnd || *myAt != '}' || maximum == 0 || minimum > maximum)
                return false;
            ++myAt;
            break;
        default:
            return true;
        }
        if (myAt < myEnd && *myAt == '?')
            ++myAt;
        return !startsQuantifier();
    }

    /// Decimal digits, as many as there are (at least one); counts beyond the engine's int
    /// are refused before any reading.
    bool count(unsigned& value)
    {
        const char* start = myAt;
        uint64_t n = 0;
        for (; myAt < myEnd && *myAt >= '0' && *myAt <= '9'; ++myAt)
            n = std::min<uint64_t>(n * 10 + static_cast<uint64_t>(*myAt - '0'), theNoMaximum - 1);
        value = static_cast<unsigned>(n);
        return myAt != start;
    }

    bool startsQuantifier() const
    {
        return myAt < myEnd && std::strchr("*+?{", *myAt) != nullptr;
    }

    const boost::xpressive::cpp_regex_traits<char>& traits() const { return myTraits; }

    /// Every character's lower case, as the engine compares when it ignores case.
    const std::array<unsigned char, 256>& lower()
    {
        if (!myLowerRead)
        {
            myLowerRead = true;
            for (int c = 0; c < 256; ++c)
                myLower[c] =
                    static_cast<unsigned char>(traits().translate_nocase(static_cast<char>(c)));
        }
        return myLower;
    }

    /// Sets in set (an empty one) the characters a literal matches: itself, or when case is
    /// ignored every character with the same lower case.
    void literalSet(char c, ut_CharSet& set)
    {
        const auto u = static_cast<unsigned char>(c);
        if (!myIcase)
        {
            set.set(u);
            return;
        }
        std::array<unsigned char, 256> same;
        for (int b = 0; b < 256; ++b)
            same[b] = lower()[b] == lower()[u] ? 1 : 0;
        set |= utSetOfFlags(same);
    }

    /// The characters of \d, \s, \w or (upper case) their complement, as the engine's traits
    /// give them.
    ut_CharSet classSet(char x)
    {
        const char name = static_cast<char>(x | 0x20);
        const unsigned which = name == 'd' ? 0 : name == 's' ? 1 : 2;
        ut_CharSet& set = myClasses[which];
        if (!(myClassesMade & (1u << which)))
        {
            myClassesMade |= 1u << which;
            const auto mask = traits().lookup_classname(&name, &name + 1, myIcase);
            std::array<unsigned char, 256> members;
            for (int b = 0; b < 256; ++b)
                members[b] = traits().isctype(static_cast<char>(b), mask) ? 1 : 0;
            set = utSetOfFlags(members);
        }
        return x == name ? set : ~set;
    }

    const char* myAt;
    const char* const myEnd;
    const int64_t myLength;
    const bool myIcase;
    const boost::xpressive::cpp_regex_traits<char>& myTraits;
    const double myMarks;
    const char* const myGroupFloor;
    /// The sets of \d, \s and \w, made on first need.
    std::array<ut_CharSet, 3> myClasses;
    unsigned myClassesMade = 0;
    bool myLowerRead = false;
    std::array<unsigned char, 256> myLower{};
    std::vector<ut_Cost> myPending;
    int myCaptures = 0;
    int myDeepest = 0;
};

/// The guard's budget for a run over length characters.
double utBudget(double length)
{
    return static_cast<double>(UT_RegularExpression::theBaseSteps) +
           static_cast<double>(UT_RegularExpression::theStepsPerChar) * length;
}

/// Texts longer than this are never taken off the guard.
constexpr int64_t theLongestBounded = int64_t(1) << 40;

/// The longest text whose steps stay within the budget, -1 when not even the empty one's do.
/// Steps with non-negative coefficients less a linear budget make a convex function of the
/// length, so the lengths within the budget run from 0 to one last.
int64_t utLongestText(const UT_RegularExpressionBound::Polynomial& steps)
{
    auto fits = [&](int64_t n) { return steps.at(double(n)) <= utBudget(double(n)); };
    if (!fits(0))
        return -1;
    if (fits(theLongestBounded))
        return theLongestBounded;
    // Doubling from a short text, which is where most limits lie, then halving the last step.
    int64_t low = 0, high = 64;
    while (fits(high))
    {
        low = high;
        high *= 2;
    }
    while (high - low > 1)
    {
        const int64_t middle = low + (high - low) / 2;
        (fits(middle) ? low : high) = middle;
    }
    return low;
}
} // namespace

bool UT_RegularExpressionBound::read(const char* pattern, bool caseSensitive,
                                     const std::locale& locale)
{
    return read(pattern, caseSensitive, boost::xpressive::cpp_regex_traits<char>(locale));
}

bool UT_RegularExpressionBound::read(const char* pattern, bool caseSensitive,
                                     const boost::xpressive::cpp_regex_traits<char>& traits)
{
    myBounded = false;
    myReadThrough = false;
    myCaptures = 0;
    myNesting = 0;
    for (auto& longest : myLongest)
        longest.store(-1, std::memory_order_relaxed);
    if (!pattern)
        return false;
    ut_BoundReader reader(pattern, !caseSensitive, traits);
    ut_Cost top;
    if (!reader.readPattern(top))
        return false;
    myReadThrough = true;
    myCaptures = reader.captures();
    myNesting = reader.deepest();

    // One attempt ends in the engine's end element at every exit; a search makes an attempt at
    // every position, its finder reading ahead at most the pattern's length from each; the
    // iteration over every match tries each position at most twice.
    const ut_Poly attempt = top.work + top.exits * 2 + 2;
    mySteps[theMatch] = utStored((attempt + 4) * theStepsPerVisit);
    const ut_Poly perPosition = (attempt + reader.length() + 2) * theStepsPerVisit;
    mySteps[theSearch] = utStored(perPosition, 1, 1);
    mySteps[theSearchAll] = utStored(perPosition, 2, 2);
    myFrames = utStored(top.frames + 8);
    // A search takes more steps than a match, so the bound is of use when a match fits.
    myBounded = mySteps[theMatch].at(0) <= utBudget(0);
    if (myBounded)
        for (auto& longest : myLongest)
            longest.store(theNotYet, std::memory_order_relaxed);
    return myBounded;
}

void UT_RegularExpressionBound::threadStack(const char*& low, const char*& high)
{
    ut_ThreadStack& stack = theThreadStack;
    if (!stack.read) [[unlikely]]
        utReadThreadStack(stack);
    low = stack.low;
    high = stack.high;
}

int64_t UT_RegularExpressionBound::longestText(Work work) const
{
    // Threads that find it not yet known work out the same value.
    int64_t longest = myLongest[work].load(std::memory_order_relaxed);
    if (longest == theNotYet)
    {
        longest = utLongestText(mySteps[work]);
        myLongest[work].store(longest, std::memory_order_relaxed);
    }
    return longest;
}

double UT_RegularExpressionBound::steps(Work work, int64_t length) const
{
    return mySteps[work].at(static_cast<double>(length));
}
