#include "UT_MultiMatchPattern.h"

#include "UT_CharClass.h"
#include "UT_OpenStringMap.h"
#include "UT_PatternMatch.h"
#include "UT_StringArray.h"
#include "UT_StringHolder.h"
#include "UT_TempBuffer.h"

#include <cstring>

/// One term of a compiled list: a wildcard item, or a run of plain items of one polarity. It
/// answers, for a text (upper-cased when the list has no case), whether it matches and the
/// indices of the first and the last of its tokens that do.
class ut_CompiledMMPatternTerm
{
public:
    ut_CompiledMMPatternTerm(const UT_PtrVector& tokens, bool exclusion)
        : myTokens(&tokens), myExclusion(exclusion)
    {
    }
    virtual ~ut_CompiledMMPatternTerm() = default;

    /// captureSource, when given, is the text as the caller gave it, of which text is an
    /// upper-cased copy: captures are read from it.
    virtual bool match(const char* text, int* firstIndex, int* lastIndex,
                       UT_PatternCaptures* captures, const char* captureSource) const = 0;
    virtual int64_t getMemoryUsage(bool includeSelf) const = 0;

    bool isExclusion() const { return myExclusion; }

protected:
    const char* token(int index) const { return static_cast<const char*>((*myTokens)(index)); }

private:
    const UT_PtrVector* myTokens;
    bool myExclusion;
};

namespace
{
/// A wildcard item: matched with the item matcher.
class ut_CompiledMMPatternGenericTerm final : public ut_CompiledMMPatternTerm
{
public:
    ut_CompiledMMPatternGenericTerm(const UT_PtrVector& tokens, bool exclusion, int index)
        : ut_CompiledMMPatternTerm(tokens, exclusion), myIndex(index)
    {
    }

    bool match(const char* text, int* firstIndex, int* lastIndex, UT_PatternCaptures* captures,
               const char* captureSource) const override
    {
        // Both sides are upper-cased already when the list has no case.
        if (!UTmatchPatternItem(text, token(myIndex), true, "\\*?[", "", captures,
                                captureSource))
            return false;
        *firstIndex = *lastIndex = myIndex;
        return true;
    }

    int64_t getMemoryUsage(bool includeSelf) const override
    {
        return includeSelf ? int64_t(sizeof(*this)) : 0;
    }

private:
    int myIndex;
};

/// The bytes of a map key's text that the key owns: its representation block, and for the
/// kinds that keep their characters outside it, those characters and their NUL.
int64_t utKeyBytes(const UT_StringHolder& key)
{
    const UT_StringHolderRep* rep = key.rep();
    if (!rep)
        return 0;
    constexpr int64_t theOutsideBlock = 32, theInlineHeader = 24;
    switch (rep->kind())
    {
    case UT_StringHolderRep::KIND_INLINE:
        return theInlineHeader + rep->length() + 1;
    case UT_StringHolderRep::KIND_NEW_ARRAY:
    case UT_StringHolderRep::KIND_MALLOC:
        return theOutsideBlock + rep->length() + 1;
    default:
        return theOutsideBlock;
    }
}

/// A run of plain items of one polarity: one comparison for a run of one, else one lookup in
/// a map from the text to its token index. A text that occurs more than once maps to -(p),
/// where positions p - 1 and p of the pair array hold its first and its last index.
class ut_CompiledMMPatternLiteralTerm final : public ut_CompiledMMPatternTerm
{
public:
    ut_CompiledMMPatternLiteralTerm(const UT_PtrVector& tokens, bool exclusion, int first,
                                    int last)
        : ut_CompiledMMPatternTerm(tokens, exclusion), mySingle(first)
    {
        if (last - first < 1)
            return;
        myMap = std::make_unique<UT_OpenStringMap<int32_t>>();
        for (int i = first; i <= last; ++i)
        {
            const UT_StringHandle text(token(i));
            auto found = myMap->find(text);
            if (found == myMap->end())
            {
                myMap->insert(UT_StringHolder(text), i);
                continue;
            }
            int32_t& value = found->value();
            if (value >= 0)
            {
                myPairs.append(value);
                myPairs.append(i);
                value = -static_cast<int32_t>(myPairs.size() - 1);
            }
            else
                myPairs[-value] = i;
        }
    }

    bool match(const char* text, int* firstIndex, int* lastIndex, UT_PatternCaptures*,
               const char*) const override
    {
        if (!myMap)
        {
            if (std::strcmp(text, token(mySingle)) != 0)
                return false;
            *firstIndex = *lastIndex = mySingle;
            return true;
        }
        const auto found = myMap->find(UT_StringHandle(text));
        if (found == myMap->end())
            return false;
        const int32_t value = found->value();
        *firstIndex = value >= 0 ? value : myPairs[-value - 1];
        *lastIndex = value >= 0 ? value : myPairs[-value];
        return true;
    }

