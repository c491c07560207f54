#include "UT_PlatformUtil.h"

#include "UT_MutableString.h"
#include "UT_ProcessEnv.h"
#include "UT_RecursiveSRWLock.h"
#include "UT_TempBuffer.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include <sys/stat.h>
#include <unistd.h>

// ---------------------------------------------------------------------------------------------
// Random numbers

namespace
{
/// The calling thread's generator state {x0, x1, x2}: X = x2 * 2^32 + x1 * 2^16 + x0.
thread_local uint16_t theRandomState[3] = {0x330E, 0xABCD, 0x1234};

constexpr uint64_t theRandomMultiplier = 0x5DEECE66Dull;
constexpr uint64_t theRandomIncrement = 0xB;
constexpr uint64_t theRandomMask = (uint64_t(1) << 48) - 1;
} // namespace

double UTthreadDrand48()
{
    uint16_t* x = theRandomState;
    uint64_t state = (uint64_t(x[2]) << 32) | (uint64_t(x[1]) << 16) | x[0];
    state = (theRandomMultiplier * state + theRandomIncrement) & theRandomMask;
    x[0] = uint16_t(state);
    x[1] = uint16_t(state >> 16);
    x[2] = uint16_t(state >> 32);
    // Each partial sum is exact, so this is X / 2^48 to the last bit.
    return std::ldexp(double(x[0]), -48) + std::ldexp(double(x[1]), -32) +
           std::ldexp(double(x[2]), -16);
}

void UTthreadSrand48(int32_t seed)
{
    uint32_t bits = uint32_t(seed);
    theRandomState[0] = 0x330E;
    theRandomState[1] = uint16_t(bits);
    theRandomState[2] = uint16_t(bits >> 16);
}

// ---------------------------------------------------------------------------------------------
// Text tests

namespace
{
bool utIsSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool utIsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool utIsSign(char c)
{
    return c == '+' || c == '-';
}

const char* utSkipSpace(const char* s)
{
    while (utIsSpace(*s))
        ++s;
    return s;
}

/// True when nothing but white space is left.
bool utOnlySpaceLeft(const char* s)
{
    return *utSkipSpace(s) == '\0';
}

/// Skips a run of digits.
const char* utSkipDigits(const char* s)
{
    while (utIsDigit(*s))
        ++s;
    return s;
}

/// Whether text starts with prefix, ignoring the case of ASCII letters.
bool utStartsWithNoCase(const char* text, const char* prefix)
{
    for (; *prefix; ++text, ++prefix)
    {
        unsigned char a = static_cast<unsigned char>(*text);
        unsigned char b = static_cast<unsigned char>(*prefix);
        if (a >= 'A' && a <= 'Z')
            a = static_cast<unsigned char>(a - 'A' + 'a');
        if (a != b)
            return false;
    }
    return true;
}
} // namespace

bool UTisFloatText(const char* text)
{
    if (!text)
        return false;
    const char* s = utSkipSpace(text);
    if (utIsSign(*s))
        ++s;
    bool sawDigit = false;
    bool sawDot = false;
    for (;; ++s)
    {
        if (utIsDigit(*s))
            sawDigit = true;
        else if (*s == '.' && !sawDot)
            sawDot = true;
        else
            break;
    }
    if (*s == 'e' || *s == 'E')
    {
        if (!sawDigit)
            return false;
        ++s;
        if (utIsSign(*s))
            ++s;
        const char* digits = s;
        s = utSkipDigits(s);
        if (s == digits)
            return false;
    }
    return sawDigit && utOnlySpaceLeft(s);
}

bool UTisIntegerText(const char* text)
{
    if (!text)
        return false;
    const char* s = utSkipSpace(text);
    if (utIsSign(*s))
        ++s;
    const char* digits = s;
    s = utSkipDigits(s);
    return s != digits && utOnlySpaceLeft(s);
}

