// Tests of the processor features: agreement with the kernel's view of the processor, the
// names, and every QUILLON_DISABLE_ switch (with the SIMD switch and its message) in child
// processes, since each process reads the switches once.
#include "ChildProgram.h"

#include <UT/UT_CpuFeatures.h>

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace
{
/// The processor flags the kernel reports in /proc/cpuinfo.
std::set<std::string> kernelFlags()
{
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line))
    {
        // Only the first processor's line is used: the function returns as soon as one line
        // starting with "flags" has been split into words.
        if (line.compare(0, 5, "flags") != 0)
            continue;
        std::istringstream words(line.substr(line.find(':') + 1));
        std::set<std::string> flags;
        for (std::string word; words >> word;)
            flags.insert(word);
        return flags;
    }
    // An empty set means that the file could not be read or has no such line; the caller asserts
    // against it, since otherwise the comparison would be with almost no features.
    return {};
}

/// The feature bits that the kernel's flags imply.
int32_t featuresFromFlags(const std::set<std::string>& flags)
{
    // True only if all the names are present as whole words, so "sse" is not satisfied by "sse2".
    auto has = [&](std::initializer_list<const char*> names)
    {
        for (const char* name : names)
            if (!flags.count(name))
                return false;
        return true;
    };
    // This bit is expected on any processor, whatever the flags say.
    int32_t features = UT_CPU_HT;
    if (has({"cmov"}))
        features |= UT_CPU_CMOV;
    if (has({"cmov", "fpu"}))
        features |= UT_CPU_FPCMOV;
    // Without mmx none of the later bits is expected, even if the kernel lists their flags.
    if (!has({"mmx"}))
        return features;
    features |= UT_CPU_MMX;
    // Either flag is enough, because SSE includes the MMX extensions.
    if (has({"mmxext"}) || has({"sse"}))
        features |= UT_CPU_XMMX;
    // The kernel lists SSE3 under the name "pni".
    const std::pair<const char*, int32_t> simple[] = {
        {"sse", UT_CPU_SSE},       {"sse2", UT_CPU_SSE2},   {"3dnow", UT_CPU_3DNOW},
        {"pni", UT_CPU_SSE3},      {"ssse3", UT_CPU_SSSE3}, {"sse4_1", UT_CPU_SSE4_1},
        {"sse4_2", UT_CPU_SSE4_2}, {"avx", UT_CPU_AVX},     {"avx2", UT_CPU_AVX2}};
    for (auto [name, bit] : simple)
        if (has({name}))
            features |= bit;
    // Each AVX-512 bit stands for a whole group of flags. A processor with avx2 and avx512f but
    // neither full group gets neither bit.
    if (has({"avx2", "avx512f", "avx512cd", "avx512er", "avx512pf"}))
        features |= UT_CPU_AVX512KNL;
    if (has({"avx2", "avx512f", "avx512cd", "avx512dq", "avx512bw", "avx512vl"}))
        features |= UT_CPU_AVX512SKX;
    return features;
}

int32_t hex(const std::string& text)
{
    // std::stoul throws when the text has no hexadecimal digit, so a value missing from the
    // probe's output cannot pass as 0.
    return static_cast<int32_t>(std::stoul(text, nullptr, 16));
}

/// Runs the probe program with only the given switches set.
ChildOutput runProbe(const std::vector<std::string>& switches)
{
    // QUILLON_VERBOSE_ERROR is named along with the switches because it decides whether the probe
    // writes a message, and the tests compare standard error exactly.
    return runChildProgram(
        QUILLON_PROG_CPU_FEATURES,
        childEnvironment({"QUILLON_DISABLE_", "QUILLON_VERBOSE_ERROR"}, switches));
}

// UT_CPU_XMMX is not among these bits: QUILLON_DISABLE_SSE=1 leaves it set.
constexpr int32_t theSseBits =
    UT_CPU_SSE | UT_CPU_SSE2 | UT_CPU_SSE3 | UT_CPU_SSSE3 | UT_CPU_SSE4_1 | UT_CPU_SSE4_2;
constexpr int32_t theAvxBits = UT_CPU_AVX | UT_CPU_AVX2 | UT_CPU_AVX512KNL | UT_CPU_AVX512SKX;
// What remains when MMX or XMMX is switched off in the process environment. The MMX bit itself
// stays, while XMMX, 3DNow and all SSE and AVX bits go.
constexpr int32_t theBaseBits = UT_CPU_MMX | UT_CPU_CMOV | UT_CPU_FPCMOV | UT_CPU_HT;
} // namespace

