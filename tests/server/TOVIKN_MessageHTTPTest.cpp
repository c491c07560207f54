// The HTTP form of the message record: request headers and body in, answer fields and first
// string out.
#include <server/TOVIKN_MQLog.h>
#include <server/TOVIKN_MessageNNG.h>

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

// A freed body and an empty one both come back as an empty vector, so a test that must tell them
// apart has to look at `bodyData()` itself.
Bytes bodyOf(const TOVIKN_Message& message)
{
    const uint8_t* data = message.bodyData();
    return data ? Bytes(data, data + message.length()) : Bytes();
}

/// A request as NNG's HTTP server hands it over: the headers that are given (a missing
/// optional is a header that is not there) and the body.
class Request
{
public:
    // An absent optional leaves its header out, while an empty string sends the header with an
    // empty value; the tests need both. The body is passed with its size, so NUL bytes inside it
    // survive, and NNG copies it, so the string may go away.
    Request(std::optional<std::string> type, std::optional<std::string> reply,
            std::optional<std::string> replyId, std::optional<std::string> clientId,
            const std::string& body = "")
    {
        EXPECT_EQ(nng_http_req_alloc(&myRequest, nullptr), 0);
        set("type", type);
        set("reply", reply);
        set("replyid", replyId);
        set("clientid", clientId);
        if (!body.empty())
        {
            EXPECT_EQ(nng_http_req_copy_data(myRequest, body.data(), body.size()), 0);
        }
    }
    ~Request() { nng_http_req_free(myRequest); }
    // The destructor frees the NNG request, so a copied object would free it a second time.
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;

    nng_http_req* get() const { return myRequest; }

private:
    // Each header that is set must be accepted by NNG; otherwise a case would fail later for a
    // reason that has nothing to do with the record.
    void set(const char* name, const std::optional<std::string>& value)
    {
        if (value)
        {
            EXPECT_EQ(nng_http_req_set_header(myRequest, name, value->c_str()), 0);
        }
    }

    nng_http_req* myRequest = nullptr;
};

class Response
{
public:
    Response() { EXPECT_EQ(nng_http_res_alloc(&myResponse), 0); }
    ~Response() { nng_http_res_free(myResponse); }
    Response(const Response&) = delete;
    Response& operator=(const Response&) = delete;

    nng_http_res* get() const { return myResponse; }
    // The marker keeps a missing header apart from one with an empty value, which the answer
    // without a client name relies on.
    std::string header(const char* name) const
    {
        const char* value = nng_http_res_get_header(myResponse, name);
        return value ? value : "<none>";
    }
    // The string is built from NNG's size and not up to a NUL, so stray bytes behind the expected
    // text would show in the comparison.
    std::string body() const
    {
        void* data = nullptr;
        size_t size = 0;
        nng_http_res_get_data(myResponse, &data, &size);
        return std::string(static_cast<const char*>(data), size);
    }

private:
    nng_http_res* myResponse = nullptr;
};
} // namespace

// Leading white space is skipped and reading stops at the first character that is no decimal
// digit: "3xyz" gives 3, "0x10" gives 0, and "abc" or an empty value gives 0. Values out of range
// stick at the limits of an int. A reply id of -1 is stored as 0xFFFFFFFF, and a non-zero reply
// value, such as 2 or -1, becomes flag 1.
TEST(TOVIKN_MessageHTTP, RequestHeadersBecomeTheFields)
{
    struct Case
    {
        const char* type;
        const char* reply;
        const char* replyId;
        int32_t wantType;
        uint8_t wantFlag;
        uint32_t wantId;
    };
    // Integers read as a text stream reads an int.
    const Case cases[] = {
        {"1", "0", "5", 1, 0, 5},
        {"18", "1", "0", 18, 1, 0},
        {" 3", "abc", "+7", 3, 0, 7},
        {"3xyz", "-1", "-1", 3, 1, 0xFFFFFFFFu},
        {"\t12", "2", "99999999999", 12, 1, uint32_t(INT_MAX)},
        {"16", " 0", "-99999999999", 16, 0, uint32_t(INT_MIN)},
        {"5", "", "0x10", 5, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string("type '") + c.type + "' reply '" + c.reply + "' replyid '" +
                     c.replyId + "'");
        Request request(c.type, c.reply, c.replyId, "worker-3");
        TOVIKN_MessageNNG record;
        ASSERT_EQ(record.fromHTTPRequest(request.get()), 0);
        EXPECT_EQ(record.error(), 0);
        EXPECT_EQ(record.type(), c.wantType);
        EXPECT_EQ(record.replyFlag(), c.wantFlag);
        EXPECT_EQ(record.replyId(), c.wantId);
        EXPECT_EQ(record.clientName(), "worker-3");
        EXPECT_EQ(record.length(), 0u);
    }
}

