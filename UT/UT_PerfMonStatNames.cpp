/*
 * Builds the names and paths of statistics and takes them apart again. The suffix builders share
 * one helper that refills the caller's buffer, and UTperfMonStripSuffix undoes them by length.
 * UTperfMonObjectPath puts sub data into brace groups, which the split functions look for from the
 * end of the text. No state is kept between calls; results go into the buffers passed in.
 */
#include "UT_PerfMonStatNames.h"

#include "UT_MutableString.h"
#include "UT_TextBuffer.h"

#include <cstring>

const char* UTperfMonTimeName()
{
    return "Time";
}

const char* UTperfMonUnaccountedName()
{
    return "Unaccounted";
}

const char* UTperfMonMemoryGrowthName()
{
    return "Memory Growth";
}

const char* UTperfMonTotalStatisticsName()
{
    return "Total Statistics";
}

namespace
{
// The buffer is cleared before text is read, so text must not point into that same buffer.
void withSuffix(const char* text, const char* suffix, size_t suffixLength,
                UT_TextBuffer& buffer)
{
    buffer.clear();
    if (text)
        buffer.append(text, int64_t(std::strlen(text)));
    buffer.append(suffix, int64_t(suffixLength));
}

// Takes the length from the literal's array type, less the final NUL: " (Self)" has N = 8 and
// appends 7 characters.
template <size_t N>
void withSuffix(const char* text, const char (&suffix)[N], UT_TextBuffer& buffer)
{
    withSuffix(text, suffix, N - 1, buffer);
}
} // namespace

void UTperfMonSelfName(const char* text, UT_TextBuffer& buffer)
{
    withSuffix(text, " (Self)", buffer);
}

void UTperfMonCountName(const char* text, UT_TextBuffer& buffer)
{
    withSuffix(text, " Count", buffer);
}

void UTperfMonAvgName(const char* text, UT_TextBuffer& buffer)
{
    withSuffix(text, " (Avg)", buffer);
}

void UTperfMonMinName(const char* text, UT_TextBuffer& buffer)
{
    withSuffix(text, " (Min)", buffer);
}

void UTperfMonMaxName(const char* text, UT_TextBuffer& buffer)
{
    withSuffix(text, " (Max)", buffer);
}

void UTperfMonDifferenceName(const char* text, UT_TextBuffer& buffer)
{
    withSuffix(text, " Difference", buffer);
}

void UTperfMonStripSuffix(const char* text, const char* suffix, UT_TextBuffer& buffer)
{
    buffer.clear();
    const int64_t length = text ? int64_t(std::strlen(text)) : 0;
    const int64_t cut = suffix ? int64_t(std::strlen(suffix)) : 0;
    // "Cook (Self)" has 11 characters and " (Self)" has 7, so the first 4 remain.
    if (length > cut)
        buffer.append(text, length - cut);
}

void UTperfMonObjectPath(UT_MutableString& buffer, const char* path, const char* sub)
{
    buffer = "";
    if (path && *path)
    {
        // Later colons stay as they are: "/a:b:c" becomes "/a/{Sub Data}/b:c".
        const char* colon = std::strchr(path, ':');
        if (colon)
        {
            buffer.append(path, colon - path);
            buffer += "/{Sub Data}/";
            buffer += colon + 1;
        }
        else
            buffer += path;
    }
    if (!sub || !*sub)
        return;
    // Without a path there is nothing to separate: sub "x" alone gives "{x}", not "/{x}".
    if (!buffer.isEmpty())
        buffer.append('/');
    buffer.append('{');
    buffer += sub;
    buffer.append('}');
}

void UTperfMonBraced(UT_TextBuffer& buffer, const char* text)
{
    buffer.clear();
    buffer.append('{');
    if (text)
        buffer.append(text, int64_t(std::strlen(text)));
    buffer.append('}');
}

void UTperfMonStripBraces(UT_MutableString& text)
{
    // "{}" stays as it is, and only one pair goes: "{{a}}" becomes "{a}".
    const int64_t length = text.length();
    const char* s = text.buffer();
    if (!s || length <= 2 || s[0] != '{' || s[length - 1] != '}')
        return;
    text.assign(s + 1, int32_t(length - 2));
}

bool UTperfMonHasBracedPart(const char* text)
{
    if (!text || std::strlen(text) <= 2)
        return false;
    // "a{b}" has a distance of 2 and passes, "a{}" has 1 and fails; a '}' that stands before the
    // '{' gives a negative distance and fails too.
    const char* open = std::strchr(text, '{');
    const char* close = std::strrchr(text, '}');
    if (!open || !close)
        return false;
    // The text from the last '}' on, plus one, is shorter than the text from the first '{' on.
    return close - open >= 2;
}

void UTperfMonSplitSubData(const char* text, UT_MutableString& name, UT_MutableString& sub)
{
    // The whole text as name and an empty sub are the result of the early returns below.
    name.deepAssign(text);
    sub.assign("");
    if (!text)
        return;
    const int64_t length = int64_t(std::strlen(text));
    const char* open = std::strrchr(text, '{');
    if (!open || length - (open - text) < 3 || text[length - 1] != '}')
        return;
    // For "Cook/{Sub Data}" the length is 15 and p is 5: sub takes 15 - 5 - 2 = 8 characters and
    // name takes 4, which drops the separator. With p at 0 or 1 no name stands before the group.
    const int64_t p = open - text;
    sub.assign(open + 1, int32_t(length - p - 2));
    if (p - 1 >= 1)
        name.assign(text, int32_t(p - 1));
    else
        name.assign("");
}

void UTperfMonSplitPath(const char* path, UT_MutableString& parent, UT_MutableString& leaf)
{
    // Reset first, so that the early returns below leave parent null.
    parent.deepAssign(nullptr);
    const int64_t length = path ? int64_t(std::strlen(path)) : 0;
    if (length == 0)
    {
        leaf.assign("");
        return;
    }
    if (path[length - 1] == '}')
    {
        const char* open = std::strrchr(path, '{');
        if (!open)
        {
            leaf.assign(path);
            return;
        }
        // In "/scene/group/{Sub Data}" p is 13, so the parent is the first 12 characters, without
        // the '/'.
        const int64_t p = open - path;
        leaf.assign(open);
        if (p > 2)
            parent.assign(path, int32_t(p - 1));
        return;
    }
    UT_MutableString whole;
    whole.assign(path);
    UT_MutableString file;
    whole.splitDirectoryAndFile(parent, file);
    leaf.assign(file.c_str());
}
