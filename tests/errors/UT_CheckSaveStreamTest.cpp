// Tests of the save-stream check: a good stream passes silently, a failed one answers false,
// and the diagnostic line appears only with QUILLON_VERBOSE_ERROR on and errno set.

#include <UT/UT_CheckSaveStream.h>
#include <UT/UT_EnvControl.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <string>

namespace
{
/// Runs the check on a stream in the given state with errno set, capturing standard error.
std::string checkOutput(std::ios::iostate state, int error, bool* result)
{
    std::ostringstream os;
    os.setstate(state);
    testing::internal::CaptureStderr();
    errno = error;
    *result = UTcheckSaveStream(os, "String Save", nullptr);
    // errno is read, never reset.
    EXPECT_EQ(errno, error);
    return testing::internal::GetCapturedStderr();
}

class VerboseErrors
{
public:
    explicit VerboseErrors(bool on) { UT_EnvControl::updateVariable("QUILLON_VERBOSE_ERROR", on ? "1" : "0"); }
    ~VerboseErrors() { UT_EnvControl::updateVariable("QUILLON_VERBOSE_ERROR", "0"); }
};

TEST(UT_CheckSaveStream, GoodStreamPasses)
{
    VerboseErrors verbose(true);
    bool result = false;
    EXPECT_EQ(checkOutput(std::ios::goodbit, ENOSPC, &result), "");
    EXPECT_TRUE(result);
    // End of file alone is not a failure.
    EXPECT_EQ(checkOutput(std::ios::eofbit, ENOSPC, &result), "");
    EXPECT_TRUE(result);
}

TEST(UT_CheckSaveStream, FailedStreamAnswersFalse)
{
    bool result = true;
    {
        VerboseErrors verbose(true);
        const std::string expected = std::string("Quillon Save error detected:errno ") +
                                     std::to_string(ENOSPC) + " (" + std::strerror(ENOSPC) +
                                     ") path() operation(String Save)\n\r";
        EXPECT_EQ(checkOutput(std::ios::badbit, ENOSPC, &result), expected);
        EXPECT_FALSE(result);
        result = true;
        EXPECT_EQ(checkOutput(std::ios::failbit, 0, &result), ""); // errno 0: no line
        EXPECT_FALSE(result);
    }
    VerboseErrors quiet(false);
    result = true;
    EXPECT_EQ(checkOutput(std::ios::failbit, ENOSPC, &result), "");
    EXPECT_FALSE(result);

    std::ostringstream os;
    os.setstate(std::ios::badbit);
    EXPECT_FALSE(UTcheckSaveStream(os, nullptr, "/some/path"));
    EXPECT_TRUE(os.bad()); // the state is the caller's to clear
}
} // namespace
