// UT_ColorList: the loader of rgb.txt-style colour files and the lookups.
#include "UT_ColorList.h"

#include "UT_FileStat.h"
#include "UT_IStream.h"
#include "UT_NumberParse.h"
#include "UT_TextBuffer.h"

#include <algorithm>
#include <climits>

// The typed map of names to colours, compiled once here.
template class UT_IndexedHashMapT<UT_StringHolder, UT_Color, ut_IndexedHashMapDeferNullAlloc>;

UT_ColorList::UT_ColorList() = default;

UT_ColorList::UT_ColorList(const char* path)
{
    load(path);
}

UT_ColorList::~UT_ColorList() = default;

void UT_ColorList::load(const char* path)
{
    // A folder opens for reading on Linux and then reads nothing; it is no colour file.
    UT_IFStream in;
    if (!path || !*path || UTisDirectory(path) || !in.open(path, false))
    {
        myErrorFlag = true;
        myErrorMessage = "Could not open file";
        return;
    }
    myErrorFlag = false;
    myBadLines = 0;
    myErrorLine = -1;
    myErrorMessage = "";

    UT_TextBuffer line;
    UT_StringHolder previousName;
    int64_t lineNumber = 0;
    for (;;)
    {
        const int64_t consumed = in.readLineSkippingComments(line, '!', false);
        if (consumed == 0)
            break;
        lineNumber += consumed;
        loadLine(line, lineNumber, previousName);
    }
}

void UT_ColorList::loadLine(const UT_TextBuffer& line, int64_t lineNumber,
                            UT_StringHolder& previousName)
{
    UT_IStream words(line, false);
    UT_MutableString word[4];
    int count = 0;
    while (count < 4 && words.readStringInMode(word[count], false))
        ++count;
    if (count < 4)
        return noteBadLine(lineNumber, "Too few arguments found");

    for (int i = 0; i < 3; ++i)
        if (!word[i].looksLikeNumber(false, false, false))
            return noteBadLine(lineNumber, "Illegal RGB values");
    double rgb[3];
    for (int i = 0; i < 3; ++i)
    {
        rgb[i] = 0;
        UTparseFloat(word[i].c_str(), nullptr, &rgb[i], 0);
        if (!(rgb[i] >= 0 && rgb[i] <= 255))
            return noteBadLine(lineNumber, "RGB values must be between 0 and 255 "
                                           "inclusive");
    }

    // The name: the fourth word and every further one, joined and lower-cased.
    UT_TextBuffer joined;
    joined.append(word[3].c_str(), word[3].length());
    for (UT_MutableString more; words.readStringInMode(more, false);)
        joined.append(more.c_str(), more.length());
    joined.lowerCase();
    UT_StringHolder name(joined);
    // The X11 list gives most names twice in a row, spaced and in capitals; the second is the
    // same name once normalised.
    if (name == previousName)
        return;
    previousName = name;
    myColors.add(name, new UT_Color(UT_ColorType::RGB, rgb[0] / 255, rgb[1] / 255, rgb[2] / 255));
}

void UT_ColorList::noteBadLine(int64_t lineNumber, const char* message)
{
    if (!myErrorFlag)
    {
        myErrorFlag = true;
        myErrorLine = int32_t(std::min<int64_t>(lineNumber, INT32_MAX));
        myErrorMessage = message;
    }
    if (myBadLines < INT32_MAX)
        ++myBadLines;
}

UT_Color UT_ColorList::getColor(const char* name) const
{
    if (!name || !*name)
        return UT_Color();
    const UT_Color* color = myColors.find(UT_StringHolder(name));
    return color ? *color : UT_Color();
}

UT_Color UT_ColorList::getColor(int index) const
{
    const UT_Color* color = myColors.valueById(index);
    return color ? *color : UT_Color();
}

const UT_StringHolder& UT_ColorList::getName(int index) const
{
    static const UT_StringHolder theEmpty;
    const UT_StringHolder* name = myColors.keyById(index);
    return name ? *name : theEmpty;
}

void UT_ColorList::getError(int& badLines, int& line, UT_MutableString& message) const
{
    if (!myErrorFlag)
        return;
    badLines = myBadLines;
    line = myErrorLine;
    message.assign(myErrorMessage.c_str());
}
