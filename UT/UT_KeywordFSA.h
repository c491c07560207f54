/// UT_KeywordFSA: a compact, table-driven automaton that maps a fixed set of keywords to ids.
///
/// Built once from (keyword, id) pairs; a lookup then reads four tables and never allocates.
/// A keyword is stored as a path of one-byte transitions for its shortest distinguishing prefix,
/// followed by the rest of the keyword as one string (its remainder), so that long keywords with
/// distinct beginnings take only a few table slots each.
///
///     const UT_KeywordFSA::Pair pairs[] = {{"RGB", 2}, {"HSV", 1}};
///     UT_KeywordFSA fsa;
///     fsa.build(2, pairs, -1);
///     fsa.lookup("HSV");   // 1
///     fsa.lookup("HS");    // -1: only whole keywords match, case-sensitively
///
/// Tables. States share one transition array by offset: the transition from state s on byte c
/// exists exactly when myValidate[myNexts[s + c]] == s. Slots no transition uses hold 0, and since
/// myValidate[0] (the start state's parent) is -1, such a slot never validates. myAccept[s] is
/// the id accepted when the input ends in s, myRemainder[s] the rest of the keyword that ends
/// there (or null). Trailing accept entries equal to the not-found value are dropped; myNexts
/// ends with 256 zero slots so that every state plus any byte indexes inside it.
///
/// Lookups only read the tables and may run on many threads at once; building, clearing and
/// installing tables must not overlap any other use of the object.
#pragma once

#include "UT_Array.h"

#include <cstdint>

class UT_StringArray;
class UT_TextSpan;

class UT_KeywordFSA
{
public:
    /// One keyword and its id. The keyword need stay valid only during a build.
    struct Pair
    {
        const char* keyword;
        int32_t id;
    };

    /// An empty automaton: no tables, every count 0, not-found value -1.
    UT_KeywordFSA() = default;
    ~UT_KeywordFSA() { clear(); }

    UT_KeywordFSA(const UT_KeywordFSA&) = delete;
    UT_KeywordFSA& operator=(const UT_KeywordFSA&) = delete;

    /// Replaces everything with the automaton of count pairs; notFound becomes the value of
    /// failed lookups. Always true.
    bool build(int count, const Pair* pairs, int notFound);

    /// The same with keyword i paired with id i. When the arrays differ in length no keyword is
    /// inserted: the automaton is empty, with the given not-found value. Always true.
    bool build(const UT_StringArray& keywords, const UT_Array<int32_t>& ids, int notFound);

    /// The id of the keyword equal to text, else the not-found value (also for a null text).
    int lookup(const char* text) const;

    /// The id of the keyword equal to the span's bytes (which need not end with a NUL), else the
    /// not-found value.
    int lookup(const UT_TextSpan& span) const;

    /// Frees the tables and remainders; every count and the keyword count become 0. The
    /// not-found value stays.
    void clear();

    /// Appends every keyword the automaton accepts, in ascending byte order.
    void getKeywords(UT_StringArray& out) const;

    /// 4 bytes per entry of myAccept, myValidate and myNexts, plus 8 per entry of myRemainder
    /// (the pointers, not the strings), plus the object itself when inclusive.
    int64_t getMemoryUsage(bool inclusive) const;

    /// Installs ready-made tables: copies the three int arrays into one allocation, copies every
    /// non-null remainder and sets myValidate[0] to -1. The keyword count and the not-found value
    /// stay; callers clear first.
    void setTables(const UT_Array<int32_t>& next, const UT_Array<int32_t>& validate,
                   const UT_Array<int32_t>& accept, const UT_Array<const char*>& remainders);

    /// Prints the tables on standard output.
    void dump() const;

    // Read access to the tables and counts.
    const int32_t* nexts() const { return myNexts; }
    const int32_t* validates() const { return myValidate; }
    const int32_t* accepts() const { return myAccept; }
    const char* const* remainders() const { return myRemainder; }
    int32_t nextCount() const { return myNextCount; }
    int32_t validateCount() const { return myValidateCount; }
    int32_t acceptCount() const { return myAcceptCount; }
    int32_t remainderCount() const { return myRemainderCount; }
    int32_t keywordCount() const { return myKeywordCount; }
    int32_t notFoundValue() const { return myNotFound; }

private:
    /// The id for a walk that ended in state s with rest (length n) left over.
    int finish(int32_t s, const char* rest, int64_t n) const;

    /// Takes over finished working tables (the build's last step).
    void adoptTables(const UT_Array<int32_t>& next, const UT_Array<int32_t>& validate,
                     const UT_Array<int32_t>& accept, UT_Array<char*>& remainders);

    /// Frees the table allocation and the remainders, leaving the counts alone.
    void freeTables();

    int32_t* myNexts = nullptr; ///< transition slots; myValidate and myAccept follow in one block
    int32_t* myValidate = nullptr; ///< per state: its parent state, -1 for the start state
    int32_t* myAccept = nullptr;   ///< per state: the accepted id, or the not-found value
    char** myRemainder = nullptr;  ///< per state: owned rest of its keyword, or null
    int32_t myNextCount = 0;
    int32_t myValidateCount = 0;
    int32_t myAcceptCount = 0;
    int32_t myRemainderCount = 0;
    int32_t myKeywordCount = 0; ///< pairs given to the last build
    int32_t myNotFound = -1;
};
