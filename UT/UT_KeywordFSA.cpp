#include "UT_KeywordFSA.h"

#include "UT_InlineArray.h"
#include "UT_StringArray.h"
#include "UT_TextBuffer.h"
#include "UT_TextSpan.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
/// One pair of a build. Its trie key is the first keyLength bytes of the keyword; the rest, when
/// the key is shorter, is its remainder.
struct ut_KeywordEntry
{
    const char* keyword; ///< borrowed from the caller for the build
    int64_t keyLength;
    const char* remainder; ///< points into keyword, or null
    int32_t id;
};

/// A trie node of a build. Nodes refer to each other by index; -1 is none.
struct ut_KeywordNode
{
    int32_t sibling = -1;    ///< the next child of the same parent (in descending byte order)
    int32_t firstChild = -1; ///< the child with the largest byte
    const char* remainder = nullptr; ///< points into a keyword, or null
    int32_t character = 0;
    int32_t id;
    int32_t state = -1;
    int32_t largestChild = 0;
};

/// The length of the common prefix of two NUL-terminated texts.
int64_t utCommonPrefix(const char* a, const char* b)
{
    int64_t n = 0;
    while (a[n] && a[n] == b[n])
        ++n;
    return n;
}

/// Sorts the entries by keyword in byte order and gives each the shortest key that tells it
/// from its neighbours: one byte past the longer of its two common prefixes (the end of a
/// keyword counts as a byte).
void utShortenKeys(UT_Array<ut_KeywordEntry>& entries)
{
    const int64_t count = entries.size();
    if (count >= 2)
        std::sort(entries.begin(), entries.end(),
                  [](const ut_KeywordEntry& a, const ut_KeywordEntry& b)
                  { return std::strcmp(a.keyword, b.keyword) < 0; });
    int64_t before = count == 1 ? 1 : 0; // j(k-1); a single entry uses n = 1
    for (int64_t k = 0; k < count; ++k)
    {
        const int64_t after =
            k + 1 < count ? utCommonPrefix(entries[k].keyword, entries[k + 1].keyword) + 1 : 0;
        const int64_t n = std::max(before, after);
        ut_KeywordEntry& entry = entries[k];
        const int64_t length = static_cast<int64_t>(std::strlen(entry.keyword));
        if (n < length)
        {
            entry.keyLength = n;
            entry.remainder = entry.keyword + n;
        }
        before = after;
    }
}

/// The trie of a build, and the placement of its nodes into the working tables.
class ut_KeywordTrie
{
public:
    explicit ut_KeywordTrie(int32_t notFound) : myNotFound(notFound) { addNode(0, notFound); }

    /// Walks from the root along the entry's key, adding the nodes that are missing, and marks
    /// the last node with the entry's id (and remainder).
    void insert(const ut_KeywordEntry& entry)
    {
        int32_t node = 0;
        for (int64_t i = 0; i < entry.keyLength; ++i)
            node = child(node, static_cast<unsigned char>(entry.keyword[i]));
        ut_KeywordNode& last = myNodes[node];
        if (last.id == entry.id)
            return;
        last.id = entry.id;
        if (entry.remainder)
            last.remainder = entry.remainder;
    }

    /// Places every state, root first (it always gets state 0).
    void place() { place(0); }

    UT_Array<int32_t> next, validate, accept;
    UT_Array<const char*> remainder;

private:
    int32_t addNode(int32_t character, int32_t id)
    {
        ut_KeywordNode node;
        node.character = character;
        node.id = id;
        myNodes.push_back(node);
        return static_cast<int32_t>(myNodes.size() - 1);
    }

    /// The child of node for byte c, created (at the head of the child list) when missing.
    int32_t child(int32_t node, int32_t c)
    {
        for (int32_t k = myNodes[node].firstChild; k >= 0; k = myNodes[k].sibling)
            if (myNodes[k].character == c)
                return k;
        const int32_t k = addNode(c, myNotFound);
        ut_KeywordNode& parent = myNodes[node];
        myNodes[k].sibling = parent.firstChild;
        parent.firstChild = k;
        parent.largestChild = std::max(parent.largestChild, c);
        return k;
    }

    bool stateFree(int64_t r) const { return r >= validate.size() || validate[r] == 0; }
    bool slotFree(int64_t r) const { return r >= next.size() || next[r] == 0; }

    /// The first state from the hint on that is free and whose slots for the node's children
    /// are free; the state past the end of the tables when the search runs off next.
    int32_t findState(int32_t node)
    {
        while (myHint < validate.size() && validate[myHint] != 0)
            ++myHint;
        for (int64_t r = myHint;; ++r)
        {
            if (r >= next.size())
                return static_cast<int32_t>(validate.size());
            if (!stateFree(r))
                continue;
            bool fits = true;
            for (int32_t k = myNodes[node].firstChild; fits && k >= 0; k = myNodes[k].sibling)
                fits = slotFree(r + myNodes[k].character);
            if (fits)
                return static_cast<int32_t>(r);
        }
    }

