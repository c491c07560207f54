#include "UT_RangePattern.h"

#include "UT_CharClass.h"
#include "UT_MutableString.h"
#include "UT_NumberParse.h"
#include "UT_NumberText.h"
#include "UT_StringArray.h"
#include "UT_StringHolder.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using RangeCallback = UT_MutableString::RangeCallback;
using RangeSubCount = UT_MutableString::RangeSubCount;

// --- Parsing ------------------------------------------------------------------------------------

/// The first c in [begin, end), or end.
const char* ut_find(const char* begin, const char* end, char c)
{
    const void* hit = std::memchr(begin, c, static_cast<size_t>(end - begin));
    return hit ? static_cast<const char*>(hit) : end;
}

/// The number at the start of [begin, end) as atoi reads it (blanks, one sign, digits), clamped
/// to int32 instead of overflowing; 0 when there is none.
int32_t ut_atoi(const char* begin, const char* end)
{
    int32_t value = 0;
    const char* bound = end;
    UTparseInteger(begin, &bound, &value, 10, 0);
    return value;
}

/// One end of a range: index[.sub].
struct ut_RangeEnd
{
    bool valid = false;
    bool star = false;    ///< a '*' in the index: every index
    bool subStar = false; ///< ".*": every sub-index
    int64_t index = 0;
    int64_t sub = -1; ///< -1: no sub-index
};

ut_RangeEnd ut_readRangeEnd(const char* begin, const char* end)
{
    ut_RangeEnd part;
    const char* dot = ut_find(begin, end, '.');
    if (dot != end)
    {
        if (dot + 1 == end)
            return part;
        if (ut_find(dot + 1, end, '*') != end)
            part.subStar = true;
        else
            part.sub = ut_atoi(dot + 1, end);
    }
    if (ut_find(begin, dot, '*') != dot)
        part.star = true;
    else if (begin == dot)
        return part;
    else
        part.index = ut_atoi(begin, dot);
    part.valid = true;
    return part;
}

/// A parsed pattern: [!]start[-end][:take,period].
struct ut_RangePattern
{
    bool negate = false;
    ut_RangeEnd first;
    ut_RangeEnd last;
    int64_t take = 1;
    int64_t period = 1;
};

/// Parses [begin, end). The pieces are found as a scan for the first '-' and the first ':'
/// finds them; each piece runs to the next of those two or the end.
bool ut_parseRangePattern(const char* begin, const char* end, ut_RangePattern& pattern)
{
    pattern.negate = begin < end && *begin == '!';
    if (pattern.negate)
        ++begin;
    const char* dash = ut_find(begin, end, '-');
    const char* colon = ut_find(begin, end, ':');
    auto pieceEnd = [&](const char* from) {
        const char* stop = end;
        if (dash >= from && dash < stop)
            stop = dash;
        if (colon >= from && colon < stop)
            stop = colon;
        return stop;
    };

    pattern.first = ut_readRangeEnd(begin, std::min(dash, colon));
    if (!pattern.first.valid)
        return false;
    if (dash != end)
    {
        pattern.last = ut_readRangeEnd(dash + 1, pieceEnd(dash + 1));
        const ut_RangeEnd& a = pattern.first;
        const ut_RangeEnd& b = pattern.last;
        if (!b.valid || a.star != b.star || a.subStar != b.subStar || (a.sub < 0) != (b.sub < 0))
            return false;
    }
    else
        pattern.last = pattern.first;
    if (colon != end)
    {
        const char* from = colon + 1;
        const char* to = pieceEnd(from);
        if (from == to)
            return false;
        const char* comma = ut_find(from, to, ',');
        if (comma != to)
        {
            pattern.take = ut_atoi(from, comma);
            pattern.period = ut_atoi(comma + 1, to);
        }
        else
            pattern.period = ut_atoi(from, to);
        if (pattern.period < 1 || pattern.take < 1)
            return false;
    }
    return true;
}

// --- Walking ------------------------------------------------------------------------------------

int64_t ut_clampToInt32(int64_t v)
{
    return std::clamp<int64_t>(v, INT32_MIN, INT32_MAX);
}

/// The walk over the selected indices of a parsed pattern.
class ut_RangeWalk
{
public:
    ut_RangeWalk(const ut_RangePattern& pattern, int32_t count, void* data, RangeCallback callback,
                 RangeSubCount subCount)
        : myPattern(pattern), myCount(count), myData(data), myCallback(callback),
          mySubCount(subCount)
    {
    }

