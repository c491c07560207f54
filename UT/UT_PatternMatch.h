/// UT_PatternMatch: shell-style wildcard matching for the whole library.
///
/// Three layers:
/// - UTglobMatch: one text against one glob, with a case option and a path mode in which the
///   wildcards stop at '/'. The mutable string's globMatch, contains, search, matchPathPattern
///   and matchPatternVector are built on it (declared in UT_MutableString.h, defined here).
/// - Pattern lists: one text holding several globs separated by caller-chosen characters
///   (", " in the library's own uses); an item that begins with '^' excludes. A list is read
///   left to right and the last item that was tried and matched decides. The list forms can
///   report that item and capture what its wildcards matched.
/// - UT_MultiMatchPattern (its own file): the same list compiled once for many texts.
///
///     UTglobMatch("src/main.c", "*.c", true, false);          // true
///     UTglobMatch("src/main.c", "*.c", true, true);           // false: '*' stops at '/'
///     UTglobMatch("src/main.c", "**.c", true, true);          // true
///
///     bool excluded;
///     int offset;
///     UTmatchPatternList("test.c", "*.c, ^test*", true, ", ", &excluded, &offset, nullptr);
///     // false, excluded, offset 5 (the '^')
///
/// Glob syntax: '?' is one character (never the end, in path mode never '/'); '*' any run,
/// consecutive stars act as one, and in path mode a single star never crosses '/' while two
/// or more do; "[...]" one of the characters listed up to the next ']' (no ranges, no negation,
/// no escapes, "[]" and a set without ']' never match); '\' takes the next character literally,
/// and one that ends the pattern matches a single backslash that ends the text. In
/// case-insensitive mode characters compare after toupper in the C locale.
///
/// Cost: a match takes time proportional to the pattern length times the text length at
/// worst, whatever the pattern (no backtracking blow-up over many stars); stars jump to the
/// next occurrence of the literal that follows them. Path mode keeps one bit per star and text
/// position when it has to backtrack over single stars.
#pragma once

#include <cstdint>

class UT_MutableString;
class UT_StringArray;
class UT_StringHolder;

/// Where the capturing matchers put what the wildcards of the deciding item matched: one byte
/// per '?' and one text per '*', in pattern order. Either into caller arrays of a fixed
/// capacity (full arrays silently stop taking entries) or into a string and a string array.
class UT_PatternCaptures
{
public:
    /// Caller arrays of capacity entries each: the counts start at 0, so the arrays fill from
    /// their first entry. The star texts are malloc copies that the caller frees.
    UT_PatternCaptures(int32_t capacity, char* charBuffer, char** starTexts) noexcept;

    /// Appends the '?' bytes to charText and the '*' texts to starArray, after emptying both
    /// (the holder released to null, the array cleared with its storage kept).
    UT_PatternCaptures(UT_StringHolder& charText, UT_StringArray& starArray);

    /// One '?' byte: appended to the string, or stored and counted while the buffer has room.
    void addChar(char c);

    /// One '*' text: the span at start of lengthPlusOne - 1 characters; a negative value means
    /// the whole rest of the text, 0 or 1 the empty text. Appended to the array (the empty text
    /// as a null holder), or stored as a malloc copy and counted while the array has room.
    void addStar(const char* start, int64_t lengthPlusOne);

    /// Entries written so far.
    int32_t charCount() const noexcept { return myCharCount; }
    int32_t starCount() const noexcept { return myStarCount; }

private:
    int32_t myCapacity;
    char* myCharBuffer;
    int32_t myCharCount;
    char** myStarTexts;
    int32_t myStarCount;
    UT_StringHolder* myCharText;
    UT_StringArray* myStarArray;
};

// --- Single patterns ----------------------------------------------------------------------------

/// Whether the whole text matches the glob. A null text or pattern gives false (a null text
/// never matches, not even "*"); the empty text matches "*" and "".
bool UTglobMatch(const char* text, const char* pattern, bool caseSensitive, bool pathMode);

/// The text holds a blank, ',', '?', '*' or '['. False for null.
bool UThasPatternChars(const char* text);

/// The text holds '?' or '*'. False for null.
bool UThasWildcards(const char* text);

// --- Pattern lists ------------------------------------------------------------------------------
//
// Items are separated by one or more characters of separators (a null or empty separator text
// makes the whole list one item); an item whose first character is '^' excludes and the rest of
// it is its glob. Evaluation, from result = false, item by item:
// - a plain item is tried while the result is false, or always when the offset is asked for;
//   a match makes the result true, clears *excluded and sets *offset to the item's first byte;
// - a '^' item is tried while the result is true, or while *excluded is asked for and still
//   false; a match makes the result false, sets *excluded and sets *offset to its '^'.
// The last item that was tried and matched decides. The next item starts behind the next
// separator character, wherever it stands ("[a,b]" with ',' also gives the item "b]"), while
// the item itself is matched with its sets and escapes ("\," is a literal ','). Captures are
// those of the deciding item alone: attempts and items that did not decide leave none.

/// Evaluates the list for text (a null text reads as ""). excluded, offset and captures may be
/// null; on entry *excluded = false and *offset = -1. A null list gives false.
bool UTmatchPatternList(const UT_MutableString& text, const char* patterns, bool caseSensitive,
                        const char* separators, bool* excluded, int* offset,
                        UT_PatternCaptures* captures);

/// The list with one separator character (0: the whole list is one item), no outputs.
bool UTmatchPatternListSimple(const UT_MutableString& text, const char* patterns,
                              bool caseSensitive, char separator);

/// The list with its captures in caller arrays of capacity entries, filled from their first
/// entry; both counts are always written. The star texts are malloc copies the caller frees.
///
///     char chars[4];
///     char* stars[2];
///     int nc, ns;
///     UTmatchPatternListCapture("a-b-c", "*-*-*", 2, chars, &nc, stars, &ns, true, nullptr);
///     // true, ns = 2: "a" and "b"; the third star's text is neither stored nor counted
bool UTmatchPatternListCapture(const UT_MutableString& text, const char* patterns,
                               int capacity, char* charBuffer, int* charCount, char** starTexts,
                               int* starCount, bool caseSensitive, const char* separators);

/// Matches one item: the glob at pattern, which ends at its NUL or at any character of
/// terminators standing outside a set and not escaped by '\'. Only the characters of
/// specialSet have their wildcard meaning (null: "\*?["); a null text reads as "". With
/// captures, a match adds what its wildcards matched; with captureSource as well, they are
/// read from captureSource at the offsets they have in text, which must be a copy of it of the
/// same length (an upper-cased one, say). Path mode is off.
bool UTmatchPatternItem(const char* text, const char* pattern, bool caseSensitive,
                        const char* specialSet, const char* terminators,
                        UT_PatternCaptures* captures, const char* captureSource = nullptr);
