/*
 * Reads JSON text and its binary form from a UT_IStream, and either raises the events of a
 * UT_JSONHandle or gives values straight to a caller that opens containers and scans them. Bytes
 * come out of the source's window, lexToken makes one token of them, stepToken checks it against
 * the state and the stack of open containers, and deliver raises the event. parseValue repeats
 * this until a value is complete, with stepTextRun as the short way through plain text. A token
 * read ahead waits in myPending and is used before the input. Once a fatal error is recorded, step
 * refuses to go on.
 */
#include "UT_JSONParser.h"

#include "UT_ByteSwap.h"
#include "UT_ConvertArray.h"
#include "UT_IStream.h"
#include "UT_IStreamBuf.h"
#include "UT_JSONBinary.h"
#include "UT_JSONHandle.h"
#include "UT_MemoryCategory.h"
#include "UT_NumberParse.h"
#include "UT_OpenStringMap.h"
#include "UT_PackedBits.h"
#include "UT_PlatformUtil.h"
#include "UT_VectorTypes.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cfloat>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
/// Ids below this index the token array directly, and so does the next id past its end, as
/// writers number their strings upwards from 0; other ids go to the map, so that a hostile id
/// never sizes the array.
constexpr int64_t theDirectTokenIds = 65536;

/// Byte classes of the text lexer.
enum : unsigned char
{
    // The order of these values matters: lexNumber and lexWord take a class below CLASS_WHITE as
    // part of the word and one from CLASS_WHITE upwards as its end. Bytes that the table's
    // constructor does not name, such as letters, digits and signs, stay 0 and so belong to words.
    CLASS_WORD = 0,      ///< part of a word
    CLASS_WORD_REAL = 1, ///< part of a word, and makes it a real: '.', 'E', 'e'
    CLASS_WHITE = 2,     ///< blank, tab, LF, VT, FF, CR
    CLASS_STOP = 3,      ///< ends a word: '"' ',' '/' 'X' '[' ']' '{' '}'
};

// Table of the byte classes, filled at compile time, so that utClass costs a single load per byte.
struct ut_ByteClasses
{
    unsigned char table[256] = {};
    constexpr ut_ByteClasses()
    {
        for (unsigned char c : {'.', 'E', 'e'})
            table[c] = CLASS_WORD_REAL;
        for (int c = 9; c <= 13; ++c)
            table[c] = CLASS_WHITE;
        table[static_cast<unsigned char>(' ')] = CLASS_WHITE;
        for (unsigned char c : {'"', ',', '/', 'X', '[', ']', '{', '}'})
            table[c] = CLASS_STOP;
    }
};
constexpr ut_ByteClasses theClasses;

/// What the first byte of a text token starts.
enum : unsigned char
{
    // Zero, so that a byte which ut_StartClasses does not name goes to lexWord, where the literals
    // are recognised and other words rejected.
    START_WORD = 0,
    START_WHITE,
    START_QUOTE,
    START_PUNCTUATION, ///< , : [ ] { }
    START_NUMBER,      ///< a digit, '-' or '+'
    START_SLASH,
    START_MARKER,
};

// Table by which lexFromStream and stepTextRun choose the reader of a token from its first byte
// alone, before anything is consumed.
struct ut_StartClasses
{
    unsigned char table[256] = {};
    constexpr ut_StartClasses()
    {
        for (int c = 9; c <= 13; ++c)
            table[c] = START_WHITE;
        table[static_cast<unsigned char>(' ')] = START_WHITE;
        table[static_cast<unsigned char>('"')] = START_QUOTE;
        for (unsigned char c : {',', ':', '[', ']', '{', '}'})
            table[c] = START_PUNCTUATION;
        for (unsigned char c : {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '-', '+'})
            table[c] = START_NUMBER;
        table[static_cast<unsigned char>('/')] = START_SLASH;
        table[0x7F] = START_MARKER;
    }
};
constexpr ut_StartClasses theStarts;

/// The powers of ten that doubles hold exactly.
constexpr double thePowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                     1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                     1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The cast is needed where char is signed: the byte 0xE9 would otherwise index the table at -23.
inline unsigned char utClass(char c)
{
    return theClasses.table[static_cast<unsigned char>(c)];
}

inline bool utIsWhite(char c)
{
    return utClass(c) == CLASS_WHITE;
}

/// The first '"' or '\\' in [p, end), or end.
inline const char* utFindQuoteOrBackslash(const char* p, const char* end)
{
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    // Runs only while 16 bytes lie before end, so the load stays inside the range; the plain loop
    // below takes the 0 to 15 bytes left over.
    for (; end - p >= 16; p += 16)
    {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int mask = _mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, backslash)));
        // Bit i of the mask stands for byte i of the chunk, so the lowest set bit is the first
        // hit: a quote at byte 5 gives mask 0x20 and an offset of 5.
        if (mask)
            return p + __builtin_ctz(static_cast<unsigned>(mask));
    }
#endif
    while (p < end && *p != '"' && *p != '\\')
        ++p;
    return p;
}

/// Compares length bytes of text with a lower-case literal, ignoring case.
inline bool utEqualsNoCase(const char* text, int64_t length, const char* lower, int64_t n)
{
    if (length != n)
        return false;
    // Setting bit 0x20 turns 'T' (0x54) into 't' (0x74) and leaves 't' as it is. This is exact for
    // letters only; a literal with digits or punctuation in it would match control characters too.
    for (int64_t i = 0; i < n; ++i)
        if ((text[i] | 0x20) != lower[i])
            return false;
    return true;
}

inline bool utIsDigit(char c)
{
    return c >= '0' && c <= '9';
}

/// Adds the run of decimal digits at p, before end, to value (value * 10 + digit each,
/// wrapping beyond 19 digits) and answers where the run ends. Eight bytes are looked at at
/// once while they lie before end.
inline const char* utAddDigits(const char* p, const char* end, uint64_t& value)
{
    // The first character must sit in the lowest byte of the loaded word: counting trailing zeros
    // to find the first non-digit, and the shift for a partial group, both depend on it.
    static_assert(std::endian::native == std::endian::little);
    while (end - p >= 8)
    {
        uint64_t chunk;
        std::memcpy(&chunk, p, 8);
        const uint64_t other = UTdecimalNonDigitMask(chunk);
        if (!other)
        {
            value = value * 100000000 + UTeightDigitsValue(chunk);
            p += 8;
            continue;
        }
        // The lowest marked byte tells how many digits lead the chunk: for "123,4567" n is 3.
        const int n = __builtin_ctzll(other) / 8;
        if (n == 0)
            return p;
        // The n digits moved to the top, '0's below them: the same value.
        static constexpr uint64_t theScale[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
        // For "123,4567" the shift is 40, which moves 1, 2 and 3 to the top three bytes, and the
        // constant shifted right by 24 fills the five bytes below with '0'. The group reads
        // 00000123, so value becomes value * 1000 + 123.
        const int shift = 8 * (8 - n);
        value = value * theScale[n] + UTeightDigitsValue((chunk << shift) | (0x3030303030303030ull >> (8 * n)));
        return p + n;
    }
    // Fewer than eight bytes are left before end: one digit at a time, so that nothing past end is
    // read.
    for (; p < end && utIsDigit(*p); ++p)
        value = value * 10 + static_cast<uint64_t>(*p - '0');
    return p;
}

/// Reverses the bytes of count elements of width 2, 4 or 8 in place.
void utReverseElements(void* data, int64_t count, int width)
{
    const uint64_t n = static_cast<uint64_t>(count);
    switch (width)
    {
    case 2:
        UTswapBytesInPlace(static_cast<uint16_t*>(data), n);
        break;
    case 4:
        UTswapBytesInPlace(static_cast<uint32_t*>(data), n);
        break;
    case 8:
        UTswapBytesInPlace(static_cast<uint64_t*>(data), n);
        break;
    default:
        break;
    }
}


/// A handle that overrides only what it must: its table holds the base holder events.
class ut_PlainHandle final : public UT_JSONHandle
{
public:
    // These bodies are there to make the class concrete: utTakesHolders looks only at the table of
    // its one instance and raises no events on it.
    bool onNull(UT_JSONParser&) override { return true; }
    bool onBool(UT_JSONParser&, bool) override { return true; }
    bool onInt(UT_JSONParser&, int64_t) override { return true; }
    bool onReal(UT_JSONParser&, double) override { return true; }
    bool onString(UT_JSONParser&, const char*, int64_t) override { return true; }
    bool onKey(UT_JSONParser&, const char*, int64_t) override { return true; }
    bool onMapBegin(UT_JSONParser&) override { return true; }
    bool onMapEnd(UT_JSONParser&) override { return true; }
    bool onArrayBegin(UT_JSONParser&) override { return true; }
    bool onArrayEnd(UT_JSONParser&) override { return true; }
};

/// Whether the handle has its own onKeyHolder (asKey) or onStringHolder. When it has not,
/// the event would only pass the holder's text to onKey or onString, so the parser can pass
/// the text itself and spare a holder for every string.
///
/// The answer compares the handle's virtual table entry with the base's, as laid out by the
/// Itanium C++ ABI that GCC and Clang follow on x86-64: a pointer to a virtual member holds
/// its table offset plus one. Anywhere else, and for anything unexpected, the answer is yes,
/// which is always right (the holder is made).
bool utTakesHolders(const UT_JSONHandle& handle, bool asKey)
{
#if defined(__x86_64__) && defined(__GXX_ABI_VERSION)
    using Member = bool (UT_JSONHandle::*)(UT_JSONParser&, const UT_StringHolder&);
    const Member member = asKey ? &UT_JSONHandle::onKeyHolder : &UT_JSONHandle::onStringHolder;
    struct
    {
        // For a virtual member this word is the table offset plus one, and the second word is the
        // adjustment to the object pointer.
        uintptr_t pointer;
        ptrdiff_t adjustment;
    } parts;
    static_assert(sizeof(parts) == sizeof(member));
    std::memcpy(&parts, &member, sizeof parts);
    // An even first word means that the member is not virtual, and an adjustment means that the
    // table at the object's start is not the one to look in. A comparison would say nothing then,
    // so the answer is yes.
    if (!(parts.pointer & 1) || parts.adjustment != 0)
        return true;
    // Follows the table pointer at the start of the object and fetches the function stored for the
    // member: a first word of 17 means the entry 16 bytes into the table.
    auto entry = [&parts](const UT_JSONHandle& object)
    {
        const char* table;
        std::memcpy(&table, static_cast<const void*>(&object), sizeof table);
        const void* function;
        std::memcpy(&function, table + (parts.pointer - 1), sizeof function);
        return function;
    };
    // It inherits both holder events, so its entries are the base functions; a handle whose entry
    // differs has overridden the event.
    static const ut_PlainHandle plain;
    return entry(handle) != entry(plain);
#else
    (void)handle;
    (void)asKey;
    return true;
#endif
}

/// The message of a short read.
constexpr const char* theReadError = "Error attempting to read %" PRId64 " bytes of data";
} // namespace

// --- Input ---------------------------------------------------------------------------------------
//
// While a scope is open the parser reads the source's window in place: myCur is the next byte,
// myEnd the end of the window. The source's own cursor is brought up to date when the last
// scope closes, before each refill and before any read that goes through the stream, so that
// seeks and the stream itself see the true position between parses. Handles read on through
// the parser within the open scope; a parse of another stream, a seek or a new stream from
// inside a handle hands the input over (InputHandOver) and takes the window up again after.
//
// An unbuffered source has no window: the next byte is peeked into mySpare, which stands as a
// one-byte window; once it is consumed it is taken from the source with readDirect.

class UT_JSONParser::InputScope
{
public:
    explicit InputScope(UT_JSONParser& parser) : myParser(parser)
    {
        // Inner scopes only count. The outermost one loads the window and, at its end, stores the
        // position; if an inner scope stored it too, the window would vanish under the code that
        // still reads from it.
        if (myParser.myScopeDepth++ == 0)
            myParser.inputLoad();
    }
    ~InputScope()
    {
        if (--myParser.myScopeDepth == 0)
            myParser.inputStore();
    }
    InputScope(const InputScope&) = delete;
    InputScope& operator=(const InputScope&) = delete;

private:
    UT_JSONParser& myParser;
};

class UT_JSONParser::InputHandOver
{
public:
    /// Lets go of the window while the input changes hands: the source's cursor is brought up to
    /// date and the scopes are closed for the time being; afterwards the window of whatever
    /// stream is then the parser's is taken up again.
    explicit InputHandOver(UT_JSONParser& parser) : myParser(parser), myDepth(parser.myScopeDepth)
    {
        // With no scope open there is no window to let go of, and the destructor then leaves the
        // input alone as well.
        if (myDepth)
        {
            myParser.inputStore();
            // From depth 0, the next scope opened in the meantime loads the window of the stream
            // that is current then, instead of counting on from this one.
            myParser.myScopeDepth = 0;
        }
    }
    ~InputHandOver()
    {
        if (myDepth)
        {
            // The saved depth comes back so that the scopes still open further out count down to
            // zero as they end.
            myParser.myScopeDepth = myDepth;
            myParser.inputLoad();
        }
    }
    InputHandOver(const InputHandOver&) = delete;
    InputHandOver& operator=(const InputHandOver&) = delete;

private:
    UT_JSONParser& myParser;
    const int myDepth;
};