    /// Runs the walk with the indices moved by offset; the result of forEachInRangePattern.
    bool run(int32_t offset);

private:
    bool call(int64_t index, int64_t sub)
    {
        return myCallback(static_cast<int32_t>(index), static_cast<int32_t>(sub), myData) != 0;
    }
    bool inRange(int64_t i) const { return i >= std::min(myStart, myEnd) && i <= std::max(myStart, myEnd); }
    /// The position of step k of the walk, and the number of steps.
    int64_t at(int64_t k) const { return myFrom + myDir * k; }

    bool walkIndices();
    bool walkSubIndices();
    bool walkElement(int64_t i);

    const ut_RangePattern& myPattern;
    int64_t myCount;
    void* myData;
    RangeCallback myCallback;
    RangeSubCount mySubCount;

    int64_t myStart = 0, myEnd = 0; ///< the range itself, offset and clamped
    int64_t myDir = 1, mySubDir = 1;
    int64_t myFrom = 0, mySteps = 0; ///< the walk: myFrom, then myDir steps
    int64_t myPhase = 0;              ///< the phase counter: selected while below take
};

bool ut_RangeWalk::run(int32_t offset)
{
    const ut_RangePattern& p = myPattern;
    myStart = ut_clampToInt32(p.first.index + offset);
    myEnd = ut_clampToInt32(p.last.index + offset);
    const bool hasSub = p.first.subStar || p.first.sub >= 0;
    if (hasSub && !mySubCount)
        return false;
    if (p.first.star)
    {
        myStart = 0;
        myEnd = myCount >= 1 ? myCount - 1 : 0;
    }
    else
    {
        if (myStart < 0 || myEnd < 0)
            return false;
        if (myCount >= 1)
        {
            if (myStart >= myCount)
            {
                if (myEnd >= myCount)
                    return true;
                myStart = myCount - 1;
            }
            myEnd = std::min(myEnd, myCount - 1);
        }
    }
    myDir = myEnd < myStart ? -1 : 1;
    if (p.first.star || myStart == myEnd)
        mySubDir = p.first.subStar || p.first.sub <= p.last.sub ? 1 : -1;
    else
        mySubDir = myDir;

    if (!p.negate)
    {
        myFrom = myStart;
        mySteps = (myEnd - myStart) * myDir + 1;
    }
    else if (myCount < 1)
    {
        // Without a count only index 0 is looked at.
        myFrom = 0;
        mySteps = 1;
    }
    else
    {
        myFrom = myDir == 1 ? 0 : myCount - 1;
        mySteps = myCount;
    }
    return hasSub ? walkSubIndices() : walkIndices();
}

bool ut_RangeWalk::walkIndices()
{
    const int64_t take = myPattern.take;
    const int64_t period = myPattern.period;
    // The phase of step k is k % period. Steps that select nothing are jumped over, so the
    // work follows the calls, not the length of the range.
    int64_t k = 0;
    while (k < mySteps)
    {
        const int64_t phase = k % period;
        const int64_t i = at(k);
        if (!myPattern.negate)
        {
            if (phase < take)
            {
                if (!call(i, -1))
                    return false;
                ++k;
            }
            else
                k += period - phase;
            continue;
        }
        if (!inRange(i) || phase >= take)
        {
            if (!call(i, -1))
                return false;
            ++k;
            continue;
        }
        // Inside the range and in the taken part of the phase: skipped up to the end of
        // either.
        const int64_t lo = std::min(myStart, myEnd);
        const int64_t hi = std::max(myStart, myEnd);
        const int64_t lastInRange = myDir == 1 ? hi - myFrom : myFrom - lo;
        k = std::min(k + take - phase, lastInRange + 1);
    }
    return true;
}

bool ut_RangeWalk::walkSubIndices()
{
    for (int64_t k = 0; k < mySteps; ++k)
    {
        if (!walkElement(at(k)))
            return false;
    }
    return true;
}

bool ut_RangeWalk::walkElement(int64_t i)
{
    const ut_RangePattern& p = myPattern;
    const int64_t s = int64_t(mySubCount(static_cast<int32_t>(i), myData)) - 1;
    if (s < 0)
        return true; // passed over: the phase stays
    const bool up = mySubDir == 1;
    int64_t first;
    int64_t last;
    if (p.first.subStar)
    {
        first = up ? 0 : s;
        last = up ? s : 0;
    }
    else
    {
        const int64_t startSub = p.first.sub;
        const int64_t endSub = p.last.sub;
        first = startSub;
        last = endSub;
        if (!p.first.star)
        {
            // Elements inside the range run over all their sub-indices on the sides that
            // are not the range's own ends.
            if (i != myStart)
                first = up ? 0 : s;
            if (i != myEnd)
                last = up ? s : 0;
        }
        if (!p.negate)
        {
            first = std::min(first, s);
            last = std::min(last, s);
            if (p.first.star && s < std::min(startSub, endSub))
                return true;
            if (!p.first.star)
            {
                const int64_t low = std::min(first, last);
                const int64_t high = std::max(first, last);
                if (i == myStart && (up ? high < startSub : startSub < low))
                    return true;
                if (i == myEnd && (up ? endSub < low : high < endSub))
                    return true;
            }
        }
    }

    const int64_t take = p.take;
    const int64_t period = p.period;
    if (!p.negate)
    {
        for (int64_t j = first; up ? j <= last : j >= last; j += mySubDir)
        {
            if (myPhase < take && !call(i, j))
                return false;
            myPhase = (myPhase + 1) % period;
        }
        return true;
    }
    const bool elementInRange = inRange(i);
    const int64_t low = std::min(first, last);
    const int64_t high = std::max(first, last);
    for (int64_t j = up ? 0 : s; up ? j <= s : j >= 0; j += mySubDir)
    {
        const bool selected = !elementInRange || j < low || j > high || myPhase >= take;
        if (selected && !call(i, j))
            return false;
        myPhase = (myPhase + 1) % period;
    }
    return true;
}

