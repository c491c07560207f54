#include "UT_SysInfo.h"

#include <boost/algorithm/string/trim.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>

#include <cpuid.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if_arp.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace
{
/// The processors of the calling process's affinity mask, or 0 when it cannot be read. The set
/// grows until it holds every processor the kernel knows of.
int32_t utAffinityCount()
{
    for (int processors = 1024; processors <= (1 << 20); processors *= 2)
    {
        cpu_set_t* set = CPU_ALLOC(processors);
        if (!set)
            return 0;
        const size_t size = CPU_ALLOC_SIZE(processors);
        CPU_ZERO_S(size, set);
        const int rc = sched_getaffinity(0, size, set);
        const int count = rc == 0 ? CPU_COUNT_S(size, set) : 0;
        CPU_FREE(set);
        if (rc == 0)
            return count;
        if (errno != EINVAL)
            return 0;
    }
    return 0;
}

/// The value after the first ':' of the first line of /proc/cpuinfo that starts with key.
std::string utCpuinfoField(std::string_view key)
{
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line))
    {
        if (line.compare(0, key.size(), key) != 0)
            continue;
        const size_t colon = line.find(':');
        if (colon != std::string::npos)
            return line.substr(colon + 1);
    }
    return {};
}

/// The processor's brand string from its identification leaves, or "" when it has none.
std::string utCpuBrand()
{
    if (__get_cpuid_max(0x80000000, nullptr) < 0x80000004)
        return {};
    uint32_t words[12];
    for (uint32_t leaf = 0; leaf < 3; ++leaf)
        __cpuid(0x80000002 + leaf, words[leaf * 4], words[leaf * 4 + 1], words[leaf * 4 + 2],
                words[leaf * 4 + 3]);
    char text[sizeof(words) + 1];
    std::memcpy(text, words, sizeof(words));
    text[sizeof(words)] = '\0';
    return text;
}

/// An os-release value: quotes removed, and in double quotes the backslash escapes of the
/// shell ("\"", "\\", "\$", "\`") decoded.
std::string utUnquoteOsReleaseValue(std::string_view value)
{
    std::string out;
    char quote = 0;
    for (size_t i = 0; i < value.size(); ++i)
    {
        const char c = value[i];
        if (!quote && (c == '"' || c == '\''))
            quote = c;
        else if (c == quote)
            quote = 0;
        else if (c == '\\' && quote != '\'' && i + 1 < value.size())
            out += value[++i];
        else
            out += c;
    }
    return out;
}

/// The value of key in the os-release file, or "" when the file or the key is missing.
std::string utOsReleaseValue(std::string_view key)
{
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"})
    {
        std::ifstream in(path);
        if (!in)
            continue;
        std::string line;
        while (std::getline(in, line))
        {
            if (line.size() > key.size() && line.compare(0, key.size(), key) == 0 &&
                line[key.size()] == '=')
                return utUnquoteOsReleaseValue(std::string_view(line).substr(key.size() + 1));
        }
        return {};
    }
    return {};
}

/// The suffix naming the machine's architecture in the operating system's name.
const char* utArchitectureSuffix()
{
    utsname names{};
    if (uname(&names) != 0)
        return "";
    const std::string_view machine = names.machine;
    if (machine == "x86_64")
        return " x64";
    if (machine == "aarch64" || machine == "arm64")
        return " ARM64";
    if (machine.size() == 4 && machine[0] == 'i' && machine.substr(2) == "86")
        return " x86";
    if (machine.starts_with("arm"))
        return " ARM";
    return "";
}
} // namespace

int32_t UTgetLogicalProcessorCount()
{
    int32_t count = utAffinityCount();
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    if (online > 0 && count > online)
        count = static_cast<int32_t>(online);
    return count > 0 ? count : 1;
}

const UT_ProcessorGroupInfo* UTgetProcessorGroupInfo()
{
    return nullptr;
}

UT_SetThreadGroupAffinityFunc UTgetSetThreadGroupAffinity()
{
    return nullptr;
}

UT_StringHolder UTgetCpuName()
{
    std::string name = utCpuinfoField("model name");
    boost::algorithm::trim(name);
    if (name.empty())
    {
        name = utCpuBrand();
        boost::algorithm::trim(name);
    }
    return UT_StringHolder(name.empty() ? "unknownCPUName" : name.c_str());
}

UT_StringHolder UTgetOSName()
{
    // Built once and never destroyed, so that code running during exit can still ask.
    static const UT_StringHolder* const theName = new UT_StringHolder(UTreadOSProductName());
    return *theName;
}

UT_StringHolder UTreadOSProductName()
{
    std::string name = utOsReleaseValue("PRETTY_NAME");
    if (name.empty())
        name = "Linux Unknown Version";
    name += utArchitectureSuffix();
    return UT_StringHolder(name.c_str());
}

uint64_t UTgetTotalPhysicalMemory()
{
    struct sysinfo info
    {
    };
    if (sysinfo(&info) != 0)
        return 0;
    return static_cast<uint64_t>(info.totalram) * info.mem_unit;
}

void UTgetEthernetAddresses(UT_Array<UT_EthernetAddress>& addresses)
{
    addresses.clear();
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
    {
        fprintf(stderr, "EnumAdapters error. Code: %lu\n", static_cast<unsigned long>(errno));
        return;
    }
    // Each interface appears once with its link-layer (packet) address, in interface order.
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next)
    {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET)
            continue;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
        if (link->sll_hatype != ARPHRD_ETHER || link->sll_halen != 6)
            continue;
        UT_EthernetAddress address;
        std::memcpy(address.bytes, link->sll_addr, 6);
        addresses.append(address);
    }
    freeifaddrs(list);
}

bool UTsmallestEthernetAddress(const UT_Array<UT_EthernetAddress>& addresses,
                               UT_EthernetAddress* out)
{
    if (addresses.isEmpty())
        return false;
    const UT_EthernetAddress* smallest = &addresses[0];
    for (const UT_EthernetAddress& address : addresses)
        if (std::memcmp(address.bytes, smallest->bytes, 6) < 0)
            smallest = &address;
    if (out)
        *out = *smallest;
    return true;
}

bool UTgetPrimaryEthernetAddress(UT_EthernetAddress* out)
{
    UT_Array<UT_EthernetAddress> addresses;
    UTgetEthernetAddresses(addresses);
    return UTsmallestEthernetAddress(addresses, out);
}

bool UTgetHostNumber(uint64_t* out)
{
    UT_EthernetAddress address;
    if (!UTgetPrimaryEthernetAddress(&address))
        return false;
    uint64_t number = 0;
    for (uint8_t byte : address.bytes)
        number = (number << 8) | byte;
    if (out)
        *out = number;
    return true;
}

const char* UTplatformName()
{
    return "linux_x86_64";
}

#define UT_STRINGIFY_VALUE(x) #x
#define UT_STRINGIFY(x) UT_STRINGIFY_VALUE(x)

const char* UTbuildPlatformName()
{
    return "linux-x86_64-gcc" UT_STRINGIFY(__GNUC__) "." UT_STRINGIFY(__GNUC_MINOR__);
}
