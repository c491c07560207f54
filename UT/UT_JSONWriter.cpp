#include "UT_JSONWriter.h"

#include "UT_JSONBinary.h"
#include "UT_JSONNode.h"
#include "UT_Options.h"
#include "UT_PackedBits.h"
#include "UT_StringArray.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <vector>

namespace
{
constexpr int32_t theMapCode = '{';
constexpr int32_t theArrayCode = '[';

/// Writes value as a binary length code into out (room for 9 bytes) and answers its size. The
/// wider forms start one below their limit, so 0xFFFF and 0xFFFFFFFF take the next one.
int utEncodeLength(char* out, uint64_t value)
{
    if (value <= UT_JSON_BIN_LENGTH_MAX_SHORT)
    {
        out[0] = static_cast<char>(value);
        return 1;
    }
    if (value < 0xFFFF)
    {
        const uint16_t v = static_cast<uint16_t>(value);
        out[0] = static_cast<char>(UT_JSON_BIN_LENGTH_16);
        std::memcpy(out + 1, &v, 2);
        return 3;
    }
    if (value < 0xFFFFFFFFu)
    {
        const uint32_t v = static_cast<uint32_t>(value);
        out[0] = static_cast<char>(UT_JSON_BIN_LENGTH_32);
        std::memcpy(out + 1, &v, 4);
        return 5;
    }
    out[0] = static_cast<char>(UT_JSON_BIN_LENGTH_64);
    std::memcpy(out + 1, &value, 8);
    return 9;
}

/// Bytes per element of a uniform array in binary; 0 for bools (bits), strings and unknown
/// codes.
int64_t utElementSize(int32_t type)
{
    switch (type)
    {
    case UT_JSONWriter::UT_JSON_INT8:
    case UT_JSONWriter::UT_JSON_UINT8:
        return 1;
    case UT_JSONWriter::UT_JSON_INT16:
    case UT_JSONWriter::UT_JSON_UINT16:
    case UT_JSONWriter::UT_JSON_REAL16:
        return 2;
    case UT_JSONWriter::UT_JSON_INT32:
    case UT_JSONWriter::UT_JSON_REAL32:
        return 4;
    case UT_JSONWriter::UT_JSON_INT64:
    case UT_JSONWriter::UT_JSON_REAL64:
        return 8;
    default:
        return 0;
    }
}

int64_t utMeasure(const char* text, int64_t length)
{
    if (length > 0)
        return length;
    return text ? static_cast<int64_t>(std::strlen(text)) : 0;
}

/// The escape letter of the seven bytes quoted text escapes, else 0.
constexpr char utEscapeOf(unsigned char c)
{
    switch (c)
    {
    case '\b': return 'b';
    case '\t': return 't';
    case '\n': return 'n';
    case '\f': return 'f';
    case '\r': return 'r';
    case '"': return '"';
    case '\\': return '\\';
    default: return 0;
    }
}

struct utEscapeTable
{
    char letter[256] = {};
    constexpr utEscapeTable()
    {
        for (int c = 0; c < 256; ++c)
            letter[c] = utEscapeOf(static_cast<unsigned char>(c));
    }
};
constexpr utEscapeTable theEscapes;

/// Whether any of the eight bytes may be one that quoted text escapes: a byte below 0x0E (the
/// five control escapes lie in 8..13), a double quote or a backslash. Exact about presence.
inline bool utMayNeedEscape(uint64_t word)
{
    constexpr uint64_t theOnes = 0x0101010101010101ULL;
    constexpr uint64_t theHighs = 0x8080808080808080ULL;
    const uint64_t quote = word ^ (theOnes * '"');
    const uint64_t backslash = word ^ (theOnes * '\\');
    const uint64_t low = (word - theOnes * 0x0E) & ~word;
    const uint64_t isQuote = (quote - theOnes) & ~quote;
    const uint64_t isBackslash = (backslash - theOnes) & ~backslash;
    return ((low | isQuote | isBackslash) & theHighs) != 0;
}
} // namespace

UT_JSONWriter::UT_JSONWriter(const UT_Options* options)
{
    if (options)
        importOptions(*options);
}

UT_JSONWriter::~UT_JSONWriter() = default;

// --- Options -------------------------------------------------------------------------------------

void UT_JSONWriter::importOptions(const UT_Options& options)
{
    int32_t value;
    bool flag;
    if (options.fetchInt("json:precision", value))
        myPrecision = value < 2 ? 1 : value;
    if (options.fetchInt("json:indentstep", value))
        myIndentStep = value;
    if (options.fetchBool("json:usetokens", flag))
        myUseTokens = flag;
    if (options.fetchInt("json:textwidth", value))
        myTextWidth = value;
    if (options.fetchBool("json:comments", flag))
        myComments = flag;
    if (options.fetchBool("json:prettyprint", flag))
        myPrettyPrint = flag;
    if (options.fetchBool("json:prettycompact", flag))
        myPrettyCompact = flag;
}

