#include "UT_UniqueId.h"

#include "UT_BinaryEncoding.h"
#include "UT_IStream.h"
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

/// The value of a hexadecimal digit, -1 for any other byte.
int utHexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

/// The four words of the text form when it is written the way format writes it ("0x", eight
/// hexadecimal digits of either case, '-' between words); false for anything else.
bool utScanCanonicalText(const char* text, uint32_t words[4])
{
    uint32_t scanned[4];
    for (int w = 0; w < 4; ++w)
    {
        const char* p = text + 11 * w;
        if (p[0] != '0' || p[1] != 'x' || (w < 3 && p[10] != '-'))
            return false;
        uint32_t value = 0;
        for (int i = 2; i < 10; ++i)
        {
            const int digit = utHexValue(p[i]);
            if (digit < 0)
                return false;
            value = value << 4 | uint32_t(digit);
        }
        scanned[w] = value;
    }
    std::memcpy(words, scanned, sizeof(scanned));
    return true;
}

/// The four words of a text form of exactly 43 characters; false when they do not all read.
/// Texts written as format writes them are read directly; sscanf with the text-form format
/// reads the rest, with its own leniency (signs, blanks or an "0x" before a word's digits,
/// fewer digits).
bool utScanText(const char* text, uint32_t words[4])
{
    if (utScanCanonicalText(text, words))
        return true;
    char copy[UT_UniqueId::theTextLength + 1];
    std::memcpy(copy, text, UT_UniqueId::theTextLength);
    copy[UT_UniqueId::theTextLength] = '\0';
    unsigned scanned[4];
    if (std::sscanf(copy, theTextFormat, &scanned[0], &scanned[1], &scanned[2], &scanned[3]) != 4)
        return false;
    for (int i = 0; i < 4; ++i)
        words[i] = scanned[i];
    return true;
}

/// The text form into a buffer of at least 44 bytes: what theTextFormat gives.
void utWriteText(const uint32_t words[4], char* text)
{
    static constexpr char theDigits[] = "0123456789ABCDEF";
    char* p = text;
    for (int w = 0; w < 4; ++w)
    {
        *p++ = '0';
        *p++ = 'x';
        for (int shift = 28; shift >= 0; shift -= 4)
            *p++ = theDigits[(words[w] >> shift) & 0xF];
        *p++ = '-';
    }
    p[-1] = '\0';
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
    // The text is replaced also while the buffer is locked: printf does that.
    if (out.isLocked())
    {
        out.printf(theTextFormat, myWords[0], myWords[1], myWords[2], myWords[3]);
        return;
    }
    char* text = out.lockForWrite(0, theTextLength);
    utWriteText(myWords, text);
    out.releaseLockWithLength(theTextLength);
}

bool UT_UniqueId::parse(const char* text)
{
    if (!text)
        return false;
    while (*text == ' ' || (*text >= 9 && *text <= 13))
        ++text;
    if (std::strlen(text) < size_t(theTextLength))
        return false;
    return utScanText(text, myWords);
}

bool UT_UniqueId::load(UT_IStream& is, Form form)
{
    if (form == Form::WORDS)
    {
        uint32_t words[4];
        if (is.read(words, 4) != 4)
            return false;
        std::memcpy(myWords, words, sizeof(myWords));
        return true;
    }
    char text[theTextLength];
    if (!is.skipWhitespace() || is.readBytes(text, theTextLength) != theTextLength)
        return false;
    return utScanText(text, myWords);
}

void UT_UniqueId::save(std::ostream& os) const
{
    UTwriteBinary(os, myWords, 4);
}
