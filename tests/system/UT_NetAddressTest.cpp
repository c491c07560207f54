// Network addresses and host names: address texts, subnets (prefixes out of range refused),
// host-name and host-list equality, list parsing and joining, address patterns, lookups against
// getent and ip, and the identity caches.
#include "../support/Oracle.h"

#include <UT/UT_EnvControl.h>
#include <UT/UT_MutableString.h>
#include <UT/UT_NetAddress.h>
#include <UT/UT_NetSocket.h>
#include <UT/UT_PlatformUtil.h>
#include <UT/UT_ProcessEnv.h>
#include <UT/UT_TextBuffer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <arpa/inet.h>

namespace
{
// Parses with the system's inet_pton, so expected values do not depend on the functions under
// test. The result is in network byte order, and 0 after a recorded failure.
uint32_t ip(const char* text)
{
    in_addr a{};
    EXPECT_EQ(inet_pton(AF_INET, text, &a), 1) << text;
    return a.s_addr;
}

std::string ownHostName()
{
    char name[256];
    EXPECT_EQ(UTgetHostName(name, sizeof(name)), 0);
    return name;
}

/// The lines of a command's output, split into words.
std::vector<std::vector<std::string>> outputWords(const std::vector<std::string>& command)
{
    // Blank lines are dropped, so each row has at least one word, and a command that prints
    // nothing gives an empty list. Callers must check both sizes before indexing.
    const oracle::Result r = oracle::run(command);
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(r.output);
    std::string line;
    while (std::getline(in, line))
    {
        std::istringstream words(line);
        std::vector<std::string> row;
        std::string word;
        while (words >> word)
            row.push_back(word);
        if (!row.empty())
            lines.push_back(row);
    }
    return lines;
}

std::vector<std::string> entries(const UT_StringArray& array)
{
    std::vector<std::string> out;
    for (const UT_StringHolder& s : array)
        out.push_back(s.c_str());
    return out;
}
} // namespace

TEST(UT_NetAddress, TextForms)
{
    EXPECT_EQ(UTparseIPv4Address("192.168.7.1"), UTnetAddressFromOctets(192, 168, 7, 1));
    // Zero is the answer to malformed text, so it cannot be told from a real 0.0.0.0. Even one
    // trailing blank is refused.
    for (const char* bad : {"", "1.2.3", "256.1.1.1", "a.b.c.d", "1.2.3.4 "})
        EXPECT_EQ(UTparseIPv4Address(bad), 0u) << bad;
    EXPECT_EQ(UTparseIPv4Address(nullptr), 0u);
    EXPECT_STREQ(UTformatIPv4Address(UTnetAddressFromOctets(10, 0, 200, 3)).c_str(), "10.0.200.3");
    EXPECT_STREQ(UTformatIPv4Address(0xFFFFFFFF).c_str(), "255.255.255.255");

    // The text expands to fe80:0:0:0:0:0:1:2. Its last two groups fill bytes 12 to 15, high byte
    // first, so the 1 lands in byte 13 and the 2 in byte 15.
    const UT_IPv6Bytes v6 = UTparseIPv6Address("fe80::1:2");
    EXPECT_EQ(v6[0], 0xFE);
    EXPECT_EQ(v6[1], 0x80);
    EXPECT_EQ(v6[13], 0x01);
    EXPECT_EQ(v6[15], 0x02);
    EXPECT_STREQ(UTformatIPv6Address(v6).c_str(), "fe80::1:2");
    // Two "::" leave the number of zero groups in each open, so the text is malformed and gives
    // sixteen zero bytes.
    EXPECT_EQ(UTparseIPv6Address("fe80::1::2"), UT_IPv6Bytes{});
    EXPECT_EQ(UTparseIPv6Address(nullptr), UT_IPv6Bytes{});

    const UT_NetAddress a4 = UT_NetAddress::parse("10.1.2.3");
    EXPECT_EQ(a4.kind, UT_NetAddress::theIPv4);
    EXPECT_EQ(a4.ipv4(), UTnetAddressFromOctets(10, 1, 2, 3));
    EXPECT_FALSE(a4.isZero());
    const UT_NetAddress a6 = UT_NetAddress::parse("::1");
    EXPECT_EQ(a6.kind, UT_NetAddress::theIPv6);
    EXPECT_FALSE(a6.isZero()) << "the last of 16 bytes counts";
    // Text that is neither kind of address comes back as a zero address of kind theIPv6. A caller
    // has to ask isZero(), as the kind does not show the failure.
    EXPECT_TRUE(UT_NetAddress::parse("host:80").isZero());
    EXPECT_EQ(UT_NetAddress::parse("host:80").kind, UT_NetAddress::theIPv6);
    EXPECT_TRUE(UT_NetAddress::parse(nullptr).isZero());
}

