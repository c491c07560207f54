/// UT_TextSpan: a view of a run of characters that live elsewhere.
///
/// Two pointers {begin, end}: the characters of a shared string, a constant, a text buffer or a
/// NUL-terminated text, taken apart without copying: compared, searched, trimmed, tested for
/// number syntax and split into spans of their own. The version comparison splits version
/// texts with it; reference expansion and the path code search and trim with it.
///
///     UT_TextSpan line("a.b.c.d.e");
///     UT_Array<UT_TextSpan> parts = line.splitAt(".", 4);   // "a", "b", "c", "d.e"
///     parts[3].findChar('.');                               // points at the '.' in "d.e"
///     UT_TextSpan(" x ").trim(" ", true, true);             // "x"
///
/// A span does not own its characters (they must outlive it) and promises no NUL at its end;
/// nothing here reads a character at or behind end. Characters are bytes; nothing decodes
/// UTF-8. Operations built on the C library's string functions stop early at a NUL inside the
/// span, as each says. An empty span may be {null, null}.
///
/// Positions come back in two styles: a pointer into the text, where a miss gives end; or an
/// int64 index from begin, where a miss gives theNotFound (the largest int64).
#pragma once

#include "UT_Array.h"

#include <cstdint>
#include <cstring>
#include <iosfwd>

class UT_MutableString;
class UT_StringHandle;
class UT_TextBuffer;

class UT_TextSpan
{
public:
    /// The index that index searches answer for a miss.
    static constexpr int64_t theNotFound = INT64_MAX;

    /// The empty span {null, null}.
    constexpr UT_TextSpan() noexcept = default;

    /// [begin, end).
    constexpr UT_TextSpan(const char* begin, const char* end) noexcept : myBegin(begin), myEnd(end)
    {
    }

    /// The characters of a NUL-terminated text (without the NUL); null gives {null, null}.
    UT_TextSpan(const char* text) noexcept
        : myBegin(text), myEnd(text ? text + std::strlen(text) : nullptr)
    {
    }

    /// The characters of a shared string or string constant in any mode; null and the
    /// sentinel give an empty span on a static "".
    UT_TextSpan(const UT_StringHandle& text) noexcept;

    /// [data, data + length) of a text buffer or a character array.
    UT_TextSpan(const UT_TextBuffer& buffer) noexcept;
    UT_TextSpan(const UT_Array<char>& chars) noexcept
        : myBegin(chars.data()), myEnd(chars.data() + chars.size())
    {
    }

    constexpr const char* begin() const noexcept { return myBegin; }
    constexpr const char* end() const noexcept { return myEnd; }
    constexpr int64_t length() const noexcept { return myEnd - myBegin; }
    constexpr bool isEmpty() const noexcept { return myBegin == myEnd; }

    // --- Comparison ------------------------------------------------------------------------------

    /// 0 for spans with the same begin and end (no character is read). Otherwise strncmp (or
    /// strncasecmp when not caseSensitive) over the shorter length decides when it finds a
    /// difference, stopping at a NUL; then the shorter span sorts first. Case-insensitively a
    /// span with a null begin sorts first.
    int compare(const UT_TextSpan& other, bool caseSensitive = true) const noexcept;

    /// Compares the span with the first n characters of a NUL-terminated text: n < 0 gives 1;
    /// a null or empty text gives 1 for a non-empty span, else 0. Otherwise the comparison of
    /// the common part decides, and a span that is a proper prefix of those n characters gives
    /// its length minus n (negative).
    ///
    ///     "ab" against "abc": n = 3 gives -1, n = 2 gives 0
    int compareLeading(const char* text, int64_t n, bool caseSensitive = true) const noexcept;

    /// Whether the span starts (ends) with length characters of text (length < 0: strlen);
    /// false for an empty span, a span starting with a NUL, a null or empty text, or a length
    /// beyond the span's.
    bool startsWith(const char* text, bool caseSensitive = true, int64_t length = -1) const noexcept;
    bool endsWith(const char* text, bool caseSensitive = true, int64_t length = -1) const noexcept;

    // --- Searching: pointer results, end for a miss ------------------------------------------

    /// The first c at or after from; end when from lies outside [begin, end).
    const char* findChar(char c, const char* from) const noexcept;
    const char* findChar(char c) const noexcept { return findChar(c, myBegin); }

    /// The last c at or before from, searching back towards begin; end when from lies outside
    /// [begin, end). Bytes above 127 match as findChar matches them.
    const char* findLastChar(char c, const char* from) const noexcept;
    const char* findLastChar(char c) const noexcept
    {
        return isEmpty() ? myEnd : findLastChar(c, myEnd - 1);
    }

    /// The first place at or after from where the whole NUL-terminated text lies inside the
    /// span; end when from lies outside [begin, end) or text is null; from itself for "".
    const char* findText(const char* text, const char* from) const noexcept;
    const char* findText(const char* text) const noexcept { return findText(text, myBegin); }

