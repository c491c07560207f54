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
#pragma once

#include "UT_FormatArg.h"

#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <string>

class UT_IStream;
class UT_OStreamRef;
class UT_PtrVector;
class UT_StringHolder;
class UT_TextBuffer;
class UT_TextSpan;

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

    // --- Numbers -------------------------------------------------------------------------------

    /// Deep-assigns the decimal form of v (the most negative value prints in full).
    void setFromInt(int64_t v);

    /// Deep-assigns v in decimal with ',' between groups of three digits: -1,234,567.
    void setFromIntGrouped(int64_t v);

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

/// writeTo(os) in text form; returns os.
std::ostream& operator<<(std::ostream& os, const UT_MutableString& text);
UT_OStreamRef operator<<(UT_OStreamRef os, const UT_MutableString& text);

inline UT_FormatArg::UT_FormatArg(const UT_MutableString& text) noexcept : myKind(KIND_COUNTED)
{
    myValue.s = text.buffer();
    myAux.length = static_cast<int32_t>(text.length());
}