TEST(UT_NetSubnet4, ParsePrefixesAndMasks)
{
    const struct
    {
        const char* text;
        const char* address;
        uint16_t prefix;
    } cases[] = {
        {"10.1.0.0/16", "10.1.0.0", 16},
        {"10.1.2.3", "10.1.2.3", 32},
        {"10.1.0.0/", "0.0.0.0", 32},
        {"10.1.0.0/1x", "0.0.0.0", 32},
        {"10.1.0.0/+8", "10.1.0.0", 8},
        {"10.1.0.0/0", "10.1.0.0", 0},
        {"10.1.0.0/32", "10.1.0.0", 32},
        {"/8", "0.0.0.0", 8},
        {"bad/24", "0.0.0.0", 24},
        {"1.2/3/24", "0.0.0.0", 24},
        // Out of range: refused like any other malformed prefix.
        {"10.1.0.0/33", "0.0.0.0", 32},
        {"10.1.0.0/-5", "0.0.0.0", 32},
        {"10.1.0.0/65568", "0.0.0.0", 32},
        {"10.1.0.0/99999999999", "0.0.0.0", 32},
        {"", "0.0.0.0", 32},
    };
    for (const auto& row : cases)
    {
        const UT_NetSubnet4 net = UT_NetSubnet4::parse(row.text);
        EXPECT_EQ(net.address, ip(row.address)) << row.text;
        EXPECT_EQ(net.prefix, row.prefix) << row.text;
    }

    // A prefix of 20 fills two octets and the top four bits of the third, which gives 240. Zero
    // needs care because shifting a 32-bit value by 32 is undefined in C++, and 40 gives the same
    // mask as 32.
    const struct
    {
        uint16_t prefix;
        const char* mask;
    } masks[] = {{0, "0.0.0.0"},         {1, "128.0.0.0"},       {8, "255.0.0.0"},
                 {20, "255.255.240.0"},  {31, "255.255.255.254"}, {32, "255.255.255.255"},
                 {40, "255.255.255.255"}};
    for (const auto& row : masks)
        EXPECT_EQ((UT_NetSubnet4{0, row.prefix}.netmask()), ip(row.mask)) << row.prefix;

    const UT_NetSubnet4 net16 = UT_NetSubnet4::parse("10.1.0.0/16");
    EXPECT_TRUE(UT_NetSubnet4::parse("10.1.2.0/24").isInside(net16));
    // Being inside is strict: a subnet is not inside itself, nor inside a smaller one.
    EXPECT_FALSE(net16.isInside(net16));
    EXPECT_FALSE(UT_NetSubnet4::parse("10.2.2.0/24").isInside(net16));
    EXPECT_FALSE(net16.isInside(UT_NetSubnet4::parse("10.1.2.0/24")));
    // With prefix 0 no bits are compared, so the 99 in the container's address does not matter.
    EXPECT_TRUE(net16.isInside(UT_NetSubnet4::parse("99.0.0.0/0")));
}

