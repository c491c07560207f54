// A table-driven check of the SIMD kernels: each kernel and its serial form, called through
// UTsimdRun (the 4-wide kernel when UTsimdEnabled is set, the serial form otherwise) over arrays
// of every length from 0 to 67 and a few large ones, at every phase and with phases that differ,
// filled with random values mixed with NaNs, infinities, signed zeros, denormals and integer
// limits. Every element is compared with the formula for its position: the one-by-one formula for
// the prologue, the tail, the plain path and the serial form, the 4-wide formula for the groups of
// the body. Every word around the arrays is checked to be untouched.
//
//     checkCase(kernelCase("Add", UTsimdAdd, UTsimdAddSerial,
//                          [](Element& e, const Scalars&, bool) { e.set(0, e.f(1) + e.f(2)); }));
#pragma once

#include <simd/UT_Simd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

namespace simdcheck
{
constexpr float theNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float theInf = std::numeric_limits<float>::infinity();

inline float fromBits(uint32_t bits)
{
    return std::bit_cast<float>(bits);
}
inline uint32_t bitsOf(float x)
{
    return std::bit_cast<uint32_t>(x);
}

/// Element types of the arrays a kernel takes.
enum class Kind
{
    Float,
    Int,
    Byte,
    Half,
};

inline bool isWord(Kind k)
{
    return k == Kind::Float || k == Kind::Int;
}

/// Floats a kernel must meet: signed zeros, infinities, NaNs of both signs and with a payload,
/// denormals, the limits, the int32 boundaries, halves and negative fractions.
inline const std::vector<float>& specialFloats()
{
    static const std::vector<float> values = {0.0f,
                                              -0.0f,
                                              1.0f,
                                              -1.0f,
                                              0.5f,
                                              -0.5f,
                                              1.5f,
                                              -2.25f,
                                              2.5f,
                                              3.0f,
                                              -1e-10f,
                                              -0.3f,
                                              theInf,
                                              -theInf,
                                              theNaN,
                                              -theNaN,
                                              fromBits(0x7FC12345u),
                                              fromBits(0xFF812345u),
                                              1e-39f,
                                              -1e-39f,
                                              fromBits(1),
                                              std::numeric_limits<float>::min(),
                                              std::numeric_limits<float>::max(),
                                              -std::numeric_limits<float>::max(),
                                              2147483648.0f,
                                              -2147483648.0f,
                                              2147483520.0f,
                                              -2147483904.0f,
                                              3e9f,
                                              -3e9f,
                                              255.0f,
                                              65535.0f,
                                              1e30f,
                                              1e-30f,
                                              8388608.5f,
                                              16777216.0f};
    return values;
}

inline const std::vector<int32_t>& specialInts()
{
    static const std::vector<int32_t> values = {0,
                                                1,
                                                -1,
                                                2,
                                                std::numeric_limits<int32_t>::max(),
                                                std::numeric_limits<int32_t>::min(),
                                                0x7F,
                                                0xFF,
                                                int32_t(0x80000000u),
                                                int32_t(0x3F800000u)};
    return values;
}

/// Scalars a run passes (floats in the order of the kernel's float parameters, integers in the
/// order of its integer parameters).
struct Scalars
{
    float f[3] = {0, 0, 0};
    int32_t i[2] = {0, 0};
};

inline float randomFloat(std::mt19937& rng)
{
    const unsigned r = rng() % 100;
    if (r < 30)
        return specialFloats()[rng() % specialFloats().size()];
    if (r < 75)
        return std::uniform_real_distribution<float>(-300.0f, 300.0f)(rng);
    return fromBits(uint32_t(rng()));
}

inline int32_t randomInt(std::mt19937& rng)
{
    const unsigned r = rng() % 100;
    if (r < 30)
        return 0;
    if (r < 45)
        return specialInts()[rng() % specialInts().size()];
    if (r < 65)
        return int32_t(rng() % 11) - 5;
    return int32_t(rng());
}

inline Scalars randomScalars(std::mt19937& rng)
{
    Scalars s;
    for (float& f : s.f)
        f = rng() % 3 ? randomFloat(rng) : float(int(rng() % 7) - 2);
    for (int32_t& i : s.i)
        i = randomInt(rng);
    return s;
}

/// The values at one index of every array: read the initial values, set the expected ones.
class Element
{
public:
    Element(const uint32_t* in, uint32_t* out) : myIn(in), myOut(out) {}
    float f(int k) const { return fromBits(myIn[k]); }
    int32_t i(int k) const { return int32_t(myIn[k]); }
    uint32_t u(int k) const { return myIn[k]; }
    void set(int k, float x) { myOut[k] = bitsOf(x); }
    void set(int k, int32_t x) { myOut[k] = uint32_t(x); }
    void setBits(int k, uint32_t x) { myOut[k] = x; }

private:
    const uint32_t* myIn;
    uint32_t* myOut;
};

/// How float results compare: Bits exactly, or Value where any NaN equals any NaN (arithmetic
/// on two NaNs may hand on either one, and the compiler may exchange the operands of a
/// commutative operation).
enum class Compare
{
    Bits,
    Value,
};

using Formula = std::function<void(Element&, const Scalars&, bool body)>;
using Runner = std::function<double(void* const* arrays, const Scalars&, int64_t n)>;

struct KernelCase
{
    std::string name;
    std::vector<Kind> kinds;   ///< the array parameters, in argument order
    std::vector<bool> written; ///< which of them the kernel may write
    Runner run;                ///< through UTsimdRun
    Formula formula;
    Compare compare = Compare::Value;
    std::function<Scalars(std::mt19937&)> scalars = randomScalars;
};

/// Hands out a kernel's arguments by parameter type: arrays, floats and integers each in order,
/// and the count for the int64 parameter.
class Arguments
{
public:
    Arguments(void* const* arrays, const Scalars& s, int64_t n) : myArrays(arrays), myS(s), myN(n)
    {
    }

