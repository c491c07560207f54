#include "UT_NetAddress.h"

#include "UT_EnvControl.h"
#include "UT_EnvTables.h"
#include "UT_MutableString.h"
#include "UT_NetSocket.h"
#include "UT_NumberParse.h"
#include "UT_OnceInitGuard.h"
#include "UT_PlatformUtil.h"
#include "UT_ProcessEnv.h"
#include "UT_SocketError.h"
#include "UT_TextBuffer.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>

namespace
{
constexpr const char* theLoopbackHostName = "localhost";
constexpr const char* thePlaceholderDomain = "localdomain";
constexpr const char* thePlaceholderWord = "unknown";
constexpr const char* theZeroAddressError =
    "Unable to convert ip address to hostname with invalid ip address.";

/// White space as the text helpers see it: blank and the characters 9 to 13.
bool utIsSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool utIsLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool utIsDigit(char c)
{
    return c >= '0' && c <= '9';
}

char utLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

/// Whether [begin, end) is sign characters followed by at least one digit and nothing else.
bool utLooksLikeInteger(const char* begin, const char* end)
{
    while (begin < end && (*begin == '+' || *begin == '-'))
        ++begin;
    if (begin == end)
        return false;
    for (; begin < end; ++begin)
        if (!utIsDigit(*begin))
            return false;
    return true;
}

/// A private copy of a text cut into words at any of the separator characters. Runs of
/// separators make no empty words; the words are NUL-terminated pieces of the copy.
class utWordList
{
public:
    utWordList(const char* text, const char* separators) : myText(text ? text : "")
    {
        char* p = myText.data();
        while (*p)
        {
            while (*p && std::strchr(separators, *p))
                *p++ = '\0';
            if (!*p)
                break;
            myWords.push_back(p);
            while (*p && !std::strchr(separators, *p))
                ++p;
        }
    }

