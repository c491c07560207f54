// Tests of the save-stream check: a good stream passes silently; a failed one answers false,
// reports a "Common" 4 record to the current error manager, and prints the diagnostic line
// only with QUILLON_VERBOSE_ERROR on and errno set.

#include "../support/ProcessState.h"

#include <UT/UT_CheckSaveStream.h>
#include <UT/UT_EnvControl.h>
#include <UT/UT_Error.h>
#include <UT/UT_ErrorManager.h>
#include <UT/UT_MutableString.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <string>

namespace
{
/// The switch set for the scope, restored afterwards.
struct VerboseErrors
{
    explicit VerboseErrors(bool on) : saved{{"QUILLON_VERBOSE_ERROR", on ? "1" : "0"}} {}
    support::SavedVariables saved;
};

struct SaveCase
{
    std::ios::iostate state;
    int error;
    bool verbose;
    const char* operation;
    const char* path;
    bool expectResult;
    std::string expectStderr;
    const char* expectMessage; // null: no record
};

std::string diagnostic(int error, const char* path, const char* operation)
{
    return std::string("Quillon Save error detected:errno ") + std::to_string(error) + " (" +
           std::strerror(error) + ") path(" + path + ") operation(" + operation + ")\n\r";
}

TEST(UT_CheckSaveStream, ReportsFailedSaves)
{
    const std::string noSpace = std::strerror(ENOSPC);
    const std::string saveNoSpace = "String Save <" + noSpace + "> ";
    const std::string savePath = saveNoSpace + "/data/out.bin";
    const std::string success = std::string("String Save <") + std::strerror(0) + "> ";
    const std::string anonymous = " <" + noSpace + "> /p";
    const SaveCase cases[] = {
        // A good stream: nothing at all, even with errno set; end of file is no failure.
        {std::ios::goodbit, ENOSPC, true, "String Save", nullptr, true, "", nullptr},
        {std::ios::eofbit, ENOSPC, true, "String Save", nullptr, true, "", nullptr},
        // errno 0: no line, but the runtime's text for 0 is still in the message.
        {std::ios::failbit, 0, true, "String Save", nullptr, false, "", success.c_str()},
        {std::ios::badbit, ENOSPC, true, "String Save", nullptr, false,
         diagnostic(ENOSPC, "", "String Save"), saveNoSpace.c_str()},
        {std::ios::failbit, ENOSPC, true, "String Save", "/data/out.bin", false,
         diagnostic(ENOSPC, "/data/out.bin", "String Save"), savePath.c_str()},
        {std::ios::badbit, ENOSPC, false, "String Save", "/data/out.bin", false, "",
         savePath.c_str()},
        {std::ios::badbit, ENOSPC, true, nullptr, "/p", false, diagnostic(ENOSPC, "/p", ""),
         anonymous.c_str()},
    };
    for (const SaveCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " errno " << c.error
                                        << " verbose " << c.verbose);
        VerboseErrors verbose(c.verbose);
        UT_ScopedErrorManager scope;
        std::ostringstream os;
        os.setstate(c.state);
        testing::internal::CaptureStderr();
        errno = c.error;
        const bool result = UTcheckSaveStream(os, c.operation, c.path);
        EXPECT_EQ(errno, c.error); // read, never reset
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expectStderr);
        EXPECT_EQ(result, c.expectResult);
        EXPECT_EQ(os.rdstate(), c.state); // the state is the caller's to clear
        if (!c.expectMessage)
        {
            EXPECT_EQ(scope.recordCount(), 0);
            EXPECT_EQ(scope.highestSeverity(), 0);
            continue;
        }
        ASSERT_EQ(scope.recordCount(), 1);
        const UT_Error* record = scope.record(0);
        EXPECT_STREQ(record->getType(), "Common");
        EXPECT_EQ(record->getCode(), 4);
        EXPECT_EQ(record->getSeverity(), 4);
        EXPECT_STREQ(record->getMessage(), c.expectMessage);
        EXPECT_EQ(scope.highestSeverity(), 4);
    }
}

TEST(UT_CheckSaveStream, SeverityOnlyManagerKeepsNoRecord)
{
    VerboseErrors quiet(false);
    UT_ScopedErrorManager scope;
    scope.setSeverityOnly(true);
    std::ostringstream os;
    os.setstate(std::ios::badbit);
    errno = EIO;
    EXPECT_FALSE(UTcheckSaveStream(UT_OStreamRef(os), "String Save", nullptr));
    EXPECT_EQ(scope.recordCount(), 0);
    EXPECT_EQ(scope.highestSeverity(), 4);
}

TEST(UT_CheckSaveStream, StringWritersReportThroughIt)
{
    VerboseErrors quiet(false);
    UT_ScopedErrorManager scope;
    std::ostringstream os;
    os.setstate(std::ios::failbit);
    errno = 0;
    UT_MutableString text("payload");
    EXPECT_FALSE(text.writeTo(os, false));
    EXPECT_FALSE(text.writeTo(UT_OStreamRef(os), true));
    ASSERT_EQ(scope.recordCount(), 2);
    EXPECT_EQ(std::string(scope.record(1)->getMessage()).rfind("String Save <", 0), 0u);
}
} // namespace
