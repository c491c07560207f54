#include "UT_PerfMonStatNames.h"

#include "UT_MutableString.h"
#include "UT_TextBuffer.h"

#include <cstring>

void UTperfMonObjectPath(UT_MutableString& buffer, const char* path, const char* sub)
{
    buffer = "";
    if (path && *path)
    {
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
    if (!buffer.isEmpty())
        buffer.append('/');
    buffer.append('{');
    buffer += sub;
    buffer.append('}');
}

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
void withSuffix(const char* text, const char* suffix, UT_TextBuffer& buffer)
{
    buffer.clear();
    if (text)
        buffer.append(text, int64_t(std::strlen(text)));
    buffer.append(suffix, int64_t(std::strlen(suffix)));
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
    if (length > cut)
        buffer.append(text, length - cut);
}

bool UTperfMonHasBracedPart(const char* text)
{
    if (!text || std::strlen(text) <= 2)
        return false;
    const char* open = std::strchr(text, '{');
    const char* close = std::strrchr(text, '}');
    if (!open || !close)
        return false;
    return close - open >= 2;
}

void UTperfMonSplitPath(const char* path, UT_MutableString& parent, UT_MutableString& leaf)
{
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
    if (file.buffer())
        leaf.assign(file.c_str());
    else
        leaf.assign("");
}
