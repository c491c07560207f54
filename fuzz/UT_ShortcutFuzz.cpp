// Fuzzes the shortcut file decoder.
//
// The input is the bytes of a shortcut file, copied into a block of exactly its size so that any
// read past its end is caught. Decoding must never crash; what it refuses leaves the outputs as
// they were; a path it accepts, written again as a shortcut, decodes to the same path.
#include <UT/UT_Shortcut.h>
#include <UT/UT_TextBuffer.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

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
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[size ? size : 1]);
    if (size)
        std::memcpy(bytes.get(), data, size);
    UT_TextBuffer path;
    path.append("before", 6);
    uint32_t attributes = 0xDEADBEEF;
    if (!UTdecodeShortcut(bytes.get(), static_cast<int64_t>(size), path, attributes))
    {
        check(std::strcmp(path.c_str(), "before") == 0 && attributes == 0xDEADBEEF);
        return 0;
    }
    check(path.length() > 0);
    UT_ShortcutTarget info;
    info.attributes = attributes;
    UT_TextBuffer encoded;
    UTencodeShortcut(path.c_str(), info, encoded);
    UT_TextBuffer again;
    uint32_t attributesAgain = 0;
    check(UTdecodeShortcut(encoded.c_str(), encoded.length(), again, attributesAgain));
    check(attributesAgain == attributes);
    check(std::strcmp(again.c_str(), path.c_str()) == 0);
    return 0;
}
