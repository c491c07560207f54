#include "UT_VectorT.h"

#include "UT_ArraySteps.h"
#include "UT_BlockSums.h"
#include "UT_JobFunctor.h"
#include "UT_StreamFormat.h"

#include <simd/UT_Simd.h>
#include <simd/UT_SimdArith.h>
#include <simd/UT_SimdReduce.h>

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <utility>

namespace
{
/// Operations over more than this many elements plus one (nh - nl above it) use the job runner.
constexpr int64_t theSerialSpan = 4999;
/// Partials of up to this many blocks live on the stack.
constexpr int64_t theInlinePartials = 32;

/// The bytes of elements nl..nh: 0 for nh < nl; bad_alloc when they cannot be addressed.
size_t utBytes(int64_t nl, int64_t nh, size_t elementSize)
{
    if (nh < nl)
        return 0;
    const uint64_t length = uint64_t(nh) - uint64_t(nl) + 1; // 0 only for the full int64 range
    if (length == 0 || length > std::numeric_limits<size_t>::max() / elementSize)
        throw std::bad_alloc();
    return size_t(length) * elementSize;
}

/// A new block of that many bytes (null for 0).
void* utAllocate(size_t bytes)
{
    if (bytes == 0)
        return nullptr;
    void* block = std::malloc(bytes);
    if (!block)
        throw std::bad_alloc();
    return block;
}

/// Runs the job once as job 0 of 1 in the calling thread when span (nh - nl, or end - start)
/// is at most 4999, and otherwise on the job runner with one job per worker thread; the job
/// functor's handler holds the job lambda's own captures.
template <typename Job>
void utRunJobs(int64_t span, const Job& job)
{
    UTrunJobs(span > theSerialSpan, job);
}

/// One double per reduction block, each written by exactly one job.
class ut_Partials
{
public:
    explicit ut_Partials(int64_t blocks) : myCount(blocks)
    {
        if (blocks > theInlinePartials)
        {
            myHeap.reset(new double[size_t(blocks)]);
            myData = myHeap.get();
        }
    }
    double* data() { return myData; }

