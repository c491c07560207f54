// Tests of the unique identifiers: generation across threads, the text form and its parsing,
// loading and saving through streams, and the host word and hash against an independent
// computation.

#include "../support/Oracle.h"
#include "TestFolder.h"

#include <UT/UT_IStream.h>
#include <UT/UT_MutableString.h>
#include <UT/UT_NetAddress.h>
#include <UT/UT_StringHolder.h>
#include <UT/UT_TextBuffer.h>
#include <UT/UT_UniqueId.h>

#include <gtest/gtest.h>

#include <cstring>
#include <netinet/in.h>
#include <set>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <vector>

TEST(UT_UniqueId, GenerationNumbersOneProcess)
{
    // Threads racing on the first call share the process's words and never repeat a number.
    constexpr int theThreads = 8, thePerThread = 500;
    // One list for each thread, all made before the threads start. Each thread then grows only its
    // own list, so no lock is needed.
    std::vector<std::vector<UT_UniqueId>> made(theThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < theThreads; ++t)
        threads.emplace_back([&made, t] {
            // t is captured by copy, because the loop variable moves on while the threads run.
            for (int i = 0; i < thePerThread; ++i)
                made[t].push_back(UT_UniqueId::generate());
        });
    for (std::thread& t : threads)
        t.join();
    // Word 3 is the sequence number. An insert that reports false would be a repeat among the 8 *
    // 500 = 4000 identifiers.
    std::set<uint32_t> sequence;
    const UT_UniqueId first = made[0][0];
    for (const auto& list : made)
        for (const UT_UniqueId& id : list)
        {
            // Words 0 to 2 are the same for the whole process, and word 1 is its pid, so any
            // identifier can serve as the reference.
            EXPECT_EQ(id.word(0), first.word(0));
            EXPECT_EQ(id.word(1), static_cast<uint32_t>(getpid()));
            EXPECT_EQ(id.word(2), first.word(2));
            EXPECT_TRUE(sequence.insert(id.word(3)).second) << id.word(3);
        }
    const UT_UniqueId a = UT_UniqueId::generate(), b = UT_UniqueId::generate();
    // The other threads are joined and a is made before b, so no number is taken in between.
    EXPECT_EQ(b.word(3), a.word(3) + 1);
    EXPECT_NE(a, b);
    EXPECT_EQ(a, UT_UniqueId(a.word(0), a.word(1), a.word(2), a.word(3)));
}

TEST(UT_UniqueId, TextForm)
{
    const UT_UniqueId id(1, 2, 3, 4);
    const char* text = "0x00000001-0x00000002-0x00000003-0x00000004";
    UT_MutableString mutableText;
    id.format(mutableText);
    EXPECT_STREQ(mutableText.c_str(), text);
    // The holder and the buffer start with old text to show that format replaces the contents and
    // does not append.
    UT_StringHolder holder("old");
    id.format(holder);
    EXPECT_STREQ(holder.c_str(), text);
    UT_TextBuffer buffer;
    buffer.append("old", 3);
    id.format(buffer);
    EXPECT_STREQ(buffer.c_str(), text);
    std::ostringstream os;
    // Digits are upper case and each word is padded to eight of them, so 10 becomes 0x0000000A.
    UT_UniqueId(0xDEADBEEF, 0, 0xFFFFFFFF, 10).format(os);
    EXPECT_EQ(os.str(), "0xDEADBEEF-0x00000000-0xFFFFFFFF-0x0000000A");

    // None of the texts below spells this value, so a result equal to it means that nothing was
    // parsed.
    const UT_UniqueId unchanged(9, 9, 9, 9);
    // The full form has four fields of 10 characters and 3 dashes, 43 in all. The text of 42 is
    // refused although its last field is a readable number, while short fields filled up with
    // blanks parse. A field of minus one wraps to 0xFFFFFFFF.
    const struct
    {
        const char* text;
        UT_UniqueId expected; // unchanged when the text does not parse
    } cases[] = {
        {text, id},
        {"  \t\n0x00000001-0x00000002-0x00000003-0x00000004", id},
        {"0x00000001-0x00000002-0x00000003-0x00000004 and more", id},
        {"0x00000001-0x00000002-0x00000003-0x0000004", unchanged}, // 42 characters
        {"0x00000001-0x00000002-0x00000003-0xZZZZZZZZ", unchanged},
        {"0x00000001:0x00000002-0x00000003-0x00000004", unchanged},
        {"", unchanged},
        {nullptr, unchanged},
        // Read as sscanf reads them: lower-case digits, and fields with a sign, blanks, an
        // "0x" of their own or fewer digits.
        {"0x00000001-0x00000002-0x00000003-0x0000000a", UT_UniqueId(1, 2, 3, 10)},
        {"0x1-0x2-0x3-0x4                            ", id},
        {"0x 0000001-0x+0000002-0x0x000003-0x00000004", id},
        {"0x00000001-0x00000002-0x00000003-0x-0000001", UT_UniqueId(1, 2, 3, 0xFFFFFFFF)},
    };
    for (const auto& c : cases)
    {
        // Starting from the known value also shows a failed parse that had already stored some of
        // the words.
        UT_UniqueId parsed = unchanged;
        // A null char pointer must not be streamed, so the message names it instead.
        EXPECT_EQ(parsed.parse(c.text), c.expected != unchanged) << (c.text ? c.text : "(null)");
        EXPECT_EQ(parsed, c.expected) << (c.text ? c.text : "(null)");
    }
}