void UT_JSONWriter::exportOptions(UT_Options& options) const
{
    options.setInt64("json:precision", myPrecision)
        .setInt64("json:indentstep", myIndentStep)
        .setBool("json:usetokens", myUseTokens)
        .setInt64("json:textwidth", myTextWidth)
        .setBool("json:comments", myComments)
        .setBool("json:prettyprint", myPrettyPrint)
        .setBool("json:prettycompact", myPrettyCompact);
}

bool UT_JSONWriter::setBinary(bool binary)
{
    if (!binary || myBinary)
        return true;
    myBinary = true;
    const uint32_t magic = UT_JSON_BIN_MAGIC;
    return emitToken(UT_JSON_BIN_MARKER, &magic, 4);
}

// --- Text layout ---------------------------------------------------------------------------------

void UT_JSONWriter::trackColumn(int64_t n)
{
    myColumn += static_cast<int32_t>(n);
    if (myTextWidth != 0 && myColumn >= myTextWidth)
        myWrapPending = true;
    else
        myAfterKey = false;
}

bool UT_JSONWriter::emitText(const char* text, int64_t length)
{
    myOut.append(text, length);
    trackColumn(length);
    return true;
}

bool UT_JSONWriter::flushText()
{
    if (myOut.isEmpty())
        return true;
    const bool ok = emitBytes(myOut.c_str(), myOut.length());
    myOut.clear();
    return ok;
}

bool UT_JSONWriter::flushLongText()
{
    return myOut.length() < theTextPiece || flushText();
}

bool UT_JSONWriter::lineBreak(bool force)
{
    if (!myPrettyPrint || myAfterKey || (myStack.isEmpty() && !force))
    {
        myWrapPending = false;
        myAfterKey = false;
        return true;
    }
    if (!emitText("\n", 1))
        return false;
    if (myIndentation > 0)
    {
        myWrapPending = false;
        emitText(indentText().c_str(), indentText().length());
    }
    myColumn = myIndentation;
    myWrapPending = false;
    return true;
}

void UT_JSONWriter::rebuildIndentation()
{
    // Built when a line break next writes it: compact text and runs of closing brackets never
    // need most of them.
    myIndentStale = true;
}

const UT_TextBuffer& UT_JSONWriter::indentText()
{
    // Tabs of 8 columns, whatever the indent step.
    if (myIndentStale)
        myIndentText.setIndentation(myIndentation, 8);
    myIndentStale = false;
    return myIndentText;
}

void UT_JSONWriter::push(int32_t code)
{
    myIndentation += myIndentStep;
    if (myIndentation < 1)
        myIndentation = 0;
    rebuildIndentation();
    myStack.append(code);
    mySeparator = 0;
}

void UT_JSONWriter::pop()
{
    if (!myStack.isEmpty())
        myStack.popBack();
    myIndentation = std::max(0, myIndentation - myIndentStep);
    rebuildIndentation();
    if (!myStack.isEmpty())
        mySeparator = myStack.last() == theArrayCode ? 1 : 2;
    myWrapPending = false;
}

bool UT_JSONWriter::prepare()
{
    if (myBinary)
        return true;
    if (mySeparator == 0)
    {
        if (!myStack.isEmpty())
            mySeparator = myStack.last() == theArrayCode ? 1 : 2;
        myWrapPending = false;
        return true;
    }
    if (!emitText(", ", myPrettyCompact ? 2 : 1))
        return false;
    return !myWrapPending || lineBreak(false);
}

bool UT_JSONWriter::endDocument()
{
    if (!myPrettyPrint || !myStack.isEmpty())
        return true;
    return emitText("\n", 1);
}

void UT_JSONWriter::indent(int32_t levels)
{
    myIndentation = std::max(0, myIndentation + levels * myIndentStep);
    rebuildIndentation();
}

// --- Pieces of output ----------------------------------------------------------------------------

bool UT_JSONWriter::emitToken(uint8_t token, const void* payload, int64_t size)
{
    char bytes[9];
    bytes[0] = static_cast<char>(token);
    std::memcpy(bytes + 1, payload, static_cast<size_t>(size));
    return emitBytes(bytes, 1 + size);
}

bool UT_JSONWriter::emitLength(int64_t value)
{
    char bytes[9];
    return emitBytes(bytes, utEncodeLength(bytes, static_cast<uint64_t>(std::max<int64_t>(value, 0))));
}

bool UT_JSONWriter::emitBinaryString(const char* text, int64_t length)
{
    char head[10];
    head[0] = static_cast<char>(UT_JSON_BIN_STRING);
    const int64_t headSize = 1 + utEncodeLength(head + 1, static_cast<uint64_t>(length));
    // Short strings go out in one piece with their head.
    char joined[256];
    if (headSize + length <= int64_t(sizeof(joined)))
    {
        std::memcpy(joined, head, static_cast<size_t>(headSize));
        if (length > 0)
            std::memcpy(joined + headSize, text, static_cast<size_t>(length));
        return emitBytes(joined, headSize + length);
    }
    return emitBytes(head, headSize) && emitBytes(text, length);
}

