/// The mutable string: the library's editable C string.
///
/// One pointer to a NUL-terminated character array and one byte of flags. It is the working
/// string of the path, option, error-text and command-word code. Copying and assigning borrow
/// by default: a plain copy points at the source's characters, and the string takes a private
/// copy (makes its text owned) only at the moment it is about to change them. The always-deep
/// flag turns the borrowing off for strings that must never alias anything.
///
///     UT_MutableString path("docs/../a.txt", true);  // an owned copy
///     UT_MutableString view = path;                  // borrows path's characters
///     path += ".bak";                                // path changes; view still borrows
///     path.replaceText("docs/../", "", 0);           // "a.txt.bak"
///
/// States: null (text null), owned (text not null, borrowed bit clear; a malloc block released
/// with free) or borrowed (text not null, borrowed bit set). Read operations treat null like "".
/// A borrowed text must outlive the string; the string never checks that.
///
/// Before an operation changes the characters it makes the text owned (a borrowed text becomes
/// a strdup copy), in one of two forms that each operation names: own-keep-null (a null text
/// stays null) or own-or-empty (a null text becomes an owned ""). Lengths and positions are
/// signed 32-bit unless said otherwise.
///
/// Deep assignment, behind deepAssign and the operations that say they deep-assign: a text of
/// between half and the whole current length that does not start inside the current owned
/// block is copied into that block; anything else gets a fresh strdup block. So a string set
/// again and again to texts of similar length keeps one block.
///
/// The larger groups of members are defined beside the free functions of their kind: search,
/// comparison and the larger edits in UT_TextSearch.cpp, numbers, sizes and durations in
/// UT_NumberText.cpp, quoting and escaping in UT_Quoting.cpp, the word splitters beyond
/// parseIntoArgs and splitInPlace in UT_WordSplit.cpp, the index range patterns in
/// UT_RangePattern.cpp, and the glob patterns in UT_PatternMatch.cpp.
#pragma once

#include "UT_FormatArg.h"

#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <string>

class UT_IStream;
class UT_OStreamRef;
class UT_PtrVector;
class UT_StringArray;
class UT_StringHolder;
class UT_TextBuffer;
class UT_TextSpan;
struct UT_CommandRedirections;

/// Sets value (given empty) to the value of the variable name; leaving it empty is allowed.
using UT_VariableCallback = void (*)(const char* name, UT_MutableString* value);
/// Sets output (given empty) to the output of the command.
using UT_CommandCallback = void (*)(const char* commandText, UT_MutableString* output);

class UT_MutableString
{
public:
    /// Flag bits.
    static constexpr uint8_t theBorrowedFlag = 0x1;   ///< the text belongs to someone else
    static constexpr uint8_t theAlwaysDeepFlag = 0x2; ///< assignments always copy

    // --- Construction and assignment -----------------------------------------------------------

    /// Clears the always-deep bit. length >= 0: an owned block of length + 1 bytes holding the
    /// first length characters with strncpy rules (copying stops at a NUL of the source and the
    /// rest is zero-filled); a null text or length 0 gives an owned "". length < 0: deep gives an
    /// owned copy (null stays null, owned); not deep borrows text (null included).
    UT_MutableString(const char* text = nullptr, bool deep = false, int32_t length = -1);

    /// Takes the source's always-deep bit. An always-deep source gives an owned copy (null
    /// stays null); any other source is borrowed, whatever its own state.
    UT_MutableString(const UT_MutableString& other);

    /// As the copy, except that an owned text moves over instead of being borrowed from a
    /// string about to go away; the source is left null.
    UT_MutableString(UT_MutableString&& other) noexcept;

    /// Sets the always-deep bit. A holder with text gives an owned copy; the null holder and
    /// the sentinel give the borrowed static "".
    explicit UT_MutableString(const UT_StringHolder& holder);

    /// Sets the always-deep bit; an owned copy of the span's characters and a NUL.
    explicit UT_MutableString(const UT_TextSpan& span);

    ~UT_MutableString() { freeOwned(); }

    /// Assigning a string to itself does nothing. An always-deep source makes this string
    /// always deep. An always-deep target copies the source's text (deep assignment); any other
    /// target borrows the source's text pointer, except that a source whose text is this
    /// string's own text leaves it unchanged.
    UT_MutableString& operator=(const UT_MutableString& other);

    /// As the copy assignment, except that a source's owned text moves over (the source is left
    /// null) instead of being borrowed.
    UT_MutableString& operator=(UT_MutableString&& other);

    /// The current text pointer itself: nothing. Always deep: deep assignment. Otherwise the
    /// string frees its owned text and borrows text (null gives a borrowed null).
    UT_MutableString& operator=(const char* text);

    /// Deep assignment of the std::string's characters (up to a NUL inside it).
    UT_MutableString& operator=(const std::string& text);

    /// An owned copy of a holder's text; the null holder and the sentinel make the string
    /// borrow the static "". The always-deep bit does not change.
    UT_MutableString& operator=(const UT_StringHolder& holder);

    /// An owned copy of the span's characters and a NUL.
    void assign(const UT_TextSpan& span);

    /// An owned copy; null counts as "". length < 0: deep assignment of the NUL-terminated
    /// text, stopping early when the owned text is that very pointer or has equal characters.
    /// length >= 0: a new block receives exactly length bytes (no NUL check) and a NUL. The
    /// source may be this string's own text.
    void assign(const char* text, int32_t length = -1);

    /// Deep assignment of a NUL-terminated text. Null frees the owned text and leaves an owned
    /// null.
    void deepAssign(const char* text);

    /// Takes a holder's characters as a malloc block (UT_StringHolder::releaseAsMallocString,
    /// which leaves the holder null) and owns them; a null holder gives an owned null.
    void adopt(UT_StringHolder& holder);

