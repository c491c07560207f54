/// Network addresses, host lookups and host lists.
///
/// The library's address and host-name services:
/// - IPv4 and IPv6 address values, their text forms and subnet tests;
/// - resolving host names to IPv4 addresses, canonical-name and reverse lookups, the list of
///   the machine's own IPv4 addresses, service ports;
/// - comparing host names and host lists as users write them ("render01", "RENDER.a.b" and
///   "render" name one host; lists are separated by ',' or ';' and entries may end in ":port");
/// - matching an address against octet patterns ("10.+.*.5": '*' any octet, '+' the local
///   address's octet);
/// - the user's default mail identity (domain and address), built once per process.
///
///     uint32_t address;
///     if (UTgetHostIPv4Address(address, "localhost")) ...     // 127.0.0.1, network order
///     UT_NetSubnet4 net = UT_NetSubnet4::parse("10.1.0.0/16"); // {10.1.0.0, 16}
///     UTsameHostName("HOST", "host.example.com");              // true
///
/// IPv4 values are uint32 in network byte order. Every lookup first starts the network
/// (UTstartupNetwork) and quietly fails, without an error text, when the network is unusable.
/// Lookup failures that have a resolver error put its text (UTwinsockErrorText) into the
/// caller's error holder. Nothing here raises.
#pragma once

#include "UT_Array.h"
#include "UT_StringArray.h"
#include "UT_StringHolder.h"

#include <array>
#include <cstdint>

#include <netinet/in.h>

class UT_MutableString;
class UT_NetSocket;
class UT_TextBuffer;

/// The 16 bytes of an IPv6 address, in network order.
using UT_IPv6Bytes = std::array<uint8_t, 16>;

// ---------------------------------------------------------------------------------------------
// Addresses

/// The dotted IPv4 text as a network-order value; 0 for null, empty or invalid text.
uint32_t UTparseIPv4Address(const char* text);
/// The IPv6 text's bytes; all zero for null or invalid text.
UT_IPv6Bytes UTparseIPv6Address(const char* text);

/// "a.b.c.d" of a network-order value.
UT_StringHolder UTformatIPv4Address(uint32_t address);
/// The usual IPv6 text ("::1", "fe80::1:2").
UT_StringHolder UTformatIPv6Address(const UT_IPv6Bytes& address);

/// The network-order value of a.b.c.d.
uint32_t UTnetAddressFromOctets(uint8_t a, uint8_t b, uint8_t c, uint8_t d);

/// An IPv4 or IPv6 address.
struct UT_NetAddress
{
    static constexpr int32_t theIPv4 = 0;
    static constexpr int32_t theIPv6 = 1;

    int32_t kind = theIPv4;
    /// Network order; an IPv4 address in the first four bytes.
    uint8_t address[16] = {};

    /// IPv6 when the text holds a ':', else IPv4; a text that does not parse gives a zero
    /// address of that kind.
    static UT_NetAddress parse(const char* text);

    /// Whether every byte of the address (4 for IPv4, 16 for IPv6) is zero.
    bool isZero() const;
    /// The IPv4 value (network order) of the first four bytes.
    uint32_t ipv4() const;
};

/// An IPv4 subnet: an address and a prefix length of 0..32.
struct UT_NetSubnet4
{
    uint32_t address = 0; ///< network order
    uint16_t prefix = 32;

    /// "a.b.c.d/n" or "a.b.c.d" (prefix 32). The prefix is signs and digits and nothing else,
    /// in 0..32; any other prefix text, an empty one included, gives {0, 32}. An address part
    /// that does not parse gives address 0.
    static UT_NetSubnet4 parse(const char* text);

    /// Whether this subnet lies in other: other's prefix is shorter and both addresses agree
    /// on other's prefix bits. A subnet is not inside itself.
    bool isInside(const UT_NetSubnet4& other) const;

    /// The prefix's mask in network order: 0 for prefix 0, all ones from 32 on.
    uint32_t netmask() const;
};

/// An IPv6 subnet: an address and a prefix length of 0..128.
struct UT_NetSubnet6
{
    UT_IPv6Bytes address = {};
    int32_t prefix = 128;

    /// As UT_NetSubnet4::parse with IPv6 addresses and prefixes of 0..128 ({0, 128} when
    /// malformed).
    static UT_NetSubnet6 parse(const char* text);

    /// The address with only its first ceil(prefix / 8) bytes kept: the mask works on whole
    /// bytes, so a /60 keeps 8 bytes. Prefix 0 or less clears every byte; above 120 all stay.
    UT_IPv6Bytes maskedAddress(int32_t prefix) const;

    /// Whether this subnet lies in other: other's prefix is smaller and both addresses are
    /// equal masked with it.
    bool isInside(const UT_NetSubnet6& other) const;
};

// ---------------------------------------------------------------------------------------------
// Lookups

/// The name lists fall back to when they hold no host: "localhost".
const char* UTloopbackHostName();

/// Resolves host to an IPv4 socket address {AF_INET, address, port 0}. Of several addresses it
/// takes the first that is not 127.0.0.1 (a name with only 127.0.0.1 gives that). False when
/// the network is unusable or nothing resolves; out is then left alone.
bool UTresolveIPv4Address(sockaddr_in& out, const char* host);

/// host's IPv4 address, the machine's own for a null or empty host. A name that does not
/// resolve gives 127.0.0.1 and false; an unusable network gives false, out left alone.
bool UTgetHostIPv4Address(uint32_t& out, const char* host);