// Takes up the window of the current stream's source. With no stream, no source or a failed stream
// the input is dead: myCur equals myEnd, and inputMore answers false without touching the source.
void UT_JSONParser::inputLoad()
{
    mySource = myStream ? myStream->streamBuffer() : nullptr;
    myCur = myEnd = nullptr;
    mySpareHeld = false;
    myInputDead = !mySource || myStream->isFailed();
    if (myInputDead)
        return;
    // An unbuffered source starts with an empty window, and inputMore peeks its first byte when
    // one is wanted.
    myDirect = !mySource->isBuffered();
    if (!myDirect)
    {
        // Null when there is no window yet. A window may have no known start offset (a
        // standard stream's): its bytes are read all the same.
        myCur = mySource->windowCur();
        myEnd = mySource->windowEnd();
    }
}

// The reverse of inputLoad: writes the position back to the source and forgets the window. Nothing
// is written back for a dead input, or for a buffered source that had no window.
void UT_JSONParser::inputStore()
{
    if (mySource && !myInputDead)
    {
        if (myDirect)
            inputCommitSpare();
        else if (myCur)
            mySource->setCursor(myCur);
    }
    myCur = myEnd = nullptr;
    mySpareHeld = false;
}

void UT_JSONParser::inputCommitSpare()
{
    // The spare byte was only peeked, so the source still holds it. If myCur has passed it,
    // readDirect takes it for good; if not, forgetting the copy is enough, and the next peek shows
    // the same byte again.
    if (mySpareHeld && myCur == myEnd)
    {
        char byte;
        mySource->readDirect(&byte, 1);
    }
    mySpareHeld = false;
    myCur = myEnd = nullptr;
}

// Makes at least one more byte readable at myCur; to be called once the window is used up. False
// means the end of the input or a failure, and leaves the window empty. A failure also marks the
// stream, and for a buffered source makes the input dead, so that later calls return at once.
bool UT_JSONParser::inputMore(bool requestEnd)
{
    if (myInputDead)
        return false;
    if (myDirect)
    {
        // The consumed byte must leave the source before the next peek, or it would be seen twice.
        inputCommitSpare();
        const int next = mySource->peek();
        if (next < 0)
        {
            if (mySource->isFailed())
                myStream->setFailed();
            return false;
        }
        mySpare = static_cast<char>(next);
        myCur = &mySpare;
        myEnd = myCur + 1;
        mySpareHeld = true;
        return true;
    }
    // The source does not yet know how far the window was read, so its cursor is set before the
    // refill. Both ends are fetched again afterwards, as the window may have moved.
    if (myCur)
        mySource->setCursor(myCur);
    const bool filled = mySource->refillBuffer(requestEnd);
    myCur = mySource->windowCur();
    myEnd = mySource->windowEnd();
    if (filled)
        return true;
    if (mySource->isFailed())
    {
        myStream->setFailed();
        myInputDead = true;
    }
    myCur = myEnd = nullptr;
    return false;
}

// Answers the byte as 0 to 255, or -1 when there is none; the unsigned cast keeps a byte of 0xFF
// from passing for -1.
int UT_JSONParser::inputTakeByte()
{
    if (myCur < myEnd || inputMore(false))
        return static_cast<unsigned char>(*myCur++);
    return -1;
}

// Copies n bytes out of the window, or what the window has and the rest through the stream. For 10
// bytes with 4 in the window, 4 are copied and readBytes must deliver exactly 6. After a failure,
// out may be partly filled and those bytes are consumed. Needs an open scope.
bool UT_JSONParser::inputReadBytes(void* out, int64_t n)
{
    char* to = static_cast<char*>(out);
    const int64_t have = myEnd - myCur;
    if (n <= have)
    {
        std::memcpy(to, myCur, static_cast<size_t>(n));
        myCur += n;
        return true;
    }
    if (have > 0)
    {
        std::memcpy(to, myCur, static_cast<size_t>(have));
        myCur += have;
    }
    if (myInputDead)
        return false;
    // The rest through the stream, which refills or reads directly as its source prefers.
    inputStore();
    // inputStore has just moved the source past the bytes copied above; without it the stream
    // would read them a second time. inputLoad then takes up whatever window the read has left.
    const int64_t got = myStream->readBytes(to + have, n - have);
    inputLoad();
    return got == n - have;
}

// The bytes still to be read, or -1 when the source cannot tell; 0 for a dead input. It works from
// the window fields and so needs an open scope.
int64_t UT_JSONParser::inputRemainingSize() const
{
    if (myInputDead)
        return 0;
    const int64_t beyond = mySource->remainingSize();
    if (beyond < 0)
        return -1;
    // The source still counts a peeked byte. If that byte has been consumed but not yet taken, one
    // is subtracted: 8 left in the source means 7 left to read.
    if (myDirect)
        return beyond - (mySpareHeld && myCur == myEnd ? 1 : 0);
    return beyond + (myEnd - myCur);
}

// Inside a scope the source's cursor lags behind, so the offset is worked out from myCur; between
// parses the stream's own position is right. The answer is -1 with no stream or when the window's
// start is not known.
int64_t UT_JSONParser::streamOffset() const
{
    if (!myStream)
        return -1;
    if (myScopeDepth > 0 && !myInputDead && myCur)
        return offsetAt(myCur);
    return myStream->tell();
}

// --- Construction ----------------------------------------------------------------------------------

UT_JSONParser::UT_JSONParser() = default;

UT_JSONParser::~UT_JSONParser() = default;

// --- Lexing -----------------------------------------------------------------------------------------

bool UT_JSONParser::peekToken()
{
    // Peeking again answers the same token; nothing is read while one is pending.
    if (myPending)
        return true;
    // The storage is made at the first peek and reused. It is reset as a whole, because
    // pendingUniform recognises the end of a uniform array by the elementType in the token, which
    // must not be left over from an earlier one.
    if (!myTokenStorage)
        myTokenStorage = std::make_unique<ut_JSONToken>();
    *myTokenStorage = ut_JSONToken();
    // step switches myDeferStrings off before any event, so a string peeked here is copied into
    // the token and outlives the window it came from.
    if (!lexToken(*myTokenStorage))
        return false;
    myPending = myTokenStorage.get();
    return true;
}

// Gives the next token, from myPending before the input. A pending uniform array is given out
// piece by piece, one element for each call and then the closing bracket, while one that comes
// fresh from the input is given as a single token.
bool UT_JSONParser::lexToken(ut_JSONToken& token)
{
    if (myPending)
    {
        if (myPending->kind != UT_JSON_TOKEN_UNIFORM)
        {
            token = std::move(*myPending);
            myPending = nullptr;
            return true;
        }
        if (readPendingElement(token))
            return true;
        myPending = nullptr;
        // An element that could not be read has been reported: nothing after it makes sense.
        if (myState == UT_JSON_STATE_ERROR)
            return false;
    }
    InputScope scope(*this);
    return lexFromStream(token);
}

// Reads the next element of the pending uniform array as an ordinary scalar token, so that the
// state machine sees a plain array. readNumber takes the numbers; bools and strings are read here,
// and a type outside these is a fatal error.
bool UT_JSONParser::readPendingElement(ut_JSONToken& token)
{
    ut_JSONToken& array = *myPending;
    if (array.index >= array.integer)
    {
        token = std::move(array);
        token.kind = UT_JSON_TOKEN_ARRAY_END;
        myPending = nullptr;
        return true;
    }
    token.string.clear();
    bool ok;
    switch (readNumber(array.elementType, token))
    {
    case NUMBER_READ:
        ok = true;
        break;
    case NUMBER_FAILED:
        ok = false;
        break;
    default:
        if (array.elementType == UT_JSON_BIN_BOOL)
        {
            // Bools come packed 32 to a word, lowest bit first, so a word is read at index 0, 32,
            // 64 and so on. Element 37 is bit 5 of the word read at index 32, which the array's
            // token keeps between calls.
            ok = (array.index % 32 != 0 || readRaw32(&array.boolWord, 1));
            token.kind = UT_JSON_TOKEN_BOOL;
            token.integer = (array.boolWord >> (array.index % 32)) & 1u;
            break;
        }
        if (array.elementType == UT_JSON_BIN_STRING)
        {
            ok = readBinaryString(token.string);
            token.kind = UT_JSON_TOKEN_STRING;
            break;
        }
        reportFatal("Invalid uniform array storage");
        return false;
    }
    if (!ok)
        return false;
    // After the last element the array turns into its closing bracket in place, and lexToken then
    // moves it out like any other pending token. Its type and count stay in it for pendingUniform.
    if (++array.index == array.integer)
        array.kind = UT_JSON_TOKEN_ARRAY_END;
    return true;
}

// With deferral on, only the place and the length are noted, and deliverString decides whether a
// holder is made. The text lies in the window, in myScratch or in the token table, so it must be
// used before the parser reads on.
void UT_JSONParser::setString(ut_JSONToken& token, const char* text, int64_t length)
{
    if (!myDeferStrings)
    {
        token.string = UT_StringHolder(text, length);
        return;
    }
    myStringText = text;
    myStringLength = length;
    myStringDeferred = true;
}

bool UT_JSONParser::lexFromStream(ut_JSONToken& token)
{
    // The token is reused from step to step, so the string and the notes on deferred text are
    // cleared before each read; otherwise an earlier string could be delivered for this token.
    token.string.clear();
    myStringDeferred = false;
    myStringShared = nullptr;
    for (;;)
    {
        // The end of the input in front of a token records no error here; the false travels up to
        // the caller.
        if (myCur == myEnd && !inputMore(true))
            return false;
        // Asked again on each round, because a marker in the text switches to binary partway: the
        // byte after the magic number is already a binary token.
        if (myBinary)
            return lexBinary(token, static_cast<unsigned char>(*myCur++));
        const unsigned char c = static_cast<unsigned char>(*myCur);
        switch (theStarts.table[c])
        {
        case START_QUOTE:
            ++myCur;
            token.kind = UT_JSON_TOKEN_STRING;
            return lexString(token);
        case START_PUNCTUATION:
            ++myCur;
            // A punctuation character is its own token kind, which is why consumeBracket can
            // compare kinds with '[' or '}' directly.
            token.kind = c;
            return true;
        case START_NUMBER:
            // The first byte is left unconsumed for lexNumber and lexWord, as it is part of the
            // number or word. lexNumber also counts on this when it starts over in lexWord.
            return lexNumber(token);
        case START_WHITE:
            skipWhiteSpace();
            continue;
        case START_SLASH:
            ++myCur;
            if (!skipComment())
                return false;
            continue;
        case START_MARKER:
            // The binary marker: the rest is read as binary tokens.
            ++myCur;
            if (!readMagic())
                return false;
            continue;
        default:
            return lexWord(token);
        }
    }
}

// Turns a place in the current window into a stream offset, or -1 when the source cannot tell. In
// a window that starts at 4096, the eleventh byte is at 4106. For an unbuffered source p is the
// spare byte or one past it, which adds 0 or 1 to the source's position.
int64_t UT_JSONParser::offsetAt(const char* p) const
{
    if (myDirect)
    {
        const int64_t at = mySource->tell();
        return at < 0 ? -1 : at + (p - &mySpare);
    }
    if (!mySource->hasWindow())
        return -1; // a window whose start the source cannot tell
    return mySource->windowStart() + (p - mySource->windowBegin());
}

// Moves myCur to the next byte that is not white, refilling as needed, and keeps the line count
// and the offset of the line's start for error messages. At the end of the input it stops with an
// empty window, which the caller notices by itself.
void UT_JSONParser::skipWhiteSpace()
{
    do
    {
        const char* p = myCur;
        const char* const end = myEnd;
        for (; p < end && utIsWhite(*p); ++p)
        {
            if (*p == '\n')
            {
                ++myLine;
                // Worked out here, while p still points into the window that offsetAt measures
                // from; after a refill the place would be lost.
                myLineStart = offsetAt(p + 1);
            }
        }
        myCur = p;
        if (p < end)
            return;
    } while (inputMore(false));
}

// Called after the first '/'. Skips a comment up to and including its newline, which counts as a
// line. A comment may also run to the end of the input: the answer is true, and the next read
// finds the end.
bool UT_JSONParser::skipComment()
{
    const int second = inputTakeByte();
    if (second < 0)
    {
        reportFatal(theReadError, int64_t(1));
        return false;
    }
    if (second != '/')
        return false;
    do
    {
        const char* newline =
            static_cast<const char*>(std::memchr(myCur, '\n', static_cast<size_t>(myEnd - myCur)));
        if (newline)
        {
            myCur = newline + 1;
            ++myLine;
            myLineStart = offsetAt(myCur);
            return true;
        }
        myCur = myEnd;
    } while (inputMore(false));
    return true;
}

// Reads the four bytes after the marker and switches to binary tokens. They are compared as they
// lie, so finding the reversed constant means that the writer's byte order was the other one;
// readOne and readSwapped then reverse each value wider than a byte.
bool UT_JSONParser::readMagic()
{
    uint32_t magic;
    if (!inputReadBytes(&magic, 4))
    {
        reportFatal(theReadError, int64_t(4));
        return false;
    }
    if (magic == UT_JSON_BIN_MAGIC)
        myBinary = true;
    else if (magic == UT_JSON_BIN_MAGIC_SWAPPED)
        myBinary = mySwap = true;
    else
    {
        reportFatal("Bad magic number for binary file [0x%04x]", magic);
        return false;
    }
    return true;
}