    /// Takes over a malloc block holding a NUL-terminated text (null gives an owned null). The
    /// old owned text is freed unless it is that block. This is how rewritten text is handed
    /// to the string without another copy.
    void adoptMallocText(char* block) noexcept;

    /// A copy of the text; empty for null.
    std::string toStdString() const { return myText ? std::string(myText) : std::string(); }

    // --- Access --------------------------------------------------------------------------------

    /// The text pointer as it is: null for the null string.
    const char* buffer() const noexcept { return myText; }
    /// The text, "" for the null string.
    const char* c_str() const noexcept { return myText ? myText : ""; }
    /// strlen of the text; 0 for null.
    int64_t length() const noexcept { return myText ? static_cast<int64_t>(std::strlen(myText)) : 0; }
    bool isEmpty() const noexcept { return !myText || !*myText; }
    bool isBorrowed() const noexcept { return myText && (myFlags & theBorrowedFlag); }
    bool isAlwaysDeep() const noexcept { return myFlags & theAlwaysDeepFlag; }

    // --- Appending and prepending --------------------------------------------------------------
    //
    // A source that lies inside this string's own characters is read where it lies before the
    // block moves, so appending (or prepending) a string's own text, or part of it, repeats it.

    /// Appends s (own-keep-null): nothing for a null s. A null or empty text instead
    /// deep-assigns s ("" for a null s), so a null string ends with an owned "".
    UT_MutableString& operator+=(const char* s);
    /// Appends the holder's characters as above; a null holder appends nothing.
    UT_MutableString& operator+=(const UT_StringHolder& holder);

    /// Appends one character (own-or-empty).
    void append(char c);
    /// Appends count bytes of s (count < 0: strlen); nothing for a null s or a count of 0. A
    /// null text becomes assign(s, count).
    void append(const char* s, int64_t count);

    /// Puts one character in front (own-or-empty).
    void prepend(char c);
    /// Puts s in front (own-or-empty); nothing for a null or empty s.
    void prepend(const char* s);

    // --- Editing -------------------------------------------------------------------------------

    /// Replaces count characters at pos by s (null counts as "") and returns the change of
    /// length, strlen(s) - count; 0 and nothing changes when pos < 0 or pos + count passes the
    /// end. The block grows only when the text gets longer.
    ///
    ///     "abcdefg": replaceRange(2, 3, "XY") -> "abXYfg", returns -1
    int32_t replaceRange(int32_t pos, int32_t count, const char* s);

    /// Replaces the first occurrence of from (every one with all) by to and returns how many
    /// were replaced; from = NUL, a null text or no occurrence changes nothing (a borrowed text
    /// stays borrowed).
    int32_t replaceChar(char from, char to, bool all);

    /// Replaces the occurrences of from by to, left to right and not overlapping, at most
    /// maxCount of them when maxCount > 0; returns how many. A null from or to, an empty from,
    /// a null text or no occurrence changes nothing.
    ///
    ///     "aaaaa": replaceText("aa", "b", 0) -> "bba", returns 2
    int32_t replaceText(const char* from, const char* to, int32_t maxCount);

    /// Gives dest an owned copy of count characters from start (count 0, or a count past the
    /// end, means up to the end) and returns count. dest is emptied first (it ends null),
    /// unless its text is this very text, when nothing happens and 0 is returned. A null text,
    /// a negative start or count, or a start at or past the length gives 0.
    int32_t substring(UT_MutableString& dest, int32_t start, int32_t count) const;

    /// Cuts the text to length characters (own-or-empty); a negative length does nothing, a
    /// length past the end counts as the length.
    void truncate(int64_t length);

    /// Remove the run of c, of decimal digits, or of white space (space, 9 to 13) at the end;
    /// nothing changes when there is none (own-or-empty otherwise).
    void stripTrailing(char c);
    void stripTrailingDigits();
    void stripTrailingWhitespace();

    /// Removes white space (space, 9 to 13) at both ends; returns whether anything was removed
    /// (true also for a text of white space only, which becomes ""). A null or empty text
    /// gives false. A borrowed text always ends owned.
    bool trimWhitespace();

    /// Removes white space at both ends and turns every inner run into one space (keepOneSpace)
    /// or removes it. Returns whether the text held white space; false for a null or empty
    /// text. A borrowed text ends owned either way.
    ///
    ///     " a  \tb ": keepOneSpace -> "a b", otherwise "ab"
    bool collapseWhitespace(bool keepOneSpace);

    /// Turns every backslash into '/'; nothing for a null text or one without a backslash.
    void backslashesToSlashes();

    /// Replaces every character that is not alphanumeric, '_' or in allowed (when not null) by
    /// '_', then puts '_' in front when the first character is a digit or (with allowed) in
    /// allowed; an empty text counts as starting with its NUL, which every allowed set holds.
    /// Returns the number of replacements, plus 1 for the '_' put in front. Null text: 0.
    ///
    ///     "3d-view" with "" -> "_3d_view", returns 2
    int32_t makeValidIdentifier(const char* allowed);

    // --- Tests and comparison ------------------------------------------------------------------

    /// Whether the text starts (ends) with the span's characters (a negative length, as from a
    /// null end, means strlen of its begin); false for a null or empty text, an empty span or
    /// one starting with a NUL, and a text shorter than the span.
    bool hasPrefix(const UT_TextSpan& prefix, bool caseSensitive) const;
    bool hasSuffix(const UT_TextSpan& suffix, bool caseSensitive) const;

