// Fuzzes the check of the shared-memory registry, which any process of the user can write.
//
// The input fills the registry's table from its start (the rest stays zero). After the repair
// the table must end within its room, hold only entries that can be right, and a second repair
// must find nothing more to drop.
#include <UT/UT_SharedMem.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
constexpr size_t theRegistrySize = 0xFFFF;
constexpr size_t theTableBytes = 65512;
constexpr size_t theEntrySize = 72;

void check(bool ok)
{
    if (!ok)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<unsigned char> image(theRegistrySize, 0);
    std::memcpy(image.data(), data, size < theTableBytes ? size : theTableBytes);
    UT_SharedMemTesting::repairRegistry(image.data());

    size_t slot = 0;
    for (;; ++slot)
    {
        check(slot < theTableBytes / theEntrySize);
        const unsigned char* entry = image.data() + slot * theEntrySize;
        int64_t key, handle;
        int32_t entrySize, pid;
        std::memcpy(&key, entry + 32, 8);
        std::memcpy(&handle, entry + 40, 8);
        std::memcpy(&entrySize, entry + 48, 4);
        std::memcpy(&pid, entry + 64, 4);
        if (handle == 0)
            break;
        char name[40];
        std::snprintf(name, sizeof(name), "QuillonSHM%" PRId64, key);
        check(std::memcmp(name, entry, std::strlen(name) + 1) == 0);
        check(entrySize >= 0 && pid > 0);
    }
    check(UT_SharedMemTesting::repairRegistry(image.data()) == 0);
    return 0;
}
