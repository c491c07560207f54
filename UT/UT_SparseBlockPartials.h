/// The partial sums of a blocked reduction over matrix rows: one double per block of rows, in
/// the object itself up to 32 blocks (32768 rows of 1024) and on the heap beyond.
///
///     UT_SparseBlockPartials partials(blocks);
///     ... each job writes partials[b] for its blocks b ...
///     double sum = partials[0];
///     for (int64_t b = 1; b < blocks; ++b)
///         sum += partials[b];                  // block order: the same sum for any job count
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>

class UT_SparseBlockPartials
{
public:
    explicit UT_SparseBlockPartials(int64_t blocks)
    {
        if (blocks > int64_t(std::size(myLocal)))
        {
            myHeap = std::make_unique<double[]>(size_t(blocks));
            myPartials = myHeap.get();
        }
    }
    UT_SparseBlockPartials(const UT_SparseBlockPartials&) = delete;
    UT_SparseBlockPartials& operator=(const UT_SparseBlockPartials&) = delete;

    double& operator[](int64_t b) { return myPartials[b]; }
    double* data() { return myPartials; }
    /// Whether the partials live on the heap.
    bool onHeap() const { return myHeap != nullptr; }

private:
    double myLocal[32];
    std::unique_ptr<double[]> myHeap;
    double* myPartials = myLocal;
};
