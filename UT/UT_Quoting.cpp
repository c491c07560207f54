#include "UT_Quoting.h"

#include "UT_BraceFormatter.h"
#include "UT_CharClass.h"
#include "UT_MutableString.h"
#include "UT_TextBuffer.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <ostream>

namespace
{
/// White space that calls for quotes: the blank, tab, newline, vertical tab and form feed.
constexpr const char* theQuotingWhitespace = " \t\n\v\f";

constexpr char theHexDigits[] = "0123456789abcdef";

/// The escape of a byte that is written as \x and two lower-case hex digits.
inline char* ut_writeHexEscape(char* out, unsigned char c)
{
    out[0] = '\\';
    out[1] = 'x';
    out[2] = theHexDigits[c >> 4];
    out[3] = theHexDigits[c & 0xF];
    return out + 4;
}

/// The letter of the short escape of a control character, or 0 when it has none.
inline char ut_controlEscape(char c)
{
    switch (c)
    {
    case '\n':
        return 'n';
    case '\r':
        return 'r';
    case '\t':
        return 't';
    default:
        return 0;
    }
}

/// The quoted form's escape of c into out (at most 4 characters); returns the end. Only the
/// quote and the backslash are escaped, and with nonPrintable every byte outside 0x20 .. 0x7E.
inline char* ut_writeQuotedChar(char* out, char c, char quote, bool nonPrintable)
{
    if (c == quote || c == '\\')
    {
        out[0] = '\\';
        out[1] = c;
        return out + 2;
    }
    if (!nonPrintable || UTisPrint(c))
    {
        *out = c;
        return out + 1;
    }
    if (const char letter = ut_controlEscape(c))
    {
        out[0] = '\\';
        out[1] = letter;
        return out + 2;
    }
    return ut_writeHexEscape(out, static_cast<unsigned char>(c));
}

/// The number of characters ut_writeQuotedChar writes for c.
inline int ut_quotedCharLength(char c, char quote, bool nonPrintable)
{
    if (c == quote || c == '\\')
        return 2;
    if (!nonPrintable || UTisPrint(c))
        return 1;
    return ut_controlEscape(c) ? 2 : 4;
}

/// Whether escapeNonPrintable escapes c.
inline bool ut_needsDisplayEscape(char c, char quote)
{
    return !UTisPrint(c) || c == '\\' || c == quote;
}

/// Reads up to count hexadecimal digits at p into value; returns how many there were.
int ut_readHex(const char* p, int count, uint32_t& value)
{
    value = 0;
    int n = 0;
    for (; n < count && UTisXDigit(p[n]); ++n)
        value = value * 16 + UThexDigitValue(p[n]);
    return n;
}
} // namespace

std::ostream& UTwriteEscapedChar(std::ostream& os, char c)
{
    if (c == '"' || c == '\\' || c == '\0')
        os.put('\\');
    os.put(c);
    return os;
}

bool UT_MutableString::hasWhitespace() const
{
    return myText && std::strpbrk(myText, theQuotingWhitespace);
}

bool UT_MutableString::isQuotedWith(char q) const
{
    const int64_t n = length();
    return n >= 2 && myText[0] == q && myText[n - 1] == q && myText[n - 2] != '\\';
}

void UT_MutableString::quoteIfNeeded(bool quoteEmpty)
{
    if (isEmpty())
    {
        if (quoteEmpty)
            *this = "\"\"";
        return;
    }
    const int64_t n = length();
    if (!hasWhitespace() || (n >= 2 && myText[0] == '"' && myText[n - 1] == '"'))
        return;
    UT_TextBuffer out;
    out.appendQuoted(myText, true);
    out.handOverToMutableString(*this);
}

