/*
 * Runs the sorter on arrays and on packed byte records and compares the outcome with independent
 * answers. Arrays go through expectSorted, which holds the values against std::sort and the
 * permutation against the input. Since std::sort cannot say how equal keys or NaNs should end up,
 * a Python model of the algorithm supplies the exact permutation for those. Records are checked
 * for staying whole, and then against the permutation of their keys sorted as a plain array. The
 * generators have fixed seeds, so a failing case comes back on the next run.
 */
#include <UT/UT_QuickSort.h>

#include "../support/Oracle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace
{
constexpr float theInf = std::numeric_limits<float>::infinity();
constexpr float theNaN = std::numeric_limits<float>::quiet_NaN();

// Serves as the permutation of a sort that moved nothing, and as what a valid permutation becomes
// once it is sorted itself.
std::vector<int32_t> identity(size_t n)
{
    std::vector<int32_t> v(n);
    std::iota(v.begin(), v.end(), 0);
    return v;
}

// Returns a copy, so a result can be kept and compared after the sorter has been used again.
std::vector<int32_t> permutationOf(const UT_QuickSort& sorter)
{
    return {sorter.permutation().begin(), sorter.permutation().end()};
}

/// Sorts a copy of values with the permutation asked for and checks the result against
/// std::sort and the permutation against the input.
template <typename T>
void expectSorted(const std::vector<T>& values, bool isSigned = true)
{
    // The values must hold no NaN: it breaks the ordering std::sort requires, and it compares
    // unequal to itself, so the vector comparison below would fail.
    std::vector<T> sorted = values;
    // Only int32_t passes isSigned on; for float and double the argument has no effect.
    UT_QuickSort sorter;
    if constexpr (std::is_same_v<T, int32_t>)
        sorter.sort(sorted.data(), unsigned(sorted.size()), 1, isSigned);
    else
        sorter.sort(sorted.data(), unsigned(sorted.size()), 1);

    std::vector<T> want = values;
    if constexpr (std::is_same_v<T, int32_t>)
    {
        // Compared as unsigned, -1 counts as 4294967295 and belongs at the end.
        if (!isSigned)
            std::sort(want.begin(), want.end(),
                      [](int32_t a, int32_t b) { return uint32_t(a) < uint32_t(b); });
        else
            std::sort(want.begin(), want.end());
    }
    else
        std::sort(want.begin(), want.end());
    // A failed ASSERT leaves this helper only; the calling test goes on with its next call.
    ASSERT_EQ(sorted, want);

    const std::vector<int32_t> perm = permutationOf(sorter);
    ASSERT_EQ(perm.size(), values.size());
    EXPECT_EQ(sorter.permutation().capacity(), int64_t(values.size()));
    // Sorted, the permutation must read 0 to n-1, which proves that each index occurs exactly
    // once: {2, 0, 0} would become {0, 0, 2} and fail.
    std::vector<int32_t> seen = perm;
    std::sort(seen.begin(), seen.end());
    ASSERT_EQ(seen, identity(values.size()));
    // perm[k] is the original place of the element now at k, not the place it went to. For {30,
    // 10, 20} the sorted values are {10, 20, 30} and the permutation is {1, 2, 0}.
    for (size_t k = 0; k < values.size(); ++k)
        ASSERT_EQ(sorted[k], values[size_t(perm[k])]) << k;
}

TEST(UT_QuickSort, SortsLikeStdSortWithItsPermutation)
{
    std::mt19937 rng(11);
    // 19, 20 and 21 lie around the length at which partitioning takes over from the plain
    // insertion sort.
    for (size_t n : {0u, 1u, 2u, 19u, 20u, 21u, 57u, 1000u, 20000u})
    {
        SCOPED_TRACE(n);
        std::vector<double> d(n);
        std::vector<float> f(n);
        std::vector<int32_t> i(n);
        std::vector<int32_t> few(n);
        for (size_t k = 0; k < n; ++k)
        {
            // A signed 32-bit value scaled by a power of two from -20 to 19, so the keys mix
            // signs, fractions and very different magnitudes.
            d[k] = std::ldexp(double(rng()) - 2147483648.0, int(rng() % 40) - 20);
            f[k] = float(d[k]);
            i[k] = int32_t(rng());
            few[k] = int32_t(rng() % 5) - 2; // long runs of equal keys
        }
        expectSorted(d);
        expectSorted(f);
        expectSorted(i, true);
        expectSorted(i, false);
        expectSorted(few, true);
        expectSorted(few, false);

        // Already in order, and reversed.
        std::sort(d.begin(), d.end());
        expectSorted(d);
        std::reverse(d.begin(), d.end());
        expectSorted(d);
    }
}

TEST(UT_QuickSort, ShortAndEqualRangesKeepTheirOrder)
{
    UT_QuickSort sorter;

    // Nineteen elements: the insertion sort alone, which is stable.
    std::vector<float> short19 = {3, 1, 2, 1, 3, 2, 1, 0, 3, 1, 2, 0, 1, 3, 2, 1, 0, 2, 3};
    sorter.sort(short19.data(), 19, 1);
    // The zeros stood at 7, 11 and 16, the ones at 1, 3, 6, 9, 12 and 15. Rising indices within
    // each key are what shows the stability.
    EXPECT_EQ(permutationOf(sorter),
              (std::vector<int32_t>{7, 11, 16, 1, 3, 6, 9, 12, 15, 2, 5, 10, 14, 17, 0, 4, 8, 13, 18}));

    // Equal values: one pass, nothing moves.
    std::vector<double> equal(25, 4.25);
    // 25 elements are enough to be partitioned. In the model's terms, the upward scan meets
    // nothing above the pivot, the downward scan nothing below it, and the range is left at once.
    sorter.sort(equal.data(), 25, 1);
    EXPECT_EQ(permutationOf(sorter), identity(25));

    // Counts 0 and 1; the permutation is made anew each time it is asked for.
    double one = 5.0;
    sorter.sort(&one, 1, 1);
    EXPECT_EQ(permutationOf(sorter), std::vector<int32_t>{0});
    EXPECT_EQ(sorter.permutation().capacity(), 1);
    // An empty sort that asks for the permutation must empty it, not leave the {0} of the sort
    // before.
    sorter.sort(&one, 0, 1);
    EXPECT_EQ(sorter.permutation().size(), 0);
    EXPECT_EQ(sorter.permutation().capacity(), 0);

    // Without the permutation it stays as it was.
    sorter.sort(short19.data(), 19, 1);
    sorter.sort(equal.data(), 25, 0);
    // The lengths differ on purpose: 25 here would mean that the second sort had written the
    // permutation although its third argument was 0.
    EXPECT_EQ(sorter.permutation().size(), 19);
}

TEST(UT_QuickSort, SignedAndUnsignedIntegers)
{
    std::vector<int32_t> v = {5, -1, 3, INT32_MIN, 0, INT32_MAX, -7};
    UT_QuickSort sorter;
    sorter.sort(v.data(), unsigned(v.size()), 0, true);
    EXPECT_EQ(v, (std::vector<int32_t>{INT32_MIN, -7, -1, 0, 3, 5, INT32_MAX}));
    // Starts from the signed result. As unsigned numbers INT32_MIN is 2147483648, -7 is 4294967289
    // and -1 is 4294967295, so the negative values move behind INT32_MAX in that order.
    sorter.sort(v.data(), unsigned(v.size()), 0, false);
    EXPECT_EQ(v, (std::vector<int32_t>{0, 3, 5, INT32_MAX, INT32_MIN, -7, -1}));
}

TEST(UT_QuickSort, InfinitiesSortAndANaNPivotStops)
{
    // Infinities at the first, middle and last places of 30: the pivot is +infinity, and the
    // range is sorted like any other.
    std::vector<float> inf(30);
    // 7 and 30 share no factor, so the keys are the 30 different values -10 to 19 in mixed order
    // before some are overwritten.
    for (size_t k = 0; k < inf.size(); ++k)
        inf[k] = float((k * 7) % 30) - 10.0f;
    // With count 30 the median of three looks at places 0, 29 / 2 = 14 and 29. Equal values there
    // cause no exchange, so the pivot is sure to be this value.
    inf[0] = inf[14] = inf[29] = theInf;
    inf[3] = -theInf;
    expectSorted(inf);

    // A NaN there instead: the pivot orders nothing and the array stays as it was.
    std::vector<float> nan = inf;
    nan[0] = nan[14] = nan[29] = theNaN;
    std::vector<float> sorted = nan;
    UT_QuickSort sorter;
    sorter.sort(sorted.data(), unsigned(sorted.size()), 1);
    // Compared by bits, because a NaN is unequal to itself and a float comparison would fail even
    // on an untouched array.
    for (size_t k = 0; k < nan.size(); ++k)
        EXPECT_EQ(std::bit_cast<uint32_t>(sorted[k]), std::bit_cast<uint32_t>(nan[k])) << k;
    // The permutation is filled in even though the sort gives up at the pivot.
    EXPECT_EQ(permutationOf(sorter), identity(30));
}

// --- The algorithm itself, step by step ----------------------------------------------------

// The sort written out from its description, one step per line, in another language: it reads
// "kind n v0 v1 ..." lines (kind f for floating point, i for integers) and prints the
// permutation each one ends with. Equal keys and NaNs make the permutation depend on every
// step: the median of three, both scans, the partition and where the insertion sort begins.
const char* const theModel = R"(
import sys, math
sys.setrecursionlimit(100000)

def sort_range(v, idx, lo, count, floating):
    def ex(a, b):
        v[lo + a], v[lo + b] = v[lo + b], v[lo + a]
        idx[lo + a], idx[lo + b] = idx[lo + b], idx[lo + a]
    while count >= 20:
        n = count - 1
        m = n // 2
        if v[lo] < v[lo + m]:
            if v[lo] < v[lo + n]:
                if v[lo + n] > v[lo + m]:
                    ex(0, m)
                else:
                    ex(0, n)
        elif v[lo + n] < v[lo + m]:
            ex(0, m)
        elif v[lo] > v[lo + n]:
            ex(0, n)
        p = v[lo]
        if floating and math.isnan(p):
            return
        i = 1
        while i < n and p >= v[lo + i]:
            i += 1
        if i == n:
            k = n
            while k >= 0 and v[lo + k] >= p:
                k -= 1
            if k < 0:
                return
            ex(0, k)
            count = k
            continue
        j = n
        leave = False
        while j > i:
            if p >= v[lo + j]:
                ex(i, j)
                i += 1
                while p >= v[lo + i]:
                    if i >= j:
                        leave = True
                        break
                    i += 1
                if leave or i >= j:
                    break
            j -= 1
        ex(0, i - 1)
        sort_range(v, idx, lo, i - 1, floating)
        lo += i
        count -= i
    for i in range(1, count):
        x, xi = v[lo + i], idx[lo + i]
        if v[lo + i - 1] > x:
            j = i
            while j > 0 and v[lo + j - 1] > x:
                v[lo + j], idx[lo + j] = v[lo + j - 1], idx[lo + j - 1]
                j -= 1
            v[lo + j], idx[lo + j] = x, xi

for line in sys.stdin:
    words = line.split()
    floating = words[0] == 'f'
    n = int(words[1])
    v = [float(w) if floating else int(w) for w in words[2:2 + n]]
    idx = list(range(n))
    sort_range(v, idx, 0, n, floating)
    print(' '.join(map(str, idx)))
)";

