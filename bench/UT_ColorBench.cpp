// Converting 10M colours between RGB and HSV, beside Imath's rgb2hsv and hsv2rgb (which keep
// hues in 0-1 and compute in double precision inside). Each case reads the same pseudo-random
// colours and writes one result per colour into an array, so that nothing is optimised away.
//
// Ours is measured three ways: read-outs into float triples (getHSV of RGB colours, getRGB of
// HSV colours), in-place conversion of colour values, and the double array converters that
// take one colour per call.
#include <UT/UT_Color.h>

#include <benchmark/benchmark.h>

#include <Imath/ImathColorAlgo.h>
#include <Imath/ImathVec.h>

#include <cstdint>
#include <vector>

namespace
{
constexpr size_t theCount = 10'000'000;

/// RGB components in [0, 1) from a fixed linear congruential sequence.
const std::vector<float>& rgbComponents()
{
    static const std::vector<float> values = []
    {
        std::vector<float> v(3 * theCount);
        uint64_t seed = 56;
        for (float& c : v)
        {
            seed = seed * 6364136223846793005u + 1442695040888963407u;
            c = float(double(seed >> 11) * 0x1p-53);
        }
        return v;
    }();
    return values;
}

/// The same colours as HSV with hues in degrees (ours) or in 0-1 (Imath).
const std::vector<float>& hsvComponents(bool unitHue)
{
    static const auto make = [](bool unit)
    {
        const std::vector<float>& rgb = rgbComponents();
        std::vector<float> v(3 * theCount);
        for (size_t i = 0; i < theCount; ++i)
        {
            UT_Color(UT_ColorType::RGB, rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2])
                .getHSV(v[3 * i], v[3 * i + 1], v[3 * i + 2]);
            if (unit)
                v[3 * i] /= 360;
        }
        return v;
    };
    static const std::vector<float> degrees = make(false), unit = make(true);
    return unitHue ? unit : degrees;
}

std::vector<UT_Color> colors(int type)
{
    const std::vector<float>& c =
        type == UT_ColorType::RGB ? rgbComponents() : hsvComponents(false);
    std::vector<UT_Color> out;
    out.reserve(theCount);
    for (size_t i = 0; i < theCount; ++i)
        out.emplace_back(type, c[3 * i], c[3 * i + 1], c[3 * i + 2]);
    return out;
}

void finish(benchmark::State& state)
{
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(theCount));
}

// --- Ours ------------------------------------------------------------------------------------------

void BM_ReadOut_RGBtoHSV(benchmark::State& state)
{
    const std::vector<UT_Color> in = colors(UT_ColorType::RGB);
    std::vector<float> out(3 * theCount);
    for (auto _ : state)
    {
        for (size_t i = 0; i < theCount; ++i)
            in[i].getHSV(out[3 * i], out[3 * i + 1], out[3 * i + 2]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    finish(state);
}
BENCHMARK(BM_ReadOut_RGBtoHSV)->Unit(benchmark::kMillisecond);

void BM_ReadOut_HSVtoRGB(benchmark::State& state)
{
    const std::vector<UT_Color> in = colors(UT_ColorType::HSV);
    std::vector<float> out(3 * theCount);
    for (auto _ : state)
    {
        for (size_t i = 0; i < theCount; ++i)
            in[i].getRGB(out[3 * i], out[3 * i + 1], out[3 * i + 2]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    finish(state);
}
BENCHMARK(BM_ReadOut_HSVtoRGB)->Unit(benchmark::kMillisecond);

/// Converting in place both ways: one iteration takes every colour to HSV and back.
void BM_InPlace_RGBtoHSVtoRGB(benchmark::State& state)
{
    std::vector<UT_Color> values = colors(UT_ColorType::RGB);
    for (auto _ : state)
    {
        for (UT_Color& c : values)
            c.convertToHSV();
        for (UT_Color& c : values)
            c.convertToRGB();
        benchmark::DoNotOptimize(values.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(2 * theCount));
}
BENCHMARK(BM_InPlace_RGBtoHSVtoRGB)->Unit(benchmark::kMillisecond);

void BM_Array_RGBtoHSV(benchmark::State& state)
{
    const std::vector<float>& rgb = rgbComponents();
    std::vector<double> v(3 * theCount);
    for (auto _ : state)
    {
        state.PauseTiming();
        for (size_t i = 0; i < 3 * theCount; ++i)
            v[i] = rgb[i];
        state.ResumeTiming();
        for (size_t i = 0; i < theCount; ++i)
            UTconvertRGBtoHSV(&v[3 * i], 3);
        benchmark::DoNotOptimize(v.data());
        benchmark::ClobberMemory();
    }
    finish(state);
}
BENCHMARK(BM_Array_RGBtoHSV)->Unit(benchmark::kMillisecond);

// --- Imath -----------------------------------------------------------------------------------------

void BM_Imath_RGBtoHSV(benchmark::State& state)
{
    const std::vector<float>& c = rgbComponents();
    std::vector<Imath::V3f> in(theCount), out(theCount);
    for (size_t i = 0; i < theCount; ++i)
        in[i] = Imath::V3f(c[3 * i], c[3 * i + 1], c[3 * i + 2]);
    for (auto _ : state)
    {
        for (size_t i = 0; i < theCount; ++i)
            out[i] = Imath::rgb2hsv(in[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    finish(state);
}
BENCHMARK(BM_Imath_RGBtoHSV)->Unit(benchmark::kMillisecond);

void BM_Imath_HSVtoRGB(benchmark::State& state)
{
    const std::vector<float>& c = hsvComponents(true);
    std::vector<Imath::V3f> in(theCount), out(theCount);
    for (size_t i = 0; i < theCount; ++i)
        in[i] = Imath::V3f(c[3 * i], c[3 * i + 1], c[3 * i + 2]);
    for (auto _ : state)
    {
        for (size_t i = 0; i < theCount; ++i)
            out[i] = Imath::hsv2rgb(in[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    finish(state);
}
BENCHMARK(BM_Imath_HSVtoRGB)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