TEST(UT_NetSubnet6, WholeBytePrefixes)
{
    const UT_NetSubnet6 net = UT_NetSubnet6::parse("2001:db8:0:10::/60");
    EXPECT_EQ(net.prefix, 60);
    EXPECT_EQ(net.address, UTparseIPv6Address("2001:db8:0:10::"));
    EXPECT_EQ(UT_NetSubnet6::parse("2001:db8::1").prefix, 128);
    for (const char* bad : {"2001:db8::/129", "2001:db8::/-1", "2001:db8::/", "2001:db8::/6a"})
    {
        const UT_NetSubnet6 refused = UT_NetSubnet6::parse(bad);
        EXPECT_EQ(refused.prefix, 128) << bad;
        EXPECT_EQ(refused.address, UT_IPv6Bytes{}) << bad;
    }

    // A /60 keeps 8 whole bytes: addresses that differ in bits 60 to 63 are not inside.
    const UT_IPv6Bytes all = UTparseIPv6Address("ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff");
    const UT_NetSubnet6 ones{all, 128};
    // The kept bytes are the prefix divided by 8 and rounded up: 9 gives 2 and 121 gives 16. A
    // negative prefix keeps none. Starting from all ones, each kept byte still reads 0xFF and can
    // be counted.
    const struct
    {
        int32_t prefix;
        int kept;
    } keeps[] = {{0, 0}, {-3, 0}, {1, 1}, {8, 1}, {9, 2}, {60, 8}, {64, 8}, {120, 15}, {121, 16}, {128, 16}};
    for (const auto& row : keeps)
    {
        const UT_IPv6Bytes masked = ones.maskedAddress(row.prefix);
        EXPECT_EQ(std::count(masked.begin(), masked.end(), 0xFF), row.kept) << row.prefix;
    }
    EXPECT_TRUE(UT_NetSubnet6::parse("2001:db8:0:10:1::/80").isInside(net));
    // 0x10 and 0x11 differ only in the last bit of the eighth byte. That is beyond bit 60, yet the
    // whole byte is compared, so this subnet is outside.
    EXPECT_FALSE(UT_NetSubnet6::parse("2001:db8:0:11::/64").isInside(net));
    EXPECT_FALSE(net.isInside(net));
}

TEST(UTsameHostName, Table)
{
    const struct
    {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"1.2.3.4", "host", false},       {"HOST", "host.a.b", true},     {"host", "host7", true},
        {"host", "hosta", false},         {"render", "RENDER.a.b", true}, {"render", "render01", true},
        {"render", "renderfarm", false},  {"render01", "render", true},   {"renderfarm", "render", false},
        {"host.x", "host.y", true},       {"a", "b", false},              {"", "", false},
        {".a", ".a", false},              {"1.2.3.4", "1.2.3.4", true},   {"1.2.3.4", "1.2.3.04", false},
        {"1.2.3.4.5", "1", true},         {"host:80", "HOST.a:80", true}, {"host7", "host8", false},
    };
    for (const auto& row : cases)
        EXPECT_EQ(UTsameHostName(row.a, row.b), row.same) << row.a << " / " << row.b;
    EXPECT_FALSE(UTsameHostName(nullptr, "a"));
    EXPECT_FALSE(UTsameHostName("a", nullptr));

    // A null pointer counts as the end of a label, just like the end of the text or a dot.
    EXPECT_TRUE(UTisLabelEnd(nullptr));
    EXPECT_TRUE(UTisLabelEnd(""));
    EXPECT_TRUE(UTisLabelEnd(".x"));
    EXPECT_FALSE(UTisLabelEnd("x"));
    // The scan stops at the dot, so the letters of the domain do not count.
    EXPECT_TRUE(UTlabelTailHasNoLetters("01.abc"));
    EXPECT_FALSE(UTlabelTailHasNoLetters("0a"));

    // Only the ports are compared here, whatever the hosts. Two missing ports agree, but a missing
    // one differs from any given one.
    EXPECT_TRUE(UTsamePortSuffix("a:80", "b.c:80"));
    EXPECT_TRUE(UTsamePortSuffix("a", "b"));
    EXPECT_FALSE(UTsamePortSuffix("a:80", "a"));
    EXPECT_FALSE(UTsamePortSuffix("a:80", "a:81"));
}