    /// Three-way comparison with a holder's text (null and the sentinel read as ""): a null or
    /// empty text equals those; a null text sorts before anything else. caseSensitive compares
    /// unsigned bytes and answers -1, 0 or 1; otherwise the sign of a case-insensitive
    /// comparison.
    int32_t compare(const UT_StringHolder& holder, bool caseSensitive) const;

    /// Number syntax, as UT_TextSpan::looksLikeNumber over the text (allowSpace skips white
    /// space around it); a null or empty text fails.
    ///
    ///     (true, false, false): " -1.5e+3 " passes, "1 2" fails
    bool looksLikeNumber(bool allowSpace, bool allowNoDigits, bool allowUnderscore) const;

    /// The int32 value UTparseInteger reads from the start of the text in base 10; 0 for null.
    int32_t parseInt32() const;

    // --- Search and comparison -----------------------------------------------------------------
    //
    // A whole word is an occurrence that neither a letter, a digit nor '_' touches on either
    // side: every other character, the start and the end of the text separate words.

    /// The number of occurrences of c; 0 for a null text and for c = NUL.
    int32_t countChar(char c) const;

    /// The first character that is not white space (space, 9 to 13); null for a null text and
    /// for a text of white space only.
    const char* skipWhitespace() const;

    /// Whether the first (last) length characters of the text equal those of s (length < 0:
    /// strlen(s)), compared by strncmp or, not caseSensitive, ignoring ASCII case. false when
    /// the text or s is null or empty, or the text is shorter than length.
    bool startsWith(const char* s, bool caseSensitive = true, int64_t length = -1) const;
    bool endsWith(const char* s, bool caseSensitive = true, int64_t length = -1) const;

    /// The number of occurrences of sub, overlapping ones included (each search starts one
    /// character behind the start of the previous find): "aa" occurs 3 times in "aaaa". 0 for
    /// a null or empty sub and for a null text.
    int32_t countOccurrences(const char* sub, bool caseSensitive = true) const;

    /// The first occurrence of word that is a whole word; null when the text or word is null
    /// or empty, or when there is none.
    ///
    ///     "cat catalog cat." finds the first "cat"; in "xa_b" a_b is no whole word
    const char* findWord(const char* word) const;

    /// The number of trailing characters the text and other share: the whole length of the
    /// shorter one when it is a suffix of the other; 0 when either is null or empty.
    int32_t commonSuffixLength(const char* other) const;

    /// The edit distance to other: the fewest insertions, deletions and (with
    /// allowSubstitution) substitutions that turn one into the other; without substitutions a
    /// changed character costs a deletion and an insertion. Characters compare exactly or,
    /// not caseSensitive, after ASCII lower-casing. 0 when other is this very text; the length
    /// of the other side when one side is null or empty. Texts shorter than 64 characters
    /// need no heap.
    ///
    ///     "kitten" to "sitting": 3, without substitutions 5
    int32_t editDistance(const char* other, bool caseSensitive = true,
                         bool allowSubstitution = true) const;

    /// The number of UTF-8 code points, read as UTdecodeUTF8 reads them: a broken sequence ends
    /// the count (it is not counted), an overlong form, a surrogate or a value above U+10FFFF
    /// counts as one code point. 0 for a null text.
    int32_t utf8Length() const;

    // --- Glob patterns --------------------------------------------------------------------------
    //
    // Defined with UTglobMatch in UT_PatternMatch.cpp, whose header describes the glob syntax.

    /// UTglobMatch of the text against pattern, path mode off; false for a null text.
    bool globMatch(const char* pattern, bool caseSensitive = true) const;
    /// globMatch without case.
    bool globMatchNoCase(const char* pattern) const;

    /// Whether pattern, with a '*' put on either side, matches the text: the pattern matches
    /// somewhere inside it, with its own wildcards. False for a null pattern.
    bool contains(const char* pattern, bool caseSensitive = true) const;

    /// Whether word occurs in the text: with wholeWord, an occurrence that neither a letter, a
    /// digit nor '_' touches on either side (false for an empty text or word); else with useGlob,
    /// contains(word) case-sensitively; else as a plain substring. False for a null text or word.
    bool search(const char* word, bool wholeWord, bool useGlob) const;

    /// Matches the path in the text against a path pattern and, through prune (may be null),
    /// tells whether a walk may skip everything below this path. A null pattern matches only a
    /// null text.
    /// - Without '*', '[', '?' and '\': a pattern starting with '/' matches an equal text, and
    ///   prune is set for an empty text, a text longer than the pattern or one that is not its
    ///   prefix; any other pattern matches an equal text or one ending in "/" + pattern (never
    ///   the empty text).
    /// - With wildcards: UTglobMatch in path mode, else for a rooted pattern false, with prune
    ///   set (for a rooted text) when the pattern cut to the text's depth does not match it; a
    ///   pattern starting with "**" fails; any other relative pattern is matched as "**/" +
    ///   pattern, so that it matches the last components of a path.
    ///
    ///     "/proj/src/main.c" against "*.c" -> true
    ///     "/a/b" against "/a/*/c" -> false, prune false      "/x" -> false, prune true
    bool matchPathPattern(const char* pattern, bool caseSensitive, bool* prune) const;

    /// The last pattern of the vector that matches the text decides: true for a plain one,
    /// false for one beginning with '^' (whose glob is the rest). defaultResult when none
    /// matches or the text is null. Case-sensitive, path mode off.
    bool matchPatternVector(const UT_PtrVector& patterns, bool defaultResult) const;

    /// UTmatchPatternList of the text with its captures: the '?' bytes of the deciding item in
    /// charCaptures, its '*' texts in starCaptures. Both are emptied first, also for a null
    /// list.
    bool matchPatternListCapture(const char* patterns, UT_StringHolder& charCaptures,
                                 UT_StringArray& starCaptures, bool caseSensitive,
                                 const char* separators) const;