bool UT_JSONWriter::emitStringToken(const UT_StringHolder& text)
{
    char bytes[20];
    auto found = myTokens.find(text);
    int64_t id;
    if (found != myTokens.end())
        id = found->value();
    else
    {
        id = myNextToken++;
        // The table keeps its own copy of borrowed text.
        myTokens.insert(UT_StringHolder(static_cast<const UT_StringHandle&>(text)), id);
        bytes[0] = static_cast<char>(UT_JSON_BIN_TOKEN_DEFINE);
        int64_t n = 1 + utEncodeLength(bytes + 1, static_cast<uint64_t>(id));
        n += utEncodeLength(bytes + n, static_cast<uint64_t>(text.length()));
        if (!emitBytes(bytes, n) || (text.length() > 0 && !emitBytes(text.c_str(), text.length())))
            return false;
    }
    bytes[0] = static_cast<char>(UT_JSON_BIN_TOKEN_REF);
    return emitBytes(bytes, 1 + utEncodeLength(bytes + 1, static_cast<uint64_t>(id)));
}

bool UT_JSONWriter::emitQuoted(const char* text, int64_t length)
{
    const int64_t before = myOut.length();
    myOut.append('"');
    int64_t run = 0;
    for (int64_t i = 0; i < length;)
    {
        // Eight bytes at a time past runs that hold nothing to escape.
        if (i + 8 <= length)
        {
            uint64_t word;
            std::memcpy(&word, text + i, 8);
            if (!utMayNeedEscape(word))
            {
                i += 8;
                continue;
            }
        }
        const char letter = theEscapes.letter[static_cast<unsigned char>(text[i])];
        if (letter != 0)
        {
            myOut.append(text + run, i - run);
            const char escape[2] = {'\\', letter};
            myOut.append(escape, 2);
            run = i + 1;
        }
        ++i;
    }
    myOut.append(text + run, length - run);
    myOut.append('"');
    trackColumn(myOut.length() - before);
    return true;
}

bool UT_JSONWriter::emitInteger(int64_t value)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof(digits), value).ptr;
    return emitText(digits, end - digits);
}

bool UT_JSONWriter::emitReal(double value, int32_t q, bool asReal)
{
    if (value == 0)
        return asReal ? emitText("0.0", 3) : emitText("0", 1);
    const int precision = q < 2 ? 1 : q;
    char digits[64];
    const char* text = digits;
    int64_t length = 0;
    UT_TextBuffer wide;
    const auto result = std::isfinite(value)
                            ? std::to_chars(digits, digits + sizeof(digits) - 2, value,
                                            std::chars_format::general, precision)
                            : std::to_chars_result{digits, std::errc::value_too_large};
    if (result.ec == std::errc())
        length = result.ptr - digits;
    else
    {
        // Infinities and NaN as the C library writes them, and precisions too long for the
        // buffer here.
        wide.appendPrintf("%.*g", precision, value);
        wide.append("  ", 2);
        text = wide.c_str();
        length = wide.length() - 2;
    }
    if (asReal && std::all_of(text, text + length, [](char c) { return c == '-' || (c >= '0' && c <= '9'); }))
    {
        char* end = const_cast<char*>(text) + length;
        end[0] = '.';
        end[1] = '0';
        length += 2;
    }
    return emitText(text, length);
}

int32_t UT_JSONWriter::precisionOf(int32_t type) const
{
    if (type == UT_JSON_REAL16)
        return halfPrecision();
    if (type == UT_JSON_REAL64)
        return doublePrecision();
    return floatPrecision();
}

// --- Structure -----------------------------------------------------------------------------------

bool UT_JSONWriter::openMap()
{
    if (myBinary)
    {
        if (!emitByte(UT_JSON_BIN_MAP_BEGIN))
            return false;
        push(theMapCode);
        return true;
    }
    if (!prepare() || !lineBreak(false) || !emitText("{", 1) || !flushText())
        return false;
    push(theMapCode);
    return true;
}

bool UT_JSONWriter::closeMap()
{
    pop();
    if (myBinary)
        return emitByte(UT_JSON_BIN_MAP_END);
    myAfterKey = false;
    return lineBreak(true) && emitText("}", 1) && endDocument() && flushText();
}

bool UT_JSONWriter::openArray()
{
    if (myBinary)
    {
        if (!emitByte(UT_JSON_BIN_ARRAY_BEGIN))
            return false;
    }
    else if (!prepare() || !lineBreak(false) || !emitText("[", 1) || !flushText())
        return false;
    push(theArrayCode);
    myUniformType = 0;
    return true;
}

