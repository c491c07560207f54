// Fuzzes the readers of address and host texts that come from settings and peers: subnets,
// addresses, host lists and their comparison, domain stripping and address patterns. No
// lookups are made.
//
// The input is split at its first NUL byte into two texts. Subnet prefixes must come out in
// range, parsed host lists hold no white space or '@' and compare equal to themselves, and
// a stripped name never grows.
#include <UT/UT_MutableString.h>
#include <UT/UT_NetAddress.h>
#include <UT/UT_TextBuffer.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
void check(bool ok)
{
    if (!ok)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t cut = input.find('\0');
    const std::string first = input.substr(0, cut);
    const std::string second = cut == std::string::npos ? std::string() : input.substr(cut + 1);
    const char* a = first.c_str();
    const char* b = second.c_str();

    const UT_NetSubnet4 net4 = UT_NetSubnet4::parse(a);
    check(net4.prefix <= 32);
    net4.netmask();
    net4.isInside(UT_NetSubnet4::parse(b));
    const UT_NetSubnet6 net6 = UT_NetSubnet6::parse(a);
    check(net6.prefix >= 0 && net6.prefix <= 128);
    net6.isInside(UT_NetSubnet6::parse(b));
    UT_NetAddress::parse(a).isZero();

    UT_StringArray hosts;
    UTparseHostList(a, hosts);
    check(hosts.size() > 0);
    for (const UT_StringHolder& host : hosts)
        check(!std::strpbrk(host.c_str(), " \t\n\v\f\r@"));
    check(UTsameHostArrays(hosts, hosts));
    UT_MutableString joined;
    UTjoinHostList(hosts, joined, true);

    UTsameHostName(a, b);
    UTsamePortSuffix(a, b);
    UTsameHostLists(UT_MutableString(a, true), UT_MutableString(b, true));

    UT_MutableString name(a, true);
    UTstripHostDomain(name);
    check(name.length() <= static_cast<int64_t>(first.size()));
    UT_TextBuffer buffer;
    buffer.append(a, static_cast<int64_t>(first.size()));
    UTstripHostDomain(buffer);
    check(std::strcmp(buffer.c_str(), name.c_str()) == 0);

    UTmatchAddressPatterns(UTparseIPv4Address("192.168.7.1"), UTparseIPv4Address(b), a);
    return 0;
}
