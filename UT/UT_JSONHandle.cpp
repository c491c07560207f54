/*
 * Turns parser events into answers of true (go on) or false (stop), and supplies the default
 * behaviour that handles inherit. Packed arrays are unpacked here into ordinary events: the handle
 * pulls each element back out of the parser and raises the matching scalar event on itself, so
 * control passes from parser to handle, to parser and to handle again. Holder events fall through
 * to the plain text events unless overridden. The error handle funnels its refusals through one
 * reporting method, while the one-value handle overwrites a small record whose kind tells which
 * stored value is current.
 */
#include "UT_JSONHandle.h"

#include "UT_JSONParser.h"
#include "UT_TextBuffer.h"

#include <typeinfo>

namespace
{
/// The element loop of the uniform operations: onArrayBegin, one event per element read with
/// readOne, onArrayEnd; the first failed read or false answer ends it with false.
template <typename ReadOne>
bool utUniformLoop(UT_JSONHandle& handle, UT_JSONParser& parser, int64_t count, ReadOne readOne)
{
    // A refusal here ends the operation before any element is read, so the packed elements are
    // still in the stream. Handles that reject arrays thus reject uniform ones too, without
    // overriding the uniform operations.
    if (!handle.onArrayBegin(parser))
        return false;
    // A count of 0 skips the loop and still raises both brackets, like an empty array. A failure
    // inside the loop skips onArrayEnd, so a handle must not rely on the end event to release what
    // it set up at the begin.
    for (int64_t i = 0; i < count; ++i)
        if (!readOne(i))
            return false;
    return handle.onArrayEnd(parser);
}

/// The loop for elements that read with one of the parser's raw readers and raise one event.
template <typename T, typename Event>
bool utUniformScalars(UT_JSONHandle& handle, UT_JSONParser& parser, int64_t count,
                      bool (UT_JSONParser::*read)(T*, int64_t), Event event)
{
    // T picks the form of the reader to call: readRaw8 and readRaw16 are each used with a signed
    // and an unsigned T, and that choice decides the sign of the result.
    return utUniformLoop(handle, parser, count,
                         [&](int64_t)
                         {
                             T value;
                             // The value is uninitialised until the read succeeds, so the read has
                             // to come first and its failure must keep the event from running.
                             return (parser.*read)(&value, 1) && event(value);
                         });
}
} // namespace

// --- UT_JSONHandle ---------------------------------------------------------------------------------

UT_JSONHandle::~UT_JSONHandle() = default;

// Overriding onString is enough to receive holders as well. A handle that wants to share the
// string instead of copying its bytes overrides this form.
bool UT_JSONHandle::onStringHolder(UT_JSONParser& parser, const UT_StringHolder& value)
{
    return onString(parser, value.c_str(), value.length());
}

bool UT_JSONHandle::onKeyHolder(UT_JSONParser& parser, const UT_StringHolder& key)
{
    return onKey(parser, key.c_str(), key.length());
}

bool UT_JSONHandle::onUniformBool(UT_JSONParser& parser, int64_t count)
{
    // Kept outside the element function because one word serves up to 32 successive calls.
    uint32_t word = 0;
    return utUniformLoop(*this, parser, count,
                         [&](int64_t i)
                         {
                             // Fetches a word only at elements 0, 32, 64 and so on. With a count
                             // of 40, two words are read: element 33 is bit 1 of the second word,
                             // and that word's upper 24 bits are consumed but ignored.
                             if (i % 32 == 0 && !parser.readRaw32(&word, 1))
                                 return false;
                             return onBool(parser, (word >> (i % 32)) & 1u);
                         });
}

bool UT_JSONHandle::onUniformInt8(UT_JSONParser& parser, int64_t count)
{
    return utUniformScalars<int8_t>(*this, parser, count, &UT_JSONParser::readRaw8,
                                    [&](int8_t v) { return onInt(parser, v); });
}

bool UT_JSONHandle::onUniformInt16(UT_JSONParser& parser, int64_t count)
{
    return utUniformScalars<int16_t>(*this, parser, count, &UT_JSONParser::readRaw16,
                                     [&](int16_t v) { return onInt(parser, v); });
}

bool UT_JSONHandle::onUniformInt32(UT_JSONParser& parser, int64_t count)
{
    return utUniformScalars<int32_t>(*this, parser, count, &UT_JSONParser::readRaw32,
                                     [&](int32_t v) { return onInt(parser, v); });
}

