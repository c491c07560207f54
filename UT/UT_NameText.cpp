// The mutable string's name operations: identifiers, English plurals, extensions and the
// other file-name pieces, and renaming by a pair of wildcard patterns.
#include "UT_MutableString.h"

#include "UT_CharClass.h"
#include "UT_StringArray.h"
#include "UT_StringHolder.h"
#include "UT_TextBuffer.h"
#include "UT_TextSpan.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace
{
/// Whether text (of length n) ends with word, ignoring case.
bool utEndsWithWord(const char* text, size_t n, const char* word)
{
    const size_t w = std::strlen(word);
    return n >= w && strcasecmp(text + n - w, word) == 0;
}

bool utIsAlnumOrUnderscore(char c)
{
    return UTisAlnum(c) || c == '_';
}
} // namespace

bool UT_MutableString::underscoreNonAlnum()
{
    if (!myText)
        return false;
    bool changed = false;
    for (int64_t i = 0; myText[i]; ++i)
    {
        if (utIsAlnumOrUnderscore(myText[i]))
            continue;
        if (!changed)
        {
            makeOwnedOrEmpty();
            changed = true;
        }
        myText[i] = '_';
    }
    return changed;
}

bool UT_MutableString::isValidIdentifier(const char* allowed) const
{
    if (!myText)
        return true;
    for (const char* c = myText; *c; ++c)
    {
        if (!utIsAlnumOrUnderscore(*c) && !(allowed && std::strchr(allowed, *c)))
            return false;
    }
    // strchr finds the NUL of an empty text in every allowed set.
    return !UTisDigit(myText[0]) && !(allowed && std::strchr(allowed, myText[0]));
}

void UT_MutableString::pluralize()
{
    if (!myText)
        return;
    const size_t n = std::strlen(myText);
    if (n < 2)
        return;
    const char* t = myText;
    // Endings are found ignoring case; replaceSuffix compares case-sensitively, so a text
    // whose ending is in another case stays as it is.
    if (utEndsWithWord(t, n, "ouse") && !utEndsWithWord(t, n, "house"))
    {
        replaceSuffix("ouse", "ice");
        return;
    }
    if (utEndsWithWord(t, n, "child"))
    {
        *this += "ren";
        return;
    }
    if (utEndsWithWord(t, n, "man") && !utEndsWithWord(t, n, "human"))
    {
        replaceSuffix("man", "men");
        return;
    }
    if (utEndsWithWord(t, n, "ife") && !utEndsWithWord(t, n, "fife"))
    {
        if (!utEndsWithWord(t, n, "wildlife"))
            replaceSuffix("ife", "ives");
        return;
    }
    if (utEndsWithWord(t, n, "thief"))
    {
        replaceSuffix("thief", "thieves");
        return;
    }
    if (strcasecmp(t, "torus") == 0)
    {
        replaceSuffix("us", "i");
        return;
    }
    if (strcasecmp(t, "ox") == 0)
    {
        *this += "en";
        return;
    }
    const char last = t[n - 1];
    if (last == 'o' || last == 's' || last == 'x' || last == 'z' || utEndsWithWord(t, n, "sh") ||
        utEndsWithWord(t, n, "ch"))
    {
        *this += "es";
        return;
    }
    if (last == 'y' && !std::strchr("aeiou", t[n - 2]))
    {
        if (utEndsWithWord(t, n, "poly") && !utEndsWithWord(t, n, "opoly"))
            *this += "s";
        else
            replaceSuffix("y", "ies");
        return;
    }
    *this += "s";
}

UT_TextSpan UT_MutableString::extensionSpan() const
{
    if (!myText)
        return UT_TextSpan();
    const char* dot = std::strrchr(myText, '.');
    if (!dot || std::strchr(dot, '/'))
        return UT_TextSpan();
    return UT_TextSpan(dot, dot + std::strlen(dot));
}

UT_TextSpan UT_MutableString::fileNameSpan() const
{
    if (!myText)
        return UT_TextSpan();
    const char* name = fileName();
    return UT_TextSpan(name, name + std::strlen(name));
}

bool UT_MutableString::hasExtension(const char* ext) const
{
    const UT_TextSpan wanted = ext ? UT_TextSpan(ext, ext + std::strlen(ext)) : UT_TextSpan();
    return extensionSpan().compare(wanted, false) == 0;
}

UT_MutableString UT_MutableString::withExtension(const char* ext) const
{
    UT_TextBuffer text;
    if (myText)
    {
        const UT_TextSpan extension = extensionSpan();
        const char* end = extension.begin() ? extension.begin() : myText + std::strlen(myText);
        text.append(myText, end - myText);
    }
    text.append('.');
    if (ext)
        text.append(ext, static_cast<int64_t>(std::strlen(ext)));
    UT_MutableString result(text.c_str(), true);
    result.myFlags = theAlwaysDeepFlag;
    return result;
}

UT_MutableString UT_MutableString::takeExtensionArgument()
{
    UT_MutableString none;
    const UT_TextSpan extension = extensionSpan();
    if (!extension.begin())
        return none;
    const char* open = nullptr;
    for (const char* c = extension.begin(); c < extension.end(); ++c)
    {
        if (*c == '(')
            open = c;
    }
    if (!open)
        return none;

    // The argument ends at its first '-', else at the last ')'; a leading '-' belongs to it,
    // and then the next ')' or '-' behind it ends it.
    UT_MutableString argument(open + 1, true);
    const char* arg = argument.c_str();
    const char* end = std::strchr(arg, '-');
    if (!end)
        end = std::strrchr(arg, ')');
    if (end == arg)
        end = std::strpbrk(arg + 1, ")-");
    if (end)
        argument.truncate(end - arg);

    int64_t cut = open - myText;
    if (cut > 0 && myText[cut - 1] == ' ')
        --cut;
    truncate(cut);

    if (argument.isEmpty())
        return none;
    argument.myFlags = theAlwaysDeepFlag;
    return argument;
}

bool UT_MutableString::renameByPattern(const char* from, const char* to)
{
    UT_StringHolder chars;
    UT_StringArray stars;
    if (!matchPatternListCapture(from, chars, stars, true, nullptr))
        return false;
    if (!to || !std::strpbrk(to, "*?"))
    {
        deepAssign(to ? to : "");
        return true;
    }

    UT_TextBuffer result;
    int64_t star = 0, question = 0;
    for (const char* c = to; *c; ++c)
    {
        if (*c != '*' && *c != '?')
        {
            result.append(*c);
            continue;
        }
        int64_t& index = *c == '*' ? star : question;
        if (c[1] == '(')
        {
            const char* close = std::strchr(c + 2, ')');
            if (!close)
                return false;
            index = std::atoi(c + 2);
            c = close;
        }
        const bool isStar = &index == &star;
        const int64_t count = isStar ? stars.size() : chars.length();
        if (index < 0 || index >= count)
            continue;
        if (isStar)
            result.append(stars[index].c_str(), stars[index].length());
        else
            result.append(chars.c_str()[index]);
        index = std::min(index + 1, count - 1);
    }
    deepAssign(result.c_str());
    return true;
}
