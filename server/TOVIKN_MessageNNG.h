/// The message record with its body in an NNG message: the wire codec of the protocol and the
/// client side of the transport.
///
/// Reads start at the cursor and advance it; they never move it when they fail. The take
/// operations remove bytes from the front and the prepend operations insert there; both leave
/// the cursor at 0. Without a body (after it was handed on) the operations return 101.
///
///     TOVIKN_MessageNNG *request = TOVIKN_newMessage(TOVIKN_MSG_POST, 1, 0, "worker-3");
///     request->appendString("job 17 done");
///     if (request->requestFrom("tcp://127.0.0.1:5000", 2000) == 0)
///         ... request->type() is the answer's type, its payload is the body
///     TOVIKN_deleteMessage(request);
#pragma once

#include "TOVIKN_Message.h"
#include "TOVIKN_RequestSocket.h"

#include <nng/nng.h>
#include <nng/supplemental/http/http.h>

#include <atomic>

class TOVIKN_MessageNNG : public TOVIKN_Message
{
public:
    /// Type 0, no flags, no name, cursor 0 and an empty body.
    TOVIKN_MessageNNG();
    /// Frees the body, stops and frees an asynchronous request and closes its socket.
    ~TOVIKN_MessageNNG() override;

    const char* errorString(int32_t code) const override;
    /// Frees the old body unless it is the one given.
    int32_t reset(nng_msg* body) override;
    void freeBody() override;
    int32_t clear() override;
    size_t length() const override;
    size_t remaining() const override;
    int32_t setReadPos(size_t position) override;
    size_t readPos() const override;
    int32_t encodeHeader(int32_t type, uint8_t replyFlag, uint32_t replyId,
                         const UT_StringHolder& name) override;
    int32_t decodeHeader() override;
    int32_t trimFront(size_t n) override;
    int32_t appendBytes(const void* data, size_t n) override;
    int32_t readBytes(void* destination, size_t n) override;
    int32_t prependBytes(const void* data, size_t n) override;
    int32_t appendU8(uint8_t value) override;
    int32_t readU8(uint8_t& value) override;
    int32_t appendU16(uint16_t value) override;
    int32_t readU16(uint16_t& value) override;
    int32_t appendU32(uint32_t value) override;
    int32_t readU32(uint32_t& value) override;
    int32_t appendNetU16(uint16_t value) override;
    int32_t readNetU16(uint16_t& value) override;
    int32_t appendNetU32(uint32_t value) override;
    int32_t readNetU32(uint32_t& value) override;
    int32_t prependU16(uint16_t value) override;
    int32_t prependU32(uint32_t value) override;
    int32_t takeU8(uint8_t& value) override;
    int32_t takeU16(uint16_t& value) override;
    int32_t takeU32(uint32_t& value) override;
    int32_t appendString(const UT_StringHolder& text) override;
    int32_t readString(UT_TextBuffer& text) override;
    int32_t prependString(const UT_StringHolder& text) override;
    int32_t appendMessage(TOVIKN_Message* other) override;
    int32_t readMessage(TOVIKN_Message*& target) override;
    int32_t appendFrom(const TOVIKN_Message* other, size_t offset, size_t n) override;
    TOVIKN_Message* clone() const override;
    const uint8_t* bodyData() const override;

    int32_t sendTo(const UT_StringHolder& address, int32_t timeoutMs) override;
    int32_t requestFrom(const UT_StringHolder& address, int32_t timeoutMs) override;
    int32_t requestAsync(const UT_StringHolder& address, int32_t timeoutMs) override;
    int32_t takeAsyncPending() override;
    bool isAsyncIdle() const override;
    void cancelAsync() override;
    int32_t waitAsync() override;

    /// Takes the message of a completed receive as the body (the old body is freed) and decodes
    /// its header; 101 when the handle holds no message. The result is also the error field.
    int32_t fromAio(nng_aio* aio);
    /// Hands the body to the handle for sending; the record has no body afterwards. 101 without
    /// a body.
    int32_t moveBodyToAio(nng_aio* aio);

    /// The HTTP form of a request: the headers "type" (1 to 18), "reply", "replyid" and
    /// "clientid" become the fields, integers read as a text stream reads an int (leading
    /// blanks, a sign, digits, clamped; 0 when the text starts with no number), and a non-empty
    /// body becomes the payload as one string. A new empty body replaces the old one first. 701
    /// for a missing header or a type outside 1..18; the result is also the error field.
    int32_t fromHTTPRequest(nng_http_req* request);
    /// The HTTP form of an answer: decodes the header and writes the fields as the response
    /// headers "type", "reply" (1 or 0), "replyid" (signed) and "clientid", and the payload's
    /// first string, when it is not empty, as the body. A payload shorter than a length field
    /// gives no body; a string cut off gives 102. The status is left as it is.
    int32_t toHTTPResponse(nng_http_res* response);

    /// Sends the body on an open socket; on success the record has no body.
    int32_t sendOn(nng_socket socket);
    /// Receives a message on an open socket as the body and decodes its header.
    int32_t receiveFrom(nng_socket socket);
    /// Frees the asynchronous handle (stopping a request in flight) and closes its socket.
    void releaseAsync();
    /// The socket of the asynchronous request in flight; not open when there is none.
    nng_socket asyncSocket() const { return myAsyncRequest.socket(); }

private:
    /// The n bytes at the cursor, or null when fewer follow it (or there is no body).
    const uint8_t* bytesAtCursor(size_t n) const;
    /// The string field at the cursor: its characters and length, without moving the cursor.
    int32_t peekString(const char*& chars, uint32_t& length) const;
    /// Opens a REQ connection that never resends to the address; error := a failure.
    int32_t openRequestSocket(TOVIKN_RequestSocket& request, const UT_StringHolder& address);
    /// Sets the connection's "send-timeout" and, for a request, "recv-timeout"; a negative
    /// timeout keeps NNG's default. A failure is logged and left in the error field.
    int32_t setTimeouts(TOVIKN_RequestSocket& request, int32_t timeoutMs, bool receiveToo);
    /// The completion of an asynchronous request: clears the pending flag.
    static void onAsyncComplete(void* record);

    /// The bytes; null after the body was handed on.
    nng_msg* myBody = nullptr;
    /// Read position in the body.
    size_t myCursor = 0;
    /// Client side: the connection and handle of an asynchronous request.
    TOVIKN_RequestSocket myAsyncRequest;
    nng_aio* myAsyncHandle = nullptr;
    /// 1 from a successful asynchronous send until the answer's completion has run.
    std::atomic<int32_t> myPending{0};
};

/// A new record whose body holds the encoded header; null when encoding fails.
TOVIKN_MessageNNG* TOVIKN_newMessage(int32_t type, uint8_t replyFlag, uint32_t replyId,
                                     const UT_StringHolder& name);
/// A new record with an empty body.
TOVIKN_MessageNNG* TOVIKN_newEmptyMessage();
/// A new REPLY (12, flag 0, the reply id, the name) carrying the text as a string; null when
/// a step fails.
TOVIKN_MessageNNG* TOVIKN_newReplyMessage(const UT_StringHolder& name, uint32_t replyId,
                                          const UT_StringHolder& text);
/// Deletes a record; null is ignored.
void TOVIKN_deleteMessage(TOVIKN_Message* message);
