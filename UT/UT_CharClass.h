/// UT_CharClass: the character classes of the C locale, for bytes.
///
/// The text operations test characters as the C library does in its "C" locale, whatever locale
/// the process runs under: only ASCII letters are letters, bytes of 0x80 and more belong to no
/// class (they are neither printable nor punctuation). These are plain inline tests on a char,
/// so that no caller has to remember the cast to unsigned char that the <cctype> forms need.
///
///     UTisSpace('\v')   // true: white space is the blank and the bytes 9 to 13
///     UTisPunct('_')    // true, as ispunct; the whole-word tests treat '_' as a word character
#pragma once

/// The blank and the control characters 9 to 13 (tab, newline, vertical tab, form feed,
/// carriage return).
constexpr bool UTisSpace(char c) noexcept
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

constexpr bool UTisDigit(char c) noexcept
{
    return c >= '0' && c <= '9';
}

constexpr bool UTisXDigit(char c) noexcept
{
    return UTisDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

constexpr bool UTisAlpha(char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

constexpr bool UTisAlnum(char c) noexcept
{
    return UTisAlpha(c) || UTisDigit(c);
}

/// The bytes 0x20 to 0x7E.
constexpr bool UTisPrint(char c) noexcept
{
    return c >= 0x20 && c <= 0x7E;
}

/// Printable, not alphanumeric and not the blank.
constexpr bool UTisPunct(char c) noexcept
{
    return c > 0x20 && c <= 0x7E && !UTisAlnum(c);
}

/// An ASCII upper-case letter as lower case; every other byte as it is.
constexpr char UTtoLower(char c) noexcept
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

/// An ASCII lower-case letter as upper case; every other byte as it is.
constexpr char UTtoUpper(char c) noexcept
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c;
}

/// The value of a hexadecimal digit (UTisXDigit(c) must hold).
constexpr unsigned UThexDigitValue(char c) noexcept
{
    return UTisDigit(c) ? unsigned(c - '0') : unsigned(UTtoLower(c) - 'a' + 10);
}