// myCur stays on the first character until the number is accepted, so that each way out to lexWord
// reads the word from its start. For -12.5 the mantissa becomes 125 and the exponent -1, and 125 /
// 10 with the sign put back gives -12.5.
bool UT_JSONParser::lexNumber(ut_JSONToken& token)
{
    // The common forms, decimal integers of up to 18 digits and reals of up to 19 lying whole
    // in the window, are converted here as they are scanned. Anything else (more digits, a
    // word that goes on, the window's end) is left to the general word reader from the start.
    const char* p = myCur;
    const char* const end = myEnd;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    const char* const digits = p;
    uint64_t mantissa = 0;
    p = utAddDigits(p, end, mantissa);
    // Up to 18 digits stay below 10^18 and fit int64_t with either sign. A run that reaches end
    // may go on in the next window, so it is left to lexWord, which can refill.
    const int64_t integerDigits = p - digits;
    if (integerDigits == 0 || integerDigits > 18 || p == end)
        return lexWord(token);
    if (utClass(*p) >= CLASS_WHITE)
    {
        token.kind = UT_JSON_TOKEN_INT;
        token.integer = negative ? -static_cast<int64_t>(mantissa) : static_cast<int64_t>(mantissa);
        myCur = p;
        return true;
    }
    int64_t exponent = 0;
    if (*p == '.')
    {
        const char* const fraction = ++p;
        p = utAddDigits(p, end, mantissa);
        // 19 digits in all still fit the mantissa, as 10^19 - 1 is below 2^64; one more could
        // wrap. A point with no digit after it is left to lexWord too.
        if (p == fraction || integerDigits + (p - fraction) > 19)
            return lexWord(token);
        // Minus the number of fraction digits: 3.25 has mantissa 325 and exponent -2.
        exponent = fraction - p;
    }
    if (p < end && (*p == 'e' || *p == 'E'))
    {
        ++p;
        const bool negativeExponent = p < end && *p == '-';
        if (p < end && (*p == '-' || *p == '+'))
            ++p;
        const char* const exponentDigits = p;
        int64_t value = 0;
        // At most five digits, so that value cannot overflow. A sixth digit is a byte of the word,
        // and the check below then sends the whole number to lexWord.
        for (; p < end && utIsDigit(*p) && p - exponentDigits < 5; ++p)
            value = value * 10 + (*p - '0');
        if (p == exponentDigits)
            return lexWord(token);
        exponent += negativeExponent ? -value : value;
    }
    if (p == end || utClass(*p) < CLASS_WHITE)
        return lexWord(token);
    token.kind = UT_JSON_TOKEN_REAL;
    // Integers up to 2^53 convert to double without rounding, and 22 is the last exponent in
    // thePowersOfTen.
    if (mantissa <= (uint64_t(1) << 53) && exponent >= -22 && exponent <= 22)
    {
        // Both operands are exact, so the one rounding gives the correctly rounded value.
        const double m = static_cast<double>(mantissa);
        const double v = exponent < 0 ? m / thePowersOfTen[-exponent] : m * thePowersOfTen[exponent];
        token.real = negative ? -v : v;
    }
    else
    {
        // Correctly rounded, as UTparseFloat is; it takes the rare values out of range.
        double v;
        // Starts after the sign, since from_chars takes no leading '+', and the sign is put back
        // below. A value out of range sets ec, and UTparseFloat then reads the text from myCur,
        // sign included.
        const std::from_chars_result read = std::from_chars(digits, p, v);
        if (read.ec == std::errc() && read.ptr == p)
            token.real = negative ? -v : v;
        else
        {
            const char* stop = p;
            UTparseFloat(myCur, &stop, &token.real, 0);
        }
    }
    myCur = p;
    return true;
}

// Called just after the opening quote; the closing one is consumed as well. A string taken in
// place is bounded by its length alone, with no terminator behind it, while one with escapes or
// one that crosses windows is gathered in myScratch and stands there until that buffer is next
// cleared.
bool UT_JSONParser::lexString(ut_JSONToken& token)
{
    // Most strings lie in the window and hold no escapes: take them in place.
    const char* stop = utFindQuoteOrBackslash(myCur, myEnd);
    if (stop < myEnd && *stop == '"')
    {
        setString(token, myCur, stop - myCur);
        myCur = stop + 1;
        return true;
    }
    // The attempt above consumed nothing, so the gathering starts at the first character of the
    // string.
    myScratch.clear();
    for (;;)
    {
        while (myCur < myEnd)
        {
            stop = utFindQuoteOrBackslash(myCur, myEnd);
            myScratch.append(myCur, stop - myCur);
            myCur = stop;
            // Neither quote nor backslash before the window's end: the part so far is in
            // myScratch, and the outer loop refills.
            if (stop == myEnd)
                break;
            ++myCur;
            if (*stop == '"')
            {
                setString(token, myScratch.c_str(), myScratch.length());
                return true;
            }
            // The backslash may have been the last byte of its window. inputTakeByte refills then,
            // and the loop goes on with the new ends.
            const int escaped = inputTakeByte();
            switch (escaped)
            {
            case -1:
                reportFatal(theReadError, int64_t(1));
                return false;
            case '"':
            case '/':
            case '\\':
                myScratch.append(static_cast<char>(escaped));
                break;
            case 'b':
                myScratch.append('\b');
                break;
            case 'f':
                myScratch.append('\f');
                break;
            case 'n':
                myScratch.append('\n');
                break;
            case 'r':
                myScratch.append('\r');
                break;
            case 't':
                myScratch.append('\t');
                break;
            case 'u':
                for (int i = 0; i < 4; ++i)
                {
                    if (inputTakeByte() < 0)
                    {
                        reportFatal(theReadError, int64_t(4));
                        return false;
                    }
                }
                reportNonFatal("UNICODE string escape not fully supported");
                break;
            default:
                // An unknown escape is kept as it was written: \q gives a backslash and a q.
                myScratch.append('\\');
                myScratch.append(static_cast<char>(escaped));
                break;
            }
        }
        if (!inputMore(false))
        {
            reportFatal(theReadError, int64_t(1));
            reportNonFatal("Non-terminated string detected");
            return false;
        }
    }
}

// Takes the run of word bytes at myCur, in place when it ends inside the window and by way of
// myScratch otherwise, and lets classifyWord say what it is. A word that touches the window's end
// is gathered even if it is complete, since only the next byte could show that.
bool UT_JSONParser::lexWord(ut_JSONToken& token)
{
    const char* start = myCur;
    const char* p = myCur;
    bool isReal = false;
    for (unsigned char k; p < myEnd && (k = utClass(*p)) < CLASS_WHITE; ++p)
        isReal |= k == CLASS_WORD_REAL;
    if (p < myEnd)
    {
        // The whole word lies in the window.
        myCur = p;
        if (p == start)
            return false;
        return classifyWord(token, start, p - start, isReal);
    }
    // The word runs on past the window: gather it.
    myScratch.clear();
    do
    {
        start = myCur;
        for (unsigned char k; myCur < myEnd && (k = utClass(*myCur)) < CLASS_WHITE; ++myCur)
            isReal |= k == CLASS_WORD_REAL;
        myScratch.append(start, myCur - start);
        if (myCur < myEnd)
            break;
    } while (inputMore(false));
    if (myScratch.isEmpty())
        return false;
    return classifyWord(token, myScratch.c_str(), myScratch.length(), isReal);
}

// isReal is set for true and false as well, because of their 'e', so it means something only once
// the literals have been ruled out. A word that is no literal, no form of infinity or NaN, and
// does not start with a digit or a sign gives false.
bool UT_JSONParser::classifyWord(ut_JSONToken& token, const char* word, int64_t length,
                                 bool isReal)
{
    if (utEqualsNoCase(word, length, "true", 4) || utEqualsNoCase(word, length, "false", 5))
    {
        token.kind = UT_JSON_TOKEN_BOOL;
        token.integer = (word[0] | 0x20) == 't';
        return true;
    }
    if (utEqualsNoCase(word, length, "null", 4))
    {
        token.kind = UT_JSON_TOKEN_NULL;
        return true;
    }
    const bool negative = word[0] == '-';
    const char* body = word + (negative ? 1 : 0);
    const char* end = word + length;
    const char lead = body < end ? static_cast<char>(*body | 0x20) : '\0';
    // A quick look at the first characters saves copying ordinary words. It lets through words on
    // i or n in either case and the form 1.#INF, each with an optional minus in front.
    if (lead == 'i' || lead == 'n' || (lead == '1' && end - body > 2 && body[1] == '.' && body[2] == '#'))
    {
        // A form of infinity or NaN, checked on a terminated copy.
        if (word != myScratch.c_str())
        {
            // Left out when the word already lies in myScratch, since clearing the buffer would
            // destroy the very text to be copied.
            myScratch.clear();
            myScratch.append(word, length);
        }
        if (UTisNonFiniteText(myScratch.c_str()))
        {
            token.kind = UT_JSON_TOKEN_REAL;
            // Infinity and NaN alike become the largest finite double with the word's sign: -inf
            // reads as -DBL_MAX.
            token.real = negative ? -DBL_MAX : DBL_MAX;
            return true;
        }
    }
    if (!utIsDigit(word[0]) && word[0] != '+' && word[0] != '-')
        return false;
    // Each parser takes the longest number it can and leaves the rest of the word.
    const char* stop = end;
    if (isReal)
    {
        token.kind = UT_JSON_TOKEN_REAL;
        UTparseFloat(word, &stop, &token.real, 0);
        return true;
    }
    token.kind = UT_JSON_TOKEN_INT;
    UTparseInteger(word, &stop, &token.integer, 10, 0);
    return true;
}

// The numbers of binary JSON, as tokens and as uniform array elements: integers of every width
// become one integer token, reals of every width one real token.
UT_JSONParser::NumberRead UT_JSONParser::readNumber(int type, ut_JSONToken& token)
{
    // The argument serves only as a type: its width decides how many bytes readOne takes, and the
    // value is then widened to int64_t.
    auto integer = [&](auto v) -> NumberRead
    {
        token.kind = UT_JSON_TOKEN_INT;
        if (!readOne(v))
            return NUMBER_FAILED;
        token.integer = v;
        return NUMBER_READ;
    };
    auto real = [&](auto v) -> NumberRead
    {
        token.kind = UT_JSON_TOKEN_REAL;
        if (!readOne(v))
            return NUMBER_FAILED;
        // Imath's table is indexed by the 16 bits of the half and gives the float, which the
        // assignment widens to double.
        if constexpr (std::is_same_v<decltype(v), Imath::half>)
            token.real = imath_half_to_float_table[v.bits()].f;
        else
            token.real = v;
        return NUMBER_READ;
    };
    switch (type)
    {
    case UT_JSON_BIN_INT8:
        return integer(int8_t());
    case UT_JSON_BIN_UINT8:
        return integer(uint8_t());
    case UT_JSON_BIN_INT16:
        return integer(int16_t());
    case UT_JSON_BIN_UINT16:
        return integer(uint16_t());
    case UT_JSON_BIN_INT32:
        return integer(int32_t());
    case UT_JSON_BIN_INT64:
        return integer(int64_t());
    case UT_JSON_BIN_REAL16:
        return real(Imath::half());
    case UT_JSON_BIN_REAL32:
        return real(float());
    case UT_JSON_BIN_REAL64:
        return real(double());
    default:
        // Nothing has been read and the token is untouched, so readPendingElement can go on to try
        // bools and strings.
        return NUMBER_OTHER;
    }
}

// c is the code byte, already consumed. The loop runs on over codes that only change the string
// table or repeat the magic number, until one turns up that makes a token.
bool UT_JSONParser::lexBinary(ut_JSONToken& token, int c)
{
    for (;;)
    {
        switch (c)
        {
        case UT_JSON_BIN_NULL:
            token.kind = UT_JSON_TOKEN_NULL;
            return true;
        case UT_JSON_BIN_FALSE:
        case UT_JSON_BIN_TRUE:
            token.kind = UT_JSON_TOKEN_BOOL;
            token.integer = c == UT_JSON_BIN_TRUE;
            return true;
        case UT_JSON_BIN_BOOL:
        {
            uint8_t v;
            token.kind = UT_JSON_TOKEN_BOOL;
            if (!readOne(v))
                return false;
            // A non-zero byte counts as true, whatever its value.
            token.integer = v != 0;
            return true;
        }
        case UT_JSON_BIN_INT8:
        case UT_JSON_BIN_UINT8:
        case UT_JSON_BIN_INT16:
        case UT_JSON_BIN_UINT16:
        case UT_JSON_BIN_INT32:
        case UT_JSON_BIN_INT64:
        case UT_JSON_BIN_REAL16:
        case UT_JSON_BIN_REAL32:
        case UT_JSON_BIN_REAL64:
            return readNumber(c, token) == NUMBER_READ;
        case UT_JSON_BIN_STRING:
        {
            token.kind = UT_JSON_TOKEN_STRING;
            uint64_t length;
            if (!readBinaryLength(length))
                return false;
            // The length is compared unsigned, before the cast: once it is known to fit the window
            // it fits int64_t too. A string that is not deferred or not wholly in the window is
            // copied by readStringBytes.
            if (myDeferStrings && length <= static_cast<uint64_t>(myEnd - myCur))
            {
                setString(token, myCur, static_cast<int64_t>(length));
                myCur += length;
                return true;
            }
            return readStringBytes(length, token.string);
        }
        case UT_JSON_BIN_TOKEN_REF:
        {
            token.kind = UT_JSON_TOKEN_STRING;
            // This points into the token table. When strings are deferred it is only noted, and
            // deliverString takes a holder of its own from it before the handle runs.
            const UT_StringHolder* found = lookUpToken();
            if (!found)
                return false;
            if (!myDeferStrings)
            {
                token.string = *found;
                return true;
            }
            setString(token, found->c_str(), found->length());
            myStringShared = found;
            return true;
        }
        case UT_JSON_BIN_TOKEN_DEFINE:
        case UT_JSON_BIN_TOKEN_REMOVE:
            // No value of their own: the next token follows at once.
            if (!(c == UT_JSON_BIN_TOKEN_DEFINE ? defineToken() : undefineToken()))
                return false;
            if ((c = inputTakeByte()) < 0)
            {
                reportFatal(theReadError, int64_t(1));
                return false;
            }
            continue;
        case UT_JSON_BIN_MARKER:
            if (!readMagic() || (c = inputTakeByte()) < 0)
                return false;
            continue;
        case UT_JSON_BIN_UNIFORM:
        {
            const int type = inputTakeByte();
            if (type < 0)
            {
                reportFatal(theReadError, int64_t(1));
                return false;
            }
            uint64_t count;
            if (!readBinaryLength(count))
                return false;
            // Only the header of the array is read. The elements stay in the input for the
            // handle's uniform event or, when the token was peeked, for readPendingElement and the
            // takeUniform methods.
            token.kind = UT_JSON_TOKEN_UNIFORM;
            token.elementType = type;
            // Without the limit, a count above INT64_MAX would turn negative in the cast and pass
            // for an array with no elements.
            token.integer = static_cast<int64_t>(std::min<uint64_t>(count, INT64_MAX));
            token.index = 0;
            token.boolWord = 0;
            token.opened = false;
            return true;
        }
        case UT_JSON_BIN_ARRAY_BEGIN:
        case UT_JSON_BIN_ARRAY_END:
        case UT_JSON_BIN_MAP_BEGIN:
        case UT_JSON_BIN_MAP_END:
            // The binary codes of the brackets are used as token kinds unchanged, so they must
            // equal the kinds that stepToken and consumeBracket test for.
            token.kind = c;
            return true;
        default:
            // Printed as a signed character: bytes from 0x80 read ffffff80 and up.
            reportFatal("Invalid binary token [0x%02x]",
                        static_cast<unsigned>(static_cast<int>(static_cast<signed char>(c))));
            return false;
        }
    }
}