    /// slot 0 + slot 1 + ... in slot order.
    double sum() const
    {
        double total = myData[0];
        for (int64_t k = 1; k < myCount; ++k)
            total += myData[k];
        return total;
    }
    /// The largest slot; NaN when any slot is NaN.
    double maximum() const
    {
        double most = myData[0];
        for (int64_t k = 1; k < myCount; ++k)
            if (myData[k] > most || std::isnan(myData[k]))
                most = myData[k];
        return most;
    }

private:
    int64_t myCount;
    double myInline[theInlinePartials];
    std::unique_ptr<double[]> myHeap;
    double* myData = myInline;
};

constexpr int64_t theBlock = UT_VectorT<double>::theBlockSize;

/// The largest |x[i]| in T, NaN once any is NaN.
template <typename T>
T utLargestMagnitude(const T* x, int64_t n)
{
    T most = 0;
    for (int64_t i = 0; i < n; ++i)
    {
        const T a = std::fabs(x[i]);
        if (a > most || std::isnan(a))
            most = a;
    }
    return most;
}

/// The norm partials of blocks first..last-1 of the n floats from x: the largest magnitude in
/// float, the sum of magnitudes in double, or the sum of squares formed in float (or by the
/// SIMD kernel).
void utNormPartials(const float* x, int64_t n, int type, int64_t first, int64_t last, double* partials)
{
    for (int64_t k = first; k < last; ++k)
    {
        const float* block = x + k * theBlock;
        const int64_t m = std::min(n, (k + 1) * theBlock) - k * theBlock;
        if (type == 0)
            partials[k] = utLargestMagnitude(block, m);
        else if (type == 1)
        {
            double total = 0.0;
            for (int64_t i = 0; i < m; ++i)
                total += double(std::fabs(block[i]));
            partials[k] = total;
        }
        else
            partials[k] = UTsimdRun(UTsimdDot, UTsimdDotSerial, block, block, m);
    }
}
void utNormPartials(const double* x, int64_t n, int type, int64_t first, int64_t last, double* partials)
{
    if (type == 0)
    {
        for (int64_t k = first; k < last; ++k)
            partials[k] = utLargestMagnitude(x + k * theBlock, std::min(n, (k + 1) * theBlock) - k * theBlock);
        return;
    }
    if (type == 1)
        UTblockMagnitudeSums(x, n, first, last, partials);
    else
        UTblockSquareSums(x, n, first, last, partials);
}

/// The dot partials of blocks first..last-1: float products summed in double from 0 (or by the
/// SIMD kernel), double products from the first product.
void utDotPartials(const float* x, const float* y, int64_t n, int64_t first, int64_t last, double* partials)
{
    for (int64_t k = first; k < last; ++k)
    {
        const int64_t start = k * theBlock;
        partials[k] = UTsimdRun(UTsimdDot, UTsimdDotSerial, x + start, y + start, std::min(n, start + theBlock) - start);
    }
}
void utDotPartials(const double* x, const double* y, int64_t n, int64_t first, int64_t last, double* partials)
{
    UTblockDotSums(x, y, n, first, last, partials);
}

/// x[i] = s * v[i] + x[i], returning the sum of the new x[i]^2. Float elements are updated in
/// double and rounded once, their squares formed in float (or in the SIMD kernel's way).
double utBlockAxpySumSquares(float* x, const float* v, float s, int64_t n)
{
    return UTsimdRun(UTsimdAxpySumSquares, UTsimdAxpySumSquaresSerial, x, v, s, n);
}
double utBlockAxpySumSquares(double* x, const double* v, double s, int64_t n)
{
    double total = 0.0;
    for (int64_t i = 0; i < n; ++i)
    {
        const double t = s * v[i] + x[i];
        x[i] = t;
        total += t * t;
    }
    return total;
}

// --- Element-wise double loops ----------------------------------------------------------------
//
// Each element's value is its formula's, computed from the operands' elements at the same index,
// two elements to an SSE2 register (the same IEEE operations as one by one) wherever every
// operand either is the destination or does not overlap it; otherwise one by one in index order.

/// Whether the n elements from a are the n from x or lie apart from them.
bool utApart(const double* x, const double* a, int64_t n)
{
    const uintptr_t p = uintptr_t(x), q = uintptr_t(a), bytes = uintptr_t(n) * sizeof(double);
    return p == q || p + bytes <= q || q + bytes <= p;
}

/// two(i) for elements i, i + 1 while pairs remain, then one(i).
template <typename Two, typename One>
void utPairwise(bool apart, int64_t n, const Two& two, const One& one)
{
    int64_t i = 0;
    if (apart)
    {
        for (; i + 8 <= n; i += 8)
        {
            two(i);
            two(i + 2);
            two(i + 4);
            two(i + 6);
        }
        for (; i + 2 <= n; i += 2)
            two(i);
    }
    for (; i < n; ++i)
        one(i);
}

void utNegate(double* x, int64_t n)
{
    const __m128d sign = _mm_set1_pd(-0.0);
    utPairwise(
        true, n, [=](int64_t i) { _mm_storeu_pd(x + i, _mm_xor_pd(_mm_loadu_pd(x + i), sign)); },
        [=](int64_t i) { x[i] = -x[i]; });
}

/// x[i] = s * y[i] + x[i]
void utAxpy(double* x, const double* y, double s, int64_t n)
{
    const __m128d s2 = _mm_set1_pd(s);
    utPairwise(
        utApart(x, y, n), n,
        [=](int64_t i) { _mm_storeu_pd(x + i, _mm_add_pd(_mm_mul_pd(s2, _mm_loadu_pd(y + i)), _mm_loadu_pd(x + i))); },
        [=](int64_t i) { x[i] = s * y[i] + x[i]; });
}

/// x[i] = a[i] * b[i]
void utMul(double* x, const double* a, const double* b, int64_t n)
{
    utPairwise(
        utApart(x, a, n) && utApart(x, b, n), n,
        [=](int64_t i) { _mm_storeu_pd(x + i, _mm_mul_pd(_mm_loadu_pd(a + i), _mm_loadu_pd(b + i))); },
        [=](int64_t i) { x[i] = a[i] * b[i]; });
}

/// x[i] = y[i] - x[i]
void utSubtractFrom(double* x, const double* y, int64_t n)
{
    utPairwise(
        utApart(x, y, n), n, [=](int64_t i) { _mm_storeu_pd(x + i, _mm_sub_pd(_mm_loadu_pd(y + i), _mm_loadu_pd(x + i))); },
        [=](int64_t i) { x[i] = y[i] - x[i]; });
}

/// x[i] = x[i] * s + y[i]
void utScaleThenAdd(double* x, double s, const double* y, int64_t n)
{
    const __m128d s2 = _mm_set1_pd(s);
    utPairwise(
        utApart(x, y, n), n,
        [=](int64_t i) { _mm_storeu_pd(x + i, _mm_add_pd(_mm_mul_pd(_mm_loadu_pd(x + i), s2), _mm_loadu_pd(y + i))); },
        [=](int64_t i) { x[i] = x[i] * s + y[i]; });
}

/// x[i] = 1 / y[i], dividing by +infinity where y[i] is +0 or -0.
void utInverseOrZero(double* x, const double* y, int64_t n)
{
    const __m128d one = _mm_set1_pd(1.0), zero = _mm_setzero_pd();
    const __m128d infinity = _mm_set1_pd(std::numeric_limits<double>::infinity());
    utPairwise(
        utApart(x, y, n), n,
        [=](int64_t i)
        {
            const __m128d v = _mm_loadu_pd(y + i);
            const __m128d isZero = _mm_cmpeq_pd(v, zero);
            const __m128d divisor = _mm_or_pd(_mm_and_pd(isZero, infinity), _mm_andnot_pd(isZero, v));
            _mm_storeu_pd(x + i, _mm_div_pd(one, divisor));
        },
        [=](int64_t i) { x[i] = 1.0 / (y[i] == 0 ? std::numeric_limits<double>::infinity() : y[i]); });
}
} // namespace