    // --- Larger edits --------------------------------------------------------------------------
    //
    // The replacements build their result once in a text buffer and copy it back once;
    // removeChars and abbreviate work in place.

    /// When the text starts with prefix (null reads as ""), replaces it by with (null reads as
    /// ""); an empty prefix puts with in front. false, with nothing changed, for a null text or
    /// a text without the prefix.
    bool replacePrefix(const char* prefix, const char* with);

    /// When the text ends with suffix (null reads as ""), replaces it by with (null reads as
    /// ""); an empty suffix appends with. false, with nothing changed, for a null text or a
    /// text without the suffix.
    bool replaceSuffix(const char* suffix, const char* with);

    /// Removes every character that occurs in set and returns how many went; 0 for a null or
    /// empty text or set. A borrowed text ends owned even when nothing was removed.
    int32_t removeChars(const char* set);

    /// Replaces the whole-word occurrences of from by to (an empty to removes them), only the
    /// first one unless all is set, and returns how many were replaced. Nothing changes, and 0
    /// is returned, for a null or empty text, a null to, a null or empty from, or a text in
    /// which from does not occur at all; once from occurs the text ends owned, whole word or
    /// not.
    ///
    ///     "cat catalog cat." with cat -> dog: "dog catalog dog.", returns 2
    int32_t replaceWord(const char* from, const char* to, bool all);

    /// replaceWord(from, to, true) with wholeWords, else replaceText(from, to, -1).
    int32_t replaceTextOrWords(const char* from, const char* to, bool wholeWords);

    /// replaceWord only inside the parts between pairs of the delimiter: from the first
    /// delimiter on, each delimiter toggles between inside and outside, and the delimiters
    /// stay. Without all, the first replacement ends the inside part and the rest stays as it
    /// is. Nothing changes, and 0 is returned, for a null or empty text, a null to, a null or
    /// empty from, or a text without the delimiter.
    ///
    ///     a "a b" a  with delimiter '"', a -> x:  a "x b" a
    int32_t replaceWordInQuotes(const char* from, const char* to, char delimiter, bool all);

    /// Shortens the text to exactly n characters by putting "..." in the middle: (n - 3) / 2
    /// characters of the head, "...", the rest of the n from the tail. n of 3, 2 and 1 give
    /// "...", ".." and ".", n <= 0 the empty text (these borrow static texts unless the string
    /// is always deep). false, with nothing changed, when n is not below the length.
    ///
    ///     "abcdefghij": 7 -> "ab...ij", 8 -> "ab...hij"
    bool abbreviate(int32_t n);

    /// Breaks the lines of the text so that each holds at most width characters (a tab counts
    /// as one): a line breaks behind its last hyphen or at its last run of blanks (spaces and
    /// tabs; the run goes), a word longer than width is cut after width characters, and
    /// existing newlines stay. Blanks that end a line or the text never force a break. Returns
    /// whether a break was put in; false, with nothing changed, for width < 1 or a null text.
    ///
    ///     "the quick brown fox jumps" at 10 -> "the quick\nbrown fox\njumps"
    bool wordWrap(int32_t width);

    // --- Numbers -------------------------------------------------------------------------------

    /// Deep-assigns the decimal form of v (the most negative value prints in full).
    void setFromInt(int64_t v);

    /// Deep-assigns v in decimal with ',' between groups of three digits: -1,234,567.
    void setFromIntGrouped(int64_t v);

    /// Deep-assigns the decimal form of v.
    void setFromUInt(uint64_t v);

    /// The value UTparseFloat reads from the start of the text (0 when it reads none); 0 for a
    /// null text.
    double toDouble() const;

    /// Whether the text is any run of '+' and '-' followed by decimal digits, with white space
    /// around it when allowSpace is set. No digit is needed: "+" passes, and with allowSpace so
    /// does a text of white space only. false for a null or empty text.
    bool isInteger(bool allowSpace) const;

    /// The first character of the run of decimal digits that ends the text; the terminating
    /// NUL when the text ends in no digit; null for a null or empty text.
    const char* trailingDigits() const;

    /// Deep-assigns out the text without its trailing digits (the empty text for a null text
    /// or one of digits only) and returns out's text. out may be this string.
    const char* copyWithoutTrailingDigits(UT_MutableString& out) const;

    /// Adds one to the number that ends the text, counting in the digits themselves, so a run
    /// of any length carries over correctly. A result with more digits than the run replaces
    /// it (name9 -> name10, name99 -> name100); one with fewer (leading zeros absorbed the
    /// carry) replaces it too unless keepWidth is set, which keeps the run's width with its
    /// leading zeros (name009 -> name010, without keepWidth name10). A text without a trailing
    /// digit, the empty one included, gets "2" appended.
    void incrementTrailingNumber(bool keepWidth);

    /// Splits the text at the last number of its file name (the part behind the last '/'):
    /// the search starts at the file name's last '.' (unless that is its first character) so
    /// that an extension's digits are not taken, walks back to the nearest digit and then over
    /// digits, and over '-' and '.' when allowMinus and allowPoint are set. prefix, number and
    /// suffix get owned copies of the three parts; they may be this string. Without a number
    /// prefix gets the whole text, number and suffix the empty text, and false is returned. A
    /// null text returns false and leaves the outputs alone.
    ///
    ///     "/shots/frame0042.exr" -> "/shots/frame", "0042", ".exr"
    bool splitAtLastNumber(UT_MutableString& prefix, UT_MutableString& number,
                           UT_MutableString& suffix, bool allowMinus, bool allowPoint) const;

