// Fuzzes the JSON parser on text. The input is the document; a last byte below 16 also makes
// the handle answer false at that event. It is parsed from a memory stream, from a standard
// stream whose buffer hands out 1 to 7 bytes at a time, and from an unbuffered standard
// stream: every parse must end (no crash, no read past the data, no unbounded growth), and the
// three must agree on every event, every message, the final state and the position, since
// window cuts never change a result. A second pass parses with a handle that skips every map
// value from inside the key event and rejects arrays, driving nested parses and handle errors.
#include "JSONFuzzSupport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1 << 20))
        return 0;
    const char* text = reinterpret_cast<const char*>(data);
    jsonfuzz::parseAll(text, size);
    jsonfuzz::parseSkipping(text, size);
    return 0;
}
