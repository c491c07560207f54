// Tests of the keyword automaton: the exact tables of the colour-type keywords, lookups of
// whole keywords only, listing, the dump format, installed tables, and random keyword sets
// against a map.
#include <UT/UT_KeywordFSA.h>
#include <UT/UT_StringArray.h>
#include <UT/UT_TextSpan.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace
{
/// The colour-type keywords with their entry indexes, as the colour-type table builds them.
const UT_KeywordFSA::Pair theColorTypePairs[] = {{"RGB", 0}, {"HSV", 1}, {"HSL", 2},
                                                 {"XYZ", 3}, {"LAB", 4}, {"TMI", 5}};

// Copying into a vector makes one comparison cover both the length and the values, since a raw
// pointer carries no size of its own.
std::vector<int32_t> table(const int32_t* values, int32_t count)
{
    return std::vector<int32_t>(values, values + count);
}

/// The remainders, "" standing for null.
std::vector<std::string> remainders(const UT_KeywordFSA& fsa)
{
    // A null entry becomes the text "<null>", so a state without a remainder stays distinct from
    // one whose remainder is an empty string.
    std::vector<std::string> out;
    for (int32_t i = 0; i < fsa.remainderCount(); ++i)
        out.push_back(fsa.remainders()[i] ? fsa.remainders()[i] : "<null>");
    return out;
}

std::vector<std::string> keywords(const UT_KeywordFSA& fsa)
{
    // Keeps the order getKeywords delivers, because callers compare the result with a list in
    // sorted order. The length is passed along, so a keyword is copied by its size and not up to
    // the first NUL.
    UT_StringArray list;
    fsa.getKeywords(list);
    std::vector<std::string> out;
    for (const UT_StringHolder& keyword : list)
        out.emplace_back(keyword.c_str(), static_cast<size_t>(keyword.length()));
    return out;
}

// Hands the pairs to the automaton as raw pointers into the caller's strings. The loop must bind
// by reference: a copied string would die at the end of its iteration and leave a dangling pointer
// in raw. Both raw and, in several calls, pairs are gone once the call ends, so later lookups rely
// on the automaton having its own text.
void build(UT_KeywordFSA& fsa, const std::vector<std::pair<std::string, int32_t>>& pairs,
           int notFound = -1)
{
    std::vector<UT_KeywordFSA::Pair> raw;
    for (const auto& [keyword, id] : pairs)
        raw.push_back({keyword.c_str(), id});
    fsa.build(static_cast<int>(raw.size()), raw.data(), notFound);
}
} // namespace

TEST(UT_KeywordFSA, ColorTypeTablesMatchByteForByte)
{
    UT_KeywordFSA fsa;
    ASSERT_TRUE(fsa.build(6, theColorTypePairs, -1));

    EXPECT_EQ(fsa.keywordCount(), 6);
    // The index is the state number. States 0, 5 and 6 hold -1 because no keyword ends there: 6
    // follows "H" and 5 follows "HS", while 7 and 8 end "HSV" and "HSL".
    EXPECT_EQ(table(fsa.accepts(), fsa.acceptCount()),
              (std::vector<int32_t>{-1, 3, 5, 0, 4, -1, -1, 1, 2}));
    // Each entry names the state a transition must come from. States 7 and 8 are reached from 5,
    // and 5 from 6. The -1 of the start state equals no state number, so an empty slot, which
    // holds 0, cannot pass for a transition.
    EXPECT_EQ(table(fsa.validates(), fsa.validateCount()),
              (std::vector<int32_t>{-1, 0, 0, 0, 0, 6, 0, 5, 5}));
    EXPECT_EQ(remainders(fsa), (std::vector<std::string>{"<null>", "YZ", "MI", "GB", "AB", "<null>",
                                                         "<null>", "<null>", "<null>"}));

    // A slot is the current state plus the byte. "HSV" goes from 0 + 72 to state 6, from 6 + 83 =
    // 89 to state 5, and from 5 + 86 = 91 to state 7. The highest slot in use is 91, and 92 slots
    // plus 256 appended ones give 348.
    std::vector<int32_t> nexts(348, 0);
    for (auto [slot, state] :
         {std::pair{72, 6}, {76, 4}, {81, 8}, {82, 3}, {84, 2}, {88, 1}, {89, 5}, {91, 7}})
        nexts[slot] = state;
    EXPECT_EQ(table(fsa.nexts(), fsa.nextCount()), nexts);

    // With 8-byte pointers, 348 + 9 + 9 integers of 4 bytes make 1464, and 9 remainder pointers
    // add 72. The text of the remainders is not counted.
    EXPECT_EQ(fsa.getMemoryUsage(false), 1536);
    EXPECT_EQ(fsa.getMemoryUsage(true), 1536 + static_cast<int64_t>(sizeof(UT_KeywordFSA)));
    EXPECT_EQ(keywords(fsa), (std::vector<std::string>{"HSL", "HSV", "LAB", "RGB", "TMI", "XYZ"}));
}