    /// Sets a byte count with a binary unit as "%.*f %s": bytes, KB, MB, GB, TB, PB or EB in
    /// steps of 1024, with precision decimals (clamped to 0 .. 5; none for bytes). A count of 1
    /// is "1 byte"; a negative count is '-' and the text of its magnitude.
    ///
    ///     0 -> "0 bytes"    1536, 1 -> "1.5 KB"    1048576, 2 -> "1.00 MB"    -2048, 0 -> "-2 KB"
    void setFromSize(int64_t bytes, int32_t precision);

    /// Sets a duration given in milliseconds as days, hours, minutes and seconds with three
    /// decimals, leaving out the leading units that are zero and padding the others to two
    /// digits. Less than a millisecond (not exactly 0), negative or NaN: "< 0.001s".
    ///
    ///     500 -> "0.500s"    65000 -> "1m 05.000s"    90061001 -> "1d 01h 01m 01.001s"
    void setFromDuration(double milliseconds);

    /// Sets "%.3fms" of the value when it is at least 0.001 or exactly 0, else "< 0.001ms".
    void setFromMilliseconds(double milliseconds);

    // --- Formatting and streams ----------------------------------------------------------------

    /// Replaces the text by the printf-formatted text (always owned) and returns its length;
    /// on a formatting error the text is null and -1 is returned.
    int32_t printf(const char* format, ...) __attribute__((format(printf, 2, 3)));

    /// Writes the string. The text form is the text as it is, or between double quotes when it
    /// holds a space, tab, line feed, vertical tab or form feed (not a carriage return); a
    /// backslash goes before every double quote and backslash; a null or empty text writes "".
    /// The binary form is the compact-length string of UTwriteLengthCString from 16 bits on (a
    /// null text has length 0). Returns the stream check of UTcheckSaveStream(os, "String
    /// Save", null): false when the stream failed.
    ///
    ///     a b -> "a b"      a"b -> a\"b      (empty) -> ""      binary "ab" -> 00 02 'a' 'b'
    bool writeTo(std::ostream& os, bool binary = false) const;
    bool writeTo(UT_OStreamRef os, bool binary = false) const;

    /// Reads the string from is, freeing the owned text first: in a binary stream a
    /// compact-length string from 16 bits on (UT_IStream::readCString), in a text stream one
    /// token (UT_IStream::readToken), kept as an owned copy. False, with a null text, when
    /// nothing could be read.
    bool readFrom(UT_IStream& is);

    // --- Quoting and escaping ------------------------------------------------------------------
    //
    // White space for quoting is the blank, tab, newline, vertical tab and form feed; a carriage
    // return does not call for quotes.

    /// Whether the text holds white space for quoting; false for a null text.
    bool hasWhitespace() const;

    /// Whether the text has at least 2 characters, starts and ends with q and the character
    /// before the last is not a backslash.
    bool isQuotedWith(char q) const;

    /// Puts the text in double quotes when it holds white space for quoting, with a backslash
    /// before every double quote and backslash inside, as writeTo writes it. A text that starts
    /// and ends with a double quote is left alone. A null or empty text becomes "" (two double
    /// quotes) with quoteEmpty and stays as it is without.
    void quoteIfNeeded(bool quoteEmpty);

    /// The text between two quote characters, with a backslash before every quote character
    /// and backslash inside; with escapeNonPrintable every byte outside 0x20 .. 0x7E is escaped
    /// too: \n, \r and \t, the others as \x and two lower-case hex digits. The result owns its
    /// text and is always deep. A null or empty text gives the two quote characters.
    ///
    ///     a<tab>b with '"', true -> "a\tb"
    UT_MutableString quoted(char quote, bool escapeNonPrintable) const;

    /// quoted, but with the other of the single and the double quote when the text holds the
    /// one asked for and not the other, so that nothing needs escaping: it's -> "it's".
    UT_MutableString quotedAuto(char quote, bool escapeNonPrintable) const;

    /// Escapes, in place and without adding quotes, the bytes outside 0x20 .. 0x7E, the
    /// backslash and the given quote character: \t, \n and \r, \" \' and \\ for those
    /// characters, \x and two lower-case hex digits for the others. A null text and a text with
    /// nothing to escape stay as they are (a borrowed text stays borrowed).
    void escapeNonPrintable(char quote);

    /// Decodes backslash escapes in place: \n, \r, \t, \x with two hex digits (a byte);
    /// with extended also \u with 4 and \U with 8 hex digits and \ with up to 12 decimal
    /// digits (a code point, written in UTF-8). A backslash before any other character gives
    /// that character (\\ gives one backslash), and a backslash that ends the text stays. An
    /// escape without all its digits, and a code point that is a surrogate or above U+10FFFF,
    /// give nothing: the escape and the digits read are dropped. A null text, or one without a
    /// backslash, stays as it is.
    ///
    ///     \u00e9 -> the bytes C3 A9 (extended)    \65 -> "A" (extended), "65" (not)
    void expandEscapes(bool extended);

    // --- Words ---------------------------------------------------------------------------------
    //
    // The splitters write into the text: each word is ended by a NUL written into it and the
    // words point into it, valid while the string keeps that text. A borrowed text is first
    // made owned, so the characters split are always the string's own.

    /// Splits the text into words at white space (space, 9 to 13) and stores pointers to
    /// them in words, which is emptied first; the first skip words are split but not stored.
    /// Returns the number of entries in words. In a word:
    /// - a character of quoteChars opens a quoted part that runs to the next occurrence of the
    ///   same character (or the end), in which white space stays, "\\" gives '\', a backslash
    ///   before that quote gives the quote and any other backslash stays; with keepQuotes the
    ///   quote characters stay too;
    /// - outside quotes a backslash stays unless it escapes the next character: "\\" gives
    ///   one backslash and a backslash before a quote character gives the quote alone.
    ///
    ///     a "b c" 'd\'e' f\\g  with quotes "\"'"  ->  a | b c | d'e | f\g
    int32_t parseIntoArgs(UT_PtrVector& words, int32_t skip, const char* quoteChars,
                          bool keepQuotes);

