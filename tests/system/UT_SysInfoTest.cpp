// Tests of the system facts against the kernel's and the shell's own view: processor count and
// name, memory, operating-system name, Ethernet addresses with the primary address and host
// number, and the platform names.
#include <UT/UT_SysInfo.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <sched.h>
#include <unistd.h>

namespace
{
// Gives an empty string for a file that is missing or cannot be read, which then matches none of
// the values compared below.
std::string readFirstLine(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

/// The standard output of a shell command, without its last newline.
std::string shellOutput(const char* command)
{
    std::string out;
    FILE* pipe = popen(command, "r");
    // A pipe that cannot be opened gives the same empty string as a command that prints nothing,
    // so callers have to treat empty as unknown.
    if (!pipe)
        return out;
    char chunk[256];
    size_t n;
    while ((n = fread(chunk, 1, sizeof(chunk), pipe)) > 0)
        out.append(chunk, n);
    pclose(pipe);
    if (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

std::string text(const UT_EthernetAddress& address)
{
    // Six pairs of digits, five colons and the closing zero: 12 + 5 + 1 = 18. Lower-case digits in
    // pairs match the kernel's spelling and make the order of the texts the order of the numbers.
    char buffer[18];
    snprintf(buffer, sizeof(buffer), "%02x:%02x:%02x:%02x:%02x:%02x", address.bytes[0],
             address.bytes[1], address.bytes[2], address.bytes[3], address.bytes[4],
             address.bytes[5]);
    return buffer;
}

// Takes at most six bytes; missing ones stay 0.
UT_EthernetAddress address(std::initializer_list<uint8_t> bytes)
{
    UT_EthernetAddress a{};
    std::copy(bytes.begin(), bytes.end(), a.bytes);
    return a;
}
} // namespace

TEST(UT_SysInfo, LogicalProcessorsFollowTheAffinityMask)
{
    cpu_set_t saved;
    ASSERT_EQ(sched_getaffinity(0, sizeof(saved), &saved), 0);
    // The mask may be narrower than the machine and may also name processors that are not online,
    // so the smaller count is expected.
    EXPECT_EQ(UTgetLogicalProcessorCount(),
              std::min<int>(CPU_COUNT(&saved), static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN))));

    // Narrowed to one processor, the count follows.
    int first = 0;
    // Takes a processor from the saved mask, since one outside it might not be allowed. The mask
    // of a running thread is never empty, so the loop ends.
    while (!CPU_ISSET(first, &saved))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
    // Read into a variable so that the old mask is back before anything is checked; otherwise the
    // rest of the run would stay on one processor.
    const int32_t narrowed = UTgetLogicalProcessorCount();
    sched_setaffinity(0, sizeof(saved), &saved);
    EXPECT_EQ(narrowed, 1);

    EXPECT_EQ(UTgetProcessorGroupInfo(), nullptr);
    EXPECT_EQ(UTgetSetThreadGroupAffinity(), nullptr);
}

TEST(UT_SysInfo, ProcessorNameAndMemory)
{
    // Some machines have no model name line in /proc/cpuinfo. The text is then empty, and only a
    // name of some length is asked for. Blanks at the end are cut before comparing.
    std::string model =
        shellOutput("sed -n 's/^model name[[:space:]]*: *//p' /proc/cpuinfo | head -n1");
    while (!model.empty() && isspace(static_cast<unsigned char>(model.back())))
        model.pop_back();
    const UT_StringHolder name = UTgetCpuName();
    if (!model.empty())
    {
        EXPECT_STREQ(name.c_str(), model.c_str());
    }
    EXPECT_GT(name.length(), 0);

    const std::string total = shellOutput("awk '/^MemTotal:/ {print $2}' /proc/meminfo");
    ASSERT_FALSE(total.empty());
    // /proc/meminfo counts in units of 1024 bytes, the library in bytes.
    EXPECT_EQ(UTgetTotalPhysicalMemory(), std::stoull(total) * 1024);
}

TEST(UT_SysInfo, OperatingSystemName)
{
    // The shell reads the file itself, so quotes and escapes around the name are resolved as the
    // format intends. Without the file or the entry the fallback name below applies.
    std::string pretty =
        shellOutput("sh -c '. /etc/os-release 2>/dev/null && printf %s \"$PRETTY_NAME\"'");
    if (pretty.empty())
        pretty = "Linux Unknown Version";
    const std::string machine = shellOutput("uname -m");
    // Only these two machine types get a suffix; any other leaves the name as it is.
    const std::string suffix = machine == "x86_64" ? " x64" : machine == "aarch64" ? " ARM64" : "";
    EXPECT_EQ(std::string(UTreadOSProductName().c_str()), pretty + suffix);
    EXPECT_EQ(std::string(UTgetOSName().c_str()), pretty + suffix);
}

TEST(UT_SysInfo, EthernetAddressesAndHostNumber)
{
    // The kernel's list: interfaces of hardware type 1 (Ethernet) with 6-byte addresses.
    std::vector<std::string> expected;
    for (const auto& entry : std::filesystem::directory_iterator("/sys/class/net"))
    {
        const std::string folder = entry.path().string();
        if (readFirstLine(folder + "/type") == "1" && readFirstLine(folder + "/addr_len") == "6")
            expected.push_back(readFirstLine(folder + "/address"));
    }
    UT_Array<UT_EthernetAddress> addresses;
    addresses.append(address({9, 9, 9, 9, 9, 9})); // replaced
    UTgetEthernetAddresses(addresses);
    std::vector<std::string> found;
    for (const UT_EthernetAddress& a : addresses)
        found.push_back(text(a));
    // The two lists may name the interfaces in different orders, so both are sorted before they
    // are compared.
    std::sort(expected.begin(), expected.end());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, expected);