    int64_t getMemoryUsage(bool includeSelf) const override
    {
        int64_t bytes = includeSelf ? int64_t(sizeof(*this)) : 0;
        bytes += myPairs.capacity() * int64_t(sizeof(int32_t));
        if (!myMap)
            return bytes;
        // The map object and its block of slots with the count word behind them.
        bytes += int64_t(sizeof(*myMap));
        if (myMap->capacity() > 0)
            bytes += int64_t(myMap->capacity() * sizeof(*myMap->slots()) + sizeof(uint64_t));
        for (const auto& slot : *myMap)
            bytes += utKeyBytes(slot.key());
        return bytes;
    }

private:
    UT_Array<int32_t> myPairs;
    int32_t mySingle;
    std::unique_ptr<UT_OpenStringMap<int32_t>> myMap;
};

/// One byte set of the compiler.
struct ut_CharTable
{
    bool in[256] = {};
    explicit ut_CharTable(const char* chars)
    {
        for (; chars && *chars; ++chars)
            in[static_cast<unsigned char>(*chars)] = true;
    }
    bool has(char c) const { return in[static_cast<unsigned char>(c)]; }
};

/// Drops the backslash of every escape of a plain item in place; one that ends the item stays.
void utUnescape(char* item)
{
    char* out = item;
    for (const char* in = item; *in; ++in)
    {
        if (*in == '\\' && in[1])
            ++in;
        *out++ = *in;
    }
    *out = '\0';
}
} // namespace

// --- Construction -------------------------------------------------------------------------------

UT_MultiMatchPattern::UT_MultiMatchPattern(const char* text, bool caseSensitive,
                                           const char* separators)
    : myText(text, true), myCaseSensitive(caseSensitive), myOwnsText(true)
{
    std::string special = "\\*?[";
    if (separators)
        special += separators;
    compile(special.c_str(), separators);
}

UT_MultiMatchPattern::UT_MultiMatchPattern(BorrowText, char* text, bool caseSensitive,
                                           const char* separators)
    : myText(text), myCaseSensitive(caseSensitive), myOwnsText(false)
{
    std::string special = "\\*?[";
    if (separators)
        special += separators;
    compile(special.c_str(), separators);
}

UT_MultiMatchPattern::~UT_MultiMatchPattern()
{
    for (ut_CompiledMMPatternTerm* term : myTerms)
        delete term;
}

void UT_MultiMatchPattern::build(UT_MultiMatchPatternPtr& pattern, const char* text,
                                 bool caseSensitive, const char* separators)
{
    pattern.reset();
    pattern = std::make_unique<UT_MultiMatchPattern>(text, caseSensitive, separators);
}

void UT_MultiMatchPattern::buildBorrowed(UT_MultiMatchPatternPtr& pattern, char* text,
                                         bool caseSensitive, const char* separators)
{
    pattern.reset();
    pattern = std::make_unique<UT_MultiMatchPattern>(BorrowText{}, text, caseSensitive,
                                                     separators);
}

void UT_MultiMatchPattern::compile(const char* specialSet, const char* separators)
{
    // The text is this pattern's own copy or the caller's writable text.
    char* p = const_cast<char*>(myText.buffer());
    if (!p || !*p)
        return;
    const ut_CharTable special(specialSet), ends(separators);
    auto upper = [this](char& c)
    {
        if (!myCaseSensitive)
            c = UTtoUpper(c);
    };

    // The open run of plain items: its first and last token and its polarity.
    int runFirst = -1, runLast = -1;
    bool runExclusion = false;
    auto closeRun = [&]
    {
        if (runFirst < 0)
            return;
        myTerms.append(new ut_CompiledMMPatternLiteralTerm(myTokens, runExclusion, runFirst,
                                                           runLast));
        runFirst = -1;
    };

    while (*p)
    {
        while (*p && ends.has(*p))
            ++p;
        if (!*p)
            break;
        const bool exclusion = *p == '^';
        if (exclusion)
            ++p;
        char* item = p;
        bool escaped = false, wildcard = false;
        while (*p)
        {
            const char c = *p;
            if (ends.has(c))
            {
                *p++ = '\0';
                break;
            }
            if (!special.has(c))
            {
                upper(*p++);
                continue;
            }
            ++p;
            if (c == '\\')
            {
                // The next character is taken literally: a separator there stays in the item.
                escaped = true;
                if (*p)
                    upper(*p++);
            }
            else if (c == '*' || c == '?')
                wildcard = true;
            else if (c == '[')
            {
                wildcard = true;
                for (; *p && *p != ']'; ++p)
                    upper(*p);
                if (*p)
                    ++p;
            }
        }
        if (!*item)
            continue;
        if (escaped && !wildcard)
            utUnescape(item);
        myTokens.setEntry(myTokens.entries(), item);
        const int index = myTokens.entries() - 1;
        if (wildcard)
        {
            closeRun();
            myTerms.append(new ut_CompiledMMPatternGenericTerm(myTokens, exclusion, index));
            continue;
        }
        if (runFirst >= 0 && runExclusion != exclusion)
            closeRun();
        if (runFirst < 0)
        {
            runFirst = index;
            runExclusion = exclusion;
        }
        runLast = index;
    }
    closeRun();
}

