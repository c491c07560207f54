#include "UT_JSONWriter.h"

#include "UT_JSONBinary.h"
#include "UT_JSONNode.h"
#include "UT_NumberWrite.h"
#include "UT_Options.h"
#include "UT_PackedBits.h"
#include "UT_StringArray.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

#include <emmintrin.h>

// The steps of every text operation, forced inline: the compiler would otherwise keep some of
// them out of line, and the library calls an inline definition kept out of line through its
// linkage table.
#define UT_JSON_INLINE [[gnu::always_inline]] inline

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

/// Each byte as quoted text writes it: the byte itself, or a backslash and its letter.
struct utEscapeTable
{
    char text[256][2] = {};
    uint8_t size[256] = {};
    constexpr utEscapeTable()
    {
        for (int c = 0; c < 256; ++c)
        {
            const char letter = utEscapeOf(static_cast<unsigned char>(c));
            text[c][0] = letter ? '\\' : static_cast<char>(c);
            text[c][1] = letter;
            size[c] = letter ? 2 : 1;
        }
    }
};
constexpr utEscapeTable theEscapes;

/// The two digits of every number below 100.
struct utDigitPairTable
{
    char text[100][2] = {};
    constexpr utDigitPairTable()
    {
        for (int i = 0; i < 100; ++i)
        {
            text[i][0] = static_cast<char>('0' + i / 10);
            text[i][1] = static_cast<char>('0' + i % 10);
        }
    }
};
constexpr utDigitPairTable theDigitPairs;

/// The count of decimal digits of value (1 for 0).
inline int utDecimalDigits(uint64_t value)
{
    int digits = 1;
    for (;;)
    {
        if (value < 10)
            return digits;
        if (value < 100)
            return digits + 1;
        if (value < 1000)
            return digits + 2;
        if (value < 10000)
            return digits + 3;
        value /= 10000;
        digits += 4;
    }
}

/// A bit for each of the 16 bytes that may be one quoted text escapes: a byte up to 13 (the
/// five control escapes lie in 8..13; the others there are copied), a double quote or a
/// backslash.
inline int utEscapeCandidates(__m128i bytes)
{
    const __m128i low = _mm_cmpeq_epi8(_mm_max_epu8(bytes, _mm_set1_epi8(13)), _mm_set1_epi8(13));
    const __m128i quote = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('"'));
    const __m128i backslash = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'));
    return _mm_movemask_epi8(_mm_or_si128(low, _mm_or_si128(quote, backslash)));
}

inline __m128i utLoad16(const char* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline void utStore16(char* p, __m128i bytes)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), bytes);
}

/// The bytes from text to end, escaped, at p (room for two bytes each); answers the end.
inline char* utPutEscapedBytes(char* p, const char* text, const char* end)
{
    for (; text < end; ++text)
    {
        const unsigned char c = static_cast<unsigned char>(*text);
        std::memcpy(p, theEscapes.text[c], 2);
        p += theEscapes.size[c];
    }
    return p;
}

/// Texts of 4 to 16 bytes, the usual keys and short values, tested at once as two overlapping
/// halves of Half bytes: false, with nothing written, when a byte may need an escape.
template <int Half>
inline bool utPutPlainHalves(char*& p, const char* text, int64_t length)
{
    uint64_t head = 0;
    uint64_t tail = 0;
    std::memcpy(&head, text, Half);
    std::memcpy(&tail, text + length - Half, Half);
    // Four-byte halves fill both lanes with the same eight bytes.
    const __m128i both = Half == 8 ? _mm_set_epi64x(int64_t(tail), int64_t(head))
                                   : _mm_set1_epi64x(int64_t(head | tail << 32));
    if (utEscapeCandidates(both))
        return false;
    std::memcpy(p, &head, Half);
    std::memcpy(p + length - Half, &tail, Half);
    p += length;
    return true;
}

/// Any other text: 16 bytes at a time, each run without escapes copied in one store. The last
/// bytes are read as the 16 that end the text, overlapping those before them: when none of the
/// 16 needs an escape, those before were copied unchanged too and the overlap stores the same
/// bytes again.
char* utPutEscapedRuns(char* p, const char* text, int64_t length)
{
    const char* const end = text + length;
    if (length < 16)
        return utPutEscapedBytes(p, text, end);
    while (end - text > 16)
    {
        const __m128i bytes = utLoad16(text);
        const int candidates = utEscapeCandidates(bytes);
        utStore16(p, bytes);
        if (candidates == 0)
        {
            p += 16;
            text += 16;
            continue;
        }
        // The plain bytes before the first candidate are in place; that one is written as
        // the table says.
        const int plain = __builtin_ctz(static_cast<unsigned>(candidates));
        p = utPutEscapedBytes(p + plain, text + plain, text + plain + 1);
        text += plain + 1;
    }
    const __m128i last = utLoad16(end - 16);
    if (utEscapeCandidates(last))
        return utPutEscapedBytes(p, text, end);
    utStore16(p - (16 - (end - text)), last);
    return p + (end - text);
}