TEST(UT_QuickSort, FollowsEveryStepOfItsAlgorithm)
{
    if (!oracle::pythonHas())
        GTEST_SKIP() << "python3 is not installed";

    // Small key ranges (many equal keys), with NaNs and infinities among the floats; as
    // floats, doubles, signed and unsigned integers.
    std::mt19937 rng(3);
    std::vector<std::vector<double>> floating;
    std::vector<std::vector<int64_t>> integers;
    // No length is below 20, since a shorter range would reach only the insertion sort and never
    // the pivot choice or the scans.
    for (size_t n : {20u, 21u, 40u, 100u, 333u, 2000u})
    {
        for (int variant = 0; variant < 3; ++variant)
        {
            std::vector<double> f(n);
            std::vector<int64_t> i(n);
            for (size_t k = 0; k < n; ++k)
            {
                // Nine possible keys, -2.0 to 2.0 in steps of 0.5, so even 20 elements must
                // contain equal ones.
                f[k] = double(rng() % 9) * 0.5 - 2.0;
                // Variant 0 stays finite, variant 1 gets a NaN in about one place of 23, variant 2
                // an infinity of either sign.
                if (variant > 0 && rng() % 23 == 0)
                    f[k] = variant == 1 ? double(theNaN) : (rng() % 2 ? 1 : -1) * double(theInf);
                // Variant 2 draws from -3 to 3 only; the other two use the whole 32-bit range.
                i[k] = variant == 2 ? int64_t(rng() % 7) - 3 : int64_t(int32_t(rng()));
            }
            floating.push_back(f);
            integers.push_back(i);
        }
    }

    std::ostringstream input;
    input.precision(17);
    // Writes one array as one line, for example "i 3 5 -1 5". The model prints one line of indices
    // for each, in the same order.
    const auto line = [&](char kind, const auto& values) {
        input << kind << ' ' << values.size();
        for (const auto& x : values)
            input << ' ' << x;
        input << '\n';
    };
    for (const std::vector<double>& f : floating)
        line('f', f);
    for (const std::vector<int64_t>& i : integers)
    {
        line('i', i);
        std::vector<int64_t> asUnsigned(i.size());
        // Python integers have no width, so the unsigned reading is passed as a value: -1 is
        // written as 4294967295.
        for (size_t k = 0; k < i.size(); ++k)
            asUnsigned[k] = int64_t(uint32_t(int32_t(i[k])));
        line('i', asUnsigned);
    }
    const oracle::Result r = oracle::runPython(theModel, input.str());
    ASSERT_TRUE(r.exited(0));
    std::istringstream output(r.output);

    // Takes the next n numbers of the model's output. Nothing marks which array they belong to, so
    // the calls must follow the order in which the lines were written, one call for each line.
    const auto modelAnswer = [&](size_t n) {
        std::vector<int32_t> want(n);
        for (int32_t& w : want)
            output >> w;
        return want;
    };
    UT_QuickSort sorter;
    for (const std::vector<double>& f : floating)
    {
        // The keys are exact in float as well: one answer serves both sorts.
        const std::vector<int32_t> want = modelAnswer(f.size());
        ASSERT_TRUE(output.good());
        std::vector<double> d = f;
        sorter.sort(d.data(), unsigned(d.size()), 1);
        ASSERT_EQ(permutationOf(sorter), want);
        std::vector<float> s(f.begin(), f.end());
        sorter.sort(s.data(), unsigned(s.size()), 1);
        ASSERT_EQ(permutationOf(sorter), want);
    }
    for (const std::vector<int64_t>& i : integers)
    {
        std::vector<int32_t> v(i.begin(), i.end());
        std::vector<int32_t> u = v;
        sorter.sort(v.data(), unsigned(v.size()), 1, true);
        // The signed answer comes first and the unsigned one second, as the two lines were written
        // for each array.
        ASSERT_EQ(permutationOf(sorter), modelAnswer(v.size()));
        sorter.sort(u.data(), unsigned(u.size()), 1, false);
        ASSERT_EQ(permutationOf(sorter), modelAnswer(u.size()));
    }
    // A number missing from the output would have failed a read and left the stream bad. After a
    // complete read the last newline is still unread, so the stream remains good.
    ASSERT_TRUE(output.good());
}

