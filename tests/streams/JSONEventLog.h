// A JSON handle for tests that writes every event it is given into one line of text, so that
// a whole parse can be compared with an expected sequence:
//
//     [ i1 r2.5 s"a\x0a" { k"key" null true } ]
//
// Strings and keys are quoted with '"', '\' and bytes outside printable ASCII as \xHH. Reals
// are the shortest text that reads back to the same double, or with exactBits their 64-bit
// pattern in hex (r0x3ff0000000000000), for comparisons that must not depend on printing.
// Uniform arrays come through the base class, element by element, unless keepUniform is set:
// then they log as u<type>:<count> and their elements stay unread.
#pragma once

#include <UT/UT_IStream.h>
#include <UT/UT_JSONHandle.h>
#include <UT/UT_JSONParser.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

class JSONEventLog : public UT_JSONHandle
{
public:
    std::string log;
    bool exactBits = false;
    /// After this many events every further event answers false (-1: never).
    int64_t stopAfter = -1;

    bool onNull(UT_JSONParser&) override { return add("null"); }
    bool onBool(UT_JSONParser&, bool v) override { return add(v ? "true" : "false"); }
    bool onInt(UT_JSONParser&, int64_t v) override { return add("i" + std::to_string(v)); }
    bool onReal(UT_JSONParser&, double v) override
    {
        char text[64];
        if (exactBits)
        {
            uint64_t bits;
            std::memcpy(&bits, &v, sizeof bits);
            std::snprintf(text, sizeof text, "r0x%016llx", static_cast<unsigned long long>(bits));
            return add(text);
        }
        text[0] = 'r';
        *std::to_chars(text + 1, text + sizeof text - 1, v).ptr = '\0';
        return add(text);
    }
    bool onString(UT_JSONParser&, const char* s, int64_t n) override { return add("s" + quote(s, n)); }
    bool onKey(UT_JSONParser&, const char* s, int64_t n) override { return add("k" + quote(s, n)); }
    bool onMapBegin(UT_JSONParser&) override { return add("{"); }
    bool onMapEnd(UT_JSONParser&) override { return add("}"); }
    bool onArrayBegin(UT_JSONParser&) override { return add("["); }
    bool onArrayEnd(UT_JSONParser&) override { return add("]"); }

    static std::string quote(const char* s, int64_t n)
    {
        std::string out = "\"";
        for (int64_t i = 0; i < n; ++i)
        {
            const unsigned char c = static_cast<unsigned char>(s[i]);
            if (c < 0x20 || c > 0x7E || c == '"' || c == '\\')
            {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02x", c);
                out += hex;
            }
            else
                out += static_cast<char>(c);
        }
        return out + "\"";
    }

protected:
    bool add(const std::string& event)
    {
        if (stopAfter >= 0 && myCount >= stopAfter)
            return false;
        ++myCount;
        if (!log.empty())
            log += ' ';
        log += event;
        return true;
    }

private:
    int64_t myCount = 0;
};

/// Parses one value from the bytes with a fresh parser and answers the event log, followed by
/// " | " and the errors (one per line) when any was recorded, and " => false" when the parse
/// failed.
inline std::string parseEvents(const std::string& bytes, bool exactBits = false)
{
    UT_IStream in(bytes.data(), static_cast<int64_t>(bytes.size()), false);
    UT_JSONParser parser;
    JSONEventLog handle;
    handle.exactBits = exactBits;
    const bool ok = parser.parseValue(&handle, &in);
    std::string out = handle.log;
    if (!ok)
        out += " => false";
    for (const UT_StringHolder& error : parser.errors())
        out += std::string(" | ") + error.c_str();
    return out;
}