TEST(UT_CpuFeatures, AgreeWithTheKernelsFlags)
{
    const std::set<std::string> flags = kernelFlags();
    ASSERT_FALSE(flags.empty());
    const ChildOutput child = runProbe({});
    ASSERT_EQ(child.exitCode, 0) << child.err;
    auto values = child.values();
    EXPECT_EQ(hex(values["features"]), featuresFromFlags(flags));
    EXPECT_EQ(hex(values["kind"]), UT_CPU_AMD64);
    // The minimum asks for SSE4.1, while the SIMD switch needs only SSE2.
    EXPECT_EQ(hex(values["minimum"]), flags.count("sse4_1") ? 1 : 0);
    EXPECT_EQ(hex(values["simd"]), flags.count("sse2") ? 1 : 0);
    EXPECT_EQ(child.err, "");
}

TEST(UT_CpuFeatures, NamesAndKinds)
{
    const std::pair<int32_t, const char*> names[] = {
        {0x1, "mmx"},          {0x2, "xmmx"},    {0x4, "sse"},     {0x8, "sse2"},
        {0x10, "cmov"},        {0x20, "fpcmov"}, {0x40, "ht"},     {0x80, "3dnow"},
        {0x100, "altivec"},    {0x200, "sse3"},  {0x400, "ssse3"}, {0x800, "sse4.1"},
        {0x1000, "sse4.2"},    {0x2000, "avx"},  {0x4000, "avx2"}, {0x8000, "avx512knl"},
        {0x10000, "avx512skx"}};
    for (auto [bit, name] : names)
        EXPECT_STREQ(UTcpuFeatureName(bit), name) << bit;
    // Only a single known bit has a name. 0x3 and 0x180 each join two known bits, and 0x20000 lies
    // just past the last one.
    for (int32_t bit : {0, 0x3, 0x20000, -1, 0x180})
        EXPECT_EQ(UTcpuFeatureName(bit), nullptr) << bit;

    const char* const kinds[] = {"Intel", "Alpha", "MIPS",  "IA32", "Sparc",
                                 "IA64",  "PPC64", "AMD64", "ARM64"};
    for (int32_t kind = 0; kind < 9; ++kind)
        EXPECT_STREQ(UTcpuKindName(kind), kinds[kind]);
    // A kind out of range gives a text, whereas an unknown feature gives null.
    EXPECT_STREQ(UTcpuKindName(9), "unknown");
    EXPECT_STREQ(UTcpuKindName(-1), "unknown");

    int32_t kind = -1, first = -1, second = -1;
    UTdetectCpuFeatures(&kind, &first);
    EXPECT_EQ(kind, UT_CPU_AMD64);
    // Reset so that the second call must write the kind again, not only the first.
    kind = -1;
    UTdetectCpuFeatures(&kind, &second);
    EXPECT_EQ(kind, UT_CPU_AMD64);
    EXPECT_EQ(first, second);
    EXPECT_TRUE(first & UT_CPU_HT);
    EXPECT_FALSE(first & UT_CPU_ALTIVEC);
}