TEST(UT_KeywordFSA, LooksUpWholeKeywordsOnly)
{
    UT_KeywordFSA fsa;
    fsa.build(6, theColorTypePairs, -1);
    // "Q" is byte 81, whose slot holds state 8 for the "L" after "HS". Its validate entry is 5 and
    // not 0, so the lookup from the start state must fail. "RG" and "XYY" fail in the remainder,
    // and "HSLX" fails because nothing follows state 8.
    const std::pair<const char*, int> cases[] = {
        {"RGB", 0}, {"HSV", 1},   {"HSL", 2},  {"XYZ", 3}, {"LAB", 4},   {"TMI", 5},
        {"RG", -1}, {"R", -1},    {"HS", -1},  {"H", -1},  {"RGBX", -1}, {"rgb", -1},
        {"", -1},   {"HSLX", -1}, {"XYY", -1}, {"Q", -1},  {"\xff", -1}};
    for (auto [text, id] : cases)
    {
        EXPECT_EQ(fsa.lookup(text), id) << text;
        EXPECT_EQ(fsa.lookup(UT_TextSpan(text)), id) << text;
    }

    // A span inside a longer text need not end with a NUL.
    const char* text = "RGBA";
    // The end pointer is exclusive, so the span is "RGB" and the following "A" must not be read as
    // part of the keyword.
    EXPECT_EQ(fsa.lookup(UT_TextSpan(text, text + 3)), 0);
    EXPECT_EQ(fsa.lookup(UT_TextSpan(text, text + 2)), -1);
    // The zero byte counts as an ordinary byte here: after "HS" the state is 5, and slot 5 + 0 is
    // empty.
    const char* embedded = "HS\0L";
    EXPECT_EQ(fsa.lookup(UT_TextSpan(embedded, embedded + 4)), -1);
}

TEST(UT_KeywordFSA, KeywordShapes)
{
    // The pairs to build from, then the texts to look up with the ids expected. The title only
    // labels failures.
    struct Case
    {
        const char* title;
        std::vector<std::pair<std::string, int32_t>> pairs;
        std::vector<std::pair<std::string, int>> lookups;
    };
    // The high-byte keywords need bytes taken as 0 to 255: with a signed char, 0xc3 would give the
    // index -61. Two of them share that first byte, so it has to be a state of its own and not a
    // match.
    const Case cases[] = {
        {"a prefix of another keyword stays whole",
         {{"ab", 1}, {"abc", 2}},
         {{"ab", 1}, {"abc", 2}, {"a", -1}, {"abcd", -1}, {"b", -1}}},
        {"a single keyword is one byte and a remainder",
         {{"abc", 7}},
         {{"abc", 7}, {"a", -1}, {"ab", -1}, {"abd", -1}, {"abcc", -1}}},
        {"the empty keyword ends in the start state",
         {{"", 4}, {"x", 5}},
         {{"", 4}, {"x", 5}, {"y", -1}}},
        {"bytes above 127",
         {{"\xc3\xa9t\xc3\xa9", 1}, {"\xc3\xa0", 2}, {"\xff\x80", 3}},
         {{"\xc3\xa9t\xc3\xa9", 1}, {"\xc3\xa0", 2}, {"\xff\x80", 3}, {"\xc3", -1}, {"\xff", -1}}},
        {"ids may repeat",
         {{"one", 1}, {"uno", 1}, {"two", 2}},
         {{"one", 1}, {"uno", 1}, {"two", 2}, {"three", -1}}},
    };
    for (const Case& c : cases)
    {
        UT_KeywordFSA fsa;
        build(fsa, c.pairs);
        for (const auto& [text, id] : c.lookups)
            EXPECT_EQ(fsa.lookup(text.c_str()), id) << c.title << ": " << text;
    }

    UT_KeywordFSA single;
    build(single, {{"abc", 7}});
    EXPECT_EQ(single.validateCount(), 2); // the start state and the state of 'a'
    EXPECT_STREQ(single.remainders()[1], "bc");
    EXPECT_EQ(keywords(single), (std::vector<std::string>{"abc"}));
}

