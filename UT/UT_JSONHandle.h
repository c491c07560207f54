/// UT_JSONHandle: the receiver of the events that UT_JSONParser reads from a JSON document.
///
/// The parser turns a document into a stream of events (a null, a bool, an integer, a real, a
/// string, a map key, the begin and end of a map or an array) and hands each to a handle. A
/// handle builds whatever it wants from them and answers each event with true to go on or false
/// to stop the parse at once. Every operation receives the parser first, so that a handle can
/// read further through it or record an error.
///
///     class SumHandle : public UT_JSONHandleError
///     {
///     public:
///         bool onInt(UT_JSONParser&, int64_t v) override { mySum += v; return true; }
///         bool onArrayBegin(UT_JSONParser&) override { return true; }
///         bool onArrayEnd(UT_JSONParser&) override { return true; }
///         int64_t mySum = 0;
///     };
///     SumHandle sum;                              // [1, 2, 3] gives 6; anything else is
///     UT_JSONParser parser;                       // reported as unexpected
///     parser.parseValue(&sum, &stream);
///
/// Binary JSON can announce a uniform array: count elements of one type packed after the
/// token. The base class reads such an array element by element through the parser's raw
/// readers and raises onArrayBegin, one scalar event per element and onArrayEnd, so a handle
/// needs to override the uniform operations only to read the elements in bulk.
///
/// Families:
/// - UT_JSONHandle: the interface; the scalar and bracket events are pure.
/// - UT_JSONHandleError: reports every event it is not prepared for as "unexpected"; derive
///   from it and override only the events you expect.
/// - UT_JSONHandleNull: accepts everything and keeps nothing; the parser skips values with it.
/// - ut_SimpleJSONObjectHandle: keeps the one scalar, key or map bracket it is given, for the
///   parser's typed scanners.
///
/// A handle belongs to its caller and is lent to the parser for one parse call. One thread at
/// a time.
#pragma once

#include "UT_StringHolder.h"

#include <cstdint>

class UT_IStream;
class UT_JSONParser;
class UT_TextBuffer;

class UT_JSONHandle
{
public:
    UT_JSONHandle() = default;
    UT_JSONHandle(const UT_JSONHandle&) = default;
    UT_JSONHandle& operator=(const UT_JSONHandle&) = default;
    virtual ~UT_JSONHandle();

    // --- Events: true goes on, false stops the parse --------------------------------------------

    virtual bool onNull(UT_JSONParser& parser) = 0;
    virtual bool onBool(UT_JSONParser& parser, bool value) = 0;
    virtual bool onInt(UT_JSONParser& parser, int64_t value) = 0;
    virtual bool onReal(UT_JSONParser& parser, double value) = 0;
    /// A string value: length bytes at text (not NUL-terminated when it comes from a holder's
    /// slice; a null holder gives "" and 0).
    virtual bool onString(UT_JSONParser& parser, const char* text, int64_t length) = 0;
    /// The parser delivers strings as holders; the base passes the text to onString. The holder
    /// is the caller's own and belongs to no one else once the event is over: it may be kept
    /// (shared), or taken over (moved from) by a handle that builds values of the strings.
    virtual bool onStringHolder(UT_JSONParser& parser, const UT_StringHolder& value);
    virtual bool onKey(UT_JSONParser& parser, const char* text, int64_t length) = 0;
    /// The same for map keys: the base passes the text to onKey.
    virtual bool onKeyHolder(UT_JSONParser& parser, const UT_StringHolder& key);
    virtual bool onMapBegin(UT_JSONParser& parser) = 0;
    virtual bool onMapEnd(UT_JSONParser& parser) = 0;
    virtual bool onArrayBegin(UT_JSONParser& parser) = 0;
    virtual bool onArrayEnd(UT_JSONParser& parser) = 0;

