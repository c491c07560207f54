// zlib streams made on the spot, whole or damaged after a chosen number of bytes: the input of
// the sources that read through an inflating stream, whose reads come short and whose size is
// not known. Shared by the stream tests and the stream-source fuzz targets.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace deflated
{
/// data as a zlib stream; empty when zlib refuses. With damagedAfter >= 0 the data is flushed
/// in full after its first damagedAfter bytes and the deflate block behind them gets the
/// reserved block type: inflating gives those bytes and then fails with "data error".
inline std::string zlibOf(const std::string& data, int64_t damagedAfter = -1)
{
    z_stream z{};
    if (deflateInit(&z, 6) != Z_OK)
        return "";
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())) + 64, '\0');
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const bool damaged = damagedAfter >= 0;
    const size_t split = damaged ? std::min(data.size(), size_t(damagedAfter)) : data.size();
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(split);
    bool made = deflate(&z, damaged ? Z_FULL_FLUSH : Z_FINISH) == (damaged ? Z_OK : Z_STREAM_END);
    const size_t flushed = z.total_out;
    if (damaged)
    {
        z.avail_in = static_cast<uInt>(data.size() - split);
        made = made && deflate(&z, Z_FINISH) == Z_STREAM_END;
        out[flushed] = '\x07'; // the last block, of the reserved type 3
    }
    out.resize(made ? z.total_out : 0);
    deflateEnd(&z);
    return out;
}
} // namespace deflated