TEST(UT_KeywordFSA, EmptyAutomata)
{
    // An automaton that was never built has no tables at all, so even the start state is missing
    // and lookups must still return -1, for a null pointer too.
    UT_KeywordFSA fresh;
    EXPECT_EQ(fresh.lookup("x"), -1);
    EXPECT_EQ(fresh.lookup(static_cast<const char*>(nullptr)), -1);
    EXPECT_EQ(fresh.lookup(""), -1);
    EXPECT_EQ(fresh.getMemoryUsage(false), 0);
    EXPECT_TRUE(keywords(fresh).empty());

    UT_KeywordFSA none;
    // Building from nothing still makes a start state with 256 empty slots, one for each byte. The
    // accept and remainder tables stay empty, so looking up "" cannot simply read the entry of
    // state 0. The value -7 shows that the result comes from the argument and not from the
    // default.
    none.build(0, nullptr, -7);
    EXPECT_EQ(none.nextCount(), 256);
    EXPECT_EQ(none.validateCount(), 1);
    EXPECT_EQ(none.acceptCount(), 0);
    EXPECT_EQ(none.remainderCount(), 0);
    for (const char* text : {"", "a", "\xff"})
        EXPECT_EQ(none.lookup(text), -7) << text;

    // Arrays of different lengths insert nothing.
    UT_StringArray names;
    names.append(UT_StringHolder("RGB"));
    names.append(UT_StringHolder("HSV"));
    UT_Array<int32_t> ids;
    ids.append(3);
    UT_KeywordFSA mismatched;
    mismatched.build(names, ids, -2);
    EXPECT_EQ(mismatched.lookup("RGB"), -2);
    EXPECT_EQ(mismatched.keywordCount(), 0);
    EXPECT_EQ(mismatched.validateCount(), 1);

    // With two names and two ids the same object can be built again, and the new tables replace
    // the empty ones.
    ids.append(9);
    mismatched.build(names, ids, -2);
    EXPECT_EQ(mismatched.lookup("RGB"), 3);
    EXPECT_EQ(mismatched.lookup("HSV"), 9);

    // Clearing keeps the not-found value.
    mismatched.clear();
    // The validate count drops to 0 here, whereas an empty build leaves 1 for the start state.
    EXPECT_EQ(mismatched.lookup("RGB"), -2);
    EXPECT_EQ(mismatched.validateCount(), 0);
    EXPECT_EQ(mismatched.keywordCount(), 0);
}

TEST(UT_KeywordFSA, InstalledTablesWorkLikeBuiltOnes)
{
    UT_KeywordFSA built;
    built.build(6, theColorTypePairs, -1);

    UT_Array<int32_t> next, validate, accept;
    next.assign(built.nexts(), built.nexts() + built.nextCount());
    validate.assign(built.validates(), built.validates() + built.validateCount());
    validate[0] = 12345; // replaced by -1
    accept.assign(built.accepts(), built.accepts() + built.acceptCount());
    // These pointers still refer to strings owned by built, which is why the copy made by
    // setTables matters.
    UT_Array<const char*> rest;
    rest.assign(built.remainders(), built.remainders() + built.remainderCount());

    UT_KeywordFSA installed;
    installed.setTables(next, validate, accept, rest);
    EXPECT_EQ(installed.validates()[0], -1);
    // For char pointers EXPECT_NE compares addresses, not text. State 1 is used because the start
    // state has a null remainder.
    EXPECT_NE(installed.remainders()[1], built.remainders()[1]); // a private copy
    EXPECT_EQ(installed.getMemoryUsage(false), built.getMemoryUsage(false));
    for (const auto& pair : theColorTypePairs)
        EXPECT_EQ(installed.lookup(pair.keyword), pair.id) << pair.keyword;
    EXPECT_EQ(installed.lookup("RG"), -1);
    // Nothing but the tables was passed in, so the keyword list has to be recovered from them.
    EXPECT_EQ(keywords(installed), keywords(built));
}

