#include "UT_TextSearch.h"

#include "UT_CharClass.h"
#include "UT_MutableString.h"
#include "UT_NumberParse.h"
#include "UT_TempBuffer.h"
#include "UT_TextBuffer.h"
#include "UT_UTF8.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace
{
/// Whether c separates words: anything but a letter, a digit or '_' (the NUL included).
inline bool ut_separatesWords(char c)
{
    return !(UTisAlnum(c) || c == '_');
}

/// Whether the n characters at p of text are a whole word: nothing that joins words touches
/// them on either side.
inline bool ut_isWholeWord(const char* text, const char* p, size_t n)
{
    return (p == text || ut_separatesWords(p[-1])) && ut_separatesWords(p[n]);
}

inline int ut_compareN(const char* a, const char* b, int64_t n, bool caseSensitive)
{
    const auto count = static_cast<size_t>(n);
    return caseSensitive ? std::strncmp(a, b, count) : strncasecmp(a, b, count);
}

/// atoi without its undefined overflow: the int32 at the start of text, clamped.
inline int32_t ut_leadingInt(const char* text)
{
    int32_t value = 0;
    UTparseInteger(text, nullptr, &value, 10, 0);
    return value;
}

/// A blank of the word wrap: the runs of these are where lines may break.
inline bool ut_isBlank(char c)
{
    return c == ' ' || c == '\t';
}
} // namespace

// --- Free functions -----------------------------------------------------------------------------

const char* UTfindCaseless(const char* text, const char* sub)
{
    if (!text || !sub)
        return nullptr;
    if (!*sub)
        return text;
    const char first = UTtoLower(*sub);
    const size_t rest = std::strlen(sub + 1);
    for (const char* p = text; *p; ++p)
    {
        if (UTtoLower(*p) == first && strncasecmp(p + 1, sub + 1, rest) == 0)
            return p;
    }
    return nullptr;
}

int32_t UTcommonDirectoryPrefixLength(const char* a, int32_t alen, const char* b, int32_t blen)
{
    if (!a || !b || alen <= 0 || blen <= 0 || a[0] != '/' || b[0] != '/')
        return 0;
    // Each length goes back to just behind its last '/', which exists: the first character.
    auto cutToFolder = [](const char* path, int32_t length) {
        while (path[length - 1] != '/')
            --length;
        return length;
    };
    alen = cutToFolder(a, alen);
    blen = cutToFolder(b, blen);
    int32_t n = std::min(alen, blen);
    while (n > 1 && std::memcmp(a, b, static_cast<size_t>(n)) != 0)
    {
        // Back to just behind the previous '/' of a; a[0] ends the walk.
        --n;
        while (a[n - 1] != '/')
            --n;
    }
    return n;
}

int64_t UTcompareVersions(const char* a, const char* b)
{
    while (true)
    {
        const int64_t x = a ? ut_leadingInt(a) : 0;
        const int64_t y = b ? ut_leadingInt(b) : 0;
        if (x != y)
            return x - y;
        a = a ? std::strchr(a, '.') : nullptr;
        b = b ? std::strchr(b, '.') : nullptr;
        if (!a && !b)
            return 0;
        // A side without a further '.' is exhausted and counts 0 from here on.
        if (a)
            ++a;
        if (b)
            ++b;
    }
}

// --- Tests and counts ---------------------------------------------------------------------------

int32_t UT_MutableString::countChar(char c) const
{
    if (!myText || c == '\0')
        return 0;
    int32_t count = 0;
    for (const char* p = myText; *p; ++p)
        count += *p == c;
    return count;
}

const char* UT_MutableString::skipWhitespace() const
{
    if (!myText)
        return nullptr;
    const char* p = myText;
    while (UTisSpace(*p))
        ++p;
    return *p ? p : nullptr;
}

bool UT_MutableString::startsWith(const char* s, bool caseSensitive, int64_t length) const
{
    if (isEmpty() || !s || !*s)
        return false;
    if (length < 0)
        length = static_cast<int64_t>(std::strlen(s));
    if (this->length() < length)
        return false;
    return ut_compareN(myText, s, length, caseSensitive) == 0;
}

bool UT_MutableString::endsWith(const char* s, bool caseSensitive, int64_t length) const
{
    if (isEmpty() || !s || !*s)
        return false;
    if (length < 0)
        length = static_cast<int64_t>(std::strlen(s));
    const int64_t textLength = this->length();
    if (textLength < length)
        return false;
    return ut_compareN(myText + textLength - length, s, length, caseSensitive) == 0;
}

