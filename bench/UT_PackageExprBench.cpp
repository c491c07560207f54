// Evaluating small package conditions: parsed each time (evaluate: lexer, parser and
// interpreter, as the setting entries call it), and parsed once with only the interpreter run
// each time. Each program step evaluates the four conditions below in turn; the figures are per
// condition. Beside them, the same four decisions written directly in C++ (the floor: no text to
// read, no tree to walk).

#include <UT/UT_EnvControl.h>
#include <UT/UT_PackageInterpreter.h>
#include <UT/UT_PackageLog.h>
#include <UT/UT_ProcessEnv.h>

#include <benchmark/benchmark.h>

#include <strings.h>

#include <cstdlib>
#include <vector>

using namespace UT_Package::trex;
using UT_Package::utils::QVersion;
using UT_Package::utils::theProductVersion;

namespace
{

// Times the same four decisions by full evaluation, by interpretation of a kept tree, and in plain
// C++. setUp must run first, since it supplies the variables the conditions read. All four are
// meant to be true, and each benchmark counts the true outcomes and reports an error unless there
// are four per pass. That also requires a product version of at least 19.0 and below 20.
const char* const theConditions[] = {
    "quillon_version >= '19.0' and quillon_os == 'Windows'",
    "quillon_os == 'Linux' or quillon_python == 'python3'",
    "$QUILLON_BENCH_TOOLS != ''",
    "(quillon_version > '18.5') and (quillon_version < '20')",
};
// Must equal the number of entries in theConditions: it bounds the indexed loop and sets the
// expected count, while the other loops walk the array itself.
constexpr int theConditionCount = 4;

void setUp()
{
    // Makes the first condition true and the left side of the second one false, so the second is
    // decided by its right side.
    UT_EnvControl::updateVariable("QUILLON_OS", "Windows");
    UTsetEnv("QUILLON_BENCH_TOOLS", "/opt/tools");
}

void BM_EvaluateParsedEachTime(benchmark::State& state)
{
    setUp();
    UT_Package::Log log;
    int64_t trues = 0;
    for (auto _ : state)
    {
        for (const char* text : theConditions)
        {
            const Result r = evaluate(text, &log, false);
            // The value is examined only when the evaluation has finished with Done; any other
            // status counts as not true and shows up in the check below.
            trues += r.status == Result::Done && Interpreter::isTruthy(r.value);
        }
    }
    if (trues != static_cast<int64_t>(state.iterations()) * theConditionCount)
        state.SkipWithError("a condition did not hold");
    state.SetItemsProcessed(state.iterations() * theConditionCount);
}

void BM_InterpretParsedOnce(benchmark::State& state)
{
    setUp();
    UT_Package::Log log;
    // Holds the trees for the whole run. Entry i here and in interpreters come from the same text
    // and must stay paired.
    std::vector<Result> parsed;
    std::vector<std::unique_ptr<Interpreter>> interpreters;
    for (const char* text : theConditions)
    {
        // Called with true, unlike in the benchmark above; only the tree of this result is used
        // later, not its value.
        parsed.push_back(evaluate(text, &log, true));
        interpreters.push_back(std::make_unique<Interpreter>(text, &log));
    }
    int64_t trues = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < theConditionCount; ++i)
        {
            Interpreter& interpreter = *interpreters[i];
            interpreter.interpret(*parsed[i].ast);
            // result() belongs to the interpret call just before it, so the order matters; the
            // same interpreter is reused in each pass.
            trues += Interpreter::isTruthy(interpreter.result().value);
        }
    }
    if (trues != static_cast<int64_t>(state.iterations()) * theConditionCount)
        state.SkipWithError("a condition did not hold");
    state.SetItemsProcessed(state.iterations() * theConditionCount);
}

void BM_NativeDecisions(benchmark::State& state)
{
    setUp();
    int64_t trues = 0;
    for (auto _ : state)
    {
        const char* os = UT_EnvControl::getString(ENV_QUILLON_OS);
        const QVersion version = theProductVersion;
        benchmark::DoNotOptimize(version);
        // The "at least" test is written as "not less than". The pointer is tested before
        // strcasecmp, which must not be given null.
        trues += !(version < QVersion::fromText("19.0")) && os && strcasecmp(os, "Windows") == 0;
        trues += (os && strcasecmp(os, "Linux") == 0) || strcasecmp("python3", "python3") == 0;
        const char* tools = std::getenv("QUILLON_BENCH_TOOLS");
        // An unset variable gives null and an empty one a zero first character; both count as
        // false.
        trues += tools && *tools;
        trues += QVersion::fromText("18.5") < version && version < QVersion::fromText("20");
    }
    if (trues != static_cast<int64_t>(state.iterations()) * theConditionCount)
        state.SkipWithError("a decision did not hold");
    state.SetItemsProcessed(state.iterations() * theConditionCount);
}

} // namespace

BENCHMARK(BM_EvaluateParsedEachTime);
BENCHMARK(BM_InterpretParsedOnce);
BENCHMARK(BM_NativeDecisions);

BENCHMARK_MAIN();
