/// UT_RegularExpression: one compiled regular expression (ECMAScript syntax) and the text of
/// the last compilation error, with whole-text matching, searching with positions, collecting
/// every match, splitting and replacing over the library's own text types.
///
///     UT_RegularExpression words;
///     if (words.compile("^(cd|pwd)(?=\\s|$)", true))
///         words.search("cd /tmp");                      // true
///
///     UT_RegularExpression digits;
///     digits.compile("[0-9]+", true);
///     UT_TextBuffer out;
///     digits.replace(out, "a1b22", "<$&>", true, false);  // "a<1>b<22>"
///
///     UT_RegularExpression sources;
///     sources.compileGlob("src/**/*.c", true, false);   // ^([^/]*/)*src/.*/[^/]*\.c$
///
/// An object without a compiled expression finds nothing. "^" and "$" also match at line
/// breaks inside the text. Group texts are new shared strings; a group that did not take part
/// in a match, or matched nothing, gives the null holder.
///
/// Patterns and texts may come from users, and the engine backtracks on the call stack, so
/// every compilation and match keeps to stated bounds. Compiling works out the pattern's worst
/// case (UT_RegularExpressionBound.h): a run whose worst case stays within the step budget
/// below for its text, and whose deepest call path fits the stack beside the reserve below,
/// runs on plain pointers at the engine's own speed. Every other run (of a pattern that can
/// backtrack exponentially, such as "(a+)+b", or has forms the bound does not read, over a text
/// too long for the bound, on a stack too short) goes through an iterator that counts its steps
/// and checks the stack, and stops at the bounds:
/// - a pattern is at most theMaxPatternLength bytes;
/// - a number behind '{' or ',' (a repeat count) is at most 2147483647;
/// - a match takes at most theBaseSteps + theStepsPerChar steps per character of the text (or
///   range) it works on, where a step moves the engine by one character; catastrophic
///   backtracking such as "(a*)*b" stops there;
/// - compilation and matching leave a reserve of the thread's stack untouched: 128 KiB plus
///   256 bytes per pattern byte (four times as much in unoptimised and sanitizer builds), and
///   under the thread sanitizer, whose own call stack is shorter, a run takes at most 4 MiB. A
///   repeated group recurses once per repetition (a few hundred bytes each), so on an 8 MiB
///   stack "(a|b)*" takes some 20 000 characters before it stops.
/// Compilation beyond a bound fails with an error text. A match, search, split or collection
/// beyond a bound gives false (with what was collected so far) and sets lastRunHitLimits();
/// replace throws LimitError instead.
///
/// Compiling changes the object; everything else only reads it, so one compiled expression
/// can serve several threads once the compilation is done.
#pragma once

#include "UT_Array.h"
#include "UT_MutableString.h"
#include "UT_TextSpan.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <utility>

class UT_StringArray;
class UT_TextBuffer;

class UT_RegularExpression
{
public:
    /// The longest pattern compile takes.
    static constexpr int64_t theMaxPatternLength = 4096;
    /// The steps every match may take, and the further steps per character of its text.
    static constexpr int64_t theBaseSteps = int64_t(1) << 22;
    static constexpr int64_t theStepsPerChar = 128;

    /// What replace throws when a match runs past the guard's bounds.
    class LimitError : public std::runtime_error
    {
    public:
        using std::runtime_error::runtime_error;
    };

    /// Offsets (begin, end) of a group from a text's first character.
    using Offsets = std::pair<int64_t, int64_t>;

    UT_RegularExpression();
    ~UT_RegularExpression();
    UT_RegularExpression(const UT_RegularExpression&) = delete;
    UT_RegularExpression& operator=(const UT_RegularExpression&) = delete;

    // --- Compiling -----------------------------------------------------------------------------

    /// Compiles pattern, case-insensitively unless caseSensitive, with the character rules of
    /// the process's global locale at that moment. Empties the error text first; a failure
    /// stores the engine's message (or the guard's) there and keeps any earlier expression.
    /// Returns whether an expression is held afterwards, so an earlier one still gives true. A
    /// null pattern compiles nothing.
    bool compile(const char* pattern, bool caseSensitive);

    /// Compiles the expression convertGlob makes of glob. A null or empty glob gives false and
    /// leaves the object as it was.
    bool compileGlob(const char* glob, bool caseSensitive, bool shellDialect);

    /// An expression is held.
    bool isValid() const;

    /// The message of the last failed compilation, "" when the last one succeeded.
    const char* errorText() const { return myErrorText.c_str(); }

    // --- Matching the whole text ----------------------------------------------------------------