int32_t UT_MutableString::countOccurrences(const char* sub, bool caseSensitive) const
{
    if (!sub || !*sub || !myText)
        return 0;
    int32_t count = 0;
    const char* p = myText;
    while ((p = caseSensitive ? std::strstr(p, sub) : UTfindCaseless(p, sub)))
    {
        ++count;
        ++p;
    }
    return count;
}

const char* UT_MutableString::findWord(const char* word) const
{
    if (!myText || !word || !*word)
        return nullptr;
    const size_t n = std::strlen(word);
    for (const char* p = std::strstr(myText, word); p; p = std::strstr(p + 1, word))
    {
        if (ut_isWholeWord(myText, p, n))
            return p;
    }
    return nullptr;
}

int32_t UT_MutableString::commonSuffixLength(const char* other) const
{
    if (isEmpty() || !other || !*other)
        return 0;
    const char* a = myText + std::strlen(myText);
    const char* b = other + std::strlen(other);
    int32_t n = 0;
    while (a > myText && b > other && a[-1] == b[-1])
    {
        --a;
        --b;
        ++n;
    }
    return n;
}

int32_t UT_MutableString::editDistance(const char* other, bool caseSensitive,
                                       bool allowSubstitution) const
{
    if (other == myText)
        return 0;
    const auto m = static_cast<int32_t>(length());
    const auto n = other ? static_cast<int32_t>(std::strlen(other)) : 0;
    if (m == 0)
        return n;
    if (n == 0)
        return m;

    // Two rows of the distance table: prev[j] is the distance between the first i characters
    // of the text and the first j of other.
    UT_TempBuffer<int32_t, 64> rowA(int64_t(n) + 1);
    UT_TempBuffer<int32_t, 64> rowB(int64_t(n) + 1);
    int32_t* prev = rowA.data();
    int32_t* cur = rowB.data();
    for (int32_t j = 0; j <= n; ++j)
        prev[j] = j;
    int32_t distance = n;
    for (int32_t i = 0; i < m; ++i)
    {
        const char a = caseSensitive ? myText[i] : UTtoLower(myText[i]);
        cur[0] = i + 1;
        for (int32_t j = 0; j < n; ++j)
        {
            const char b = caseSensitive ? other[j] : UTtoLower(other[j]);
            const int32_t insertOrDelete = std::min(prev[j + 1], cur[j]) + 1;
            if (allowSubstitution)
                cur[j + 1] = std::min(insertOrDelete, prev[j] + (a == b ? 0 : 1));
            else
                cur[j + 1] = a == b ? prev[j] : insertOrDelete;
        }
        distance = cur[n];
        std::swap(prev, cur);
    }
    return distance;
}

int32_t UT_MutableString::utf8Length() const
{
    if (!myText)
        return 0;
    int32_t count = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(myText);
    for (uint32_t cp; UTdecodeUTF8(p, cp);)
        ++count;
    return count;
}

// --- Editing ------------------------------------------------------------------------------------

bool UT_MutableString::replacePrefix(const char* prefix, const char* with)
{
    if (!myText)
        return false;
    if (!prefix)
        prefix = "";
    const size_t n = std::strlen(prefix);
    if (std::strncmp(myText, prefix, n) != 0)
        return false;
    // Built aside first: with may lie in this string's own text.
    UT_TextBuffer result;
    if (with)
        result.append(with, static_cast<int64_t>(std::strlen(with)));
    result.append(myText + n, static_cast<int64_t>(std::strlen(myText + n)));
    deepAssign(result.c_str());
    return true;
}

bool UT_MutableString::replaceSuffix(const char* suffix, const char* with)
{
    if (!myText)
        return false;
    if (!suffix)
        suffix = "";
    const size_t n = std::strlen(suffix);
    const size_t length = std::strlen(myText);
    if (length < n || std::strncmp(myText + length - n, suffix, n) != 0)
        return false;
    UT_TextBuffer result;
    result.append(myText, static_cast<int64_t>(length - n));
    if (with)
        result.append(with, static_cast<int64_t>(std::strlen(with)));
    deepAssign(result.c_str());
    return true;
}

int32_t UT_MutableString::removeChars(const char* set)
{
    if (isEmpty() || !set || !*set)
        return 0;
    makeOwnedKeepNull();
    bool inSet[256] = {};
    for (const char* s = set; *s; ++s)
        inSet[static_cast<unsigned char>(*s)] = true;
    char* write = myText;
    int32_t removed = 0;
    for (const char* read = myText; *read; ++read)
    {
        if (inSet[static_cast<unsigned char>(*read)])
            ++removed;
        else
            *write++ = *read;
    }
    *write = '\0';
    return removed;
}