/// Any text, escaped, at p (room for two bytes each); answers the end.
inline char* utPutEscaped(char* p, const char* text, int64_t length)
{
    if (length >= 8 && length <= 16 && utPutPlainHalves<8>(p, text, length))
        return p;
    if (length >= 4 && length < 8 && utPutPlainHalves<4>(p, text, length))
        return p;
    return utPutEscapedRuns(p, text, length);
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
        setTextWidth(value);
    if (options.fetchBool("json:comments", flag))
        myComments = flag;
    if (options.fetchBool("json:prettyprint", flag))
        setPrettyPrint(flag);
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
    updateCompactTarget();
    const uint32_t magic = UT_JSON_BIN_MAGIC;
    return emitToken(UT_JSON_BIN_MARKER, &magic, 4);
}

// --- Text ----------------------------------------------------------------------------------------

UT_JSON_INLINE char* UT_JSONWriter::beginText(int64_t room, const char* source)
{
    // Text is staged and handed to emitBytes, which appends it as an append does, when the
    // target is locked (it ignores the text) or the source text lies in the target's storage
    // (growing the target would move it).
    const bool direct = myDirect && !myDirect->isLocked() &&
                        !(source >= myDirect->c_str() && source < myDirect->c_str() + myDirect->capacity());
    myText = direct ? myDirect : &myOut;
    return myText->appendRoom(room);
}

UT_JSON_INLINE bool UT_JSONWriter::flushText()
{
    if (myText != &myOut || myOut.isEmpty())
        return true;
    const bool ok = emitBytes(myOut.c_str(), myOut.length());
    myOut.clear();
    return ok;
}

UT_JSON_INLINE void UT_JSONWriter::trackColumn(int64_t n)
{
    myColumn += n;
    if (myColumn >= myWrapColumn)
        myWrapPending = true;
    else
        myAfterKey = false;
}

UT_JSON_INLINE char* UT_JSONWriter::putText(char* p, const char* text, int64_t length)
{
    std::memcpy(p, text, static_cast<size_t>(length));
    trackColumn(length);
    return p + length;
}

char* UT_JSONWriter::putIndentation(char* p)
{
    // Tabs of 8 columns, whatever the indent step. The usual shallow runs are stored as 16
    // tabs and 8 blanks, of which the indentation keeps what it needs.
    const int64_t tabs = myIndentation / 8;
    const int64_t blanks = myIndentation % 8;
    if (tabs <= 16)
        utStore16(p, _mm_set1_epi8('\t'));
    else
        std::memset(p, '\t', static_cast<size_t>(tabs));
    std::memcpy(p + tabs, "        ", 8);
    trackColumn(tabs + blanks);
    return p + tabs + blanks;
}

UT_JSON_INLINE char* UT_JSONWriter::putLineBreak(char* p, bool force)
{
    if (!myPrettyPrint || myAfterKey || (myStack.isEmpty() && !force))
    {
        myWrapPending = false;
        myAfterKey = false;
        return p;
    }
    // After key is clear here, and the column and wrap flag are set afresh below: counting the
    // columns of the line break and the indentation would change nothing.
    *p++ = '\n';
    if (myIndentation > 0)
        p = putIndentation(p);
    myColumn = myIndentation;
    myWrapPending = false;
    return p;
}

UT_JSON_INLINE char* UT_JSONWriter::putPrepare(char* p)
{
    if (mySeparator == 0)
    {
        if (!myStack.isEmpty())
            mySeparator = myStack.last() == theArrayCode ? 1 : 2;
        myWrapPending = false;
        return p;
    }
    *p++ = ',';
    if (myPrettyCompact)
        *p++ = ' ';
    trackColumn(myPrettyCompact ? 2 : 1);
    return myWrapPending ? putLineBreak(p, false) : p;
}

UT_JSON_INLINE char* UT_JSONWriter::putEndDocument(char* p)
{
    if (!myPrettyPrint || !myStack.isEmpty())
        return p;
    return putText(p, "\n", 1);
}

// Compact text into a direct target. Without pretty printing no line break is written and every
// byte counts as a column, so the layout steps of an operation fold into a few stores: the
// comma, the column grown by all the operation's bytes, and the wrap flag set by the column
// alone, as the operation's last text sets it. The after-key flag is left as the steps would
// leave it, so that pretty printing switched on later goes on from the same state.

UT_JSON_INLINE UT_TextBuffer* UT_JSONWriter::compactTarget(const char* source) const
{
    UT_TextBuffer* const target = myCompact;
    if (!target || target->isLocked())
        return nullptr;
    if (source && source >= target->c_str() && source < target->c_str() + target->capacity())
        return nullptr;
    return target;
}

UT_JSON_INLINE char* UT_JSONWriter::putCompactSeparator(char* p, int32_t separator) const
{
    if (separator == 0)
        return p;
    // Read before the stores, which may alias it as far as the compiler knows.
    const int64_t size = myPrettyCompact ? 2 : 1;
    p[0] = ',';
    p[1] = ' ';
    return p + size;
}