TEST(UTsameHostLists, Table)
{
    // Hosts are compared pair by pair in order, each pair by the host-name rule, so "x1;y" equals
    // "X.dom;y2". Empty entries are passed over, but the same hosts parted by a different
    // separator do not make the same list.
    const struct
    {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"a;b", "a,b", false},           {"A:80,b", "a:80,b.c.d", true}, {"a:80", "a:81", false},
        {"a,b", "a,b,c", false},         {"a,,b", "a,b", true},          {"", "", true},
        {"x1;y", "X.dom;y2", true},      {"a,b", "b,a", false},
    };
    for (const auto& row : cases)
    {
        const UT_MutableString a(row.a, true);
        const UT_MutableString b(row.b, true);
        EXPECT_EQ(UTsameHostLists(a, b), row.same) << row.a << " / " << row.b;
        EXPECT_STREQ(a.c_str(), row.a) << "the lists are left as they were";
    }

    // For arrays the counts must agree as well as the pairs, and two empty arrays are the same.
    // After removeAt one entry stands against two.
    UT_StringArray x, y;
    EXPECT_TRUE(UTsameHostArrays(x, y));
    x.append(UT_StringHolder("host:80"));
    x.append(UT_StringHolder("b"));
    y.append(UT_StringHolder("HOST.dom:80"));
    y.append(UT_StringHolder("b"));
    EXPECT_TRUE(UTsameHostArrays(x, y));
    y[0] = UT_StringHolder("HOST.dom:81");
    EXPECT_FALSE(UTsameHostArrays(x, y));
    y.removeAt(0);
    EXPECT_FALSE(UTsameHostArrays(x, y));
}

TEST(UTparseHostList, QuotesSeparatorsAndJoin)
{
    // The returned flag tells whether the text has a comma. If it has, only commas separate and a
    // semicolon stays in the name: "a;b,c" gives "a;b" and "c". One quote is taken off each end,
    // and the two need not be alike, but a lone quote is kept as a name. Blanks and '@' are
    // dropped even within a name. When no name is left the list becomes localhost, and the flag
    // still reports the comma, as " , ," shows.
    const struct
    {
        const char* text;
        std::vector<std::string> hosts;
        bool comma;
    } cases[] = {
        {"'h1, h2@x'", {"h1", "h2x"}, true},
        {"", {"localhost"}, false},
        {"\"a;b ;c\"", {"a", "b", "c"}, false},
        {"a;b,c", {"a;b", "c"}, true},
        {"'a\"", {"a"}, false},
        {"\"", {"\""}, false},
        {" , ,", {"localhost"}, true},
        {"h 1\t:80", {"h1:80"}, false},
    };
    for (const auto& row : cases)
    {
        UT_StringArray out;
        // The old entry must be gone afterwards: the parser replaces the array's content and does
        // not add to it.
        out.append(UT_StringHolder("stale"));
        EXPECT_EQ(UTparseHostList(row.text, out), row.comma) << row.text;
        EXPECT_EQ(entries(out), row.hosts) << row.text;
    }
    UT_StringArray out;
    EXPECT_FALSE(UTparseHostList(nullptr, out));
    EXPECT_EQ(entries(out), std::vector<std::string>{"localhost"});

    UT_StringArray hosts;
    UT_MutableString joined;
    UTjoinHostList(hosts, joined, true);
    EXPECT_STREQ(joined.c_str(), "");
    hosts.append(UT_StringHolder("a"));
    // An empty entry keeps its place when joined, so three entries give two separators in a row.
    // Each call replaces the earlier text in joined.
    hosts.append(UT_StringHolder());
    hosts.append(UT_StringHolder("b:80"));
    UTjoinHostList(hosts, joined, true);
    EXPECT_STREQ(joined.c_str(), "a,,b:80");
    UTjoinHostList(hosts, joined, false);
    EXPECT_STREQ(joined.c_str(), "a;;b:80");
}