bool UT_JSONWriter::closeArray(bool lineBreakFirst)
{
    pop();
    if (myBinary)
        return emitByte(UT_JSON_BIN_ARRAY_END);
    if (lineBreakFirst && !lineBreak(true))
        return false;
    return emitText("]", 1) && endDocument() && flushText();
}

bool UT_JSONWriter::writeKey(const char* text, int64_t length)
{
    length = utMeasure(text, length);
    if (myBinary)
        return emitBinaryString(text, length);
    const bool inArray = !myStack.isEmpty() && myStack.last() == theArrayCode;
    if (!prepare() || !lineBreak(false))
        return false;
    mySeparator = 0;
    if (!emitQuoted(text, length))
        return false;
    const char* after = inArray ? ", " : ": ";
    if (!emitText(after, myPrettyCompact ? 2 : 1))
        return false;
    myAfterKey = true;
    return flushText();
}

bool UT_JSONWriter::writeKeyHolder(const UT_StringHolder& key)
{
    if (myBinary && myUseTokens)
        return emitStringToken(key);
    if (key.length() == 0)
        return writeKey("", 0);
    return writeKey(key.c_str(), key.length());
}

// --- Scalars -------------------------------------------------------------------------------------

bool UT_JSONWriter::writeNull()
{
    if (myBinary)
        return emitByte(UT_JSON_BIN_NULL);
    return prepare() && emitText("null", 4) && flushText();
}

bool UT_JSONWriter::writeBool(bool value)
{
    if (myBinary)
        return emitByte(value ? UT_JSON_BIN_TRUE : UT_JSON_BIN_FALSE);
    return prepare() && (value ? emitText("true", 4) : emitText("false", 5)) && flushText();
}

bool UT_JSONWriter::writeInt32(int32_t value)
{
    if (!myBinary)
        return prepare() && emitInteger(value) && flushText();
    if (value >= -128 && value <= 127)
    {
        const int8_t v = static_cast<int8_t>(value);
        return emitToken(UT_JSON_BIN_INT8, &v, 1);
    }
    if (value >= -32768 && value <= 32767)
    {
        const int16_t v = static_cast<int16_t>(value);
        return emitToken(UT_JSON_BIN_INT16, &v, 2);
    }
    return emitToken(UT_JSON_BIN_INT32, &value, 4);
}

bool UT_JSONWriter::writeInt64(int64_t value)
{
    // -2147483648 takes the wide form, as the 32-bit forms are kept for +-2147483647.
    if (myBinary && value >= -2147483647 && value <= 2147483647)
        return writeInt32(static_cast<int32_t>(value));
    return writeInt64Wide(value);
}

bool UT_JSONWriter::writeInt64Wide(int64_t value)
{
    if (myBinary)
        return emitToken(UT_JSON_BIN_INT64, &value, 8);
    return prepare() && emitInteger(value) && flushText();
}

bool UT_JSONWriter::writeFloat16(Imath::half value)
{
    if (myBinary)
    {
        const uint16_t bits = value.bits();
        return emitToken(UT_JSON_BIN_REAL16, &bits, 2);
    }
    return prepare() && emitReal(float(value), halfPrecision(), false) && flushText();
}

bool UT_JSONWriter::writeFloat32(float value)
{
    if (myBinary)
        return emitToken(UT_JSON_BIN_REAL32, &value, 4);
    return prepare() && emitReal(value, floatPrecision(), false) && flushText();
}

bool UT_JSONWriter::writeFloat64(double value)
{
    if (myBinary)
        return emitToken(UT_JSON_BIN_REAL64, &value, 8);
    return prepare() && emitReal(value, doublePrecision(), false) && flushText();
}

bool UT_JSONWriter::writeFloat16AsReal(Imath::half value)
{
    if (myBinary)
        return writeFloat16(value);
    return prepare() && emitReal(float(value), halfPrecision(), true) && flushText();
}

bool UT_JSONWriter::writeFloat32AsReal(float value)
{
    if (myBinary)
        return writeFloat32(value);
    return prepare() && emitReal(value, floatPrecision(), true) && flushText();
}

bool UT_JSONWriter::writeFloat64AsReal(double value)
{
    if (myBinary)
        return writeFloat64(value);
    return prepare() && emitReal(value, doublePrecision(), true) && flushText();
}

bool UT_JSONWriter::writeString(const char* text, int64_t length)
{
    length = utMeasure(text, length);
    if (myBinary)
        return emitBinaryString(text, length);
    return prepare() && emitQuoted(text, length) && flushText();
}

bool UT_JSONWriter::writeStringHolder(const UT_StringHolder& text)
{
    if (myBinary && myUseTokens)
        return emitStringToken(text);
    if (text.length() == 0)
        return writeString("", 0);
    return writeString(text.c_str(), text.length());
}