// --- Records ----------------------------------------------------------------------------------

/// count records of size bytes: a key at the start, then bytes that name the record.
std::vector<unsigned char> makeRecords(size_t size, size_t count, int keyType, std::mt19937& rng)
{
    std::vector<unsigned char> records(size * count);
    for (size_t k = 0; k < count; ++k)
    {
        unsigned char* const r = records.data() + k * size;
        if (keyType == UT_QuickSort::KEY_FLOAT)
        {
            // 50 possible keys, -6.25 to 6.0 in steps of 0.25, so several hundred records must
            // share some.
            const float key = float(int(rng() % 50) - 25) * 0.25f;
            // Copied bytewise because a record size such as 7 puts most records at addresses unfit
            // for a direct 4-byte access.
            std::memcpy(r, &key, 4);
        }
        else
        {
            // The subtraction wraps below zero: 0 - 32 is stored as 0xFFFFFFE0, which reads as -32
            // in an int32_t. Signed keys thus run from -32 to 31, while unsigned ones use all 32
            // bits.
            const uint32_t key = keyType == UT_QuickSort::KEY_UINT32 ? rng() : rng() % 64 - 32;
            std::memcpy(r, &key, 4);
        }
        // 31 is odd, so these bytes repeat only after 256 records. Records of 4 bytes have none of
        // them and consist of the key alone.
        for (size_t b = 4; b < size; ++b)
            r[b] = (unsigned char)(k * 31 + b);
    }
    return records;
}

