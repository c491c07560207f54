// The three documents of the JSON benchmarks, made from fixed seeds:
//   numbers  a 20 MB array of numbers: reals of every magnitude with up to 17 digits, and
//            integers;
//   log      a 20 MB array of small log records: a time stamp, a level, a message, a few
//            numbers and flags, a short nested context;
//   nested   a 5 MB document of trees nested 500 deep, maps inside arrays inside maps.
#pragma once

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

namespace jsonbench
{
inline std::string makeNumbers()
{
    std::mt19937_64 rng(20240301);
    std::string out = "[";
    char text[64];
    while (out.size() < 20u * 1000 * 1000)
    {
        const uint64_t r = rng();
        if (r % 10 < 3)
            std::snprintf(text, sizeof text, "%" PRId64, static_cast<int64_t>(rng()) >> (r % 50));
        else
        {
            const double mantissa = static_cast<double>(rng() >> 11) / 9007199254740992.0;
            const int exponent = static_cast<int>(r % 40) - 20;
            std::snprintf(text, sizeof text, "%.*g", static_cast<int>(6 + r % 12), mantissa * std::pow(10.0, exponent));
        }
        out += text;
        out += ',';
    }
    out.back() = ']';
    return out;
}

inline std::string makeLog()
{
    static const char* const theLevels[] = {"debug", "info", "info", "info", "warn", "error"};
    static const char* const theMessages[] = {"client registered", "message queued for delivery",
                                              "slow reply from worker", "heartbeat", "pull answered",
                                              "connection closed by peer", "retrying \\\"post\\\" after timeout"};
    std::mt19937_64 rng(7);
    std::string out = "[\n";
    char text[512];
    for (int64_t i = 0; out.size() < 20u * 1000 * 1000; ++i)
    {
        const uint64_t r = rng();
        std::snprintf(text, sizeof text,
                      "{\"ts\":\"2024-03-01T%02d:%02d:%02d.%03dZ\",\"level\":\"%s\",\"msg\":\"%s\",\"client\":\"worker-%02d\","
                      "\"seq\":%" PRId64 ",\"elapsed_ms\":%.3f,\"ok\":%s,\"ctx\":{\"queue\":%d,\"tags\":[\"a%d\",\"b\"]}},\n",
                      static_cast<int>(i / 3600 % 24), static_cast<int>(i / 60 % 60), static_cast<int>(i % 60),
                      static_cast<int>(r % 1000), theLevels[r % 6], theMessages[(r >> 8) % 7],
                      static_cast<int>((r >> 16) % 64), i, static_cast<double>((r >> 24) % 100000) / 7.0,
                      (r >> 40) % 3 ? "true" : "false", static_cast<int>((r >> 44) % 500), static_cast<int>(r % 9));
        out += text;
    }
    out.resize(out.size() - 2);
    out += "\n]";
    return out;
}

inline std::string makeNested()
{
    std::string out = "[";
    for (int tree = 0; out.size() < 5u * 1000 * 1000; ++tree)
    {
        if (tree)
            out += ',';
        const int depth = 500;
        for (int d = 0; d < depth; ++d)
        {
            out += d % 2 ? "[" : "{\"level\":";
            out += std::to_string(d);
            out += d % 2 ? ",{\"child\":" : ",\"next\":";
        }
        out += "null";
        for (int d = depth - 1; d >= 0; --d)
            out += d % 2 ? "}]" : "}";
    }
    out += "]";
    return out;
}

} // namespace jsonbench