    void place(int32_t node)
    {
        const int32_t s = findState(node);
        myNodes[node].state = s;
        if (s >= validate.size())
        {
            validate.resize(s + 1);
            accept.resize(s + 1);
            remainder.resize(s + 1);
        }
        validate[s] = 1;
        accept[s] = myNodes[node].id;
        remainder[s] = myNodes[node].remainder;

        const int32_t first = myNodes[node].firstChild;
        if (first < 0)
            return;
        // Reserve the children's slots, so that the states placed meanwhile leave them alone.
        const int64_t largest = s + myNodes[node].largestChild;
        if (largest >= next.size())
            next.resize(largest + 1);
        next[largest] = 1;
        for (int32_t k = first; k >= 0; k = myNodes[k].sibling)
            next[s + myNodes[k].character] = 1;
        // Depth first, in the list's (descending byte) order.
        for (int32_t k = first; k >= 0; k = myNodes[k].sibling)
            place(k);
        for (int32_t k = first; k >= 0; k = myNodes[k].sibling)
        {
            next[s + myNodes[k].character] = myNodes[k].state;
            validate[myNodes[k].state] = s;
        }
    }

    std::vector<ut_KeywordNode> myNodes;
    int32_t myNotFound;
    int64_t myHint = 0; ///< no free state lies below it
};

/// Prints an int table as "%6d" per value, ten to a line.
void utDumpTable(const int32_t* values, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        printf("%6d", values[i]);
        if (i % 10 == 9 && i + 1 < count)
            printf("\n");
    }
    printf("\n");
}
} // namespace

bool UT_KeywordFSA::build(int count, const Pair* pairs, int notFound)
{
    clear();
    myNotFound = notFound;
    myKeywordCount = count;
    ut_KeywordTrie trie(notFound);

    UT_InlineArray<ut_KeywordEntry, 8> entries;
    for (int i = 0; i < count; ++i)
    {
        const char* keyword = pairs[i].keyword ? pairs[i].keyword : "";
        entries.append({keyword, static_cast<int64_t>(std::strlen(keyword)), nullptr, pairs[i].id});
    }
    utShortenKeys(entries);
    for (const ut_KeywordEntry& entry : entries)
        trie.insert(entry);
    trie.place();

    // Trailing states that accept nothing are dropped from myAccept and myRemainder.
    int64_t accepting = trie.accept.size();
    while (accepting > 0 && trie.accept[accepting - 1] == notFound)
        --accepting;
    trie.accept.resize(accepting);
    trie.remainder.resize(accepting);
    // 256 zero slots, so that any state plus any byte indexes inside myNexts.
    trie.next.resize(trie.next.size() + 256);
    setTables(trie.next, trie.validate, trie.accept, trie.remainder);
    return true;
}

bool UT_KeywordFSA::build(const UT_StringArray& keywords, const UT_Array<int32_t>& ids,
                          int notFound)
{
    if (keywords.size() != ids.size())
        return build(0, nullptr, notFound);
    // Copies, since a holder may borrow a slice of text that has no NUL at its end.
    std::vector<std::string> texts;
    texts.reserve(static_cast<size_t>(keywords.size()));
    for (const UT_StringHolder& keyword : keywords)
        texts.emplace_back(keyword.c_str(), static_cast<size_t>(keyword.length()));
    std::vector<Pair> pairs;
    pairs.reserve(texts.size());
    for (size_t i = 0; i < texts.size(); ++i)
        pairs.push_back({texts[i].c_str(), ids[static_cast<int64_t>(i)]});
    return build(static_cast<int>(pairs.size()), pairs.data(), notFound);
}

int UT_KeywordFSA::finish(int32_t s, const char* rest, int64_t n) const
{
    const char* remainder = s < myRemainderCount ? myRemainder[s] : nullptr;
    if (rest)
    {
        // No transition: the rest of the text must be exactly the state's remainder.
        if (!remainder || static_cast<int64_t>(std::strlen(remainder)) != n ||
            std::memcmp(remainder, rest, static_cast<size_t>(n)) != 0)
            return myNotFound;
    }
    else if (remainder)
        return myNotFound; // the keyword has not been typed out
    return s < myAcceptCount ? myAccept[s] : myNotFound;
}

