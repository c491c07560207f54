/// The message record: what the server receives, queues, forwards and answers.
///
/// A record is a few decoded header fields (type, reply flag, reply id, client name) plus a body
/// of bytes. TOVIKN_Message is the interface; TOVIKN_MessageNNG (TOVIKN_MessageNNG.h) keeps the
/// body in an NNG message and implements the wire format:
///
///     message   A2 B4 | type u16 | reply flag u8 | reply id u32 | name string | payload...
///     string    length u32 | bytes
///     embedded  type u16 | reply flag u8 | reply id u32 | name string | body length u32 | body
///
/// All numbers are big-endian. Every operation reports by a result code (TOVIKN_MQLog.h): 0 for
/// success, the server's own codes 101 to 107, or one of NNG's error numbers. A record is used
/// by one thread at a time.
#pragma once

#include <UT/UT_StringHolder.h>

#include <cstddef>
#include <cstdint>

class UT_TextBuffer;

/// The message types of the protocol (the 16-bit wire value). A request is answered by the
/// type noted beside it; every type the server does not take as a request is answered with
/// UNSUPPORTED.
enum TOVIKN_MessageType : int32_t
{
    TOVIKN_MSG_HEARTBEAT = 1,       ///< client: answered by HEARTBEAT_ACK
    TOVIKN_MSG_HEARTBEAT_ACK = 2,   ///< server
    TOVIKN_MSG_POST = 3,            ///< client, name = the addressee: queued for it
    TOVIKN_MSG_UNUSED_4 = 4,        ///< not used
    TOVIKN_MSG_PULL = 5,            ///< client, name = its own: answered by PULL_RESULT
    TOVIKN_MSG_PULL_RESULT = 6,     ///< server, payload = embedded messages
    TOVIKN_MSG_REGISTER = 7,        ///< client: answered by REGISTER_ACK
    TOVIKN_MSG_REGISTER_ACK = 8,    ///< server
    TOVIKN_MSG_UNREGISTER = 9,      ///< client: no answer
    TOVIKN_MSG_UNKNOWN_CLIENT = 10, ///< server: the name is not registered
    TOVIKN_MSG_CLIENT_GONE = 11,    ///< server, to a parked sender whose addressee left
    TOVIKN_MSG_REPLY = 12,          ///< client answering a post; name = its own
    TOVIKN_MSG_REPLY_DELIVERED = 13,///< server
    TOVIKN_MSG_REPLY_FAILED = 14,   ///< server
    TOVIKN_MSG_UNSUPPORTED = 15,    ///< server, for any type that is not a request
    TOVIKN_MSG_KILL = 16,           ///< client: answered by KILL_ACCEPTED or KILL_REFUSED
    TOVIKN_MSG_KILL_ACCEPTED = 17,  ///< server
    TOVIKN_MSG_KILL_REFUSED = 18    ///< server
};

/// The magic that opens every message.
inline constexpr uint16_t theTOVIKNMessageMagic = 0xA2B4;

/// The interface of a message record: the decoded header fields, and the operations on its
/// body that the server and its clients use. The operations are listed in the order of the
/// record's table of operations.
class TOVIKN_Message
{
public:
    TOVIKN_Message() = default;
    TOVIKN_Message(const TOVIKN_Message&) = delete;
    TOVIKN_Message& operator=(const TOVIKN_Message&) = delete;
    virtual ~TOVIKN_Message() = default;

    // --- Header fields -----------------------------------------------------------------------

    int32_t type() const { return myType; }
    void setType(int32_t type) { myType = type; }
    uint8_t replyFlag() const { return myReplyFlag; }
    void setReplyFlag(uint8_t flag) { myReplyFlag = flag; }
    uint32_t replyId() const { return myReplyId; }
    void setReplyId(uint32_t id) { myReplyId = id; }
    /// The code of the last failed decode or transfer; 0 when none.
    int32_t error() const { return myError; }
    void setError(int32_t code) { myError = code; }
    /// The client the message is addressed to or sent by; null when none.
    const UT_StringHolder& clientName() const { return myClientName; }
    void setClientName(const UT_StringHolder& name) { myClientName = name; }

    // --- Operations ----------------------------------------------------------------------------

    /// The text of a result code (TOVIKN_errorString).
    virtual const char* errorString(int32_t code) const = 0;
    /// Cursor 0; adopts the given NNG message as the body, or allocates a new empty one.
    virtual int32_t reset(struct nng_msg* body) = 0;
    /// Frees the body; afterwards the record has none and the cursor is 0.
    virtual void freeBody() = 0;
    /// Empties the body; error, cursor and reply id become 0. Returns 0.
    virtual int32_t clear() = 0;
    /// The body length, 0 without a body.
    virtual size_t length() const = 0;
    /// The bytes after the cursor, 0 without a body or with the cursor at or past the end.
    virtual size_t remaining() const = 0;
    /// Sets the cursor (no bounds check: reads beyond the end fail). Returns 0.
    virtual int32_t setReadPos(size_t position) = 0;
    /// The cursor; 101 without a body.
    virtual size_t readPos() const = 0;