UT_JSON_INLINE bool UT_JSONWriter::endCompact(UT_TextBuffer& target, char* start, char* end)
{
    target.appendWritten(end);
    const int64_t column = myColumn + (end - start);
    const bool wrap = column >= myWrapColumn;
    myColumn = column;
    myWrapPending = wrap;
    return wrap;
}

void UT_JSONWriter::push(int32_t code)
{
    myIndentation += myIndentStep;
    if (myIndentation < 1)
        myIndentation = 0;
    myStack.append(code);
    mySeparator = 0;
}

void UT_JSONWriter::pop()
{
    if (!myStack.isEmpty())
        myStack.popBack();
    myIndentation = std::max(0, myIndentation - myIndentStep);
    if (!myStack.isEmpty())
        mySeparator = myStack.last() == theArrayCode ? 1 : 2;
    myWrapPending = false;
}

void UT_JSONWriter::indent(int32_t levels)
{
    myIndentation = std::max(0, myIndentation + levels * myIndentStep);
}

UT_JSON_INLINE char* UT_JSONWriter::plainText(char* p, const char* text, int64_t length)
{
    std::memcpy(p, text, static_cast<size_t>(length));
    return p + length;
}

UT_JSON_INLINE char* UT_JSONWriter::quotedText(char* p, const char* text, int64_t length)
{
    *p++ = '"';
    p = utPutEscaped(p, text, length);
    *p++ = '"';
    return p;
}

UT_JSON_INLINE char* UT_JSONWriter::integerText(char* p, int64_t value)
{
    uint64_t magnitude = static_cast<uint64_t>(value);
    if (value < 0)
    {
        *p++ = '-';
        magnitude = 0 - magnitude;
    }
    // Written in place from the end, two digits at a time.
    char* const end = p + utDecimalDigits(magnitude);
    char* q = end;
    while (magnitude >= 100)
    {
        q -= 2;
        std::memcpy(q, theDigitPairs.text[magnitude % 100], 2);
        magnitude /= 100;
    }
    if (magnitude >= 10)
        std::memcpy(q - 2, theDigitPairs.text[magnitude], 2);
    else
        q[-1] = static_cast<char>('0' + magnitude);
    return end;
}

char* UT_JSONWriter::realText(char* p, double value, int32_t q, bool asReal)
{
    if (value == 0)
    {
        std::memcpy(p, "0.0", 3);
        return p + (asReal ? 3 : 1);
    }
    char* const start = p;
    // "%.*g" as the C library writes it, its texts of infinities and NaN included.
    p += UTwriteFloat(p, static_cast<uint64_t>(realRoom(q)), value, q < 2 ? 1 : q, UT_FLOAT_GENERAL, 0);
    if (asReal && std::all_of(start, p, [](char c) { return c == '-' || (c >= '0' && c <= '9'); }))
    {
        p[0] = '.';
        p[1] = '0';
        p += 2;
    }
    return p;
}

UT_JSON_INLINE char* UT_JSONWriter::putQuoted(char* p, const char* text, int64_t length)
{
    char* const end = quotedText(p, text, length);
    trackColumn(end - p);
    return end;
}

UT_JSON_INLINE char* UT_JSONWriter::putInteger(char* p, int64_t value)
{
    char* const end = integerText(p, value);
    trackColumn(end - p);
    return end;
}

char* UT_JSONWriter::putReal(char* p, double value, int32_t q, bool asReal)
{
    char* const end = realText(p, value, q, asReal);
    trackColumn(end - p);
    return end;
}

int32_t UT_JSONWriter::precisionOf(int32_t type) const
{
    if (type == UT_JSON_REAL16)
        return halfPrecision();
    if (type == UT_JSON_REAL64)
        return doublePrecision();
    return floatPrecision();
}

template <typename Put>
UT_JSON_INLINE bool UT_JSONWriter::writeTextValue(int64_t room, Put put, const char* source)
{
    if (UT_TextBuffer* const target = compactTarget(source))
    {
        // The after-key flag outlives a value only where the wrap flag is raised and no comma
        // came first (trackColumn and putPrepare).
        const int32_t separator = mySeparator;
        const bool afterKey = myAfterKey;
        char* const start = target->appendRoom(room + 2);
        char* const p = putCompactSeparator(start, separator);
        if (separator == 0 && !myStack.isEmpty())
            mySeparator = myStack.last() == theArrayCode ? 1 : 2;
        const bool wrap = endCompact(*target, start, put(p));
        myAfterKey = wrap && afterKey && separator == 0;
        return true;
    }
    char* p = beginText(room + layoutRoom(), source);
    p = putPrepare(p);
    char* const end = put(p);
    trackColumn(end - p);
    return endText(end);
}

// --- Binary --------------------------------------------------------------------------------------

UT_JSON_INLINE bool UT_JSONWriter::send(const void* data, int64_t length)
{
    if (!myDirect)
        return emitBytes(static_cast<const char*>(data), length);
    myDirect->append(data, length);
    return true;
}