TEST(UTstripHostDomain, Table)
{
    // The cut runs from the first dot up to the port's colon, or to the end without one. In
    // "h:99.5" the dot comes after the colon and is no domain, so nothing is cut.
    const char* cases[][2] = {{"h.a.b", "h"},          {"h:99.5", "h:99.5"}, {"host.a.b:80", "host:80"},
                              {"plain", "plain"},      {"", ""},             {".a", ""},
                              {"h.a:80:90", "h:80:90"}};
    for (const auto& row : cases)
    {
        UT_MutableString name(row[0], true);
        UTstripHostDomain(name);
        EXPECT_STREQ(name.c_str(), row[1]) << row[0];
        UT_TextBuffer buffer;
        buffer.append(row[0], static_cast<int64_t>(std::strlen(row[0])));
        UTstripHostDomain(buffer);
        EXPECT_STREQ(buffer.c_str(), row[1]) << row[0];
        // The buffer carries a length of its own, which has to shrink along with the text.
        EXPECT_EQ(buffer.length(), static_cast<int64_t>(std::strlen(row[1])));
    }
}

TEST(UTmatchAddressPatterns, OctetPatterns)
{
    const uint32_t local = ip("192.168.7.1");
    const struct
    {
        const char* patterns;
        const char* tested;
        bool match;
    } cases[] = {
        {"10.+.*.5", "10.168.3.5", true},
        {"10.+.*.5", "10.167.3.5", false},
        {"10.+.*.5", "10.168.3.6", false},
        {"*.*.*.*", "1.2.3.4", true},
        {"1.1.1.1,10.*.+.*", "10.9.7.200", true},
        {"1.1.1.1, 10.*.+.*", "10.9.8.200", false},
        {" 10 . * . * . 5 ", "10.0.0.5", true},
        {"10.*.*", "10.1.2.3", false},
        {"10", "10.1.2.3", false},
        {"", "10.1.2.3", false},
        {"+.+.+.+", "192.168.7.1", true},
        {"10.1.2.3.4", "10.1.2.3", true},
    };
    for (const auto& row : cases)
        EXPECT_EQ(UTmatchAddressPatterns(local, ip(row.tested), row.patterns), row.match)
            << row.patterns << " / " << row.tested;
    EXPECT_FALSE(UTmatchAddressPatterns(local, ip("1.2.3.4"), nullptr));

    // The address text first; with a socket its recorded peer address next.
    EXPECT_TRUE(UTaddressMatchesPatterns("127.*.*.*", "127.0.0.9", nullptr));
    EXPECT_FALSE(UTaddressMatchesPatterns("127.*.*.*", "not an address", nullptr));
    // Port 0 lets the system pick a free port, which the client learns from the listener. The
    // listener has to live until the connection is made.
    std::unique_ptr<UT_NetSocket> listener = UT_NetSocket::newListenSocket(0, true, false);
    std::unique_ptr<UT_NetSocket> client =
        UT_NetSocket::newClientSocket("127.0.0.1", listener->port(), true);
    EXPECT_FALSE(UTaddressMatchesPatterns("127.*.*.*", "bad", client.get())) << "nothing recorded yet";
    ASSERT_EQ(client->connect(2000), 0);
    EXPECT_TRUE(UTaddressMatchesPatterns("127.*.*.*", "bad", client.get()));
    EXPECT_TRUE(UTaddressMatchesPatterns("+.+.+.+", "127.0.0.1", client.get()))
        << "'+' takes the socket's local address";
    EXPECT_FALSE(UTaddressMatchesPatterns("10.*.*.*", "bad", client.get()));
}