    template <typename T> T next()
    {
        if constexpr (std::is_pointer_v<T>)
            return static_cast<T>(myArrays[myArray++]);
        else if constexpr (std::is_same_v<T, int64_t>)
            return myN;
        else if constexpr (std::is_floating_point_v<T>)
            return T(myS.f[myFloat++]);
        else
            return T(myS.i[myInt++]);
    }

private:
    void* const* myArrays;
    const Scalars& myS;
    int64_t myN;
    int myArray = 0;
    int myFloat = 0;
    int myInt = 0;
};

template <typename T> constexpr Kind kindOf()
{
    using E = std::remove_cv_t<std::remove_pointer_t<T>>;
    if constexpr (std::is_same_v<E, float>)
        return Kind::Float;
    else if constexpr (std::is_same_v<E, int32_t>)
        return Kind::Int;
    else if constexpr (std::is_same_v<E, uint8_t>)
        return Kind::Byte;
    else
        return Kind::Half;
}

/// A case for the kernel and its serial form (which may take its float scalars as doubles).
template <typename R, typename... P, typename... Q>
KernelCase kernelCase(std::string name, R (*kernel)(P...), R (*serial)(Q...), Formula formula,
                      Compare compare = Compare::Value)
{
    KernelCase c;
    c.name = std::move(name);
    ((std::is_pointer_v<P> ? (c.kinds.push_back(kindOf<P>()),
                              c.written.push_back(!std::is_const_v<std::remove_pointer_t<P>>))
                           : void()),
     ...);
    c.run = [kernel, serial](void* const* arrays, const Scalars& s, int64_t n) -> double
    {
        Arguments args(arrays, s, n);
        std::tuple<P...> values{args.next<P>()...}; // braces: evaluated left to right
        const auto call = [&](auto... v) { return UTsimdRun(kernel, serial, v...); };
        if constexpr (std::is_void_v<R>)
        {
            std::apply(call, values);
            return 0.0;
        }
        else
            return double(std::apply(call, values));
    };
    c.formula = std::move(formula);
    c.compare = compare;
    return c;
}

/// The phase of each 32-bit array; arrays of bytes and halves are placed at any offset.
using Layout = std::vector<int>;

/// Every phase alike, then phases that differ.
inline std::vector<Layout> layoutsFor(const std::vector<Kind>& kinds)
{
    int words = 0;
    for (Kind k : kinds)
        words += isWord(k);
    std::vector<Layout> layouts;
    for (int p = 0; p < 4; ++p)
        layouts.push_back(Layout(kinds.size(), p));
    if (words < 2)
        return layouts;
    for (int shift : {1, 2, 3})
    {
        Layout l(kinds.size(), 0);
        int w = 0;
        for (size_t k = 0; k < kinds.size(); ++k)
            if (isWord(kinds[k]))
                l[k] = (w++ * shift + 1) % 4;
        layouts.push_back(l);
    }
    // Only the last 32-bit array out of step.
    Layout l(kinds.size(), 2);
    for (size_t k = kinds.size(); k-- > 0;)
        if (isWord(kinds[k]))
        {
            l[k] = 3;
            break;
        }
    layouts.push_back(l);
    return layouts;
}

inline std::vector<int64_t> lengths()
{
    std::vector<int64_t> n = {-3, -1};
    for (int64_t i = 0; i <= 67; ++i)
        n.push_back(i);
    n.push_back(1029);
    n.push_back(4103);
    return n;
}

/// The storage of one run: each array in its own word buffer with guard words on both sides,
/// its start placed at the layout's phase.
class Arena
{
public:
    static constexpr int64_t theGuard = 8;