TEST(UT_CpuFeatures, SwitchesWithholdFeatures)
{
    const ChildOutput plain = runProbe({});
    ASSERT_EQ(plain.exitCode, 0);
    // Expected values are derived from this machine's own bits, so removing a feature that the
    // processor lacks changes nothing and the table needs no variant for each processor.
    const int32_t all = hex(plain.values().at("features"));

    struct Case
    {
        std::vector<std::string> switches;
        int32_t features;  // from the process environment
        int32_t overrides; // then from the environment control's settings
        // These follow the process environment, not the overrides: with QUILLON_DISABLE_SSE=word,
        // sse stays true although the overrides lose the SSE bit.
        bool extended, sse, avx;
    };
    // The two columns can differ. QUILLON_DISABLE_MMX=1 first leaves the base bits with MMX among
    // them, and the control's settings then take MMX away as well. With "word" the first column
    // stays complete, and the control removes just MMX, XMMX and SSE, so SSE2 and later bits
    // remain.
    const Case cases[] = {
        {{}, all, all, true, true, true},
        {{"QUILLON_DISABLE_SSE=1"}, all & ~theSseBits, all & ~theSseBits, true, false, true},
        {{"QUILLON_DISABLE_SSE=0"}, all, all, true, true, true},
        // Not a number: the process environment's switch is off, the control's is on.
        {{"QUILLON_DISABLE_SSE=word"}, all, all & ~UT_CPU_SSE, true, true, true},
        {{"QUILLON_DISABLE_MMX=1"},
         all & theBaseBits,
         all & theBaseBits & ~UT_CPU_MMX,
         false,
         false,
         false},
        {{"QUILLON_DISABLE_MMX=2"},
         all & theBaseBits,
         all & theBaseBits & ~UT_CPU_MMX,
         false,
         false,
         false},
        {{"QUILLON_DISABLE_MMX=word"},
         all,
         all & ~(UT_CPU_MMX | UT_CPU_XMMX | UT_CPU_SSE),
         true,
         true,
         true},
        {{"QUILLON_DISABLE_XMMX=1"}, all & theBaseBits, all & theBaseBits, false, false, false},
        {{"QUILLON_DISABLE_XMMX=word"}, all, all & ~(UT_CPU_XMMX | UT_CPU_SSE), true, true, true},
        {{"QUILLON_DISABLE_AVX=1"}, all & ~theAvxBits, all & ~theAvxBits, true, true, false},
        {{"QUILLON_DISABLE_3DNOW=1"}, all & ~UT_CPU_3DNOW, all & ~UT_CPU_3DNOW, true, true, true},
        {{"QUILLON_DISABLE_SSE=1", "QUILLON_DISABLE_AVX=1"},
         all & ~theSseBits & ~theAvxBits,
         all & ~theSseBits & ~theAvxBits,
         true,
         false,
         false},
    };
    for (const Case& c : cases)
    {
        const std::string title = c.switches.empty() ? "no switch" : c.switches[0];
        const ChildOutput child = runProbe(c.switches);
        ASSERT_EQ(child.exitCode, 0) << title << ": " << child.err;
        auto values = child.values();
        EXPECT_EQ(hex(values["features"]), c.features) << title;
        EXPECT_EQ(hex(values["overrides"]), c.overrides) << title;
        EXPECT_EQ(hex(values["extended"]), c.extended) << title;
        EXPECT_EQ(hex(values["sse"]), c.sse) << title;
        EXPECT_EQ(hex(values["avx"]), c.avx) << title;
        // Depends on SSE2 alone: QUILLON_DISABLE_SSE=word keeps the bit and the switch stays on,
        // while QUILLON_DISABLE_MMX=1 drops it and turns the switch off.
        EXPECT_EQ(hex(values["simd"]), (c.features & UT_CPU_SSE2) ? 1 : 0) << title;
        // Switching afterwards changes nothing: the answers are read once.
        EXPECT_EQ(values["again"], values["features"]) << title;
        EXPECT_EQ(values["sse_again"], values["sse"]) << title;
        EXPECT_EQ(hex(values["kind_again"]), UT_CPU_AMD64) << title;
        if (!c.sse)
        {
            // With SSE switched off the minimum still counts as met, although the features then
            // hold no SSE bit at all.
            EXPECT_EQ(hex(values["minimum"]), 1) << title;
        }
    }
}

TEST(UT_CpuFeatures, SimdMessageRule)
{
    const std::string message = "Disabling SSE vector functions.\n";
    // The message needs both SSE withheld and QUILLON_VERBOSE_ERROR set to something that does not
    // start with 0. So "05" and "0x" are silent, while an empty value and "word" print. Switching
    // off MMX prints too, since the SSE bits go with it; switching off AVX does not.
    const std::pair<std::vector<std::string>, bool> cases[] = {
        {{"QUILLON_DISABLE_SSE=1"}, false},
        {{"QUILLON_DISABLE_SSE=1", "QUILLON_VERBOSE_ERROR=0"}, false},
        {{"QUILLON_DISABLE_SSE=1", "QUILLON_VERBOSE_ERROR=05"}, false},
        {{"QUILLON_DISABLE_SSE=1", "QUILLON_VERBOSE_ERROR=0x"}, false},
        {{"QUILLON_DISABLE_SSE=1", "QUILLON_VERBOSE_ERROR=1"}, true},
        {{"QUILLON_DISABLE_SSE=1", "QUILLON_VERBOSE_ERROR="}, true},
        {{"QUILLON_DISABLE_SSE=1", "QUILLON_VERBOSE_ERROR=word"}, true},
        {{"QUILLON_DISABLE_MMX=1", "QUILLON_VERBOSE_ERROR=1"}, true},
        {{"QUILLON_DISABLE_AVX=1", "QUILLON_VERBOSE_ERROR=1"}, false},
        {{"QUILLON_VERBOSE_ERROR=1"}, false},
    };
    for (const auto& [switches, printed] : cases)
    {
        const std::string title = switches[0] + (switches.size() > 1 ? " " + switches[1] : "");
        const ChildOutput child = runProbe(switches);
        ASSERT_EQ(child.exitCode, 0) << title;
        // All of standard error is compared, so a repeated message or any other output fails as
        // well.
        EXPECT_EQ(child.err, printed ? message : "") << title;
        // The SIMD switch follows the processor's sse2 bit as the switches left it.
        auto values = child.values();
        // Both sides come from the same child, so this holds whatever the processor supports.
        EXPECT_EQ(hex(values["simd"]), (hex(values["features"]) & UT_CPU_SSE2) ? 1 : 0) << title;
    }
}
