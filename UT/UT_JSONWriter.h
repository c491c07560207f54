/// UT_JSONWriter: turns a sequence of calls (open a map, write a key, write a value, close the
/// map ...) into JSON text or binary JSON (see UT_JSONBinary.h), and hands every byte to its
/// target through emitBytes, or straight into the buffer of the text-buffer and value targets.
/// Option dictionaries, profiles, colours, logs and packages are saved through it.
///
///     std::unique_ptr<UT_JSONWriter> w(UTcreateJSONWriterFile(path, false, 1));   // gzip text
///     w->openMap();
///     w->writeKey("size");
///     w->writeInt64(42);
///     w->writeKey("values");
///     w->writeUniformFloat32(3, values);
///     w->closeMap();
///     // deleting the writer flushes and closes its target
///
/// Text mode (the default) places commas, colons, line breaks and indentation: with pretty
/// printing on (the default) every key and container starts a line indented by the indent step
/// per level (8), written as tabs of 8 columns and blanks; a line is broken at the next
/// separator once the column reaches the text width (256; 0 never breaks). Reals are written
/// with "%.*g" and 9 significant digits for float32, twice that for doubles and (p + 1) / 2 for
/// halves, zero as "0"; the AsReal variants always read as reals (100.0, 0.0). Quoted text
/// escapes only \b \t \n \f \r \" and \\; other bytes go out unchanged.
///
/// Binary mode (setBinary, once, before the first value) writes tokens: integers in the
/// narrowest of 8, 16 and 32 bits (a 64-bit value takes 32 bits only within +-2147483647),
/// reals in their own width, shared strings (UT_StringHolder keys and values) as string tokens
/// numbered from 0 in order of first use when "json:usetokens" is on, uniform arrays as one
/// block of packed elements.
///
/// Every operation answers whether all its bytes reached the target and stops at the first that
/// did not, keeping the state changes made before it; the writer goes on working, so callers
/// stop at the first false. A writer belongs to one thread at a time.
#pragma once

#include "UT_Array.h"
#include "UT_OpenStringMap.h"
#include "UT_StringHolder.h"
#include "UT_TextBuffer.h"

#include <Imath/half.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <ostream>
#include <streambuf>

class UT_JSONNode;
class UT_Options;
class UT_PackedBits;
class UT_StringArray;

class UT_JSONWriter
{
public:
    /// Element type codes of uniform arrays; in binary they are the element-type byte.
    enum UT_JSONType : int32_t
    {
        UT_JSON_NONE = 0,
        UT_JSON_BOOL = 16,
        UT_JSON_INT8 = 17,
        UT_JSON_INT16 = 18,
        UT_JSON_INT32 = 19,
        UT_JSON_INT64 = 20,
        UT_JSON_REAL16 = 24,
        UT_JSON_REAL32 = 25,
        UT_JSON_REAL64 = 26,
        UT_JSON_UINT8 = 33,
        UT_JSON_UINT16 = 34,
        UT_JSON_STRING = 39,
    };

    class TiledStreamBuf;
    class TiledStream;

    /// Text mode with the defaults, then the options found in options (null: none).
    explicit UT_JSONWriter(const UT_Options* options = nullptr);
    virtual ~UT_JSONWriter();

    UT_JSONWriter(const UT_JSONWriter&) = delete;
    UT_JSONWriter& operator=(const UT_JSONWriter&) = delete;

    /// Every produced byte passes here on its way to sinkBytes; each operation hands over its
    /// bytes in one piece, long runs of elements every 16384 bytes. A target that takes its
    /// bytes directly (the text buffer and the value) has them appended where this would put
    /// them.
    virtual bool emitBytes(const char* data, int64_t length) { return sinkBytes(data, length); }

    // --- Options --------------------------------------------------------------------------------

    /// Takes "json:precision" (below 2 gives 1), "json:indentstep", "json:usetokens",
    /// "json:textwidth", "json:comments", "json:prettyprint" and "json:prettycompact" where
    /// present with a convertible value; the others stay.
    void importOptions(const UT_Options& options);
    /// Sets all seven: the integers as integer options, the flags as bool options.
    void exportOptions(UT_Options& options) const;