// --- Storage ----------------------------------------------------------------------------------

template <typename T>
UT_VectorT<T>::UT_VectorT(int64_t nl, int64_t nh)
    : myNL(nl), myNH(nh), myOwns(1), myData(static_cast<T*>(utAllocate(utBytes(nl, nh, sizeof(T)))))
{
}

template <typename T>
UT_VectorT<T>::UT_VectorT(const UT_VectorT& other) : UT_VectorT(other.myNL, other.myNH)
{
    copyValues(other);
}

template <typename T>
UT_VectorT<T>::UT_VectorT(UT_VectorT&& other) noexcept
    : myNL(std::exchange(other.myNL, 0)), myNH(std::exchange(other.myNH, -1)),
      myOwns(std::exchange(other.myOwns, 0)), myData(std::exchange(other.myData, nullptr))
{
}

template <typename T>
UT_VectorT<T>::~UT_VectorT()
{
    if (myOwns && myData)
        std::free(myData);
}

template <typename T>
UT_VectorT<T>& UT_VectorT<T>::operator=(const UT_VectorT& other)
{
    if (this == &other)
        return *this;
    setBounds(other.myNL, other.myNH);
    return copyValues(other);
}

template <typename T>
UT_VectorT<T>& UT_VectorT<T>::operator=(UT_VectorT&& other) noexcept
{
    if (this == &other)
        return *this;
    if (myOwns && myData)
        std::free(myData);
    myNL = std::exchange(other.myNL, 0);
    myNH = std::exchange(other.myNH, -1);
    myOwns = std::exchange(other.myOwns, 0);
    myData = std::exchange(other.myData, nullptr);
    return *this;
}

template <typename T>
void UT_VectorT<T>::setBounds(int64_t nl, int64_t nh)
{
    const size_t bytes = utBytes(nl, nh, sizeof(T));
    if (myData && myOwns)
    {
        // Grows only: a shorter range keeps the block, whose first element becomes element nl.
        if (utBytes(myNL, myNH, sizeof(T)) < bytes)
        {
            void* grown = std::realloc(myData, bytes);
            if (!grown)
                throw std::bad_alloc();
            myData = static_cast<T*>(grown);
        }
    }
    else
    {
        // Borrowed storage stays with its owner; the new block is not copied from it.
        myData = static_cast<T*>(utAllocate(bytes));
        myOwns = 1;
    }
    myNL = nl;
    myNH = nh;
}

