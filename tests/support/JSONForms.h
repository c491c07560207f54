// The two JSON forms of whatever a function writes to a JSON writer, for tests that read a
// value back from both:
//
//     const std::string text = support::jsonText([&](UT_JSONWriter& w) { opts.saveJSON(w); });
//     const std::string binary = support::jsonBinary([&](UT_JSONWriter& w) { opts.saveJSON(w); });
#pragma once

#include <UT/UT_JSONWriter.h>
#include <UT/UT_TextBuffer.h>

#include <memory>
#include <sstream>
#include <string>

namespace support
{

/// JSON text, as the buffer writer makes it.
template <typename Write> std::string jsonText(Write&& write)
{
    UT_TextBuffer text;
    {
        std::unique_ptr<UT_JSONWriter> writer(UTcreateJSONWriterBuffer(text));
        write(*writer);
    }
    return std::string(text.c_str(), static_cast<size_t>(text.length()));
}

/// Binary JSON, as the stream writer makes it.
template <typename Write> std::string jsonBinary(Write&& write)
{
    std::ostringstream out;
    {
        std::unique_ptr<UT_JSONWriter> writer(UTcreateJSONWriterStream(out, true, 0));
        write(*writer);
    }
    return out.str();
}

} // namespace support