    Arena(const std::vector<Kind>& kinds, const Layout& layout, int64_t n, std::mt19937& rng)
        : myKinds(kinds)
    {
        const int64_t count = std::max<int64_t>(n, 0);
        for (size_t k = 0; k < kinds.size(); ++k)
        {
            // operator new aligns every buffer to 16 bytes on this platform.
            Buffer b;
            b.words.resize(size_t(count + 2 * theGuard + 8));
            for (uint32_t& w : b.words)
                w = kinds[k] == Kind::Float ? bitsOf(randomFloat(rng)) : uint32_t(randomInt(rng));
            const uintptr_t base = reinterpret_cast<uintptr_t>(b.words.data());
            EXPECT_EQ(base % 16, 0u);
            if (isWord(kinds[k]))
                b.offset = theGuard * 4 + ((4 - layout[k]) % 4) * 4;
            else
                b.offset = theGuard * 4 + int64_t(rng() % 4) * (kinds[k] == Kind::Half ? 2 : 1);
            myBuffers.push_back(std::move(b));
        }
        // Equal elements where two arrays have one type, so that comparisons and the maximum
        // meet ties.
        for (size_t k = 1; k < kinds.size(); ++k)
            for (size_t j = 0; j < k; ++j)
                if (kinds[j] == kinds[k] && isWord(kinds[k]))
                    for (int64_t i = 0; i < count; ++i)
                        if (rng() % 6 == 0)
                            setAt(k, i, at(j, i));
        for (Buffer& b : myBuffers)
            b.initial = b.words;
    }

    void* pointer(size_t k)
    {
        return reinterpret_cast<char*>(myBuffers[k].words.data()) + myBuffers[k].offset;
    }
    size_t arrays() const { return myBuffers.size(); }

    /// Element i of array k, zero-extended.
    uint32_t at(size_t k, int64_t i) const { return read(myBuffers[k].words, k, i); }
    uint32_t initialAt(size_t k, int64_t i) const { return read(myBuffers[k].initial, k, i); }
    void setAt(size_t k, int64_t i, uint32_t v) { write(myBuffers[k].words, k, i, v); }

    /// The buffer as it is and as it started.
    const std::vector<uint32_t>& words(size_t k) const { return myBuffers[k].words; }
    const std::vector<uint32_t>& initial(size_t k) const { return myBuffers[k].initial; }
    int64_t offset(size_t k) const { return myBuffers[k].offset; }
    Kind kind(size_t k) const { return myKinds[k]; }

    /// Puts every buffer back as it started.
    void reset()
    {
        for (Buffer& b : myBuffers)
            b.words = b.initial;
    }
    void setInitial(size_t k, const std::vector<uint32_t>& words)
    {
        myBuffers[k].initial = words;
        myBuffers[k].words = words;
    }

private:
    struct Buffer
    {
        std::vector<uint32_t> words;
        std::vector<uint32_t> initial;
        int64_t offset = 0; // in bytes
    };