TEST(UT_NetAddress, LookupsAgreeWithGetent)
{
    ASSERT_TRUE(UTstartupNetwork());
    for (const std::string& name : {std::string("localhost"), ownHostName()})
    {
        SCOPED_TRACE(name);
        // getent ahostsv4 lists the stream addresses in resolver order, the canonical name on
        // the first line.
        const auto lines = outputWords({"getent", "ahostsv4", name});
        // getent repeats an address for each socket type, so keeping the STREAM lines counts it
        // once.
        std::vector<std::string> streams;
        for (const auto& words : lines)
            if (words.size() >= 2 && words[1] == "STREAM")
                streams.push_back(words[0]);
        ASSERT_FALSE(streams.empty());
        std::string expected = streams.back();
        for (const std::string& a : streams)
            if (a != "127.0.0.1")
            {
                expected = a;
                break;
            }

        sockaddr_in resolved{};
        ASSERT_TRUE(UTresolveIPv4Address(resolved, name.c_str()));
        EXPECT_EQ(resolved.sin_family, AF_INET);
        EXPECT_EQ(resolved.sin_port, 0);
        EXPECT_STREQ(UTformatIPv4Address(resolved.sin_addr.s_addr).c_str(), expected.c_str());
        uint32_t address = 0;
        EXPECT_TRUE(UTgetHostIPv4Address(address, name.c_str()));
        EXPECT_STREQ(UTformatIPv4Address(address).c_str(), expected.c_str());

        // The first line reads address, type, canonical name. The third word is used below, so its
        // presence is checked first.
        ASSERT_GE(lines[0].size(), 3u);
        UT_StringHolder result, error;
        EXPECT_TRUE(UTlookupHostName(name.c_str(), result, error));
        EXPECT_STREQ(result.c_str(), lines[0][2].c_str());
        UT_MutableString canonical;
        EXPECT_TRUE(UTgetCanonicalHostName(canonical, name.c_str()));
        EXPECT_STREQ(canonical.c_str(), lines[0][2].c_str());
    }

    // The machine's own name by default.
    uint32_t own = 0, named = 0;
    EXPECT_TRUE(UTgetHostIPv4Address(own, nullptr));
    EXPECT_TRUE(UTgetHostIPv4Address(named, ownHostName().c_str()));
    EXPECT_EQ(own, named);
    UT_Array<UT_NetAddress> addresses;
    EXPECT_TRUE(UTappendHostAddress(addresses));
    ASSERT_EQ(addresses.size(), 1);
    EXPECT_EQ(addresses[0].ipv4(), own);
    UT_MutableString hostName;
    EXPECT_EQ(UTgetHostNameString(hostName), 0);
    EXPECT_STREQ(hostName.c_str(), ownHostName().c_str());

    // Reverse: the first name getent gives for the address.
    const auto reverse = outputWords({"getent", "hosts", "127.0.0.1"});
    ASSERT_FALSE(reverse.empty());
    ASSERT_GE(reverse[0].size(), 2u);
    UT_StringHolder error;
    EXPECT_STREQ(UTreverseLookupText("127.0.0.1", error).c_str(), reverse[0][1].c_str());
    UT_StringHolder result;
    // Given an address text, the same lookup works in reverse and yields the name.
    EXPECT_TRUE(UTlookupHostName("127.0.0.1", result, error));
    EXPECT_STREQ(result.c_str(), reverse[0][1].c_str());

    // Failures.
    EXPECT_TRUE(UTreverseLookupText("0.0.0.0", error).length() == 0);
    EXPECT_STREQ(error.c_str(), "Unable to convert ip address to hostname with invalid ip address.");
    EXPECT_FALSE(UTlookupHostName(nullptr, result, error));
    // The text must be emptied first, or a message left from an earlier failure could satisfy the
    // length check below.
    error.clear();
    EXPECT_FALSE(UTlookupHostName("no-such-host.invalid", result, error));
    EXPECT_STREQ(result.c_str(), "no-such-host.invalid") << "a name without an answer stays";
    EXPECT_GT(error.length(), 0);
    // This function works in place: the holder is both the question and the answer, and a failure
    // leaves it unchanged.
    UT_StringHolder unknown("no-such-host.invalid");
    EXPECT_FALSE(UTgetCanonicalName(unknown, error));
    EXPECT_STREQ(unknown.c_str(), "no-such-host.invalid");
    uint32_t fallback = 0;
    EXPECT_FALSE(UTgetHostIPv4Address(fallback, "no-such-host.invalid"));
    // A failed lookup still fills in the loopback address, so a caller has to go by the returned
    // flag and not by the value.
    EXPECT_EQ(fallback, htonl(INADDR_LOOPBACK));
}