    void setPrecision(int32_t digits) { myPrecision = digits; }
    int32_t getPrecision() const { return myPrecision; }
    void setIndentStep(int32_t columns) { myIndentStep = columns; }
    void setUseTokens(bool on) { myUseTokens = on; }
    void setTextWidth(int32_t column)
    {
        myTextWidth = column;
        myWrapColumn = column != 0 ? column : INT64_MAX;
    }
    void setComments(bool on) { myComments = on; }
    void setPrettyPrint(bool on)
    {
        myPrettyPrint = on;
        updateCompactTarget();
    }
    void setPrettyCompact(bool on) { myPrettyCompact = on; }
    bool getBinary() const { return myBinary; }

    /// Switching on from text writes the marker and magic through emitBytes; false when that
    /// fails (the writer is binary all the same). Asking for text, or for binary again, does
    /// nothing.
    bool setBinary(bool binary);

    // --- Structure ------------------------------------------------------------------------------

    bool openMap();
    bool closeMap();
    bool openArray();
    /// lineBreak: a line break before the bracket (text mode).
    bool closeArray(bool lineBreak = true);
    /// A length of 0 or less measures the NUL-terminated text. Inside an array the key is
    /// followed by "," in text; with no container open, by ":".
    bool writeKey(const char* text, int64_t length = 0);
    /// A string token in binary with tokens on; the null holder writes the empty key.
    bool writeKeyHolder(const UT_StringHolder& key);

    // --- Scalars --------------------------------------------------------------------------------

    bool writeNull();
    bool writeBool(bool value);
    bool writeInt32(int32_t value);
    bool writeInt64(int64_t value);
    /// In binary always the 8-byte form.
    bool writeInt64Wide(int64_t value);
    bool writeFloat16(Imath::half value);
    bool writeFloat32(float value);
    bool writeFloat64(double value);
    /// The same, but the text always reads as a real: 100.0, 0.0; 1e+20 stays as it is.
    bool writeFloat16AsReal(Imath::half value);
    bool writeFloat32AsReal(float value);
    bool writeFloat64AsReal(double value);
    /// A length of 0 or less measures the NUL-terminated text.
    bool writeString(const char* text, int64_t length = 0);
    /// A string token in binary with tokens on.
    bool writeStringHolder(const UT_StringHolder& text);
    /// A value tree: null, bool, writeInt64, writeFloat64, writeStringHolder (an empty text as
    /// the null holder) and writeKeyHolder by kind; arrays and maps opened, their elements (a
    /// map's keys in insertion order) written, and closed. The tree is walked without
    /// recursion; the first call that fails ends the walk, closing nothing.
    bool writeValue(const UT_JSONNode& node);

    // --- Arrays of values -----------------------------------------------------------------------

    /// An array of writeStringHolder elements.
    bool writeStringArray(const UT_StringArray& strings);
    /// An array of writeString elements, never tokens.
    bool writeStringArrayTexts(const UT_StringArray& strings);

    bool writeUniformInt8(int64_t count, const int8_t* values);
    bool writeUniformUInt8(int64_t count, const uint8_t* values);
    bool writeUniformInt16(int64_t count, const int16_t* values);
    bool writeUniformUInt16(int64_t count, const uint16_t* values);
    bool writeUniformInt32(int64_t count, const int32_t* values);
    bool writeUniformInt64(int64_t count, const int64_t* values);
    bool writeUniformFloat16(int64_t count, const Imath::half* values);
    bool writeUniformFloat32(int64_t count, const float* values);
    bool writeUniformFloat64(int64_t count, const double* values);

    /// A uniform array under the caller's type code. In text the reals take the precision of
    /// the code (24: half, 26: double, else float). In binary the data is written in its own
    /// width, so a code whose element size differs from the data's is refused (false, nothing
    /// written): a reader would misread every element.
    bool writeUniformAs(UT_JSONType type, int64_t count, const int8_t* values);
    bool writeUniformAs(UT_JSONType type, int64_t count, const uint8_t* values);
    bool writeUniformAs(UT_JSONType type, int64_t count, const int16_t* values);
    bool writeUniformAs(UT_JSONType type, int64_t count, const uint16_t* values);
    bool writeUniformAs(UT_JSONType type, int64_t count, const int32_t* values);
    bool writeUniformAs(UT_JSONType type, int64_t count, const int64_t* values);
    bool writeUniformAs(UT_JSONType type, int64_t count, const float* values);
    bool writeUniformAs(UT_JSONType type, int64_t count, const double* values);
    bool writeUniformAs(UT_JSONType type, int64_t count, const Imath::half* values);

    /// count bools, bit i of the set being bit i % 64 of word i / 64 (bits past its size are
    /// false). In text without asBools they are written as int8 1 and 0.
    bool writeUniformBoolArray(int64_t count, const UT_PackedBits& bits, bool asBools);