bool UT_JSONWriter::emitToken(uint8_t token, const void* payload, int64_t size)
{
    char bytes[9];
    bytes[0] = static_cast<char>(token);
    std::memcpy(bytes + 1, payload, static_cast<size_t>(size));
    return send(bytes, 1 + size);
}

bool UT_JSONWriter::emitLength(int64_t value)
{
    char bytes[9];
    return send(bytes, utEncodeLength(bytes, static_cast<uint64_t>(std::max<int64_t>(value, 0))));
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
        return send(joined, headSize + length);
    }
    return send(head, headSize) && send(text, length);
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
        if (!send(bytes, n) || (text.length() > 0 && !send(text.c_str(), text.length())))
            return false;
    }
    bytes[0] = static_cast<char>(UT_JSON_BIN_TOKEN_REF);
    return send(bytes, 1 + utEncodeLength(bytes + 1, static_cast<uint64_t>(id)));
}

// --- Structure -----------------------------------------------------------------------------------

bool UT_JSONWriter::openMap()
{
    if (UT_TextBuffer* const target = compactTarget())
    {
        char* const start = target->appendRoom(3);
        char* const p = putCompactSeparator(start, mySeparator);
        *p = '{';
        endCompact(*target, start, p + 1);
        myAfterKey = false;
        push(theMapCode);
        return true;
    }
    if (myBinary)
    {
        if (!emitByte(UT_JSON_BIN_MAP_BEGIN))
            return false;
        push(theMapCode);
        return true;
    }
    char* p = beginText(1 + layoutRoom());
    p = putPrepare(p);
    p = putLineBreak(p, false);
    if (!endText(putText(p, "{", 1)))
        return false;
    push(theMapCode);
    return true;
}

bool UT_JSONWriter::closeMap()
{
    pop();
    if (UT_TextBuffer* const target = compactTarget())
    {
        char* const start = target->appendRoom(1);
        *start = '}';
        endCompact(*target, start, start + 1);
        myAfterKey = false;
        return true;
    }
    if (myBinary)
        return emitByte(UT_JSON_BIN_MAP_END);
    myAfterKey = false;
    char* p = beginText(1 + layoutRoom());
    p = putLineBreak(p, true);
    p = putText(p, "}", 1);
    return endText(putEndDocument(p));
}

bool UT_JSONWriter::openArray()
{
    if (UT_TextBuffer* const target = compactTarget())
    {
        char* const start = target->appendRoom(3);
        char* const p = putCompactSeparator(start, mySeparator);
        *p = '[';
        endCompact(*target, start, p + 1);
        myAfterKey = false;
    }
    else if (myBinary)
    {
        if (!emitByte(UT_JSON_BIN_ARRAY_BEGIN))
            return false;
    }
    else
    {
        char* p = beginText(1 + layoutRoom());
        p = putPrepare(p);
        p = putLineBreak(p, false);
        if (!endText(putText(p, "[", 1)))
            return false;
    }
    push(theArrayCode);
    myUniformType = 0;
    return true;
}

bool UT_JSONWriter::closeArray(bool lineBreakFirst)
{
    pop();
    if (UT_TextBuffer* const target = compactTarget())
    {
        // Without the line break, the after-key flag outlives the bracket where it raises
        // the wrap flag.
        const bool afterKey = myAfterKey;
        char* const start = target->appendRoom(1);
        *start = ']';
        const bool wrap = endCompact(*target, start, start + 1);
        myAfterKey = wrap && afterKey && !lineBreakFirst;
        return true;
    }
    if (myBinary)
        return emitByte(UT_JSON_BIN_ARRAY_END);
    char* p = beginText(1 + layoutRoom());
    if (lineBreakFirst)
        p = putLineBreak(p, true);
    p = putText(p, "]", 1);
    return endText(putEndDocument(p));
}

bool UT_JSONWriter::writeKey(const char* text, int64_t length)
{
    length = utMeasure(text, length);
    const bool inArray = !myStack.isEmpty() && myStack.last() == theArrayCode;
    if (UT_TextBuffer* const target = compactTarget(text))
    {
        const int64_t after = myPrettyCompact ? 2 : 1;
        char* const start = target->appendRoom(quotedRoom(length) + 4);
        char* p = putCompactSeparator(start, mySeparator);
        mySeparator = 0;
        p = quotedText(p, text, length);
        p[0] = inArray ? ',' : ':';
        p[1] = ' ';
        endCompact(*target, start, p + after);
        myAfterKey = true;
        return true;
    }
    if (myBinary)
        return emitBinaryString(text, length);
    char* p = beginText(quotedRoom(length) + 2 + layoutRoom(), text);
    p = putPrepare(p);
    p = putLineBreak(p, false);
    mySeparator = 0;
    p = putQuoted(p, text, length);
    p = putText(p, inArray ? ", " : ": ", myPrettyCompact ? 2 : 1);
    myAfterKey = true;
    return endText(p);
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
    return writeTextValue(4, [](char* p) { return plainText(p, "null", 4); });
}