    size_t size() const { return myWords.size(); }
    const char* operator[](size_t i) const { return myWords[i]; }

private:
    std::string myText;
    std::vector<const char*> myWords;
};

/// The word without its white space and without any '@'.
std::string utWithoutSpaceAndAt(const char* word)
{
    std::string kept;
    for (; *word; ++word)
        if (!utIsSpace(*word) && *word != '@')
            kept += *word;
    return kept;
}

/// Byte i of a network-order IPv4 value: 0 is a of a.b.c.d.
uint8_t utOctet(uint32_t address, int i)
{
    uint8_t bytes[4];
    std::memcpy(bytes, &address, sizeof(bytes));
    return bytes[i];
}

/// [begin, end) without white space at either end.
void utTrim(const char*& begin, const char*& end)
{
    while (begin < end && utIsSpace(*begin))
        ++begin;
    while (end > begin && utIsSpace(end[-1]))
        --end;
}

/// Whether one octet pattern [begin, end) accepts the octet; local is the octet of the local
/// address in the same place.
bool utOctetMatches(const char* begin, const char* end, uint8_t octet, uint8_t local)
{
    utTrim(begin, end);
    const std::string pattern(begin, end);
    if (pattern == "*")
        return true;
    if (pattern == "+")
        return octet == local;
    return std::atoi(pattern.c_str()) == octet;
}

/// Whether one pattern entry of four octet patterns accepts tested. The octets are tested in
/// the order 1, 2, 4, 3; an entry of fewer than four patterns accepts nothing, and a fourth
/// pattern runs to the entry's end (atoi reads its leading number).
bool utEntryMatches(const char* entry, uint32_t local, uint32_t tested)
{
    const char* begin[4];
    const char* end[4];
    const char* p = entry;
    int parts = 0;
    for (; parts < 3; ++parts)
    {
        const char* dot = std::strchr(p, '.');
        if (!dot)
            break;
        begin[parts] = p;
        end[parts] = dot;
        p = dot + 1;
    }
    if (parts < 3)
        return false;
    begin[3] = p;
    end[3] = p + std::strlen(p);
    for (int i : {0, 1, 3, 2})
        if (!utOctetMatches(begin[i], end[i], utOctet(tested, i), utOctet(local, i)))
            return false;
    return true;
}

/// The text as an address part: copied into room (NUL-terminated), false when it does not
/// fit, which no valid address text does.
bool utCopyAddressPart(const char* begin, const char* end, char (&room)[64])
{
    const size_t n = static_cast<size_t>(end - begin);
    if (n >= sizeof(room))
        return false;
    std::memcpy(room, begin, n);
    room[n] = '\0';
    return true;
}

/// The subnet parse shared by both families: finds the prefix (the text after the last '/')
/// and the address part. False for a malformed or out-of-range prefix; without a '/' the
/// prefix is the family's full length.
bool utSplitSubnet(const char* text, int32_t fullLength, char (&addressPart)[64],
                   int32_t& prefix)
{
    addressPart[0] = '\0';
    if (!text)
        return false;
    const char* slash = std::strrchr(text, '/');
    if (!slash)
    {
        prefix = fullLength;
        const char* end = text + std::strlen(text);
        if (!utCopyAddressPart(text, end, addressPart))
            addressPart[0] = '\0';
        return true;
    }
    const char* digits = slash + 1;
    if (!utLooksLikeInteger(digits, digits + std::strlen(digits)))
        return false;
    int32_t value = 0;
    UTparseInteger(digits, nullptr, &value, 10, 0);
    // Prefixes beyond the address length (or negative) are malformed: a mask built from them
    // would shift by the full width or more.
    if (value < 0 || value > fullLength)
        return false;
    prefix = value;
    if (!utCopyAddressPart(text, slash, addressPart))
        addressPart[0] = '\0';
    return true;
}

/// getaddrinfo of an IPv4 stream address for host, with flags; the list or null, and the
/// resolver's result.
int utResolve(const char* host, int flags, addrinfo*& found)
{
    addrinfo hints{};
    hints.ai_flags = flags;
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    found = nullptr;
    return ::getaddrinfo(host, nullptr, &hints, &found);
}

/// The text of a resolver failure.
UT_StringHolder utResolverErrorText(int eai)
{
    return UT_StringHolder(UTwinsockErrorText(UTsocketErrorFromResolver(eai)));
}

/// The machine's own host name, or "" when it cannot be read.
void utOwnHostName(char* room, int size)
{
    if (UTgetHostName(room, size) != 0)
        room[0] = '\0';
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Addresses

uint32_t UTparseIPv4Address(const char* text)
{
    in_addr address{};
    if (!text || !*text || ::inet_pton(AF_INET, text, &address) != 1)
        return 0;
    return address.s_addr;
}

UT_IPv6Bytes UTparseIPv6Address(const char* text)
{
    UT_IPv6Bytes bytes{};
    if (!text || ::inet_pton(AF_INET6, text, bytes.data()) != 1)
        bytes.fill(0);
    return bytes;
}

UT_StringHolder UTformatIPv4Address(uint32_t address)
{
    char text[22];
    if (!::inet_ntop(AF_INET, &address, text, sizeof(text)))
        return UT_StringHolder();
    return UT_StringHolder(text);
}

UT_StringHolder UTformatIPv6Address(const UT_IPv6Bytes& address)
{
    char text[65];
    if (!::inet_ntop(AF_INET6, address.data(), text, sizeof(text)))
        return UT_StringHolder();
    return UT_StringHolder(text);
}

uint32_t UTnetAddressFromOctets(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    const uint8_t bytes[4] = {a, b, c, d};
    uint32_t address;
    std::memcpy(&address, bytes, sizeof(address));
    return address;
}

UT_NetAddress UT_NetAddress::parse(const char* text)
{
    UT_NetAddress result;
    if (text && std::strchr(text, ':'))
    {
        result.kind = theIPv6;
        const UT_IPv6Bytes bytes = UTparseIPv6Address(text);
        std::memcpy(result.address, bytes.data(), bytes.size());
        return result;
    }
    const uint32_t address = UTparseIPv4Address(text);
    std::memcpy(result.address, &address, sizeof(address));
    return result;
}

bool UT_NetAddress::isZero() const
{
    const int n = kind == theIPv6 ? 16 : 4;
    for (int i = 0; i < n; ++i)
        if (address[i])
            return false;
    return true;
}

uint32_t UT_NetAddress::ipv4() const
{
    uint32_t value;
    std::memcpy(&value, address, sizeof(value));
    return value;
}

UT_NetSubnet4 UT_NetSubnet4::parse(const char* text)
{
    char addressPart[64];
    int32_t prefix = 32;
    if (!utSplitSubnet(text, 32, addressPart, prefix))
        return UT_NetSubnet4{};
    return UT_NetSubnet4{UTparseIPv4Address(addressPart), static_cast<uint16_t>(prefix)};
}

uint32_t UT_NetSubnet4::netmask() const
{
    if (prefix == 0)
        return 0;
    if (prefix >= 32)
        return 0xFFFFFFFFu;
    return htonl(0xFFFFFFFFu << (32 - prefix));
}

bool UT_NetSubnet4::isInside(const UT_NetSubnet4& other) const
{
    if (other.prefix >= prefix)
        return false;
    const uint32_t mask = other.netmask();
    return (address & mask) == (other.address & mask);
}

UT_NetSubnet6 UT_NetSubnet6::parse(const char* text)
{
    char addressPart[64];
    int32_t prefix = 128;
    if (!utSplitSubnet(text, 128, addressPart, prefix))
        return UT_NetSubnet6{};
    return UT_NetSubnet6{UTparseIPv6Address(addressPart), prefix};
}

UT_IPv6Bytes UT_NetSubnet6::maskedAddress(int32_t prefixLength) const
{
    UT_IPv6Bytes masked = address;
    const int32_t kept = prefixLength <= 0 ? 0 : std::min<int32_t>((prefixLength + 7) / 8, 16);
    std::fill(masked.begin() + kept, masked.end(), 0);
    return masked;
}

bool UT_NetSubnet6::isInside(const UT_NetSubnet6& other) const
{
    return other.prefix < prefix &&
           maskedAddress(other.prefix) == other.maskedAddress(other.prefix);
}

// ---------------------------------------------------------------------------------------------
// Lookups

const char* UTloopbackHostName()
{
    return theLoopbackHostName;
}

bool UTresolveIPv4Address(sockaddr_in& out, const char* host)
{
    if (!UTstartupNetwork())
        return false;
    addrinfo* found;
    if (utResolve(host, 0, found) != 0 || !found)
        return false;
    bool taken = false;
    for (const addrinfo* p = found; p; p = p->ai_next)
    {
        if (p->ai_family != AF_INET || p->ai_addrlen != sizeof(sockaddr_in))
            continue;
        const uint32_t address = reinterpret_cast<const sockaddr_in*>(p->ai_addr)->sin_addr.s_addr;
        out = sockaddr_in{};
        out.sin_family = AF_INET;
        out.sin_addr.s_addr = address;
        taken = true;
        if (address != htonl(INADDR_LOOPBACK))
            break;
    }
    ::freeaddrinfo(found);
    return taken;
}

bool UTgetHostIPv4Address(uint32_t& out, const char* host)
{
    if (!UTstartupNetwork())
        return false;
    char name[128];
    if (!host || !*host)
    {
        utOwnHostName(name, sizeof(name));
        host = name;
    }
    sockaddr_in address;
    if (UTresolveIPv4Address(address, host))
    {
        out = address.sin_addr.s_addr;
        return true;
    }
    out = htonl(INADDR_LOOPBACK);
    return false;
}

bool UTappendHostAddress(UT_Array<UT_NetAddress>& addresses)
{
    if (!UTstartupNetwork())
        return false;
    char name[128];
    utOwnHostName(name, sizeof(name));
    sockaddr_in address;
    if (!UTresolveIPv4Address(address, name))
        return false;
    UT_NetAddress entry;
    std::memcpy(entry.address, &address.sin_addr.s_addr, sizeof(address.sin_addr.s_addr));
    addresses.append(entry);
    return true;
}

UT_StringHolder UTreverseLookup(const UT_NetAddress& address, UT_StringHolder& error)
{
    if (address.isZero())
    {
        error = theZeroAddressError;
        return UT_StringHolder();
    }
    if (!UTstartupNetwork())
        return UT_StringHolder();

    sockaddr_storage storage{};
    socklen_t length;
    if (address.kind == UT_NetAddress::theIPv6)
    {
        sockaddr_in6& a = reinterpret_cast<sockaddr_in6&>(storage);
        a.sin6_family = AF_INET6;
        std::memcpy(&a.sin6_addr, address.address, sizeof(a.sin6_addr));
        length = sizeof(sockaddr_in6);
    }
    else
    {
        sockaddr_in& a = reinterpret_cast<sockaddr_in&>(storage);
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = address.ipv4();
        length = sizeof(sockaddr_in);
    }
    char host[1025];
    const int rc = ::getnameinfo(reinterpret_cast<const sockaddr*>(&storage), length, host,
                                 sizeof(host), nullptr, 0, NI_NAMEREQD);
    if (rc != 0)
    {
        error = utResolverErrorText(rc);
        return UT_StringHolder();
    }
    return UT_StringHolder(host);
}

UT_StringHolder UTreverseLookupText(const char* text, UT_StringHolder& error)
{
    return UTreverseLookup(UT_NetAddress::parse(text), error);
}

bool UTgetCanonicalName(UT_StringHolder& name, UT_StringHolder& error)
{
    if (!UTstartupNetwork())
        return false;
    addrinfo* found;
    const int rc = utResolve(name.c_str(), AI_CANONNAME, found);
    if (rc != 0 || !found)
    {
        error = utResolverErrorText(rc != 0 ? rc : EAI_NODATA);
        return false;
    }
    const char* canonical = found->ai_canonname;
    const bool replaced = canonical && *canonical;
    if (replaced)
        name = canonical;
    ::freeaddrinfo(found);
    return replaced;
}

bool UTlookupHostName(const char* text, UT_StringHolder& result, UT_StringHolder& error)
{
    if (!text || !*text)
        return false;
    const UT_NetAddress address = UT_NetAddress::parse(text);
    if (!address.isZero())
    {
        if (!UTstartupNetwork())
        {
            result.clear();
            return false;
        }
        result = UTreverseLookup(address, error);
        return result.length() > 0;
    }
    UT_StringHolder name(text);
    const bool found = UTgetCanonicalName(name, error);
    result = name;
    return found;
}

bool UTgetCanonicalHostName(UT_MutableString& out, const char* host)
{
    char name[256];
    if (!host || !*host)
    {
        utOwnHostName(name, sizeof(name));
        host = name;
    }
    UT_StringHolder result;
    UT_StringHolder error;
    const bool found = UTlookupHostName(host, result, error);
    out.assign(result.c_str());
    return found;
}

bool UTgetLocalIPv4Addresses(UT_Array<uint32_t>& addresses)
{
    if (!UTstartupNetwork())
        return false;
    ifaddrs* interfaces = nullptr;
    if (::getifaddrs(&interfaces) != 0)
        return false;
    std::vector<uint32_t> found;
    for (const ifaddrs* p = interfaces; p; p = p->ifa_next)
        if (p->ifa_addr && p->ifa_addr->sa_family == AF_INET)
            found.push_back(reinterpret_cast<const sockaddr_in*>(p->ifa_addr)->sin_addr.s_addr);
    ::freeifaddrs(interfaces);
    std::sort(found.begin(), found.end(),
              [](uint32_t a, uint32_t b) { return ntohl(a) < ntohl(b); });
    for (uint32_t address : found)
        addresses.append(address);
    return true;
}

int32_t UTgetServicePort(const char* service, const char* protocol, int32_t defaultPort)
{
    if (!service || !UTstartupNetwork())
        return defaultPort;
    servent entry;
    servent* found = nullptr;
    char room[1024];
    if (::getservbyname_r(service, protocol, &entry, room, sizeof(room), &found) != 0 || !found)
        return defaultPort;
    return ntohs(static_cast<uint16_t>(found->s_port));
}

int32_t UTgetHostNameString(UT_MutableString& out)
{
    char name[1024] = {};
    const int rc = UTgetHostName(name, sizeof(name));
    out.assign(rc == 0 ? name : "");
    return rc;
}

// ---------------------------------------------------------------------------------------------
// Host names and host lists

bool UTisLabelEnd(const char* p)
{
    return !p || !*p || *p == '.';
}

bool UTlabelTailHasNoLetters(const char* p)
{
    for (; !UTisLabelEnd(p); ++p)
        if (utIsLetter(*p))
            return false;
    return true;
}

namespace
{
/// Whether the text splits at '.' into exactly four parts (at most four are cut; the last
/// holds the rest) that each look like an integer.
bool utIsDottedQuad(const char* text)
{
    const char* p = text;
    for (int part = 0; part < 3; ++part)
    {
        const char* dot = std::strchr(p, '.');
        if (!dot || !utLooksLikeInteger(p, dot))
            return false;
        p = dot + 1;
    }
    return utLooksLikeInteger(p, p + std::strlen(p));
}
} // namespace

bool UTsameHostName(const char* a, const char* b)
{
    if (!a || !b)
        return false;
    const bool quadA = utIsDottedQuad(a);
    if (quadA != utIsDottedQuad(b))
        return false;
    if (quadA)
        return std::strcmp(a, b) == 0;

    if (UTisLabelEnd(a))
        return false;
    const char* p = a;
    const char* q = b;
    while (!UTisLabelEnd(q) && !UTisLabelEnd(p) && utLower(*p) == utLower(*q))
    {
        ++p;
        ++q;
    }
    if (p == a)
        return false;
    // One first label ended where the other goes on: the same host when what follows has no
    // letters ("render" and "render01").
    if (UTisLabelEnd(p))
        return UTlabelTailHasNoLetters(q);
    if (UTisLabelEnd(q))
        return UTlabelTailHasNoLetters(p);
    return false;
}

bool UTsamePortSuffix(const char* a, const char* b)
{
    const char* portA = a ? std::strrchr(a, ':') : nullptr;
    const char* portB = b ? std::strrchr(b, ':') : nullptr;
    if (!portA || !portB)
        return !portA && !portB;
    return std::strcmp(portA, portB) == 0;
}

bool UTsameHostArrays(const UT_StringArray& a, const UT_StringArray& b)
{
    if (a.size() != b.size())
        return false;
    for (int64_t i = 0; i < a.size(); ++i)
    {
        if (a[i] == b[i])
            continue;
        const char* x = a[i].c_str();
        const char* y = b[i].c_str();
        if (!UTsamePortSuffix(x, y) || !UTsameHostName(x, y))
            return false;
    }
    return true;
}

bool UTsameHostLists(const UT_MutableString& a, const UT_MutableString& b)
{
    const bool semicolonA = std::strchr(a.c_str(), ';') != nullptr;
    const bool semicolonB = std::strchr(b.c_str(), ';') != nullptr;
    if (semicolonA != semicolonB)
        return false;
    const char* separator = semicolonA ? ";" : ",";
    const utWordList wordsA(a.c_str(), separator);
    const utWordList wordsB(b.c_str(), separator);
    if (wordsA.size() != wordsB.size())
        return false;
    for (size_t i = 0; i < wordsA.size(); ++i)
    {
        const char* x = wordsA[i];
        const char* y = wordsB[i];
        if (::strcasecmp(x, y) == 0)
            continue;
        if (!UTsamePortSuffix(x, y) || !UTsameHostName(x, y))
            return false;
    }
    return true;
}

bool UTparseHostList(const char* text, UT_StringArray& out)
{
    out.clear();
    const bool hasComma = text && std::strchr(text, ',');
    std::string list(text ? text : "");
    if (list.size() >= 2)
    {
        if (list.front() == '"' || list.front() == '\'')
            list.erase(0, 1);
        if (!list.empty() && list.back() == '"')
            list.pop_back();
        else if (!list.empty() && list.back() == '\'')
            list.pop_back();
    }
    const utWordList words(list.c_str(), hasComma ? "," : ";");
    for (size_t i = 0; i < words.size(); ++i)
    {
        const std::string entry = utWithoutSpaceAndAt(words[i]);
        if (!entry.empty())
            out.append(UT_StringHolder(entry.c_str(), static_cast<int64_t>(entry.size())));
    }
    if (out.isEmpty())
        out.append(UT_StringHolder(theLoopbackHostName));
    return hasComma;
}

void UTjoinHostList(const UT_StringArray& hosts, UT_MutableString& out, bool comma)
{
    UT_TextBuffer joined;
    for (int64_t i = 0; i < hosts.size(); ++i)
    {
        if (i > 0)
            joined.append(comma ? ',' : ';');
        joined.append(hosts[i].c_str(), hosts[i].length());
    }
    out.assign(joined.c_str(), static_cast<int32_t>(joined.length()));
}

namespace
{
/// Where UTstripHostDomain cuts: [from, to) is removed; from == to leaves the text alone.
void utDomainCut(const char* text, int64_t length, int64_t& from, int64_t& to)
{
    from = to = 0;
    const char* dot = std::strchr(text, '.');
    if (!dot)
        return;
    const char* colon = std::strchr(text, ':');
    if (colon && colon < dot)
        return;
    from = dot - text;
    to = colon ? colon - text : length;
}
} // namespace

void UTstripHostDomain(UT_MutableString& name)
{
    const char* text = name.c_str();
    const int64_t length = name.length();
    int64_t from, to;
    utDomainCut(text, length, from, to);
    if (from == to)
        return;
    std::string kept(text, static_cast<size_t>(from));
    kept.append(text + to, static_cast<size_t>(length - to));
    name.assign(kept.c_str(), static_cast<int32_t>(kept.size()));
}

void UTstripHostDomain(UT_TextBuffer& name)
{
    int64_t from, to;
    utDomainCut(name.c_str(), name.length(), from, to);
    if (from != to)
        name.removeRange(from, to - from);
}

bool UTmatchAddressPatterns(uint32_t local, uint32_t tested, const char* patterns)
{
    const utWordList entries(patterns, ",");
    for (size_t i = 0; i < entries.size(); ++i)
        if (utEntryMatches(entries[i], local, tested))
            return true;
    return false;
}

bool UTaddressMatchesPatterns(const char* patterns, const char* address,
                              const UT_NetSocket* socket)
{
    uint32_t local = 0;
    if (patterns && std::strchr(patterns, '+'))
    {
        if (socket)
            local = socket->getLocalAddress();
        else
            UTgetHostIPv4Address(local, nullptr);
    }
    const uint32_t tested = UTparseIPv4Address(address);
    if (tested != 0 && UTmatchAddressPatterns(local, tested, patterns))
        return true;
    uint32_t recorded;
    if (!socket || !socket->getRecordedAddress(recorded))
        return false;
    return UTmatchAddressPatterns(local, recorded, patterns);
}

// ---------------------------------------------------------------------------------------------
// Identity

namespace
{
/// One lock for both identity texts; each is built once and kept for the process.
UT_RecursiveSRWLock theIdentityLock;
std::atomic<const char*> theHostDomain{nullptr};
std::atomic<const char*> theMailAddress{nullptr};

const char* utBuildHostDomain()
{
    UT_MutableString hostName;
    if (UTgetHostNameString(hostName) != 0)
        return ::strdup(thePlaceholderDomain);
    UT_StringHolder name(hostName.c_str());
    UT_StringHolder error;
    UTgetCanonicalName(name, error);
    return ::strdup(name.c_str());
}

/// Every character other than a letter, a digit, '_', '.' and '-' becomes '_'; a leading
/// digit gets a '_' in front.
std::string utIdentifierSafe(const char* text)
{
    std::string safe(text);
    for (char& c : safe)
        if (!utIsLetter(c) && !utIsDigit(c) && c != '_' && c != '.' && c != '-')
            c = '_';
    if (!safe.empty() && utIsDigit(safe.front()))
        safe.insert(safe.begin(), '_');
    return safe;
}
} // namespace

const char* UTgetHostDomain()
{
    const char* domain;
    UT_OnceInitGuard<const char*> guard(theIdentityLock, theHostDomain, domain);
    if (guard.needsInit())
    {
        domain = utBuildHostDomain();
        guard.setPublish();
    }
    return domain;
}

void UTgetMailDomain(UT_MutableString& out, bool identifierSafe)
{
    const char* author = UT_EnvControl::getString(ENV_QUILLON_AUTHOR);
    const char* at = author ? std::strchr(author, '@') : nullptr;
    std::string domain = at ? at + 1 : "";
    if (domain.empty())
        domain = UTgetHostDomain();
    if (identifierSafe)
        domain = utIdentifierSafe(domain.c_str());
    if (domain.empty())
        domain = thePlaceholderWord;
    out.assign(domain.c_str(), static_cast<int32_t>(domain.size()));
}

const char* UTgetMailAddress()
{
    const char* address;
    UT_OnceInitGuard<const char*> guard(theIdentityLock, theMailAddress, address);
    if (guard.needsInit())
    {
        const char* user = UT_EnvControl::getString(ENV_USER);
        UT_TextBuffer text;
        text.appendPrintf("%s@%s", user && *user ? user : "nobody", UTgetHostDomain());
        address = ::strdup(text.c_str());
        guard.setPublish();
    }
    return address;
}