    int64_t width(size_t k) const
    {
        return myKinds[k] == Kind::Byte ? 1 : myKinds[k] == Kind::Half ? 2 : 4;
    }
    uint32_t read(const std::vector<uint32_t>& w, size_t k, int64_t i) const
    {
        uint32_t v = 0;
        std::memcpy(&v,
                    reinterpret_cast<const char*>(w.data()) + myBuffers[k].offset + i * width(k),
                    size_t(width(k)));
        return v;
    }
    void write(std::vector<uint32_t>& w, size_t k, int64_t i, uint32_t v)
    {
        std::memcpy(reinterpret_cast<char*>(w.data()) + myBuffers[k].offset + i * width(k), &v,
                    size_t(width(k)));
    }

    const std::vector<Kind>& myKinds;
    std::vector<Buffer> myBuffers;
};

/// True when element i falls into the 4-wide body: the kernel runs (not its serial form), the
/// 32-bit arrays share one phase p, and i lies past the first min(p, n) elements and within the
/// whole groups that follow.
inline bool inBody(const std::vector<Kind>& kinds, const Layout& layout, int64_t n, int64_t i)
{
    if (!UTsimdEnabled)
        return false;
    int phase = -1;
    for (size_t k = 0; k < kinds.size(); ++k)
    {
        if (!isWord(kinds[k]))
            continue;
        if (phase >= 0 && layout[k] != phase)
            return false;
        phase = layout[k];
    }
    const int64_t begin = std::min<int64_t>(phase, n);
    const int64_t end = begin + (n - begin) / 4 * 4;
    return i >= begin && i < end;
}

inline bool same(Kind kind, Compare compare, uint32_t got, uint32_t expected)
{
    if (got == expected)
        return true;
    return kind == Kind::Float && compare == Compare::Value && std::isnan(fromBits(got)) &&
           std::isnan(fromBits(expected));
}

inline std::string describe(Kind kind, uint32_t w)
{
    std::ostringstream out;
    out << "0x" << std::hex << w << std::dec;
    if (kind == Kind::Float)
        out << " (" << fromBits(w) << ")";
    else
        out << " (" << int32_t(w) << ")";
    return out.str();
}

/// Compares every word of every buffer with the expected state; reports the first difference.
inline bool matches(const KernelCase& c, const Arena& arena,
                    const std::vector<std::vector<uint32_t>>& expected, const std::string& where)
{
    for (size_t k = 0; k < arena.arrays(); ++k)
    {
        const std::vector<uint32_t>& got = arena.words(k);
        for (size_t w = 0; w < got.size(); ++w)
        {
            if (got[w] == expected[k][w])
                continue;
            // Compare by element where the word holds one, so that NaNs of Value cases match.
            if (isWord(c.kinds[k]) && (int64_t(w) * 4 - arena.offset(k)) % 4 == 0 &&
                same(c.kinds[k], c.compare, got[w], expected[k][w]))
                continue;
            const int64_t element = (int64_t(w) * 4 - arena.offset(k)) / 4;
            ADD_FAILURE() << c.name << " " << where << ": array " << k << ", word " << w
                          << " (element " << element << "): got " << describe(c.kinds[k], got[w])
                          << ", expected " << describe(c.kinds[k], expected[k][w]);
            return false;
        }
    }
    return true;
}

/// What every buffer should hold after a run of c: the initial words, with the elements below n
/// replaced by the formula for their position.
inline std::vector<std::vector<uint32_t>>
expectedAfter(const KernelCase& c, Arena& arena, const Layout& layout, int64_t n, const Scalars& s)
{
    // Work on a copy of the buffers, element by element.
    std::vector<std::vector<uint32_t>> result;
    for (size_t k = 0; k < arena.arrays(); ++k)
        result.push_back(arena.initial(k));
    std::vector<uint32_t> in(c.kinds.size()), out(c.kinds.size());
    for (int64_t i = 0; i < n; ++i)
    {
        for (size_t k = 0; k < c.kinds.size(); ++k)
            in[k] = arena.initialAt(k, i);
        out = in;
        Element e(in.data(), out.data());
        c.formula(e, s, inBody(c.kinds, layout, n, i));
        for (size_t k = 0; k < c.kinds.size(); ++k)
        {
            const int64_t width = c.kinds[k] == Kind::Byte ? 1 : c.kinds[k] == Kind::Half ? 2 : 4;
            std::memcpy(reinterpret_cast<char*>(result[k].data()) + arena.offset(k) + i * width,
                        &out[k], size_t(width));
        }
    }
    return result;
}

inline std::string where(const Layout& layout, int64_t n)
{
    std::ostringstream out;
    out << (UTsimdEnabled ? "kernel" : "serial") << " n=" << n << " phases";
    for (int p : layout)
        out << " " << p;
    return out.str();
}

/// Runs c over every layout and length, and checks every word.
inline void checkCase(const KernelCase& c, unsigned seed = 1)
{
    std::mt19937 rng(seed);
    for (const Layout& layout : layoutsFor(c.kinds))
        for (int64_t n : lengths())
        {
            Arena arena(c.kinds, layout, n, rng);
            const Scalars s = c.scalars(rng);
            std::vector<void*> pointers;
            for (size_t k = 0; k < arena.arrays(); ++k)
                pointers.push_back(arena.pointer(k));
            c.run(pointers.data(), s, n);
            if (!matches(c, arena, expectedAfter(c, arena, layout, n, s), where(layout, n)))
                return;
        }
}

/// Runs c in place: each written array passed again for a later source of its type. The result
/// must equal a run over separate arrays with the same contents, and the returned sums agree.
inline void checkInPlace(const KernelCase& c, unsigned seed = 2)
{
    std::mt19937 rng(seed);
    for (size_t j = 0; j < c.kinds.size(); ++j)
        for (size_t k = j + 1; k < c.kinds.size(); ++k)
        {
            if (!c.written[j] || c.kinds[j] != c.kinds[k] || !isWord(c.kinds[k]))
                continue;
            for (int p = 0; p < 4; ++p)
                for (int64_t n : {5, 13, 67, 1029})
                {
                    Arena arena(c.kinds, Layout(c.kinds.size(), p), n, rng);
                    arena.setInitial(k, arena.initial(j));
                    const Scalars s = c.scalars(rng);
                    std::vector<void*> pointers;
                    for (size_t a = 0; a < arena.arrays(); ++a)
                        pointers.push_back(arena.pointer(a));
                    const double apart = c.run(pointers.data(), s, n);
                    const std::vector<uint32_t> separate = arena.words(j);
                    arena.reset();
                    pointers[k] = pointers[j];
                    const double together = c.run(pointers.data(), s, n);
                    const std::string at = c.name + " in place, array " + std::to_string(j) +
                                           " as array " + std::to_string(k) + ", " +
                                           where(Layout(c.kinds.size(), p), n);
                    EXPECT_TRUE(apart == together || (std::isnan(apart) && std::isnan(together)))
                        << at;
                    for (size_t w = 0; w < separate.size(); ++w)
                        if (!same(c.kinds[j], c.compare, arena.words(j)[w], separate[w]))
                        {
                            ADD_FAILURE() << at << ": word " << w << " got "
                                          << describe(c.kinds[j], arena.words(j)[w]) << ", apart "
                                          << describe(c.kinds[j], separate[w]);
                            return;
                        }
                }
        }
}
/// Eight elements of each array from phase 1: element 0 and elements 5 to 7 are taken one by
/// one, elements 1 to 4 by the body (one group).
struct EightAtPhase1
{
    alignas(16) float room[3][12] = {};
    float* at(int k) { return room[k] + 3; }
    int32_t* ints(int k) { return reinterpret_cast<int32_t*>(at(k)); }
    void fill(int k, float x) { std::fill(at(k), at(k) + 8, x); }
};

/// Checks an EightAtPhase1 destination: the bits of x one by one, of body in the body.
inline void expectParts(const float* d, float oneByOne, float body, const std::string& what)
{
    for (int i = 0; i < 8; ++i)
    {
        const float want = i >= 1 && i <= 4 ? body : oneByOne;
        EXPECT_EQ(bitsOf(d[i]), bitsOf(want))
            << what << " element " << i << ": got " << d[i] << ", expected " << want;
    }
}
} // namespace simdcheck