int32_t UT_MutableString::replaceWord(const char* from, const char* to, bool all)
{
    if (isEmpty() || !from || !*from || !to)
        return 0;
    const char* hit = std::strstr(myText, from);
    if (!hit)
        return 0;
    const size_t fromLength = std::strlen(from);
    const auto toLength = static_cast<int64_t>(std::strlen(to));
    UT_TextBuffer result;
    const char* rest = myText; // copied up to here
    int32_t replaced = 0;
    for (; hit; hit = std::strstr(hit + 1, from))
    {
        if (!ut_isWholeWord(myText, hit, fromLength))
            continue;
        result.append(rest, hit - rest);
        result.append(to, toLength);
        rest = hit + fromLength;
        ++replaced;
        if (!all)
            break;
        // The search goes on behind the word just replaced.
        hit = rest - 1;
    }
    result.append(rest, static_cast<int64_t>(std::strlen(rest)));
    result.copyToMutableString(*this);
    return replaced;
}

int32_t UT_MutableString::replaceTextOrWords(const char* from, const char* to, bool wholeWords)
{
    return wholeWords ? replaceWord(from, to, true) : replaceText(from, to, -1);
}

int32_t UT_MutableString::replaceWordInQuotes(const char* from, const char* to, char delimiter,
                                              bool all)
{
    if (isEmpty() || !from || !*from || !to || delimiter == '\0')
        return 0;
    const char* firstDelimiter = std::strchr(myText, delimiter);
    if (!firstDelimiter)
        return 0;
    const size_t fromLength = std::strlen(from);
    const auto toLength = static_cast<int64_t>(std::strlen(to));
    UT_TextBuffer result;
    result.append(myText, firstDelimiter - myText);
    bool inside = false;
    bool counting = true; // whether delimiters still toggle
    int32_t replaced = 0;
    for (const char* p = firstDelimiter; *p;)
    {
        if (counting && *p == delimiter)
        {
            inside = !inside;
            result.append(*p++);
            continue;
        }
        if (inside && std::strncmp(p, from, fromLength) == 0 &&
            ut_isWholeWord(myText, p, fromLength))
        {
            result.append(to, toLength);
            p += fromLength;
            ++replaced;
            if (!all)
            {
                // The delimiter is forgotten: the rest is copied as it stands.
                inside = counting = false;
            }
            continue;
        }
        result.append(*p++);
    }
    deepAssign(result.c_str());
    return replaced;
}

bool UT_MutableString::abbreviate(int32_t n)
{
    const int64_t length = this->length();
    if (n >= length)
        return false;
    if (n <= 3)
    {
        // "...", ".." or "." as the tail of one static text; "" for nothing at all.
        *this = n <= 0 ? "" : "..." + (3 - n);
        return true;
    }
    makeOwnedOrEmpty();
    const int32_t head = (n - 3) / 2;
    const int32_t tail = n - 3 - head;
    std::memcpy(myText + head, "...", 3);
    std::memmove(myText + head + 3, myText + length - tail, static_cast<size_t>(tail));
    myText[n] = '\0';
    return true;
}

bool UT_MutableString::wordWrap(int32_t width)
{
    if (!myText || width < 1)
        return false;
    const char* text = myText;
    UT_TextBuffer out;
    int64_t lineStart = 0;
    int64_t candidate = -1; // where the current line may break; none at its start
    bool broke = false;

    // Ends the current line at the candidate, or hard after width characters when it has none,
    // and starts the next line at the first character behind that which is not a blank.
    auto breakLine = [&](int64_t at) {
        int64_t cut = candidate > lineStart ? candidate : at;
        if (candidate == lineStart)
        {
            // A run of blanks that starts the line: it goes, and no empty line is written.
            cut = lineStart;
        }
        else
        {
            out.append(text + lineStart, cut - lineStart);
            out.append('\n');
        }
        while (ut_isBlank(text[cut]))
            ++cut;
        lineStart = cut;
        candidate = -1;
        broke = true;
    };

    for (int64_t i = 0; text[i];)
    {
        const char c = text[i];
        if (c == '\n')
        {
            out.append(text + lineStart, i + 1 - lineStart);
            lineStart = ++i;
            candidate = -1;
            continue;
        }
        if (ut_isBlank(c))
        {
            const int64_t runStart = i;
            while (ut_isBlank(text[i]))
                ++i;
            candidate = runStart;
            // Blanks that end the line or the text break nothing: the character behind the
            // run decides, as the next character of the line.
            if (text[i] != '\n' && text[i] != '\0' && i - lineStart >= width)
                breakLine(i);
            continue;
        }
        if (i - lineStart >= width)
            breakLine(i);
        if (c == '-')
            candidate = i + 1;
        ++i;
    }
    if (!broke)
        return false;
    out.append(text + lineStart, static_cast<int64_t>(std::strlen(text + lineStart)));
    deepAssign(out.c_str());
    return true;
}