// --- Binary primitives --------------------------------------------------------------------------

template <typename T>
bool UT_JSONParser::readOne(T& value)
{
    // Most values lie whole in the window being read.
    if (myScopeDepth > 0 && myEnd - myCur >= static_cast<ptrdiff_t>(sizeof(T)))
    {
        if constexpr (sizeof(T) == 1)
            std::memcpy(static_cast<void*>(&value), myCur, 1);
        else
        {
            using Bits = std::conditional_t<sizeof(T) == 2, uint16_t, std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>;
            // The bytes are turned round as an integer, so that a float or half never holds the
            // reversed pattern. They are copied out first because the window gives no alignment.
            Bits bits;
            std::memcpy(&bits, myCur, sizeof bits);
            if (mySwap)
            {
                if constexpr (sizeof(T) == 2)
                    bits = __builtin_bswap16(bits);
                else if constexpr (sizeof(T) == 4)
                    bits = __builtin_bswap32(bits);
                else
                    bits = __builtin_bswap64(bits);
            }
            std::memcpy(static_cast<void*>(&value), &bits, sizeof bits);
        }
        myCur += sizeof(T);
        return true;
    }
    return readSwapped(&value, 1, static_cast<int>(sizeof(T)));
}

void UT_JSONParser::readFailed(int64_t bytes)
{
    reportFatal(theReadError, bytes);
}

// The base of the readRaw methods and of takeUniform: reads count values of width bytes each and
// leaves them in this machine's byte order. A count of zero or less reads nothing and succeeds. A
// short read is a fatal error, and the destination may be partly written by then.
bool UT_JSONParser::readSwapped(void* destination, int64_t count, int width)
{
    if (count <= 0)
        return true;
    InputScope scope(*this);
    // Beyond this, count * width would overflow; for width 8 the limit is 2^60 - 1 elements.
    if (count > INT64_MAX / width)
    {
        readFailed(INT64_MAX);
        return false;
    }
    const int64_t bytes = count * width;
    if (!inputReadBytes(destination, bytes))
    {
        readFailed(bytes);
        return false;
    }
    // Single bytes have no order to reverse.
    if (mySwap && width > 1)
        utReverseElements(destination, count, width);
    return true;
}

// The typed readers from here to readRawFloat64 differ only in the width of an element. They know
// nothing of a pending uniform array: its elements must be read with the takeUniform methods,
// which also move its index.
bool UT_JSONParser::readRaw8(int8_t* destination, int64_t count)
{
    return readSwapped(destination, count, 1);
}

bool UT_JSONParser::readRaw8(uint8_t* destination, int64_t count)
{
    return readSwapped(destination, count, 1);
}

bool UT_JSONParser::readRaw16(int16_t* destination, int64_t count)
{
    return readSwapped(destination, count, 2);
}

bool UT_JSONParser::readRaw16(uint16_t* destination, int64_t count)
{
    return readSwapped(destination, count, 2);
}

bool UT_JSONParser::readRaw32(int32_t* destination, int64_t count)
{
    return readSwapped(destination, count, 4);
}

bool UT_JSONParser::readRaw32(uint32_t* destination, int64_t count)
{
    return readSwapped(destination, count, 4);
}

bool UT_JSONParser::readRaw64(int64_t* destination, int64_t count)
{
    return readSwapped(destination, count, 8);
}

bool UT_JSONParser::readRaw64(uint64_t* destination, int64_t count)
{
    return readSwapped(destination, count, 8);
}

bool UT_JSONParser::readRawFloat16(Imath::half* destination, int64_t count)
{
    return readSwapped(destination, count, 2);
}

bool UT_JSONParser::readRawFloat32(float* destination, int64_t count)
{
    return readSwapped(destination, count, 4);
}

bool UT_JSONParser::readRawFloat64(double* destination, int64_t count)
{
    return readSwapped(destination, count, 8);
}

// Small lengths are the first byte itself. Otherwise that byte says whether a value of 16, 32 or
// 64 bits follows, which readOne puts in the right byte order. Token ids are read with this as
// well.
bool UT_JSONParser::readBinaryLength(uint64_t& value)
{
    InputScope scope(*this);
    value = 0;
    const int first = inputTakeByte();
    if (first < 0)
    {
        readFailed(1);
        return false;
    }
    if (first <= UT_JSON_BIN_LENGTH_MAX_SHORT)
    {
        value = static_cast<uint64_t>(first);
        return true;
    }
    switch (first)
    {
    case UT_JSON_BIN_LENGTH_16:
    {
        uint16_t v;
        if (!readOne(v))
            return false;
        value = v;
        return true;
    }
    case UT_JSON_BIN_LENGTH_32:
    {
        uint32_t v;
        if (!readOne(v))
            return false;
        value = v;
        return true;
    }
    case UT_JSON_BIN_LENGTH_64:
        return readOne(value);
    default:
        reportFatal("Invalid binary length encoding");
        return false;
    }
}

// Appends length bytes to text, over as many windows as it takes; what text held before stays in
// front. Needs an open scope.
bool UT_JSONParser::readStringBytes(uint64_t length, UT_TextBuffer& text)
{
    // A length never sizes memory beyond what the source still holds: when it can tell, a
    // longer length fails at once; otherwise the bytes are gathered as they come.
    const int64_t n = static_cast<int64_t>(std::min<uint64_t>(length, INT64_MAX));
    const int64_t remaining = inputRemainingSize();
    // A length of 4 GB in an input that has 100 bytes left is reported here, before a byte is
    // copied. With -1, meaning that the source cannot tell, the loop finds out by reading.
    if (myInputDead || (remaining >= 0 && n > remaining))
    {
        readFailed(n);
        return false;
    }
    int64_t got = 0;
    while (got < n)
    {
        if (myCur == myEnd && !inputMore(false))
        {
            readFailed(n);
            return false;
        }
        const int64_t take = std::min(n - got, static_cast<int64_t>(myEnd - myCur));
        text.append(myCur, take);
        myCur += take;
        got += take;
    }
    return true;
}

// Makes the holder straight from the window when the string lies there whole. Otherwise the text
// is gathered in myScratch first, which overwrites what an earlier string left there. Needs an
// open scope.
bool UT_JSONParser::readStringBytes(uint64_t length, UT_StringHolder& value)
{
    value.clear();
    if (length == 0)
        return true;
    if (length <= static_cast<uint64_t>(myEnd - myCur))
    {
        const int64_t n = static_cast<int64_t>(length);
        value = UT_StringHolder(myCur, n);
        myCur += n;
        return true;
    }
    myScratch.clear();
    if (!readStringBytes(length, myScratch))
        return false;
    value = UT_StringHolder(myScratch.c_str(), myScratch.length());
    return true;
}

bool UT_JSONParser::readBinaryString(UT_StringHolder& value)
{
    // One scope spans the length and the bytes, because readStringBytes looks at the window fields
    // directly.
    InputScope scope(*this);
    uint64_t length;
    if (!readBinaryLength(length))
    {
        value.clear();
        return false;
    }
    return readStringBytes(length, value);
}

bool UT_JSONParser::readBinaryStringText(UT_TextBuffer& value)
{
    InputScope scope(*this);
    value.clear();
    uint64_t length;
    return readBinaryLength(length) && readStringBytes(length, value);
}

// --- String tokens ----------------------------------------------------------------------------------

bool UT_JSONParser::readTokenId(int64_t& id)
{
    uint64_t value;
    if (!readBinaryLength(value))
        return false;
    // A 64-bit id above INT64_MAX turns negative here; defineToken then keeps it in myFarTokens
    // under that key.
    id = static_cast<int64_t>(value);
    return true;
}

// Answers the array slot of a defined id, or null. A slot can exist without being defined, when a
// higher id made the array grow past it or its token was removed, and lookUpToken then still asks
// the map.
const UT_JSONParser::TokenSlot* UT_JSONParser::findToken(int64_t id) const
{
    if (id >= 0 && id < myTokens.size() && myTokens[id].defined)
        return &myTokens[id];
    return nullptr;
}

bool UT_JSONParser::defineToken()
{
    InputScope scope(*this);
    int64_t id;
    UT_StringHolder value;
    if (!readTokenId(id) || !readBinaryString(value))
        return false;
    // Id 300 on an empty array grows it to 301 slots. Id 70000 goes to the map unless the array
    // already has at least 70000 slots.
    if (id >= 0 && (id < theDirectTokenIds || id <= myTokens.size()))
    {
        if (id >= myTokens.size())
            myTokens.resizeWithGrowth(id + 1);
        myTokens[id].string = std::move(value);
        myTokens[id].defined = true;
        // The id may have gone to the map while the array was shorter; taking it out keeps a
        // single definition for it.
        if (!myFarTokens.empty())
            myFarTokens.erase(id);
        return true;
    }
    myFarTokens[id] = std::move(value);
    return true;
}

// Clears the id in both places where it can be. Removing an id that was not defined is no error.
bool UT_JSONParser::undefineToken()
{
    InputScope scope(*this);
    int64_t id;
    if (!readTokenId(id))
        return false;
    if (id >= 0 && id < myTokens.size())
    {
        myTokens[id].string.clear();
        myTokens[id].defined = false;
    }
    myFarTokens.erase(id);
    return true;
}

// Reads an id and answers its string, or null. The pointer leads into the token table and is good
// only until a token is defined or removed, so a holder must be taken from it before the parser
// reads on.
const UT_StringHolder* UT_JSONParser::lookUpToken()
{
    int64_t id;
    if (!readTokenId(id))
        return nullptr;
    if (const TokenSlot* slot = findToken(id))
        return &slot->string;
    const auto far = myFarTokens.find(id);
    return far == myFarTokens.end() ? nullptr : &far->second;
}

bool UT_JSONParser::readTokenString(UT_StringHolder& value)
{
    const UT_StringHolder* found = lookUpToken();
    if (!found)
        return false;
    value = *found;
    return true;
}

bool UT_JSONParser::readTokenStringText(UT_TextBuffer& value)
{
    value.clear();
    UT_StringHolder found;
    if (!readTokenString(found))
        return false;
    value.append(found.c_str(), found.length());
    return true;
}

// --- The state machine ------------------------------------------------------------------------------

void UT_JSONParser::setState(int32_t state)
{
    // Binary JSON has neither commas nor colons, so a state that waits for one is replaced by the
    // state that would follow it. Callers can name the text states without asking which form is
    // being read.
    if (myBinary)
    {
        if (state == UT_JSON_STATE_MAP_COLON)
            state = UT_JSON_STATE_MAP_VALUE;
        else if (state == UT_JSON_STATE_MAP_NEXT)
            state = UT_JSON_STATE_MAP_KEY;
        else if (state == UT_JSON_STATE_ARRAY_NEXT)
            state = UT_JSON_STATE_ARRAY_VALUE;
    }
    myState = state;
    // The top entry follows myState, so that pop can later see where the enclosing container
    // stood. At the top level there is no entry.
    if (!myStack.isEmpty())
        myStack.last() = state;
}

// Opens a container. The entry of the enclosing one keeps the state it had before the bracket,
// such as MAP_VALUE, and pop moves it on once the inner container is complete.
bool UT_JSONParser::push(int32_t state)
{
    try
    {
        myStack.append(state);
    }
    catch (const std::bad_alloc&)
    {
        // The nesting depth is set by the input, so running out of room for it is recorded as a
        // parse error instead of leaving as an exception.
        reportFatal("Out of memory for JSON nesting");
        return false;
    }
    myState = state;
    return true;
}

