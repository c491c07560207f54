/// UT_VectorT: the numeric vector of the dense and sparse solvers, a run of float or double
/// values addressed by an inclusive index range that need not start at 0.
///
///     UT_VectorT<double> x(1, n);      // elements 1..n, not initialised
///     x.clearValues();
///     x.accumulateScaled(alpha, p);    // x(i) += alpha * p(i) for i = 1..n
///     double r = x.computeNorm(2);     // Euclidean norm
///
/// Operations that take a second vector pair element i with element i, over this vector's
/// range; the other vector must cover it, which nothing checks. An operation may name this
/// vector as one of its operands: it works element by element.
///
/// Every element-wise operation and reduction runs in the calling thread up to 5000 elements
/// and above that on the job runner, one job per worker thread, each job taking its share of
/// the elements (sliceForJob) or of the 1024-element blocks (blocksForJob). Reductions form one
/// double partial per block, computed in element order by one job, and add the partials in block
/// order, so results are the same bit for bit whatever the number of threads. Up to 32 blocks
/// (32768 elements) the partials live on the stack. Float arithmetic goes to the SIMD kernels
/// while UTsimdEnabled is set, and to their plain loops otherwise; the two may differ in the
/// last bits of a reduction, each being repeatable.
///
/// Storage comes from malloc and is never initialised. A vector owns it, unless it is a view of
/// another vector's elements (initSubvector); one that does not own its storage never frees
/// it, and re-bounding gives it an owned block of its own. A failed allocation throws std::bad_alloc and leaves the
/// vector as it was.
#pragma once

#include "UT_JobRunner.h"

#include <cstdint>
#include <type_traits>

template <typename T>
class UT_VectorT
{
    static_assert(std::is_same_v<T, float> || std::is_same_v<T, double>, "UT_VectorT holds float or double");

public:
    using value_type = T;

    /// Elements are summed this many at a time into one partial.
    static constexpr int64_t theBlockSize = 1024;

    /// The empty vector: bounds 0..-1, no storage.
    UT_VectorT() noexcept = default;
    /// Owned, uninitialised storage for elements nl..nh (none for nh < nl).
    UT_VectorT(int64_t nl, int64_t nh);
    /// An owned copy with the same bounds.
    UT_VectorT(const UT_VectorT& other);
    UT_VectorT(UT_VectorT&& other) noexcept;
    /// Frees the storage when the vector owns it.
    ~UT_VectorT();
    /// Takes the other's bounds (setBounds) and its values (copyValues).
    UT_VectorT& operator=(const UT_VectorT& other);
    UT_VectorT& operator=(UT_VectorT&& other) noexcept;

    int64_t nl() const { return myNL; }
    int64_t nh() const { return myNH; }
    /// nh - nl + 1, or 0 when nh < nl.
    int64_t length() const { return myNH < myNL ? 0 : myNH - myNL + 1; }
    bool owns() const { return myOwns != 0; }
    /// Element i, for nl <= i <= nh (unchecked).
    T& operator()(int64_t i) { return myData[i - myNL]; }
    T operator()(int64_t i) const { return myData[i - myNL]; }
    /// The storage: element nl first, then nl + 1, ... (null without storage).
    T* data() { return myData; }
    const T* data() const { return myData; }

    /// Re-bounds the vector to nl..nh. An owned block is kept when the range does not grow and
    /// reallocated otherwise, its contents kept; either way old element nl + k becomes element
    /// nl' + k. Without storage, or with storage it does not own, the vector gets a new owned
    /// block whose contents are undefined.
    void setBounds(int64_t nl, int64_t nh);
    /// Makes this vector a view of src's elements a..b: bounds 1..b - a + 1, element 1 being
    /// src(a), the storage not owned (src must outlive the view). An owned block is freed
    /// first. Nothing checks a and b against src's bounds; src is another vector.
    void initSubvector(const UT_VectorT& src, int64_t a, int64_t b);

    /// The norm of the given type: 0 the largest absolute value (NaN when any element is NaN),
    /// 1 the sum of absolute values, 2 the square root of the sum of squares, any other type
    /// the sum of squares itself. 0 for an empty vector.
    T computeNorm(int type) const;
    /// The job's share of computeNorm: the partial of each of its blocks (blocksForJob),
    /// written at the block's index.
    void computeNormRange(double* partials, int type, const UT_JobInfo& info) const;

    /// this(i) = src(i) over this vector's range. Returns this vector.
    UT_VectorT& copyValues(const UT_VectorT& src);
    /// The job's share of copyValues, as one block copy.
    void copyValuesRange(const UT_VectorT& src, const UT_JobInfo& info);

    /// this(i) = -this(i): the sign bit flipped (+0 becomes -0), except that a float element in
    /// the 4-wide body of the SIMD kernel is computed as 0 - x (+0 stays +0).
    void negate();
    void negateRange(const UT_JobInfo& info);

    /// this(i) += s * v(i)
    void accumulateScaled(T s, const UT_VectorT& v);
    void accumulateScaledRange(T s, const UT_VectorT& v, const UT_JobInfo& info);