    // --- Searching: index results, theNotFound for a miss ------------------------------------
    //
    // Characters compare as bytes; an offset at or past the length finds nothing and a
    // negative one counts as 0.

    /// The first index at or after offset whose character is (is not) in set. An empty set:
    /// findFirstOf finds nothing, findFirstNotOf answers offset.
    int64_t findFirstOf(const UT_TextSpan& set, int64_t offset = 0) const noexcept;
    int64_t findFirstNotOf(const UT_TextSpan& set, int64_t offset = 0) const noexcept;

    /// The same searching back from min(position, length - 1) to 0; a negative position or an
    /// empty span finds nothing. An empty set: findLastOf finds nothing, findLastNotOf answers
    /// the start index.
    int64_t findLastOf(const UT_TextSpan& set, int64_t position = theNotFound) const noexcept;
    int64_t findLastNotOf(const UT_TextSpan& set, int64_t position = theNotFound) const noexcept;

    // --- Cutting (no character is copied) ------------------------------------------------------

    /// The span without its leading (front) and trailing (back) characters that occur in the
    /// NUL-terminated set; a NUL inside the span counts as a member of every set. A null or
    /// empty set, or an empty span, gives the span unchanged.
    UT_TextSpan trim(const char* characters, bool front = true, bool back = true) const noexcept;

    /// Moves begin forward (end back) by n characters, stopping at the other end; a negative n
    /// changes nothing.
    void dropFront(int64_t n) noexcept;
    void dropBack(int64_t n) noexcept;

    /// min(count, characters left) characters from start, a negative start counting from the
    /// end (-1 is the last character). {null, null} unless count > 0 and the start lies inside
    /// the span.
    ///
    ///     "abc": substring(-1, 5) = "c", substring(3, 1) = {null, null}
    UT_TextSpan substring(int64_t start, int64_t count) const noexcept;

    /// The first maximal run of characters that are not in the NUL-terminated separator set;
    /// the empty span at end when there is none.
    UT_TextSpan firstToken(const char* separators) const noexcept;

    // --- Number syntax ---------------------------------------------------------------------------

    /// Any run of '+' and '-', then digits (and with skipWhitespace, white space around it),
    /// filling the span. No digit is required: "-" passes; an empty span fails.
    bool looksLikeInteger(bool skipWhitespace) const noexcept;

    /// Signs, then digits with at most one '.' and at most one exponent letter ('e' or 'E'),
    /// which any number of signs may follow; '_' after a digit with allowUnderscore; white
    /// space around it with skipWhitespace. Scanning stops at a NUL. True when a digit was
    /// seen, or with acceptNoDigits. An empty span fails.
    ///
    ///     "1.5e-3" true, "1e5.0" false, "+-1" true, "_1" false, "." only with acceptNoDigits
    bool looksLikeNumber(bool skipWhitespace, bool acceptNoDigits,
                         bool allowUnderscore) const noexcept;

    // --- Splitting -------------------------------------------------------------------------------

    /// Pieces between occurrences of the NUL-terminated separator (left to right, not
    /// overlapping), at most maxParts of them: the last holds the rest, further separators
    /// included. Empty pieces are kept. An empty span, a null or empty separator or maxParts
    /// <= 1 gives the whole span as one piece.
    ///
    ///     "a.b.c.d.e" at "." with 4: "a", "b", "c", "d.e"      ".a." at ".": "", "a", ""
    UT_Array<UT_TextSpan> splitAt(const char* separator, int32_t maxParts = INT32_MAX) const;
    void splitAt(UT_Array<UT_TextSpan>& out, const char* separator,
                 int32_t maxParts = INT32_MAX) const;

    /// The maximal runs of characters that are not in the NUL-terminated separator set; runs
    /// of separators and separators at either end give no piece. An empty span or a null or
    /// empty set gives no piece.
    ///
    ///     ",,a,,b," at ",": "a", "b"
    UT_Array<UT_TextSpan> splitAtAnyOf(const char* separators) const;
    void splitAtAnyOf(UT_Array<UT_TextSpan>& out, const char* separators) const;

private:
    const char* myBegin = nullptr; ///< the first character
    const char* myEnd = nullptr;   ///< one past the last character
};

/// Writes the span's characters unchanged.
std::ostream& operator<<(std::ostream& os, const UT_TextSpan& span);

/// Appends the Unicode code points of the string's UTF-8 text to codePoints, up to its NUL: an
/// overlong form, a surrogate or a value above U+10FFFF gives U+FFFD; a byte that cannot start
/// a sequence, or a sequence cut short, ends the walk (what came before stays). A null text
/// appends nothing.
///
///     0x41 0xC3 0xA9 0xE2 0x82  ->  0x41, 0xE9
void UTappendCodePoints(const UT_MutableString& text, UT_Array<int32_t>& codePoints);