bool UTisNonFiniteText(const char* text)
{
    if (!text)
        return false;
    const char* s = text;
    if (*s == '-')
        ++s;
    switch (*s)
    {
    case '1':
        return utStartsWithNoCase(s, "1.#inf") || utStartsWithNoCase(s, "1.#ind");
    case 'i':
    case 'I':
        return utStartsWithNoCase(s, "inf");
    case 'n':
    case 'N':
        return utStartsWithNoCase(s, "nan");
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Primes

namespace
{
template <typename T>
bool utIsPrime(T n)
{
    if (n == 2)
        return true;
    if (n < 2 || n % 2 == 0)
        return false;
    // d <= n / d is d <= floor(sqrt(n)) without rounding or overflow.
    for (T d = 3; d <= n / d; d += 2)
    {
        if (n % d == 0)
            return false;
    }
    return true;
}

template <typename T>
T utNextPrime(T n)
{
    if (n <= 2)
        return 2;
    T candidate = n % 2 == 0 ? n + 1 : n;
    for (; candidate >= n; candidate += 2)
    {
        if (utIsPrime(candidate))
            return candidate;
    }
    return 0; // passed the largest prime of the type
}
} // namespace

bool UTisPrime(uint32_t n)
{
    return utIsPrime(n);
}

bool UTisPrime(uint64_t n)
{
    return utIsPrime(n);
}

uint32_t UTnextPrime(uint32_t n)
{
    return utNextPrime(n);
}

uint64_t UTnextPrime(uint64_t n)
{
    return utNextPrime(n);
}

// ---------------------------------------------------------------------------------------------
// Angles

namespace
{
constexpr double theTwoPi = 6.283185307179586;

template <typename T>
T utTruncate(double value)
{
    constexpr double lowest = double(std::numeric_limits<T>::min());
    constexpr double highest = double(std::numeric_limits<T>::max());
    if (value <= lowest)
        return std::numeric_limits<T>::min();
    if (value >= highest)
        return std::numeric_limits<T>::max();
    return T(value);
}
} // namespace

double UTnearestEquivalentAngle(double a, double b)
{
    if (!std::isfinite(a) || !std::isfinite(b))
        return b;
    double d = std::fmod(b - a, theTwoPi);
    double magnitude = std::fabs(d);
    if (magnitude > theTwoPi - magnitude)
        return d < 0 ? a + d + theTwoPi : a + d - theTwoPi;
    return a + d;
}

float UTnearestEquivalentAngle(float a, float b)
{
    return float(UTnearestEquivalentAngle(double(a), double(b)));
}

int32_t UTnearestEquivalentAngle(int32_t a, int32_t b)
{
    return utTruncate<int32_t>(UTnearestEquivalentAngle(double(a), double(b)));
}

int64_t UTnearestEquivalentAngle(int64_t a, int64_t b)
{
    return utTruncate<int64_t>(UTnearestEquivalentAngle(double(a), double(b)));
}

// ---------------------------------------------------------------------------------------------
// Terminals and COM

bool UTisTerminal(int fd)
{
    return fd == -2 || isatty(fd) == 1;
}

bool UTstdinIsTerminal()
{
    return UTisTerminal(fileno(stdin));
}

bool UTstdoutIsTerminal()
{
    return UTisTerminal(fileno(stdout));
}

bool UTstderrIsTerminal()
{
    return UTisTerminal(fileno(stderr));
}

namespace
{
/// True once COM was initialised on this thread.
thread_local bool theComInitialized = false;
} // namespace

UT_ComInitializer::UT_ComInitializer()
{
    theComInitialized = true;
}

bool UT_ComInitializer::isInitialized()
{
    return theComInitialized;
}

// ---------------------------------------------------------------------------------------------
// Host and process

namespace
{
/// Guards the cached host name.
UT_RecursiveSRWLock theHostNameLock;

/// The host name of the first successful look-up; empty until then. Never destroyed, so that
/// exit callbacks can still ask for it.
UT_MutableString& utHostNameCache()
{
    static UT_MutableString* theCache = new UT_MutableString;
    return *theCache;
}
} // namespace

int UTgetHostName(char* buf, int size)
{
    UT_RecursiveLockScope scope(theHostNameLock);
    UT_MutableString& cache = utHostNameCache();
    if (!cache.isEmpty())
    {
        UTcopyText(buf, cache.c_str(), size_t(std::max(size, 0)));
        return 0;
    }
    if (!UTstartupNetwork() || size <= 0)
        return -1;
    // gethostname fails rather than cut a name that does not fit, so a success is terminated.
    UT_TempBuffer<char> name(size);
    if (gethostname(name.data(), size_t(size)) != 0)
        return -1;
    UTcopyText(buf, name.data(), size_t(size));
    cache.deepAssign(name.data());
    return 0;
}

void UTclearHostNameCache()
{
    UT_RecursiveLockScope scope(theHostNameLock);
    utHostNameCache().deepAssign(nullptr);
}

size_t UTcopyText(char* buf, const char* src, size_t size)
{
    size_t length = std::strlen(src);
    if (length < size)
    {
        std::memcpy(buf, src, length + 1);
        return length;
    }
    if (size > 0)
    {
        std::memcpy(buf, src, size - 1);
        buf[size - 1] = '\0';
    }
    return size + 1;
}

bool UTisAdministrator()
{
    return geteuid() == 0;
}

void UTformatTime(char* buf, const char* format, const time_t* t)
{
    buf[0] = '\0';
    tm local;
    if (!t || !localtime_r(t, &local))
        return;
    if (format && std::strcmp(format, "%r") == 0)
        std::snprintf(buf, UT_FORMAT_TIME_ROOM, "%d:%02d:%02d", local.tm_hour, local.tm_min,
                      local.tm_sec);
    else if (!asctime_r(&local, buf))
        buf[0] = '\0';
    if (char* newline = std::strchr(buf, '\n'))
        *newline = '\0';
}

int UTmakeDirectory(const char* path)
{
    if (!path)
    {
        errno = EINVAL;
        return -1;
    }
    return mkdir(path, 0777);
}

void UTclosePerformanceDataKey()
{
}