// Reads a key at any alignment. The stability test also uses it at offset 4, where its records
// hold their number.
template <typename K>
K keyAt(const unsigned char* record)
{
    K k;
    std::memcpy(&k, record, sizeof(K));
    return k;
}

TEST(UT_QuickSort, RecordsMoveWhole)
{
    std::mt19937 rng(9);
    UT_QuickSort sorter;
    for (size_t size : {4u, 7u, 12u, 16u, 40u})
    {
        // The comparisons below read 0 as int32_t, 1 as uint32_t and anything else as float, so
        // these numbers must agree with the KEY_ constants that makeRecords tests.
        for (int keyType : {0, 1, 2})
        {
            SCOPED_TRACE(std::to_string(size) + "-byte records, key type " +
                         std::to_string(keyType));
            const size_t count = 500;
            const std::vector<unsigned char> before = makeRecords(size, count, keyType, rng);
            std::vector<unsigned char> after = before;
            sorter.sortRecords(after.data(), size, int(count), keyType);

            // Every record arrives whole (the multiset of records is unchanged) and the keys
            // ascend.
            std::vector<std::string> was, is;
            for (size_t k = 0; k < count; ++k)
            {
                // The explicit length keeps zero bytes inside a record from ending its string.
                was.emplace_back(reinterpret_cast<const char*>(&before[k * size]), size);
                is.emplace_back(reinterpret_cast<const char*>(&after[k * size]), size);
            }
            std::sort(was.begin(), was.end());
            std::vector<std::string> sortedIs = is;
            std::sort(sortedIs.begin(), sortedIs.end());
            ASSERT_EQ(sortedIs, was);
            for (size_t k = 1; k < count; ++k)
            {
                const unsigned char* a = &after[(k - 1) * size];
                const unsigned char* b = &after[k * size];
                if (keyType == 0)
                    ASSERT_LE(keyAt<int32_t>(a), keyAt<int32_t>(b));
                else if (keyType == 1)
                    ASSERT_LE(keyAt<uint32_t>(a), keyAt<uint32_t>(b));
                else
                    ASSERT_LE(keyAt<float>(a), keyAt<float>(b));
            }
        }
    }

    // Sorted as records, keys move exactly as the same keys sorted with their permutation.
    std::vector<unsigned char> records = makeRecords(12, 300, UT_QuickSort::KEY_FLOAT, rng);
    // The keys are taken out before the records are sorted, so both sorts start from the same
    // order.
    std::vector<float> keys(300);
    for (size_t k = 0; k < keys.size(); ++k)
        keys[k] = keyAt<float>(&records[k * 12]);
    const std::vector<unsigned char> before = records;
    sorter.sortRecords(records.data(), 12, 300, UT_QuickSort::KEY_FLOAT);
    sorter.sort(keys.data(), 300, 1);
    // Comparing all 12 bytes, not just the key, also checks the order among records with equal
    // keys.
    for (size_t k = 0; k < keys.size(); ++k)
        ASSERT_EQ(0, std::memcmp(&records[k * 12], &before[size_t(sorter.permutation()[k]) * 12], 12));

    // Any other key type leaves them as they are.
    sorter.sortRecords(records.data(), 12, 300, 3);
    sorter.sortRecords(records.data(), 12, 300, -1);
    std::vector<unsigned char> again = before;
    sorter.sortRecords(again.data(), 12, 300, UT_QuickSort::KEY_FLOAT);
    // Sorting the original records afresh gives the same bytes as the first sort did, so equality
    // shows that the calls with types 3 and -1 changed nothing.
    EXPECT_EQ(records, again);
}