bool UT_JSONWriter::writeValue(const UT_JSONNode& node)
{
    /// An open array or map: the keys of a map, the next element and how many are written.
    struct Frame
    {
        const UT_JSONNode* node;
        UT_StringArray keys;
        int64_t next = 0;
        int64_t count = 0;
    };
    // Frames, and the key arrays in them, are kept for the next container at their depth.
    std::vector<Frame> frames;
    size_t depth = 0;
    const auto pushFrame = [&](const UT_JSONNode* n) -> Frame&
    {
        if (depth == frames.size())
            frames.emplace_back();
        Frame& frame = frames[depth++];
        frame.node = n;
        frame.next = 0;
        return frame;
    };
    // Writes a scalar, or opens a container and makes it the innermost frame.
    const auto enter = [&](const UT_JSONNode* n) -> bool
    {
        if (!n)
            return writeNull();
        switch (n->kind())
        {
        case UT_JSONNode::KIND_NULL: return writeNull();
        case UT_JSONNode::KIND_BOOL: return writeBool(n->toBool());
        case UT_JSONNode::KIND_INT: return writeInt64(n->toInt64());
        case UT_JSONNode::KIND_REAL: return writeFloat64(n->toDouble());
        case UT_JSONNode::KIND_STRING:
        {
            const UT_StringHolder& text = *n->asStringHolder();
            return text.length() == 0 ? writeStringHolder(UT_StringHolder()) : writeStringHolder(text);
        }
        case UT_JSONNode::KIND_KEY: return writeKeyHolder(*n->asKeyHolder());
        case UT_JSONNode::KIND_ARRAY:
            if (!openArray())
                return false;
            pushFrame(n).count = n->asArray()->size();
            return true;
        case UT_JSONNode::KIND_MAP:
        {
            if (!openMap())
                return false;
            Frame& frame = pushFrame(n);
            const int64_t keys = n->asMap()->collectKeys(frame.keys);
            frame.count = std::min(keys, n->asMap()->size());
            return true;
        }
        }
        return writeNull();
    };
    if (!enter(&node))
        return false;
    while (depth > 0)
    {
        Frame& frame = frames[depth - 1];
        const UT_JSONNodeArray* array = frame.node->asArray();
        if (frame.next == frame.count)
        {
            --depth;
            if (!(array ? closeArray(true) : closeMap()))
                return false;
            continue;
        }
        const int64_t i = frame.next++;
        const UT_JSONNode* child;
        if (array)
            child = array->at(i);
        else
        {
            if (!writeKeyHolder(frame.keys[i]))
                return false;
            child = frame.node->asMap()->at(i);
        }
        // enter may grow the frames: frame is not used after it.
        if (!enter(child))
            return false;
    }
    return true;
}

// --- Arrays of values ----------------------------------------------------------------------------

bool UT_JSONWriter::writeStringArray(const UT_StringArray& strings)
{
    if (!openArray())
        return false;
    for (int64_t i = 0; i < strings.size(); ++i)
        if (!writeStringHolder(strings[i]))
            return false;
    return closeArray(true);
}

bool UT_JSONWriter::writeStringArrayTexts(const UT_StringArray& strings)
{
    if (!openArray())
        return false;
    for (int64_t i = 0; i < strings.size(); ++i)
    {
        const UT_StringHolder& s = strings[i];
        if (!(s.length() == 0 ? writeString("", 0) : writeString(s.c_str(), s.length())))
            return false;
    }
    return closeArray(true);
}

bool UT_JSONWriter::openUniform(int32_t type)
{
    if (myBinary)
    {
        const uint8_t code = static_cast<uint8_t>(type);
        if (!emitToken(UT_JSON_BIN_UNIFORM, &code, 1))
            return false;
    }
    else if (!prepare() || !emitText("[", 1) || !flushText())
        return false;
    push(theArrayCode);
    myUniformType = type;
    return true;
}

bool UT_JSONWriter::closeUniform()
{
    pop();
    myUniformType = 0;
    if (myBinary)
        return true;
    return emitText("]", 1) && endDocument() && flushText();
}

template <typename T, typename TextFn>
bool UT_JSONWriter::writeUniform(int32_t type, int64_t count, const T* values, TextFn text)
{
    count = std::max<int64_t>(count, 0);
    if (myBinary && utElementSize(type) != int64_t(sizeof(T)))
        return false;
    if (!openUniform(type))
        return false;
    if (myBinary)
    {
        if (!emitLength(count) ||
            (count > 0 && !emitBytes(reinterpret_cast<const char*>(values), count * int64_t(sizeof(T)))))
            return false;
    }
    else
    {
        for (int64_t i = 0; i < count; ++i)
            if (!prepare() || !text(values[i]) || !flushLongText())
                return false;
    }
    return closeUniform();
}

#define UT_JSON_INTEGER_TEXT [this](auto v) { return emitInteger(static_cast<int64_t>(v)); }
#define UT_JSON_REAL_TEXT(q) [this, q](auto v) { return emitReal(static_cast<double>(v), q, false); }