    /// Replaces the body by a header: magic, type, reply flag, reply id, name. The type, reply
    /// flag and reply id are stored in the record's fields; the client-name field is not changed.
    virtual int32_t encodeHeader(int32_t type, uint8_t replyFlag, uint32_t replyId,
                                 const UT_StringHolder& name) = 0;
    /// Checks the magic and takes the header off the front of the body into the fields, so that
    /// the body is the payload and the cursor 0. A failure is also left in the error field: a body
    /// under 2 bytes gives NNG's invalid-argument error, a wrong magic 101.
    virtual int32_t decodeHeader() = 0;

    /// Removes n bytes from the front; the cursor becomes 0. error := the result.
    virtual int32_t trimFront(size_t n) = 0;
    virtual int32_t appendBytes(const void* data, size_t n) = 0;
    /// Copies n bytes at the cursor and advances; 102 when fewer follow.
    virtual int32_t readBytes(void* destination, size_t n) = 0;
    /// Inserts n bytes at the front; the cursor becomes 0.
    virtual int32_t prependBytes(const void* data, size_t n) = 0;
    virtual int32_t appendU8(uint8_t value) = 0;
    virtual int32_t readU8(uint8_t& value) = 0;
    virtual int32_t appendU16(uint16_t value) = 0;
    virtual int32_t readU16(uint16_t& value) = 0;
    virtual int32_t appendU32(uint32_t value) = 0;
    virtual int32_t readU32(uint32_t& value) = 0;
    virtual int32_t appendNetU16(uint16_t value) = 0;
    virtual int32_t readNetU16(uint16_t& value) = 0;
    virtual int32_t appendNetU32(uint32_t value) = 0;
    virtual int32_t readNetU32(uint32_t& value) = 0;
    virtual int32_t prependU16(uint16_t value) = 0;
    virtual int32_t prependU32(uint32_t value) = 0;
    /// The take operations remove their value from the front; the cursor becomes 0 and
    /// error := the result (NNG's invalid-argument error when the body is too short).
    virtual int32_t takeU8(uint8_t& value) = 0;
    virtual int32_t takeU16(uint16_t& value) = 0;
    virtual int32_t takeU32(uint32_t& value) = 0;

    /// Appends the length (u32) and the bytes; 103 for a text longer than 0xFFFFFFFF bytes.
    virtual int32_t appendString(const UT_StringHolder& text) = 0;
    /// Reads a string at the cursor into the buffer (unless it is locked). The text ends at its
    /// first NUL byte, the cursor advances past the whole field. 102 when the field is cut off.
    virtual int32_t readString(UT_TextBuffer& text) = 0;
    /// Inserts a string at the front; the cursor becomes 0.
    virtual int32_t prependString(const UT_StringHolder& text) = 0;
    /// Appends the other record as an embedded message. A record with an empty body appends
    /// nothing (an embedded body cannot be empty) and gives 0. The other's cursor becomes 0.
    virtual int32_t appendMessage(TOVIKN_Message* other) = 0;
    /// Reads an embedded message at the cursor into the target, creating the record when the
    /// target is null. 107 for a body length of 0, 102 when the message is cut off.
    virtual int32_t readMessage(TOVIKN_Message*& target) = 0;
    /// Appends n bytes of the other's body from the offset (nothing when it has no body);
    /// 102 when the range passes the end of the other's body.
    virtual int32_t appendFrom(const TOVIKN_Message* other, size_t offset, size_t n) = 0;
    /// A new record holding this one's header and whole body, or null (also without a body).
    virtual TOVIKN_Message* clone() const = 0;
    /// The body bytes, or null without a body.
    virtual const uint8_t* bodyData() const = 0;

    // --- Client side -------------------------------------------------------------------------

    /// Sends the body to a server over a new REQ socket and closes it. The record keeps the body
    /// only when the send was not attempted (the dial failed).
    virtual int32_t sendTo(const UT_StringHolder& address, int32_t timeoutMs) = 0;
    /// Sends the body and waits for the answer, which becomes the record's decoded content.
    virtual int32_t requestFrom(const UT_StringHolder& address, int32_t timeoutMs) = 0;
    /// Sends the body and collects the answer in the background; see waitAsync.
    virtual int32_t requestAsync(const UT_StringHolder& address, int32_t timeoutMs) = 0;
    /// Clears the pending flag and returns its previous value.
    virtual int32_t takeAsyncPending() = 0;
    /// True when no asynchronous answer is outstanding.
    virtual bool isAsyncIdle() const = 0;
    /// Abandons an asynchronous request and releases its socket.
    virtual void cancelAsync() = 0;
    /// Takes the asynchronous answer once it has arrived; 101 while it is outstanding.
    virtual int32_t waitAsync() = 0;

protected:
    int32_t myType = 0;
    uint8_t myReplyFlag = 0;
    uint32_t myReplyId = 0;
    int32_t myError = 0;
    UT_StringHolder myClientName;
};