    /// Whether the whole span matches; an empty span gives false without trying.
    bool match(const UT_TextSpan& span) const;
    /// The same; on success appends the span of every group 1 .. n (not the whole match).
    bool match(const UT_TextSpan& span, UT_Array<UT_TextSpan>& groups) const;
    /// Whether the whole text matches (the empty text is tried); false for null.
    bool match(const char* text) const;
    /// The same; on success appends the text of every group 1 .. n.
    bool match(const char* text, UT_StringArray& groups) const;

    // --- Searching -----------------------------------------------------------------------------
    //
    // A search looks for the leftmost match inside [text + start, stop), where stop is the end
    // of the text for a negative end and text + end otherwise (never past the text's end); the
    // range's first character counts as the start of the input for anchors. Offsets count from
    // text. A null text finds nothing.

    bool search(const char* text, int64_t start = 0, int64_t end = -1) const;

    /// Clears offsets; on success appends those of the whole match and of every group after
    /// it. True when offsets is not empty.
    bool search(const char* text, UT_Array<Offsets>& offsets, int64_t start = 0,
                int64_t end = -1) const;

    /// On success appends the text of the whole match and of every group after it (groups is
    /// not cleared first).
    bool search(const char* text, UT_StringArray& groups, int64_t start = 0,
                int64_t end = -1) const;

    /// Clears matches, then appends the texts of the whole match and of every group of each
    /// match from left to right, inside [text + start, stop), as replace finds them: matches do
    /// not overlap, an empty match is followed by a non-empty one at the same place when there
    /// is one (else the search goes on one character later), no empty match is taken at the
    /// range's end (an empty range gives nothing), and only the first search treats its start as
    /// the start of the input, so "^a" finds one match in "aaa". True when anything was
    /// collected.
    ///
    ///     "a*" over "baa" -> "" (at 0), "aa"
    bool searchAll(const char* text, UT_StringArray& matches, int64_t start = 0,
                   int64_t end = -1) const;

    // --- Splitting and replacing ---------------------------------------------------------------

    /// Clears pieces and appends the pieces between matches: for each match the text between
    /// the previous one (or the start) and it, even when empty, and after the last match the
    /// rest only when it is not empty; at most maxCount pieces when maxCount is not 0. A text
    /// without a match is its own only piece; an empty span gives false without trying. True
    /// when pieces is not empty.
    ///
    ///     "a,b,,c" by "," -> "a", "b", "", "c"      "a,b," -> "a", "b"
    bool split(const UT_TextSpan& span, UT_Array<UT_TextSpan>& pieces, int maxCount = 0) const;
    bool split(const char* text, UT_StringArray& pieces, int maxCount = 0) const;

    /// Appends to out the text with its matches, from left to right, replaced by format
    /// expanded for each (ECMAScript rules: "$&" the match, "$1" a group, "$$" a '$'); at most
    /// maxCount matches when maxCount is not 0. Returns whether anything was replaced. Without
    /// a match (or an expression, or with a null text) out is left alone, unless copyOnNoMatch
    /// is set: then out is emptied (unless locked) and the text appended. An exception of the
    /// engine passes to the caller: a format naming a group the expression lacks, or
    /// LimitError.
    bool replace(UT_TextBuffer& out, const char* text, const char* format, int maxCount,
                 bool copyOnNoMatch) const;
    bool replace(UT_TextBuffer& out, const char* text, const char* format, bool replaceAll,
                 bool copyOnNoMatch) const;

    // --- Globs ---------------------------------------------------------------------------------

    /// Appends the expression for a file-path glob and returns true; false for a null or empty
    /// glob. A rooted glob (shellDialect: one starting with '/'; otherwise an absolute path)
    /// starts with "^", any other with "^([^/]*/)*" so that it matches below any folder; the
    /// expression ends with "$". "**" is ".*", '*' is "[^/]*" (".*" with shellDialect), '?' is
    /// '.', "[!" and "[^" negate, '\' passes the next character on, "{a,b}" is "(a|b)", and
    /// "$+.^" are escaped. With shellDialect '%' is "[^/]*" and parentheses group; without it
    /// they are literal.
    ///
    ///     "*.txt" -> ^([^/]*/)*[^/]*\.txt$      "/a/**/b?" -> ^/a/.*/b.$
    static bool convertGlob(UT_TextBuffer& out, const char* glob, bool shellDialect);

    /// Whether the last match, search, split or collection of the calling thread stopped at
    /// the guard's bounds rather than ending.
    static bool lastRunHitLimits();

    /// The steps the last match, search, split, collection or replacement of the calling
    /// thread took under the guard; 0 when it ran on plain pointers.
    static int64_t lastRunSteps();

    /// While set, every run of the calling thread goes under the guard, bounded or not: for
    /// tests that hold what a run takes against its bound.
    static void guardEveryRun(bool always);

private:
    struct Compiled;
    std::unique_ptr<Compiled> myCompiled;
    UT_MutableString myErrorText;
};