bool UT_JSONWriter::writeUniformInt8(int64_t count, const int8_t* values)
{
    return writeUniform(UT_JSON_INT8, count, values, UT_JSON_INTEGER_TEXT);
}

bool UT_JSONWriter::writeUniformUInt8(int64_t count, const uint8_t* values)
{
    return writeUniform(UT_JSON_UINT8, count, values, UT_JSON_INTEGER_TEXT);
}

bool UT_JSONWriter::writeUniformInt16(int64_t count, const int16_t* values)
{
    return writeUniform(UT_JSON_INT16, count, values, UT_JSON_INTEGER_TEXT);
}

bool UT_JSONWriter::writeUniformUInt16(int64_t count, const uint16_t* values)
{
    return writeUniform(UT_JSON_UINT16, count, values, UT_JSON_INTEGER_TEXT);
}

bool UT_JSONWriter::writeUniformInt32(int64_t count, const int32_t* values)
{
    return writeUniform(UT_JSON_INT32, count, values, UT_JSON_INTEGER_TEXT);
}

bool UT_JSONWriter::writeUniformInt64(int64_t count, const int64_t* values)
{
    return writeUniform(UT_JSON_INT64, count, values, UT_JSON_INTEGER_TEXT);
}

bool UT_JSONWriter::writeUniformFloat16(int64_t count, const Imath::half* values)
{
    return writeUniformAs(UT_JSON_REAL16, count, values);
}

bool UT_JSONWriter::writeUniformFloat32(int64_t count, const float* values)
{
    return writeUniformAs(UT_JSON_REAL32, count, values);
}

bool UT_JSONWriter::writeUniformFloat64(int64_t count, const double* values)
{
    return writeUniformAs(UT_JSON_REAL64, count, values);
}

bool UT_JSONWriter::writeUniformAs(UT_JSONType type, int64_t count, const int8_t* values)
{
    return writeUniform(type, count, values, UT_JSON_INTEGER_TEXT);
}

bool UT_JSONWriter::writeUniformAs(UT_JSONType type, int64_t count, const uint8_t* values)
{
    return writeUniform(type, count, values, UT_JSON_INTEGER_TEXT);
}

bool UT_JSONWriter::writeUniformAs(UT_JSONType type, int64_t count, const int16_t* values)
{
    return writeUniform(type, count, values, UT_JSON_INTEGER_TEXT);
}

bool UT_JSONWriter::writeUniformAs(UT_JSONType type, int64_t count, const uint16_t* values)
{
    return writeUniform(type, count, values, UT_JSON_INTEGER_TEXT);
}

bool UT_JSONWriter::writeUniformAs(UT_JSONType type, int64_t count, const int32_t* values)
{
    return writeUniform(type, count, values, UT_JSON_INTEGER_TEXT);
}

bool UT_JSONWriter::writeUniformAs(UT_JSONType type, int64_t count, const int64_t* values)
{
    return writeUniform(type, count, values, UT_JSON_INTEGER_TEXT);
}

bool UT_JSONWriter::writeUniformAs(UT_JSONType type, int64_t count, const float* values)
{
    const int32_t q = precisionOf(type);
    return writeUniform(type, count, values, UT_JSON_REAL_TEXT(q));
}

bool UT_JSONWriter::writeUniformAs(UT_JSONType type, int64_t count, const double* values)
{
    const int32_t q = precisionOf(type);
    return writeUniform(type, count, values, UT_JSON_REAL_TEXT(q));
}

bool UT_JSONWriter::writeUniformAs(UT_JSONType type, int64_t count, const Imath::half* values)
{
    const int32_t q = precisionOf(type);
    return writeUniform(type, count, values, [this, q](Imath::half v) { return emitReal(float(v), q, false); });
}

bool UT_JSONWriter::writeUniformBoolArray(int64_t count, const UT_PackedBits& bits, bool asBools)
{
    count = std::max<int64_t>(count, 0);
    const bool bools = myBinary || asBools;
    if (!beginUniformArray(count, bools ? UT_JSON_BOOL : UT_JSON_INT8))
        return false;
    for (int64_t i = 0; i < count; ++i)
    {
        const bool bit = i < bits.size() && bits.getBit(i);
        if (!(bools ? uniformWrite(bit) : uniformWrite(int8_t(bit ? 1 : 0))))
            return false;
    }
    return endUniformArray();
}

// --- Declared-length uniform arrays --------------------------------------------------------------

bool UT_JSONWriter::beginUniformArray(int64_t count, UT_JSONType type)
{
    count = std::max<int64_t>(count, 0);
    if (!openUniform(type))
        return false;
    myUniformLength = count;
    myUniformWritten = 0;
    myBitWord = 0;
    myBitsInWord = 0;
    return !myBinary || emitLength(count);
}

