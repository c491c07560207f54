// The small platform utilities: the per-thread drand48 against glibc's, the text tests,
// primes against a sieve, angles, ordering, terminals, COM flag, text copy and time text.
#include <UT/UT_PlatformUtil.h>
#include <UT/UT_ProcessEnv.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace
{
constexpr double thePi = 3.141592653589793;
constexpr double theTwoPi = 6.283185307179586;
} // namespace

TEST(UT_PlatformUtil, Drand48MatchesGlibc)
{
    // A fresh thread starts from X = 0x1234ABCD330E, as glibc's erand48 does from that state.
    std::vector<double> ours, fresh;
    std::thread([&] {
        for (int i = 0; i < 1000; ++i)
            ours.push_back(UTthreadDrand48());
    }).join();
    std::thread([&] { fresh.push_back(UTthreadDrand48()); }).join();
    unsigned short x[3] = {0x330E, 0xABCD, 0x1234};
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(ours[i], erand48(x)) << "step " << i;
    EXPECT_EQ(fresh[0], ours[0]);

    // Seeding follows srand48, also for negative seeds and 0 (which restarts from x = 0x330E).
    for (int32_t seed : {0, 1, -1, 42, INT32_MAX, INT32_MIN, 0x1234ABCD})
    {
        SCOPED_TRACE(seed);
        UTthreadSrand48(seed);
        srand48(seed);
        for (int i = 0; i < 100; ++i)
        {
            double value = UTthreadDrand48();
            ASSERT_EQ(value, drand48());
            ASSERT_GE(value, 0.0);
            ASSERT_LT(value, 1.0);
        }
    }
}

TEST(UT_PlatformUtil, TextTests)
{
    struct Case
    {
        const char* text;
        bool isFloat;
        bool isInteger;
        bool isNonFinite;
    } cases[] = {
        {" -1.5e+3 ", true, false, false},
        {".5", true, false, false},
        {"5.", true, false, false},
        {"5.e3", true, false, false},
        {"\t\n+7E-02\r", true, false, false},
        {"1e", false, false, false},
        {"1e+", false, false, false},
        {"1e ", false, false, false},
        {"e5", false, false, false},
        {".e5", false, false, false},
        {"1.2.3", false, false, false},
        {"1e5.", false, false, false},
        {"1e5e3", false, false, false},
        {"1 2", false, false, false},
        {".", false, false, false},
        {"+42", true, true, false},
        {"  7  ", true, true, false},
        {"4 2", false, false, false},
        {"", false, false, false},
        {"-", false, false, false},
        {"+-1", false, false, false},
        {"12x", false, false, false},
        {"-INF", false, false, true},
        {"nan(ind)", false, false, true},
        {"1.#IND00", false, false, true},
        {"-1.#inf", false, false, true},
        {"infx", false, false, true},
        {"infinity", false, false, true},
        {"Nan", false, false, true},
        {"1.5", true, false, false},
        {"+inf", false, false, false},
        {" inf", false, false, false},
        {"in", false, false, false},
        {"1.#", false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        EXPECT_EQ(UTisFloatText(c.text), c.isFloat);
        EXPECT_EQ(UTisIntegerText(c.text), c.isInteger);
        EXPECT_EQ(UTisNonFiniteText(c.text), c.isNonFinite);
    }
    EXPECT_FALSE(UTisFloatText(nullptr));
    EXPECT_FALSE(UTisIntegerText(nullptr));
    EXPECT_FALSE(UTisNonFiniteText(nullptr));
}

TEST(UT_PlatformUtil, PrimesAgreeWithASieve)
{
    constexpr uint32_t limit = 20000;
    constexpr uint32_t firstPrimeAbove = 20011;
    std::vector<bool> composite(limit + 1, false);
    composite[0] = composite[1] = true;
    for (uint32_t i = 2; i * i <= limit; ++i)
        if (!composite[i])
            for (uint32_t j = i * i; j <= limit; j += i)
                composite[j] = true;
    uint32_t next = firstPrimeAbove;
    for (uint32_t n = limit; n-- > 0;)
    {
        if (!composite[n])
            next = n;
        ASSERT_EQ(UTisPrime(n), !composite[n]) << n;
        ASSERT_EQ(UTisPrime(uint64_t(n)), !composite[n]) << n;
        ASSERT_EQ(UTnextPrime(n), n <= 2 ? 2u : next) << n;
    }

    EXPECT_EQ(UTnextPrime(14), 17);
    EXPECT_FALSE(UTisPrime(9));
    EXPECT_TRUE(UTisPrime(2));
    EXPECT_FALSE(UTisPrime(4293001441u));          // 65521^2: the divisor equals the root
    EXPECT_TRUE(UTisPrime(4294967291u));           // the largest 32-bit prime
    EXPECT_EQ(UTnextPrime(4294967292u), 0u);       // none above it in 32 bits
    EXPECT_FALSE(UTisPrime(uint64_t(4294967297))); // 641 * 6700417
    EXPECT_EQ(UTnextPrime(uint64_t(4294967292)), uint64_t(4294967311));
    EXPECT_EQ(UTnextPrime(uint64_t(0)), 2u);
}

TEST(UT_PlatformUtil, NearestEquivalentAngle)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        double a, b, expected;
    } cases[] = {
        {0, 7, 7 - theTwoPi},
        {0, thePi, thePi},             // a tie keeps a + d
        {0, -thePi, -thePi},
        {0, -7, -7 + theTwoPi},
        {10, 0, 2 * theTwoPi},
        {-10, 0, -2 * theTwoPi},
        {1, 1 + 3 * theTwoPi, 1},
        {0.5, 0.25, 0.25},
        {nan, 1, 1},
        {1, inf, inf},
        {-inf, 2, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.a << ", " << c.b);
        double got = UTnearestEquivalentAngle(c.a, c.b);
        if (!std::isfinite(c.a) || !std::isfinite(c.b))
        {
            EXPECT_EQ(got, c.b);
            continue;
        }
        EXPECT_NEAR(got, c.expected, 1e-12);
        EXPECT_NEAR(std::remainder(got - c.b, theTwoPi), 0.0, 1e-12);
    }
    EXPECT_TRUE(std::isnan(UTnearestEquivalentAngle(1.0, nan)));
    EXPECT_FLOAT_EQ(UTnearestEquivalentAngle(0.0f, 7.0f), float(7 - theTwoPi));
    EXPECT_EQ(UTnearestEquivalentAngle(int32_t(0), int32_t(10)), -2); // 10 - 2*pi, truncated
    EXPECT_EQ(UTnearestEquivalentAngle(int64_t(100), int64_t(0)), 100);
    EXPECT_EQ(UTnearestEquivalentAngle(INT32_MAX, 0), INT32_MAX); // clamped, not wrapped
}