bool UT_JSONWriter::writeBool(bool value)
{
    if (myBinary)
        return emitByte(value ? UT_JSON_BIN_TRUE : UT_JSON_BIN_FALSE);
    return writeTextValue(5, [value](char* p) { return value ? plainText(p, "true", 4) : plainText(p, "false", 5); });
}

bool UT_JSONWriter::writeInt32(int32_t value)
{
    if (!myBinary)
        return writeTextValue(theIntegerRoom, [value](char* p) { return integerText(p, value); });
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
    return writeTextValue(theIntegerRoom, [value](char* p) { return integerText(p, value); });
}

bool UT_JSONWriter::writeFloat16(Imath::half value)
{
    if (myBinary)
    {
        const uint16_t bits = value.bits();
        return emitToken(UT_JSON_BIN_REAL16, &bits, 2);
    }
    const int32_t q = halfPrecision();
    return writeTextValue(realRoom(q), [value, q](char* p) { return realText(p, float(value), q, false); });
}

bool UT_JSONWriter::writeFloat32(float value)
{
    if (myBinary)
        return emitToken(UT_JSON_BIN_REAL32, &value, 4);
    const int32_t q = floatPrecision();
    return writeTextValue(realRoom(q), [value, q](char* p) { return realText(p, value, q, false); });
}

bool UT_JSONWriter::writeFloat64(double value)
{
    if (myBinary)
        return emitToken(UT_JSON_BIN_REAL64, &value, 8);
    const int32_t q = doublePrecision();
    return writeTextValue(realRoom(q), [value, q](char* p) { return realText(p, value, q, false); });
}

bool UT_JSONWriter::writeFloat16AsReal(Imath::half value)
{
    if (myBinary)
        return writeFloat16(value);
    const int32_t q = halfPrecision();
    return writeTextValue(realRoom(q), [value, q](char* p) { return realText(p, float(value), q, true); });
}

bool UT_JSONWriter::writeFloat32AsReal(float value)
{
    if (myBinary)
        return writeFloat32(value);
    const int32_t q = floatPrecision();
    return writeTextValue(realRoom(q), [value, q](char* p) { return realText(p, value, q, true); });
}

bool UT_JSONWriter::writeFloat64AsReal(double value)
{
    if (myBinary)
        return writeFloat64(value);
    const int32_t q = doublePrecision();
    return writeTextValue(realRoom(q), [value, q](char* p) { return realText(p, value, q, true); });
}

bool UT_JSONWriter::writeString(const char* text, int64_t length)
{
    length = utMeasure(text, length);
    if (myBinary)
        return emitBinaryString(text, length);
    return writeTextValue(quotedRoom(length), [text, length](char* p) { return quotedText(p, text, length); }, text);
}

bool UT_JSONWriter::writeStringHolder(const UT_StringHolder& text)
{
    if (myBinary && myUseTokens)
        return emitStringToken(text);
    if (text.length() == 0)
        return writeString("", 0);
    return writeString(text.c_str(), text.length());
}

namespace
{
// A large tree is a web of small blocks, and writing it waits on memory more than on anything
// else: the walk asks for the blocks it will read a few steps before it reads them.

/// Starts loading the container or the string text of a node (null: nothing).
void utPrefetchContents(const UT_JSONNode* node)
{
    if (!node)
        return;
    if (const UT_JSONNodeMap* map = node->asMap())
        __builtin_prefetch(map);
    else if (const UT_JSONNodeArray* array = node->asArray())
        __builtin_prefetch(array);
    else if (const UT_StringHolder* text = node->asStringHolder())
        __builtin_prefetch(text->rep());
}

/// Starts loading what the elements after element i hold, each step from what the one before
/// it loaded: the node six ahead, the container or text of the one four ahead, the nodes behind
/// the container two ahead.
void utPrefetchAhead(const UT_JSONNodeArray& array, int64_t i, int64_t count)
{
    if (i + 6 < count)
        __builtin_prefetch(array.at(i + 6));
    if (i + 4 < count)
        utPrefetchContents(array.at(i + 4));
    if (i + 2 < count)
    {
        const UT_JSONNode* next = array.at(i + 2);
        if (!next)
            return;
        if (const UT_JSONNodeMap* map = next->asMap())
            map->prefetch();
        else if (const UT_JSONNodeArray* inner = next->asArray())
            inner->prefetch();
    }
}

/// An open array or map of the walk: its container, the next element and how many there are.
struct utWalkFrame
{
    const UT_JSONNodeArray* array;
    const UT_JSONNodeMap* map;
    int64_t next;
    int64_t count;
};
} // namespace

