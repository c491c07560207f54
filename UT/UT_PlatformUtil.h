/// Small platform utilities: the leaf helpers the rest of the library shares.
///
/// - a per-thread drand48 generator (the same sequence as the POSIX one, without its shared
///   state), tests of whether a text is a number or a non-finite value, prime tests,
///   angle unwrapping and the ordering of two or three values;
/// - terminal tests of the standard streams, the per-thread COM flag, the cached host name,
///   the administrator test, a time text, and thin wrappers other modules build on.
///
///     UTthreadSrand48(42);
///     double x = UTthreadDrand48();                   // in [0, 1), this thread's sequence
///     UTisFloatText(" -1.5e+3 ");                     // true
///     UTnextPrime(14u);                               // 17
///     char name[128];
///     if (UTgetHostName(name, sizeof(name)) == 0) ... // cached after the first look-up
#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <ctime>

// ---------------------------------------------------------------------------------------------
// Random numbers

/// One step of the drand48 generator on the calling thread's own 48-bit state: X becomes
/// (0x5DEECE66D * X + 0xB) mod 2^48 and the result is X / 2^48, in [0, 1). Every thread starts
/// from the same state (X = 0x1234ABCD330E), so fresh threads give the same first value.
double UTthreadDrand48();

/// Seeds the calling thread's generator as srand48 does: the high 32 bits of X become the seed
/// and the low 16 bits 0x330E.
void UTthreadSrand48(int32_t seed);

// ---------------------------------------------------------------------------------------------
// Text tests; a null text gives false. White space is blank and the characters 9 to 13.

/// A decimal number: optional white space, an optional sign, digits with at most one '.' (at
/// least one digit before any exponent), then optionally 'e' or 'E', an optional sign and the
/// exponent's digits, then only white space. " -1.5e+3 ", ".5" and "5." are numbers; "1e",
/// "1e+", "e5", "1.2.3", "1 2" and "." are not.
bool UTisFloatText(const char* text);

/// An integer: optional white space, an optional sign, at least one digit, then only white
/// space. "+42" and "  7  " are integers; "4 2", "" and "-" are not.
bool UTisIntegerText(const char* text);

/// Whether the text begins like a non-finite value: after an optional '-', "1.#inf" or
/// "1.#ind", "inf" or "nan", ignoring case. Only the prefix counts: "infinity" and "nan(ind)"
/// are non-finite, "1.5" and "-" are not.
bool UTisNonFiniteText(const char* text);

// ---------------------------------------------------------------------------------------------
// Primes

/// 2 is prime; 0, 1 and other even numbers are not; an odd n is tested by trial division by
/// 3, 5, 7, ... up to the integer square root.
bool UTisPrime(uint32_t n);
bool UTisPrime(uint64_t n);

/// The smallest prime >= n (2 for n <= 2). 0 when no prime of the type is that large.
uint32_t UTnextPrime(uint32_t n);
uint64_t UTnextPrime(uint64_t n);

/// Other integer types take the 32-bit form when they fit in it and the 64-bit form otherwise.
template <std::integral T>
bool UTisPrime(T n)
{
    if constexpr (sizeof(T) <= sizeof(uint32_t))
        return UTisPrime(uint32_t(n));
    else
        return UTisPrime(uint64_t(n));
}
template <std::integral T>
T UTnextPrime(T n)
{
    if constexpr (sizeof(T) <= sizeof(uint32_t))
        return T(UTnextPrime(uint32_t(n)));
    else
        return T(UTnextPrime(uint64_t(n)));
}

// ---------------------------------------------------------------------------------------------
// Angles

/// The angle equal to b modulo 2*pi that lies nearest to a (a tie keeps a + fmod(b - a, 2*pi)).
/// When a or b is infinite or NaN, b is returned unchanged. The float and integer forms compute
/// in double; the integer forms truncate the result to their type.
double UTnearestEquivalentAngle(double a, double b);
float UTnearestEquivalentAngle(float a, float b);
int32_t UTnearestEquivalentAngle(int32_t a, int32_t b);
int64_t UTnearestEquivalentAngle(int64_t a, int64_t b);

// ---------------------------------------------------------------------------------------------
// Ordering of two or three values, in place (int32, int64, float and double)

template <typename T>
concept UT_SortableScalar = std::same_as<T, int32_t> || std::same_as<T, int64_t> ||
                            std::same_as<T, float> || std::same_as<T, double>;

/// Swaps *p and *q when *q < *p.
template <UT_SortableScalar T>
inline void UTsort2(T* p, T* q)
{
    if (*q < *p)
        std::swap(*p, *q);
}

/// Reorders three values so that *p <= *q <= *r.
template <UT_SortableScalar T>
inline void UTsort3(T* p, T* q, T* r)
{
    UTsort2(p, q);
    UTsort2(q, r);
    UTsort2(p, q);
}

// ---------------------------------------------------------------------------------------------
// Terminals and COM

/// True when fd is -2 (a stream without a descriptor) or names a terminal.
bool UTisTerminal(int fd);
bool UTstdinIsTerminal();
bool UTstdoutIsTerminal();
bool UTstderrIsTerminal();

/// Initialises COM once on the calling thread. This system has no COM, so the initialisation
/// always succeeds; the per-thread flag still records it for the code that asks.
class UT_ComInitializer
{
public:
    UT_ComInitializer();
    /// Does nothing: the initialisation lasts for the thread's life.
    ~UT_ComInitializer() = default;

    UT_ComInitializer(const UT_ComInitializer&) = delete;
    UT_ComInitializer& operator=(const UT_ComInitializer&) = delete;

    /// Whether COM was initialised on the calling thread.
    static bool isInitialized();
};

// ---------------------------------------------------------------------------------------------
// Host and process

/// The machine's host name into buf (size bytes), cached after the first successful look-up.
/// With a cached name: copies it (cut to fit, see UTcopyText) and returns 0. Otherwise, when the
/// network started (UTstartupNetwork), asks the system and returns 0 on success, caching the
/// name, or -1 when the name does not fit or cannot be read; -1 when the network did not start.
int UTgetHostName(char* buf, int size);

/// Forgets the cached host name: the next UTgetHostName asks the system again.
void UTclearHostNameCache();

/// Copies src with its terminating NUL, at most size bytes. Returns strlen(src) when it fitted;
/// otherwise ends the copy with a NUL at buf[size - 1] (when size > 0) and returns size + 1.
/// UTcopyText(buf, "hello", 3) stores "he" and returns 4.
size_t UTcopyText(char* buf, const char* src, size_t size);

/// Whether the process runs with the administrator's rights (effective user id 0).
bool UTisAdministrator();

/// Room UTformatTime needs in its buffer.
inline constexpr size_t UT_FORMAT_TIME_ROOM = 26;

/// Writes the local time t as text into buf (UT_FORMAT_TIME_ROOM bytes): with the format
/// exactly "%r", hours without padding and minutes and seconds with two digits ("9:05:03");
/// with any other format the 24-character asctime text ("Wed Jun 30 21:49:08 1993"), without
/// its newline. A time that cannot be converted gives the empty text.
void UTformatTime(char* buf, const char* format, const time_t* t);

/// Creates one folder with the default permissions: 0, or -1 with errno set.
int UTmakeDirectory(const char* path);

/// Closes the system's performance-data key. The load figures here come from /proc, which
/// keeps nothing open, so there is nothing to close; the call stays for the exit callback
/// that the system-load reader registers.
void UTclosePerformanceDataKey();
