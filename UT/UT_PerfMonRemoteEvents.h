#pragma once

/// Records of remote performance events, as other processes send them to the recorder's
/// listener. A connection carries records back to back, with no header and no reply; all
/// integers are big-endian. A record has six fields:
///
///     stat type    text     "Memory" gives a memory value, anything else a timing
///     category     text     only "Render" is recorded
///     frame        number   length 4: int32
///     event name   text     the object path the event is recorded under
///     object type  text     "Nodes" records on Nodes, anything else on Renderer
///     value        number   length 8: binary64, milliseconds or the memory value
///
/// A field is L (uint32, at least 1; 4 or 8 for numbers) and a data block: a flags byte whose
/// bit 0 means compressed, then either the L bytes or S (uint32, at most L) and S bytes of a
/// zlib stream that inflates to exactly L bytes. A text ends at its first NUL. Texts longer
/// than theMaxTextLength are refused.
///
///     UT_PerfMonRemoteRecord record;
///     while (UTperfMonReadRemoteRecord(source, record))
///         file(record);                       // the connection ends at the first bad field

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/// Where a reader takes its bytes from.
class UT_PerfMonRemoteSource
{
public:
    virtual ~UT_PerfMonRemoteSource() = default;
    /// Exactly size bytes, or false when they cannot all be had.
    virtual bool readExact(void* bytes, size_t size) = 0;
};

struct UT_PerfMonRemoteRecord
{
    static constexpr uint32_t theMaxTextLength = 64 * 1024;

    std::string statType;
    std::string category;
    int32_t frame = 0;
    std::string eventName;
    std::string objectType;
    double value = 0;
};

/// Reads one whole record; false on the first field that fails its checks or cannot be read
/// (the record is then not complete).
bool UTperfMonReadRemoteRecord(UT_PerfMonRemoteSource& source, UT_PerfMonRemoteRecord& record);

/// Appends one record in the wire layout; with compress set, each field that shrinks is
/// compressed (the form a sending process writes; tests and benchmarks use it).
void UTperfMonWriteRemoteRecord(const UT_PerfMonRemoteRecord& record, bool compress,
                                std::vector<unsigned char>& out);