// Compact text into a direct target, walked with the writer's state in locals: the write
// position and the end of the target's room, the pending comma, the innermost open container.
// The stores of the text may alias any member as far as the compiler knows, so members would be
// read again after every byte. The writer's state is brought up to date at the end, as the
// calls of the general walk leave it: the column moved on by every byte, the wrap flag set by
// the column and the after-key flag cleared by the last close, the stack and the indentation as
// they were, the pending comma as that close leaves it.
//
// Each container adds the indent step to the indentation and takes it off again, which leaves
// it as it was when the step is not negative.
[[gnu::noinline, gnu::flatten]] void UT_JSONWriter::writeCompactValue(const UT_JSONNode& root, UT_TextBuffer& target)
{
    // Room is asked for as the compact steps ask for it, so that the target grows as it would
    // under them. appendRoom(0) only answers where the text ends: there is always room for the
    // terminator.
    const int64_t start = target.length();
    char* p = target.appendRoom(0);
    char* base = p - start;
    char* end = base + target.capacity();
    auto reload = [&]
    {
        p = target.appendRoom(0);
        base = p - target.length();
        end = base + target.capacity();
    };
    auto room = [&](int64_t n)
    {
        if (end - p <= n) [[unlikely]]
        {
            target.appendWritten(p);
            target.appendRoom(n);
            reload();
        }
    };

    // The bytes of the comma due before the next value or key: 0, or commaSize.
    const int64_t commaSize = myPrettyCompact ? 2 : 1;
    int64_t comma = mySeparator != 0 ? commaSize : 0;
    auto separate = [&](char* q)
    {
        q[0] = ',';
        q[1] = ' ';
        return q + comma;
    };

    // Quoted text: a map key (with its colon, or the comma of a key in an array) or a string.
    // Text that lies in the target's storage is staged and handed over as the general steps do
    // it, since growing the target would move it.
    auto quoted = [&](const UT_StringHolder& holder, bool asKey, bool inArray)
    {
        // Keys and texts of a read are shared: their length and bytes are read from one place.
        // No byte of an empty text is read, so its pointer may be anything.
        int64_t length;
        const char* text;
        if (const UT_StringHolderRep* const shared = holder.rep())
        {
            length = shared->length();
            text = shared->chars();
        }
        else
        {
            length = holder.length();
            text = holder.c_str();
        }
        auto put = [&](char* q)
        {
            q = quotedText(separate(q), text, length);
            if (!asKey)
                return q;
            q[0] = inArray ? ',' : ':';
            q[1] = ' ';
            return q + commaSize;
        };
        if (uintptr_t(text) - uintptr_t(base) < uintptr_t(end) - uintptr_t(base)) [[unlikely]]
        {
            target.appendWritten(p);
            myText = &myOut;
            char* const q = myOut.appendRoom(quotedRoom(length) + (asKey ? 2 : 0) + layoutRoom());
            myOut.appendWritten(put(q));
            emitBytes(myOut.c_str(), myOut.length());
            myOut.clear();
            reload();
        }
        else
        {
            room(quotedRoom(length) + (asKey ? 4 : 2));
            p = put(p);
        }
        comma = asKey ? 0 : commaSize;
    };

    const int32_t realDigits = doublePrecision();
    const int64_t realSize = realRoom(realDigits);

    // The innermost open container (array or map), the next element and the count; the others
    // lie in frames, which is kept at its capacity: top is where the next one goes.
    UT_Array<utWalkFrame> frames;
    const UT_JSONNodeArray* array = nullptr;
    const UT_JSONNodeMap* map = nullptr;
    int64_t next = 0;
    int64_t count = 0;
    utWalkFrame* first = frames.data();
    utWalkFrame* top = first;
    utWalkFrame* limit = first;
    // Every container that opens puts the one around it in frames, the root an empty one: the
    // first frame closes the walk.
    const UT_JSONNode* node = &root;
    for (;;)
    {
        switch (node ? node->kind() : UT_JSONNode::KIND_NULL)
        {
        case UT_JSONNode::KIND_BOOL:
        {
            const bool value = node->toBool();
            room(5 + 2);
            p = value ? plainText(separate(p), "true", 4) : plainText(separate(p), "false", 5);
            comma = commaSize;
            break;
        }
        case UT_JSONNode::KIND_INT:
        {
            const int64_t value = node->toInt64();
            room(theIntegerRoom + 2);
            p = integerText(separate(p), value);
            comma = commaSize;
            break;
        }
        case UT_JSONNode::KIND_REAL:
        {
            const double value = node->toDouble();
            room(realSize + 2);
            p = realText(separate(p), value, realDigits, false);
            comma = commaSize;
            break;
        }
        case UT_JSONNode::KIND_STRING: quoted(*node->asStringHolder(), false, false); break;
        case UT_JSONNode::KIND_KEY: quoted(*node->asKeyHolder(), true, array != nullptr); break;
        case UT_JSONNode::KIND_ARRAY:
        case UT_JSONNode::KIND_MAP:
        {
            if (top == limit) [[unlikely]]
            {
                // Full: frames holds a frame in each place of its capacity.
                const int64_t held = top - first;
                frames.resizeWithGrowth(held + 1);
                frames.resize(frames.capacity());
                first = frames.data();
                top = first + held;
                limit = first + frames.size();
            }
            top->array = array;
            top->map = map;
            top->next = next;
            top->count = count;
            ++top;
            room(3);
            char* const q = separate(p);
            if (const UT_JSONNodeArray* const opened = node->asArray())
            {
                *q = '[';
                array = opened;
                map = nullptr;
                count = opened->size();
                myUniformType = 0;
            }
            else
            {
                *q = '{';
                map = node->asMap();
                array = nullptr;
                count = map->size();
                // The nodes lie together behind the map; what they hold lies elsewhere.
                for (int64_t i = 0; i < count; ++i)
                    utPrefetchContents(map->at(i));
            }
            p = q + 1;
            next = 0;
            comma = 0;
            break;
        }
        default:
            room(4 + 2);
            p = plainText(separate(p), "null", 4);
            comma = commaSize;
            break;
        }

        // Close the containers that are done; the next element of the innermost open one.
        while (next == count)
        {
            room(1);
            *p++ = array ? ']' : '}';
            if (--top == first)
            {
                target.appendWritten(p);
                myColumn += target.length() - start;
                myWrapPending = myColumn >= myWrapColumn;
                myAfterKey = false;
                if (!myStack.isEmpty())
                    mySeparator = myStack.last() == theArrayCode ? 1 : 2;
                else
                    mySeparator = comma != 0 ? (array ? 1 : 2) : 0;
                return;
            }
            array = top->array;
            map = top->map;
            next = top->next;
            count = top->count;
            comma = commaSize;
        }
        const int64_t i = next++;
        if (array)
        {
            utPrefetchAhead(*array, i, count);
            node = array->at(i);
            continue;
        }
        const ut_JSONKeyAlias key = map->keyAt(i);
        node = map->at(i);
        // The value's container came with the map; its lists load while the key is written.
        if (node && node->asMap())
            node->asMap()->prefetch();
        else if (node && node->asArray())
            node->asArray()->prefetch();
        quoted(key.holder(), true, false);
    }
}

