// Fuzzes the string array's stream loader. The first byte picks the mode (binary or text); the
// rest is the stream, read from memory (a size the loader can check counts against) and from a
// standard stream that cannot tell its size. Both runs must agree, and the array may never
// reserve more strings than the data has bytes.
#include <UT/UT_IStream.h>
#include <UT/UT_StringArray.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

namespace
{
void check(bool ok)
{
    if (!ok)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const bool binary = data[0] & 1;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const int64_t length = int64_t(size - 1);

    UT_StringArray fromMemory;
    UT_IStream memory(bytes, length, binary);
    const bool okMemory = fromMemory.load(memory);
    check(fromMemory.capacity() <= length);

    std::istringstream source(std::string(bytes, size_t(length)));
    UT_IStream unsized(source, binary);
    UT_StringArray fromStream;
    const bool okStream = fromStream.load(unsized);

    check(okMemory == okStream);
    check(fromMemory == fromStream);
    return 0;
}
