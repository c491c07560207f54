/// UT_JSONParser: reads one JSON value from an input stream, in text or binary form, and turns
/// it into events for a handle (UT_JSONHandle).
///
///     UT_IStream in(path);
///     UT_JSONParser parser;
///     MyHandle handle;
///     if (!parser.parseValue(&handle, &in))
///         for (const UT_StringHolder& e : parser.errors())
///             ...  // "JSON ERROR[12]: Expect comma(',') or bracket(']') in array
///                  //  (near byte offset 12, line 2, column 4)"
///
/// The form is found from the data: a document that starts with the byte 0x7F and the magic
/// "NSJb" is binary JSON (UT_JSONBinary.h), anything else text. A small state machine checks
/// the structure on a stack of open maps and arrays kept on the heap, so nesting costs no
/// recursion; lines are counted for the messages.
///
/// Text is read leniently:
/// - a comma may follow the last value of a map or an array: [1,2,] and {"a":1,};
/// - // starts a comment that runs to the end of the line (no other comment form);
/// - true, false and null are read ignoring case (TRUE, Null);
/// - a word beginning with an optional '-' and then "inf", "nan", "1.#inf" or "1.#ind" in any
///   case is the largest double, negative after '-';
/// - a number is a word that begins with a digit, '+' or '-': with '.', 'e' or 'E' in it a
///   real, else a base-10 integer, each read as far as it goes (+7 is 7, 12abc is 12, 0x10 is
///   0); integers beyond 64 bits are clamped to the nearest limit;
/// - in strings, \" \\ \/ \b \f \n \r \t are escapes, a backslash before any other byte keeps
///   both, and \u with its four bytes is dropped with a non-fatal message: text is taken as
///   the bytes it holds, UTF-8 or not.
///
/// Errors are collected, never thrown: each message gets the handle's prefix ("JSON
/// ERROR[offset]: ") and the position suffix " (near byte offset N, line L, column C)"; fatal
/// errors stop the parse. A parser reads one outermost value; seek with reset starts it over.
/// The parser borrows the stream and the handle; one thread at a time. While an event is
/// delivered the parser holds the stream's window: a handle reads on through the parser (its
/// raw readers, scanners, skipValue), not through the stream itself.
#pragma once

#include "UT_Array.h"
#include "UT_NonCopyable.h"
#include "UT_StringArray.h"
#include "UT_StringHolder.h"
#include "UT_TextBuffer.h"

#include <Imath/half.h>

#include <cstdarg>
#include <cstdint>
#include <istream>
#include <memory>
#include <streambuf>
#include <unordered_map>

class UT_IStream;
class UT_IStreamBuf;
class UT_JSONHandle;
class UT_PackedBits;
class ut_SimpleJSONObjectHandle;

/// Token codes; where a binary token byte exists the code is the same number.
enum : int32_t
{
    UT_JSON_TOKEN_NULL = 0x00,
    UT_JSON_TOKEN_BOOL = 0x10,
    UT_JSON_TOKEN_INT = 0x14,     ///< every integer width
    UT_JSON_TOKEN_REAL = 0x1A,    ///< every real width
    UT_JSON_TOKEN_STRING = 0x27,  ///< also string-token references
    UT_JSON_TOKEN_COMMA = ',',
    UT_JSON_TOKEN_COLON = ':',
    UT_JSON_TOKEN_UNIFORM = 0x40, ///< a binary uniform array
    UT_JSON_TOKEN_ARRAY_BEGIN = '[',
    UT_JSON_TOKEN_ARRAY_END = ']',
    UT_JSON_TOKEN_MAP_BEGIN = '{',
    UT_JSON_TOKEN_MAP_END = '}',
};

