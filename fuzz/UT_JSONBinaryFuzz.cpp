// Fuzzes the binary JSON reader. The marker and magic are put in front of the input (reversed
// when its first byte is odd, so that both byte orders are read), and the rest is the token
// stream: token bytes, length codes, string-token definitions and references, uniform arrays
// of every element type. As for text, the document is parsed from a memory stream, a trickling
// stream and an unbuffered one, which must agree on every event, message and position, and
// once more with a handle that skips every map value from inside the key event. Lengths and
// counts beyond the data must fail as reads, never size an allocation.
#include "JSONFuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1 << 20))
        return 0;
    std::string doc = (data[0] & 1) ? "\x7F" "bJSN" : "\x7F" "NSJb";
    doc.append(reinterpret_cast<const char*>(data) + 1, size - 1);
    jsonfuzz::parseAll(doc.data(), doc.size());
    jsonfuzz::parseSkipping(doc.data(), doc.size());
    return 0;
}