template <typename T>
void UT_VectorT<T>::initSubvector(const UT_VectorT& src, int64_t a, int64_t b)
{
    if (myOwns && myData)
        std::free(myData);
    myNL = 1;
    myNH = b - a + 1;
    myOwns = 0;
    // An empty view addresses nothing, so it keeps no pointer into the source.
    myData = src.myData && b >= a ? src.myData + (a - src.myNL) : nullptr;
}

// --- Job shares -------------------------------------------------------------------------------

template <typename T>
void UT_VectorT<T>::sliceForJob(int64_t& start, int64_t& end, const UT_JobInfo& info) const
{
    info.splitRange(myNH - myNL + 1, start, end);
    start += myNL;
    end += myNL;
}

template <typename T>
void UT_VectorT<T>::blocksForJob(int64_t& startBlock, int64_t& endBlock, int64_t blockSize,
                                 const UT_JobInfo& info) const
{
    info.splitRange((myNH - myNL + blockSize) / blockSize, startBlock, endBlock);
}

template <typename T>
int64_t UT_VectorT<T>::blockCount() const
{
    return (myNH - myNL + theBlockSize) / theBlockSize;
}

// --- Norms and reductions ---------------------------------------------------------------------

template <typename T>
T UT_VectorT<T>::computeNorm(int type) const
{
    const int64_t blocks = blockCount();
    if (blocks < 1)
        return 0;
    ut_Partials partials(blocks);
    utRunJobs(myNH - myNL, [this, &partials, type](const UT_JobInfo& info)
              { computeNormRange(partials.data(), type, info); });
    if (type == 0)
        return T(partials.maximum());
    const double total = partials.sum();
    return T(type == 2 ? std::sqrt(total) : total);
}

template <typename T>
void UT_VectorT<T>::computeNormRange(double* partials, int type, const UT_JobInfo& info) const
{
    int64_t first, last;
    blocksForJob(first, last, theBlockSize, info);
    utNormPartials(myData, length(), type, first, last, partials);
}

template <typename T>
T UT_VectorT<T>::dotProduct(const UT_VectorT& v) const
{
    const int64_t blocks = blockCount();
    if (blocks < 1)
        return 0;
    ut_Partials partials(blocks);
    utRunJobs(myNH - myNL, [this, &v, &partials](const UT_JobInfo& info)
              { dotProductRange(v, partials.data(), info); });
    return T(partials.sum());
}

template <typename T>
void UT_VectorT<T>::dotProductRange(const UT_VectorT& v, double* partials, const UT_JobInfo& info) const
{
    int64_t first, last;
    blocksForJob(first, last, theBlockSize, info);
    utDotPartials(myData, v.at(myNL), length(), first, last, partials);
}

template <typename T>
void UT_VectorT<T>::accumulateScaledSumSquares(T s, const UT_VectorT& v, double* sumSquares)
{
    if (!sumSquares)
    {
        accumulateScaled(s, v);
        return;
    }
    const int64_t blocks = blockCount();
    if (blocks < 1)
    {
        *sumSquares = 0;
        return;
    }
    ut_Partials partials(blocks);
    utRunJobs(myNH - myNL, [this, s, &v, &partials](const UT_JobInfo& info)
              { accumulateScaledSumSquaresRange(s, v, partials.data(), info); });
    *sumSquares = partials.sum();
}

template <typename T>
void UT_VectorT<T>::accumulateScaledSumSquaresRange(T s, const UT_VectorT& v, double* partials,
                                                    const UT_JobInfo& info)
{
    int64_t first, last;
    blocksForJob(first, last, theBlockSize, info);
    const T* y = v.at(myNL);
    if constexpr (std::is_same_v<T, double>)
        if (utApart(myData, y, length()))
        {
            UTblockAxpySquareSums(myData, y, s, length(), first, last, partials);
            return;
        }
    for (int64_t k = first; k < last; ++k)
    {
        const int64_t start = k * theBlockSize;
        partials[k] = utBlockAxpySumSquares(myData + start, y + start, s, std::min(length(), start + theBlockSize) - start);
    }
}