TEST(UT_PlatformUtil, SortTwoAndThree)
{
    int orders[6][3] = {{1, 2, 3}, {1, 3, 2}, {2, 1, 3}, {2, 3, 1}, {3, 1, 2}, {3, 2, 1}};
    for (auto& order : orders)
    {
        int32_t a = order[0], b = order[1], c = order[2];
        UTsort3(&a, &b, &c);
        EXPECT_TRUE(a == 1 && b == 2 && c == 3) << order[0] << order[1] << order[2];
        double x = order[0] / 2.0, y = order[1] / 2.0, z = order[2] / 2.0;
        UTsort3(&x, &y, &z);
        EXPECT_TRUE(x == 0.5 && y == 1.0 && z == 1.5);
    }
    int64_t p = 5, q = -5;
    UTsort2(&p, &q);
    EXPECT_TRUE(p == -5 && q == 5);
    float f = 1, g = 2;
    UTsort2(&f, &g);
    EXPECT_TRUE(f == 1 && g == 2);
    int32_t d1 = 2, d2 = 1, d3 = 2;
    UTsort3(&d1, &d2, &d3);
    EXPECT_TRUE(d1 == 1 && d2 == 2 && d3 == 2);
}

TEST(UT_PlatformUtil, TerminalTests)
{
    EXPECT_TRUE(UTisTerminal(-2));
    EXPECT_FALSE(UTisTerminal(-1));
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    EXPECT_FALSE(UTisTerminal(fds[0]));
    close(fds[0]);
    close(fds[1]);
    EXPECT_EQ(UTstdinIsTerminal(), isatty(0) == 1);
    EXPECT_EQ(UTstderrIsTerminal(), isatty(2) == 1);
}

