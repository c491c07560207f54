#include "UT_DialogTemplate.h"

#include "UT_TextBuffer.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace
{
/// The fixed part of an item: style, extended style, x, y, width, height, identifier and the
/// class pair.
constexpr int32_t theItemHeadSize = 22;
/// What an item's fixed part grows the buffer by when it does not fit.
constexpr int32_t theItemGrowth = 36;
/// Offset of the item count in the header.
constexpr int32_t theItemCountOffset = 8;

void utPutWord(uint8_t* at, uint16_t value)
{
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void utPutLong(uint8_t* at, uint32_t value)
{
    utPutWord(at, static_cast<uint16_t>(value));
    utPutWord(at + 2, static_cast<uint16_t>(value >> 16));
}
} // namespace

DialogTemplate::~DialogTemplate()
{
    std::free(myData);
}

void DialogTemplate::ensureRoom(int32_t n, int32_t grow)
{
    if (myLength + n <= myCapacity)
        return;
    int32_t capacity = myCapacity + grow;
    if (capacity < myLength + n)
        capacity = myLength + n;
    auto* data = static_cast<uint8_t*>(std::realloc(myData, static_cast<size_t>(capacity)));
    if (!data)
        throw std::bad_alloc();
    myData = data;
    myCapacity = capacity;
}

void DialogTemplate::appendRaw(const void* bytes, int32_t n)
{
    ensureRoom(n, 2 * n);
    std::memcpy(myData + myLength, bytes, static_cast<size_t>(n));
    myLength += n;
}

void DialogTemplate::appendWord(uint16_t value)
{
    uint8_t bytes[2];
    utPutWord(bytes, value);
    appendRaw(bytes, 2);
}

void DialogTemplate::appendText(const char* text)
{
    UT_TextBuffer wide;
    wide.convertUTF8ToUTF16(text);
    // The conversion leaves native 16-bit units ending in a zero unit; the template wants
    // them little-endian.
    const auto* units = reinterpret_cast<const char16_t*>(wide.c_str());
    int32_t count = 0;
    while (units[count] != 0)
        ++count;
    ++count; // the zero unit
    ensureRoom(2 * count, 4 * count);
    for (int32_t i = 0; i < count; ++i)
        utPutWord(myData + myLength + 2 * i, static_cast<uint16_t>(units[i]));
    myLength += 2 * count;
}

void DialogTemplate::alignTo4()
{
    const int32_t padding = (4 - myLength % 4) % 4;
    if (padding == 0)
        return;
    ensureRoom(padding, 2 * padding);
    std::memset(myData + myLength, 0, static_cast<size_t>(padding));
    myLength += padding;
}

void DialogTemplate::setHeader(uint32_t style, uint32_t exStyle, int16_t x, int16_t y,
                               int16_t width, int16_t height, const char* title,
                               uint16_t fontSize, const char* fontName)
{
    myLength = 0;
    uint8_t head[18];
    utPutLong(head, style);
    utPutLong(head + 4, exStyle);
    utPutWord(head + theItemCountOffset, 0);
    utPutWord(head + 10, static_cast<uint16_t>(x));
    utPutWord(head + 12, static_cast<uint16_t>(y));
    utPutWord(head + 14, static_cast<uint16_t>(width));
    utPutWord(head + 16, static_cast<uint16_t>(height));
    appendRaw(head, sizeof(head));
    appendWord(0); // no menu
    appendWord(0); // the standard dialog class
    appendText(title);
    if (style & theStyleSetFont)
    {
        appendWord(fontSize);
        appendText(fontName);
    }
}

void DialogTemplate::addItem(uint16_t classAtom, const char* text, uint32_t style, int16_t x,
                             int16_t y, int16_t width, int16_t height, uint16_t identifier)
{
    alignTo4();
    ensureRoom(theItemHeadSize, theItemGrowth);
    uint8_t* head = myData + myLength;
    utPutLong(head, style);
    utPutLong(head + 4, 0);
    utPutWord(head + 8, static_cast<uint16_t>(x));
    utPutWord(head + 10, static_cast<uint16_t>(y));
    utPutWord(head + 12, static_cast<uint16_t>(width));
    utPutWord(head + 14, static_cast<uint16_t>(height));
    utPutWord(head + 16, identifier);
    utPutWord(head + 18, 0xFFFF);
    utPutWord(head + 20, classAtom);
    myLength += theItemHeadSize;
    appendText(text);
    appendWord(0); // no creation data

    const uint16_t count = static_cast<uint16_t>(myData[theItemCountOffset] |
                                                 (myData[theItemCountOffset + 1] << 8));
    utPutWord(myData + theItemCountOffset, static_cast<uint16_t>(count + 1));
}

void DialogTemplate::finish()
{
    appendWord(0);
}
