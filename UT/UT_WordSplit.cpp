/*
 * Cuts a string's text into words by writing NULs over the separators, so most results are
 * pointers into that one buffer. The tokenize and splitAt members first make the string own its
 * characters; tokenize then leaves the scan to UTtokenizeInPlace, while the splitAt members scan
 * for themselves. The parse members build on parseIntoArgs, and parseAndExpand also sends each
 * word through bracket expansion. Splitting uses up the text: a second split starts from what the
 * first left.
 */
#include "UT_WordSplit.h"

#include "UT_CharClass.h"
#include "UT_MutableString.h"
#include "UT_PtrVector.h"
#include "UT_RangePattern.h"
#include "UT_StringArray.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace
{
/// The quote characters of parseAndExpand.
constexpr const char* theExpandQuotes = "\"'";
} // namespace

int32_t UTtokenizeInPlace(char* text, UT_PtrVector& words, bool keepBackslash)
{
    words.setEntry(0, nullptr);
    if (!text)
        return 0;
    // Words are written into the same characters, behind the read position.
    const char* read = text;
    // Never overtakes read, as each step stores at most as many characters as it consumes. In "b
    // c" d, quotes included, the first word fills 0 to 2 with its NUL at 3, and d moves from 6 to
    // 4.
    char* write = text;
    while (UTisSpace(*read))
        ++read;
    while (*read)
    {
        words.setEntry(words.entries(), write);
        bool inQuotes = false;
        while (*read && (inQuotes || !UTisSpace(*read)))
        {
            const char c = *read;
            if (c == '"')
            {
                inQuotes = !inQuotes;
                ++read;
                continue;
            }
            // Taking both characters at once keeps an escaped quote from switching inQuotes.
            if (c == '\\' && (read[1] == '\\' || read[1] == '"'))
            {
                if (keepBackslash)
                    *write++ = '\\';
                *write++ = read[1];
                read += 2;
                continue;
            }
            *write++ = c;
            ++read;
        }
        // The NUL may land on the white space that ended the word: look at it first.
        const bool more = *read != '\0';
        *write++ = '\0';
        if (!more)
            break;
        // Steps over the ending white space by position, since it may be a NUL by now and would
        // stop the loop below.
        ++read;
        while (UTisSpace(*read))
            ++read;
    }
    return words.entries();
}

int32_t UT_MutableString::tokenize(UT_PtrVector& words, bool keepBackslash)
{
    if (isEmpty())
        return 0;
    makeOwnedKeepNull();
    return UTtokenizeInPlace(myText, words, keepBackslash);
}

// The closing null takes one slot, so at most capacity - 1 words are returned, though the whole
// text is cut.
int32_t UT_MutableString::tokenize(char** array, int32_t capacity, bool keepBackslash)
{
    if (!array || capacity < 1)
        return 0;
    UT_PtrVector words;
    const int32_t n = std::min(tokenize(words, keepBackslash), capacity - 1);
    for (int32_t i = 0; i < n; ++i)
        array[i] = static_cast<char*>(words(i));
    array[n] = nullptr;
    return n;
}

// Appends without emptying out, and the result counts what was there: two old strings and three
// words give 5.
int32_t UT_MutableString::parseIntoStrings(UT_StringArray& out, int32_t skip,
                                           const char* quoteChars, bool keepQuotes)
{
    UT_PtrVector words;
    const int32_t n = parseIntoArgs(words, skip, quoteChars, keepQuotes);
    for (int32_t i = 0; i < n; ++i)
    {
        // An empty word becomes the null holder, as every empty shared string is.
        out.append(UT_StringHolder(static_cast<const char*>(words(i))));
    }
    return static_cast<int32_t>(out.size());
}

int32_t UT_MutableString::parseAndExpand(UT_StringArray& words, UT_StringArray& expanded)
{
    words.clear();
    expanded.clear();
    makeOwnedOrEmpty();
    parseIntoStrings(words, 0, theExpandQuotes, false);
    for (const UT_StringHolder& word : words)
    {
        if (!UTexpandBrackets(word.c_str(), expanded))
            expanded.append(word);
    }
    return static_cast<int32_t>(expanded.size());
}

// Stores no closing null, so every slot can hold a word. Words without an expansion are strdup
// copies, which the caller must free.
int32_t UT_MutableString::parseAndExpand(char** out, int32_t capacity)
{
    if (!out || capacity < 1)
        return 0;
    makeOwnedOrEmpty();
    UT_PtrVector words;
    const int32_t n = std::min(parseIntoArgs(words, 0, theExpandQuotes, false), capacity);
    UT_BracketList list{out, 0, capacity};
    for (int32_t i = 0; i < n; ++i)
    {
        const char* word = static_cast<const char*>(words(i));
        if (UTexpandBracketsToList(word, list) || list.count >= list.capacity)
            continue;
        char* copy = strdup(word);
        if (!copy)
            break;
        list.items[list.count++] = copy;
    }
    return list.count;
}

// Adjacent separators give empty words, but one at the end adds none: ",a,,b," gives "", "a", "",
// "b".
int32_t UT_MutableString::splitAtChar(UT_PtrVector& words, char separator)
{
    words.setEntry(0, nullptr);
    if (isEmpty())
        return 0;
    // A borrowed text is copied first: the cuts must land in characters of the string's own.
    makeOwnedKeepNull();
    for (char* rest = myText; *rest;)
    {
        words.setEntry(words.entries(), rest);
        // strchr would find the terminator for a NUL separator, and the scan would run past the
        // end; such a separator gives one word instead.
        char* cut = separator ? std::strchr(rest, separator) : nullptr;
        if (!cut)
            break;
        *cut = '\0';
        rest = cut + 1;
    }
    return words.entries();
}

int32_t UT_MutableString::splitAtChar(char** array, int32_t capacity, char separator)
{
    if (!array || capacity < 1)
        return 0;
    int32_t stored = 0;
    if (!isEmpty())
    {
        makeOwnedKeepNull();
        // With capacity 3, "a,b,c" stores a and b; b is still cut off from the rest, and c is
        // dropped.
        for (char* rest = myText; *rest && stored < capacity - 1;)
        {
            array[stored++] = rest;
            char* cut = separator ? std::strchr(rest, separator) : nullptr;
            if (!cut)
                break;
            *cut = '\0';
            rest = cut + 1;
        }
    }
    array[stored] = nullptr;
    return stored;
}

int32_t UT_MutableString::splitAtChars(char** array, int32_t capacity, const char* separators)
{
    if (!array || capacity < 1)
        return 0;
    int32_t stored = 0;
    if (!isEmpty() && capacity >= 2)
    {
        makeOwnedKeepNull();
        // With no separators the whole text is one word.
        if (!separators)
            separators = "";
        char* p = myText + std::strspn(myText, separators);
        while (*p && stored < capacity - 1)
        {
            array[stored++] = p;
            char* cut = std::strpbrk(p, separators);
            if (!cut)
                break;
            *cut = '\0';
            p = cut + 1;
            // Skipping the whole run means no word is ever empty, unlike in splitAtChar.
            p += std::strspn(p, separators);
        }
    }
    array[stored] = nullptr;
    return stored;
}