    // --- Uniform arrays of binary JSON ----------------------------------------------------------
    //
    // Raised with the element count right after the array's token; the elements follow in the
    // stream and must be read before the operation returns. The base reads them one by one:
    // onArrayBegin, one event per element, onArrayEnd, stopping at the first false answer or
    // failed read.

    /// 32-bit words, 32 elements each, least significant bit first; onBool per element.
    virtual bool onUniformBool(UT_JSONParser& parser, int64_t count);
    /// Integers of the named width, sign- or zero-extended; onInt per element.
    virtual bool onUniformInt8(UT_JSONParser& parser, int64_t count);
    virtual bool onUniformInt16(UT_JSONParser& parser, int64_t count);
    virtual bool onUniformInt32(UT_JSONParser& parser, int64_t count);
    virtual bool onUniformInt64(UT_JSONParser& parser, int64_t count);
    /// Reals of the named width; onReal per element.
    virtual bool onUniformFloat16(UT_JSONParser& parser, int64_t count);
    virtual bool onUniformFloat32(UT_JSONParser& parser, int64_t count);
    virtual bool onUniformFloat64(UT_JSONParser& parser, int64_t count);
    virtual bool onUniformUInt8(UT_JSONParser& parser, int64_t count);
    virtual bool onUniformUInt16(UT_JSONParser& parser, int64_t count);
    /// Strings, each a length code and its bytes; onStringHolder per element.
    virtual bool onUniformString(UT_JSONParser& parser, int64_t count);
    /// String-token ids, each looked up in the parser's token table (an id that is not there
    /// fails); onStringHolder per element.
    virtual bool onUniformStringToken(UT_JSONParser& parser, int64_t count);

    /// Appends the prefix of every message the parser records while this handle is installed:
    /// "JSON ERROR[offset]: " with the parser's stream offset in the base.
    virtual void writeErrorPrefix(UT_JSONParser& parser, UT_TextBuffer& text);

    // --- Shared operations ----------------------------------------------------------------------

    /// Parses one value from stream (null: the parser's own) with this handle.
    bool parseObject(UT_JSONParser& parser, UT_IStream* stream);
    /// Records the fatal "Unexpected key token '<key>'" (a null key prints as "") and answers
    /// false.
    bool errorUnexpectedKey(UT_JSONParser& parser, const char* key);
    /// Records the same text as a non-fatal error, then skips the key's value and answers the
    /// skip's result, so that a loader can pass over keys it does not know and go on.
    bool skipUnexpectedKey(UT_JSONParser& parser, const char* key);

    /// Whether the text events only read their text during the call (see myTextInPlace).
    bool readsTextInPlace() const { return myTextInPlace; }

protected:
    /// Set by a handle whose onString and onKey read the text only while they run, keep no
    /// pointer to it and do not read on through the parser: the parser may then pass a string
    /// read from text where it lies, without a NUL after it, instead of a terminated copy.
    bool myTextInPlace = false;
};

/// A handle that reports every event as unexpected: "Error parsing <object>: unexpected
/// <what> JSON object", recorded as fatal (the parse is over) when fatal() is set and as
/// non-fatal otherwise. Either way the event answers false.
class UT_JSONHandleError : public UT_JSONHandle
{
public:
    explicit UT_JSONHandleError(bool fatal = false) : myFatal(fatal) {}

    bool onNull(UT_JSONParser& parser) override;
    bool onBool(UT_JSONParser& parser, bool value) override;
    bool onInt(UT_JSONParser& parser, int64_t value) override;
    bool onReal(UT_JSONParser& parser, double value) override;
    bool onString(UT_JSONParser& parser, const char* text, int64_t length) override;
    bool onKey(UT_JSONParser& parser, const char* text, int64_t length) override;
    bool onMapBegin(UT_JSONParser& parser) override;
    bool onMapEnd(UT_JSONParser& parser) override;
    bool onArrayBegin(UT_JSONParser& parser) override;
    bool onArrayEnd(UT_JSONParser& parser) override;

