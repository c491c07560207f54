// Fuzzes the pattern matchers with patterns as users write them in settings: globs, pattern
// lists plain and compiled, wildcard replacement, and regular expressions with the globs
// converted to them.
//
// The input's first byte picks the case rule and the separators; the rest is the pattern, a
// NUL, and the text. Checked: a path-mode match is also a match without path mode and a match
// with case is also one without; the compiled list agrees with the plain list (result,
// excluded flag and offset) wherever the two read the list alike (no '[', no '\', no item that
// is only '^'); capture counts stay within their arrays; a regular expression either fails to
// compile with an error text or runs to an answer within its bounds, finds the same under the
// guard as off it, and where its bound lets a run off the guard, the guarded run of it stays
// within that bound. Where the bound does not clear the text, the expression runs over its
// first few characters only, and stops at the first run that reaches the guard's limits, so
// that one input costs at most one spent budget.
#include <UT/UT_MultiMatchPattern.h>
#include <UT/UT_MutableString.h>
#include <UT/UT_PatternMatch.h>
#include <UT/UT_RegularExpression.h>
#include <UT/UT_RegularExpressionBound.h>
#include <UT/UT_StringArray.h>
#include <UT/UT_TextBuffer.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale>
#include <string>

namespace
{
void check(bool ok)
{
    if (!ok)
        std::abort();
}

void checkGlob(const std::string& pattern, const std::string& text)
{
    const char* p = pattern.c_str();
    const char* t = text.c_str();
    const bool plain = UTglobMatch(t, p, true, false);
    const bool path = UTglobMatch(t, p, true, true);
    const bool plainNoCase = UTglobMatch(t, p, false, false);
    const bool pathNoCase = UTglobMatch(t, p, false, true);
    check(!path || plain);
    check(!pathNoCase || plainNoCase);
    check(!plain || plainNoCase);
    check(!path || pathNoCase);

    const UT_MutableString str(t);
    bool prune = false;
    str.matchPathPattern(p, true, &prune);
    str.contains(p, false);
    str.search(p, true, false);
}

/// Whether the two list forms read the list alike.
bool readAlike(const std::string& list, const char* separators)
{
    if (list.find_first_of("[\\") != std::string::npos)
        return false;
    // An item that is only '^': a '^' at the start or after a separator, followed by a
    // separator or the end.
    for (size_t i = 0; i < list.size(); ++i)
    {
        if (list[i] != '^')
            continue;
        const bool starts = i == 0 || std::strchr(separators, list[i - 1]);
        const bool ends = i + 1 == list.size() || std::strchr(separators, list[i + 1]);
        if (starts && ends)
            return false;
    }
    return true;
}

void checkList(const std::string& list, const std::string& text, bool caseSensitive,
               const char* separators)
{
    const UT_MutableString str(text.c_str());
    bool excluded = true, compiledExcluded = true;
    int offset = 7, compiledOffset = 7;
    const bool result = UTmatchPatternList(str, list.c_str(), caseSensitive, separators,
                                           &excluded, &offset, nullptr);
    check(offset >= -1 && offset < static_cast<int>(list.size()));
    check(!(result && excluded));

    UT_MultiMatchPatternPtr compiled;
    UT_MultiMatchPattern::build(compiled, list.c_str(), caseSensitive, separators);
    const bool compiledResult = UT_MultiMatchPattern::match(text.c_str(), compiled,
                                                            &compiledExcluded, &compiledOffset,
                                                            nullptr);
    if (readAlike(list, separators))
    {
        check(compiledResult == result);
        check(compiledExcluded == excluded);
        check(compiledOffset == offset);
    }
    check(compiledResult ==
          UT_MultiMatchPattern::match(text.c_str(), compiled, nullptr, nullptr, nullptr));

    char chars[3];
    char* stars[3] = {};
    int charCount = -1, starCount = -1;
    UTmatchPatternListCapture(str, list.c_str(), 3, chars, &charCount, stars, &starCount,
                              caseSensitive, separators);
    check(charCount >= 0 && charCount <= 3 && starCount >= 0 && starCount <= 3);
    for (int i = 0; i < starCount; ++i)
        std::free(stars[i]);
    UT_MultiMatchPattern::matchCapture(text.c_str(), compiled, 3, chars, &charCount, stars,
                                       &starCount);
    check(charCount >= 0 && charCount <= 3 && starCount >= 0 && starCount <= 3);
    for (int i = 0; i < starCount; ++i)
        std::free(stars[i]);

    UT_StringHolder charText("old");
    UT_StringArray starTexts;
    str.matchPatternListCapture(list.c_str(), charText, starTexts, caseSensitive, separators);

    UT_TextBuffer renamed;
    renamed.expandWildcardReplacement(list.c_str(), text.c_str(), list.c_str());
    renamed.expandWildcardReplacement("*(1)-?(0)-*", text.c_str(), list.c_str());
}

/// The longest text a regular expression runs over when its bound does not let every run of
/// it off the guard. A catastrophic pattern ("(a*)*b") spends the guard's whole step budget on
/// each run over a longer text, which takes seconds in this build; over a text this short most
/// such runs end on their own, and the patterns that still explode on it reach the guard's
/// limits all the same.
constexpr size_t theGuardedTextLength = 12;

/// Runs find as it runs and, where that was on plain pointers, again under the guard: the
/// guarded run takes no more steps than the bound that let the first one off the guard, and
/// finds the same unless the guard stopped it at the stack. Returns whether a run stopped at
/// the guard's limits.
template <typename Find>
bool checkBothWays(const UT_RegularExpressionBound& bound, UT_RegularExpressionBound::Work work,
                   int64_t length, Find&& find)
{
    const auto found = find();
    if (UT_RegularExpression::lastRunHitLimits())
        return true;
    if (UT_RegularExpression::lastRunSteps() != 0)
        return false;
    check(length <= bound.longestText(work));
    UT_RegularExpression::guardEveryRun(true);
    const auto guarded = find();
    UT_RegularExpression::guardEveryRun(false);
    check(double(UT_RegularExpression::lastRunSteps()) <= bound.steps(work, length));
    if (UT_RegularExpression::lastRunHitLimits())
        return true;
    check(found == guarded);
    return false;
}

void checkRegex(const std::string& pattern, std::string text, bool caseSensitive)
{
    UT_RegularExpression re;
    if (!re.compile(pattern.c_str(), caseSensitive))
    {
        check(*re.errorText() != 0);
        return;
    }
    UT_RegularExpressionBound bound;
    bound.read(pattern.c_str(), caseSensitive, std::locale());
    int64_t cleared = std::numeric_limits<int64_t>::max();
    for (int work = 0; work < UT_RegularExpressionBound::theWorkCount; ++work)
        cleared = std::min(cleared, bound.longestText(UT_RegularExpressionBound::Work(work)));
    if (static_cast<int64_t>(text.size()) > cleared)
        text.resize(std::min(text.size(), theGuardedTextLength));
    // Once one run has spent the guard's budget, the others over the same text would spend it
    // again and check nothing new.
    const auto length = static_cast<int64_t>(text.size());
    if (checkBothWays(bound, UT_RegularExpressionBound::theMatch, length,
                      [&] { return re.match(text.c_str()); }))
        return;
    if (checkBothWays(bound, UT_RegularExpressionBound::theSearch, length,
                  [&]
                  {
                      UT_Array<UT_RegularExpression::Offsets> offsets;
                      re.search(text.c_str(), offsets);
                      std::string flat;
                      for (const auto& [begin, end] : offsets)
                          flat += std::to_string(begin) + "," + std::to_string(end) + ";";
                      return flat;
                  }))
        return;
    if (checkBothWays(bound, UT_RegularExpressionBound::theSearchAll, length,
                  [&]
                  {
                      UT_StringArray all;
                      re.searchAll(text.c_str(), all);
                      std::string flat;
                      for (const UT_StringHolder& piece : all)
                          flat += std::string(piece.c_str(), piece.length()) + '\0';
                      return flat;
                  }))
        return;
    re.match(text.c_str());
    UT_Array<UT_RegularExpression::Offsets> offsets;
    if (re.search(text.c_str(), offsets))
        for (const auto& [begin, end] : offsets)
            check(begin <= end && end <= static_cast<int64_t>(text.size()));
    UT_StringArray all;
    re.searchAll(text.c_str(), all);
    UT_StringArray pieces;
    re.split(text.c_str(), pieces, 0);
    UT_TextBuffer out;
    try
    {
        re.replace(out, text.c_str(), "<$&$1>", 0, true);
    }
    catch (const std::exception&)
    {
        // A format naming a group the expression lacks, or the guard's limit.
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const char* const theSeparators[] = {", ", ",", " ", ""};
    const uint8_t control = data[0];
    const bool caseSensitive = (control & 1) == 0;
    const char* separators = theSeparators[(control >> 1) & 3];

    const char* rest = reinterpret_cast<const char*>(data + 1);
    const std::string input(rest, size - 1);
    const size_t split = input.find('\0');
    const std::string pattern = input.substr(0, split);
    std::string text = split == std::string::npos ? std::string() : input.substr(split + 1);
    text.resize(std::strlen(text.c_str()));

    checkGlob(pattern, text);
    checkList(pattern, text, caseSensitive, separators);
    if (control & 8)
    {
        checkRegex(pattern, text, caseSensitive);
    }
    else
    {
        UT_RegularExpression glob;
        if (glob.compileGlob(pattern.c_str(), caseSensitive, (control & 16) != 0))
            glob.match(text.c_str());
    }
    return 0;
}