TEST(UT_KeywordFSA, DumpFormat)
{
    UT_KeywordFSA fsa;
    build(fsa, {{"abc", 7}});
    // Googletest allows one stdout capture at a time, so each capture is collected before the next
    // one starts.
    testing::internal::CaptureStdout();
    fsa.dump();
    const std::string out = testing::internal::GetCapturedStdout();

    std::string expected = "FSA:\n myAccept[2]:\n    -1     7\n myNexts[354]:\n";
    // 98 placed slots (only slot 97, 'a', is in use) and 256 appended ones, ten to a line.
    for (int i = 0; i < 354; ++i)
    {
        char value[16];
        snprintf(value, sizeof(value), "%6d", i == 97 ? 1 : 0);
        expected += value;
        if (i % 10 == 9 && i != 353)
            expected += "\n";
    }
    // The null remainder of the start state prints as 0 without quotes, while the text of state 1
    // is quoted.
    expected += "\n myValidate[2]:\n    -1     0\n myRemainder[2]:\n[\t0,\n\t'bc',\n]\n";
    EXPECT_EQ(out, expected);

    // A table of exactly ten values has no line break before the final one.
    UT_KeywordFSA ten;
    UT_Array<int32_t> values;
    for (int32_t i = 0; i < 10; ++i)
        values.append(i);
    // The tables need not form a working automaton, since dump just prints them. The empty ones
    // show the layout for a count of 0.
    ten.setTables(values, UT_Array<int32_t>(), UT_Array<int32_t>(), UT_Array<const char*>());
    testing::internal::CaptureStdout();
    ten.dump();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "FSA:\n myAccept[0]:\n\n myNexts[10]:\n     0     1     2     3     4     5     6"
              "     7     8     9\n myValidate[0]:\n\n myRemainder[0]:\n[]\n");
}

TEST(UT_KeywordFSA, RandomKeywordSetsAgreeWithAMap)
{
    // Small alphabets of low and of high bytes make dense tries.
    const std::string alphabets[] = {"\x01\x02\x03", "ab", "abcdefghij", "\x7f\x80\xfe\xff"};
    // The fixed seed makes every run use the same sets, so a reported round number can be
    // reproduced.
    std::mt19937 random(1234);
    for (int round = 0; round < 400; ++round)
    {
        const std::string& alphabet = alphabets[round % 4];
        std::map<std::string, int32_t> expected;
        const int count = 1 + static_cast<int>(random() % 40);
        for (int i = 0; i < count; ++i)
        {
            std::string keyword;
            // Lengths run from 0 to 6, so the empty keyword turns up as well. Repeated keywords
            // are likely, and emplace keeps the first id, which leaves one id per keyword.
            const int length = static_cast<int>(random() % 7);
            for (int k = 0; k < length; ++k)
                keyword += alphabet[random() % alphabet.size()];
            expected.emplace(keyword, i);
        }
        UT_KeywordFSA fsa;
        build(fsa, {expected.begin(), expected.end()}, -1);

        // Every state plus any byte indexes inside the transition slots.
        ASSERT_LE((fsa.validateCount() - 1) + 255, fsa.nextCount() - 1) << "round " << round;
        for (const auto& [keyword, id] : expected)
            ASSERT_EQ(fsa.lookup(keyword.c_str()), id) << "round " << round;
        for (int probe = 0; probe < 50; ++probe)
        {
            std::string text;
            // Up to 7 bytes, one more than the longest keyword, so some probes run past the end of
            // a keyword.
            const int length = static_cast<int>(random() % 8);
            for (int k = 0; k < length; ++k)
                text += alphabet[random() % alphabet.size()];
            const auto found = expected.find(text);
            ASSERT_EQ(fsa.lookup(text.c_str()), found == expected.end() ? -1 : found->second)
                << "round " << round;
        }
        // std::string orders its characters as unsigned bytes, so the listing must put 0x80 after
        // 0x7f to match the map.
        std::vector<std::string> sorted;
        for (const auto& entry : expected)
            sorted.push_back(entry.first);
        ASSERT_EQ(keywords(fsa), sorted) << "round " << round;
    }
}