/// Parse states.
enum : int32_t
{
    UT_JSON_STATE_START = 0,        ///< a value is expected
    UT_JSON_STATE_DONE = 1,         ///< the outermost value is complete
    UT_JSON_STATE_ERROR = 2,
    UT_JSON_STATE_MAP_OPEN = 3,     ///< key or '}' expected
    UT_JSON_STATE_MAP_COLON = 4,    ///< text, after a key: ':' expected
    UT_JSON_STATE_MAP_VALUE = 5,    ///< a map value expected
    UT_JSON_STATE_MAP_NEXT = 6,     ///< text, after a map value: ',' or '}' expected
    UT_JSON_STATE_MAP_KEY = 7,      ///< key or '}' (after ',' in text, a value in binary)
    UT_JSON_STATE_ARRAY_OPEN = 8,   ///< value or ']' expected
    UT_JSON_STATE_ARRAY_VALUE = 9,  ///< value or ']' (after ',' in text, a value in binary)
    UT_JSON_STATE_ARRAY_NEXT = 10,  ///< text, after an array value: ',' or ']' expected
};

/// One token as the lexer reads it.
struct ut_JSONToken
{
    int32_t kind = UT_JSON_TOKEN_NULL;
    int32_t elementType = 0; ///< uniform arrays: the element type byte
    int64_t integer = 0;     ///< integer value, 0/1 of a bool, element count of a uniform array
    int64_t index = 0;       ///< uniform arrays: elements already taken
    double real = 0.0;
    UT_StringHolder string;
    uint32_t boolWord = 0;   ///< uniform bool arrays read element by element: the current word
    bool opened = false;     ///< uniform arrays: openArray took it as the array's opening
};

class UT_JSONParser : UT_NonCopyableNS::UT_NonCopyable
{
public:
    UT_JSONParser();
    ~UT_JSONParser();

    // --- Parsing --------------------------------------------------------------------------------

    /// Parses the next complete value with handle (null: events are accepted and dropped) from
    /// stream, which stands in for the parser's own stream during the call (null: the parser's
    /// own). False on any error, at the end of the input and when the handle stopped the parse.
    bool parseValue(UT_JSONHandle* handle, UT_IStream* stream = nullptr);
    /// Parses the next value from the parser's own stream and drops it.
    bool skipValue();
    /// Reads one token, checks it against the state and delivers it; tokenCode is the code of
    /// the token read.
    bool step(int32_t& tokenCode);
    /// With handle installed, steps until a token other than ',' or ':' was taken; the previous
    /// handle is put back.
    bool stepWithHandle(UT_JSONHandle* handle);
    /// Parses n complete values at the current depth (a map key counts as a value).
    bool parseValuesAtDepth(int64_t n);
    /// Reads the next token: the pending one when there is one, else from the stream.
    bool lexToken(ut_JSONToken& token);
    /// Makes sure a token is pending (read ahead and not yet consumed); false when none could
    /// be read.
    bool peekToken();
    /// The token read ahead, or null.
    ut_JSONToken* pendingToken() const { return myPending; }

    // --- Errors ---------------------------------------------------------------------------------