TEST(UT_UniqueId, HostWordAndHash)
{
    // The script imports nothing beyond sys, so the interpreter itself is enough.
    if (!oracle::pythonHas({}))
        GTEST_SKIP() << "python3 is not installed";
    // The same mixes, written out in Python with explicit wrapping.
    const char* script = R"(
M32, M64 = 2**32 - 1, 2**64 - 1
def host(a, b, c, d):
    x = a | b << 8 | c << 16 | d << 24
    x = (x + (~(x << 16) & M32)) & M32
    x ^= x >> 5
    x = (x * 9) & M32
    x ^= x >> 13
    x = (x + (~(x << 9) & M32)) & M32
    x ^= x >> 17
    return x
def hash_(w):
    k = w[2]
    k = (k + (~(k << 32) & M64)) & M64
    k ^= k >> 22
    k = (k + (~(k << 13) & M64)) & M64
    k ^= k >> 8
    k = (k * 9) & M64
    k ^= k >> 15
    k = (k + (~(k << 27) & M64)) & M64
    k ^= k >> 31
    return ((w[0] << 32) | w[1]) ^ k
import sys
print(host(*[int(o) for o in sys.stdin.read().split()]))
print(hash_([1, 2, 3, 4]))
print(hash_([0xDEADBEEF, 77, 0x6650A1C3, 9]))
)";
    // The machine's own address when its name resolves, else 127.0.0.1.
    uint32_t address = htonl(INADDR_LOOPBACK);
    // The lookup gets a variable of its own, so the loopback address stands whatever a failed
    // lookup leaves here.
    uint32_t own = 0;
    if (UTgetHostIPv4Address(own, nullptr))
        address = own;
    unsigned char octets[4];
    std::memcpy(octets, &address, sizeof(octets));
    const std::string input = std::to_string(octets[0]) + " " + std::to_string(octets[1]) + " " +
                              std::to_string(octets[2]) + " " + std::to_string(octets[3]);
    const oracle::Result r = oracle::runPython(script, input);
    ASSERT_TRUE(r.exited()) << r.output;
    std::istringstream in(r.output);
    // The script prints the host word first and then the two hashes, one to a line.
    uint64_t host = 0, hash1 = 0, hash2 = 0;
    in >> host >> hash1 >> hash2;
    EXPECT_EQ(UT_UniqueId::generate().word(0), host);
    EXPECT_EQ(UT_UniqueId(1, 2, 3, 4).hash(), hash1);
    // Words 0 and 1 form the high and low halves that are xored with the mixed word 2. 0xDEADBEEF
    // has its top bit set, so a sign extended by mistake would show.
    EXPECT_EQ(UT_UniqueId(0xDEADBEEF, 77, 0x6650A1C3, 9).hash(), hash2);
    // The sequence number does not enter the hash.
    EXPECT_EQ(UT_UniqueId(1, 2, 3, 5).hash(), hash1);
}

TEST(UT_UniqueId, LoadAndSave)
{
    TestFolder folder;
    const UT_UniqueId id(1, 2, 3, 0xFEDCBA98);
    std::ostringstream os;
    id.save(os);
    // Each word is written with its high byte first, 16 bytes in all. The length is passed because
    // the literal begins with a zero byte and would otherwise end there.
    EXPECT_EQ(os.str(), std::string("\0\0\0\1\0\0\0\2\0\0\0\3\xFE\xDC\xBA\x98", 16));

    // With binary false, WORDS reads four decimal numbers with any white space between them, and
    // 4275878552 is 0xFEDCBA98. The TEXT form needs all 43 characters, and the binary form all 16
    // bytes.
    const struct
    {
        const char* name;
        std::string contents;
        bool binary;
        UT_UniqueId::Form form;
        bool loads;
    } cases[] = {
        {"saved", os.str(), true, UT_UniqueId::Form::WORDS, true},
        {"short", os.str().substr(0, 15), true, UT_UniqueId::Form::WORDS, false},
        {"numbers", " 1 2\n3 4275878552", false, UT_UniqueId::Form::WORDS, true},
        {"three", "1 2 3", false, UT_UniqueId::Form::WORDS, false},
        {"text", "\n  0x00000001-0x00000002-0x00000003-0xFEDCBA98\n", false, UT_UniqueId::Form::TEXT, true},
        {"text42", "0x00000001-0x00000002-0x00000003-0xFEDCBA9", false, UT_UniqueId::Form::TEXT, false},
        {"blank", "   ", false, UT_UniqueId::Form::TEXT, false},
    };
    for (const auto& c : cases)
    {
        folder.writeFile(c.name, c.contents);
        UT_IFStream in(folder.path(c.name).c_str(), c.binary);
        // A failed load has to leave all four words alone, even when three of them could be read.
        UT_UniqueId loaded(9, 9, 9, 9);
        EXPECT_EQ(loaded.load(in, c.form), c.loads) << c.name;
        EXPECT_EQ(loaded, c.loads ? id : UT_UniqueId(9, 9, 9, 9)) << c.name;
    }

    // Identifiers one after another in one stream.
    const UT_UniqueId other(5, 6, 7, 8);
    std::ostringstream two;
    id.save(two);
    other.save(two);
    folder.writeFile("two", two.str());
    UT_IFStream in(folder.path("two").c_str(), true);
    UT_UniqueId first, second;
    // Each load has to take exactly 16 bytes, or the second would start in the wrong place.
    EXPECT_TRUE(first.load(in, UT_UniqueId::Form::WORDS));
    EXPECT_TRUE(second.load(in, UT_UniqueId::Form::WORDS));
    EXPECT_EQ(first, id);
    EXPECT_EQ(second, other);
}