TEST(UT_QuickSort, InsertionSortOnItsOwnIsStable)
{
    // 64 records with four keys: the records of each key keep their order.
    std::vector<unsigned char> records(64 * 8);
    for (uint32_t k = 0; k < 64; ++k)
    {
        // The keys run 0, 3, 2, 1 and repeat, which gives 16 records for each; the record's number
        // follows at offset 4.
        const uint32_t key = (k * 7) % 4;
        std::memcpy(&records[k * 8], &key, 4);
        std::memcpy(&records[k * 8 + 4], &k, 4);
    }
    // Has room for exactly one record, so it must grow with the record size passed below.
    unsigned char scratch[8];
    UTinsertionSortRecords<uint32_t>(records.data(), 8, 64, scratch);
    for (size_t k = 1; k < 64; ++k)
    {
        const uint32_t ka = keyAt<uint32_t>(&records[(k - 1) * 8]);
        const uint32_t kb = keyAt<uint32_t>(&records[k * 8]);
        ASSERT_LE(ka, kb);
        if (ka == kb)
        {
            // The numbers were given in rising order, so they must still rise within a key.
            ASSERT_LT(keyAt<uint32_t>(&records[(k - 1) * 8 + 4]),
                      keyAt<uint32_t>(&records[k * 8 + 4]));
        }
    }

    // 22 values are more than the sorter would hand straight to its insertion sort, hence the
    // direct call.
    std::vector<double> values = {2, 1, 2, 0, 1, 2, 0, 0, 1, 2, 1, 0, 2, 1, 0, 2, 1, 0, 2, 1, 0, 1};
    // The function moves the index entries along with the values, so they must start as 0 to n-1
    // to end as a permutation.
    std::vector<int32_t> index = identity(values.size());
    UTinsertionSortWithIndex(values.data(), index.data(), int(values.size()));
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    for (size_t k = 1; k < values.size(); ++k)
    {
        if (values[k - 1] == values[k])
        {
            EXPECT_LT(index[k - 1], index[k]);
        }
    }
}
} // namespace