    /// The same (skip 0), storing the first min(n, capacity - 1) word pointers in array and a
    /// null pointer behind them; returns how many were stored. capacity must be at least 1.
    int32_t parseIntoArgs(char** array, int32_t capacity, const char* quoteChars,
                          bool keepQuotes);

    /// Splits the text at any character of separators: runs of separators count as one and
    /// separators at either end make no empty word. The first word goes to entry 0 of words
    /// and each further one is appended, so words must be empty on entry. A null or empty text,
    /// or one of separators only, returns 0 and leaves words as they are. Returns the number of
    /// entries in words.
    ///
    ///     ",a,,b," at "," -> a | b
    int32_t splitInPlace(UT_PtrVector& words, const char* separators);

    /// Splits the text into words at white space (UTtokenizeInPlace) into words, which is
    /// emptied first, and returns how many; a null or empty text returns 0 and leaves words as
    /// they are.
    int32_t tokenize(UT_PtrVector& words, bool keepBackslash);

    /// The same into array: the first min(n, capacity - 1) words and a null pointer behind
    /// them; returns how many were stored. capacity must be at least 1.
    int32_t tokenize(char** array, int32_t capacity, bool keepBackslash);

    /// Splits as parseIntoArgs does (same arguments) and appends a copy of every word to out,
    /// which keeps what it held: an empty word as a null holder. Returns out's size.
    int32_t parseIntoStrings(UT_StringArray& out, int32_t skip, const char* quoteChars,
                             bool keepQuotes);

    /// Splits as parseIntoArgs does with the double quote and the apostrophe as quotes (the
    /// quotes go) into words, and gives expanded every word with its bracket groups expanded
    /// (UTexpandBrackets), in order; a word without a group, or one whose expansion passes the
    /// expansion limit, goes to expanded as it is (an empty word as a null holder). Both arrays
    /// are emptied first. Returns expanded's size.
    ///
    ///     "a f[1-2]" -> words a | f[1-2], expanded a | f1 | f2
    int32_t parseAndExpand(UT_StringArray& words, UT_StringArray& expanded);

    /// The same into out: at most capacity words are split off and expanded, and at most
    /// capacity entries are stored, each a malloc copy that the caller frees; no null pointer
    /// ends the array. Returns the number stored.
    int32_t parseAndExpand(char** out, int32_t capacity);

    /// Cuts the text at every separator: a separator in front or two in a row give empty words,
    /// one at the end gives no empty last word. words is emptied first. Returns the number of
    /// words (0 for a null text).
    ///
    ///     "a::b" at ':' -> a | (empty) | b      ":a" -> (empty) | a      "a:" -> a
    int32_t splitAtChar(UT_PtrVector& words, char separator);

    /// The same into array: at most capacity - 1 words and a null pointer behind them; the text
    /// from the first word not stored on stays as it is. A null or empty text stores the null
    /// pointer alone. Returns the number of words stored. capacity must be at least 1.
    int32_t splitAtChar(char** array, int32_t capacity, char separator);

    /// Cuts the text at runs of the separators, as splitInPlace does, into array: at most
    /// capacity - 1 words and a null pointer behind them. A null or empty text, or one of
    /// separators only, stores the null pointer alone and returns 0. Returns the number of
    /// words stored. capacity must be at least 2.
    int32_t splitAtChars(char** array, int32_t capacity, const char* separators);

    // --- Index range patterns ------------------------------------------------------------------

    /// Called with each selected index (and sub-index, or -1 without sub-indices); non-zero
    /// goes on, 0 stops.
    using RangeCallback = int32_t (*)(int32_t index, int32_t subIndex, void* data);
    /// The number of sub-elements of an element.
    using RangeSubCount = int32_t (*)(int32_t index, void* data);

    /// Reads the text as an index range pattern and calls callback for each index it selects,
    /// in order. The pattern is [!]start[.sub][-end[.sub]][:period | :take,period]:
    ///  - start and end are decimal indices (offset is added to both); a '*' in one means every
    ///    index; without -end the range is start alone; an end below the start walks down;
    ///  - .sub selects sub-indices (".*" all of them); subCount tells how many an element has
    ///    and is needed for them;
    ///  - :period takes one index out of every period, :take,period the first take of every
    ///    period;
    ///  - '!' selects the indices of 0 .. count - 1 that the rest does not.
    /// count is the number of elements; below 1 it is unknown, nothing is clamped, '*' means
    /// index 0 and '!' looks at index 0 only. With a count, indices past it are cut off (a
    /// range that starts and ends past it selects nothing). Returns true when the pattern was
    /// valid and no callback stopped, false for count 0, an invalid pattern, sub-indices
    /// without subCount, a negative index, or a callback that stopped.
    ///
    ///     count -1: "1-10:3" -> 1 4 7 10    "1-10:2,5" -> 1 2 6 7    "4-1" -> 4 3 2 1
    ///     count 5:  "*" -> 0 .. 4    "3-9" -> 3 4    "!1-2" -> 0 3 4
    bool forEachInRangePattern(int32_t count, void* data, RangeCallback callback,
                               RangeSubCount subCount = nullptr, int32_t offset = 0) const;

    // --- Path text -----------------------------------------------------------------------------