    // --- Declared-length uniform arrays ---------------------------------------------------------

    /// Opens a uniform array of count elements of the type, supplied by uniformWrite. As with
    /// writeUniformAs, binary data whose width differs from the type's is refused.
    bool beginUniformArray(int64_t count, UT_JSONType type);
    /// Each call counts the elements offered and writes those that still fit in the declared
    /// count; the rest are dropped without an error.
    bool uniformWrite(const int8_t* values, int64_t n);
    bool uniformWrite(const uint8_t* values, int64_t n);
    bool uniformWrite(const int16_t* values, int64_t n);
    bool uniformWrite(const uint16_t* values, int64_t n);
    bool uniformWrite(const int32_t* values, int64_t n);
    bool uniformWrite(const int64_t* values, int64_t n);
    bool uniformWrite(const float* values, int64_t n);
    bool uniformWrite(const double* values, int64_t n);
    bool uniformWrite(const Imath::half* values, int64_t n);
    bool uniformWrite(int8_t value) { return uniformWrite(&value, 1); }
    bool uniformWrite(uint8_t value) { return uniformWrite(&value, 1); }
    bool uniformWrite(int16_t value) { return uniformWrite(&value, 1); }
    bool uniformWrite(uint16_t value) { return uniformWrite(&value, 1); }
    bool uniformWrite(int32_t value) { return uniformWrite(&value, 1); }
    bool uniformWrite(int64_t value) { return uniformWrite(&value, 1); }
    bool uniformWrite(float value) { return uniformWrite(&value, 1); }
    bool uniformWrite(double value) { return uniformWrite(&value, 1); }
    bool uniformWrite(Imath::half value) { return uniformWrite(&value, 1); }
    bool uniformWrite(bool value);
    /// A string element; a length of 0 or less measures the NUL-terminated text.
    bool uniformWrite(const char* text, int64_t length);
    /// Stores the elements offered (dropped ones included) in offered when it is not null, pads
    /// the array to its declared count with zeros, false or empty strings, and closes it.
    bool endUniformArray(int64_t* offered = nullptr);

    // --- Other ----------------------------------------------------------------------------------

    /// A "// " comment line, only in text mode with comments and pretty printing on; otherwise
    /// true without writing anything. The value after it takes no comma.
    bool writeComment(const char* format, ...) __attribute__((format(printf, 2, 3)));
    /// Bytes passed through unquoted in either mode (counted as columns in text).
    bool writeRawText(const char* text, int64_t length);
    /// One byte in binary mode; nothing in text mode.
    bool writeRawByte(uint8_t byte);

    /// Saves the next token id and restarts numbering at 0 with an empty table.
    void pushTokenScope();
    /// Restores the id saved last (nothing when none is saved) and empties the table.
    void popTokenScope();
    /// Changes the indentation by levels indent steps, never below 0.
    void indent(int32_t levels);

protected:
    /// Delivers the bytes to the target; true on success.
    virtual bool sinkBytes(const char* data, int64_t length) = 0;

    /// For a target whose sinkBytes only appends to buffer, and which keeps emitBytes as it is
    /// (a final class): the writer then puts its bytes there itself, text in place as it is
    /// formatted, skipping the two virtual calls and the copy of every operation. What reaches
    /// the buffer is the same; a locked buffer still ignores it.
    void setDirectTarget(UT_TextBuffer& buffer)
    {
        myDirect = &buffer;
        updateCompactTarget();
    }

private:
    bool isText() const { return !myBinary; }
    void updateCompactTarget() { myCompact = myPrettyPrint || myBinary ? nullptr : myDirect; }

    // --- Text -------------------------------------------------------------------------------
    //
    // A text operation reserves room for its longest text once (beginText), puts its pieces
    // behind the text with the put steps, which answer where the next piece goes and count
    // the columns, and ends with endText: the text is then in the target already, or goes to
    // emitBytes in one piece. Runs of uniform elements are handed over every theTextPiece
    // bytes.