// Closes the innermost container and moves the enclosing one to the state after a value; when none
// encloses it, the document is done. In [[1],2] the first ']' finds ARRAY_OPEN for the outer array
// and turns it into ARRAY_NEXT. False if no container is open.
bool UT_JSONParser::pop()
{
    if (myStack.isEmpty())
        return false;
    myStack.popBack();
    if (myStack.isEmpty())
    {
        myState = UT_JSON_STATE_DONE;
        return true;
    }
    // The enclosing container is now after a value.
    int32_t& outer = myStack.last();
    if (outer == UT_JSON_STATE_MAP_OPEN || outer == UT_JSON_STATE_MAP_VALUE)
        outer = myBinary ? UT_JSON_STATE_MAP_KEY : UT_JSON_STATE_MAP_NEXT;
    else if (outer == UT_JSON_STATE_ARRAY_OPEN || outer == UT_JSON_STATE_ARRAY_VALUE)
        outer = myBinary ? UT_JSON_STATE_ARRAY_VALUE : UT_JSON_STATE_ARRAY_NEXT;
    myState = outer;
    return true;
}

// Reads one token and runs it through stepToken. tokenCode is -1 until a token has been read, and
// is set before the event, because the handle may reuse myStepToken by reading on.
bool UT_JSONParser::step(int32_t& tokenCode)
{
    tokenCode = -1;
    if (myState == UT_JSON_STATE_DONE)
    {
        reportFatal("Attempt to parse past end of JSON stream");
        return false;
    }
    if (myState == UT_JSON_STATE_ERROR)
        return false;
    // One token serves every step: a step from inside a handle may reuse it, as the step that
    // called the handle no longer reads its token once the event is raised.
    ut_JSONToken& token = myStepToken;
    // On only while lexToken runs, as the event follows at once and can use the text where it
    // lies. It is off again before the handle runs, so that strings the handle peeks are its to
    // keep.
    myDeferStrings = true;
    const bool read = lexToken(token);
    myDeferStrings = false;
    if (!read)
        return false;
    tokenCode = token.kind;
    return stepToken(token);
}

// Checks the token against the state, moves the state on and only then raises the event, so that a
// handle reading on from inside the event finds the parser already past this token. For {"a":1}
// the states are START, MAP_OPEN, MAP_COLON, MAP_VALUE, MAP_NEXT and DONE.
bool UT_JSONParser::stepToken(ut_JSONToken& token)
{
    const int32_t kind = token.kind;
    switch (myState)
    {
    case UT_JSON_STATE_MAP_OPEN:
    case UT_JSON_STATE_MAP_KEY:
        if (kind == UT_JSON_TOKEN_STRING)
        {
            setState(myBinary ? UT_JSON_STATE_MAP_VALUE : UT_JSON_STATE_MAP_COLON);
            return deliver(token, true);
        }
        // Taken in MAP_KEY as well as in MAP_OPEN. Binary maps need this, since they have no
        // MAP_NEXT state; in text it also lets a map end after a comma, as in {"a":1,}.
        if (kind == UT_JSON_TOKEN_MAP_END)
            return pop() && deliver(token, false);
        reportFatal("Missing object key (need a string)");
        return false;

    case UT_JSON_STATE_MAP_COLON:
        if (kind == UT_JSON_TOKEN_COLON)
        {
            setState(UT_JSON_STATE_MAP_VALUE);
            return true;
        }
        reportFatal("Key/value must be separated by a colon (':')");
        return false;

    case UT_JSON_STATE_MAP_NEXT:
        if (kind == UT_JSON_TOKEN_COMMA)
        {
            setState(UT_JSON_STATE_MAP_KEY);
            return true;
        }
        if (kind == UT_JSON_TOKEN_MAP_END)
            return pop() && deliver(token, false);
        reportFatal("Expect comma(',')/close brace('}') in map");
        return false;

    case UT_JSON_STATE_ARRAY_NEXT:
        if (kind == UT_JSON_TOKEN_COMMA)
        {
            setState(UT_JSON_STATE_ARRAY_VALUE);
            return true;
        }
        if (kind == UT_JSON_TOKEN_ARRAY_END)
            return pop() && deliver(token, false);
        reportFatal("Expect comma(',') or bracket(']') in array");
        return false;

    case UT_JSON_STATE_START:
    case UT_JSON_STATE_MAP_VALUE:
    case UT_JSON_STATE_ARRAY_OPEN:
    case UT_JSON_STATE_ARRAY_VALUE:
        switch (kind)
        {
        case UT_JSON_TOKEN_NULL:
        case UT_JSON_TOKEN_BOOL:
        case UT_JSON_TOKEN_INT:
        case UT_JSON_TOKEN_REAL:
        case UT_JSON_TOKEN_STRING:
        case UT_JSON_TOKEN_UNIFORM:
            // The kind of container decides which state follows the value. At the top level a lone
            // scalar or uniform array is a whole document.
            if (myState == UT_JSON_STATE_START)
                setState(UT_JSON_STATE_DONE);
            else if (myState == UT_JSON_STATE_MAP_VALUE)
                setState(myBinary ? UT_JSON_STATE_MAP_KEY : UT_JSON_STATE_MAP_NEXT);
            else
                setState(myBinary ? UT_JSON_STATE_ARRAY_VALUE : UT_JSON_STATE_ARRAY_NEXT);
            return deliver(token, false);
        case UT_JSON_TOKEN_ARRAY_BEGIN:
            return push(UT_JSON_STATE_ARRAY_OPEN) && deliver(token, false);
        case UT_JSON_TOKEN_MAP_BEGIN:
            return push(UT_JSON_STATE_MAP_OPEN) && deliver(token, false);
        case UT_JSON_TOKEN_ARRAY_END:
            // As with maps, ARRAY_VALUE is included for the sake of binary arrays, and so [1,] is
            // taken in text.
            if (myState == UT_JSON_STATE_ARRAY_OPEN || myState == UT_JSON_STATE_ARRAY_VALUE)
                return pop() && deliver(token, false);
            reportFatal("Unexpected array end token");
            return false;
        case UT_JSON_TOKEN_MAP_END:
            reportFatal("Unexpected map end token");
            return false;
        case UT_JSON_TOKEN_COMMA:
        case UT_JSON_TOKEN_COLON:
            reportFatal("Invalid token in parsing [%02x]", static_cast<unsigned>(kind));
            return false;
        default:
            reportFatal("Invalid parse token for value [%02x]", static_cast<unsigned>(kind));
            return false;
        }

    default:
        reportFatal("Unexpected parsing state");
        return false;
    }
}

// Raises the event that belongs to the token. Without a handle events are dropped and the parse
// goes on; a false from the handle goes up to the caller and stops the parse, with no error
// recorded here.
bool UT_JSONParser::deliver(ut_JSONToken& token, bool asKey)
{
    if (!myHandle)
        return true;
    UT_JSONHandle& handle = *myHandle;
    switch (token.kind)
    {
    case UT_JSON_TOKEN_NULL:
        return handle.onNull(*this);
    case UT_JSON_TOKEN_BOOL:
        return handle.onBool(*this, token.integer != 0);
    case UT_JSON_TOKEN_INT:
        return handle.onInt(*this, token.integer);
    case UT_JSON_TOKEN_REAL:
        return handle.onReal(*this, token.real);
    case UT_JSON_TOKEN_STRING:
        return deliverString(token, asKey);
    case UT_JSON_TOKEN_MAP_BEGIN:
        return handle.onMapBegin(*this);
    case UT_JSON_TOKEN_MAP_END:
        return handle.onMapEnd(*this);
    case UT_JSON_TOKEN_ARRAY_BEGIN:
        return handle.onArrayBegin(*this);
    case UT_JSON_TOKEN_ARRAY_END:
        return handle.onArrayEnd(*this);
    case UT_JSON_TOKEN_UNIFORM:
        return deliverUniform(token);
    default:
        reportFatal("Bad value state");
        return false;
    }
}

// Gives a key or a string to the handle in one of three ways: as a holder, as text where it lies,
// or as text copied to myDeliverText. A string that was peeked is already in the token and goes as
// a holder.
bool UT_JSONParser::deliverString(ut_JSONToken& token, bool asKey)
{
    UT_JSONHandle& handle = *myHandle;
    if (!myStringDeferred)
    {
        // Moved out first: a handle that reads on through the parser (to skip a value, say)
        // reuses the token, and the string must outlive the event.
        UT_StringHolder text = std::move(token.string);
        return asKey ? handle.onKeyHolder(*this, text) : handle.onStringHolder(*this, text);
    }
    myStringDeferred = false;
    if (myStringShared || myDelivering || utTakesHolders(handle, asKey))
    {
        // A string token shares the table's string (kept while the handle may redefine it);
        // anything else is copied once.
        UT_StringHolder text = myStringShared ? *myStringShared : holderFor(myStringText, myStringLength);
        return asKey ? handle.onKeyHolder(*this, text) : handle.onStringHolder(*this, text);
    }
    // The base holder events would hand the text on unchanged: hand it on without making a
    // holder. It is copied to a buffer of its own, terminated as a holder's text is, which
    // stays put while the handle reads on through the parser (nested events take holders);
    // a handle that only reads it meanwhile gets it where it lies.
    if (handle.readsTextInPlace())
    {
        // Text in place need not be terminated, so the length given with it is what bounds it.
        const char* text = myStringText ? myStringText : "";
        return asKey ? handle.onKey(*this, text, myStringLength) : handle.onString(*this, text, myStringLength);
    }
    myDeliverText.clear();
    myDeliverText.append(myStringText, myStringLength);
    myDelivering = true;
    // Clears the flag on the way out of the event, an exception included; a flag left set would
    // send later strings through holders for good.
    struct Done
    {
        bool& flag;
        ~Done() { flag = false; }
    } done{myDelivering};
    return asKey ? handle.onKey(*this, myDeliverText.c_str(), myStringLength)
                 : handle.onString(*this, myDeliverText.c_str(), myStringLength);
}

// Returns the references taken ahead but not yet handed out. This has to happen before the holder
// is replaced: otherwise the string's count would stay too high and it would never be released.
void UT_JSONParser::HeldString::giveBack() noexcept
{
    // The holder's own reference keeps the count above the spares given back.
    if (spare)
        holder.rep()->addRefs(-spare);
    spare = 0;
}

// The fields move together, since spare counts references to this holder's string, and length,
// first and last describe its text.
void UT_JSONParser::HeldString::swapWith(HeldString& other) noexcept
{
    std::swap(holder, other.holder);
    std::swap(spare, other.spare);
    std::swap(length, other.length);
    std::swap(first, other.first);
    std::swap(last, other.last);
}

namespace
{
/// The first and the last bytes of a short text (1 to 32 bytes), read without stepping outside
/// it: with the length they tell a text of up to 16 bytes from any other.
struct ut_ShortTextWords
{
    uint64_t first = 0;
    uint64_t last = 0;
};

// From 4 bytes up, the two reads may overlap: a text of 5 bytes gives bytes 0 to 3 and 1 to 4. The
// words alone do not tell texts of different lengths apart, so the length must be compared with
// them.
ut_ShortTextWords utShortTextWords(const char* text, int64_t length)
{
    ut_ShortTextWords words;
    if (length >= 8)
    {
        std::memcpy(&words.first, text, 8);
        std::memcpy(&words.last, text + length - 8, 8);
    }
    else if (length >= 4)
    {
        uint32_t a;
        uint32_t b;
        std::memcpy(&a, text, 4);
        std::memcpy(&b, text + length - 4, 4);
        words.first = a;
        words.last = b;
    }
    else
    {
        // For 1 to 3 bytes: the first and the middle byte go into first, the last one into last.
        // "abc" gives a, b and c; a single letter gives the same byte three times.
        words.first = static_cast<unsigned char>(text[0]) | static_cast<unsigned>(static_cast<unsigned char>(text[length / 2])) << 8;
        words.last = static_cast<unsigned char>(text[length - 1]);
    }
    return words;
}
} // namespace

// Answers a holder of the text from a small cache with two entries to a set, so that keys and
// values that come again share one string instead of each getting its own. Empty texts and long
// ones go past the cache, as utShortTextWords needs at least one byte.
UT_StringHolder UT_JSONParser::holderFor(const char* text, int64_t length)
{
    if (length > theHeldLength || length == 0)
        return UT_StringHolder(text, length);
    if (!myHeldStrings)
        myHeldStrings = std::make_unique<HeldString[]>(2 * theHeldSets);
    // The mask below picks a set evenly only when the number of sets is a power of two.
    static_assert((theHeldSets & (theHeldSets - 1)) == 0);
    const ut_ShortTextWords words = utShortTextWords(text, length);
    const uint64_t mix = (words.first ^ (words.last * 0xC2B2AE3D27D4EB4Full) ^ static_cast<uint64_t>(length) << 56) * 0x9E3779B97F4A7C15ull;
    // The top seven bits of the product choose the set, so more than 128 sets would not be
    // reached.
    HeldString* const set = &myHeldStrings[2 * (mix >> 57 & (theHeldSets - 1))];
    // The set's own words decide, without going to the holders' texts, up to 16 bytes.
    auto matches = [&](const HeldString& held)
    {
        // Beyond 16 bytes the two words leave a gap, so the texts themselves are compared. For 20
        // bytes they cover 0 to 7 and 12 to 19, and bytes 8 to 11 are still open.
        return held.length == length && held.first == words.first && held.last == words.last &&
               (length <= 16 || utSameBytes(held.holder.c_str(), text, length));
    };
    if (!matches(set[0]))
    {
        // The entry met last is kept in front; a hit on the second one changes their places.
        if (matches(set[1]))
            set[0].swapWith(set[1]);
        else
        {
            // A new string: it takes the place of the one met longer ago, and is shared as
            // holders are until it is met again.
            set[1].giveBack();
            // The former front entry moves to second place, and the one pushed out, now without
            // spare references, is overwritten in front.
            set[1].swapWith(set[0]);
            set[0].holder = UT_StringHolder(text, length);
            set[0].length = length;
            set[0].first = words.first;
            set[0].last = words.last;
            return set[0].holder;
        }
    }
    HeldString& held = set[0];
    UT_StringHolderRep* const rep = held.holder.rep();
    // There is no shared count behind this holder to take references from, so it is copied in the
    // ordinary way.
    if (!rep)
        return held.holder;
    if (held.spare == 0)
    {
        // References are added 64 at a time, so that the count is touched once for 64 copies: the
        // first repeat adds 64 and leaves 63 spare after taking its own.
        constexpr int32_t theBatch = 64;
        rep->addRefs(theBatch);
        held.spare = theBatch;
    }
    --held.spare;
    // One of the references taken ahead goes with the copy made of the holder's bytes.
    UT_StringHolder shared;
    // Copying the bytes passes by the copy constructor, so no further reference is counted; the
    // one taken from spare now belongs to shared. This holds only while a UT_StringHolder can be
    // moved as raw bytes and an empty one owns nothing.
    std::memcpy(static_cast<void*>(&shared), static_cast<const void*>(&held.holder), sizeof shared);
    return shared;
}

