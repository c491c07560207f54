#include "UT_UniqueId.h"

#include "UT_MutableString.h"
#include "UT_NetAddress.h"
#include "UT_OnceInitGuard.h"
#include "UT_StringHolder.h"
#include "UT_TextBuffer.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <netinet/in.h>
#include <ostream>
#include <unistd.h>

namespace
{
constexpr const char* theTextFormat = "0x%08X-0x%08X-0x%08X-0x%08X";

/// The three words fixed per process, valid once theSeeded is set.
constinit UT_RecursiveSRWLock theSeedLock;
std::atomic<bool> theSeeded{false};
uint32_t theHostWord = 0;
uint32_t theProcessWord = 0;
uint32_t theTimeWord = 0;
std::atomic<uint32_t> theSequence{1};

/// The host word: a 32-bit mix of the address's four bytes read as a little-endian number
/// (the first octet in the lowest byte).
uint32_t utMixAddress(const unsigned char octets[4])
{
    uint32_t x = uint32_t(octets[0]) | uint32_t(octets[1]) << 8 | uint32_t(octets[2]) << 16 |
                 uint32_t(octets[3]) << 24;
    x += ~(x << 16);
    x ^= x >> 5;
    x *= 9;
    x ^= x >> 13;
    x += ~(x << 9);
    x ^= x >> 17;
    return x;
}

/// The text form into a buffer of at least 44 bytes.
void utWriteText(const uint32_t words[4], char* text)
{
    std::snprintf(text, UT_UniqueId::theTextLength + 1, theTextFormat, words[0], words[1],
                  words[2], words[3]);
}
} // namespace

void UT_UniqueId::seed()
{
    bool seeded;
    UT_OnceInitGuard<bool> guard(theSeedLock, theSeeded, seeded);
    if (!guard.needsInit())
        return;
    // The machine's own address when its name resolves, else the loopback address. Either is
    // in network order: its bytes are the octets in order.
    uint32_t address = htonl(INADDR_LOOPBACK);
    uint32_t own = 0;
    if (UTgetHostIPv4Address(own, nullptr))
        address = own;
    unsigned char octets[4];
    std::memcpy(octets, &address, sizeof(octets));
    theHostWord = utMixAddress(octets);
    theProcessWord = static_cast<uint32_t>(getpid());
    theTimeWord = static_cast<uint32_t>(std::time(nullptr));
    seeded = true;
    guard.setPublish();
}

UT_UniqueId UT_UniqueId::generate()
{
    seed();
    return UT_UniqueId(theHostWord, theProcessWord, theTimeWord,
                       theSequence.fetch_add(1, std::memory_order_relaxed));
}

uint64_t UT_UniqueId::hash() const
{
    uint64_t k = myWords[2];
    k += ~(k << 32);
    k ^= k >> 22;
    k += ~(k << 13);
    k ^= k >> 8;
    k *= 9;
    k ^= k >> 15;
    k += ~(k << 27);
    k ^= k >> 31;
    return ((uint64_t(myWords[0]) << 32) | myWords[1]) ^ k;
}

void UT_UniqueId::format(std::ostream& os) const
{
    char text[theTextLength + 1];
    utWriteText(myWords, text);
    os << text;
}

void UT_UniqueId::format(UT_MutableString& out) const
{
    char text[theTextLength + 1];
    utWriteText(myWords, text);
    out.assign(text);
}

void UT_UniqueId::format(UT_StringHolder& out) const
{
    char text[theTextLength + 1];
    utWriteText(myWords, text);
    out = text;
}

void UT_UniqueId::format(UT_TextBuffer& out) const
{
    out.printf(theTextFormat, myWords[0], myWords[1], myWords[2], myWords[3]);
}

bool UT_UniqueId::parse(const char* text)
{
    if (!text)
        return false;
    while (*text == ' ' || (*text >= 9 && *text <= 13))
        ++text;
    if (std::strlen(text) < size_t(theTextLength))
        return false;
    char copy[theTextLength + 1];
    std::memcpy(copy, text, theTextLength);
    copy[theTextLength] = '\0';
    unsigned words[4];
    if (std::sscanf(copy, theTextFormat, &words[0], &words[1], &words[2], &words[3]) != 4)
        return false;
    for (int i = 0; i < 4; ++i)
        myWords[i] = words[i];
    return true;
}