    /// As accumulateScaled, and *sumSquares = the sum of the new this(i)^2 as a block reduction
    /// (0 for an empty vector). A float element is updated in double and rounded once, its square
    /// formed in float, outside the SIMD kernel's 4-wide body. With a null sumSquares this is
    /// accumulateScaled.
    void accumulateScaledSumSquares(T s, const UT_VectorT& v, double* sumSquares);
    void accumulateScaledSumSquaresRange(T s, const UT_VectorT& v, double* partials, const UT_JobInfo& info);

    /// The sum of this(i) * v(i) as a block reduction, rounded to T once; 0 for an empty vector.
    /// Float products are formed in float and summed in double; a double block starts from its
    /// first product, so a sum of -0 products is -0.
    T dotProduct(const UT_VectorT& v) const;
    void dotProductRange(const UT_VectorT& v, double* partials, const UT_JobInfo& info) const;

    /// this(i) = a(i) * b(i)
    void setProduct(const UT_VectorT& a, const UT_VectorT& b);
    void setProductRange(const UT_VectorT& a, const UT_VectorT& b, const UT_JobInfo& info);

    /// this(i) = v(i) - this(i) (for float as this(i) * -1 + v(i), which is exact).
    void subtractFrom(const UT_VectorT& v);
    void subtractFromRange(const UT_VectorT& v, const UT_JobInfo& info);

    /// this(i) = this(i) * s + v(i)
    void scaleThenAdd(T s, const UT_VectorT& v);
    void scaleThenAddRange(T s, const UT_VectorT& v, const UT_JobInfo& info);

    /// this(i) = 1 / v(i), and 0 where v(i) is +0 or -0; NaN stays NaN.
    void setInverseOrZero(const UT_VectorT& v);
    void setInverseOrZeroRange(const UT_VectorT& v, const UT_JobInfo& info);

    /// Every element 0.
    void clearValues();
    /// Elements start..end set to 0 (nothing for end < start); the range must lie within the
    /// vector's, which is not checked. On the job runner above 5000 elements.
    void clearRange(int64_t start, int64_t end);
    /// The job's share of start..end set to 0.
    void clearSlice(int64_t start, int64_t end, const UT_JobInfo& info);

    /// The job's share [start, end) of the elements: its share of the length, from nl.
    void sliceForJob(int64_t& start, int64_t& end, const UT_JobInfo& info) const;
    /// The job's share [startBlock, endBlock) of the blocks of blockSize elements, block 0
    /// starting at nl.
    void blocksForJob(int64_t& startBlock, int64_t& endBlock, int64_t blockSize, const UT_JobInfo& info) const;

    /// this(i) += v(i), serially.
    UT_VectorT& operator+=(const UT_VectorT& v)
        requires std::is_same_v<T, double>;
    /// this(i) -= v(i), serially.
    UT_VectorT& operator-=(const UT_VectorT& v)
        requires std::is_same_v<T, double>;
    /// Every element multiplied by 1 / s, serially.
    UT_VectorT& operator/=(double s)
        requires std::is_same_v<T, double>;

private:
    /// The number of reduction blocks, (nh - nl + 1024) / 1024; below 1 for an empty vector.
    int64_t blockCount() const;
    T* at(int64_t i) { return myData + (i - myNL); }
    const T* at(int64_t i) const { return myData + (i - myNL); }

    int64_t myNL = 0;
    int64_t myNH = -1;
    int32_t myOwns = 0;
    /// Element nl. (The pointer is kept at the block's start rather than biased by -nl, which
    /// would point outside the block.)
    T* myData = nullptr;
};

extern template class UT_VectorT<float>;
extern template class UT_VectorT<double>;

using UT_VectorF = UT_VectorT<float>;
using UT_VectorD = UT_VectorT<double>;

/// The "{}" text of a vector: its elements from nl to nh as "{}" writes them, "[a, b, c]" ("[]"
/// when empty). With a null buffer the length; otherwise at most size characters are written
/// and their count returned.
uint64_t UTbraceFormatValue(char* buffer, uint64_t size, const UT_VectorT<float>& v);
uint64_t UTbraceFormatValue(char* buffer, uint64_t size, const UT_VectorT<double>& v);

/// The row permutation of an LU decomposition: int32 entries nl..nh, owned, not initialised.
class UT_PivotVector
{
public:
    UT_PivotVector() noexcept = default;
    UT_PivotVector(int64_t nl, int64_t nh);
    ~UT_PivotVector();
    UT_PivotVector(const UT_PivotVector&) = delete;
    UT_PivotVector& operator=(const UT_PivotVector&) = delete;

    int64_t nl() const { return myNL; }
    int64_t nh() const { return myNH; }
    int32_t& operator()(int64_t i) { return myData[i - myNL]; }
    int32_t operator()(int64_t i) const { return myData[i - myNL]; }

private:
    int64_t myNL = 0;
    int64_t myNH = -1;
    int32_t* myData = nullptr;
};

/// The integer vector of pivot and permutation indices is the pivot vector.
using UT_IndexVector = UT_PivotVector;
