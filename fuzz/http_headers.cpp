// The HTTP form of messages: request headers and body into a record, an answer's bytes into
// response headers and body.
//
// Whatever the header texts and bytes hold, the conversion must fail with a code instead of
// crashing, read integers exactly as a text stream reads an int, store the body as one string,
// and put into the response only what an independent reading of the answer's bytes finds there.
#include <server/TOVIKN_MQLog.h>
#include <server/TOVIKN_MessageNNG.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace
{
void check(bool condition)
{
    if (!condition)
        std::abort();
}

/// How a text stream reads an int: the reference the header conversion must agree with.
int32_t streamInteger(const std::string& text)
{
    std::istringstream in(text);
    int value = 0;
    in >> value;
    return value;
}

/// The input cut at each 0x1F byte: the fields of one request or answer.
std::vector<std::string> fieldsOf(const uint8_t* data, size_t size)
{
    std::vector<std::string> fields(1);
    for (size_t i = 0; i < size; ++i)
    {
        if (data[i] == 0x1F && fields.size() < 5)
            fields.emplace_back();
        else
            fields.back().push_back(static_cast<char>(data[i]));
    }
    return fields;
}

/// The first byte says which of the four headers the request carries; the fields that follow
/// are their texts and the body.
void convertRequest(const uint8_t* data, size_t size)
{
    if (size == 0)
        return;
    const unsigned present = data[0];
    std::vector<std::string> fields = fieldsOf(data + 1, size - 1);
    fields.resize(5);
    static const char* const theNames[] = {"type", "reply", "replyid", "clientid"};

    nng_http_req* request = nullptr;
    check(nng_http_req_alloc(&request, nullptr) == 0);
    std::optional<std::string> values[4];
    for (int i = 0; i < 4; ++i)
    {
        if (!(present & (1u << i)))
            continue;
        // Header texts end at a NUL byte.
        values[i] = std::string(fields[i].c_str());
        check(nng_http_req_set_header(request, theNames[i], values[i]->c_str()) == 0);
    }
    const std::string& body = fields[4];
    if (!body.empty())
        check(nng_http_req_copy_data(request, body.data(), body.size()) == 0);

    TOVIKN_MessageNNG record;
    const int32_t code = record.fromHTTPRequest(request);
    check(code == record.error());
    const bool complete = values[0] && values[1] && values[2] && values[3];
    const int32_t type = values[0] ? streamInteger(*values[0]) : 0;
    if (!complete || type < 1 || type > 18)
    {
        check(code == TOVIKN_ERR_BAD_HTTP_HEADER);
        nng_http_req_free(request);
        return;
    }
    check(code == 0);
    check(record.type() == type);
    check(record.replyFlag() == (streamInteger(*values[1]) != 0 ? 1 : 0));
    check(record.replyId() == static_cast<uint32_t>(streamInteger(*values[2])));
    check(std::string(record.clientName().c_str(), size_t(record.clientName().length())) ==
          *values[3]);
    check(record.readPos() == 0);
    if (body.empty())
        check(record.length() == 0);
    else
    {
        const uint32_t n = static_cast<uint32_t>(body.size());
        const uint8_t prefix[4] = {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
        check(record.length() == 4 + body.size());
        check(std::memcmp(record.bodyData(), prefix, 4) == 0);
        check(std::memcmp(record.bodyData() + 4, body.data(), body.size()) == 0);
    }
    nng_http_req_free(request);
}

uint32_t loadU32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

/// What the response must hold, read straight from the answer's bytes.
struct Expected
{
    bool decodes = false;
    bool converts = false;
    int32_t type = 0;
    uint8_t flag = 0;
    uint32_t replyId = 0;
    std::string name;
    std::string body;
};

Expected expectedFor(const uint8_t* data, size_t size)
{
    Expected e;
    if (size < 13 || data[0] != 0xA2 || data[1] != 0xB4)
        return e;
    const uint32_t nameLength = loadU32(data + 9);
    if (size - 13 < nameLength)
        return e;
    e.decodes = true;
    e.type = (data[2] << 8) | data[3];
    e.flag = data[4];
    e.replyId = loadU32(data + 5);
    e.name = std::string(reinterpret_cast<const char*>(data + 13), nameLength).c_str();
    const uint8_t* payload = data + 13 + nameLength;
    const size_t payloadSize = size - 13 - nameLength;
    if (payloadSize < 4)
    {
        e.converts = true;
        return e;
    }
    const uint32_t length = loadU32(payload);
    if (payloadSize - 4 < length)
        return e;
    e.converts = true;
    e.body = std::string(reinterpret_cast<const char*>(payload + 4), length).c_str();
    return e;
}

/// The input as an answer's whole body (header and payload).
void convertAnswer(const uint8_t* data, size_t size)
{
    TOVIKN_MessageNNG answer;
    check(answer.appendBytes(data, size) == 0);
    nng_http_res* response = nullptr;
    check(nng_http_res_alloc(&response) == 0);
    const int32_t code = answer.toHTTPResponse(response);
    const Expected e = expectedFor(data, size);
    check((code == 0) == (e.decodes && e.converts));
    if (code != 0)
    {
        nng_http_res_free(response);
        return;
    }
    check(std::string(nng_http_res_get_header(response, "type")) == std::to_string(e.type));
    check(std::string(nng_http_res_get_header(response, "reply")) == (e.flag ? "1" : "0"));
    check(std::string(nng_http_res_get_header(response, "replyid")) ==
          std::to_string(static_cast<int32_t>(e.replyId)));
    check(std::string(nng_http_res_get_header(response, "clientid")) == e.name);
    void* body = nullptr;
    size_t bodySize = 0;
    nng_http_res_get_data(response, &body, &bodySize);
    check(std::string(static_cast<const char*>(body), bodySize) == e.body);
    nng_http_res_free(response);

    // Headers written from an answer read back as the same fields, when the type is a request.
    if (e.type < 1 || e.type > 18)
        return;
    nng_http_req* request = nullptr;
    check(nng_http_req_alloc(&request, nullptr) == 0);
    check(nng_http_req_set_header(request, "type", std::to_string(e.type).c_str()) == 0);
    check(nng_http_req_set_header(request, "reply", e.flag ? "1" : "0") == 0);
    check(nng_http_req_set_header(request, "replyid",
                                  std::to_string(static_cast<int32_t>(e.replyId)).c_str()) == 0);
    check(nng_http_req_set_header(request, "clientid", e.name.c_str()) == 0);
    TOVIKN_MessageNNG back;
    check(back.fromHTTPRequest(request) == 0);
    check(back.type() == e.type && back.replyFlag() == (e.flag ? 1 : 0) &&
          back.replyId() == e.replyId && back.clientName() == answer.clientName());
    nng_http_req_free(request);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TOVIKN_setLogLevel(0);
    convertRequest(data, size);
    convertAnswer(data, size);
    return 0;
}
