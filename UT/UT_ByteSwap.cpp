#include "UT_ByteSwap.h"

#include "UT_CpuFeatures.h"

#include <cstring>
#include <type_traits>

namespace
{
inline uint16_t ut_swap(uint16_t v)
{
    return __builtin_bswap16(v);
}
inline uint32_t ut_swap(uint32_t v)
{
    return __builtin_bswap32(v);
}
inline uint64_t ut_swap(uint64_t v)
{
    return __builtin_bswap64(v);
}

// One pass in index order, each element loaded whole, reversed and stored whole. The loops
// are compiled twice: for the base processor, where they stay scalar, and for AVX2, where the
// compiler turns the reversal into byte shuffles of 32 bytes at a time. The copy promises the
// compiler that the arrays do not overlap, so the same array goes to the in-place loop.

template <typename U>
inline void ut_swapLoop(U* values, uint64_t count)
{
    for (uint64_t i = 0; i < count; ++i)
        values[i] = ut_swap(values[i]);
}

template <typename U>
inline void ut_swapLoop(U* __restrict destination, const U* __restrict source, uint64_t count)
{
    for (uint64_t i = 0; i < count; ++i)
        destination[i] = ut_swap(source[i]);
}

#if defined(__x86_64__)
#define UT_BYTESWAP_AVX2 1

template <typename U>
[[gnu::target("avx2")]] void ut_swapLoopAVX2(U* values, uint64_t count)
{
    for (uint64_t i = 0; i < count; ++i)
        values[i] = ut_swap(values[i]);
}

template <typename U>
[[gnu::target("avx2")]] void ut_swapLoopAVX2(U* __restrict destination,
                                             const U* __restrict source, uint64_t count)
{
    for (uint64_t i = 0; i < count; ++i)
        destination[i] = ut_swap(source[i]);
}

/// True when the processor has AVX2 and the AVX switch allows it.
bool ut_haveAVX2()
{
    static const bool have = __builtin_cpu_supports("avx2") && UTcpuAvxAllowed();
    return have;
}
#endif

template <typename U>
void ut_swapCopy(U* destination, const U* source, uint64_t count)
{
#if UT_BYTESWAP_AVX2
    if (ut_haveAVX2())
    {
        if (destination == source)
            return ut_swapLoopAVX2(destination, count);
        return ut_swapLoopAVX2(destination, source, count);
    }
#endif
    if (destination == source)
        return ut_swapLoop(destination, count);
    ut_swapLoop(destination, source, count);
}

template <typename S>
inline void ut_swapInPlace(S* values, uint64_t count)
{
    using U = std::make_unsigned_t<S>;
    ut_swapCopy(reinterpret_cast<U*>(values), reinterpret_cast<const U*>(values), count);
}
} // namespace

void UTswapBytesInPlace(int16_t* values, uint64_t count) noexcept
{
    ut_swapInPlace(values, count);
}
void UTswapBytesInPlace(uint16_t* values, uint64_t count) noexcept
{
    ut_swapInPlace(values, count);
}
void UTswapBytesInPlace(int32_t* values, uint64_t count) noexcept
{
    ut_swapInPlace(values, count);
}
void UTswapBytesInPlace(uint32_t* values, uint64_t count) noexcept
{
    ut_swapInPlace(values, count);
}
void UTswapBytesInPlace(int64_t* values, uint64_t count) noexcept
{
    ut_swapInPlace(values, count);
}
void UTswapBytesInPlace(uint64_t* values, uint64_t count) noexcept
{
    ut_swapInPlace(values, count);
}

void UTswapBytesCopy(int16_t* destination, const int16_t* source, uint64_t count) noexcept
{
    ut_swapCopy(reinterpret_cast<uint16_t*>(destination),
                reinterpret_cast<const uint16_t*>(source), count);
}
void UTswapBytesCopy(uint16_t* destination, const uint16_t* source, uint64_t count) noexcept
{
    ut_swapCopy(destination, source, count);
}
void UTswapBytesCopy(int32_t* destination, const int32_t* source, uint64_t count) noexcept
{
    ut_swapCopy(reinterpret_cast<uint32_t*>(destination),
                reinterpret_cast<const uint32_t*>(source), count);
}
void UTswapBytesCopy(uint32_t* destination, const uint32_t* source, uint64_t count) noexcept
{
    ut_swapCopy(destination, source, count);
}
void UTswapBytesCopy(int64_t* destination, const int64_t* source, uint64_t count) noexcept
{
    ut_swapCopy(reinterpret_cast<uint64_t*>(destination),
                reinterpret_cast<const uint64_t*>(source), count);
}
void UTswapBytesCopy(uint64_t* destination, const uint64_t* source, uint64_t count) noexcept
{
    ut_swapCopy(destination, source, count);
}

// The converting copies may run over one array seen as two element types, so every access
// goes through memcpy: the compiler must take the two sides as aliasing.

void UTswapBytesCopy(float* destination, const double* source, uint64_t count) noexcept
{
    // Element i is stored below the bytes of every later source element: index order reads
    // each element before anything overwrites it.
    for (uint64_t i = 0; i < count; ++i)
    {
        uint64_t bits;
        std::memcpy(&bits, source + i, sizeof(bits));
        bits = __builtin_bswap64(bits);
        double wide;
        std::memcpy(&wide, &bits, sizeof(wide));
        const float narrow = static_cast<float>(wide);
        std::memcpy(destination + i, &narrow, sizeof(narrow));
    }
}

namespace
{
inline void ut_widenSwapped(double* destination, const float* source, uint64_t i)
{
    uint32_t bits;
    std::memcpy(&bits, source + i, sizeof(bits));
    bits = __builtin_bswap32(bits);
    float narrow;
    std::memcpy(&narrow, &bits, sizeof(narrow));
    const double wide = narrow;
    std::memcpy(destination + i, &wide, sizeof(wide));
}
} // namespace

void UTswapBytesCopy(double* destination, const float* source, uint64_t count) noexcept
{
    // Over the source's own array element i lands on source elements 2i and 2i + 1, which index
    // order has not read yet: there the pass runs from the last element down.
    const auto to = reinterpret_cast<uintptr_t>(destination);
    const auto from = reinterpret_cast<uintptr_t>(source);
    if (to >= from && to < from + count * sizeof(float))
    {
        for (uint64_t i = count; i-- > 0;)
            ut_widenSwapped(destination, source, i);
        return;
    }
    for (uint64_t i = 0; i < count; ++i)
        ut_widenSwapped(destination, source, i);
}
