#include "UT_SimdArith.h"

#include "UT_Simd.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <emmintrin.h>

void UTsimdFill(float* d, float s, int64_t n) noexcept
{
    if (n <= 0)
        return;
    // The value moves as a bit pattern: never through a float conversion.
    const uint32_t bits = std::bit_cast<uint32_t>(s);
    const auto store = [bits](float* p) { std::memcpy(p, &bits, sizeof(bits)); };

    // A single array always takes the aligned path: prologue up to the 16-byte boundary, ...
    const int64_t k = std::min<int64_t>(UTsimdPhase(d), n);
    for (int64_t i = 0; i < k; ++i)
        store(d + i);
    d += k;
    n -= k;

    // ... the tail from the last element downwards, ...
    const int64_t groups = n / 4;
    for (int64_t i = n - 1; i >= groups * 4; --i)
        store(d + i);

    // ... then the whole groups of four.
    const __m128 v = _mm_castsi128_ps(_mm_set1_epi32(int(bits)));
    for (int64_t g = 0; g < groups; ++g)
        _mm_store_ps(d + 4 * g, v);
}