// The cases leave out each of the four headers in turn, then try types outside 1 to 18. "abc" is
// refused because it reads as 0. 65537 would become 1 if it were cut to 16 bits, so the range has
// to be checked on the full number.
TEST(TOVIKN_MessageHTTP, MissingHeaderOrTypeOutOfRangeIsBadHeader)
{
    const std::optional<std::string> none;
    struct Case
    {
        std::optional<std::string> type, reply, replyId, clientId;
    };
    const Case cases[] = {
        {none, "0", "0", "a"}, {"1", none, "0", "a"}, {"1", "0", none, "a"},
        {"1", "0", "0", none}, {"0", "0", "0", "a"},  {"19", "0", "0", "a"},
        {"-3", "0", "0", "a"}, {"abc", "0", "0", "a"}, {"65537", "0", "0", "a"},
    };
    for (const Case& c : cases)
    {
        Request request(c.type, c.reply, c.replyId, c.clientId, "body");
        TOVIKN_MessageNNG record;
        // The record starts with a body so that the test can see a failed conversion drop it; the
        // length of 0 afterwards also shows that the request's "body" was not taken.
        record.appendBytes("old", 3);
        EXPECT_EQ(record.fromHTTPRequest(request.get()), TOVIKN_ERR_BAD_HTTP_HEADER);
        EXPECT_EQ(record.error(), TOVIKN_ERR_BAD_HTTP_HEADER);
        // The old body is gone, and nothing of the request was stored.
        EXPECT_EQ(record.length(), 0u);
    }
    // A null request gives the same code as a missing header and is not dereferenced.
    TOVIKN_MessageNNG record;
    EXPECT_EQ(record.fromHTTPRequest(nullptr), TOVIKN_ERR_BAD_HTTP_HEADER);
}

TEST(TOVIKN_MessageHTTP, BodyBecomesOneStringAndEmptyClientIdIsNull)
{
    // The explicit length 5 keeps the NUL and the "ng" behind it; from the bare literal the string
    // would end after "pi".
    Request request("3", "1", "0", "", std::string("pi\0ng", 5));
    TOVIKN_MessageNNG record;
    record.appendBytes("old", 3);
    record.setReadPos(2);
    ASSERT_EQ(record.fromHTTPRequest(request.get()), 0);
    EXPECT_EQ(record.clientName().length(), 0);
    EXPECT_EQ(record.readPos(), 0u);
    // The HTTP body is stored as a string field: a four-byte big-endian length, here 5, and then
    // all the bytes, the NUL included.
    EXPECT_EQ(bodyOf(record), (Bytes{0, 0, 0, 5, 'p', 'i', 0, 'n', 'g'}));

    // Queued and pulled, the post carries that string as its body.
    TOVIKN_MessageNNG pulled;
    ASSERT_EQ(pulled.appendMessage(&record), 0);
    // The fixed part of an embedded message takes 2 (type) + 1 (flag) + 4 (reply id) + 4 (name
    // length) + 4 (body length) = 15 bytes. The name adds 0 and the string field 4 + 5 = 9.
    EXPECT_EQ(pulled.length(), 15u + 0u + 9u);
}

// A non-zero flag is sent as "1", so 7 and 1 look the same to the client. The reply id is written
// as a signed number: 0xFFFFFFFF goes out as "-1", which the request side reads back to the same
// value.
TEST(TOVIKN_MessageHTTP, AnswerBecomesResponseHeadersAndFirstString)
{
    struct Case
    {
        int32_t type;
        uint8_t flag;
        uint32_t replyId;
        const char* name;
        Bytes payload;
        const char* wantReply;
        const char* wantReplyId;
        const char* wantClientId;
        std::string wantBody;
    };
    const Case cases[] = {
        {2, 0, 5, "a", {}, "0", "5", "a", ""},
        {12, 7, 0xFFFFFFFFu, "b", {0, 0, 0, 4, 'p', 'o', 'n', 'g'}, "1", "-1", "b", "pong"},
        // The first string only, cut at its first NUL; what follows it is not sent.
        {12, 1, 1, "b", {0, 0, 0, 3, 'p', 0, 'g', 0, 0, 0, 1, 'x'}, "1", "1", "b", "p"},
        // An empty string, or a payload shorter than a length field, gives no body.
        {12, 0, 2, "b", {0, 0, 0, 0}, "0", "2", "b", ""},
        {6, 0, 0, "c", {0, 3, 0}, "0", "0", "c", ""},
        {15, 0, 3, nullptr, {}, "0", "3", "", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        // The new record's body already holds the encoded header, so the payload appended next
        // follows it as on the wire. The header bytes must not show up in the response body.
        TOVIKN_MessageNNG* answer = TOVIKN_newMessage(c.type, c.flag, c.replyId, c.name);
        ASSERT_NE(answer, nullptr);
        answer->appendBytes(c.payload.data(), c.payload.size());
        Response response;
        ASSERT_EQ(answer->toHTTPResponse(response.get()), 0);
        EXPECT_EQ(response.header("type"), std::to_string(c.type));
        EXPECT_EQ(response.header("reply"), c.wantReply);
        EXPECT_EQ(response.header("replyid"), c.wantReplyId);
        EXPECT_EQ(response.header("clientid"), c.wantClientId);
        EXPECT_EQ(response.body(), c.wantBody);
        EXPECT_EQ(nng_http_res_get_status(response.get()), 200);
        delete answer;
    }
}

TEST(TOVIKN_MessageHTTP, AnswerThatCannotBeConvertedFails)
{
    // A string whose length passes the payload's end.
    TOVIKN_MessageNNG* cut = TOVIKN_newMessage(12, 0, 1, "b");
    const Bytes payload = {0, 0, 3, 0xE8, 'x', 'y'};
    cut->appendBytes(payload.data(), payload.size());
    Response response;
    EXPECT_EQ(cut->toHTTPResponse(response.get()), TOVIKN_ERR_READ_PAST_END);
    delete cut;

    // A body that is no message.
    TOVIKN_MessageNNG bad;
    // The second byte is 0xB5 where the magic number has 0xB4, so decoding stops at the first
    // field.
    bad.appendBytes("\xA2\xB5\x00\x01", 4);
    EXPECT_EQ(bad.toHTTPResponse(response.get()), TOVIKN_ERR_NO_MESSAGE);
    TOVIKN_MessageNNG none;
    none.freeBody();
    EXPECT_EQ(none.toHTTPResponse(response.get()), TOVIKN_ERR_NO_MESSAGE);
}