    /// Record a printf-style message with the handle's prefix and the position suffix. A fatal
    /// error also puts the parser into its error state, where every later step fails.
    void reportFatal(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void reportNonFatal(const char* format, ...) __attribute__((format(printf, 2, 3)));
    /// Appends the other parser's messages; takes over its error state.
    void copyErrorsFrom(const UT_JSONParser& other);
    /// Every message recorded, in order.
    const UT_StringArray& errors() const { return myErrors; }

    // --- Position and state ---------------------------------------------------------------------

    /// The stream's read position, -1 without a stream.
    int64_t streamOffset() const;
    /// Newlines seen so far (0 on the first line), and the offset where the current line starts.
    int64_t line() const { return myLine; }
    int64_t lineStart() const { return myLineStart; }
    /// Seeks the stream (UT_IStream::seek); with reset the pending token is dropped and the
    /// state goes back to the start, so that another value can be read. The stack, the line
    /// count and the binary mode stay.
    bool seek(int64_t position, int whence, bool reset);
    int32_t state() const { return myState; }
    /// Sets the state and the innermost stack entry; in binary mode the text-only states 4, 6
    /// and 10 become 5, 7 and 9.
    void setState(int32_t state);
    /// Open maps and arrays.
    int64_t depth() const { return myStack.size(); }
    /// The name of the stream's source; false without a stream or name.
    bool sourceName(UT_TextBuffer& text) const;
    UT_IStream* stream() const { return myStream; }
    /// Sets the parser's own stream (borrowed; null detaches it).
    void setStream(UT_IStream* stream);
    UT_JSONHandle* handle() const { return myHandle; }
    /// Whether the binary marker was seen, and whether its magic said to byte-reverse.
    bool isBinary() const { return myBinary; }
    bool isSwapped() const { return mySwap; }

    // --- Binary primitives ----------------------------------------------------------------------
    //
    // Each reads from the stream; a short read records the fatal "Error attempting to read N
    // bytes of data". Numbers are byte-reversed when the magic said so.

    /// A length code.
    bool readBinaryLength(uint64_t& value);
    /// count elements of the width, byte-reversed when needed.
    bool readRaw8(int8_t* destination, int64_t count);
    bool readRaw8(uint8_t* destination, int64_t count);
    bool readRaw16(int16_t* destination, int64_t count);
    bool readRaw16(uint16_t* destination, int64_t count);
    bool readRaw32(int32_t* destination, int64_t count);
    bool readRaw32(uint32_t* destination, int64_t count);
    bool readRaw64(int64_t* destination, int64_t count);
    bool readRaw64(uint64_t* destination, int64_t count);
    bool readRawFloat16(Imath::half* destination, int64_t count);
    bool readRawFloat32(float* destination, int64_t count);
    bool readRawFloat64(double* destination, int64_t count);
    /// A length code and that many bytes; an empty string gives a null holder.
    bool readBinaryString(UT_StringHolder& value);
    bool readBinaryStringText(UT_TextBuffer& value);

    // --- String tokens --------------------------------------------------------------------------

    /// Reads an id and a string and stores the string under the id, replacing an older one.
    bool defineToken();
    /// Reads an id and removes it from the table (an id that is not there is ignored).
    bool undefineToken();
    /// Read an id and fetch its string: false when the id is not in the table.
    bool readTokenString(UT_StringHolder& value);
    bool readTokenStringText(UT_TextBuffer& value);

    // --- Typed reading ----------------------------------------------------------------------------
    //
    // For loaders that know the shape they expect. Each bracket check removes the handle for its
    // duration; error is an out flag that the caller clears first.
    //
    //     bool error = false;
    //     UT_JSONParser::ContainerCursor map(parser, true);
    //     for (; map.valid(); map.finish())
    //     {
    //         UT_TextBuffer key;
    //         double value;
    //         if (!parser.scanKeyText(key) || !parser.scanFloat64(value))
    //             break;
    //         ...
    //     }

    /// Consumes bracket when it is the next token (',' and ':' before it are stepped past):
    /// true when it was. A different token is left unread: error is set then only for '{', or
    /// for '[' when no uniform array is pending (a missing ']' or '}' only means the container
    /// goes on). A failed read or step sets error.
    bool consumeBracket(char bracket, bool& error);
    /// Opens an array: a '[' or a pending binary uniform array, whose elements then come one by
    /// one as scalars or in bulk through the takeUniform readers. Otherwise the non-fatal
    /// "Expected array object".
    bool openArray(bool& error);
    /// True when the array ends here (the ']' is consumed).
    bool closeArray(bool& error);
    /// Opens a map; otherwise the non-fatal "Expected map object".
    bool openMap(bool& error);
    /// True when the map ends here (the '}' is consumed).
    bool closeMap(bool& error);

    /// Walks one map or array: valid while there is a current entry.
    ///
    ///     for (UT_JSONParser::ContainerCursor c(parser, false); c.valid(); c.finish())
    ///         parser.scanInt64(value);
    class ContainerCursor
    {
    public:
        /// Opens the container (as openMap or openArray, with their messages).
        ContainerCursor(UT_JSONParser& parser, bool isMap);
        /// After each entry: checks for the closing bracket, which ends the walk (consumed).
        void finish();
        bool valid() const { return myValid && !myError; }
        bool error() const { return myError; }
        bool isMap() const { return myIsMap; }

    private:
        UT_JSONParser* myParser;
        bool myIsMap;
        bool myValid = false;
        bool myError = false;
    };

    /// Scanners: each reads the next value (stepping past ',' and ':') with a one-value handle
    /// whose unexpected events are fatal: null, arrays, and strings or keys given to a bool or
    /// number scanner record "Error parsing : unexpected <...> JSON object". False when the value
    /// has another kind; a map begin answers false with no message and leaves the map open.
    /// Reals convert to integers truncated toward zero (saturating; NaN gives 0).
    bool scanBool(bool& value);
    bool scanInt64(int64_t& value);
    /// As scanInt64, then the range of the type: outside it false, with no message and the
    /// target unchanged.
    bool scanInt8(int8_t& value);
    bool scanUInt8(uint8_t& value);
    bool scanInt16(int16_t& value);
    bool scanUInt16(uint16_t& value);
    bool scanInt32(int32_t& value);
    bool scanFloat64(double& value);
    bool scanFloat32(float& value);
    bool scanFloat16(Imath::half& value);
    /// A map key only; a string value answers false with no message. The text form empties the
    /// buffer first (a null key gives "").
    bool scanKeyHolder(UT_StringHolder& key);
    bool scanKeyText(UT_TextBuffer& key);
    /// A string value only; a key answers false with no message.
    bool scanStringHolder(UT_StringHolder& value);
    bool scanStringText(UT_TextBuffer& value);

    /// The pending uniform array opened by openArray: its element count (-1 when none is
    /// pending), its element type byte (0 when none), and the elements not yet taken (-1 when
    /// none is pending).
    int64_t pendingUniformLength() const;
    int32_t pendingUniformType() const;
    int64_t pendingUniformRemaining() const;
    /// Bulk reads of the next n elements of the pending uniform array, which must have that
    /// element type (else the fatal "Read uniform array into wrong data type") and at least n
    /// elements left (else the fatal "Attempt to read past end of uniform array"). No pending
    /// array: false. Once every element is taken, closeArray ends the array.
    bool takeUniformInt8(int8_t* destination, int64_t n);
    bool takeUniformUInt8(uint8_t* destination, int64_t n);
    bool takeUniformInt16(int16_t* destination, int64_t n);
    bool takeUniformUInt16(uint16_t* destination, int64_t n);
    bool takeUniformInt32(int32_t* destination, int64_t n);
    bool takeUniformInt64(int64_t* destination, int64_t n);
    bool takeUniformFloat16(Imath::half* destination, int64_t n);
    bool takeUniformFloat32(float* destination, int64_t n);
    bool takeUniformFloat64(double* destination, int64_t n);

    /// Reads up to max bools of an array into bits, resized to the number read, which is
    /// returned. Uniform integer arrays give their leading 0s and 1s, uniform real arrays true
    /// for every non-zero element (NaN included); any other array is read with scanBool.
    int64_t scanBitArray(UT_PackedBits& bits, int64_t max);

    class TiledStreamBuf;
    /// A byte blob stored as a tiled array ([{"tilesize":N}, tile, tile, ...], each tile a
    /// uniform uint8 array in binary or an array of integers 0..255 in text) read as an input
    /// stream. It consumes the blob's array from the parser and must not outlive it.
    class TiledStream;

private:
    class InputScope;
    class InputHandOver;
    struct TokenSlot
    {
        UT_StringHolder string;
        bool defined = false;
    };

    // Input: the parser reads the stream source's window in place through myCur / myEnd while
    // an InputScope is open, and hands the position back when it closes.
    void inputLoad();
    void inputStore();
    bool inputMore(bool requestEnd);
    void inputCommitSpare();
    bool inputReadBytes(void* out, int64_t n);
    int inputTakeByte();
    int64_t inputRemainingSize() const;

    // Lexing.
    bool lexFromStream(ut_JSONToken& token);
    bool lexBinary(ut_JSONToken& token, int c);
    bool lexString(ut_JSONToken& token);
    bool lexNumber(ut_JSONToken& token);
    bool lexWord(ut_JSONToken& token);
    bool classifyWord(ut_JSONToken& token, const char* word, int64_t length, bool isReal);
    bool skipComment();
    bool readMagic();
    bool readPendingElement(ut_JSONToken& token);
    void skipWhiteSpace();
    /// The stream offset of a byte of the current window, -1 when the source cannot tell.
    int64_t offsetAt(const char* p) const;

    // Binary helpers.
    enum NumberRead
    {
        NUMBER_READ,
        NUMBER_FAILED, ///< the input ended inside it (reported)
        NUMBER_OTHER,  ///< the type is no number
    };
    /// A number of the binary type into the token.
    NumberRead readNumber(int type, ut_JSONToken& token);
    bool readSwapped(void* destination, int64_t count, int width);
    /// One number of the width of T, byte-reversed when needed; a short read is reported.
    template <typename T>
    bool readOne(T& value);
    bool readStringBytes(uint64_t length, UT_TextBuffer& text);
    bool readStringBytes(uint64_t length, UT_StringHolder& value);
    void readFailed(int64_t bytes);
    bool readTokenId(int64_t& id);
    /// Reads an id; its string in the table, or null.
    const UT_StringHolder* lookUpToken();
    const TokenSlot* findToken(int64_t id) const;

    // The state machine.
    enum TextRun
    {
        TEXT_SLOW,   ///< the next token is left to the general step
        TEXT_FAILED, ///< a step failed, as step would have
        TEXT_DONE,   ///< the values asked for are complete
    };
    /// Steps through text lying in the window while its tokens are the common ones, counting
    /// the values completed at depth down from n as parseValuesAtDepth does.
    TextRun stepTextRun(int64_t depth, int64_t& n);
    /// Skips white space before end, counting lines; answers where it ends.
    const char* skipWhiteInWindow(const char* p, const char* end);
    /// Sets a text state inside a container.
    void setInnerState(int32_t state)
    {
        myState = state;
        myStack.last() = state;
    }
    bool stepToken(ut_JSONToken& token);
    /// Takes the ',' or ':' that the text state expects next, when it comes next.
    bool takeSeparator();
    bool push(int32_t state);
    bool pop();
    bool deliver(ut_JSONToken& token, bool asKey);
    bool deliverString(ut_JSONToken& token, bool asKey);
    bool deliverUniform(const ut_JSONToken& token);
    /// The string of a token: a holder, or while a step reads (deferring) a span kept until
    /// the string is delivered.
    void setString(ut_JSONToken& token, const char* text, int64_t length);
    void record(bool fatal, const char* format, va_list args);

    // Typed reading.
    /// The pending token when it is a uniform array, taken or not; null otherwise.
    ut_JSONToken* pendingUniform() const;
    /// A uniform array is pending that openArray has not taken as an array's opening yet.
    bool unopenedUniformPending() const;
    /// Checks a bulk read of n elements of type from the pending uniform array.
    bool takeUniformCheck(int32_t type, int64_t n);
    /// The bulk read of n elements of type into destination.
    template <typename T>
    bool takeUniform(int32_t type, T* destination, int64_t n);
    /// Steps one value with a one-value handle; false when the step failed.
    bool scanValue(ut_SimpleJSONObjectHandle& handle);
    template <typename T>
    bool scanIntegerInRange(T& value);
    /// Takes n elements of the pending uniform array with take into bits, stopping after the
    /// first block that holds an element that is no bool; answers the bools taken.
    template <typename T>
    int64_t takeUniformBools(bool (UT_JSONParser::*take)(T*, int64_t), UT_PackedBits& bits, int64_t n);
    bool scanString(UT_StringHolder& value, int32_t kind);

    UT_JSONHandle* myHandle = nullptr;
    UT_IStream* myStream = nullptr;
    ut_JSONToken* myPending = nullptr;
    std::unique_ptr<ut_JSONToken> myTokenStorage;
    /// The token each step reads into.
    ut_JSONToken myStepToken;
    UT_StringArray myErrors;
    UT_Array<int32_t> myStack;
    /// String tokens: small ids index the array directly, others go to the map.
    UT_Array<TokenSlot> myTokens;
    std::unordered_map<int64_t, UT_StringHolder> myFarTokens;
    int32_t myState = UT_JSON_STATE_START;
    int64_t myLine = 0;
    int64_t myLineStart = 0;
    bool mySwap = false;
    bool myBinary = false;

    // The input window while a scope is open.
    UT_IStreamBuf* mySource = nullptr;
    const char* myCur = nullptr;
    const char* myEnd = nullptr;
    int myScopeDepth = 0;
    bool myInputDead = false;  ///< the stream had failed: nothing more is read
    bool myDirect = false;     ///< an unbuffered source: bytes come through peek and readDirect
    bool mySpareHeld = false;  ///< myCur / myEnd point at mySpare, the peeked next byte
    char mySpare = 0;
    /// Words and strings that span windows, or hold escapes, are gathered here.
    UT_TextBuffer myScratch;

    // Strings read by a step are kept as spans (in the window, the scratch buffer or the
    // token table) until they are delivered, so that no holder is made for a handle that
    // only reads their text.
    bool myDeferStrings = false;   ///< a step is reading: strings may be kept as spans
    bool myStringDeferred = false; ///< the last token's string is the span below
    bool myDelivering = false;     ///< a string's text is out with the handle
    const char* myStringText = nullptr;
    int64_t myStringLength = 0;
    const UT_StringHolder* myStringShared = nullptr; ///< the table's holder of a token reference
    UT_TextBuffer myDeliverText;
    /// Holders of short strings delivered lately, two to a set, the one met last first:
    /// documents repeat the same few values, and a string seen again shares the holder instead
    /// of making one. A holder met again keeps references taken ahead in a batch, and hands
    /// them out without touching the count; those left go back when it leaves.
    struct HeldString
    {
        HeldString() = default;
        HeldString(const HeldString&) = delete;
        HeldString& operator=(const HeldString&) = delete;
        ~HeldString() { giveBack(); }
        void giveBack() noexcept;
        void swapWith(HeldString& other) noexcept;

        UT_StringHolder holder;
        int32_t spare = 0;
        /// The holder's length (-1: none yet), and its first and last bytes as the lookup
        /// reads them.
        int64_t length = -1;
        uint64_t first = 0;
        uint64_t last = 0;
    };
    static constexpr int theHeldSets = 128;
    static constexpr int64_t theHeldLength = 32;
    std::unique_ptr<HeldString[]> myHeldStrings;
    /// A holder of length bytes at text, from myHeldStrings when it is there.
    UT_StringHolder holderFor(const char* text, int64_t length);
};

/// The stream buffer of a tiled blob: the get area is one tile at a time; no put side, no
/// seeking.
class UT_JSONParser::TiledStreamBuf : public std::streambuf
{
public:
    explicit TiledStreamBuf(UT_JSONParser& parser);
    ~TiledStreamBuf() override;
    TiledStreamBuf(const TiledStreamBuf&) = delete;
    TiledStreamBuf& operator=(const TiledStreamBuf&) = delete;

protected:
    int_type underflow() override;

private:
    bool readTile();
    /// Grows the tile buffer to at least n bytes, counted in the "JSON" memory category.
    bool reserveTile(int64_t n);

    UT_JSONParser* myParser;
    ContainerCursor myCursor;
    char* myTile = nullptr;
    int64_t myTileBytes = 0;
    int64_t myCapacity = 0;
};

class UT_JSONParser::TiledStream : public std::istream
{
public:
    explicit TiledStream(UT_JSONParser& parser);
    ~TiledStream() override;

private:
    TiledStreamBuf myBuffer;
};
