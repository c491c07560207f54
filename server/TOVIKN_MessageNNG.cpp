// The message record over an NNG message: the wire codec and the client-side transport.
//
// Every length on the wire is a big-endian uint32 and every read is checked against the body
// before a byte is touched, so that a message from the network can never make the codec read
// outside its body, whatever its length fields say.
#include "TOVIKN_MessageNNG.h"

#include "TOVIKN_MQLog.h"

#include <UT/UT_NumberParse.h>
#include <UT/UT_TextBuffer.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
// Kept as a 64-bit value so that sizes are compared before they are narrowed: a text of
// 0x100000000 bytes cast straight to uint32 would be written with length 0.
constexpr uint64_t theMaxWireLength = 0xFFFFFFFFu;

/// The fixed part of an embedded message before its name: type, reply flag, reply id.
constexpr size_t theEmbeddedFixedSize = 7;

// Big-endian, whatever the host's order: the bytes A2 B4 give 0xA2B4. The caller has already
// checked that two bytes are there.
uint16_t loadU16(const uint8_t* p)
{
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

uint32_t loadU32(const uint8_t* p)
{
    // Each byte is widened before its shift, because a plain uint8_t is promoted to int and a byte
    // of 0x80 or more shifted by 24 would not fit one.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// Returns the position after the value, so that calls can be chained to fill a fixed header field
// by field.
uint8_t* storeU16(uint8_t* p, uint16_t value)
{
    p[0] = static_cast<uint8_t>(value >> 8);
    p[1] = static_cast<uint8_t>(value);
    return p + 2;
}

uint8_t* storeU32(uint8_t* p, uint32_t value)
{
    p[0] = static_cast<uint8_t>(value >> 24);
    p[1] = static_cast<uint8_t>(value >> 16);
    p[2] = static_cast<uint8_t>(value >> 8);
    p[3] = static_cast<uint8_t>(value);
    return p + 4;
}

/// A name read from the wire ends at its first NUL byte; an empty name is the null string.
UT_StringHolder nameFromWire(const char* chars, uint32_t length)
{
    // Wire names carry no terminator, so the search for a NUL has to be bounded by the field's
    // length.
    return UT_StringHolder(chars, static_cast<int64_t>(strnlen(chars, length)));
}

/// Frees a handle after its operation has ended, with a message that a completed receive may
/// have left in it.
void freeHandle(nng_aio*& aio)
{
    if (!aio)
        return;
    // Ends a running operation and waits for its callback, so nothing can put a message into the
    // handle after the check below.
    nng_aio_stop(aio);
    if (nng_msg* left = nng_aio_get_msg(aio))
    {
        nng_aio_set_msg(aio, nullptr);
        nng_msg_free(left);
    }
    nng_aio_free(aio);
    // The caller's pointer is cleared through the reference. requestAsync takes a non-null handle
    // as a request still to be collected, so a stale one would block the next request.
    aio = nullptr;
}
} // namespace

// --- Life cycle ---------------------------------------------------------------------------------

TOVIKN_MessageNNG::TOVIKN_MessageNNG()
{
    // A failed allocation is not reported here. The record is left without a body, and its append
    // and read operations then give 101.
    if (nng_msg_alloc(&myBody, 0) != 0)
        myBody = nullptr;
}

// The completion callback holds a raw pointer to this record, so the handle has to be stopped
// before the members go away.
TOVIKN_MessageNNG::~TOVIKN_MessageNNG()
{
    freeBody();
    // Stopping the handle waits for a completion that may still be running on NNG's thread.
    freeHandle(myAsyncHandle);
    myAsyncRequest.close();
}

const char* TOVIKN_MessageNNG::errorString(int32_t code) const
{
    return TOVIKN_errorString(code);
}

// Takes ownership of the given message. The header fields and the error field keep their old
// values; only body and cursor change.
int32_t TOVIKN_MessageNNG::reset(nng_msg* body)
{
    myCursor = 0;
    // Being handed the body it already holds must not free it, or the record would keep a dangling
    // pointer.
    if (myBody && myBody != body)
        nng_msg_free(myBody);
    myBody = body;
    if (body)
        return 0;
    const int32_t code = nng_msg_alloc(&myBody, 0);
    if (code != 0)
        myBody = nullptr;
    return code;
}

void TOVIKN_MessageNNG::freeBody()
{
    if (myBody)
        nng_msg_free(myBody);
    myBody = nullptr;
    myCursor = 0;
}

// Type, reply flag and client name survive. A record without a body stays without one: only reset
// allocates a new body.
int32_t TOVIKN_MessageNNG::clear()
{
    if (myBody)
        nng_msg_clear(myBody);
    myError = 0;
    myCursor = 0;
    myReplyId = 0;
    return 0;
}

size_t TOVIKN_MessageNNG::length() const
{
    return myBody ? nng_msg_len(myBody) : 0;
}

size_t TOVIKN_MessageNNG::remaining() const
{
    // The cursor may have been set past the end; nothing remains then.
    const size_t size = length();
    // The comparison comes before the subtraction because the sizes are unsigned: length 10 with
    // cursor 12 would otherwise wrap to a huge count and let reads through.
    return myBody && myCursor < size ? size - myCursor : 0;
}

int32_t TOVIKN_MessageNNG::setReadPos(size_t position)
{
    myCursor = position;
    return 0;
}

size_t TOVIKN_MessageNNG::readPos() const
{
    return myBody ? myCursor : size_t(TOVIKN_ERR_NO_MESSAGE);
}

const uint8_t* TOVIKN_MessageNNG::bodyData() const
{
    return myBody ? static_cast<const uint8_t*>(nng_msg_body(myBody)) : nullptr;
}

// The common bounds check of the read operations. They test for a missing body first, so null here
// means too few bytes. The pointer leads into the body and holds only until the body is next
// changed.
const uint8_t* TOVIKN_MessageNNG::bytesAtCursor(size_t n) const
{
    if (remaining() < n)
        return nullptr;
    return bodyData() + myCursor;
}

// --- Header ----------------------------------------------------------------------------------

int32_t TOVIKN_MessageNNG::encodeHeader(int32_t type, uint8_t replyFlag, uint32_t replyId,
                                        const UT_StringHolder& name)
{
    if (!myBody)
        return TOVIKN_ERR_NO_MESSAGE;
    // Has to come before the fields are stored, since clear sets the reply id to 0. It leaves the
    // client name alone, so a caller may pass this record's own name.
    clear();
    myType = type;
    myReplyFlag = replyFlag;
    myReplyId = replyId;

    // Magic 2, type 2, reply flag 1 and reply id 4 make 9 bytes. A post (type 3) with flag 1 and
    // id 7 becomes A2 B4 00 03 01 00 00 00 07, followed by the name string.
    uint8_t fixed[9];
    uint8_t* p = storeU16(fixed, theTOVIKNMessageMagic);
    p = storeU16(p, static_cast<uint16_t>(type));
    *p++ = replyFlag;
    storeU32(p, replyId);
    if (int32_t code = appendBytes(fixed, sizeof(fixed)))
        return code;
    return appendString(name);
}

// Consumes the header, so it works once per encoded message: a second call would take the
// payload's first two bytes for the magic. After a failure the parts already taken are gone from
// the body.
int32_t TOVIKN_MessageNNG::decodeHeader()
{
    if (!myBody)
        return myError = TOVIKN_ERR_NO_MESSAGE;
    myError = 0;
    myCursor = 0;

    // The fixed fields are taken off the front one by one; each take leaves its code in the
    // error field.
    uint16_t magic = 0;
    if (int32_t code = takeU16(magic))
        return code;
    if (magic != theTOVIKNMessageMagic)
        return myError = TOVIKN_ERR_NO_MESSAGE;
    uint16_t type = 0;
    uint8_t replyFlag = 0;
    uint32_t replyId = 0;
    if (int32_t code = takeU16(type))
        return code;
    if (int32_t code = takeU8(replyFlag))
        return code;
    if (int32_t code = takeU32(replyId))
        return code;
    // The fields are stored only once all three have been read, so a message cut off within them
    // leaves the previous values in place.
    myType = type;
    myReplyFlag = replyFlag;
    myReplyId = replyId;

    const char* chars = nullptr;
    uint32_t nameLength = 0;
    // The takes have left the cursor at 0 and the name at the front, so it can be read in place.
    // If it is cut off, the new type, flag and id are already stored but the client name is still
    // the old one.
    if (int32_t code = peekString(chars, nameLength))
        return myError = code;
    // chars points into the body, so the name has to be made before the trim below discards those
    // bytes.
    myClientName = nameFromWire(chars, nameLength);
    // What is left is the payload.
    return trimFront(4 + size_t(nameLength));
}

// --- Raw bytes -------------------------------------------------------------------------------

int32_t TOVIKN_MessageNNG::trimFront(size_t n)
{
    if (!myBody)
        return myError = TOVIKN_ERR_NO_MESSAGE;
    // NNG refuses to trim more than the body holds and then leaves it as it was, which is why the
    // cursor is reset only on success.
    myError = nng_msg_trim(myBody, n);
    if (myError == 0)
        myCursor = 0;
    return myError;
}

int32_t TOVIKN_MessageNNG::appendBytes(const void* data, size_t n)
{
    if (!myBody)
        return TOVIKN_ERR_NO_MESSAGE;
    return nng_msg_append(myBody, data, n);
}

// All or nothing: when fewer than n bytes follow, neither the destination nor the cursor changes.
int32_t TOVIKN_MessageNNG::readBytes(void* destination, size_t n)
{
    if (!myBody)
        return TOVIKN_ERR_NO_MESSAGE;
    const uint8_t* p = bytesAtCursor(n);
    if (!p)
        return TOVIKN_ERR_READ_PAST_END;
    if (n)
        std::memcpy(destination, p, n);
    myCursor += n;
    return 0;
}

int32_t TOVIKN_MessageNNG::prependBytes(const void* data, size_t n)
{
    if (!myBody)
        return TOVIKN_ERR_NO_MESSAGE;
    // An insert shifts the existing bytes back, so an old cursor would point at different data. It
    // is therefore reset, but only when the insert took place.
    const int32_t code = nng_msg_insert(myBody, data, n);
    if (code == 0)
        myCursor = 0;
    return code;
}

// --- Numbers ---------------------------------------------------------------------------------

int32_t TOVIKN_MessageNNG::appendU8(uint8_t value)
{
    return appendBytes(&value, 1);
}

int32_t TOVIKN_MessageNNG::readU8(uint8_t& value)
{
    return readBytes(&value, 1);
}

int32_t TOVIKN_MessageNNG::appendU16(uint16_t value)
{
    if (!myBody)
        return TOVIKN_ERR_NO_MESSAGE;
    // NNG's u16 and u32 helpers write big-endian, so this gives the same bytes as appendNetU16 and
    // is read back by either read operation.
    return nng_msg_append_u16(myBody, value);
}

int32_t TOVIKN_MessageNNG::readU16(uint16_t& value)
{
    if (!myBody)
        return TOVIKN_ERR_NO_MESSAGE;
    const uint8_t* p = bytesAtCursor(2);
    if (!p)
        return TOVIKN_ERR_READ_PAST_END;
    value = loadU16(p);
    myCursor += 2;
    return 0;
}

int32_t TOVIKN_MessageNNG::appendU32(uint32_t value)
{
    if (!myBody)
        return TOVIKN_ERR_NO_MESSAGE;
    return nng_msg_append_u32(myBody, value);
}

int32_t TOVIKN_MessageNNG::readU32(uint32_t& value)
{
    if (!myBody)
        return TOVIKN_ERR_NO_MESSAGE;
    const uint8_t* p = bytesAtCursor(4);
    if (!p)
        return TOVIKN_ERR_READ_PAST_END;
    value = loadU32(p);
    myCursor += 4;
    return 0;
}

int32_t TOVIKN_MessageNNG::appendNetU16(uint16_t value)
{
    uint8_t bytes[2];
    storeU16(bytes, value);
    return appendBytes(bytes, sizeof(bytes));
}

int32_t TOVIKN_MessageNNG::readNetU16(uint16_t& value)
{
    // readU16 already decodes big-endian, so the Net form needs no conversion of its own. The same
    // holds for the 32-bit pair.
    return readU16(value);
}

int32_t TOVIKN_MessageNNG::appendNetU32(uint32_t value)
{
    uint8_t bytes[4];
    storeU32(bytes, value);
    return appendBytes(bytes, sizeof(bytes));
}

int32_t TOVIKN_MessageNNG::readNetU32(uint32_t& value)
{
    return readU32(value);
}

int32_t TOVIKN_MessageNNG::prependU16(uint16_t value)
{
    if (!myBody)
        return TOVIKN_ERR_NO_MESSAGE;
    const int32_t code = nng_msg_insert_u16(myBody, value);
    if (code == 0)
        myCursor = 0;
    return code;
}

int32_t TOVIKN_MessageNNG::prependU32(uint32_t value)
{
    if (!myBody)
        return TOVIKN_ERR_NO_MESSAGE;
    const int32_t code = nng_msg_insert_u32(myBody, value);
    if (code == 0)
        myCursor = 0;
    return code;
}

int32_t TOVIKN_MessageNNG::takeU8(uint8_t& value)
{
    if (!myBody)
        return myError = TOVIKN_ERR_NO_MESSAGE;
    if (nng_msg_len(myBody) < 1)
        return myError = NNG_EINVAL;
    // Copied before the trim, which removes the byte from the body. The caller's value is written
    // only when the trim succeeds.
    const uint8_t first = *bodyData();
    myError = nng_msg_trim(myBody, 1);
    if (myError == 0)
    {
        value = first;
        myCursor = 0;
    }
    return myError;
}

int32_t TOVIKN_MessageNNG::takeU16(uint16_t& value)
{
    if (!myBody)
        return myError = TOVIKN_ERR_NO_MESSAGE;
    // NNG decodes the big-endian value and removes its two bytes in one step; a body that is too
    // short is left whole.
    myError = nng_msg_trim_u16(myBody, &value);
    if (myError == 0)
        myCursor = 0;
    return myError;
}

int32_t TOVIKN_MessageNNG::takeU32(uint32_t& value)
{
    if (!myBody)
        return myError = TOVIKN_ERR_NO_MESSAGE;
    myError = nng_msg_trim_u32(myBody, &value);
    if (myError == 0)
        myCursor = 0;
    return myError;
}

// --- Strings ---------------------------------------------------------------------------------

int32_t TOVIKN_MessageNNG::appendString(const UT_StringHolder& text)
{
    if (!myBody)
        return TOVIKN_ERR_NO_MESSAGE;
    const uint64_t size = static_cast<uint64_t>(text.length());
    if (size > theMaxWireLength)
        return TOVIKN_ERR_STRING_TOO_LONG;
    if (int32_t code = nng_msg_append_u32(myBody, static_cast<uint32_t>(size)))
        return code;
    const int32_t code = nng_msg_append(myBody, text.c_str(), size);
    // A length without its bytes would corrupt everything after it.
    if (code != 0)
        nng_msg_chop(myBody, 4);
    return code;
}

// Finds the string at the cursor without copying it or moving the cursor; callers advance by 4
// plus the length themselves. chars has no terminator and holds only until the body changes. Both
// outputs are left alone on failure.
int32_t TOVIKN_MessageNNG::peekString(const char*& chars, uint32_t& length) const
{
    if (!myBody)
        return TOVIKN_ERR_NO_MESSAGE;
    const uint8_t* field = bytesAtCursor(4);
    if (!field)
        return TOVIKN_ERR_READ_PAST_END;
    const uint32_t size = loadU32(field);
    // At least 4 bytes are known to remain, so the subtraction cannot wrap, whereas adding 4 to
    // the wire length could where size_t has 32 bits. With 10 bytes left and a length field of
    // 0xFFFFFFFF the test is 6 < 0xFFFFFFFF, which gives 102.
    if (remaining() - 4 < size)
        return TOVIKN_ERR_READ_PAST_END;
    chars = reinterpret_cast<const char*>(field + 4);
    length = size;
    return 0;
}

int32_t TOVIKN_MessageNNG::readString(UT_TextBuffer& text)
{
    const char* chars = nullptr;
    uint32_t size = 0;
    if (int32_t code = peekString(chars, size))
        return code;
    // A locked buffer ignores both; the text ends at its first NUL byte.
    text.clear();
    if (size > 0)
        text.append(chars, static_cast<int64_t>(strnlen(chars, size)));
    // Advances by the field's size and not by the text's: a length of 5 with the bytes "ab", NUL,
    // "cd" yields "ab" but moves the cursor by 9, to the start of the next field.
    myCursor += 4 + size_t(size);
    return 0;
}

int32_t TOVIKN_MessageNNG::prependString(const UT_StringHolder& text)
{
    if (!myBody)
        return TOVIKN_ERR_NO_MESSAGE;
    const uint64_t size = static_cast<uint64_t>(text.length());
    if (size > theMaxWireLength)
        return TOVIKN_ERR_STRING_TOO_LONG;
    // Each insert goes to the very front, so the bytes are inserted first and the length after
    // them to end up in wire order.
    if (int32_t code = nng_msg_insert(myBody, text.c_str(), size))
        return code;
    const int32_t code = nng_msg_insert_u32(myBody, static_cast<uint32_t>(size));
    // Without its length the text would be read as other fields, so it is taken off again. The
    // body is then as before and the cursor still fits it.
    if (code != 0)
        nng_msg_trim(myBody, size);
    else
        myCursor = 0;
    return code;
}

// --- Embedded messages -----------------------------------------------------------------------

int32_t TOVIKN_MessageNNG::appendMessage(TOVIKN_Message* other)
{
    if (!myBody || !other)
        return TOVIKN_ERR_NO_MESSAGE;
    other->setReadPos(0);
    const size_t bodySize = other->length();
    const uint8_t* body = other->bodyData();
    // The embedded form cannot carry an empty body: readers refuse a body length of 0.
    if (bodySize == 0 || !body)
        return 0;
    if (bodySize > theMaxWireLength)
        return TOVIKN_ERR_STRING_TOO_LONG;
    // Appending may move this body, so a record embedded in itself is copied first.
    std::vector<uint8_t> ownCopy;
    if (other == this)
    {
        ownCopy.assign(body, body + bodySize);
        body = ownCopy.data();
    }

    // The length before the first append marks where to cut back to if a later one fails.
    const size_t start = nng_msg_len(myBody);
    uint8_t fixed[theEmbeddedFixedSize];
    uint8_t* p = storeU16(fixed, static_cast<uint16_t>(other->type()));
    *p++ = other->replyFlag();
    storeU32(p, other->replyId());
    int32_t code = appendBytes(fixed, sizeof(fixed));
    if (code == 0)
        code = appendString(other->clientName());
    if (code == 0)
        code = appendU32(static_cast<uint32_t>(bodySize));
    if (code == 0)
        code = appendBytes(body, bodySize);
    // A failed append leaves no half-written message behind.
    if (code != 0)
        nng_msg_chop(myBody, nng_msg_len(myBody) - start);
    return code;
}

// On success the cursor stands after the embedded message, so repeated calls walk through a pull
// result. A target passed in is not emptied first: the payload is appended to whatever its body
// already holds.
int32_t TOVIKN_MessageNNG::readMessage(TOVIKN_Message*& target)
{
    if (!myBody)
        return TOVIKN_ERR_NO_MESSAGE;
    const size_t start = myCursor;
    // Every failure after the cursor has moved goes through here, so a refused message consumes
    // nothing and the cursor is back at its start.
    auto fail = [this, start](int32_t code)
    {
        myCursor = start;
        return code;
    };

    const uint8_t* fixed = bytesAtCursor(theEmbeddedFixedSize);
    if (!fixed)
        return TOVIKN_ERR_READ_PAST_END;
    myCursor += theEmbeddedFixedSize;
    const char* nameChars = nullptr;
    uint32_t nameLength = 0;
    if (int32_t code = peekString(nameChars, nameLength))
        return fail(code);
    // Moves past the name's length field and bytes, so that readU32 finds the body length.
    myCursor += 4 + size_t(nameLength);
    uint32_t bodySize = 0;
    if (int32_t code = readU32(bodySize))
        return fail(code);
    if (bodySize == 0)
        return fail(TOVIKN_ERR_EMPTY_EMBEDDED);
    if (remaining() < bodySize)
        return fail(TOVIKN_ERR_READ_PAST_END);

    // Created only after all length checks have passed, so a malformed message does not cost an
    // allocation. The new record belongs to the caller, also when the append below fails.
    if (!target)
        target = new TOVIKN_MessageNNG;
    target->setType(loadU16(fixed));
    target->setReplyFlag(fixed[2]);
    // The reply id starts at offset 3, after the 2-byte type and the 1-byte flag.
    target->setReplyId(loadU32(fixed + 3));
    target->setClientName(nameFromWire(nameChars, nameLength));
    if (int32_t code = target->appendFrom(this, myCursor, bodySize))
        return fail(code);
    myCursor += bodySize;
    return 0;
}

int32_t TOVIKN_MessageNNG::appendFrom(const TOVIKN_Message* other, size_t offset, size_t n)
{
    if (!myBody || !other)
        return TOVIKN_ERR_NO_MESSAGE;
    const uint8_t* source = other->bodyData();
    if (!source)
        return 0;
    const size_t size = other->length();
    // Testing the offset first keeps the subtraction from wrapping, and no sum is formed that
    // could overflow. With size 10, offset 4 and n 7 the test is 7 > 6, which gives 102.
    if (offset > size || n > size - offset)
        return TOVIKN_ERR_READ_PAST_END;
    if (other != this)
        return appendBytes(source + offset, n);
    // Appending to this body may move it.
    std::vector<uint8_t> copy(source + offset, source + offset + n);
    return appendBytes(copy.data(), n);
}

// The copy's body is in wire form, with a fresh header before this record's bytes. It therefore
// suits a record whose own header has been decoded; one still encoded would end up with two
// headers.
TOVIKN_Message* TOVIKN_MessageNNG::clone() const
{
    if (!myBody)
        return nullptr;
    auto* copy = new TOVIKN_MessageNNG;
    // encodeHeader writes the name into the body only, so the field has to be set separately.
    copy->setClientName(myClientName);
    if (copy->encodeHeader(myType, myReplyFlag, myReplyId, myClientName) != 0 ||
        copy->appendBytes(bodyData(), length()) != 0)
    {
        delete copy;
        return nullptr;
    }
    return copy;
}

// --- Handing the body to NNG -----------------------------------------------------------------

int32_t TOVIKN_MessageNNG::fromAio(nng_aio* aio)
{
    freeBody();
    nng_msg* message = aio ? nng_aio_get_msg(aio) : nullptr;
    if (!message)
        return myError = TOVIKN_ERR_NO_MESSAGE;
    // The record owns the message now; the handle must not hand it out a second time.
    nng_aio_set_msg(aio, nullptr);
    myBody = message;
    return decodeHeader();
}

// Hands ownership to the handle. The record drops its pointer at once, because its destructor
// would otherwise free a message that NNG is using.
int32_t TOVIKN_MessageNNG::moveBodyToAio(nng_aio* aio)
{
    if (!myBody)
        return TOVIKN_ERR_NO_MESSAGE;
    nng_aio_set_msg(aio, myBody);
    myBody = nullptr;
    myCursor = 0;
    return 0;
}

// --- The HTTP form ------------------------------------------------------------------------------

namespace
{
/// An integer header read as a text stream reads an int: blanks, a sign and decimal digits,
/// clamped to the int32 range; 0 when the text starts with no number.
int32_t headerInteger(const char* text)
{
    int32_t value = 0;
    // value starts at 0 and stays so when the text holds no number; the type check in
    // fromHTTPRequest then refuses such a type.
    UTparseInteger(text, nullptr, &value, 10, 0);
    return value;
}

int32_t setIntegerHeader(nng_http_res* response, const char* name, int32_t value)
{
    // The longest int32, -2147483648, needs 11 characters and a terminator.
    char text[16];
    std::snprintf(text, sizeof(text), "%d", value);
    return nng_http_res_set_header(response, name, text);
}
} // namespace

// Leaves the record as decodeHeader would: the header in the fields and only the payload in the
// body, without magic. All four headers must be present; a null request counts as having none.
int32_t TOVIKN_MessageNNG::fromHTTPRequest(nng_http_req* request)
{
    freeBody();
    if (int32_t code = reset(nullptr))
        return myError = code;
    myError = 0;

    const char* type = request ? nng_http_req_get_header(request, "type") : nullptr;
    const char* reply = request ? nng_http_req_get_header(request, "reply") : nullptr;
    const char* replyId = request ? nng_http_req_get_header(request, "replyid") : nullptr;
    const char* clientId = request ? nng_http_req_get_header(request, "clientid") : nullptr;
    if (!type || !reply || !replyId || !clientId)
        return myError = TOVIKN_ERR_BAD_HTTP_HEADER;
    const int32_t typeValue = headerInteger(type);
    // The accepted values are 1 to 18. A text such as "abc" reads as 0 and is refused here, as is
    // "19".
    if (typeValue < TOVIKN_MSG_HEARTBEAT || typeValue > TOVIKN_MSG_KILL_REFUSED)
        return myError = TOVIKN_ERR_BAD_HTTP_HEADER;
    myType = typeValue;
    myReplyFlag = headerInteger(reply) != 0 ? 1 : 0;
    myReplyId = static_cast<uint32_t>(headerInteger(replyId));
    myClientName = UT_StringHolder(clientId);

    // The body becomes the payload as one string, written straight from NNG's buffer.
    void* data = nullptr;
    size_t size = 0;
    nng_http_req_get_data(request, &data, &size);
    // An empty request body gives an empty payload, not a string of length 0. A body "hi" becomes
    // 00 00 00 02 68 69.
    if (size == 0)
        return 0;
    if (uint64_t(size) > theMaxWireLength)
        return myError = TOVIKN_ERR_STRING_TOO_LONG;
    if (int32_t code = nng_msg_append_u32(myBody, static_cast<uint32_t>(size)))
        return myError = code;
    const int32_t code = nng_msg_append(myBody, data, size);
    if (code != 0)
        nng_msg_chop(myBody, 4);
    return myError = code;
}

// Expects a body in wire form, as encodeHeader builds it, and consumes its header. Headers set
// before a failure stay in the response.
int32_t TOVIKN_MessageNNG::toHTTPResponse(nng_http_res* response)
{
    if (int32_t code = decodeHeader())
        return code;
    if (int32_t code = setIntegerHeader(response, "type", myType))
        return code;
    if (int32_t code = nng_http_res_set_header(response, "reply", myReplyFlag ? "1" : "0"))
        return code;
    // Written as a signed number because headerInteger clamps to int32. The id 0xFFFFFFFF goes out
    // as "-1" and comes back unchanged, while "4294967295" would be read as 2147483647.
    if (int32_t code = setIntegerHeader(response, "replyid", static_cast<int32_t>(myReplyId)))
        return code;
    if (int32_t code = nng_http_res_set_header(response, "clientid", myClientName.c_str()))
        return code;

    // The body is the payload's first string, up to its first NUL byte.
    if (remaining() < 4)
        return 0;
    const char* chars = nullptr;
    uint32_t size = 0;
    if (int32_t code = peekString(chars, size))
        return code;
    myCursor += 4 + size_t(size);
    const size_t text = strnlen(chars, size);
    // NNG copies the text, so the response does not depend on this record's body staying alive.
    return text > 0 ? nng_http_res_copy_data(response, chars, text) : 0;
}

// --- Client side -------------------------------------------------------------------------------

int32_t TOVIKN_MessageNNG::openRequestSocket(TOVIKN_RequestSocket& request,
                                             const UT_StringHolder& address)
{
    if (int32_t code = request.open(address.c_str()))
        return myError = code;
    return 0;
}

int32_t TOVIKN_MessageNNG::setTimeouts(TOVIKN_RequestSocket& request, int32_t timeoutMs,
                                       bool receiveToo)
{
    // A negative timeout leaves the socket's own settings in place.
    if (timeoutMs < 0)
        return 0;
    int32_t code = request.setSendTimeout(timeoutMs);
    if (code != 0)
    {
        if (TOVIKN_logsErrors())
            TOVIKN_logError("Failed to set send timeout on socket!\n", code);
        return myError = code;
    }
    if (!receiveToo)
        return 0;
    code = request.setReceiveTimeout(timeoutMs);
    if (code != 0)
    {
        if (TOVIKN_logsErrors())
            TOVIKN_logError("Failed to set recv timeout on socket!\n", code);
        return myError = code;
    }
    return 0;
}

int32_t TOVIKN_MessageNNG::sendTo(const UT_StringHolder& address, int32_t timeoutMs)
{
    // Failures up to the send return with the body still in the record; from the send on the
    // record has none, whatever the result.
    if (!myBody)
        return TOVIKN_ERR_NO_MESSAGE;
    TOVIKN_RequestSocket request;
    if (int32_t code = openRequestSocket(request, address))
        return code;
    if (int32_t code = setTimeouts(request, timeoutMs, false))
        return code;
    // NNG owns the body after a successful send; after a failed one it is dropped. Closing the
    // connection before the transport has written the whole message would lose it: the send
    // waits for that.
    int32_t code = request.send(myBody);
    if (code != 0)
        nng_msg_free(myBody);
    else if (!request.waitUntilWritten(timeoutMs))
        code = NNG_ETIMEDOUT;
    myBody = nullptr;
    myCursor = 0;
    request.close();
    return myError = code;
}

int32_t TOVIKN_MessageNNG::requestFrom(const UT_StringHolder& address, int32_t timeoutMs)
{
    if (!myBody)
        return TOVIKN_ERR_NO_MESSAGE;
    TOVIKN_RequestSocket request;
    if (int32_t code = openRequestSocket(request, address))
        return code;
    if (int32_t code = setTimeouts(request, timeoutMs, true))
        return code;
    // A failed send leaves the body with the record.
    if (int32_t code = request.send(myBody))
        return myError = code;
    // The body now belongs to NNG. If the receive below fails, for instance by a timeout, the
    // record is left without a body and needs a reset before it can be filled again.
    myBody = nullptr;
    myCursor = 0;
    nng_msg* answer = nullptr;
    const int32_t code = request.receive(answer);
    request.close();
    if (code != 0)
        return myError = code;
    myBody = answer;
    return decodeHeader();
}

int32_t TOVIKN_MessageNNG::requestAsync(const UT_StringHolder& address, int32_t timeoutMs)
{
    // One request at a time: a finished one also counts until waitAsync or cancelAsync has freed
    // its handle.
    if (!myBody || myAsyncHandle || myPending.load() != 0)
        return TOVIKN_ERR_NO_MESSAGE;
    if (int32_t code = openRequestSocket(myAsyncRequest, address))
        return code;
    if (int32_t code = myAsyncRequest.send(myBody))
    {
        myAsyncRequest.close();
        return myError = code;
    }
    myBody = nullptr;
    myCursor = 0;
    // Set before the receive starts, because its callback may run at once on another thread. Set
    // afterwards, the flag could overwrite the callback's 0 and the answer would appear
    // outstanding for good.
    myPending.store(1);
    if (int32_t code = nng_aio_alloc(&myAsyncHandle, &TOVIKN_MessageNNG::onAsyncComplete, this))
    {
        myAsyncHandle = nullptr;
        myPending.store(0);
        myAsyncRequest.close();
        return myError = code;
    }
    // Limits the wait for the answer only; a negative value sets no limit on the handle.
    if (timeoutMs >= 0)
        nng_aio_set_timeout(myAsyncHandle, timeoutMs);
    nng_recv_aio(myAsyncRequest.socket(), myAsyncHandle);
    return 0;
}

void TOVIKN_MessageNNG::onAsyncComplete(void* record)
{
    // Only the atomic flag is touched here. The answer is left in the handle for waitAsync, so the
    // body and the fields are changed only by the thread that uses the record. NNG calls this for
    // failures and cancellations too, so a cleared flag does not mean success.
    static_cast<TOVIKN_MessageNNG*>(record)->takeAsyncPending();
}

int32_t TOVIKN_MessageNNG::takeAsyncPending()
{
    // The exchange lets exactly one caller see the 1. A caller that clears the flag early makes
    // isAsyncIdle true at once, and waitAsync then blocks until the receive has ended.
    return myPending.exchange(0);
}

bool TOVIKN_MessageNNG::isAsyncIdle() const
{
    return myPending.load() == 0;
}

void TOVIKN_MessageNNG::cancelAsync()
{
    if (!myAsyncHandle)
        return;
    nng_aio_cancel(myAsyncHandle);
    // Cancelling only requests the end; the callback still runs. Waiting for it ensures that the
    // handle is no longer in use when it is freed, together with an answer that arrived just
    // before.
    nng_aio_wait(myAsyncHandle);
    freeHandle(myAsyncHandle);
    myAsyncRequest.close();
    myPending.store(0);
}

int32_t TOVIKN_MessageNNG::waitAsync()
{
    if (!myAsyncHandle || myPending.load() != 0)
        return TOVIKN_ERR_NO_MESSAGE;
    // The flag is cleared from inside the callback, which may not have returned yet, so a cleared
    // flag alone is not enough to free the handle.
    nng_aio_wait(myAsyncHandle);
    int32_t code = nng_aio_result(myAsyncHandle);
    if (code == 0)
    {
        freeBody();
        nng_msg* answer = nng_aio_get_msg(myAsyncHandle);
        // The record takes the answer over, and freeHandle below frees any message it still finds
        // in the handle.
        nng_aio_set_msg(myAsyncHandle, nullptr);
        if (answer)
        {
            myBody = answer;
            code = decodeHeader();
        }
        else
            code = TOVIKN_ERR_NO_MESSAGE;
    }
    // Done after a failed receive as well, so each answer or error can be collected once and the
    // next requestAsync is accepted.
    freeHandle(myAsyncHandle);
    myAsyncRequest.close();
    return myError = code;
}

int32_t TOVIKN_MessageNNG::sendOn(nng_socket socket)
{
    if (!myBody)
        return TOVIKN_ERR_NO_MESSAGE;
    // Without flags this blocks until NNG accepts the message or gives up. NNG owns it only on
    // success; after a failure it stays in the record and can be sent again.
    if (int32_t code = nng_sendmsg(socket, myBody, 0))
        return myError = code;
    myBody = nullptr;
    myCursor = 0;
    return 0;
}

int32_t TOVIKN_MessageNNG::receiveFrom(nng_socket socket)
{
    // The previous body is gone even when the receive fails.
    freeBody();
    nng_msg* message = nullptr;
    if (int32_t code = nng_recvmsg(socket, &message, 0))
        return myError = code;
    myBody = message;
    return decodeHeader();
}

void TOVIKN_MessageNNG::releaseAsync()
{
    // Takes no answer: one that has arrived is freed with the handle, undecoded.
    freeHandle(myAsyncHandle);
    myAsyncRequest.close();
}

// --- Factories -------------------------------------------------------------------------------

TOVIKN_MessageNNG* TOVIKN_newMessage(int32_t type, uint8_t replyFlag, uint32_t replyId,
                                     const UT_StringHolder& name)
{
    // The result is ready for payload appends and belongs to the caller. The name is only in the
    // encoded body; the record's client-name field stays null.
    auto* message = new TOVIKN_MessageNNG;
    if (message->encodeHeader(type, replyFlag, replyId, name) != 0)
    {
        delete message;
        return nullptr;
    }
    return message;
}

TOVIKN_MessageNNG* TOVIKN_newEmptyMessage()
{
    return new TOVIKN_MessageNNG;
}

TOVIKN_MessageNNG* TOVIKN_newReplyMessage(const UT_StringHolder& name, uint32_t replyId,
                                          const UT_StringHolder& text)
{
    // The name "bob" and the text "ok" give 9 + 7 + 6 = 22 bytes: the fixed header, the name
    // string and the text string.
    TOVIKN_MessageNNG* message = TOVIKN_newMessage(TOVIKN_MSG_REPLY, 0, replyId, name);
    if (message && message->appendString(text) != 0)
    {
        delete message;
        return nullptr;
    }
    return message;
}

void TOVIKN_deleteMessage(TOVIKN_Message* message)
{
    // The virtual destructor makes this right for any record type; null does nothing.
    delete message;
}