// --- Matching -----------------------------------------------------------------------------------

bool UT_MultiMatchPattern::match(const char* text, const UT_MultiMatchPatternPtr& pattern,
                                 bool* excluded, int* offset, UT_PatternCaptures* captures)
{
    if (excluded)
        *excluded = false;
    if (offset)
        *offset = -1;
    if (!pattern || !text)
        return false;
    return pattern->match(text, excluded, offset, captures);
}

bool UT_MultiMatchPattern::match(const char* text, bool* excluded, int* offset,
                                 UT_PatternCaptures* captures) const
{
    // Without case the tokens were upper-cased when compiled: match an upper-cased copy, and
    // take the captures from the text as given.
    const char* subject = text;
    const char* captureSource = nullptr;
    const int64_t length = myCaseSensitive ? 0 : static_cast<int64_t>(std::strlen(text));
    UT_TempBuffer<char, 4096> upper(length + 1);
    if (!myCaseSensitive)
    {
        for (int64_t i = 0; i <= length; ++i)
            upper[i] = UTtoUpper(text[i]);
        subject = upper.data();
        captureSource = text;
    }

    // The captures of the term that decides so far and of the one being tried.
    UT_StringHolder decidingChars, tryingChars;
    UT_StringArray decidingStars, tryingStars;
    bool result = false, capturesDecided = false;
    for (const ut_CompiledMMPatternTerm* term : myTerms)
    {
        const bool exclusion = term->isExclusion();
        const bool tried = exclusion ? result || (excluded && !*excluded) : !result || offset;
        if (!tried)
            continue;
        std::unique_ptr<UT_PatternCaptures> trying;
        if (captures)
            trying = std::make_unique<UT_PatternCaptures>(tryingChars, tryingStars);
        int first = -1, last = -1;
        if (!term->match(subject, &first, &last, trying.get(), captureSource))
            continue;
        result = !exclusion;
        if (excluded)
            *excluded = exclusion;
        if (offset)
        {
            const char* token = static_cast<const char*>(myTokens(exclusion ? first : last));
            *offset = static_cast<int>(token - myText.buffer()) - (exclusion ? 1 : 0);
        }
        if (captures)
        {
            std::swap(decidingChars, tryingChars);
            std::swap(decidingStars, tryingStars);
            capturesDecided = true;
        }
    }
    if (captures && capturesDecided)
    {
        const char* chars = decidingChars.c_str();
        for (int64_t i = 0; i < decidingChars.length(); ++i)
            captures->addChar(chars[i]);
        for (const UT_StringHolder& star : decidingStars)
            captures->addStar(star.c_str(), star.length() + 1);
    }
    return result;
}

bool UT_MultiMatchPattern::matchCapture(const char* text, const UT_MultiMatchPatternPtr& pattern,
                                        int capacity, char* charBuffer, int* charCount,
                                        char** starTexts, int* starCount)
{
    UT_PatternCaptures captures(capacity, charBuffer, starTexts);
    const bool matched = match(text, pattern, nullptr, nullptr, &captures);
    if (charCount)
        *charCount = captures.charCount();
    if (starCount)
        *starCount = captures.starCount();
    return matched;
}

// --- Memory -------------------------------------------------------------------------------------

int64_t UT_MultiMatchPattern::getMemoryUsage(const UT_MultiMatchPatternPtr& pattern,
                                             bool inclusive)
{
    int64_t bytes = inclusive ? int64_t(sizeof(UT_MultiMatchPattern*)) : 0;
    if (!pattern)
        return bytes;
    const UT_MultiMatchPattern& p = *pattern;
    bytes += int64_t(sizeof(p));
    // The compiled text counts up to its first NUL: the rest holds only ended items.
    if (p.myOwnsText)
        bytes += p.myText.length() + 1;
    bytes += p.myTokens.memoryBytes(false);
    bytes += p.myTerms.capacity() * int64_t(sizeof(ut_CompiledMMPatternTerm*));
    for (const ut_CompiledMMPatternTerm* term : p.myTerms)
        bytes += term->getMemoryUsage(true);
    return bytes;
}
