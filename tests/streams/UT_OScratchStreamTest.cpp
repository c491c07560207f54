// Scratch streams in memory and in their private temporary file, which goes with them.
#include <UT/UT_MutableString.h>
#include <UT/UT_OScratchStream.h>
#include <UT/UT_TempFile.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
std::string pattern(size_t n, int seed)
{
    std::string s(n, ' ');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 7 + static_cast<size_t>(seed)) & 0xFF);
    return s;
}

bool exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}
} // namespace

TEST(UT_OScratchStream, SmallDataStaysInMemory)
{
    UT_OScratchStream scratch(1000);
    ASSERT_TRUE(scratch.inMemory());
    EXPECT_EQ(scratch.filePath(), nullptr);
    const std::string data = pattern(1000, 1);
    scratch.stream().write(data.data(), static_cast<std::streamsize>(data.size()));
    std::ostringstream out;
    EXPECT_TRUE(scratch.writeTo(out));
    EXPECT_EQ(out.str(), data);
}

// An expected size beyond half of any machine's memory goes to a file; nothing of that size
// is allocated or written.
TEST(UT_OScratchStream, LargeDataGoesToAPrivateFileThatIsRemoved)
{
    std::string path;
    {
        UT_OScratchStream scratch(std::numeric_limits<int64_t>::max());
        ASSERT_FALSE(scratch.inMemory());
        ASSERT_NE(scratch.filePath(), nullptr);
        path = scratch.filePath();
        ASSERT_FALSE(path.empty());
        EXPECT_EQ(path.rfind(UTtempDirectory(), 0), 0u) << path;
        struct stat st;
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);

        std::ostringstream empty;
        EXPECT_TRUE(scratch.writeTo(empty));
        EXPECT_EQ(empty.str(), "");

        // Larger than one copy piece, then more after a first copy: the copy leaves the
        // positions where they were.
        const std::string first = pattern(150000, 2);
        const std::string second = pattern(777, 3);
        scratch.stream().write(first.data(), static_cast<std::streamsize>(first.size()));
        std::ostringstream out;
        EXPECT_TRUE(scratch.writeTo(out));
        EXPECT_EQ(out.str(), first);
        scratch.stream().write(second.data(), static_cast<std::streamsize>(second.size()));
        std::ostringstream again;
        EXPECT_TRUE(scratch.writeTo(again));
        EXPECT_EQ(again.str(), first + second);
    }
    EXPECT_FALSE(exists(path)) << path;
}

// The names of the temporary folder are handed out in order and may be taken by anyone who
// can write there: a link planted on the next one is passed over, not followed.
TEST(UT_OScratchStream, PlantedNamesAreNotOpened)
{
    UT_MutableString probe;
    UTtempFilePath(probe, true, nullptr);
    ASSERT_TRUE(*probe.c_str());
    // probe is qroot<pid>-<n>.tmp; the scratch stream's first try is n + 1.
    std::string next = probe.c_str();
    const size_t dash = next.rfind('-');
    const size_t dot = next.rfind('.');
    ASSERT_TRUE(dash != std::string::npos && dot != std::string::npos && dash < dot);
    next = next.substr(0, dash + 1) +
           std::to_string(std::stoll(next.substr(dash + 1, dot - dash - 1)) + 1) + next.substr(dot);

    const std::string victim = next + ".victim";
    {
        std::ofstream(victim) << "keep";
    }
    ASSERT_EQ(symlink(victim.c_str(), next.c_str()), 0);
    {
        UT_OScratchStream scratch(std::numeric_limits<int64_t>::max());
        ASSERT_FALSE(scratch.inMemory());
        EXPECT_NE(std::string(scratch.filePath()), next);
        scratch.stream() << "scratch data";
        std::ostringstream out;
        EXPECT_TRUE(scratch.writeTo(out));
        EXPECT_EQ(out.str(), "scratch data");
    }
    std::ifstream in(victim);
    std::string kept;
    in >> kept;
    EXPECT_EQ(kept, "keep");
    EXPECT_TRUE(exists(next));
    unlink(next.c_str());
    unlink(victim.c_str());
}