// Tells the handle only how many elements there are. They are still unread in the input, right
// after the header, in the form that elementType names. A type outside the list is a fatal error.
bool UT_JSONParser::deliverUniform(const ut_JSONToken& token)
{
    UT_JSONHandle& handle = *myHandle;
    const int64_t count = token.integer;
    switch (token.elementType)
    {
    case UT_JSON_BIN_BOOL:
        return handle.onUniformBool(*this, count);
    case UT_JSON_BIN_INT8:
        return handle.onUniformInt8(*this, count);
    case UT_JSON_BIN_INT16:
        return handle.onUniformInt16(*this, count);
    case UT_JSON_BIN_INT32:
        return handle.onUniformInt32(*this, count);
    case UT_JSON_BIN_INT64:
        return handle.onUniformInt64(*this, count);
    case UT_JSON_BIN_REAL16:
        return handle.onUniformFloat16(*this, count);
    case UT_JSON_BIN_REAL32:
        return handle.onUniformFloat32(*this, count);
    case UT_JSON_BIN_REAL64:
        return handle.onUniformFloat64(*this, count);
    case UT_JSON_BIN_UINT8:
        return handle.onUniformUInt8(*this, count);
    case UT_JSON_BIN_UINT16:
        return handle.onUniformUInt16(*this, count);
    case UT_JSON_BIN_TOKEN_REF:
        return handle.onUniformStringToken(*this, count);
    case UT_JSON_BIN_STRING:
        return handle.onUniformString(*this, count);
    default:
        reportFatal("Unexpected uniform array type [0x%02x]", static_cast<unsigned>(token.elementType));
        return false;
    }
}

// Takes the ',' or ':' that the state waits for straight from the window. False means that nothing
// but white space was consumed, and step then reads what is there, with its usual error if it is
// wrong. Needs an open scope.
bool UT_JSONParser::takeSeparator()
{
    int32_t next;
    char separator;
    switch (myState)
    {
    case UT_JSON_STATE_ARRAY_NEXT:
        next = UT_JSON_STATE_ARRAY_VALUE;
        separator = ',';
        break;
    case UT_JSON_STATE_MAP_NEXT:
        next = UT_JSON_STATE_MAP_KEY;
        separator = ',';
        break;
    case UT_JSON_STATE_MAP_COLON:
        next = UT_JSON_STATE_MAP_VALUE;
        separator = ':';
        break;
    default:
        return false;
    }
    // A pending token comes before the input, so looking at the window would take things out of
    // order.
    if (myPending || myBinary)
        return false;
    if (myCur < myEnd && utIsWhite(*myCur))
        skipWhiteSpace();
    if (myCur == myEnd || *myCur != separator)
        return false;
    ++myCur;
    setState(next);
    return true;
}

// Does the line counting of skipWhiteSpace but stays inside the window: it neither refills nor
// moves myCur, which the caller sets from the answer.
const char* UT_JSONParser::skipWhiteInWindow(const char* p, const char* end)
{
    for (; p < end && utIsWhite(*p); ++p)
    {
        if (*p == '\n')
        {
            ++myLine;
            myLineStart = offsetAt(p + 1);
        }
    }
    return p;
}

// Answers TEXT_DONE when the last of the n values is complete, TEXT_FAILED when the parse must
// stop, and TEXT_SLOW when the next token needs the general step. n is counted down in place, so
// that the caller goes on with the values still owed.
UT_JSONParser::TextRun UT_JSONParser::stepTextRun(int64_t depth, int64_t& n)
{
    // The state machine of stepToken for the tokens that well-formed text is made of; anything
    // else, and every error, is left to the general step, which then reads the token afresh.
    // A handle may read on through the parser during an event, so the position and the state
    // are taken up again after each one.
    ut_JSONToken& token = myStepToken;
    for (;;)
    {
        const char* const end = myEnd;
        const char* p = myCur;
        if (p < end && utIsWhite(*p))
            p = skipWhiteInWindow(p, end);
        // Stored before the token is examined, so that after TEXT_SLOW the general step finds the
        // token from its first byte.
        myCur = p;
        if (p == end)
            return TEXT_SLOW;
        const char c = *p;
        bool asKey = false;
        switch (myState)
        {
        case UT_JSON_STATE_ARRAY_NEXT:
        case UT_JSON_STATE_MAP_NEXT:
        {
            const bool inMap = myState == UT_JSON_STATE_MAP_NEXT;
            if (c == ',')
            {
                myCur = p + 1;
                setInnerState(inMap ? UT_JSON_STATE_MAP_KEY : UT_JSON_STATE_ARRAY_VALUE);
                continue;
            }
            if (c != (inMap ? '}' : ']'))
                return TEXT_SLOW;
            token.kind = c;
            myCur = p + 1;
            if (!pop() || !deliver(token, false))
                return TEXT_FAILED;
            break;
        }
        case UT_JSON_STATE_MAP_COLON:
            if (c != ':')
                return TEXT_SLOW;
            myCur = p + 1;
            setInnerState(UT_JSON_STATE_MAP_VALUE);
            continue;
        case UT_JSON_STATE_MAP_OPEN:
        case UT_JSON_STATE_MAP_KEY:
            if (c == '}')
            {
                token.kind = c;
                myCur = p + 1;
                if (!pop() || !deliver(token, false))
                    return TEXT_FAILED;
                break;
            }
            if (c != '"')
                return TEXT_SLOW;
            // A key's string is read by the same code as a value's; asKey then picks the state and
            // the event that follow.
            asKey = true;
            [[fallthrough]];
        case UT_JSON_STATE_START:
        case UT_JSON_STATE_MAP_VALUE:
        case UT_JSON_STATE_ARRAY_OPEN:
        case UT_JSON_STATE_ARRAY_VALUE:
            switch (theStarts.table[static_cast<unsigned char>(c)])
            {
            case START_QUOTE:
            {
                // A string that lies in the window and holds no escape is taken in place.
                const char* stop = utFindQuoteOrBackslash(p + 1, end);
                // The string has an escape or runs past the window. myCur is still at the opening
                // quote, so lexString gets all of it.
                if (stop == end || *stop != '"')
                    return TEXT_SLOW;
                token.kind = UT_JSON_TOKEN_STRING;
                myStringText = p + 1;
                myStringLength = stop - (p + 1);
                myStringDeferred = true;
                myStringShared = nullptr;
                myCur = stop + 1;
                break;
            }
            case START_NUMBER:
                // This may refill the window, after which p and end are stale; nothing below uses
                // them, and the next round fetches them anew.
                if (!lexNumber(token))
                    return TEXT_FAILED;
                break;
            case START_WORD:
                if (!lexWord(token))
                    return TEXT_FAILED;
                break;
            case START_PUNCTUATION:
                if (c == '[' || c == '{')
                {
                    myCur = p + 1;
                    token.kind = c;
                    if (!push(c == '[' ? UT_JSON_STATE_ARRAY_OPEN : UT_JSON_STATE_MAP_OPEN) ||
                        !deliver(token, false))
                        return TEXT_FAILED;
                    // push and pop have set the state already, and the event has been raised, so
                    // the part below for scalars and keys must be passed over.
                    goto taken;
                }
                if (c == ']' && (myState == UT_JSON_STATE_ARRAY_OPEN || myState == UT_JSON_STATE_ARRAY_VALUE))
                {
                    myCur = p + 1;
                    token.kind = c;
                    if (!pop() || !deliver(token, false))
                        return TEXT_FAILED;
                    goto taken;
                }
                return TEXT_SLOW;
            default:
                return TEXT_SLOW;
            }
            // A value, or a key: the state after it, then the event.
            if (asKey)
                setInnerState(UT_JSON_STATE_MAP_COLON);
            else if (myState == UT_JSON_STATE_START)
                setState(UT_JSON_STATE_DONE);
            else
                setInnerState(myState == UT_JSON_STATE_MAP_VALUE ? UT_JSON_STATE_MAP_NEXT : UT_JSON_STATE_ARRAY_NEXT);
            if (!deliver(token, asKey))
                return TEXT_FAILED;
            break;
        default:
            return TEXT_SLOW;
        }
    taken:
        // The stack is back at its starting size when something has been completed at that level.
        // For [1,2] from depth 0 the elements leave it at 1, and only the ']' brings it to 0. A
        // key read at the starting level counts as one too; commas and colons do not come here.
        if (myStack.size() == depth)
        {
            if (n == 1)
                return TEXT_DONE;
            --n;
        }
        // The event may have changed more than the position: a handle that reads on can leave a
        // peeked token behind, or pass a marker that switches to binary. The caller then decides
        // how to go on.
        if (myState == UT_JSON_STATE_DONE || myState == UT_JSON_STATE_ERROR || myBinary || myPending)
            return TEXT_SLOW;
    }
}

// Steps until n values have been completed at the present nesting level, whatever they hold
// inside. The size of the stack tells when a container is complete, so no recursion is needed for
// nested ones.
bool UT_JSONParser::parseValuesAtDepth(int64_t n)
{
    const int64_t depth = myStack.size();
    // The input stays taken up for the whole loop; it is lent to the handle for each event.
    InputScope scope(*this);
    while (myState != UT_JSON_STATE_DONE)
    {
        if (myState == UT_JSON_STATE_ERROR)
            return false;
        if (myCur < myEnd && !myBinary && !myPending)
        {
            const TextRun run = stepTextRun(depth, n);
            if (run != TEXT_SLOW)
                return run == TEXT_DONE;
            if (myState == UT_JSON_STATE_DONE)
                break;
        }
        // The ',' or ':' that the state expects needs no full step: it raises no event.
        if (takeSeparator())
            continue;
        int32_t code;
        if (!step(code))
            return false;
        // The same count as in stepTextRun, for tokens that took the general step; both work on
        // the same n.
        if (code != UT_JSON_TOKEN_COMMA && code != UT_JSON_TOKEN_COLON && myStack.size() == depth)
        {
            if (n == 1)
                return true;
            --n;
        }
    }
    if (n < 1)
        return true;
    reportFatal("Attempt to parse past end of JSON stream");
    return false;
}

// Parses one whole value with the given handle; a null stream means the parser's own. The previous
// handle and stream are put back at the end, so a handle may call this from inside an event, as it
// does for a value it wants skipped.
bool UT_JSONParser::parseValue(UT_JSONHandle* handle, UT_IStream* stream)
{
    if (!myStream && !stream)
    {
        reportFatal("No JSON read stream");
        return false;
    }
    // A parse of another stream from inside a handle lets go of this one's window.
    const bool otherStream = stream && stream != myStream;
    std::optional<InputHandOver> handOver;
    // Must come before myStream changes, because the hand-over stores the position in the stream
    // that is being left.
    if (otherStream)
        handOver.emplace(*this);
    UT_JSONHandle* const previousHandle = myHandle;
    UT_IStream* const previousStream = myStream;
    myHandle = handle;
    if (stream)
        myStream = stream;

    bool ok;
    if (unopenedUniformPending())
    {
        // The elements of a uniform array read ahead, delivered as an array of scalars.
        const int64_t count = myPending->integer;
        ok = !handle || handle->onArrayBegin(*this);
        ok = ok && (count <= 0 || parseValuesAtDepth(count));
        ok = ok && (!handle || handle->onArrayEnd(*this));
        myPending = nullptr;
    }
    else
        ok = parseValuesAtDepth(1);

    // Put back before the hand-over ends, which takes this stream's window up again.
    myStream = previousStream;
    myHandle = previousHandle;
    return ok;
}

bool UT_JSONParser::skipValue()
{
    if (!myStream)
    {
        reportFatal("No JSON read stream");
        return false;
    }
    // The skipper takes the events of the whole value, so a container goes in one call, with
    // everything nested in it.
    UT_JSONHandleNull skipper;
    return parseValue(&skipper, nullptr);
}

// Passes over separators to one real token and raises its event on the given handle. It does not
// go into containers: after a '[' it returns with the array open.
bool UT_JSONParser::stepWithHandle(UT_JSONHandle* handle)
{
    UT_JSONHandle* const previous = myHandle;
    myHandle = handle;
    int32_t code;
    bool ok;
    do
        ok = step(code);
    while (ok && (code == UT_JSON_TOKEN_COMMA || code == UT_JSON_TOKEN_COLON));
    myHandle = previous;
    return ok;
}