// --- Element-wise operations ------------------------------------------------------------------

template <typename T>
UT_VectorT<T>& UT_VectorT<T>::copyValues(const UT_VectorT& src)
{
    if (&src != this)
        utRunJobs(myNH - myNL, [this, &src](const UT_JobInfo& info) { copyValuesRange(src, info); });
    return *this;
}

template <typename T>
void UT_VectorT<T>::copyValuesRange(const UT_VectorT& src, const UT_JobInfo& info)
{
    int64_t start, end;
    sliceForJob(start, end, info);
    if (end > start)
        std::memcpy(at(start), src.at(start), size_t(end - start) * sizeof(T));
}

template <typename T>
void UT_VectorT<T>::negate()
{
    utRunJobs(myNH - myNL, [this](const UT_JobInfo& info) { negateRange(info); });
}

template <typename T>
void UT_VectorT<T>::negateRange(const UT_JobInfo& info)
{
    int64_t start, end;
    sliceForJob(start, end, info);
    T* x = at(start);
    const int64_t n = end - start;
    if constexpr (std::is_same_v<T, float>)
        UTsimdRun(UTsimdNegate, UTsimdNegateSerial, x, x, n);
    else
        utNegate(x, n);
}

template <typename T>
void UT_VectorT<T>::accumulateScaled(T s, const UT_VectorT& v)
{
    utRunJobs(myNH - myNL, [this, s, &v](const UT_JobInfo& info) { accumulateScaledRange(s, v, info); });
}

template <typename T>
void UT_VectorT<T>::accumulateScaledRange(T s, const UT_VectorT& v, const UT_JobInfo& info)
{
    int64_t start, end;
    sliceForJob(start, end, info);
    T* x = at(start);
    const T* y = v.at(start);
    const int64_t n = end - start;
    if constexpr (std::is_same_v<T, float>)
        UTarrayAxpy(x, y, s, n);
    else
        utAxpy(x, y, s, n);
}

template <typename T>
void UT_VectorT<T>::setProduct(const UT_VectorT& a, const UT_VectorT& b)
{
    utRunJobs(myNH - myNL, [this, &a, &b](const UT_JobInfo& info) { setProductRange(a, b, info); });
}

template <typename T>
void UT_VectorT<T>::setProductRange(const UT_VectorT& a, const UT_VectorT& b, const UT_JobInfo& info)
{
    int64_t start, end;
    sliceForJob(start, end, info);
    T* x = at(start);
    const T* p = a.at(start);
    const T* q = b.at(start);
    const int64_t n = end - start;
    if constexpr (std::is_same_v<T, float>)
        UTarrayMul(x, p, q, n);
    else
        utMul(x, p, q, n);
}

template <typename T>
void UT_VectorT<T>::subtractFrom(const UT_VectorT& v)
{
    utRunJobs(myNH - myNL, [this, &v](const UT_JobInfo& info) { subtractFromRange(v, info); });
}

template <typename T>
void UT_VectorT<T>::subtractFromRange(const UT_VectorT& v, const UT_JobInfo& info)
{
    int64_t start, end;
    sliceForJob(start, end, info);
    T* x = at(start);
    const T* y = v.at(start);
    const int64_t n = end - start;
    if constexpr (std::is_same_v<T, float>)
        UTarrayScaleThenAdd(x, -1.0f, y, n);
    else
        utSubtractFrom(x, y, n);
}

template <typename T>
void UT_VectorT<T>::scaleThenAdd(T s, const UT_VectorT& v)
{
    utRunJobs(myNH - myNL, [this, s, &v](const UT_JobInfo& info) { scaleThenAddRange(s, v, info); });
}