int64_t UT_JSONWriter::uniformRoom(int64_t n)
{
    n = std::max<int64_t>(n, 0);
    const int64_t room = std::max<int64_t>(0, myUniformLength - myUniformWritten);
    myUniformWritten += n;
    return std::min(n, room);
}

template <typename T, typename TextFn>
bool UT_JSONWriter::uniformElements(const T* values, int64_t n, TextFn text)
{
    if (myBinary && utElementSize(myUniformType) != int64_t(sizeof(T)))
        return false;
    const int64_t take = uniformRoom(n);
    if (myBinary)
        return take == 0 || emitBytes(reinterpret_cast<const char*>(values), take * int64_t(sizeof(T)));
    for (int64_t i = 0; i < take; ++i)
        if (!prepare() || !text(values[i]) || !flushLongText())
            return false;
    return flushText();
}

bool UT_JSONWriter::uniformWrite(const int8_t* values, int64_t n)
{
    return uniformElements(values, n, UT_JSON_INTEGER_TEXT);
}

bool UT_JSONWriter::uniformWrite(const uint8_t* values, int64_t n)
{
    return uniformElements(values, n, UT_JSON_INTEGER_TEXT);
}

bool UT_JSONWriter::uniformWrite(const int16_t* values, int64_t n)
{
    return uniformElements(values, n, UT_JSON_INTEGER_TEXT);
}

bool UT_JSONWriter::uniformWrite(const uint16_t* values, int64_t n)
{
    return uniformElements(values, n, UT_JSON_INTEGER_TEXT);
}

bool UT_JSONWriter::uniformWrite(const int32_t* values, int64_t n)
{
    return uniformElements(values, n, UT_JSON_INTEGER_TEXT);
}

bool UT_JSONWriter::uniformWrite(const int64_t* values, int64_t n)
{
    return uniformElements(values, n, UT_JSON_INTEGER_TEXT);
}

bool UT_JSONWriter::uniformWrite(const float* values, int64_t n)
{
    const int32_t q = precisionOf(myUniformType);
    return uniformElements(values, n, UT_JSON_REAL_TEXT(q));
}

bool UT_JSONWriter::uniformWrite(const double* values, int64_t n)
{
    const int32_t q = precisionOf(myUniformType);
    return uniformElements(values, n, UT_JSON_REAL_TEXT(q));
}

bool UT_JSONWriter::uniformWrite(const Imath::half* values, int64_t n)
{
    const int32_t q = precisionOf(myUniformType);
    return uniformElements(values, n, [this, q](Imath::half v) { return emitReal(float(v), q, false); });
}

#undef UT_JSON_INTEGER_TEXT
#undef UT_JSON_REAL_TEXT

bool UT_JSONWriter::flushBitWord()
{
    const uint32_t word = myBitWord;
    myBitWord = 0;
    myBitsInWord = 0;
    return emitBytes(reinterpret_cast<const char*>(&word), 4);
}

bool UT_JSONWriter::uniformWrite(bool value)
{
    if (myBinary && myUniformType != UT_JSON_BOOL)
        return false;
    if (uniformRoom(1) == 0)
        return true;
    if (!myBinary)
        return prepare() && (value ? emitText("true", 4) : emitText("false", 5)) && flushText();
    if (value)
        myBitWord |= uint32_t(1) << myBitsInWord;
    return ++myBitsInWord < 32 || flushBitWord();
}

bool UT_JSONWriter::uniformWrite(const char* text, int64_t length)
{
    if (myBinary && myUniformType != UT_JSON_STRING)
        return false;
    if (uniformRoom(1) == 0)
        return true;
    length = utMeasure(text, length);
    if (!myBinary)
        return prepare() && emitQuoted(text, length) && flushText();
    return emitLength(length) && (length == 0 || emitBytes(text, length));
}

bool UT_JSONWriter::endUniformArray(int64_t* offered)
{
    if (offered)
        *offered = myUniformWritten;
    int64_t padding = std::max<int64_t>(0, myUniformLength - myUniformWritten);
    myUniformLength = 0;
    myUniformWritten = 0;
    if (!myBinary)
    {
        const char* zero = "0";
        if (myUniformType == UT_JSON_BOOL)
            zero = "false";
        else if (myUniformType == UT_JSON_STRING)
            zero = "\"\"";
        const int64_t zeroLength = static_cast<int64_t>(std::strlen(zero));
        for (; padding > 0; --padding)
            if (!prepare() || !emitText(zero, zeroLength) || !flushLongText())
                return false;
        return closeUniform();
    }
    static constexpr char theZeros[256] = {};
    if (myUniformType == UT_JSON_BOOL)
    {
        // Zero bits: the word in hand is completed, whole zero words follow, the rest starts
        // the last word.
        if (myBitsInWord + padding >= 32)
        {
            padding -= 32 - myBitsInWord;
            if (!flushBitWord())
                return false;
            for (int64_t words = padding / 32; words > 0; --words)
                if (!emitBytes(theZeros, 4))
                    return false;
            padding %= 32;
        }
        myBitsInWord += static_cast<int32_t>(padding);
        if (myBitsInWord > 0 && !flushBitWord())
            return false;
    }
    else
    {
        const int64_t size = myUniformType == UT_JSON_STRING ? 1 : utElementSize(myUniformType);
        for (int64_t bytes = padding * size; bytes > 0;)
        {
            const int64_t piece = std::min<int64_t>(bytes, sizeof(theZeros));
            if (!emitBytes(theZeros, piece))
                return false;
            bytes -= piece;
        }
    }
    return closeUniform();
}