// --- Errors, position and seeking ------------------------------------------------------------------

void UT_JSONParser::record(bool fatal, const char* format, va_list args)
{
    UT_TextBuffer text;
    // The handle may put text of its own in front of the message; the position comes last.
    if (myHandle)
        myHandle->writeErrorPrefix(*this, text);
    UT_TextBuffer message;
    message.vprintf(format, args);
    text.append(message.c_str(), message.length());
    if (myStream)
    {
        const int64_t position = streamOffset();
        text.appendPrintf(" (near byte offset %" PRId64 ", line %" PRId64 ", column %" PRId64 ")",
                          position, myLine + 1, position - myLineStart + 1);
    }
    myErrors.append(UT_StringHolder(text));
    // Changed last, so that the handle's prefix is written while the parser is still in the state
    // where the error arose.
    if (fatal)
        setState(UT_JSON_STATE_ERROR);
}

// Records the error and puts the parser in the error state, in which step takes no more tokens.
// Control comes back to the caller, which has to answer false itself.
void UT_JSONParser::reportFatal(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    record(true, format, args);
    va_end(args);
}

// Records the error and leaves the state alone, so that reading may go on.
void UT_JSONParser::reportNonFatal(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    record(false, format, args);
    va_end(args);
}

// Adds the other parser's errors behind this one's own, and takes over the error state if the
// other one is in it.
void UT_JSONParser::copyErrorsFrom(const UT_JSONParser& other)
{
    for (const UT_StringHolder& error : other.myErrors)
        myErrors.append(error);
    if (other.myState == UT_JSON_STATE_ERROR)
        setState(UT_JSON_STATE_ERROR);
}

bool UT_JSONParser::seek(int64_t position, int whence, bool reset)
{
    if (reset)
    {
        myPending = nullptr;
        myState = UT_JSON_STATE_START;
    }
    // Inside a scope the source's cursor lags behind, and a relative seek would count from the
    // wrong place; the window held is also stale once the position has changed. The hand-over
    // stores the cursor before the seek and loads the window after it.
    InputHandOver handOver(*this);
    return myStream && myStream->seek(position, whence);
}

// May be called from inside an event: the old stream is then left just behind the last byte
// parsed, and the window of the new one is taken up on return.
void UT_JSONParser::setStream(UT_IStream* stream)
{
    InputHandOver handOver(*this);
    myStream = stream;
}

bool UT_JSONParser::sourceName(UT_TextBuffer& text) const
{
    return myStream && myStream->sourceName(text);
}

// --- Typed reading -----------------------------------------------------------------------------------

bool UT_JSONParser::consumeBracket(char bracket, bool& error)
{
    // step would raise the bracket's event on the handle, and callers of the typed readers expect
    // none, so there is no handle for the time being.
    UT_JSONHandle* const previous = myHandle;
    myHandle = nullptr;
    // Puts the handle back on each of the returns below.
    struct Restore
    {
        UT_JSONHandle*& slot;
        UT_JSONHandle* value;
        ~Restore() { slot = value; }
    } restore{myHandle, previous};

    // There are three outcomes: true when the bracket came next and is consumed; false with error
    // set; and false alone when a closing bracket was asked for and something else comes next. In
    // the last case that token stays pending for the next read.
    if (!peekToken())
    {
        error = true;
        return false;
    }
    int32_t code;
    // Separators go through step, so that the state machine checks and consumes them. The token
    // behind them is the one compared.
    while (myPending->kind == UT_JSON_TOKEN_COMMA || myPending->kind == UT_JSON_TOKEN_COLON)
    {
        if (!step(code) || !peekToken())
        {
            error = true;
            return false;
        }
    }
    if (myPending->kind == bracket)
    {
        if (step(code))
            return true;
        error = true;
        return false;
    }
    // Not finding a closing bracket is the usual answer inside a container. An opening one has to
    // be there, except that a uniform array may stand for '[', which openArray looks into.
    if (bracket == '{' || (bracket == '[' && !unopenedUniformPending()))
        error = true;
    return false;
}

// Opens an array in either form, brackets around elements or one uniform block, so that the caller
// can scan elements without knowing which it is.
bool UT_JSONParser::openArray(bool& error)
{
    if (consumeBracket('[', error))
        return true;
    if (unopenedUniformPending() && myState != UT_JSON_STATE_ERROR)
    {
        // The uniform array stands for the whole array: its elements follow as scalars and its
        // end as the closing bracket.
        if (!push(UT_JSON_STATE_ARRAY_OPEN))
        {
            error = true;
            return false;
        }
        // From here on unopenedUniformPending no longer sees an array waiting to be opened, and
        // lexToken hands out its elements.
        myPending->opened = true;
        // With no elements the token becomes the closing bracket at once, since no element will
        // come to turn it into one.
        if (myPending->integer == 0)
            myPending->kind = UT_JSON_TOKEN_ARRAY_END;
        return true;
    }
    reportNonFatal("Expected array object");
    return false;
}

// True at the array's end, with the bracket consumed; false when another element comes. To be
// asked before each element, as it also passes over the comma.
bool UT_JSONParser::closeArray(bool& error)
{
    return consumeBracket(']', error);
}

bool UT_JSONParser::openMap(bool& error)
{
    if (consumeBracket('{', error))
        return true;
    reportNonFatal("Expected map object");
    return false;
}

// As closeArray, for maps: false without an error means that another key comes next.
bool UT_JSONParser::closeMap(bool& error)
{
    return consumeBracket('}', error);
}

// Opens the container and tries to close it straight away, so that myValid tells from the start
// whether a first element is waiting. An empty container ends up not valid, but without an error.
UT_JSONParser::ContainerCursor::ContainerCursor(UT_JSONParser& parser, bool isMap)
    : myParser(&parser), myIsMap(isMap)
{
    const bool opened = isMap ? parser.openMap(myError) : parser.openArray(myError);
    if (!opened || myError)
        return;
    const bool closed = isMap ? parser.closeMap(myError) : parser.closeArray(myError);
    myValid = !closed && !myError;
}

// To be called after each element has been read: it consumes the closing bracket if that comes
// next and then ends the cursor, or else leaves the parser at the next element. Once the cursor
// has ended or failed it does nothing.
void UT_JSONParser::ContainerCursor::finish()
{
    if (myError || !myValid)
        return;
    const bool closed = myIsMap ? myParser->closeMap(myError) : myParser->closeArray(myError);
    if (closed || myError)
        myValid = false;
}

// Reads one token with the handle, whose kind() then tells the caller what came. Separators in
// front of it are passed over by stepWithHandle.
bool UT_JSONParser::scanValue(ut_SimpleJSONObjectHandle& handle)
{
    handle.setFatal(true);
    return stepWithHandle(&handle);
}

// Takes bools and reals as well as integers, the reals truncated. Another kind gives false with
// value untouched, but the token is consumed by then and cannot be scanned again as something
// else.
bool UT_JSONParser::scanInt64(int64_t& value)
{
    ut_SimpleJSONObjectHandle handle;
    if (!scanValue(handle))
        return false;
    switch (handle.kind())
    {
    case ut_SimpleJSONObjectHandle::KIND_BOOL:
    case ut_SimpleJSONObjectHandle::KIND_INTEGER:
        value = handle.integer();
        return true;
    case ut_SimpleJSONObjectHandle::KIND_REAL:
        value = UTtruncateToInteger<int64_t>(handle.real());
        return true;
    default:
        return false;
    }
}

// Goes by way of scanInt64, so 2 reads as true, while 0.5 is first truncated to 0 and reads as
// false.
bool UT_JSONParser::scanBool(bool& value)
{
    int64_t v;
    if (!scanInt64(v))
        return false;
    value = v != 0;
    return true;
}

// Reads an int64_t and accepts it only if T can hold it: 300 for a uint8_t gives false with value
// untouched, instead of wrapping to 44. The number is consumed either way.
template <typename T>
bool UT_JSONParser::scanIntegerInRange(T& value)
{
    int64_t v;
    if (!scanInt64(v) || v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max())
        return false;
    value = static_cast<T>(v);
    return true;
}

bool UT_JSONParser::scanInt8(int8_t& value)
{
    return scanIntegerInRange(value);
}

bool UT_JSONParser::scanUInt8(uint8_t& value)
{
    return scanIntegerInRange(value);
}

bool UT_JSONParser::scanInt16(int16_t& value)
{
    return scanIntegerInRange(value);
}

bool UT_JSONParser::scanUInt16(uint16_t& value)
{
    return scanIntegerInRange(value);
}

bool UT_JSONParser::scanInt32(int32_t& value)
{
    return scanIntegerInRange(value);
}

// The counterpart of scanInt64 for reals. Integers beyond 2^53 may be rounded on their way to
// double.
bool UT_JSONParser::scanFloat64(double& value)
{
    ut_SimpleJSONObjectHandle handle;
    if (!scanValue(handle))
        return false;
    switch (handle.kind())
    {
    case ut_SimpleJSONObjectHandle::KIND_BOOL:
    case ut_SimpleJSONObjectHandle::KIND_INTEGER:
        value = static_cast<double>(handle.integer());
        return true;
    case ut_SimpleJSONObjectHandle::KIND_REAL:
        value = handle.real();
        return true;
    default:
        return false;
    }
}

bool UT_JSONParser::scanFloat32(float& value)
{
    double v;
    if (!scanFloat64(v))
        return false;
    value = static_cast<float>(v);
    return true;
}

// Goes by way of float, so the value is narrowed twice, from double to float and from float to
// half.
bool UT_JSONParser::scanFloat16(Imath::half& value)
{
    float v;
    if (!scanFloat32(v))
        return false;
    value = Imath::half(Imath::half::FromBits, UTfloatToHalfBits(v));
    return true;
}

// kind separates keys from string values, so a key is not taken where a value is wanted. The text
// is gathered apart and moved on success, so value keeps what it had after a failure.
bool UT_JSONParser::scanString(UT_StringHolder& value, int32_t kind)
{
    UT_StringHolder text;
    ut_SimpleJSONObjectHandle handle(&text);
    if (!scanValue(handle) || handle.kind() != kind)
        return false;
    value = std::move(text);
    return true;
}

bool UT_JSONParser::scanKeyHolder(UT_StringHolder& key)
{
    return scanString(key, ut_SimpleJSONObjectHandle::KIND_KEY);
}

bool UT_JSONParser::scanKeyText(UT_TextBuffer& key)
{
    // Unlike scanKeyHolder, this empties the output before reading, so nothing old is left in it
    // after a failure.
    key.clear();
    UT_StringHolder text;
    if (!scanKeyHolder(text))
        return false;
    key.append(text.c_str(), text.length());
    return true;
}

bool UT_JSONParser::scanStringHolder(UT_StringHolder& value)
{
    return scanString(value, ut_SimpleJSONObjectHandle::KIND_STRING);
}

bool UT_JSONParser::scanStringText(UT_TextBuffer& value)
{
    value.clear();
    UT_StringHolder text;
    if (!scanStringHolder(text))
        return false;
    value.append(text.c_str(), text.length());
    return true;
}

// A uniform array opened by openArray stays the pending token while its elements are taken; once
// the last is taken it turns into the closing bracket, keeping its element type and count.

bool UT_JSONParser::unopenedUniformPending() const
{
    // A uniform array that was peeked but not entered by openArray, and so is still to be read as
    // one value.
    return myPending && myPending->kind == UT_JSON_TOKEN_UNIFORM && !myPending->opened;
}

ut_JSONToken* UT_JSONParser::pendingUniform() const
{
    if (!myPending)
        return nullptr;
    // An ordinary ']' has element type 0, because peekToken starts each token afresh. One with a
    // type is what an opened uniform array became after its last element.
    if (myPending->kind == UT_JSON_TOKEN_UNIFORM ||
        (myPending->kind == UT_JSON_TOKEN_ARRAY_END && myPending->elementType != 0))
        return myPending;
    return nullptr;
}

// The full count from the array's header, even after elements have been taken; -1 when no uniform
// array is pending.
int64_t UT_JSONParser::pendingUniformLength() const
{
    const ut_JSONToken* token = pendingUniform();
    return token ? token->integer : -1;
}

int32_t UT_JSONParser::pendingUniformType() const
{
    const ut_JSONToken* token = pendingUniform();
    return token ? token->elementType : 0;
}

// Of 10 elements with 4 taken, 6 remain. The answer is 0 once the array has become its closing
// bracket, and -1 when no uniform array is pending.
int64_t UT_JSONParser::pendingUniformRemaining() const
{
    const ut_JSONToken* token = pendingUniform();
    if (!token)
        return -1;
    return token->kind == UT_JSON_TOKEN_UNIFORM ? token->integer - token->index : 0;
}

// Checks that n elements of just this type are left. With no uniform array pending it only answers
// false, with no error, so that the caller may read element by element instead; a wrong type or
// too large a count is fatal.
bool UT_JSONParser::takeUniformCheck(int32_t type, int64_t n)
{
    const ut_JSONToken* token = pendingUniform();
    if (!token)
        return false;
    if (token->elementType != type)
    {
        reportFatal("Read uniform array into wrong data type");
        return false;
    }
    if (n > pendingUniformRemaining())
    {
        reportFatal("Attempt to read past end of uniform array");
        return false;
    }
    return true;
}