TEST(UT_NetAddress, LocalAddressesAndServices)
{
    UT_Array<uint32_t> addresses;
    ASSERT_TRUE(UTgetLocalIPv4Addresses(addresses));
    std::vector<std::string> ours;
    for (uint32_t a : addresses)
        ours.push_back(UTformatIPv4Address(a).c_str());
    EXPECT_NE(std::find(ours.begin(), ours.end(), "127.0.0.1"), ours.end());
    // The order is numeric by octets from the left, which needs host byte order. On a
    // little-endian machine the raw values would sort by the last octet first.
    for (int64_t i = 1; i < addresses.size(); ++i)
        EXPECT_LE(ntohl(addresses[i - 1]), ntohl(addresses[i]));

    // "ip -4 -o addr" lists the same addresses, one interface address a line: "N: lo inet A/P ...".
    const auto lines = outputWords({"ip", "-4", "-o", "addr", "show"});
    if (lines.empty())
        GTEST_SKIP() << "ip is not available";
    std::vector<std::string> listed;
    for (const auto& words : lines)
        for (size_t i = 0; i + 1 < words.size(); ++i)
            if (words[i] == "inet")
                listed.push_back(words[i + 1].substr(0, words[i + 1].find('/')));
    std::vector<std::string> sorted = ours;
    std::sort(sorted.begin(), sorted.end());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(sorted, listed);

    // The last argument is the answer when the service is not found. It differs from 80 here, so
    // the port must come from the lookup.
    EXPECT_EQ(UTgetServicePort("http", "tcp", 1), 80);
    EXPECT_EQ(UTgetServicePort("no-such-service", "tcp", 1234), 1234);
    EXPECT_EQ(UTgetServicePort(nullptr, "tcp", 7), 7);
}

TEST(UT_NetAddress, IdentityCaches)
{
    // The domain is the canonical name of the machine's own name, built once.
    const auto lines = outputWords({"getent", "ahostsv4", ownHostName()});
    ASSERT_FALSE(lines.empty());
    ASSERT_GE(lines[0].size(), 3u);
    const char* domain = UTgetHostDomain();
    EXPECT_STREQ(domain, lines[0][2].c_str());
    // Two const char pointers are compared by address here, so this checks for the same storage
    // and not just for equal text.
    EXPECT_EQ(UTgetHostDomain(), domain) << "one text for the process";

    // The user comes from the same variable table the library offers, and an unset or empty value
    // becomes "nobody".
    const char* user = UT_EnvControl::getString(ENV_USER);
    const std::string expected = std::string(user && *user ? user : "nobody") + "@" + domain;
    EXPECT_STREQ(UTgetMailAddress(), expected.c_str());
    EXPECT_EQ(UTgetMailAddress(), UTgetMailAddress());

    // The mail domain: QUILLON_AUTHOR's part after '@', else the host domain.
    UT_MutableString mail;
    UTsetEnv("QUILLON_AUTHOR", "Jo <jo@mail.example.org>");
    // After each change of the environment the variable table is updated too, so that the next
    // call works from the new value.
    UT_EnvControl::updateVariable("QUILLON_AUTHOR", nullptr);
    UTgetMailDomain(mail, false);
    // The part after '@' is taken to the end, so the closing '>' stays unless cleaning is asked
    // for by true, which turns it into '_'.
    EXPECT_STREQ(mail.c_str(), "mail.example.org>");
    UTgetMailDomain(mail, true);
    EXPECT_STREQ(mail.c_str(), "mail.example.org_");
    UTsetEnv("QUILLON_AUTHOR", "jo@9lives.example");
    UT_EnvControl::updateVariable("QUILLON_AUTHOR", nullptr);
    UTgetMailDomain(mail, true);
    // With cleaning, a leading digit gets an underscore in front and is itself kept; the dots
    // stay.
    EXPECT_STREQ(mail.c_str(), "_9lives.example");
    UTsetEnv("QUILLON_AUTHOR", "jo");
    UT_EnvControl::updateVariable("QUILLON_AUTHOR", nullptr);
    UTgetMailDomain(mail, false);
    EXPECT_STREQ(mail.c_str(), domain);
    // The environment belongs to the whole process, so the variable is removed again for the tests
    // that run later.
    UTunsetEnv("QUILLON_AUTHOR");
    UT_EnvControl::updateVariable("QUILLON_AUTHOR", nullptr);
}