TEST(UT_PlatformUtil, ComFlagIsPerThread)
{
    bool before = true, during = false, after = false, other = true;
    std::thread([&] {
        before = UT_ComInitializer::isInitialized();
        {
            UT_ComInitializer com;
            during = UT_ComInitializer::isInitialized();
        }
        after = UT_ComInitializer::isInitialized(); // it lasts for the thread's life
    }).join();
    std::thread([&] { other = UT_ComInitializer::isInitialized(); }).join();
    EXPECT_FALSE(before);
    EXPECT_TRUE(during);
    EXPECT_TRUE(after);
    EXPECT_FALSE(other);
}

TEST(UT_PlatformUtil, CopyText)
{
    struct Case
    {
        const char* src;
        size_t size;
        const char* stored;
        size_t result;
    } cases[] = {
        {"hello", 3, "he", 4},   {"hello", 5, "hell", 6}, {"hello", 6, "hello", 5},
        {"hello", 64, "hello", 5}, {"", 1, "", 0},       {"x", 1, "", 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.src << " into " << c.size);
        char buf[64];
        std::memset(buf, '#', sizeof(buf));
        EXPECT_EQ(UTcopyText(buf, c.src, c.size), c.result);
        EXPECT_STREQ(buf, c.stored);
        EXPECT_EQ(buf[std::min(c.size, sizeof(buf) - 1)], '#'); // nothing beyond size bytes
    }
    char untouched[4] = "abc";
    EXPECT_EQ(UTcopyText(untouched, "xyz", 0), 1u);
    EXPECT_STREQ(untouched, "abc");
}

TEST(UT_PlatformUtil, FormatTime)
{
    const char* oldZone = std::getenv("TZ");
    std::string saved = oldZone ? oldZone : "";
    setenv("TZ", "UTC", 1);
    tzset();
    struct Case
    {
        time_t t;
        const char* format;
        const char* expected;
    } cases[] = {
        {0, "%c", "Thu Jan  1 00:00:00 1970"},
        {0, nullptr, "Thu Jan  1 00:00:00 1970"},
        {9 * 3600 + 5 * 60 + 3, "%r", "9:05:03"},
        {45296, "%r", "12:34:56"},
        {0, "%r ", "Thu Jan  1 00:00:00 1970"},
        {1700000000, "", "Tue Nov 14 22:13:20 2023"},
    };
    for (const Case& c : cases)
    {
        char buf[UT_FORMAT_TIME_ROOM];
        UTformatTime(buf, c.format, &c.t);
        EXPECT_STREQ(buf, c.expected);
    }
    char buf[UT_FORMAT_TIME_ROOM] = "x";
    UTformatTime(buf, "%r", nullptr);
    EXPECT_STREQ(buf, "");
    if (oldZone)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(UT_PlatformUtil, MakeDirectory)
{
    std::string path = (std::filesystem::temp_directory_path() /
                        ("ut_mkdir_" + std::to_string(getpid()))).string();
    std::filesystem::remove_all(path);
    EXPECT_EQ(UTmakeDirectory(path.c_str()), 0);
    EXPECT_TRUE(std::filesystem::is_directory(path));
    errno = 0;
    EXPECT_EQ(UTmakeDirectory(path.c_str()), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(UTmakeDirectory(nullptr), -1);
    std::filesystem::remove_all(path);
}

TEST(UT_PlatformUtil, HostNameIsCachedAfterTheFirstLookUp)
{
    char system[256] = {};
    ASSERT_EQ(gethostname(system, sizeof(system) - 1), 0);
    const size_t length = std::strlen(system);
    UTclearHostNameCache();
    char buf[256];
    if (!UTstartupNetwork())
    {
        EXPECT_EQ(UTgetHostName(buf, sizeof(buf)), -1);
        return;
    }
    ASSERT_GE(length, 2u) << "the test needs a host name of two characters or more";

    // Before the cache is filled, a name that does not fit fails and leaves buf alone.
    std::strcpy(buf, "untouched");
    EXPECT_EQ(UTgetHostName(buf, 2), -1);
    EXPECT_STREQ(buf, "untouched");

    EXPECT_EQ(UTgetHostName(buf, sizeof(buf)), 0);
    EXPECT_STREQ(buf, system);
    // From the cache a short buffer receives the cut name, and the call succeeds.
    EXPECT_EQ(UTgetHostName(buf, 2), 0);
    EXPECT_EQ(buf[0], system[0]);
    EXPECT_EQ(buf[1], '\0');

    UTclearHostNameCache();
    EXPECT_EQ(UTgetHostName(buf, 2), -1);
    EXPECT_EQ(UTgetHostName(buf, sizeof(buf)), 0);
    EXPECT_STREQ(buf, system);
}
