// Splitting 1 MB of text into spans: a list of lines at '\n', and a list of fields at any of
// ",;", against absl::StrSplit into string_views and a plain std::string_view loop. Every
// case builds a fresh result array per pass, as the span's splits do.
#include <UT/UT_TextSpan.h>

#include <benchmark/benchmark.h>

#if QUILLON_HAVE_ABSL
#include <absl/strings/str_split.h>
#endif

#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace
{
/// About 1 MB of names and numbers, separated as asked.
std::string text(bool lines)
{
    // The fixed seed repeats the same text in every run of one build. The line and field texts
    // still hold different letters, because only the field text draws a separator from the same
    // generator.
    std::mt19937 random(3);
    std::uniform_int_distribution<int> length(1, 24), letter('a', 'z'), separator(0, 1);
    std::string out;
    // The size is checked between pieces, so the text ends with a whole piece and its separator,
    // at most 24 bytes past 1048576. Each piece has at least one letter, so two separators never
    // meet.
    while (out.size() < (1 << 20))
    {
        for (int n = length(random); n > 0; --n)
            out += static_cast<char>(letter(random));
        out += lines ? '\n' : (separator(random) ? ',' : ';');
    }
    return out;
}

const std::string& lineList()
{
    // Built on the first call and kept until the program ends. The spans and string_views of the
    // cases point into this text, so it must neither move nor change.
    static const std::string theText = text(true);
    return theText;
}

const std::string& fieldList()
{
    static const std::string theText = text(false);
    return theText;
}

void BM_SpanSplitAtNewline(benchmark::State& state)
{
    // The second pointer is one past the last character, so the closing newline belongs to the
    // span.
    const UT_TextSpan span(lineList().data(), lineList().data() + lineList().size());
    for (auto _ : state)
    {
        UT_Array<UT_TextSpan> pieces = span.splitAt("\n");
        benchmark::DoNotOptimize(pieces.data());
    }
    // Counts the input bytes, not the pieces, so that the report shows a throughput comparable
    // between the cases.
    state.SetBytesProcessed(state.iterations() * int64_t(lineList().size()));
}

void BM_SpanSplitAtAnyOf(benchmark::State& state)
{
    const UT_TextSpan span(fieldList().data(), fieldList().data() + fieldList().size());
    for (auto _ : state)
    {
        UT_Array<UT_TextSpan> pieces = span.splitAtAnyOf(",;");
        benchmark::DoNotOptimize(pieces.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(fieldList().size()));
}

void BM_StringViewLoopNewline(benchmark::State& state)
{
    const std::string_view all(lineList());
    for (auto _ : state)
    {
        std::vector<std::string_view> pieces;
        size_t start = 0;
        // The search runs in the condition, and the next one starts just after the hit; starting
        // at the hit itself would find the same newline for ever.
        for (size_t hit; (hit = all.find('\n', start)) != std::string_view::npos; start = hit + 1)
            pieces.push_back(all.substr(start, hit - start));
        // Adds what follows the last newline. The text ends with one, so this is an empty piece:
        // "a\nb\n" gives "a", "b" and "". Here start equals the size, which substr accepts.
        pieces.push_back(all.substr(start));
        benchmark::DoNotOptimize(pieces.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(lineList().size()));
}

void BM_StringViewLoopAnyOf(benchmark::State& state)
{
    const std::string_view all(fieldList());
    for (auto _ : state)
    {
        std::vector<std::string_view> pieces;
        size_t start = 0;
        while (true)
        {
            // Steps over a whole run of separators, so no empty piece is made. At the end of the
            // text it finds nothing and the loop stops.
            start = all.find_first_not_of(",;", start);
            if (start == std::string_view::npos)
                break;
            // Without a further separator the search gives npos, the largest size_t, and the
            // minimum turns it into the end of the text. For "ab;" the piece is 0 to 2, and the
            // next search from 2 finds no letter.
            const size_t end = std::min(all.find_first_of(",;", start), all.size());
            pieces.push_back(all.substr(start, end - start));
            start = end;
        }
        benchmark::DoNotOptimize(pieces.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(fieldList().size()));
}

#if QUILLON_HAVE_ABSL
void BM_AbslStrSplitNewline(benchmark::State& state)
{
    for (auto _ : state)
    {
        // The views borrow from the static text. StrSplit keeps empty pieces, so the closing
        // newline yields a last empty one, as in the hand-written loop.
        std::vector<absl::string_view> pieces = absl::StrSplit(lineList(), '\n');
        benchmark::DoNotOptimize(pieces.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(lineList().size()));
}

void BM_AbslStrSplitAnyOf(benchmark::State& state)
{
    for (auto _ : state)
    {
        // SkipEmpty drops the empty piece after the closing separator, which matches the
        // hand-written loop for fields.
        std::vector<absl::string_view> pieces =
            absl::StrSplit(fieldList(), absl::ByAnyChar(",;"), absl::SkipEmpty());
        benchmark::DoNotOptimize(pieces.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(fieldList().size()));
}
// Registered inside the condition, so these two rows appear only in builds with Abseil.
BENCHMARK(BM_AbslStrSplitNewline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AbslStrSplitAnyOf)->Unit(benchmark::kMicrosecond);
#endif
} // namespace

BENCHMARK(BM_SpanSplitAtNewline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StringViewLoopNewline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpanSplitAtAnyOf)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StringViewLoopAnyOf)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
