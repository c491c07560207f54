/// What the machine is: how many logical processors the process may use, the processor's and
/// the operating system's names, the physical memory, the Ethernet hardware addresses with a
/// 48-bit host number derived from them, and the fixed platform names.
///
///     int32_t threads = UTgetLogicalProcessorCount();   // the process's affinity, at least 1
///     UT_StringHolder os = UTgetOSName();                // "Debian GNU/Linux 12 (bookworm) x64"
///     uint64_t host;
///     if (UTgetHostNumber(&host)) ...                    // the smallest Ethernet address
///
/// The facts come from sysconf, the affinity mask, /proc, uname, /etc/os-release and the network
/// interface list. This system has no processor groups: the group queries answer null.
#pragma once

#include "UT_Array.h"
#include "UT_StringHolder.h"

#include <cstdint>

/// The default of QUILLON_OS on this system, the name of the operating-system family.
inline constexpr const char* UT_OS_FAMILY_NAME = "Linux";

/// The logical processors the process may run on: the processors of its affinity mask, at most
/// the number of processors online, and at least 1.
int32_t UTgetLogicalProcessorCount();

/// One processor group: its active processors.
struct UT_ProcessorGroup
{
    int32_t activeProcessorCount;
    uint64_t activeProcessorMask;
};

/// The processor groups of the machine.
struct UT_ProcessorGroupInfo
{
    int32_t activeGroupCount;
    const UT_ProcessorGroup* groups;
};

/// Moves the calling thread into a processor group with the given processor mask.
using UT_SetThreadGroupAffinityFunc = bool (*)(int32_t group, uint64_t mask);

/// The processor-group table, or null. Always null here: threads are never spread over groups.
const UT_ProcessorGroupInfo* UTgetProcessorGroupInfo();

/// The entry point that moves a thread into a processor group, or null. Always null here.
UT_SetThreadGroupAffinityFunc UTgetSetThreadGroupAffinity();

/// The processor's name with surrounding white space removed: the "model name" of
/// /proc/cpuinfo, else the processor's own brand string, else "unknownCPUName".
UT_StringHolder UTgetCpuName();

/// The operating system's name (cached): UTreadOSProductName on the first call.
UT_StringHolder UTgetOSName();

/// Builds the operating system's name: PRETTY_NAME of os-release ("Linux Unknown Version" when
/// there is none), followed by " x86", " ARM", " x64" or " ARM64" for the machine's architecture
/// (nothing for others).
UT_StringHolder UTreadOSProductName();

/// The total physical memory in bytes.
uint64_t UTgetTotalPhysicalMemory();

/// One 6-byte Ethernet hardware address.
struct UT_EthernetAddress
{
    uint8_t bytes[6];

    bool operator==(const UT_EthernetAddress&) const = default;
};

/// The addresses of the Ethernet interfaces, in interface order, replacing the array's contents.
/// When the interface list cannot be read, prints "EnumAdapters error. Code: %lu\n" with the
/// error number to standard error and leaves the array empty.
void UTgetEthernetAddresses(UT_Array<UT_EthernetAddress>& addresses);

/// The smallest of the addresses comparing byte by byte from the first (the earlier one wins a
/// tie); false, leaving out unchanged, when there are none.
bool UTsmallestEthernetAddress(const UT_Array<UT_EthernetAddress>& addresses,
                               UT_EthernetAddress* out);

/// The primary Ethernet address: the smallest of UTgetEthernetAddresses. False when there is none.
bool UTgetPrimaryEthernetAddress(UT_EthernetAddress* out);

/// The primary Ethernet address read as one big-endian 48-bit number. False when there is none.
bool UTgetHostNumber(uint64_t* out);

/// "linux_x86_64".
const char* UTplatformName();

/// "linux-x86_64-gcc" followed by the compiler's major.minor version ("linux-x86_64-gcc12.2").
const char* UTbuildPlatformName();