    /// Cleans an absolute path in place: '/' runs collapse, "." components go and ".." removes
    /// the component before it. Without host rules only a leading '/' makes a path absolute;
    /// with them the root prefixes of UTpathRootPrefixLength count too, backslashes become '/'
    /// and a root prefix of more than two characters keeps all but the last of the '/' that
    /// follow it ("file:///x" keeps "file://"). A result with nothing behind its root gets a '/'.
    /// The text is always made owned (null becomes ""). Returns false, with the text unchanged,
    /// for a path that is not absolute, and false for a ".." that climbs above the root; the text
    /// may then be partly rewritten, so a caller that needs it keeps a copy.
    ///
    ///     "/a//b/./c/../d" -> "/a/b/d"     "/a/.." -> "/"     "/.." -> false
    ///     host rules: "C:\x\..\y" -> "C:/y"   "C:" stays   "//server/share/x" stays
    bool normalizeAbsolutePath(bool hostRules);

    /// Sets the string to target expressed relative to the folder of base: "." when they are
    /// the same folder, ".." for every step up, then the rest of target. Both must be absolute
    /// ('/' right behind their root prefixes), else the result is "" (also for a null argument).
    /// With host rules the root prefixes must match ignoring case (else the result is target
    /// itself), a base that does not end in '/' names a file whose folder is used, and a result
    /// that goes down from the base folder starts with "./". A trailing '/' is dropped from a
    /// result longer than one character. Components compare case-sensitively. base and target
    /// may be this string's own text.
    ///
    ///     "/a/b", "/a/b/c/d" -> "c/d"     "/a/b/c", "/a/x" -> "../../x"    "/a/b/c", "/a/b" -> ".."
    ///     host rules: "C:/a/b/", "c:/a/x" -> "../x"    "C:/a/file", "C:/a/x" -> "./x"
    void makeRelativePath(const char* base, const char* target, bool hostRules);

    /// Frees an owned text and leaves the string null. Afterwards an always-deep string counts as
    /// owning its (null) text and any other string as borrowing it.
    void clear() noexcept;

    /// Splits the text at its last '/': directory gets the text before it, but at least one
    /// character ("/x" gives "/"), and file the text after it, cleared when nothing follows.
    /// Without a '/', directory is cleared and file gets the whole text (cleared when that is
    /// empty). Both outputs get owned copies and either may be this string. When directory and
    /// file are one object, it gets a copy of the whole text (nothing happens if it is this
    /// string).
    ///
    ///     "dir/sub/log.txt" -> "dir/sub", "log.txt"    "name" -> null, "name"    "dir/" -> "dir", null
    void splitDirectoryAndFile(UT_MutableString& directory, UT_MutableString& file) const;

    /// With host rules UTisAbsolutePath of the text; otherwise whether it starts with '/'.
    /// False for a null text.
    bool isRootedPath(bool hostRules) const;

    /// A new always-deep string: the text up to its last '.' when that '.' lies in the last
    /// component, else the whole text. A '.' at index 0 gives the null string.
    ///
    ///     "a/b.tar.gz" -> "a/b.tar"    "a.b/c" -> "a.b/c"    ".cshrc" -> null    "dir/.cshrc" -> "dir/"
    UT_MutableString pathWithoutExtension() const;

    /// The text behind its last '/', or the text itself without one; null for a null text.
    const char* fileName() const;

    /// Sets the string to the program name of path: its last component, without a final
    /// ".exe" in any case; with convertBackslashes, '\' separates components too. A null path
    /// gives the null string.
    ///
    ///     "C:\bin\Tool.EXE" -> "Tool"    "tool.exe.bak" stays
    void setToProgramName(const char* path, bool convertBackslashes);

    // --- Names and file-name pieces --------------------------------------------------------------
    //
    // Defined in UT_NameText.cpp. The extension of a text is its part from its last '.' to
    // the end, dot included, provided no '/' follows that '.'.

    /// Every character that is neither alphanumeric nor '_' becomes '_'. Returns whether
    /// anything changed; false for a null text.
    bool underscoreNonAlnum();

    /// True for a null text. False when a character is neither alphanumeric, '_' nor in allowed
    /// (when not null), or when the first character is a digit or (allowed not null) in
    /// allowed; an empty text starts with its NUL, which every allowed set holds. These are the
    /// texts makeValidIdentifier would change.
    bool isValidIdentifier(const char* allowed) const;

    /// Turns the text into its English plural by the rules of a small table of endings
    /// (mouse -> mice, child -> children, knife -> knives, box -> boxes, city -> cities, ...).
    /// Endings are found ignoring case but replaced case-sensitively, so "MOUSE" stays.
    /// Texts shorter than 2 characters stay.
    void pluralize();

    /// The extension as a span into the text; an empty span (both ends null) without one.
    UT_TextSpan extensionSpan() const;
    /// The part behind the last '/', the whole text without one; empty for a null text.
    UT_TextSpan fileNameSpan() const;
    /// Whether the extension equals ext (given with its dot), ignoring case.
    bool hasExtension(const char* ext) const;
    /// A new always-deep string: the text without its extension (nothing when its '.' is the
    /// first character), then '.', then ext (without its dot; null adds nothing).
    ///
    ///     "dir/file.txt" with "jpg" -> "dir/file.jpg"    "dir.d/file" -> "dir.d/file.jpg"
    UT_MutableString withExtension(const char* ext) const;

    /// Cuts the argument in parentheses off the extension and returns it (always deep; the
    /// empty string when there is none): "image.pic(3)" gives "image.pic" and "3",
    /// "image.pic (-3)" gives "image.pic" and "-3", "file.ext(a-b)" gives "file.ext" and "a".
    UT_MutableString takeExtensionArgument();