template <typename T>
void UT_VectorT<T>::scaleThenAddRange(T s, const UT_VectorT& v, const UT_JobInfo& info)
{
    int64_t start, end;
    sliceForJob(start, end, info);
    T* x = at(start);
    const T* y = v.at(start);
    const int64_t n = end - start;
    if constexpr (std::is_same_v<T, float>)
        UTarrayScaleThenAdd(x, s, y, n);
    else
        utScaleThenAdd(x, s, y, n);
}

template <typename T>
void UT_VectorT<T>::setInverseOrZero(const UT_VectorT& v)
{
    utRunJobs(myNH - myNL, [this, &v](const UT_JobInfo& info) { setInverseOrZeroRange(v, info); });
}

template <typename T>
void UT_VectorT<T>::setInverseOrZeroRange(const UT_VectorT& v, const UT_JobInfo& info)
{
    int64_t start, end;
    sliceForJob(start, end, info);
    T* x = at(start);
    const T* y = v.at(start);
    const int64_t n = end - start;
    if constexpr (std::is_same_v<T, float>)
        UTarrayScalarDivOrZero(x, 1.0f, y, n);
    else
        utInverseOrZero(x, y, n);
}

template <typename T>
void UT_VectorT<T>::clearValues()
{
    clearRange(myNL, myNH);
}

template <typename T>
void UT_VectorT<T>::clearRange(int64_t start, int64_t end)
{
    utRunJobs(end - start, [this, start, end](const UT_JobInfo& info) { clearSlice(start, end, info); });
}

template <typename T>
void UT_VectorT<T>::clearSlice(int64_t start, int64_t end, const UT_JobInfo& info)
{
    int64_t first, last;
    info.splitRange(end - start + 1, first, last);
    if (last > first)
        std::memset(at(start + first), 0, size_t(last - first) * sizeof(T));
}

// --- Double-only operators --------------------------------------------------------------------

template <typename T>
UT_VectorT<T>& UT_VectorT<T>::operator+=(const UT_VectorT& v)
    requires std::is_same_v<T, double>
{
    for (int64_t i = myNL; i <= myNH; ++i)
        *at(i) += *v.at(i);
    return *this;
}

template <typename T>
UT_VectorT<T>& UT_VectorT<T>::operator-=(const UT_VectorT& v)
    requires std::is_same_v<T, double>
{
    for (int64_t i = myNL; i <= myNH; ++i)
        *at(i) -= *v.at(i);
    return *this;
}

template <typename T>
UT_VectorT<T>& UT_VectorT<T>::operator/=(double s)
    requires std::is_same_v<T, double>
{
    const double r = 1.0 / s;
    for (int64_t i = myNL; i <= myNH; ++i)
        *at(i) *= r;
    return *this;
}

template class UT_VectorT<float>;
template class UT_VectorT<double>;

// --- Text form --------------------------------------------------------------------------------

namespace
{
template <typename T>
uint64_t utFormatVector(char* buffer, uint64_t size, const UT_VectorT<T>& v)
{
    static constexpr char theSeparator[] = ", ";
    UT_OStringStream list;
    for (int64_t i = v.nl(); i <= v.nh(); ++i)
    {
        if (i > v.nl())
            UT_BraceFormatter::writeToStream(list, theSeparator, theSeparator + 2);
        const UT_FormatArg element(v(i));
        UT_BraceFormatter().formatToStream(list, "{}", &element, 1);
    }
    return UTbraceFormatList(buffer, size, list.str());
}
} // namespace

uint64_t UTbraceFormatValue(char* buffer, uint64_t size, const UT_VectorT<float>& v)
{
    return utFormatVector(buffer, size, v);
}

uint64_t UTbraceFormatValue(char* buffer, uint64_t size, const UT_VectorT<double>& v)
{
    return utFormatVector(buffer, size, v);
}

// --- Pivot vector -----------------------------------------------------------------------------

UT_PivotVector::UT_PivotVector(int64_t nl, int64_t nh)
    : myNL(nl), myNH(nh), myData(static_cast<int32_t*>(utAllocate(utBytes(nl, nh, sizeof(int32_t)))))
{
}

UT_PivotVector::~UT_PivotVector()
{
    std::free(myData);
}