    static constexpr int64_t theTextPiece = 16384;
    /// Where the operation's room bytes go: behind the direct target's text, else behind
    /// myOut's. source is the caller's text that the operation copies, if any.
    char* beginText(int64_t room, const char* source = nullptr);
    /// The text now ends at end.
    void commitText(char* end) { myText->appendWritten(end); }
    /// Hands staged text to emitBytes; true at once for text already in the target.
    bool flushText();
    bool flushLongText() { return myText != &myOut || myOut.length() < theTextPiece || flushText(); }
    bool endText(char* end)
    {
        commitText(end);
        return flushText();
    }
    /// Room for what may come with an operation's own text: a separator, two line breaks
    /// with their indentation (whose tabs and blanks are stored in runs of 16 and 8), and the
    /// line break that ends a document.
    int64_t layoutRoom() const { return 3 + (myPrettyPrint ? 2 * (25 + int64_t(myIndentation) / 8) : 0); }
    /// Room for a real's text at precision q (a double has at most 767 significant digits;
    /// the number printer takes its short road with 32 bytes to spare), and for quoted text,
    /// in which every byte may double.
    static int64_t realRoom(int32_t q) { return std::min<int64_t>(std::max(q, 1), 800) + 32; }
    static int64_t quotedRoom(int64_t length) { return 2 * length + 2; }
    static constexpr int64_t theIntegerRoom = 24;

    /// The column grows by n; the wrap flag is raised at the text width.
    void trackColumn(int64_t n);
    char* putText(char* p, const char* text, int64_t length);
    /// A line break and the indentation, when pretty printing asks for one here.
    char* putLineBreak(char* p, bool force);
    /// The indentation as tabs of 8 columns and blanks.
    char* putIndentation(char* p);
    /// The comma before a value or key, and the line break a wrap asks for.
    char* putPrepare(char* p);
    /// The closing "\n" of a document, in pretty text when the last container closed.
    char* putEndDocument(char* p);
    char* putQuoted(char* p, const char* text, int64_t length);
    /// The texts of the put steps, without counting their columns.
    static char* plainText(char* p, const char* text, int64_t length);
    static char* quotedText(char* p, const char* text, int64_t length);
    static char* integerText(char* p, int64_t value);
    static char* realText(char* p, double value, int32_t q, bool asReal);
    char* putInteger(char* p, int64_t value);
    /// Real text with q significant digits; asReal keeps it reading as a real.
    char* putReal(char* p, double value, int32_t q, bool asReal);

    /// The direct target, when the operation writes compact text there in place (from source
    /// outside it, if any), else null.
    UT_TextBuffer* compactTarget(const char* source = nullptr) const;
    /// The comma pending before a value or key of compact text, with room for two bytes at p.
    char* putCompactSeparator(char* p, int32_t separator) const;
    /// Ends compact text written from start to end: it joins the target's text, and the column
    /// and the wrap flag move on. Answers the wrap flag.
    bool endCompact(UT_TextBuffer& target, char* start, char* end);

    void push(int32_t code);
    void pop();

    // --- Binary -----------------------------------------------------------------------------

    /// Bytes to the target: appended to the direct target, else through emitBytes.
    bool send(const void* data, int64_t length);
    bool emitByte(uint8_t byte) { return send(&byte, 1); }
    /// A token byte followed by size bytes of payload, in one piece.
    bool emitToken(uint8_t token, const void* payload, int64_t size);
    /// A length, count or token id as a binary length code.
    bool emitLength(int64_t value);
    /// 0x27, the length and the bytes.
    bool emitBinaryString(const char* text, int64_t length);
    /// The definition on first use, then the reference.
    bool emitStringToken(const UT_StringHolder& text);
    int32_t floatPrecision() const { return myPrecision; }
    /// Twice the precision, saturated: the option may come from outside.
    int32_t doublePrecision() const { return int32_t(std::min<int64_t>(2 * int64_t(myPrecision), INT32_MAX)); }
    int32_t halfPrecision() const { return int32_t((int64_t(myPrecision) + 1) / 2); }
    /// The text precision of reals under a type code.
    int32_t precisionOf(int32_t type) const;

    /// A scalar in text: prepare, then the text that put writes into room bytes (from the
    /// caller's source text, if any).
    template <typename Put>
    bool writeTextValue(int64_t room, Put put, const char* source = nullptr);

    bool openUniform(int32_t type);
    bool closeUniform();
    /// The fixed-array frame around count elements of size bytes each.
    template <typename T, typename Put>
    bool writeUniform(int32_t type, int64_t count, const T* values, int64_t room, Put put);
    /// The part of n offered elements that still fits, counted in the elements written.
    int64_t uniformRoom(int64_t n);
    template <typename T, typename Put>
    bool uniformElements(const T* values, int64_t n, int64_t room, Put put);
    /// Text elements, each prepared and put, handed over in long pieces.
    template <typename T, typename Put>
    bool textElements(const T* values, int64_t n, int64_t room, Put put);
    bool flushBitWord();

