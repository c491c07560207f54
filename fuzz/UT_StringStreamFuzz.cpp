// Fuzzes the string stream buffer against a model, and the printf-style stream formats.
//
// The input is a program of operations on a buffer opened for reading and writing: writes of
// runs and single characters, seeks of both kinds on either side, reads, put-backs and
// availability queries, with positions up to about 10,000 so that writes past the end, gaps
// and the growth steps all occur. After every operation the text, its terminator and both
// positions must agree with a std::string model of the rules. The tail of the input is also
// applied as a printf-style specification, which must not read past its end.
#include <UT/UT_OStringStream.h>
#include <UT/UT_PrintfFormat.h>
#include <UT/UT_StringStreamBuffer.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

namespace
{
void check(bool ok)
{
    if (!ok)
        std::abort();
}

constexpr int theEof = std::char_traits<char>::eof();

/// The buffer's rules over a plain string, for texts shorter than the window limit.
struct Model
{
    std::string text;
    int64_t get = 0;
    int64_t put = 0;

    int64_t length() const { return static_cast<int64_t>(text.size()); }

    void write(const char* s, int64_t n)
    {
        if (put > length())
            text.resize(static_cast<size_t>(put), '\0');
        const auto at = static_cast<size_t>(put);
        const size_t overwritten = std::min(static_cast<size_t>(n), text.size() - at);
        text.replace(at, overwritten, s, static_cast<size_t>(n));
        put += n;
    }
    int64_t seekTarget(int64_t position, int64_t offset, int direction) const
    {
        return direction == 0 ? offset : direction == 1 ? position + offset : length() + offset;
    }
};

/// Reads the program's bytes; past the end it answers zeros.
struct Reader
{
    const uint8_t* p;
    const uint8_t* end;
    uint8_t byte() { return p < end ? *p++ : 0; }
    int64_t number() { return (int64_t(byte()) << 8 | byte()) % 10000; }
    bool done() const { return p >= end; }
};

void checkState(const UT_StringStreamBuffer& buffer, const Model& model)
{
    const UT_TextBuffer& text = buffer.str();
    check(text.length() == model.length());
    check(std::memcmp(text.c_str(), model.text.data(), model.text.size()) == 0);
    check(text.isTerminated());
    check(buffer.getPosition() == model.get);
    check(buffer.putPosition() == model.put);
}

void runProgram(Reader& in)
{
    UT_StringStreamBuffer buffer(std::ios_base::in | std::ios_base::out);
    Model model;
    char bytes[256];
    for (int step = 0; step < 200 && !in.done(); ++step)
    {
        const uint8_t op = in.byte();
        switch (op % 8)
        {
        case 0:
        {
            const int64_t n = in.byte() % 64;
            for (int64_t i = 0; i < n; ++i)
                bytes[i] = static_cast<char>(in.byte());
            check(buffer.sputn(bytes, n) == n);
            model.write(bytes, n);
            break;
        }
        case 1:
        {
            const char c = static_cast<char>(in.byte());
            check(buffer.sputc(c) == static_cast<unsigned char>(c));
            model.write(&c, 1);
            break;
        }
        case 2:
        {
            const int64_t target = in.number() - 100;
            const bool getSide = op & 8, putSide = op & 16;
            const auto which = (getSide ? std::ios_base::in : std::ios_base::openmode{}) |
                               (putSide ? std::ios_base::out : std::ios_base::openmode{});
            const int64_t result = buffer.pubseekpos(target, which);
            const bool moves = target >= 0 && (getSide || putSide);
            check(result == (moves ? target : -1));
            if (moves && getSide)
                model.get = target;
            if (moves && putSide)
                model.put = target;
            break;
        }
        case 3:
        {
            const int64_t offset = in.number() - 5000;
            const int direction = in.byte() % 3;
            const bool getSide = op & 8, putSide = op & 16;
            const auto which = (getSide ? std::ios_base::in : std::ios_base::openmode{}) |
                               (putSide ? std::ios_base::out : std::ios_base::openmode{});
            const std::ios_base::seekdir dirs[] = {std::ios_base::beg, std::ios_base::cur,
                                                   std::ios_base::end};
            int64_t expected = -1;
            const int64_t getTarget = model.seekTarget(model.get, offset, direction);
            const int64_t putTarget = model.seekTarget(model.put, offset, direction);
            if (getSide && getTarget >= 0)
                expected = model.get = getTarget;
            if (putSide && putTarget >= 0)
                expected = model.put = putTarget;
            check(buffer.pubseekoff(offset, dirs[direction], which) == expected);
            break;
        }
        case 4:
        {
            const int64_t n = in.byte();
            const int64_t k =
                model.get > model.length() ? 0 : std::min(n, model.length() - model.get);
            check(buffer.sgetn(bytes, n) == k);
            check(std::memcmp(bytes, model.text.data() + model.get, static_cast<size_t>(k)) == 0);
            model.get += k;
            break;
        }
        case 5:
        {
            const int expected = model.get < model.length()
                                     ? static_cast<unsigned char>(model.text[model.get])
                                     : theEof;
            check(buffer.sbumpc() == expected);
            if (expected != theEof)
                ++model.get;
            break;
        }
        case 6:
        {
            const char c = static_cast<char>(in.byte());
            const int64_t q = model.get - 1;
            const bool back = q >= 0 && q < model.length() && model.text[q] == c;
            check(buffer.sputbackc(c) == (back ? static_cast<unsigned char>(c) : theEof));
            if (back)
                model.get = q;
            break;
        }
        default:
            check(buffer.in_avail() ==
                  (model.get < model.length() ? model.length() - model.get : 0));
            break;
        }
        checkState(buffer, model);
    }
}

/// Swallows the warnings of the format checks.
struct NullBuffer : std::streambuf
{
    int_type overflow(int_type c) override { return c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader in{data, data + size};
    runProgram(in);

    // What is left, NUL-terminated in a block of its own, as a format.
    const size_t rest = static_cast<size_t>(in.end - in.p);
    char* format = static_cast<char*>(std::malloc(rest + 1));
    std::memcpy(format, in.p, rest);
    format[rest] = '\0';
    static NullBuffer sink;
    std::streambuf* old = std::cerr.rdbuf(&sink);
    UT_OStringStream os;
    UTapplyPrintfFormat(os, format) << 1.25 << ' ' << 42;
    check(os.good());
    std::cerr.rdbuf(old);
    std::free(format);
    return 0;
}