    /// The name of the object being loaded, for messages; "" in the base.
    virtual const char* describeObject(UT_JSONParser& parser);
    /// Records the unexpected-event message for what (fatal or not, as fatal() says) and
    /// answers false.
    virtual bool reportUnexpected(UT_JSONParser& parser, const char* what);

    /// Whether unexpected events are fatal errors.
    bool fatal() const { return myFatal; }
    void setFatal(bool fatal) { myFatal = fatal; }

private:
    bool myFatal;
};

/// Accepts every event and does nothing; uniform arrays are read past element by element.
class UT_JSONHandleNull : public UT_JSONHandle
{
public:
    bool onNull(UT_JSONParser&) override { return true; }
    bool onBool(UT_JSONParser&, bool) override { return true; }
    bool onInt(UT_JSONParser&, int64_t) override { return true; }
    bool onReal(UT_JSONParser&, double) override { return true; }
    bool onString(UT_JSONParser&, const char*, int64_t) override { return true; }
    bool onStringHolder(UT_JSONParser&, const UT_StringHolder&) override { return true; }
    bool onKey(UT_JSONParser&, const char*, int64_t) override { return true; }
    bool onKeyHolder(UT_JSONParser&, const UT_StringHolder&) override { return true; }
    bool onMapBegin(UT_JSONParser&) override { return true; }
    bool onMapEnd(UT_JSONParser&) override { return true; }
    bool onArrayBegin(UT_JSONParser&) override { return true; }
    bool onArrayEnd(UT_JSONParser&) override { return true; }
};

/// A new UT_JSONHandleNull.
UT_JSONHandle* UTcreateJSONHandleNull();
/// Deletes handle when it is a UT_JSONHandleNull (exactly that type); any other handle is left
/// alone.
void UTdestroyJSONHandleNull(UT_JSONHandle* handle);

/// The one-value handle behind the parser's typed scanners: keeps what the last event was and
/// its value. Strings and keys are kept only with a destination; nulls, arrays and uniform
/// arrays are unexpected.
class ut_SimpleJSONObjectHandle : public UT_JSONHandleError
{
public:
    /// What the last event was.
    enum Kind : int32_t
    {
        KIND_NOTHING = 0,
        KIND_BOOL = 1,
        KIND_INTEGER = 2,
        KIND_REAL = 3,
        KIND_STRING = 4,
        KIND_KEY = 5,
        KIND_MAP = 7, ///< a map begin or end: see isMapBegin
    };

    /// Strings and keys are stored into destination (may be null: then they are unexpected).
    explicit ut_SimpleJSONObjectHandle(UT_StringHolder* destination = nullptr)
        : myDestination(destination)
    {
    }

    bool onBool(UT_JSONParser& parser, bool value) override;
    bool onInt(UT_JSONParser& parser, int64_t value) override;
    bool onReal(UT_JSONParser& parser, double value) override;
    /// The text forms are never raised by the parser; they answer false.
    bool onString(UT_JSONParser& parser, const char* text, int64_t length) override;
    bool onStringHolder(UT_JSONParser& parser, const UT_StringHolder& value) override;
    bool onKey(UT_JSONParser& parser, const char* text, int64_t length) override;
    bool onKeyHolder(UT_JSONParser& parser, const UT_StringHolder& key) override;
    bool onMapBegin(UT_JSONParser& parser) override;
    bool onMapEnd(UT_JSONParser& parser) override;

    int32_t kind() const { return myKind; }
    double real() const { return myReal; }
    /// The integer, or 0 / 1 of a bool.
    int64_t integer() const { return myInteger; }
    /// After KIND_MAP: true for a map begin, false for a map end.
    bool isMapBegin() const { return myMapBegin; }
    UT_StringHolder* destination() const { return myDestination; }
    void setDestination(UT_StringHolder* destination) { myDestination = destination; }

private:
    int32_t myKind = KIND_NOTHING;
    double myReal = 0.0;
    int64_t myInteger = 0;
    bool myMapBegin = false;
    UT_StringHolder* myDestination;
};