bool UT_JSONWriter::writeValue(const UT_JSONNode& root)
{
    const UT_JSONNode::Kind kind = root.kind();
    if (UT_TextBuffer* const target = compactTarget();
        target && myIndentStep >= 0 && (kind == UT_JSONNode::KIND_ARRAY || kind == UT_JSONNode::KIND_MAP))
    {
        writeCompactValue(root, *target);
        return true;
    }
    return writeValueSteps(root);
}

// Flattened: every writer call of the walk is inlined into it, so that a node costs its own
// text and no call; a tree walk makes millions of them.
[[gnu::noinline, gnu::flatten]] bool UT_JSONWriter::writeValueSteps(const UT_JSONNode& root)
{
    UT_Array<utWalkFrame> frames;
    // A frame is built in its place: one built aside is stored word by word and copied in with
    // wider loads, which the processor cannot serve from the pending stores and waits for.
    auto openFrame = [&frames](const UT_JSONNodeArray* array, const UT_JSONNodeMap* map, int64_t count)
    {
        utWalkFrame& frame = frames[frames.appendZero()];
        frame.array = array;
        frame.map = map;
        frame.count = count;
    };
    const UT_JSONNode* node = &root;
    for (;;)
    {
        // A scalar, or a container opened and made the innermost frame.
        bool written;
        switch (node ? node->kind() : UT_JSONNode::KIND_NULL)
        {
        case UT_JSONNode::KIND_BOOL: written = writeBool(node->toBool()); break;
        case UT_JSONNode::KIND_INT: written = writeInt64(node->toInt64()); break;
        case UT_JSONNode::KIND_REAL: written = writeFloat64(node->toDouble()); break;
        case UT_JSONNode::KIND_STRING:
        {
            const UT_StringHolder& text = *node->asStringHolder();
            written = text.length() == 0 ? writeStringHolder(UT_StringHolder()) : writeStringHolder(text);
            break;
        }
        case UT_JSONNode::KIND_KEY: written = writeKeyHolder(*node->asKeyHolder()); break;
        case UT_JSONNode::KIND_ARRAY:
            written = openArray();
            if (written)
                openFrame(node->asArray(), nullptr, node->asArray()->size());
            break;
        case UT_JSONNode::KIND_MAP:
            written = openMap();
            if (written)
            {
                const UT_JSONNodeMap& map = *node->asMap();
                const int64_t count = map.size();
                // The nodes lie together behind the map; what they hold lies elsewhere.
                for (int64_t i = 0; i < count; ++i)
                    utPrefetchContents(map.at(i));
                openFrame(nullptr, &map, count);
            }
            break;
        default: written = writeNull(); break;
        }
        if (!written)
            return false;
        // Close the containers that are done; the next element of the innermost open one.
        while (!frames.isEmpty() && frames.last().next == frames.last().count)
        {
            const bool array = frames.last().array != nullptr;
            frames.popBack();
            if (!(array ? closeArray(true) : closeMap()))
                return false;
        }
        if (frames.isEmpty())
            return true;
        utWalkFrame& frame = frames.last();
        const int64_t i = frame.next++;
        if (frame.array)
        {
            utPrefetchAhead(*frame.array, i, frame.count);
            node = frame.array->at(i);
            continue;
        }
        const ut_JSONKeyAlias key = frame.map->keyAt(i);
        node = frame.map->at(i);
        // The value's container came with the map; its lists load while the key is written.
        if (node && node->asMap())
            node->asMap()->prefetch();
        else if (node && node->asArray())
            node->asArray()->prefetch();
        // Both sides name a holder, so the key is not copied (and counted) for the call.
        if (!writeKeyHolder(key.holder()))
            return false;
    }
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
    else
    {
        char* p = beginText(1 + layoutRoom());
        p = putPrepare(p);
        if (!endText(putText(p, "[", 1)))
            return false;
    }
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
    char* p = beginText(1 + layoutRoom());
    p = putText(p, "]", 1);
    return endText(putEndDocument(p));
}