    /// writeValue of an array or map root as compact text into the direct target, which takes
    /// every byte: the walk cannot fail. The indent step must not be negative.
    void writeCompactValue(const UT_JSONNode& root, UT_TextBuffer& target);
    /// writeValue by the writer calls, for every other root, mode and target.
    bool writeValueSteps(const UT_JSONNode& root);

    /// Text of the operation under way, not yet handed to emitBytes.
    UT_TextBuffer myOut;
    /// The buffer the operation under way writes into: myOut or the direct target.
    UT_TextBuffer* myText = &myOut;
    /// The target's own buffer when it takes its bytes directly, else null.
    UT_TextBuffer* myDirect = nullptr;
    /// The direct target while the writer writes compact text, else null.
    UT_TextBuffer* myCompact = nullptr;
    UT_Array<int32_t> myStack;
    UT_OpenStringMap<int64_t> myTokens;
    UT_Array<int64_t> myTokenScopes;
    int64_t myUniformLength = 0;
    int64_t myUniformWritten = 0;
    int64_t myNextToken = 0;
    int32_t myUniformType = 0;
    uint32_t myBitWord = 0;
    int32_t myBitsInWord = 0;
    /// 0: nothing pending; 1: a comma before the next value of an array; 2: before the next
    /// key of a map.
    int32_t mySeparator = 0;
    bool myBinary = false;
    int32_t myPrecision = 9;
    int32_t myIndentStep = 8;
    int32_t myTextWidth = 256;
    bool myUseTokens = true;
    bool myComments = false;
    bool myPrettyPrint = true;
    bool myPrettyCompact = false;
    bool myWrapPending = false;
    bool myAfterKey = false;
    int32_t myIndentation = 0;
    /// Counted without bound: compact text is one line, and may pass 2^31 bytes.
    int64_t myColumn = 0;
    /// The column at which a line wants breaking: the text width, or never for 0.
    int64_t myWrapColumn = 256;
};

/// A standard stream buffer that stores a blob as tiles of 4096 bytes in the writer's JSON:
/// single bytes arrive through overflow, runs through xsputn. A failed tile makes it unusable.
class UT_JSONWriter::TiledStreamBuf : public std::streambuf
{
public:
    static constexpr int64_t theTileSize = 4096;

    /// Writes the head of the blob: "[" and the map {"tilesize": 4096}.
    explicit TiledStreamBuf(UT_JSONWriter& writer);
    /// Writes the bytes still held as the last tile and closes the blob's array.
    ~TiledStreamBuf() override;

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* data, std::streamsize n) override;

private:
    bool writeRun(const char* data, int64_t n);
    bool writeTile(const char* data, int64_t n);

    UT_JSONWriter& myWriter;
    std::unique_ptr<char[]> myTile;
    int64_t myFill = 0;
};

/// An output stream that embeds what is written to it in the writer's JSON as a tiled blob:
///
///     {
///         UT_JSONWriter::TiledStream blob(writer);
///         blob.write(bytes, size);
///     }   // the last tile and the closing bracket are written here
class UT_JSONWriter::TiledStream : public std::ostream
{
public:
    explicit TiledStream(UT_JSONWriter& writer);
    ~TiledStream() override;

private:
    std::unique_ptr<TiledStreamBuf> myBuffer;
};

class UT_TextBuffer;

/// Writer factories (UT_JSONWriterTargets.h has the targets). Each answers a new writer that the
/// caller deletes; deleting it flushes and closes the target, and only then is a compressed
/// file complete. Compression: 0 none, 1 gzip, 2 the block container (UT_BlockContainerWriter);
/// any other code none. A binary writer starts with the marker and magic, whose failure is not
/// reported here: the first write answers false.

/// A writer on a new file (truncated, binary). A file that does not open still gives a writer,
/// every write of which answers false.
UT_JSONWriter* UTcreateJSONWriterFile(const char* fileName, bool binary, int compression);
/// A writer on the caller's stream, which must outlive it and is neither closed nor deleted.
UT_JSONWriter* UTcreateJSONWriterStream(std::ostream& os, bool binary, int compression);
/// A text writer that appends to the caller's buffer, which must outlive it.
UT_JSONWriter* UTcreateJSONWriterBuffer(UT_TextBuffer& buffer);
/// A text writer whose output becomes node's value when the writer is deleted (read as
/// UT_JSONNode::readFrom reads it); node must outlive the writer and is unchanged until then.
UT_JSONWriter* UTcreateJSONWriterValue(UT_JSONNode& node);