// --- Other ---------------------------------------------------------------------------------------

bool UT_JSONWriter::writeComment(const char* format, ...)
{
    if (myBinary || !myComments || !myPrettyPrint)
        return true;
    if (!prepare())
        return false;
    mySeparator = 0;
    UT_TextBuffer text;
    va_list args;
    va_start(args, format);
    text.vprintf(format, args);
    va_end(args);
    lineBreak(false);
    emitText("// ", 3);
    emitText(text.c_str(), text.length());
    emitText("\n", 1);
    if (myIndentation > 0)
        emitText(indentText().c_str(), indentText().length());
    myColumn = myIndentation;
    myWrapPending = false;
    return flushText();
}

bool UT_JSONWriter::writeRawText(const char* text, int64_t length)
{
    length = utMeasure(text, length);
    if (isText())
        trackColumn(length);
    return length == 0 || emitBytes(text, length);
}

bool UT_JSONWriter::writeRawByte(uint8_t byte)
{
    return !myBinary || emitByte(byte);
}

void UT_JSONWriter::pushTokenScope()
{
    myTokenScopes.append(myNextToken);
    myNextToken = 0;
    myTokens.clear();
}

void UT_JSONWriter::popTokenScope()
{
    if (!myTokenScopes.isEmpty())
    {
        myNextToken = myTokenScopes.last();
        myTokenScopes.popBack();
    }
    myTokens.clear();
}

// --- Tiled blobs ---------------------------------------------------------------------------------

UT_JSONWriter::TiledStreamBuf::TiledStreamBuf(UT_JSONWriter& writer)
    : myWriter(writer), myTile(new char[theTileSize])
{
    static const UT_StringHolder theTileSizeKey("tilesize");
    writer.openArray();
    writer.openMap();
    if (writer.myBinary && writer.myUseTokens)
        writer.writeKeyHolder(theTileSizeKey);
    else
        writer.writeKey("tilesize", 8);
    writer.writeInt32(int32_t(theTileSize));
    writer.closeMap();
}

UT_JSONWriter::TiledStreamBuf::~TiledStreamBuf()
{
    if (myTile && myFill > 0 && !writeTile(myTile.get(), myFill))
        myTile.reset();
    myWriter.closeArray(true);
}

bool UT_JSONWriter::TiledStreamBuf::writeTile(const char* data, int64_t n)
{
    return myWriter.beginUniformArray(n, UT_JSON_UINT8) &&
           myWriter.uniformWrite(reinterpret_cast<const uint8_t*>(data), n) &&
           myWriter.endUniformArray();
}

bool UT_JSONWriter::TiledStreamBuf::writeRun(const char* data, int64_t n)
{
    if (!myTile)
        return false;
    if (myFill > 0)
    {
        const int64_t take = std::min(theTileSize - myFill, n);
        std::memcpy(myTile.get() + myFill, data, static_cast<size_t>(take));
        myFill += take;
        data += take;
        n -= take;
        if (myFill < theTileSize)
            return true;
        myFill = 0;
        if (!writeTile(myTile.get(), theTileSize))
        {
            myTile.reset();
            return false;
        }
    }
    for (; n >= theTileSize; data += theTileSize, n -= theTileSize)
        if (!writeTile(data, theTileSize))
        {
            myTile.reset();
            return false;
        }
    // The buffer is empty here: a run that did not fill it returned above.
    std::memcpy(myTile.get(), data, static_cast<size_t>(n));
    myFill = n;
    return true;
}

UT_JSONWriter::TiledStreamBuf::int_type UT_JSONWriter::TiledStreamBuf::overflow(int_type c)
{
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::eof();
    const char byte = traits_type::to_char_type(c);
    return writeRun(&byte, 1) ? c : traits_type::eof();
}

std::streamsize UT_JSONWriter::TiledStreamBuf::xsputn(const char* data, std::streamsize n)
{
    return writeRun(data, n) ? n : 0;
}

UT_JSONWriter::TiledStream::TiledStream(UT_JSONWriter& writer)
    : std::ostream(nullptr), myBuffer(new TiledStreamBuf(writer))
{
    rdbuf(myBuffer.get());
}

UT_JSONWriter::TiledStream::~TiledStream()
{
    // The last tile and the closing bracket go out before the stream itself goes.
    rdbuf(nullptr);
    myBuffer.reset();
}
