/// UT_UniqueId: a 128-bit identifier that is unique across processes and time without any
/// coordination.
///
/// Four 32-bit words: a word mixed from the machine's IPv4 address, the process id, the time in
/// seconds when the process seeded its generator, and a per-process sequence number that starts
/// at 1. The first three are computed once per process; the fourth is one atomic increment, so
/// identifiers never repeat across threads.
///
///     UT_UniqueId id = UT_UniqueId::generate();
///     UT_MutableString text;
///     id.format(text);   // "0x5F3A09C2-0x00001092-0x6650A1C3-0x00000001"
///
/// The text form is always 43 characters of upper-case hexadecimal; the binary form is the
/// four words as big-endian 32-bit integers, word 0 first (16 bytes).
#pragma once

#include <cstdint>
#include <iosfwd>

class UT_IStream;
class UT_MutableString;
class UT_StringHolder;
class UT_TextBuffer;

class UT_UniqueId
{
public:
    /// Characters of the text form, without a terminator.
    static constexpr int theTextLength = 43;

    /// All four words 0.
    constexpr UT_UniqueId() = default;
    constexpr UT_UniqueId(uint32_t host, uint32_t process, uint32_t time, uint32_t sequence)
        : myWords{host, process, time, sequence}
    {
    }

    /// A fresh identifier: seeds when needed, then {host word, process id, seed time, next
    /// sequence number}.
    static UT_UniqueId generate();
    /// Computes the process's three fixed words, once per process; safe from any thread.
    static void seed();

    /// Word 0 (host), 1 (process id), 2 (seed time) or 3 (sequence number).
    uint32_t word(int index) const { return myWords[index]; }

    bool operator==(const UT_UniqueId& other) const
    {
        return myWords[0] == other.myWords[0] && myWords[1] == other.myWords[1] &&
               myWords[2] == other.myWords[2] && myWords[3] == other.myWords[3];
    }
    bool operator!=(const UT_UniqueId& other) const { return !(*this == other); }

    /// A hash of words 0 to 2 (identifiers of one process share it).
    uint64_t hash() const;

    /// The text form "0x%08X-0x%08X-0x%08X-0x%08X" of words 0 to 3, written to a stream or
    /// replacing the text of a string or buffer.
    void format(std::ostream& os) const;
    void format(UT_MutableString& out) const;
    void format(UT_StringHolder& out) const;
    void format(UT_TextBuffer& out) const;

    /// Reads the text form: white space is skipped, then exactly 43 characters must hold the
    /// four words. False, with the identifier unchanged, otherwise.
    bool parse(const char* text);

    /// What load reads: the text form, or the four words as the stream's numbers.
    enum class Form
    {
        TEXT,
        WORDS
    };

    /// Reads the identifier from the stream. TEXT: white space is skipped, then 43 characters
    /// are read and must hold the text form. WORDS: four 32-bit words, big-endian when the
    /// stream is binary, else number tokens. False, with the identifier unchanged, when any
    /// part is missing or does not read.
    bool load(UT_IStream& is, Form form = Form::TEXT);

    /// Writes the binary form; the stream's state tells whether that worked.
    void save(std::ostream& os) const;

private:
    uint32_t myWords[4] = {0, 0, 0, 0};
};