    UT_EthernetAddress primary{};
    uint64_t host = 0;
    // Both calls succeed exactly when there is an Ethernet address. Without one the case ends
    // below, before front() would be called on an empty list.
    ASSERT_EQ(UTgetPrimaryEthernetAddress(&primary), !expected.empty());
    ASSERT_EQ(UTgetHostNumber(&host), !expected.empty());
    if (expected.empty())
        return;
    EXPECT_EQ(text(primary), expected.front()); // the smallest, as the sorted texts show
    // The host number is the primary address read as one 48-bit number, first byte highest:
    // 00:0b:05:06:07:08 gives 0x000b05060708.
    EXPECT_EQ(host,
              std::stoull(std::regex_replace(expected.front(), std::regex(":"), ""), nullptr, 16));
}

TEST(UT_SysInfo, SmallestAddressIsThePrimary)
{
    UT_Array<UT_EthernetAddress> none;
    // Filled beforehand to show that an empty list returns false and leaves the output untouched.
    UT_EthernetAddress out = address({7, 7, 7, 7, 7, 7});
    EXPECT_FALSE(UTsmallestEthernetAddress(none, &out));
    EXPECT_EQ(out, address({7, 7, 7, 7, 7, 7}));

    // The first differing byte decides: the second byte in the first list, the last byte in the
    // second. In the third, ff must count as 255; compared as signed it would be -1 and win over
    // 01.
    const std::pair<std::vector<UT_EthernetAddress>, UT_EthernetAddress> cases[] = {
        {{address({0x00, 0x1A, 1, 2, 3, 4}), address({0x00, 0x0B, 5, 6, 7, 8})},
         address({0x00, 0x0B, 5, 6, 7, 8})},
        {{address({0x02, 0, 0, 0, 0, 1}), address({0x02, 0, 0, 0, 0, 2})},
         address({0x02, 0, 0, 0, 0, 1})},
        {{address({0xff, 0, 0, 0, 0, 0}), address({0x01, 0xff, 0xff, 0xff, 0xff, 0xff}),
          address({0x01, 0xff, 0xff, 0xff, 0xff, 0xfe})},
         address({0x01, 0xff, 0xff, 0xff, 0xff, 0xfe})},
    };
    for (const auto& [list, smallest] : cases)
    {
        UT_Array<UT_EthernetAddress> addresses;
        for (const UT_EthernetAddress& a : list)
            addresses.append(a);
        ASSERT_TRUE(UTsmallestEthernetAddress(addresses, &out));
        EXPECT_EQ(out, smallest) << text(smallest);
    }
}

TEST(UT_SysInfo, PlatformNames)
{
    EXPECT_STREQ(UTplatformName(), "linux_x86_64");
    // The number is that of the compiler building this test, so the library has to be built with
    // the same one; gcc 11.4, for example, gives linux-x86_64-gcc11.4.
    EXPECT_STREQ(UTbuildPlatformName(), ("linux-x86_64-gcc" + std::to_string(__GNUC__) + "." +
                                         std::to_string(__GNUC_MINOR__))
                                            .c_str());
    EXPECT_STREQ(UT_OS_FAMILY_NAME, "Linux");
}
