/// UT_MultiMatchPattern: a pattern list compiled once, for one list tested against many texts.
///
/// The list is that of UTmatchPatternList (UT_PatternMatch.h): globs separated by
/// caller-chosen characters, '^' in front of an exclusion, the last item that matches decides.
/// Compiling turns each run of consecutive plain names of one polarity into one hash lookup
/// and gives every wildcard item its own matcher; a match gives the answers, the excluded flag
/// and the offsets of the plain list forms, except that
/// - a separator inside "[...]" or behind '\' is part of its item ("[a,b]" is one item, where
///   the plain forms also try "b]"), and
/// - an item that is only '^' is ignored (the plain forms read it as excluding "").
///
///     UT_MultiMatchPatternPtr filter;
///     UT_MultiMatchPattern::build(filter, "*.c, *.h, ^test_*, Makefile", true, ", ");
///     for (const char* name : names)
///         if (UT_MultiMatchPattern::match(name, filter, nullptr, nullptr, nullptr))
///             keep(name);
///
/// Compiling rewrites the text in place: separators that end items become NUL, escapes of
/// plain items are removed and, without case, letters are upper-cased. The copying form works
/// on its own copy; the borrowing form rewrites the caller's text, which must stay alive and
/// untouched while the pattern lives.
///
/// A compiled pattern never changes, so any number of threads may match with it at once.
#pragma once

#include "UT_Array.h"
#include "UT_MutableString.h"
#include "UT_PtrVector.h"

#include <cstdint>
#include <memory>

class UT_PatternCaptures;
class ut_CompiledMMPatternTerm;
class UT_MultiMatchPattern;

/// The owning pointer through which callers hold a compiled pattern.
using UT_MultiMatchPatternPtr = std::unique_ptr<UT_MultiMatchPattern>;

class UT_MultiMatchPattern
{
public:
    /// Compiles a copy of text (null reads as the empty list) with the special characters
    /// "\*?[" and separators, which end items (null or empty: the list is one item).
    UT_MultiMatchPattern(const char* text, bool caseSensitive, const char* separators);

    /// The tag of the borrowing constructor.
    struct BorrowText
    {
    };
    /// Compiles text itself, rewriting it in place.
    UT_MultiMatchPattern(BorrowText, char* text, bool caseSensitive, const char* separators);

    ~UT_MultiMatchPattern();
    UT_MultiMatchPattern(const UT_MultiMatchPattern&) = delete;
    UT_MultiMatchPattern& operator=(const UT_MultiMatchPattern&) = delete;

    /// Destroys what pattern held, then builds the new pattern into it.
    static void build(UT_MultiMatchPatternPtr& pattern, const char* text, bool caseSensitive,
                      const char* separators);
    static void buildBorrowed(UT_MultiMatchPatternPtr& pattern, char* text, bool caseSensitive,
                              const char* separators);

    /// Evaluates the compiled list for text, with the outputs of UTmatchPatternList (on entry
    /// *excluded = false and *offset = -1; the offset is counted in the list text). Only
    /// wildcard items capture. A null pattern or text gives false.
    static bool match(const char* text, const UT_MultiMatchPatternPtr& pattern, bool* excluded,
                      int* offset, UT_PatternCaptures* captures);

    /// match with its captures in caller arrays of capacity entries, filled from their first
    /// entry; both counts are always written. The star texts are malloc copies the caller frees.
    static bool matchCapture(const char* text, const UT_MultiMatchPatternPtr& pattern,
                             int capacity, char* charBuffer, int* charCount, char** starTexts,
                             int* starCount);

    /// Deletes the pattern and clears the pointer.
    static void destroy(UT_MultiMatchPatternPtr& pattern) { pattern.reset(); }

    /// The bytes the pattern uses: the object, its own text (up to its first NUL, plus one; a
    /// borrowed text counts nothing), the token vector's heap block, one pointer per slot of the
    /// term array's capacity and every term; the pointer's own 8 bytes when inclusive. A null
    /// pointer gives those 8 bytes alone (or 0).
    static int64_t getMemoryUsage(const UT_MultiMatchPatternPtr& pattern, bool inclusive);

    /// The rewritten list text.
    const char* text() const { return myText.c_str(); }
    /// The items kept, after their '^', in list order.
    const UT_PtrVector& tokens() const { return myTokens; }
    /// The compiled terms: one per run of plain names of one polarity, one per wildcard item.
    int64_t termCount() const { return myTerms.size(); }
    bool isCaseSensitive() const { return myCaseSensitive; }

private:
    void compile(const char* specialSet, const char* separators);
    bool match(const char* text, bool* excluded, int* offset, UT_PatternCaptures* captures) const;

    UT_MutableString myText;
    UT_PtrVector myTokens;
    UT_Array<ut_CompiledMMPatternTerm*> myTerms;
    bool myCaseSensitive;
    bool myOwnsText; ///< a copy of the caller's text, not the caller's text itself
};