/// Appends the machine's own IPv4 address {IPv4, address}; false, appending nothing, when the
/// network is unusable or the name does not resolve.
bool UTappendHostAddress(UT_Array<UT_NetAddress>& addresses);

/// For an address text: its host name by reverse lookup. For a name: its canonical name, or
/// the name itself when there is none. result receives that (empty on failure; error then
/// gets the reason). True when an address gave a name, or a name gave a canonical name.
bool UTlookupHostName(const char* text, UT_StringHolder& result, UT_StringHolder& error);

/// UTlookupHostName of host (the machine's own name for null or empty), its result text
/// stored in out.
bool UTgetCanonicalHostName(UT_MutableString& out, const char* host);

/// The host name of an address (a name is required: a bare address is no answer). Empty on
/// failure, with the reason in error; a zero address gives "Unable to convert ip address to
/// hostname with invalid ip address.".
UT_StringHolder UTreverseLookup(const UT_NetAddress& address, UT_StringHolder& error);
/// UTreverseLookup of UT_NetAddress::parse(text).
UT_StringHolder UTreverseLookupText(const char* text, UT_StringHolder& error);

/// Replaces name by its canonical name and returns true; false (name kept) when the name does
/// not resolve (error gets the reason), has no canonical name, or the network is unusable.
bool UTgetCanonicalName(UT_StringHolder& name, UT_StringHolder& error);

/// Appends the IPv4 address of every local interface (network order), loopback included,
/// in ascending address order. False when the interfaces cannot be read.
bool UTgetLocalIPv4Addresses(UT_Array<uint32_t>& addresses);

/// The port (host order) of a named service for protocol ("tcp", "udp", or null for any),
/// or defaultPort when it is unknown.
int32_t UTgetServicePort(const char* service, const char* protocol, int32_t defaultPort);

/// The machine's host name into out (empty on failure); 0 on success, else -1.
int32_t UTgetHostNameString(UT_MutableString& out);

// ---------------------------------------------------------------------------------------------
// Host names and host lists

/// Whether p is null, at the text's end or at a '.'.
bool UTisLabelEnd(const char* p);
/// Whether no ASCII letter comes before the next '.' or the end.
bool UTlabelTailHasNoLetters(const char* p);

/// Whether two host texts name one host. Dotted quads compare as whole texts and never equal
/// a name. Names compare their first labels ignoring case, where one may go on with a tail
/// without letters: "render", "RENDER.a.b" and "render01" are one host, "render" and
/// "renderfarm" are not. Null on either side: false.
bool UTsameHostName(const char* a, const char* b);

/// Whether both texts end in the same ":port" (from the last ':'), or neither holds a ':'.
bool UTsamePortSuffix(const char* a, const char* b);

/// Equal counts, and pair by pair equal texts or the same host with the same port suffix.
bool UTsameHostArrays(const UT_StringArray& a, const UT_StringArray& b);

/// Whether two host lists name the same hosts in the same order. Each is separated by ';'
/// when it holds one, else by ','; lists with different separators differ. Entries match
/// when equal ignoring case, or the same host with the same port suffix. The texts are not
/// changed.
bool UTsameHostLists(const UT_MutableString& a, const UT_MutableString& b);

/// Splits a host list into entries. One pair of surrounding quotes is dropped; the list is
/// split at ',' when it holds one, else at ';'; every entry loses its white space and its
/// '@' characters, and empty entries are dropped. A list without entries gives
/// UTloopbackHostName() alone. Returns whether the text held a ','.
///
///     "'h1, h2@x'" -> {"h1", "h2x"}, true        "" -> {"localhost"}, false
bool UTparseHostList(const char* text, UT_StringArray& out);

/// The entries joined by ',' (comma) or ';'. Every entry but the first is preceded by the
/// separator, also an empty one, which adds no text of its own.
void UTjoinHostList(const UT_StringArray& hosts, UT_MutableString& out, bool comma);

/// Cuts a host name after its first label, keeping a port: "h.a.b" becomes "h" and
/// "host.a.b:80" becomes "host:80"; a ':' before the first '.' leaves the text as it is
/// ("h:99.5").
void UTstripHostDomain(UT_MutableString& name);
void UTstripHostDomain(UT_TextBuffer& name);

/// Whether tested matches an entry of the comma-separated pattern list. An entry is four
/// dot-separated octet patterns: '*' matches any octet, '+' the octet of local in that place,
/// anything else is a decimal number. Entries without four octet patterns match nothing.
bool UTmatchAddressPatterns(uint32_t local, uint32_t tested, const char* patterns);

/// Whether the IPv4 address text matches the patterns. '+' in the patterns refers to the
/// socket's local address, or the machine's without a socket. When the text gives no
/// matching address and a socket is given, the socket's recorded (peer) address is tested
/// instead, when it has one.
bool UTaddressMatchesPatterns(const char* patterns, const char* address,
                              const UT_NetSocket* socket);

// ---------------------------------------------------------------------------------------------
// Identity

/// The machine's domain name: its canonical host name, the plain host name when that has
/// none, or "localdomain" when the host name cannot be read. Built once; the text lives for
/// the process.
const char* UTgetHostDomain();

/// The domain of the user's mail address: the part after the first '@' of QUILLON_AUTHOR,
/// else UTgetHostDomain(). identifierSafe turns every character other than letters, digits,
/// '_', '.' and '-' into '_' (and puts '_' before a leading digit). An empty result becomes
/// "unknown".
void UTgetMailDomain(UT_MutableString& out, bool identifierSafe);

/// "USER@domain" ("nobody" without USER). Built once; the text lives for the process.
const char* UTgetMailAddress();