template <typename T, typename Put>
bool UT_JSONWriter::textElements(const T* values, int64_t n, int64_t room, Put put)
{
    room += layoutRoom();
    for (int64_t i = 0; i < n; ++i)
    {
        char* p = beginText(room);
        p = putPrepare(p);
        commitText(put(p, values[i]));
        if (!flushLongText())
            return false;
    }
    return true;
}

template <typename T, typename Put>
bool UT_JSONWriter::writeUniform(int32_t type, int64_t count, const T* values, int64_t room, Put put)
{
    count = std::max<int64_t>(count, 0);
    if (myBinary && utElementSize(type) != int64_t(sizeof(T)))
        return false;
    if (!openUniform(type))
        return false;
    if (myBinary)
    {
        if (!emitLength(count) ||
            (count > 0 && !send(reinterpret_cast<const char*>(values), count * int64_t(sizeof(T)))))
            return false;
    }
    else if (!textElements(values, count, room, put))
        return false;
    return closeUniform();
}

#define UT_JSON_INTEGER_TEXT theIntegerRoom, [this](char* p, auto v) { return putInteger(p, static_cast<int64_t>(v)); }
#define UT_JSON_REAL_TEXT(q) realRoom(q), [this, q](char* p, auto v) { return putReal(p, static_cast<double>(v), q, false); }
#define UT_JSON_HALF_TEXT(q) realRoom(q), [this, q](char* p, Imath::half v) { return putReal(p, float(v), q, false); }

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
    return writeUniform(type, count, values, UT_JSON_HALF_TEXT(q));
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

template <typename T, typename Put>
bool UT_JSONWriter::uniformElements(const T* values, int64_t n, int64_t room, Put put)
{
    if (myBinary && utElementSize(myUniformType) != int64_t(sizeof(T)))
        return false;
    const int64_t take = uniformRoom(n);
    if (myBinary)
        return take == 0 || send(reinterpret_cast<const char*>(values), take * int64_t(sizeof(T)));
    return textElements(values, take, room, put) && flushText();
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
    return uniformElements(values, n, UT_JSON_HALF_TEXT(q));
}

#undef UT_JSON_INTEGER_TEXT
#undef UT_JSON_REAL_TEXT
#undef UT_JSON_HALF_TEXT

bool UT_JSONWriter::flushBitWord()
{
    const uint32_t word = myBitWord;
    myBitWord = 0;
    myBitsInWord = 0;
    return send(&word, 4);
}

bool UT_JSONWriter::uniformWrite(bool value)
{
    if (myBinary && myUniformType != UT_JSON_BOOL)
        return false;
    if (uniformRoom(1) == 0)
        return true;
    if (!myBinary)
        return writeTextValue(5, [value](char* p) { return value ? plainText(p, "true", 4) : plainText(p, "false", 5); });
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
        return writeTextValue(quotedRoom(length), [text, length](char* p) { return quotedText(p, text, length); }, text);
    return emitLength(length) && (length == 0 || send(text, length));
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
        const int64_t room = zeroLength + layoutRoom();
        for (; padding > 0; --padding)
        {
            char* p = beginText(room);
            p = putPrepare(p);
            commitText(putText(p, zero, zeroLength));
            if (!flushLongText())
                return false;
        }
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
                if (!send(theZeros, 4))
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
            if (!send(theZeros, piece))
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
    UT_TextBuffer text;
    va_list args;
    va_start(args, format);
    text.vprintf(format, args);
    va_end(args);
    // Up to three line breaks: a wrap after the comma, the one before the comment, the one after.
    char* p = beginText(text.length() + 4 + 2 * layoutRoom());
    p = putPrepare(p);
    mySeparator = 0;
    p = putLineBreak(p, false);
    p = putText(p, "// ", 3);
    p = putText(p, text.c_str(), text.length());
    p = putText(p, "\n", 1);
    if (myIndentation > 0)
        p = putIndentation(p);
    myColumn = myIndentation;
    myWrapPending = false;
    return endText(p);
}

bool UT_JSONWriter::writeRawText(const char* text, int64_t length)
{
    length = utMeasure(text, length);
    if (isText())
        trackColumn(length);
    return length == 0 || send(text, length);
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