bool UT_JSONHandle::onUniformInt64(UT_JSONParser& parser, int64_t count)
{
    return utUniformScalars<int64_t>(*this, parser, count, &UT_JSONParser::readRaw64,
                                     [&](int64_t v) { return onInt(parser, v); });
}

bool UT_JSONHandle::onUniformFloat16(UT_JSONParser& parser, int64_t count)
{
    // The half's 16 bits index Imath's conversion table directly; the resulting float then widens
    // to double without loss.
    return utUniformScalars<Imath::half>(*this, parser, count, &UT_JSONParser::readRawFloat16,
                                         [&](Imath::half v)
                                         { return onReal(parser, imath_half_to_float_table[v.bits()].f); });
}

bool UT_JSONHandle::onUniformFloat32(UT_JSONParser& parser, int64_t count)
{
    return utUniformScalars<float>(*this, parser, count, &UT_JSONParser::readRawFloat32,
                                   [&](float v) { return onReal(parser, v); });
}

bool UT_JSONHandle::onUniformFloat64(UT_JSONParser& parser, int64_t count)
{
    return utUniformScalars<double>(*this, parser, count, &UT_JSONParser::readRawFloat64,
                                    [&](double v) { return onReal(parser, v); });
}

bool UT_JSONHandle::onUniformUInt8(UT_JSONParser& parser, int64_t count)
{
    // Unsigned elements widen to int64_t without a sign: the byte 0xFF arrives as 255 here, but as
    // -1 through onUniformInt8.
    return utUniformScalars<uint8_t>(*this, parser, count, &UT_JSONParser::readRaw8,
                                     [&](uint8_t v) { return onInt(parser, v); });
}

bool UT_JSONHandle::onUniformUInt16(UT_JSONParser& parser, int64_t count)
{
    return utUniformScalars<uint16_t>(*this, parser, count, &UT_JSONParser::readRaw16,
                                      [&](uint16_t v) { return onInt(parser, v); });
}

bool UT_JSONHandle::onUniformString(UT_JSONParser& parser, int64_t count)
{
    // One holder serves all elements and is gone on return, so a handle that keeps an element must
    // keep a holder of its own, not a reference or pointer to this one.
    UT_StringHolder value;
    return utUniformLoop(*this, parser, count,
                         [&](int64_t)
                         { return parser.readBinaryString(value) && onStringHolder(parser, value); });
}

bool UT_JSONHandle::onUniformStringToken(UT_JSONParser& parser, int64_t count)
{
    UT_StringHolder value;
    return utUniformLoop(*this, parser, count,
                         [&](int64_t)
                         { return parser.readTokenString(value) && onStringHolder(parser, value); });
}

void UT_JSONHandle::writeErrorPrefix(UT_JSONParser& parser, UT_TextBuffer& text)
{
    text.appendPrintf("JSON ERROR[%ld]: ", static_cast<long>(parser.streamOffset()));
}

bool UT_JSONHandle::parseObject(UT_JSONParser& parser, UT_IStream* stream)
{
    return parser.parseValue(this, stream);
}

bool UT_JSONHandle::errorUnexpectedKey(UT_JSONParser& parser, const char* key)
{
    parser.reportFatal("Unexpected key token '%s'", key ? key : "");
    return false;
}

bool UT_JSONHandle::skipUnexpectedKey(UT_JSONParser& parser, const char* key)
{
    parser.reportNonFatal("Unexpected key token '%s'", key ? key : "");
    // The key has been read but its value is still next in the stream; without the skip, that
    // value would be taken for the next key.
    return parser.skipValue();
}

// --- UT_JSONHandleError ----------------------------------------------------------------------------

bool UT_JSONHandleError::onNull(UT_JSONParser& parser)
{
    return reportUnexpected(parser, "null");
}

bool UT_JSONHandleError::onBool(UT_JSONParser& parser, bool)
{
    return reportUnexpected(parser, "bool");
}

bool UT_JSONHandleError::onInt(UT_JSONParser& parser, int64_t)
{
    return reportUnexpected(parser, "integer");
}

bool UT_JSONHandleError::onReal(UT_JSONParser& parser, double)
{
    return reportUnexpected(parser, "float");
}

bool UT_JSONHandleError::onString(UT_JSONParser& parser, const char*, int64_t)
{
    return reportUnexpected(parser, "string");
}