// Reads n elements in one block and moves the array's index along. That index is the one
// readPendingElement uses, so blocks and single elements can be mixed on the same array.
template <typename T>
bool UT_JSONParser::takeUniform(int32_t type, T* destination, int64_t n)
{
    if (!takeUniformCheck(type, n) || !readSwapped(destination, n, static_cast<int>(sizeof(T))))
        return false;
    ut_JSONToken& token = *myPending;
    // A negative n reads nothing and must not move the index back.
    token.index += std::max<int64_t>(n, 0);
    // Taking the last element makes the token the closing bracket, as readPendingElement does, so
    // closeArray finds it.
    if (token.index >= token.integer)
        token.kind = UT_JSON_TOKEN_ARRAY_END;
    return true;
}

// This and the methods below pair a C++ type with its own element type. Nothing is converted: an
// array of int8 cannot be taken as int16, and the attempt is a fatal error.
bool UT_JSONParser::takeUniformInt8(int8_t* destination, int64_t n)
{
    return takeUniform(UT_JSON_BIN_INT8, destination, n);
}

bool UT_JSONParser::takeUniformUInt8(uint8_t* destination, int64_t n)
{
    return takeUniform(UT_JSON_BIN_UINT8, destination, n);
}

bool UT_JSONParser::takeUniformInt16(int16_t* destination, int64_t n)
{
    return takeUniform(UT_JSON_BIN_INT16, destination, n);
}

bool UT_JSONParser::takeUniformUInt16(uint16_t* destination, int64_t n)
{
    return takeUniform(UT_JSON_BIN_UINT16, destination, n);
}

bool UT_JSONParser::takeUniformInt32(int32_t* destination, int64_t n)
{
    return takeUniform(UT_JSON_BIN_INT32, destination, n);
}

bool UT_JSONParser::takeUniformInt64(int64_t* destination, int64_t n)
{
    return takeUniform(UT_JSON_BIN_INT64, destination, n);
}

bool UT_JSONParser::takeUniformFloat16(Imath::half* destination, int64_t n)
{
    return takeUniform(UT_JSON_BIN_REAL16, destination, n);
}

bool UT_JSONParser::takeUniformFloat32(float* destination, int64_t n)
{
    return takeUniform(UT_JSON_BIN_REAL32, destination, n);
}

bool UT_JSONParser::takeUniformFloat64(double* destination, int64_t n)
{
    return takeUniform(UT_JSON_BIN_REAL64, destination, n);
}

namespace
{
/// Appends to bits the leading elements of values that are bools, from bit at: integers must be
/// 0 or 1, reals are true when not zero (NaN too). Answers how many were bools.
template <typename T>
int64_t utAppendLeadingBools(const T* values, int64_t n, UT_PackedBits& bits, int64_t at)
{
    // The caller must have sized bits to at least at + n, as setBit is used on those places
    // without growing it.
    int64_t i = 0;
    for (; i < n; ++i)
    {
        bool bit;
        if constexpr (std::is_same_v<T, Imath::half>)
            bit = !(static_cast<float>(values[i]) == 0.0f);
        else if constexpr (std::is_floating_point_v<T>)
            bit = !(values[i] == 0);
        else
        {
            if (values[i] != 0 && values[i] != 1)
                break;
            bit = values[i] == 1;
        }
        bits.setBit(at + i, bit);
    }
    return i;
}
} // namespace

// Takes up to n elements through the given method and stops at the first that is no bool. The
// block that holds it has been taken whole by then. With 600 integers and a 7 at index 514, the
// answer is 514: 512 from the first block and 2 from the second.
template <typename T>
int64_t UT_JSONParser::takeUniformBools(bool (UT_JSONParser::*take)(T*, int64_t), UT_PackedBits& bits,
                                        int64_t n)
{
    // In blocks of a fixed size, so that a count read from the data never sizes memory.
    constexpr int64_t theBlock = 512;
    T values[theBlock];
    int64_t count = 0;
    while (count < n)
    {
        const int64_t chunk = std::min(theBlock, n - count);
        if (!(this->*take)(values, chunk))
            break;
        // Sized for the whole block before it is known how many of its elements are bools;
        // scanBitArray cuts bits down to the count.
        bits.resize(count + chunk);
        const int64_t bools = utAppendLeadingBools(values, chunk, bits, count);
        count += bools;
        if (bools < chunk)
            break;
    }
    return count;
}

// Reads an array into bits, keeping max bools at the most, and answers how many were kept. Uniform
// arrays of the listed number types go in blocks, other arrays element by element. If no array can
// be opened, bits is empty and the answer 0.
int64_t UT_JSONParser::scanBitArray(UT_PackedBits& bits, int64_t max)
{
    bits.resize(0);
    bool error = false;
    if (!openArray(error))
        return 0;
    max = std::max<int64_t>(max, 0);

    const int32_t type = pendingUniformType();
    // For an array that is not uniform the type is 0 and this is at most -1, but the switch then
    // takes its default and block is not used.
    const int64_t block = std::min(pendingUniformRemaining(), max);
    int64_t count = -1;
    switch (type)
    {
    case UT_JSON_BIN_INT8:
        count = takeUniformBools(&UT_JSONParser::takeUniformInt8, bits, block);
        break;
    case UT_JSON_BIN_INT16:
        count = takeUniformBools(&UT_JSONParser::takeUniformInt16, bits, block);
        break;
    case UT_JSON_BIN_INT32:
        count = takeUniformBools(&UT_JSONParser::takeUniformInt32, bits, block);
        break;
    case UT_JSON_BIN_INT64:
        count = takeUniformBools(&UT_JSONParser::takeUniformInt64, bits, block);
        break;
    case UT_JSON_BIN_REAL16:
        count = takeUniformBools(&UT_JSONParser::takeUniformFloat16, bits, block);
        break;
    case UT_JSON_BIN_REAL32:
        count = takeUniformBools(&UT_JSONParser::takeUniformFloat32, bits, block);
        break;
    case UT_JSON_BIN_REAL64:
        count = takeUniformBools(&UT_JSONParser::takeUniformFloat64, bits, block);
        break;
    default:
        break;
    }
    if (count >= 0)
    {
        bits.resize(count);
        // Consumes the bracket when the array was taken to its end; with elements left it stays
        // open and the next one can be read.
        closeArray(error);
        return count;
    }

    // Element by element: a uniform bool array to its end (keeping the first max), any other
    // array up to max bools.
    const bool toTheEnd = type == UT_JSON_BIN_BOOL;
    count = 0;
    // closeArray is tried before each element, so an array shorter than max ends the loop closed.
    // With max 3, a uniform array of 5 bools is read to its end and the first 3 are kept.
    for (int64_t seen = 0; (toTheEnd || seen < max) && !closeArray(error) && !error; ++seen)
    {
        bool bit;
        if (!scanBool(bit))
            break;
        if (seen >= max)
            continue;
        // Grows to 64 bits and then doubles, so the memory follows the elements that have come and
        // not a count given in the data.
        if (seen >= bits.size())
            bits.resize(std::max<int64_t>(2 * bits.size(), 64));
        bits.setBit(seen, bit);
        count = seen + 1;
    }
    bits.resize(count);
    return count;
}

// --- Tiled blobs ---------------------------------------------------------------------------------------

namespace
{
// Step by which the buffer grows for a tile written element by element, whose size is not known
// beforehand.
constexpr int64_t theTextTileGrowth = 4096;
/// The most a tile buffer grows by at once on sizes the source cannot check.
constexpr int64_t theTileReadPiece = 1 << 20;

// The case does not matter: TileSize is taken as well.
bool utIsTileSizeKey(const UT_TextBuffer& key)
{
    return utEqualsNoCase(key.c_str(), key.length(), "tilesize", 8);
}
} // namespace

// The data is an array whose first element is the header map and whose further elements are the
// tiles. The cursor opens the array, the body reads the header, and the tiles are left for
// underflow to fetch.
UT_JSONParser::TiledStreamBuf::TiledStreamBuf(UT_JSONParser& parser)
    : myParser(&parser), myCursor(parser, false)
{
    // An empty get area makes the first read call underflow, so a tile is read only when somebody
    // asks for its bytes.
    setg(nullptr, nullptr, nullptr);
    if (!myCursor.valid())
        return;

    // The header: a map whose "tilesize" gives the size of a tile; other keys are passed over.
    int64_t tileSize = 0;
    bool error = false;
    if (parser.openMap(error))
    {
        UT_TextBuffer key;
        // closeMap passes over the comma in front of each key. The value of a key has to be read
        // or skipped before the next round, or a value would come where a key is wanted.
        while (!parser.closeMap(error) && !error && parser.scanKeyText(key))
        {
            if (!utIsTileSizeKey(key))
            {
                if (!parser.skipValue())
                    break;
                continue;
            }
            if (!parser.scanInt64(tileSize))
            {
                parser.reportNonFatal("Expected integer for tilesize (TiledStream)");
                break;
            }
        }
        // Moves on from the header to the first tile, or ends the cursor if there is none.
        myCursor.finish();
    }
    // The header's size is taken from the data: the buffer starts no larger than what the input
    // still holds, or a bounded piece of it, and grows with the tiles that really come.
    if (tileSize > 0)
    {
        int64_t remaining;
        {
            // inputRemainingSize works from fields that are filled only while a scope is open.
            InputScope scope(parser);
            remaining = parser.inputRemainingSize();
        }
        // A header that claims 2^40 bytes with 5000 left in the input reserves 5000. The result is
        // not looked at, because readTile makes room again for what it needs.
        reserveTile(std::min(tileSize, remaining >= 0 ? remaining : theTileReadPiece));
    }
}

// The buffer comes from realloc, so free releases it, and the capacity counted in reserveTile is
// counted back.
UT_JSONParser::TiledStreamBuf::~TiledStreamBuf()
{
    if (myTile)
    {
        std::free(myTile);
        UTmemoryCategoryTable[UT_MEMORY_JSON].countRelease(myCapacity);
    }
}

// Makes room for n bytes, keeps what the buffer holds and does not shrink it. If realloc fails,
// the old buffer and its capacity stand as they were.
bool UT_JSONParser::TiledStreamBuf::reserveTile(int64_t n)
{
    if (n <= myCapacity)
        return true;
    void* grown = std::realloc(myTile, static_cast<size_t>(n));
    if (!grown)
        return false;
    myTile = static_cast<char*>(grown);
    // Only the growth is counted, 4096 when going from 4096 to 8192, so the amounts add up to
    // myCapacity, which the destructor gives back.
    UTmemoryCategoryTable[UT_MEMORY_JSON].countAllocation(n - myCapacity);
    myCapacity = n;
    return true;
}

// Called when the get area is used up, and reads the next tile over the last one. The end of the
// tiles, a tile that cannot be read and an empty tile all end the stream.
std::streambuf::int_type UT_JSONParser::TiledStreamBuf::underflow()
{
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    if (!myCursor.valid() || !readTile() || myTileBytes == 0)
    {
        setg(nullptr, nullptr, nullptr);
        return traits_type::eof();
    }
    setg(myTile, myTile, myTile + myTileBytes);
    return traits_type::to_int_type(*gptr());
}

// Reads one tile, an array of byte values, into myTile and moves the cursor on. myTileBytes is 0
// after a failure, so a tile read in part is not handed out.
bool UT_JSONParser::TiledStreamBuf::readTile()
{
    UT_JSONParser& parser = *myParser;
    myTileBytes = 0;
    bool error = false;
    if (!parser.openArray(error))
        return false;

    bool ok = true;
    if (parser.pendingUniformType() == UT_JSON_BIN_UINT8)
    {
        // A tile in binary: one block, or pieces of bounded size when the source cannot tell
        // what it holds. A count beyond what it holds fails before any memory of its size is
        // taken.
        const int64_t count = parser.pendingUniformRemaining();
        int64_t remaining;
        {
            InputScope scope(parser);
            remaining = parser.inputRemainingSize();
        }
        if (remaining >= 0 && count > remaining)
        {
            parser.reportFatal(theReadError, count);
            return false;
        }
        while (ok && myTileBytes < count)
        {
            // A source that knows its size has been checked above, so the tile comes in one piece.
            // Otherwise a tile of 2.5 MiB comes as 1, 1 and 0.5 MiB, and the buffer grows again
            // only after the piece before has arrived.
            const int64_t piece = remaining >= 0 ? count : std::min(count - myTileBytes, theTileReadPiece);
            ok = reserveTile(myTileBytes + piece) &&
                 parser.takeUniformUInt8(reinterpret_cast<uint8_t*>(myTile) + myTileBytes, piece);
            if (ok)
                myTileBytes += piece;
        }
        ok = ok && parser.closeArray(error);
    }
    else
    {
        // Element by element: bools, integers and reals (truncated) from 0 to 255.
        while (!parser.closeArray(error))
        {
            // closeArray also answers false when it fails, so the error is told apart from a
            // waiting element before one is scanned.
            if (error)
            {
                ok = false;
                break;
            }
            int64_t value;
            if (!parser.scanInt64(value) || value < 0 || value > 255)
            {
                ok = false;
                break;
            }
            if (myTileBytes == myCapacity && !reserveTile(myCapacity + theTextTileGrowth))
            {
                ok = false;
                break;
            }
            myTile[myTileBytes++] = static_cast<char>(value);
        }
    }
    if (!ok)
    {
        myTileBytes = 0;
        return false;
    }
    // Done only after a complete tile: finds out whether another one follows, and ends the cursor
    // if not, so that the next underflow reports the end.
    myCursor.finish();
    return true;
}

// The istream base is built before the member myBuffer exists, so it starts without a buffer.
// Setting the buffer in the body also clears the bad state that a null buffer puts an istream in.
UT_JSONParser::TiledStream::TiledStream(UT_JSONParser& parser) : std::istream(nullptr), myBuffer(parser)
{
    rdbuf(&myBuffer);
}

UT_JSONParser::TiledStream::~TiledStream() = default;
