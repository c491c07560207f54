#include "UT_Error.h"

#include "UT_IStream.h"
#include "UT_PathUtil.h"
#include "UT_SearchPath.h"
#include "UT_StringArray.h"
#include "UT_TextBuffer.h"

#include <cstring>
#include <mutex>
#include <unordered_map>

namespace
{
/// The catalogues read so far, by type word, under one lock that covers lookups and loads, so
/// two threads asking for the same new type word read its file once.
struct ut_ErrorCatalogues
{
    std::mutex lock;
    std::unordered_map<UT_StringHolder, UT_StringArray> texts;
};

ut_ErrorCatalogues& utCatalogues()
{
    static auto* theCatalogues = new ut_ErrorCatalogues;
    return *theCatalogues;
}

const char* const theIndent = "             ";

bool utIsLineEnd(char c)
{
    return c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void utUnknownError(UT_TextBuffer& out, const char* type, int32_t code)
{
    out.clear();
    out.appendPrintf("%s: unknown error: %d", type ? type : "", code);
}

/// Appends text with the backslash sequences \\, \n and \t translated; any other backslash
/// stays, and the character after it is read as ordinary text.
void utAppendUnescaped(UT_TextBuffer& out, const char* text, int64_t n)
{
    for (int64_t i = 0; i < n; ++i)
    {
        const char c = text[i];
        if (c != '\\' || i + 1 == n)
        {
            out.append(c);
            continue;
        }
        const char next = text[i + 1];
        if (next == '\\' || next == 'n' || next == 't')
        {
            out.append(next == 'n' ? '\n' : next == 't' ? '\t' : '\\');
            ++i;
            continue;
        }
        out.append(c);
    }
}
} // namespace

// --- Construction ---------------------------------------------------------------------------------

UT_Error::UT_Error(const char* type, int32_t code, const char* message, int32_t severity,
                   const UT_UniversalLogSourceLocation* location)
    : myType(type), myMessage(message, true), mySeverity(severity), myCode(code)
{
    if (location)
        myLocation = *location;
}

UT_Error::~UT_Error() = default;

int64_t UT_Error::getMemoryUsage(bool inclusive) const
{
    int64_t bytes = inclusive ? static_cast<int64_t>(sizeof(*this)) : 0;
    // Borrowed texts cost nothing here; an owned null counts its one byte.
    for (const UT_MutableString* text : {&myType, &myMessage})
        if (!text->isBorrowed())
            bytes += text->length() + 1;
    return bytes + myLocation.sourceMemory();
}

// --- Catalogues -----------------------------------------------------------------------------------

void UT_Error::parseCatalogue(UT_IStream& in, UT_StringArray& texts)
{
    UT_TextBuffer line;
    UT_TextBuffer piece;
    while (in.readLineSkippingComments(line, '#', false) > 0)
    {
        const char* text = line.c_str();
        const int64_t length = line.length();
        if (text[0] < '0' || text[0] > '9')
            continue;
        // The digits, saturated so that a huge number cannot wrap into range.
        int64_t code = 0;
        int64_t i = 0;
        for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i)
            if (code <= theMaxCatalogueCode)
                code = code * 10 + (text[i] - '0');
        if (code > theMaxCatalogueCode)
            continue;
        // The text begins after the one separator that follows the digits.
        int64_t start = i < length ? i + 1 : length;
        int64_t end = length;
        while (end > start + 1 && utIsLineEnd(text[end - 1]))
            --end; // never the first character
        while (texts.size() < code + 1)
            texts.append(UT_StringHolder());
        piece.clear();
        const UT_StringHolder& before = texts[code];
        piece.append(before.c_str(), before.length());
        utAppendUnescaped(piece, text + start, end - start);
        texts[code] = UT_StringHolder(piece);
    }
}