bool UT_JSONHandleError::onKey(UT_JSONParser& parser, const char*, int64_t)
{
    return reportUnexpected(parser, "map key");
}

bool UT_JSONHandleError::onMapBegin(UT_JSONParser& parser)
{
    return reportUnexpected(parser, "map");
}

bool UT_JSONHandleError::onMapEnd(UT_JSONParser& parser)
{
    return reportUnexpected(parser, "map end");
}

bool UT_JSONHandleError::onArrayBegin(UT_JSONParser& parser)
{
    return reportUnexpected(parser, "array");
}

bool UT_JSONHandleError::onArrayEnd(UT_JSONParser& parser)
{
    return reportUnexpected(parser, "array end");
}

const char* UT_JSONHandleError::describeObject(UT_JSONParser&)
{
    return "";
}

bool UT_JSONHandleError::reportUnexpected(UT_JSONParser& parser, const char* what)
{
    const char* object = describeObject(parser);
    // An override of describeObject may return null, which must not reach the %s below.
    if (!object)
        object = "";
    if (myFatal)
        parser.reportFatal("Error parsing %s: unexpected <%s> JSON object", object, what);
    else
        parser.reportNonFatal("Error parsing %s: unexpected <%s> JSON object", object, what);
    // False even for a non-fatal report, so the event is refused either way; the flag changes only
    // how the error is recorded.
    return false;
}

// --- UT_JSONHandleNull -----------------------------------------------------------------------------

UT_JSONHandle* UTcreateJSONHandleNull()
{
    return new UT_JSONHandleNull;
}

void UTdestroyJSONHandleNull(UT_JSONHandle* handle)
{
    // The null test must come first, since typeid of a dereferenced null pointer throws. Comparing
    // exact types, unlike dynamic_cast, also spares handles derived from UT_JSONHandleNull.
    if (handle && typeid(*handle) == typeid(UT_JSONHandleNull))
        delete handle;
}

// --- ut_SimpleJSONObjectHandle ---------------------------------------------------------------------

bool ut_SimpleJSONObjectHandle::onBool(UT_JSONParser&, bool value)
{
    myKind = KIND_BOOL;
    // Bools share the integer's slot, so only the kind tells true from the number 1. Values of
    // other kinds are not reset, so check the kind before reading one.
    myInteger = value ? 1 : 0;
    return true;
}

bool ut_SimpleJSONObjectHandle::onInt(UT_JSONParser&, int64_t value)
{
    myKind = KIND_INTEGER;
    myInteger = value;
    return true;
}

bool ut_SimpleJSONObjectHandle::onReal(UT_JSONParser&, double value)
{
    myKind = KIND_REAL;
    myReal = value;
    return true;
}

bool ut_SimpleJSONObjectHandle::onString(UT_JSONParser&, const char*, int64_t)
{
    return false;
}

bool ut_SimpleJSONObjectHandle::onStringHolder(UT_JSONParser& parser, const UT_StringHolder& value)
{
    // The qualified call is needed: this class's own onString answers false without recording
    // anything, so calling it would lose the message. The kind keeps its earlier value on this
    // path.
    if (!myDestination)
        return UT_JSONHandleError::onString(parser, value.c_str(), value.length());
    *myDestination = value;
    myKind = KIND_STRING;
    return true;
}

bool ut_SimpleJSONObjectHandle::onKey(UT_JSONParser&, const char*, int64_t)
{
    return false;
}

bool ut_SimpleJSONObjectHandle::onKeyHolder(UT_JSONParser& parser, const UT_StringHolder& key)
{
    if (!myDestination)
        return UT_JSONHandleError::onKey(parser, key.c_str(), key.length());
    *myDestination = key;
    // Keys and strings go to the same destination, so a string value read after a key replaces the
    // key unless the destination is changed in between.
    myKind = KIND_KEY;
    return true;
}

bool ut_SimpleJSONObjectHandle::onMapBegin(UT_JSONParser&)
{
    myKind = KIND_MAP;
    myMapBegin = true;
    return true;
}

bool ut_SimpleJSONObjectHandle::onMapEnd(UT_JSONParser&)
{
    // Begin and end share one kind, and the flag separates them; a caller reading keys in turn can
    // recognise the end of the map by this pair.
    myKind = KIND_MAP;
    myMapBegin = false;
    return true;
}
