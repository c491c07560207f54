// Fuzzes the line assembly of captured pipes, which read what other programs write.
//
// The first byte of the input chooses how the rest is cut into chunks (lengths from a small
// generator). Whatever the cut, the entries must be the non-empty lines of the whole text, and
// the pending line what follows its last line break.
#include <UT/UT_PipeCapture.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
void check(bool ok)
{
    if (!ok)
        std::abort();
}

class ListSink : public UT_UniversalLogSink
{
public:
    void writeEntry(const UT_UniversalLogEntry& entry) override
    {
        lines.emplace_back(entry.message.c_str(), static_cast<size_t>(entry.message.length()));
    }
    std::vector<std::string> lines;
};

struct Fixture
{
    Fixture()
    {
        UT_UniversalLogSource::registerSourceFactory(name, [] { return new UT_UniversalLogSource; });
        UT_UniversalLogSource::attachSink(name, &sink);
        // Never active: the chunks arrive only as the fuzzer cuts them.
        capture.setOwner(UT_UniversalLogSource::findSource(name));
    }
    UT_StringHolder name{"Capture Fuzz"};
    ListSink sink;
    UT_PipeCapture capture;
};

bool isBreak(char c)
{
    return c == '\r' || c == '\n';
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Fixture* fixture = new Fixture;
    if (size == 0)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    uint32_t state = data[0] * 2654435761u + 1;
    for (size_t at = 0; at < text.size();)
    {
        state = state * 1103515245u + 12345u;
        const size_t n = std::min<size_t>(text.size() - at, 1 + (state >> 16) % 9);
        fixture->capture.deliverChunk(text.data() + at, static_cast<int64_t>(n));
        at += n;
    }

    std::vector<std::string> expected;
    std::string current;
    for (char c : text)
    {
        if (!isBreak(c))
        {
            current += c;
            continue;
        }
        if (!current.empty())
            expected.push_back(current);
        current.clear();
    }
    check(fixture->sink.lines == expected);
    // The pending line is read as C text: up to a NUL byte.
    check(current.compare(0, current.find('\0'), fixture->capture.pendingLine()) == 0);

    // Start the next input with nothing pending.
    fixture->capture.deliverChunk("\n", 1);
    fixture->sink.lines.clear();
    return 0;
}