bool ut_forEachInRange(const char* begin, const char* end, int32_t count, void* data,
                       RangeCallback callback, RangeSubCount subCount, int32_t offset)
{
    if (count == 0 || !callback)
        return false;
    ut_RangePattern pattern;
    if (!ut_parseRangePattern(begin, end, pattern))
        return false;
    return ut_RangeWalk(pattern, count, data, callback, subCount).run(offset);
}

// --- Bracket expansion --------------------------------------------------------------------------

/// The words one bracket group stands for, in order, kept in one pool of characters.
struct ut_GroupChoices
{
    std::string pool;
    std::vector<uint32_t> starts; ///< choice k is pool[starts[k], starts[k + 1])

    int64_t size() const { return static_cast<int64_t>(starts.size()) - 1; }
    const char* text(int64_t k) const { return pool.data() + starts[k]; }
    int64_t length(int64_t k) const { return starts[k + 1] - starts[k]; }
    void add(const char* text, size_t n)
    {
        pool.append(text, n);
        starts.push_back(static_cast<uint32_t>(pool.size()));
    }
};

/// A word cut at its bracket groups: literal 0, group 0, literal 1, ..., literal n.
struct ut_BracketWord
{
    std::vector<const char*> literalBegin, literalEnd;
    std::vector<const char*> groupBegin, groupEnd;
    std::vector<ut_GroupChoices> groups;
};

struct ut_RangeCollector
{
    ut_GroupChoices* choices;
    int64_t wanted;
};

int32_t ut_collectIndex(int32_t index, int32_t, void* data)
{
    auto& collector = *static_cast<ut_RangeCollector*>(data);
    char digits[24];
    collector.choices->add(digits, static_cast<size_t>(UTwriteDecimal(digits, int64_t(index))));
    return collector.choices->size() < collector.wanted;
}

/// Reads at most wanted (at least 1) of the words a group stands for: its letters when it
/// starts with one, else the indices of its range pattern. false when the group is no valid
/// pattern.
bool ut_readGroup(const char* begin, const char* end, int64_t wanted, ut_GroupChoices& choices)
{
    choices.starts.assign(1, 0);
    if (begin < end && UTisAlpha(*begin))
    {
        for (const char* c = begin; c < end && choices.size() < wanted; ++c)
        {
            if (UTisAlpha(*c))
                choices.add(c, 1);
        }
        return true;
    }
    ut_RangeCollector collector{&choices, wanted};
    // Valid when the walk ran, whether it ended or the collector stopped it.
    return ut_forEachInRange(begin, end, -1, &collector, ut_collectIndex, nullptr, 0) ||
           choices.size() >= wanted;
}

enum class ut_Split
{
    NO_GROUP, ///< no '[' with a ']' behind it
    NOTHING,  ///< an unclosed '[' behind the groups, or a group without words
    WORDS,
};

/// Cuts the word at its groups: each from a '[' to the first ']' behind it.
ut_Split ut_cutBracketWord(const char* word, ut_BracketWord& split)
{
    const char* rest = word;
    while (true)
    {
        const char* open = std::strchr(rest, '[');
        const char* close = open ? std::strchr(open + 1, ']') : nullptr;
        if (!close)
        {
            if (split.groupBegin.empty())
                return ut_Split::NO_GROUP;
            // A '[' left open behind the last group expands the whole word to nothing.
            if (open)
                return ut_Split::NOTHING;
            split.literalBegin.push_back(rest);
            split.literalEnd.push_back(rest + std::strlen(rest));
            return ut_Split::WORDS;
        }
        split.literalBegin.push_back(rest);
        split.literalEnd.push_back(open);
        split.groupBegin.push_back(open + 1);
        split.groupEnd.push_back(close);
        rest = close + 1;
    }
}

