// Fuzzes loading the stream and JSON forms of the vectors, quaternions and matrices from any
// bytes: the first byte picks the type and the form, the rest is the record. Any input ends
// without a crash; a stream record that loads saves again to a record that loads to the same
// bits.
#include <UT/UT_IStream.h>
#include <UT/UT_JSONParser.h>
#include <UT/UT_Matrix2T.h>
#include <UT/UT_Matrix3T.h>
#include <UT/UT_Matrix4T.h>
#include <UT/UT_QuaternionT.h>
#include <UT/UT_Vector4T.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

namespace
{
void check(bool ok)
{
    // Aborting, unlike assert, still stops the run when NDEBUG is defined, and the fuzzer records
    // it as a crash.
    if (!ok)
        std::abort();
}

// Called only with a value that has just loaded, so a save that cannot be loaded again is a
// failure here and not bad input.
template <typename V>
void binaryRoundTrip(const V& v)
{
    std::ostringstream os;
    v.save(os, true);
    // The named string keeps the bytes alive until the load below is done.
    const std::string bytes = os.str();
    UT_IStream in(bytes.data(), static_cast<int64_t>(bytes.size()), true);
    V back = v;
    // Overwrites the copy with a filler pattern, so a component that load leaves unwritten shows
    // up as a difference instead of passing with its old value.
    std::memset(static_cast<void*>(&back), 0x5A, sizeof(back));
    check(back.load(in));
    // Compares bits rather than values: a NaN matches itself, while 0.0 and -0.0 differ.
    check(std::memcmp(&back, &v, sizeof(V)) == 0);
}

template <typename V>
void loadAll(const uint8_t* data, size_t size, int form)
{
    V v;
    std::memset(static_cast<void*>(&v), 0, sizeof(v));
    // Forms 0 and 1 share this path and differ only in the stream's last argument; a value read as
    // text is therefore also put through the binary round trip.
    if (form < 2)
    {
        UT_IStream in(data, static_cast<int64_t>(size), form == 0);
        if (v.load(in))
            binaryRoundTrip(v);
    }
    else
    {
        UT_IStream in(data, static_cast<int64_t>(size), false);
        UT_JSONParser parser;
        parser.setStream(&in);
        // Chosen at compile time for each type: those without a loadJSON taking a parser use their
        // load overload. The result is ignored, since here the input only has to end without a
        // crash.
        if constexpr (requires { v.loadJSON(parser); })
            v.loadJSON(parser);
        else
            v.load(parser);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1 << 16))
        return 0;
    const int form = data[0] % 3;     // binary stream, text stream, JSON
    // Evaluated left to right: byte 100 gives form 1 and 33 % 26 = 7, a UT_Vector3T<double> from a
    // text stream.
    const int type = data[0] / 3 % 26;
    // The selector byte is not part of the record; a one-byte input leaves an empty record, which
    // the loaders must also survive.
    ++data;
    --size;
    switch (type)
    {
    case 0: loadAll<UT_Vector2T<int32_t>>(data, size, form); break;
    case 1: loadAll<UT_Vector2T<float>>(data, size, form); break;
    case 2: loadAll<UT_Vector2T<double>>(data, size, form); break;
    case 3: loadAll<UT_Vector2T<half>>(data, size, form); break;
    case 4: loadAll<UT_Vector2T<int64_t>>(data, size, form); break;
    case 5: loadAll<UT_Vector3T<int32_t>>(data, size, form); break;
    case 6: loadAll<UT_Vector3T<float>>(data, size, form); break;
    case 7: loadAll<UT_Vector3T<double>>(data, size, form); break;
    case 8: loadAll<UT_Vector3T<half>>(data, size, form); break;
    case 9: loadAll<UT_Vector3T<int64_t>>(data, size, form); break;
    case 10: loadAll<UT_Vector4T<int32_t>>(data, size, form); break;
    case 11: loadAll<UT_Vector4T<float>>(data, size, form); break;
    case 12: loadAll<UT_Vector4T<double>>(data, size, form); break;
    case 13: loadAll<UT_Vector4T<half>>(data, size, form); break;
    case 14: loadAll<UT_Vector4T<int64_t>>(data, size, form); break;
    case 15: loadAll<UT_QuaternionT<float>>(data, size, form); break;
    case 16: loadAll<UT_QuaternionT<double>>(data, size, form); break;
    case 17: loadAll<UT_QuaternionT<half>>(data, size, form); break;
    case 18: loadAll<UT_Matrix2T<float>>(data, size, form); break;
    case 19: loadAll<UT_Matrix2T<double>>(data, size, form); break;
    case 20: loadAll<UT_Matrix3T<float>>(data, size, form); break;
    case 21: loadAll<UT_Matrix3T<double>>(data, size, form); break;
    case 22: loadAll<UT_Matrix4T<float>>(data, size, form); break;
    case 23: loadAll<UT_Matrix4T<double>>(data, size, form); break;
    // Reached for types 24 and 25, for example byte 72, which load nothing.
    default: break;
    }
    return 0;
}
