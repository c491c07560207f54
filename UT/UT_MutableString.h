/// The mutable string: the library's editable C string.
///
/// One pointer to a NUL-terminated character array and one byte of flags. Copying and assigning
/// borrow by default: a plain copy points at the source's characters, and the string takes a
/// private copy (makes its text owned) only at the moment it is about to change them. The
/// always-deep flag turns the borrowing off for strings that must never alias anything.
///
///     UT_MutableString path("docs/../a.txt", true);  // an owned copy
///     UT_MutableString view = path;                  // borrows path's characters
///     path.normalizeAbsolutePath(true);              // false: the text is not absolute
///
/// States: null (text null), owned (text not null, borrowed bit clear; a malloc block released
/// with free) or borrowed (text not null, borrowed bit set). Read operations treat null like "".
/// A borrowed text must outlive the string; the string never checks that.
#pragma once

#include <cstdint>

class UT_StringHolder;

class UT_MutableString
{
public:
    /// Flag bits.
    static constexpr uint8_t theBorrowedFlag = 0x1;   ///< the text belongs to someone else
    static constexpr uint8_t theAlwaysDeepFlag = 0x2; ///< assignments always copy

    /// Clears the always-deep bit. length >= 0: an owned block of length + 1 bytes holding the
    /// first length characters with strncpy rules (copying stops at a NUL of the source and the
    /// rest is zero-filled); a null text or length 0 gives an owned "". length < 0: deep gives an
    /// owned copy (null stays null, owned); not deep borrows text (null included).
    UT_MutableString(const char* text = nullptr, bool deep = false, int32_t length = -1);

    /// Takes the source's always-deep bit. An always-deep source gives an owned copy (null
    /// stays null); any other source is borrowed, whatever its own state.
    UT_MutableString(const UT_MutableString& other);

    /// Sets the always-deep bit. A holder with text gives an owned copy; the null holder and
    /// the sentinel give the borrowed static "".
    explicit UT_MutableString(const UT_StringHolder& holder);

    ~UT_MutableString() { freeOwned(); }

    /// Assigning a string to itself does nothing. An always-deep source makes this string
    /// always deep. An always-deep target copies the source's text (deep assignment); any other
    /// target borrows the source's text pointer, except that a source whose text is this
    /// string's own text leaves it unchanged.
    UT_MutableString& operator=(const UT_MutableString& other);

    /// The current text pointer itself: nothing. Always deep: deep assignment. Otherwise the
    /// string frees its owned text and borrows text (null gives a borrowed null).
    UT_MutableString& operator=(const char* text);

    /// An owned copy; null counts as "". length < 0: deep assignment of the NUL-terminated
    /// text, stopping early when the owned text is that very pointer or has equal characters.
    /// length >= 0: a new block receives exactly length bytes (no NUL check) and a NUL. The
    /// source may be this string's own text.
    void assign(const char* text, int32_t length = -1);

    /// Deep assignment of a NUL-terminated text. Null frees the owned text and leaves an owned
    /// null. An owned block is reused when the new text is at least half and at most the whole
    /// current length and does not start inside it; otherwise the text becomes a strdup copy.
    void deepAssign(const char* text);

    /// Takes over a malloc block holding a NUL-terminated text (null gives an owned null). The
    /// old owned text is freed unless it is that block. This is how rewritten text is handed
    /// to the string without another copy.
    void adoptMallocText(char* block) noexcept;

    /// The text pointer as it is: null for the null string.
    const char* buffer() const noexcept { return myText; }
    /// The text, "" for the null string.
    const char* c_str() const noexcept { return myText ? myText : ""; }
    /// strlen of the text; 0 for null.
    int64_t length() const noexcept;
    bool isEmpty() const noexcept { return !myText || !*myText; }
    bool isBorrowed() const noexcept { return myText && (myFlags & theBorrowedFlag); }
    bool isAlwaysDeep() const noexcept { return myFlags & theAlwaysDeepFlag; }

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

    /// Frees the text when it is owned and not null.
    void freeOwned() noexcept;

    /// Makes the text owned before a change: a borrowed text becomes a strdup copy; a null
    /// text becomes an owned "".
    void makeOwnedOrEmpty();

    /// Gives the text up: text null, borrowed bit set. The caller now owns what it took.
    char* releaseText() noexcept;

    char* myText;
    uint8_t myFlags;
};