/// Reads the groups' words, the last group first, keeping no more of each than the first
/// room expansions use (the first group turns slowest, so once a later group fills the room
/// the earlier ones need one word each). With limitProduct the groups keep one word more than
/// a product of UT_BRACKET_EXPANSION_LIMIT needs, so that a larger product shows. Returns the
/// number of expansions (saturated beyond the limit), 0 when a group gives none, or -1 when a
/// group is no valid pattern.
int64_t ut_readGroups(ut_BracketWord& split, int64_t room, bool limitProduct)
{
    const size_t count = split.groupBegin.size();
    split.groups.resize(count);
    int64_t product = 1;
    for (size_t g = count; g-- > 0;)
    {
        const int64_t wanted = limitProduct ? UT_BRACKET_EXPANSION_LIMIT / product + 1
                                            : std::max<int64_t>((room + product - 1) / product, 1);
        ut_GroupChoices& choices = split.groups[g];
        if (!ut_readGroup(split.groupBegin[g], split.groupEnd[g], wanted, choices))
            return -1;
        product = std::min(product * choices.size(), UT_BRACKET_EXPANSION_LIMIT + 1);
        if (product == 0)
            return 0;
    }
    return product;
}

/// Runs emit(text) over the expansions of a word, first group outermost, at most room of them.
/// Returns false when the word has no group or the expansion is refused for its size (with
/// limitProduct the whole product counts, else only the room's worth); emit returns false to
/// stop.
template <typename Emit>
bool ut_expandBrackets(const char* word, int64_t room, bool limitProduct, Emit emit)
{
    if (!word)
        return false;
    ut_BracketWord split;
    switch (ut_cutBracketWord(word, split))
    {
    case ut_Split::NO_GROUP:
        return false;
    case ut_Split::NOTHING:
        return true;
    case ut_Split::WORDS:
        break;
    }
    int64_t words = ut_readGroups(split, room, limitProduct);
    if (words <= 0)
        return true;
    if (!limitProduct)
        words = std::min(words, room);
    // The longest expansion bounds the characters of them all.
    int64_t longest = 0;
    for (size_t l = 0; l < split.literalBegin.size(); ++l)
        longest += split.literalEnd[l] - split.literalBegin[l];
    for (const ut_GroupChoices& g : split.groups)
    {
        int64_t widest = 0;
        for (int64_t k = 0; k < g.size(); ++k)
            widest = std::max(widest, g.length(k));
        longest += widest;
    }
    if (words > UT_BRACKET_EXPANSION_LIMIT ||
        (longest > 0 && words > UT_BRACKET_EXPANSION_BYTES / longest))
        return false;

    // An odometer over the groups, the last one turning fastest.
    const size_t groups = split.groups.size();
    std::vector<int64_t> choice(groups, 0);
    std::string text;
    for (int64_t n = 0; n < words; ++n)
    {
        text.assign(split.literalBegin[0], split.literalEnd[0]);
        for (size_t g = 0; g < groups; ++g)
        {
            const ut_GroupChoices& c = split.groups[g];
            text.append(c.text(choice[g]), static_cast<size_t>(c.length(choice[g])));
            text.append(split.literalBegin[g + 1], split.literalEnd[g + 1]);
        }
        if (!emit(text))
            break;
        for (size_t g = groups; g-- > 0;)
        {
            if (++choice[g] < split.groups[g].size())
                break;
            choice[g] = 0;
        }
    }
    return true;
}
} // namespace

bool UT_MutableString::forEachInRangePattern(int32_t count, void* data, RangeCallback callback,
                                             RangeSubCount subCount, int32_t offset) const
{
    const char* text = c_str();
    return ut_forEachInRange(text, text + std::strlen(text), count, data, callback, subCount,
                             offset);
}

bool UTexpandBrackets(const char* word, UT_StringArray& out)
{
    return ut_expandBrackets(word, UT_BRACKET_EXPANSION_LIMIT + 1, true,
                             [&out](const std::string& text) {
                                 out.append(UT_StringHolder(text.data(), int64_t(text.size())));
                                 return true;
                             });
}

bool UTexpandBracketsToList(const char* word, UT_BracketList& out)
{
    const int64_t room = out.items ? std::max<int64_t>(int64_t(out.capacity) - out.count, 0) : 0;
    return ut_expandBrackets(word, room, false, [&out](const std::string& text) {
        if (out.count >= out.capacity)
            return false;
        char* copy = static_cast<char*>(std::malloc(text.size() + 1));
        if (!copy)
            return false;
        std::memcpy(copy, text.c_str(), text.size() + 1);
        out.items[out.count++] = copy;
        return true;
    });
}