bool UT_Error::catalogueText(UT_StringHolder& out, const char* type, int32_t code)
{
    if (!type)
        return false;
    ut_ErrorCatalogues& catalogues = utCatalogues();
    std::lock_guard<std::mutex> hold(catalogues.lock);
    const UT_StringHolder key(type);
    auto found = catalogues.texts.find(key);
    if (found == catalogues.texts.end())
    {
        UT_MutableString fileName;
        if (UTisExplicitPath(type))
            fileName = UT_MutableString(type, true);
        else
        {
            UT_TextBuffer relative;
            relative.appendPrintf("error/%s", type);
            if (!UT_SearchPath::get(0)->findFile(relative.c_str(), fileName))
                fileName = UT_MutableString();
        }
        if (fileName.isEmpty())
            return false;
        UT_IFStream in(fileName.c_str(), true);
        if (in.isFailed())
            return false;
        UT_StringArray texts;
        parseCatalogue(in, texts);
        found = catalogues.texts.emplace(key, std::move(texts)).first;
    }
    const UT_StringArray& texts = found->second;
    if (code < 0 || code >= texts.size())
        return false;
    out = texts[code];
    return true;
}

const char* UT_Error::severityLabel(int32_t severity)
{
    switch (severity)
    {
    case 3:
        return "Warning:     ";
    case 4:
        return "Error:       ";
    case 5:
        return "Fatal error: ";
    default:
        return nullptr;
    }
}

bool UT_Error::labelledCatalogueText(UT_MutableString& out, const char* type, int32_t code,
                                     int32_t severity, int32_t previousSeverity, bool labels)
{
    UT_StringHolder text;
    if (!catalogueText(text, type, code))
        return false;
    if (!labels)
    {
        out = UT_MutableString(text.c_str(), true);
        return true;
    }
    UT_TextBuffer result;
    const char* rest = text.c_str();
    bool first = true;
    while (*rest)
    {
        const char* lineEnd = std::strchr(rest, '\n');
        const int64_t n = lineEnd ? lineEnd - rest : static_cast<int64_t>(std::strlen(rest));
        if (!first || severity == previousSeverity)
            result.append(theIndent, theLabelWidth);
        else if (const char* label = severityLabel(severity))
            result.append(label, theLabelWidth);
        first = false;
        result.append(rest, n);
        rest += n;
        if (*rest == '\n')
        {
            result.append('\n');
            ++rest;
        }
    }
    result.copyToMutableString(out);
    return true;
}

void UT_Error::substituteMessage(UT_TextBuffer& out, const char* format, const char* message)
{
    bool substituted = false;
    for (const char* p = format; *p; ++p)
    {
        if (p[0] == '%' && p[1] == '%')
        {
            out.append('%');
            ++p;
            continue;
        }
        if (!substituted && p[0] == '%' && p[1] == 's')
        {
            if (message)
                out.append(message, static_cast<int64_t>(std::strlen(message)));
            substituted = true;
            ++p;
            continue;
        }
        out.append(*p);
    }
}

// --- Texts ----------------------------------------------------------------------------------------

void UT_Error::messageText(UT_MutableString& out, int32_t previousSeverity, bool labels) const
{
    const char* type = myType.buffer();
    if (type && std::strcmp(type, "System") == 0)
    {
        const char* system = strerrordesc_np(myCode);
        UT_TextBuffer result;
        result.appendPrintf("%s", system ? system : "Unknown Error");
        if (!myMessage.isEmpty())
            result.appendPrintf(" (%s)", myMessage.c_str());
        result.copyToMutableString(out);
        return;
    }
    UT_TextBuffer result;
    UT_MutableString text;
    if (labelledCatalogueText(text, type, myCode, mySeverity, previousSeverity, labels))
        substituteMessage(result, text.c_str(), myMessage.buffer());
    else
        utUnknownError(result, type, myCode);
    result.copyToMutableString(out);
}

void UT_Error::formattedText(UT_TextBuffer& out) const
{
    UT_StringHolder text;
    if (!catalogueText(text, myType.buffer(), myCode))
    {
        utUnknownError(out, myType.buffer(), myCode);
        return;
    }
    out.clear();
    substituteMessage(out, text.c_str(), myMessage.buffer());
}