int UT_KeywordFSA::lookup(const char* text) const
{
    if (!myNexts || !text)
        return myNotFound;
    int32_t s = 0;
    for (const char* p = text; *p; ++p)
    {
        const int32_t t = myNexts[s + static_cast<unsigned char>(*p)];
        if (myValidate[t] != s)
            return finish(s, p, static_cast<int64_t>(std::strlen(p)));
        s = t;
    }
    return finish(s, nullptr, 0);
}

int UT_KeywordFSA::lookup(const UT_TextSpan& span) const
{
    if (!myNexts)
        return myNotFound;
    int32_t s = 0;
    for (const char* p = span.begin(); p != span.end(); ++p)
    {
        const int32_t t = myNexts[s + static_cast<unsigned char>(*p)];
        if (myValidate[t] != s)
            return finish(s, p, span.end() - p);
        s = t;
    }
    return finish(s, nullptr, 0);
}

void UT_KeywordFSA::freeTables()
{
    for (int32_t i = 0; i < myRemainderCount; ++i)
        free(myRemainder[i]);
    delete[] myRemainder;
    delete[] myNexts;
    myNexts = myValidate = myAccept = nullptr;
    myRemainder = nullptr;
}

void UT_KeywordFSA::clear()
{
    freeTables();
    myNextCount = myValidateCount = myAcceptCount = myRemainderCount = 0;
    myKeywordCount = 0;
}

void UT_KeywordFSA::setTables(const UT_Array<int32_t>& next, const UT_Array<int32_t>& validate,
                              const UT_Array<int32_t>& accept,
                              const UT_Array<const char*>& remainders)
{
    freeTables();
    myNextCount = static_cast<int32_t>(next.size());
    myValidateCount = static_cast<int32_t>(validate.size());
    myAcceptCount = static_cast<int32_t>(accept.size());
    myRemainderCount = static_cast<int32_t>(remainders.size());

    myNexts = new int32_t[static_cast<size_t>(myNextCount) + myValidateCount + myAcceptCount];
    myValidate = myNexts + myNextCount;
    myAccept = myValidate + myValidateCount;
    std::copy(next.begin(), next.end(), myNexts);
    std::copy(validate.begin(), validate.end(), myValidate);
    std::copy(accept.begin(), accept.end(), myAccept);
    if (myValidateCount > 0)
        myValidate[0] = -1;

    myRemainder = new char*[static_cast<size_t>(myRemainderCount)];
    for (int32_t i = 0; i < myRemainderCount; ++i)
        myRemainder[i] = remainders[i] ? strdup(remainders[i]) : nullptr;
}

namespace
{
/// Appends the keywords of state s and of the states below it; path holds the bytes leading to s.
void utCollectKeywords(const UT_KeywordFSA& fsa, int32_t s, UT_TextBuffer& path,
                       UT_StringArray& out)
{
    if (s < fsa.acceptCount() && fsa.accepts()[s] != fsa.notFoundValue())
    {
        const int64_t length = path.length();
        if (s < fsa.remainderCount() && fsa.remainders()[s])
            path.append(fsa.remainders()[s],
                        static_cast<int64_t>(std::strlen(fsa.remainders()[s])));
        out.append(UT_StringHolder(path.c_str()));
        path.removeRange(length, path.length() - length);
    }
    for (int c = 1; c < 256; ++c)
    {
        const int32_t t = fsa.nexts()[s + c];
        if (fsa.validates()[t] != s)
            continue;
        path.append(static_cast<char>(c));
        utCollectKeywords(fsa, t, path, out);
        path.removeRange(path.length() - 1, 1);
    }
}
} // namespace

void UT_KeywordFSA::getKeywords(UT_StringArray& out) const
{
    if (!myNexts)
        return;
    UT_TextBuffer path;
    utCollectKeywords(*this, 0, path, out);
}

int64_t UT_KeywordFSA::getMemoryUsage(bool inclusive) const
{
    int64_t bytes = (int64_t(myAcceptCount) + myValidateCount + myNextCount) * 4 +
                    int64_t(myRemainderCount) * 8;
    if (inclusive)
        bytes += static_cast<int64_t>(sizeof(*this));
    return bytes;
}

void UT_KeywordFSA::dump() const
{
    printf("FSA:\n");
    printf(" myAccept[%d]:\n", myAcceptCount);
    utDumpTable(myAccept, myAcceptCount);
    printf(" myNexts[%d]:\n", myNextCount);
    utDumpTable(myNexts, myNextCount);
    printf(" myValidate[%d]:\n", myValidateCount);
    utDumpTable(myValidate, myValidateCount);
    printf(" myRemainder[%d]:\n", myRemainderCount);
    printf("[");
    for (int32_t i = 0; i < myRemainderCount; ++i)
    {
        if (myRemainder[i])
            printf("\t'%s',\n", myRemainder[i]);
        else
            printf("\t0,\n");
    }
    printf("]\n");
}
