// Fuzzes the colour ramp's loader with arbitrary text and binary input, then uses what it
// loaded: lookups in every form, samples, averages and the editing operations.
//
// The input is the stream's data; its last byte, when there is one, also picks the codes that
// the keys get after loading (any int32, so that codes without a value are reached) and
// whether the stream is opened in binary mode. Whatever the input, every lookup writes four
// floats, the keys of a POINTS text stay sorted within [0, 1], and the selection never names a
// key past the last.
#include <UT/UT_IStream.h>
#include <UT/UT_SplineRamp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
void check(bool ok)
{
    if (!ok)
        std::abort();
}

constexpr uint32_t theUnset = 0x7fbadbadu;

void clear(float* v, int n)
{
    for (int i = 0; i < n; ++i)
        std::memcpy(&v[i], &theUnset, 4);
}

void checkWritten(const float* v, int n)
{
    for (int i = 0; i < n; ++i)
    {
        uint32_t bits;
        std::memcpy(&bits, &v[i], 4);
        check(bits != theUnset);
    }
}

void checkSelection(const UT_SplineRamp& ramp)
{
    UT_Array<int32_t> selection;
    ramp.getSelection(selection);
    for (int32_t s : selection)
        check(s >= 0 && s < ramp.keyCount());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t pick = size > 0 ? data[size - 1] : 0;
    UT_SplineRamp ramp;
    {
        UT_IStream is(data, int64_t(size), (pick & 1) != 0);
        ramp.load(is);
    }
    const int n = ramp.keyCount();
    if (size > 0 && data[0] == 'P')
    {
        for (int i = 0; i < n; ++i)
        {
            const float p = ramp.keyAt(i)->position;
            check(std::isnan(p) || (p >= 0 && p <= 1));
            if (i > 0 && !std::isnan(p) && !std::isnan(ramp.keyAt(i - 1)->position))
                check(ramp.keyAt(i - 1)->position <= p);
        }
    }
    // Codes from the data: key i takes the int32 at byte 4 i, or a code 0-9 from the pick.
    if (pick & 2)
        for (int i = 0; i < n; ++i)
        {
            int32_t code = (pick >> 4) % 10;
            if (size >= size_t(4 * i + 4))
                std::memcpy(&code, data + 4 * i, 4);
            ramp.setKeyBasis(i, (pick & 4) ? code : (code & 7) ^ (i & 1));
        }
    if (pick & 8)
        ramp.setColorType((pick >> 4) % 6);

    float rgba[4];
    for (double p : {-0.5, 0.0, 0.1, 0.33, 0.5, 0.77, 0.999, 1.0, 1.25, 7.5})
    {
        for (int interpolate = 0; interpolate < 2; ++interpolate)
        {
            clear(rgba, 4);
            ramp.lookupColor(p, rgba, interpolate);
            checkWritten(rgba, 4);
        }
        for (int derivative = 0; derivative < 2; ++derivative)
        {
            clear(rgba, 4);
            ramp.evaluateColor(p, rgba, derivative);
            checkWritten(rgba, 4);
        }
    }
    clear(rgba, 4);
    ramp.averageColor(0.1, 0.9, rgba, 9, 0);
    checkWritten(rgba, 4);
    clear(rgba, 4);
    ramp.averageNearestColor(-0.2, 1.3, rgba, 5);
    checkWritten(rgba, 4);
    if (n > 0)
    {
        std::vector<float> samples(4 * 17);
        clear(samples.data(), int(samples.size()));
        ramp.sampleColors(samples.data(), 17, true);
        checkWritten(samples.data(), int(samples.size()));
    }

    // Editing: select, remove below the selection, move with and without a selection.
    if (n > 0)
    {
        ramp.selectKey(n - 1, false);
        ramp.selectKey(n / 2, true);
        ramp.removeKey(0);
        checkSelection(ramp);
        if (ramp.keyCount() > 0)
            ramp.moveKey(0, 0.5);
        checkSelection(ramp);
        ramp.removeSelectedKeys();
        checkSelection(ramp);
        ramp.addKeyAt(0.4);
        ramp.moveKey(ramp.keyCount() - 1, 0.1);
        clear(rgba, 4);
        ramp.lookupColor(0.3, rgba, 1);
        checkWritten(rgba, 4);
    }
    return 0;
}
