// Fuzzes the remote event record reader with arbitrary bytes from memory: every read must end
// at the end of the input, and each record it accepts must read back the same when written
// again without compression.
#include <UT/UT_PerfMonRemoteEvents.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
class MemorySource final : public UT_PerfMonRemoteSource
{
public:
    MemorySource(const uint8_t* data, size_t size) : myData(data), mySize(size) {}
    bool readExact(void* out, size_t size) override
    {
        if (size > mySize - myAt)
            return false;
        if (size == 0)
            return true;
        std::memcpy(out, myData + myAt, size);
        myAt += size;
        return true;
    }

private:
    const uint8_t* myData;
    size_t mySize;
    size_t myAt = 0;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MemorySource source(data, size);
    UT_PerfMonRemoteRecord record;
    while (UTperfMonReadRemoteRecord(source, record))
    {
        if (record.statType.size() > UT_PerfMonRemoteRecord::theMaxTextLength)
            std::abort();
        std::vector<unsigned char> bytes;
        UTperfMonWriteRemoteRecord(record, false, bytes);
        // A text emptied by a leading NUL cannot be written back (length 0 is refused).
        if (record.statType.empty() || record.category.empty() || record.eventName.empty() ||
            record.objectType.empty())
            continue;
        MemorySource again(bytes.data(), bytes.size());
        UT_PerfMonRemoteRecord copy;
        if (!UTperfMonReadRemoteRecord(again, copy) || copy.statType != record.statType ||
            copy.category != record.category || copy.frame != record.frame ||
            copy.eventName != record.eventName || copy.objectType != record.objectType ||
            std::memcmp(&copy.value, &record.value, sizeof copy.value) != 0)
            std::abort();
    }
    return 0;
}