    /// Matches the text against the pattern list from (case-sensitive, no separators) and
    /// rebuilds it from to, whose '*' and '?' take what the wildcards of from matched, in
    /// order; "*(n)" and "?(n)" move to capture n first, and past the last capture the last
    /// one repeats. A to without wildcards replaces the text. False, with the text unchanged,
    /// when from does not match or a "(" after a wildcard in to is not closed.
    ///
    ///     "holiday.jpg", "*.jpg", "thumb_*.png" -> "thumb_holiday.png"
    ///     "a_b", "*_*", "*(1)_*(0)" -> "b_a"
    bool renameByPattern(const char* from, const char* to);

    // --- Reference expansion and command lines ---------------------------------------------------
    //
    // The modifiers and expandReferences are defined in UT_ReferenceExpansion.cpp, whose header
    // describes the modifier chains; parseCommandLine and expandWithCallbacks in
    // UT_CommandLine.cpp, whose header describes the word rules.

    /// Applies a ':' modifier chain to the text, modifier by modifier: with 'g' to each word
    /// (runs of other than space and 9 to 13) on its own, the words joined again with one space
    /// behind each that more text follows, else to the whole text. Nothing for a null or empty
    /// text or a chain that does not start with ':'.
    void applyModifiers(const char* chain);

    /// Applies one modifier, its letter first ("h", "s/old/new/"), to the whole text; all
    /// repeats 'h' and 'r', replaces every occurrence for 's' and changes every letter for 'u'
    /// and 'l'. The text is made owned ("" for null) first.
    void applyModifier(const char* modifier, bool all);

    /// Expands the variable references and a leading '~' of the text with the process
    /// environment (UT_TextBuffer::expandReferences with tilde and inside comments); backquoted
    /// commands stay. The result replaces the text as an owned copy.
    void expandReferences();

    /// Splits the text into words as a command shell would, and returns their number. Pass one
    /// substitutes references and backquoted commands outside quotes, with every '"', apostrophe
    /// and backslash of a value escaped and an empty value or output as an empty word; pass two
    /// splits at blanks, takes quoted sections as they stand (a reference inside double quotes
    /// is substituted as one piece), turns a backslash and a character into that character
    /// ("\n" and the other C letters into control characters) and, with redirections, takes
    /// the redirection words and their targets out. A null callback switches that kind of
    /// substitution off. The words then are this string's text: words points into it until the
    /// string changes. status, when given, is set to 0.
    ///
    ///     with A = "p q": cmd $A -> cmd, p, q     cmd "$A" -> cmd, p q     x "" y -> x, "", y
    ///     a\ b -> a\, b        cmd < in > out -> cmd; inputFile in, outputFile out
    int parseCommandLine(UT_PtrVector& words, UT_VariableCallback variable,
                         UT_CommandCallback command, int* status,
                         UT_CommandRedirections* redirections);
    /// The same into a caller array: at most capacity - 1 words, then a null; returns the
    /// number stored.
    int parseCommandLine(char** words, int capacity, UT_VariableCallback variable,
                         UT_CommandCallback command, int* status,
                         UT_CommandRedirections* redirections);

    /// Expands references ($NAME with modifiers, ${...}) and backquoted commands in place,
    /// through the callbacks (a null one switches its kind off); a character behind a backslash
    /// is copied as it stands, the backslash too. Returns the number of substitutions.
    int expandWithCallbacks(UT_VariableCallback variable, UT_CommandCallback command, int depth);

private:
    friend class UT_StringHolder;
    friend class UT_TextBuffer;

    /// The static empty string's own constructor: borrows the static "" at compile time.
    struct BorrowStatic
    {
    };
    constexpr UT_MutableString(BorrowStatic, const char* text) noexcept
        : myText(const_cast<char*>(text)), myFlags(theBorrowedFlag)
    {
    }
    friend UT_MutableString& UTemptyMutableString() noexcept;

    bool isOwned() const noexcept { return myText && !(myFlags & theBorrowedFlag); }

    /// Frees the text when it is owned and not null.
    void freeOwned() noexcept;

    /// Makes the text owned before a change: a borrowed text becomes a strdup copy; a null
    /// text becomes an owned "" (own-or-empty) or stays null (own-keep-null).
    void makeOwnedOrEmpty();
    void makeOwnedKeepNull();

    /// Grows the owned block to hold n characters and a NUL, keeping the text.
    void reallocate(int64_t n);

    /// Appends count bytes of s behind the owned, non-null text of length length; s may lie
    /// in that text.
    void appendOwned(int64_t length, const char* s, int64_t count);

    /// Gives the text up: text null, borrowed bit set. The caller now owns what it took.
    char* releaseText() noexcept;

    /// The word splitter behind splitInPlace, over writable text that the caller keeps.
    static int32_t splitWritable(char* text, UT_PtrVector& words, const char* separators);

    char* myText;
    uint8_t myFlags;
};

/// The process-wide empty string: the borrowed static "" (bit 0 set, bit 1 clear), in place
/// before any code runs.
UT_MutableString& UTemptyMutableString() noexcept;

/// Whether the program name of path (UT_MutableString::setToProgramName) is name, ignoring
/// case; a null program name equals only a null name.
bool UTisProgramNamed(const char* path, const char* name, bool convertBackslashes);

/// writeTo(os) in text form; returns os.
std::ostream& operator<<(std::ostream& os, const UT_MutableString& text);
UT_OStreamRef operator<<(UT_OStreamRef os, const UT_MutableString& text);

inline UT_FormatArg::UT_FormatArg(const UT_MutableString& text) noexcept : myKind(KIND_COUNTED)
{
    myValue.s = text.buffer();
    myAux.length = static_cast<int32_t>(text.length());
}
