// Fuzzes the parser's typed reading. The first byte gives the length of a program, the next
// bytes are its steps, and the rest is the document (text, or binary JSON when it starts with
// the marker). Each step is one typed operation: brackets, scanners of every kind, bulk reads
// of pending uniform arrays in bounded pieces, bit arrays, skips, cursor walks and tiled blobs.
// Whatever the order of steps, every operation must end without a crash, a read past the data
// or an allocation sized by the data.
#include <UT/UT_IStream.h>
#include <UT/UT_JSONParser.h>
#include <UT/UT_PackedBits.h>
#include <UT/UT_TextBuffer.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
void check(bool ok)
{
    if (!ok)
        std::abort();
}

void takeSome(UT_JSONParser& parser, int64_t wanted)
{
    const int64_t n = std::min<int64_t>(wanted, 64);
    std::vector<double> space(64);
    void* at = space.data();
    switch (parser.pendingUniformType())
    {
    case 0x11:
        parser.takeUniformInt8(static_cast<int8_t*>(at), n);
        break;
    case 0x21:
        parser.takeUniformUInt8(static_cast<uint8_t*>(at), n);
        break;
    case 0x12:
        parser.takeUniformInt16(static_cast<int16_t*>(at), n);
        break;
    case 0x22:
        parser.takeUniformUInt16(static_cast<uint16_t*>(at), n);
        break;
    case 0x13:
        parser.takeUniformInt32(static_cast<int32_t*>(at), n);
        break;
    case 0x14:
        parser.takeUniformInt64(static_cast<int64_t*>(at), n);
        break;
    case 0x18:
        parser.takeUniformFloat16(static_cast<Imath::half*>(at), n);
        break;
    case 0x19:
        parser.takeUniformFloat32(static_cast<float*>(at), n);
        break;
    default:
        parser.takeUniformFloat64(static_cast<double*>(at), n);
        break;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1 << 20))
        return 0;
    const size_t steps = std::min<size_t>(data[0], size - 1);
    const uint8_t* program = data + 1;
    const char* doc = reinterpret_cast<const char*>(data + 1 + steps);
    const int64_t docSize = static_cast<int64_t>(size - 1 - steps);

    UT_IStream in(doc, docSize, false);
    UT_JSONParser parser;
    parser.setStream(&in);
    for (size_t i = 0; i < steps; ++i)
    {
        bool error = false;
        const uint8_t step = program[i];
        switch (step % 16)
        {
        case 0:
            parser.openArray(error);
            break;
        case 1:
            parser.closeArray(error);
            break;
        case 2:
            parser.openMap(error);
            break;
        case 3:
            parser.closeMap(error);
            break;
        case 4:
        {
            int64_t v;
            parser.scanInt64(v);
            break;
        }
        case 5:
        {
            double v;
            parser.scanFloat64(v);
            break;
        }
        case 6:
        {
            UT_TextBuffer key;
            parser.scanKeyText(key);
            break;
        }
        case 7:
        {
            UT_StringHolder s;
            parser.scanStringHolder(s);
            break;
        }
        case 8:
            takeSome(parser, step / 16);
            break;
        case 9:
        {
            UT_PackedBits bits;
            const int64_t n = parser.scanBitArray(bits, step / 4);
            check(n == bits.size() && n <= step / 4);
            break;
        }
        case 10:
            parser.skipValue();
            break;
        case 11:
        {
            int guard = 0;
            for (UT_JSONParser::ContainerCursor c(parser, step & 16); c.valid() && guard < 10000; c.finish(), ++guard)
            {
                if (c.isMap())
                {
                    UT_StringHolder key;
                    if (!parser.scanKeyHolder(key))
                        break;
                }
                if (!parser.skipValue())
                    break;
            }
            break;
        }
        case 12:
        {
            UT_JSONParser::TiledStream blob(parser);
            char buffer[256];
            int64_t total = 0;
            while (blob.read(buffer, sizeof buffer) || blob.gcount() > 0)
                total += blob.gcount();
            // A byte of the blob takes at least one byte of the document, or a bit of a
            // uniform bool array.
            check(total <= 8 * docSize);
            break;
        }
        case 13:
        {
            Imath::half h;
            parser.scanFloat16(h);
            break;
        }
        case 14:
        {
            uint8_t v;
            parser.scanUInt8(v);
            break;
        }
        default:
        {
            bool b;
            parser.scanBool(b);
            break;
        }
        }
        check(parser.pendingUniformRemaining() <= parser.pendingUniformLength());
    }
    return 0;
}