UT_MutableString UT_MutableString::quoted(char quote, bool escapeNonPrintable) const
{
    // Measured first, so that the result is one block of exactly its size.
    const char* text = c_str();
    int64_t size = 2;
    for (const char* c = text; *c; ++c)
        size += ut_quotedCharLength(*c, quote, escapeNonPrintable);
    char* block = static_cast<char*>(std::malloc(static_cast<size_t>(size) + 1));
    if (!block)
        throw std::bad_alloc();
    char* out = block;
    *out++ = quote;
    for (const char* c = text; *c; ++c)
        out = ut_writeQuotedChar(out, *c, quote, escapeNonPrintable);
    *out++ = quote;
    *out = '\0';

    UT_MutableString result;
    result.myFlags = theAlwaysDeepFlag;
    result.adoptMallocText(block);
    return result;
}

UT_MutableString UT_MutableString::quotedAuto(char quote, bool escapeNonPrintable) const
{
    const char* text = c_str();
    const bool single = std::strchr(text, '\'') != nullptr;
    const bool dual = std::strchr(text, '"') != nullptr;
    if (quote == '\'' && single && !dual)
        quote = '"';
    else if (quote == '"' && dual && !single)
        quote = '\'';
    return quoted(quote, escapeNonPrintable);
}

void UT_MutableString::escapeNonPrintable(char quote)
{
    if (!myText)
        return;
    const char* run = myText;
    while (*run && !ut_needsDisplayEscape(*run, quote))
        ++run;
    if (!*run)
        return;

    UT_TextBuffer out;
    out.append(myText, run - myText);
    for (const char* c = run; *c;)
    {
        // A run of plain characters goes in one piece.
        const char* plain = c;
        while (*c && !ut_needsDisplayEscape(*c, quote))
            ++c;
        out.append(plain, c - plain);
        if (!*c)
            break;
        char escape[4];
        int n;
        if (const char letter = ut_controlEscape(*c))
        {
            escape[0] = '\\';
            escape[1] = letter;
            n = 2;
        }
        else if (*c == '"' || *c == '\'' || *c == '\\')
        {
            escape[0] = '\\';
            escape[1] = *c;
            n = 2;
        }
        else
            n = static_cast<int>(ut_writeHexEscape(escape, static_cast<unsigned char>(*c)) - escape);
        out.append(escape, n);
        ++c;
    }
    out.handOverToMutableString(*this);
}

void UT_MutableString::expandEscapes(bool extended)
{
    if (!myText || !std::strchr(myText, '\\'))
        return;
    makeOwnedOrEmpty();
    // Rewritten in place: every escape is at least as long as what it decodes to, so the
    // write position never passes the read position.
    const char* read = myText;
    char* write = myText;
    while (*read)
    {
        if (*read != '\\')
        {
            *write++ = *read++;
            continue;
        }
        const char c = read[1];
        if (c == '\0')
        {
            *write++ = '\\';
            break;
        }
        read += 2;
        if (c == 'n' || c == 'r' || c == 't')
        {
            *write++ = c == 'n' ? '\n' : c == 'r' ? '\r' : '\t';
            continue;
        }
        uint32_t value;
        if (c == 'x')
        {
            const int n = ut_readHex(read, 2, value);
            read += n;
            if (n == 2)
                *write++ = static_cast<char>(value);
            continue;
        }
        if (extended && (c == 'u' || c == 'U'))
        {
            const int wanted = c == 'u' ? 4 : 8;
            const int n = ut_readHex(read, wanted, value);
            read += n;
            if (n == wanted)
                write += UTencodeUTF8(write, 4, value);
            continue;
        }
        if (extended && UTisDigit(c))
        {
            // Up to 12 decimal digits, c the first of them; a longer run goes on as text.
            uint64_t codePoint = static_cast<uint64_t>(c - '0');
            for (int n = 1; n < 12 && UTisDigit(*read); ++n)
                codePoint = codePoint * 10 + static_cast<uint64_t>(*read++ - '0');
            if (codePoint <= 0x10FFFF)
                write += UTencodeUTF8(write, 4, static_cast<uint32_t>(codePoint));
            continue;
        }
        *write++ = c;
    }
    *write = '\0';
}
